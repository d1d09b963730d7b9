// The spline cache: points per selection, the spline types used when points are few, duplicate
// times, discontinuities, staleness, keys and concurrent use.

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "resultsmanager/resultsmanager.h"
#include "schemefixture.h"
#include "splinemanager/splinemanager.h"

#include <QtConcurrent>

#include <cmath>
#include <functional>

using namespace schemetest;
using IT = Interpolator::InterpolatorType;

namespace {

// Starts each test from cleared settings, a newly built session and an empty log. The helpers make
// channels from functions of time and groups from intervals in seconds after kT0, so the expected
// spline values can be worked out by hand.
class SplineManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests write discontinuity settings, which would otherwise carry over into the next
        // test or the next case that calls SetUp().
        QSettings().clear();
        buildSession(constantBaseline);
        // Emptied last, so that nothing logged while the session was built gets into the tests
        // that compare the whole log.
        OvLog().clear();
    }

    // These helpers ask the session on every call and keep nothing, so they stay right after a
    // test has built the session again.
    static SplineManager* splines() { return Session().splines(); }
    static QSharedPointer<TimeSeriesData> channel(const QString& name) { return Session().data()->timeSeries(name); }
    static QSharedPointer<SelectionGroup> group(const QString& name) { return Session().data()->selectionGroup(name); }

    // A channel over the fixture's time axis with the values f(t).
    static QSharedPointer<TimeSeriesData> channelOf(const QString& name, const std::function<double(double)>& f)
    {
        const OstrelArray t = times();
        OstrelArray v(t.n_elem);
        for (arma::uword i = 0; i < t.n_elem; ++i)
            v[i] = f(t[i]);
        return addInput(name, t, v);
    }

    // Sets the spline type before adding the selections, which are named after the group with
    // numbers from 1, such as Twins_1. An empty interval list gives a group without selections.
    static QSharedPointer<SelectionGroup> groupWith(const QString& name, IT type, const QList<Interval>& intervals,
                                                    SelectionGroup::SelectionGroupType kind =
                                                        SelectionGroup::sgReferenceMaterial)
    {
        const auto g = Session().data()->createSelectionGroup(name, kind);
        g->setSplineType(type);
        int i = 0;
        for (const Interval& iv : intervals)
            addSelection(g, QStringLiteral("%1_%2").arg(name).arg(++i), iv.start, iv.end);
        return g;
    }

    // The spline's value at the index time closest to kT0 + offset.
    static double valueAt(const QSharedPointer<TimeSeriesData>& spline, double offset)
    {
        // Reads the nearest stored point without interpolating, so an offset beyond the axis gives
        // the value at its end.
        const OstrelArray& t = *spline->time();
        const arma::uword i = arma::index_min(arma::abs(t - (kT0 + offset)));
        return (*spline->data())[i];
    }
};

} // namespace

// Needs no session, because the choice depends only on the number of points and the requested
// type.
TEST(SplineTypes, FewPointsLowerTheType)
{
    struct Case
    {
        int n;
        IT requested;
        IT used;
    };
    // With one point the mean or the median is all that remains. With two, the step and nearest
    // types survive while curves become a line. With three, the smoothing splines become steps,
    // and with four or five the automatic one becomes Spline_Smooth5; from six on it is kept. A
    // count of -1 is not treated as empty but gets Spline_Smooth5 too.
    const Case cases[] = {
        {0, IT::Spline_AutoSmooth, IT::NoData},     {0, IT::MeanMean, IT::NoData},
        {1, IT::Spline_AutoSmooth, IT::MeanMean},   {1, IT::MeanMedian, IT::MeanMedian},
        {1, IT::NoData, IT::NoData},                {1, IT::StepForward, IT::MeanMean},
        {2, IT::Spline_AutoSmooth, IT::LinearFit},  {2, IT::StepForward, IT::StepForward},
        {2, IT::Nearest, IT::Nearest},              {2, IT::Akima, IT::LinearFit},
        {3, IT::Spline_AutoSmooth, IT::StepLinear}, {3, IT::WeightedLinearFit, IT::WeightedLinearFit},
        {3, IT::Spline_Smooth3, IT::StepLinear},    {4, IT::Spline_AutoSmooth, IT::Spline_Smooth5},
        {5, IT::Spline_AutoSmooth, IT::Spline_Smooth5}, {5, IT::Akima, IT::Akima},
        {-1, IT::Spline_AutoSmooth, IT::Spline_Smooth5}, {6, IT::Spline_AutoSmooth, IT::Spline_AutoSmooth},
        {200, IT::Spline_Smooth10, IT::Spline_Smooth10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " points, type " + std::to_string(int(c.requested)));
        EXPECT_EQ(SplineManager::interpolatorAdjustedForAvailableData(c.n, c.requested), c.used);
    }
}

