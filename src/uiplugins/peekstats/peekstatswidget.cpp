#include "peekstatswidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "plotting/ostrelcustomplot.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "uitools/uitoolframe.h"
#include "widgets/channelsmenu.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

const QString kFollowKey = QStringLiteral("Peekstats/followChannel");
const QString kGeometryKey = QStringLiteral("Peekstats/geometry");

} // namespace

PeekstatsWidget::PeekstatsWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PeekstatsWidget"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    layout->addLayout(form);

    m_channelChooser = new ChannelsComboBox(this);
    m_channelChooser->setObjectName(QStringLiteral("channelChooser"));
    m_channelChooser->setExclusive(true);
    m_followButton = new QToolButton(this);
    m_followButton->setObjectName(QStringLiteral("followButton"));
    m_followButton->setIcon(CUI().icon(0xF0C1, {}));
    m_followButton->setToolTip(tr("When checked, double clicking on a data point below will also change the channel "
                                  "displayed in the time series view."));
    m_followButton->setCheckable(true);
    m_followButton->setChecked(QSettings().value(kFollowKey, true).toBool());
    auto* channelRow = new QHBoxLayout();
    channelRow->addWidget(m_channelChooser);
    channelRow->addWidget(m_followButton);
    form->addRow(tr("Channel"), channelRow);
    m_valueLabel = new QLabel(this);
    m_pointsLabel = new QLabel(this);
    m_durationLabel = new QLabel(this);
    m_commentEdit = new QLineEdit(this);
    m_valueLabel->setObjectName(QStringLiteral("valueLabel"));
    m_pointsLabel->setObjectName(QStringLiteral("pointsLabel"));
    m_durationLabel->setObjectName(QStringLiteral("durationLabel"));
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
    form->addRow(tr("Value"), m_valueLabel);
    form->addRow(tr("Points"), m_pointsLabel);
    form->addRow(tr("Duration"), m_durationLabel);
    form->addRow(tr("Comment"), m_commentEdit);

    m_statsPlot = new OstrelCustomPlot(this);
    m_statsPlot->setObjectName(QStringLiteral("statsPlot"));
    m_statsPlot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_statsPlot->setMinimumSize(220, 160);
    m_statsPlot->setBackground(QBrush(CUI().tabBackgroundColor(palette())));
    m_statsPlot->axisRect()->setBackground(QBrush(Qt::white));
    m_statsPlot->xAxis->setTickLabels(false);
    m_statsPlot->xAxis->grid()->setVisible(false);
    m_statsPlot->xAxis->setTicks(false);
    for (QCPAxis* axis : {m_statsPlot->xAxis2, m_statsPlot->yAxis2}) {
        axis->setVisible(true);
        axis->setTicks(false);
        axis->setTickLabels(false);
    }
    const QColor text = palette().color(QPalette::Text);
    for (QCPAxis* axis : {m_statsPlot->xAxis, m_statsPlot->yAxis}) {
        axis->setLabelColor(text);
        axis->setTickLabelColor(text);
    }
    layout->addWidget(m_statsPlot);

    DataManager* data = Session().data();
    connect(data, &DataManager::activeSelectionChanged, this, &PeekstatsWidget::refresh);
    connect(data, &DataManager::activeSelectionGroupChanged, this, &PeekstatsWidget::refresh);
    connect(data, &DataManager::selectionChanged, this, &PeekstatsWidget::refresh);
    connect(data, &DataManager::selectionGroupChanged, this, &PeekstatsWidget::refresh);
    connect(m_channelChooser, &ChannelsComboBox::channelsChanged, this, &PeekstatsWidget::refresh);
    // Choosing a selection redraws the plot, which deletes the plottable that was clicked: the choice
    // is made once the plot has finished handling the click.
    connect(m_statsPlot, &QCustomPlot::plottableDoubleClick, this,
            [this](QCPAbstractPlottable* plottable, int dataIndex, QMouseEvent*) {
                QPointer<QCPAbstractPlottable> clicked(plottable);
                QTimer::singleShot(0, this, [this, clicked, dataIndex]() { pointDoubleClicked(clicked.data(), dataIndex); });
            });
    connect(m_commentEdit, &QLineEdit::textEdited, this, [](const QString& text) {
        if (const auto active = Session().data()->activeSelection())
            active->setComment(text);
    });
    connect(m_followButton, &QToolButton::clicked, this, [](bool checked) { QSettings().setValue(kFollowKey, checked); });

    refresh();
    uitool::restoreGeometry(this, kGeometryKey);
}

QString PeekstatsWidget::channelName() const
{
    return m_channelChooser->channelsString().split(QLatin1Char(';')).value(0);
}

