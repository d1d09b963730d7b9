/*
 * These tests turn saved plot states back into plots and check the graphs, error bars, lines,
 * rectangles and curves that come out. A state is either written by hand as nested maps or taken
 * from a source plot and passed through throughStream, then given to restoreFromMap; a few checks
 * call the plotstate functions directly. Paths in a state name columns of the shared
 * FixedProvider, which has to be filled and set on the plot before the restore. Captured messages
 * show which lookups failed. The last two tests feed in malformed maps and damaged byte streams,
 * which have to end in a usable plot or a reported failure.
 */
#include "plotstate_fixture.h"

#include "../uitesthelpers.h"
#include "hangguard.h"
#include "readback.h"
#include "testenv.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace statefixture;

namespace {

// 255 sets the eight lowest flag bits, so a save made with it includes whatever those features
// select.
const OstrelCustomPlot::IOFeatures all(255);

// Wraps the entries as one list of a layer. The name is that of a layer each new QCustomPlot
// already has, so a restore fills the existing layer and adds none.
QVariantMap layerWith(const char* list, const QVariantList& entries)
{
    return QVariantMap{{"name", "main"}, {"visible", true}, {QString::fromLatin1(list), entries}};
}

// The data container keeps its points sorted by key, so expected lists have to be written in key
// order, whatever order the keys were given in.
QVector<QPointF> points(QCPGraph* g)
{
    QVector<QPointF> out;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) out.append({it->key, it->value});
    return out;
}

} // namespace

// Each case restores one gradient graph onto a new plot. The second part uses a plain graph to
// check how provider keys pair with inline values.
TEST(PlotStateItemsTest, GradientGraphColoursFollowTheSortedKeys)
{
    uitest::MessageCapture messages;
    FixedProvider provider;
    fillProvider(provider);
    // A null message means that no message is looked for, not that none may appear.
    struct Case {
        const char* name;
        QVariantMap data;
        QStringList colourPath;
        bool coloured;
        const char* message;
    };
    // In the inline case the expected text is the name of the exception that calling an empty
    // std::function throws. The graph has to keep its points there and merely go without colours.
    const Case cases[] = {
        {"provider keys and values", {{"XDataProviderPath", xsPath}, {"YDataProviderPath", ysPath}}, colourPath, true,
         nullptr},
        {"inline keys only: no colouring",
         {{"x", QVariant::fromValue(QVector<double>{1, 2})}, {"y", QVariant::fromValue(QVector<double>{3, 4})}},
         colourPath, false, "bad_function_call"},
        {"colours missing from the tree", {{"XDataProviderPath", xsPath}, {"YDataProviderPath", ysPath}},
         QStringList{"Maps", "nope"}, false, "Could not find provider (Maps//nope) in data tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message from an earlier case could satisfy the check of a later one.
        messages.clear();
        OstrelCustomPlot plot;
        // This has to come before the restore: a plot with no provider is given a channel
        // provider, while the paths below belong to this tree.
        plot.setDataProvider(&provider);
        plot.restoreFromMap({{"layers", QVariantList{layerWith(
                                            "graphs", {QVariantMap{{"name", "G"},
                                                                   {"gradientgraph", true},
                                                                   {"gradient", int(QCPColorGradient::gpJet)},
                                                                   {"ColorDataProviderPath", c.colourPath},
                                                                   {"data", c.data}}})}}});
        ASSERT_EQ(plot.graphCount(), 1);
        auto* g = qobject_cast<GradientGraph*>(plot.graph(0));
        // The cast gives null if a plain graph was built. The assertion then leaves the whole
        // test, remaining cases included, before the pointer is used.
        ASSERT_TRUE(g);
        // Holds for the uncoloured cases too: a failed colour lookup must not cost the graph its
        // points.
        EXPECT_GT(g->dataCount(), 0);
        EXPECT_EQ(bool(g->gradientData()), c.coloured);
        if (c.coloured) {
            // Keys 05, 15, 25, 35 (sorted) carry colours NaN, 3, 2, 4; the NaN shows as the smallest, 2.
            EXPECT_EQ(points(g).first(), QPointF(1446130005, 150));
            const arma::vec expected{2, 3, 2, 4};
            EXPECT_TRUE(arma::approx_equal(*g->gradientData(), expected, "absdiff", 0));
            // The range spans only the colours that are numbers, here 2 to 4; the NaN has no part
            // in it.
            EXPECT_EQ(g->colorRange(), QCPRange(2, 4));
            EXPECT_EQ(g->gradientPreset(), QCPColorGradient::gpJet);
            // The provider's own array keeps its NaN.
            EXPECT_TRUE(std::isnan((*provider.column(colourPath))(1)));
        }
        if (c.message) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.message))) << c.message;
        }
    }

    // Provider keys with inline values: the values were stored in key order, so the keys are sorted
    // before pairing.
    OstrelCustomPlot plot;
    plot.setDataProvider(&provider);
    plot.restoreFromMap({{"layers", QVariantList{layerWith(
                                        "graphs", {QVariantMap{{"name", "G"},
                                                               {"data", QVariantMap{{"XDataProviderPath", xsPath},
                                                                                    {"y", QVariant::fromValue(QVector<double>{
                                                                                              150, 450, 250, 350})}}}}})}}});
    // Pairing in the provider's own order would put the first value, 150, on key 35. With the keys
    // sorted, 05, 15, 25 and 35 take 150, 450, 250 and 350, the same pairs that the two provider
    // columns hold.
    EXPECT_EQ(points(plot.graph(0)), (QVector<QPointF>{{1446130005, 150}, {1446130015, 450}, {1446130025, 250},
                                                        {1446130035, 350}}));
}

