// The classic trace-element scheme: its plug-in frame and settings, and its runs on the hand-made
// session of the newer scheme's tests (tracefixture.h), with numbers worked out on paper.

#include "tracefixture.h"

#include "elements/periodictabledb.h"

using namespace tracetest;

namespace {

// Serves as the plug-in's lookup key, its drsName, the "DRS" property on its outputs and the name
// in its failure message, so a renamed scheme shows up in all of these checks.
const QString kName = QStringLiteral("Trace Elements");

// Hand values (tracefixture.h): the sample's Sr88/Ca43 ratio 2 000 / 20 000 = 0.1 against the
// material's 5 000 / 10 000 = 0.5, the sample's Ca at 5 wt%: Sr = 0.1 / 0.5 × 5 × 10^4 × 100 / 10^5 = 10.
// Semi-quantification: Sr = 2 000 × 100 / 5 000 = 40, Ca = 20 000 × 10^5 / 10 000 = 200 000.
// The material's relative uncertainties: Ca 0.1 / 10 = 0.01, Sr 2 / 100 = 0.02.

void expectRelative(double actual, double expected, double tolerance = 1e-9)
{
    // The tolerance scales with the expected value, so 1e-9 means the same for 0.006 and for 200
    // 000. An expected value of 0 would leave no tolerance at all and demand an exact match.
    EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << "expected " << expected;
}

// Checks a channel point by point over a block of sample indexes, both ends included. Passing kNaN
// as the expected value asks for the opposite of a number: each point of the block must be without
// a value.
void expectBlock(const QString& name, const Block& b, double expected)
{
    const OstrelArray& v = *channel(name)->data();
    for (int i = b.first; i <= b.last; ++i) {
        // NaN compares unequal to everything, itself included, so EXPECT_NEAR could never pass for
        // a point that is rightly empty. That case needs its own branch.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v[i])) << name.toStdString() << " point " << i << " is " << v[i];
        else
            EXPECT_NEAR(v[i], expected, std::abs(expected) * 1e-9) << name.toStdString() << " point " << i;
    }
}

} // namespace

// Adds to the shared scheme fixture a way to get this scheme with a few settings changed. The
// session is not built here: each test calls buildHandSession itself, because some change it
// before the run and others look at the scheme without one.
class TraceClassicTest : public SchemeTest
{
protected:
    // The given settings go through setSetting one at a time on top of the scheme's defaults, so a
    // test names just what it changes. The map is walked in key order, not in the order written at
    // the call.
    DataReductionScheme* classic(const QVariantMap& settings = {})
    {
        DataReductionScheme* s = scheme(kName);
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
        return s;
    }
};

// The defaults depend on the session, which is why the scheme is fetched once before the hand
// session is built and again after it.
TEST_F(TraceClassicTest, FrameAndDefaults)
{
    ASSERT_TRUE(Plugins().drsMetaData().contains(kName));
    EXPECT_EQ(Plugins().drsMetaData().value(kName).description,
              QStringLiteral("Standard trace elements -- quantitative or semi-quantitative"));
    // Without input channels there is nothing to choose from, and the index channel falls back to
    // the fixed name TotalBeam. With the hand session built, the same default becomes the first
    // input channel.
    EXPECT_EQ(classic()->settings().value("IndexChannel").toString(), QStringLiteral("TotalBeam"));

    buildHandSession();
    DataReductionScheme* s = classic();
    EXPECT_EQ(s->drsName(), kName);
    EXPECT_EQ(s->property("task_title").toString(), QStringLiteral("Trace Elements DRS"));
    // Qt returns -1 for an enumerator that is not registered with the meta-object, so any index
    // from 0 up means OutputUnits can be found by name.
    EXPECT_GE(s->metaObject()->indexOfEnumerator("OutputUnits"), 0);
    const QVariantMap m = s->settings();
    // The first input channel, although a channel named TotalBeam exists further down the list.
    EXPECT_EQ(m.value("IndexChannel").toString(), QStringLiteral("Ca43"));
    EXPECT_EQ(m.value("MaskChannel").toString(), QStringLiteral("Ca43"));
    EXPECT_EQ(m.value("MaskCutoff").userType(), int(QMetaType::Double));
    EXPECT_EQ(m.value("MaskTrim").userType(), int(QMetaType::Int));
    for (const char* key : {"Longerich", "Howell", "Pettke", "MaskResults"}) EXPECT_EQ(m.value(key), QVariant(false)) << key;
    EXPECT_EQ(m.value("Full-Quant"), QVariant(true));
    EXPECT_EQ(m.value("MaskMethod").toString(), QStringLiteral("Laser log"));
    EXPECT_FALSE(m.contains("Preserve"));
    EXPECT_FALSE(m.contains("UseRatios"));
    EXPECT_EQ(m.value("exceptions").toMap(), QVariantMap());

    // Two calls with one entry each must leave both entries in the settings. The scheme merges a
    // new exceptions map into the one it has instead of replacing it, so a caller can set one
    // channel's exception without knowing the others.
    s->setSetting("exceptions", QVariantMap{{"Sr88", "RM_B"}});
    s->setSetting("exceptions", QVariantMap{{"Ca43", "RM_A"}});
    EXPECT_EQ(s->settings().value("exceptions").toMap(), (QVariantMap{{"Sr88", "RM_B"}, {"Ca43", "RM_A"}}));
    DataReductionScheme* restored = classic();
    // Restoring from a complete settings map has to bring back both exceptions, which a scheme
    // that kept just the last entry would lose.
    restored->restoreSettings(s->settings());
    EXPECT_EQ(restored->settings().value("exceptions").toMap(), (QVariantMap{{"Sr88", "RM_B"}, {"Ca43", "RM_A"}}));

    // The same check as the newer scheme's: three properties spread over selections do not count.
    for (const auto& g : Session().data()->selectionGroups())
        for (const auto& sel : g->selections()) sel->removeProperty("Internal units");
    // After the loop no selection has units. S1 now gets units but loses its value, so the
    // element, the value and the units all still occur in the session, yet no single selection
    // holds the three together.
    Session().data()->selectionGroup("Sample")->selections().first()->setProperty("Internal units", "wtpc");
    Session().data()->selectionGroup("Sample")->selections().first()->removeProperty("Internal value");
    EXPECT_FALSE(s->settingsValid());
    EXPECT_EQ(s->settingsError(), QStringLiteral("No internal standards set (element, value and units)."));
    // Semi-quantification uses no internal standard, so the same session that was refused a moment
    // ago is accepted as soon as full quantification is switched off.
    s->setSetting("Full-Quant", false);
    EXPECT_TRUE(s->settingsValid());
}

