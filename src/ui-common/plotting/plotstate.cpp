// The plot state: the whole look and content of a plot as one map, and applying such a map.

#include "plotting/plotstate.h"

#include "commonui/uimetatypes.h"
#include "datamanager/dataprovider.h"
#include "plotting/gradientgraph.h"
#include "plotting/qcpadditions.h"
#include "plotting/richtextitem.h"

#include <QDataStream>
#include <QDebug>
#include <QIODevice>
#include <QUuid>

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace plotstate {

namespace {

// Typed extraction: the value itself, else what the variant converts to, else the default.
template <typename T> T extract(const QVariant& v, const T& fallback = T())
{
    // The exact type is tried first, so a stored value comes back without any conversion.
    // Conversion works on a copy because it changes the variant in place and v is const. With an
    // invalid variant, such as a missing map key, the fallback is returned.
    const int id = qMetaTypeId<T>();
    if (v.userType() == id) return v.value<T>();
    QVariant copy = v;
    if (copy.isValid() && copy.convert(id)) return copy.value<T>();
    return fallback;
}

// An alignment is a flags type: only a stored alignment reads as one, a plain integer does not.
Qt::Alignment extractAlignment(const QVariant& v)
{
    if (v.userType() == qMetaTypeId<Qt::Alignment>()) return v.value<Qt::Alignment>();
    return Qt::Alignment();
}

// Enumerations: the stored integer (or registered enumerator) when it names one of the values of
// [first, last], else the first; hostile numbers never reach the library.
template <typename E> E extractEnum(const QVariant& v, int first, int last)
{
    // The range test suits enumerations whose values run without gaps from first to last. For a
    // range of 0 to 3, a stored 2 is kept, while 7 or -1 gives 0.
    const int n = int(extract<E>(v, E(first)));
    return E(n >= first && n <= last ? n : first);
}

QVector<double> extractArray(const QVariant& v)
{
    // No conversion is tried: numbers stored as a list of variants read as an empty array, just as
    // a missing entry does.
    if (v.userType() == qMetaTypeId<QVector<double>>()) return v.value<QVector<double>>();
    return QVector<double>();
}

arma::vec toColumn(const QVector<double>& v)
{
    // This constructor copies the numbers, so the column stays valid after the array passed in is
    // gone. An empty array gives a column of length zero.
    return arma::vec(v.constData(), arma::uword(v.size()));
}

QVariantMap entryMap(const QVariant& v)
{
    // Anything but a map reads as an empty one. Lookups in it then give invalid variants, which
    // the readers turn into defaults, so callers need no check of their own.
    return v.userType() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

// The entries of a list that are maps; anything else in the list is skipped.
QList<QVariantMap> entryList(const QVariant& v)
{
    QList<QVariantMap> out;
    // A single map that is not wrapped in a list also gives an empty result.
    if (v.userType() != QMetaType::QVariantList) return out;
    for (const QVariant& e : v.toList())
        if (e.userType() == QMetaType::QVariantMap) out.append(e.toMap());
    return out;
}

QCPAxis* keyAxisNamed(QCustomPlot* plot, const QVariant& name)
{
    // Any name other than "bottom", a missing one included, selects the top axis. The result can
    // be null when the plot has lost its main axis rect, so callers test it before they construct
    // a plottable.
    return name.toString() == QLatin1String("bottom") ? plot->xAxis : plot->xAxis2;
}

QCPAxis* valueAxisNamed(QCustomPlot* plot, const QVariant& name)
{
    // As with the key axis, the comparison is exact and everything but "left" falls to the right
    // axis.
    return name.toString() == QLatin1String("left") ? plot->yAxis : plot->yAxis2;
}

bool onLegend(const QCustomPlot* plot, QCPAbstractPlottable* p)
{
    // The legend pointer is null once the legend has been removed from the plot; plottables then
    // count as not listed.
    return plot->legend && plot->legend->hasItemWithPlottable(p);
}

void setOnLegend(QCPAbstractPlottable* p, bool on)
{
    // Under the library's default setting a new plottable joins the legend by itself, so the off
    // case has to remove it. Adding one that is already listed makes no second entry.
    if (on) p->addToLegend();
    else p->removeFromLegend();
}

QVariantMap lineEntry(bool visible, const QPen& pen)
{
    // Graphs and curves share this form. It keeps whether a line is drawn and its pen, but not
    // which line style was used.
    return QVariantMap{{QStringLiteral("visible"), visible}, {QStringLiteral("pen"), QVariant::fromValue(pen)}};
}

QVariantMap markerEntry(const QCPScatterStyle& style, const QPen& plottablePen)
{
    // A symbol without a pen of its own is stored with the plottable's pen, so the map does not
    // tell the two cases apart. restoreGraph relies on this when it compares the marker pen with
    // the line pen.
    return QVariantMap{{QStringLiteral("visible"), style.shape() != QCPScatterStyle::ssNone},
                       {QStringLiteral("symbol"), int(style.shape())},
                       {QStringLiteral("size"), style.size()},
                       {QStringLiteral("brush"), QVariant::fromValue(style.brush())},
                       {QStringLiteral("pen"), QVariant::fromValue(style.isPenDefined() ? style.pen() : plottablePen)}};
}

QCPScatterStyle readMarker(const QVariantMap& m)
{
    QCPScatterStyle style;
    // Setting a pen marks the style as having its own, even when the entry holds none and the
    // default pen is used. A style read here therefore does not follow the plottable's pen.
    style.setPen(extract<QPen>(m.value(QStringLiteral("pen"))));
    style.setBrush(extract<QBrush>(m.value(QStringLiteral("brush"))));
    style.setSize(m.value(QStringLiteral("size")).toDouble());
    style.setShape(extractEnum<QCPScatterStyle::ScatterShape>(m.value(QStringLiteral("symbol")),
                                                              QCPScatterStyle::ssNone, QCPScatterStyle::ssCustom));
    // An invisible marker is replaced by a default style, which has no shape. This overrides a
    // symbol that the entry may name, and the size, brush and pen read above are dropped with it.
    if (!m.value(QStringLiteral("visible")).toBool()) style = QCPScatterStyle();
    return style;
}

template <typename Plottable> QVariantMap oneDimensionalData(Plottable* p)
{
    QVector<double> x, y;
    // A plottable without the one-dimensional interface counts as having no points and gives two
    // empty arrays. Points are taken in the container's order: by key for a graph, by curve
    // parameter for a curve.
    const int n = p->interface1D() ? p->interface1D()->dataCount() : 0;
    x.reserve(n);
    y.reserve(n);
    for (int i = 0; i < n; ++i) {
        x.append(p->interface1D()->dataMainKey(i));
        y.append(p->interface1D()->dataMainValue(i));
    }
    return QVariantMap{{QStringLiteral("x"), QVariant::fromValue(x)}, {QStringLiteral("y"), QVariant::fromValue(y)}};
}

QVariantMap positionEntry(QCPItemPosition* p, bool registeredTypes)
{
    QVariantMap m;
    // Text items store the registered enumerators, lines and rectangles plain integers.
    // restorePosition reads both through extractEnum, but other readers of the map see different
    // variant types.
    if (registeredTypes) {
        m.insert(QStringLiteral("xType"), QVariant::fromValue(p->typeX()));
        m.insert(QStringLiteral("yType"), QVariant::fromValue(p->typeY()));
    } else {
        m.insert(QStringLiteral("xType"), int(p->typeX()));
        m.insert(QStringLiteral("yType"), int(p->typeY()));
    }
    // The numbers mean nothing without the two types: they are pixels for an absolute position and
    // axis values for plot coordinates. The axes are not stored, so the restored item uses the
    // ones it was constructed with.
    m.insert(QStringLiteral("coords"), p->coords());
    return m;
}

// Types first, so that the coordinates are taken in the restored types.
void restorePosition(const QVariantMap& m, QCPItemPosition* p)
{
    using PT = QCPItemPosition::PositionType;
    p->setTypeX(extractEnum<PT>(m.value(QStringLiteral("xType")), QCPItemPosition::ptAbsolute,
                                QCPItemPosition::ptPlotCoords));
    p->setTypeY(extractEnum<PT>(m.value(QStringLiteral("yType")), QCPItemPosition::ptAbsolute,
                                QCPItemPosition::ptPlotCoords));
    // Changing a type makes the library recompute the coordinates to hold the pixel position, so
    // the stored point has to be written last to replace that result.
    p->setCoords(m.value(QStringLiteral("coords")).toPointF());
}

QVariantMap endingEntry(const QCPLineEnding& e)
{
    return QVariantMap{{QStringLiteral("style"), int(e.style())},
                       {QStringLiteral("width"), e.width()},
                       {QStringLiteral("length"), e.length()}};
}

QCPLineEnding readEnding(const QVariantMap& m, QCPLineEnding e)
{
    // The ending comes in by value with its current settings. Style, length and width are
    // overwritten, a missing number becoming 0, while the inverted flag is not part of the entry
    // and stays as it was.
    e.setStyle(extractEnum<QCPLineEnding::EndingStyle>(m.value(QStringLiteral("style")), QCPLineEnding::esNone,
                                                       QCPLineEnding::esHalfBar));
    e.setLength(m.value(QStringLiteral("length")).toDouble());
    e.setWidth(m.value(QStringLiteral("width")).toDouble());
    return e;
}

// The column a data-provider path names; throws as the provider does for a missing path, and
// std::bad_function_call for a node without data (the root of an empty path).
QSharedPointer<arma::vec> resolve(DataProvider* provider, const QStringList& path)
{
    // Callers get a pointer that is not null or an exception. They run this inside a try block, so
    // one bad path costs the data of one plottable and not the whole restore.
    ProviderItem* node = provider->get(path);
    if (!node) throw std::runtime_error("No node at the data-provider path");
    QSharedPointer<arma::vec> column = node->dataFunction();
    if (!column) throw std::runtime_error("The data-provider node gave no data");
    return column;
}

} // namespace

// Layers -------------------------------------------------------------------------------------

QVariantMap layerToMap(const OstrelCustomPlot* plot, Features features, QCPLayer* layer)
{
    // Casts also match derived classes, so gradient graphs are collected with the graphs and rich
    // text with the text items. Children of other kinds, such as bars, axes or the legend, leave
    // no trace in the map. Each list keeps the drawing order within its kind, but the order
    // between kinds is not recorded.
    QVariantList graphs, textItems, lineItems, rectItems, errorBars, curves;
    for (QCPLayerable* child : layer->children()) {
        if (auto* g = qobject_cast<QCPGraph*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Graphs)) graphs.append(graphToMap(plot, features, g));
        } else if (auto* t = qobject_cast<QCPItemText*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Items)) textItems.append(textItemToMap(t));
        } else if (auto* l = qobject_cast<QCPItemLine*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Items)) lineItems.append(lineItemToMap(l));
        } else if (auto* r = qobject_cast<QCPItemRect*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Items)) rectItems.append(rectItemToMap(r));
        } else if (auto* e = qobject_cast<QCPErrorBars*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Graphs)) errorBars.append(errorBarsToMap(plot, features, e));
        } else if (auto* c = qobject_cast<QCPCurve*>(child)) {
            if (features.testFlag(OstrelCustomPlot::Curves)) curves.append(curveToMap(plot, features, c));
        }
    }
    // The lists are written even when empty or switched off by the features. The name is what
    // restoreFromMap uses to find the layer again.
    return QVariantMap{{QStringLiteral("name"), layer->name()},         {QStringLiteral("visible"), layer->visible()},
                       {QStringLiteral("graphs"), graphs},              {QStringLiteral("textItems"), textItems},
                       {QStringLiteral("lineItems"), lineItems},        {QStringLiteral("rectItems"), rectItems},
                       {QStringLiteral("errorBars"), errorBars},        {QStringLiteral("curves"), curves}};
}