TEST_F(SplineManagerTest, TheBaselineSplineIsAChannelOnTheIndexTime)
{
    const auto ca = channel("Ca43");
    const auto baseline = group("Baseline");
    const QSharedPointer<TimeSeriesData> spline = splines()->spline(baseline, ca);

    ASSERT_TRUE(spline);
    EXPECT_EQ(spline->name(), "Ca43_Baseline");
    EXPECT_EQ(spline->type(), TimeSeriesData::tsSpline);
    // Compares pointers: the spline shares the session's time vector and has no copy of its own.
    EXPECT_EQ(spline->time(), Session().data()->indexTime());
    // Every baseline selection of Ca43 reads 100 (the constant baseline).
    EXPECT_TRUE(arma::approx_equal(*spline->data(), OstrelArray(kPoints, arma::fill::value(100.0)), "absdiff", 1e-9));
    // The stored hash is the sum of the channel's and the group's hashes, so a change in either
    // shows as a different sum.
    EXPECT_EQ(spline->property("SplineHash").toUInt(), ca->hash(0) + baseline->hash(0));
    EXPECT_EQ(splines()->spline(baseline, ca), spline); // the cached object itself
}

TEST_F(SplineManagerTest, FewPointsGiveTheSimplerSpline)
{
    // On the rising baseline a mean is flat, a line through two points follows the baseline.
    const auto rising = channelOf("Rising", linearBaseline);
    // AutoSmooth is requested for both groups, so the mean and the line come only from the number
    // of points.
    const auto one = groupWith("One", IT::Spline_AutoSmooth, {{100, 140}});
    const auto two = groupWith("Two", IT::Spline_AutoSmooth, {{100, 140}, {900, 940}});

    // The mean of a straight rise over 100 to 140 s is its value at the middle, 120 s, and a
    // single point spreads that value over the whole axis.
    const auto flat = splines()->spline(one, rising);
    EXPECT_TRUE(arma::approx_equal(*flat->data(), OstrelArray(kPoints, arma::fill::value(linearBaseline(kT0 + 120))),
                                   "absdiff", 1e-9));
    // The offsets checked include both ends, so the line must also continue beyond the selections.
    const auto line = splines()->spline(two, rising);
    for (const double offset : {0.0, 500.0, 1199.0})
        EXPECT_NEAR(valueAt(line, offset), linearBaseline(kT0 + offset), 1e-6);
}

TEST_F(SplineManagerTest, TheLaterOfTwoSelectionsWithOneMidTimeIsDropped)
{
    // Both selections have their middle at 120 s; the first (by start) reads 100, the second 300.
    const auto levels = channelOf("Levels", [](double t) { return (t >= kT0 + 110 && t <= kT0 + 130) ? 300.0 : 100.0; });
    const auto g = groupWith("Twins", IT::MeanMean, {{100, 140}, {110, 130}});
    const QSharedPointer<Selection> first = g->selection(0);
    // The test is about which twin stays, so it first makes sure that the wide selection comes
    // first in the group.
    ASSERT_EQ(first->startTimestamp(), kT0 + 100);

    const auto spline = splines()->spline(g, levels);

    // 100 × 20 points + 300 × 21 points over 41: the wide selection alone, not the mean with 300.
    const double wide = (100.0 * 20 + 300.0 * 21) / 41.0;
    // The wide selection has 41 points: ten on each side at 100 and 21 in the middle at 300, so
    // 8300 / 41, about 202.4. Averaged with the narrow selection's 300 the result would be about
    // 251.2.
    EXPECT_NEAR(valueAt(spline, 0), wide, 1e-9);
    // The drop is logged as a debug message, with the channel and group names, and the whole list
    // is compared, so it must appear exactly once.
    EXPECT_EQ(logMessages(LogEntry::Debug),
              QStringList{"Removed 1 duplicate selections for Levels spline calculation for group Twins"});
}

