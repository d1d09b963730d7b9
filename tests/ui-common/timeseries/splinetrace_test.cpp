// The group's spline on the main plot: its trace keeps the points of an unchanged spline from one
// redraw to the next, and follows every change of the group at once.

#include "tsfixture.h"

#include "interpolators/interpolator.h"
#include "splinemanager/splinemanager.h"

#include <functional>

using namespace tstest;

namespace {

class SplineTrace : public TimeSeriesTest
{
protected:
    void SetUp() override
    {
        TimeSeriesTest::SetUp();
        // Sr88 is 10 from 0 to 49 s, 110 from 50 to 99 s, and so on: a selection inside one plateau
        // has that plateau's value as its result.
        doubleClickChannel("Sr88");
        selectChannels({"Sr88"});
        group = makeGroup("NIST 610", SelectionGroup::sgReferenceMaterial, {{100, 140}, {300, 340}, {500, 540}});
        // The mean of the results: a constant worked out by hand for every step below.
        group->setSplineType(Interpolator::MeanMean);
        Session().data()->setActiveSelectionGroup(group);
        ostreltest::processEvents();
    }
    QCPGraph* splineGraph() const
    {
        QCPGraph* found = nullptr;
        for (int i = 0; i < plot()->graphCount(); ++i)
            if (plot()->graph(i)->layer()->name() == "splines") {
                EXPECT_EQ(found, nullptr) << "more than one spline drawn";
                found = plot()->graph(i);
            }
        return found;
    }
    QSharedPointer<SelectionGroup> group;
};

} // namespace

TEST_F(SplineTrace, FollowsMovedDeletedAndAddedSelectionsAndAnotherGroup)
{
    struct Step
    {
        const char* what;
        std::function<void()> change;
        double expected;
    };
    const Step steps[] = {
        {"three selections at 10", [] {}, 10.0},
        // Both edges move into the 110 plateau from 150 to 199 s: (110 + 10 + 10) / 3.
        {"first selection moved",
         [this] {
             group->selection(0)->setEndTimestamp(kT0 + 190);
             group->selection(0)->setStartTimestamp(kT0 + 150);
         },
         130.0 / 3.0},
        // (110 + 10) / 2.
        {"selection at 300 s deleted", [this] { group->removeSelection(group->selection(1)); }, 60.0},
        // (110 + 10 + 110) / 3.
        {"selection added in the plateau from 750 s",
         [this] { group->addSelection(QSharedPointer<Selection>::create(group, kT0 + 760, kT0 + 790)); },
         230.0 / 3.0},
        {"another group made active",
         [this] {
             auto other = makeGroup("NIST 612", SelectionGroup::sgReferenceMaterial, {{50, 90}, {850, 890}});
             other->setSplineType(Interpolator::MeanMean);
             Session().data()->setActiveSelectionGroup(other);
         },
         110.0},
        {"the first group again", [this] { Session().data()->setActiveSelectionGroup(group); }, 230.0 / 3.0},
    };
    const int indexLength = int(Session().data()->indexTime()->n_elem);
    for (const Step& step : steps) {
        step.change();
        ostreltest::processEvents();
        widget->replotSelections();
        QCPGraph* graph = splineGraph();
        ASSERT_NE(graph, nullptr) << step.what;
        ASSERT_EQ(graph->data()->size(), indexLength) << step.what;
        int wrong = 0;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it)
            wrong += std::abs(it->value - step.expected) > 1e-9 * step.expected;
        EXPECT_EQ(wrong, 0) << step.what << ": first value " << graph->data()->constBegin()->value;
        // The points are the spline channel's own, time for time.
        const auto spline = Session().splines()->spline(Session().data()->activeSelectionGroup(), srChannel);
        ASSERT_TRUE(spline);
        EXPECT_EQ(graph->data()->constBegin()->key, (*spline->time())[0]) << step.what;
        EXPECT_EQ((graph->data()->constEnd() - 1)->key, (*spline->time())[indexLength - 1]) << step.what;
    }
    // The picture: boxes at 110, 10 and 110, the spline dashed between them at 76.7.
    widget->channelConfigs().value(srChannel).axis->setRange(0, 125);
    plot()->replot();
    EXPECT_FALSE(uitest::saveScreenshot(widget.get(), "timeseries_spline_after_changes").isEmpty());
}

TEST_F(SplineTrace, UnchangedSplineKeepsItsPointsAndAChangedOneGetsNewOnes)
{
    widget->replotSelections();
    QCPGraph* first = splineGraph();
    ASSERT_NE(first, nullptr);
    const QCPGraphDataContainer* points = first->data().data();
    // A redraw with nothing changed makes a new graph on the same points.
    widget->replotSelections();
    ASSERT_NE(splineGraph(), nullptr);
    EXPECT_EQ(splineGraph()->data().data(), points);
    // Another channel on the left axis has a spline of its own: Ca43 is 5 throughout.
    doubleClickChannel("Ca43");
    ASSERT_NE(splineGraph(), nullptr);
    EXPECT_DOUBLE_EQ(splineGraph()->data()->constBegin()->value, 5.0);
    // A new spline type gives new points, even where the values stay the same (the median of a flat
    // channel is its mean).
    const QSharedPointer<QCPGraphDataContainer> kept = splineGraph()->data();
    group->setSplineType(Interpolator::MeanMedian);
    ostreltest::processEvents();
    widget->replotSelections();
    ASSERT_NE(splineGraph(), nullptr);
    EXPECT_NE(splineGraph()->data(), kept);
    EXPECT_DOUBLE_EQ(splineGraph()->data()->constBegin()->value, 5.0);
}

TEST_F(SplineTrace, AnIndexTimeOutOfOrderIsDrawnInTimeOrder)
{
    // Two swapped index times: the plot needs its points by ascending time.
    OstrelArray t = *Session().data()->indexTime();
    std::swap(t[10], t[11]);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(t));
    group->setSplineType(Interpolator::LinearFit);
    ostreltest::processEvents();
    widget->replotSelections();
    ASSERT_NE(splineGraph(), nullptr);
    const auto points = splineGraph()->data();
    ASSERT_EQ(points->size(), int(t.n_elem));
    int outOfOrder = 0;
    for (auto it = points->constBegin() + 1; it != points->constEnd(); ++it) outOfOrder += it->key < (it - 1)->key;
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ((points->constBegin() + 10)->key, kT0 + 10);
    EXPECT_EQ((points->constBegin() + 11)->key, kT0 + 11);
}
