#pragma once

// A generated zircon session for the common-Pb U-Pb scheme: points every 0.2 s, 30 s ablations
// between 20 s blanks; 20 spots of the primary reference material "Z_91500" (1062.4 Ma, Wiedenbeck et
// al. 1995) and 15 of "Plešovice" (337.13 Ma, Sláma et al. 2008) interleaved. Every lead count rate
// carries the Pb/U drift over the session and the down-hole trend 1 + 0.08·e^(−t/8) (t in seconds
// since the spot began); the primary also carries common lead, 1 % of its 206Pb, of the Stacey &
// Kramers composition at 1062.4 Ma (with its 204Pb and 208Pb). The true ratios come from the ages through
// λ238 1.55125e-10, λ235 9.8485e-10, λ232 4.9475e-11 per year and 238U/235U 137.818, and the
// Stacey-Kramers values from the two-stage model at 1062.4 Ma, evaluated once with numpy.

#include "datamanager/datamanager.h"
#include "kronviaucompbine.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <random>

namespace kronviatest {

constexpr double kT0 = 1.7e9;
constexpr double kStep = 0.2;
constexpr double kFirstBlank = 20.0;
constexpr double kAblation = 30.0;
constexpr double kBlank = 20.0;
constexpr int kSpots = 35;
constexpr double kEnd = kFirstBlank + kSpots * (kAblation + kBlank);

constexpr double kAge91500 = 1062.4;
constexpr double kAgePlesovice = 337.13;

struct Zircon
{
    const char* group;
    double age;
    double r68, r75, r76, r82;
    double u, th; // ppm
};

// numpy: expm1(λ238 t), expm1(λ235 t), their quotient over 137.818, expm1(λ232 t).
inline const Zircon k91500{
    "Z_91500", kAge91500, 0.17916292364238778, 1.8471105560080965, 0.07480640880346333, 0.0539681590153566,
    81.2,      28.6};
inline const Zircon kPlesovice{"Plešovice",
                               kAgePlesovice,
                               0.05368894845896296,
                               0.39378418112561264,
                               0.053219087606539414,
                               0.016819386348096637,
                               755.0,
                               75.5};
// Stacey & Kramers at 1062.4 Ma (python3, the published two-stage model: 11.152 + 9.74 (e^(λ238·3.7e9)
// − e^(λ238 t)) and likewise): 206/204, 207/204, 208/204 and 207/206. (The model anchored at the rounded
// present-day 18.700, 15.628, 38.63 gave 16.954953, 15.497459, 36.641813 and 0.914037.)
constexpr double kSK64 = 16.958255420281;
constexpr double kSK74 = 15.4994887453443;
constexpr double kSK84 = 36.6423595738651;
constexpr double kSK76 = 0.913978965478248;
// Common 206Pb as a share of all 206Pb of the primary.
constexpr double kCommonShare = 0.01;
constexpr double kSensitivity = 2000.0;

inline bool isSecondary(int spot)
{
    const int k = spot % 7;
    return k == 2 || k == 4 || k == 6;
}
inline double spotStart(int spot)
{
    return kFirstBlank + spot * (kAblation + kBlank);
}
inline double drift(double t)
{
    return 1.0 + 0.03 * ((t - kEnd / 2) / kEnd);
}
inline double downhole(double tb)
{
    return 1.0 + 0.08 * std::exp(-tb / 8.0);
}

struct Options
{
    bool noise = false;
    unsigned seed = 11;
    double dwell = 0.05;
    bool pb204 = true;
    bool pb208 = true;
    bool th232 = true;
    bool u235 = true;
    double pb206Mass = 205.974;
    // Adds a second channel at mass 207 (two channels at one mass).
    bool duplicate207 = false;
    // Multiplies every count rate (0 gives zero count rates).
    double scale = 1.0;
};

inline void addInput(const QString& name, double mass, const OstrelArray& time, const OstrelArray& values)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(values));
    channel->setProperty("Mass", mass);
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
}

inline QSharedPointer<Selection> addSelection(const QSharedPointer<SelectionGroup>& group,
                                              const QString& name, double start, double end)
{
    auto s = QSharedPointer<Selection>::create(group, kT0 + start, kT0 + end);
    s->setName(name);
    group->addSelection(s);
    return s;
}

// A reference material built here, with accepted values (name, value, units).
inline ReferenceMaterial* addMaterial(const QString& name,
                                      const QList<std::tuple<QString, double, Result::Units>>& values)
{
    auto* material = new ReferenceMaterial();
    material->setProperty(QStringLiteral("Name"), name);
    for (const auto& [key, value, units] : values)
        material->addResult(key, value, std::abs(value) * 1e-3, units);
    Session().RMs()->addReferenceMaterial(material);
    return material;
}

inline QList<std::tuple<QString, double, Result::Units>> zirconValues(const Zircon& z)
{
    return {{"206Pb/238U", z.r68, Result::ratio},
            {"207Pb/235U", z.r75, Result::ratio},
            {"207Pb/206Pb", z.r76, Result::ratio},
            {"208Pb/232Th", z.r82, Result::ratio},
            {"Age", z.age, Result::Ma},
            {"U", z.u, Result::ppm},
            {"Th", z.th, Result::ppm},
            {"Pb", 13.9, Result::ppm}};
}

inline void add91500(const QStringList& without = {})
{
    auto values = zirconValues(k91500);
    values << std::make_tuple(QStringLiteral("c207Pb/206Pb"), kSK76, Result::ratio)
           << std::make_tuple(QStringLiteral("C206Pb/204Pb"), kSK64, Result::ratio)
           << std::make_tuple(QStringLiteral("C207Pb/204Pb"), kSK74, Result::ratio)
           << std::make_tuple(QStringLiteral("C208Pb/204Pb"), kSK84, Result::ratio);
    QList<std::tuple<QString, double, Result::Units>> kept;
    for (const auto& v : values)
        if (!without.contains(std::get<0>(v))) kept << v;
    addMaterial(QString::fromUtf8(k91500.group), kept);
}

