#include "widgets/results/resultsxyplotwidget.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/errorellipse.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"
#include "widgets/results/resultsplotting.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

using namespace resultsplotting;

namespace {

const QStringList plotItems{QStringLiteral("Error bars"), QStringLiteral("Error ellipses"), QStringLiteral("Raw data"),
                            QStringLiteral("Raw data + error bars"), QStringLiteral("Raw data + error ellipses")};
const QStringList showItems{QStringLiteral("Individuals"), QStringLiteral("Groups"), QStringLiteral("Individuals and groups")};

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Pearson's coefficient of two equally long series, every pair taken.
double pearson(const QVector<double>& x, const QVector<double>& y)
{
    const int n = std::min(x.size(), y.size());
    if (n == 0) return notANumber;
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

QCPErrorBars* addBars(QCustomPlot* plot, QCPGraph* on, QCPErrorBars::ErrorType type, double value, const QPen& pen)
{
    auto* bars = new QCPErrorBars(plot->xAxis, plot->yAxis);
    bars->setDataPlottable(on);
    bars->setErrorType(type);
    bars->setData(QVector<double>{value});
    bars->setPen(pen);
    return bars;
}

QVariant selectionVariant(const QSharedPointer<Selection>& s) { return QVariant::fromValue(s); }

} // namespace

ResultsXYPlotWidget::ResultsXYPlotWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResultsXYPlotWidget"));
    m_data = Session().data();

    const TabFrame frame =
        buildTabFrame(this, QStringLiteral("groupsBox"), QStringLiteral("groupsXYPlotTable"), QStringLiteral("optionsBox"));
    m_splitter = frame.splitter;
    m_groupsBox = frame.groupsBox;
    m_table = frame.table;
    m_optionsBox = frame.optionsBox;
    QSizePolicy groupsPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    groupsPolicy.setVerticalStretch(1);
    m_groupsBox->setSizePolicy(groupsPolicy);
    for (QLabel*& l : m_labels) l = new QLabel(m_optionsBox);
    m_xBox = new ChannelsComboBox(m_optionsBox);
    m_xBox->setObjectName(QStringLiteral("xChannelComboBox"));
    m_yBox = new ChannelsComboBox(m_optionsBox);
    m_yBox->setObjectName(QStringLiteral("yChannelComboBox"));
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(m_optionsBox);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    m_outlierBox = combo("xyOutlierRejectComboBox");
    m_averageBox = combo("xyAverageTypeComboBox");
    m_uncertBox = combo("xyUncertTypeComboBox");
    m_plotAsBox = combo("xyPlotAsComboBox");
    m_showBox = combo("xyShowComboBox");
    QWidget* fields[] = {m_xBox, m_yBox, m_outlierBox, m_averageBox, m_uncertBox, m_plotAsBox, m_showBox};
    for (int i = 0; i < 7; ++i) frame.form->addRow(m_labels[i], fields[i]);
    m_randomColors = new QPushButton(m_optionsBox);
    m_randomColors->setObjectName(QStringLiteral("randomColorsXYButton"));
    frame.options->addWidget(m_randomColors);
    frame.options->addStretch(1);

    m_plot = addLowerPlot(m_splitter, QStringLiteral("xyPlot"));
    retranslate();

    if (m_data) connect(m_data, &DataManager::dataChanged, this, &ResultsXYPlotWidget::updateAvailableChannels);

    silenceWhileDataGoes(this, m_data, &m_model, &SelectionGroupXYTableModel::refresh);
    m_model = new SelectionGroupXYTableModel(m_data, this);
    setUpGroupsTable(m_table, m_model, 10);
    keepTickedGroups(m_model, "Results/XYGroups");

