/*
 * Builds the plot editor from a form object and runs the operations that create, remove, find and
 * store the plot's objects. Control starts in the constructor, which lays out the widgets before
 * the init steps use them. Operations that add or remove objects change the plot first and then
 * call updateItemTree(), which rebuilds the tree from the plot's layers. The tree selection is the
 * shared state: selectedObject() reads it, and the typed getters narrow it for the editor pages.
 */
#include "plotsettings/plotsettingsdialog.h"
#include "plotsettings/plotdatapicker.h"
#include "plotsettings/plotsettingsfile.h"
#include "plotsettings/plotsettingsform.h"
#include "plotsettings/plotsettingsprompts.h"
#include "plotsettings/plotsettingstreewidget.h"

#include "commonui/commonui.h"
#include "datamanager/dataprovider.h"
#include "plotting/gradientgraph.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"

#include <QDebug>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>

#include <stdexcept>

OstrelPlotSettingsDialog::OstrelPlotSettingsDialog(QCustomPlot* plot, DataProvider* provider)
    : QDialog(plot), ui(std::make_unique<PlotSettingsForm>()), m_plot(plot), m_provider(provider)
{
    // A provider handed in stays owned by the caller. Only the fallback is owned here, and
    // m_provider then points into m_ownedProvider.
    if (!m_provider) {
        m_ownedProvider = std::make_unique<ChannelDataProvider>();
        m_provider = m_ownedProvider.get();
    }
    // The init steps reach widgets through ui, and those pointers are set by build(), so it must
    // run first.
    ui->build(this);
    initGeneral();
    initAxes();
    initItems();
    // build() leaves the Items tab and page 5 current. These two calls open the dialog on the
    // General tab and the start page instead.
    ui->tabWidget->setCurrentIndex(0);
    ui->stackedWidget->setCurrentIndex(0);

    // A plain QCustomPlot gets no IO button, since storing and restoring need the OstrelCustomPlot
    // state map.
    if (qobject_cast<OstrelCustomPlot*>(m_plot)) {
        auto* io = new QToolButton(this);
        io->setObjectName(QStringLiteral("ioButton"));
        io->setText(QStringLiteral("IO"));
        auto* menu = new QMenu(io);
        connect(menu->addAction(QStringLiteral("Store settings")), &QAction::triggered, this,
                &OstrelPlotSettingsDialog::storeSettings);
        connect(menu->addAction(QStringLiteral("Restore settings")), &QAction::triggered, this,
                &OstrelPlotSettingsDialog::restoreSettings);
        io->setMenu(menu);
        io->setPopupMode(QToolButton::InstantPopup);
        ui->tabWidget->setCornerWidget(io, Qt::TopRightCorner);
    }
}

// The body runs while ui and the widgets still exist: members are destroyed after it, and the
// child widgets later still, in the base class.
OstrelPlotSettingsDialog::~OstrelPlotSettingsDialog()
{
    // The tree's nodes refer to the plot's objects; they go before anything else.
    ui->graphsTreeWidget->clear();
}

void OstrelPlotSettingsDialog::installAsPlotSettingsDialog()
{
    // The dialog lives on the stack of the runner, so it is destroyed as soon as the prompt's run
    // function returns. A null plot opens nothing.
    OstrelCustomPlot::setSettingsDialogRunner([](OstrelCustomPlot* plot, DataProvider* provider) {
        if (!plot) return;
        OstrelPlotSettingsDialog dialog(plot, provider);
        PlotSettingsPrompts::run()(&dialog);
    });
}

void OstrelPlotSettingsDialog::replot()
{
    if (m_plot) m_plot->replot(QCustomPlot::rpRefreshHint);
}

void OstrelPlotSettingsDialog::showError(const QString& text)
{
    PlotSettingsPrompts::error()(this, QStringLiteral("Plot settings"), text);
}

// Stored settings ------------------------------------------------------------------------------

void OstrelPlotSettingsDialog::storeSettings()
{
    auto* plot = qobject_cast<OstrelCustomPlot*>(m_plot);
    if (!plot) return;
    const QString fileName = PlotSettingsPrompts::saveFileName()(this);
    if (fileName.isEmpty()) return;
    QString error;
    // The mask 255 sets the low eight feature bits. A narrower mask could leave out a key that
    // plotsettingsfile::read() insists on, and the file would then be refused on restore.
    if (!plotsettingsfile::store(fileName, plot->toVariantMap(OstrelCustomPlot::IOFeatures(255)), &error))
        showError(error);
}

