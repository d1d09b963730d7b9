// A synthetic zircon session reduced headless by the U-Pb scheme and checked by the Concordia Age and
// Discordia Age modules: the primary 91500, the secondaries Plešovice and Temora-1, and a discordant
// sample on the chord between the concordia points of 1800 and 400 Ma, with a down-hole trend, drift
// and (optionally) counting noise. The reference materials are the shipped files.
//
// True ratios: 91500 as its file gives them (Wiedenbeck et al. 1995); the others from their ages
// through expm1(λt) with λ238 1.55125e-10, λ235 9.8485e-10 per year and 238U/235U 137.818. The
// measured signals are the true ratios × drift over the session × the down-hole trend
// 1 + 0.08·e^(−t/8) (t in seconds since the spot began; 207Pb/206Pb has no down-hole trend).

#include "ageconcordiaqaqc.h"
#include "agediscordiaqaqc.h"
#include "numpycorrelations.h"
#include "upbsession.h"

#include "resultsmanager/resultsmanager.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <iostream>
#include <random>

using namespace upbtest;

namespace {

constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
constexpr double kL232 = 4.9475e-11;
constexpr double kU = 137.818;

constexpr int kZirconSpots = 44;
constexpr double kSessionEnd = kFirstBlank + kZirconSpots * (kAblation + kBlank);

// The sample's chord.
constexpr double kUpper = 1800.0;
constexpr double kLower = 400.0;

// 91500's three published ratios were derived with 238U/235U 137.88: with 137.818 its 207Pb/235U is
// 1.8502 / (137.818 × 0.17917 × 0.07488) = 1.0006486 times what its 206Pb/238U and 207Pb/206Pb give
// (hand calculation), and the drift correction carries that factor into every other 207Pb/235U.
constexpr double kF75 = 1.0006486274642243;
// The chord's intercepts with its 207Pb/235U so scaled (scipy brentq on the two concordia crossings).
constexpr double kUpperMeasured = 1801.3785946719886;
constexpr double kLowerMeasured = 399.7694158386261;

const char* const kGroup91500 = "91500";
const char* const kGroupPlesovice = "Plešovice";
const char* const kGroupTemora = "Temora-1";
const char* const kGroupSample = "Sample";

struct Spot
{
    const char* group;
    double r68, r75, r76, r82;
    double u, th; // ppm
};

// The age of a 207Pb/206Pb ratio by bisection (years), written here apart from the program's.
double age76(double r)
{
    auto ratio = [](double t) { return std::expm1(kL235 * t) / (kU * std::expm1(kL238 * t)); };
    double lo = 1e6, hi = 4.5e9;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (ratio(mid) < r ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi) / 1e6;
}

Spot concordant(const char* group, double ma, double u, double th)
{
    const double t = ma * 1e6;
    const double r68 = std::expm1(kL238 * t), r75 = std::expm1(kL235 * t);
    return {group, r68, r75, r75 / (kU * r68), std::expm1(kL232 * t), u, th};
}

// 91500: 206Pb/238U 0.17917, 207Pb/235U 1.8502, 207Pb/206Pb 0.07488 (Wiedenbeck et al. 1995, the
// shipped file); 208Pb/232Th from the 206Pb/238U age. Its spots are ablated with ten times the signal
// of its 81.2 ppm U (a larger spot), so that the normalisation to the primary, which no selection's
// uncertainty carries, stays well below the secondaries' own uncertainties.
Spot primary()
{
    return {kGroup91500, 0.17917, 1.8502, 0.07488, std::expm1(kL232 * 1062.4e6), 812.0, 286.0};
}

// The sample's spot i of n: spread from 15 to 85 % along the chord.
Spot sampleSpot(int i, int n)
{
    const Spot a = concordant(kGroupSample, kLower, 400, 200), b = concordant(kGroupSample, kUpper, 400, 200);
    const double f = 0.15 + 0.7 * double(i) / double(n - 1);
    const double r68 = a.r68 + f * (b.r68 - a.r68), r75 = a.r75 + f * (b.r75 - a.r75);
    return {kGroupSample, r68, r75, r75 / (kU * r68), a.r82 + f * (b.r82 - a.r82), 400, 200};
}

// Spot k: the primary every other spot, then Plešovice, Temora-1 and the sample in turn.
QList<Spot> spots()
{
    QList<Spot> list;
    int sample = 0;
    for (int k = 0; k < kZirconSpots; ++k) {
        if (k % 2 == 0) {
            list << primary();
            continue;
        }
        switch ((k / 2) % 3) {
        case 0: list << concordant(kGroupPlesovice, 337.13, 755, 75.5); break;
        case 1: list << concordant(kGroupTemora, 416.75, 300, 120); break;
        default: list << sampleSpot(sample++, 7); break;
        }
    }
    return list;
}

double x(double t)
{
    return (t - kSessionEnd / 2) / kSessionEnd;
}

void buildZirconSession(bool noise, unsigned seed, const QString& materialsFolder)
{
    QSettings().setValue("Paths/ReferenceMaterialPath", materialsFolder);
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    OvLog().clear();
    DataManager* data = Session().data();

    const QList<Spot> list = spots();
    const arma::uword n = arma::uword(std::llround(kSessionEnd / kStep));
    const OstrelArray rel = arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    OstrelArray pb206(n, arma::fill::value(50.0)), pb207(n, arma::fill::value(40.0)), pb208(n, arma::fill::value(80.0));
    OstrelArray th232(n, arma::fill::value(20.0)), u235(n, arma::fill::value(5.0)), u238(n, arma::fill::value(30.0));
    for (int k = 0; k < list.size(); ++k) {
        const Spot& z = list.at(k);
        const double a = kFirstBlank + k * (kAblation + kBlank);
        for (arma::uword i = 0; i < n; ++i) {
            const double t = rel[i];
            if (t < a - 1e-9 || t >= a + kAblation - 1e-9) continue;
            const double dh = 1.0 + 0.08 * std::exp(-(t - a) / 8.0);
            const double d68 = 1.0 + 0.03 * x(t), d76 = 1.0 - 0.01 * x(t), d82 = 1.0 + 0.02 * x(t);
            const double U = kSensitivity * z.u, Th = kSensitivity * z.th;
            u238[i] += U;
            // So that 207Pb/235U measures r75 × the 206Pb/238U and 207Pb/206Pb drifts and the trend.
            u235[i] += U * z.r68 * z.r76 / z.r75;
            th232[i] += Th;
            pb206[i] += U * z.r68 * d68 * dh;
            pb207[i] += U * z.r68 * d68 * dh * z.r76 * d76;
            pb208[i] += Th * z.r82 * d82 * dh;
        }
    }
    if (noise) {
        std::mt19937 rng(seed);
        for (OstrelArray* v : {&pb206, &pb207, &pb208, &th232, &u235, &u238})
            for (double& c : *v) c = double(std::poisson_distribution<long>(c * 0.05)(rng)) / 0.05;
    }
    const OstrelArray time = kT0 + rel;
    addInput("Pb206", 205.974, time, pb206);
    addInput("Pb207", 206.976, time, pb207);
    addInput("Pb208", 207.977, time, pb208);
    addInput("Th232", 232.038, time, th232);
    addInput("U235", 235.044, time, u235);
    addInput("U238", 238.051, time, u238);
    data->calculateTotalBeam();

    const auto baselines = data->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    QMap<QString, QSharedPointer<SelectionGroup>> groups;
    for (const char* name : {kGroup91500, kGroupPlesovice, kGroupTemora})
        groups.insert(QString::fromUtf8(name),
                      data->createSelectionGroup(QString::fromUtf8(name), SelectionGroup::sgReferenceMaterial));
    groups.insert(kGroupSample, data->createSelectionGroup(kGroupSample, SelectionGroup::sgSample));
    groups.value(kGroup91500)->setSplineType(Interpolator::Spline_AutoSmooth);
    QMap<QString, int> counts;
    for (int k = 0; k < list.size(); ++k) {
        const double a = kFirstBlank + k * (kAblation + kBlank);
        const QString g = QString::fromUtf8(list.at(k).group);
        addSelection(baselines, QStringLiteral("B%1").arg(k + 1), a - 17.0, a - 3.0);
        addSelection(groups.value(g), QStringLiteral("%1 %2").arg(g).arg(++counts[g]), a + 2.0, a + 28.0);
    }
    addSelection(baselines, QStringLiteral("B%1").arg(list.size() + 1), kSessionEnd - 17.0, kSessionEnd - 3.0);

    // The shipped files, read here as the manager reads them.
    for (const char* file : {"91500.json", "Plesovice.json", "Temora-1.json"}) {
        QFile f(QStringLiteral(OSTREL_SHIPPED_RM_DIR "/") + QString::fromLatin1(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        auto* material = new ReferenceMaterial();
        material->read(QJsonDocument::fromJson(f.readAll()).object());
        Session().RMs()->addReferenceMaterial(material);
    }
    ostreltest::processEvents();
}

// The true age (Ma) of each age channel for a spot.
struct TrueAges
{
    double a68, a75, a76;
};

// What the reduction should give: the true ages, the 207Pb/235U age of every spot but the primary's
// through kF75.
TrueAges trueAges(const Spot& z)
{
    const double f = QString::fromUtf8(z.group) == QString::fromUtf8(kGroup91500) ? 1.0 : kF75;
    return {std::log1p(z.r68) / kL238 / 1e6, std::log1p(z.r75 * f) / kL235 / 1e6, age76(z.r76)};
}

const std::pair<const char*, double> kConcordiaAges[] = {{kGroupPlesovice, 337.13}, {kGroupTemora, 416.75}};

const char* const kAgeChannels[] = {"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"};

class ZirconSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        ASSERT_TRUE(m_materials.isValid());
    }

    // A template run (both stages at once) of the scheme on the session.
    void reduce()
    {
        m_scheme = std::make_unique<UPbGeochronology>();
        m_scheme->setSetting("ReferenceMaterial", QString::fromUtf8(kGroup91500));
        m_scheme->setSetting("BeamSecondsMethod", "Cutoff threshold");
        m_scheme->setSetting("BeamSecondsSensitivity", 10000);
        m_scheme->setSetting("MaskMethod", "Cutoff");
        m_scheme->setSetting("MaskCutoff", 10000);
        RunRecorder rec(*m_scheme);
        m_scheme->setPTAction(true);
        m_scheme->runDRS();
        ASSERT_TRUE(m_scheme->finishedSuccessfully()) << rec.messages.join(" | ").toStdString();
        ASSERT_EQ(rec.messages.last(), "Finished!");
    }

    // Every spot of the session with its selection, in spot order.
    static QList<QPair<Spot, QSharedPointer<Selection>>> spotSelections()
    {
        QList<QPair<Spot, QSharedPointer<Selection>>> list;
        QMap<QString, int> next;
        for (const Spot& z : spots()) {
            const QString g = QString::fromUtf8(z.group);
            list.append({z, Session().data()->selectionGroup(g)->selections().at(next[g]++)});
        }
        return list;
    }

    static Result result(const QSharedPointer<Selection>& s, const char* channel)
    {
        return Session().results()->result(s, Session().data()->timeSeries(channel));
    }

    QTemporaryDir m_materials;
    std::unique_ptr<UPbGeochronology> m_scheme;
};

} // namespace