// Axes ---------------------------------------------------------------------------------------

QVariantMap axisToMap(Features features, QCPAxis* axis)
{
    QVariantMap m;
    // An axis that does not exist is written as an empty map.
    if (!axis) return m;
    const auto dateTicker = axis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    m.insert(QStringLiteral("visible"), axis->visible());
    // A logarithmic scale takes precedence: an axis with a date ticker on a logarithmic scale is
    // stored as mode 1, not 2.
    m.insert(QStringLiteral("mode"), axis->scaleType() == QCPAxis::stLogarithmic ? 1 : dateTicker ? 2 : 0);
    m.insert(QStringLiteral("pen"), QVariant::fromValue(axis->basePen()));
    // A part that was not asked for is left out altogether instead of being written empty.
    // restoreAxis tests for the key, so the target axis then keeps its own label; the range below
    // works the same way.
    if (features.testFlag(OstrelCustomPlot::Labels))
        m.insert(QStringLiteral("label"), QVariantMap{{QStringLiteral("text"), axis->label()},
                                                      {QStringLiteral("font"), QVariant::fromValue(axis->labelFont())},
                                                      {QStringLiteral("color"), QVariant::fromValue(axis->labelColor())},
                                                      {QStringLiteral("padding"), axis->padding()}});
    if (features.testFlag(OstrelCustomPlot::Ranges))
        m.insert(QStringLiteral("range"), QVariantMap{{QStringLiteral("lower"), axis->range().lower},
                                                      {QStringLiteral("upper"), axis->range().upper}});
    m.insert(QStringLiteral("grid"),
             QVariantMap{{QStringLiteral("zero"), QVariant::fromValue(axis->grid()->zeroLinePen())},
                         {QStringLiteral("major"), QVariant::fromValue(axis->grid()->pen())},
                         {QStringLiteral("minor"), QVariant::fromValue(axis->grid()->subGridPen())}});
    // The tick count belongs to the ticker, not to the axis, which is why restoreAxis has to
    // choose the ticker before it applies this part.
    m.insert(QStringLiteral("ticks"), QVariantMap{{QStringLiteral("visible"), axis->ticks()},
                                                  {QStringLiteral("pen"), QVariant::fromValue(axis->tickPen())},
                                                  {QStringLiteral("lengthIn"), axis->tickLengthIn()},
                                                  {QStringLiteral("lengthOut"), axis->tickLengthOut()},
                                                  {QStringLiteral("count"), axis->ticker()->tickCount()}});
    m.insert(QStringLiteral("subticks"), QVariantMap{{QStringLiteral("visible"), axis->subTicks()},
                                                     {QStringLiteral("pen"), QVariant::fromValue(axis->subTickPen())},
                                                     {QStringLiteral("lengthIn"), axis->subTickLengthIn()},
                                                     {QStringLiteral("lengthOut"), axis->subTickLengthOut()}});
    m.insert(QStringLiteral("ticklabels"),
             QVariantMap{{QStringLiteral("visible"), axis->tickLabels()},
                         {QStringLiteral("position"), int(axis->tickLabelSide())},
                         {QStringLiteral("font"), QVariant::fromValue(axis->tickLabelFont())},
                         {QStringLiteral("color"), QVariant::fromValue(axis->tickLabelColor())},
                         {QStringLiteral("rotation"), axis->tickLabelRotation()},
                         {QStringLiteral("padding"), axis->tickLabelPadding()},
                         {QStringLiteral("format"), axis->numberFormat()},
                         {QStringLiteral("precision"), axis->numberPrecision()}});
    // Written for any date ticker, but restoreAxis reads it back in mode 2 alone.
    if (dateTicker) m.insert(QStringLiteral("dtformat"), dateTicker->dateTimeFormat());
    return m;
}

