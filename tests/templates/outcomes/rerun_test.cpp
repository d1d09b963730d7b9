// A scheme run again from a script starts where a run from the scheme page or a template step starts:
// what the run before made is gone, and the results cached for it too. Every scheme is run twice on
// one script object, with a setting changed, with the session changed between the runs (an input
// channel removed, an internal standard that can no longer be used), and compared with a fresh
// session that has the change and is run once: the same channels, values and results. The
// trace-element schemes, the baseline subtraction and a Python scheme on the hand-made session of the
// trace-element tests (tracefixture.h), the Hf scheme on its own (hffixture.h); the U-Pb schemes in
// their own files.

#include "roads.h"

#include "hffixture.h"
#include "pythonschemes.h"
#include "tracefixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace tracetest;

namespace {

// A Python scheme whose outputs depend on its setting "Ratio": each input other than Ca43 over Ca43,
// or each input doubled, baseline subtracted.
const char* const kSwitchingScheme = R"PY(
def runDRS():
    drs.setIndexChannel(data.timeSeries("Ca43"))
    names = [n for n in data.timeSeriesNames(data.Input) if n != "TotalBeam"]
    drs.baselineSubtract(data.selectionGroup("Baseline"), [data.timeSeries(n) for n in names], None, 0, 80)
    ca = data.timeSeries("Ca43_CPS").data()
    for n in names:
        if n == "Ca43":
            continue
        cps = data.timeSeries(n + "_CPS").data()
        if drs.settings().get("Ratio"):
            data.createTimeSeries(n + "/Ca43", data.Output, None, cps / ca)
        else:
            data.createTimeSeries(n + "_x2", data.Output, None, cps * 2)
    drs.finished()
)PY";

class SchemeReruns : public PythonSchemeTest
{
protected:
    // A fresh hand-made session (the settings of the test kept).
    std::function<void()> handSession()
    {
        return [this] {
            const QString schemes = QSettings().value("Paths/DataReductionSchemesPath").toString();
            SetUp();
            if (!schemes.isEmpty()) QSettings().setValue("Paths/DataReductionSchemesPath", schemes);
            buildHandSession();
        };
    }

};

void removeStrontium()
{
    EXPECT_TRUE(roads::python(QStringLiteral("data.removeTimeSeries('Sr88')\n")).isEmpty());
}

// The sample's internal standard at 0 wt %: no concentration can be made for it.
void zeroStandard()
{
    for (const auto& s : Session().data()->selectionGroup(QStringLiteral("Sample"))->selections())
        s->setProperty("Internal value", 0.0);
}

} // namespace

TEST_F(SchemeReruns, TheTraceSchemesAndTheBaselineSubtractionRunAgainAsIfRunOnce)
{
    const QVariantMap full{{"IndexChannel", "Ca43"}, {"Full-Quant", true}};
    const QVariantMap semi{{"IndexChannel", "Ca43"}, {"Full-Quant", false}};
    for (const char* scheme : {"Trace Elements", "Trace Elements Next"}) {
        SCOPED_TRACE(scheme);
        // Full quantification makes the ratio channels (Sr88_CPS/Ca43_CPS) that semi-quantification
        // does not; a removed Sr88 takes Sr88_CPS, the ratio and Sr88_ppm with it.
        roads::expectRerunsLikeFreshRuns(handSession(), QString::fromUtf8(scheme),
                                         {{"full, then semi-quantification", full, nullptr, semi},
                                          {"semi, then full quantification", semi, nullptr, full},
                                          {"Sr88 removed", full, removeStrontium, full},
                                          {"the sample's standard at 0", full, zeroStandard, full}});
    }
    roads::expectRerunsLikeFreshRuns(handSession(), QStringLiteral("Baseline Subtract"),
                                     {{"another mask cutoff", {{"IndexChannel", "Ca43"}, {"MaskCutoff", 1000.0}}, nullptr,
                                       {{"IndexChannel", "Ca43"}, {"MaskCutoff", 50000.0}}},
                                      {"Sr88 removed", {{"IndexChannel", "Ca43"}}, removeStrontium, {{"IndexChannel", "Ca43"}}}});
}

namespace {

// A second material beside RM_A, RM_B (Ca 10 wt %, Sr 200 ppm), measured on the same two blocks; Ca43
// calibrated against RM_A as chosen for it, Sr88 without a standard of its own: the scheme's
// settings ("DefaultRefMat", "exceptions") give it one at every run.
void withTwoMaterials()
{
    addMaterial(QStringLiteral("RM_B"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 4.0, Result::ppm}});
    const auto rmB = Session().data()->createSelectionGroup(QStringLiteral("RM_B"), SelectionGroup::sgReferenceMaterial);
    for (const Block& b : kRM) setInternalStandard(addSelection(rmB, b), QStringLiteral("Ca43"), 10.0, QStringLiteral("wtpc"));
    channel(QStringLiteral("Sr88"))->setProperty("External standard", QVariant());
}

