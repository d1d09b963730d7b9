/*
 * Shows the properties, the plot and the raw values of the chosen channels and deletes them on
 * request. The channel list is the shared state: update, setTimeSeries, reset and deleteChannels
 * change it and then call updateInfo, which rebuilds all three tabs from it. When the list is
 * empty, a light box covers the widget instead. Deletion goes through the undo stack, and
 * channelDeleted is announced after it.
 */
#include "widgets/databrowser/channelinfowidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "models/objectpropertiesmodel.h"
#include "models/ostrelarraytablemodel.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "records/epochtime.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "undo/deletechannelcommand.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/browserparts.h"
#include "widgets/iconbutton.h"
#include "widgets/ostreltableview.h"

#include <QDateTime>
#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QSharedPointer<TimeSeriesData> asChannel(const QSharedPointer<QObject>& object)
{
    return object.objectCast<TimeSeriesData>();
}

// Wraps a reader of channel values as a property row. An object that is not a channel gives an
// empty value instead of reaching the reader, and the setter does nothing, so an attempted edit
// cannot alter the channel.
ObjectPropertiesModel::ObjectProperty readOnly(const QString& name,
                                               std::function<QVariant(const TimeSeriesData&)> read)
{
    ObjectPropertiesModel::ObjectProperty p;
    p.name = name;
    p.getter = [read](QSharedPointer<QObject> object) -> QVariant {
        const auto channel = asChannel(object);
        return channel ? read(*channel) : QVariant();
    };
    p.setter = [](QSharedPointer<QObject>, QVariant) {};
    p.flags = ObjectPropertiesModel::ReadOnly;
    return p;
}

QDateTime dateTimeOf(double seconds)
{
    return epochtime::toDateTime(seconds);
}

} // namespace

