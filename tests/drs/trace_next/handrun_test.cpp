// Runs of the newer trace-element scheme on the hand-made session: concentrations, yields,
// sensitivities and detection limits worked out on paper, the ways a run fails, and what it leaves.

#include "tracefixture.h"

#include "elements/periodictabledb.h"

using namespace tracetest;

namespace {

// Besides finding the scheme, this name appears in the "DRS" property of its channels and in the
// text of its run errors, which the tests below compare word for word.
const QString kName = QStringLiteral("Trace Elements Next");

// Expected numbers, worked by hand from the fixture (see tracefixture.h):
// semi-quantification: Sr = 2 000 cps × 100 ppm / 5 000 cps = 40; Ca = 20 000 × 100 000 / 10 000 = 200 000.
// Full quantification against Ca43 at 5 wt% in the sample: Sr = 40 × 50 000 / 200 000 = 10, Ca = 50 000.
// Relative yield: (20 000 / 50 000) × (100 000 / 10 000) = 4 in the sample, 1 in the material.
// External sensitivity of Sr88: 5 000 cps / 100 ppm = 50.
// Detection limits of Sr88 in the sample (nearest baseline B4: 10 points alternately 9 and 11, mean
// 10, sample SD sqrt(10/9); 20 sample points; f = 50 × 4 = 200; dwell 0.01 s):
//   Longerich = Howell = sqrt(10/9) × 3 × sqrt(1/20 + 1/10) / 200 = 3 sqrt(1/6) / 200 = 0.0061237243569579
//   Pettke = (sqrt(0.01 × 10 × 20 × (20/10 + 1)) × 3.29 + 2.71) / (0.01 × 20 × 200)
//          = (sqrt(6) × 3.29 + 2.71) / 40 = 0.26922053134391640
constexpr double kLongerich = 0.0061237243569579;
constexpr double kPettke = 0.2692205313439164;

// The tolerance is a fraction of the expected value: for 40 the default allows 4e-8. An expected 0
// would leave no room at all, and a NaN result fails because no comparison with NaN holds.
void expectRelative(double actual, double expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual, expected, std::abs(expected) * tolerance) << "expected " << expected;
}

// The value of a channel at every point of one block.
void expectBlock(const QString& name, const Block& b, double expected)
{
    const OstrelArray& v = *channel(name)->data();
    // Both ends of a block belong to it, so the sample's block from 70 to 89 has 20 points.
    for (int i = b.first; i <= b.last; ++i) {
        // NaN needs a branch of its own, since it is not near anything, itself included. An
        // expected 0 gives a tolerance of 0, so points outside the selections must be exactly 0.
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(v[i])) << name.toStdString() << " point " << i << " is " << v[i];
        else
            EXPECT_NEAR(v[i], expected, std::abs(expected) * 1e-9) << name.toStdString() << " point " << i;
    }
}

} // namespace

class TraceNextRunTest : public SchemeTest
{
protected:
    // Makes a scheme and applies the given settings one key at a time, in the key order of the
    // map; a key that is not given keeps its default, such as ratios on and "Preserve" off.
    DataReductionScheme* next(const QVariantMap& settings = {})
    {
        DataReductionScheme* s = scheme(kName);
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) s->setSetting(it.key(), it.value());
        return s;
    }
};

