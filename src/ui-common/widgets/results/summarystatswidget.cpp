/*
 * Plots one channel's result for each selection of the ticked groups and rebuilds that plot
 * whenever the model, the data or a display option changes. Signals from the model and the data
 * manager end in updateStatsPlot, which draws from the model's channel, groups and statistics
 * options. The mouse takes the opposite way: a position is turned into a graph point, the point's
 * graph into a group, and the point's index into a selection. Drawing and lookup therefore both
 * depend on the order that sequence gives, and on the properties drawStatsPlot sets on its graphs.
 */
#include "widgets/results/summarystatswidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"
#include "widgets/results/resultsplotting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcResultsPlots, "ostrel.ui.results")

using namespace resultsplotting;

namespace {

// The settings key of the channel chosen last.
const char* const kChannelKey = "Results/Channel";

// Extends low and high to take in both ends of value plus and minus spread. Ends that are not
// finite are skipped, so a NaN value or spread leaves the range alone. Starting from +infinity and
// -infinity, a value of 5 with a spread of 1 gives 4 to 6.
void widen(double& low, double& high, double value, double spread)
{
    for (double v : {value - spread, value + spread}) {
        if (!std::isfinite(v)) continue;
        low = std::min(low, v);
        high = std::max(high, v);
    }
}

QPen barPen()
{
    QPen pen(QColor(123, 123, 123), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

} // namespace

// The order of the steps matters. The widgets exist before retranslate sets their texts, and the
// stored channel and groups are restored before the signals are connected, so restoring them does
// not reach the slots connected further down.
SummaryStatsWidget::SummaryStatsWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SummaryStatsWidget"));
    resize(934, 666);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_data = Session().data();

    const TabFrame frame =
        buildTabFrame(this, QStringLiteral("groupBox"), QStringLiteral("selectionGroupsTable"), QStringLiteral("groupBox_2"));
    frame.outer->setObjectName(QStringLiteral("verticalLayout"));
    frame.upper->setObjectName(QStringLiteral("layoutWidget"));
    frame.row->setObjectName(QStringLiteral("horizontalLayout_3"));
    m_splitter = frame.splitter;
    m_groupsBox = frame.groupsBox;
    m_table = frame.table;
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_optionsBox = frame.optionsBox;
    QVBoxLayout* optionsLayout = frame.options;
    QFormLayout* form = frame.form;
    form->setObjectName(QStringLiteral("formLayout"));
    form->setContentsMargins(0, 0, 0, 10);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(m_optionsBox);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    m_channelLabel = label("label");
    m_outlierLabel = label("label_2");
    m_averageLabel = label("label_3");
    m_uncertLabel = label("label_4");
    m_lodLabel = label("lODsLabel");
    m_channelBox = new ChannelsComboBox(m_optionsBox);
    m_channelBox->setObjectName(QStringLiteral("channelComboBox"));
    m_channelBox->setFocusPolicy(Qt::ClickFocus);
    m_outlierBox = new QComboBox(m_optionsBox);
    m_outlierBox->setObjectName(QStringLiteral("outlierComboBox"));
    m_averageBox = new QComboBox(m_optionsBox);
    m_averageBox->setObjectName(QStringLiteral("averageTypeComboBox"));
    m_uncertBox = new QComboBox(m_optionsBox);
    m_uncertBox->setObjectName(QStringLiteral("uncertTypeComboBox"));
    m_lodBox = new QComboBox(m_optionsBox);
    m_lodBox->setObjectName(QStringLiteral("lodComboBox"));
    // The four entries start empty and get their texts from retranslate by index. drawStatsPlot
    // reads the same index as the method, so the order has to agree in all three places.
    m_lodBox->addItems({QString(), QString(), QString(), QString()});
    m_hideComponentsBox = new QCheckBox(m_optionsBox);
    m_hideComponentsBox->setObjectName(QStringLiteral("hideComponentsCheckBox"));
    form->addRow(m_channelLabel, m_channelBox);
    form->addRow(m_outlierLabel, m_outlierBox);
    form->addRow(m_averageLabel, m_averageBox);
    form->addRow(m_uncertLabel, m_uncertBox);
    form->addRow(m_lodLabel, m_lodBox);
    form->addRow(m_hideComponentsBox);
    auto* buttonRow = new QHBoxLayout();
    buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    buttonRow->setSpacing(0);
    m_randomColors = new QPushButton(m_optionsBox);
    m_randomColors->setObjectName(QStringLiteral("randomColorsStatsButton"));
    m_randomColors->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    buttonRow->addWidget(m_randomColors);
    optionsLayout->addLayout(buttonRow);
    // Takes up the spare height, which keeps the form and the button together at the top of the
    // box.
    optionsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_plot = addLowerPlot(m_splitter, QStringLiteral("statsPlot"));
    retranslate();

    // The model does not exist yet, so this call only fills the box from the data. The model's own
    // channel is shown in it further down.
    updateAvailableChannels();
    // This gets the address of m_model, not its value, because the model is only created on the
    // next line.
    silenceWhileDataGoes(this, m_data, &m_model, &SelectionGroupStatsTableModel::refresh);
    m_model = new SelectionGroupStatsTableModel(m_data, nullptr, this);
    setUpGroupsTable(m_table, m_model, 6);

    fillStatsBoxes(m_outlierBox, m_averageBox, m_uncertBox);

    // The detection-limit panel: built once, in the plot's layout only while it has bars.
    m_lodRect = new QCPAxisRect(m_plot, true);
    // With shared left and right margins both panels keep the same width inside their axes, so a
    // limit's bar stands under the point of its selection even when the value labels differ in
    // length.
    auto* margins = new QCPMarginGroup(m_plot);
    m_plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_lodRect->setMarginGroup(QCP::msLeft | QCP::msRight, margins);
    m_lodRect->setMaximumSize(9000, 200);
    m_lodRect->setMinimumSize(0, 150);
    m_lodRect->setVisible(false);
    applyPlotStyle();

    // The channel and the groups chosen last are chosen again in the next session that has them.
    m_model->setChosenChannelName(QSettings().value(QLatin1String(kChannelKey)).toString());
    keepTickedGroups(m_model, "Results/Groups");
    showOnBox(m_channelBox, m_model->selectedChannel() ? m_model->selectedChannel()->name() : QString());
    // textActivated comes only from a choice by the user, so filling the box or setting its index
    // in code does not end up here.
    connect(m_channelBox, &QComboBox::textActivated, m_model, [this](const QString& name) {
        m_model->setTimeSeries(name);
        // The name is stored only when the model reports it as its chosen channel afterwards, so a
        // name it did not take cannot replace the stored one.
        if (m_model->chosenChannelName() == name) QSettings().setValue(QLatin1String(kChannelKey), name);
    });
    for (QComboBox* box : {m_outlierBox, m_averageBox, m_uncertBox})
        connect(box, &QComboBox::textActivated, this, &SummaryStatsWidget::changeStatsOptions);
    connect(m_hideComponentsBox, &QCheckBox::clicked, this, &SummaryStatsWidget::hideCompSelsCBoxClicked);
    connect(m_lodBox, qOverload<int>(&QComboBox::activated), this, &SummaryStatsWidget::updateStatsPlot);
    connect(m_model, &SelectionGroupStatsTableModel::selectedGroupsChanged, this, &SummaryStatsWidget::updateStatsPlot);
    connect(m_model, &SelectionGroupStatsTableModel::timeSeriesChanged, this, &SummaryStatsWidget::updateStatsPlot);
    // The channel can also change by a route other than the box, for instance when the model
    // refreshes, and the box then has to follow.
    connect(m_model, &SelectionGroupStatsTableModel::timeSeriesChanged, this, [this] {
        if (const auto channel = m_model->selectedChannel()) showOnBox(m_channelBox, channel->name());
    });
    connect(m_model, &SelectionGroupStatsTableModel::statsChanged, this, &SummaryStatsWidget::updateStatsPlot);
    if (m_data) {
        connect(m_data, &DataManager::dataChanged, this, &SummaryStatsWidget::updateAvailableChannels);
        connect(m_data, &DataManager::dataChanged, m_model, &SelectionGroupStatsTableModel::refresh);
        connect(m_data, &DataManager::selectionsChanged, this, &SummaryStatsWidget::updateStatsPlot);
        connect(m_data, &DataManager::selectionGroupChanged, this, &SummaryStatsWidget::updateStatsPlot);
        connect(m_data, &DataManager::selectionGroupsChanged, m_model, &SelectionGroupStatsTableModel::refresh);
    }
    if (ResultsManager* results = Session().results())
        connect(results, &ResultsManager::updateFinished, m_model, &SelectionGroupStatsTableModel::refresh);
    connect(m_randomColors, &QPushButton::clicked, m_model, &SelectionGroupStatsTableModel::randomizeColors);
    connect(m_plot, &QCustomPlot::mouseMove, this, &SummaryStatsWidget::updateHoverInfo);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &SummaryStatsWidget::updatePopupWidget);
}

