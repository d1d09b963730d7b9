#pragma once

// The lead-evolution and radiogenic-ratio curves of the common-Pb U-Pb scheme: one time grid from
// −5 to +5 Ga and eight curves over it (the three parent-daughter ratios, the radiogenic
// 207Pb/206Pb, and the core's two-stage Stacey & Kramers (1975) 206Pb/204Pb, 207Pb/204Pb,
// 208Pb/204Pb and their 207Pb/206Pb). Built once from the decay constants and 238U/235U; read-only afterwards, so
// any thread may read it.

#include "helpers/commonlead.h"
#include "ostreltypes.h"

#include <array>
#include <vector>

class KronviaModelTable
{
public:
    // Curve indices; the values of KronviaUComPbine::UPbRatio.
    enum Curve {
        Pb206_U238 = 0,
        Pb207_U235 = 1,
        Pb208_Th232 = 2,
        Pb207_Pb206 = 3,
        SKPb206_Pb204 = 4,
        SKPb207_Pb204 = 5,
        SKPb208_Pb204 = 6,
        SKPb207_Pb206 = 7
    };
    static constexpr int kCurveCount = 8;
    static constexpr arma::uword kGridSize = 16880;
    static constexpr double kHalfSpan = 5.0e9;

    KronviaModelTable() = default;
    KronviaModelTable(double u238u235, double l238, double l235, double l232);

    bool isEmpty() const { return m_time.is_empty(); }
    // The constants the table was built from.
    double u238u235() const { return m_u238u235; }
    double l238() const { return m_l238; }
    double l235() const { return m_l235; }
    const OstrelArray& time() const { return m_time; }
    // The curve of that index; throws std::runtime_error "Requested ratio doesn't exist." outside 0 to 7.
    const OstrelArray& curve(int index) const;

    // The curve's value at an age in years, linearly interpolated; NaN for a NaN age or one outside
    // the grid. Throws as curve() for a bad index.
    double ratioAtAge(int index, double age) const;

    // The model's common lead at an age in Ma, from the core's model itself with the table's constants
    // (NaN beyond ±5000 Ma): a removal of much common lead magnifies the curves' interpolation error
    // (some 1e-8) a few hundred times in the little radiogenic lead that is left.
    OstrelHelpers::LeadComposition leadAt(double ageMa) const;

    // Ages in years whose curve value equals each ratio, interpolated linearly over the curve taken
    // as abscissa; NaN reads as 0 and ratios outside the curve's range give NaN. Only the curves
    // that rise with time (the radiogenic ratios, 0 to 3) can be read this way; the others give NaN.
    OstrelArray agesFromRatios(int index, const OstrelArray& ratios) const;

private:
    // For each rising curve, the first grid index of each of kBuckets equal spans of its values
    // (and one past the end), so a look-up searches only its span's few grid points.
    static constexpr arma::uword kBuckets = 8192;
    void buildBuckets(int index);

    double m_u238u235 = 0.0;
    double m_l238 = 0.0;
    double m_l235 = 0.0;
    double m_l232 = 0.0;
    OstrelArray m_time;
    std::array<OstrelArray, kCurveCount> m_curves;
    std::array<std::vector<arma::uword>, kCurveCount> m_buckets;
};
