#pragma once

// Down-hole fractionation fits shared by the U-Pb schemes: the per-ratio fit record with its map
// form, the automatic fit of a record's mean profile, and the normalised trend that stage two of a
// scheme divides out of a raw ratio.

#include "ostreltypes.h"
#include "records/selection.h"

#include <QList>
#include <QMetaEnum>
#include <QSharedPointer>
#include <QVariantMap>

#include <vector>

namespace DownholeFit {

// The fit types, by value; a scheme's own enumeration of fit functions uses the same values.
enum Type : qint32 {
    Linear = 0,
    Exponential = 1,
    ExponentialWithLinear = 2,
    DoubleExponential = 3,
    SmoothedCubicSpline = 4,
    RunningMedian = 5,
    None = 6
};

// A stored fit type as the fitted model: values outside 0 to 6 are fitted as Linear.
Type effectiveType(qint32 fitFunction);

// The display names of the types in value order ("Linear" … "None").
QStringList typeNames();

// The type a display name names, or -1 for any other text (exact, case-sensitive match).
qint32 typeFromName(const QString& name);

// The curve fitted to a mean profile: its values at every time of the profile and the model's
// parameters in the model's own order.
struct Curve
{
    OstrelArray times;
    OstrelArray values;
    std::vector<double> parameters;
};

// Fits the model of the type (outside 0 to 6: Linear) to the points of the profile whose time lies
// within [startTrim, tEnd − endTrim] and whose value is finite, tEnd being the last time with a
// finite value (the NaN padding of a profile is never where the trim counts from). The non-linear
// models start from fixed values; the spline chooses its smoothing, the running median has a
// window of 3. Throws std::runtime_error (or the numerical library's error) when the profile has
// no finite value or the trims leave no point.
Curve fitProfile(qint32 type, const OstrelArray& times, const OstrelArray& values, double startTrim, double endTrim);

// The curve of a fit type at every time of T from parameters param1 to param5, as a manual fit
// draws it: the four analytic models from the parameters, the spline (smoothing param1) and the
// running median (window param1) through the window's points (wx, wy); None, and any type outside
// 0 to 5, is noneValue everywhere. Throws what the interpolators throw.
OstrelArray evaluateCurve(int type, const std::vector<double>& parameters, const OstrelArray& T,
                          const OstrelArray& wx, const OstrelArray& wy, double noneValue);

// N, the fitted down-hole trend divided by its value at the start, at each beam second: DC = R ÷ N.
// parameters are param1 to param5 of the record; the spline and running-median types read the
// record's fitted curve (times, values), interpolated linearly through its finite knots and 1 outside
// them, normalised by its value at the first beam second. None gives ones. Throws
// std::runtime_error when a curve has fewer than two distinct knot times.
OstrelArray normalisedTrend(qint32 type, const std::vector<double>& parameters, const OstrelArray& beamSeconds,
                            const OstrelArray& fitTimes, const OstrelArray& fitValues);

} // namespace DownholeFit

// The down-hole data of one reference-material selection for one ratio.
struct SelectionDownhole
{
    QSharedPointer<Selection> selection;
    OstrelArray time;
    OstrelArray data;
};

// What a scheme's fit record keeps of the user's choices, stored with the scheme's settings: the fit
// type and whether it follows the default, the automatic choice, the trims and the five parameters
// (each starting from the value the scheme gives).
class DownholeFitChoices
{
public:
    explicit DownholeFitChoices(double initialParameter)
        : param1(initialParameter), param2(initialParameter), param3(initialParameter), param4(initialParameter),
          param5(initialParameter)
    {
    }

    bool defaultFitFunction = true;
    qint32 fitFunction = DownholeFit::Exponential;
    bool autoFit = true;
    double startTrim = 0.0;
    double endTrim = 0.0;
    double param1;
    double param2;
    double param3;
    double param4;
    double param5;

    // Parameters 1 to 5 by number; other numbers are ignored (NaN when read).
    double param(int i) const;
    void setParam(int i, double value);
    std::vector<double> params() const { return {param1, param2, param3, param4, param5}; }

    // The ten choices and parameters ("fitFunction" an integer).
    QVariantMap toMap() const;

protected:
    // All but "fitFunction" from a map; absent entries read as false or 0.
    void choicesFromMap(const QVariantMap& map);
};

// The per-ratio fit record: the fit type and options the user chose, the parameters, the down-hole
// data of each selection, the mean profile and the fitted curve.
class FitRecord : public DownholeFitChoices
{
public:
    FitRecord() : DownholeFitChoices(1.0) {}

    // In the order the selections were first stored.
    QList<SelectionDownhole> selectionData;
    OstrelArray meanValues;
    OstrelArray meanTimes;
    OstrelArray fitValues;
    OstrelArray fitTimes;

    // Stores the data of a selection, replacing what the same selection had.
    void setSelectionData(const QSharedPointer<Selection>& selection, const OstrelArray& time, const OstrelArray& data);
    // Empties the down-hole data, the mean and the curve; the choices and parameters stay.
    void clearData();

    // Sets the ten fields from a map; absent entries read as false or 0. "fitFunction" may be a
    // number (rounded) or, with the enumeration given, one of its enumerator names; anything else
    // reads as 0 (Linear).
    void fromMap(const QVariantMap& map, const QMetaEnum& fitFunctions = QMetaEnum());
};
