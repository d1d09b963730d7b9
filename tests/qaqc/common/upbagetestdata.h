#pragma once

// U-Pb fixtures of the age checks: selections whose final ratios lie on the concordia curve or on a
// chord between two of its points, with 1 % one-sigma uncertainties (or the ones given) and fixed error
// correlations; and a count of the analyses' markers in pictures of the figures.

#include "qaqctestsupport.h"

#include <cmath>

namespace qaqctest {

inline constexpr double kL238 = 1.55125e-10;
inline constexpr double kL235 = 9.8485e-10;
inline constexpr double kU85 = 137.818;

struct Point
{
    double x75, y68; // Wetherill
};

inline Point concordiaPoint(double ma)
{
    return {std::exp(kL235 * ma * 1e6) - 1, std::exp(kL238 * ma * 1e6) - 1};
}

// An output channel over n selection slots whose slot i alternates value(i) (1 ± 3 s) on its ten
// points: mean value(i), 2SE = 2 x (3 s v sqrt(10/9)) / sqrt(10) = 2 s v, so one sigma is s (1 % by
// default).
inline void addRatioChannel(const QString& name, const QVector<double>& values, double sigma = 0.01)
{
    const int n = values.size() * kSpan;
    auto time = QSharedPointer<OstrelArray>::create(n);
    auto data = QSharedPointer<OstrelArray>::create(n);
    for (int i = 0; i < n; ++i) {
        (*time)[i] = kT0 + i;
        const int slot = i / kSpan;
        const int k = i % kSpan;
        (*data)[i] = k < 10 ? values[slot] * (k % 2 ? 1 - 3 * sigma : 1 + 3 * sigma) : arma::datum::nan;
    }
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, time, data);
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, channel, true);
}

// A group of selections at the given Wetherill points, the four final ratio channels (one-sigma
// uncertainty sigma, relative) and both error correlations (0.5 and -0.2).
inline void addUPbGroup(const QString& name, const QVector<Point>& points, double sigma = 0.01)
{
    QStringList names;
    QVector<double> x75, y68, x86, y76;
    for (int i = 0; i < points.size(); ++i) {
        names << QStringLiteral("%1 %2").arg(name).arg(i + 1);
        x75 << points[i].x75;
        y68 << points[i].y68;
        x86 << 1.0 / points[i].y68;
        y76 << points[i].x75 / (kU85 * points[i].y68);
    }
    addGroup(name, names);
    addRatioChannel("Final Pb207/U235", x75, sigma);
    addRatioChannel("Final Pb206/U238", y68, sigma);
    addRatioChannel("Final U238/Pb206", x86, sigma);
    addRatioChannel("Final Pb207/Pb206", y76, sigma);
    Session().results()->registerAssociatedResult("rho 206Pb/238U v 207Pb/235U",
                                                  [](QSharedPointer<Selection>) { return Result(0.5, 0); });
    Session().results()->registerAssociatedResult("rho 207Pb/206Pb v 238U/206Pb",
                                                  [](QSharedPointer<Selection>) { return Result(-0.2, 0); });
}

inline void addAgeMaterial(const QString& name, double ma)
{
    addMaterial(name, {{"Age", ma, 2.0, Result::Ma}});
}

// A material read from its file form, whose "Age" is written as `value` in `units`: a file can hold a
// unit or a text that the results cannot keep.
inline void addWrittenAgeMaterial(const QString& name, const QJsonValue& value, const QString& units)
{
    auto* rm = new ReferenceMaterial();
    const QJsonObject age{{"Name", "Age"}, {"Value", value}, {"Uncertainty", 2.0}, {"Units", units}};
    rm->read(QJsonObject{{"Properties", QJsonObject{{"Name", name}}}, {"Results", QJsonArray{age}}});
    Session().RMs()->addReferenceMaterial(rm);
}

inline QVector<Point> onConcordia(double ma, int n)
{
    return QVector<Point>(n, concordiaPoint(ma));
}

// n analyses at one spot on the concordia, scattered by up to ± spread (relative) along the line
// through the spot and the origin, as a varying lead-uranium fractionation scatters them: any line
// through the spot fits them, so the intercept away from the spot is left free.
inline QVector<Point> atOneSpot(double ma, int n, double spread)
{
    const Point p = concordiaPoint(ma);
    QVector<Point> points;
    for (int i = 0; i < n; ++i) {
        const double e = spread * (2.0 * i / (n - 1) - 1.0);
        points.append({p.x75 * (1 + e), p.y68 * (1 + e)});
    }
    return points;
}

// Points spread along the chord from the concordia points at upper and lower Ma.
inline QVector<Point> onChord(double upper, double lower, int n)
{
    const Point a = concordiaPoint(upper), b = concordiaPoint(lower);
    QVector<Point> points;
    for (int i = 1; i <= n; ++i) {
        const double f = double(i) / (n + 1);
        points.append({b.x75 + f * (a.x75 - b.x75), b.y68 + f * (a.y68 - b.y68)});
    }
    return points;
}

// The markers of analyses (solid blue spots) in each picture: a PNG file, or every figure a report's
// HTML file embeds (analysis_marks.py beside this file, which reads them with PIL); per picture, the
// pixel count of each spot.
inline QList<QList<int>> analysisMarks(const QStringList& files)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{ostreltest::sourceDir() + QStringLiteral("/tests/qaqc/common/analysis_marks.py")} + files);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    QList<QList<int>> pictures;
    for (const QJsonValue& picture : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QList<int> spots;
        for (const QJsonValue& spot : picture.toObject().value("marks").toArray()) spots << spot.toInt();
        pictures << spots;
    }
    return pictures;
}

} // namespace qaqctest
