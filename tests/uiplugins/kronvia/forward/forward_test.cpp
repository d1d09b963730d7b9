// The Kronvia corrections on aliquots built forward from known ages, Th/U and common-lead fractions,
// run by the shipped plug-in without the user-interface package of the interpreter (as from a
// template): each corrected age of each selection against the age it was built from, noise-free to
// 0.01 Ma, with counting noise within the 2SE the program reports for at least 90 % of selections.
//
// Forward model (independent of the script): per point, counts of 238U, 232Th = Th/U · 238U (atoms),
// radiogenic 206Pb, 207Pb and 208Pb of a closed U-Th-Pb system of age t (or of one that lost a
// fraction of its radiogenic lead at t2: 206Pb*/238U = (1 − loss) R68(t) + loss R68(t2), likewise for
// 207 and 208), and common lead: 206Pbc = f/(1 − f) · 206Pb*, 204Pb = 206Pbc / (206/204)c,
// 207Pbc = 206Pbc (207/206)c, 208Pbc = 206Pbc (208/206)c. The common composition is either entered (a
// fixed one) or that of Stacey & Kramers (1975, Earth Planet. Sci. Lett. 26, 207-221) at the aliquot's age as
// published, written out here.
// The final ratios are the count ratios (no mass bias), the
// final U/Th the ratio of the U and Th concentrations (atoms times atomic weights), as the U-Pb
// schemes make it. Noise: Poisson counts of every isotope at every point, seeded.

#include "uitooltest.h"

#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"
#include "results/result.h"
#include "resultsmanager/ratioages.h"
#include "resultsmanager/resultsmanager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <cmath>
#include <limits>
#include <random>

using namespace uitooltest;

namespace {

constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
constexpr double kL232 = 4.9475e-11;
constexpr double kU = 137.818;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Atomic weights of U and Th and the atom fraction of 238U in natural U.
constexpr double kMU = 238.02891;
constexpr double kMTh = 232.0377;
constexpr double kX238 = 0.992742;
// Counts of 206Pb (radiogenic and common) per point.
constexpr double k206Counts = 1e6;

double r68(double ma) { return std::expm1(kL238 * ma * 1e6); }
double r75(double ma) { return std::expm1(kL235 * ma * 1e6); }
double r82(double ma) { return std::expm1(kL232 * ma * 1e6); }

struct Lead
{
    double c64, c74, c84;
};

// The fixed composition entered for the "entered" cases, and the model's at an age: Stacey & Kramers
// (1975) as published, each stage from its own lead at its start T, initial + μ (e^(λT) − e^(λt)): the
// second stage from 3700 Ma (11.152, 12.998, 31.23; μ 9.74, W 36.84), the first from 4570 Ma (9.307,
// 10.294, 29.487; μ 7.19, W 33.21). (The aliquots used to be built with the form anchored at the
// rounded present-day 18.700, 15.628, 38.63, which the corrections matched as long as the program's
// model was anchored alike.)
constexpr Lead kEntered{18.45, 15.63, 38.35};
Lead staceyKramers(double ma)
{
    const double t = ma * 1e6;
    const bool second = ma <= 3700.0;
    const double T = second ? 3.7e9 : 4.57e9, mu = second ? 9.74 : 7.19, w = second ? 36.84 : 33.21;
    const auto grown = [t, T](double initial, double parent, double lambda) {
        return initial + parent * (std::exp(lambda * T) - std::exp(lambda * t));
    };
    return second ? Lead{grown(11.152, mu, kL238), grown(12.998, mu / kU, kL235), grown(31.23, w, kL232)}
                  : Lead{grown(9.307, mu, kL238), grown(10.294, mu / kU, kL235), grown(29.487, w, kL232)};
}

struct Aliquot
{
    double ageMa;
    double thU;  // 232Th/238U, atoms
    double f;    // common share of 206Pb
    double loss; // share of radiogenic lead lost at t2
};

// Ages 100 to 3000 Ma (or the given ones), Th/U 0.2 to 1.0, common shares 2 to 30 %, each combination
// `replicates` times.
QList<Aliquot> aliquots(double loss, bool thorium, int replicates,
                        const QList<double>& ages = {100.0, 300.0, 700.0, 1000.0, 1500.0, 2000.0, 2500.0, 3000.0})
{
    QList<Aliquot> list;
    for (int r = 0; r < replicates; ++r)
    for (double age : ages)
        for (double f : {0.02, 0.1, 0.3})
            for (double th : {0.2, 0.6, 1.0})
                list.append({age, thorium ? th : 0.0, f, loss});
    return list;
}

struct Built
{
    QList<Aliquot> aliquots;
    QList<QSharedPointer<Selection>> selections;
};

// Radiogenic ratios now of an aliquot that lost `loss` of its radiogenic lead at t2.
double now(double (*ratio)(double), const Aliquot& a, double t2) { return (1 - a.loss) * ratio(a.ageMa) + a.loss * ratio(t2); }

// The count rates of every point, per isotope.
struct Counts
{
    OstrelArray c204, c206, c207, c208, c232, c238;
};

// The session of the count rates: the intermediate isotope channels, the final ratios and ages as a
// U-Pb scheme makes them, and one selection "A1" … (or the given names) of `points` points per
// aliquot, `gap` points apart.
QList<QSharedPointer<Selection>> addUPbSession(const Counts& k, int aliquots, int points, int gap,
                                               const QStringList& names = {})
{
    const int n = int(k.c206.n_elem);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(n)));
    addChannel("TotalBeam", TimeSeriesData::tsInput, k.c206 + k.c238);
    const struct
    {
        const char* name;
        double mass;
        const OstrelArray& counts;
    } isotopes[] = {{"Pb204", 204, k.c204}, {"Pb206", 206, k.c206}, {"Pb207", 207, k.c207},
                    {"Pb208", 208, k.c208}, {"Th232", 232, k.c232}, {"U238", 238, k.c238}};
    for (const auto& iso : isotopes)
        addChannel(iso.name, TimeSeriesData::tsIntermediate, iso.counts, {{"Mass", iso.mass}});

    const OstrelArray f68 = k.c206 / k.c238, f75 = k.c207 / k.c238 * kU, f76 = k.c207 / k.c206,
                      f82 = k.c208 / k.c232;
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, f68);
    addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, f75);
    addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, f76);
    addChannel("Final U238/Pb206", TimeSeriesData::tsOutput, 1 / f68);
    addChannel("Final Pb208/Th232", TimeSeriesData::tsOutput, f82);
    addChannel("Final U/Th", TimeSeriesData::tsOutput, k.c238 / kX238 * kMU / (k.c232 * kMTh));
    const struct
    {
        const char* age;
        const char* ratio;
        double lambda;
        const OstrelArray& values;
    } decays[] = {{"Final Pb206/U238 age", "Final Pb206/U238", kL238, f68},
                  {"Final Pb207/U235 age", "Final Pb207/U235", kL235, f75},
                  {"Final Pb208/Th232 age", "Final Pb208/Th232", kL232, f82}};
    for (const auto& d : decays) {
        auto channel = addChannel(d.age, TimeSeriesData::tsOutput, OstrelArray(arma::log1p(d.values) / d.lambda / 1e6));
        RatioAges::markDecayAge(channel.data(), QString::fromLatin1(d.ratio), d.lambda);
    }
    RatioAges::Equation pb76;
    pb76.kind = RatioAges::Equation::Pb76;
    pb76.l238 = kL238;
    pb76.l235 = kL235;
    pb76.u = kU;
    OstrelArray age76(n);
    for (int p = 0; p < n; ++p)
        age76(p) = RatioAges::ageMa(pb76, f76(p));
    auto channel76 = addChannel("Final Pb207/Pb206 age", TimeSeriesData::tsOutput, age76);
    RatioAges::markPb76Age(channel76.data(), QStringLiteral("Final Pb207/Pb206"), kU, kL238, kL235);

    QList<QSharedPointer<Selection>> selections;
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    for (int a = 0; a < aliquots; ++a) {
        const int first = gap + a * (points + gap);
        selections << addSelection(group, first, first + points - 1,
                                   a < names.size() ? names[a] : QStringLiteral("A%1").arg(a + 1));
    }
    return selections;
}