void restoreAxis(QVariantMap entry, QCPAxis* axis)
{
    // Scale type and ticker come first because later steps build on them: the range is adapted to
    // the scale that is in force, and the tick count goes to the ticker that is installed.
    if (!axis) return;
    axis->setVisible(entry.value(QStringLiteral("visible")).toBool());
    // A missing or unknown mode falls to the default branch and gives a linear axis.
    switch (entry.value(QStringLiteral("mode")).toInt()) {
    case 1:
        axis->setScaleType(QCPAxis::stLogarithmic);
        // Each axis gets a new ticker, so the tick count set further down cannot leak to another
        // axis that shared the old one.
        axis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
        break;
    case 2: {
        axis->setScaleType(QCPAxis::stLinear);
        auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
        // Without a stored format the new ticker keeps the library's default one.
        if (entry.contains(QStringLiteral("dtformat")))
            ticker->setDateTimeFormat(entry.value(QStringLiteral("dtformat")).toString());
        axis->setTicker(ticker);
        break;
    }
    default:
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
        break;
    }
    axis->setBasePen(extract<QPen>(entry.value(QStringLiteral("pen"))));
    // A part that is absent leaves the axis as it is, but a part that is present is applied in
    // full. A label map with just a text therefore also resets the font, the colour and the
    // padding to their defaults.
    if (entry.contains(QStringLiteral("label"))) {
        const QVariantMap l = entryMap(entry.value(QStringLiteral("label")));
        axis->setLabel(l.value(QStringLiteral("text")).toString());
        axis->setLabelFont(extract<QFont>(l.value(QStringLiteral("font"))));
        axis->setLabelColor(extract<QColor>(l.value(QStringLiteral("color"))));
        axis->setPadding(l.value(QStringLiteral("padding")).toInt());
    }
    // Must stay behind the choice of scale: on a logarithmic axis the library trims a range that
    // touches or crosses zero, which it could not do if the axis were still linear.
    if (entry.contains(QStringLiteral("range"))) {
        const QVariantMap r = entryMap(entry.value(QStringLiteral("range")));
        // The library ignores pairs that are not finite or too large.
        axis->setRange(r.value(QStringLiteral("lower")).toDouble(), r.value(QStringLiteral("upper")).toDouble());
    }
    if (entry.contains(QStringLiteral("grid"))) {
        const QVariantMap g = entryMap(entry.value(QStringLiteral("grid")));
        axis->grid()->setZeroLinePen(extract<QPen>(g.value(QStringLiteral("zero"))));
        axis->grid()->setPen(extract<QPen>(g.value(QStringLiteral("major"))));
        axis->grid()->setSubGridPen(extract<QPen>(g.value(QStringLiteral("minor"))));
    }
    if (entry.contains(QStringLiteral("ticks"))) {
        const QVariantMap t = entryMap(entry.value(QStringLiteral("ticks")));
        axis->setTicks(t.value(QStringLiteral("visible")).toBool());
        axis->setTickPen(extract<QPen>(t.value(QStringLiteral("pen"))));
        axis->setTickLengthIn(t.value(QStringLiteral("lengthIn")).toInt());
        axis->setTickLengthOut(t.value(QStringLiteral("lengthOut")).toInt());
        // Goes to the ticker created above. The library ignores a count that is not positive, so a
        // missing value, read as 0, leaves the ticker's default.
        axis->ticker()->setTickCount(t.value(QStringLiteral("count")).toInt());
    }
    if (entry.contains(QStringLiteral("subticks"))) {
        const QVariantMap s = entryMap(entry.value(QStringLiteral("subticks")));
        axis->setSubTicks(s.value(QStringLiteral("visible")).toBool());
        axis->setSubTickPen(extract<QPen>(s.value(QStringLiteral("pen"))));
        axis->setSubTickLengthIn(s.value(QStringLiteral("lengthIn")).toInt());
        axis->setSubTickLengthOut(s.value(QStringLiteral("lengthOut")).toInt());
    }
    if (entry.contains(QStringLiteral("ticklabels"))) {
        const QVariantMap t = entryMap(entry.value(QStringLiteral("ticklabels")));
        axis->setTickLabels(t.value(QStringLiteral("visible")).toBool());
        // An unknown side becomes the inside one, the first of the range.
        axis->setTickLabelSide(
            extractEnum<QCPAxis::LabelSide>(t.value(QStringLiteral("position")), QCPAxis::lsInside, QCPAxis::lsOutside));
        axis->setTickLabelFont(extract<QFont>(t.value(QStringLiteral("font"))));
        axis->setTickLabelColor(extract<QColor>(t.value(QStringLiteral("color"))));
        axis->setTickLabelRotation(t.value(QStringLiteral("rotation")).toDouble());
        axis->setTickLabelPadding(t.value(QStringLiteral("padding")).toInt());
        // The library rejects an empty format and keeps the current one, so a missing entry does
        // not clear it.
        axis->setNumberFormat(t.value(QStringLiteral("format")).toString());
        axis->setNumberPrecision(t.value(QStringLiteral("precision")).toInt());
    }
}

// Graphs -------------------------------------------------------------------------------------

QVariantMap graphToMap(const QCustomPlot* plot, Features features, QCPGraph* graph)
{
    // The identifier and the data-provider paths live in dynamic properties of the graph object. A
    // graph without them gives a null identifier and empty paths.
    QVariantMap m;
    m.insert(QStringLiteral("GraphID"), graph->property("GraphID").toUuid());
    // A graph on neither of the bottom and right axes is written as "top" and "left". The words
    // must match those that keyAxisNamed and valueAxisNamed compare with.
    m.insert(QStringLiteral("xAxis"), graph->keyAxis() == plot->xAxis ? QStringLiteral("bottom") : QStringLiteral("top"));
    m.insert(QStringLiteral("yAxis"), graph->valueAxis() == plot->yAxis2 ? QStringLiteral("right") : QStringLiteral("left"));
    m.insert(QStringLiteral("name"), graph->name());
    m.insert(QStringLiteral("onPlot"), graph->visible());
    m.insert(QStringLiteral("onLegend"), onLegend(plot, graph));
    // Stepped and impulse styles are stored simply as visible; restoreGraph brings them back as a
    // plain line.
    m.insert(QStringLiteral("line"), lineEntry(graph->lineStyle() != QCPGraph::lsNone, graph->pen()));
    m.insert(QStringLiteral("marker"), markerEntry(graph->scatterStyle(), graph->pen()));
    // The cast decides by the class of the object, not by whether it has colours. Since
    // restoreFromMap creates a GradientGraph for each graph entry with data, a restored plain
    // graph is written with this flag set as well.
    auto* gradient = qobject_cast<GradientGraph*>(graph);
    m.insert(QStringLiteral("gradientgraph"), gradient != nullptr);
    if (gradient) {
        m.insert(QStringLiteral("gradient"), int(gradient->gradientPreset()));
        m.insert(QStringLiteral("ColorDataProviderPath"), graph->property("ColorDataProviderPath").toStringList());
        // A colour scale beside the axis rect makes the layout grid wider than one column.
        const QCPLayoutGrid* grid = plot->plotLayout();
        m.insert(QStringLiteral("GradientGraphColorScale"), grid && grid->rowCount() > 0 && grid->columnCount() > 1);
    }
    // Without this feature the entry describes the look alone. restoreFromMap takes that as a
    // request to restyle an existing graph instead of creating one.
    if (features.testFlag(OstrelCustomPlot::GraphData)) {
        const QStringList xPath = graph->property("XDataProviderPath").toStringList();
        const QStringList yPath = graph->property("YDataProviderPath").toStringList();
        QVariantMap data{{QStringLiteral("XDataProviderPath"), xPath}, {QStringLiteral("YDataProviderPath"), yPath}};
        const QVariantMap arrays = oneDimensionalData(graph);
        // Each coordinate is stored either as a path or as numbers. With a path for x and none for
        // y, the map holds both path lists and the y array, but no x array.
        if (xPath.isEmpty()) data.insert(QStringLiteral("x"), arrays.value(QStringLiteral("x")));
        if (yPath.isEmpty()) data.insert(QStringLiteral("y"), arrays.value(QStringLiteral("y")));
        m.insert(QStringLiteral("data"), data);
    }
    return m;
}

