/*
 * Round-trips plots through the map that toVariantMap() writes and restoreFromMap() reads, and
 * pins down what partial, damaged or empty maps do to a plot. The first test builds a rich plot,
 * sends its state through a file into an empty plot and compares maps, objects and pixels. The
 * others go narrower: which flags write which keys, then odd documents, then single entries handed
 * straight to the plotstate functions. Maps are compared by firstDifference(), whose empty result
 * means equal. Providers are declared before the plots that use them and so outlive them.
 */
#include "plotstate_fixture.h"

#include "../uitesthelpers.h"
#include "hangguard.h"
#include "readback.h"
#include "testenv.h"

#include <QBuffer>
#include <QDataStream>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace statefixture;

namespace {

const OstrelCustomPlot::IOFeatures all(255);

// Finds a layer's entry by name; the first match wins. An unknown name gives an empty map, and
// lookups chained onto that end in empty lists, so a missing layer shows up as a failed size
// check.
QVariantMap layerEntry(const QVariantMap& state, const QString& name)
{
    for (const QVariant& l : state.value(QStringLiteral("layers")).toList())
        if (l.toMap().value(QStringLiteral("name")).toString() == name) return l.toMap();
    return QVariantMap();
}

// A restored graph entry that carried data comes back on a gradient graph: its entry then has the
// gradient keys too. Those are dropped where the source graph was a plain one.
QVariantMap withoutGradientKeysOfPlainGraphs(QVariantMap restored, const QVariantMap& original)
{
    // Layers and graphs are paired by position, the way firstDifference() compares lists
    // afterwards. The loops stop at the shorter list: with 3 restored graphs against 2 in the
    // source, the third stays as it is and the later comparison reports the list sizes.
    QVariantList layers = restored.value(QStringLiteral("layers")).toList();
    const QVariantList sourceLayers = original.value(QStringLiteral("layers")).toList();
    for (int i = 0; i < layers.size() && i < sourceLayers.size(); ++i) {
        QVariantMap layer = layers[i].toMap();
        QVariantList graphs = layer.value(QStringLiteral("graphs")).toList();
        const QVariantList sourceGraphs = sourceLayers[i].toMap().value(QStringLiteral("graphs")).toList();
        for (int g = 0; g < graphs.size() && g < sourceGraphs.size(); ++g) {
            if (sourceGraphs[g].toMap().value(QStringLiteral("gradientgraph")).toBool()) continue;
            QVariantMap entry = graphs[g].toMap();
            for (const char* key : {"gradientgraph", "gradient", "ColorDataProviderPath", "GradientGraphColorScale"})
                entry.remove(QString::fromLatin1(key));
            // The key goes back in as false instead of staying away, because firstDifference()
            // reports a key that one side lacks, and the plain source entry holds it as false too.
            entry.insert(QStringLiteral("gradientgraph"), false);
            graphs[g] = entry;
        }
        layer.insert(QStringLiteral("graphs"), graphs);
        layers[i] = layer;
    }
    restored.insert(QStringLiteral("layers"), layers);
    return restored;
}

// Reports the first differing key path, so a failing comparison says where.
QString firstDifference(const QVariant& a, const QVariant& b, const QString& path = QString())
{
    // Maps and lists are walked recursively, other values compared as a whole. For {"x": [1, 2]}
    // against {"x": [1, 5]} the map branch adds "/x", the list branch adds "[1]", and the leaf
    // comparison returns "/x[1]". A map against a list falls through to the last line.
    if (a.userType() == QMetaType::QVariantMap && b.userType() == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap(), mb = b.toMap();
        QStringList keys = ma.keys() + mb.keys();
        keys.removeDuplicates();
        for (const QString& k : keys) {
            if (!ma.contains(k) || !mb.contains(k)) return path + QLatin1Char('/') + k + QStringLiteral(" (missing)");
            const QString d = firstDifference(ma.value(k), mb.value(k), path + QLatin1Char('/') + k);
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    if (a.userType() == QMetaType::QVariantList && b.userType() == QMetaType::QVariantList) {
        const QVariantList la = a.toList(), lb = b.toList();
        if (la.size() != lb.size()) return path + QStringLiteral(" (list sizes)");
        for (int i = 0; i < la.size(); ++i) {
            const QString d = firstDifference(la[i], lb[i], path + QStringLiteral("[%1]").arg(i));
            if (!d.isEmpty()) return d;
        }
        return QString();
    }
    // Sample arrays travel as QVector<double> inside the QVariant. They are unpacked and compared
    // element by element without tolerance, so a stream that lost digits would be reported.
    if (a.userType() == qMetaTypeId<QVector<double>>() && b.userType() == qMetaTypeId<QVector<double>>())
        return a.value<QVector<double>>() == b.value<QVector<double>>() ? QString() : path;
    return a == b ? QString() : path;
}

} // namespace

TEST(PlotStateTest, EveryObjectKindSurvivesMapStreamAndRestore)
{
    uitest::MessageCapture quiet;
    FixedProvider provider;
    fillProvider(provider);
    OstrelCustomPlot source;
    buildRichPlot(source, provider);
    const QVariantMap state = source.toVariantMap(all);

    // Through a file, as the settings dialog stores and restores it.
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(plotstate::writeToDevice(&file, state));
    // Closing flushes what was written, and opening again puts the read position at the start. A
    // QTemporaryFile keeps its file between the two for as long as the object lives.
    file.close();
    ASSERT_TRUE(file.open());
    bool ok = false;
    const QVariantMap streamed = plotstate::readFromDevice(&file, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(firstDifference(state, streamed), QString());

    // The copy gets its provider before the restore, because entries fed by a provider hold paths
    // and no sample arrays; the values have to come from the provider.
    OstrelCustomPlot copy;
    copy.setDataProvider(&provider);
    copy.restoreFromMap(streamed);

    // The kinds came back as they were.
    EXPECT_EQ(copy.graphCount(), 3);
    EXPECT_TRUE(qobject_cast<GradientGraph*>(copy.graph(2)));
    int richItems = 0, lines = 0, rects = 0;
    for (int i = 0; i < copy.itemCount(); ++i) {
        richItems += qobject_cast<QCPItemRichText*>(copy.item(i)) != nullptr;
        lines += qobject_cast<QCPItemLine*>(copy.item(i)) != nullptr;
        rects += qobject_cast<QCPItemRect*>(copy.item(i)) != nullptr;
    }
    EXPECT_EQ(richItems, 1);
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(rects, 1);
    auto* title = qobject_cast<QCPTextElement*>(copy.plotLayout()->element(0, 0));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->objectName(), QStringLiteral("PlotTitle"));
    EXPECT_EQ(copy.tools(), source.tools());

    // Error bars found their graphs again by identifier.
    int attached = 0;
    for (int i = 0; i < copy.plottableCount(); ++i)
        if (auto* bars = qobject_cast<QCPErrorBars*>(copy.plottable(i))) {
            // This check has to abort, since the lines below go through dataPlottable(). Equal
            // GraphID properties show that the bars hang on the graph they belonged to and not
            // just on some graph.
            ASSERT_TRUE(bars->dataPlottable());
            EXPECT_EQ(bars->dataPlottable()->property("GraphID"), bars->property("GraphID"));
            EXPECT_EQ(bars->dataCount(), bars->dataPlottable()->interface1D()->dataCount());
            ++attached;
        }
    // Needed because the checks inside the loop pass trivially when no error bars were restored.
    EXPECT_EQ(attached, 2);

    // Written again, the state is the same up to the gradient keys that plain graphs gain.
    const QVariantMap again = withoutGradientKeysOfPlainGraphs(copy.toVariantMap(all), state);
    EXPECT_EQ(firstDifference(state, again), QString());

    // And it draws the same picture.
    const QImage a = source.toPixmap(600, 400).toImage();
    const QImage b = copy.toPixmap(600, 400).toImage();
    EXPECT_TRUE(a == b);
    source.show();
    copy.show();
    uitest::saveScreenshot(&source, QStringLiteral("plotstate_source"));
    uitest::saveScreenshot(&copy, QStringLiteral("plotstate_restored"));
}

TEST(PlotStateTest, FeaturesChooseWhatIsWritten)
{
    FixedProvider provider;
    fillProvider(provider);
    OstrelCustomPlot plot;
    buildRichPlot(plot, provider);

    // Without flags the skeleton is still written: legend, tools, the four axes and one entry per
    // layer. The six object lists are present in each layer but empty, so a reader of the map
    // finds the same shape whatever the flags.
    const QVariantMap none = plot.toVariantMap(OstrelCustomPlot::IOFeatures());
    for (const char* key : {"legend", "tools", "left", "right", "bottom", "top", "layers"})
        EXPECT_TRUE(none.contains(QString::fromLatin1(key))) << key;
    for (const char* key : {"title", "backgrounds", "size"}) EXPECT_FALSE(none.contains(QString::fromLatin1(key))) << key;
    EXPECT_FALSE(none.value("left").toMap().contains("label"));
    EXPECT_FALSE(none.value("left").toMap().contains("range"));
    const QVariantList layers = none.value("layers").toList();
    EXPECT_EQ(layers.size(), plot.layerCount());
    for (const QVariant& l : layers)
        for (const char* list : {"graphs", "textItems", "lineItems", "rectItems", "errorBars", "curves"}) {
            ASSERT_TRUE(l.toMap().contains(QString::fromLatin1(list)));
            EXPECT_TRUE(l.toMap().value(QString::fromLatin1(list)).toList().isEmpty());
        }

    // Graphs without GraphData have no "data"; curves need their own flag.
    const QVariantMap graphsOnly = plot.toVariantMap(OstrelCustomPlot::Graphs);
    const QVariantMap main = layerEntry(graphsOnly, QStringLiteral("main"));
    // The list holds two entries although the rich plot has three graphs: the third sits on
    // another layer. The size is asserted because the lines below index into the list.
    ASSERT_EQ(main.value("graphs").toList().size(), 2);
    EXPECT_FALSE(main.value("graphs").toList()[0].toMap().contains("data"));
    EXPECT_TRUE(main.value("curves").toList().isEmpty());
    EXPECT_EQ(main.value("errorBars").toList().size(), 2);

    // Provider-fed data are written as paths; inline data as arrays.
    const QVariantMap full = layerEntry(plot.toVariantMap(all), QStringLiteral("main"));
    const QVariantMap inlineData = full.value("graphs").toList()[0].toMap().value("data").toMap();
    const QVariantMap fedData = full.value("graphs").toList()[1].toMap().value("data").toMap();
    EXPECT_TRUE(inlineData.contains("x") && inlineData.contains("y"));
    EXPECT_FALSE(fedData.contains("x") || fedData.contains("y"));
    EXPECT_EQ(fedData.value("XDataProviderPath").toStringList(), timePath);
    EXPECT_EQ(full.value("graphs").toList()[1].toMap().value("yAxis").toString(), QStringLiteral("right"));
    // The two sides of error bars are written independently: the second entry has a minus array
    // but no plus array.
    const QVariantMap fedBars = full.value("errorBars").toList()[1].toMap().value("data").toMap();
    EXPECT_FALSE(fedBars.contains("plus"));
    EXPECT_TRUE(fedBars.contains("minus"));

    // A plot without a title element writes none, even with Labels.
    OstrelCustomPlot bare;
    EXPECT_FALSE(bare.toVariantMap(all).contains("title"));
}

TEST(PlotStateTest, DocumentEdgeCases)
{
    uitest::MessageCapture quiet;
    // Title onto a plot that has one: font and colour change, the text stays.
    {
        OstrelCustomPlot plot;
        // The new row 0 pushes the axis rect down to row 1 and leaves cell (0, 0) for the title.
        // The row count of 2 at the end shows that the restore used the existing element and
        // inserted no further row.
        plot.plotLayout()->insertRow(0);
        plot.plotLayout()->addElement(0, 0, new QCPTextElement(&plot, QStringLiteral("Kept")));
        plot.restoreFromMap({{"title", QVariantMap{{"text", "Other"}, {"color", QColor(Qt::red)}}}});
        auto* t = qobject_cast<QCPTextElement*>(plot.plotLayout()->element(0, 0));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text(), QStringLiteral("Kept"));
        EXPECT_EQ(t->textColor(), QColor(Qt::red));
        EXPECT_EQ(plot.plotLayout()->rowCount(), 2);
    }
    // An empty map: axes hidden, linear, new default tickers and a default base pen; nothing else.
    {
        // Scale, label and range are set beforehand, so the checks can tell what an empty map
        // resets from what it leaves alone. A missing axis entry still resets visibility, scale
        // and base pen, whereas a missing "tools" key keeps the tools.
        OstrelCustomPlot plot(nullptr, OstrelCustomPlot::Log);
        plot.yAxis->setScaleType(QCPAxis::stLogarithmic);
        plot.xAxis->setLabel(QStringLiteral("label stays"));
        plot.xAxis->setRange(3, 4);
        plot.restoreFromMap(QVariantMap());
        for (QCPAxis* a : {plot.xAxis, plot.yAxis, plot.xAxis2, plot.yAxis2}) {
            EXPECT_FALSE(a->visible());
            EXPECT_EQ(a->scaleType(), QCPAxis::stLinear);
            EXPECT_EQ(a->basePen(), QPen());
        }
        EXPECT_EQ(plot.xAxis->label(), QStringLiteral("label stays"));
        EXPECT_EQ(plot.xAxis->range(), QCPRange(3, 4));
        EXPECT_EQ(plot.tools(), OstrelCustomPlot::Tools(OstrelCustomPlot::Log));
    }
    // New layers stack above the top layer in list order.
    {
        OstrelCustomPlot plot;
        // The old layer count is also the index of the first new layer: with 6 layers at 0 to 5,
        // "one" would land at 6 and "two" at 7. "two" has no "visible" key, and the missing flag
        // reads as false.
        const int before = plot.layerCount();
        plot.restoreFromMap({{"layers", QVariantList{QVariantMap{{"name", "one"}, {"visible", true}},
                                                      QVariantMap{{"name", "two"}}}}});
        ASSERT_EQ(plot.layerCount(), before + 2);
        EXPECT_EQ(plot.layer(before)->name(), QStringLiteral("one"));
        EXPECT_EQ(plot.layer(before + 1)->name(), QStringLiteral("two"));
        EXPECT_FALSE(plot.layer(QStringLiteral("two"))->visible());
    }
    // Restoring a plot's full state onto itself duplicates what it creates.
    {
        FixedProvider provider;
        fillProvider(provider);
        OstrelCustomPlot plot;
        buildRichPlot(plot, provider);
        const int graphs = plot.graphCount(), items = plot.itemCount(), plottables = plot.plottableCount();
        // The state map is complete before restoreFromMap() starts, so the added objects do not
        // feed back into it: three graphs become six. Whoever wants to replace a plot's content
        // has to restore into an empty plot.
        plot.restoreFromMap(plot.toVariantMap(all));
        EXPECT_EQ(plot.graphCount(), 2 * graphs);
        EXPECT_EQ(plot.itemCount(), 2 * items);
        EXPECT_EQ(plot.plottableCount(), 2 * plottables);
    }
    // Sizes: "fixed" fixes; hostile sizes are clamped.
    {
        struct Case {
            const char* name;
            QVariant width, height;
            bool fixed;
            QSize expected;
        };
        const Case cases[] = {
            {"fixed", 320, 240, true, {320, 240}},
            {"zero", 0, 0, false, {plotstate::minimumSize, plotstate::minimumSize}},
            {"a billion", 1000000000, 1000000000, false, {plotstate::maximumSize, plotstate::maximumSize}},
            {"text", "wide", "high", false, {plotstate::minimumSize, plotstate::minimumSize}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            OstrelCustomPlot plot;
            plot.restoreFromMap({{"size", QVariantMap{{"width", c.width}, {"height", c.height}, {"fixed", c.fixed}}}});
            EXPECT_EQ(plot.size(), c.expected);
            // Qt keeps no flag for a fixed size; setFixedSize() makes minimum and maximum equal,
            // and that equality is compared with the expected flag.
            EXPECT_EQ(plot.minimumSize() == plot.maximumSize(), c.fixed);
        }
    }
    // A graph entry without data restyles the first graph of that name, with a "Checking" line per
    // graph compared.
    {
        OstrelCustomPlot plot;
        plot.addGraph()->setName(QStringLiteral("other"));
        QCPGraph* first = plot.addGraph();
        first->setName(QStringLiteral("same"));
        first->setData({1, 2}, {3, 4});
        QCPGraph* second = plot.addGraph();
        second->setName(QStringLiteral("same"));
        uitest::MessageCapture messages;
        const QUuid id = QUuid::createUuid();
        plot.restoreFromMap({{"layers", QVariantList{QVariantMap{
                                            {"name", "main"},
                                            {"visible", true},
                                            {"graphs", QVariantList{QVariantMap{{"name", "same"}, {"GraphID", id},
                                                                                {"onPlot", true}},
                                                                    QVariantMap{{"name", "nowhere"}}}}}}}});
        // Entries without data create no graph here: "same" goes to the existing graph at index 1,
        // and "nowhere" matches none and is dropped. The graph at index 2 shares the name but is
        // not reached.
        EXPECT_EQ(plot.graphCount(), 3);
        EXPECT_EQ(first->property("GraphID").toUuid(), id);
        EXPECT_EQ(first->dataCount(), 2); // data untouched
        int checking = 0;
        for (const QString& m : messages.messages()) checking += m.startsWith(QStringLiteral("Checking"));
        EXPECT_EQ(checking, 2 + 3); // "same" stops at index 1; "nowhere" compares all three
    }
}

TEST(PlotStateTest, EncodingsReadTheirDefaults)
{
    uitest::MessageCapture quiet;
    OstrelCustomPlot plot;
    plot.restoreFromMap(QVariantMap());
    struct Case {
        const char* name;
        QVariantMap entry;
        Qt::Alignment alignment;
        QCPItemPosition::PositionType xType;
        QMargins padding;
    };
    // An alignment is accepted as the registered Qt::Alignment type; the plain integer in the
    // second row comes out as no alignment. Position types may be either: 1 gives ptViewportRatio,
    // the registered enum gives ptAxisRectRatio. The out-of-range 99 becomes ptAbsolute.
    const Case cases[] = {
        // Without "position" the alignment of a new item stays.
        {"only text", {{"text", "t"}}, Qt::AlignCenter, QCPItemPosition::ptPlotCoords, QMargins()},
        {"alignment as integer, types as integers",
         {{"text", "t"},
          {"position", QVariantMap{{"alignment", int(Qt::AlignRight)}, {"xType", 1}, {"yType", 2},
                                   {"coords", QPointF(0.5, 3)}}}},
         Qt::Alignment(),
         QCPItemPosition::ptViewportRatio,
         QMargins()},
        {"registered alignment and padding",
         {{"text", "t"},
          {"padding", QVariant::fromValue(QMargins(5, 3, 5, 3))},
          {"position", QVariantMap{{"alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignBottom))},
                                   {"xType", QVariant::fromValue(QCPItemPosition::ptAxisRectRatio)}}}},
         Qt::AlignRight | Qt::AlignBottom,
         QCPItemPosition::ptAxisRectRatio,
         QMargins(5, 3, 5, 3)},
        {"hostile position types", {{"position", QVariantMap{{"xType", 99}, {"yType", -1}}}}, Qt::Alignment(),
         QCPItemPosition::ptAbsolute, QMargins()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* item = new QCPItemText(&plot);
        plotstate::restoreTextItem(c.entry, item);
        EXPECT_EQ(item->positionAlignment(), c.alignment);
        EXPECT_EQ(item->padding(), c.padding);
        // Missing keys are read as empty values and overwrite what a new item starts with. QPen()
        // is a solid black line, for instance, while a new QCPItemText has no pen, so an entry
        // without a pen gives the item an outline.
        EXPECT_EQ(item->rotation(), 0);
        EXPECT_EQ(item->textAlignment(), Qt::Alignment());
        EXPECT_EQ(item->pen(), QPen());
        EXPECT_EQ(item->brush(), QBrush());
        EXPECT_FALSE(item->color().isValid());
        if (c.entry.contains("position")) {
            EXPECT_EQ(item->position->typeX(), c.xType);
        }
    }

    // Markers: invisible or without "visible" give no symbol; a step line comes back plain.
    QCPGraph* g = plot.addGraph();
    g->setLineStyle(QCPGraph::lsStepLeft);
    // A scatter style built from shape and size has no pen of its own and draws with the graph's
    // pen. After the round trip isPenDefined() is true: the marker comes back with an explicit
    // pen.
    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, 5));
    QVariantMap entry = plotstate::graphToMap(&plot, all, g);
    EXPECT_EQ(entry.value("marker").toMap().value("symbol").toInt(), int(QCPScatterStyle::ssCross));
    plotstate::restoreGraph(&plot, entry, g);
    EXPECT_EQ(g->lineStyle(), QCPGraph::lsLine);
    EXPECT_EQ(g->scatterStyle().shape(), QCPScatterStyle::ssCross);
    EXPECT_TRUE(g->scatterStyle().isPenDefined());
    // Symbol 3 is a valid QCPScatterStyle shape, so in the first two maps it is the absent or
    // false "visible" that suppresses it. In the third the flag is set, and the unknown number 99
    // leads to no symbol.
    for (const QVariantMap& marker : {QVariantMap{{"symbol", 3}, {"size", 9}},
                                      QVariantMap{{"visible", false}, {"symbol", 3}},
                                      QVariantMap{{"visible", true}, {"symbol", 99}}}) {
        plotstate::restoreGraph(&plot, QVariantMap{{"marker", marker}}, g);
        EXPECT_EQ(g->scatterStyle().shape(), QCPScatterStyle::ssNone);
    }
    // Absent onPlot, onLegend and name: hidden, off the legend, no name.
    plotstate::restoreGraph(&plot, QVariantMap(), g);
    EXPECT_FALSE(g->visible());
    EXPECT_TRUE(g->name().isEmpty());
    EXPECT_FALSE(plot.legend->hasItemWithPlottable(g));
}

// Each row prepares the shared source axis, writes it, sends the entry through the stream and
// restores it on the axis of a fresh plot, so nothing can be left over from the source. The rows
// show the mode numbers: 0 numeric, 1 logarithmic, 2 date-time.
TEST(PlotStateTest, AxisEntries)
{
    OstrelCustomPlot plot;
    struct Case {
        const char* name;
        std::function<void(QCPAxis*)> prepare;
        int mode;
        std::function<void(QCPAxis*)> check;
    };
    const Case cases[] = {
        {"date-time with its format",
         [](QCPAxis* a) {
             auto t = QSharedPointer<QCPAxisTickerDateTime>::create();
             t->setDateTimeFormat(QStringLiteral("HH:mm:ss\ndd/MM/yyyy"));
             a->setTicker(t);
         },
         2,
         [](QCPAxis* a) {
             auto t = a->ticker().dynamicCast<QCPAxisTickerDateTime>();
             // A failing ASSERT_TRUE returns from the lambda alone, which therefore has to return
             // void. It guards the dereference below, and the remaining rows still run.
             ASSERT_TRUE(t);
             EXPECT_EQ(t->dateTimeFormat(), QStringLiteral("HH:mm:ss\ndd/MM/yyyy"));
         }},
        {"logarithmic whatever the ticker",
         [](QCPAxis* a) {
             a->setScaleType(QCPAxis::stLogarithmic);
             a->setTicker(QSharedPointer<QCPAxisTickerDateTime>::create());
         },
         1,
         [](QCPAxis* a) {
             EXPECT_EQ(a->scaleType(), QCPAxis::stLogarithmic);
             EXPECT_TRUE(a->ticker().dynamicCast<QCPAxisTickerLog>());
         }},
        {"text ticker becomes numeric",
         [](QCPAxis* a) { a->setTicker(QSharedPointer<QCPAxisTickerText>::create()); },
         0,
         [](QCPAxis* a) { EXPECT_FALSE(a->ticker().dynamicCast<QCPAxisTickerText>()); }},
        {"tick count survives the new ticker",
         [](QCPAxis* a) { a->ticker()->setTickCount(9); },
         0,
         [](QCPAxis* a) { EXPECT_EQ(a->ticker()->tickCount(), 9); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(plot.xAxis);
        const QVariantMap entry = plotstate::axisToMap(all, plot.xAxis);
        EXPECT_EQ(entry.value("mode").toInt(), c.mode);
        OstrelCustomPlot fresh;
        plotstate::restoreAxis(throughStream({{"e", entry}}).value("e").toMap(), fresh.xAxis);
        c.check(fresh.xAxis);
        // The source axis is shared by the rows, so it is put back here. A scale left logarithmic
        // would give the next row mode 1, and the tick count row changes the ticker in place.
        plot.xAxis->setScaleType(QCPAxis::stLinear);
        plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    // Mode 2 without a format: the library's default format.
    OstrelCustomPlot fresh;
    plotstate::restoreAxis({{"mode", 2}}, fresh.xAxis);
    EXPECT_EQ(fresh.xAxis->ticker().dynamicCast<QCPAxisTickerDateTime>()->dateTimeFormat(),
              QCPAxisTickerDateTime().dateTimeFormat());
    // Without Ranges and Labels, the range and the label stay.
    fresh.xAxis->setRange(5, 6);
    fresh.xAxis->setLabel(QStringLiteral("mine"));
    // Written without flags, the entry has neither range nor label. For these two a missing key
    // means that the axis keeps its value, unlike visibility and scale, which are reset.
    plotstate::restoreAxis(plotstate::axisToMap(OstrelCustomPlot::IOFeatures(), plot.xAxis), fresh.xAxis);
    EXPECT_EQ(fresh.xAxis->range(), QCPRange(5, 6));
    EXPECT_EQ(fresh.xAxis->label(), QStringLiteral("mine"));
    // NaN ranges and hostile tick-label sides change nothing harmful.
    plotstate::restoreAxis({{"range", QVariantMap{{"lower", qQNaN()}, {"upper", qQNaN()}}},
                            {"ticklabels", QVariantMap{{"position", 99}, {"visible", true}}}},
                           fresh.xAxis);
    EXPECT_EQ(fresh.xAxis->range(), QCPRange(5, 6));
    EXPECT_EQ(fresh.xAxis->tickLabelSide(), QCPAxis::lsInside);
    fresh.replot();
}