// The index of point i of aliquot a in a session of `points` points per aliquot, `gap` points apart.
int pointIndex(int a, int i, int points, int gap = 3) { return gap + a * (points + gap) + i; }

// `spoil` changes the counts before the session is made of them.
Built buildSession(const QList<Aliquot>& list, bool model, double t2, int points, std::mt19937_64* noise,
                   const std::function<void(Counts&)>& spoil = {}, double counts206 = k206Counts)
{
    const int gap = 3;
    const int n = gap + list.size() * (points + gap);
    Counts k{OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros),
             OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros)};
    auto count = [noise](double expected) {
        if (!noise || expected <= 0) return expected;
        return double(std::poisson_distribution<long long>(expected)(*noise));
    };
    for (int a = 0; a < list.size(); ++a) {
        const Aliquot& q = list[a];
        const Lead lead = model ? staceyKramers(q.ageMa) : kEntered;
        const double y = now(r68, q, t2), x = now(r75, q, t2), z = now(r82, q, t2);
        const double u238 = counts206 * (1 - q.f) / y;
        const double rad206 = u238 * y;
        const double common206 = q.f / (1 - q.f) * rad206;
        for (int i = 0; i < points; ++i) {
            const int p = pointIndex(a, i, points, gap);
            k.c238(p) = count(u238);
            k.c232(p) = count(q.thU * u238);
            k.c206(p) = count(rad206 + common206);
            k.c204(p) = count(common206 / lead.c64);
            k.c207(p) = count(u238 / kU * x + common206 * lead.c74 / lead.c64);
            k.c208(p) = count(q.thU * u238 * z + common206 * lead.c84 / lead.c64);
        }
    }
    if (spoil) spoil(k);
    Built built;
    built.aliquots = list;
    built.selections = addUPbSession(k, list.size(), points, gap);
    return built;
}

