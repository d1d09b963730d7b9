#pragma once

// A synthetic zircon session for the U-Pb scheme: points every 0.2 s, 30 s ablations between 20 s
// blanks, 20 spots of the primary reference material "Plešovice" and 15 of "Temora" interleaved.
// The measured ratios are the true ratios × a linear drift over the session × the down-hole trend
// 1 + 0.08·e^(−t/8) in seconds since the spot began (207Pb/206Pb drifts but has no down-hole trend).
// The true ratios come from the published ages (337.13 Ma, Sláma et al. 2008; 416.75 Ma for Temora-1,
// Black et al. 2003) through λ238 1.55125e-10, λ235 9.8485e-10, λ232 4.9475e-11 per year and
// 238U/235U 137.818, evaluated once with numpy (expm1(λt), and 207/206 = 207/235 ÷ (137.818 × 206/238)).

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "upbgeochronology.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <random>

namespace upbtest {

constexpr double kT0 = 1.7e9;
constexpr double kStep = 0.2;
constexpr double kFirstBlank = 20.0;
constexpr double kAblation = 30.0;
constexpr double kBlank = 20.0;
constexpr int kSpots = 35;
constexpr double kEnd = kFirstBlank + kSpots * (kAblation + kBlank);

constexpr double kAgeP = 337.13;
constexpr double kAgeT = 416.75;

struct Zircon
{
    const char* group;
    double r68, r75, r76, r82;
    double u, th; // ppm
};

// numpy: expm1(λ238 t), expm1(λ235 t), their quotient over 137.818, expm1(λ232 t).
inline const Zircon kPlesovice{"Plešovice", 0.05368894845896296, 0.39378418112561264, 0.053219087606539414,
                               0.016819386348096637, 755.0, 75.5};
inline const Zircon kTemora{"Temora", 0.06678381721936288, 0.507475258933328, 0.05513630927818898,
                            0.020832740277587927, 300.0, 120.0};

// Counts per second per ppm of U and of Th.
constexpr double kSensitivity = 2000.0;

// Which spots are Temora: three of every seven, the rest Plešovice.
inline bool isTemora(int spot)
{
    const int k = spot % 7;
    return k == 2 || k == 4 || k == 6;
}

inline double spotStart(int spot)
{
    return kFirstBlank + spot * (kAblation + kBlank);
}

// Drifts across the session, x from −0.5 to 0.5.
inline double sessionX(double t)
{
    return (t - kEnd / 2) / kEnd;
}
inline double drift68(double t)
{
    return 1.0 + 0.03 * sessionX(t);
}
inline double drift76(double t)
{
    return 1.0 - 0.01 * sessionX(t);
}
inline double drift82(double t)
{
    return 1.0 + 0.02 * sessionX(t);
}
inline double downhole(double tb)
{
    return 1.0 + 0.08 * std::exp(-tb / 8.0);
}

struct Options
{
    bool noise = false;
    unsigned seed = 7;
    // Dwell per point for the counting noise.
    double dwell = 0.05;
    bool pb208 = true;
    bool th232 = true;
    bool u235 = true;
    // Moves the "Mass" of the Pb206 channel.
    double pb206Mass = 205.974;
    // Extra input channels (name, mass, value everywhere).
    QList<std::tuple<QString, double, double>> extra;
};

inline QSharedPointer<TimeSeriesData> addInput(const QString& name, double mass, const OstrelArray& time,
                                               const OstrelArray& values)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(values));
    channel->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    return channel;
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup>& group, const QString& name,
                                              double start, double end)
{
    auto s = QSharedPointer<Selection>::create(group, kT0 + start, kT0 + end);
    s->setName(name);
    group->addSelection(s);
    return s;
}

