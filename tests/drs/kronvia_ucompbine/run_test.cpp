// Whole runs of the common-Pb U-Pb scheme on the generated zircon session: the secondary's ages
// against the published one, the common-Pb removal on the primary, template against two stages on
// either thread, the correlations, and the faults of the run's bookkeeping.

#include "../upb/zircon/numpycorrelations.h"
#include "kronviasession.h"

#include "resultsmanager/resultsmanager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace kronviatest;

namespace {

class KronviaRunTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().clear(); }

    static std::unique_ptr<KronviaUComPbine> makeScheme()
    {
        auto s = std::make_unique<KronviaUComPbine>();
        configure(*s);
        return s;
    }
};

const QStringList kAgeChannels{"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age",
                               "Final Pb208/Th232 age"};
const QStringList kFinalChannels{"Final Pb206/U238",     "Final Pb206/U238 age",  "Final Pb207/U235",
                                 "Final Pb207/U235 age", "Final Pb208/Th232",     "Final Pb208/Th232 age",
                                 "Final Pb207/Pb206",    "Final Pb207/Pb206 age", "Final U238/Pb206",
                                 "Final U/Th",           "Approx_U_PPM",          "Approx_Th_PPM",
                                 "Approx_Pb_PPM"};

QMap<QString, OstrelArray> finalChannels()
{
    QMap<QString, OstrelArray> m;
    for (const QString& name : kFinalChannels)
        m.insert(name, channelData(name));
    return m;
}

void expectSameChannels(const QMap<QString, OstrelArray>& a, const QMap<QString, OstrelArray>& b,
                        const char* what)
{
    for (const QString& name : kFinalChannels) {
        const OstrelArray& x = a.value(name);
        const OstrelArray& y = b.value(name);
        ASSERT_EQ(x.n_elem, y.n_elem) << what << " " << name.toStdString();
        EXPECT_TRUE(arma::all(arma::find_nonfinite(x) == arma::find_nonfinite(y)))
            << what << " " << name.toStdString();
        const arma::uvec k = arma::find_finite(x);
        EXPECT_LE(arma::max(arma::abs(x.elem(k) - y.elem(k)) / arma::abs(y.elem(k))), 1e-12)
            << what << " " << name.toStdString();
    }
}

// Stage one through the engine, the automatic fits the fit pages make, stage two through the engine.
void runTwoStages(KronviaUComPbine& scheme, RunRecorder& rec)
{
    scheme.runDRSAsync();
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.stage1 == 1 && !scheme.isRunning(); }, 60000));
    ASSERT_EQ(rec.finished, 0);
    for (auto r : {KronviaUComPbine::Pb206_U238, KronviaUComPbine::Pb207_U235, KronviaUComPbine::Pb208_Th232})
        scheme.autoDownholeFit(r);
    scheme.runDRSAsync([&scheme] { scheme.continueAfterDownholeFit(); });
    ASSERT_TRUE(ostreltest::waitFor([&] { return rec.finished == 1 && !scheme.isRunning(); }, 60000));
    ostreltest::processEvents();
}