void OstrelPlotSettingsDialog::restoreSettings()
{
    auto* plot = qobject_cast<OstrelCustomPlot*>(m_plot);
    if (!plot) return;
    const QString fileName = PlotSettingsPrompts::openFileName()(this);
    if (fileName.isEmpty()) return;
    QVariantMap state;
    QString error;
    // load() fills state only on success, so a rejected file leaves the plot and the tree as they
    // were.
    if (!plotsettingsfile::load(fileName, &state, &error)) {
        showError(error);
        return;
    }
    // The tree holds pointers to objects a restore may replace: it is emptied first and built
    // again from the restored plot. The General and Axes tabs keep what they showed.
    ui->graphsTreeWidget->clear();
    plot->restoreFromMap(state);
    // Because the tree was emptied, there is no selection to remember, and the rebuilt tree starts
    // with nothing selected.
    updateItemTree();
}

// The head row of the Items tab ----------------------------------------------------------------

void OstrelPlotSettingsDialog::addLayer()
{
    // An empty answer counts as cancelled. With a null reference layer, limAbove puts the new
    // layer on top of the stack; QCustomPlot refuses a name that is already taken.
    const QString name = PlotSettingsPrompts::text()(this, QStringLiteral("Layer name"), QStringLiteral("Name"));
    if (name.isEmpty()) return;
    m_plot->addLayer(name, nullptr, QCustomPlot::limAbove);
    updateItemTree();
}