// Runs at construction and again on each language change. Entries of the limits box are renamed in
// place, not refilled, so the current choice survives.
void SummaryStatsWidget::retranslate()
{
    m_groupsBox->setTitle(tr("Selection Groups"));
    m_optionsBox->setTitle(tr("Options"));
    m_channelLabel->setText(tr("Channel"));
    m_outlierLabel->setText(tr("Outlier Rejection"));
    m_averageLabel->setText(tr("Average Type"));
    m_uncertLabel->setText(tr("Uncertainty Type"));
    m_lodLabel->setText(tr("LODs"));
    m_lodBox->setItemText(0, tr("Don't show"));
    m_lodBox->setItemText(1, tr("Longerich"));
    m_lodBox->setItemText(2, tr("Howell"));
    m_lodBox->setItemText(3, tr("Pettke"));
    m_hideComponentsBox->setText(tr("Hide component selections?"));
    m_randomColors->setText(tr("Assign random colours"));
}

void SummaryStatsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_groupsBox) retranslate();
    QWidget::changeEvent(event);
}

// drawStatsPlot does nothing while the widget is hidden, so whatever changed meanwhile is drawn
// here. Qt has already marked the widget visible when this event arrives, so the visibility test
// passes.
void SummaryStatsWidget::showEvent(QShowEvent* event)
{
    updateStatsPlot();
    QWidget::showEvent(event);
}

