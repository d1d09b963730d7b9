/*
 * Tests the helpers added around the plotting library: filling graphs and bars from vectors or
 * time series, giving each added graph an identifier, saving a plot as SVG, and the table of
 * colour gradient presets. The data tests write through a helper and read the library's own
 * container back. Graph creation and SVG saving are also called by name through Qt's meta-object
 * system, because scripts reach them that way.
 */
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "records/timeseriesdata.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"

#include <QXmlStreamReader>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// Copies the graph's data as (key, value) points in container order, which the library keeps
// sorted by key, so expected lists are written in ascending key order.
QVector<QPointF> points(QCPGraph* g)
{
    QVector<QPointF> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out.append({it->key, it->value});
    return out;
}

// Wraps copies of the two vectors in a time series with a fixed name and type, as the tests depend
// only on its times and values.
QSharedPointer<TimeSeriesData> channel(const arma::vec& t, const arma::vec& v)
{
    return QSharedPointer<TimeSeriesData>::create(QStringLiteral("Mg24"), TimeSeriesData::tsInput,
                                                  OstrelArrayPtr::create(t), OstrelArrayPtr::create(v));
}

} // namespace

TEST(PlotAdditionsTest, GraphFromVectorsPairsUpToTheShorterAndSorts)
{
    struct Case {
        const char* name;
        arma::vec keys;
        arma::vec values;
        bool alreadySorted;
        QVector<QPointF> expected;
    };
    const Case cases[] = {
        {"five keys three values", {1, 2, 3, 4, 5}, {10, 20, 30}, false, {{1, 10}, {2, 20}, {3, 30}}},
        {"unsorted keys are sorted", {3, 1, 2}, {30, 10, 20}, false, {{1, 10}, {2, 20}, {3, 30}}},
        {"empty", arma::vec(), arma::vec(), false, {}},
    };
    QCustomPlot plot;
    QCPGraph* g = plot.addGraph();
    g->addData(100, 100); // replaced, never kept
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same graph serves all cases, so each call has to replace what the one before left:
        // the empty case must end with no points although three were there. Keys are paired with
        // values by position before sorting, so key 3 keeps value 30 when it moves to the end.
        setGraphData(g, c.keys, c.values, c.alreadySorted);
        EXPECT_EQ(points(g), c.expected);
    }
}

TEST(PlotAdditionsTest, GraphFromTimeSeriesNormalisesByTheLargestNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QCustomPlot plot;
    QCPGraph* g = plot.addGraph();

    // The largest number is 4, with NaN left out of the search, so 2 becomes 2 / 4 = 0.5 and 4
    // becomes 1. The NaN point itself stays in the graph, hence three points.
    setGraphData(g, *channel({1, 2, 3}, {2, nan, 4}), true, true);
    const QVector<QPointF> p = points(g);
    ASSERT_EQ(p.size(), 3);
    EXPECT_DOUBLE_EQ(p[0].y(), 0.5);
    EXPECT_TRUE(std::isnan(p[1].y()));
    EXPECT_DOUBLE_EQ(p[2].y(), 1.0);

    // Without normalising the values are kept as they are.
    setGraphData(g, *channel({1, 2}, {7, 9}), false, false);
    EXPECT_EQ(points(g), (QVector<QPointF>{{1, 7}, {2, 9}}));

    // A maximum of 0: positive values become infinite, 0/0 is NaN.
    setGraphData(g, *channel({1, 2}, {0, -1}), true, false);
    EXPECT_TRUE(std::isnan(points(g)[0].y()));
    // The second value is -1, and -1 / 0 is negative infinity; std::isinf accepts either sign.
    EXPECT_TRUE(std::isinf(points(g)[1].y()));

    // An empty series has no maximum to divide by, so normalising throws. Without normalising no
    // maximum is needed, and the same series is accepted.
    EXPECT_THROW(setGraphData(g, *channel(arma::vec(), arma::vec()), true, false), std::logic_error);
    EXPECT_NO_THROW(setGraphData(g, *channel(arma::vec(), arma::vec()), false, false));
}

