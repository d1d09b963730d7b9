#include "testenv.h"
#include "plotting/gradientgraph.h"
#include "plotting/qcpadditions.h"

#include "../uitesthelpers.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Opens the scatter step so a test can see the positions beside their index map.
class ProbeGraph : public GradientGraph
{
public:
    using GradientGraph::GradientGraph;
    QVector<QPointF> scatters()
    {
        QVector<QPointF> result;
        getScatters(&result, QCPDataRange(0, dataCount()));
        return result;
    }
};

// A plot with no axes drawn, so the axis rect fills most of the picture.
struct Scene
{
    QCustomPlot plot;
    Scene(int width = 400, int height = 200)
    {
        plot.resize(width, height);
        plot.setBackground(Qt::white);
        plot.axisRect()->setAutoMargins(QCP::msNone);
        plot.axisRect()->setMargins(QMargins(0, 0, 0, 0));
        plot.xAxis->setVisible(false);
        plot.yAxis->setVisible(false);
        plot.xAxis->grid()->setVisible(false);
        plot.yAxis->grid()->setVisible(false);
    }
    // The widget's own buffer (an export would switch off the fast line path).
    QImage render()
    {
        plot.replot();
        return plot.grab().toImage();
    }
    QColor at(const QImage& image, double key, double value) const
    {
        return image.pixelColor(int(plot.xAxis->coordToPixel(key)), int(plot.yAxis->coordToPixel(value)));
    }
};

QSharedPointer<arma::vec> colours(std::initializer_list<double> values)
{
    return QSharedPointer<arma::vec>::create(std::vector<double>(values));
}

// The library's own colour lookup, the independent expectation of every coloured pixel.
QColor expected(QCPColorGradient::GradientPreset preset, double value, QCPRange range)
{
    QCPColorGradient gradient(preset);
    return QColor::fromRgb(gradient.color(value, range));
}

::testing::AssertionResult near(const QColor& actual, const QColor& wanted, int tolerance = 6)
{
    if (std::abs(actual.red() - wanted.red()) <= tolerance && std::abs(actual.green() - wanted.green()) <= tolerance
        && std::abs(actual.blue() - wanted.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.name().toStdString() << " instead of " << wanted.name().toStdString();
}

void fillWave(QCPGraph* graph, int n)
{
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        y[i] = std::sin(i * 0.05) + (i % 7 == 3 ? 0.3 : 0.0);
    }
    if (n > 40) y[40] = kNaN; // a gap in the line
    graph->setData(x, y, true);
}

} // namespace

TEST(GradientGraphTest, WithoutColourStopsItDrawsLikeAPlainGraph)
{
    // The graph runs the library's drawing steps itself: without a gradient its picture must be the
    // plain graph's, on both line paths.
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast polylines" : "polylines");
        QImage pictures[2];
        for (int kind = 0; kind < 2; ++kind) {
            Scene s;
            s.plot.setPlottingHint(QCP::phFastPolylines, fast);
            QCPGraph* g = kind == 0 ? new QCPGraph(s.plot.xAxis, s.plot.yAxis)
                                    : new GradientGraph(s.plot.xAxis, s.plot.yAxis);
            fillWave(g, 300);
            g->setPen(QPen(Qt::darkBlue, 2));
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 5));
            s.plot.rescaleAxes();
            pictures[kind] = s.render();
            // The library places the symbol of a point without a value at pixel (0, 0); this graph
            // draws none there. The rest must match.
            QPainter corner(&pictures[kind]);
            corner.fillRect(0, 0, 8, 8, Qt::white);
        }
        if (pictures[0] != pictures[1]) {
            pictures[0].save(ostreltest::screenshotDir() + "/plain_graph.png");
            pictures[1].save(ostreltest::screenshotDir() + "/gradient_graph.png");
            QRect diff;
            for (int y = 0; y < pictures[0].height(); ++y)
                for (int x = 0; x < pictures[0].width(); ++x)
                    if (pictures[0].pixel(x, y) != pictures[1].pixel(x, y)) diff |= QRect(x, y, 1, 1);
            ADD_FAILURE() << "pictures differ in " << diff.x() << "," << diff.y() << " " << diff.width() << "x" << diff.height();
        }
    }
}

