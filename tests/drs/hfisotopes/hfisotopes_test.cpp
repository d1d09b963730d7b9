// The Hf isotope scheme on synthetic sessions (hffixture.h): what it recovers, how its 176Yb/173Yb
// optimisation ends, the age correction, and how bad input ends a run.

#include "hffixture.h"

#include <QSignalSpy>

using namespace hftest;

namespace {

const QString kName = QStringLiteral("Hf Isotopes");

class HfIsotopesTest : public tracetest::SchemeTest
{
protected:
    // A scheme with error propagation off (the fixture has fewer selections than it asks for).
    DataReductionScheme* hf()
    {
        DataReductionScheme* s = scheme(kName);
        if (s) s->setSetting("PropErrors", false);
        return s;
    }

    // The run, with the offsets the scheme reported and the evaluations of its correction chain (each
    // one registers "Hf176_177_Corr" anew).
    RunRecord run(DataReductionScheme* s, QList<double>* offsets = nullptr, int* evaluations = nullptr)
    {
        QSignalSpy reported(s, SIGNAL(optimizationResult(double)));
        int created = 0;
        const auto c = QObject::connect(Session().data(), &DataManager::channelCreated, [&created](const QString& name) {
            if (name == QLatin1String("Hf176_177_Corr")) ++created;
        });
        const RunRecord record = runScheme(s);
        QObject::disconnect(c);
        if (offsets)
            for (const QList<QVariant>& args : reported) *offsets << args.at(0).toDouble();
        if (evaluations) *evaluations = created;
        return record;
    }
};

double meanOf(const QList<double>& values)
{
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / values.size();
}

} // namespace

TEST_F(HfIsotopesTest, ANewInstanceHoldsTheDeclaredDefaults)
{
    const auto meta = Plugins().drsMetaData();
    ASSERT_TRUE(meta.contains(kName));
    EXPECT_EQ(meta.value(kName).description, kName);
    // No published method: the scheme page shows no References line.
    EXPECT_TRUE(meta.value(kName).references.isEmpty());
    DataReductionScheme* s = scheme(kName);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->drsName(), kName);
    EXPECT_EQ(s->property("task_title").toString(), kName);
    // The fifteen of the settings table, the two groups of the optimisation (none) and its spline
    // (straight steps, which the run has always used when none was given).
    const QVariantMap expected{{"IndexChannel", "TotalBeam"},
                               {"MaskResults", true},
                               {"MaskMethod", "Cutoff"},
                               {"MaskChannel", "TotalBeam"},
                               {"MaskCutoff", 1.0},
                               {"MaskTrim", 0},
                               {"ReferenceMaterial", "Plešovice"},
                               {"HfTrue", 0.7325},
                               {"Yb31", 1.132685},
                               {"Yb32", 0.7426},
                               {"Yb63", 0.796218},
                               {"Age", 0},
                               {"MaxIterations", 100},
                               {"Yb63Optimization", "No"},
                               {"PropErrors", true},
                               {"OptimizationGroups", QVariantList()},
                               {"YbSpline", int(Interpolator::StepLinear)}};
    EXPECT_EQ(s->settings(), expected);
    EXPECT_TRUE(s->settingRefusals().isEmpty());
    for (const char* key : {"MaxIterations", "YbSpline"})
        EXPECT_EQ(s->settings().value(key).userType(), int(QMetaType::Int)) << key;
    // One signal and one slot of its own.
    const QMetaObject* mo = s->metaObject();
    EXPECT_EQ(mo->methodCount() - mo->methodOffset(), 2);
    EXPECT_GE(mo->indexOfSignal("optimizationResult(double)"), 0);
    EXPECT_GE(mo->indexOfSlot("runDRS()"), 0);
}