TEST(PlotAdditionsTest, BarsFromVectorsAreSortedByKey)
{
    QCustomPlot plot;
    auto* bars = new QCPBars(plot.xAxis, plot.yAxis);
    // Four keys meet three values: 9 has no partner and is dropped, and the other three pairs are
    // sorted by key.
    setBarsData(bars, {3, 1, 2, 9}, {30, 10, 20});
    QVector<QPointF> out;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it) out.append({it->key, it->value});
    EXPECT_EQ(out, (QVector<QPointF>{{1, 10}, {2, 20}, {3, 30}}));
}

TEST(PlotAdditionsTest, AddedGraphsCarryDistinctIdentifiers)
{
    OstrelCustomPlot plot;
    QCPGraph* a = plot.addGraph();
    QCPGraph* b = plot.addGraph(plot.xAxis, plot.yAxis2);
    // A missing property converts to a null identifier, so the null checks below also catch a
    // graph that was never given one.
    const QUuid idA = a->property("GraphID").toUuid();
    const QUuid idB = b->property("GraphID").toUuid();
    EXPECT_FALSE(idA.isNull());
    EXPECT_FALSE(idB.isNull());
    EXPECT_NE(idA, idB);
    EXPECT_EQ(b->valueAxis(), plot.yAxis2);
    // The library's default name, counted from the graphs in the plot, must survive the added
    // identifier.
    EXPECT_EQ(b->name(), QStringLiteral("Graph 2"));

    // A graph built directly on its axes has none; the free function serves bare plots.
    auto* direct = new QCPGraph(plot.xAxis, plot.yAxis);
    // Tested with isValid, as the property must be absent altogether and not merely hold a null
    // identifier.
    EXPECT_FALSE(direct->property("GraphID").isValid());
    QCustomPlot bare;
    EXPECT_FALSE(addIdentifiedGraph(&bare)->property("GraphID").toUuid().isNull());

    // Axes of another plot give no graph.
    EXPECT_EQ(addIdentifiedGraph(&bare, plot.xAxis, plot.yAxis), nullptr);

    // Scripts call graph creation by name, with the trailing defaults left out.
    QCPGraph* byName = nullptr;
    // The meta-object compiler registers a shorter signature for each trailing default argument,
    // which is what lets a call without arguments match. If no signature matches, invokeMethod
    // returns false.
    ASSERT_TRUE(QMetaObject::invokeMethod(&plot, "addGraph", Q_RETURN_ARG(QCPGraph*, byName)));
    ASSERT_NE(byName, nullptr);
    EXPECT_FALSE(byName->property("GraphID").toUuid().isNull());
}

TEST(PlotAdditionsTest, SvgHasTheSizeAndViewBoxAndPaintsOnlyAVisibleBackground)
{
    QTemporaryDir dir;
    OstrelCustomPlot plot;
    plot.resize(600, 400);
    plot.addGraph()->setData({1, 2, 3}, {1, 4, 9});
    plot.rescaleAxes();

    struct Case {
        const char* name;
        QColor background;
        bool backgroundPainted;
    };
    const Case cases[] = {{"white", Qt::white, false}, {"red", QColor(255, 0, 0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The background is the only thing that changes between the cases: white counts as no
        // background and must not be painted, while red must appear in the file.
        plot.setBackground(QBrush(c.background));
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".svg"));
        bool ok = false;
        // Called by name, as scripts do, with only the file name.
        ASSERT_TRUE(QMetaObject::invokeMethod(&plot, "saveSvg", Q_RETURN_ARG(bool, ok), Q_ARG(QString, path)));
        // invokeMethod above only tells that the method was found and called; whether the file was
        // saved is the method's own result.
        ASSERT_TRUE(ok);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QXmlStreamReader xml(text);
        ASSERT_TRUE(xml.readNextStartElement());
        ASSERT_EQ(xml.name(), QStringLiteral("svg"));
        const QXmlStreamAttributes svg = xml.attributes();
        EXPECT_EQ(svg.value(QStringLiteral("viewBox")).toString(), QStringLiteral("0 0 600 400"));
        // The generator states the size in millimetres at its default 72 dots per inch: 600 / 72 * 25.4.
        EXPECT_EQ(svg.value(QStringLiteral("width")).toString(), QStringLiteral("211.667mm"));
        // Worked out like the width: 400 / 72 * 25.4 = 141.111.
        EXPECT_EQ(svg.value(QStringLiteral("height")).toString(), QStringLiteral("141.111mm"));
        EXPECT_EQ(text.contains("fill=\"#ff0000\""), c.backgroundPainted);
    }
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(plot.saveSvg(dir.filePath(QStringLiteral("missing/plot.svg"))));
}