void restoreGraph(OstrelCustomPlot* plot, QVariantMap entry, QCPGraph* graph)
{
    // Name, visibility, identifier and legend are applied unconditionally, so a missing key clears
    // them; the line, marker and data parts are skipped when absent. The look comes before the
    // data, so it is in place even when loading the data fails.
    if (!plot || !graph) return;
    qDebug() << "Restoring" << graph->name() << entry;
    graph->setName(entry.value(QStringLiteral("name")).toString());
    graph->setVisible(entry.value(QStringLiteral("onPlot")).toBool());
    // Error bars find their graph through this property, so it has to be set before
    // restoreErrorBars runs.
    graph->setProperty("GraphID", entry.value(QStringLiteral("GraphID")).toUuid());
    setOnLegend(graph, entry.value(QStringLiteral("onLegend")).toBool());
    if (entry.contains(QStringLiteral("line"))) {
        const QVariantMap line = entryMap(entry.value(QStringLiteral("line")));
        graph->setLineStyle(line.value(QStringLiteral("visible")).toBool() ? QCPGraph::lsLine : QCPGraph::lsNone);
        graph->setPen(extract<QPen>(line.value(QStringLiteral("pen"))));
    }
    if (entry.contains(QStringLiteral("marker"))) {
        QCPScatterStyle style = readMarker(entryMap(entry.value(QStringLiteral("marker"))));
        // A symbol with a pen of its own keeps it, so a gradient graph's symbols would lose their
        // colours. Its marker pen is left to the graph when it is the graph's pen, which is what the
        // writer stores for a symbol without a pen of its own.
        const QPen linePen = extract<QPen>(entryMap(entry.value(QStringLiteral("line"))).value(QStringLiteral("pen")));
        if (entry.value(QStringLiteral("gradientgraph")).toBool() && style.shape() != QCPScatterStyle::ssNone
            && style.pen() == linePen) {
            // Built with this constructor, a style has no pen of its own and is drawn with the
            // graph's. Copying shape, size and brush over is needed because the style from
            // readMarker already carries a defined pen.
            QCPScatterStyle ownPenless(style.shape(), style.size());
            ownPenless.setBrush(style.brush());
            style = ownPenless;
        }
        graph->setScatterStyle(style);
    }
    // An entry without data has been matched to an existing graph, whose points are left
    // untouched.
    if (!entry.contains(QStringLiteral("data"))) return;

    const QVariantMap data = entryMap(entry.value(QStringLiteral("data")));
    // A provider that lacks a path reports it by throwing. The handler below confines that to this
    // graph, and the rest of the plot is still restored.
    try {
        DataProvider* provider = plot->ensureDataProvider();
        QSharedPointer<arma::vec> x, y;
        const QStringList xPath = data.value(QStringLiteral("XDataProviderPath")).toStringList();
        const QStringList yPath = data.value(QStringLiteral("YDataProviderPath")).toStringList();
        // The path is recorded after it has been resolved, so a path that fails is not written to
        // the property here. A path takes precedence over numbers stored under the same
        // coordinate.
        if (!xPath.isEmpty()) {
            x = resolve(provider, xPath);
            graph->setProperty("XDataProviderPath", xPath);
        }
        if (!yPath.isEmpty()) {
            y = resolve(provider, yPath);
            graph->setProperty("YDataProviderPath", yPath);
        }
        // Reached with x still null, which means that no path was given. Numbers of another type
        // than the stored array read as an empty column.
        if (!x && data.contains(QStringLiteral("x")))
            x = QSharedPointer<arma::vec>::create(toColumn(extractArray(data.value(QStringLiteral("x")))));
        if (!y && data.contains(QStringLiteral("y")))
            y = QSharedPointer<arma::vec>::create(toColumn(extractArray(data.value(QStringLiteral("y")))));
        // Inline values were stored in key order; keys read afresh from a provider come in the
        // provider's order, so they are sorted before the two are paired up.
        if (x && y && !xPath.isEmpty() && yPath.isEmpty())
            x = QSharedPointer<arma::vec>::create(arma::sort(*x));
        // For provider keys 3, 1, 2 and stored values 10, 20, 30, the sort above gives keys 1, 2,
        // 3, so 10 goes to key 1 and not to key 3. If either column is missing, the graph keeps
        // the points it has.
        if (x && y) setGraphData(graph, *x, *y, false);

        // The points are already set at this stage. A missing path or an empty colour column
        // throws from this block and ends it, leaving the graph with its points but without
        // gradient data.
        if (entry.value(QStringLiteral("gradientgraph")).toBool()) {
            // A number outside the known presets selects preset 0.
            const int preset = extractEnum<QCPColorGradient::GradientPreset>(entry.value(QStringLiteral("gradient")), 0,
                                                                             gradientpresets::count - 1);
            // The keys are resolved a second time because x may have been replaced by a sorted
            // copy, while the colours arrive in the provider's order and need the unsorted keys
            // beside them.
            const QSharedPointer<arma::vec> xs = resolve(provider, xPath);
            const QStringList colourPath = entry.value(QStringLiteral("ColorDataProviderPath")).toStringList();
            arma::vec colours = *resolve(provider, colourPath); // a copy: the provider's array stays
            graph->setProperty("ColorDataProviderPath", colourPath);
            if (colours.is_empty()) {
                const double none = colours.min(); // throws the numeric library's "no elements" error
                Q_UNUSED(none)
            }
            // Missing colours take the lowest value present, so their points get the colour of the
            // lower end and do not disturb the range: 4, NaN, 2 becomes 4, 2, 2 with the range 2
            // to 4.
            double smallest = std::numeric_limits<double>::infinity();
            for (double c : colours)
                if (!std::isnan(c) && c < smallest) smallest = c;
            colours.replace(arma::datum::nan, smallest);
            // The graph holds its points sorted by key, so the colours are brought into the same
            // order; otherwise a point would be drawn in the colour of another one.
            auto ordered = QSharedPointer<arma::vec>::create(valuesInKeyOrder(*xs, colours));
            if (auto* gradient = qobject_cast<GradientGraph*>(graph)) {
                gradient->setGradient(QCPColorGradient::GradientPreset(preset));
                // The test for an empty column is needed because taking the minimum of one throws.
                const QCPRange range = ordered->is_empty() ? QCPRange(0, 0) : QCPRange(ordered->min(), ordered->max());
                gradient->setGradientData(ordered, range);
            }
        }
    } catch (const std::exception& e) {
        // The graph stays on the plot with its restored look. The failure goes to the debug output
        // and is not passed on, so the caller cannot tell that data are missing.
        qDebug() << "Could not restore the data of graph" << graph->name() << ":" << e.what();
    }
}

// Text items ---------------------------------------------------------------------------------