TEST(GradientGraphTest, SymbolsTakeTheColourOfTheirOwnPoint)
{
    const QCPRange range(0, 2);
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed key axis" : "normal key axis");
        Scene s;
        auto* g = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
        g->setData({1, 2, 3}, {1, 1, 1});
        g->setLineStyle(QCPGraph::lsNone);
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 16));
        g->setGradient(QCPColorGradient::gpJet);
        g->setGradientData(colours({0, 1, 2}), range);
        s.plot.xAxis->setRange(0, 4);
        s.plot.yAxis->setRange(0, 2);
        s.plot.xAxis->setRangeReversed(reversed);
        const QImage image = s.render();
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(near(s.at(image, i + 1, 1), expected(QCPColorGradient::gpJet, i, range))) << "point " << i;
    }
}

TEST(GradientGraphTest, ReversedKeyAxisKeepsEachPositionWithItsIndex)
{
    Scene s;
    auto* g = new ProbeGraph(s.plot.xAxis, s.plot.yAxis);
    g->setData({1, 2, 3, 4}, {5, 6, 7, 8});
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
    s.plot.xAxis->setRange(0, 5);
    s.plot.yAxis->setRange(0, 10);
    s.plot.xAxis->setRangeReversed(true);
    const auto positions = g->scatters();
    const auto& map = g->scatterIndexMap();
    ASSERT_EQ(map.n_elem, arma::uword(positions.size()));
    for (int j = 0; j < positions.size(); ++j) {
        const double key = 1.0 + double(map(j));
        EXPECT_DOUBLE_EQ(positions[j].x(), s.plot.xAxis->coordToPixel(key));
        EXPECT_DOUBLE_EQ(positions[j].y(), s.plot.yAxis->coordToPixel(key + 4.0));
    }
    EXPECT_EQ(map(0), 3u); // the first position after reversing is the last point
}

TEST(GradientGraphTest, LineSegmentsTakeTheColourOfThePointThatEndsThem)
{
    // Points at x = 1..5 with a gap at 3. The fast path colours every segment by its end point and
    // skips the segment into the point after a gap; the polyline path draws each run in the colour
    // of the point that ends it (the gap point, or the last point).
    struct Case {
        bool fast;
        double firstSegmentValue; // colour value of the segment from x = 1 to x = 2
    };
    const QCPRange range(0, 4);
    for (const Case c : {Case{true, 1.0}, Case{false, 2.0}}) {
        SCOPED_TRACE(c.fast ? "fast" : "polyline");
        Scene s(500, 100);
        s.plot.setPlottingHint(QCP::phFastPolylines, c.fast);
        auto* g = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
        g->setData({1, 2, 3, 4, 5}, {1, 1, kNaN, 1, 1});
        g->setPen(QPen(Qt::black, 5));
        g->setGradient(QCPColorGradient::gpJet);
        g->setGradientData(colours({0, 1, 2, 3, 4}), range);
        s.plot.xAxis->setRange(0, 6);
        s.plot.yAxis->setRange(0, 2);
        const QImage image = s.render();
        EXPECT_TRUE(near(s.at(image, 1.5, 1), expected(QCPColorGradient::gpJet, c.firstSegmentValue, range)));
        EXPECT_TRUE(near(s.at(image, 4.5, 1), expected(QCPColorGradient::gpJet, 4, range)));
        EXPECT_TRUE(near(s.at(image, 2.6, 1), Qt::white)); // nothing drawn into the gap
    }
}

TEST(GradientGraphTest, StepLinesKeepThePenColourWhileSymbolsAreColoured)
{
    Scene s(400, 100);
    auto* g = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
    g->setData({1, 2, 3}, {1, 1, 1});
    g->setLineStyle(QCPGraph::lsStepLeft);
    g->setPen(QPen(Qt::blue, 5));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 16));
    g->setGradient(QCPColorGradient::gpHot);
    g->setGradientData(colours({0, 0.5, 1}), QCPRange(0, 1));
    s.plot.xAxis->setRange(0, 4);
    s.plot.yAxis->setRange(0, 2);
    const QImage image = s.render();
    EXPECT_TRUE(near(s.at(image, 1.5, 1), Qt::blue));
    EXPECT_TRUE(near(s.at(image, 2, 1), expected(QCPColorGradient::gpHot, 0.5, QCPRange(0, 1))));
}