bool OstrelPlotSettingsDialog::runPicker(OstrelPlotDataPicker& picker, QSharedPointer<OstrelArray>* x,
                                         QSharedPointer<OstrelArray>* y)
{
    if (!PlotSettingsPrompts::run()(&picker)) return false;
    try {
        // The call that may throw comes before either output is written, so after an error x and y
        // keep their old values. A caller passes null for a part it does not want.
        auto data = picker.selectedData();
        if (x) *x = std::get<0>(data);
        if (y) *y = std::get<1>(data);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void OstrelPlotSettingsDialog::addGraph()
{
    OstrelPlotDataPicker picker(m_provider, nullptr);
    QSharedPointer<OstrelArray> x, y;
    if (!runPicker(picker, &x, &y)) return;
    const auto paths = picker.selectedDataPaths();
    // Any answer other than Bottom means the top axis, and below any answer other than Left means
    // the right axis.
    QCPAxis* keyAxis = picker.xAxis() == OstrelPlotDataPicker::Bottom ? m_plot->xAxis : m_plot->xAxis2;
    QCPAxis* valueAxis = picker.yAxis() == OstrelPlotDataPicker::Left ? m_plot->yAxis : m_plot->yAxis2;
    auto* graph = new GradientGraph(keyAxis, valueAxis);
    // The graph is created even when an array is missing or empty. It then appears in the tree
    // without data and without the provider paths, which are recorded only together with the data.
    if (x && y && !x->is_empty() && !y->is_empty()) {
        setGraphData(graph, *x, *y, false);
        graph->setProperty("XDataProviderPath", std::get<0>(paths));
        graph->setProperty("YDataProviderPath", std::get<1>(paths));
    }
    replot();
    updateItemTree();
}

void OstrelPlotSettingsDialog::addItem(int kind)
{
    // The kinds are the tree's node kinds. The new items register with the plot on construction
    // and belong to it, so no pointer is kept here. Another kind returns before the replot and the
    // rebuild.
    switch (kind) {
    case PlotSettingsTreeWidget::TextNode: {
        auto* text = new QCPItemText(m_plot);
        text->setText(QStringLiteral("New text item"));
        break;
    }
    case PlotSettingsTreeWidget::LineNode: (new QCPItemLine(m_plot))->setVisible(true); break;
    case PlotSettingsTreeWidget::RectNode: (new QCPItemRect(m_plot))->setVisible(true); break;
    default: return;
    }
    replot();
    updateItemTree();
}

void OstrelPlotSettingsDialog::removeSelected()
{
    const QList<QTreeWidgetItem*> selected = ui->graphsTreeWidget->selectedItems();
    if (selected.isEmpty()) return;
    for (QTreeWidgetItem* node : selected) {
        QObject* object = PlotSettingsTreeWidget::nodeObject(node);
        // Each node's object is matched by class to the removal call that fits it. An object of
        // another class, or a null one, passes through every cast and is skipped. Removing a layer
        // moves its children to a neighbouring layer, and QCustomPlot keeps the last remaining
        // layer.
        if (auto* layer = qobject_cast<QCPLayer*>(object)) {
            m_plot->removeLayer(layer);
        } else if (auto* graph = qobject_cast<QCPGraph*>(object)) {
            m_plot->removeGraph(graph);
        } else if (auto* text = qobject_cast<QCPItemText*>(object)) {
            m_plot->removeItem(text);
        } else if (auto* line = qobject_cast<QCPItemLine*>(object)) {
            m_plot->removeItem(line);
        } else if (auto* rect = qobject_cast<QCPItemRect*>(object)) {
            m_plot->removeItem(rect);
        } else if (auto* bars = qobject_cast<QCPErrorBars*>(object)) {
            m_plot->removePlottable(bars);
        } else if (auto* curve = qobject_cast<QCPCurve*>(object)) {
            m_plot->removePlottable(curve);
        }
    }
    replot();
    // Cleared before the rebuild because updateItemTree() asks for the selected object and casts
    // it; a selection left here could lead it to an object that was just deleted.
    ui->graphsTreeWidget->clearSelection();
    updateItemTree();
}

// Selecting objects ----------------------------------------------------------------------------

void OstrelPlotSettingsDialog::selectAxis(QCPAxis* axis)
{
    ui->tabWidget->setCurrentIndex(1);
    // Stays -1 for a null or unlisted axis, which leaves the combo box without a current entry.
    int found = -1;
    for (int i = 0; i < ui->axisComboBox->count(); ++i)
        if (axis && ui->axisComboBox->itemData(i).value<QCPAxis*>() == axis) found = i;
    ui->axisComboBox->setCurrentIndex(found);
    // The combo box emits no index change when the same entry is chosen again, so the tab is
    // refreshed explicitly.
    updateAxes();
}

void OstrelPlotSettingsDialog::selectObject(QObject* object)
{
    ui->tabWidget->setCurrentIndex(2);
    // A null object still brings the Items tab forward but leaves the selection alone, as does an
    // object that has no node.
    if (!object) return;
    QTreeWidget* tree = ui->graphsTreeWidget;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* layerNode = tree->topLevelItem(i);
        // The tree is two levels deep, layers and their children, so the layer node plus its
        // direct children cover the whole branch.
        QList<QTreeWidgetItem*> nodes{layerNode};
        for (int j = 0; j < layerNode->childCount(); ++j) nodes.append(layerNode->child(j));
        // The tree holds one selection: a node chosen here replaces the one chosen before, so
        // the page shown and the object the editors act on are the same.
        for (QTreeWidgetItem* node : nodes)
            if (PlotSettingsTreeWidget::nodeObject(node) == object)
                tree->setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect);
    }
}

void OstrelPlotSettingsDialog::selectItem(QCPAbstractItem* item) { selectObject(item); }

void OstrelPlotSettingsDialog::selectPlottable(QCPAbstractPlottable* plottable) { selectObject(plottable); }

// The tree -------------------------------------------------------------------------------------