// One amount of calcium is given in three units, and each case must end in the same numbers. A
// wrong conversion factor would therefore show as a shifted Sr88 concentration in its own case.
TEST_F(TraceClassicTest, FullQuantificationAgainstTheSelectionsInternalStandard)
{
    // 5 wt% of the element expressed as weight percent of its oxide. Taking the factor from the
    // periodic table keeps the expected 5 wt% exact, which a rounded literal would not within a
    // tolerance of 1e-9.
    const double caO = 5.0 * PeriodicTable().oxideFactor("Ca");
    struct Case {
        const char* units;
        double value;
    };
    const Case cases[] = {{"wtpc", 5.0}, {"ppm", 50000.0}, {"wtpc_oxide", caO}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // The cases share one test body and googletest calls SetUp just once before it, so each
        // case calls it again to start over before it builds its own session.
        SetUp();
        HandSession h = buildHandSession();
        setInternalStandard(h.sample, "Ca43", c.value, c.units);
        const RunRecord run = runScheme(classic());
        ASSERT_EQ(run.finished, 1);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();

        expectBlock("Sr88_ppm", kSample, 10.0);
        // The material quantified against itself has to return its own certified value: 0.5 / 0.5
        // × 10 × 10^4 × 100 / 10^5 = 100 ppm, with the material's own 10 wt% of Ca as internal
        // standard.
        expectBlock("Sr88_ppm", kRM[0], 100.0);
        // Outside the selections of an internal standard there is no value.
        expectBlock("Sr88_ppm", kBaselines[2], kNaN);
        // A channel is not quantified against itself.
        EXPECT_FALSE(hasChannel("Ca43_ppm"));
        // The internal-standard channel is in weight percent whatever units the selection used: 50
        // 000 ppm and the oxide value both arrive here as 5.
        expectBlock("InternalStandard_Ca", kSample, 5.0);
        expectBlock("InternalStandard_Ca", kRM[1], 10.0);

        const auto sr = channel("Sr88_ppm");
        EXPECT_EQ(sr->property("Element").toString(), QStringLiteral("Sr"));
        EXPECT_EQ(sr->property("Units").toString(), QString::fromUtf8("\u00B5g.g-1"));
        EXPECT_EQ(sr->property("AssociatedInputChannel").toString(), QStringLiteral("Sr88"));
        EXPECT_EQ(sr->property("Reference Material").toString(), QStringLiteral("RM_A"));
        EXPECT_EQ(sr->property("DRS").toString(), kName);
        // The ratio channel below carries a DRSType, the finished concentration does not. Code
        // that sorts channels by this property can tell the intermediate result from the final
        // one.
        EXPECT_FALSE(sr->property("DRSType").isValid());
        // sqrt(0.01² + 0.02²)
        expectRelative(sr->property("Reference Material uncertainty").toDouble(), 0.022360679774997897);

        const auto ratio = channel("Sr88_CPS/Ca43_CPS");
        // The ratio is an intermediate step that stays in the session as a channel. It is
        // dimensionless, and its "Calculated from" names the two baseline-subtracted channels,
        // numerator first.
        EXPECT_EQ(ratio->property("DRSType").toString(), QStringLiteral("RatioToInternal"));
        EXPECT_EQ(ratio->property("Units").toString(), QStringLiteral("none"));
        EXPECT_EQ(ratio->property("Calculated from").toString(), QStringLiteral("Sr88_CPS and Ca43_CPS"));
        EXPECT_FALSE(hasChannel("Ca43_CPS/Ca43_CPS"));

        // Yield, sensitivity and limits as for the newer scheme (its tests give the arithmetic).
        expectBlock("RelativeYield", kSample, 4.0);
        // The material gives 5 000 cps for 100 ppm of Sr, so 50 cps per ppm. The yield of 4
        // compares calcium: the sample counts 20 000 cps at 5 wt%, 4 000 per wt%, and the material
        // 10 000 cps at 10 wt%, 1 000 per wt%.
        expectRelative(h.sample->property("External Sensitivity Sr88").toDouble(), 50.0);
        const Result r = resultOf(h.sample, "Sr88_ppm");
        expectRelative(r.value(), 10.0);
        expectRelative(r.LOD_Longerich(), 0.0061237243569579);
        expectRelative(r.LOD_Pettke(), 0.2692205313439164);
        EXPECT_TRUE(run.logOf(LogEntry::Info).contains("Trace Elements DRS finished."));
    }
}

