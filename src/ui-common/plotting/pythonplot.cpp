/*
 * Fills a two-dimensional plot from plain script values: it checks names and coordinate lists,
 * turns enum keys into library enum values, creates the graph, item, curve or colour scale inside
 * the plot and returns a pointer the plot keeps owning. Bad input leaves by a thrown
 * std::runtime_error. One margin group, made in the constructor, ties the main axis rect to colour
 * scales added later. Slots that share a name with a base method call it with the QCustomPlot
 * qualifier, because names declared in the class hide the base overloads. Adding lines or text
 * does not redraw; a later replot shows them.
 */
#include "plotting/pythonplot.h"

#include "commonui/commonui.h"
#include "plotting/errorellipse.h"
#include "plotting/qcpadditions.h"
#include "plotting/richtextitem.h"

#include <QMetaEnum>

#include <stdexcept>

namespace {

// Looks the key up through Qt's meta-object, so it works only for enums registered there. An
// unknown enum or key returns false and leaves *value untouched, which lets a caller set its
// default beforehand.
template <typename Enum>
bool enumKey(const QMetaObject& meta, const char* enumName, const QString& key, Enum* value)
{
    const int index = meta.indexOfEnumerator(enumName);
    if (index < 0) return false;
    bool ok = false;
    const int v = meta.enumerator(index).keyToValue(key.toLatin1().constData(), &ok);
    if (ok) *value = Enum(v);
    return ok;
}

// Being noreturn, it lets callers carry on after a check as if the value were good, with no return
// in the failure branch.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// Reads the Active group, so the colour does not depend on whether a window has the focus at that
// moment.
QColor windowText()
{
    return CUI().palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace

// The start value ptAbsolute never stands in for a bad name, because fail throws first. annotate
// and addRect call this before they create an item, so a misspelt name leaves the plot as it was.
QCPItemPosition::PositionType positionTypeByName(const QString& name)
{
    QCPItemPosition::PositionType type = QCPItemPosition::ptAbsolute;
    if (!enumKey(QCPItemPosition::staticMetaObject, "PositionType", name, &type))
        fail(QStringLiteral("Invalid position type: %1").arg(name));
    return type;
}

OstrelPlotPyInterface::OstrelPlotPyInterface(QWidget* parent)
    : OstrelCustomPlot(parent, Tools(XDrag | YDrag | XZoom | YZoom | Log | ZoomRect))
{
    // Without a parent there is no window colour to match, and background and axis colours stay as
    // the base class left them.
    if (parent) {
        QCustomPlot::setBackground(QBrush(parent->palette().color(QPalette::Window)));
        const QColor text = windowText();
        for (QCPAxis* axis : {xAxis, yAxis, xAxis2, yAxis2}) {
            axis->setLabelColor(text);
            axis->setTickLabelColor(text);
        }
        QCustomPlot::axisRect(0)->setBackground(QBrush(Qt::white));
    }
    m_marginGroup = new QCPMarginGroup(this);
    // The axis rect joins the group with its top and bottom margins. addColorScale puts its scale
    // into the same group, which keeps the scale level with the axis rect when labels change the
    // margins.
    QCustomPlot::axisRect(0)->setMarginGroup(QCP::msTop | QCP::msBottom, m_marginGroup);
}

QCPGraph* OstrelPlotPyInterface::addGraphToRight()
{
    return addGraph(xAxis, yAxis2);
}

QCPItemText* OstrelPlotPyInterface::annotate(const QString& text, double x, double y, const QString& posType,
                                             Qt::Alignment posAlign, Qt::Alignment textAlign, bool richText)
{
    // An unknown position type is refused before anything is made.
    const QCPItemPosition::PositionType type = positionTypeByName(posType);
    QCPItemText* item = richText ? new QCPItemRichText(this) : new QCPItemText(this);
    item->setText(text);
    item->setPen(QPen(Qt::black, 1));
    // The type is set before the coordinates: changing the type converts the present position so
    // that it keeps its place in pixels, which would alter coordinates set earlier. The line and
    // rectangle methods follow the same order.
    item->position->setType(type);
    item->position->setCoords(x, y);
    item->setPositionAlignment(posAlign);
    item->setTextAlignment(textAlign);
    return item;
}

QCPCurve* OstrelPlotPyInterface::addEllipse(const QVariantMap& ellipse, QCPAxis* keyAxis, QCPAxis* valueAxis)
{
    // An absent key gives an invalid QVariant and so reads as 0.
    const auto number = [&](const char* key) { return ellipse.value(QLatin1String(key)).toDouble(); };
    QCPLayer* onLayer = nullptr;
    if (ellipse.contains(QStringLiteral("layer"))) onLayer = QCustomPlot::layer(ellipse.value("layer").toString());
    // A layer name the plot does not know yields null, and the ellipse then goes to the current
    // layer, as it does with no name at all.
    if (!onLayer) onLayer = currentLayer();

    QBrush brush(Qt::NoBrush);
    if (ellipse.contains(QStringLiteral("brush"))) {
        const QVariant b = ellipse.value(QStringLiteral("brush"));
        if (b.canConvert<QBrush>()) brush = b.value<QBrush>();
        if (b.type() == QVariant::String) brush = QBrush(QColor(b.toString()));
    }
    QPen pen(QBrush(Qt::blue), 0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    if (ellipse.contains(QStringLiteral("pen"))) {
        const QVariant p = ellipse.value(QStringLiteral("pen"));
        // Giving a pen at all replaces the blue default. A value that is neither a pen nor a valid
        // colour name therefore draws in black with width 1.
        pen = QPen(Qt::black, 1);
        if (p.canConvert<QPen>()) pen = p.value<QPen>();
        if (p.type() == QVariant::String && QColor(p.toString()).isValid()) pen = QPen(QColor(p.toString()), 1);
    }

    QCPCurve::LineStyle lineStyle = QCPCurve::lsLine;
    const bool hasLineStyle = ellipse.contains(QStringLiteral("linestyle"));
    const QString lineStyleName = ellipse.value(QStringLiteral("linestyle")).toString();
    const bool lineStyleKnown =
        hasLineStyle && enumKey(QCPCurve::staticMetaObject, "LineStyle", lineStyleName, &lineStyle);

    QCPCurve* curve = drawErrorEllipse(this, number("x"), number("sx"), number("y"), number("sy"), number("p"), brush,
                                       pen, onLayer, keyAxis ? keyAxis : xAxis, valueAxis ? valueAxis : yAxis, 0.95);
    if (hasLineStyle) {
        if (!lineStyleKnown) fail(QStringLiteral("Invalid linestyle preset %1").arg(lineStyleName));
        curve->setLineStyle(lineStyle);
    }
    if (ellipse.contains(QStringLiteral("name"))) curve->setName(ellipse.value(QStringLiteral("name")).toString());
    return curve;
}

QList<QCPCurve*> OstrelPlotPyInterface::addEllipses(const QVariantList& ellipses, QCPAxis* keyAxis,
                                                   QCPAxis* valueAxis)
{
    // Each entry yields one curve, so result i belongs to input i. An entry that is not a map
    // becomes an empty one, and its ellipse gets 0 for every number.
    QList<QCPCurve*> curves;
    for (const QVariant& e : ellipses)
        curves.append(addEllipse(e.type() == QVariant::Map ? e.toMap() : QVariantMap(), keyAxis, valueAxis));
    return curves;
}

QCPItemStraightLine* OstrelPlotPyInterface::addStraightLine(const QVector<double>& p1, const QVector<double>& p2)
{
    // Both points are checked before the item exists. Values after the first two are ignored.
    if (p1.size() < 2 || p2.size() < 2) fail(QStringLiteral("Not enough data for line."));
    auto* line = new QCPItemStraightLine(this);
    line->point1->setType(QCPItemPosition::ptPlotCoords);
    line->point2->setType(QCPItemPosition::ptPlotCoords);
    line->point1->setCoords(p1[0], p1[1]);
    line->point2->setCoords(p2[0], p2[1]);
    return line;
}

QCPItemLine* OstrelPlotPyInterface::addLine(const QVector<double>& p1, const QVector<double>& p2)
{
    if (p1.size() < 2 || p2.size() < 2) fail(QStringLiteral("Not enough data for line."));
    auto* line = new QCPItemLine(this);
    line->start->setType(QCPItemPosition::ptPlotCoords);
    line->end->setType(QCPItemPosition::ptPlotCoords);
    line->start->setCoords(p1[0], p1[1]);
    line->end->setCoords(p2[0], p2[1]);
    return line;
}

QCPItemLine* OstrelPlotPyInterface::addLine(const QVector<double>& p1, const QVector<double>& p2,
                                            const QString& headEnding, const QString& tailEnding)
{
    QCPItemLine* line = addLine(p1, p2);
    QCPLineEnding::EndingStyle style = QCPLineEnding::esNone;
    if (!enumKey(QCPLineEnding::staticMetaObject, "EndingStyle", headEnding, &style))
        fail(QStringLiteral("Invalid head end style: %1").arg(headEnding));
    // Width 8 and length 10, not inverted, for both ends. The head sits at p2 and the tail at p1.
    line->setHead(QCPLineEnding(style, 8, 10, false));
    if (!enumKey(QCPLineEnding::staticMetaObject, "EndingStyle", tailEnding, &style))
        fail(QStringLiteral("Invalid tail end style: %1").arg(tailEnding));
    line->setTail(QCPLineEnding(style, 8, 10, false));
    return line;
}

QCPItemRect* OstrelPlotPyInterface::addRect(const QVector<double>& tl, const QVector<double>& br,
                                            const QString& tlType, const QString& brType, QCPAxis* keyAxis,
                                            QCPAxis* valueAxis)
{
    if (tl.size() < 2 || br.size() < 2) fail(QStringLiteral("Not enough data for rect."));
    const QCPItemPosition::PositionType topLeftType = positionTypeByName(tlType);
    const QCPItemPosition::PositionType bottomRightType = positionTypeByName(brType);
    if (!keyAxis) keyAxis = xAxis;
    if (!valueAxis) valueAxis = yAxis;
    auto* rect = new QCPItemRect(this);
    rect->topLeft->setAxes(keyAxis, valueAxis);
    rect->bottomRight->setAxes(keyAxis, valueAxis);
    rect->topLeft->setType(topLeftType);
    rect->bottomRight->setType(bottomRightType);
    rect->topLeft->setCoords(tl[0], tl[1]);
    rect->bottomRight->setCoords(br[0], br[1]);
    // Redraws at once, unlike the line and text methods, which leave that to the caller.
    QCustomPlot::replot();
    return rect;
}

QCPBars* OstrelPlotPyInterface::addBars(const OstrelArray& x, const OstrelArray& y, QCPAxis* keyAxis,
                                        QCPAxis* valueAxis)
{
    auto* bars = new QCPBars(keyAxis ? keyAxis : xAxis, valueAxis ? valueAxis : yAxis);
    setBarsData(bars, x, y);
    return bars;
}

QCPColorScale* OstrelPlotPyInterface::addColorScale(const QString& label, const QCPColorGradient* gradient,
                                                    double min, double max)
{
    if (!gradient) fail(QStringLiteral("No gradient given for the colour scale."));
    // The first free column of row 0 right of the axis rect: a second scale stands beside the first.
    QCPLayoutGrid* grid = plotLayout();
    // With only the axis rect in the grid, columnCount() is 1 and the scale goes to column 1. The
    // next call finds that cell taken and uses column 2. The count is tested first because
    // element() must not be asked for a cell outside the grid.
    int column = 1;
    while (column < grid->columnCount() && grid->element(0, column))
        ++column;
    auto* scale = new QCPColorScale(this);
    scale->setGradient(*gradient);
    scale->setLabel(label);
    scale->setDataRange(QCPRange(min, max));
    const QColor text = windowText();
    scale->axis()->setLabelColor(text);
    scale->axis()->setTickLabelColor(text);
    grid->addElement(0, column, scale);
    scale->setMarginGroup(QCP::msTop | QCP::msBottom, m_marginGroup);
    return scale;
}

void OstrelPlotPyInterface::removeColorScale()
{
    QCPLayoutGrid* grid = plotLayout();
    // Deletes each colour scale in the grid, not just the last one added. Empty cells are null and
    // fail the cast. The bound is read again on each pass because simplify() can shrink the grid.
    for (int i = 0; i < grid->elementCount(); ++i) {
        if (auto* scale = qobject_cast<QCPColorScale*>(grid->elementAt(i))) {
            grid->remove(scale);
            grid->simplify();
            --i; // the cells moved up by one
        }
    }
    QCustomPlot::replot();
}

void OstrelPlotPyInterface::rescaleAxes()
{
    // The false makes hidden plottables count towards the new ranges too.
    QCustomPlot::rescaleAxes(false);
}

void OstrelPlotPyInterface::replot()
{
    QCustomPlot::replot();
}

void OstrelPlotPyInterface::clearGraphs()
{
    QCustomPlot::clearGraphs();
}

void OstrelPlotPyInterface::clearPlottables()
{
    QCustomPlot::clearPlottables();
}

void OstrelPlotPyInterface::clearItems()
{
    QCustomPlot::clearItems();
}

void OstrelPlotPyInterface::addLayer(const QString& name)
{
    // The new layer goes above the topmost one: with six layers that is index 5. It does not
    // become the current layer, so new objects still land where they did before.
    QCustomPlot::addLayer(name, QCustomPlot::layer(layerCount() - 1), QCustomPlot::limAbove);
}

void OstrelPlotPyInterface::clearLayer(const QString& name)
{
    QCPLayer* target = QCustomPlot::layer(name);
    if (!target) fail(QStringLiteral("The specified layer does not exist."));
    // children() returns the list by value, so removing objects inside the loop does not disturb
    // the iteration. Layerables that are neither plottables nor items, such as axes, stay on the
    // layer.
    for (QCPLayerable* child : target->children()) {
        if (auto* plottable = qobject_cast<QCPAbstractPlottable*>(child))
            removePlottable(plottable);
        else if (auto* item = qobject_cast<QCPAbstractItem*>(child))
            removeItem(item);
    }
}

void OstrelPlotPyInterface::setLegendVisible(bool b)
{
    legend->setVisible(b);
}

void OstrelPlotPyInterface::setBackground(const QColor& c)
{
    QCustomPlot::setBackground(QBrush(c));
}

void OstrelPlotPyInterface::setLegendAlignment(Qt::Alignment a)
{
    // Index 0 of the inset layout is the legend, which QCustomPlot places there when it is
    // constructed.
    QCustomPlot::axisRect(0)->insetLayout()->setInsetAlignment(0, a);
}

void OstrelPlotPyInterface::simplifyLayout()
{
    plotLayout()->simplify();
}
