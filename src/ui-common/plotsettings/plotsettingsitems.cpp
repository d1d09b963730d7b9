// The Items tab of the plot settings dialog: the tree and the editor pages of layers, graphs,
// error bars and curves.
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotdatapicker.h"
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingsprompts.h"
#include "plotsettings/plotsettingstreewidget.h"

#include "commonui/commonui.h"
#include "datamanager/dataprovider.h"
#include "plotting/colorgradientcombobox.h"
#include "plotting/gradientgraph.h"
#include "plotting/penbutton.h"
#include "plotting/qcpadditions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPainter>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUuid>

#include <cmath>
#include <stdexcept>

namespace {

// The scatter shapes without ssNone and ssCustom, each with a drawn icon.
void fillSymbols(QComboBox* box)
{
    const QMetaObject& gadget = QCPScatterStyle::staticMetaObject;
    const QMetaEnum shapes = gadget.enumerator(gadget.indexOfEnumerator("ScatterShape"));
    // Leaving out the first and last key relies on ssNone being declared first and ssCustom last
    // in QCPScatterStyle. The enum value goes into the item data, where fillMarker() and
    // connectMarker() look for it, and a key such as "ssDisc" is shown as "Disc".
    for (int i = 1; i < shapes.keyCount() - 1; ++i) {
        const auto shape = QCPScatterStyle::ScatterShape(shapes.value(i));
        QPixmap pixmap(30, 30);
        pixmap.fill(Qt::transparent);
        QCPPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // A shape of size 25 centred at (15, 15) in a 30 pixel square leaves 2.5 pixels on each
        // side, so the antialiased outline is not cut off.
        QCPScatterStyle(shape, 25).drawShape(&painter, 15, 15);
        // Painting must be finished before the pixmap is copied into the icon.
        painter.end();
        box->addItem(QIcon(pixmap), QString::fromLatin1(shapes.key(i)).mid(2), int(shape));
    }
}

void setOnLegend(QCPAbstractPlottable* plottable, bool on)
{
    if (on)
        plottable->addToLegend();
    else
        plottable->removeFromLegend();
}

bool onLegend(QCustomPlot* plot, QCPAbstractPlottable* plottable)
{
    // A plot whose legend has been removed has a null legend pointer; its plottables then count as
    // not listed.
    return plot->legend && plot->legend->hasItemWithPlottable(plottable);
}

} // namespace

// Sets up the item tree and its buttons, then the editor pages, and builds the tree last. The
// order matters: the pages find entries in their lists by value, so those lists must be full
// before a selection can lead updateItem() to fill a page.
void OstrelPlotSettingsDialog::initItems()
{
    PlotSettingsForm* f = ui.get();
    f->addLabel->setPixmap(CUI().icon(0xF067).pixmap(18, 18));
    f->removeButton->setIcon(CUI().icon(0xF068));

    PlotSettingsTreeWidget* tree = f->graphsTreeWidget;
    // A drag in the tree is followed by a rebuild from updateItemTree(), and a new selection by a
    // refill of the editor page.
    connect(tree, &PlotSettingsTreeWidget::itemsRearranged, this, &OstrelPlotSettingsDialog::updateItemTree);
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateItem(); });
    connect(f->addLayerButton, &QToolButton::clicked, this, [this] { addLayer(); });
    connect(f->addGraphButton, &QToolButton::clicked, this, [this] { addGraph(); });
    connect(f->removeButton, &QToolButton::clicked, this, [this] { removeSelected(); });
    connect(f->addTextAction, &QAction::triggered, this, [this] { addItem(PlotSettingsTreeWidget::TextNode); });
    connect(f->addLineAction, &QAction::triggered, this, [this] { addItem(PlotSettingsTreeWidget::LineNode); });
    connect(f->addRectAction, &QAction::triggered, this, [this] { addItem(PlotSettingsTreeWidget::RectNode); });

    // Without the drop flag on the invisible root, a node cannot be dropped at the top level,
    // outside any other node.
    tree->invisibleRootItem()->setFlags(tree->invisibleRootItem()->flags() & ~Qt::ItemIsDropEnabled);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setDragEnabled(true);
    tree->viewport()->setAcceptDrops(true);
    tree->setDropIndicatorShown(true);
    tree->setDragDropMode(QAbstractItemView::InternalMove);

    fillSymbols(f->markerSymbolComboBox);
    fillSymbols(f->curveMarkerSymbolComboBox);
    // QCustomPlot names the errors by axis role, not by direction: value errors are vertical when
    // the key axis is horizontal, which is the arrangement these labels assume.
    f->errorBarAxisComboBox->addItem(tr("Vertical"), int(QCPErrorBars::etValueError));
    f->errorBarAxisComboBox->addItem(tr("Horizontal"), int(QCPErrorBars::etKeyError));

    // This slot is written without editsOf(), so it tests m_fillingItem, looks the layer up and
    // replots by itself.
    connect(f->layerVisibleCheckBox, &QCheckBox::clicked, this, [this](bool on) {
        if (m_fillingItem) return;
        if (QCPLayer* layer = selectedLayer()) {
            layer->setVisible(on);
            replot();
        }
    });
    initGraphPage();
    initErrorBarPage();
    initCurvePage();
    initTextItemPage();
    initLineItemPage();
    initRectItemPage();
    updateItemTree();
}