// Asks the layout, not the visible flag: the panel is shown when it occupies row 1, column 0.
// hasElement comes first because QCustomPlot writes a debug message when an empty or invalid cell
// is requested.
bool SummaryStatsWidget::lodPanelShown() const
{
    return m_lodRect && m_plot->plotLayout()->hasElement(1, 0) && m_plot->plotLayout()->element(1, 0) == m_lodRect;
}

void SummaryStatsWidget::applyPlotStyle()
{
    for (QCPAxisRect* rect : {m_plot->axisRect(), m_lodRect}) {
        if (!rect) continue;
        QCPAxis* bottom = rect->axis(QCPAxis::atBottom);
        // The keys are only running numbers of the plotted selections, so ticks, labels and grid
        // lines on this axis would carry no information.
        bottom->setTickLabels(false);
        bottom->setTicks(false);
        bottom->grid()->setVisible(false);
        frameWithBareAxes(rect);
        inkAxes({rect->axis(QCPAxis::atLeft)});
        rect->setBackground(Qt::white);
    }
    matchPageBackground(m_splitter, m_plot);
}

// Puts the panel into the plot's layout or takes it out. It is called on every redraw, so a call
// that asks for the present state must leave the layout as it is.
void SummaryStatsWidget::showLodPanel(bool show)
{
    QCPLayoutGrid* layout = m_plot->plotLayout();
    if (show) {
        if (layout->elementCount() == 1 || !lodPanelShown()) {
            if (!layout->hasElement(1, 0)) layout->addElement(1, 0, m_lodRect);
        }
        // The statistics take two thirds of the height, the panel the rest (enough for its label).
        layout->setRowStretchFactor(0, 2);
        layout->setRowStretchFactor(1, 1);
        m_lodRect->setVisible(true);
    } else {
        if (lodPanelShown()) {
            // take releases the panel without deleting it, so m_lodRect stays valid for the next
            // time. simplify then drops the emptied row, which gives the statistics the full
            // height again.
            layout->take(m_lodRect);
            layout->simplify();
        }
        m_lodRect->setVisible(false);
    }
}