TEST_F(TraceNextRunTest, ConcentrationsOfEveryModeAndInternalStandardUnit)
{
    // 5 wt% Ca as CaO: the oxide factor from the shipped element data.
    const double caO = 5.0 * PeriodicTable().oxideFactor("Ca");
    struct Case {
        const char* what;
        bool fullQuant;
        bool useRatios;
        QVariant value;
        const char* units;
        double sr;
        double ca;
    };
    // The first six rows state one amount in three units, 5 wt% = 50 000 ppm = the CaO value, with
    // and without ratios, and so must give the same two numbers. The last row ignores the internal
    // standard: Sr stays at 40 and Ca at 200 000, four times the full result.
    const Case cases[] = {
        {"ratios, wtpc", true, true, 5.0, "wtpc", 10.0, 50000.0},
        {"ratios, ppm", true, true, 50000.0, "ppm", 10.0, 50000.0},
        {"ratios, oxide", true, true, caO, "wtpc_oxide", 10.0, 50000.0},
        {"no ratios, wtpc", true, false, 5.0, "wtpc", 10.0, 50000.0},
        {"no ratios, ppm", true, false, 50000.0, "ppm", 10.0, 50000.0},
        {"no ratios, oxide", true, false, caO, "wtpc_oxide", 10.0, 50000.0},
        {"semi-quantification", false, true, 5.0, "wtpc", 40.0, 200000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        HandSession h = buildHandSession();
        // Only the sample's standard is rewritten; the material's selections keep the one from the
        // fixture. This has to happen before the run, which reads the properties of the
        // selections.
        setInternalStandard(h.sample, "Ca43", c.value, c.units);
        DataReductionScheme* s = next({{"Full-Quant", c.fullQuant}, {"UseRatios", c.useRatios}});
        const RunRecord run = runScheme(s);
        // A run that did not end has no results to read, so the case stops here instead of failing
        // in each of the lookups below.
        ASSERT_EQ(run.finished, 1);
        EXPECT_EQ(run.drsFinished, 1);
        EXPECT_TRUE(run.success);
        EXPECT_TRUE(run.errors().isEmpty()) << run.errors().join('\n').toStdString();

        expectRelative(resultOf(h.sample, "Sr88_ppm").value(), c.sr);
        expectRelative(resultOf(h.sample, "Ca43_ppm").value(), c.ca);
        // The result above sums up the whole selection and could hide errors that cancel out; this
        // asks for the right value at each of its points.
        expectBlock("Sr88_ppm", kSample, c.sr);
        // The material against itself gives its own values.
        for (const auto& rm : h.rmSelections) {
            expectRelative(resultOf(rm, "Sr88_ppm").value(), 100.0);
            expectRelative(resultOf(rm, "Ca43_ppm").value(), 100000.0);
        }
        // The total beam is among the input channels, yet it gets no concentration channel.
        EXPECT_FALSE(hasChannel("TotalBeam_ppm"));
        const auto sr = channel("Sr88_ppm");
        EXPECT_EQ(sr->type(), TimeSeriesData::tsOutput);
        EXPECT_EQ(sr->property("DRSType").toString(), QStringLiteral("Concentration"));
        EXPECT_EQ(sr->property("DRS").toString(), kName);
        EXPECT_EQ(sr->property("Calculated from").toString(), QStringLiteral("Sr88"));
        EXPECT_EQ(sr->property("Element").toString(), QStringLiteral("Sr"));
        EXPECT_EQ(sr->property("Mass").toString(), QStringLiteral("88"));
        EXPECT_EQ(sr->property("Reference Material").toString(), QStringLiteral("RM_A"));
        EXPECT_EQ(sr->property("Units").toString(), QString::fromUtf8("\u00B5g.g-1"));
        EXPECT_EQ(sr->property("AssociatedInputChannel").toString(), QStringLiteral("Sr88"));
        EXPECT_EQ(sr->property("Reference Material uncertainty"), QVariant(0.0));
        EXPECT_EQ(sr->time(), Session().data()->indexTime());
        EXPECT_EQ(resultOf(h.sample, "Sr88_ppm").units(), Result::ppm);

        // Full quantification fills its channels selection by selection, which is why the baseline
        // blocks hold exact zeros. Semi-quantification needs no yield, so the channel for it must
        // not appear.
        if (c.fullQuant) {
            // Points in no selection stay 0; baselines are in none.
            expectBlock("Sr88_ppm", kBaselines[0], 0.0);
            expectBlock("Sr88_ppm", kBaselines[3], 0.0);
        } else {
            EXPECT_FALSE(hasChannel("RelativeYield"));
        }
        // The ratio channels are working steps. With "Preserve" left at its default they are gone
        // once the run has ended, and in the cases without ratios they have no use.
        EXPECT_FALSE(hasChannel("Sr88/Ca43"));
    }
}

TEST_F(TraceNextRunTest, YieldSensitivityAndDetectionLimitsOfTheSample)
{
    HandSession h = buildHandSession();
    const RunRecord run = runScheme(next());
    ASSERT_EQ(run.finished, 1);
    ASSERT_TRUE(run.success);

    // The yield is checked point by point because it is a channel, while the sensitivity is one
    // number kept as a property of the selection, under a name that ends in the channel's.
    const OstrelArray& yield = *channel("RelativeYield")->data();
    for (int i = kSample.first; i <= kSample.last; ++i) expectRelative(yield[i], 4.0);
    for (int i = kRM[0].first; i <= kRM[0].last; ++i) expectRelative(yield[i], 1.0);
    expectRelative(h.sample->property("External Sensitivity Sr88").toDouble(), 50.0);

    // The limits divide by sensitivity times yield, 50 × 4 = 200, so a wrong value in either of
    // the two checked above shows here as well. Longerich and Howell share one number because
    // their formulas agree for this data.
    const Result sr = resultOf(h.sample, "Sr88_ppm");
    expectRelative(sr.LOD_Longerich(), kLongerich, 1e-9);
    expectRelative(sr.LOD_Howell(), kLongerich, 1e-9);
    expectRelative(sr.LOD_Pettke(), kPettke, 1e-9);
    // The method is cited once it has a published reference; until then no blank line is added.
    const QString reference = SessionManager::references.value(SessionManager::TraceElements);
    EXPECT_EQ(Session().thingsToCite().contains(reference), !reference.trimmed().isEmpty());
    EXPECT_FALSE(Session().thingsToCite().contains(QString()));
    EXPECT_TRUE(run.logOf(LogEntry::Info).contains(QStringLiteral("Trace Elements DRS finished.")));
    EXPECT_EQ(run.messages.last(), QStringLiteral("Done"));
}

TEST_F(TraceNextRunTest, ManyChannelsAreQuantifiedInTheirOrderAndAFailureStopsAtItsChannel)
{
    // Twelve more strontium channels (more than the channels worked at once): "Sr<k>" with 10 counts
    // of baseline, 5 010 on the material and 1 010 + 100 k on the sample. With ratios, against Ca43:
    // C = Ix V f Cx / (Cw S I) = (1 000 + 100 k) × 5 × 10^4 × 0.01 / (10 × (5 000 / 10 000) × 20 000)
    //   = 25 (1 000 + 100 k) / 5 000 = 5 + 0.5 k.
    // Without ratios: C = SQx V / (SQw g) = (20 + 2 k) × 5 / (200 000 × 10^-4) = 5 + 0.5 k, with the
    // semi-quantified (1 000 + 100 k) × 100 ppm / 5 000 = 20 + 2 k and Ca 20 000 × 10^5 / 10^4.
    constexpr int kExtra = 12;
    // Each case is one full run with fourteen analytes. The cases with a failure ask for the same
    // outcome as work done strictly one channel after another, even when channels are worked side
    // by side.
    struct Case {
        const char* what;
        bool fullQuant;
        bool useRatios;
        int failAt; // the extra channel whose standard has no selection group; -1 for none
    };
    // With failAt 3 the failing channel is Sr103, the sixth in order after Ca43, Sr88 and Sr100 to
    // Sr102; with 10 it is Sr110, the thirteenth. One failure falls early and one late in the
    // list.
    const Case cases[] = {{"ratios, every channel", true, true, -1},
                          {"ratios, the fourth fails", true, true, 3},
                          {"ratios, the eleventh fails", true, true, 10},
                          {"no ratios, every channel", true, false, -1},
                          {"no ratios, the fourth fails", true, false, 3},
                          {"semi-quantified, every channel", false, true, -1},
                          {"semi-quantified, the fourth fails", false, true, 3},
                          {"semi-quantified, the eleventh fails", false, true, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        HandSession h = buildHandSession();
        const OstrelArray t = fixtureTime();
        // Holds the names in the order in which the channels join the session. The checks below
        // compare against it as a list, so both the set of outputs and their order count.
        QStringList names{QStringLiteral("Ca43"), QStringLiteral("Sr88")};
        for (int k = 0; k < kExtra; ++k) {
            const QString name = QStringLiteral("Sr%1").arg(100 + k);
            // For k = 3 the sample has 1 310 counts, 1 300 after the baseline, which gives 5 + 1.5
            // = 6.5 ppm with full quantification and 20 + 6 = 26 ppm without.
            addInput(name, t, countsOf({10, 10, 5010, 1010.0 + 100.0 * k}), "Sr", QString::number(100 + k))
                ->setProperty("External standard", k == c.failAt ? QStringLiteral("RM_C") : QStringLiteral("RM_A"));
            names << name;
        }
        // RM_C exists as a material and holds Sr, but no selection group has its name. That leaves
        // the missing group as the one cause of the failure, and its message is the one expected
        // below.
        addMaterial("RM_C", {{"Sr", 1.0, 0.1, Result::ppm}});
        // New inputs have been added since the hand session was built, so the total beam is summed
        // again; pending events are then handled before the run begins.
        Session().data()->calculateTotalBeam();
        ostreltest::processEvents();

        const RunRecord run = runScheme(next({{"Full-Quant", c.fullQuant}, {"UseRatios", c.useRatios}}));
        ASSERT_EQ(run.finished, 1);
        QStringList made;
        for (const QString& name : Session().data()->channelList(TimeSeriesData::tsOutput))
            if (name.endsWith(QLatin1String("_ppm"))) made << name;
        // Success is asserted first, with the logged errors as the message, because the values and
        // the progress checked further down exist in full only after a complete run.
        if (c.failAt < 0) {
            ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
            QStringList expected;
            for (const QString& name : names) expected << name + QStringLiteral("_ppm");
            EXPECT_EQ(made, expected);
            // One progress value per channel after the baseline subtraction (which ends at 25).
            const float span = c.fullQuant ? 50.0f : 75.0f;
            // The last fifteen values are one per channel and the closing one, which is left out
            // here. For k = 1 full quantification gives 50 / 14 + 25, about 28.57. The sum is done
            // in float and widened afterwards because the rounding of a float is far coarser than
            // what EXPECT_DOUBLE_EQ allows.
            const QList<double> tail = run.progress.mid(run.progress.size() - 15, 14);
            for (int k = 0; k < 14; ++k) EXPECT_DOUBLE_EQ(tail.value(k), double(float(k) * span / 14.0f + 25.0f));
        } else {
            EXPECT_FALSE(run.success);
            EXPECT_EQ(run.errors(), QStringList{QStringLiteral("The %1 DRS ended with the following error message: "
                                                               "[DataManager::selectionGroup] requested group 'RM_C' "
                                                               "doesn't exist")
                                                    .arg(kName)});
            // The channels before the failing one are done; none after it was started.
            QStringList expected;
            // Two channels of the hand session and failAt extra ones come before the failing one:
            // for failAt = 3 that makes five outputs, the last of them Sr102_ppm.
            for (int k = 0; k < 2 + c.failAt; ++k) expected << names.at(k) + QStringLiteral("_ppm");
            EXPECT_EQ(made, expected);
            // Starts one past the failing channel, whose own ratio is left unchecked. A ratio
            // channel found for a later one would show that work on it had begun and was not taken
            // back.
            for (int k = 2 + c.failAt + 1; k < names.size(); ++k)
                EXPECT_FALSE(hasChannel(names.at(k) + QStringLiteral("/Ca43"))) << names.at(k).toStdString();
        }
        // After a failure the loop ends before the failing channel: the outputs made until then
        // must hold finished values, not just exist.
        for (int k = 0; k < kExtra && (c.failAt < 0 || k < c.failAt); ++k)
            expectBlock(QStringLiteral("Sr%1_ppm").arg(100 + k), kSample, c.fullQuant ? 5.0 + 0.5 * k : 20.0 + 2.0 * k);
        if (c.failAt < 0) {
            expectBlock("Sr88_ppm", kSample, c.fullQuant ? 10.0 : 40.0);
            for (const QString& name : names) EXPECT_FALSE(hasChannel(name + QStringLiteral("/Ca43")));
        }
    }
}

TEST_F(TraceNextRunTest, SensitivitiesOfEarlierRunsAreRemovedFromEverySelection)
{
    // Values an earlier run left for a channel that is gone now; the scheme's own are written anew.
    HandSession h = buildHandSession();
    // Material, sample and baseline are all represented, since the clean-up has to reach
    // selections that the run itself does not quantify.
    const QList<QSharedPointer<Selection>> selections =
        h.rmSelections + QList<QSharedPointer<Selection>>{h.sample, h.baselines->selections().first()};
    for (const auto& s : selections) {
        // Two prefixes are cleaned, each followed by a channel name. The bare word "Sensitivity"
        // names no channel and must keep its 3.0.
        s->setProperty("External Sensitivity Gone", 1.0);
        s->setProperty("Sensitivity Gone", 2.0);
        s->setProperty("Sensitivity", 3.0); // nothing after the word: no sensitivity of a channel
    }
    const RunRecord run = runScheme(next());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    for (const auto& s : selections) {
        SCOPED_TRACE(s->name().toStdString());
        EXPECT_FALSE(s->property("External Sensitivity Gone").isValid());
        EXPECT_FALSE(s->property("Sensitivity Gone").isValid());
        EXPECT_EQ(s->property("Sensitivity"), QVariant(3.0));
    }
    // The fresh sensitivity is present after the run, so the old ones must be removed before the
    // new ones are written; the other order would delete this one too.
    expectRelative(h.sample->property("External Sensitivity Sr88").toDouble(), 50.0);
}

TEST_F(TraceNextRunTest, AnalyteRecordedOnALongerTimeBaseReadsTheIndexChannelsPoints)
{
    // Sr88 starts 30 s before the index channel: its own points inside a selection are 30 further on
    // than the index channel's, which the count rates (on the index time) are indexed by.
    SetUp();
    DataManager* data = Session().data();
    const OstrelArray t = fixtureTime();
    addInput("Ca43", t, countsOf({100, 100, 10100, 20100}), "Ca", "43")->setProperty("External standard", "RM_A");
    // One second between points, kPoints + 30 of them. Point i of the index channel is therefore
    // point i + 30 here: the sample's block 70 to 89 covers this channel's own points 100 to 119.
    const OstrelArray early = kT0 - 30.0 + arma::regspace<OstrelArray>(0, kPoints + 29);
    OstrelArray sr(kPoints + 30);
    // The extra 30 points carry plain baseline counts and the rest repeats the usual pattern, so
    // at any shared time the channel reads the same as in the hand session.
    sr.head(30).fill(10.0);
    sr.tail(kPoints) = countsOf({9, 11, 5010, 2010});
    addInput("Sr88", early, sr, "Sr", "88")->setProperty("External standard", "RM_A");
    data->calculateTotalBeam();
    HandSession h;
    addMaterial("RM_A", {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 100.0, 2.0, Result::ppm}});
    h.baselines = data->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    for (const Block& b : kBaselines) addSelection(h.baselines, b);
    h.rm = data->createSelectionGroup("RM_A", SelectionGroup::sgReferenceMaterial);
    for (const Block& b : kRM) setInternalStandard(addSelection(h.rm, b), "Ca43", 10.0, "wtpc");
    h.samples = data->createSelectionGroup("Sample", SelectionGroup::sgSample);
    h.sample = addSelection(h.samples, kSample);
    setInternalStandard(h.sample, "Ca43", 5.0, "wtpc");

    // The index channel is set by name to the shorter channel, so that the two time bases really
    // differ. The results expected are the usual 10 and 100 ppm: the early start must change
    // nothing.
    const RunRecord run = runScheme(next({{"IndexChannel", "Ca43"}}));
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    expectBlock("Sr88_ppm", kSample, 10.0);
    expectBlock("Sr88_ppm", kRM[1], 100.0);
}

TEST_F(TraceNextRunTest, UnquantifiableSelectionsHaveNoValueAndAreReportedOnce)
{
    // The warning says what makes the standard unusable (empty: none is given).
    struct Case {
        const char* what;
        QVariant element;
        QVariant value;
        QVariant units;
        const char* warning;
        double sr;
    };
    // The warnings show how a value is quoted. Text that is no number stands in quotation marks.
    // Numeric text keeps its own spelling, "1.5e6", while a true number is formatted, so 2e9 reads
    // 2e+09. The limit named follows the units: 150 is too much in wt%, where the whole sample is
    // 100.
    const Case cases[] = {
        {"nothing set", QVariant(), QVariant(), QVariant(), "has no internal standard", kNaN},
        {"value not a number", "Ca43", "abc", "wtpc",
         "has the internal standard value \"abc\", which is not a number, and no concentrations", kNaN},
        {"value zero", "Ca43", 0.0, "wtpc", "has the internal standard value 0, which cannot be used, and no concentrations",
         kNaN},
        {"value too large to read", "Ca43", "1e400", "wtpc",
         "has the internal standard value \"1e400\", which is not a number, and no concentrations", kNaN},
        {"value infinite", "Ca43", std::numeric_limits<double>::infinity(), "wtpc",
         "has the internal standard value inf, which cannot be used, and no concentrations", kNaN},
        {"no value", "Ca43", QVariant(), "wtpc", "has the internal standard Ca43 but no value, and no concentrations", kNaN},
        {"units no units key", "Ca43", 5.0, "PPM",
         "has the internal standard units \"PPM\", which are not known, and no concentrations", kNaN},
        {"units unknown", "Ca43", 5.0, "unknown",
         "has the internal standard units \"unknown\", which are not known, and no concentrations", kNaN},
        {"no units", "Ca43", 5.0, QVariant(), "has an internal standard value without units, and no concentrations", kNaN},
        {"no element", QVariant(), 5.0, "wtpc",
         "has an internal standard value but no internal standard element, and no concentrations", kNaN},
        {"element a lone comma", ",", 5.0, "wtpc",
         "has an internal standard value but no internal standard element, and no concentrations", kNaN},
        // A number, but no concentration can be negative: it would make every one of them negative.
        {"value negative", "Ca43", -5.0, "wtpc",
         "has the internal standard value -5, which is below zero, and no concentrations", kNaN},
        {"value negative as text", "Ca43", "-40", "ppm",
         "has the internal standard value -40, which is below zero, and no concentrations", kNaN},
        // Nor more than a whole sample: 100 wt %, 10^6 ppm, 10^9 ppb.
        {"value above a whole sample", "Ca43", 150.0, "wtpc",
         "has the internal standard value 150, which is more than a whole sample (100 wt %), and no concentrations", kNaN},
        {"value above a whole sample in ppm", "Ca43", "1.5e6", "ppm",
         "has the internal standard value 1.5e6, which is more than a whole sample (1000000 ppm), and no concentrations",
         kNaN},
        {"value above a whole sample in ppb", "Ca43", 2e9, "ppb",
         "has the internal standard value 2e+09, which is more than a whole sample (1000000000 ppb), and no concentrations",
         kNaN},
        {"value huge", "Ca43", "1e300", "wtpc",
         "has the internal standard value 1e300, which is more than a whole sample (100 wt %), and no concentrations", kNaN},
        // true or false is no amount, though it converts to 1 or 0.
        {"value a yes/no value", "Ca43", true, "wtpc",
         "has the internal standard value \"true\", which is not a number, and no concentrations", kNaN},
    };
    // With and without ratios the internal standard enters the calculation in different ways, so
    // each unusable standard is tried in both and must give the same warning and the same gaps.
    for (const bool useRatios : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (useRatios ? ", ratios" : ", no ratios"));
            SetUp();
            HandSession h = buildHandSession();
            setInternalStandard(h.sample, c.element, c.value, c.units);
            // Setting an invalid value is not taken as removing the property. Each one without a
            // valid value is removed outright, so that "nothing set" means a selection on which
            // the property is missing.
            for (const char* p : {"Internal element", "Internal value", "Internal units"})
                if (!h.sample->property(p).isValid()) h.sample->removeProperty(p);
            const RunRecord run = runScheme(next({{"UseRatios", useRatios}}));
            ASSERT_EQ(run.finished, 1);
            // An unusable standard costs the selection its values but does not fail the run; the
            // warning is how the user learns of it.
            EXPECT_TRUE(run.success) << run.errors().join('\n').toStdString();
            // The one warning about the sample says what is wrong with its standard.
            const QStringList aboutSample = run.warnings().filter(QStringLiteral(": S1"));
            // An empty text in the table means that no warning about the sample is expected.
            // Otherwise the whole list is compared, so a second warning for the same selection
            // fails the case.
            if (*c.warning)
                EXPECT_EQ(aboutSample, QStringList{QStringLiteral("1 selection of Sample %1: S1").arg(QString::fromUtf8(c.warning))});
            else
                EXPECT_TRUE(aboutSample.isEmpty()) << aboutSample.join('\n').toStdString();
            // Sr88 and Ca43 both lose their values in the sample: the element used as the standard
            // is no more known than the others once its amount cannot be used.
            expectBlock("Sr88_ppm", kSample, c.sr);
            expectBlock("Ca43_ppm", kSample, std::isnan(c.sr) ? kNaN : -50000.0);
            // The material's selections and the points outside selections are untouched.
            expectBlock("Sr88_ppm", kRM[0], 100.0);
            // Zero here and NaN in the sample keep two states apart: a point that belongs to no
            // selection, and a selection that could not be quantified.
            expectBlock("Sr88_ppm", kBaselines[3], 0.0);
        }
}