// Shows the editor page for the selected node and fills it. With no selection, or with a kind
// outside 1 to 7, page 0 stays in front.
void OstrelPlotSettingsDialog::updateItem()
{
    ui->stackedWidget->setCurrentIndex(0);
    const QList<QTreeWidgetItem*> selected = ui->graphsTreeWidget->selectedItems();
    for (QTreeWidgetItem* node : selected) {
        const int kind = node->data(0, PlotSettingsTreeWidget::KindRole).toInt();
        // The node's kind doubles as the page index, so the kinds of PlotSettingsTreeWidget and
        // the order of the stacked pages must be changed together.
        if (kind >= 1 && kind <= 7) ui->stackedWidget->setCurrentIndex(kind);
    }
    // Filling sets spin boxes, radio buttons and a text edit whose valueChanged, toggled and
    // textChanged signals also fire for changes made by code. While the flag is up those edits are
    // not applied, so values rounded or clamped by a control do not reach the plot.
    m_fillingItem = true;
    // The chain stops at the first lookup that finds something, so one page is filled for each
    // call. The flag is lowered after it and not restored to an earlier value, so updateItem()
    // must not be called from within a fill method.
    if (QCPLayer* layer = selectedLayer())
        fillLayerPage(layer);
    else if (QCPGraph* graph = selectedGraph())
        fillGraphPage(graph);
    else if (QCPErrorBars* bars = selectedErrorBar())
        fillErrorBarPage(bars);
    else if (QCPItemText* text = selectedTextItem())
        fillTextItemPage(text);
    else if (QCPItemLine* line = selectedLineItem())
        fillLineItemPage(line);
    else if (QCPItemRect* rect = selectedRectItem())
        fillRectItemPage(rect);
    else if (QCPCurve* curve = selectedCurve())
        fillCurvePage(curve);
    m_fillingItem = false;
}

// Called for each typed letter of a name. It changes the text of the existing node and does not
// rebuild the tree, so the selection and the page being typed in are not disturbed. Without a
// selected node it does nothing.
void OstrelPlotSettingsDialog::renameSelectedNode(const QString& text)
{
    const QList<QTreeWidgetItem*> selected = ui->graphsTreeWidget->selectedItems();
    if (!selected.isEmpty()) selected.first()->setText(0, text);
}

// The fields are set by code, which emits neither textEdited nor clicked, so showing a layer does
// not rename or hide it.
void OstrelPlotSettingsDialog::fillLayerPage(QCPLayer* layer)
{
    ui->layerNameLineEdit->setText(layer->name());
    ui->layerVisibleCheckBox->setChecked(layer->visible());
}