// Refills the channel box while keeping its channel where possible. The model is refreshed before
// its channel is read, since the refresh may settle on another one, and the name is saved before
// clear empties the box.
void SummaryStatsWidget::updateAvailableChannels()
{
    // The box shows the channel the table and the plot show: the model's.
    QString shown = m_channelBox->currentText();
    if (m_model) {
        m_model->refresh();
        shown = m_model->selectedChannel() ? m_model->selectedChannel()->name() : QString();
    }
    m_channelBox->clear();
    if (m_data) m_channelBox->addItems(m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()));
    const int found = m_channelBox->findText(shown, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A channel that is no longer listed falls back to the first entry, and an empty list to -1,
    // which means no current entry.
    m_channelBox->setCurrentIndex(found >= 0 ? found : (m_channelBox->count() > 0 ? 0 : -1));
    showOnBox(m_channelBox, m_channelBox->currentText());
}

// The position of a selection in this list is also the index of its point in the group's graph.
// drawStatsPlot numbers the points by it and selectionAt reads them back by it, so a change of
// filter or order here affects both.
QList<QSharedPointer<Selection>> SummaryStatsWidget::sequence(const QSharedPointer<SelectionGroup>& group) const
{
    QList<QSharedPointer<Selection>> list;
    if (!group) return list;
    for (const QSharedPointer<Selection>& s : group->selections()) {
        if (!s) continue;
        if (m_hideComponents && s->linkedSelection()) continue;
        list << s;
    }
    // The stable sort keeps selections that compare as equal in the group's own order, so repeated
    // calls on unchanged data return the same list.
    std::stable_sort(list.begin(), list.end(), &Selection::lessThanForSortByStart);
    return list;
}

// The outlier, average and uncertainty boxes share this slot, which receives the text but not the
// box it came from. The text alone has to tell which option is meant.
void SummaryStatsWidget::changeStatsOptions(QString selectedOption)
{
    applyStatsChoice(m_model, selectedOption);
    showChoice({m_outlierBox, m_averageBox, m_uncertBox}, selectedOption);
}

void SummaryStatsWidget::hideCompSelsCBoxClicked(bool checked)
{
    // The flag is set first because any redraw that follows reads it through sequence. Applying
    // the current average type again then takes the same path as a choice in that box.
    m_hideComponents = checked;
    changeStatsOptions(m_averageBox->currentText());
}

void SummaryStatsWidget::updateStatsPlot()
{
    guarded("updateStatsPlot:", [this] { drawStatsPlot(); });
}