// The calculation options of every section: the model or the entered composition, the guess from
// the 206Pb/238U age, point-by-point 207Pb fractions.
QVariantMap calculationOptions(bool model, bool noTh, double t2)
{
    QVariantMap commons{{"Common 206/204", kEntered.c64},
                        {"Common 207/204", kEntered.c74},
                        {"Common 208/204", kEntered.c84},
                        {"Use Stacey-Kramers", model},
                        {"Age", "Final Pb206/U238 age"}};
    QVariantMap pb207 = commons;
    pb207.insert("UseAverage", false);
    QVariantMap pb208 = commons;
    pb208.insert("NoTh", noTh);
    QVariantMap andersen = commons;
    andersen.remove("Age");
    andersen.insert("Channels for guess", "Final Pb206/U238 age");
    andersen.insert("Age of lead loss (t2) [Ma]", t2);
    return {{"204Pb", commons},
            {"207Pb", pb207},
            {"208Pb", pb208},
            {"Andersen", andersen},
            {"Global", QVariantMap{{"l238", kL238}, {"l235", kL235}, {"l232", kL232}, {"k", kU}}}};
}

// One corrected age channel and the true age of an aliquot in it.
struct AgeCheck
{
    QString channel;
    std::function<double(const Aliquot&, double t2)> truth;
};

double radiogenic76Age(const Aliquot& a, double t2)
{
    RatioAges::Equation pb76;
    pb76.kind = RatioAges::Equation::Pb76;
    pb76.l238 = kL238;
    pb76.l235 = kL235;
    pb76.u = kU;
    return RatioAges::ageMa(pb76, now(r75, a, t2) / now(r68, a, t2) / kU);
}

QList<AgeCheck> ageChecks(const QString& suffix, bool thorium, bool andersen)
{
    QList<AgeCheck> checks = {
        {"Final Pb206/U238 age" + suffix, [](const Aliquot& a, double t2) { return std::log1p(now(r68, a, t2)) / kL238 / 1e6; }},
        {"Final Pb207/U235 age" + suffix, [](const Aliquot& a, double t2) { return std::log1p(now(r75, a, t2)) / kL235 / 1e6; }},
        {"Final Pb207/Pb206 age" + suffix, andersen ? std::function<double(const Aliquot&, double)>(
                                                         [](const Aliquot& a, double) { return a.ageMa; })
                                                   : radiogenic76Age}};
    if (thorium)
        checks.append({"Final Pb208/Th232 age" + suffix,
                       [](const Aliquot& a, double t2) { return std::log1p(now(r82, a, t2)) / kL232 / 1e6; }});
    return checks;
}

struct Correction
{
    const char* name;
    const char* function;
    const char* suffix;
    bool noTh;       // the "No Th" assumption, on aliquots without thorium
    bool thoriumAge; // the correction makes a corrected 208Pb/232Th age
    double loss;
    double t2;
};

const Correction kCorrections[] = {
    {"204Pb", "calculate_204Pb", " (204Pb-corr)", false, true, 0.0, 0.0},
    {"207Pb", "calculate_207Pb", " (207Pb-corr)", false, false, 0.0, 0.0},
    {"208Pb with Th", "calculate_208Pb", " (208Pb-corr)", false, true, 0.0, 0.0},
    {"208Pb without Th", "calculate_208Pb", " (208Pb-corr)", true, false, 0.0, 0.0},
    {"Andersen", "calculate_andersen", " (Andersen)", false, true, 0.0, 0.0},
    {"Andersen with recent lead loss", "calculate_andersen", " (Andersen)", false, true, 0.15, 0.0},
};

class KronviaForward : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        Plugins().enablePluginTypes({"UI"});
        Plugins().findPlugins();
        plugin = Plugins().uiPluginInstances().value("Kronvia");
        ASSERT_NE(plugin, nullptr);
    }

    // Builds the aliquots of the correction, runs it and returns the selections' results per check.
    void run(const Correction& c, bool model, int points, int replicates, std::mt19937_64* noise, Built* built,
             const QList<double>& ages = {})
    {
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        const QList<Aliquot> list = ages.isEmpty() ? aliquots(c.loss, !c.noTh, replicates)
                                                   : aliquots(c.loss, !c.noTh, replicates, ages);
        *built = buildSession(list, model, c.t2, points, noise);
        QSettings().setValue("Kronvia/CalculationOptions", calculationOptions(model, c.noTh, c.t2));
        bool ok = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, c.function)));
        ASSERT_TRUE(ok) << c.name << ": " << OvPy().getError().toStdString();
    }

    UIPlugin* plugin = nullptr;
};

} // namespace

