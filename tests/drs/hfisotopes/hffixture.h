#pragma once

// A synthetic Lu-Hf session made forward from known quantities, so that the scheme's corrections must
// give back what went in: per point a Hf mass bias and a Yb mass bias (both drifting over the
// session), true 176Hf/177Hf, 178Hf/177Hf and 180Hf/177Hf of each block, a 176Yb interference from
// 173Yb with a chosen true 176Yb/173Yb, a 176Lu interference from 175Lu, and an extra relative drift
// of the Hf ratios that the exponential law does not remove (only the normalisation to the reference
// material does). Measured ratios are true ratios divided by (mass ratio)^beta, the inverse of the
// exponential law the scheme applies. One point per second; 10-point baselines of 20 cps on every
// channel around each 20-point block.

#include "../trace_next/tracefixture.h"

#include "interpolators/interpolator.h"

#include <QList>
#include <QString>

#include <cmath>

namespace hftest {

using tracetest::channel;
using tracetest::hasChannel;
using tracetest::RunRecord;
using tracetest::runScheme;

constexpr double kT0 = 1.7e9;
constexpr int kBaselinePoints = 10;
constexpr int kBlockPoints = 20;
constexpr double kBaselineCps = 20.0;

// Accepted values (the published 176Hf/177Hf of the three zircons; 178 and 180 of Plešovice).
constexpr double kPlesovice176 = 0.282482;
constexpr double kR91500 = 0.282305;
constexpr double kMudTank = 0.282507;
constexpr double kR178 = 1.46719;
constexpr double kR180 = 1.88666;

// The scheme's mass ratios, as published for the isotopes' masses.
constexpr double kM173_171 = 1.0117112839986075;
constexpr double kM173_172 = 1.0058268092608427;
constexpr double kM179_177 = 1.0113200296140563;
constexpr double kM176_173 = 1.0173724117505962;
constexpr double kM176_175 = 1.0057270459492582;
constexpr double kM176_177 = 0.9943371594242213;
constexpr double kM178_177 = 1.0056571890382777;
constexpr double kM180_177 = 1.016974675460459;

struct Block
{
    QString group;
    double r176;
    double ybPerHf;   // 173Yb/177Hf in counts
    double luPerHf;   // measured 176Lu/177Hf; 0 for none
};

struct Options
{
    QList<Block> blocks;
    double yb63 = 0.796218;   // true 176Yb/173Yb of the data
    double yb31 = 1.132685;   // the 173Yb/171Yb the 171 channel is made with
    double yb32 = 0.7426;     // the 173Yb/172Yb the 172 channel is made with
    bool with171 = true;
    bool with172 = false;
    bool with173 = true;
    bool with177 = true;
    bool with180 = true;
    double drift = 0.002;     // relative drift of the Hf ratios over the session
};

// Plešovice around every other block: P 915 P MT P 915 P MT, then pairs of (P, Opt_Low, Opt_High), then P.
inline QList<Block> standardBlocks(int pairs)
{
    const Block p{QStringLiteral("Plešovice"), kPlesovice176, 0.01, 2e-5};
    const Block r915{QStringLiteral("Z_91500"), kR91500, 0.02, 3e-4};
    const Block mt{QStringLiteral("MudTank"), kMudTank, 0.001, 1e-6};
    QList<Block> list{p, r915, p, mt, p, r915, p, mt};
    for (int i = 0; i < pairs; ++i) {
        list << p;
        list << Block{QStringLiteral("Opt_Low"), kMudTank, 0.005, 1e-5};
        list << Block{QStringLiteral("Opt_High"), kMudTank, 0.08, 1e-5};
    }
    list << p;
    return list;
}

// The material of that name, in place of a shipped one of the same name.
inline ReferenceMaterial* addMaterial(const QString& name, const QList<QPair<QString, double>>& values)
{
    if (Session().RMs()->referenceMaterialNames().contains(name)) Session().RMs()->removeReferenceMaterial(name);
    auto* rm = new ReferenceMaterial();
    rm->setProperty("Name", name);
    for (const auto& v : values) rm->addResult(v.first, v.second, v.second * 1e-4, Result::ratio);
    Session().RMs()->addReferenceMaterial(rm);
    return rm;
}

inline void addMaterials(bool plesovice176 = true, bool plesovice180 = true)
{
    QList<QPair<QString, double>> p{{QStringLiteral("178Hf/177Hf"), kR178}};
    if (plesovice176) p << qMakePair(QStringLiteral("176Hf/177Hf"), kPlesovice176);
    if (plesovice180) p << qMakePair(QStringLiteral("180Hf/177Hf"), kR180);
    addMaterial(QStringLiteral("Plešovice"), p);
    addMaterial(QStringLiteral("Z_91500"), {{QStringLiteral("176Hf/177Hf"), kR91500}});
}

struct Session_
{
    int points = 0;
    QMap<QString, QSharedPointer<SelectionGroup>> groups;
};

inline QSharedPointer<TimeSeriesData> addInput(const QString& name, double mass, const OstrelArray& time,
                                               const OstrelArray& values)
{
    auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(time),
                                                    QSharedPointer<OstrelArray>::create(values));
    c->setProperty("Mass", mass);
    c->setProperty("Element", name.left(2));
    c->setDwellTimeInMSecs(10.0);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, c, true);
    return c;
}

