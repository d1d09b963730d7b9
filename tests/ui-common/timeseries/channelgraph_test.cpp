// The channel trace's min/max summary: what a redraw walks must keep the extremes of every stretch
// of points, so the picture matches the plain drawing of all points.

#include "../uitesthelpers.h"

#include "timeseries/channelgraph.h"

#include <QSharedPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

QSharedPointer<QCPGraphDataContainer> container(const std::vector<double>& values)
{
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    QVector<QCPGraphData> points;
    for (size_t i = 0; i < values.size(); ++i) points.append(QCPGraphData(double(i), values[i]));
    data->set(points, true);
    return data;
}

} // namespace

TEST(MinMaxSummary, BlocksHoldTheExtremesAndTheirOrder)
{
    // 64 points: block 0 (0..15) falls from 15 to 0, block 1 rises 0..15, block 2 all NaN,
    // block 3 holds a single spike of 100 among 1s.
    std::vector<double> v(64, 1.0);
    for (int i = 0; i < 16; ++i) v[i] = 15 - i;
    for (int i = 16; i < 32; ++i) v[i] = i - 16;
    for (int i = 32; i < 48; ++i) v[i] = std::numeric_limits<double>::quiet_NaN();
    v[55] = 100;
    const MinMaxSummary summary(*container(v));
    ASSERT_GE(summary.levelCount(), 2);
    const auto& finest = summary.level(0);
    ASSERT_EQ(finest.size(), 4);
    struct Expect { float low; float high; bool lowFirst; bool empty; };
    const Expect expected[] = {{0, 15, false, false}, {0, 15, true, false}, {0, 0, true, true}, {1, 100, true, false}};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(finest.at(b).empty, expected[b].empty) << b;
        if (expected[b].empty) continue;
        EXPECT_EQ(finest.at(b).low, expected[b].low) << b;
        EXPECT_EQ(finest.at(b).high, expected[b].high) << b;
        EXPECT_EQ(finest.at(b).lowFirst, expected[b].lowFirst) << b;
    }
    // The next level joins pairs; an all-NaN half takes the other half whole.
    const auto& coarser = summary.level(1);
    ASSERT_EQ(coarser.size(), 2);
    EXPECT_EQ(coarser.at(0).low, 0);
    EXPECT_EQ(coarser.at(0).high, 15);
    EXPECT_EQ(coarser.at(1).low, 1);
    EXPECT_EQ(coarser.at(1).high, 100);
}

TEST(ChannelGraph, ManyPointsAreDrawnFromTheirEnvelopeWithNothingLost)
{
    // 200,000 noisy points with a few spikes, on a plot 400 px wide.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 1);
    std::vector<double> v(200000);
    for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(i / 5000.0) * 10 + noise(random);
    v[12345] = 500;
    v[150001] = -400;
    auto data = container(v);
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.replot();
    auto* graph = new ChannelGraph(plot.xAxis, plot.yAxis);
    graph->setChannelData(data, QSharedPointer<const MinMaxSummary>::create(*data));
    plot.xAxis->setRange(0, 199999);
    QVector<QCPGraphData> line;
    graph->optimizedLineData(&line, data->constBegin(), data->constEnd());
    // About two points a pixel column, not 200,000.
    EXPECT_LT(line.size(), 8 * plot.axisRect()->width());
    EXPECT_GT(line.size(), plot.axisRect()->width());
    double lo = 1e300, hi = -1e300;
    for (const auto& p : line) {
        lo = std::min(lo, p.value);
        hi = std::max(hi, p.value);
    }
    EXPECT_DOUBLE_EQ(hi, 500);
    EXPECT_DOUBLE_EQ(lo, -400);
    // Keys never run backwards, so the line is drawn left to right.
    for (int i = 1; i < line.size(); ++i) ASSERT_LE(line.at(i - 1).key, line.at(i).key) << i;
    // A narrow span is drawn point by point.
    auto begin = data->findBegin(1000);
    auto end = data->findEnd(1200);
    graph->optimizedLineData(&line, begin, end);
    EXPECT_EQ(line.size(), int(end - begin));
    // A data container the summary was not made for is drawn plainly.
    auto other = container(std::vector<double>(1000, 2.0));
    graph->setChannelData(other, QSharedPointer<const MinMaxSummary>::create(*data));
    graph->optimizedLineData(&line, other->constBegin(), other->constEnd());
    EXPECT_EQ(line.size(), 1000);
}

TEST(ChannelGraph, GapsOfNaNStayGaps)
{
    std::vector<double> v(100000, 3.0);
    for (int i = 40000; i < 60000; ++i) v[i] = std::numeric_limits<double>::quiet_NaN();
    auto data = container(v);
    QCustomPlot plot;
    plot.resize(300, 200);
    plot.replot();
    auto* graph = new ChannelGraph(plot.xAxis, plot.yAxis);
    graph->setChannelData(data, QSharedPointer<const MinMaxSummary>::create(*data));
    QVector<QCPGraphData> line;
    graph->optimizedLineData(&line, data->constBegin(), data->constEnd());
    int gaps = 0;
    for (const auto& p : line) gaps += std::isnan(p.value);
    EXPECT_GT(gaps, 0);
    for (const auto& p : line) {
        if (std::isnan(p.value)) continue;
        EXPECT_DOUBLE_EQ(p.value, 3.0);
    }
}