// Without noise every corrected age of every aliquot is its true age, with the entered composition
// (false) and with the Stacey-Kramers one at the aliquot's age (true), which the corrections find as
// the age whose model lead gives that age back.
TEST_P(KronviaForward, NoiseFreeAgesComeBackWithinOneHundredthOfAMillionYears)
{
    const bool model = GetParam();
    for (const Correction& c : kCorrections) {
        SCOPED_TRACE(c.name);
        Built built;
        run(c, model, 6, 1, nullptr, &built);
        if (HasFatalFailure()) return;
        const bool andersen = QString::fromLatin1(c.suffix) == " (Andersen)";
        for (const AgeCheck& check : ageChecks(QString::fromLatin1(c.suffix), c.thoriumAge, andersen)) {
            const auto channel = Session().data()->timeSeries(check.channel);
            for (int a = 0; a < built.aliquots.size(); ++a) {
                const Aliquot& q = built.aliquots[a];
                const double got = Session().results()->result(built.selections[a], channel).value();
                EXPECT_NEAR(got, check.truth(q, c.t2), 0.01)
                    << check.channel.toStdString() << " of " << q.ageMa << " Ma, Th/U " << q.thU << ", f " << q.f;
            }
        }
        if (andersen) {
            const auto fc = Session().data()->timeSeries("FinalFracCommonPb (Andersen)");
            const auto fl = Session().data()->timeSeries("FinalFracPbLost (Andersen)");
            for (int a = 0; a < built.aliquots.size(); ++a) {
                EXPECT_NEAR(Session().results()->result(built.selections[a], fc).value(), built.aliquots[a].f, 1e-6);
                EXPECT_NEAR(Session().results()->result(built.selections[a], fl).value(), built.aliquots[a].loss, 1e-6);
            }
        }
    }
}

// Grains that miss an input at some of their points, on the five roads (204Pb, 207Pb, 208Pb with and
// without Th, Andersen), with the entered composition and with the model's: A1 has no measurable 232Th
// (no counts: an infinite 208Pb/232Th and U/Th), A2 no 204Pb counts at two of its six points, A3 no
// guess age at two (its 206Pb/238U age NaN, as a scheme that masked it leaves it), A4 no 207Pb counts
// at two; A5 misses nothing. Every corrected age of every point is its aliquot's true age (to 0.01 Ma)
// or NaN, and a number wherever nothing is missing; where a road cannot correct a point, every one of
// its corrected ages is NaN and the log names the selection, how many of its points and why; no other
// selection is named. (The Andersen correction used to give such points their uncorrected ratios and
// ages, with no common lead and none lost, and said nothing.)
TEST_P(KronviaForward, PointsMissingAnInputAreNaNInEveryCorrectedAgeAndTheirSelectionsNamed)
{
    const bool model = GetParam();
    constexpr int kPoints = 6;
    const struct
    {
        int correction; // in kCorrections
        // Aliquot -> (points, reason) named; every corrected age of those points is NaN.
        QMap<int, QPair<int, QString>> named;
    } roads[] = {
        {0, {{1, {2, "no 204Pb counts"}}}},
        {1, {{3, {2, "no 207Pb/206Pb"}}}},
        {2, {{0, {kPoints, "no U/Th"}}}},
        {3, {}},
        {4, {{0, {kPoints, "no 208Pb/232Th"}}, {2, {2, "no guess age"}}, {3, {2, "no 207Pb/235U"}}}},
    };
    // The points each aliquot misses something at.
    const QList<QList<int>> knocked{{0, 1, 2, 3, 4, 5}, {0, 1}, {2, 3}, {4, 5}, {}};
    for (const auto& road : roads) {
        const Correction& c = kCorrections[road.correction];
        SCOPED_TRACE(c.name);
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        const double th = c.noTh ? 0.0 : 0.5;
        const QList<Aliquot> list{{1000.0, th, 0.1, 0.0}, {2000.0, th, 0.3, 0.0}, {300.0, th, 0.1, 0.0},
                                  {1500.0, th, 0.02, 0.0}, {2500.0, th, 0.1, 0.0}};
        const double nan = kNaN;
        const Built built = buildSession(list, model, 0.0, kPoints, nullptr, [nan](Counts& k) {
            for (int i = 0; i < kPoints; ++i) k.c232(pointIndex(0, i, kPoints)) = 0.0;
            for (int i : {0, 1}) k.c204(pointIndex(1, i, kPoints)) = nan;
            for (int i : {4, 5}) k.c207(pointIndex(3, i, kPoints)) = nan;
        });
        auto guess = Session().data()->timeSeries("Final Pb206/U238 age");
        OstrelArray ages = *guess->data();
        for (int i : {2, 3}) ages(pointIndex(2, i, kPoints)) = nan;
        guess->setData(ages);
        QSettings().setValue("Kronvia/CalculationOptions", calculationOptions(model, c.noTh, 0.0));
        OvLog().clear();
        bool ok = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, c.function)));
        ASSERT_TRUE(ok) << OvPy().getError().toStdString();

        const bool andersen = QString::fromLatin1(c.suffix) == " (Andersen)";
        for (const AgeCheck& check : ageChecks(QString::fromLatin1(c.suffix), c.thoriumAge, andersen)) {
            SCOPED_TRACE(check.channel.toStdString());
            const OstrelArray values = *Session().data()->timeSeries(check.channel)->data();
            for (int a = 0; a < list.size(); ++a)
                for (int i = 0; i < kPoints; ++i) {
                    const double v = values(pointIndex(a, i, kPoints));
                    const double truth = check.truth(list[a], 0.0);
                    SCOPED_TRACE(testing::Message() << "A" << a + 1 << ", point " << i);
                    if (!std::isnan(v)) {
                        EXPECT_NEAR(v, truth, 0.01);
                    }
                    if (!knocked[a].contains(i)) {
                        EXPECT_FALSE(std::isnan(v));
                    }
                    if (road.named.contains(a) && knocked[a].contains(i)) {
                        EXPECT_TRUE(std::isnan(v)) << v;
                    }
                }
        }

        QString said;
        const QString what = (andersen ? QStringLiteral("Andersen") : QString::fromLatin1(c.name).left(5)) +
                             QStringLiteral(" correction: ");
        for (const QSharedPointer<LogEntry>& e : OvLog().entries())
            if (e->type() == LogEntry::Warning && e->message().startsWith(what) &&
                e->message().contains(QStringLiteral("left uncorrected")))
                said += e->message();
        if (road.named.isEmpty()) {
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        }
        for (int a = 0; a < list.size(); ++a) {
            const QString name = QStringLiteral("A%1 (").arg(a + 1);
            if (!road.named.contains(a)) {
                EXPECT_FALSE(said.contains(name)) << said.toStdString();
                continue;
            }
            const auto& [count, reason] = road.named.value(a);
            const QString entry =
                QStringLiteral("A%1 (%2 of %3 points: %4)").arg(a + 1).arg(count).arg(kPoints).arg(reason);
            EXPECT_TRUE(said.contains(entry)) << said.toStdString();
        }
    }
}