TEST_F(SplineManagerTest, SelectionsWithoutAValueGiveNoPoint)
{
    const auto gappy = channelOf("Gappy", [](double t) {
        return (t >= kT0 + 500 && t <= kT0 + 560) ? std::numeric_limits<double>::quiet_NaN() : 50.0;
    });
    // The second selection lies wholly inside the NaN stretch of 500 to 560 s, so it has no value
    // at all. The spline must be the mean of the first alone; a NaN let through would spoil every
    // point.
    const auto g = groupWith("Mixed", IT::MeanMean, {{100, 140}, {510, 550}});
    EXPECT_TRUE(arma::approx_equal(*splines()->spline(g, gappy)->data(), OstrelArray(kPoints, arma::fill::value(50.0)),
                                   "absdiff", 1e-12));
    // Leaving out such a selection is normal and must not be logged as an error.
    EXPECT_TRUE(logMessages(LogEntry::Error).isEmpty());
}

TEST_F(SplineManagerTest, AGroupWithoutSelectionsGivesNaNWithoutAnError)
{
    const auto empty = groupWith("Empty", IT::Spline_AutoSmooth, {});
    const auto spline = splines()->spline(empty, channel("Ca43"));
    // The result is a full-length vector and not a null pointer, so callers can read it like any
    // other spline.
    EXPECT_EQ(spline->data()->n_elem, arma::uword(kPoints));
    EXPECT_TRUE(spline->data()->has_nan());
    // Checks that all points are non-finite, since has_nan() is already true for a single one.
    EXPECT_EQ(arma::uword(arma::find_nonfinite(*spline->data()).eval().n_elem), arma::uword(kPoints));
    // A wholly empty group stays quiet, unlike an empty segment between discontinuities, which is
    // reported in ASegmentWithoutPointsIsNaNAndReported.
    EXPECT_TRUE(logMessages(LogEntry::Error).isEmpty());
}

// A constant signal has no scatter: the standard errors get a floor so that a weighted fit works.
TEST_F(SplineManagerTest, ZeroStandardErrorsGetAFloor)
{
    // Three selections are enough for WeightedLinearFit to be kept and not lowered to a simpler
    // type.
    const auto g = groupWith("Flat", IT::WeightedLinearFit, {{100, 140}, {500, 540}, {900, 940}});
    const auto flat = channelOf("Flat100", constantBaseline);
    const auto spline = splines()->spline(g, flat);
    // A fit that broke down on zero errors would show up here as NaN or infinity.
    EXPECT_TRUE(spline->data()->is_finite());
    EXPECT_NEAR(valueAt(spline, 700), 100.0, 1e-6);
}

TEST_F(SplineManagerTest, MedianGroupsFitTheSelectionsMedians)
{
    // One spike per selection pulls the mean up, not the median.
    const auto spiky = channelOf("Spiky", [](double t) { return std::fmod(t - kT0, 100.0) == 20.0 ? 1.0e4 : 10.0; });
    // Baseline groups keep every point for their results (no outlier rejection).
    const auto median = groupWith("Median", IT::MeanMedian, {{100, 140}, {500, 540}}, SelectionGroup::sgBaseline);
    const auto mean = groupWith("Mean", IT::MeanMean, {{100, 140}, {500, 540}}, SelectionGroup::sgBaseline);
    // Each selection has 41 points, one of them the spike at 120 or 520 s, so the median stays at
    // 10.
    EXPECT_NEAR(valueAt(splines()->spline(median, spiky), 300), 10.0, 1e-9);
    // The mean is (40 × 10 + 10000) / 41, about 253.7. The limit of 100 only has to tell it from
    // the median.
    EXPECT_GT(valueAt(splines()->spline(mean, spiky), 300), 100.0);
}