    connect(m_xBox, &QComboBox::textActivated, m_model, &SelectionGroupXYTableModel::setXTimeSeries);
    connect(m_xBox, &QComboBox::textActivated, this, &ResultsXYPlotWidget::updateXYPlot);
    connect(m_yBox, &QComboBox::textActivated, m_model, &SelectionGroupXYTableModel::setYTimeSeries);
    connect(m_yBox, &QComboBox::textActivated, this, &ResultsXYPlotWidget::updateXYPlot);
    connect(m_model, &SelectionGroupXYTableModel::selectedGroupsChanged, this, &ResultsXYPlotWidget::updateXYPlot);
    connect(m_model, &SelectionGroupXYTableModel::timeSeriesChanged, this, &ResultsXYPlotWidget::updateXYPlot);
    connect(m_model, &SelectionGroupXYTableModel::timeSeriesChanged, this, &ResultsXYPlotWidget::updateChannelComboBoxes);
    if (ResultsManager* results = Session().results()) {
        connect(results, &ResultsManager::updateFinished, this, &ResultsXYPlotWidget::updateXYPlot);
        connect(results, &ResultsManager::updateFinished, m_model, &SelectionGroupXYTableModel::refresh);
    }
    if (m_data) {
        connect(m_data, &DataManager::selectionGroupsChanged, m_model, &SelectionGroupXYTableModel::refresh);
        connect(m_data, &DataManager::selectionGroupsChanged, this, &ResultsXYPlotWidget::updateXYPlot);
    }
    connect(m_randomColors, &QPushButton::clicked, m_model, &SelectionGroupXYTableModel::randomizeColors);

    fillStatsBoxes(m_outlierBox, m_averageBox, m_uncertBox);
    m_plotAsBox->addItems(plotItems);
    m_showBox->addItems(showItems);
    // The box shows the mode the widget starts in.
    m_showBox->setCurrentIndex(m_showMode);
    for (QComboBox* box : {m_outlierBox, m_averageBox, m_uncertBox, m_plotAsBox, m_showBox})
        connect(box, &QComboBox::textActivated, this, &ResultsXYPlotWidget::changeXYStatsOptions);
    connect(m_model, &SelectionGroupXYTableModel::statsChanged, this, &ResultsXYPlotWidget::updateXYPlot);

    applyPlotStyle();
    m_plot->setTools(OstrelCustomPlot::Tools(OstrelCustomPlot::XDrag | OstrelCustomPlot::YDrag | OstrelCustomPlot::XZoom
                                             | OstrelCustomPlot::YZoom | OstrelCustomPlot::ZoomRect));
    updateAvailableChannels();
    connect(m_plot, &QCustomPlot::mouseMove, this, &ResultsXYPlotWidget::updateHoverInfo);
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, &ResultsXYPlotWidget::updatePopupWidget);
    connect(m_plot, &OstrelCustomPlot::closestGraph, this, [this](int i) { m_closestGraph = i; });
    connect(m_plot, &OstrelCustomPlot::closestPlottable, this, [this](int i) { m_closestPlottable = i; });
}

void ResultsXYPlotWidget::retranslate()
{
    m_groupsBox->setTitle(tr("Selection Groups"));
    m_optionsBox->setTitle(tr("Options"));
    const QString texts[] = {tr("X Channel"), tr("Y Channel"), tr("Outlier Rejection"), tr("Average Type"),
                             tr("Uncertainty Type"), tr("Plot As"), tr("Show")};
    for (int i = 0; i < 7; ++i) m_labels[i]->setText(texts[i]);
    m_randomColors->setText(tr("Assign random colours"));
}

void ResultsXYPlotWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_groupsBox) retranslate();
    QWidget::changeEvent(event);
}

void ResultsXYPlotWidget::showEvent(QShowEvent* event)
{
    updateXYPlot();
    QWidget::showEvent(event);
}

void ResultsXYPlotWidget::applyPlotStyle()
{
    matchPageBackground(m_splitter, m_plot);
    m_plot->axisRect()->setBackground(Qt::white);
    inkAxes({m_plot->yAxis, m_plot->xAxis});
}

void ResultsXYPlotWidget::clearPlot()
{
    m_plot->clearGraphs();
    m_plot->clearItems();
    // Error bars and ellipse curves are plottables too: none may stay behind from the last drawing.
    m_plot->clearPlottables();
    m_plot->replot();
}