// At 1 % counting noise (1e4 counts of 206Pb a point, 40 points a selection) a grain that lost no lead
// has points whose Andersen solutions imply a gain or a loss of a few per cent each: a lead gain within
// that scatter is none. Of 80 such selections (300 to 3000 Ma, 2 and 10 % common 206Pb, 232Th/238U 0.2
// and 1.0, five of each) the log names at most 10 (some 5 % are expected by chance at the 2SE of a mean,
// a few more among the 300 Ma grains, whose points scatter by tens of per cent: 6 and 8 were named);
// of 24 grains of 1000 to 3000 Ma that gained 10 % of their radiogenic lead it names every one. (The
// gain used to be judged point by point against a fixed 1 %: all 80 lead-free grains were named.)
TEST_P(KronviaForward, AndersenNamesOnlyLeadGainsBeyondTheScatterOfTheirPoints)
{
    const bool model = GetParam();
    std::mt19937_64 noise(20240603);
    // The selections named as gains: the log gives their number (and the first three names).
    const auto named = [this, model, &noise](double loss, int replicates, const QList<double>& ages) {
        QList<Aliquot> list;
        for (int r = 0; r < replicates; ++r)
            for (double age : ages)
                for (double f : {0.02, 0.1})
                    for (double th : {0.2, 1.0}) list.append({age, th, f, loss});
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        buildSession(list, model, 0.0, 40, &noise, {}, 1e4);
        QSettings().setValue("Kronvia/CalculationOptions", calculationOptions(model, false, 0.0));
        OvLog().clear();
        bool ok = false;
        EXPECT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok),
                                              Q_ARG(QString, "calculate_andersen")));
        EXPECT_TRUE(ok) << OvPy().getError().toStdString();
        static const QRegularExpression count(
            QStringLiteral("^Andersen correction: (\\d+) selections? of Zircons ha(s|ve) Andersen solutions that "
                           "imply a gain of radiogenic lead"));
        int found = 0;
        for (const QSharedPointer<LogEntry>& e : OvLog().entries()) {
            const QRegularExpressionMatch m = count.match(e->message());
            if (e->type() == LogEntry::Warning && m.hasMatch()) found = m.captured(1).toInt();
        }
        return std::make_pair(found, int(list.size()));
    };
    const auto [lostNone, of] = named(0.0, 5, {300.0, 1000.0, 2000.0, 3000.0});
    EXPECT_EQ(of, 80);
    EXPECT_LE(lostNone, 10);
    const auto [gained, ofGained] = named(-0.1, 2, {1000.0, 2000.0, 3000.0});
    EXPECT_EQ(gained, ofGained);
}

// With Poisson counting noise the reported 2SE of each corrected age covers the true age in at least
// 90 % of the aliquots (about 94 % expected of 2SE from 40 points), each combination three times.
TEST_P(KronviaForward, CountingNoiseStaysWithinTheReportedUncertainty)
{
    const bool model = GetParam();
    std::mt19937_64 noise(20240601);
    for (const Correction& c : kCorrections) {
        SCOPED_TRACE(c.name);
        Built built;
        run(c, model, 40, 3, &noise, &built);
        if (HasFatalFailure()) return;
        const bool andersen = QString::fromLatin1(c.suffix) == " (Andersen)";
        for (const AgeCheck& check : ageChecks(QString::fromLatin1(c.suffix), c.thoriumAge, andersen)) {
            const auto channel = Session().data()->timeSeries(check.channel);
            int within = 0;
            for (int a = 0; a < built.aliquots.size(); ++a) {
                const Result r = Session().results()->result(built.selections[a], channel);
                if (std::abs(r.value() - check.truth(built.aliquots[a], c.t2)) <= r.uncertaintyAs2SE()) ++within;
            }
            EXPECT_GE(within, 0.9 * built.aliquots.size())
                << check.channel.toStdString() << ": " << within << " of " << built.aliquots.size();
        }
    }
}