ChannelInfoWidget::ChannelInfoWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ChannelInfoWidget"));
    resize(711, 525);
    setWindowTitle(tr("Form"));
    m_deleteButton =
        iconButton(this, QStringLiteral("deleteChannelButton"), 0xF00D, Qt::ToolButtonTextBesideIcon);
    m_deleteButton->setText(tr("Delete"));
    QVBoxLayout* layout = browserparts::detailsHead(this, {m_deleteButton});

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setAutoFillBackground(true);
    auto* infoTab = new QWidget;
    infoTab->setObjectName(QStringLiteral("infoTab"));
    auto* infoLayout = new QVBoxLayout(infoTab);
    m_propertiesView = new QTableView(infoTab);
    m_propertiesView->setObjectName(QStringLiteral("chnlPropsTableView"));
    m_propertiesView->verticalHeader()->setVisible(false);
    infoLayout->addWidget(m_propertiesView);
    m_tabWidget->addTab(infoTab, tr("Information"));

    auto* plotTab = new QWidget;
    plotTab->setObjectName(QStringLiteral("timeSeriesTab"));
    auto* plotLayout = new QVBoxLayout(plotTab);
    m_plot = new OstrelCustomPlot(plotTab, OstrelCustomPlot::Tools(63));
    m_plot->setObjectName(QStringLiteral("timeSeriesPlot"));
    m_plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    plotLayout->addWidget(m_plot);
    m_tabWidget->addTab(plotTab, tr("Time Series"));

    auto* rawTab = new QWidget;
    rawTab->setObjectName(QStringLiteral("rawDataTab"));
    auto* rawLayout = new QVBoxLayout(rawTab);
    m_rawView = new OstrelTableView(rawTab);
    m_rawView->setObjectName(QStringLiteral("tableView"));
    m_rawView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_rawView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_rawView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_rawView->horizontalHeader()->setDefaultSectionSize(180);
    rawLayout->addWidget(m_rawView);
    m_tabWidget->addTab(rawTab, tr("Raw Data"));
    m_tabWidget->setCurrentIndex(0);
    layout->addWidget(m_tabWidget);

    m_dataManager = Session().data();

    m_propertiesModel = new ObjectPropertiesModel(false, this);
    // These five rows are computed from the channel on each read through their getters, not stored
    // as properties on it.
    m_propertiesModel->addSpecialProperty(readOnly(QStringLiteral("Start time"), [](const TimeSeriesData& c) {
        return QVariant(dateTimeOf(c.timeMin()));
    }));
    m_propertiesModel->addSpecialProperty(readOnly(QStringLiteral("End time"), [](const TimeSeriesData& c) {
        return QVariant(dateTimeOf(c.timeMax()));
    }));
    m_propertiesModel->addSpecialProperty(readOnly(QStringLiteral("Number of points"), [](const TimeSeriesData& c) {
        // The count is held at zero or above before it turns unsigned; a count of -1 would
        // otherwise show as 4294967295.
        return QVariant(uint(qMax(0, c.numberOfPoints(QSharedPointer<Selection>()))));
    }));
    m_propertiesModel->addSpecialProperty(
        readOnly(QStringLiteral("Data minimum"), [](const TimeSeriesData& c) { return QVariant(c.dataMin()); }));
    m_propertiesModel->addSpecialProperty(
        readOnly(QStringLiteral("Data maximum"), [](const TimeSeriesData& c) { return QVariant(c.dataMax()); }));
    // Four of these names repeat what the special rows above already show, so leaving them out
    // avoids listing the same value twice.
    m_propertiesModel->setDynamicPropertiesToExclude({QStringLiteral("Name"), QStringLiteral("Time Maximum"),
                                                      QStringLiteral("Time Minimum"), QStringLiteral("Data Maximum"),
                                                      QStringLiteral("Data Minimum")});
    m_propertiesView->setModel(m_propertiesModel);
    m_propertiesView->setColumnWidth(0, 150);
    m_propertiesView->setColumnWidth(1, 320);
    m_propertiesView->setColumnWidth(2, 20);

    m_rawModel = new OstrelArrayTableModel(this);
    m_rawView->setModel(m_rawModel);

    m_plot->xAxis2->setVisible(true);
    m_plot->xAxis2->setTicks(false);
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setTicks(false);
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss\nyyyy-MM-dd"));
    m_plot->xAxis->setTicker(ticker);
    m_plot->setBackground(CUI().tabBackgroundColor(palette()));
    m_plot->axisRect()->setBackground(Qt::white);
    const QColor text = palette().color(QPalette::Text);
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }

    // Created after the tabs and the button, the light box lies over them. It starts out visible
    // because no channel is chosen yet.
    m_overlay = browserparts::promptLightBox(this, tr("Select a channel..."));
    m_overlay->setObjectName(QStringLiteral("lightBox"));

    connect(m_propertiesView, &QTableView::clicked, m_propertiesModel, &ObjectPropertiesModel::doActionForIndex);
    // The queued connection delays the slot until control returns to the event loop, so the model
    // has finished adding the row before it is searched and opened for editing.
    connect(m_propertiesModel, &ObjectPropertiesModel::propertyAdded, this, &ChannelInfoWidget::propertyAdded,
            Qt::QueuedConnection);
    connect(m_deleteButton, &QToolButton::clicked, this, &ChannelInfoWidget::deleteChannels);
}

ChannelInfoWidget::~ChannelInfoWidget() = default;

// Turns the selected indexes into channels by their displayed names. An index whose name yields no
// channel adds nothing, so a selection of such rows alone ends in the light box.
void ChannelInfoWidget::update(QModelIndexList modelList)
{
    if (!m_dataManager) return;
    m_channels.clear();
    for (const QModelIndex& index : modelList) {
        const QString name = index.data(Qt::DisplayRole).toString();
        // The try stands inside the loop so that one name that fails is logged and skipped while
        // the remaining ones are still shown.
        try {
            const auto channel = m_dataManager->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
            if (channel) m_channels.append(channel);
        } catch (const std::exception& e) {
            qDebug() << e.what();
        }
    }
    updateInfo();
}