TEST(GradientGraphTest, LineReductionColoursEachColumnByItsLastPoint)
{
    // 10,000 points across about 500 pixels: at most four line points per pixel column, and every
    // point takes the index of the last source point of its column.
    Scene s(520, 200);
    auto* g = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
    const int n = 10000;
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i * 0.05;
        y[i] = std::sin(i * 0.01);
    }
    g->setData(x, y, true);
    auto values = QSharedPointer<arma::vec>::create(arma::regspace(0, n - 1));
    g->setGradient(QCPColorGradient::gpJet);
    g->setGradientData(values, QCPRange(0, n - 1));
    s.plot.xAxis->setRange(x.first(), x.last());
    s.plot.yAxis->setRange(-1.1, 1.1);
    s.render();

    const auto& map = g->lineIndexMap();
    const auto column = [&](arma::u64 i) { return int(s.plot.xAxis->coordToPixel(x[int(i)])); };
    const int span = column(n - 1) - column(0) + 1;
    ASSERT_GT(map.n_elem, 0u);
    EXPECT_LE(map.n_elem, arma::uword(4 * span));
    EXPECT_EQ(map(map.n_elem - 1), arma::u64(n - 1));
    for (arma::uword j = 0; j < map.n_elem; ++j) {
        const arma::u64 i = map(j);
        if (j > 0) {
            ASSERT_GE(i, map(j - 1));
        }
        // The next source point lies in a later column: i is the last of its own.
        if (i + 1 < arma::u64(n)) {
            EXPECT_NE(column(i), column(i + 1)) << "index " << i;
        }
    }
}

TEST(GradientGraphTest, ScatterSkipWithoutSamplingDrawsEveryThirdPoint)
{
    Scene s;
    auto* g = new ProbeGraph(s.plot.xAxis, s.plot.yAxis);
    QVector<double> x, y;
    for (int i = 0; i < 10; ++i) {
        x << i;
        y << i;
    }
    g->setData(x, y, true);
    g->setAdaptiveSampling(false);
    g->setScatterSkip(2);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
    s.plot.rescaleAxes();
    EXPECT_EQ(g->scatters().size(), 4);
    const arma::Col<arma::u64> wanted = {0, 3, 6, 9};
    EXPECT_TRUE(arma::all(g->scatterIndexMap() == wanted));
}