TEST_F(KronviaRunTest, NoiseFreeTemplateRunRecoversThePublishedAges)
{
    buildSession();
    const OstrelArray raw206 = channelData("Pb206");
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->setPTAction(true);
    scheme->runDRS();

    EXPECT_TRUE(scheme->finishedSuccessfully()) << rec.messages.join(" | ").toStdString();
    EXPECT_EQ(rec.finished, 1);
    EXPECT_EQ(rec.stage1, 0);
    EXPECT_EQ(rec.stage2, 1);
    EXPECT_EQ(rec.messages.last(), "Finished!");
    EXPECT_TRUE(logMessages(LogEntry::Error).isEmpty())
        << logMessages(LogEntry::Error).join("\n").toStdString();
    EXPECT_TRUE(logMessages(LogEntry::Warning).isEmpty())
        << logMessages(LogEntry::Warning).join("\n").toStdString();

    // The secondary, dated against the primary with its common lead removed: within 0.2 % of
    // 337.13 Ma for every age (it would be about 1 % off for 206/238 with the common lead left in).
    for (const QString& c : kAgeChannels)
        for (const QSharedPointer<Selection>& s : group(kPlesovice.group)->selections())
            EXPECT_NEAR(result(s, c).value(), kAgePlesovice, 0.002 * kAgePlesovice) << c.toStdString();
    // The primary's 206Pb count rate lost its 1 % of common lead inside its selections (the blank
    // of 50 cps carries none), and the samples kept theirs.
    const OstrelArray cps206 = channelData("Pb206_CPS");
    const QSharedPointer<TimeSeriesData> ch = series("Pb206_CPS");
    for (const QSharedPointer<Selection>& s : group(k91500.group)->selections()) {
        const arma::uword i = ch->startIndex(s) + 20;
        EXPECT_NEAR(cps206[i] / (raw206[i] - 50.0), 1.0 - kCommonShare, 1e-9);
    }
    for (const QSharedPointer<Selection>& s : group(kPlesovice.group)->selections()) {
        const arma::uword i = ch->startIndex(s) + 20;
        EXPECT_NEAR(cps206[i], raw206[i] - 50.0, 1e-6 * raw206[i]);
    }
    // U/Th and concentrations of the secondary from the primary's.
    for (const QSharedPointer<Selection>& s : group(kPlesovice.group)->selections()) {
        EXPECT_NEAR(result(s, "Approx_U_PPM").value(), 755.0, 755.0 * 1e-4);
        EXPECT_NEAR(result(s, "Final U/Th").value(), 10.0, 10.0 * 1e-4);
        EXPECT_NEAR(result(s, "Final U238/Pb206").value(), 1.0 / kPlesovice.r68, 2e-3 / kPlesovice.r68);
    }
    // The fitted trend 1 + 0.08 e^(−t/8).
    const KronviaFitRecord& r68 = scheme->fitRecords[KronviaUComPbine::Pb206_U238];
    // The amplitude depends on where beam seconds begin (about half a second after the first point
    // above the cutoff); the rate does not.
    EXPECT_NEAR(r68.param2 / r68.param1, 0.08, 0.01);
    EXPECT_NEAR(r68.param3, 0.125, 5e-3);
    // Fit records into the settings and the session; both citations.
    const QVariantMap settings = scheme->settings();
    for (const char* key : {"Pb206_U238", "Pb207_U235", "Pb208_Th232"})
        EXPECT_EQ(settings.value(key).toMap().size(), 10);
    EXPECT_EQ(Session().drsSettings("Kronvia UComPbine").value("Pb207_U235"), settings.value("Pb207_U235"));
    EXPECT_TRUE(Session().thingsToCite().contains(SessionManager::references.value(SessionManager::UCPb)));
    // Every channel lies on the index time.
    const arma::uword n = Session().data()->indexTime()->n_elem;
    for (const QSharedPointer<TimeSeriesData>& c : Session().data()->timeSeriesList(
             TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput, {{"DRS", "Kronvia UComPbine"}}))
        EXPECT_EQ(c->data()->n_elem, n) << c->name().toStdString();
}

TEST_F(KronviaRunTest, EveryRemovalOfThePrimarysCommonLeadDatesTheSecondary)
{
    // The primary's common lead (Stacey-Kramers at 1062.4 Ma, with its 204Pb) is removed exactly by
    // the 207 and the 204 methods, per point or averaged, from the file or the model; left in, it
    // makes the secondary's 206Pb/238U age about 1 % young.
    struct Case
    {
        const char* method;
        bool average;
        bool model;
        double tolerance;
    };
    const Case cases[] = {{"²⁰⁷Pb", false, false, 0.002},
                          {"²⁰⁷Pb", true, true, 0.002},
                          {"²⁰⁴Pb", false, false, 0.002},
                          {"²⁰⁴Pb", true, true, 0.002}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.average ? " average" : " per point") +
                     (c.model ? " model" : " file"));
        buildSession();
        auto scheme = makeScheme();
        scheme->setSetting("CommonPbMethod", QString::fromUtf8(c.method));
        scheme->setSetting("UseAverage", c.average);
        scheme->setSetting("UseStaceyKramers", c.model);
        scheme->setPTAction(true);
        scheme->runDRS();
        ASSERT_TRUE(scheme->finishedSuccessfully()) << logMessages(LogEntry::Error).join("\n").toStdString();
        for (const char* channel : {"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"})
            for (const QSharedPointer<Selection>& s : group(kPlesovice.group)->selections())
                EXPECT_NEAR(result(s, channel).value(), kAgePlesovice, c.tolerance * kAgePlesovice)
                    << channel;
    }
    buildSession();
    auto scheme = makeScheme();
    scheme->setSetting("CommonPbMethod", "None");
    scheme->setPTAction(true);
    scheme->runDRS();
    EXPECT_TRUE(
        logMessages(LogEntry::Warning)
            .contains("Kronvia UComPbine did not apply a common Pb correction to your reference material."));
    const QSharedPointer<Selection> s = group(kPlesovice.group)->selections().first();
    EXPECT_LT(result(s, "Final Pb206/U238 age").value(), kAgePlesovice * 0.995);
}