TEST_F(TraceNextRunTest, SelectionsWithoutAnInternalStandardAreNamedInOneWarningPerGroup)
{
    // Sample selections without an internal standard in two groups: one warning for each group,
    // however many selections it has (three named, the count of the rest).
    // The sample's points 70 to 89 cut into five selections of three points and one of four.
    HandSession h = buildHandSession();
    // The fixture's own sample selection, which has a usable standard, has to go first; the new
    // ones are given no standard and cover parts of the same points.
    h.samples->clearSelections();
    const Block parts[] = {{"S1", 70, 72}, {"S2", 73, 75}, {"S3", 76, 78}, {"S4", 79, 81}, {"S5", 82, 84}};
    for (const Block& b : parts) addSelection(h.samples, b);
    const auto other = Session().data()->createSelectionGroup(QStringLiteral("Other"), SelectionGroup::sgSample);
    addSelection(other, {"T1", 86, 89});
    ostreltest::processEvents();
    const RunRecord run = runScheme(next());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // The number of warnings is checked apart from their texts, so a warning for each selection
    // would fail here. Of five selections S1 to S3 are named and two counted; the single T1 takes
    // the singular "has".
    EXPECT_EQ(run.warnings().filter("internal standard").size(), 2) << run.warnings().join('\n').toStdString();
    EXPECT_EQ(run.warnings().count(QStringLiteral("5 selections of Sample have no internal standard: S1, S2, S3 (and 2 more)")), 1)
        << run.warnings().join('\n').toStdString();
    EXPECT_EQ(run.warnings().count(QStringLiteral("1 selection of Other has no internal standard: T1")), 1)
        << run.warnings().join('\n').toStdString();
}

