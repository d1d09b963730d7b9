// Schemes given data that cannot yield what they are asked for (no reference values, a reference group
// of the spline type "No Data", selections where the data has no values or no points, selections
// without an internal standard) never report success: on every road the run fails or ends with
// warnings, the same on each, and names what it could not give. The trace-element schemes, the
// baseline subtraction and a Python scheme run on the hand-made session of the trace-element tests
// (tracefixture.h), the Hf scheme on its own (hffixture.h).

#include "roads.h"

#include "hffixture.h"
#include "pythonschemes.h"
#include "tracefixture.h"

#include "interpolators/interpolator.h"

#include <QDir>
#include <QTemporaryDir>

using namespace tracetest;
using roads::Outcome;

namespace {

// A sample group "Dark" with one selection, D1, over points 92 to 97 of the last baseline, where every
// input channel is NaN: nothing there can be reduced.
void addDarkSelection()
{
    // Only the two channels named here are blanked by hand. TotalBeam is not written, because it
    // is recalculated once both are changed.
    for (const QString& name : {QStringLiteral("Ca43"), QStringLiteral("Sr88")}) {
        const auto c = channel(name);
        OstrelArray values = *c->data();
        // Armadillo's subvec includes both ends, so this blanks six points, 92 to 97. The
        // selection made below is given the same two numbers, and the pairs must be changed
        // together: a selection reaching past the NaN points would cover values again and might
        // get a result.
        values.subvec(92, 97).fill(kNaN);
        c->setData(values);
    }
    // Has to follow the loop: run earlier, it would work from the values that were there before
    // the NaN points went in.
    Session().data()->calculateTotalBeam();
    const auto dark = Session().data()->createSelectionGroup(QStringLiteral("Dark"), SelectionGroup::sgSample);
    // D1 gets a complete internal standard so that the missing values are the one thing wrong with
    // it. Without it the trace-element schemes could warn of a missing standard instead, and the
    // rows that expect "no result in any channel" would be testing something else.
    setInternalStandard(addSelection(dark, {"D1", 92, 97}), QStringLiteral("Ca43"), 5.0, QStringLiteral("wtpc"));
}

// A sample group "Gap" with one selection after the data's last point.
void addGapSelection()
{
    const auto gap = Session().data()->createSelectionGroup(QStringLiteral("Gap"), SelectionGroup::sgSample);
    // As with D1, the standard is given so that the lack of data points, from 120 to 130, is the
    // only reason for G1 to have no result.
    setInternalStandard(addSelection(gap, {"G1", 120, 130}), QStringLiteral("Ca43"), 5.0, QStringLiteral("wtpc"));
}

// A Python scheme: the strontium to calcium count-rate ratio, baseline subtracted, as its output.
const char* const kRatioScheme = R"PY(
def runDRS():
    index = data.timeSeries("Ca43")
    drs.setIndexChannel(index)
    inputs = [data.timeSeries(n) for n in data.timeSeriesNames(data.Input)]
    drs.baselineSubtract(data.selectionGroup("Baseline"), inputs, None, 0, 80)
    sr = data.timeSeries("Sr88_CPS").data()
    ca = data.timeSeries("Ca43_CPS").data()
    data.createTimeSeries("Sr88/Ca43", data.Output, None, sr / ca)
    drs.finished()
)PY";

// One row of a table: a scheme, its settings, what is spoilt in the session and how each road must
// end. Rows are brace-initialised by position, so a change in the order of the fields must be made
// in every table below.
struct Case
{
    // Shown by SCOPED_TRACE with any failed expectation, so it should tell the rows of a table
    // apart.
    const char* what;
    const char* scheme;
    // Given to every road in that road's own form: as JSON in the template file, through
    // json.loads in a script, and key by key with setSetting for the page.
    QVariantMap settings;
    // Applied to the hand-made session.
    std::function<void(HandSession&)> change;
    // The first kind is for the template, ostrel.pt and the page, the second for the script's
    // run(). Each of the named texts must occur in what every road says. A row cannot expect Done,
    // since expectRoads rejects that on any road.
    roads::Expected expected;
};

// The rows share m_dir, and each one truncates and rewrites the same reduce.tpl there, so they
// have to run one after another.
class SchemeOutcomes : public PythonSchemeTest
{
protected:
    // Each case on the hand-made session, through every road of its scheme.
    template <size_t N>
    void expectOnHandSessions(const Case (&cases)[N])
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Called once before each road, so four times a row, because runScheme includes the
            // page by default. What one road leaves in the session is therefore not what the next
            // one starts from.
            const auto build = [this, &c] {
                // GoogleTest has already called SetUp once before the test body. It is repeated
                // here to start each road from the fixture's initial state, and must come before
                // the session is built.
                SetUp();
                // This object lives only until build returns, so a change has to leave its mark on
                // the session's own groups and materials and keep no reference to it.
                HandSession h = buildHandSession();
                c.change(h);
                // Lets events queued by the change be handled before the road starts, so that the
                // run meets a settled session.
                ostreltest::processEvents();
            };
            roads::expectRoads(roads::runScheme(build, QString::fromUtf8(c.scheme), c.settings, m_dir.path()), c.expected);
        }
    }

};

} // namespace