namespace {

// The marker controls of the graph and curve pages from a scatter style.
void fillMarker(const QCPScatterStyle& style, QDoubleSpinBox* size, QToolButton* brush, PenButton* pen,
                QComboBox* symbol, QGroupBox* box)
{
    size->setValue(style.size());
    brush->setStyleSheet(colourButtonStyle(style.brush().color()));
    pen->setPen(style.pen());
    // ssNone is not in the list that fillSymbols() made, so for an item without markers findData()
    // gives -1 and the list shows no symbol, in step with the unticked group box set next.
    symbol->setCurrentIndex(symbol->findData(int(style.shape())));
    box->setChecked(style.shape() != QCPScatterStyle::ssNone);
}

// Connects the name, visibility and line controls of the graph or curve page; on as for
// connectMarker, rename shows a new name in the item tree.
template <typename Item, typename On, typename Rename>
void connectNameAndLine(QDialog* dialog, QLineEdit* name, QCheckBox* onPlot, QCheckBox* onLegendBox, QGroupBox* line,
                        PenButton* linePen, On on, Rename rename)
{
    // on is a generic callable that accepts handlers with different argument types, here a text
    // and further down a bool. The node in the tree is renamed together with the item, so both
    // show the same name while it is typed.
    QObject::connect(name, &QLineEdit::textEdited, dialog, on([rename](Item* item, const QString& text) {
        item->setName(text);
        rename(text);
    }));
    QObject::connect(onPlot, &QCheckBox::clicked, dialog, on([](Item* item, bool shown) { item->setVisible(shown); }));
    QObject::connect(onLegendBox, &QCheckBox::clicked, dialog,
                     on([](Item* item, bool listed) { setOnLegend(item, listed); }));
    QObject::connect(line, &QGroupBox::clicked, dialog, on([](Item* item, bool drawn) {
        // QCPGraph and QCPCurve both have lsNone and lsLine, which lets one template serve the two
        // classes. Ticking the box sets lsLine whatever style the item had before it was unticked.
        item->setLineStyle(drawn ? Item::lsLine : Item::lsNone);
    }));
    QObject::connect(linePen, &QToolButton::clicked, dialog, on([dialog, linePen](Item* item, bool) {
        QPen pen;
        // The dialog is the parent of the prompt and the item's present pen its starting value.
        // When the prompt returns false, neither the item nor the button changes.
        if (!PlotSettingsPrompts::pen()(dialog, item->pen(), &pen)) return;
        item->setPen(pen);
        linePen->setPen(pen);
    }));
}

// Connects the marker controls of the graph or curve page. on(apply) makes the slot that applies
// an edit to the page's chosen item (a QCPGraph or a QCPCurve) and replots, never while the page is
// being filled; the prompts open over dialog.
template <typename Item, typename On>
void connectMarker(QDialog* dialog, QGroupBox* box, QComboBox* symbol, QDoubleSpinBox* size, QToolButton* brush,
                   PenButton* pen, On on)
{
    // QCustomPlot hands out the scatter style as a value, so an edit changes a copy and sets it
    // back. Shape, size, brush and pen can each change this way without touching the other three.
    const auto scatterEdit = [](Item* item, auto change) {
        QCPScatterStyle style = item->scatterStyle();
        change(style);
        item->setScatterStyle(style);
    };
    QObject::connect(box, &QGroupBox::clicked, dialog, on([symbol, size](Item* item, bool checked) {
        if (!checked) {
            // A default QCPScatterStyle has the shape ssNone. It replaces the whole style, so
            // size, brush and pen go with the shape; ticking the box again builds a new style from
            // the symbol and size controls.
            item->setScatterStyle(QCPScatterStyle());
            return;
        }
        const QVariant data = symbol->currentData();
        // With no symbol chosen in the list currentData() is invalid and the shape stays ssNone.
        // That is the case for an item that had no markers: ticking the box draws nothing yet, and
        // choosing "Disc" afterwards sets ssDisc through scatterEdit.
        const auto shape = data.isValid() ? QCPScatterStyle::ScatterShape(data.toInt()) : QCPScatterStyle::ssNone;
        item->setScatterStyle(QCPScatterStyle(shape, size->value()));
    }));
    QObject::connect(symbol, QOverload<int>::of(&QComboBox::activated), dialog,
                     on([symbol, scatterEdit](Item* item, int index) {
                         const auto shape = QCPScatterStyle::ScatterShape(symbol->itemData(index).toInt());
                         scatterEdit(item, [shape](QCPScatterStyle& s) { s.setShape(shape); });
                     }));
    QObject::connect(size, QOverload<double>::of(&QDoubleSpinBox::valueChanged), dialog,
                     on([scatterEdit](Item* item, double value) {
                         scatterEdit(item, [value](QCPScatterStyle& s) { s.setSize(value); });
                     }));
    QObject::connect(brush, &QToolButton::clicked, dialog, on([dialog, brush, scatterEdit](Item* item, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(dialog, item->scatterStyle().brush().color(), false, &colour)) return;
        // QBrush(colour) is a solid brush, so a marker that was hollow before is filled from now
        // on.
        scatterEdit(item, [colour](QCPScatterStyle& s) { s.setBrush(QBrush(colour)); });
        brush->setStyleSheet(colourButtonStyle(colour));
    }));
    QObject::connect(pen, &QToolButton::clicked, dialog, on([dialog, pen, scatterEdit](Item* item, bool) {
        QPen chosen;
        if (!PlotSettingsPrompts::pen()(dialog, item->scatterStyle().pen(), &chosen)) return;
        // Setting a pen marks it as defined in the scatter style. The marker outline then keeps
        // this pen and no longer follows the pen of the graph or curve.
        scatterEdit(item, [chosen](QCPScatterStyle& s) { s.setPen(chosen); });
        pen->setPen(chosen);
    }));
}

} // namespace