void OstrelPlotSettingsDialog::updateItemTree()
{
    QTreeWidget* tree = ui->graphsTreeWidget;
    // Taken before the tree is cleared, since the selection disappears with the nodes. A QCPLayer
    // is not a QCPLayerable, so a selected layer gives null here and is not selected again after
    // the rebuild.
    QCPLayerable* remembered = qobject_cast<QCPLayerable*>(selectedObject());
    qDebug() << "Rebuilding the plot tree, keeping" << remembered;
    tree->clear();
    const auto node = [](QTreeWidgetItem* parent, const QString& text, int kind, const QVariant& object) {
        auto* n = new QTreeWidgetItem(parent);
        n->setText(0, text);
        n->setData(0, PlotSettingsTreeWidget::KindRole, kind);
        n->setData(0, PlotSettingsTreeWidget::ObjectRole, object);
        return n;
    };
    // Only layer nodes add the drop flag below, so nothing can be dropped onto a graph or an item.
    // No node is editable in place.
    const Qt::ItemFlags childFlags = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
    // Layer 0 is the lowest one, so the list runs from the back of the plot to the front.
    for (int i = 0; i < m_plot->layerCount(); ++i) {
        QCPLayer* layer = m_plot->layer(i);
        auto* layerNode = new QTreeWidgetItem(tree);
        layerNode->setText(0, layer->name());
        layerNode->setData(0, PlotSettingsTreeWidget::KindRole, int(PlotSettingsTreeWidget::LayerNode));
        layerNode->setData(0, PlotSettingsTreeWidget::ObjectRole, QVariant::fromValue(layer));
        layerNode->setFlags(childFlags | Qt::ItemIsDropEnabled);
        for (QCPLayerable* child : layer->children()) {
            QTreeWidgetItem* n = nullptr;
            if (auto* graph = qobject_cast<QCPGraph*>(child))
                n = node(layerNode, graph->name(), PlotSettingsTreeWidget::GraphNode, QVariant::fromValue(graph));
            else if (auto* text = qobject_cast<QCPItemText*>(child))
                n = node(layerNode, QStringLiteral("Text"), PlotSettingsTreeWidget::TextNode, QVariant::fromValue(text));
            else if (auto* line = qobject_cast<QCPItemLine*>(child))
                n = node(layerNode, QStringLiteral("Line"), PlotSettingsTreeWidget::LineNode, QVariant::fromValue(line));
            else if (auto* rect = qobject_cast<QCPItemRect*>(child))
                n = node(layerNode, QStringLiteral("Rect"), PlotSettingsTreeWidget::RectNode, QVariant::fromValue(rect));
            else if (auto* bars = qobject_cast<QCPErrorBars*>(child))
                n = node(layerNode, bars->name().isEmpty() ? QStringLiteral("Error bars") : bars->name(),
                         PlotSettingsTreeWidget::ErrorBarsNode, QVariant::fromValue(bars));
            else if (auto* curve = qobject_cast<QCPCurve*>(child))
                n = node(layerNode, curve->name(), PlotSettingsTreeWidget::CurveNode, QVariant::fromValue(curve));
            // Layers also hold axes, grids and the legend, which have no node in this tree.
            if (!n) continue;
            n->setFlags(childFlags);
            // The match is by address. Plain Select is enough because the cleared tree has no
            // older selection to replace.
            if (child == remembered) tree->setCurrentItem(n, 0, QItemSelectionModel::Select);
        }
    }
    tree->expandAll();
}

QObject* OstrelPlotSettingsDialog::selectedObject() const
{
    const QList<QTreeWidgetItem*> selected = ui->graphsTreeWidget->selectedItems();
    return selected.isEmpty() ? nullptr : PlotSettingsTreeWidget::nodeObject(selected.first());
}

// These getters return null when nothing is selected or the object is of another class. The slots
// made by editsOf() rely on that null to do nothing.
QCPLayer* OstrelPlotSettingsDialog::selectedLayer() const { return qobject_cast<QCPLayer*>(selectedObject()); }
QCPGraph* OstrelPlotSettingsDialog::selectedGraph() const { return qobject_cast<QCPGraph*>(selectedObject()); }
QCPCurve* OstrelPlotSettingsDialog::selectedCurve() const { return qobject_cast<QCPCurve*>(selectedObject()); }
QCPErrorBars* OstrelPlotSettingsDialog::selectedErrorBar() const { return qobject_cast<QCPErrorBars*>(selectedObject()); }
QCPItemText* OstrelPlotSettingsDialog::selectedTextItem() const { return qobject_cast<QCPItemText*>(selectedObject()); }
QCPItemLine* OstrelPlotSettingsDialog::selectedLineItem() const { return qobject_cast<QCPItemLine*>(selectedObject()); }
QCPItemRect* OstrelPlotSettingsDialog::selectedRectItem() const { return qobject_cast<QCPItemRect*>(selectedObject()); }