inline void buildSession(const Options& o = Options(), const QStringList& without91500 = {})
{
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OvLog().clear();
    DataManager* data = Session().data();

    const arma::uword n = arma::uword(std::llround(kEnd / kStep));
    const OstrelArray rel = arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    const OstrelArray time = kT0 + rel;
    OstrelArray pb204(n, arma::fill::value(10.0)), pb206(n, arma::fill::value(50.0)),
        pb207(n, arma::fill::value(40.0)), pb208(n, arma::fill::value(80.0)),
        th232(n, arma::fill::value(20.0)), u235(n, arma::fill::value(5.0)), u238(n, arma::fill::value(30.0));
    for (int spot = 0; spot < kSpots; ++spot) {
        const bool secondary = isSecondary(spot);
        const Zircon& z = secondary ? kPlesovice : k91500;
        const double a = spotStart(spot);
        for (arma::uword i = 0; i < n; ++i) {
            const double t = rel[i];
            if (t < a - 1e-9 || t >= a + kAblation - 1e-9) continue;
            const double f = drift(t) * downhole(t - a);
            const double U = kSensitivity * z.u;
            const double Th = kSensitivity * z.th;
            const double rad206 = U * z.r68;
            const double common206 = secondary ? 0.0 : rad206 * kCommonShare / (1.0 - kCommonShare);
            u238[i] += U;
            u235[i] += U / 137.818;
            th232[i] += Th;
            pb206[i] += (rad206 + common206) * f;
            pb207[i] += (rad206 * z.r76 + common206 * kSK76) * f;
            pb204[i] += common206 / kSK64 * f;
            pb208[i] += (Th * z.r82 + common206 * kSK84 / kSK64) * f;
        }
    }
    if (o.noise) {
        std::mt19937 rng(o.seed);
        for (OstrelArray* v : {&pb204, &pb206, &pb207, &pb208, &th232, &u235, &u238})
            for (double& x : *v)
                x = double(std::poisson_distribution<long>(x * o.dwell)(rng)) / o.dwell;
    }
    for (OstrelArray* v : {&pb204, &pb206, &pb207, &pb208, &th232, &u235, &u238})
        *v *= o.scale;

    if (o.pb204) addInput(QStringLiteral("Pb204"), 203.973, time, pb204);
    addInput(QStringLiteral("Pb206"), o.pb206Mass, time, pb206);
    addInput(QStringLiteral("Pb207"), 206.976, time, pb207);
    if (o.duplicate207) addInput(QStringLiteral("Pb207b"), 206.976, time, pb207);
    if (o.pb208) addInput(QStringLiteral("Pb208"), 207.977, time, pb208);
    if (o.th232) addInput(QStringLiteral("Th232"), 232.038, time, th232);
    if (o.u235) addInput(QStringLiteral("U235"), 235.044, time, u235);
    addInput(QStringLiteral("U238"), 238.051, time, u238);
    data->calculateTotalBeam();

    const QSharedPointer<SelectionGroup> baselines =
        data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    const QSharedPointer<SelectionGroup> primary =
        data->createSelectionGroup(QString::fromUtf8(k91500.group), SelectionGroup::sgReferenceMaterial);
    primary->setSplineType(Interpolator::Spline_AutoSmooth);
    const QSharedPointer<SelectionGroup> secondary =
        data->createSelectionGroup(QString::fromUtf8(kPlesovice.group), SelectionGroup::sgReferenceMaterial);
    int p = 0, s = 0;
    for (int spot = 0; spot < kSpots; ++spot) {
        const double a = spotStart(spot);
        addSelection(baselines, QStringLiteral("B%1").arg(spot + 1), a - 17.0, a - 3.0);
        if (isSecondary(spot))
            addSelection(secondary, QStringLiteral("Plešovice %1").arg(++s), a + 2.0, a + 28.0);
        else
            addSelection(primary, QStringLiteral("91500 %1").arg(++p), a + 2.0, a + 28.0);
    }
    addSelection(baselines, QStringLiteral("B%1").arg(kSpots + 1), kEnd - 17.0, kEnd - 3.0);

    add91500(without91500);
    auto values = zirconValues(kPlesovice);
    addMaterial(QString::fromUtf8(kPlesovice.group), values);
    ostreltest::processEvents();
}

// Beam seconds and mask by a cutoff on U238, and the primary as reference material.
inline void configure(KronviaUComPbine& scheme)
{
    scheme.setSetting(QStringLiteral("ReferenceMaterial"), QString::fromUtf8(k91500.group));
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

struct RunRecorder
{
    QStringList messages;
    QList<double> progress;
    std::atomic<int> finished{0};
    std::atomic<int> stage1{0};
    std::atomic<int> stage2{0};
    std::mutex mutex;

    explicit RunRecorder(KronviaUComPbine& scheme)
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
        QObject::connect(&scheme, &KronviaUComPbine::stage1Complete, [this] { ++stage1; });
        QObject::connect(&scheme, &KronviaUComPbine::stage2Complete, [this] { ++stage2; });
    }
};

inline QSharedPointer<TimeSeriesData> series(const QString& name)
{
    return Session().data()->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
}

inline OstrelArray channelData(const QString& name)
{
    return *series(name)->data();
}

inline QSharedPointer<SelectionGroup> group(const char* name)
{
    return Session().data()->selectionGroup(QString::fromUtf8(name));
}

inline Result result(const QSharedPointer<Selection>& s, const QString& channel)
{
    return Session().results()->result(s, series(channel));
}

} // namespace kronviatest