QVariantMap textItemToMap(QCPItemText* item)
{
    // The alignment is added to the position map because it says which point of the text box the
    // coordinates refer to. It must be stored as an alignment, since extractAlignment rejects a
    // plain integer.
    QVariantMap position = positionEntry(item->position, true);
    position.insert(QStringLiteral("alignment"), QVariant::fromValue(item->positionAlignment()));
    // The richtext flag is for restoreFromMap, which has to know the class before it constructs
    // the item; restoreTextItem does not look at it.
    return QVariantMap{{QStringLiteral("text"), item->text()},
                       {QStringLiteral("rotation"), item->rotation()},
                       {QStringLiteral("padding"), QVariant::fromValue(item->padding())},
                       {QStringLiteral("textAlignment"), QVariant::fromValue(item->textAlignment())},
                       {QStringLiteral("font"), QVariant::fromValue(item->font())},
                       {QStringLiteral("textColor"), QVariant::fromValue(item->color())},
                       {QStringLiteral("background"), QVariant::fromValue(item->brush())},
                       {QStringLiteral("pen"), QVariant::fromValue(item->pen())},
                       {QStringLiteral("position"), position},
                       {QStringLiteral("richtext"), qobject_cast<QCPItemRichText*>(item) != nullptr}};
}

void restoreTextItem(QVariantMap entry, QCPItemText* item)
{
    // Apart from the position, the fields are applied without testing for their keys. An
    // incomplete entry therefore resets what it lacks, for example to an empty text or a default
    // font.
    if (!item) return;
    item->setText(entry.value(QStringLiteral("text")).toString());
    item->setRotation(entry.value(QStringLiteral("rotation")).toDouble());
    item->setPadding(extract<QMargins>(entry.value(QStringLiteral("padding"))));
    item->setTextAlignment(extractAlignment(entry.value(QStringLiteral("textAlignment"))));
    item->setFont(extract<QFont>(entry.value(QStringLiteral("font"))));
    item->setColor(extract<QColor>(entry.value(QStringLiteral("textColor"))));
    item->setBrush(extract<QBrush>(entry.value(QStringLiteral("background"))));
    item->setPen(extract<QPen>(entry.value(QStringLiteral("pen"))));
    if (entry.contains(QStringLiteral("position"))) {
        const QVariantMap p = entryMap(entry.value(QStringLiteral("position")));
        // Set together with the coordinates: an empty alignment results when the entry is missing
        // or of another type.
        item->setPositionAlignment(extractAlignment(p.value(QStringLiteral("alignment"))));
        restorePosition(p, item->position);
    }
}

// Line and rectangle items -------------------------------------------------------------------

QVariantMap lineItemToMap(QCPItemLine* item)
{
    // Both ends are stored with their own types, so a line can start at an axis value and end at a
    // pixel position.
    return QVariantMap{{QStringLiteral("start"), positionEntry(item->start, false)},
                       {QStringLiteral("end"), positionEntry(item->end, false)},
                       {QStringLiteral("pen"), QVariant::fromValue(item->pen())},
                       {QStringLiteral("head"), endingEntry(item->head())},
                       {QStringLiteral("tail"), endingEntry(item->tail())}};
}

void restoreLineItem(QVariantMap entry, QCPItemLine* item)
{
    if (!item) return;
    // An end that is missing from the entry stays where the item has it, instead of moving to the
    // origin.
    if (entry.contains(QStringLiteral("start"))) restorePosition(entryMap(entry.value(QStringLiteral("start"))), item->start);
    if (entry.contains(QStringLiteral("end"))) restorePosition(entryMap(entry.value(QStringLiteral("end"))), item->end);
    item->setPen(extract<QPen>(entry.value(QStringLiteral("pen"))));
    // The current ending is passed in so that what the entry does not describe is carried over.
    if (entry.contains(QStringLiteral("head")))
        item->setHead(readEnding(entryMap(entry.value(QStringLiteral("head"))), item->head()));
    if (entry.contains(QStringLiteral("tail")))
        item->setTail(readEnding(entryMap(entry.value(QStringLiteral("tail"))), item->tail()));
}

QVariantMap rectItemToMap(QCPItemRect* item)
{
    // Two opposite corners fix the rectangle; each has its own position types.
    return QVariantMap{{QStringLiteral("topLeft"), positionEntry(item->topLeft, false)},
                       {QStringLiteral("bottomRight"), positionEntry(item->bottomRight, false)},
                       {QStringLiteral("pen"), QVariant::fromValue(item->pen())},
                       {QStringLiteral("brush"), QVariant::fromValue(item->brush())}};
}

void restoreRectItem(QVariantMap entry, QCPItemRect* item)
{
    if (!item) return;
    // Pen and brush are replaced even when the entry lacks them, while a missing corner leaves
    // that corner alone.
    item->setPen(extract<QPen>(entry.value(QStringLiteral("pen"))));
    item->setBrush(extract<QBrush>(entry.value(QStringLiteral("brush"))));
    if (entry.contains(QStringLiteral("topLeft")))
        restorePosition(entryMap(entry.value(QStringLiteral("topLeft"))), item->topLeft);
    if (entry.contains(QStringLiteral("bottomRight")))
        restorePosition(entryMap(entry.value(QStringLiteral("bottomRight"))), item->bottomRight);
}

// Error bars ---------------------------------------------------------------------------------

QVariantMap errorBarsToMap(const QCustomPlot* plot, Features features, QCPErrorBars* bars)
{
    QVariantMap m;
    // Bars on neither of the two main axes are written as "top" and "right", unlike a graph, whose
    // value axis falls back to "left".
    m.insert(QStringLiteral("xAxis"), bars->keyAxis() == plot->xAxis ? QStringLiteral("bottom") : QStringLiteral("top"));
    m.insert(QStringLiteral("yAxis"), bars->valueAxis() == plot->yAxis ? QStringLiteral("left") : QStringLiteral("right"));
    m.insert(QStringLiteral("name"), bars->name());
    m.insert(QStringLiteral("mode"), int(bars->errorType()));
    m.insert(QStringLiteral("symmetric"), bars->property("Symmetric").toBool());
    m.insert(QStringLiteral("pen"), QVariant::fromValue(bars->pen()));
    m.insert(QStringLiteral("width"), bars->whiskerWidth());
    m.insert(QStringLiteral("gap"), bars->symbolGap());
    m.insert(QStringLiteral("onPlot"), bars->visible());
    m.insert(QStringLiteral("onLegend"), onLegend(plot, bars));
    // The link to the graph is kept as the graph's identifier, not as its name or index. Bars
    // without a data plottable get no key, which reads back as a null identifier and attaches to
    // nothing.
    if (QCPAbstractPlottable* dataPlottable = bars->dataPlottable())
        m.insert(QStringLiteral("GraphID"), dataPlottable->property("GraphID").toUuid());
    if (features.testFlag(OstrelCustomPlot::GraphData)) {
        const QStringList plusPath = bars->property("PlusDataProviderPath").toStringList();
        const QStringList minusPath = bars->property("MinusDataProviderPath").toStringList();
        QVariantMap data{{QStringLiteral("PlusDataProviderPath"), plusPath},
                         {QStringLiteral("MinusDataProviderPath"), minusPath}};
        // Both arrays are collected in the order of the graph's points. They are stored just for
        // the sides without a path, and also for symmetric bars, where restoreErrorBars needs the
        // minus array when no path is given.
        QVector<double> plus, minus;
        for (const QCPErrorBarsData& d : *bars->data()) {
            plus.append(d.errorPlus);
            minus.append(d.errorMinus);
        }
        if (plusPath.isEmpty()) data.insert(QStringLiteral("plus"), QVariant::fromValue(plus));
        if (minusPath.isEmpty()) data.insert(QStringLiteral("minus"), QVariant::fromValue(minus));
        m.insert(QStringLiteral("data"), data);
    }
    return m;
}