TEST_F(TraceNextRunTest, AMaterialWithoutTheElementLeavesItsChannelWithoutValues)
{
    // Ratios are off in both rounds, so the mode alone decides what Sr becomes: its own
    // calibration gives 40 ppm, while full quantification also needs the Ca value that the
    // material lacks.
    for (const bool fullQuant : {false, true}) {
        SCOPED_TRACE(fullQuant ? "full quantification without ratios" : "semi-quantification");
        SetUp();
        HandSession h = buildHandSession();
        // The material is replaced under the same name. Its selection group and the channels'
        // standards still point to it, and the missing Ca entry is all that differs.
        Session().RMs()->removeReferenceMaterial("RM_A");
        addMaterial("RM_A", {{"Sr", 100.0, 2.0, Result::ppm}});
        ostreltest::processEvents();
        const RunRecord run = runScheme(next({{"Full-Quant", fullQuant}, {"UseRatios", false}}));
        ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        // The message must come once per run, although Ca is needed both for its own channel and,
        // in the full mode, for scaling the others.
        EXPECT_EQ(run.warnings().count(QStringLiteral("Reference material (RM_A) does not contain information for Ca.")), 1)
            << run.warnings().join('\n').toStdString();
        expectBlock("Ca43_ppm", kSample, kNaN);
        // Without ratios the internal standard's values divide every channel: none is known either.
        expectBlock("Sr88_ppm", kSample, fullQuant ? kNaN : 40.0);
    }
}