// A selection that ends exactly on a sample counts that sample in its results; the internal-standard
// channel holds the selection's value there too, so the last point is quantified like the others and
// the result is the hand value over all twenty points.
TEST_F(TraceClassicTest, ASelectionEndingOnASampleIsQuantifiedToItsLastPoint)
{
    HandSession h = buildHandSession();
    // The fixture's points lie one second apart from kT0, so a block's last index added to kT0 is
    // the exact time of its last sample. The selection now ends on a point and not between two.
    h.sample->setEndTimestamp(kT0 + kSample.last);
    setInternalStandard(h.sample, "Ca43", 5.0, "wtpc");
    const RunRecord run = runScheme(classic());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    expectBlock("InternalStandard_Ca", kSample, 5.0);
    expectBlock("Sr88_ppm", kSample, 10.0);
    const Result r = resultOf(h.sample, "Sr88_ppm");
    // Counts both ends of the block. If the internal-standard channel stopped one point early, the
    // last concentration would be NaN and the number of finite points would drop to nineteen while
    // the mean stayed at 10.
    EXPECT_EQ(r.numFinitePoints(), kSample.last - kSample.first + 1);
    expectRelative(r.value(), 10.0);
}

TEST_F(TraceClassicTest, UnitsThatAreNoUnitsKeyLeaveTheSelectionWithoutValues)
{
    // "PPM" would otherwise be read as wt%: 50 000 wt% of Ca, concentrations 10^4 too high.
    HandSession h = buildHandSession();
    // The units key is matched with its case: "ppm" with the same 50 000 is a valid case of the
    // full quantification test, while "PPM" is reported and not interpreted.
    setInternalStandard(h.sample, "Ca43", 50000.0, "PPM");
    const RunRecord run = runScheme(classic());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // Counting the complete text checks two things at once: the wording with the group, the units
    // and the selection's name, and that the selection is reported once and not once per channel.
    EXPECT_EQ(run.warnings().count("1 selection of Sample has the internal standard units \"PPM\", which are not known, "
                                   "and no concentrations: S1"),
              1)
        << run.warnings().join('\n').toStdString();
    expectBlock("Sr88_ppm", kSample, kNaN);
    // The trouble stays within the selection that has the bad units; the material's selections
    // keep their own internal standard and their concentrations.
    expectBlock("Sr88_ppm", kRM[0], 100.0);
}