// Preset numbers run from 0 to 13: the library's own first, then gpViridis and gpBatlow. key and
// value are inverses within that range; outside it key gives an empty string, and value gives -1
// for an unknown name.
TEST(PlotAdditionsTest, GradientPresetTableHoldsFourteenKeys)
{
    EXPECT_EQ(gradientpresets::keys().size(), 14);
    EXPECT_EQ(gradientpresets::key(0), QStringLiteral("gpGrayscale"));
    EXPECT_EQ(gradientpresets::key(11), QStringLiteral("gpHues"));
    EXPECT_EQ(gradientpresets::key(12), QStringLiteral("gpViridis"));
    EXPECT_EQ(gradientpresets::key(13), QStringLiteral("gpBatlow"));
    EXPECT_EQ(gradientpresets::key(14), QString());
    EXPECT_EQ(gradientpresets::key(-1), QString());
    EXPECT_EQ(gradientpresets::value(QStringLiteral("gpBatlow")), 13);
    EXPECT_EQ(gradientpresets::value(QStringLiteral("gpviridis")), -1); // exact match only

    // The library's own presets 0..11 agree with its enumeration's keys and gradients.
    const QMetaEnum e = QCPColorGradient::staticMetaObject.enumerator(
        QCPColorGradient::staticMetaObject.indexOfEnumerator("GradientPreset"));
    // Table indexes must equal the library's enumeration values, since a preset number is cast
    // straight to GradientPreset. A library that renumbered its presets would fail here.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gradientpresets::key(i), QString::fromLatin1(e.valueToKey(i)));
        EXPECT_TRUE(gradientpresets::gradient(i) == QCPColorGradient(QCPColorGradient::GradientPreset(i)));
    }
}

TEST(PlotAdditionsTest, ViridisAndBatlowStops)
{
    // Published viridis colours times 256, fraction dropped: first (68, 1, 84), second (68, 2, 85),
    // last (254, 231, 36); batlow runs from (1, 25, 89) to (251, 204, 251).
    QCPColorGradient viridis = gradientpresets::gradient(gradientpresets::gpViridis);
    // The 256 colours sit at i / 256, so the last stop is at 255 / 256 and not at 1.
    const QMap<double, QColor> stops = viridis.colorStops();
    ASSERT_EQ(stops.size(), 256);
    EXPECT_EQ(stops.value(0.0), QColor(68, 1, 84));
    // Looking a double up in the map needs an exact match. It works because i / 256 has an exact
    // binary representation; a missing stop would give an invalid colour and fail.
    EXPECT_EQ(stops.value(1 / 256.0), QColor(68, 2, 85));
    EXPECT_EQ(stops.value(255 / 256.0), QColor(254, 231, 36));
    EXPECT_EQ(viridis.colorInterpolation(), QCPColorGradient::ciRGB);
    // Beyond the last stop the last colour holds.
    EXPECT_EQ(QColor(viridis.color(1.0, QCPRange(0, 1))), QColor(254, 231, 36));
    EXPECT_EQ(QColor(viridis.color(0.0, QCPRange(0, 1))), QColor(68, 1, 84));

    QCPColorGradient batlow = gradientpresets::gradient(gradientpresets::gpBatlow);
    EXPECT_EQ(QColor(batlow.color(0.0, QCPRange(0, 1))), QColor(1, 25, 89));
    EXPECT_EQ(QColor(batlow.color(1.0, QCPRange(0, 1))), QColor(251, 204, 251));

    // An unknown preset number gives a default gradient and no error.
    EXPECT_TRUE(gradientpresets::gradient(99) == QCPColorGradient());
}