TEST_F(TraceNextRunTest, OverlappingSelectionsKeepTheLaterOneWithOneWarning)
{
    // Points 85 to 89 lie in three selections and 80 to 84 in two. Where they overlap, the
    // selection added later decides: 40 × 100 000 / 200 000 = 20 ppm, while 70 to 79 keep the 10
    // ppm of S1.
    HandSession h = buildHandSession();
    // S2 covers the second half of S1 and says the sample holds twice as much Ca: Sr there is 20.
    const auto s2 = addSelection(h.samples, {"S2", 80, 89});
    setInternalStandard(s2, "Ca43", 10.0, "wtpc");
    const auto s3 = addSelection(h.samples, {"S3", 85, 89});
    setInternalStandard(s3, "Ca43", 10.0, "wtpc");
    const RunRecord run = runScheme(next());
    ASSERT_TRUE(run.success);
    expectBlock("Sr88_ppm", {"first half", 70, 79}, 10.0);
    expectBlock("Sr88_ppm", {"second half", 80, 89}, 20.0);
    // S2 overlaps S1 and S3 overlaps both, three pairs in all, and still one warning is expected.
    EXPECT_EQ(run.warnings().filter("overlapping").size(), 1) << run.warnings().join('\n').toStdString();
}

TEST_F(TraceNextRunTest, LinkedComponentsAreQuantifiedAndTheirLinkIsNot)
{
    // The sample's two halves, linked: the link spans both, yet only the halves carry values.
    HandSession h = buildHandSession();
    // The original selection covers both halves and would overlap them, so it is taken out before
    // they are added.
    h.samples->removeSelection(h.sample);
    const auto s2 = addSelection(h.samples, {"S2", 70, 79});
    setInternalStandard(s2, "Ca43", 5.0, "wtpc");
    const auto s3 = addSelection(h.samples, {"S3", 80, 89});
    setInternalStandard(s3, "Ca43", 10.0, "wtpc");
    s2->link(s3);
    // These make sure that a link exists and is marked as one. Without it the checks below would
    // pass on two ordinary selections and prove nothing.
    ASSERT_TRUE(s2->linkedSelection());
    ASSERT_TRUE(s2->linkedSelection()->isLinked());
    const RunRecord run = runScheme(next());
    ASSERT_TRUE(run.success);
    // The halves state different amounts of Ca and so get different Sr values. Had the link been
    // quantified as well, it would have written over one or both halves, or brought up the overlap
    // warning.
    expectBlock("Sr88_ppm", {"S2", 70, 79}, 10.0);
    expectBlock("Sr88_ppm", {"S3", 80, 89}, 20.0);
    EXPECT_TRUE(run.warnings().filter("overlapping").isEmpty()) << run.warnings().join('\n').toStdString();
}

