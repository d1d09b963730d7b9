// Raw ratios and ages from the count rates, for every U isotope mode and denominator, against the
// denominator rules worked out here point by point.

#include "kronviasession.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kronviatest;

namespace {

constexpr double kR = 137.818;
constexpr double kCutoff = 2000000.0;

class KronviaRawRatioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        scheme = std::make_unique<KronviaUComPbine>();
        DataManager* data = Session().data();
        const auto time = QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2, 3, 4, 5});
        data->setIndexTime(time);
        // 238U at, below and above the cutoff; 235U above it where 238U is not (and the reverse).
        u238 = {1.0e6, kCutoff, kCutoff + 1.0, 3.0e6, 1.5e6, 0.0};
        u235 = {7.0e3, kCutoff + 5.0, 1.5e4, 2.0e4, kCutoff + 1.0, 1.0e3};
        const std::pair<const char*, OstrelArray> channels[] = {
            {"U238", u238},
            {"U235", u235},
            {"Th232", OstrelArray{4e5, 4e5, 4e5, 4e5, 4e5, 4e5}},
            {"Pb206", OstrelArray{5e4, 6e4, 7e4, 8e4, 9e4, 1e5}},
            {"Pb207", OstrelArray{3e3, 3e3, 4e3, 4e3, 5e3, 5e3}},
            {"Pb208", OstrelArray{7e3, 7e3, 7e3, 7e3, 7e3, 7e3}}};
        for (const auto& [key, values] : channels) {
            data->registerTimeSeries(TimeSeriesData::tsIntermediate,
                                     QSharedPointer<TimeSeriesData>::create(
                                         QString::fromLatin1(key) + "_CPS", TimeSeriesData::tsIntermediate,
                                         time, QSharedPointer<OstrelArray>::create(values)),
                                     true);
            scheme->isotopeChannels.insert(QString::fromLatin1(key), QString::fromLatin1(key));
        }
    }

    void make(const char* num, const char* den, double l)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(scheme.get(), "makeRawRatioAndAge", Qt::DirectConnection,
                                              Q_ARG(QString, QString::fromLatin1(num)),
                                              Q_ARG(QString, QString::fromLatin1(den)), Q_ARG(double, l)));
    }

    std::unique_ptr<KronviaUComPbine> scheme;
    OstrelArray u238, u235;
};

TEST_F(KronviaRawRatioTest, DenominatorFollowsTheUIsotopeMode)
{
    // The 238U-equivalent denominators of each mode, from the mode rules.
    const OstrelArray switched238 = [&] {
        OstrelArray d = u238;
        for (arma::uword i = 0; i < d.n_elem; ++i)
            if (u238[i] > kCutoff) d[i] = u235[i] * kR;
        return d;
    }();
    const OstrelArray switched235 = [&] {
        OstrelArray d = u238;
        for (arma::uword i = 0; i < d.n_elem; ++i)
            if (u235[i] > kCutoff) d[i] = u235[i] * kR;
        return d;
    }();
    struct Case
    {
        const char* mode;
        OstrelArray d238; // denominator for "U238"
        OstrelArray d235; // denominator for "U235"
    };
    const Case cases[] = {
        {"U238", u238, u238 / kR},
        {"238 only", u238, u238 / kR},
        {"235 only", u235 * kR, u235},
        {"235 when 238 high", switched238, switched238 / kR},
        {"238 when 235 low", switched235, switched235 / kR},
        {"235 and 238", u238, u235},
    };
    const OstrelArray pb206 = channelData("Pb206_CPS");
    const OstrelArray pb207 = channelData("Pb207_CPS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        scheme->setSetting("UIsotopeMode", c.mode);
        make("Pb206", "U238", 1.55125e-10);
        make("Pb207", "U235", 9.8485e-10);
        const OstrelArray r68 = channelData("Pb206/U238");
        const OstrelArray r75 = channelData("Pb207/U235");
        for (arma::uword i = 0; i < r68.n_elem; ++i) {
            EXPECT_DOUBLE_EQ(r68[i], pb206[i] / c.d238[i]) << i;
            EXPECT_DOUBLE_EQ(r75[i], pb207[i] / c.d235[i]) << i;
        }
        // The age: ln(1 + r) × 1e-6 ÷ λ; a zero denominator gives infinity, not an error.
        const OstrelArray a68 = channelData("Pb206/U238 age");
        const double age = std::log1p(pb206[0] / c.d238[0]) * 1e-6 / 1.55125e-10;
        EXPECT_NEAR(a68[0], age, 1e-12 * age);
        EXPECT_EQ(series("Pb206/U238")->property("DRS").toString(), "Kronvia UComPbine");
    }
    // "235 and 238" divides by the 238U count rate itself, 0 at the last point.
    EXPECT_TRUE(std::isinf(channelData("Pb206/U238")[5]));
    EXPECT_TRUE(std::isinf(channelData("Pb206/U238 age")[5]));
    // Thorium is its own denominator in every mode.
    scheme->setSetting("UIsotopeMode", "235 only");
    make("Pb208", "Th232", 4.9475e-11);
    EXPECT_DOUBLE_EQ(channelData("Pb208/Th232")[0], 7e3 / 4e5);
}

} // namespace