// Two trace-element schemes meet the same eight changes, and the baseline subtraction meets the
// two that concern missing data: 18 rows, each on four roads, so 72 runs on 72 sessions.
TEST_F(SchemeOutcomes, TraceSchemesAndTheBaselineSubtractionNeverPassWithoutTheirResults)
{
    const QVariantMap trace{{"IndexChannel", "Ca43"}};
    // RM_A is put back under its own name with calcium only. The reference group still finds its
    // material, and what is absent is the strontium value, not the material itself. Removal comes
    // first so that the old strontium value does not remain.
    const auto noStrontium = [](HandSession&) {
        Session().RMs()->removeReferenceMaterial(QStringLiteral("RM_A"));
        addMaterial(QStringLiteral("RM_A"), {{"Ca", 10.0, 0.1, Result::wtpc}});
    };
    // The reference group and its selections stay in place; only the spline type changes. Both
    // schemes must fail on every road and name RM_A.
    const auto noData = [](HandSession& h) { h.rm->setSplineType(Interpolator::NoData); };
    const auto noStandard = [](HandSession& h) {
        // All three properties go, so no part of a standard is left to be read. Only the Sample
        // group's selection is touched, which is why the expected text counts one selection, S1.
        for (const char* p : {"Internal element", "Internal value", "Internal units"}) h.sample->removeProperty(p);
    };
    const auto dark = [](HandSession&) { addDarkSelection(); };
    const auto gap = [](HandSession&) { addGapSelection(); };
    // As an internal-standard step, a values file or a script would set it.
    const auto negative = [](HandSession& h) { h.sample->setProperty("Internal value", QStringLiteral("-5")); };
    // Compared with contains, so the sentence may stand among other warnings, but its count,
    // group, value and selection name must all match as written.
    const char* const belowZero = "1 selection of Sample has the internal standard value -5, which is below zero, and no "
                                  "concentrations: S1";
    // More than a whole sample (400.4 wt %, a slip for 40.04), and a yes/no value, which Qt would read as 1.
    const auto aboveAll = [](HandSession& h) { h.sample->setProperty("Internal value", QStringLiteral("400.4")); };
    const char* const aboveWhole = "1 selection of Sample has the internal standard value 400.4, which is more than a "
                                   "whole sample (100 wt %), and no concentrations: S1";
    // A real bool is stored here, not the text "true", since it is the conversion of a bool to a
    // number that must not be taken for a standard of 1.
    const auto yesNo = [](HandSession& h) { h.sample->setProperty("Internal value", true); };
    const char* const noNumber = "1 selection of Sample has the internal standard value \"true\", which is not a number, "
                                 "and no concentrations: S1";
    // The two kinds differ only in the "no points" rows of the classic scheme and the baseline
    // subtraction: with G1 beyond the data, the three roads that check selections first must fail,
    // while run() goes ahead and warns. Trace Elements Next fails from run() as well, so its row
    // has Failed twice.
    const Case cases[] = {
        {"classic, no reference value", "Trace Elements", trace, noStrontium, {Outcome::Warned, Outcome::Warned,
         {"the element of interest Sr from the Ref Mat RM_A"}}},
        {"classic, \"No Data\"", "Trace Elements", trace, noData, {Outcome::Failed, Outcome::Failed, {"RM_A"}}},
        {"classic, no internal standard", "Trace Elements", trace, noStandard, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Sample has no internal standard: S1"}}},
        {"classic, no values", "Trace Elements", trace, dark, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
        {"classic, no points", "Trace Elements", trace, gap, {Outcome::Failed, Outcome::Warned, {"G1"}}},
        {"classic, a negative internal standard", "Trace Elements", trace, negative, {Outcome::Warned, Outcome::Warned,
         {belowZero}}},
        {"classic, an internal standard above a whole sample", "Trace Elements", trace, aboveAll,
         {Outcome::Warned, Outcome::Warned, {aboveWhole}}},
        {"classic, an internal standard true", "Trace Elements", trace, yesNo, {Outcome::Warned, Outcome::Warned, {noNumber}}},
        {"next, no reference value", "Trace Elements Next", trace, noStrontium, {Outcome::Warned, Outcome::Warned,
         {"Sr88_ppm"}}},
        {"next, \"No Data\"", "Trace Elements Next", trace, noData, {Outcome::Failed, Outcome::Failed, {"RM_A"}}},
        {"next, no internal standard", "Trace Elements Next", trace, noStandard, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Sample has no internal standard: S1"}}},
        {"next, no values", "Trace Elements Next", trace, dark, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
        {"next, no points", "Trace Elements Next", trace, gap, {Outcome::Failed, Outcome::Failed, {"G1"}}},
        {"next, a negative internal standard", "Trace Elements Next", trace, negative, {Outcome::Warned, Outcome::Warned,
         {belowZero}}},
        {"next, an internal standard above a whole sample", "Trace Elements Next", trace, aboveAll,
         {Outcome::Warned, Outcome::Warned, {aboveWhole}}},
        {"next, an internal standard true", "Trace Elements Next", trace, yesNo, {Outcome::Warned, Outcome::Warned, {noNumber}}},
        {"baseline subtraction, no values", "Baseline Subtract", trace, dark, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
        {"baseline subtraction, no points", "Baseline Subtract", trace, gap, {Outcome::Failed, Outcome::Warned, {"G1"}}},
    };
    expectOnHandSessions(cases);
}

TEST_F(SchemeOutcomes, ANameThatNamesNothingInTheSessionFailsTheRunNamingIt)
{
    // A change that does nothing, because build calls it without a test and calling an empty
    // std::function throws. In this table the fault lies in the settings alone.
    const auto same = [](HandSession&) {};
    // Masking is switched on along with the unknown channel. The baseline subtraction row gives
    // MaskChannel alone and must fail with the same sentence.
    const QVariantMap cutoff{{"MaskResults", true}, {"MaskMethod", "Cutoff"}, {"MaskChannel", "Nope"}};
    const QVariantMap material{{"IndexChannel", "Ca43"}, {"DefaultRefMat", "Nope"}};
    // Every channel has a standard of its own: the default is read all the same.
    const QVariantMap semiQuant{{"IndexChannel", "Ca43"}, {"DefaultRefMat", "Nope"}, {"Full-Quant", false}};
    // Exceptions map a channel to its reference material. Here the channel exists and the material
    // does not, which must fail the run.
    const QVariantMap exception{{"IndexChannel", "Ca43"}, {"exceptions", QVariantMap{{"Sr88", "Nope"}}}};
    // The reverse case: RM_A exists but the channel Xx1 does not. The entry is passed over and the
    // run must end with warnings, not fail.
    const QVariantMap absent{{"IndexChannel", "Ca43"}, {"exceptions", QVariantMap{{"Xx1", "RM_A"}}}};
    const char* const noMaterial = "the setting \"DefaultRefMat\" names the reference material \"Nope\", which the session "
                                   "does not hold";
    const char* const noException = "the setting \"exceptions/Sr88\" names the reference material \"Nope\", which the "
                                    "session does not hold";
    const char* const noChannel = "the setting \"MaskChannel\" names the channel \"Nope\", which the session does not hold";
    // Starts in the middle of the sentence, which is enough for contains; the words before it are
    // not compared.
    const char* const notUsed = "has channel exceptions for \"Xx1\", which the session does not hold: they are not used.";
    const Case cases[] = {
        {"next, index channel", "Trace Elements Next", {{"IndexChannel", "Nope"}}, same, {Outcome::Failed, Outcome::Failed, {"Nope"}}},
        {"next, mask channel", "Trace Elements Next", cutoff, same, {Outcome::Failed, Outcome::Failed, {noChannel}}},
        {"next, default material", "Trace Elements Next", material, same, {Outcome::Failed, Outcome::Failed, {noMaterial}}},
        {"next, default material, semi-quantitative", "Trace Elements Next", semiQuant, same,
         {Outcome::Failed, Outcome::Failed, {noMaterial}}},
        {"next, an exception's material", "Trace Elements Next", exception, same,
         {Outcome::Failed, Outcome::Failed, {noException}}},
        {"next, an exception's channel", "Trace Elements Next", absent, same, {Outcome::Warned, Outcome::Warned, {notUsed}}},
        {"classic, index channel", "Trace Elements", {{"IndexChannel", "Nope"}}, same, {Outcome::Failed, Outcome::Failed, {"Nope"}}},
        {"classic, mask channel", "Trace Elements", cutoff, same, {Outcome::Failed, Outcome::Failed, {noChannel}}},
        {"classic, default material", "Trace Elements", material, same, {Outcome::Failed, Outcome::Failed, {noMaterial}}},
        {"classic, default material, semi-quantitative", "Trace Elements", semiQuant, same,
         {Outcome::Failed, Outcome::Failed, {noMaterial}}},
        {"classic, an exception's material", "Trace Elements", exception, same,
         {Outcome::Failed, Outcome::Failed, {noException}}},
        {"classic, an exception's channel", "Trace Elements", absent, same, {Outcome::Warned, Outcome::Warned, {notUsed}}},
        {"baseline subtraction, index channel", "Baseline Subtract", {{"IndexChannel", "Nope"}}, same,
         {Outcome::Failed, Outcome::Failed, {"Nope"}}},
        {"baseline subtraction, mask channel", "Baseline Subtract", {{"MaskChannel", "Nope"}}, same,
         {Outcome::Failed, Outcome::Failed, {noChannel}}},
    };
    expectOnHandSessions(cases);
}

TEST_F(SchemeOutcomes, APythonSchemeNeverPassesWithoutItsResultsOrAfterLoggingAnError)
{
    addPythonScheme(QStringLiteral("Ratio Scheme"), QString::fromLatin1(kRatioScheme));
    // The raw string ends with a line break and the added line has the body's four-space indent,
    // so it becomes the last statement of runDRS, after drs.finished(). The output exists and the
    // scheme has reported its end by then, yet the logged error must still fail the run.
    addPythonScheme(QStringLiteral("Complaining Scheme"),
                    QString::fromLatin1(kRatioScheme) + QStringLiteral("    OvLog.error('no standard found')\n"));
    // In the first row the NaN counts of D1 stay NaN through subtraction and division, so the
    // ratio channel has no value there.
    const Case cases[] = {
        {"no values", "Ratio Scheme", {}, [](HandSession&) { addDarkSelection(); }, {Outcome::Warned, Outcome::Warned,
         {"1 selection of Dark has no result in any channel the scheme made: D1"}}},
        {"an error logged", "Complaining Scheme", {}, [](HandSession&) {}, {Outcome::Failed, Outcome::Failed,
         {"no standard found"}}},
    };
    expectOnHandSessions(cases);
}

TEST_F(SchemeOutcomes, TheHfSchemeNeverPassesWithoutItsResults)
{
    using hftest::kPlesovice176;
    using hftest::kR178;
    using hftest::kR91500;
    using hftest::Options;
    // Plešovice, 91500 and a sample, twice over.
    const auto blocks = [] {
        Options o;
        // Gives six blocks in the order Plešovice, 91500, Zircon, Plešovice, 91500, Zircon.
        for (int i = 0; i < 2; ++i)
            o.blocks << hftest::Block{"Plešovice", kPlesovice176, 0.01, 0.0}
                     << hftest::Block{"Z_91500", kR91500, 0.01, 0.0} << hftest::Block{"Zircon", 0.2825, 0.02, 0.0};
        return o;
    };
    const Case cases[] = {
        {"no reference value", "Hf Isotopes", {{"PropErrors", false}},
         [](HandSession&) {
             // The material returns with a 178Hf/177Hf value only, so 176Hf/177Hf has nothing to
             // be referred to, and the expected text names that ratio.
             Session().RMs()->removeReferenceMaterial(QStringLiteral("Plešovice"));
             hftest::addMaterial(QStringLiteral("Plešovice"), {{QStringLiteral("178Hf/177Hf"), kR178}});
         },
         {Outcome::Failed, Outcome::Failed, {"Could not calculate 176Hf/177Hf"}}},
        {"no values", "Hf Isotopes", {{"PropErrors", false}},
         [](HandSession&) {
             for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput)) {
                 // TotalBeam is listed among the input channels but is recalculated after the
                 // loop, so it is not blanked directly.
                 if (c->name() == QLatin1String("TotalBeam")) continue;
                 OstrelArray values = *c->data();
                 // Twenty points, both ends included. The row expects Zircon_1 to be named, so
                 // this range must follow any change to the block layout.
                 values.subvec(70, 89).fill(kNaN);
                 c->setData(values);
             }
             Session().data()->calculateTotalBeam();
         },
         {Outcome::Warned, Outcome::Warned, {"Zircon_1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A builder of its own, as expectOnHandSessions would make the trace-element session. The
        // materials are added before the change, because the first row replaces one of them.
        const auto build = [this, &c, &blocks] {
            SetUp();
            hftest::buildSession(blocks());
            hftest::addMaterials();
            // Only there to fit the signature of change. buildHandSession has not filled it, so
            // the changes in this table must work through Session() and not through its members.
            HandSession none;
            c.change(none);
            ostreltest::processEvents();
        };
        roads::expectRoads(roads::runScheme(build, QString::fromUtf8(c.scheme), c.settings, m_dir.path()), c.expected);
    }
}
