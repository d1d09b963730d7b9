#pragma once

#include "ostrelui_global.h"
#include "ostreltypes.h"

#include <qcustomplot.h>

#include <QDialog>
#include <QPointer>

#include <memory>

class DataProvider;
class OstrelPlotDataPicker;
struct PlotSettingsForm;
class QTreeWidgetItem;

// Edits a plot in place while the user looks at it: the General tab (title, legend, tools,
// backgrounds, size), the Axes tab (the four axes) and the Items tab (the tree of layers with their
// graphs, curves, error bars and items, beside an editor page for the chosen object). Every
// control acts on the plot at once; there is no apply, cancel or undo. On the program's own plot a
// corner button "IO" stores the plot's whole state in a file and restores it.
class OSTREL_UI_COMMON_EXPORT OstrelPlotSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // The plot must be given; without a provider the dialog makes a channel provider of its own.
    explicit OstrelPlotSettingsDialog(QCustomPlot* plot = nullptr, DataProvider* provider = nullptr);
    ~OstrelPlotSettingsDialog() override;

    void selectAxis(QCPAxis* axis);
    void selectItem(QCPAbstractItem* item);
    void selectPlottable(QCPAbstractPlottable* plottable);

    DataProvider* dataProvider() const { return m_provider; }

    // Makes the dialog the one the plots' "Settings" entry runs (modally, result ignored).
    static void installAsPlotSettingsDialog();
    // The plot's title element remembered by the General tab (null when there is none).
    QCPTextElement* plotTitle() const { return m_plotTitle; }

protected:
    void initGeneral();
    void updateGeneral();
    void initAxes();
    void updateAxes();
    void initItems();
    void updateItem();
    void updateItemTree();

    QCPLayer* selectedLayer() const;
    QCPGraph* selectedGraph() const;
    QCPCurve* selectedCurve() const;
    QCPErrorBars* selectedErrorBar() const;
    QCPItemText* selectedTextItem() const;
    QCPItemLine* selectedLineItem() const;
    QCPItemRect* selectedRectItem() const;

private:
    // The operations of the IO menu and the Items tab's head row.
    void storeSettings();
    void restoreSettings();
    void addLayer();
    void addGraph();
    void addItem(int kind);
    void removeSelected();
    void selectObject(QObject* object);

    // The Axes tab.
    QCPAxis* currentAxis() const;
    void setAxisMode(int mode);
    void typedBound(bool lower, const QString& text);
    void dateTimeBound(bool lower, const QDateTime& value);
    void rangeButton(int which);
    void gridSwitch(int which, bool on);
    void axisPenChoice(int which);

    // The Items tab.
    QObject* selectedObject() const;
    // Drops the nodes of an object the plot deleted while the dialog is open.
    void forgetObject(QObject* gone);
    void fillLayerPage(QCPLayer* layer);
    void fillGraphPage(QCPGraph* graph);
    void fillErrorBarPage(QCPErrorBars* bars);
    void fillCurvePage(QCPCurve* curve);
    void fillTextItemPage(QCPItemText* item);
    void fillLineItemPage(QCPItemLine* item);
    void fillRectItemPage(QCPItemRect* item);
    void initGraphPage();
    void initErrorBarPage();
    void initCurvePage();
    void initTextItemPage();
    void initLineItemPage();
    void initRectItemPage();
    void renameSelectedNode(const QString& text);
    // Runs a picker on the dialog's provider; false when cancelled or when its data could not be
    // read (the error is shown once). The picker decides which parts are shown.
    bool runPicker(OstrelPlotDataPicker& picker, QSharedPointer<OstrelArray>* x,
                   QSharedPointer<OstrelArray>* y);
    void selectGraphData();
    void selectColourData();
    void addErrorBars(bool forY);
    void removeErrorBars();
    void selectErrorBarData();
    void setColourScaleShown(bool shown);
    QCPColorScale* colourScaleCell() const;
    void showError(const QString& text);
    void replot();
    // The slot factory of an Items page: editsOf(chosen)(apply) makes a slot that hands the item
    // chosen() returns, and the signal's values, to apply and replots; it does nothing while the
    // page is being filled or when no such item is chosen.
    template <typename Chosen>
    auto editsOf(Chosen chosen)
    {
        return [this, chosen](auto apply) {
            return [this, chosen, apply](auto... value) {
                if (m_fillingItem) return;
                auto* item = chosen();
                if (!item) return;
                apply(item, value...);
                replot();
            };
        };
    }

    std::unique_ptr<PlotSettingsForm> ui;
    QCustomPlot* m_plot = nullptr;
    QPointer<QCPTextElement> m_plotTitle;
    DataProvider* m_provider = nullptr;
    std::unique_ptr<DataProvider> m_ownedProvider;
    bool m_updating = false;
    // Raised while an Items page is filled, so the controls' signals change nothing.
    bool m_fillingItem = false;
};