TEST_F(SplineManagerTest, DiscontinuitiesSplitTheSpline)
{
    // Two selections at 100 before 700 s and two at 200 after: with a break each side keeps its own
    // mean; without one, both sides read 150.
    struct Case
    {
        const char* mode;
        double gapMinutes; // 0: the default
        // Moving the second pair by one second crosses the limit: the mid times 220 and 820 s are
        // 600 s apart, 220 and 821 s are 601 s, and a gap of 10 minutes must be exceeded, not just
        // met.
        double secondPairStart;
        bool split;
    };
    const Case cases[] = {
        {"None", 0, 800, false},
        {"By selection time gaps", 0, 800, false},       // 600 s apart: far below an hour
        {"By selection time gaps", 10, 800, false},      // mid times exactly 600 s apart: not more
        {"By selection time gaps", 10, 801, true},       // 601 s apart
        {"By data file gaps", 0, 800, true},
        {"By log file gaps", 0, 800, true},
        {"Unknown words", 0, 800, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.secondPairStart));
        // Run again for each case, since the mode, the gap and the listed files of the case before
        // would otherwise still be in place.
        SetUp();
        QSettings().setValue("Splines/Discontinuities/Mode", c.mode);
        // Written only when a case gives a gap, so that a 0 leaves the key absent and the default
        // is used.
        if (c.gapMinutes > 0) QSettings().setValue("Splines/Discontinuities/Gap", c.gapMinutes);
        // Every case gets both kinds of file with the same gap, so the mode alone decides whether
        // the gap counts.
        DataManager* data = Session().data();
        // Files that end at 650 s and start again at 750 s.
        data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            kT0, kT0 + 650, QDir("/a.csv"), QDateTime::currentDateTime(), 650, QStringList{}));
        data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            kT0 + 750, kT0 + 1199, QDir("/b.csv"), QDateTime::currentDateTime(), 450, QStringList{}));
        // The later log file is added first, unlike the data files, so finding the gap must not
        // depend on the order of adding.
        data->appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create(
            kT0 + 750, kT0 + 1199, QDir("/b.log"), QDateTime::currentDateTime(), QList<QSharedPointer<LaserLogSample>>{},
            0.0, QHash<QString, OstrelArray>{}));
        data->appendFileToFileList(QSharedPointer<ImportedLaserLogFile>::create(
            kT0, kT0 + 650, QDir("/a.log"), QDateTime::currentDateTime(), QList<QSharedPointer<LaserLogSample>>{}, 0.0,
            QHash<QString, OstrelArray>{}));
        // The step at 700 s falls between the pairs, so each selection reads a pure 100 or 200 and
        // any 150 comes from averaging across the break.
        const auto step = channelOf("Step", [](double t) { return t < kT0 + 700 ? 100.0 : 200.0; });
        const double s = c.secondPairStart;
        const auto g = groupWith("Pairs", IT::MeanMean, {{100, 140}, {200, 240}, {s, s + 40}, {s + 100, s + 140}});

        const auto spline = splines()->spline(g, step);

        // 50 s and 1150 s lie outside all selections, one on each side of the break, so they show
        // how far each side's mean extends.
        EXPECT_NEAR(valueAt(spline, 50), c.split ? 100.0 : 150.0, 1e-9);
        EXPECT_NEAR(valueAt(spline, 1150), c.split ? 200.0 : 150.0, 1e-9);
        // A break must not leave a hole: the points between the pairs also get a value from one
        // side or the other.
        EXPECT_TRUE(spline->data()->is_finite());
    }
}