void ChannelInfoWidget::updateInfo()
{
    // Everything is emptied first, since graphs and raw columns are appended below and would
    // otherwise pile up on those of the previous choice.
    m_plot->clearGraphs();
    m_rawModel->clear();
    m_propertiesModel->setObjects({});

    if (m_channels.isEmpty()) {
        m_plot->rescaleAxes();
        m_plot->replot(QCustomPlot::rpRefreshHint);
        m_overlay->show();
        // Showing alone does not change the stacking order; raising puts the light box above its
        // sibling widgets.
        m_overlay->raise();
        return;
    }

    QStringList names;
    QList<QSharedPointer<OstrelArray>> columns;
    QList<QSharedPointer<QObject>> objects;
    for (const auto& channel : m_channels) {
        QCPGraph* graph = m_plot->addGraph();
        const auto time = channel->time();
        const auto data = channel->data();
        // A channel lacking either array still gets its graph and its name, just without points.
        if (time && data) setGraphData(graph, *time, *data, true);
        // A single channel keeps the graph's default pen. Several get random colours to tell them
        // apart, drawn anew at every refresh, so a channel's colour is not stable.
        if (m_channels.size() > 1) {
            auto* random = QRandomGenerator::global();
            graph->setPen(QPen(QColor(int(random->bounded(256)), int(random->bounded(256)),
                                      int(random->bounded(256)), 255)));
        }
        graph->setName(channel->name());
        names << channel->name() + QStringLiteral(" time") << channel->name() + QStringLiteral(" data");
        // Names and arrays must stay in step, two per channel: channels A and B give "A time", "A
        // data", "B time", "B data" and their arrays in that order. A null array is appended too,
        // so later columns do not shift under the wrong heading.
        columns << time << data;
        objects << channel.staticCast<QObject>();
    }
    m_rawModel->appendArrays(names, columns);
    m_propertiesModel->setObjects(objects);
    // The property names are bold: the name column widens to show them whole.
    m_propertiesView->resizeColumnToContents(0);
    // 150 is the least width: contents needing 90 get 150, contents needing 210 keep 210.
    if (m_propertiesView->columnWidth(0) < 150) m_propertiesView->setColumnWidth(0, 150);
    m_plot->rescaleAxes();
    m_plot->replot(QCustomPlot::rpRefreshHint);
    m_overlay->hide();
}

// Takes the channels as they are, without the lookup by name that update does.
void ChannelInfoWidget::setTimeSeries(QList<QSharedPointer<TimeSeriesData>> list)
{
    m_channels = list;
    updateInfo();
}

// Dropping the list also releases this widget's shared pointers, so channels replaced in the data
// manager are not kept alive from here.
void ChannelInfoWidget::reset()
{
    m_channels.clear();
    updateInfo();
}

void ChannelInfoWidget::propertyAdded(const QString& name)
{
    // The search starts at the first row and stops at the first name beginning with the given
    // text; the value cell in column 1 of that row is then opened for typing.
    const QModelIndexList hits =
        m_propertiesModel->match(m_propertiesModel->index(0, 0), Qt::DisplayRole, name, 1,
                                 Qt::MatchStartsWith | Qt::MatchWrap);
    if (hits.isEmpty()) return;
    const QModelIndex value = m_propertiesModel->index(hits.first().row(), 1);
    m_propertiesView->setCurrentIndex(value);
    m_propertiesView->edit(value);
}

void ChannelInfoWidget::deleteChannels()
{
    if (m_channels.isEmpty()) return;
    QMessageBox box(QMessageBox::Question, tr("Are you sure?"),
                    tr("Are you sure you want to delete the selected channels?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    CommonUI::putInFront(&box);
    box.setDefaultButton(static_cast<QPushButton*>(nullptr));
    // Closing the box by any way other than Yes leaves the channels and the display untouched.
    if (box.exec() != QMessageBox::Yes) return;

    // The local copy keeps the channels alive for the commands while the widget empties itself, so
    // the tabs no longer show them when the deletion runs.
    const auto channels = m_channels;
    m_channels.clear();
    updateInfo();

    auto* command = new QUndoCommand(tr("Delete Channel"));
    // Each command attaches itself to the parent command, which owns it. Pushing the parent runs
    // all of them in order, so deleting three channels makes one entry on the stack and a single
    // undo reverts all three.
    for (const auto& channel : channels) new DeleteChannelCommand(channel, command);
    CUI().undoStack()->push(command);
    // Sent last, when the deletion has run. ChannelBrowser answers by clearing the tree's
    // selection, which can come back here as an update with an empty list.
    emit channelDeleted();
}