void restoreErrorBars(OstrelCustomPlot* plot, QVariantMap entry, QCPErrorBars* bars)
{
    // The steps below depend on each other: the Symmetric property is read again when the errors
    // are loaded, and the bars must be attached before the graph's keys can be used to order them.
    if (!plot || !bars) return;
    qDebug() << "Restoring" << entry.value(QStringLiteral("name")).toString();
    bars->setName(entry.value(QStringLiteral("name")).toString());
    bars->setErrorType(extractEnum<QCPErrorBars::ErrorType>(entry.value(QStringLiteral("mode")),
                                                            QCPErrorBars::etKeyError, QCPErrorBars::etValueError));
    bars->setVisible(entry.value(QStringLiteral("onPlot")).toBool());
    bars->setProperty("Symmetric", entry.value(QStringLiteral("symmetric")).toBool());
    bars->setPen(extract<QPen>(entry.value(QStringLiteral("pen"))));
    bars->setWhiskerWidth(entry.value(QStringLiteral("width")).toDouble());
    bars->setSymbolGap(entry.value(QStringLiteral("gap")).toDouble());
    // The bars keep the identifier as a property too, even when no graph on the plot carries it.
    const QUuid id = entry.value(QStringLiteral("GraphID")).toUuid();
    bars->setProperty("GraphID", id);
    setOnLegend(bars, entry.value(QStringLiteral("onLegend")).toBool());

    // Attachment: the last graph carrying the same identifier. A null identifier names no graph.
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QUuid graphId = plot->graph(i)->property("GraphID").toUuid();
        qDebug() << "Error bars: graph" << i << graphId << "bars" << id;
        if (!id.isNull() && graphId == id) {
            qDebug() << "... data plottable matched at" << i;
            bars->setDataPlottable(plot->graph(i));
        }
    }

    // Look and attachment are finished here. Without a data part the errors already in the bars
    // remain.
    if (!entry.contains(QStringLiteral("data"))) return;
    const QVariantMap data = entryMap(entry.value(QStringLiteral("data")));
    try {
        DataProvider* provider = plot->ensureDataProvider();
        QSharedPointer<arma::vec> plus, minus;
        const QStringList plusPath = data.value(QStringLiteral("PlusDataProviderPath")).toStringList();
        const QStringList minusPath = data.value(QStringLiteral("MinusDataProviderPath")).toStringList();
        if (!plusPath.isEmpty()) {
            plus = resolve(provider, plusPath);
            bars->setProperty("PlusDataProviderPath", plusPath);
        }
        if (!minusPath.isEmpty()) {
            minus = resolve(provider, minusPath);
            bars->setProperty("MinusDataProviderPath", minusPath);
        }
        // Symmetric bars with one path use the plus column for both sides. This copies the
        // pointer, not the numbers, which matters once plus is put in another order below.
        if (!minus && bars->property("Symmetric").toBool()) minus = plus;
        // Errors read afresh from the provider come in the provider's order; the graph keeps its
        // points sorted by X, so they are put in the order of its X data.
        auto* graph = qobject_cast<QCPGraph*>(bars->dataPlottable());
        const QStringList keyPath = graph ? graph->property("XDataProviderPath").toStringList() : QStringList();
        // Sorting is needed just for columns that came from the provider. Stored arrays were
        // written in the graph's point order and must not be rearranged, so each side is tested by
        // its own path.
        if (!keyPath.isEmpty() && (!plusPath.isEmpty() || !minusPath.isEmpty())) {
            const QSharedPointer<arma::vec> keys = resolve(provider, keyPath);
            // For keys 3, 1, 2 and errors 0.3, 0.1, 0.2 the result is 0.1, 0.2, 0.3, matching the
            // graph's points at 1, 2, 3.
            if (plus && !plusPath.isEmpty()) plus = QSharedPointer<arma::vec>::create(valuesInKeyOrder(*keys, *plus));
            if (minus && !minusPath.isEmpty()) minus = QSharedPointer<arma::vec>::create(valuesInKeyOrder(*keys, *minus));
            // plus now points to a new, ordered column, while a symmetric minus still points to
            // the unordered one. It has to be linked again or the two sides would differ.
            if (minus && plus && minusPath.isEmpty() && bars->property("Symmetric").toBool()) minus = plus;
        }
        if (!plus && data.contains(QStringLiteral("plus")))
            plus = QSharedPointer<arma::vec>::create(toColumn(extractArray(data.value(QStringLiteral("plus")))));
        // Also the way symmetric bars without paths get their lower side: plus was still null when
        // minus was linked to it, so the stored minus array is read.
        if (!minus && data.contains(QStringLiteral("minus")))
            minus = QSharedPointer<arma::vec>::create(toColumn(extractArray(data.value(QStringLiteral("minus")))));
        // Both sides must be present and equally long; otherwise the bars keep their present
        // errors without a message.
        if (plus && minus && plus->n_elem == minus->n_elem) {
            const QVector<double> m(minus->begin(), minus->end());
            const QVector<double> p(plus->begin(), plus->end());
            // The library takes the minus errors first.
            bars->setData(m, p);
        }
    } catch (const std::exception& e) {
        // The bars remain on the plot, attached and styled, and the failure is visible in the
        // debug output alone.
        qDebug() << "Could not restore the data of error bars" << bars->name() << ":" << e.what();
    }
}

// Curves -------------------------------------------------------------------------------------

QVariantMap curveToMap(const QCustomPlot* plot, Features features, QCPCurve* curve)
{
    QVariantMap m;
    m.insert(QStringLiteral("xAxis"), curve->keyAxis() == plot->xAxis ? QStringLiteral("bottom") : QStringLiteral("top"));
    m.insert(QStringLiteral("yAxis"), curve->valueAxis() == plot->yAxis ? QStringLiteral("left") : QStringLiteral("right"));
    m.insert(QStringLiteral("name"), curve->name());
    m.insert(QStringLiteral("onPlot"), curve->visible());
    m.insert(QStringLiteral("onLegend"), onLegend(plot, curve));
    m.insert(QStringLiteral("line"), lineEntry(curve->lineStyle() != QCPCurve::lsNone, curve->pen()));
    // The visible flag informs other readers of the map. restoreCurve goes by the brush, and one
    // without a pattern paints nothing anyway.
    m.insert(QStringLiteral("fill"), QVariantMap{{QStringLiteral("visible"), curve->brush() != QBrush(Qt::NoBrush)},
                                                 {QStringLiteral("brush"), QVariant::fromValue(curve->brush())}});
    m.insert(QStringLiteral("marker"), markerEntry(curve->scatterStyle(), curve->pen()));
    // Unlike graphs and error bars, curves have no provider paths, so their numbers are always
    // stored in full when data are asked for. The curve parameter is not part of the map; just the
    // order of the points is kept.
    if (features.testFlag(OstrelCustomPlot::GraphData)) m.insert(QStringLiteral("data"), oneDimensionalData(curve));
    return m;
}