void PeekstatsWidget::refresh()
{
    DataManager* data = Session().data();
    if (!data)
        return;
    const QSharedPointer<SelectionGroup> group = data->activeSelectionGroup();
    const QSharedPointer<Selection> active = data->activeSelection();
    const QString name = channelName();
    if (name.isEmpty())
        return;
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return;
    }
    if (!channel || !group)
        return;
    ResultsManager* results = Session().results();

    if (active) {
        const Result r = results->result(active, channel);
        m_valueLabel->setText(r.tidyResultString(Result::Basic) + tr(" (2SE)"));
        m_pointsLabel->setText(tr("%1 total, %2 finite, %3 outliers")
                                   .arg(r.noOfPoints())
                                   .arg(r.numFinitePoints())
                                   .arg(r.noOfOutliers()));
        m_durationLabel->setText(QString::number(active->duration(), 'g', 3) + tr(" sec."));
        m_commentEdit->setText(active->comment());
    } else {
        m_valueLabel->setText(tr("No active selection"));
        m_pointsLabel->clear();
        m_durationLabel->clear();
    }

    m_statsPlot->clearGraphs();
    m_statsPlot->clearPlottables();
    m_statsPlot->clearItems();
    m_groupSeries = m_statsPlot->addGraph();
    m_groupSeries->setSelectable(QCP::stSingleData);
    const QList<QSharedPointer<Selection>> selections = group->selections();
    if (selections.isEmpty()) {
        m_statsPlot->replot(QCustomPlot::rpRefreshHint);
        return;
    }
    const int n = selections.size();
    QVector<double> x(n), y(n), e(n);
    double hi = -std::numeric_limits<double>::infinity();
    double lo = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const Result r = results->result(selections.at(i), channel);
        x[i] = i;
        y[i] = r.value();
        e[i] = r.uncertaintyAs2SE();
        if (y[i] + e[i] > hi)
            hi = y[i] + e[i];
        if (y[i] - e[i] < lo)
            lo = y[i] - e[i];
    }
    m_groupSeries->setProperty("Group", group->name());
    auto* bars = new QCPErrorBars(m_statsPlot->xAxis, m_statsPlot->yAxis);
    bars->setDataPlottable(m_groupSeries);
    bars->setPen(QPen(QColor(180, 180, 180)));
    bars->setData(e);
    m_groupSeries->setData(x, y, true);
    m_groupSeries->setLineStyle(QCPGraph::lsNone);
    m_groupSeries->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::red, 5));
    m_groupSeries->setPen(QPen(Qt::red));

    const QColor label = CUI().palette().color(QPalette::Active, QPalette::WindowText);
    m_statsPlot->yAxis->setRange(lo - 0.1 * (hi - lo), hi + 0.1 * (hi - lo));
    m_statsPlot->yAxis->setLabel(channel->name());
    m_statsPlot->yAxis->setLabelColor(label);
    m_statsPlot->yAxis->setTickLabelColor(label);
    m_statsPlot->xAxis->setRange(-1, n);

    if (active) {
        const Result r = results->result(active, channel);
        QCPGraph* marker = m_statsPlot->addGraph();
        marker->setData(QVector<double>{double(selections.indexOf(active))}, QVector<double>{r.value()}, true);
        marker->setLineStyle(QCPGraph::lsNone);
        marker->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, Qt::blue, 8));
        marker->setPen(QPen(Qt::blue));
    }
    m_statsPlot->replot(QCustomPlot::rpRefreshHint);
}

void PeekstatsWidget::pointDoubleClicked(QCPAbstractPlottable* plottable, int dataIndex)
{
    // The group's points and their error bars (drawn over them, so often what is hit) index the group;
    // the marker's only point has index 0, which is no position in the group.
    if (auto* bars = qobject_cast<QCPErrorBars*>(plottable))
        plottable = bars->dataPlottable();
    if (!plottable || plottable != m_groupSeries)
        return;
    DataManager* data = Session().data();
    const QSharedPointer<SelectionGroup> group = data->activeSelectionGroup();
    if (!group || dataIndex < 0 || dataIndex >= group->count())
        return;
    const QSharedPointer<Selection> selection = group->selection(dataIndex);
    if (!selection)
        return;
    data->setActiveSelection(selection);
    emit data->requestTimeRange(selection->startDateTime().addSecs(-15), selection->endDateTime().addSecs(15), selection);
    if (m_followButton->isChecked()) {
        const QString name = channelName();
        if (!name.isEmpty())
            emit data->requestTimeSeriesChannel(name);
    }
}

void PeekstatsWidget::closeEvent(QCloseEvent* event)
{
    uitool::storeGeometry(this, kGeometryKey);
    QWidget::closeEvent(event);
}