TEST_F(TraceClassicTest, AnUnusableInternalStandardIsNamedWithWhatIsWrongAndGivesNoConcentrations)
{
    // Without the check a value of 0 gave concentrations of 0, and "abc" an internal-standard channel
    // of nothing readable. Empty units are wt%, as the internal-standard channel reads them (hand: the
    // sample's 5 wt% gives Sr 10 ppm).
    struct Case
    {
        // An empty warning text means that the selection is usable and that nothing may be said
        // about S1. In sr, kNaN stands for a selection that must come out without values.
        const char* what;
        QVariant element, value, units;
        const char* warning;
        double sr;
    };
    // The warning repeats the value as it was given, so the text "1.5e6" is not rewritten as
    // 1500000, and quotation marks appear just around what is not a number. The upper limit is
    // tested in the selection's own units, 100 for wt% and 1 000 000 for ppm, and the limit itself
    // still passes.
    const Case cases[] = {
        {"nothing set", QVariant(), QVariant(), QVariant(), "has no internal standard", kNaN},
        {"value zero", "Ca43", 0.0, "wtpc", "has the internal standard value 0, which cannot be used, and no concentrations",
         kNaN},
        {"value not a number", "Ca43", "abc", "wtpc",
         "has the internal standard value \"abc\", which is not a number, and no concentrations", kNaN},
        {"no value", "Ca43", QVariant(), "wtpc", "has the internal standard Ca43 but no value, and no concentrations", kNaN},
        // A concentration below zero: every concentration of the selection would be negative.
        {"value negative", "Ca43", -5.0, "wtpc",
         "has the internal standard value -5, which is below zero, and no concentrations", kNaN},
        {"value negative as text", "Ca43", "-40", "ppm",
         "has the internal standard value -40, which is below zero, and no concentrations", kNaN},
        {"no units", "Ca43", 5.0, QVariant(), "", 10.0},
        // No more than a whole sample (100 wt %); hand: 20 times the sample's 5 wt% gives Sr 200 ppm.
        {"a whole sample", "Ca43", 100.0, "wtpc", "", 200.0},
        {"more than a whole sample", "Ca43", 150.0, "wtpc",
         "has the internal standard value 150, which is more than a whole sample (100 wt %), and no concentrations", kNaN},
        {"more than a whole sample without units", "Ca43", 400.4, QVariant(),
         "has the internal standard value 400.4, which is more than a whole sample (100 wt %), and no concentrations", kNaN},
        {"more than a whole sample in ppm", "Ca43", "1.5e6", "ppm",
         "has the internal standard value 1.5e6, which is more than a whole sample (1000000 ppm), and no concentrations",
         kNaN},
        // true or false is no amount, though it converts to 1 or 0.
        {"a yes/no value", "Ca43", true, "wtpc",
         "has the internal standard value \"true\", which is not a number, and no concentrations", kNaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        HandSession h = buildHandSession();
        setInternalStandard(h.sample, c.element, c.value, c.units);
        // A property set from an invalid QVariant is taken off the selection, so that the scheme
        // meets a selection on which the property was never set. That is the state the "no value"
        // and "no units" cases are about.
        for (const char* p : {"Internal element", "Internal value", "Internal units"})
            if (!h.sample->property(p).isValid()) h.sample->removeProperty(p);
        const RunRecord run = runScheme(classic());
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        // Keeps the warnings that end in this selection's name, so a message about another group
        // could neither satisfy nor upset the comparison.
        const QStringList aboutSample = run.warnings().filter(QStringLiteral(": S1"));
        // Tests the first character: an empty C string begins with its terminator, which counts as
        // false.
        if (*c.warning)
            EXPECT_EQ(aboutSample, QStringList{QStringLiteral("1 selection of Sample %1: S1").arg(QString::fromUtf8(c.warning))});
        else
            EXPECT_TRUE(aboutSample.isEmpty()) << aboutSample.join('\n').toStdString();
        // The sample's channel has no value (or its own); the material's keep theirs.
        if (hasChannel("Sr88_ppm")) {
            expectBlock("Sr88_ppm", kSample, c.sr);
            expectBlock("Sr88_ppm", kRM[0], 100.0);
        }
    }
}

// Each channel is set directly against the material's count rate and concentration. Calcium
// therefore gets a concentration of its own here, whereas in full quantification it is the
// internal standard and has none.
TEST_F(TraceClassicTest, SemiQuantificationAndItsRelativeUncertainty)
{
    HandSession h = buildHandSession();
    const RunRecord run = runScheme(classic({{"Full-Quant", false}}));
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    expectBlock("Sr88_ppm", kSample, 40.0);
    expectBlock("Ca43_ppm", kSample, 200000.0);
    expectBlock("Sr88_ppm", kRM[0], 100.0);
    // The uncertainty is that of the element alone, 2 / 100 for Sr and 0.1 / 10 for Ca. In full
    // quantification the two are combined, because the internal standard's concentration in the
    // material enters as well.
    expectRelative(channel("Sr88_ppm")->property("Reference Material uncertainty").toDouble(), 0.02);
    expectRelative(channel("Ca43_ppm")->property("Reference Material uncertainty").toDouble(), 0.01);
    // The ratio and the relative yield both rest on an internal standard, so a semi-quantitative
    // run must not leave channels for them.
    EXPECT_FALSE(hasChannel("Sr88_CPS/Ca43_CPS"));
    EXPECT_FALSE(hasChannel("RelativeYield"));
    EXPECT_TRUE(run.messages.contains("Calculating SQ concentrations..."));
}

TEST_F(TraceClassicTest, TwoIsotopesOfOneElementQuantifyTheirOwnSelections)
{
    // Group "Sample" (S1) names Ca43, group "Second" (S2, over the middle of S1) names Ca44. Ca44 counts
    // twice Ca43. Sr88 in S2 is 2 000 cps again: (2 000 / 40 000) / (5 000 / 20 000) × 5 × 10 = 10 as well.
    // Sr88_b counts three times Sr88 in the samples only: 30 in both, also where only one internal
    // standard gives a number and the other's values fill in.
    HandSession h = buildHandSession();
    const OstrelArray t = fixtureTime();
    // The four numbers are two baseline levels, the counts on the material and the counts on the
    // sample. Less the baseline of 200 this gives 20 000 and 40 000 cps, twice Ca43 on both.
    addInput("Ca44", t, countsOf({200, 200, 20200, 40200}), "Ca", "44")->setProperty("External standard", "RM_A");
    // Less the mean baseline of 10 this is 5 000 cps on the material, like Sr88, but 6 000 on the
    // sample. The factor 3 between the two channels thus survives the calibration and gives 30
    // instead of 10.
    OstrelArray b = countsOf({9, 11, 5010, 6000 + 10});
    addInput("Sr88_b", t, b, "Sr", "88")->setProperty("External standard", "RM_A");
    // The total beam was computed before the two channels were added, so it is brought up to date
    // before the run.
    Session().data()->calculateTotalBeam();
    const auto second = Session().data()->createSelectionGroup("Second", SelectionGroup::sgSample);
    const auto s2 = addSelection(second, {"S2", 75, 84});
    setInternalStandard(s2, "Ca44", 5.0, "wtpc");

    const RunRecord run = runScheme(classic());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // One channel for the element, with the values of both names' selections.
    expectBlock("InternalStandard_Ca", kSample, 5.0);
    // The internal-standard channel is named after the element and not after the isotope. Ca43 and
    // Ca44 therefore share one channel, filled from the selections of both.
    EXPECT_FALSE(hasChannel("InternalStandard_Ca44"));
    // Checked over the whole of S1, including points 75 to 84 where S2 lies on top. A seam between
    // the values taken against Ca43 and those against Ca44 would show as a wrong or missing point.
    expectBlock("Sr88_ppm", kSample, 10.0);
    expectBlock("Sr88_b_ppm", kSample, 30.0);
    expectBlock("Sr88_b_ppm", kBaselines[3], kNaN);
    // Ca44 against Ca43 in S1: (40 000 / 20 000) / (20 000 / 10 000) × 5 × 10^4 × 1 = 50 000.
    expectBlock("Ca44_ppm", {"S1 only", 70, 74}, 50000.0);
    // The reverse of the line above: in S2 Ca44 is the standard and Ca43 the unknown, (20 000 / 40
    // 000) / (10 000 / 20 000) × 5 × 10^4 = 50 000 ppm. Each isotope has values where the other
    // one is the internal standard.
    expectBlock("Ca43_ppm", {"S2", 75, 84}, 50000.0);
}

TEST_F(TraceClassicTest, TotalLeadIsTheSumOfTheLeadChannelsAndStableOverReruns)
{
    HandSession h = buildHandSession();
    const OstrelArray t = fixtureTime();
    const char* leads[] = {"Pb204", "Pb206", "Pb207", "Pb208"};
    for (int k = 0; k < 4; ++k) {
        // Channel k has (k + 1) times the counts of the first one in each block, baselines
        // included, so a lead channel left out of the sum or added twice gives a total that can be
        // told from the right one.
        const auto lead = addInput(leads[k], t, countsOf({1.0 * (k + 1), 1.0 * (k + 1), 100.0 * (k + 1), 50.0 * (k + 1)}), "Pb",
                                   QString::number(204 + k));
        lead->setProperty("External standard", "RM_A");
        lead->setProperty("Machine Name", "Pb" + QString::number(204 + k));
    }
    DataReductionScheme* s = classic({{"Full-Quant", false}});
    // The total is itself an input channel, so the second run finds it among the inputs. It must
    // be computed afresh from the four isotopes; adding it to them would double it to 2 000, and
    // registering it anew would give a second entry.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const RunRecord run = runScheme(s);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        EXPECT_TRUE(run.warnings().filter("total Pb").isEmpty());
        const auto total = channel("PbTotal");
        EXPECT_EQ(total->type(), TimeSeriesData::tsInput);
        EXPECT_EQ(total->property("Calculated from").toString(), QStringLiteral("Pb204;Pb206;Pb207;Pb208"));
        EXPECT_EQ(total->property("Mass").toString(), QStringLiteral("Total"));
        EXPECT_EQ(total->property("Units").toString(), QStringLiteral("CPS"));
        // Properties that cannot be summed are taken over from the first lead channel, here its
        // machine name and its external standard.
        EXPECT_EQ(total->property("Machine Name").toString(), QStringLiteral("Pb204"));
        EXPECT_EQ(total->property("External standard").toString(), QStringLiteral("RM_A"));
        // 1 + 2 + 3 + 4 times the first channel's counts.
        expectBlock("PbTotal", kRM[0], 1000.0);
        expectBlock("PbTotal", kSample, 500.0);
        EXPECT_EQ(Session().data()->channelList(TimeSeriesData::tsInput).count("PbTotal"), 1);
    }
}

