#include "datamanager/datamanager.h"
#include "helpers/downhole.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

// The session's time axis: 0 … 999.5 s in steps of 0.5 s. Ablations start at 100, 300 and 500 s and
// "BeamSeconds" counts the seconds since their start; between ablations it is −1, and from 700 to
// 720 s it stays at 5 (a stretch without any progress of the beam seconds).
const double kStarts[] = {100.0, 300.0, 500.0};

OstrelArray sessionTime()
{
    return arma::regspace(0.0, 0.5, 999.5);
}

bool hasBeamSeconds()
{
    for (const auto& channel : Session().data()->timeSeriesList())
        if (channel->name() == QLatin1String("BeamSeconds"))
            return true;
    return false;
}

void registerBeamSeconds()
{
    if (hasBeamSeconds())
        return;
    const OstrelArray t = sessionTime();
    OstrelArray b(t.n_elem, arma::fill::value(-1.0));
    for (arma::uword i = 0; i < t.n_elem; ++i) {
        for (double start : kStarts)
            if (t[i] >= start && t[i] <= start + 60.0)
                b[i] = t[i] - start;
        if (t[i] >= 700.0 && t[i] <= 720.0)
            b[i] = 5.0;
    }
    Session().data()->registerTimeSeries(
        TimeSeriesData::tsIntermediate,
        QSharedPointer<TimeSeriesData>::create("BeamSeconds", TimeSeriesData::tsIntermediate,
                                               QSharedPointer<OstrelArray>::create(t), QSharedPointer<OstrelArray>::create(b)),
        true);
}

// A channel on the session's time axis whose value at time t is f(beam seconds, ablation number);
// NaN between ablations.
QSharedPointer<TimeSeriesData> channel(const std::function<double(double, int)>& f)
{
    const OstrelArray t = sessionTime();
    OstrelArray v(t.n_elem, arma::fill::value(std::nan("")));
    for (arma::uword i = 0; i < t.n_elem; ++i)
        for (int k = 0; k < 3; ++k)
            if (t[i] >= kStarts[k] && t[i] <= kStarts[k] + 60.0)
                v[i] = f(t[i] - kStarts[k], k);
    return QSharedPointer<TimeSeriesData>::create("U238", TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(t),
                                                  QSharedPointer<OstrelArray>::create(v));
}

// A group with one selection of the first seconds of every ablation.
QSharedPointer<SelectionGroup> ablations(double length = 30.0)
{
    QSharedPointer<SelectionGroup> group(new SelectionGroup(Session().data(), "91500", SelectionGroup::sgReferenceMaterial));
    for (double start : kStarts)
        group->addSelection(QSharedPointer<Selection>(new Selection(group, start, start + length)));
    return group;
}

std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

class Downhole : public ::testing::Test
{
protected:
    void SetUp() override { registerBeamSeconds(); }
};

} // namespace

TEST(DownholeWithoutBeamSeconds, IsAnError)
{
    if (hasBeamSeconds())
        GTEST_SKIP() << "an earlier test of this process registered BeamSeconds";
    EXPECT_EQ(errorOf([] { OstrelHelpers::compileDownhole(ablations(), channel([](double, int) { return 1.0; }), 30); }),
              "[DataManager::timeSeries] no matches for BeamSeconds");
}

TEST_F(Downhole, AveragesTheAblationsInBinsOfOneSample)
{
    // Values 10 − 0.1 b + k in ablation k: each bin of 0.5 s holds one point of each ablation, so its
    // mean is 11 − 0.1 b at b = 0, 0.5, …; 30 / 0.5 = 60 whole bins, the points at exactly 30 s fall
    // above the last one.
    const auto [beam, value] = OstrelHelpers::compileDownhole(
        ablations(), channel([](double b, int k) { return 10.0 - 0.1 * b + k; }), 30.0);
    ASSERT_EQ(beam.n_elem, 60u);
    ASSERT_EQ(value.n_elem, 60u);
    for (arma::uword i = 0; i < 60; ++i) {
        EXPECT_NEAR(beam[i], 0.5 * i, 1e-12);
        EXPECT_NEAR(value[i], 11.0 - 0.05 * i, 1e-12);
    }
}

TEST_F(Downhole, KeepsTheBeamSecondsInRange)
{
    // Up to 20 s: 40 bins; selections longer than the range change nothing.
    const auto [beam, value] = OstrelHelpers::compileDownhole(ablations(45.0), channel([](double b, int) { return 1.0 + b; }), 20.0);
    ASSERT_EQ(beam.n_elem, 40u);
    EXPECT_DOUBLE_EQ(beam[0], 0.0);
    EXPECT_DOUBLE_EQ(beam[39], 19.5);
    EXPECT_DOUBLE_EQ(value[39], 20.5);
}