TEST_F(SplineManagerTest, ASegmentWithoutPointsIsNaNAndReported)
{
    // Three data files, selections in the first and the last only.
    QSettings().setValue("Splines/Discontinuities/Mode", "By data file gaps");
    DataManager* data = Session().data();
    // Each break lies in the middle of a gap: (300 + 400) / 2 = 350 s and (700 + 800) / 2 = 750 s.
    // The segment between them has no selection.
    const Interval files[] = {{0, 300}, {400, 700}, {800, 1199}};
    for (const Interval& f : files)
        data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            kT0 + f.start, kT0 + f.end, QDir("/f.csv"), QDateTime::currentDateTime(), 1, QStringList{}));
    const auto g = groupWith("Ends", IT::MeanMean, {{100, 140}, {900, 940}});
    const auto flat = channelOf("Flat", constantBaseline);

    const auto spline = splines()->spline(g, flat);

    EXPECT_NEAR(valueAt(spline, 0), 100.0, 1e-9);
    EXPECT_TRUE(std::isnan(valueAt(spline, 360))); // after the break at 350 s
    EXPECT_TRUE(std::isnan(valueAt(spline, 750)));  // up to the break at 750 s, which belongs to it
    // The first point after the second break already has the last segment's mean.
    EXPECT_NEAR(valueAt(spline, 751), 100.0, 1e-9);
    // A point exactly on a break belongs to the segment before it: 350 s to the first, just as 750
    // s belongs to the empty one.
    EXPECT_NEAR(valueAt(spline, 350), 100.0, 1e-9);
    // The message appears once and names the group and channel, although the other two segments
    // were computed and the returned spline is not null.
    EXPECT_EQ(logMessages(LogEntry::Error),
              QStringList{"The spline for group Ends and channel Flat was null. You should change the spline type, or "
                          "adjust your spline settings in Ostrel's Stats Preferences."});
}

TEST_F(SplineManagerTest, AChangedGroupOrChannelIsComputedAgain)
{
    const auto ca = channel("Ca43");
    const auto baseline = group("Baseline");
    const auto first = splines()->spline(baseline, ca);
    // The same pointer means that the second request was answered from the cache.
    EXPECT_EQ(splines()->spline(baseline, ca), first);

    // A fourth baseline selection over an ablation raises the mean.
    addSelection(baseline, "B4", ablation(2).start, ablation(2).end);
    const auto second = splines()->spline(baseline, ca);
    // The first spline is still held here, so a new one cannot happen to get the same address.
    EXPECT_NE(second, first);
    // Three selections at 100 and one at 1100 give 1400 / 4 = 350.
    EXPECT_NEAR(valueAt(second, 0), (100.0 * 3 + 1100.0) / 4.0, 1e-9);
    EXPECT_NEAR(valueAt(first, 0), 100.0, 1e-9); // the old spline stays valid for its holders

    // A new type alone, with selections and data unchanged, must also make the cached spline
    // stale.
    baseline->setSplineType(IT::LinearFit);
    EXPECT_NE(splines()->spline(baseline, ca), second);

    // Asked for again after the type change, so that the comparison below shows the effect of the
    // data alone.
    const auto beforeData = splines()->spline(baseline, ca);
    ca->setData(QSharedPointer<OstrelArray>::create(*ca->data() * 2.0));
    // The selections' results were worked out from the old data, so they are dropped before the
    // spline is asked for again.
    Session().results()->clear();
    const auto afterData = splines()->spline(baseline, ca);
    // Checks only that a new object was made; its values are not compared.
    EXPECT_NE(afterData, beforeData);
}