TEST_F(TraceClassicTest, TotalLeadProblemsAreWarningsOnly)
{
    // secondLength is the number of points of a second lead channel, and 0 means that there is
    // none. A single lead channel gives no total and no warning, since there is nothing to add up.
    struct Case {
        const char* what;
        int secondLength;
        bool made;
        bool warned;
    };
    const Case cases[] = {{"one lead channel", 0, false, false}, {"lengths differ", 50, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        buildHandSession();
        addInput("Pb206", fixtureTime(), countsOf({1, 1, 100, 50}), "Pb", "206")->setProperty("External standard", "RM_A");
        if (c.secondLength > 0)
            addInput("Pb208", fixtureTime(c.secondLength), countsOf({1, 1, 100, 50}, c.secondLength), "Pb", "208")
                ->setProperty("External standard", "RM_A");
        const RunRecord run = runScheme(classic({{"Full-Quant", false}}));
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(hasChannel("PbTotal"), c.made);
        const QStringList warnings = run.warnings().filter("There was a problem computing total Pb: ");
        EXPECT_EQ(warnings.size(), c.warned ? 1 : 0) << run.warnings().join('\n').toStdString();
        if (c.warned) {
            // Armadillo names the operation in its message about vectors of unequal size. Finding
            // the word shows that the library's reason reaches the user and is not swallowed by
            // the general sentence.
            EXPECT_TRUE(warnings.first().contains("addition")) << warnings.first().toStdString();
        }
        // The total is an extra, so its failure must not cost the run its concentrations.
        EXPECT_TRUE(hasChannel("Sr88_ppm"));
    }
}

TEST_F(TraceClassicTest, ChannelExceptionsApplyOnlyWithoutADefault)
{
    // RM_B: Ca43 10 000 cps and Sr88 2 500 cps at points 92-97, Ca 10 wt% and Sr 200 ppm. Sr88 against
    // it: (0.1 / 0.25) × 5 × 10^4 × 200 / 10^5 = 40; against the default RM_A: 10.
    struct Case {
        const char* defaultRM;
        const char* used;
        double sr;
    };
    // Both cases set the same exception of Sr88 to RM_B. With a default material the exception is
    // passed over and RM_A is used; with an empty default it takes effect.
    const Case cases[] = {{"RM_A", "RM_A", 10.0}, {"", "RM_B", 40.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.used);
        SetUp();
        HandSession h = buildHandSession();
        addMaterial("RM_B", {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 2.0, Result::ppm}});
        // The data are copied, changed and handed back through setData, so the channel is told of
        // the new values and not altered behind its back.
        OstrelArray sr = *channel("Sr88")->data();
        OstrelArray ca = *channel("Ca43")->data();
        // subvec includes both ends, so six points change. The baselines of 10 and 100 are added
        // on top, to leave 2 500 and 10 000 cps once they are subtracted.
        sr.subvec(92, 97).fill(2510.0);
        ca.subvec(92, 97).fill(10100.0);
        channel("Sr88")->setData(sr);
        channel("Ca43")->setData(ca);
        Session().data()->calculateTotalBeam();
        // The last baseline selection lies over the points that have just become RM_B. It gives
        // way to two short ones on either side, or the material's counts would be fitted as
        // baseline and subtracted from the samples.
        h.baselines->removeSelection(h.baselines->selections().last());
        addSelection(h.baselines, {"B4a", 90, 91});
        addSelection(h.baselines, {"B4b", 98, 99});
        const auto rmB = Session().data()->createSelectionGroup("RM_B", SelectionGroup::sgReferenceMaterial);
        setInternalStandard(addSelection(rmB, {"RMB1", 92, 97}), "Ca43", 10.0, "wtpc");
        // A standard set on the channel itself would settle the matter. It is removed so that the
        // choice is left to the default and the exception.
        channel("Sr88")->setProperty("External standard", QVariant());

        DataReductionScheme* s = classic({{"DefaultRefMat", QString::fromLatin1(c.defaultRM)}});
        s->setSetting("exceptions", QVariantMap{{"Sr88", "RM_B"}});
        const RunRecord run = runScheme(s);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        EXPECT_EQ(channel("Sr88_ppm")->property("Reference Material").toString(), QString::fromLatin1(c.used));
        expectRelative(resultOf(h.sample, "Sr88_ppm").value(), c.sr);
    }
}