// What happens between the two runs, in the words a template's Python step and a script say it.
QString chooseRmAForStrontium()
{
    return QStringLiteral("data.timeSeries('Sr88').setProperty('External standard', 'RM_A')\n");
}

struct StandardCase
{
    const char* what;
    QVariantMap first;
    QString between; // Python run between the two runs, and before the fresh run
    QVariantMap second;
    // The sample's Sr88_ppm after the second run, by hand: its Sr/Ca count ratio 0.1 over the
    // material's 0.5, times its 5 wt % Ca, times the material's Sr over its Ca (100 ppm or 200 ppm in
    // 10 wt %): 10 ppm against RM_A, 20 ppm against RM_B; NaN for a run that fails.
    double sampleSr;
};

const double kFailed = std::numeric_limits<double>::quiet_NaN();

QJsonObject pythonStep(const QString& code)
{
    return QJsonObject{{"Name", "Between"}, {"Type", "Python"}, {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", code}}}};
}

QString templateOf(const QString& path, const QJsonArray& steps)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonObject{{"Actions", steps}}).toJson());
    return path;
}

QString kindOf(const roads::Outcome& o)
{
    return o.kind == roads::Outcome::Failed ? QStringLiteral("failed") : o.kind == roads::Outcome::Warned ? QStringLiteral("warned")
                                                                                                         : QStringLiteral("done");
}

// The scheme made as the scheme page makes it, run as its Crunch button runs it.
QString runAsPage(DataReductionScheme* s, const QVariantMap& settings)
{
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
    const RunRecord run = runScheme(s);
    return run.success ? QStringLiteral("done") : QStringLiteral("failed");
}

} // namespace