TEST_F(TraceNextRunTest, AStandardGivenByTheRunCalibratesItsCountRateToo)
{
    // Sr88 has no standard of its own: the exception gives it RM_B, whose selections are the
    // material's with Sr88 at 2 510 (2 500 cps) and 200 ppm Sr. Semi-quantified: 2 000 × 200 / 2 500 = 160.
    HandSession h = buildHandSession();
    // Cleared so that the run has to choose the standard itself, from the exception or the default
    // material.
    channel("Sr88")->setProperty("External standard", QVariant());
    addMaterial("RM_B", {{"Ca", 10.0, 0.1, Result::wtpc}, {"Sr", 200.0, 2.0, Result::ppm}});
    // A copy of the counts: it is changed at the points of RM_B and handed back with setData()
    // below, so the channel gets its new values in one step.
    OstrelArray sr = *channel("Sr88")->data();
    const auto rmB = Session().data()->createSelectionGroup("RM_B", SelectionGroup::sgReferenceMaterial);
    addSelection(rmB, {"RMB1", 92, 97});
    for (int i = 92; i <= 97; ++i) sr[i] = 2510.0;
    channel("Sr88")->setData(sr);
    // The baseline B4 is now only 90-91 and 98-99: baselines stay at 10 on average.
    h.baselines->removeSelection(h.baselines->selections().last());
    addSelection(h.baselines, {"B4a", 90, 91});
    addSelection(h.baselines, {"B4b", 98, 99});

    // A default is set next to the exception, to show that the exception wins. Calibrated against
    // RM_A, Sr would come out as 2 000 × 100 / 5 000 = 40 and not 160.
    DataReductionScheme* s = next({{"Full-Quant", false}, {"DefaultRefMat", "RM_A"}});
    s->setSetting("exceptions", QVariantMap{{"Sr88", "RM_B"}});
    const RunRecord run = runScheme(s);
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // The chosen standard must be written to the input channel and to its count-rate channel
    // alike, as the concentration is worked out from the count rates and needs the selections of
    // RM_B, not those of another material.
    EXPECT_EQ(channel("Sr88")->property("External standard").toString(), QStringLiteral("RM_B"));
    EXPECT_EQ(channel("Sr88_CPS")->property("External standard").toString(), QStringLiteral("RM_B"));
    EXPECT_EQ(channel("Sr88_ppm")->property("Reference Material").toString(), QStringLiteral("RM_B"));
    expectRelative(resultOf(h.sample, "Sr88_ppm").value(), 160.0);
}

TEST_F(TraceNextRunTest, OnlyTheSchemesOwnChannelsAreChangedAfterTheLoop)
{
    QSettings().setValue("ConvertPPMtoWtPCOutputChannels", true);
    HandSession h = buildHandSession();
    // A concentration of another scheme, against a material that holds Ca in wtpc.
    auto foreign = QSharedPointer<TimeSeriesData>::create("Ca43_other_ppm", TimeSeriesData::tsOutput,
                                                          Session().data()->indexTime(),
                                                          QSharedPointer<OstrelArray>::create(kPoints, arma::fill::value(7.0)));
    // In its properties this channel looks like one of the scheme's own concentrations in all but
    // "DRS". That property is what has to protect it from the steps that follow the channel loop.
    foreign->setProperty("DRSType", "Concentration");
    foreign->setProperty("DRS", "Other scheme");
    foreign->setProperty("Element", "Ca");
    foreign->setProperty("Reference Material", "RM_A");
    foreign->setProperty("Reference Material uncertainty", 0.05);
    foreign->setProperty("Units", QString::fromUtf8("\u00B5g.g-1"));
    Session().data()->registerTimeSeries(TimeSeriesData::tsOutput, foreign, true);
    // Set so that outputs already in the session stay through the run; the test needs the foreign
    // channel to be present when the scheme finishes its own.
    QSettings().setValue("DRS/ClearBeforeCrunch", false);

    const RunRecord run = runScheme(next());
    ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
    // Ca is held in wtpc by the material: its channel is in wt% (hand: 50 000 ppm = 5 wt%).
    EXPECT_FALSE(hasChannel("Ca43_ppm"));
    const auto ca = channel("Ca43_wtpc");
    EXPECT_EQ(ca->property("Units").toString(), QStringLiteral("wt%"));
    expectRelative(resultOf(h.sample, "Ca43_wtpc").value(), 5.0);
    EXPECT_EQ(resultOf(h.sample, "Ca43_wtpc").units(), Result::wtpc);
    expectRelative(resultOf(h.sample, "Sr88_ppm").value(), 10.0);
    EXPECT_EQ(channel("Sr88_ppm")->property("Units").toString(), QString::fromUtf8("\u00B5g.g-1"));

    EXPECT_TRUE(hasChannel("Ca43_other_ppm"));
    // The run sets an uncertainty of 0 on its own channels, so 0.05 shows that this one was left
    // alone. Its data must still read 7.0; a change to wt% would have made it 0.0007.
    EXPECT_EQ(foreign->property("Reference Material uncertainty"), QVariant(0.05));
    EXPECT_EQ((*foreign->data())[0], 7.0);
}

TEST_F(TraceNextRunTest, RatioChannelsStayOnlyWhenPreserved)
{
    for (const bool preserve : {false, true}) {
        SCOPED_TRACE(preserve ? "preserved" : "not preserved");
        SetUp();
        HandSession h = buildHandSession();
        // The two rounds differ in "Preserve" alone. Ca43 is divided by itself too, so the
        // internal standard's own ratio must come and go along with the others.
        const RunRecord run = runScheme(next({{"Preserve", preserve}}));
        ASSERT_TRUE(run.success);
        EXPECT_EQ(hasChannel("Sr88/Ca43"), preserve);
        EXPECT_EQ(hasChannel("Ca43/Ca43"), preserve);
        if (!preserve) continue;
        const auto ratio = channel("Sr88/Ca43");
        EXPECT_EQ(ratio->type(), TimeSeriesData::tsIntermediate);
        EXPECT_EQ(ratio->property("DRSType").toString(), QStringLiteral("Ratio to internal"));
        EXPECT_EQ(ratio->property("Calculated from").toString(), QStringLiteral("Sr88 and Ca43"));
        EXPECT_EQ(ratio->property("Units").toString(), QStringLiteral("None"));
        // Made from the rates after baseline subtraction: 2 000 / 20 000 = 0.1 for Sr88, and Ca43
        // against itself gives 1 at each point.
        expectBlock("Sr88/Ca43", kSample, 0.1);
        expectBlock("Ca43/Ca43", kSample, 1.0);
    }
}