TEST_F(KronviaRunTest, NoisySessionAgesLieWithinTheirPropagatedUncertainty)
{
    Options noisy;
    noisy.noise = true;
    buildSession(noisy);
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    runTwoStages(*scheme, rec);
    ASSERT_TRUE(scheme->finishedSuccessfully()) << rec.messages.join(" | ").toStdString();
    for (const QString& c :
         {QStringLiteral("Final Pb206/U238 age"), QStringLiteral("Final Pb207/U235 age")}) {
        int within = 0;
        const auto selections = group(kPlesovice.group)->selections();
        for (const QSharedPointer<Selection>& s : selections) {
            const Result r = result(s, c);
            ASSERT_TRUE(std::isfinite(r.propagatedUncertainty())) << c.toStdString();
            const double off = std::abs(r.value() - kAgePlesovice);
            EXPECT_LT(off, 3.0 * r.propagatedUncertainty())
                << c.toStdString() << " " << s->name().toStdString();
            within += off <= r.propagatedUncertainty() ? 1 : 0;
        }
        // About 95 % of 15 should lie within 2SE; 12 of 15 allows for chance.
        EXPECT_GE(within, 12) << c.toStdString();
    }
}

TEST_F(KronviaRunTest, TemplateAndTwoStagesOnEitherThreadAgree)
{
    Options noisy;
    noisy.noise = true;
    buildSession(noisy);
    auto tmpl = makeScheme();
    RunRecorder tmplRec(*tmpl);
    tmpl->setPTAction(true);
    tmpl->runDRS();
    ASSERT_TRUE(tmpl->finishedSuccessfully());
    const QMap<QString, OstrelArray> fromTemplate = finalChannels();
    tmpl.reset();

    for (bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool thread" : "calling thread");
        QSettings().setValue("Multithreading/DRS", pool);
        auto scheme = makeScheme();
        RunRecorder rec(*scheme);
        runTwoStages(*scheme, rec);
        EXPECT_TRUE(scheme->finishedSuccessfully());
        EXPECT_EQ(rec.finished, 1);
        EXPECT_EQ(rec.stage2, 0);
        expectSameChannels(finalChannels(), fromTemplate, pool ? "pool" : "calling");
    }
}

TEST_F(KronviaRunTest, CorrelationsOfLinearlyRelatedRatiosAreOne)
{
    buildSession();
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    // Y = 2X + 1 and Y = −3X + 2 over the index time give ρ = 1 and −1 exactly.
    DataManager* data = Session().data();
    const OstrelArray x = arma::linspace<OstrelArray>(0.1, 0.2, data->indexTime()->n_elem) +
                          0.01 * arma::sin(arma::regspace<OstrelArray>(0, data->indexTime()->n_elem - 1));
    auto reg = [&](const char* name, const OstrelArray& v) {
        data->registerTimeSeries(
            TimeSeriesData::tsOutput,
            QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsOutput, data->indexTime(),
                                                   QSharedPointer<OstrelArray>::create(v)),
            true);
    };
    OstrelArray y = 2.0 * x + 1.0;
    y[100] = std::nan(""); // a NaN is dropped from both
    reg("Final Pb206/U238", x);
    reg("Final Pb207/U235", y);
    reg("Final Pb207/Pb206", x);
    reg("Final U238/Pb206", -3.0 * x + 2.0);
    scheme->registerAssociatedResults();
    const QSharedPointer<Selection> s = group(kPlesovice.group)->selections().first();
    const Result a = Session().results()->associatedResult(s, "rho 206Pb/238U v 207Pb/235U");
    const Result b = Session().results()->associatedResult(s, "rho 207Pb/206Pb v 238U/206Pb");
    EXPECT_NEAR(a.value(), 1.0, 1e-12);
    EXPECT_NEAR(b.value(), -1.0, 1e-12);
    EXPECT_EQ(a.uncertainty(), 0.001);
    const Result baseline = Session().results()->associatedResult(group("Baseline")->selections().first(),
                                                                  "rho 206Pb/238U v 207Pb/235U");
    EXPECT_TRUE(std::isnan(baseline.value()));
}