// Fills the graph page, including the gradient controls that apply to a GradientGraph. For another
// kind of graph the gradient group is disabled and unticked, so nothing of the graph shown before
// remains ticked.
void OstrelPlotSettingsDialog::fillGraphPage(QCPGraph* graph)
{
    PlotSettingsForm* f = ui.get();
    f->nameLineEdit->setText(graph->name());
    f->onPlotCheckBox->setChecked(graph->visible());
    f->onLegendCheckBox->setChecked(onLegend(m_plot, graph));
    fillMarker(graph->scatterStyle(), f->markerSizeDSpinBox, f->markerBrushColorButton, f->markerPenButton,
               f->markerSymbolComboBox, f->markerGroupBox);
    f->lineGroupBox->setChecked(graph->lineStyle() != QCPGraph::lsNone);
    f->lineStyleButton->setPen(graph->pen());
    auto* gradient = qobject_cast<GradientGraph*>(graph);
    f->gradientGroupBox->setEnabled(gradient != nullptr);
    if (gradient) {
        // A gradient without colour stops counts as no gradient, which leaves the group box
        // unticked.
        f->gradientGroupBox->setChecked(!gradient->gradient().colorStops().isEmpty());
        // The list shows preset names without their prefix, so "gpGrayscale" is searched as
        // "Grayscale"; the handlers in initGraphPage() put "gp" back in front. An empty key clears
        // the list's selection.
        const QString key = gradientpresets::key(int(gradient->gradientPreset())).mid(2);
        f->gradientComboBox->setCurrentIndex(key.isEmpty() ? -1 : f->gradientComboBox->findText(key));
        QCPLayoutGrid* grid = m_plot->plotLayout();
        f->colorBarCheckBox->setChecked(grid->rowCount() > 0 && grid->columnCount() > 1);
    } else {
        f->gradientGroupBox->setChecked(false);
    }
}

void OstrelPlotSettingsDialog::fillErrorBarPage(QCPErrorBars* bars)
{
    PlotSettingsForm* f = ui.get();
    f->errorBarsNameLineEdit->setText(bars->name());
    f->errorBarAxisComboBox->setCurrentIndex(f->errorBarAxisComboBox->findData(int(bars->errorType())));
    // "Symmetric" is a dynamic property of the bars, not a part of QCPErrorBars. Bars on which it
    // was not set read as false and are shown as asymmetric. setChecked() makes the radio buttons
    // emit toggled, one more reason for the fill guard.
    if (bars->property("Symmetric").toBool())
        f->errorBarSymRadioButton->setChecked(true);
    else
        f->errorBarAsymRadioButton->setChecked(true);
    f->errorBarPenButton->setPen(bars->pen());
    f->errorBarWidthSpinBox->setValue(bars->whiskerWidth());
    f->errorBarGapSpinBox->setValue(bars->symbolGap());
    f->errorBarOnPlotCheckBox->setChecked(bars->visible());
    f->errorBarOnLegendCheckBox->setChecked(onLegend(m_plot, bars));
}

// Fills the curve page and shares fillMarker() with the graph page. A curve counts as filled when
// its brush has a style other than NoBrush, the same rule by which the fill group box later
// switches the fill on and off.
void OstrelPlotSettingsDialog::fillCurvePage(QCPCurve* curve)
{
    PlotSettingsForm* f = ui.get();
    f->curveNameLineEdit->setText(curve->name());
    f->curveOnPlotCheckBox->setChecked(curve->visible());
    f->curveOnLegendCheckBox->setChecked(onLegend(m_plot, curve));
    f->curveFillGroupBox->setChecked(curve->brush().style() != Qt::NoBrush);
    f->curveFillButton->setStyleSheet(colourButtonStyle(curve->brush().color()));
    fillMarker(curve->scatterStyle(), f->curveMarkerSizeDSpinBox, f->curveMarkerBrushColorButton,
               f->curveMarkerPenButton, f->curveMarkerSymbolComboBox, f->curveMarkerGroupBox);
    f->curveLineGroupBox->setChecked(curve->lineStyle() != QCPCurve::lsNone);
    f->curveLineStyleButton->setPen(curve->pen());
}

// Graph page -----------------------------------------------------------------------------------