// The page asks for the spline when the group relays a change as selectionsChanged(), which comes
// before the session refreshes the changed selection's results: a spline made then holds the old
// results under the group's new hash, and must not be what the next request returns.
TEST_F(SplineManagerTest, ASplineAskedForBeforeTheResultsAreRefreshedIsMadeAgain)
{
    struct Case
    {
        const char* what;
        // Changes the first baseline selection, while the connected handler asks for the spline at
        // each relayed change.
        std::function<void(const QSharedPointer<Selection>&)> change;
        double expected;
    };
    // Ca43 is 100 between ablations and 1100 in them (one point a second, both ends included).
    const Case cases[] = {
        // B1 from 10-60 s to 10-120 s: 90 points of 100 and 21 of ablation 1 (100-120 s);
        // the spline is the mean of (32100 / 111, 100, 100).
        {"one edge", [](const QSharedPointer<Selection>& s) { s->setEndTimestamp(kT0 + 120); },
         (32100.0 / 111.0 + 200.0) / 3.0},
        // B1 moved in two steps onto ablation 2 (200-240 s): (1100 + 100 + 100) / 3.
        {"a move in two steps",
         [](const QSharedPointer<Selection>& s) {
             // The end moves first, because a start of 200 s would lie after the old end of 60 s.
             // In between, the selection covers 10 to 240 s, a state the handler may see but which
             // must not remain in the cache.
             s->setEndTimestamp(kT0 + 240);
             s->setStartTimestamp(kT0 + 200);
         },
         1300.0 / 3.0},
    };
    for (const Case& c : cases) {
        buildSession(constantBaseline);
        const auto ca = channel("Ca43");
        const auto baseline = group("Baseline");
        // Also puts the old spline into the cache before the change; without it there would be no
        // stale entry to replace.
        ASSERT_NEAR(valueAt(splines()->spline(baseline, ca), 0), 100.0, 1e-9) << c.what;
        // The connection ends with this object at the end of the pass, so a handler from one case
        // does not run in the next.
        QObject context;
        QObject::connect(Session().data(), &DataManager::selectionsChanged, &context,
                         [baseline, ca] { splines()->spline(baseline, ca); });
        c.change(baseline->selection(0));
        // Lets queued work finish, so that the request below comes after the results were
        // refreshed.
        ostreltest::processEvents();
        // The expected values are about 163.1 for the moved edge and 433.3 for the moved
        // selection; a stale spline would differ from both.
        EXPECT_NEAR(valueAt(splines()->spline(baseline, ca), 0), c.expected, 1e-9) << c.what;
    }
}

// "A" + "BC" and "AB" + "C" are different pairs.
TEST_F(SplineManagerTest, EachPairHasItsOwnSpline)
{
    // The two channels have different constants, so a mixed-up pair would show in the value as
    // well as in the name.
    const auto bc = channelOf("BC", [](double) { return 1.0; });
    const auto c = channelOf("C", [](double) { return 2.0; });
    const auto a = groupWith("A", IT::MeanMean, {{100, 140}});
    const auto ab = groupWith("AB", IT::MeanMean, {{100, 140}});

    const auto first = splines()->spline(a, bc);
    const auto second = splines()->spline(ab, c);
    EXPECT_EQ(splines()->spline(a, bc)->name(), "BC_A");
    EXPECT_EQ(splines()->spline(ab, c)->name(), "C_AB");
    // Making the second pair's spline must not have pushed out or replaced the first.
    EXPECT_EQ(splines()->spline(a, bc), first);
    EXPECT_NEAR(valueAt(splines()->spline(a, bc), 0), 1.0, 1e-12);
    EXPECT_NEAR(valueAt(splines()->spline(ab, c), 0), 2.0, 1e-12);
    // Repeated requests add no entries: two pairs, two splines.
    EXPECT_EQ(splines()->count(), 2);
}