// Grains older than the model's second stage, with the model's first-stage lead. With 30 % common
// 206Pb the uncorrected 206Pb/238U age of a 4000 Ma grain is 5165 Ma (ln(1 + R68(4000 Ma)/0.7)/λ238),
// beyond the model's 4.57 Ga: the self-consistent age is still the true age. (The 207Pb correction is
// left out: these grains have a second, younger self-consistent age there, which the test of the
// published model below covers.)
class KronviaOldGrains : public KronviaForward
{
};

TEST_F(KronviaOldGrains, GrainsOlderThanTheModelsSecondStageComeBackFromTheModelsLead)
{
    const QList<double> ages{3800.0, 4000.0, 4400.0};
    for (const Correction& c : kCorrections) {
        if (QString::fromLatin1(c.function) == "calculate_207Pb") continue;
        SCOPED_TRACE(c.name);
        Built built;
        run(c, true, 4, 1, nullptr, &built, ages);
        if (HasFatalFailure()) return;
        const bool andersen = QString::fromLatin1(c.suffix) == " (Andersen)";
        for (const AgeCheck& check : ageChecks(QString::fromLatin1(c.suffix), c.thoriumAge, andersen)) {
            const auto channel = Session().data()->timeSeries(check.channel);
            for (int a = 0; a < built.aliquots.size(); ++a) {
                const Aliquot& q = built.aliquots[a];
                const double got = Session().results()->result(built.selections[a], channel).value();
                EXPECT_NEAR(got, check.truth(q, c.t2), 0.01)
                    << check.channel.toStdString() << " of " << q.ageMa << " Ma, Th/U " << q.thU << ", f " << q.f;
            }
        }
    }
}

// Zircons without common lead, with counting noise: their 207Pb/206Pb scatters about the concordia,
// and the 207Pb correction's common share about zero, as often a little below it as above. From the
// selections' averages and point by point, the corrected ages cover the true ones within their 2SE
// in at least 90 % of the aliquots (about 94 % expected).
class KronviaLeadFree : public KronviaForward
{
};

TEST_F(KronviaLeadFree, The207PbCorrectionDatesGrainsWithoutCommonLeadWithinTheirUncertainty)
{
    std::mt19937_64 noise(20240602);
    const Correction pb207 = kCorrections[1];
    for (bool average : {true, false}) {
        SCOPED_TRACE(average ? "selection averages" : "point by point");
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        QList<Aliquot> list;
        for (int r = 0; r < 10; ++r)
            for (double age : {10.0, 50.0, 300.0, 1000.0, 2000.0})
                list.append({age, 0.5, 0.0, 0.0});
        const Built built = buildSession(list, false, 0.0, 40, &noise);
        QVariantMap options = calculationOptions(false, false, 0.0);
        QVariantMap section = options.value("207Pb").toMap();
        section.insert("UseAverage", average);
        options.insert("207Pb", section);
        QSettings().setValue("Kronvia/CalculationOptions", options);
        bool ok = false;
        ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, pb207.function)));
        ASSERT_TRUE(ok) << OvPy().getError().toStdString();
        for (const AgeCheck& check : ageChecks(QString::fromLatin1(pb207.suffix), false, false)) {
            const auto channel = Session().data()->timeSeries(check.channel);
            int within = 0;
            for (int a = 0; a < list.size(); ++a) {
                const Result r = Session().results()->result(built.selections[a], channel);
                if (std::abs(r.value() - check.truth(list[a], 0.0)) <= r.uncertaintyAs2SE()) ++within;
            }
            EXPECT_GE(within, 0.9 * list.size()) << check.channel.toStdString() << ": " << within << " of " << list.size();
        }
    }
}

// Grains of 100 to 4550 Ma (3699.9, 3700 and 3700.1 Ma among them, about the model's stage boundary)
// with 10 to 95 % of their 206Pb common, of the Stacey-Kramers lead of their age as published,
// noise-free, each a selection of three points and, in a second session, of one point, through the
// 204Pb, 207Pb (point by point and from the selections' averages), 208Pb and Andersen corrections with
// the model and the guess from the 206Pb/238U age. The reference, skgrains.py, builds the grains and
// finds every self-consistent age and every Andersen solution of each with scipy's brentq, apart from
// the program. Each corrected 206Pb/238U age is the youngest self-consistent age at which the lead is
// a mixture of radiogenic and common lead, to 0.01 Ma, and the built age where that is the only one;
// the log names exactly the grains with more than one such age, with those ages. The Andersen
// correction gives every grain its built age (its solution without lead loss), to 0.01 Ma, and names
// exactly the grains with more than one solution of a common share and a lead lost between 0 and 1
// (each within the 1 % the correction allows for scatter), with those solutions. Baseline
// selections between the grains hold no ratios and are named by no correction. (With the model
// anchored at the rounded present-day lead, and the age iterated 100 times, a 1000 Ma grain with 90 %
// common 206Pb came back as 1004.28 Ma, one of 2000 Ma with 80 % as 2012.7 Ma or not at all; the
// Andersen correction's Newton search from the 206Pb/238U age gave a 2000 Ma grain with 95 % common
// 206Pb 7611.2 Ma, and none of 4500 to 4550 Ma an age.)
class KronviaStaceyKramers : public KronviaForward
{
};

