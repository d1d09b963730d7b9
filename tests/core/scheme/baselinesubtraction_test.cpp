// Baseline subtraction against the synthetic session's known baselines.

#include "schemefixture.h"
#include "splinemanager/splinemanager.h"

#include <QSignalSpy>

#include <cmath>
#include <mutex>

using namespace schemetest;

namespace {

// The order matters: the channel at position k is built with the factor k + 1, so Ca43 has 1, Mg24
// has 2 and Sr88 has 3.
const QStringList kChannels{"Ca43", "Mg24", "Sr88"};

// Runs baselineSubtract of a bare scheme on sessions whose baseline and signal are known
// functions, and compares the channels it registers with the arithmetic. A test first builds a
// session with the baseline and spline type it needs, then passes input channels by name and reads
// the results back as intermediate channels with "_CPS" added to the name. Other tests check what
// must stay untouched when a run is refused or fails.
class BaselineSubtractionTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().clear(); }

    // The spline type should be able to follow the given baseline exactly, because tests compare
    // the result with the pure signal. The log is emptied after the build.
    void build(const std::function<double(double)>& baseline, Interpolator::InterpolatorType type)
    {
        buildSession(baseline, kChannels, type);
        OvLog().clear();
    }

    // Keeps the order of the names and looks only among input channels, so results of an earlier
    // run are not picked up as inputs.
    static QList<QSharedPointer<TimeSeriesData>> inputs(const QStringList& names)
    {
        QList<QSharedPointer<TimeSeriesData>> list;
        for (const QString& n : names)
            list.append(Session().data()->timeSeries(n, TimeSeriesData::tsInput));
        return list;
    }

    // Lists all intermediate channels, not just the expected ones, so comparing it with a list of
    // names also catches a channel too many.
    static QStringList intermediateNames()
    {
        QStringList names;
        for (const auto& c : Session().data()->timeSeriesList(TimeSeriesData::tsIntermediate))
            names.append(c->name());
        return names;
    }

    static QSharedPointer<TimeSeriesData> cps(const QString& name)
    {
        return Session().data()->timeSeries(name + "_CPS", TimeSeriesData::tsIntermediate);
    }

    // The name given here is what the output channels carry in their "DRS" property.
    BareScheme m_scheme{QStringLiteral("Subtractor")};
};

} // namespace

// Channel k holds (k + 1) × (baseline + signal); less its baseline it is (k + 1) × signal.
TEST_F(BaselineSubtractionTest, CountRatesAreTheInputLessTheBaseline)
{
    struct Case
    {
        const char* what;
        std::function<double(double)> baseline;
        Interpolator::InterpolatorType type;
    };
    // Each type is paired with a baseline it reproduces without error, a mean with a constant and
    // a line with a line, so that what remains is the error of the subtraction itself.
    const Case cases[] = {
        {"constant baseline, mean", constantBaseline, Interpolator::MeanMean},
        {"linear baseline, line", linearBaseline, Interpolator::LinearFit},
        {"linear baseline, weighted line", linearBaseline, Interpolator::WeightedLinearFit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.baseline, c.type);
        // The null group leaves the scheme to find the session's baseline group itself, the null
        // mask means no masking, and 0 to 100 is the range for progress reports.
        m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs(kChannels), QSharedPointer<OstrelArray>(), 0,
                                  100);

        EXPECT_EQ(intermediateNames(), (QStringList{"Ca43_CPS", "Mg24_CPS", "Sr88_CPS"}));
        const OstrelArray t = times();
        for (int k = 0; k < kChannels.size(); ++k) {
            const auto out = cps(kChannels.at(k));
            // An assertion, not an expectation: the loop below indexes the output with the
            // positions of t.
            ASSERT_EQ(out->data()->n_elem, t.n_elem);
            // Compares pointers: the output shares the session's index time vector and has no copy
            // of its own.
            EXPECT_EQ(out->time(), Session().data()->indexTime());
            // Only the largest deviation is kept, so a failing channel gives one message and not
            // one for each point.
            double worst = 0.0;
            for (arma::uword i = 0; i < t.n_elem; ++i)
                worst = std::max(worst, std::abs((*out->data())[i] - (k + 1) * signal(t[i])));
            EXPECT_LT(worst, 1e-6) << kChannels.at(k).toStdString();
        }
    }
}