TEST_F(TraceNextRunTest, ProgressRunsByChannelAndReachesOneHundred)
{
    for (const bool fullQuant : {true, false}) {
        SCOPED_TRACE(fullQuant ? "full" : "semi");
        SetUp();
        buildHandSession();
        const RunRecord run = runScheme(next({{"Full-Quant", fullQuant}}));
        ASSERT_TRUE(run.success);
        ASSERT_FALSE(run.progress.isEmpty());
        EXPECT_EQ(run.progress.first(), 0.0);
        // After baseline subtraction (10 to 25): one value per channel, Ca43 then Sr88, then the end.
        const QList<double> tail = run.progress.mid(run.progress.size() - 3);
        // Two channels share the span after 25. Full quantification gives them 50, so the second
        // starts at 25 + 25 = 50 and the last quarter is left for the steps after the loop;
        // semi-quantification gives them 75, hence 62.5. These numbers are exact in binary, so
        // they can be compared without a tolerance.
        const QList<double> expected = fullQuant ? QList<double>{25.0, 50.0, 100.0} : QList<double>{25.0, 62.5, 100.0};
        EXPECT_EQ(tail, expected);
        // Leaves out the opening 0 and the three closing values checked above; what remains must
        // stay within the baseline subtraction's share.
        for (double p : run.progress.mid(1, run.progress.size() - 4)) {
            EXPECT_GE(p, 10.0);
            EXPECT_LE(p, 25.0);
        }
        EXPECT_TRUE(run.messages.contains("Ca43"));
        EXPECT_TRUE(run.messages.contains("Sr88"));
    }
}

TEST_F(TraceNextRunTest, RerunsReplaceTheChannelsOnOneOrManyThreads)
{
    // Kept outside the loop: the round on the calling thread fills them and the round on the
    // thread pool is measured against them.
    QStringList firstNames;
    QList<double> firstValues;
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "thread pool" : "calling thread");
        SetUp();
        QSettings().setValue("Multithreading/DRS", threaded);
        HandSession h = buildHandSession();
        DataReductionScheme* s = next({{"Preserve", true}});
        // The same scheme object runs twice on the same session. A second run that added channels
        // beside the old ones would show in the counts of the names below.
        for (int round = 0; round < 2; ++round) {
            const RunRecord run = runScheme(s);
            ASSERT_EQ(run.finished, 1);
            ASSERT_TRUE(run.success) << run.errors().join('\n').toStdString();
        }
        const QStringList names = Session().data()->channelList(TimeSeriesData::AllTimeSeriesTypes);
        EXPECT_EQ(names.count("Sr88_ppm"), 1);
        EXPECT_EQ(names.count("Sr88/Ca43"), 1);
        const QList<double> values{resultOf(h.sample, "Sr88_ppm").value(), resultOf(h.sample, "Ca43_ppm").value()};
        if (!threaded) {
            firstNames = names;
            firstValues = values;
        } else {
            // Order and values are compared exactly, without a tolerance: the number of threads
            // may change neither the sequence of the channels nor the last digit of a result.
            EXPECT_EQ(names, firstNames);
            EXPECT_EQ(values, firstValues);
            // A QObject belongs to the thread that made it unless it is moved. A channel left with
            // a pool thread would have its queued calls and events waiting on that thread, so it
            // must end up with the application's.
            EXPECT_EQ(channel("Sr88_ppm")->thread(), QCoreApplication::instance()->thread());
        }
    }
}

TEST_F(TraceNextRunTest, FailuresEndTheRunWithOneErrorAndOneFinished)
{
    const QString rmA = QStringLiteral("RM_A");
    // runStarts parts failures met inside the run from refusals before it. The first kind is
    // reported inside the sentence naming the scheme, the second by its bare text.
    struct Case {
        const char* what;
        std::function<void(HandSession&, DataReductionScheme*)> change;
        QString error;
        bool runStarts;
    };
    const Case cases[] = {
        {"no baseline group",
         [](HandSession& h, DataReductionScheme*) { Session().data()->removeSelectionGroup(h.baselines); },
         "Could not find a baseline selection group to use for baseline subtraction.", true},
        {"no standard and no default",
         [](HandSession&, DataReductionScheme*) { channel("Sr88")->setProperty("External standard", ""); },
         "At least 1 channel does not have an external reference material set.", true},
        {"no total beam",
         [](HandSession&, DataReductionScheme* s) {
             // The selection check before a run needs the total beam itself.
             QSettings().setValue("DRS/CheckSelectionsBeforeCrunch", false);
             Session().data()->removeTimeSeries(channel("TotalBeam"));
             s->setSetting("IndexChannel", "Ca43");
         },
         "[DataManager::timeSeries] no matches for TotalBeam", true},
        {"unknown material",
         [](HandSession&, DataReductionScheme*) {
             // The group exists and the material does not; the next case turns this round.
             // Together they show that a standard needs both, and that each gap has its own
             // message.
             Session().data()->createSelectionGroup("RM_X", SelectionGroup::sgReferenceMaterial);
             channel("Sr88")->setProperty("External standard", "RM_X");
         },
         "[ReferenceMaterialManager::referenceMaterial] RM_X does not exist as a reference material", true},
        {"material without group",
         [](HandSession&, DataReductionScheme*) {
             addMaterial("RM_C", {{"Sr", 1.0, 0.1, Result::ppm}});
             channel("Sr88")->setProperty("External standard", "RM_C");
         },
         "[DataManager::selectionGroup] requested group 'RM_C' doesn't exist", true},
        {"internal standard that is no channel",
         [](HandSession& h, DataReductionScheme*) { setInternalStandard(h.sample, "Ca43, Si29", 5.0, "wtpc"); },
         "The internal standard \" Si29\" named by the selections is not an input channel.", true},
        {"internal standard that is no channel, no ratios",
         [](HandSession& h, DataReductionScheme* s) {
             // The entry has no blank before it here, and the message shows none. In the case
             // above the blank after the comma is part of the quoted name, so a list of elements
             // is split at its commas and not trimmed.
             setInternalStandard(h.sample, "Si29", 5.0, "wtpc");
             s->setSetting("UseRatios", false);
         },
         "The internal standard \"Si29\" named by the selections is not an input channel.", true},
        {"empty entry without ratios",
         [](HandSession& h, DataReductionScheme* s) {
             // The two commas enclose an empty name. Looking it up finds nothing, which is why the
             // expected message ends right after "for" and a blank.
             setInternalStandard(h.sample, "Ca43,,Sr88", 5.0, "wtpc");
             s->setSetting("UseRatios", false);
         },
         "[DataManager::timeSeries] no matches for ", true},
        // An empty name names no channel: refused before the run starts.
        {"no index channel",
         [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", ""); },
         "The scheme \"Trace Elements Next\" cannot run with its settings: the setting \"IndexChannel\" is \"\", which "
         "names no channel.",
         false},
        {"settings check: no external standards",
         [](HandSession&, DataReductionScheme*) {
             // All input channels lose their standard, so the check before the run refuses. With
             // Sr88 alone lacking one, as in an earlier case, the check is satisfied and the run
             // itself stops.
             for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsInput))
                 c->setProperty("External standard", QVariant());
         },
         "Settings for data reduction scheme 'Trace Elements Next' are invalid: No external standards set.", false},
        {"settings check: no internal standards",
         [](HandSession& h, DataReductionScheme*) {
             // Element and value stay in place; taking away the units alone is enough for the
             // check to find no complete standard.
             for (const auto& sel : h.rmSelections + QList<QSharedPointer<Selection>>{h.sample})
                 sel->removeProperty("Internal units");
         },
         "Settings for data reduction scheme 'Trace Elements Next' are invalid: No internal standards set (element, "
         "value and units).",
         false},
    };
    // Each failure is tried on the calling thread and on the pool, since an error raised on a
    // worker has to arrive as the same single report.
    for (const bool threaded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (threaded ? ", thread pool" : ""));
            SetUp();
            QSettings().setValue("Multithreading/DRS", threaded);
            HandSession h = buildHandSession();
            DataReductionScheme* s = next();
            c.change(h, s);
            const RunRecord run = runScheme(s);
            // Even a run that was refused must announce its end exactly once, or whoever waits for
            // it would wait for ever or go on twice.
            EXPECT_EQ(run.finished, 1);
            EXPECT_EQ(run.drsFinished, 1);
            EXPECT_FALSE(run.success);
            if (c.runStarts) {
                EXPECT_EQ(run.errors(),
                          QStringList{QStringLiteral("The %1 DRS ended with the following error message: %2").arg(kName, c.error)});
                EXPECT_TRUE(run.messages.contains(QStringLiteral("Error: ") + c.error)) << run.messages.join('\n').toStdString();
                // The progress also closes at 100 after a failure, so that a progress display does
                // not stay half full.
                EXPECT_EQ(run.progress.last(), 100.0);
            } else {
                EXPECT_EQ(run.errors(), QStringList{c.error});
            }
        }
}