TEST_F(Downhole, DropsOutliersAgainstTheRunningMedian)
{
    // A spike of 1000 at b = 5 s in ablation 1 lies far more than 1.5 medians away: that bin keeps the
    // mean of the other two ablations. A bin whose values are all NaN disappears.
    const auto [beam, value] = OstrelHelpers::compileDownhole(ablations(), channel([](double b, int k) {
                                                                  if (b == 5.0 && k == 1)
                                                                      return 1000.0;
                                                                  if (b == 7.0)
                                                                      return std::nan("");
                                                                  return 10.0 + k;
                                                              }),
                                                              30.0);
    ASSERT_EQ(beam.n_elem, 59u);
    EXPECT_NEAR(value[10], 11.0, 1e-12); // b = 5: (10 + 12) / 2
    EXPECT_NEAR(beam[10], 5.0, 1e-12);
    EXPECT_NEAR(beam[14], 7.5, 1e-12); // b = 7 is gone
    EXPECT_NEAR(value[14], 11.0, 1e-12);
}

TEST_F(Downhole, AChannelOfZerosHasNoProfile)
{
    // The running median is 0 everywhere, so every point counts as an outlier.
    const auto [beam, value] = OstrelHelpers::compileDownhole(ablations(), channel([](double, int) { return 0.0; }), 30.0);
    EXPECT_TRUE(beam.is_empty());
    EXPECT_TRUE(value.is_empty());
}

TEST_F(Downhole, SkipsSelectionsWithTheLinkedFlag)
{
    // Ablations 0 and 1 are linked: each of the two components yields both (10 and 11), the linked
    // selection itself is skipped, ablation 2 adds 12. Every bin: (10 + 11 + 10 + 11 + 12) / 5 = 10.8
    // (75 / 7 had the linked selection been pooled too).
    const auto group = ablations();
    group->selection(0)->link(group->selection(1));
    ASSERT_EQ(group->count(), 4);
    const auto [beam, value] = OstrelHelpers::compileDownhole(group, channel([](double, int k) { return 10.0 + k; }), 30.0);
    ASSERT_EQ(beam.n_elem, 60u);
    for (arma::uword i = 0; i < value.n_elem; ++i)
        EXPECT_NEAR(value[i], 10.8, 1e-12) << i;
}

TEST_F(Downhole, NoPointInRangeIsLoggedAndAnError)
{
    // Between ablations the beam seconds are negative.
    QSharedPointer<SelectionGroup> group(new SelectionGroup(Session().data(), "gap", SelectionGroup::sgSample));
    group->addSelection(QSharedPointer<Selection>(new Selection(group, 200.0, 230.0)));
    const unsigned long before = OvLog().messageCount();
    const std::string error = errorOf([&] {
        OstrelHelpers::compileDownhole(group, channel([](double, int) { return 1.0; }), 30.0);
    });
    EXPECT_EQ(error, "There were no time values within the 0 - 30 range when calculating BeamSeconds.");
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(OvLog().entryAt(before)->type(), LogEntry::Error);
    EXPECT_EQ(OvLog().entryAt(before)->origin(), QStringLiteral("OstrelHelpers"));
}

TEST_F(Downhole, ABinWidthThatIsNotPositiveIsAnError)
{
    // From 700 to 720 s the beam seconds stay at 5: the median step is 0. A selection of a single
    // sample leaves no step at all.
    const auto values = channel([](double, int) { return 1.0; });
    for (const auto& span : {std::make_pair(700.0, 720.0), std::make_pair(110.0, 110.2)}) {
        QSharedPointer<SelectionGroup> group(new SelectionGroup(Session().data(), "flat", SelectionGroup::sgSample));
        group->addSelection(QSharedPointer<Selection>(new Selection(group, span.first, span.second)));
        const std::string error = errorOf([&] { OstrelHelpers::compileDownhole(group, values, 30.0); });
        EXPECT_NE(error.find("bin width"), std::string::npos) << error;
    }
}

TEST_F(Downhole, AChannelOnAnotherTimeBaseIsAnError)
{
    const OstrelArray t = arma::regspace(0.0, 1.0, 999.0);
    const auto coarse = QSharedPointer<TimeSeriesData>::create("Pb206", TimeSeriesData::tsInput,
                                                               QSharedPointer<OstrelArray>::create(t),
                                                               QSharedPointer<OstrelArray>::create(t.n_elem, arma::fill::ones));
    EXPECT_THROW(OstrelHelpers::compileDownhole(ablations(), coarse, 30.0), std::runtime_error);
}