// Rebuilds the whole plot in one pass over the ticked groups. Each selection takes the next whole
// number as its key, running on from group to group: groups of 3 and 2 selections get the keys 0
// to 2 and 3 to 4, and n ends at 5.
void SummaryStatsWidget::drawStatsPlot()
{
    if (!isVisible() || !m_model) return;
    const QSharedPointer<TimeSeriesData> channel = m_model->selectedChannel();
    ResultsManager* results = Session().results();
    // Nothing has been cleared up to this point, so without a channel or a results manager the
    // previous drawing stays.
    if (!channel || !results) return;
    const QList<QSharedPointer<SelectionGroup>> groups = m_model->selectedGroups();

    m_plot->clearGraphs();
    // Error bars and limit bars are plottables but not graphs, and the bands and average lines are
    // items. Clearing the graphs alone would leave them all behind.
    m_plot->clearPlottables();
    m_plot->clearItems();
    // The reversed infinities stand for an empty range: low <= high stays false until widen has
    // taken in a finite end.
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    int n = 0;
    const int lodMethod = m_lodBox->currentIndex(); // 0 none, then Longerich, Howell, Pettke
    // The property is looked up by this literal key, with its %1 left unreplaced.
    const bool excessError = channel->properties().contains(QStringLiteral("Excess error %1s"));
    // The band is drawn from mean - u to mean + u on the value axis, so the uncertainty has to be
    // in the channel's own unit and not a share of the mean.
    const ResultsManager::UncertaintyType uncertainty = absoluteForm(m_model->getUncertType());
    bool anyBars = false;
    QCPAxis* lodKeys = m_lodRect->axis(QCPAxis::atBottom);
    QCPAxis* lodValues = m_lodRect->axis(QCPAxis::atLeft);

    for (const QSharedPointer<SelectionGroup>& group : groups) {
        if (!group || group->selections().isEmpty()) continue;
        const QList<QSharedPointer<Selection>> seq = sequence(group);
        // A group may consist of hidden components only. The first and last keys are read below,
        // so at least one point is needed.
        if (seq.isEmpty()) continue;

        QVector<double> x, value, se, propagated, lod;
        for (const QSharedPointer<Selection>& s : seq) {
            const Result r = results->result(s, channel);
            x << n++;
            value << r.value();
            se << r.uncertaintyAs2SE();
            propagated << r.propagatedUncertainty();
            // The entries follow the order of the limits box. Entry 0 is NaN, so "Don't show"
            // yields no limits, and the clamp sends an index of -1 there as well.
            const double limits[] = {std::numeric_limits<double>::quiet_NaN(), r.LOD_Longerich(), r.LOD_Howell(), r.LOD_Pettke()};
            lod << limits[std::clamp(lodMethod, 0, 3)];
            widen(low, high, r.value(), r.uncertaintyAs2SE());
            widen(low, high, r.value(), r.propagatedUncertainty());
        }
        const QColor color = m_model->groupColor(group);
        const GroupStatsStruct stats =
            lockedGroupStats(group, channel, m_model->getOutlierType(), m_model->getAverageType(), uncertainty);
        const double m = stats.mean;
        const double u = stats.uncertainty;
        // The band reaches a quarter of a step past the outer points. Keys 3 to 5 give 2.75 to
        // 5.25, and since the next group starts at 5.75, half a step stays free between them.
        const double first = x.first() - 0.25;
        const double last = x.last() + 0.25;

        // Without a finite mean neither band nor line is drawn, while a finite mean without a
        // finite uncertainty still gets its line. Band, line and points are created in this order,
        // and QCustomPlot draws what shares a layer in the order it was added, so the band does
        // not cover the others.
        if (std::isfinite(m)) {
            if (std::isfinite(u)) {
                auto* band = new QCPItemRect(m_plot);
                band->topLeft->setCoords(first, m + u);
                band->bottomRight->setCoords(last, m - u);
                band->setPen(QPen(color.darker(200)));
                band->setBrush(QBrush(color.lighter(150)));
            }
            auto* line = new QCPItemLine(m_plot);
            line->start->setCoords(first, m);
            line->end->setCoords(last, m);
            line->setPen(QPen(color, 1, Qt::DashLine));
        }

        QCPGraph* points = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
        // The name is the graph's link back to its group: selectionAt reads this property to look
        // the group up.
        points->setProperty("Group", group->name());
        points->setLineStyle(QCPGraph::lsNone);
        points->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, color.darker(200), 10));
        // The last argument promises QCustomPlot that the keys already ascend, which holds because
        // n only grows.
        points->setData(x, value, true);
        auto* bars = new QCPErrorBars(m_plot->xAxis, m_plot->yAxis);
        // The error bars take their keys and values from the points and match them by index, so
        // each list of uncertainties needs one entry per plotted selection.
        bars->setDataPlottable(points);
        bars->setData(se);
        bars->setPen(barPen());
        if (excessError) {
            auto* excess = new QCPErrorBars(m_plot->xAxis, m_plot->yAxis);
            excess->setDataPlottable(points);
            excess->setData(propagated);
            excess->setPen(barPen());
        }

        // The statistics number rejected selections among the group's counted ones (components
        // count through their link and are left out), in the group's own order: find each one's
        // place in the plotted sequence.
        if (!stats.outlierIndices.empty()) {
            QList<QSharedPointer<Selection>> counted;
            for (const QSharedPointer<Selection>& s : group->selections())
                if (s && !s->linkedSelection()) counted << s;
            QVector<double> ox, ov;
            // Suppose the group holds B, A and the component C, and the plot shows A, B, C. The
            // counted ones are B and A, so index 0 means B, whose place in the plot is 1.
            for (quint64 index : stats.outlierIndices) {
                if (index >= quint64(counted.size())) continue;
                const int position = seq.indexOf(counted.at(int(index)));
                if (position < 0) continue;
                ox << x.at(position);
                ov << value.at(position);
            }
            if (!ox.isEmpty()) {
                QCPGraph* crosses = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
                crosses->setProperty("Group", group->name());
                // An index in this graph counts crosses, not selections, so it must not be used
                // with sequence. The mark makes selectionAt pass the graph over.
                crosses->setProperty("OutlierGraph", true);
                crosses->setLineStyle(QCPGraph::lsNone);
                QPen red(Qt::red, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                crosses->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCross, red, QBrush(Qt::red), 10));
                // The crosses were collected in the order of the indices, which need not be that
                // of the keys, so sorting is left to QCustomPlot here.
                crosses->setData(ox, ov);
            }
        }

        // One limit that is not NaN is enough for the group to get bars; a group without any does
        // not open the panel.
        const bool hasLimits = lodMethod > 0 && std::any_of(lod.cbegin(), lod.cend(), [](double v) { return !std::isnan(v); });
        if (hasLimits) {
            qCDebug(lcResultsPlots) << "Adding LOD bars" << m_lodBox->currentText() << group->name();
            auto* lodBars = new QCPBars(lodKeys, lodValues);
            lodBars->setData(x, lod, true);
            lodBars->setBrush(color);
            lodBars->setPen(QPen(color));
            anyBars = true;
        }
        // The band can reach beyond the error bars, so it counts for the range too.
        widen(low, high, m, u);
    }

    // The panel stays while any group drew bars, so a later group without limits keeps it.
    showLodPanel(anyBars);
    if (anyBars) {
        // This must equal the range of the main x axis set below, or the bars would not line up
        // with the points.
        lodKeys->setRange(-1, n);
        lodValues->rescale();
        lodValues->setLabel(tr("LOD for %1").arg(channel->name()));
    }
    // False when no finite value came in, and the axis then keeps its former range. Otherwise a
    // tenth of the span is added at each end, so 10 to 20 becomes 9 to 21.
    if (low <= high) {
        const double d = (high - low) * 0.1;
        m_plot->yAxis->setRange(low - d, high + d);
    }
    m_plot->yAxis->setLabel(channel->name());
    // Leaves one free step on either side: five selections have the keys 0 to 4 and the axis runs
    // from -1 to 5.
    m_plot->xAxis->setRange(-1, n);
    applyPlotStyle();
    m_plot->replot();
}