// Builds the session of the blocks; groups of the reference materials are reference-material
// groups, the others sample groups. The Plešovice group's spline is linear between its selections.
inline Session_ buildSession(const Options& o)
{
    Session_ s;
    const int blocks = o.blocks.size();
    s.points = blocks * (kBaselinePoints + kBlockPoints) + kBaselinePoints;
    const int n = s.points;
    const OstrelArray t = kT0 + arma::regspace<OstrelArray>(0, n - 1);
    OstrelArray yb171(n), yb172(n), yb173(n), lu175(n), hf176(n), hf177(n), hf178(n), hf179(n), hf180(n);
    for (OstrelArray* v : {&yb171, &yb172, &yb173, &lu175, &hf176, &hf177, &hf178, &hf179, &hf180}) v->fill(kBaselineCps);

    DataManager* data = Session().data();
    auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const auto select = [](const QSharedPointer<SelectionGroup>& g, int first, int last, const QString& name) {
        auto sel = QSharedPointer<Selection>::create(g, kT0 + first - 0.25, kT0 + last + 0.25);
        sel->setName(name);
        g->addSelection(sel);
    };
    for (int b = 0; b < blocks; ++b) {
        const Block& block = o.blocks.at(b);
        const int first = b * (kBaselinePoints + kBlockPoints) + kBaselinePoints;
        select(baselines, first - kBaselinePoints, first - 1, QStringLiteral("BL%1").arg(b));
        if (!s.groups.contains(block.group)) {
            const bool rm = block.group.startsWith(QLatin1String("Z_"));
            s.groups[block.group] = data->createSelectionGroup(
                block.group, rm ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample);
        }
        select(s.groups[block.group], first, first + kBlockPoints - 1,
               QStringLiteral("%1_%2").arg(block.group).arg(s.groups[block.group]->count() + 1));
        for (int i = first; i < first + kBlockPoints; ++i) {
            const double f = double(i) / n;
            const double betaHf = 1.9 + 0.2 * f;
            const double betaYb = 1.7 + 0.15 * f;
            const double drift = 1.0 + o.drift * f;
            const double h = 2.0e6 * (1.0 + 0.3 * std::sin(i * 0.05));
            const double y173 = h * block.ybPerHf;
            const double lu176 = h * block.luPerHf;
            hf177[i] = h;
            hf179[i] = h * 0.7325 / std::pow(kM179_177, betaHf);
            hf178[i] = h * kR178 * drift / std::pow(kM178_177, betaHf);
            hf180[i] = h * kR180 * drift / std::pow(kM180_177, betaHf);
            yb173[i] = y173;
            yb171[i] = y173 * std::pow(kM173_171, betaYb) / o.yb31;
            yb172[i] = y173 * std::pow(kM173_172, betaYb) / o.yb32;
            lu175[i] = lu176 * std::pow(kM176_175, betaYb) / 0.02656;
            hf176[i] = h * block.r176 * drift / std::pow(kM176_177, betaHf) +
                       y173 * o.yb63 / std::pow(kM176_173, betaYb) + lu176;
        }
        for (OstrelArray* v : {&yb171, &yb172, &yb173, &lu175, &hf176, &hf177, &hf178, &hf179, &hf180})
            v->subvec(first, first + kBlockPoints - 1) += kBaselineCps;
    }
    select(baselines, n - kBaselinePoints, n - 1, QStringLiteral("BL%1").arg(blocks));
    if (s.groups.contains(QStringLiteral("Plešovice")))
        s.groups[QStringLiteral("Plešovice")]->setSplineType(Interpolator::StepLinear);

    if (o.with171) addInput(QStringLiteral("Yb171"), 170.936, t, yb171);
    if (o.with172) addInput(QStringLiteral("Yb172"), 171.936, t, yb172);
    if (o.with173) addInput(QStringLiteral("Yb173"), 172.938, t, yb173);
    addInput(QStringLiteral("Lu175"), 174.941, t, lu175);
    addInput(QStringLiteral("Hf176"), 175.941, t, hf176);
    if (o.with177) addInput(QStringLiteral("Hf177"), 176.943, t, hf177);
    addInput(QStringLiteral("Hf178"), 177.944, t, hf178);
    addInput(QStringLiteral("Hf179"), 178.946, t, hf179);
    if (o.with180) addInput(QStringLiteral("Hf180"), 179.947, t, hf180);
    data->calculateTotalBeam();
    ostreltest::processEvents();
    return s;
}

// The mean of a channel over each selection of the group (the session's statistics).
inline QList<double> selectionMeans(const QSharedPointer<SelectionGroup>& g, const QString& name)
{
    QList<double> means;
    const auto c = channel(name);
    for (const auto& s : g->selections()) means << c->stats(s, TimeSeriesData::smMeanNoOutlierRejection).mean;
    return means;
}

} // namespace hftest
