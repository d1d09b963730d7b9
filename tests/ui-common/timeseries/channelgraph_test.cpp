// The channel trace's min/max summary: what a redraw walks must keep the extremes of every stretch
// of points, so the picture matches the plain drawing of all points.

#include "testenv.h"
#include "../uitesthelpers.h"

#include "timeseries/channelgraph.h"

#include <QSet>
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

namespace {

// Ablation-like pulses with counting noise, 1e5 points: every pixel column of a 400-px plot holds
// background and signal, as a long run does at full span.
std::vector<double> pulses(int n, double level, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 0.03);
    std::vector<double> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[size_t(i)] = ((i / 300) % 2 ? level : 0.05 * level) * (1 + noise(random));
    return v;
}

struct Trace
{
    std::vector<double> values;
    QPen pen;
};

// One plot with the traces in order, drawn with pixel drawing on or off.
QImage render(const std::vector<Trace>& traces, bool pixels, double scale)
{
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.setPlottingHint(QCP::phFastPolylines, true);
    for (const Trace& t : traces) {
        auto data = container(t.values);
        auto* graph = new ChannelGraph(plot.xAxis, plot.yAxis);
        graph->setChannelData(data, QSharedPointer<const MinMaxSummary>::create(*data));
        graph->setPen(t.pen);
        graph->setPixelDrawing(pixels);
    }
    plot.xAxis->setRange(0, double(traces.front().values.size() - 1));
    plot.yAxis->setRange(-0.1, 1.3);
    plot.replot();
    // Scale 0: what the screen shows; otherwise an export at that scale.
    const QPixmap picture = scale == 0 ? plot.grab() : plot.toPixmap(400, 300, scale);
    return picture.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Pixels of `a` in one of the traces' colours that `b` has nowhere within one pixel: what a
// half-pixel difference in where a stroke falls cannot explain. (Smoothed edges of wide strokes
// are in no trace's colour.)
int unexplained(const QImage& a, const QImage& b, const std::vector<Trace>& traces)
{
    QSet<QRgb> colours;
    for (const Trace& t : traces) colours.insert(t.pen.color().rgb());
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb colour = a.pixel(x, y);
            if (colour == b.pixel(x, y) || !colours.contains(colour)) continue;
            bool found = false;
            for (int dy = -1; dy <= 1 && !found; ++dy)
                for (int dx = -1; dx <= 1 && !found; ++dx) {
                    const int u = x + dx;
                    const int v = y + dy;
                    found = u >= 0 && v >= 0 && u < b.width() && v < b.height() && b.pixel(u, v) == colour;
                }
            count += !found;
        }
    }
    return count;
}

int pixelsOf(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour.rgb();
    return count;
}

} // namespace

TEST(ChannelGraph, PixelDrawingShowsOnScreenWhatTheStrokesShow)
{
    const int n = 100000;
    std::vector<double> gapped = pulses(n, 0.6, 4);
    for (int i = 30000; i < 45000; ++i) gapped[size_t(i)] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> ramp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ramp[size_t(i)] = 0.2 + 0.8 * i / n + 0.02 * std::sin(i * 0.37);
    const QPen red(Qt::red, 1), green(QColor(0, 160, 0), 1), blue(Qt::blue, 1);
    struct Case
    {
        const char* name;
        std::vector<Trace> traces;
        double countTolerance;  // of each colour's pixels
    };
    const std::vector<Case> cases = {
        {"three_pulsed", {{pulses(n, 1.0, 1), red}, {pulses(n, 0.8, 2), green}, {pulses(n, 0.5, 3), blue}}, 0.05},
        {"gap_and_ramp", {{gapped, red}, {ramp, blue}}, 0.05},
        {"wide_pen", {{ramp, QPen(Qt::red, 3)}, {pulses(n, 0.4, 5), blue}}, 0.15},
        {"dashed_between", {{pulses(n, 1.0, 1), red}, {ramp, QPen(QColor(0, 160, 0), 1, Qt::DashLine)}, {pulses(n, 0.5, 3), blue}}, 0.05},
    };
    for (const Case& c : cases) {
        const QImage strokes = render(c.traces, false, 0);
        const QImage pixels = render(c.traces, true, 0);
        strokes.save(ostreltest::screenshotDir() + QStringLiteral("/channelgraph_%1_strokes.png").arg(c.name));
        pixels.save(ostreltest::screenshotDir() + QStringLiteral("/channelgraph_%1_pixels.png").arg(c.name));
        ASSERT_EQ(strokes.size(), pixels.size()) << c.name;
        // Every trace is there, about as many pixels of each colour...
        for (const Trace& t : c.traces) {
            const int want = pixelsOf(strokes, t.pen.color());
            const int got = pixelsOf(pixels, t.pen.color());
            EXPECT_GT(want, 100) << c.name;
            EXPECT_NEAR(got, want, c.countTolerance * want + 50) << c.name << " " << qPrintable(t.pen.color().name());
        }
        // ...and next to nothing in one picture that the other has not within a pixel.
        const int drawn = strokes.width() * strokes.height();
        EXPECT_LT(unexplained(pixels, strokes, c.traces), drawn / 500) << c.name;
        EXPECT_LT(unexplained(strokes, pixels, c.traces), drawn / 500) << c.name;
    }
}

TEST(ChannelGraph, ExportsAreStrokedExactly)
{
    const std::vector<Trace> traces = {{pulses(100000, 1.0, 1), QPen(Qt::red)}, {pulses(100000, 0.5, 2), QPen(Qt::blue, 2)}};
    for (const double scale : {1.0, 2.0}) EXPECT_EQ(render(traces, true, scale), render(traces, false, scale)) << scale;
}

TEST(ChannelGraph, TranslucentPensAreBlendedOnceWhereverSegmentsCross)
{
    // Every point alternates between 0 and 0.8: each pixel column is crossed by many segments.
    std::vector<double> band(50000);
    for (size_t i = 0; i < band.size(); ++i) band[i] = i % 2 ? 0.0 : 0.8;
    const QImage image = render({{band, QPen(QColor(255, 0, 0, 128))}}, true, 0);
    int once = 0;
    int more = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixel(x, y);
            // Half red over white is (255, 127, 127); twice over, (255, 63, 63).
            if (c.red() == 255 && std::abs(c.green() - 127) <= 1 && std::abs(c.blue() - 127) <= 1) ++once;
            if (c.red() > 200 && c.green() < 100 && c.blue() < 100) ++more;
        }
    EXPECT_GT(once, 20000);
    EXPECT_EQ(more, 0);
}