void SummaryStatsWidget::updateHoverInfo(QMouseEvent* event)
{
    guarded("updateHoverInfo:", [this, event] { showHoverInfo(event); });
}

// Asks each group's graph for its nearest point and keeps the closest so far. The three outputs
// are written only together with a find, so when the result is null they still hold what the
// caller put there.
QSharedPointer<Selection> SummaryStatsWidget::selectionAt(const QPointF& pos, QSharedPointer<SelectionGroup>* group,
                                                          int* position, int* count) const
{
    QSharedPointer<Selection> found;
    double nearest = 0;
    for (int i = 0; i < m_plot->graphCount(); ++i) {
        QCPGraph* graph = m_plot->graph(i);
        // A cross lies on its point of the group's own graph.
        if (graph->property("OutlierGraph").toBool()) continue;
        double distance = 0;
        const int index = nearestPoint(graph, pos, 10.0, &distance);
        // Only a strictly smaller distance replaces an earlier find, which is what lets the first
        // group win a tie.
        if (index < 0 || (found && distance >= nearest)) continue;
        const QSharedPointer<SelectionGroup> g = groupNamed(m_data, graph->property("Group").toString());
        if (!g) continue;
        const QList<QSharedPointer<Selection>> seq = sequence(g);
        // The group can have become shorter since the plot was drawn, so the index is checked
        // against its present sequence.
        if (index >= seq.size()) continue;
        found = seq.at(index);
        nearest = distance;
        *group = g;
        *position = index;
        *count = seq.size();
    }
    return found;
}