// The ages of one grain in a "more than one" warning: "<name> (at a Ma (n points), b Ma (m points) and
// c Ma (k points))", with the number of points that have each.
QList<QPair<double, int>> agesNamed(const QString& warning, const QString& name)
{
    const QString head = name + QStringLiteral(" (at ");
    const int at = warning.indexOf(head);
    if (at < 0) return {};
    const int from = at + head.size();
    // The list ends where its parentheses close.
    int depth = 1, end = from;
    for (; end < warning.size() && depth > 0; ++end)
        depth += warning[end] == '(' ? 1 : warning[end] == ')' ? -1 : 0;
    static const QRegularExpression root(QStringLiteral("(-?[0-9.]+) Ma \\((\\d+) points?"));
    QList<QPair<double, int>> ages;
    for (auto it = root.globalMatch(warning.mid(from, end - from)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ages.append({m.captured(1).toDouble(), m.captured(2).toInt()});
    }
    return ages;
}

TEST_F(KronviaStaceyKramers, CorrectedAgesAreTheSelfConsistentAgesOfGrainsBuiltWithThePublishedModel)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{ostreltest::sourceDir() + QStringLiteral("/tests/uiplugins/kronvia/forward/skgrains.py")});
    ASSERT_TRUE(python.waitForFinished(280000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray grains =
        QJsonDocument::fromJson(python.readAllStandardOutput()).object().value(QStringLiteral("grains")).toArray();
    ASSERT_EQ(grains.size(), 20 * 8);

    QStringList names;
    for (const QJsonValue& v : grains) {
        const QJsonObject g = v.toObject();
        names << QStringLiteral("G%1-%2")
                     .arg(g.value("age").toDouble())
                     .arg(std::lround(100 * g.value("f").toDouble()));
    }
    // The session of every grain as a selection of `points` points, `gap` empty points apart, each gap
    // a Baseline selection.
    const auto session = [&grains, &names](int points) {
        const int gap = 2;
        const int n = gap + grains.size() * (points + gap);
        Counts k{OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros),
                 OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros),
                 OstrelArray(n, arma::fill::zeros), OstrelArray(n, arma::fill::zeros)};
        for (int a = 0; a < grains.size(); ++a) {
            const QJsonObject c = grains[a].toObject().value(QStringLiteral("counts")).toObject();
            const std::pair<const char*, OstrelArray*> isotopes[] = {{"204", &k.c204}, {"206", &k.c206},
                                                                     {"207", &k.c207}, {"208", &k.c208},
                                                                     {"232", &k.c232}, {"238", &k.c238}};
            for (int i = 0; i < points; ++i)
                for (const auto& [isotope, target] : isotopes)
                    (*target)(gap + a * (points + gap) + i) = 1e6 * c.value(QLatin1String(isotope)).toDouble();
        }
        const QList<QSharedPointer<Selection>> selections = addUPbSession(k, grains.size(), points, gap, names);
        auto baseline = Session().data()->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
        for (int a = 0; a <= grains.size(); ++a)
            addSelection(baseline, a * (points + gap), a * (points + gap) + gap - 1, QStringLiteral("B%1").arg(a + 1));
        return selections;
    };

    const struct
    {
        const char* function;
        const char* equation; // the reference's roots
        bool average;
        const char* channel;
        const char* what;
    } runs[] = {{"calculate_204Pb", "204", false, "Final Pb206/U238 age (204Pb-corr)", "204Pb correction"},
                {"calculate_207Pb", "207", false, "Final Pb206/U238 age (207Pb-corr)", "207Pb correction"},
                {"calculate_207Pb", "207", true, "Final Pb206/U238 age (207Pb-corr)", "207Pb correction"},
                {"calculate_208Pb", "208", false, "Final Pb206/U238 age (208Pb-corr)", "208Pb correction"},
                {"calculate_andersen", "andersen", false, "Final Pb207/Pb206 age (Andersen)", "Andersen correction"}};
    for (int points : {3, 1}) {
        for (const auto& run : runs) {
            SCOPED_TRACE(std::string(run.function) + (run.average ? " from the selections' averages" : "") + ", " +
                         std::to_string(points) + " points a selection");
            freshSession();
            Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
            const QList<QSharedPointer<Selection>> selections = session(points);
            QVariantMap options = calculationOptions(true, false, 0.0);
            QVariantMap pb207 = options.value("207Pb").toMap();
            pb207.insert("UseAverage", run.average);
            options.insert("207Pb", pb207);
            QSettings().setValue("Kronvia/CalculationOptions", options);
            OvLog().clear();
            bool ok = false;
            ASSERT_TRUE(
                QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, run.function)));
            ASSERT_TRUE(ok) << OvPy().getError().toStdString();
            const bool andersen = QString::fromLatin1(run.equation) == "andersen";
            QString several;
            const QString start = QString::fromLatin1(run.what) +
                                  (andersen ? QStringLiteral(": more than one Andersen solution")
                                            : QStringLiteral(": more than one self-consistent age"));
            for (const QSharedPointer<LogEntry>& e : OvLog().entries()) {
                if (e->type() != LogEntry::Warning) continue;
                if (e->message().startsWith(start)) several = e->message();
                EXPECT_FALSE(e->message().contains(QStringLiteral("of Baseline")) ||
                             QRegularExpression(QStringLiteral("\\bB\\d+\\b")).match(e->message()).hasMatch())
                    << e->message().toStdString();
            }

            const auto channel = Session().data()->timeSeries(QString::fromLatin1(run.channel));
            const auto channel68 =
                andersen ? Session().data()->timeSeries(QStringLiteral("Final Pb206/U238 age (Andersen)")) : nullptr;
            for (int a = 0; a < grains.size(); ++a) {
                const QJsonObject g = grains[a].toObject();
                const double age = g.value("age").toDouble();
                QList<double> roots, mixtures;
                for (const QJsonValue& r : g.value("roots").toObject().value(QLatin1String(run.equation)).toArray()) {
                    const QJsonArray root = r.toArray();
                    const double t = root[0].toDouble(), share = root[1].toDouble();
                    roots << t;
                    if (!andersen && share >= 0.0 && share <= 1.0) mixtures << t;
                    // An Andersen solution: a common share and a lead lost between 0 and 1, each within 1 %.
                    const double lost = andersen ? root[2].toDouble() : 0.0;
                    if (andersen && share >= -0.01 && share <= 1.01 && lost >= -0.01 && lost <= 1.01) mixtures << t;
                }
                SCOPED_TRACE(names[a].toStdString());
                ASSERT_FALSE(roots.isEmpty());
                const double got = Session().results()->result(selections[a], channel).value();
                if (andersen) {
                    EXPECT_NEAR(got, age, 0.01);
                    EXPECT_NEAR(Session().results()->result(selections[a], channel68).value(), age, 0.01);
                } else {
                    EXPECT_NEAR(got, mixtures.isEmpty() ? roots.first() : mixtures.first(), 0.01);
                    if (mixtures.size() == 1) {
                        EXPECT_NEAR(got, age, 0.01);
                    }
                }
                const QList<QPair<double, int>> named = agesNamed(several, names[a]);
                if (mixtures.size() < 2) {
                    EXPECT_TRUE(named.isEmpty()) << several.toStdString();
                    continue;
                }
                // Each root once, in order, had by every point of the grain's selection.
                EXPECT_EQ(named.size(), mixtures.size()) << several.toStdString();
                if (named.size() != mixtures.size()) continue;
                for (int i = 0; i < named.size(); ++i) {
                    EXPECT_NEAR(named[i].first, mixtures[i], 0.05);
                    EXPECT_EQ(named[i].second, points) << several.toStdString();
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Composition, KronviaForward, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("StaceyKramers") : std::string("Entered");
                         });