void restoreCurve(QVariantMap entry, QCPCurve* curve)
{
    // Line, fill, marker and data are each skipped when absent, while name, visibility and legend
    // membership are set in any case.
    if (!curve) return;
    qDebug() << "Restoring" << entry.value(QStringLiteral("name")).toString();
    curve->setName(entry.value(QStringLiteral("name")).toString());
    curve->setVisible(entry.value(QStringLiteral("onPlot")).toBool());
    setOnLegend(curve, entry.value(QStringLiteral("onLegend")).toBool());
    if (entry.contains(QStringLiteral("line"))) {
        const QVariantMap line = entryMap(entry.value(QStringLiteral("line")));
        curve->setLineStyle(line.value(QStringLiteral("visible")).toBool() ? QCPCurve::lsLine : QCPCurve::lsNone);
        curve->setPen(extract<QPen>(line.value(QStringLiteral("pen"))));
    }
    if (entry.contains(QStringLiteral("fill")))
        curve->setBrush(extract<QBrush>(entryMap(entry.value(QStringLiteral("fill"))).value(QStringLiteral("brush"))));
    // The marker keeps the pen from the entry even when it equals the line pen; the exception made
    // for gradient graphs does not apply to curves.
    if (entry.contains(QStringLiteral("marker")))
        curve->setScatterStyle(readMarker(entryMap(entry.value(QStringLiteral("marker")))));
    if (entry.contains(QStringLiteral("data"))) {
        const QVariantMap data = entryMap(entry.value(QStringLiteral("data")));
        // This overload numbers the curve parameter 0, 1, 2 and so on, which keeps the stored
        // order, so loops and vertical parts survive. With arrays of unequal length the library
        // uses the shorter length.
        curve->setData(extractArray(data.value(QStringLiteral("x"))), extractArray(data.value(QStringLiteral("y"))));
    }
}

// Files --------------------------------------------------------------------------------------

bool writeToDevice(QIODevice* device, const QVariantMap& state)
{
    if (!device) return false;
    QDataStream stream(device);
    // The version is part of the file format: it fixes how fonts, pens and other values are
    // encoded, whichever Qt runs the program. Changing it here without changing readFromDevice
    // would make the two disagree.
    stream.setVersion(QDataStream::Qt_5_15);
    stream << state;
    // The device must already be open for writing. A write that the stream reports as failed gives
    // false, but what reached the device before that stays there.
    return stream.status() == QDataStream::Ok;
}

QVariantMap readFromDevice(QIODevice* device, bool* ok)
{
    // Cleared first, so that each early return reports a failure. An empty map alone does not mean
    // one, since an empty state can be read successfully.
    if (ok) *ok = false;
    if (!device) return QVariantMap();
    QDataStream stream(device);
    // Has to be the version that writeToDevice sets, or the bytes would be decoded wrongly.
    stream.setVersion(QDataStream::Qt_5_15);
    QVariantMap state;
    try {
        stream >> state;
    } catch (const std::bad_alloc&) {
        // Qt's list readers reserve the count a stream claims; a hostile count can exhaust memory.
        return QVariantMap();
    }
    // A truncated or damaged stream may have filled part of the map. That part is discarded, so
    // callers get a whole state or none.
    if (stream.status() != QDataStream::Ok) return QVariantMap();
    if (ok) *ok = true;
    return state;
}

} // namespace plotstate

// The document ---------------------------------------------------------------------------------

QVariantMap OstrelCustomPlot::toVariantMap(IOFeatures features) const
{
    using namespace plotstate;
    QVariantMap state;
    auto* self = const_cast<OstrelCustomPlot*>(this); // the library's getters are not const

    QCPLayoutGrid* grid = self->plotLayout();
    // A title is recognised by its place: a text element in the top left cell of the layout.
    // Without one that cell normally holds the axis rect, the cast fails and no title is written.
    if (features.testFlag(Labels) && grid && grid->rowCount() > 0 && grid->columnCount() > 0) {
        if (auto* title = qobject_cast<QCPTextElement*>(grid->element(0, 0)))
            state.insert(QStringLiteral("title"), QVariantMap{{QStringLiteral("text"), title->text()},
                                                              {QStringLiteral("font"), QVariant::fromValue(title->font())},
                                                              {QStringLiteral("color"),
                                                               QVariant::fromValue(title->textColor())}});
    }

    QVariantMap legendEntry;
    legendEntry.insert(QStringLiteral("visible"), legend && legend->visible());
    // Inset 0 is where the library puts its own legend, so the legend's place is read from there.
    // Without insets the alignment stays empty.
    Qt::Alignment alignment;
    if (self->axisRect() && self->axisRect()->insetLayout()->elementCount() > 0)
        alignment = self->axisRect()->insetLayout()->insetAlignment(0);
    // Stored as an alignment type, not as an integer, because extractAlignment accepts nothing
    // else.
    legendEntry.insert(QStringLiteral("position"), QVariant::fromValue(alignment));
    legendEntry.insert(QStringLiteral("font"), QVariant::fromValue(legend ? legend->font() : QFont()));
    state.insert(QStringLiteral("legend"), legendEntry);

    // The tools entry holds the offered tools; its reader hands them to setTools.
    state.insert(QStringLiteral("tools"), QVariantMap{{QStringLiteral("xDrag"), m_tools.testFlag(XDrag)},
                                                      {QStringLiteral("xZoom"), m_tools.testFlag(XZoom)},
                                                      {QStringLiteral("yDrag"), m_tools.testFlag(YDrag)},
                                                      {QStringLiteral("yZoom"), m_tools.testFlag(YZoom)},
                                                      {QStringLiteral("log"), m_tools.testFlag(Log)},
                                                      {QStringLiteral("zoomRect"), m_tools.testFlag(ZoomRect)}});

    // The inner brush fills the axis rect and the outer one the whole widget. The outer one is
    // read from the library's protected member directly.
    if (features.testFlag(Styles))
        state.insert(QStringLiteral("backgrounds"),
                     QVariantMap{{QStringLiteral("inside"),
                                  QVariant::fromValue(self->axisRect() ? self->axisRect()->backgroundBrush() : QBrush())},
                                 {QStringLiteral("outside"), QVariant::fromValue(mBackgroundBrush)}});
    // The size is always written as not fixed, so a state made here resizes the widget on restore
    // but does not lock it.
    if (features.testFlag(Size))
        state.insert(QStringLiteral("size"), QVariantMap{{QStringLiteral("fixed"), false},
                                                         {QStringLiteral("width"), width()},
                                                         {QStringLiteral("height"), height()}});

    // The four keys must match those in restoreFromMap. Even a hidden axis is written.
    state.insert(QStringLiteral("left"), axisToMap(features, yAxis));
    state.insert(QStringLiteral("right"), axisToMap(features, yAxis2));
    state.insert(QStringLiteral("bottom"), axisToMap(features, xAxis));
    state.insert(QStringLiteral("top"), axisToMap(features, xAxis2));

    QVariantList layers;
    // Layers are listed from the bottom up, so a reader that appends missing ones on top arrives
    // at the same stacking order.
    for (int i = 0; i < layerCount(); ++i) layers.append(layerToMap(this, features, self->layer(i)));
    state.insert(QStringLiteral("layers"), layers);
    return state;
}