TEST_F(BaselineSubtractionTest, OutputsCarryTheInputsProperties)
{
    build(constantBaseline, Interpolator::MeanMean);
    // Ca43 gets a full set of properties while Mg24 is left without, so one run shows both what is
    // copied and what is left out.
    const auto ca = Session().data()->timeSeries("Ca43");
    ca->setProperty("Mass", 42.96);
    ca->setProperty("Units", "CPS");
    ca->setProperty("External standard", "G_NIST610");
    ca->setProperty("Pre-shift mass", 43);
    ca->setDwellTimeInMSecs(10.0);
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43", "Mg24"}), QSharedPointer<OstrelArray>(),
                              0, 100);

    const QVariantMap p = cps("Ca43")->properties();
    EXPECT_EQ(p.value("DRSType").toString(), "BaselineSubtracted");
    EXPECT_EQ(p.value("Element").toString(), "Ca");
    EXPECT_EQ(p.value("Mass").toDouble(), 42.96);
    EXPECT_EQ(p.value("Units").toString(), "CPS");
    EXPECT_EQ(p.value("Calculated from").toString(), "Ca43");
    EXPECT_EQ(p.value("DRS").toString(), "Subtractor");
    EXPECT_EQ(p.value("External standard").toString(), "G_NIST610");
    EXPECT_EQ(p.value("Dwell Time (ms)").toDouble(), 10.0);
    EXPECT_EQ(p.value("Pre-shift mass").toInt(), 43);
    // Ca43 has a pre-shift mass but no post-shift mass: a property the input lacks is not added
    // with an empty value.
    EXPECT_FALSE(p.contains("Post-shift mass"));

    const QVariantMap mg = cps("Mg24")->properties();
    EXPECT_FALSE(mg.contains("Mass"));
    EXPECT_FALSE(mg.contains("Pre-shift mass"));
    // A missing entry also reads as 0.0 through QVariant, so this holds whether the dwell time is
    // absent or stored as zero.
    EXPECT_EQ(mg.value("Dwell Time (ms)").toDouble(), 0.0);
}

// Outside a channel's own span there is nothing to subtract from: no value, not minus the baseline.
TEST_F(BaselineSubtractionTest, IndexTimesOutsideAChannelsSpanHaveNoValue)
{
    build(constantBaseline, Interpolator::MeanMean);
    // Every other second from 5.5 s to 1171.5 s, on a line: interpolated onto the index time exactly.
    const OstrelArray t = kT0 + 5.5 + 2.0 * arma::regspace<OstrelArray>(0, 583);
    // On a straight line, interpolating between two points gives the line itself: 6 s lies a
    // quarter of the way from 5.5 s (16.5) to 7.5 s (22.5), which gives 18 = 3 × 6.
    const OstrelArray v = 3.0 * (t - kT0);
    addInput("Short", t, v, "Sh");
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Short"}), QSharedPointer<OstrelArray>(), 0, 100);

    // Its points in the baseline selections lie at 11.5 ... 59.5 s, 561.5 ... 589.5 s and
    // 1111.5 ... 1159.5 s; their means are 3 × 35.5, 3 × 575.5 and 3 × 1135.5, and the mean of those,
    // the baseline, is 35.5 + 575.5 + 1135.5 = 1746.5.
    const double baseline = 1746.5;
    const auto out = cps("Short");
    const OstrelArray& ti = *out->time();
    int outside = 0;
    for (arma::uword i = 0; i < ti.n_elem; ++i) {
        const double offset = ti[i] - kT0;
        // The span includes its end points. The last index time before it is 5 s and the first
        // after it is 1172 s.
        if (offset < 5.5 || offset > 1171.5) {
            ++outside;
            EXPECT_TRUE(std::isnan((*out->data())[i])) << offset;
        } else {
            // At 6 s this is 18 - 1746.5 = -1728.5, and at 1171 s it is 3513 - 1746.5 = 1766.5.
            // Negative results are therefore legitimate and are kept.
            EXPECT_NEAR((*out->data())[i], 3.0 * offset - baseline, 1e-6) << offset;
        }
    }
    // Fixes the number of points that took the first branch, so the test cannot pass with the NaN
    // check never reached.
    EXPECT_EQ(outside, 6 + 28); // 0 ... 5 s and 1172 ... 1199 s
}