// Adds the fixture material of the file, without the named values and, when given, under another name;
// it replaces a loaded material of the same name (a shipped one) unless replace is false.
inline void addMaterial(const QString& file, const QStringList& without = {}, const QString& name = QString(),
                        bool replace = true)
{
    QFile f(QStringLiteral(OSTREL_UPB_TEST_DATA "/") + file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    QJsonObject json = QJsonDocument::fromJson(f.readAll()).object();
    QJsonArray kept;
    for (const QJsonValue& v : json.value("Results").toArray())
        if (!without.contains(v.toObject().value("Name").toString())) kept.append(v);
    json["Results"] = kept;
    if (!name.isEmpty()) {
        QJsonObject properties = json.value("Properties").toObject();
        properties["Name"] = name;
        json["Properties"] = properties;
    }
    auto* material = new ReferenceMaterial();
    material->read(json);
    // The fixture's material stands in for a shipped one of the same name.
    if (replace && Session().RMs()->referenceMaterialNames().contains(material->name()))
        Session().RMs()->removeReferenceMaterial(material->name());
    Session().RMs()->addReferenceMaterial(material);
}

// A fresh session with the fixture's channels, groups and reference materials.
inline void buildSession(const Options& o = Options())
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OvLog().clear();
    DataManager* data = Session().data();

    const arma::uword n = arma::uword(std::llround(kEnd / kStep));
    const OstrelArray rel = arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    const OstrelArray time = kT0 + rel;

    // Blank levels in counts per second.
    OstrelArray pb206(n, arma::fill::value(50.0)), pb207(n, arma::fill::value(40.0)), pb208(n, arma::fill::value(80.0));
    OstrelArray th232(n, arma::fill::value(20.0)), u235(n, arma::fill::value(5.0)), u238(n, arma::fill::value(30.0));
    for (int spot = 0; spot < kSpots; ++spot) {
        const Zircon& z = isTemora(spot) ? kTemora : kPlesovice;
        const double a = spotStart(spot);
        for (arma::uword i = 0; i < n; ++i) {
            const double t = rel[i];
            if (t < a - 1e-9 || t >= a + kAblation - 1e-9) continue;
            const double tb = t - a;
            const double U = kSensitivity * z.u;
            const double Th = kSensitivity * z.th;
            const double p206 = U * z.r68 * drift68(t) * downhole(tb);
            u238[i] += U;
            u235[i] += U / 137.818;
            th232[i] += Th;
            pb206[i] += p206;
            pb207[i] += p206 * z.r76 * drift76(t);
            pb208[i] += Th * z.r82 * drift82(t) * downhole(tb);
        }
    }
    if (o.noise) {
        std::mt19937 rng(o.seed);
        for (OstrelArray* v : {&pb206, &pb207, &pb208, &th232, &u235, &u238})
            for (double& x : *v) x = double(std::poisson_distribution<long>(x * o.dwell)(rng)) / o.dwell;
    }

    addInput(QStringLiteral("Pb206"), o.pb206Mass, time, pb206);
    addInput(QStringLiteral("Pb207"), 206.976, time, pb207);
    if (o.pb208) addInput(QStringLiteral("Pb208"), 207.977, time, pb208);
    if (o.th232) addInput(QStringLiteral("Th232"), 232.038, time, th232);
    if (o.u235) addInput(QStringLiteral("U235"), 235.044, time, u235);
    addInput(QStringLiteral("U238"), 238.051, time, u238);
    for (const auto& [name, mass, value] : o.extra) addInput(name, mass, time, OstrelArray(n, arma::fill::value(value)));
    data->calculateTotalBeam();

    const QSharedPointer<SelectionGroup> baselines =
        data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const QSharedPointer<SelectionGroup> primary =
        data->createSelectionGroup(QString::fromUtf8(kPlesovice.group), SelectionGroup::sgReferenceMaterial);
    primary->setSplineType(Interpolator::Spline_AutoSmooth);
    const QSharedPointer<SelectionGroup> secondary =
        data->createSelectionGroup(QString::fromUtf8(kTemora.group), SelectionGroup::sgReferenceMaterial);
    int p = 0, t = 0;
    for (int spot = 0; spot < kSpots; ++spot) {
        const double a = spotStart(spot);
        addSelection(baselines, QStringLiteral("B%1").arg(spot + 1), a - 17.0, a - 3.0);
        if (isTemora(spot))
            addSelection(secondary, QStringLiteral("Temora %1").arg(++t), a + 2.0, a + 28.0);
        else
            addSelection(primary, QStringLiteral("Plešovice %1").arg(++p), a + 2.0, a + 28.0);
    }
    addSelection(baselines, QStringLiteral("B%1").arg(kSpots + 1), kEnd - 17.0, kEnd - 3.0);

    addMaterial(QStringLiteral("plesovice.json"));
    addMaterial(QStringLiteral("temora.json"));
    ostreltest::processEvents();
}

// The scheme set up for the fixture: beam seconds and mask by a cutoff on U238.
inline void configure(UPbGeochronology& scheme)
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), QString::fromUtf8(kPlesovice.group));
    scheme.setSetting(QStringLiteral("BeamSecondsMethod"), QStringLiteral("Cutoff threshold"));
    scheme.setSetting(QStringLiteral("BeamSecondsSensitivity"), 10000);
    scheme.setSetting(QStringLiteral("MaskMethod"), QStringLiteral("Cutoff"));
    scheme.setSetting(QStringLiteral("MaskCutoff"), 10000);
}

inline QStringList logMessages(LogEntry::LogEntryType type)
{
    QStringList list;
    for (const QSharedPointer<LogEntry>& e : OvLog().entries())
        if (e->type() == type) list.append(e->message());
    return list;
}

// What a run announced.
struct RunRecorder
{
    // Written by the threads that report (the baseline subtraction reports from its workers); read
    // the lists once the run has ended.
    QStringList messages;
    QList<double> progress;
    std::atomic<int> finished{0};
    std::atomic<int> stage1{0};
    std::atomic<int> stage2{0};
    std::mutex mutex;

    explicit RunRecorder(UPbGeochronology& scheme)
    {
        QObject::connect(&scheme, &DataReductionScheme::message, [this](const QString& m) {
            std::lock_guard<std::mutex> lock(mutex);
            messages << m;
        });
        QObject::connect(&scheme, &DataReductionScheme::progress, [this](double p) {
            std::lock_guard<std::mutex> lock(mutex);
            progress << p;
        });
        QObject::connect(&scheme, &DataReductionScheme::finished, [this] { ++finished; });
        QObject::connect(&scheme, &UPbGeochronology::stage1Complete, [this] { ++stage1; });
        QObject::connect(&scheme, &UPbGeochronology::stage2Complete, [this] { ++stage2; });
    }
};

inline OstrelArray channelData(const QString& name)
{
    return *Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes)->data();
}

} // namespace upbtest