// Both error correlations of every selection equal numpy's over the selection's final-ratio points, on
// a session with counting noise, as the run left them and after the cache of results was cleared.
TEST_F(KronviaRunTest, ErrorCorrelationsEqualNumpyOnThePoints)
{
    Options o;
    o.noise = true;
    buildSession(o);
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QJsonObject expected = upbtest::numpyCorrelations(folder.path());
    ASSERT_FALSE(expected.isEmpty());
    ResultsManager* results = Session().results();
    for (bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "after the cache was cleared" : "as the run left them");
        if (cleared) results->clearCache();
        int compared = 0;
        for (const QSharedPointer<SelectionGroup>& g : Session().data()->selectionGroups()) {
            if (g->type() == SelectionGroup::sgBaseline) continue;
            for (const QSharedPointer<Selection>& s : g->selections()) {
                const QJsonObject numpy = expected.value(s->name()).toObject();
                const std::pair<const char*, const char*> pairs[] = {{"rho 206Pb/238U v 207Pb/235U", "wetherill"},
                                                                     {"rho 207Pb/206Pb v 238U/206Pb", "tw"}};
                for (const auto& [name, key] : pairs) {
                    ASSERT_TRUE(numpy.value(key).isDouble()) << s->name().toStdString() << " " << key;
                    EXPECT_NEAR(results->associatedResult(s, name).value(), numpy.value(key).toDouble(), 1e-9)
                        << s->name().toStdString() << " " << key;
                    ++compared;
                }
            }
        }
        EXPECT_GT(compared, 0);
    }
}

TEST_F(KronviaRunTest, PbPbFactorIsAppliedOnce)
{
    buildSession();
    auto scheme = makeScheme();
    scheme->setSetting("PbPbReferenceMaterial", "Factor");
    scheme->setSetting("PbPbReferenceValue", 1.01);
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(scheme->finishedSuccessfully());
    EXPECT_TRUE(arma::all(channelData("F76") == 1.01));
    // Final 207/206 = 1.01 × the count-rate ratio, not 1.01²: compare on a secondary spot, where
    // no common lead was removed.
    const QSharedPointer<Selection> s = group(kPlesovice.group)->selections().first();
    EXPECT_NEAR(result(s, "Final Pb207/Pb206").value(), 1.01 * kPlesovice.r76, 1e-4 * kPlesovice.r76);
    // With "None" the final ratio is the count-rate ratio itself.
    scheme->setSetting("PbPbReferenceMaterial", "None");
    scheme->runDRS();
    const OstrelArray f = channelData("Final Pb207/Pb206");
    const OstrelArray dc = channelData("DC Pb207/Pb206");
    ASSERT_EQ(f.n_elem, dc.n_elem);
    EXPECT_TRUE(arma::all(arma::find_finite(f) == arma::find_finite(dc)));
    EXPECT_TRUE(arma::all(f.elem(arma::find_finite(f)) == dc.elem(arma::find_finite(dc))));
}