// Each case restores one error bar entry onto a plot with three graphs. It checks which graph the
// bars join and which errors they hold, two results that are independent: bars can be attached and
// still be empty.
TEST(PlotStateItemsTest, ErrorBarsAttachByGraphIdentifier)
{
    uitest::MessageCapture messages;
    FixedProvider provider;
    fillProvider(provider);
    const QUuid shared = QUuid::createUuid();
    // attachedTo is a graph index, or -1 where the bars must have no graph. Empty minus and plus
    // lists mean that the bars must hold no data.
    struct Case {
        const char* name;
        QVariant barsId;
        QVariantMap data;
        int attachedTo;
        QVector<double> minus, plus;
        const char* message;
    };
    // The nines are there to be ignored: with errors fed by the provider and the symmetric flag
    // set, the plus column 20, 30, 25, 35, 22 has to serve both directions.
    const QVariantMap symmetricFed{{"PlusDataProviderPath", errorPath},
                                   {"MinusDataProviderPath", QStringList()},
                                   {"minus", QVariant::fromValue(QVector<double>{9, 9, 9, 9, 9})}};
    // Inline arrays of unequal length are dropped together: two plus values with one minus value
    // give no bars at all, not one complete bar.
    const Case cases[] = {
        // Graphs 0 and 1 share an identifier, graph 2 has none.
        {"the higher index wins", shared, {}, 1, {}, {}, nullptr},
        {"a null identifier attaches nothing", QVariant(), {}, -1, {}, {}, nullptr},
        {"inline errors of equal length", shared,
         {{"plus", QVariant::fromValue(QVector<double>{1, 2})}, {"minus", QVariant::fromValue(QVector<double>{3, 4})}},
         1, {3, 4}, {1, 2}, nullptr},
        {"inline errors of unequal length", shared,
         {{"plus", QVariant::fromValue(QVector<double>{1, 2})}, {"minus", QVariant::fromValue(QVector<double>{3})}},
         1, {}, {}, nullptr},
        {"symmetric provider-fed errors", shared, symmetricFed, 1, {20, 30, 25, 35, 22}, {20, 30, 25, 35, 22},
         nullptr},
        {"a path the session lacks", shared, {{"PlusDataProviderPath", QStringList{"gone", "away"}}}, 1, {}, {},
         "Could not find provider (gone//away) in data tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        OstrelCustomPlot plot;
        plot.setDataProvider(&provider);
        for (int i = 0; i < 3; ++i) plot.addGraph()->setData({1, 2}, {3, 4});
        plot.graph(0)->setProperty("GraphID", shared);
        plot.graph(1)->setProperty("GraphID", shared);
        // Setting an invalid QVariant removes a dynamic property. Graph 2 then lacks an identifier
        // just as the null case's entry does, and two missing identifiers must not count as a
        // match.
        plot.graph(2)->setProperty("GraphID", QVariant());
        // The symmetric flag is on in each case, yet the inline case expects minus 3, 4 beside
        // plus 1, 2. Inline arrays therefore keep their own two sides in spite of the flag.
        QVariantMap entry{{"name", "bars"}, {"xAxis", "bottom"}, {"yAxis", "left"}, {"symmetric", true},
                          {"mode", 1},      {"onPlot", true}};
        // An invalid identifier is left out of the entry, so the null case tests a missing key and
        // not a key with an empty value.
        if (c.barsId.isValid()) entry.insert("GraphID", c.barsId);
        if (!c.data.isEmpty()) entry.insert("data", c.data);
        plot.restoreFromMap({{"layers", QVariantList{layerWith("errorBars", {entry})}}});
        QCPErrorBars* bars = nullptr;
        for (int i = 0; i < plot.plottableCount(); ++i)
            if (auto* b = qobject_cast<QCPErrorBars*>(plot.plottable(i))) bars = b;
        ASSERT_TRUE(bars);
        EXPECT_EQ(bars->name(), QStringLiteral("bars"));
        // The entry's mode 1 is the number of etValueError; 0 would be etKeyError.
        EXPECT_EQ(bars->errorType(), QCPErrorBars::etValueError);
        EXPECT_EQ(bars->dataPlottable(), c.attachedTo < 0 ? nullptr : plot.graph(c.attachedTo));
        QVector<double> minus, plus;
        for (const QCPErrorBarsData& d : *bars->data()) {
            minus << d.errorMinus;
            plus << d.errorPlus;
        }
        EXPECT_EQ(minus, c.minus);
        EXPECT_EQ(plus, c.plus);
        if (c.message) {
            EXPECT_TRUE(messages.contains(QString::fromLatin1(c.message)));
        }
    }

    // Empty paths with arrays: the arrays, and a plot that had no provider gets a channel provider.
    OstrelCustomPlot plot;
    // Checked first, so that a provider found afterwards can only have come from the restore.
    EXPECT_EQ(plot.dataProvider(), nullptr);
    plot.restoreFromMap({{"layers", QVariantList{layerWith(
                                        "errorBars", {QVariantMap{{"data", QVariantMap{
                                                                               {"PlusDataProviderPath", QStringList()},
                                                                               {"plus", QVariant::fromValue(QVector<double>{1})},
                                                                               {"minus", QVariant::fromValue(QVector<double>{2})}}}}})}}});
    EXPECT_NE(plot.dataProvider(), nullptr);
}

// The first half sends one object of each kind from a source plot through the byte stream into a
// new plot. The second half hands partial or out-of-range maps straight to the plotstate
// functions.
TEST(PlotStateItemsTest, LineRectangleAndCurveEntries)
{
    uitest::MessageCapture quiet;
    OstrelCustomPlot source;
    auto* line = new QCPItemLine(&source);
    // Width 10 and length 15 differ from QCPLineEnding's defaults of 8 and 10, so a copy that lost
    // them would be noticed.
    line->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 10, 15));
    line->start->setCoords(1, 2);
    // The type goes before the coordinates, because changing the type of a position converts its
    // coordinates to keep it at the same pixel.
    line->end->setType(QCPItemPosition::ptAxisRectRatio);
    line->end->setCoords(0.5, 0.25);
    auto* rect = new QCPItemRect(&source);
    rect->bottomRight->setType(QCPItemPosition::ptAxisRectRatio);
    rect->bottomRight->setCoords(0.9, 0.1);
    rect->topLeft->setCoords(3, 4);
    auto* curve = new QCPCurve(source.xAxis, source.yAxis);
    QVector<double> x, y;
    ellipse(x, y);
    // Without explicit t values the curve numbers its points 0, 1, 2 and so on, which is why t is
    // later compared with the index.
    curve->setData(x, y);
    // New plottables join the legend by default, so the curve's absence from the copy's legend has
    // to come from the saved state.
    curve->removeFromLegend();
    curve->setLineStyle(QCPCurve::lsNone);

    OstrelCustomPlot copy;
    copy.restoreFromMap(throughStream(source.toVariantMap(all)));
    QCPItemLine* l = nullptr;
    QCPItemRect* r = nullptr;
    for (int i = 0; i < copy.itemCount(); ++i) {
        if (auto* li = qobject_cast<QCPItemLine*>(copy.item(i))) l = li;
        if (auto* ri = qobject_cast<QCPItemRect*>(copy.item(i))) r = ri;
    }
    ASSERT_TRUE(l && r);
    EXPECT_EQ(l->head().style(), QCPLineEnding::esSpikeArrow);
    EXPECT_EQ(l->head().width(), 10);
    EXPECT_EQ(l->head().length(), 15);
    EXPECT_EQ(l->tail().style(), QCPLineEnding::esNone);
    EXPECT_EQ(l->end->typeX(), QCPItemPosition::ptAxisRectRatio);
    EXPECT_EQ(l->end->coords(), QPointF(0.5, 0.25));
    EXPECT_EQ(l->start->coords(), QPointF(1, 2));
    EXPECT_EQ(r->topLeft->typeX(), QCPItemPosition::ptPlotCoords);
    EXPECT_EQ(r->bottomRight->typeY(), QCPItemPosition::ptAxisRectRatio);
    EXPECT_EQ(r->bottomRight->coords(), QPointF(0.9, 0.1));
    // The source rectangle was never given a brush, and the copy must not gain a fill.
    EXPECT_EQ(r->brush(), QBrush());

    QCPCurve* c = nullptr;
    for (int i = 0; i < copy.plottableCount(); ++i)
        if (auto* ci = qobject_cast<QCPCurve*>(copy.plottable(i))) c = ci;
    ASSERT_TRUE(c);
    ASSERT_EQ(c->dataCount(), 100);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(c->data()->at(i)->t, i);
        // Compared exactly: the keys are times near 1.4 billion with fractional parts, and the
        // stream must not round them.
        EXPECT_EQ(c->data()->at(i)->key, x[i]);
        EXPECT_EQ(c->data()->at(i)->value, y[i]);
    }
    EXPECT_EQ(c->lineStyle(), QCPCurve::lsNone);
    EXPECT_FALSE(copy.legend->hasItemWithPlottable(c));

    // Entries by hand: an ending of style only, no endings, fill by brush, short arrays.
    OstrelCustomPlot plot;
    auto* fresh = new QCPItemLine(&plot);
    // With only a style in the map, width and length become 0 and do not fall back to the ending's
    // defaults of 8 and 10.
    plotstate::restoreLineItem({{"head", QVariantMap{{"style", int(QCPLineEnding::esDisc)}}}}, fresh);
    EXPECT_EQ(fresh->head().style(), QCPLineEnding::esDisc);
    EXPECT_EQ(fresh->head().width(), 0);
    EXPECT_EQ(fresh->head().length(), 0);
    auto* plain = new QCPItemLine(&plot);
    // 99 and -1 both lie outside the ending styles; the head, given 99, has to be without an
    // ending.
    plotstate::restoreLineItem({{"head", QVariantMap{{"style", 99}}}, {"tail", QVariantMap{{"style", -1}}}}, plain);
    EXPECT_EQ(plain->head().style(), QCPLineEnding::esNone);
    auto* newCurve = new QCPCurve(plot.xAxis, plot.yAxis);
    // The brush is applied although the map says the fill is not visible. Five x values against
    // three y values give three points: the longer array is cut to the shorter.
    plotstate::restoreCurve({{"fill", QVariantMap{{"visible", false}, {"brush", QBrush(Qt::red)}}},
                             {"data", QVariantMap{{"x", QVariant::fromValue(QVector<double>{1, 2, 3, 4, 5})},
                                                  {"y", QVariant::fromValue(QVector<double>{1, 2, 3})}}}},
                            newCurve);
    EXPECT_EQ(newCurve->brush(), QBrush(Qt::red));
    EXPECT_EQ(newCurve->dataCount(), 3);
    // Text items keep their class.
    auto* rich = new QCPItemRichText(&plot);
    rich->setText(QStringLiteral("<b>x</b>"));
    EXPECT_TRUE(plotstate::textItemToMap(rich).value("richtext").toBool());
    // The plot owns each item created on it, so the unnamed item is deleted together with the
    // plot.
    EXPECT_FALSE(plotstate::textItemToMap(new QCPItemText(&plot)).value("richtext").toBool());
    plot.replot();
}