TEST_F(BaselineSubtractionTest, AMaskIsAppliedAndAMaskOfTheWrongLengthRefused)
{
    build(constantBaseline, Interpolator::MeanMean);
    // One factor for each index point: 1 keeps the value, NaN blanks it.
    auto mask = QSharedPointer<OstrelArray>::create(kPoints, arma::fill::ones);
    for (int i = 0; i < 100; ++i)
        (*mask)[arma::uword(i)] = std::numeric_limits<double>::quiet_NaN();
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43"}), mask, 0, 100);
    // Refers to data held by the registered channel, so it is read before the next run, which
    // could replace that channel.
    const OstrelArray& d = *cps("Ca43")->data();
    EXPECT_TRUE(d.head(100).has_nan());
    // Counted over the whole channel, so NaN spreading beyond the 100 masked points would raise
    // the number.
    EXPECT_EQ(arma::uword(arma::find_nan(d).eval().n_elem), arma::uword(100));
    EXPECT_NEAR(d[120], kSignal, 1e-9);

    // Held so that the check after the refused run can compare identity: the channel must be the
    // same object, not a recomputed one with equal values.
    const auto masked = cps("Ca43");
    const auto shortMask = QSharedPointer<OstrelArray>::create(kPoints - 1, arma::fill::ones);
    EXPECT_THROW(m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43"}), shortMask, 0, 100),
                 std::runtime_error);
    EXPECT_EQ(cps("Ca43"), masked);
}

TEST_F(BaselineSubtractionTest, ChannelsThatNeedNoSubtractionNeedNoBaselineGroup)
{
    build(constantBaseline, Interpolator::MeanMean);
    // With the group gone, a search for one would end in an exception, so getting through the next
    // call shows that none was made.
    Session().data()->removeSelectionGroup(Session().data()->selectionGroup("Baseline"));
    const auto ca = Session().data()->timeSeries("Ca43");
    ca->setProperty("BackgroundSubtracted", true);
    // A spy records only what is emitted after its construction, so it has to exist before the
    // subtraction.
    QSignalSpy splineRequests(Session().splines(), &SplineManager::updateStart);

    // The total beam does not call for a baseline group when no other channel in the list does. In
    // a mixed list it is subtracted, as InAMixedListTheFlaggedChannelIsNotSubtracted shows.
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43", "TotalBeam"}),
                              QSharedPointer<OstrelArray>(), 0, 100);
    // A tolerance of 0 asks for an exact copy of the input values.
    EXPECT_TRUE(arma::approx_equal(*cps("Ca43")->data(), *ca->data(), "absdiff", 0.0));
    EXPECT_EQ(splineRequests.count(), 0);

    // An empty list needs nothing at all.
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), {}, QSharedPointer<OstrelArray>(), 0, 100);
    // Anything else needs a baseline group.
    try {
        // Mg24 has no flag, and one such channel is enough to make the whole call need a group.
        // The exception is caught by hand because EXPECT_THROW checks its type but not its text.
        m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43", "Mg24"}),
                                  QSharedPointer<OstrelArray>(), 0, 100);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not find a baseline selection group to use for baseline subtraction.");
    }
}