void OstrelPlotSettingsDialog::initGraphPage()
{
    PlotSettingsForm* f = ui.get();
    // Each handler acts on the chosen graph, never while the page is being filled.
    const auto onGraph = editsOf([this] { return selectedGraph(); });

    // Item must be named explicitly, since it appears in none of the parameter types and cannot be
    // deduced.
    connectNameAndLine<QCPGraph>(this, f->nameLineEdit, f->onPlotCheckBox, f->onLegendCheckBox, f->lineGroupBox,
                                 f->lineStyleButton, onGraph, [this](const QString& text) { renameSelectedNode(text); });
    connectMarker<QCPGraph>(this, f->markerGroupBox, f->markerSymbolComboBox, f->markerSizeDSpinBox,
                            f->markerBrushColorButton, f->markerPenButton, onGraph);
    // The picker actions do not go through editsOf(): they look up the graph themselves, may end
    // early, and replot after success.
    connect(f->selectDataButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) selectGraphData();
    });

    // Colouring by a third column: gradient graphs only.
    const auto onGradient = editsOf([this] { return qobject_cast<GradientGraph*>(selectedGraph()); });
    connect(f->gradientGroupBox, &QGroupBox::clicked, this, onGradient([this](GradientGraph* g, bool on) {
        if (on) {
            g->setGradient(QCPColorGradient::GradientPreset(
                gradientpresets::value(QStringLiteral("gp") + ui->gradientComboBox->currentText())));
        } else {
            g->clearGradient();
            // The colour scale explains the gradient, so it leaves the layout together with it.
            setColourScaleShown(false);
        }
    }));
    connect(f->gradientComboBox, QOverload<int>::of(&QComboBox::activated), this,
            onGradient([this](GradientGraph* g, int index) {
                const int preset = gradientpresets::value(QStringLiteral("gp") + ui->gradientComboBox->itemText(index));
                g->setGradient(QCPColorGradient::GradientPreset(preset));
                // A negative number means that the name matched no preset; the graph then goes
                // back to having no gradient.
                if (preset < 0) g->clearGradient();
                // The gradient is read back from the graph after a possible clear, so the scale
                // shows what the graph now uses.
                if (QCPColorScale* scale = colourScaleCell()) scale->setGradient(g->gradient());
            }));
    connect(f->colorBarCheckBox, &QCheckBox::clicked, this, onGradient([this](GradientGraph*, bool on) {
        setColourScaleShown(on);
    }));
    connect(f->gradientDataButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) selectColourData();
    });

    connect(f->addYErrorBarsButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) addErrorBars(true);
    });
    connect(f->addXErrorBarsButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) addErrorBars(false);
    });
    connect(f->removeErrorBarsButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) removeErrorBars();
    });
}

// Lets the user choose new X and Y data for the selected graph. A dismissed picker or an empty or
// absent array leaves both the data and the remembered paths as they were.
void OstrelPlotSettingsDialog::selectGraphData()
{
    QCPGraph* graph = selectedGraph();
    if (!graph) return;
    OstrelPlotDataPicker picker(m_provider, nullptr);
    QSharedPointer<OstrelArray> x, y;
    if (!runPicker(picker, &x, &y)) return;
    if (!x || !y || x->is_empty() || y->is_empty()) return;
    const auto paths = picker.selectedDataPaths();
    setGraphData(graph, *x, *y, false);
    // These paths are the link back to the data tree. selectColourData(), addErrorBars() and
    // selectErrorBarData() use the X path to fetch the keys by which their own values are put into
    // the graph's point order.
    graph->setProperty("XDataProviderPath", std::get<0>(paths));
    graph->setProperty("YDataProviderPath", std::get<1>(paths));
    replot();
}

// The colour scale in the last row, second column of the top-level layout, if that cell holds one.
QCPColorScale* OstrelPlotSettingsDialog::colourScaleCell() const
{
    QCPLayoutGrid* grid = m_plot->plotLayout();
    // Testing the size first avoids asking the grid for a cell it does not have. An empty cell
    // gives null, which qobject_cast passes on.
    if (grid->rowCount() == 0 || grid->columnCount() < 2) return nullptr;
    return qobject_cast<QCPColorScale*>(grid->element(grid->rowCount() - 1, 1));
}

// Adds or removes the colour scale beside the plot. Hiding needs no chosen graph, while showing
// needs a GradientGraph to take the colours from.
void OstrelPlotSettingsDialog::setColourScaleShown(bool shown)
{
    QCPLayoutGrid* grid = m_plot->plotLayout();
    if (!shown) {
        if (QCPColorScale* scale = colourScaleCell()) {
            grid->remove(scale);
            // remove() deletes the scale but leaves its cell; simplify() then drops the second
            // column if nothing else is in it, and the axis rect gets the width back.
            grid->simplify();
        }
        return;
    }
    auto* graph = qobject_cast<GradientGraph*>(selectedGraph());
    if (!graph) return;
    // The last row is the one colourScaleCell() looks in. With a title in row 0 and the axis rect
    // in row 1, the scale goes to row 1, beside the axes and not beside the title. An empty grid
    // would give -1, hence qMax().
    const int row = qMax(0, grid->rowCount() - 1);
    // An occupied cell is left alone, so showing the scale twice does not create a second one.
    if (grid->hasElement(row, 1)) return;
    auto* scale = new QCPColorScale(m_plot);
    scale->setType(QCPAxis::atRight);
    // Gradient and range are handed over once, when the scale is created; a preset chosen later
    // reaches it through the handler of the gradient list.
    scale->setGradient(graph->gradient());
    scale->setDataRange(graph->colorRange());
    scale->setProperty("GradientGraphColorScale", true);
    grid->addElement(row, 1, scale);
}