TEST_F(TraceClassicTest, ChannelsThatCannotBeCalibratedAreSkippedAndTheOthersGoOn)
{
    // change prepares the session for one case, type is the log level of the expected report, and
    // that level also decides whether the run counts as successful.
    struct Case {
        const char* what;
        std::function<void(HandSession&)> change;
        LogEntry::LogEntryType type;
        const char* report;
        bool fullQuant;
    };
    const Case cases[] = {
        {"no-data group",
         [](HandSession&) {
             addMaterial("RM_B", {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 100.0, 2.0, Result::ppm}});
             const auto g = Session().data()->createSelectionGroup("RM_B", SelectionGroup::sgReferenceMaterial);
             // RM_B is laid over the same points as the first RM_A selection. Its counts are
             // sound, so what stops the calibration is the spline type or the material's list of
             // elements and not the signal.
             addSelection(g, kRM[0]);
             g->setSplineType(Interpolator::NoData);
             channel("Sr88")->setProperty("External standard", "RM_B");
         },
         LogEntry::Error,
         "The reference group RM_B was supposed to be used for calibration of the channel Sr88 but its spline type was "
         "\"No Data\". This channel has been skipped.",
         true},
        {"material without the internal standard's element",
         [](HandSession&) {
             addMaterial("RM_B", {{"Sr", 100.0, 2.0, Result::ppm}});
             const auto g = Session().data()->createSelectionGroup("RM_B", SelectionGroup::sgReferenceMaterial);
             addSelection(g, kRM[0]);
             channel("Sr88")->setProperty("External standard", "RM_B");
         },
         LogEntry::Warning, "There was an error in getting the concentration of the IS (Ca) from the Ref Mat RM_B", true},
        {"semi-quantification without the element",
         [](HandSession&) {
             addMaterial("RM_B", {{"Ca", 10.0, 0.1, Result::wtpc}});
             const auto g = Session().data()->createSelectionGroup("RM_B", SelectionGroup::sgReferenceMaterial);
             addSelection(g, kRM[0]);
             channel("Sr88")->setProperty("External standard", "RM_B");
         },
         LogEntry::Warning,
         "There was an error in getting the concentration of the element of interest (Sr) from the Ref Mat RM_B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        HandSession h = buildHandSession();
        // A second strontium channel on RM_A that must still be quantified.
        addInput("Sr86", fixtureTime(), countsOf({9, 11, 5010, 2010}), "Sr", "86")->setProperty("External standard", "RM_A");
        c.change(h);
        const RunRecord run = runScheme(classic({{"Full-Quant", c.fullQuant}}));
        // A run that logged an error has failed, although it went on with the other channels.
        EXPECT_EQ(run.success, c.type != LogEntry::Error) << run.errors().join('\n').toStdString();
        EXPECT_EQ(run.logOf(c.type).count(QString::fromUtf8(c.report)), 1) << run.logOf(c.type).join('\n').toStdString();
        EXPECT_FALSE(hasChannel("Sr88_ppm"));
        // The skipped channel must not take its neighbour along, whether it was skipped with an
        // error or with a warning.
        expectBlock("Sr86_ppm", kSample, c.fullQuant ? 10.0 : 40.0);
    }
}

// A channel without an external standard is left out in silence: the run succeeds, and not even a
// warning is logged.
TEST_F(TraceClassicTest, SemiQuantificationPassesOverChannelsWithoutAStandard)
{
    buildHandSession();
    channel("Sr88")->setProperty("External standard", QVariant());
    const RunRecord run = runScheme(classic({{"Full-Quant", false}}));
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    EXPECT_FALSE(hasChannel("Sr88_ppm"));
    EXPECT_TRUE(hasChannel("Ca43_ppm"));
    EXPECT_TRUE(run.warnings().isEmpty()) << run.warnings().join('\n').toStdString();
}