TEST_F(TraceNextRunTest, BadInputEndsInAnOutcomeNeverInACrash)
{
    // No outcome is stated for a case, unlike in the test above: it may succeed or fail, but it
    // must end once, and its reports must agree with each other.
    struct Case {
        const char* what;
        std::function<void(HandSession&, DataReductionScheme*)> change;
    };
    const Case cases[] = {
        {"mask cutoff not a number",
         [](HandSession&, DataReductionScheme* s) {
             // The mask is switched on and the method set to the cutoff, as the unreadable value
             // would otherwise not be needed by the run.
             s->setSetting("MaskResults", true);
             s->setSetting("MaskMethod", "Cutoff");
             s->setSetting("MaskCutoff", "abc");
         }},
        {"mask channel unknown",
         [](HandSession&, DataReductionScheme* s) {
             s->setSetting("MaskResults", true);
             s->setSetting("MaskMethod", "Cutoff");
             s->setSetting("MaskChannel", "Nothing");
         }},
        {"exceptions a list", [](HandSession&, DataReductionScheme* s) { s->setSetting("exceptions", QVariantList{1, 2}); }},
        {"exceptions for unknown channels",
         [](HandSession&, DataReductionScheme* s) { s->setSetting("exceptions", QVariantMap{{"Xx1", "RM_A"}}); }},
        {"index channel unknown", [](HandSession&, DataReductionScheme* s) { s->setSetting("IndexChannel", "Nothing"); }},
        {"default material unknown",
         [](HandSession&, DataReductionScheme* s) {
             // While the channel has a standard of its own the default is not needed, so that one
             // is cleared to make the unknown name matter.
             channel("Sr88")->setProperty("External standard", QVariant());
             s->setSetting("DefaultRefMat", "Nope");
         }},
        {"empty material group",
         [](HandSession& h, DataReductionScheme*) {
             for (const auto& sel : h.rm->selections()) h.rm->removeSelection(sel);
         }},
        {"no-data spline", [](HandSession& h, DataReductionScheme*) { h.rm->setSplineType(Interpolator::NoData); }},
        {"zero count rates",
         [](HandSession&, DataReductionScheme*) { channel("Ca43")->setData(OstrelArray(kPoints, arma::fill::zeros)); }},
        {"NaN count rates",
         [](HandSession&, DataReductionScheme*) {
             channel("Sr88")->setData(OstrelArray(kPoints, arma::fill::value(kNaN)));
         }},
        {"an empty channel",
         [](HandSession&, DataReductionScheme*) {
             // A channel without a single point. It gets a standard like the others, so the run
             // does not stop over a missing standard before it comes to the empty data.
             addInput("Mg24", OstrelArray(), OstrelArray(), "Mg", "24")->setProperty("External standard", "RM_A");
         }},
        {"combined internal standard with an empty entry",
         [](HandSession& h, DataReductionScheme*) { setInternalStandard(h.sample, "Ca43,,Sr88", 5.0, "wtpc"); }},
    };
    for (const bool useRatios : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (useRatios ? ", ratios" : ", no ratios"));
            SetUp();
            HandSession h = buildHandSession();
            DataReductionScheme* s = next({{"UseRatios", useRatios}});
            c.change(h, s);
            const RunRecord run = runScheme(s);
            EXPECT_EQ(run.finished, 1);
            // Other parts may log errors of their own (a spline that has no value), which fail the
            // run; the run reports an error that ended it once, and only when it failed.
            const QStringList ends = run.errors().filter("The Trace Elements Next DRS ended");
            // A successful run may not contain the closing error at all, and a failed one may
            // contain it once at most; it can be absent when the failure comes from an error
            // logged elsewhere.
            EXPECT_LE(ends.size(), run.success ? 0 : 1) << run.errors().join('\n').toStdString();
            // Success and an empty error log must go together in both directions: no silent
            // failure, and no success with errors on record.
            EXPECT_EQ(run.success, run.errors().isEmpty()) << run.errors().join('\n').toStdString();
            if (!ends.isEmpty()) {
                // When the run was ended by an error, the user must also see it among the progress
                // messages, where it starts with "Error: ".
                EXPECT_TRUE(std::any_of(run.messages.cbegin(), run.messages.cend(),
                                        [](const QString& m) { return m.startsWith("Error: "); }));
            }
        }
}