// Both trace-element schemes, run with one default standard and again with another (or with another
// channel exception, or a channel's standard chosen between the runs), equal a fresh run with the
// second settings on every road: a second scheme step in a template (from the batch road and from
// ostrel.pt), a saved session reopened by a template and reduced, a script's setSettings and run(),
// the scheme page's run. A standard the run took from the settings follows them; one chosen stays.
TEST_F(SchemeReruns, TheTraceSchemesFollowAChangedDefaultStandardAndKeepAChosenOne)
{
    const QVariantMap toA{{"IndexChannel", "Ca43"}, {"DefaultRefMat", "RM_A"}};
    const QVariantMap toB{{"IndexChannel", "Ca43"}, {"DefaultRefMat", "RM_B"}};
    const StandardCase cases[] = {
        {"the default from RM_A to RM_B", toA, QString(), toB, 20.0},
        {"the default from RM_B to RM_A", toB, QString(), toA, 10.0},
        {"a standard chosen between the runs", toB, chooseRmAForStrontium(), toB, 10.0},
        {"an exception changed",
         {{"IndexChannel", "Ca43"}, {"DefaultRefMat", ""}, {"exceptions", QVariantMap{{"Sr88", "RM_A"}}}}, QString(),
         {{"IndexChannel", "Ca43"}, {"DefaultRefMat", ""}, {"exceptions", QVariantMap{{"Sr88", "RM_B"}}}}, 20.0},
        {"the default taken away", toA, QString(), {{"IndexChannel", "Ca43"}, {"DefaultRefMat", ""}}, kFailed},
    };
    const auto build = handSession();
    const QString sessionFile = m_dir.filePath("reopened.ov4");
    for (const char* schemeName : {"Trace Elements", "Trace Elements Next"}) {
        SCOPED_TRACE(schemeName);
        const QString name = QString::fromUtf8(schemeName);
        for (const StandardCase& c : cases) {
            SCOPED_TRACE(c.what);
            const auto start = [&] {
                build();
                withTwoMaterials();
                ostreltest::processEvents();
            };
            const auto between = [&c] {
                if (!c.between.isEmpty()) {
                    EXPECT_TRUE(roads::python(c.between).isEmpty());
                }
                ostreltest::processEvents();
            };
            const QJsonObject first = roads::schemeStep(name, c.first);
            const QJsonObject second = roads::schemeStep(name, c.second);
            QJsonArray twice{first};
            if (!c.between.isEmpty()) twice.append(pythonStep(c.between));
            twice.append(second);
            const QString againFile = templateOf(m_dir.filePath("again.tpl"), twice);
            const QString onceFile = templateOf(m_dir.filePath("once.tpl"), {second});

            struct Road
            {
                const char* name;
                std::function<roads::RunState()> again;
                std::function<roads::RunState()> fresh;
            };
            const Road byRoad[] = {
                {"template", [&] { return roads::runState(kindOf(roads::byTemplate(againFile))); },
                 [&] { return roads::runState(kindOf(roads::byTemplate(onceFile))); }},
                {"ostrel.pt", [&] { return roads::runState(kindOf(roads::byPt(againFile))); },
                 [&] { return roads::runState(kindOf(roads::byPt(onceFile))); }},
                {"a saved session reopened",
                 [&] {
                     QJsonArray saving{first};
                     if (!c.between.isEmpty()) saving.append(pythonStep(c.between));
                     saving.append(QJsonObject{{"Name", "Save"}, {"Type", "SaveSession"},
                                               {"Settings", QJsonObject{{"Mode", "Specific"}, {"Path", sessionFile}}}});
                     EXPECT_NE(roads::byTemplate(templateOf(m_dir.filePath("save.tpl"), saving)).kind, roads::Outcome::Failed);
                     // A session of its own: the materials the test made are made again, as the
                     // session's reference materials are files of the user's.
                     const QString schemes = QSettings().value("Paths/DataReductionSchemesPath").toString();
                     SetUp();
                     if (!schemes.isEmpty()) QSettings().setValue("Paths/DataReductionSchemesPath", schemes);
                     addMaterial(QStringLiteral("RM_A"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 100.0, 2.0, Result::ppm}});
                     addMaterial(QStringLiteral("RM_B"), {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 4.0, Result::ppm}});
                     const QJsonObject open{{"Name", "Open"}, {"Type", "ImportMS"},
                                            {"Settings", QJsonObject{{"Import Type", "File"}, {"Path", sessionFile}}}};
                     return roads::runState(kindOf(roads::byTemplate(templateOf(m_dir.filePath("reopen.tpl"), {open, second}))));
                 },
                 [&] { return roads::runState(kindOf(roads::byTemplate(onceFile))); }},
                {"script",
                 [&] {
                     roads::makeScriptScheme(name);
                     roads::runByScript(c.first);
                     between();
                     const roads::RunState state = roads::runState(roads::runByScript(c.second));
                     roads::dropScriptScheme();
                     return state;
                 },
                 [&] {
                     roads::makeScriptScheme(name);
                     const roads::RunState state = roads::runState(roads::runByScript(c.second));
                     roads::dropScriptScheme();
                     return state;
                 }},
                {"scheme page",
                 [&] {
                     DataReductionScheme* s = scheme(name);
                     runAsPage(s, c.first);
                     between();
                     return roads::runState(runAsPage(s, c.second));
                 },
                 [&] { return roads::runState(runAsPage(scheme(name), c.second)); }},
            };
            for (const Road& road : byRoad) {
                SCOPED_TRACE(road.name);
                start();
                const roads::RunState again = road.again();
                start();
                between();
                const roads::RunState fresh = road.fresh();
                roads::expectSameState(again, fresh);
                const double sr = again.results.value(QStringLiteral("Sample/S1/Sr88_ppm"), kFailed);
                if (std::isnan(c.sampleSr)) {
                    EXPECT_EQ(again.outcome, QStringLiteral("failed"));
                } else {
                    EXPECT_NEAR(sr, c.sampleSr, 1e-9 * c.sampleSr) << "the sample's Sr88_ppm";
                }
            }
        }
    }
}

TEST_F(SchemeReruns, APythonSchemeRunsAgainAsIfRunOnce)
{
    addPythonScheme(QStringLiteral("Switching Scheme"), QString::fromLatin1(kSwitchingScheme));
    roads::expectRerunsLikeFreshRuns(handSession(), QStringLiteral("Switching Scheme"),
                                     {{"ratios, then doubled counts", {{"Ratio", true}}, nullptr, {{"Ratio", false}}},
                                      {"Sr88 removed", {{"Ratio", true}}, removeStrontium, {{"Ratio", true}}}});
}

TEST_F(SchemeReruns, TheHfSchemeRunsAgainAsIfRunOnce)
{
    const auto build = [this] {
        SetUp();
        hftest::Options o;
        o.blocks = hftest::standardBlocks(1);
        hftest::buildSession(o);
        hftest::addMaterials();
    };
    // The true 179Hf/177Hf sets the mass bias, and so every corrected ratio.
    roads::expectRerunsLikeFreshRuns(build, QStringLiteral("Hf Isotopes"),
                                     {{"another true 179Hf/177Hf", {{"PropErrors", false}, {"HfTrue", 0.7325}}, nullptr,
                                       {{"PropErrors", false}, {"HfTrue", 0.7330}}},
                                      {"uncertainties propagated", {{"PropErrors", false}}, nullptr, {{"PropErrors", true}}},
                                      // 180Hf is optional: without it its ratio channels are not made.
                                      {"Hf180 removed", {{"PropErrors", false}},
                                       [] { EXPECT_TRUE(roads::python(QStringLiteral("data.removeTimeSeries('Hf180')\n")).isEmpty()); },
                                       {{"PropErrors", false}}}});
}