TEST_F(BaselineSubtractionTest, InAMixedListTheFlaggedChannelIsNotSubtracted)
{
    build(constantBaseline, Interpolator::MeanMean);
    const auto ca = Session().data()->timeSeries("Ca43");
    ca->setProperty("BackgroundSubtracted", true);
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43", "Mg24", "TotalBeam"}),
                              QSharedPointer<OstrelArray>(), 0, 100);
    // The flag spares this channel only; the others in the same list are still subtracted.
    EXPECT_TRUE(arma::approx_equal(*cps("Ca43")->data(), *ca->data(), "absdiff", 0.0));
    // The first index point lies outside the ablations, so the signal there is zero and only the
    // baseline has to vanish.
    EXPECT_NEAR((*cps("Mg24")->data())[0], 0.0, 1e-9);
    // The total beam is the sum of the three channels: its baseline, 600, goes.
    EXPECT_NEAR((*cps("TotalBeam")->data())[0], 0.0, 1e-9);
    // At 120 s the three channels add up to (1 + 2 + 3) times the signal.
    EXPECT_NEAR((*cps("TotalBeam")->data())[120], 6.0 * kSignal, 1e-9);
}

TEST_F(BaselineSubtractionTest, AnEmptyBaselineGroupStopsTheStep)
{
    build(constantBaseline, Interpolator::MeanMean);
    const auto empty = Session().data()->createSelectionGroup("Empty", SelectionGroup::sgBaseline);
    try {
        // The session still has its usable "Baseline" group, but a group passed explicitly is not
        // swapped for another when it turns out to be empty.
        m_scheme.baselineSubtract(empty, inputs({"Ca43"}), QSharedPointer<OstrelArray>(), 0, 100);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The baseline selection group Empty contains no selections.");
    }
    EXPECT_TRUE(intermediateNames().isEmpty());
}

// All or none: a channel that fails leaves the earlier run's channels as they were.
TEST_F(BaselineSubtractionTest, AFailedChannelRegistersNothing)
{
    build(constantBaseline, Interpolator::MeanMean);
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs({"Ca43"}), QSharedPointer<OstrelArray>(), 0, 100);
    const auto earlier = cps("Ca43");
    // A channel that never gets a spline cannot be baseline subtracted.
    addInput("Ca43_InternalStandard", times(), OstrelArray(kPoints, arma::fill::ones), "Ca");

    // The failing channel stands third, between good ones, so channels before it may already have
    // been computed when it fails.
    EXPECT_THROW(m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(),
                                           inputs({"Ca43", "Mg24", "Ca43_InternalStandard", "Sr88"}),
                                           QSharedPointer<OstrelArray>(), 0, 100),
                 std::runtime_error);
    // No Mg24_CPS and no Sr88_CPS: results are registered only when all channels have succeeded.
    EXPECT_EQ(intermediateNames(), QStringList{"Ca43_CPS"});
    EXPECT_EQ(cps("Ca43"), earlier);
}

TEST_F(BaselineSubtractionTest, ASecondRunReplacesTheFirst)
{
    build(constantBaseline, Interpolator::MeanMean);
    for (int run = 0; run < 2; ++run)
        m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs(kChannels), QSharedPointer<OstrelArray>(), 0,
                                  100);
    // Three names and not six: the second run takes over the names of the first.
    EXPECT_EQ(intermediateNames(), (QStringList{"Ca43_CPS", "Mg24_CPS", "Sr88_CPS"}));
}