// Without noise every age of a mean ratio is the true age within 0.05 %, and the age checks find the
// true ages: the concordia ages of the secondaries, the intercepts of the sample's chord.
TEST_F(ZirconSessionTest, NoiseFreeAgesOfMeanRatiosAndTheAgeChecks)
{
    buildZirconSession(false, 0, m_materials.path());
    reduce();

    for (const auto& [spot, s] : spotSelections()) {
        const TrueAges truth = trueAges(spot);
        const double expected[] = {truth.a68, truth.a75, truth.a76};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(result(s, kAgeChannels[c]).value(), expected[c], 5e-4 * expected[c])
                << kAgeChannels[c] << " " << s->name().toStdString();
    }

    // The concordia ages of the secondaries pass against the files' ages (337.13 and 416.75 Ma, 5 %).
    // Without noise their uncertainties are only the tiny, strongly correlated residuals of the
    // down-hole fit, so where between (or beside) the 206Pb/238U age and the 207Pb/235U age (kF75
    // moves it up by 0.14 %) the age falls says nothing; the noisy sessions below test it.
    for (const auto& [group, age] : kConcordiaAges) {
        AgeConcordiaQAQC check;
        check.setSetting("GroupName", QString::fromUtf8(group));
        check.setSetting("UseProp", true);
        check.run();
        ASSERT_TRUE(check.result().valid) << check.result().error.toStdString();
        EXPECT_NEAR(check.result().t, age, 2e-3 * age) << group;
        EXPECT_EQ(check.status(), QAQCModule::Success) << group;
    }
    AgeDiscordiaQAQC discordia;
    discordia.setSetting("GroupName", kGroupSample);
    discordia.setSetting("UseProp", true);
    discordia.run();
    ASSERT_TRUE(discordia.result().valid) << discordia.result().error.toStdString();
    EXPECT_NEAR(discordia.result().upper, kUpperMeasured, 5e-4 * kUpper);
    EXPECT_NEAR(discordia.result().lower, kLowerMeasured, 5e-4 * kLower);
    EXPECT_FALSE(discordia.result().lowerNegative);
}