TEST_F(SplineManagerTest, ParallelRequestsGetTheirOwnPair)
{
    // Channel Kk is constant at k + 1, so the first value of a spline tells which channel it was
    // made from.
    QList<QSharedPointer<TimeSeriesData>> channels;
    for (int k = 0; k < 8; ++k)
        channels.append(channelOf(QStringLiteral("K%1").arg(k), [k](double) { return double(k + 1); }));
    // Each group name is the beginning of the next, which would expose keys that are matched only
    // in part.
    QList<QSharedPointer<SelectionGroup>> groups;
    for (const char* name : {"G", "GG", "GGG"})
        groups.append(groupWith(name, IT::MeanMean, {{100, 140}, {500, 540}}));
    struct Request
    {
        QSharedPointer<SelectionGroup> g;
        QSharedPointer<TimeSeriesData> t;
        int k;
    };
    // Four rounds over 3 groups and 8 channels give 96 requests for 24 pairs, so threads can meet
    // on the same pair as well as on different ones.
    QVector<Request> requests;
    for (int round = 0; round < 4; ++round)
        for (const auto& g : groups)
            for (int k = 0; k < channels.size(); ++k)
                requests.append({g, channels.at(k), k});

    // Runs on worker threads and returns its verdict as text: empty when name and value fit,
    // otherwise the name of the spline it got. The expectations are then checked on the test's own
    // thread.
    const std::function<QString(const Request&)> check = [](const Request& r) {
        const auto s = Session().splines()->spline(r.g, r.t);
        const bool right = s->name() == r.t->name() + "_" + r.g->name() && (*s->data())[0] == double(r.k + 1);
        return right ? QString() : s->name();
    };
    // Blocks until every request is answered, so the groups and channels outlive the workers' use
    // of them.
    const QVector<QString> answers = QtConcurrent::blockingMapped<QVector<QString>>(requests, check);
    for (const QString& a : answers)
        EXPECT_TRUE(a.isEmpty()) << a.toStdString();
}

TEST_F(SplineManagerTest, PruningGoesByNameEndsAndBeginnings)
{
    const auto g = groupWith("G", IT::MeanMean, {{100, 140}});
    const auto gg = groupWith("GG", IT::MeanMean, {{100, 140}});
    const auto u = channelOf("U238", [](double) { return 1.0; });
    const auto xu = channelOf("XU238", [](double) { return 1.0; });
    const auto th = channelOf("Th232", [](double) { return 1.0; });
    // Refills the cache with all six pairs of two groups and three channels, so each pruning below
    // is counted from the same start.
    const auto fill = [&] {
        splines()->clear();
        for (const auto& group : {g, gg})
            for (const auto& t : {u, xu, th})
                splines()->spline(group, t);
        ASSERT_EQ(splines()->count(), 6);
    };

    fill();
    splines()->pruneChannel("U238"); // also XU238
    // Four entries go, U238 and XU238 in both groups; Th232 remains once for each group.
    EXPECT_EQ(splines()->count(), 2);
    fill();
    splines()->pruneGroup("GG");
    // The longer name matches only its own three entries, so those of G stay.
    EXPECT_EQ(splines()->count(), 3);
    fill();
    splines()->pruneGroup("G"); // also GG
    EXPECT_EQ(splines()->count(), 0);
    fill();
    splines()->clear();
    EXPECT_EQ(splines()->count(), 0);
}

TEST_F(SplineManagerTest, InternalStandardsAndNullArguments)
{
    const auto is = channelOf("Ca43_InternalStandard", constantBaseline);
    // A channel with this name ending gets a null spline and no exception, so callers must be
    // ready for null.
    EXPECT_TRUE(splines()->spline(group("Baseline"), is).isNull());
    // Naming the pair explicitly does not force it either: update() leaves no entry behind.
    splines()->update({group("Baseline")}, {is});
    EXPECT_EQ(splines()->count(), 0);
    // The null group is an error even with an internal standard, which would otherwise give a null
    // result.
    EXPECT_THROW(splines()->spline(QSharedPointer<SelectionGroup>(), is), std::runtime_error);
    EXPECT_THROW(splines()->spline(group("Baseline"), QSharedPointer<TimeSeriesData>()), std::runtime_error);
}

TEST_F(SplineManagerTest, UpdateWithEmptyListsCoversEveryPair)
{
    // Counted before the update, so the expected number cannot be affected by anything the update
    // might add.
    const int channels = Session().data()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes).size();
    const int groups = Session().data()->selectionGroups().size();
    // Empty lists stand for all groups and all channels, not for none.
    splines()->update({}, {});
    // The full product needs a session without internal standard channels, since those leave no
    // entry.
    EXPECT_EQ(splines()->count(), channels * groups);
}