void ResultsXYPlotWidget::updateAvailableChannels()
{
    const QStringList names = m_data ? m_data->channelList(TimeSeriesData::AllTimeSeriesTypes, QString()) : QStringList();
    if (names.size() < 2) {
        m_xBox->clear();
        m_yBox->clear();
        return;
    }
    const QString x = m_xBox->currentText();
    const QString y = m_yBox->currentText();
    m_xBox->clear();
    m_yBox->clear();
    m_xBox->addItems(names);
    m_yBox->addItems(names);
    const int xi = m_xBox->findText(x, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_xBox->setCurrentIndex(xi >= 0 ? xi : 0);
    showOnBox(m_xBox, m_xBox->currentText());
    m_model->setXTimeSeries(m_xBox->currentText());
    const int yi = m_yBox->findText(y, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_yBox->setCurrentIndex(yi >= 0 ? yi : 1);
    showOnBox(m_yBox, m_yBox->currentText());
    m_model->setYTimeSeries(m_yBox->currentText());
}

void ResultsXYPlotWidget::updateChannelComboBoxes()
{
    if (const auto x = m_model->selectedXChannel()) showOnBox(m_xBox, x->name());
    if (const auto y = m_model->selectedYChannel()) showOnBox(m_yBox, y->name());
}

void ResultsXYPlotWidget::changeXYStatsOptions(QString text)
{
    if (!applyStatsChoice(m_model, text)) {
        if (int p = plotItems.indexOf(text); p >= 0)
            m_plotMode = p;
        else if (int s = showItems.indexOf(text); s >= 0)
            m_showMode = s;
    }
    showChoice({m_outlierBox, m_averageBox, m_uncertBox, m_plotAsBox, m_showBox}, text);
    updateXYPlot();
}

double ResultsXYPlotWidget::errorCorrelation(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& x,
                                             const QSharedPointer<TimeSeriesData>& y)
{
    if (!s || !x || !y) return notANumber;
    QSharedPointer<OstrelArray> xs, ys;
    try {
        xs = x->extractData(s);
        ys = y->extractData(s);
    } catch (const std::exception&) {
        return notANumber;
    }
    QVector<double> kx, ky;
    if (xs && ys) {
        const arma::uword n = std::min(xs->n_elem, ys->n_elem);
        for (arma::uword i = 0; i < n; ++i) {
            if (std::isfinite((*xs)[i]) && std::isfinite((*ys)[i])) {
                kx << (*xs)[i];
                ky << (*ys)[i];
            }
        }
    }
    if (kx.isEmpty()) {
        qCDebug(lcResultsPlots) << "No finite data for error correlation?";
        return notANumber;
    }
    return pearson(kx, ky);
}

void ResultsXYPlotWidget::updateXYPlot()
{
    guarded("updateXYPlot:", [this] { drawXYPlot(); });
}

void ResultsXYPlotWidget::drawXYPlot()
{
    if (!isVisible()) return;
    if (!m_data || m_data->timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes) == 0) {
        clearPlot();
        return;
    }
    const QList<QSharedPointer<SelectionGroup>> groups = m_model->selectedGroups();
    const QSharedPointer<TimeSeriesData> xChannel = channelNamed(m_data, m_xBox->currentText());
    const QSharedPointer<TimeSeriesData> yChannel = xChannel ? channelNamed(m_data, m_yBox->currentText()) : nullptr;
    if (!xChannel || !yChannel) {
        const QString missing = !xChannel ? m_xBox->currentText() : m_yBox->currentText();
        OvLog().debug(tr("UpdateXYPlot() was asked to plot %1, but the datamanager says that it doesn't exist.").arg(missing),
                      QDateTime::currentDateTime());
        clearPlot();
        return;
    }
    ResultsManager* results = Session().results();
    m_plot->clearGraphs();
    m_plot->clearItems();
    m_plot->clearPlottables();

    const bool xExcess = xChannel->properties().contains(QStringLiteral("Excess error %1s"));
    const bool yExcess = yChannel->properties().contains(QStringLiteral("Excess error %1s"));
    const bool raw = m_plotMode >= 2;
    const bool bars = m_plotMode == 0 || m_plotMode == 3;
    const bool ellipses = m_plotMode == 1 || m_plotMode == 4;
    const bool individuals = m_showMode == 0 || m_showMode == 2;
    const bool groupAverages = m_showMode == 1 || m_showMode == 2;
    const QPen greyPen(QColor(180, 180, 180));

    for (const QSharedPointer<SelectionGroup>& group : groups) {
        if (!group || !results) continue;
        const QColor color = m_model->groupColor(group);
        const QList<QSharedPointer<Selection>> selections = group->selections();
        struct Figures {
            double x, xse, xprop, y, yse, yprop, rho;
        };
        QVector<Figures> figures;
        QVector<double> xValues, yValues;
        for (const QSharedPointer<Selection>& s : selections) {
            const Result rx = results->result(s, xChannel);
            const Result ry = results->result(s, yChannel);
            figures.append({rx.value(), rx.uncertaintyAs2SE(), rx.propagatedUncertainty(), ry.value(), ry.uncertaintyAs2SE(),
                            ry.propagatedUncertainty(), errorCorrelation(s, xChannel, yChannel)});
            xValues << rx.value();
            yValues << ry.value();
        }

        if (raw) {
            for (const QSharedPointer<Selection>& s : selections) {
                QSharedPointer<OstrelArray> xs, ys;
                try {
                    xs = xChannel->extractData(s);
                    ys = yChannel->extractData(s);
                } catch (const std::exception&) {
                    continue;
                }
                if (!xs || !ys) continue;
                // Only pairs that can be drawn: an infinite sample would leave the axes no range.
                const arma::uword n = std::min(xs->n_elem, ys->n_elem);
                QVector<double> kx, ky;
                kx.reserve(int(n));
                ky.reserve(int(n));
                for (arma::uword i = 0; i < n; ++i) {
                    if (!std::isfinite((*xs)[i]) || !std::isfinite((*ys)[i])) continue;
                    kx << (*xs)[i];
                    ky << (*ys)[i];
                }
                QCPGraph* g = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
                g->setLineStyle(QCPGraph::lsNone);
                g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, color, 4));
                g->setData(kx, ky);
                g->setProperty("AssociatedSelection", selectionVariant(s));
            }
        }

        if (individuals) {
            for (int i = 0; i < selections.size(); ++i) {
                const Figures& f = figures.at(i);
                if (bars) {
                    QCPGraph* g = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
                    g->setLineStyle(QCPGraph::lsNone);
                    g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, color, 8));
                    g->setData(QVector<double>{f.x}, QVector<double>{f.y});
                    g->setProperty("AssociatedSelection", selectionVariant(selections.at(i)));
                    addBars(m_plot, g, QCPErrorBars::etKeyError, f.xse, greyPen);
                    if (xExcess) addBars(m_plot, g, QCPErrorBars::etKeyError, f.xprop, greyPen);
                    addBars(m_plot, g, QCPErrorBars::etValueError, f.yse, greyPen);
                    if (yExcess) addBars(m_plot, g, QCPErrorBars::etValueError, f.yprop, greyPen);
                } else if (ellipses) {
                    QColor fill = color;
                    fill.setAlpha(75);
                    // Above the groups' averages, each over a marker of a least size: an ellipse far
                    // smaller than the range stays in sight, and hovering its marker names it too.
                    QCPLayer* layer = analysesLayer(m_plot);
                    QCPGraph* marker = markAnalyses(m_plot, {f.x}, {f.y}, color, layer);
                    marker->setProperty("AssociatedSelection", selectionVariant(selections.at(i)));
                    // The bars are two standard errors; the ellipse takes one.
                    QCPCurve* curve = drawErrorEllipse(m_plot, f.x, f.xse / 2.0, f.y, f.yse / 2.0, f.rho, QBrush(fill),
                                                       QPen(color), layer, nullptr, nullptr, 0.95);
                    if (curve) curve->setProperty("AssociatedSelection", selectionVariant(selections.at(i)));
                }
            }
        }

        if (groupAverages) {
            const ResultsManager::UncertaintyType uncertainty = absoluteForm(m_model->getUncertType());
            GroupStatsStruct xs, ys;
            {
                // Both statistics of one group under one hold of the statistics lock.
                std::lock_guard<std::mutex> lock(Session().statsMutex());
                xs = results->groupStats(group, xChannel, m_model->getOutlierType(), m_model->getAverageType(), uncertainty, true);
                ys = results->groupStats(group, yChannel, m_model->getOutlierType(), m_model->getAverageType(), uncertainty, true);
            }
            if (bars) {
                QCPGraph* g = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
                g->setLineStyle(QCPGraph::lsNone);
                g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, color, 10));
                g->setData(QVector<double>{xs.mean}, QVector<double>{ys.mean});
                const QPen pen(QBrush(color), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
                addBars(m_plot, g, QCPErrorBars::etKeyError, xs.uncertainty, pen);
                addBars(m_plot, g, QCPErrorBars::etValueError, ys.uncertainty, pen);
            } else if (ellipses) {
                // The group uncertainty is a two-sigma figure, as the selections' 2SE are: halved.
                markAnalyses(m_plot, {xs.mean}, {ys.mean}, color);
                drawErrorEllipse(m_plot, xs.mean, xs.uncertainty / 2.0, ys.mean, ys.uncertainty / 2.0,
                                 pearson(xValues, yValues), QBrush(color), QPen(color), nullptr, nullptr, nullptr, 0.95);
            }
        }
    }

    m_plot->rescaleAxes();
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis}) axis->scaleRange(1.1, axis->range().center());
    m_plot->xAxis->setLabel(xChannel->name());
    m_plot->yAxis->setLabel(yChannel->name());
    frameWithBareAxes(m_plot->axisRect());
    applyPlotStyle();
    m_plot->replot();
}

