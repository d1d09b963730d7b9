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
#include <QTemporaryDir>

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