TEST_F(HfIsotopesTest, SecondariesAreRecoveredWhicheverYbChannelsWereMeasured)
{
    struct Case
    {
        const char* what;
        bool with171;
        bool with172;
        double yb32;   // the 173/172 the 172 channel is made with
        bool masked;
    };
    // With 171 present the 172 channel is made with a wrong 173/172: only 171 may be used. Without
    // 171 the 172 channel carries the accepted 173/172 and the fall-back must use it.
    const Case cases[] = {
        {"171 and 173", true, false, 0.7426, true},
        {"172 and 173 only", false, true, 0.7426, true},
        {"171, 172 and 173", true, true, 0.80, true},
        {"no mask", true, false, 0.7426, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Options o;
        o.blocks = standardBlocks(1);
        o.with171 = c.with171;
        o.with172 = c.with172;
        o.yb32 = c.yb32;
        const Session_ session = buildSession(o);
        addMaterials();
        DataReductionScheme* s = hf();
        s->setSetting("MaskResults", c.masked);
        QList<double> offsets;
        const RunRecord r = run(s, &offsets);
        ASSERT_EQ(r.finished, 1);
        EXPECT_TRUE(r.success);
        EXPECT_TRUE(r.errors().isEmpty()) << r.errors().join('\n').toStdString();
        EXPECT_TRUE(r.warnings().isEmpty()) << r.warnings().join('\n').toStdString();
        EXPECT_EQ(offsets, QList<double>{0.0});
        EXPECT_FALSE(hasChannel("Yb63 Optimization"));
        EXPECT_TRUE(r.logOf(LogEntry::Info).contains("Hf Isotopes DRS finished."));
        EXPECT_EQ(r.messages.last(), "Finished.");

        // Published values of the secondaries, within 2e-6 absolute, selection by selection.
        for (const auto& [group, expected] : {std::pair<const char*, double>{"Z_91500", kR91500}, {"MudTank", kMudTank}})
            for (double m : selectionMeans(session.groups.value(group), "StdCorr_Hf176_177"))
                EXPECT_NEAR(m, expected, 2e-6) << group;
        // Without the normalisation the drift of the instrument stays in (0.2 % over the session).
        const QList<double> uncorrected = selectionMeans(session.groups.value("Z_91500"), "Hf176_177_Corr");
        EXPECT_GT(std::abs(uncorrected.last() - kR91500), 1e-4);
        for (double m : selectionMeans(session.groups.value("MudTank"), "StdCorr_Hf178_177")) EXPECT_NEAR(m, kR178, 1e-8);
        for (double m : selectionMeans(session.groups.value("MudTank"), "StdCorr_Hf180_177")) EXPECT_NEAR(m, kR180, 1e-8);
        for (const char* name : {"Mask", "Yb_PPM_on_176", "Lu_PPM_on_176", "Hf176_177_Raw", "Lu176_Hf177_Raw"})
            EXPECT_EQ(channel(name)->type(), TimeSeriesData::tsIntermediate) << name;
        for (const char* name : {"Lu176_Hf177_Corr", "Yb176_Hf177_Corr", "Hf176_177_Corr", "Hf178_177", "Hf180_177",
                                 "StdCorr_Hf176_177", "StdCorr_Hf178_177", "StdCorr_Hf180_177"}) {
            EXPECT_EQ(channel(name)->type(), TimeSeriesData::tsOutput) << name;
            EXPECT_EQ(channel(name)->property("DRS").toString(), kName) << name;
        }
        // 91500: 173Yb/177Hf 0.02 and 176Yb/173Yb 0.796218 in counts, so 176Yb on 176 is
        // 0.02 * 0.796218 / 0.282305 / 1.0173724^beta of the Hf signal (beta about 1.7): checked loosely.
        const double ppm = selectionMeans(session.groups.value("Z_91500"), "Yb_PPM_on_176").first();
        EXPECT_NEAR(ppm, 0.02 * 0.796218 / (0.02 * 0.796218 + 0.282305) * 1e6, 0.02e6);
    }
}

TEST_F(HfIsotopesTest, AWrongYb63IsRecoveredByTheGroupAverageOptimisation)
{
    Options o;
    o.blocks = standardBlocks(3);
    o.yb63 = 0.816218;   // 0.02 above the setting
    const Session_ session = buildSession(o);
    addMaterials();
    DataReductionScheme* s = hf();
    s->setSetting("Yb63Optimization", "Yes, group average");
    s->setSetting("OptimizationGroups", QStringList{"Opt_Low", "Opt_High"});
    QList<double> offsets;
    int evaluations = 0;
    const RunRecord r = run(s, &offsets, &evaluations);
    ASSERT_EQ(r.finished, 1);
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    ASSERT_EQ(offsets.size(), 1);
    // |objective| < 1e-7 with a sensitivity of about 0.075 per unit of 176Yb/173Yb: within 2e-6.
    EXPECT_NEAR(offsets.first(), 0.02, 2e-6);
    // The offset reported is the one applied to the channels left.
    const double applied = arma::mean(*channel("Yb63 Optimization")->data());
    EXPECT_NEAR(applied - 0.796218, offsets.first(), 1e-12);
    const double low = meanOf(selectionMeans(session.groups.value("Opt_Low"), "StdCorr_Hf176_177"));
    const double high = meanOf(selectionMeans(session.groups.value("Opt_High"), "StdCorr_Hf176_177"));
    EXPECT_NEAR(low - high, 0.0, 1e-7);
    for (double m : selectionMeans(session.groups.value("Z_91500"), "StdCorr_Hf176_177")) EXPECT_NEAR(m, kR91500, 2e-6);
    // The first evaluation, the lower end once, then one per midpoint (at most 26 halvings of 0.2
    // reach 3e-9).
    EXPECT_GE(evaluations, 3);
    EXPECT_LE(evaluations, 30);
}

TEST_F(HfIsotopesTest, TheBisectionEndsOnTheBestEvaluatedMidpoint)
{
    struct Case
    {
        int maxIterations;
        int evaluations;
    };
    // 1: the midpoint 0 only (first evaluation, then midpoint 0). 2: midpoint 0, the lower end
    // -0.1, midpoint 0.05; the zero at 0.02 is nearer 0, so 0 is evaluated once more and kept.
    const Case cases[] = {{1, 2}, {2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxIterations);
        SetUp();
        Options o;
        o.blocks = standardBlocks(2);
        o.yb63 = 0.816218;
        buildSession(o);
        addMaterials();
        DataReductionScheme* s = hf();
        s->setSetting("Yb63Optimization", "Yes, group average");
        s->setSetting("OptimizationGroups", QStringList{"Opt_Low", "Opt_High"});
        s->setSetting("MaxIterations", c.maxIterations);
        QList<double> offsets;
        int evaluations = 0;
        const RunRecord r = run(s, &offsets, &evaluations);
        EXPECT_TRUE(r.success);
        EXPECT_EQ(evaluations, c.evaluations);
        ASSERT_EQ(offsets.size(), 1);
        EXPECT_NEAR(offsets.first(), 0.0, 1e-12);
        const OstrelArray& used = *channel("Yb63 Optimization")->data();
        EXPECT_EQ(used.min(), 0.796218);
        EXPECT_EQ(used.max(), 0.796218);
    }
}

TEST_F(HfIsotopesTest, TheGroupSplineOptimisationRecoversYb63PairByPair)
{
    Options o;
    o.blocks = standardBlocks(5);
    o.yb63 = 0.806218;
    const Session_ session = buildSession(o);
    addMaterials();
    DataReductionScheme* s = hf();
    s->setSetting("Yb63Optimization", "Yes, group spline");
    s->setSetting("OptimizationGroups", QStringList{"Opt_Low", "Opt_High"});
    s->setSetting("YbSpline", int(Interpolator::MeanMean));
    s->setSetting("MaxIterations", 60);
    QList<double> offsets;
    const RunRecord r = run(s, &offsets);
    ASSERT_EQ(r.finished, 1);
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    ASSERT_EQ(offsets.size(), 1);
    EXPECT_NEAR(offsets.first(), 0.01, 2e-6);
    // Five pairs: the chosen type (a constant mean) is used over the whole session.
    const OstrelArray& y = *channel("Yb63 Optimization")->data();
    EXPECT_NEAR(y.max() - y.min(), 0.0, 1e-12);
    for (double m : selectionMeans(session.groups.value("MudTank"), "StdCorr_Hf176_177")) EXPECT_NEAR(m, kMudTank, 2e-6);
}

TEST_F(HfIsotopesTest, TheEpsilonExampleOfPlesovice)
{
    Options o;
    // Plešovice with measured 176Lu/177Hf 1e-4 and no Yb bias on it to speak of.
    const Block p{QStringLiteral("Plešovice"), kPlesovice176, 0.01, 1e-4};
    o.blocks = {p, p, p, p};
    o.drift = 0.0;
    const Session_ session = buildSession(o);
    addMaterials();
    DataReductionScheme* s = hf();
    s->setSetting("Age", 337.13);
    const RunRecord r = run(s);
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    // numpy: D = expm1(337.13 * 1.865e-5) = 0.006307282159418266; initial 0.282482 - 1e-4 * D;
    // CHUR 0.282772 - 0.0332 * D; epsilon = (initial / CHUR - 1) * 1e4 = -2.8747244338567235.
    const auto g = session.groups.value("Plešovice");
    for (double m : selectionMeans(g, "Hf176177_AgeEps")) EXPECT_NEAR(m, -2.8747244338567235, 1e-4);
    for (double m : selectionMeans(g, "Hf176177_AgeNoFract")) EXPECT_NEAR(m, 0.2824813692717841, 1e-8);
    EXPECT_EQ(QString::number(meanOf(selectionMeans(g, "Hf176177_AgeEps")), 'f', 2), "-2.87");
    // No age (0): no age channels. An age no zircon has (negative, a text) is refused before the run
    // makes anything.
    s->setSetting("Age", 0);
    EXPECT_TRUE(run(s).success);
    EXPECT_FALSE(hasChannel("Hf176177_AgeEps"));
    for (const QVariant& age : {QVariant(-5.0), QVariant("abc")}) {
        s->setSetting("Age", age);
        EXPECT_FALSE(run(s).success);
        EXPECT_FALSE(hasChannel("Hf176177_AgeEps")) << age.toString().toStdString();
    }
}

TEST_F(HfIsotopesTest, AReferenceMaterialWithoutValuesWarnsPerRatio)
{
    struct Case
    {
        const char* what;
        bool with176;
        bool with180;
        bool success;
        QStringList missing;
    };
    const Case cases[] = {
        {"no 180Hf/177Hf", true, false, true, {"180"}},
        {"no 176Hf/177Hf", false, true, false, {"176"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Options o;
        o.blocks = standardBlocks(1);
        buildSession(o);
        addMaterials(c.with176, c.with180);
        const RunRecord r = run(hf());
        EXPECT_EQ(r.finished, 1);
        EXPECT_EQ(r.success, c.success);
        QStringList expected;
        for (const QString& m : c.missing)
            expected << QStringLiteral("Could not calculate %1Hf/177Hf. Check that you have measured the required "
                                       "channels and have a %1/177 value defined for your reference material.")
                            .arg(m);
        EXPECT_EQ(r.warnings(), expected);
        EXPECT_TRUE(hasChannel("Hf176_177_Corr"));
        EXPECT_EQ(hasChannel("StdCorr_Hf176_177"), c.with176);
        EXPECT_EQ(hasChannel("StdCorr_Hf180_177"), c.with180);
        EXPECT_TRUE(hasChannel("Hf180_177"));
    }
}

TEST_F(HfIsotopesTest, BadInputEndsTheRunOnceWithAClearError)
{
    struct Case
    {
        const char* what;
        std::function<void(Options&)> data;
        std::function<void(DataReductionScheme*)> settings;
        QString error;
        QString logged;   // an error or information entry of the scheme before the run's error
    };
    const auto none = [](Options&) {};
    const auto keep = [](DataReductionScheme*) {};
    const Case cases[] = {
        {"no 173", [](Options& o) { o.with173 = false; }, keep, "A required channel is missing.",
         "Hf Isotope DRS could not find Yb173. DRS did not finish."},
        {"no 171 or 172", [](Options& o) { o.with171 = false; }, keep, "A required channel is missing.",
         "Hf Isotope DRS could not find Yb171 or Yb172. DRS did not finish. "
         "[DataManager::timeSeriesByMass] found no matches channels with for 172 of type 1"},
        {"no 177", [](Options& o) { o.with177 = false; }, keep, "A required channel is missing.",
         "Hf DRS could not find a required channel: "
         "[DataManager::timeSeriesByMass] found no matches channels with for 177 of type 1"},
        {"unknown reference material", none,
         [](DataReductionScheme* s) { s->setSetting("ReferenceMaterial", "Z_None"); },
         "The scheme \"Hf Isotopes\" cannot run with its settings: the setting \"ReferenceMaterial\" names "
         "the reference "
         "material \"Z_None\", which the session does not hold.",
         ""},
        {"unknown optimisation group", none,
         [](DataReductionScheme* s) {
             s->setSetting("Yb63Optimization", "Yes, group average");
             s->setSetting("OptimizationGroups", QStringList{"Opt_Low", "Opt_Nope"});
         },
         "The scheme \"Hf Isotopes\" cannot run with its settings: the setting \"OptimizationGroups\" names "
         "the selection "
         "group \"Opt_Nope\", which the session does not hold.",
         ""},
        {"spline groups of unequal size",
         [](Options& o) {
             o.blocks << Block{"Opt_Low", kMudTank, 0.005, 0.0};
         },
         [](DataReductionScheme* s) {
             s->setSetting("Yb63Optimization", "Yes, group spline");
             s->setSetting("OptimizationGroups", QStringList{"Opt_Low", "Opt_High"});
         },
         "Optimisation groups must have the same number of selections", ""},
        {"spline with one group", none,
         [](DataReductionScheme* s) {
             s->setSetting("Yb63Optimization", "Yes, group spline");
             s->setSetting("OptimizationGroups", QStringList{"Opt_Low"});
         },
         "Tried to do a spline optimisation without selecting 2 optimisation groups", ""},
        {"average with one group", none,
         [](DataReductionScheme* s) {
             s->setSetting("Yb63Optimization", "Yes, group average");
             s->setSetting("OptimizationGroups", QStringList{"Opt_Low"});
         },
         "The 176Yb/173Yb optimisation did not run: select two optimisation groups whose selections have a "
         "normalised 176Hf/177Hf.",
         ""},
    };
    for (const bool threaded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", thread pool" : ""));
            SetUp();
            QSettings().setValue("Multithreading/DRS", threaded);
            Options o;
            o.blocks = standardBlocks(1);
            c.data(o);
            buildSession(o);
            addMaterials();
            DataReductionScheme* s = hf();
            c.settings(s);
            QList<double> offsets;
            const RunRecord r = run(s, &offsets);
            EXPECT_EQ(r.finished, 1);
            EXPECT_EQ(r.drsFinished, 1);
            EXPECT_FALSE(r.success);
            EXPECT_TRUE(offsets.isEmpty());
            QStringList errors{QStringLiteral("The Hf Isotopes DRS ended with the following error message: ") + c.error};
            if (!c.logged.isEmpty() && !c.logged.startsWith("Hf DRS")) errors.prepend(c.logged);
            EXPECT_EQ(r.errors(), errors);
            if (c.logged.startsWith("Hf DRS")) { EXPECT_TRUE(r.logOf(LogEntry::Info).contains(c.logged)); }
            EXPECT_TRUE(r.messages.contains(QStringLiteral("Error: ") + c.error)) << r.messages.join('\n').toStdString();
            EXPECT_TRUE(r.logOf(LogEntry::Info).contains("Hf Isotopes DRS finished."));
            EXPECT_EQ(r.progress.last(), 100.0);
        }
}

// Settings the declarations refuse: the run is refused before it starts, with one error that names
// them and one finished(), and makes nothing.
TEST_F(HfIsotopesTest, RefusedSettingsRefuseTheRunBeforeItStarts)
{
    const struct
    {
        const char* what;
        QVariantMap settings;
        QString refusal;
    } cases[] = {
        {"MaxIterations 0",
         {{"Yb63Optimization", "Yes, group average"}, {"MaxIterations", 0}},
         "the setting \"MaxIterations\" is \"0\", which is outside its range (from 1 to 1000)."},
        {"MaxIterations 10^9",
         {{"MaxIterations", 1000000000}},
         "the setting \"MaxIterations\" is \"1000000000\", which is outside its range (from 1 to 1000)."},
        {"Yb63 abc", {{"Yb63", "abc"}}, "the setting \"Yb63\" is \"abc\", which is no number."},
        // The optimisation's words are its choices: "yes" or true is none of them.
        {"Yb63Optimization yes",
         {{"Yb63Optimization", "yes"}},
         "the setting \"Yb63Optimization\" is \"yes\", which is none of its choices (\"No\", \"Yes, group "
         "average\", "
         "\"Yes, group spline\")."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Options o;
        o.blocks = standardBlocks(1);
        buildSession(o);
        addMaterials();
        DataReductionScheme* s = hf();
        for (auto it = c.settings.constBegin(); it != c.settings.constEnd(); ++it)
            s->setSetting(it.key(), it.value());
        const RunRecord r = run(s);
        EXPECT_EQ(r.finished, 1);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.errors(),
                  QStringList{QStringLiteral("The scheme \"Hf Isotopes\" cannot run with its settings: ") +
                              c.refusal});
        EXPECT_FALSE(hasChannel("Mask"));
    }
}

TEST_F(HfIsotopesTest, NaNAndZeroCountsSpoilOnlyTheirOwnPoints)
{
    Options o;
    o.blocks = standardBlocks(1);
    Session_ session = buildSession(o);
    addMaterials();
    // In the first Mud Tank selection: 177 at zero for two points and 176 not a number for one.
    const int first = 3 * (kBaselinePoints + kBlockPoints) + kBaselinePoints;
    (*channel("Hf177")->data())[first + 2] = 0.0;
    (*channel("Hf177")->data())[first + 3] = 0.0;
    (*channel("Hf176")->data())[first + 5] = tracetest::kNaN;
    const RunRecord r = run(hf());
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    const OstrelArray& std176 = *channel("StdCorr_Hf176_177")->data();
    EXPECT_FALSE(std::isfinite(std176[first + 5]));
    EXPECT_NEAR(std176[first + 6], kMudTank, 2e-6);
    for (double m : selectionMeans(session.groups.value("Z_91500"), "StdCorr_Hf176_177")) EXPECT_NEAR(m, kR91500, 2e-6);
}

TEST_F(HfIsotopesTest, ErrorPropagationReachesTheNormalisedRatios)
{
    Options o;
    o.blocks = standardBlocks(3);
    buildSession(o);
    addMaterials();
    DataReductionScheme* s = scheme(kName);
    s->setSetting("Age", 100);
    const RunRecord r = run(s);
    EXPECT_TRUE(r.success) << r.errors().join('\n').toStdString();
    // Eight Plešovice selections: enough to propagate, fewer than the suggested 15; one warning for each
    // of the three ratios, none that the propagation failed.
    ASSERT_EQ(r.warnings().size(), 3) << r.warnings().join('\n').toStdString();
    for (const QString& w : r.warnings())
        EXPECT_TRUE(w.startsWith("Propagate error warning - although excess uncertainties have been calculated")) << w.toStdString();
    // A second run on the same session replaces every channel and keeps the isotope channels found.
    const auto before = channel("StdCorr_Hf176_177");
    EXPECT_TRUE(run(s).success);
    EXPECT_NE(channel("StdCorr_Hf176_177").data(), before.data());
    EXPECT_TRUE(hasChannel("Hf176177_AgeEps"));
}