TEST_F(BaselineSubtractionTest, ProgressRunsOverTheGivenRangeOrNotAtAll)
{
    build(constantBaseline, Interpolator::MeanMean);
    // The reports come from the workers' threads.
    std::mutex mutex;
    QList<double> progress;
    QStringList messages;
    // The direct connection runs the lambda in the emitting worker thread, hence the lock. Queued
    // calls would wait for this thread's event loop and the lists would still be empty when they
    // are checked.
    QObject::connect(
        &m_scheme, &DataReductionScheme::progress, &m_scheme,
        [&](double p) {
            std::lock_guard<std::mutex> lock(mutex);
            progress.append(p);
        },
        Qt::DirectConnection);
    QObject::connect(
        &m_scheme, &DataReductionScheme::message, &m_scheme,
        [&](const QString& m) {
            std::lock_guard<std::mutex> lock(mutex);
            messages.append(m);
        },
        Qt::DirectConnection);

    // A range whose start equals its end switches reporting off, both progress and messages.
    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs(kChannels), QSharedPointer<OstrelArray>(), 20,
                              20);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(messages.count(), 0);

    m_scheme.baselineSubtract(QSharedPointer<SelectionGroup>(), inputs(kChannels), QSharedPointer<OstrelArray>(), 20,
                              80);
    // The first channel always reports, at the start of the range; reports are at most every 300 ms.
    ASSERT_GE(progress.count(), 1);
    EXPECT_EQ(progress.at(0), 20.0);
    for (const double p : progress) {
        EXPECT_GE(p, 20.0);
        // Strictly below: the end of the range is not reported from within the step.
        EXPECT_LT(p, 80.0);
    }
    // Each progress report comes with one message.
    ASSERT_EQ(messages.count(), progress.count());
    EXPECT_TRUE(messages.at(0).startsWith("Baseline subtracting "));
}

// The default spline of a baseline group smooths automatically. A noisy baseline measured in eleven
// selections; the baseline removed at seven times matches an independent smoothing spline through the
// selections' means and standard errors (scipy, see reference_values.py: its factor found by
// minimize_scalar on the same criterion, not by the program's search).
TEST_F(BaselineSubtractionTest, TheDefaultSplineSmoothsANoisyBaselineAsAnIndependentSplineDoes)
{
    // Made by hand and not with build(), which would set a spline type; this test needs the one a
    // baseline group gets by default.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    DataManager* data = Session().data();
    const OstrelArray t = times();
    OstrelArray v(t.n_elem);
    for (arma::uword i = 0; i < t.n_elem; ++i) {
        const double u = double(i);
        // A slow sine of 1200 s period, a drift of 0.01 per second and a fast product of sines
        // that plays the noise. It has no random part, so the table below holds on each run;
        // changing a constant here makes the reference values void.
        v[i] = 100.0 + 20.0 * std::sin(2.0 * M_PI * u / 1200.0) + 0.01 * u +
               5.0 * std::sin(0.9 * double(i)) * std::cos(0.37 * double(i)) + signal(t[i]);
    }
    addInput("Ca43", t, v, "Ca");
    data->calculateTotalBeam();
    const auto baselines = data->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    ASSERT_EQ(baselines->splineType(), Interpolator::Spline_AutoSmooth) << "the default of a baseline group";
    // Selections run from 20 to 80 s, then nine of 40 s from 150 to 190 s up to 950 to 990 s, then
    // 1060 to 1180 s. The differing lengths give means of differing standard error.
    addSelection(baselines, "B0", 20, 80);
    for (int k = 0; k < 9; ++k)
        addSelection(baselines, QStringLiteral("B%1").arg(k + 1), 150 + 100 * k, 190 + 100 * k);
    addSelection(baselines, "B10", 1060, 1180);

    m_scheme.baselineSubtract(baselines, inputs({"Ca43"}), QSharedPointer<OstrelArray>(), 0, 100);

    // Input less output is what was subtracted; the signal, present in both, cancels. This works
    // point by point because the input was given on the index time.
    const OstrelArray removed = v - *cps("Ca43")->data();
    // Offsets in seconds serve as indices too, with one point per second from 0. Some lie inside a
    // selection (60, 555, 777, 1100), the others in the gaps, where the spline has no data of its
    // own.
    const std::pair<int, double> expected[] = {{60, 106.84659892027224},  {120, 112.71991857007438},
                                               {300, 122.85793598102023}, {555, 110.23285114874417},
                                               {777, 91.82363687470134},  {1010, 93.88301510795546},
                                               {1100, 101.21964524675789}};
    for (const auto& [offset, baseline] : expected)
        EXPECT_NEAR(removed[arma::uword(offset)], baseline, 1e-4) << "at " << offset << " s";
}