TEST_F(TraceClassicTest, DetectionLimitSwitchesChangeNothingInTheRun)
{
    buildHandSession();
    DataReductionScheme* s = classic();
    ASSERT_TRUE(runScheme(s).success);
    const QStringList before = Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes);
    // A copy and not a reference, because the second run may write into the channel or replace it,
    // and the comparison would then hold the new values against themselves.
    const OstrelArray values = *channel("Sr88_ppm")->data();
    for (const char* key : {"Longerich", "Howell", "Pettke"}) s->setSetting(key, true);
    ASSERT_TRUE(runScheme(s).success);
    // The lists are compared with their order, so an extra channel, a missing one or a changed
    // sequence would be noticed.
    EXPECT_EQ(Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes), before);
    const OstrelArray& again = *channel("Sr88_ppm")->data();
    ASSERT_EQ(again.n_elem, values.n_elem);
    // Outside the selections the values are NaN and NaN is not equal to itself, so two NaN at the
    // same point are accepted as unchanged. The other points must agree exactly, without a
    // tolerance.
    for (arma::uword i = 0; i < values.n_elem; ++i)
        EXPECT_TRUE(again[i] == values[i] || (std::isnan(again[i]) && std::isnan(values[i]))) << i;
}

TEST_F(TraceClassicTest, WeightPercentConcernsOnlyTheSchemesOwnOutputs)
{
    QSettings().setValue("ConvertPPMtoWtPCOutputChannels", true);
    // The outputs in the session must survive the start of the run, or the foreign channel would
    // be gone before the conversion could pass it over.
    QSettings().setValue("DRS/ClearBeforeCrunch", false);
    HandSession h = buildHandSession();
    // In name ending, element and reference material this channel looks like one of the scheme's
    // own. What tells it apart is the "DRS" property, so it would be converted if the scheme went
    // by the name alone.
    auto foreign = QSharedPointer<TimeSeriesData>::create("Ca43_other_ppm", TimeSeriesData::tsOutput,
                                                          Session().data()->indexTime(),
                                                          QSharedPointer<OstrelArray>::create(kPoints, arma::fill::value(7.0)));
    foreign->setProperty("DRS", "Other scheme");
    foreign->setProperty("Element", "Ca");
    foreign->setProperty("Reference Material", "RM_A");
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, foreign, true);

    const RunRecord run = runScheme(classic({{"Full-Quant", false}}));
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // 200 000 ppm = 20 wt%.
    expectBlock("Ca43_wtpc", kSample, 20.0);
    EXPECT_EQ(channel("Ca43_wtpc")->property("Units").toString(), QStringLiteral("wt%"));
    EXPECT_EQ(resultOf(h.sample, "Ca43_wtpc").units(), Result::wtpc);
    // The setting does not turn each output into weight percent: Sr88 keeps its name and its ppm
    // while Ca43 is converted in the same run.
    expectBlock("Sr88_ppm", kSample, 40.0);
    EXPECT_TRUE(hasChannel("Ca43_other_ppm"));
    // The name alone would not show a channel that was scaled in place, so the value is checked as
    // well; 7 ppm would have become 0.0007.
    EXPECT_EQ((*foreign->data())[0], 7.0);
}

TEST_F(TraceClassicTest, ProgressAndMessagesOfTheStages)
{
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "no mask");
        SetUp();
        buildHandSession();
        // Method and cutoff are given in both rounds, so MaskResults alone decides whether a mask
        // is made. The mask channel is left at its default, Ca43.
        DataReductionScheme* s = classic({{"MaskResults", masked}, {"MaskMethod", "Cutoff"}, {"MaskCutoff", 1000.0}});
        const RunRecord run = runScheme(s);
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        EXPECT_EQ(run.progress.mid(0, 2), (QList<double>{0.0, 5.0}));
        // The step at 10 belongs to the making of the mask and must be missing when there is none,
        // just like its message and its channel.
        EXPECT_EQ(run.progress.contains(10.0), masked);
        EXPECT_EQ(run.messages.contains("Making mask..."), masked);
        EXPECT_EQ(hasChannel("Mask"), masked);
        // The stages are looked up one by one because steps in between, such as those of the
        // single channels, may report progress of their own.
        for (double p : {25.0, 35.0, 50.0, 60.0, 70.0}) EXPECT_TRUE(run.progress.contains(p)) << p;
        EXPECT_EQ(run.progress.last(), 100.0);
        EXPECT_EQ(run.messages.last(), QStringLiteral("Done"));
        for (const char* m : {"Starting...", "Setting up index time...", "Interpolating onto index time and baseline subtracting...",
                              "Creating ratio channels", "Updating reference material splines...",
                              "Making internal standard channels...", "Calculating concentrations...",
                              "Calculating concentrations for Sr88"})
            EXPECT_TRUE(run.messages.contains(m)) << m;
        if (masked) {
            EXPECT_EQ(channel("Mask")->property("DRS").toString(), kName);
            // Baselines are below the cutoff: masked out of the count rates.
            EXPECT_TRUE(std::isnan((*channel("Sr88_CPS")->data())[95]));
        }
    }
}