// Colours the graph's points by a third column of data. The values are brought into the order of
// the graph's points through its X data, so a graph without a remembered X path is turned away
// before the picker opens.
void OstrelPlotSettingsDialog::selectColourData()
{
    auto* graph = qobject_cast<GradientGraph*>(selectedGraph());
    if (!graph) return;
    const QStringList xPath = graph->property("XDataProviderPath").toStringList();
    if (xPath.isEmpty()) {
        showError(QStringLiteral("Colour data are matched to the graph's points through its X data: "
                                 "choose the graph's data with \"Select data\" first."));
        return;
    }
    OstrelPlotDataPicker picker(m_provider, nullptr);
    // With Y hidden the colours are picked in the X place, which is why the path is taken from the
    // first element of the pair.
    picker.setYVisible(false);
    QSharedPointer<OstrelArray> colours;
    if (!runPicker(picker, &colours, nullptr)) return;
    if (!colours || colours->is_empty()) return;
    const QStringList colourPath = std::get<0>(picker.selectedDataPaths());
    // The checks throw so that all failures share one way out. They come before setGradientData(),
    // so a failed check leaves the graph's colours and its remembered path unchanged.
    try {
        ProviderItem* node = m_provider->get(xPath);
        if (!node || !node->dataFunction) throw std::runtime_error("The graph's X data are no longer in the data tree.");
        const QSharedPointer<OstrelArray> keys = node->dataFunction();
        if (!keys || keys->is_empty()) throw std::runtime_error("The graph's X data are empty.");
        // Works on a copy: the replacement of undefined values below must not change the array in
        // the data tree.
        arma::vec values = *colours;
        // An undefined colour takes the smallest defined one.
        const arma::uvec defined = arma::find_finite(values);
        // The minimum is taken over the finite values, since a NaN cannot be compared. Colours 3,
        // NaN, 1 become 3, 1, 1. Without any finite value there is no minimum to take and 0 is
        // used.
        const double smallest = defined.is_empty() ? 0.0 : arma::vec(values.elem(defined)).min();
        values.replace(arma::datum::nan, smallest);
        auto ordered = QSharedPointer<OstrelArray>::create(valuesInKeyOrder(*keys, values));
        graph->setGradientData(ordered, QCPRange(ordered->min(), ordered->max()));
        graph->setProperty("ColorDataProviderPath", colourPath);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    replot();
}

// Picks one column of errors and attaches it to the selected graph as new error bars, along Y or
// along X. The bars are created after the checks have passed, so a dismissed picker or unsuitable
// data adds nothing to the plot.
void OstrelPlotSettingsDialog::addErrorBars(bool forY)
{
    QCPGraph* graph = selectedGraph();
    if (!graph) return;
    // The axes can be deleted while the graph still exists, and QCPErrorBars needs both of them to
    // be constructed.
    if (!graph->keyAxis() || !graph->valueAxis()) {
        showError(QStringLiteral("The graph's axes are gone, so error bars cannot be drawn on it."));
        return;
    }
    OstrelPlotDataPicker picker(m_provider, nullptr);
    if (forY)
        picker.setXVisible(false);
    else
        picker.setYVisible(false);
    QSharedPointer<OstrelArray> x, y;
    if (!runPicker(picker, &x, &y)) return;
    const QSharedPointer<OstrelArray> picked = forY ? y : x;
    if (!picked || picked->is_empty()) return;
    const auto paths = picker.selectedDataPaths();

    // The graph keeps its points sorted by X; errors picked beside its X data follow that order.
    arma::vec errors;
    try {
        const QStringList xPath = graph->property("XDataProviderPath").toStringList();
        const int points = graph->data()->size();
        if (!xPath.isEmpty()) {
            ProviderItem* node = m_provider->get(xPath);
            const QSharedPointer<OstrelArray> keys = node && node->dataFunction ? node->dataFunction() : nullptr;
            if (!keys) throw std::runtime_error("The graph's X data are no longer in the data tree.");
            // Error bars are matched to points by index. With X data 3, 1, 2 and errors 30, 10, 20
            // the graph's points lie at 1, 2, 3, so the errors have to read 10, 20, 30. Without an
            // X path they are used in the order given.
            errors = valuesInKeyOrder(*keys, *picked);
        } else {
            errors = *picked;
        }
        // Each point needs an error value: 8 errors for 10 points are refused, while 12 are
        // accepted and the last two belong to no point.
        if (int(errors.n_elem) < points)
            throw std::runtime_error(QStringLiteral("%1 error values were given for %2 points.")
                                         .arg(errors.n_elem)
                                         .arg(points)
                                         .toStdString());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }

    // The constructor registers the bars with the plot of the key axis, which then owns them, so
    // they are not deleted here.
    auto* bars = new QCPErrorBars(graph->keyAxis(), graph->valueAxis());
    bars->setName(graph->name() + (forY ? QStringLiteral(" Y error bars") : QStringLiteral(" X error bars")));
    bars->setProperty("Symmetric", true);
    bars->setErrorType(forY ? QCPErrorBars::etValueError : QCPErrorBars::etKeyError);
    // With a single vector QCPErrorBars uses each value as both the minus and the plus error,
    // which agrees with the "Symmetric" property set above.
    bars->setData(QVector<double>(errors.begin(), errors.end()));
    // The bars hold error sizes and no positions; they take the positions from the graph, value i
    // for point i.
    bars->setDataPlottable(graph);
    if (forY)
        bars->setProperty("PlusDataProviderPath", std::get<1>(paths));
    else
        bars->setProperty("MinusDataProviderPath", std::get<0>(paths));
    // Graph and bars share one identifier. It is created with the graph's first error bars and
    // used again for later ones, so X and Y bars of one graph carry the same value.
    QUuid id = graph->property("GraphID").toUuid();
    if (id.isNull()) {
        id = QUuid::createUuid();
        graph->setProperty("GraphID", id);
    }
    bars->setProperty("GraphID", id);
    replot();
    updateItemTree();
}

// Removes all error bars that draw on the selected graph, along both axes. The graph itself stays.
void OstrelPlotSettingsDialog::removeErrorBars()
{
    QCPGraph* graph = selectedGraph();
    if (!graph) return;
    // Collected first and removed afterwards, because removePlottable() shifts the indices and
    // lowers plottableCount(), so removal inside the first loop would skip entries.
    QList<QCPErrorBars*> doomed;
    for (int i = 0; i < m_plot->plottableCount(); ++i)
        if (auto* bars = qobject_cast<QCPErrorBars*>(m_plot->plottable(i)))
            if (bars->dataPlottable() == graph) doomed.append(bars);
    for (QCPErrorBars* bars : doomed) m_plot->removePlottable(bars);
    replot();
    updateItemTree();
}

// Error-bars page ------------------------------------------------------------------------------

void OstrelPlotSettingsDialog::initErrorBarPage()
{
    PlotSettingsForm* f = ui.get();
    const auto onBars = editsOf([this] { return selectedErrorBar(); });
    connect(f->errorBarsNameLineEdit, &QLineEdit::textEdited, this, onBars([this](QCPErrorBars* b, const QString& text) {
        b->setName(text);
        renameSelectedNode(text);
    }));
    connect(f->errorBarOnPlotCheckBox, &QCheckBox::clicked, this, onBars([](QCPErrorBars* b, bool on) { b->setVisible(on); }));
    connect(f->errorBarOnLegendCheckBox, &QCheckBox::clicked, this,
            onBars([](QCPErrorBars* b, bool on) { setOnLegend(b, on); }));
    // The error type decides along which axis the bars are drawn. The stored values stay, so the
    // same numbers now apply to the other axis.
    connect(f->errorBarAxisComboBox, QOverload<int>::of(&QComboBox::activated), this, onBars([this](QCPErrorBars* b, int i) {
        b->setErrorType(QCPErrorBars::ErrorType(ui->errorBarAxisComboBox->itemData(i).toInt()));
    }));
    connect(f->errorBarSymRadioButton, &QRadioButton::toggled, this, onBars([](QCPErrorBars* b, bool on) {
        // The button that goes off also emits toggled; the slot of the button that goes on does
        // the work.
        if (!on) return;
        QSharedPointer<QCPErrorBarsDataContainer> data = b->data();
        // data() returns a shared pointer to the bars' own container, so this changes them in
        // place. The plus error wins: minus 1 and plus 3 become 3 and 3, and choosing the
        // asymmetric button later does not bring the 1 back.
        for (QCPErrorBarsData& d : *data) d.errorMinus = d.errorPlus;
        b->setProperty("Symmetric", true);
    }));
    connect(f->errorBarAsymRadioButton, &QRadioButton::toggled, this, onBars([](QCPErrorBars* b, bool on) {
        // The stored errors are left alone; the property makes selectErrorBarData() ask for two
        // columns the next time.
        if (on) b->setProperty("Symmetric", false);
    }));
    connect(f->errorBarDataButton, &QToolButton::clicked, this, [this] {
        if (!m_fillingItem) selectErrorBarData();
    });
    connect(f->errorBarPenButton, &QToolButton::clicked, this, onBars([this](QCPErrorBars* b, bool) {
        QPen pen;
        if (!PlotSettingsPrompts::pen()(this, b->pen(), &pen)) return;
        b->setPen(pen);
        ui->errorBarPenButton->setPen(pen);
    }));
    connect(f->errorBarWidthSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            onBars([](QCPErrorBars* b, double v) { b->setWhiskerWidth(v); }));
    connect(f->errorBarGapSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            onBars([](QCPErrorBars* b, double v) { b->setSymbolGap(v); }));
}

// Replaces the errors of the selected bars. In the picker X stands for the minus errors and Y for
// the plus errors; symmetric bars hide Y and use the one column for both.
void OstrelPlotSettingsDialog::selectErrorBarData()
{
    QCPErrorBars* bars = selectedErrorBar();
    if (!bars) return;
    const bool symmetric = bars->property("Symmetric").toBool();
    OstrelPlotDataPicker picker(m_provider, nullptr);
    if (symmetric) picker.setYVisible(false);
    QSharedPointer<OstrelArray> x, y;
    if (!runPicker(picker, &x, &y)) return;
    // Minus and plus errors are paired by index, so asymmetric data must have equal lengths: 10
    // minus and 9 plus values end the method without a change.
    if (!x || x->is_empty() || (!symmetric && (!y || y->n_elem != x->n_elem))) return;
    const auto paths = picker.selectedDataPaths();

    arma::vec minus = *x;
    arma::vec plus = symmetric ? *x : *y;
    try {
        // Null when the bars have no plottable or one that is not a QCPGraph. Both the reordering
        // and the length check are then skipped.
        auto* graph = qobject_cast<QCPGraph*>(bars->dataPlottable());
        const QStringList xPath = graph ? graph->property("XDataProviderPath").toStringList() : QStringList();
        if (!xPath.isEmpty()) {
            ProviderItem* node = m_provider->get(xPath);
            const QSharedPointer<OstrelArray> keys = node && node->dataFunction ? node->dataFunction() : nullptr;
            if (!keys) throw std::runtime_error("The graph's X data are no longer in the data tree.");
            // Both columns are ordered by the same keys, so each minus error keeps its plus error
            // and both arrive at the right point.
            minus = valuesInKeyOrder(*keys, minus);
            plus = valuesInKeyOrder(*keys, plus);
        }
        // Testing minus is enough, since plus is either the same column or was checked to have the
        // same length.
        if (graph && int(minus.n_elem) < graph->data()->size())
            throw std::runtime_error(QStringLiteral("%1 error values were given for %2 points.")
                                         .arg(minus.n_elem)
                                         .arg(graph->data()->size())
                                         .toStdString());
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    bars->setProperty("PlusDataProviderPath", std::get<1>(paths));
    bars->setProperty("MinusDataProviderPath", std::get<0>(paths));
    // The order of the arguments is fixed by QCPErrorBars: minus first, plus second.
    bars->setData(QVector<double>(minus.begin(), minus.end()), QVector<double>(plus.begin(), plus.end()));
    replot();
}

// Curve page -----------------------------------------------------------------------------------

void OstrelPlotSettingsDialog::initCurvePage()
{
    PlotSettingsForm* f = ui.get();
    const auto onCurve = editsOf([this] { return selectedCurve(); });
    connectNameAndLine<QCPCurve>(this, f->curveNameLineEdit, f->curveOnPlotCheckBox, f->curveOnLegendCheckBox,
                                 f->curveLineGroupBox, f->curveLineStyleButton, onCurve,
                                 [this](const QString& text) { renameSelectedNode(text); });
    connect(f->curveFillGroupBox, &QGroupBox::clicked, this, onCurve([](QCPCurve* c, bool on) {
        // Ticking the box fills the curve with the colour of its line. Unticking drops the brush,
        // so a fill colour picked before is not remembered.
        c->setBrush(on ? QBrush(c->pen().color()) : QBrush(Qt::NoBrush));
    }));
    connect(f->curveFillButton, &QToolButton::clicked, this, onCurve([this](QCPCurve* c, bool) {
        QColor colour;
        if (!PlotSettingsPrompts::colour()(this, c->brush().color(), true, &colour)) return;
        // The new brush is solid, so choosing a colour also gives a fill to a curve that had none.
        c->setBrush(QBrush(colour));
        ui->curveFillButton->setStyleSheet(colourButtonStyle(colour));
    }));
    connectMarker<QCPCurve>(this, f->curveMarkerGroupBox, f->curveMarkerSymbolComboBox, f->curveMarkerSizeDSpinBox,
                            f->curveMarkerBrushColorButton, f->curveMarkerPenButton, onCurve);
}
