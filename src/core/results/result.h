#pragma once

#include "ostrelcore_global.h"

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <limits>

// Rounds x to sigFigs significant figures and writes it in fixed-point notation ("0" for 0).
OSTREL_CORE_EXPORT QString formatNumberToSigFigs(double x, int sigFigs);

// One reduced quantity: a value with its uncertainties, the counts of points it came from, its
// units, three detection limits and a name. A plain value; NaN marks a figure that is not
// available, a detection limit of +infinity one that cannot be computed.
class OSTREL_CORE_EXPORT Result
{
    Q_GADGET
public:
    enum Units { ppt = 0, ppb, ppm, wtpc, wtpc_oxide, fg, ratio, Ma, ka, unknown };
    Q_ENUM(Units)
    enum UncertaintyType {
        AbsOneStdDev = 0,
        AbsTwoStdDev,
        RelOneStdDev,
        RelTwoStdDev,
        AbsOneSE,
        AbsTwoSE,
        RelOneSE,
        RelTwoSE
    };
    Q_ENUM(UncertaintyType)
    enum UncertaintyCombination { Basic = 0, Propagated, RMinclusive };
    Q_ENUM(UncertaintyCombination)

    Result() = default;
    Result(double value, double uncertainty);
    Result(double value, double uncertainty, int points, int outliers, int finite, double sum);
    Result(const Result& other) = default;
    // Copies every figure; the target keeps its own name and element.
    Result& operator=(const Result& other);

    Q_INVOKABLE double value() const { return m_value; }
    Q_INVOKABLE double uncertainty() const { return m_uncertainty; }
    Q_INVOKABLE double uncertainty(Result::UncertaintyCombination source, Result::UncertaintyType type) const;
    Q_INVOKABLE double uncertaintyAs2SE() const;
    Q_INVOKABLE double propagatedUncertainty() const { return m_propagatedUncertainty; }
    Q_INVOKABLE double totalUncertainty() const { return m_totalUncertainty; }
    Q_INVOKABLE int numFinitePoints() const { return m_finitePoints; }
    Q_INVOKABLE int noOfPoints() const { return m_points; }
    Q_INVOKABLE int noOfOutliers() const { return m_outliers; }
    Q_INVOKABLE double sum() const { return m_sum; }
    Q_INVOKABLE double LOD_Longerich() const { return m_lodLongerich; }
    Q_INVOKABLE double LOD_Howell() const { return m_lodHowell; }
    Q_INVOKABLE double LOD_Pettke() const { return m_lodPettke; }
    Q_INVOKABLE QString LOD_LongerichAsString() const;
    Q_INVOKABLE QString LOD_HowellAsString() const;
    Q_INVOKABLE QString LOD_PettkeAsString() const;
    Q_INVOKABLE QString name() const { return m_name; }
    Q_INVOKABLE QString valueAsString(int sigFigs = -1) const;
    Q_INVOKABLE QString uncertaintyAsString(Result::UncertaintyCombination source = Basic, int sigFigs = -1) const;
    Q_INVOKABLE QString uncertaintyAsString_2SE(Result::UncertaintyCombination source = Basic,
                                                int sigFigs = -1) const;
    Q_INVOKABLE QString unitsAsString() const;
    Q_INVOKABLE double valueInUnits(Result::Units desiredUnits) const;
    Q_INVOKABLE void setValue(double value) { m_value = value; }
    Q_INVOKABLE void setUncertainty(double uncert) { m_uncertainty = uncert; }
    Q_INVOKABLE void setPropagatedUncertainty(double uncert) { m_propagatedUncertainty = uncert; }
    Q_INVOKABLE void setTotalUncertainty(double uncert) { m_totalUncertainty = uncert; }
    Q_INVOKABLE void set(double value, double uncert);
    Q_INVOKABLE void setLOD_Longerich(double value) { m_lodLongerich = value; }
    Q_INVOKABLE void setLOD_Howell(double value) { m_lodHowell = value; }
    Q_INVOKABLE void setLOD_Pettke(double value) { m_lodPettke = value; }
    Q_INVOKABLE void setMeasurementCounts(int total, int outliers, int finite);
    Q_INVOKABLE void setSum(double sum) { m_sum = sum; }
    Q_INVOKABLE void setName(QString name);
    Q_INVOKABLE void setUnits(Result::Units units) { m_units = units; }
    Q_INVOKABLE bool hasPropagatedUncertainty() const;
    Q_INVOKABLE bool hasTotalUncertainty() const;
    Q_INVOKABLE QString tidyResultString(Result::UncertaintyCombination source = Basic) const;

    Units units() const { return m_units; }
    QString element() const { return m_element; }
    // The first run of one to three letters of the name; throws std::runtime_error when it has none.
    QString elementFromName() const;

    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;

    // What one unit `from` of the quantity called `name` is in units `to`.
    static double unitConversionFactor(Units from, Units to, const QString& name);

    // The whole of a sample in units of a concentration: 10^12 ppt, 10^9 ppb, 10^6 ppm, 100 wt %,
    // 100 wt % of an oxide, 1 as a ratio; infinity for units that are no concentration.
    static double wholeSample(Units units);
    // Why a value cannot be a concentration of something in a sample (an internal standard's value,
    // say), in the words that follow "which" in a message: "cannot be used" (0, NaN, infinity),
    // "is below zero", "is more than a whole sample (100 wt %)". Empty when it can be one. Every
    // place that takes such a value reads it by this one rule; units that are no concentration
    // (unknown among them) bound it only below.
    static QString concentrationProblem(double value, Units units);

private:
    // The uncertainty of a source in two-standard-error form, as the texts show it.
    double twoSE(UncertaintyCombination source) const;

    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    double m_value = 0.0;
    double m_uncertainty = 0.0;
    double m_propagatedUncertainty = NaN;
    double m_totalUncertainty = NaN;
    qint32 m_points = 0;
    qint32 m_outliers = 0;
    qint32 m_finitePoints = 0;
    double m_sum = NaN;
    Units m_units = unknown;
    QString m_name;
    double m_lodLongerich = NaN;
    double m_lodHowell = NaN;
    double m_lodPettke = NaN;
    QString m_element;
};

Q_DECLARE_METATYPE(Result)