void OstrelCustomPlot::restoreFromMap(const QVariantMap& map)
{
    using namespace plotstate;

    if (map.contains(QStringLiteral("title"))) {
        const QVariantMap entry = entryMap(map.value(QStringLiteral("title")));
        QCPLayoutGrid* grid = plotLayout();
        QCPTextElement* title =
            grid->rowCount() > 0 && grid->columnCount() > 0 ? qobject_cast<QCPTextElement*>(grid->element(0, 0)) : nullptr;
        if (!title) {
            // A new first row pushes the existing content down by one, which frees cell (0, 0).
            // Adding the title straight to an occupied cell would be refused by the library.
            grid->insertRow(0);
            title = new QCPTextElement(this, entry.value(QStringLiteral("text")).toString());
            grid->addElement(0, 0, title);
        }
        title->setObjectName(QStringLiteral("PlotTitle"));
        title->setFont(extract<QFont>(entry.value(QStringLiteral("font"))));
        title->setTextColor(extract<QColor>(entry.value(QStringLiteral("color"))));
    }

    if (map.contains(QStringLiteral("legend")) && legend) {
        const QVariantMap entry = entryMap(map.value(QStringLiteral("legend")));
        legend->setVisible(entry.value(QStringLiteral("visible")).toBool());
        // The alignment belongs to the inset layout of the axis rect, not to the legend, and can
        // be set just when inset 0 exists.
        if (axisRect() && axisRect()->insetLayout()->elementCount() > 0)
            axisRect()->insetLayout()->setInsetAlignment(0, extractAlignment(entry.value(QStringLiteral("position"))));
        legend->setFont(extract<QFont>(entry.value(QStringLiteral("font"))));
    }

    if (map.contains(QStringLiteral("tools"))) {
        const QVariantMap entry = entryMap(map.value(QStringLiteral("tools")));
        // Starts with no tools, so a key that is missing from the entry switches that tool off.
        // When the whole entry is missing, the tools stay as they are.
        Tools offered;
        const std::pair<const char*, Tool> keys[] = {{"xDrag", XDrag}, {"xZoom", XZoom}, {"yDrag", YDrag},
                                                     {"yZoom", YZoom}, {"log", Log},     {"zoomRect", ZoomRect}};
        for (const auto& k : keys)
            if (entry.value(QString::fromLatin1(k.first)).toBool()) offered |= k.second;
        setTools(offered);
    }

    if (map.contains(QStringLiteral("backgrounds"))) {
        const QVariantMap entry = entryMap(map.value(QStringLiteral("backgrounds")));
        // A missing brush reads as an empty one and removes the fill.
        if (axisRect()) axisRect()->setBackground(extract<QBrush>(entry.value(QStringLiteral("inside"))));
        setBackground(extract<QBrush>(entry.value(QStringLiteral("outside"))));
    }

    if (map.contains(QStringLiteral("size"))) {
        const QVariantMap entry = entryMap(map.value(QStringLiteral("size")));
        // Both sides are limited before the widget sees them, so a huge number cannot ask for an
        // enormous paint buffer. A missing width reads as 0 and is raised to the minimum.
        const int w = qBound(plotstate::minimumSize, entry.value(QStringLiteral("width")).toInt(), plotstate::maximumSize);
        const int h = qBound(plotstate::minimumSize, entry.value(QStringLiteral("height")).toInt(), plotstate::maximumSize);
        resize(w, h);
        // Fixing the size comes on top of the resize: from then on a surrounding layout can no
        // longer change it.
        if (entry.value(QStringLiteral("fixed")).toBool()) setFixedSize(w, h);
    }

    // An axis without an entry is still passed on, as an empty map. restoreAxis then hides it and
    // gives it a linear scale, but leaves its label, range and grid alone. The axes come before
    // the layers.
    restoreAxis(entryMap(map.value(QStringLiteral("left"))), yAxis);
    restoreAxis(entryMap(map.value(QStringLiteral("right"))), yAxis2);
    restoreAxis(entryMap(map.value(QStringLiteral("bottom"))), xAxis);
    restoreAxis(entryMap(map.value(QStringLiteral("top"))), xAxis2);

    // Nothing is removed from the plot first. Items, curves, error bars and graphs with data are
    // added to what is there, so applying the same state twice gives two sets of them.
    const QList<QVariantMap> layerEntries = entryList(map.value(QStringLiteral("layers")));
    int applied = 0;
    for (const QVariantMap& entry : layerEntries) {
        // Counts each entry, also one whose layer cannot be found or made. The limit bounds the
        // work that a state with a very long list can cause.
        if (applied++ >= maxLayerEntries) {
            qDebug() << "The plot state holds more than" << maxLayerEntries << "layers; the rest are skipped";
            break;
        }
        const QString name = entry.value(QStringLiteral("name")).toString();
        QCPLayer* target = layer(name);
        if (!target) {
            // A missing layer is added above the topmost one, so new layers stack in the order of
            // the list. The lookup is repeated because addLayer just reports success and does not
            // return the layer.
            addLayer(name, layer(layerCount() - 1), QCustomPlot::limAbove);
            target = layer(name);
        }
        // Without a layer the whole entry is skipped, including its graphs and items.
        if (!target) continue;
        target->setVisible(entry.value(QStringLiteral("visible")).toBool());

        for (const QVariantMap& g : entryList(entry.value(QStringLiteral("graphs")))) {
            QCPGraph* graphToRestore = nullptr;
            // The data key decides between two uses of an entry. With it, a new graph is created
            // from the entry; without it, the entry restyles a graph that is already on the plot.
            if (g.contains(QStringLiteral("data"))) {
                QCPAxis* key = keyAxisNamed(this, g.value(QStringLiteral("xAxis")));
                QCPAxis* value = valueAxisNamed(this, g.value(QStringLiteral("yAxis")));
                if (!key || !value) continue; // a plot without its main axis rect takes no plottables
                // Constructing it with its axes registers the graph with the plot, which then owns
                // it. The gradient class is used for plain graphs as well, since restoreGraph can
                // give it colours later.
                auto* created = new GradientGraph(key, value);
                created->setLayer(target);
                graphToRestore = created;
            } else {
                const QString wanted = g.value(QStringLiteral("name")).toString();
                // The search covers the whole plot, not just this layer, and the first graph of
                // that name wins. The graph stays on its own layer. Without a match the entry has
                // no effect.
                for (int i = 0; i < graphCount(); ++i) {
                    qDebug() << "Checking" << wanted << graph(i)->name();
                    if (graph(i)->name() == wanted) {
                        graphToRestore = graph(i);
                        break;
                    }
                }
            }
            if (graphToRestore) restoreGraph(this, g, graphToRestore);
        }
        for (const QVariantMap& t : entryList(entry.value(QStringLiteral("textItems")))) {
            // The class has to be settled at construction, as a plain text item cannot become a
            // rich one later. The plot owns the items created here and in the loops below.
            QCPItemText* item = t.value(QStringLiteral("richtext")).toBool() ? new QCPItemRichText(this)
                                                                             : new QCPItemText(this);
            item->setLayer(target);
            restoreTextItem(t, item);
        }
        for (const QVariantMap& l : entryList(entry.value(QStringLiteral("lineItems")))) {
            auto* item = new QCPItemLine(this);
            // The item starts on the plot's current layer and is moved to the restored one before
            // its properties are set.
            item->setLayer(target);
            restoreLineItem(l, item);
        }
        for (const QVariantMap& r : entryList(entry.value(QStringLiteral("rectItems")))) {
            auto* item = new QCPItemRect(this);
            item->setLayer(target);
            restoreRectItem(r, item);
        }
        // Runs after the graphs because the bars look up their graph by identifier. They can
        // attach to graphs of this entry, of earlier entries or already on the plot.
        for (const QVariantMap& e : entryList(entry.value(QStringLiteral("errorBars")))) {
            QCPAxis* key = keyAxisNamed(this, e.value(QStringLiteral("xAxis")));
            QCPAxis* value = valueAxisNamed(this, e.value(QStringLiteral("yAxis")));
            if (!key || !value) continue;
            auto* bars = new QCPErrorBars(key, value);
            bars->setLayer(target);
            restoreErrorBars(this, e, bars);
        }
        for (const QVariantMap& c : entryList(entry.value(QStringLiteral("curves")))) {
            QCPAxis* key = keyAxisNamed(this, c.value(QStringLiteral("xAxis")));
            QCPAxis* value = valueAxisNamed(this, c.value(QStringLiteral("yAxis")));
            // Skips the single curve when an axis is missing; later entries are still processed.
            if (!key || !value) continue;
            auto* curve = new QCPCurve(key, value);
            curve->setLayer(target);
            restoreCurve(c, curve);
        }
    }
    // One repaint at the end shows the finished state, since the changes above do not redraw the
    // plot by themselves.
    replot();
}