// A case passes when restoring, saving again and drawing all return in time with an image. What
// became of the odd values is not checked.
TEST(PlotStateItemsTest, HostileStatesNeverCrash)
{
    uitest::MessageCapture quiet;
    FixedProvider provider;
    fillProvider(provider);
    QVariantList manyLayers;
    for (int i = 0; i < 100000; ++i) manyLayers.append(QVariantMap{{"name", QStringLiteral("L%1").arg(i)}});
    // The layer itself is well formed and the wrong types sit inside its lists, so this covers the
    // handling of single entries, not of the layer.
    const QVariantMap hostileEntries{{"name", "main"},
                                     {"graphs", QVariantList{42, "text", QVariantMap{{"data", "not a map"}},
                                                             QVariantMap{{"data", QVariantMap{{"x", "1,2"}}},
                                                                         {"gradientgraph", true},
                                                                         {"gradient", 99}}}},
                                     {"textItems", "not a list"},
                                     {"lineItems", QVariantList{QVariantMap{{"start", 7}, {"pen", "red"}}}},
                                     {"errorBars", QVariantList{QVariantMap{{"mode", -1},
                                                                            {"data", QVariantMap{{"plus", 5}}}}}},
                                     {"curves", QVariantList{QVariantMap{{"data", QVariantMap{{"x", QVariant()}}}}}}};
    struct Case {
        const char* name;
        QVariantMap state;
    };
    // In the last case the colour column has four values while the time column supplies five keys,
    // so colours and keys cannot be paired one to one.
    const Case cases[] = {
        {"wrong types everywhere",
         {{"title", 5}, {"legend", "yes"}, {"tools", QVariantList{1}}, {"backgrounds", 3}, {"size", "big"},
          {"left", "axis"}, {"layers", QVariantMap{{"a", 1}}}}},
        {"non-map list entries", {{"layers", QVariantList{1, "two", QVariant(), hostileEntries}}}},
        {"100,000 layers", {{"layers", manyLayers}}},
        {"enumerations out of range",
         {{"left", QVariantMap{{"mode", 99}, {"ticklabels", QVariantMap{{"position", -1}}}}},
          {"layers", QVariantList{QVariantMap{
                         {"name", "main"},
                         {"textItems", QVariantList{QVariantMap{{"position", QVariantMap{{"xType", 99}}}}}},
                         {"errorBars", QVariantList{QVariantMap{{"mode", 99}}}},
                         {"graphs", QVariantList{QVariantMap{{"marker", QVariantMap{{"visible", true}, {"symbol", -1}}},
                                                             {"data", QVariantMap{}}}}}}}}}},
        {"unknown paths and short colour data",
         {{"layers",
           QVariantList{QVariantMap{
               {"name", "main"},
               {"graphs", QVariantList{QVariantMap{{"gradientgraph", true},
                                                   {"ColorDataProviderPath", QStringList{"Maps", "colour"}},
                                                   {"data", QVariantMap{{"XDataProviderPath", timePath},
                                                                        {"YDataProviderPath", mg24Path}}}},
                                       QVariantMap{{"data", QVariantMap{{"XDataProviderPath", QStringList{"x"}}}}}}}}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        OstrelCustomPlot plot;
        plot.setDataProvider(&provider);
        plot.resize(300, 200);
        plot.restoreFromMap(c.state);
        // The result is dropped on purpose: the call checks that whatever the restore left behind
        // can be saved again.
        plot.toVariantMap(all);
        const QImage image = plot.toPixmap(300, 200).toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_LT(timer.elapsed(), 20000);
        // A new QCustomPlot starts with six layers, and the state may add at most maxLayerEntries.
        // This bound matters most for the case with 100,000 layers.
        EXPECT_LE(plot.layerCount(), 6 + plotstate::maxLayerEntries);
    }
}

// Takes a valid stream and cuts it at several places, then builds two small streams by hand and
// raises their element counts. Each read has to give an empty map and report failure.
TEST(PlotStateItemsTest, StreamsCutShortOrClaimingTooMuchFailWithoutAllocating)
{
    FixedProvider provider;
    fillProvider(provider);
    OstrelCustomPlot plot;
    buildRichPlot(plot, provider);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    ASSERT_TRUE(plotstate::writeToDevice(&buffer, plot.toVariantMap(all)));
    const QByteArray whole = buffer.data();

    // The cuts run from no bytes at all to a single byte short of the end; even that one missing
    // byte must discard the whole map, not return the part already read.
    for (int cut : {0, 1, 7, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        QBuffer part;
        // The data has to be set before opening, since an open QBuffer ignores setData.
        part.setData(whole.left(cut));
        part.open(QIODevice::ReadOnly);
        // Starts as true so that the check below proves the reader itself reported the failure.
        bool ok = true;
        EXPECT_TRUE(plotstate::readFromDevice(&part, &ok).isEmpty());
        EXPECT_FALSE(ok);
    }

    // A map of one array that claims 2^31 - 1 doubles but holds two.
    QByteArray hostile;
    {
        QDataStream out(&hostile, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        // This is how QDataStream lays out a map with one entry: the number of entries, then the
        // key, then the value.
        out << quint32(1) << QStringLiteral("x");
        const QVariant v = QVariant::fromValue(QVector<double>{1, 2});
        out << v;
    }
    // The variant's count field follows the type header; find the 2 and make it 2^31 - 1.
    const QByteArray count2("\x00\x00\x00\x02", 4);
    // Searching from the end matters: the key "x" takes two bytes in UTF-16, so its length field
    // holds the same four bytes earlier in the stream. The doubles after the count do not contain
    // them.
    const int at = hostile.lastIndexOf(count2);
    // A failed search returns -1, and the replacement below needs a real position.
    ASSERT_GT(at, 0);
    hostile.replace(at, 4, QByteArray("\x7f\xff\xff\xff", 4));
    QBuffer device(&hostile);
    device.open(QIODevice::ReadOnly);
    bool ok = true;
    EXPECT_TRUE(plotstate::readFromDevice(&device, &ok).isEmpty());
    EXPECT_FALSE(ok);

    // A list of two texts that claims 2^31 - 1 entries (Qt reserves room for the claim; a refusal
    // of that much memory reads as a failed stream, never a crash).
    QByteArray list;
    {
        QDataStream out(&list, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        // Each three-letter text has a byte length of 6, so no length field after the list's count
        // can be mistaken for the 2 being searched for. One-letter texts would break the search.
        out << quint32(1) << QStringLiteral("layers") << QVariant(QVariantList{QStringLiteral("abc"), QStringLiteral("def")});
    }
    const int listAt = list.lastIndexOf(count2);
    ASSERT_GT(listAt, 0);
    list.replace(listAt, 4, QByteArray("\x7f\xff\xff\xff", 4));
    QBuffer listDevice(&list);
    listDevice.open(QIODevice::ReadOnly);
    // The read before this one left the flag false, so without the reset the last check would pass
    // whatever the reader did.
    ok = true;
    EXPECT_TRUE(plotstate::readFromDevice(&listDevice, &ok).isEmpty());
    EXPECT_FALSE(ok);
}