void SummaryStatsWidget::showHoverInfo(QMouseEvent* event)
{
    if (!event || !m_data || !m_model) return;
    QSharedPointer<SelectionGroup> group;
    int position = -1;
    int count = 0;
    const QSharedPointer<Selection> found = selectionAt(event->localPos(), &group, &position, &count);
    // Away from the points nothing is reset: m_hovered and m_hoverText keep the last selection and
    // its text.
    if (!found) return;
    m_hovered = found;
    const QSharedPointer<TimeSeriesData> channel = m_model->selectedChannel();
    ResultsManager* results = Session().results();
    if (!channel || !results) return;
    const Result r = results->result(found, channel);
    // The position counts from 0, the text from 1.
    QString text = selectionHeadHtml(found, position + 1, count);
    text += QStringLiteral("<b>Mean:</b> ") + number(r.value()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>2SE:</b> ") + number(r.uncertaintyAs2SE()) + QStringLiteral("<br>");
    text += QStringLiteral("<b>2SD:</b> ") + number(r.uncertainty()) + QStringLiteral("<br>");
    if (r.hasPropagatedUncertainty())
        text += QStringLiteral("<b>Propagated uncertainty:</b> ") + number(r.propagatedUncertainty()) + QStringLiteral("<br>");
    // Outliers are taken off the first number only: 100 points with 4 outliers read "96 of 100
    // points".
    text += QStringLiteral("%1 of %2 points<br>").arg(r.noOfPoints() - r.noOfOutliers()).arg(r.noOfPoints());
    text += linkedComponentsHtml(found) + QStringLiteral("</p>");
    m_hoverText = text;
    showTip(m_plot, event, text);
}

void SummaryStatsWidget::updatePopupWidget(QMouseEvent* event)
{
    guarded("updatePopupWidget:", [this, event] { openPopupWidget(event); });
}

// Finds the selection by the same lookup as the hover, so both agree on the point under the mouse.
// Position and count are needed only for the call; with no point in reach the selection stays null
// and nothing opens.
void SummaryStatsWidget::openPopupWidget(QMouseEvent* event)
{
    if (!event || !m_data || !m_model) return;
    QSharedPointer<SelectionGroup> group;
    int position = -1;
    int count = 0;
    const QSharedPointer<Selection> selection = selectionAt(event->localPos(), &group, &position, &count);
    const QSharedPointer<TimeSeriesData> channel = m_model->selectedChannel();
    if (!channel || !group || !selection) return;
    openSignalPopup(m_data, channel, group, selection, m_plot->mapToGlobal(event->pos()));
}