TEST_F(KronviaRunTest, StateOfAnEarlierRunDoesNotStick)
{
    // A run that finds no 208Pb clears the 208/232 work; a later run of the same scheme that finds
    // it makes it again.
    buildSession();
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    const QSharedPointer<TimeSeriesData> pb208 = series("Pb208");
    pb208->setProperty("Mass", 300.0);
    scheme->runDRS();
    EXPECT_FALSE(scheme->calculate208232);
    EXPECT_TRUE(scheme->finishedSuccessfully());
    EXPECT_FALSE(scheme->isotopeChannels.contains("Pb208"));
    EXPECT_TRUE(logMessages(LogEntry::Warning).join("\n").contains("Couldn't calculate Pb concentration"));

    pb208->setProperty("Mass", 207.977);
    scheme->runDRS();
    EXPECT_TRUE(scheme->calculate208232);
    EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb208/Th232"));
    EXPECT_EQ(scheme->isotopeChannels.value("Pb208"), "Pb208");

    // A failed run, then a good one: the flag follows each.
    scheme->setSetting("ReferenceMaterial", "Nope");
    scheme->runDRS();
    EXPECT_FALSE(scheme->finishedSuccessfully());
    configure(*scheme);
    scheme->runDRS();
    EXPECT_TRUE(scheme->finishedSuccessfully());
}

TEST_F(KronviaRunTest, MissingAcceptedValueSkipsThatRatio)
{
    buildSession(Options{}, {"207Pb/235U"});
    auto scheme = makeScheme();
    RunRecorder rec(*scheme);
    scheme->setPTAction(true);
    scheme->runDRS();
    // No zero-filled final ratio: a warning naming the ratio (not its number), and the ratio is left out.
    const QString warned = logMessages(LogEntry::Warning).join("\n");
    EXPECT_TRUE(warned.contains("Could not apply drift correction for ²⁰⁷Pb/²³⁵U: the reference material "))
        << warned.toStdString();
    EXPECT_TRUE(warned.contains("has no \"207Pb/235U\" value")) << warned.toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb207/U235"));
    EXPECT_TRUE(Session().data()->timeSeriesExists("Final Pb206/U238"));
    // Without "Final Pb207/U235" the correlations cannot be registered: reported, flag false.
    EXPECT_FALSE(scheme->finishedSuccessfully());
    EXPECT_EQ(rec.finished, 1);
}

TEST_F(KronviaRunTest, FailedDownholeCorrectionLeavesNoStaleChannel)
{
    buildSession();
    auto scheme = makeScheme();
    scheme->setPTAction(true);
    scheme->runDRS();
    ASSERT_TRUE(Session().data()->timeSeriesExists("DC Pb207/U235"));
    // A fit type no correction knows: this ratio's correction fails in a second stage two.
    scheme->fitRecords[KronviaUComPbine::Pb207_U235].fitFunction = 17;
    scheme->continueAfterDownholeFit();
    const QString warned = logMessages(LogEntry::Warning).join("\n");
    EXPECT_TRUE(warned.contains("Could not apply downhole correction for ²⁰⁷Pb/²³⁵U: ")) << warned.toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("DC Pb207/U235"));
    EXPECT_TRUE(warned.contains("Could not apply drift correction for ²⁰⁷Pb/²³⁵U: ")) << warned.toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("Final Pb207/U235"));
    // The correlations then cannot be made: the run says it failed.
    EXPECT_FALSE(scheme->finishedSuccessfully());
}

} // namespace

namespace {

TEST_F(KronviaRunTest, RatiosBelowThePresentDayValueHaveNoAge)
{
    // A factor of 0.5 halves Plešovice's 207Pb/206Pb to 0.0266, below the present-day radiogenic
    // 0.0460667 (λ235/(λ238·137.818)): no 207Pb/206Pb age, never a negative one, and a warning.
    buildSession();
    auto scheme = makeScheme();
    scheme->setSetting("PbPbReferenceMaterial", "Factor");
    scheme->setSetting("PbPbReferenceValue", 0.5);
    scheme->setPTAction(true);
    scheme->runDRS();
    for (const QSharedPointer<Selection>& s : group(kPlesovice.group)->selections())
        EXPECT_TRUE(std::isnan(result(s, "Final Pb207/Pb206 age").value())) << s->name().toStdString();
    for (const char* channel : {"Pb207/Pb206 age", "DC Pb207/Pb206 age", "Final Pb207/Pb206 age"}) {
        const OstrelArray ages = channelData(channel);
        const OstrelArray finite = ages.elem(arma::find_finite(ages));
        EXPECT_TRUE(finite.is_empty() || finite.min() >= 0.0) << channel;
    }
    EXPECT_TRUE(logMessages(LogEntry::Warning).join("\n").contains("below the present-day radiogenic value"))
        << logMessages(LogEntry::Warning).join("\n").toStdString();
}

} // namespace