// With counting noise (fixed seeds) the ages of mean ratios are unbiased and their propagated 2SE
// cover the true age in at least 90 % of the selections; the mean of per-point 207Pb/206Pb ages of the
// primary is biased low, which is why it is not the selection's age.
TEST_F(ZirconSessionTest, NoisyAgesOfMeanRatiosAreCoveredByTheirPropagatedUncertainty)
{
    int covered = 0, total = 0;
    double resultBias76 = 0.0, perPointBias76 = 0.0;
    int primaries = 0;
    for (unsigned seed : {11u, 12u, 13u}) {
        buildZirconSession(true, seed, m_materials.path());
        reduce();
        const QSharedPointer<TimeSeriesData> ages76 = Session().data()->timeSeries("Final Pb207/Pb206 age");
        for (const auto& [spot, s] : spotSelections()) {
            const TrueAges truth = trueAges(spot);
            const double expected[] = {truth.a68, truth.a75, truth.a76};
            for (int c = 0; c < 3; ++c) {
                const Result r = result(s, kAgeChannels[c]);
                ASSERT_TRUE(r.hasPropagatedUncertainty()) << kAgeChannels[c];
                ++total;
                if (std::abs(r.value() - expected[c]) <= r.propagatedUncertainty()) ++covered;
            }
            if (QString::fromUtf8(spot.group) == QString::fromUtf8(kGroup91500)) {
                const OstrelArray points = *ages76->extractData(s);
                perPointBias76 += arma::mean(points.elem(arma::find_finite(points))) - truth.a76;
                resultBias76 += result(s, "Final Pb207/Pb206 age").value() - truth.a76;
                ++primaries;
            }
        }
    }
    EXPECT_GE(double(covered) / total, 0.9) << covered << " of " << total;
    std::cout << "covered " << covered << " of " << total << ", 207/206 bias of the primary: ages of mean ratios " << resultBias76 / primaries << " Ma, mean of per-point ages " << perPointBias76 / primaries << " Ma" << std::endl;
    resultBias76 /= primaries;
    perPointBias76 /= primaries;
    EXPECT_LT(std::abs(resultBias76), 0.5) << resultBias76;
    EXPECT_LT(perPointBias76, -0.75) << perPointBias76;
}