// Run as from a template: the interpreter has no user-interface package, and the calculations still
// run; a calculation without its channels says which it lacks.
TEST(KronviaHeadless, CalculationsNeedNoUserInterfaceAndNameMissingChannels)
{
    QSettings().clear();
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    freshSession();
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    EXPECT_FALSE(OvPy().mainModule().evalScript(QStringLiteral("__import__('importlib.util').util.find_spec('ostrel.ui') is not None"), 258).toBool());

    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(4)));
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, OstrelArray(4, arma::fill::value(0.1)));
    const struct
    {
        const char* function;
        const char* message;
    } cases[] = {
        {"calculate_207Pb", "The 207Pb correction needs channels the session does not have: \"Final U238/Pb206\", "
                            "\"Final Pb207/U235\", \"Final Pb207/Pb206\", \"Final Pb206/U238 age\", \"Final Pb207/U235 age\", "
                            "\"Final Pb207/Pb206 age\"."},
        {"calculate_204Pb", "The 204Pb correction needs channels the session does not have: \"Final U238/Pb206\", "
                            "\"Final Pb207/U235\", \"Final Pb207/Pb206\", \"Final Pb206/U238 age\", \"Final Pb207/U235 age\", "
                            "\"Final Pb207/Pb206 age\", an intermediate channel of mass 204, an intermediate channel of "
                            "mass 206, an intermediate channel of mass 207."},
        {"calculate_dose", "The alpha dose needs channels the session does not have: \"Approx_U_PPM\", \"Approx_Th_PPM\", "
                           "\"Final Pb207/U235\", \"Final Pb206/U238 age\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        OvLog().clear();
        bool ok = true;
        ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, c.function)));
        EXPECT_FALSE(ok);
        QString last;
        QMetaObject::invokeMethod(plugin, "lastMessage", Q_RETURN_ARG(QString, last));
        EXPECT_EQ(last, QString::fromUtf8(c.message));
        bool logged = false;
        for (const QSharedPointer<LogEntry>& e : OvLog().entries())
            if (e->message() == QString::fromUtf8(c.message) && e->type() == LogEntry::Warning) logged = true;
        EXPECT_TRUE(logged);
    }
    EXPECT_FALSE(Session().data()->timeSeriesExists("f206 (207Pb-corr)", TimeSeriesData::AllTimeSeriesTypes));
}