TEST(GradientGraphTest, SettersNamesAndHostileColourData)
{
    QCustomPlot plot;
    plot.addGraph();
    plot.addGraph();
    auto* g = new GradientGraph(plot.xAxis, plot.yAxis);
    EXPECT_EQ(g->name(), QStringLiteral("Graph 3"));
    EXPECT_TRUE(g->gradient().colorStops().isEmpty());
    EXPECT_EQ(g->defaultColor(), QColor(0, 0, 0, 255));

    g->setGradient(QCPColorGradient::gpThermal);
    EXPECT_EQ(g->gradientPreset(), QCPColorGradient::gpThermal);
    EXPECT_EQ(g->gradient().colorStops(), QCPColorGradient(QCPColorGradient::gpThermal).colorStops());
    // Presets beyond the library's come from the program's table.
    g->setGradient(QCPColorGradient::GradientPreset(gradientpresets::gpViridis));
    EXPECT_EQ(g->gradient().colorStops().size(), 256);
    EXPECT_EQ(g->gradient().colorStops().first(), QColor(68, 1, 84));
    g->setGradient(QCPColorGradient::gpThermal);
    auto data = colours({1, 2});
    g->setGradientData(data, QCPRange(1, 2));
    EXPECT_EQ(g->gradientData().data(), data.data()); // shared, not copied
    g->clearGradient();
    EXPECT_TRUE(g->gradient().colorStops().isEmpty());
    EXPECT_EQ(g->gradientPreset(), QCPColorGradient::gpThermal);
    EXPECT_EQ(g->colorRange(), QCPRange(1, 2));

    // Colour data shorter than the data, NaN colour values, an empty and an infinite colour range:
    // drawn in the pen colour where no colour applies, never a crash.
    Scene s;
    auto* h = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
    h->setData({1, 2, 3}, {1, 1, 1});
    h->setPen(QPen(Qt::blue));
    h->setLineStyle(QCPGraph::lsNone);
    h->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 16));
    h->setGradient(QCPColorGradient::gpHot);
    s.plot.xAxis->setRange(0, 4);
    s.plot.yAxis->setRange(0, 2);
    const QCPRange ranges[] = {QCPRange(0, 1), QCPRange(5, 5), QCPRange(-std::numeric_limits<double>::infinity(), 1)};
    for (const QCPRange& r : ranges) {
        h->setGradientData(colours({kNaN}), r);
        const QImage image = s.render();
        EXPECT_TRUE(near(s.at(image, 1, 1), Qt::blue));
        EXPECT_TRUE(near(s.at(image, 3, 1), Qt::blue));
    }
    // Values outside the range take the nearer end's colour.
    h->setGradientData(colours({-5, 0.5, 7}), QCPRange(0, 1));
    const QImage image = s.render();
    EXPECT_TRUE(near(s.at(image, 1, 1), expected(QCPColorGradient::gpHot, 0, QCPRange(0, 1))));
    EXPECT_TRUE(near(s.at(image, 3, 1), expected(QCPColorGradient::gpHot, 1, QCPRange(0, 1))));

    // Alpha reaches every colour: half-transparent blue over white.
    h->clearGradient();
    h->setAlpha(0.5);
    const QColor faded = s.at(s.render(), 2, 1);
    EXPECT_TRUE(near(faded, QColor(127, 127, 255), 8));
}

TEST(GradientGraphTest, Screenshot)
{
    QCustomPlot plot;
    plot.resize(600, 400);
    plot.setPlottingHint(QCP::phFastPolylines, true); // coloured line segments
    auto* g = new GradientGraph(plot.xAxis, plot.yAxis);
    const int n = 3000;
    QVector<double> x(n), y(n);
    auto values = QSharedPointer<arma::vec>::create(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i * 0.01;
        y[i] = std::sin(x[i]) * std::exp(-x[i] / 20.0);
        (*values)(i) = std::cos(x[i] * 0.5);
    }
    (*values)(n / 2) = kNaN;
    g->setData(x, y, true);
    g->setPen(QPen(Qt::gray, 2));
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6));
    g->setScatterSkip(20);
    g->setGradient(QCPColorGradient::GradientPreset(gradientpresets::gpViridis));
    g->setGradientData(values, QCPRange(-1, 1));
    plot.rescaleAxes();
    plot.replot();
    uitest::saveScreenshot(&plot, QStringLiteral("plotparts_gradient_graph"));
}

TEST(GradientGraphTest, SelectionRedrawsEverySymbolInTheSelectedStyle)
{
    // Every pass places the symbols of all points in view: with one point selected, the selected
    // pass (drawn last, with the selection's own pen, the library's default 80, 80, 255) covers all
    // four symbols, not only the selected one.
    Scene s;
    auto* g = new GradientGraph(s.plot.xAxis, s.plot.yAxis);
    g->setData({1, 2, 3, 4}, {1, 1, 1, 1});
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 14));
    g->setGradient(QCPColorGradient::gpJet);
    g->setGradientData(colours({0, 1, 2, 3}), QCPRange(0, 3));
    s.plot.xAxis->setRange(0, 5);
    s.plot.yAxis->setRange(0, 2);
    QImage image = s.render();
    EXPECT_TRUE(near(s.at(image, 1, 1), expected(QCPColorGradient::gpJet, 0, QCPRange(0, 3))));

    g->setSelectable(QCP::stDataRange);
    g->setSelection(QCPDataSelection(QCPDataRange(1, 2)));
    image = s.render();
    EXPECT_EQ(g->scatterIndexMap().n_elem, 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(near(s.at(image, i + 1, 1), QColor(80, 80, 255))) << i;
}