// With noise the age checks' ages lie within their 95 % uncertainty of the true ones; a cleared
// correlation is computed again (and said so) and gives the same age.
TEST_F(ZirconSessionTest, NoisyAgeChecksAndClearedCorrelations)
{
    buildZirconSession(true, 21, m_materials.path());
    reduce();

    for (const auto& [group, age] : kConcordiaAges) {
        for (bool tw : {false, true}) {
            AgeConcordiaQAQC check;
            check.setSetting("GroupName", QString::fromUtf8(group));
            check.setSetting("UseProp", true);
            check.setSetting("TW", tw);
            check.run();
            ASSERT_TRUE(check.result().valid) << check.result().error.toStdString();
            EXPECT_NEAR(check.result().t, age, check.result().sigma_t) << group << " tw " << tw;
            EXPECT_EQ(check.status(), QAQCModule::Success) << group;
        }
    }
    AgeDiscordiaQAQC discordia;
    discordia.setSetting("GroupName", kGroupSample);
    discordia.setSetting("UseProp", true);
    discordia.run();
    ASSERT_TRUE(discordia.result().valid) << discordia.result().error.toStdString();
    EXPECT_NEAR(discordia.result().upper, kUpperMeasured, discordia.result().upper_95);
    EXPECT_NEAR(discordia.result().lower, kLowerMeasured, discordia.result().lower_95);

    AgeConcordiaQAQC before;
    before.setSetting("GroupName", QString::fromUtf8(kGroupTemora));
    before.setSetting("UseProp", true);
    before.run();
    ASSERT_TRUE(before.result().valid);
    ASSERT_EQ(before.messages().size(), 1);

    // What clearing the results manager whole does (as a scheme run starts): the correlations'
    // registrations go too.
    Session().results()->clear();
    AgeConcordiaQAQC after;
    after.setSetting("GroupName", QString::fromUtf8(kGroupTemora));
    after.setSetting("UseProp", true);
    after.run();
    ASSERT_TRUE(after.result().valid) << after.result().error.toStdString();
    EXPECT_EQ(after.status(), QAQCModule::SuccessWithWarnings);
    ASSERT_EQ(after.messages().size(), 2);
    EXPECT_TRUE(after.messages().at(1).text.contains("not registered")) << after.messages().at(1).text.toStdString();
    EXPECT_NEAR(after.result().t, before.result().t, 1e-9 * before.result().t);
    EXPECT_NEAR(after.result().sigma_t, before.result().sigma_t, 1e-9 * before.result().sigma_t);
}