TEST_F(TraceClassicTest, FailuresEndTheRunWithOneErrorAndOneFinished)
{
    // change may touch the session or the scheme's settings, and error is the bare reason, without
    // the sentence that the scheme puts around it when a started run fails.
    struct Case {
        const char* what;
        std::function<void(HandSession&, DataReductionScheme*)> change;
        QString error;
        // Settings the scheme cannot use are refused before the run starts, in one error of their own.
        bool runStarts = true;
    };
    // An empty index channel is found when the settings are checked, but a name that matches no
    // channel passes that check and fails in the run itself. The two cases therefore expect
    // different errors.
    const Case cases[] = {
        {"index channel empty", [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", ""); },
         "The scheme \"Trace Elements\" cannot run with its settings: the setting \"IndexChannel\" is \"\", which names "
         "no channel.",
         false},
        {"index channel unknown", [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", "Nope"); },
         "Could not get time series data for the specified index channel: Nope"},
        {"mask channel empty",
         [](HandSession&, DataReductionScheme* s) {
             s->setSetting("MaskResults", true);
             s->setSetting("MaskMethod", "Cutoff");
             s->setSetting("MaskChannel", "");
         },
         "Mask channel is empty?"},
        {"no baseline group",
         [](HandSession& h, DataReductionScheme*) { Session().data()->removeSelectionGroup(h.baselines); },
         "Could not find a baseline selection group to use for baseline subtraction."},
        {"no external standard at all",
         [](HandSession&, DataReductionScheme*) {
             // Each input has to lose its standard. With one left the run would go on, since
             // single channels without a standard are passed over.
             for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
                 c->setProperty("External standard", QString(""));
         },
         "No external standards specified. Please set some and run the DRS again."},
        {"internal standard that is no channel",
         [](HandSession& h, DataReductionScheme*) { setInternalStandard(h.sample, "Si29", 5.0, "wtpc"); },
         "[DataManager::timeSeries] no matches for Si29_CPS"},
        {"two names are one name here",
         [](HandSession& h, DataReductionScheme*) { setInternalStandard(h.sample, "Ca43,Sr88", 5.0, "wtpc"); },
         "[DataManager::timeSeries] no matches for Ca43,Sr88_CPS"},
        {"material without group",
         [](HandSession&, DataReductionScheme*) {
             // This case and the next are the two halves of one requirement: a material needs
             // certified values under its name and a selection group of the same name, and the
             // message tells which of the two is lacking.
             addMaterial("RM_C", {{"Sr", 1.0, 0.1, Result::ppm}});
             channel("Sr88")->setProperty("External standard", "RM_C");
         },
         "[DataManager::selectionGroup] requested group 'RM_C' doesn't exist"},
        {"group without material",
         [](HandSession&, DataReductionScheme*) {
             Session().data()->createSelectionGroup("RM_X", SelectionGroup::sgReferenceMaterial);
             channel("Sr88")->setProperty("External standard", "RM_X");
         },
         "[ReferenceMaterialManager::referenceMaterial] RM_X does not exist as a reference material"},
    };
    // Every failure is tried with and without the thread pool, since an error raised in a worker
    // has to reach the log and end the run in the same way as one raised directly.
    for (const bool threaded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", thread pool" : ""));
            SetUp();
            QSettings().setValue("Multithreading/DRS", threaded);
            HandSession h = buildHandSession();
            DataReductionScheme* s = classic();
            c.change(h, s);
            const RunRecord run = runScheme(s);
            // Whoever waits for the end of a run relies on these signals, so a failed run must
            // send each of them once: none would leave the caller waiting, two would make it act
            // twice.
            EXPECT_EQ(run.finished, 1);
            EXPECT_EQ(run.drsFinished, 1);
            EXPECT_FALSE(run.success);
            if (!c.runStarts) {
                // A refused run has its own complete sentence as its one error. It never gets the
                // "DRS ended" wording, and the checks on messages and progress below do not apply
                // to it.
                EXPECT_EQ(run.errors(), QStringList{c.error});
                continue;
            }
            EXPECT_EQ(run.errors().filter("DRS ended"),
                      QStringList{QStringLiteral("The %1 DRS ended with the following error message: %2").arg(kName, c.error)});
            EXPECT_TRUE(run.messages.contains(QStringLiteral("Error: ") + c.error)) << run.messages.join('\n').toStdString();
            // Progress goes to 100 after a failure as well, so that a progress display does not
            // stay open.
            EXPECT_EQ(run.progress.last(), 100.0);
        }
}

TEST_F(TraceClassicTest, SameChannelsOnOneOrManyThreads)
{
    QStringList names[2];
    double sr[2] = {0, 0};
    // The loop value serves both as the setting and as the index into the two result arrays, which
    // are compared once both runs are done.
    for (const int threaded : {0, 1}) {
        SetUp();
        QSettings().setValue("Multithreading/DRS", bool(threaded));
        HandSession h = buildHandSession();
        const RunRecord run = runScheme(classic());
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        names[threaded] = Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes);
        sr[threaded] = resultOf(h.sample, "Sr88_ppm").value();
    }
    // The order counts in this comparison: the channels must come in the same sequence however the
    // work was spread over the threads.
    EXPECT_EQ(names[0], names[1]);
    // Exact equality is meant, since the same operations on the same numbers must not depend on
    // the thread that does them. A missing value would fail here too, as NaN does not equal NaN.
    EXPECT_EQ(sr[0], sr[1]);
}