QSharedPointer<Selection> ResultsXYPlotWidget::selectionUnderMouse() const
{
    QSharedPointer<Selection> s;
    if (m_closestGraph >= 0 && m_closestGraph < m_plot->graphCount())
        s = m_plot->graph(m_closestGraph)->property("AssociatedSelection").value<QSharedPointer<Selection>>();
    if (!s && m_closestPlottable >= 0 && m_closestPlottable < m_plot->plottableCount())
        s = m_plot->plottable(m_closestPlottable)->property("AssociatedSelection").value<QSharedPointer<Selection>>();
    return s;
}

void ResultsXYPlotWidget::updateHoverInfo(QMouseEvent* event)
{
    guarded("updateHoverInfo:", [this, event] { showHoverInfo(event); });
}

void ResultsXYPlotWidget::showHoverInfo(QMouseEvent* event)
{
    if (!event) return;
    const QSharedPointer<Selection> s = selectionUnderMouse();
    if (!s) return;
    m_hovered = s;
    // The boxes may name a channel that has gone since the drawing: then nothing is shown.
    const QSharedPointer<TimeSeriesData> x = channelNamed(m_data, m_xBox->currentText());
    const QSharedPointer<TimeSeriesData> y = channelNamed(m_data, m_yBox->currentText());
    ResultsManager* results = Session().results();
    if (!x || !y || !results) return;
    const Result rx = results->result(s, x);
    const Result ry = results->result(s, y);
    const QSharedPointer<SelectionGroup> group = s->group();
    const int number = group ? group->selections().indexOf(s) + 1 : 0;
    const int total = group ? group->selections().size() : 0;
    QString text = selectionHeadHtml(s, number, total);
    text += QStringLiteral("<b>Mean:</b> (%1, %2)<br>").arg(resultsplotting::number(rx.value()), resultsplotting::number(ry.value()));
    text += QStringLiteral("<b>Uncertainty:</b> (%1, %2) <br>")
                .arg(resultsplotting::number(rx.uncertaintyAs2SE()), resultsplotting::number(ry.uncertaintyAs2SE()));
    if (rx.hasPropagatedUncertainty() && ry.hasPropagatedUncertainty())
        text += QStringLiteral("<b>Propagated uncertainty:</b> (%1, %2)<br>")
                    .arg(resultsplotting::number(rx.propagatedUncertainty()), resultsplotting::number(ry.propagatedUncertainty()));
    text += QStringLiteral("(%1, %2) of (%3, %4) points<br>")
                .arg(rx.noOfPoints() - rx.noOfOutliers())
                .arg(ry.noOfPoints() - ry.noOfOutliers())
                .arg(rx.noOfPoints())
                .arg(ry.noOfPoints());
    text += linkedComponentsHtml(s) + QStringLiteral("</p>");
    m_hoverText = text;
    showTip(m_plot, event, text);
}

void ResultsXYPlotWidget::updatePopupWidget(QMouseEvent* event)
{
    guarded("updatePopupWidget:", [this, event] { openPopupWidget(event); });
}

void ResultsXYPlotWidget::openPopupWidget(QMouseEvent* event)
{
    if (!event) return;
    qCDebug(lcResultsPlots) << "updatePopupWidget" << event->pos();
    const QPoint global = m_plot->mapToGlobal(event->pos());
    const QSharedPointer<TimeSeriesData> x = channelNamed(m_data, m_xBox->currentText());
    const QSharedPointer<TimeSeriesData> y = channelNamed(m_data, m_yBox->currentText());
    const QSharedPointer<Selection> s = selectionUnderMouse();
    if (!s) return;
    m_hovered = s;
    const QSharedPointer<SelectionGroup> group = s->group();
    if (!x || !y || !group) return;
    openSignalPopup(m_data, QList<QSharedPointer<TimeSeriesData>>{x, y}, group, s, global);
}