// Over twenty seeded sessions the age checks' 95 % uncertainties cover the true ages in at least 90 %
// of the cases: the concordia ages of both secondaries, each intercept of the sample's discordia.
TEST_F(ZirconSessionTest, AgeChecksCoverTheTrueAgesOverSeededSessions)
{
    int concordiaCovered = 0, upperCovered = 0, lowerCovered = 0;
    constexpr unsigned kSessions = 20;
    for (unsigned seed = 21; seed < 21 + kSessions; ++seed) {
        buildZirconSession(true, seed, m_materials.path());
        reduce();
        for (const auto& [group, age] : kConcordiaAges) {
            AgeConcordiaQAQC check;
            check.setSetting("GroupName", QString::fromUtf8(group));
            check.setSetting("UseProp", true);
            check.run();
            ASSERT_TRUE(check.result().valid) << check.result().error.toStdString();
            if (std::abs(check.result().t - age) <= check.result().sigma_t) ++concordiaCovered;
        }
        AgeDiscordiaQAQC discordia;
        discordia.setSetting("GroupName", kGroupSample);
        discordia.setSetting("UseProp", true);
        discordia.run();
        ASSERT_TRUE(discordia.result().valid) << discordia.result().error.toStdString();
        if (std::abs(discordia.result().upper - kUpperMeasured) <= discordia.result().upper_95) ++upperCovered;
        if (std::abs(discordia.result().lower - kLowerMeasured) <= discordia.result().lower_95) ++lowerCovered;
    }
    std::cout << "concordia ages covered " << concordiaCovered << " of " << 2 * kSessions << ", upper intercepts "
              << upperCovered << ", lower " << lowerCovered << " of " << kSessions << std::endl;
    EXPECT_GE(concordiaCovered, int(0.9 * 2 * kSessions));
    EXPECT_GE(upperCovered, int(0.9 * kSessions));
    EXPECT_GE(lowerCovered, int(0.9 * kSessions));
}

// Both error correlations of every selection equal numpy's over the selection's points, on sessions
// with counting noise; clearing the cache of results keeps them registered and computes the same
// values again.
TEST_F(ZirconSessionTest, ErrorCorrelationsEqualNumpyOnThePoints)
{
    const QString wetherill = QStringLiteral("rho 206Pb/238U v 207Pb/235U");
    const QString tw = QStringLiteral("rho 207Pb/206Pb v 238U/206Pb");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (unsigned seed : {21u, 22u}) {
        SCOPED_TRACE(seed);
        buildZirconSession(true, seed, m_materials.path());
        reduce();
        const QJsonObject expected = upbtest::numpyCorrelations(folder.path());
        ASSERT_FALSE(expected.isEmpty());
        ResultsManager* results = Session().results();
        for (bool cleared : {false, true}) {
            SCOPED_TRACE(cleared ? "after the cache was cleared" : "as the run left them");
            if (cleared) results->clearCache();
            EXPECT_EQ(results->associatedResultNames(), (QStringList{wetherill, tw}));
            int compared = 0;
            for (const auto& [spot, s] : spotSelections()) {
                const QJsonObject numpy = expected.value(s->name()).toObject();
                const struct
                {
                    const QString& name;
                    const char* key;
                } pairs[] = {{wetherill, "wetherill"}, {tw, "tw"}};
                for (const auto& p : pairs) {
                    const double rho = results->associatedResult(s, p.name).value();
                    ASSERT_TRUE(numpy.value(p.key).isDouble()) << s->name().toStdString() << " " << p.key;
                    EXPECT_NEAR(rho, numpy.value(p.key).toDouble(), 1e-9) << s->name().toStdString() << " " << p.key;
                    ++compared;
                }
            }
            EXPECT_EQ(compared, 2 * kZirconSpots);
        }
    }
}
