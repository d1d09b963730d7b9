// Drawing of the time-series view: channel graphs on their own value axes, the label layer, the
// overview strip, selection boxes, splines and link lines, and the view state with its presets.

#include "timeseries/timeserieswidget.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "datamanager/ostrelimportedfile.h"
#include "delegates/itemdelegates.h"
#include "log/log.h"
#include "models/channellistmodel.h"
#include "plotting/ostrelcustomplot.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "timeseries/channelgraph.h"
#include "widgets/overlaybutton.h"

#include <cmath>
#include <limits>
#include <QAbstractButton>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QSettings>
#include <QToolButton>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Draws the main time-series plot and its overview strip from the data manager's channels,
// selections and imported files, and saves and restores how they look. Each plotted channel has a
// ChannelConfig with a hidden value axis of its own; the two visible axes only mirror one such
// axis each. Drawing works layer by layer: a replot method empties its layer with clearLayer and
// builds the items anew, so pointers to earlier items do not survive a redraw. replotChannels has
// to run before replotSelections and replotLinks, because it creates the axes they draw on. View
// states and presets refer to channels by name and are resolved again through findChannel, which
// gives null for an unknown name.
QIcon timeSeriesWeightIcon(int weight, const QVariantMap& options);
QIcon timeSeriesStyleIcon(Qt::PenStyle style);

// One channel's points as the plotting library holds them, made once and shared by its graphs,
// with the min/max summary the redraws read. Rebuilt when the channel's arrays are replaced.
struct TimeSeriesWidget::PlotData
{
    // Weak references let plotData tell a replaced array from the one the points were built from,
    // without keeping the old array in memory. resetChannelReferences drops an entry once its time
    // array is gone.
    QWeakPointer<OstrelArray> time;
    QWeakPointer<OstrelArray> data;
    // Starts at -1 and is compared along with the arrays, so a channel whose length changed is
    // rebuilt even when it still holds the same array objects.
    int length = -1;
    QSharedPointer<QCPGraphDataContainer> container;
    QSharedPointer<const MinMaxSummary> summary;
};

namespace {

// One pool for the whole process, filled on the first call. nextChannelColor takes entries out and
// does not put them back, so two widgets open at once are not handed the same entry.
QList<QColor>& channelColorPool()
{
    static QList<QColor> pool = defaultColors();
    return pool;
}

// True only for a finite, non-empty, ascending pair. NaN, infinities, equal bounds and reversed
// bounds all fail, so callers use it as the gate before they pass numbers from data or saved
// settings to an axis.
bool validRange(double lower, double upper)
{
    return std::isfinite(lower) && std::isfinite(upper) && lower < upper;
}

} // namespace

// Takes the next default colour, and once the pool is empty makes up a random one. Saturation and
// lightness then stay within 50 to 199 of 255, which keeps the line away from white, black and
// grey; the hue runs from 0 to 358.
QColor TimeSeriesWidget::nextChannelColor()
{
    QList<QColor>& pool = channelColorPool();
    if (!pool.isEmpty()) return pool.takeFirst();
    const int l = 50 + std::rand() % 150;
    const int s = 50 + std::rand() % 150;
    const int h = std::rand() % 359;
    return QColor::fromHsl(h, s, l, 255);
}

void TimeSeriesWidget::ensureColor(ChannelConfig& c)
{
    if (!c.color.isValid()) c.color = nextChannelColor();
}

// Turns the exception for an unknown name into a null pointer, so callers have to test the result.
// The restore, rebind and drop code relies on this to recognise channels that no longer exist.
QSharedPointer<TimeSeriesData> TimeSeriesWidget::findChannel(const QString& name) const
{
    try {
        return m_dataManager->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return {};
    }
}

// Null when the channel has no entry in m_graphs, for example because it is hidden.
ChannelGraph* TimeSeriesWidget::graphOf(QSharedPointer<TimeSeriesData> channel) const
{
    return m_graphs.value(channel).data();
}

// Returns the cached points while the channel still has the same time array, data array and
// length; otherwise it builds new ones and replaces the cache entry. The comparison is by array
// identity, not by value, so numbers overwritten in place in the same arrays do not cause a
// rebuild. A channel without arrays gets an empty container, never a null one.
QSharedPointer<TimeSeriesWidget::PlotData> TimeSeriesWidget::plotData(const QSharedPointer<TimeSeriesData>& channel)
{
    const auto time = channel->time();
    const auto data = channel->data();
    QSharedPointer<PlotData>& cached = m_plotData[channel.data()];
    if (cached && cached->time == time && cached->data == data && cached->length == channel->length()) return cached;
    auto fresh = QSharedPointer<PlotData>::create();
    fresh->time = time;
    fresh->data = data;
    fresh->length = channel->length();
    fresh->container = QSharedPointer<QCPGraphDataContainer>::create();
    if (time && data) {
        // The shorter array sets the number of points, so neither is read past its end: 1000 times
        // with 998 values give 998 points.
        const int n = int(qMin(time->n_elem, data->n_elem));
        QVector<QCPGraphData> points(n);
        const double* t = time->memptr();
        const double* v = data->memptr();
        for (int i = 0; i < n; ++i) points[i] = QCPGraphData(t[i], v[i]);
        // The true tells the container that the times already ascend, so it does not sort them.
        // The summary below is computed from the container and must come after this call.
        fresh->container->set(points, true);
    }
    fresh->summary = QSharedPointer<const MinMaxSummary>::create(*fresh->container);
    cached = fresh;
    return cached;
}

void TimeSeriesWidget::applyScale(QCPAxis* axis, bool logScale)
{
    OstrelCustomPlot::setLogScale(axis, logScale, QStringLiteral("g"));
}

// Rebuilds the graph of each visible channel. The graphs are thrown away each time, but the
// channel's axis is kept in its config, so zooming survives a redraw. The plot owns the graphs;
// m_graphs only refers to them and is cleared together with the layer.
void TimeSeriesWidget::replotChannels()
{
    clearLayer(QStringLiteral("channels"));
    m_graphs.clear();
    m_mainPlot->setCurrentLayer(QStringLiteral("channels"));
    for (auto it = m_channelConfigs.begin(); it != m_channelConfigs.end(); ++it) {
        ChannelConfig& c = it.value();
        const QSharedPointer<TimeSeriesData>& channel = it.key();
        if (!c.visible || !channel) continue;
        const int side = c.axisType == QCPAxis::atRight ? QCPAxis::atRight : QCPAxis::atLeft;
        // An axis cannot change its side after construction, so moving a channel from left to
        // right means a new axis. That axis starts at the data range again, and any earlier zoom
        // of the channel is lost.
        if (!c.axis || c.axis->axisType() != side) {
            delete c.axis;
            // Never added to the axis rectangle's list: it only maps the channel's values.
            c.axis = new QCPAxis(m_mainPlot->axisRect(), QCPAxis::AxisType(side));
            c.axis->setVisible(false);
            const double lo = channel->dataMin();
            const double hi = channel->dataMax();
            // A constant channel has no usable range of its own, so it gets one unit around its
            // value: a minimum and maximum of 5 give 4.5 to 5.5. If the minimum is not finite
            // either, the axis keeps the library's initial range.
            if (validRange(lo, hi)) c.axis->setRange(lo, hi);
            else if (std::isfinite(lo)) c.axis->setRange(lo - 0.5, lo + 0.5);
        }
        QCPAxis* valueAxis = c.axis;
        // With a unified value axis the graph is drawn against the left channel's axis, while
        // c.axis still exists and keeps its own range and scale. The channel falls back to its own
        // axis when the left channel has no config or no axis yet.
        if (m_unifiedY && m_leftAxisChannel) {
            const auto left = m_channelConfigs.constFind(m_leftAxisChannel);
            if (left != m_channelConfigs.constEnd() && left->axis) valueAxis = left->axis;
        }
        auto* graph = new ChannelGraph(m_mainPlot->xAxis, valueAxis);
        graph->setLayer(QStringLiteral("channels"));
        graph->setPen(QPen(QBrush(c.color), c.weight, c.penStyle(), Qt::SquareCap, Qt::BevelJoin));
        const auto data = plotData(channel);
        graph->setChannelData(data->container, data->summary);
        graph->setName(channel->name());
        graph->addToLegend();
        m_graphs.insert(channel, graph);
        applyScale(c.axis, c.logScale);
    }
    updateLabels();
    // The time axis is fitted to the data only while its upper end is below 10, as with the
    // library's initial range of 0 to 5. A view that reaches further is left as it is, so
    // redrawing does not undo a zoom.
    if (m_mainPlot->xAxis->range().upper < 10.0) {
        bool found = false;
        QCPRange all;
        for (const auto& g : m_graphs) {
            if (!g) continue;
            bool ok = false;
            const QCPRange r = g->getKeyRange(ok);
            if (!ok) continue;
            // The first range is copied rather than expanded: a default QCPRange is 0 to 0, and
            // expanding it would pull time 0 into the view. Keys from 500 to 900 would otherwise
            // give 0 to 900.
            if (!found) all = r;
            else all.expand(r);
            found = true;
        }
        if (found && validRange(all.lower, all.upper)) m_mainPlot->xAxis->setRange(all);
        m_mainPlot->xAxis->setTicks(true);
    }
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Cuts the connection that feeds a visible axis. Only the axis argument matters: yAxis selects the
// left link, and any other axis the right one. Calling it with no link in place does nothing
// harmful, since the handle is tested first and reset afterwards.
void TimeSeriesWidget::unmirror(const QSharedPointer<TimeSeriesData>&, QCPAxis* shown)
{
    QMetaObject::Connection& link = shown == m_mainPlot->yAxis ? m_leftMirror : m_rightMirror;
    if (link) disconnect(link);
    link = QMetaObject::Connection();
}

// Makes a visible axis show the range, name and scale of a channel's hidden axis, and keeps its
// range following that axis. Nothing happens if the channel has no config, has no axis yet or is
// hidden, so the caller should have blanked the visible axis beforehand.
void TimeSeriesWidget::mirrorChannel(const QSharedPointer<TimeSeriesData>& channel, QCPAxis* shown)
{
    const auto it = m_channelConfigs.constFind(channel);
    if (it == m_channelConfigs.constEnd() || !it->axis || !it->visible) return;
    QCPAxis* own = it->axis;
    shown->setRange(own->range());
    shown->setLabel(channel->name());
    shown->setVisible(true);
    shown->setTicks(true);
    shown->setTickLabels(true);
    applyScale(shown, it->logScale);
    // The plot's tools act on the hidden axes of the selected channels, not on the mirrored axis.
    // A change they make reaches the visible axis through the connection made below.
    QList<QCPAxis*> toolAxes;
    for (const auto& selected : m_selectedChannels) {
        const auto c = m_channelConfigs.constFind(selected);
        if (c != m_channelConfigs.constEnd() && c->axis) toolAxes.append(c->axis);
    }
    m_mainPlot->setYAxesForTools(toolAxes);
    // The old link has to go before the new one is stored. Otherwise its handle would be
    // overwritten, and the visible axis would follow two channels at once.
    unmirror(channel, shown);
    QMetaObject::Connection& link = shown == m_mainPlot->yAxis ? m_leftMirror : m_rightMirror;
    link = connect(own, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), shown,
                   [shown](const QCPRange& r) { shown->setRange(r); });
}

void TimeSeriesWidget::updateLabels()
{
    // Both sides are blanked and unlinked first, because the step below may find no channel for a
    // side, and that side must then not keep the name and ticks of the previous one.
    for (QCPAxis* shown : {m_mainPlot->yAxis, m_mainPlot->yAxis2}) {
        shown->setLabel(QString());
        shown->setTicks(false);
        shown->setTickLabels(false);
    }
    unmirror({}, m_mainPlot->yAxis);
    unmirror({}, m_mainPlot->yAxis2);
    // Prefers the chosen axis channel while it is visible. Otherwise it takes the first visible
    // channel of that side in map order, and if there is none the side stays blank.
    auto side = [this](const QSharedPointer<TimeSeriesData>& axisChannel, int type, QCPAxis* shown) {
        const auto it = axisChannel ? m_channelConfigs.constFind(axisChannel) : m_channelConfigs.constEnd();
        if (it != m_channelConfigs.constEnd() && it->visible) {
            mirrorChannel(axisChannel, shown);
            return;
        }
        for (auto c = m_channelConfigs.constBegin(); c != m_channelConfigs.constEnd(); ++c)
            if (c->axisType == type && c->visible) {
                mirrorChannel(c.key(), shown);
                return;
            }
    };
    side(m_leftAxisChannel, QCPAxis::atLeft, m_mainPlot->yAxis);
    side(m_rightAxisChannel, QCPAxis::atRight, m_mainPlot->yAxis2);
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

void TimeSeriesWidget::replotLabels()
{
    clearLayer(QStringLiteral("labels"));
    m_mainPlot->setCurrentLayer(QStringLiteral("labels"));
    // Made once and reused. The labels stand at 0 on this separate hidden axis, so zooming a
    // channel's value axis does not move them, while their time follows the main time axis.
    if (!m_labelAxis) {
        m_labelAxis = new QCPAxis(m_mainPlot->axisRect(), QCPAxis::atLeft);
        m_labelAxis->setVisible(false);
    }
    auto addLabel = [this](double time, const QString& text) {
        auto* label = new QCPItemText(m_mainPlot);
        label->setLayer(QStringLiteral("labels"));
        label->setRotation(-90);
        label->position->setAxes(m_mainPlot->xAxis, m_labelAxis);
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(time, 0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(text);
    };
    if (m_showFileLabels) {
        // The list is copied under its lock and the lock released before any label is made, so it
        // is not held during the drawing work. The two sample lists below follow the same pattern.
        m_dataManager->lockImportedFilesList();
        const auto files = m_dataManager->importedFilesList();
        m_dataManager->unlockImportedFilesList();
        for (const auto& f : files)
            if (f) addLabel(f->startTimestamp(), QFileInfo(f->fileName()).fileName());
    }
    if (m_showLogSampleLabels) {
        m_dataManager->lockImportedLaserLogsList();
        const auto samples = m_dataManager->laserLogSamples();
        m_dataManager->unlockImportedLaserLogsList();
        for (const auto& s : samples)
            if (s) addLabel(s->startTimestamp(), s->sampleName());
    }
    if (m_showFileSampleLabels) {
        m_dataManager->lockImportedSamplesList();
        const auto samples = m_dataManager->samplesMetaDataList();
        m_dataManager->unlockImportedSamplesList();
        for (const auto& s : samples)
            if (s) addLabel(s->startTimestamp(), s->sampleName());
    }
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Fills the overview strip with the total beam over the index time. The line is replaced on each
// call, but the window rectangle keeps its time span once it has been placed. Without data the
// strip's graph is removed, so the next data counts as the first again and the window is placed
// anew.
void TimeSeriesWidget::updateNavPlot()
{
    if (m_dataManager->totalBeamNoOfPnts() > 0 && m_dataManager->indexTime() && m_dataManager->totalBeam()) {
        const bool first = m_navPlot->graphCount() == 0;
        QCPGraph* graph = first ? m_navPlot->addGraph() : m_navPlot->graph(0);
        const OstrelArray& keys = *m_dataManager->indexTime();
        const OstrelArray& values = *m_dataManager->totalBeam();
        const int n = int(qMin(keys.n_elem, values.n_elem));
        // A gap between files (neighbours ten usual steps apart or more) stays a gap here too.
        double gap = std::numeric_limits<double>::infinity();
        // The usual step is the median of the positive steps, which a few long pauses cannot
        // shift; repeated times are left out so that they cannot pull it to 0. Steps of 1, 1, 1
        // and 50 give a median of 1 and a limit of 10, so the line breaks at the 50. With fewer
        // than three points the limit stays infinite and nothing is split.
        if (n > 2) {
            std::vector<double> steps;
            steps.reserve(size_t(n));
            for (int i = 1; i < n; ++i)
                if (keys[i] - keys[i - 1] > 0) steps.push_back(keys[i] - keys[i - 1]);
            if (!steps.empty()) {
                // Puts only the middle element in its sorted place, which is all the median needs
                // and is cheaper than sorting a long recording in full.
                std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
                gap = 10 * steps[steps.size() / 2];
            }
        }
        QVector<double> k, v;
        k.reserve(n + 16);
        v.reserve(n + 16);
        for (int i = 0; i < n; ++i) {
            // A NaN point halfway across the gap makes the graph lift its line there. Its key lies
            // between its neighbours, so the order of the times is kept.
            if (i > 0 && keys[i] - keys[i - 1] > gap) {
                k << (keys[i] + keys[i - 1]) / 2;
                v << std::numeric_limits<double>::quiet_NaN();
            }
            k << keys[i];
            v << values[i];
        }
        graph->setData(k, v, false);
        m_navRect->setVisible(true);
        m_navPlot->rescaleAxes();
        const double lo = m_dataManager->totalBeam_min();
        const double hi = m_dataManager->totalBeam_max();
        // Replaces the height found by rescaleAxes with the beam's range plus a tenth on either
        // side: 0 to 200 becomes -20 to 220. The rectangle takes its height from this axis below,
        // so the range has to be final by then.
        if (validRange(lo, hi)) m_navPlot->yAxis->setRange(lo - 0.1 * (hi - lo), hi + 0.1 * (hi - lo));
        const QCPRange values_ = m_navPlot->yAxis->range();
        // The first data opens the window over the whole recording. Later updates change only its
        // height, so the span that has been chosen stays while data is added.
        if (first) {
            graph->setPen(QPen(Qt::black));
            m_navRect->topLeft->setCoords(m_dataManager->globalStartTimeInSec(), values_.upper);
            m_navRect->bottomRight->setCoords(m_dataManager->globalEndTimeInSec(), values_.lower);
        } else {
            m_navRect->topLeft->setCoords(m_navRect->topLeft->coords().x(), values_.upper);
            m_navRect->bottomRight->setCoords(m_navRect->bottomRight->coords().x(), values_.lower);
        }
        m_navPlot->replot(QCustomPlot::rpQueuedReplot);
    } else {
        m_navPlot->clearGraphs();
        m_navPlot->replot(QCustomPlot::rpRefreshHint);
    }
}

// Moves the window sideways only; its height belongs to updateNavPlot. The main plot is not
// touched here, so a caller that wants both to agree sets the main time axis as well.
void TimeSeriesWidget::setNavRange(const QCPRange& range)
{
    m_navRect->topLeft->setCoords(range.lower, m_navRect->topLeft->coords().y());
    m_navRect->bottomRight->setCoords(range.upper, m_navRect->bottomRight->coords().y());
    m_navPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::updatePlot(TimeSeriesWidget::UpdateMode mode)
{
    if (mode == UpdateAll || mode == UpdateChannels) replotChannels();
    if (mode == UpdateAll || mode == UpdateSelections) replotSelections();
    if (mode == UpdateAll || mode == UpdateLinks) replotLinks();
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::redraw()
{
    replotChannels();
    replotSelections();
    replotLinks();
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
}

void TimeSeriesWidget::refreshChannelList()
{
    m_channelModel->refreshData();
    m_channelList->viewport()->update();
}

// Moves configs, axis channels and the list selection over to the data manager's present channel
// objects, matched by name. It is needed when channels have been replaced by new objects of the
// same name, because the maps are keyed by object. The axis pointer travels with the config, so
// the zoom is kept.
void TimeSeriesWidget::resetChannelReferences()
{
    QMap<QString, ChannelConfig> byName;
    for (auto it = m_channelConfigs.constBegin(); it != m_channelConfigs.constEnd(); ++it)
        if (it.key()) byName.insert(it.key()->name(), it.value());
    // Leaves the reference null when the name is no longer known, which the drawing code treats as
    // having no axis channel.
    auto rebind = [this](QSharedPointer<TimeSeriesData>& channel) {
        if (!channel) return;
        channel = findChannel(channel->name());
    };
    m_channelConfigs.clear();
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
        const auto channel = findChannel(it.key());
        // A name the data manager no longer knows is dropped; its axis goes with the plot.
        if (!channel) continue;
        m_channelConfigs.insert(channel, it.value());
    }
    rebind(m_leftAxisChannel);
    rebind(m_rightAxisChannel);
    QList<QSharedPointer<TimeSeriesData>> selected;
    for (auto c : m_selectedChannels) {
        rebind(c);
        if (c) selected.append(c);
    }
    m_selectedChannels = selected;
    // Cached points of channels that are gone would hold nothing but memory.
    for (auto it = m_plotData.begin(); it != m_plotData.end();) {
        if (it.value()->time.isNull()) it = m_plotData.erase(it);
        else ++it;
    }
    plotFirstData();
    redraw();
    updateNavPlot();
}

// Runs its setup at most once until resetWidget clears the flag. A channel that is already
// visible, for example from a restored session, counts as first data, so a restored view is not
// overwritten. Without any input that has values the flag stays unset, and the next call tries
// again.
void TimeSeriesWidget::plotFirstData()
{
    if (m_firstDataPlotted) return;
    for (const ChannelConfig& c : qAsConst(m_channelConfigs))
        if (c.visible) {
            m_firstDataPlotted = true;
            return;
        }
    QList<QSharedPointer<TimeSeriesData>> inputs;
    for (const auto& channel : m_dataManager->timeSeriesList(TimeSeriesData::tsInput))
        if (channel && channel->name() != QLatin1String("TotalBeam") && channel->time() && channel->data() &&
            channel->data()->n_elem > 0)
            inputs << channel;
    if (inputs.isEmpty()) return;
    m_firstDataPlotted = true;
    // The first data of a page: every input on one logarithmic scale over the whole time span, so an
    // import shows its signals at once.
    double tLo = std::numeric_limits<double>::infinity();
    double tHi = -tLo;
    double vLo = tLo;
    double vHi = -tLo;
    for (const auto& channel : qAsConst(inputs)) {
        const OstrelArray& time = *channel->time();
        if (time.n_elem > 0) {
            tLo = std::min(tLo, double(time.min()));
            tHi = std::max(tHi, double(time.max()));
        }
        // Only positive values count, since a logarithmic axis has no place for zero or negative
        // ones.
        for (const double v : *channel->data())
            if (std::isfinite(v) && v > 0) {
                vLo = std::min(vLo, v);
                vHi = std::max(vHi, v);
            }
    }
    // Still true when no positive value was found, because the lower bound then stays at infinity
    // and the upper one at minus infinity. The range 1 to 10 stands in for them.
    if (!(vLo <= vHi)) {
        vLo = 1;
        vHi = 10;
    }
    m_leftAxisChannel = inputs.first();
    for (const auto& channel : qAsConst(inputs)) {
        ChannelConfig& c = config(channel);
        c.axisType = QCPAxis::atLeft;
        c.visible = true;
        c.logScale = true;
        ensureColor(c);
    }
    // This must come before the ranges are set: replotChannels creates the missing axes and starts
    // each at its own channel's range, which the loop below replaces with the common one. If the
    // smallest positive value is 20 and the largest 4000, every input gets 20 to 6000.
    redraw();
    for (const auto& channel : qAsConst(inputs)) {
        ChannelConfig& c = config(channel);
        if (c.axis) c.axis->setRange(vLo, vHi * 1.5);
    }
    if (tLo < tHi) m_mainPlot->xAxis->setRange(tLo, tHi);
    refreshChannelList();
}

// Acts only when the data manager really no longer knows the name, so a call for a channel that
// still exists changes nothing but the queued redraw.
void TimeSeriesWidget::dropChannel(const QString& name)
{
    // A channel deleted elsewhere leaves the plot at once; its record stays for an undo.
    for (auto it = m_graphs.begin(); it != m_graphs.end(); ++it)
        if (it.key() && it.key()->name() == name && !findChannel(name)) {
            if (it.value()) m_mainPlot->removeGraph(it.value().data());
        }
    // Selection boxes and the spline stand on the left channel's axis. With that channel cleared,
    // replotSelections empties their layers and draws nothing new; the right side carries no boxes
    // and needs only its reference cleared.
    if (m_leftAxisChannel && m_leftAxisChannel->name() == name && !findChannel(name)) {
        m_leftAxisChannel.clear();
        replotSelections();
        replotLinks();
    }
    if (m_rightAxisChannel && m_rightAxisChannel->name() == name && !findChannel(name)) m_rightAxisChannel.clear();
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

// The order matters. The axes are collected before the configs that hold them are cleared, and
// deleted only after the graphs and boxes on them are gone and the mirrors are cut, so nothing
// still drawn refers to a deleted axis.
void TimeSeriesWidget::discardConfigs()
{
    QList<QCPAxis*> axes;
    for (const ChannelConfig& c : qAsConst(m_channelConfigs))
        if (c.axis) axes.append(c.axis);
    m_channelConfigs.clear();
    for (const char* layer : {"channels", "splines", "selections", "links"}) clearLayer(QString::fromLatin1(layer));
    m_graphs.clear();
    unmirror({}, m_mainPlot->yAxis);
    unmirror({}, m_mainPlot->yAxis2);
    qDeleteAll(axes);
}

// Forgets everything tied to the old channels and selections before anything is redrawn, so the
// redraws start from empty maps. Clearing the first-data flag lets the next import be shown in
// full again.
void TimeSeriesWidget::resetWidget()
{
    discardConfigs();
    m_firstDataPlotted = false;
    m_groupStyles.clear();
    m_linkTarget.clear();
    m_selectedChannels.clear();
    m_leftAxisChannel.clear();
    m_rightAxisChannel.clear();
    replotChannels();
    replotSelections();
    replotLinks();
    m_mainPlot->replot(QCustomPlot::rpRefreshHint);
    updateNavPlot();
    replotLabels();
}

void TimeSeriesWidget::updateUIState(QSharedPointer<TimeSeriesData> channel)
{
    if (!channel) return;
    // A channel without a config gives a default one here, and the lookup does not add it to the
    // map. The buttons then show the default values.
    const ChannelConfig c = m_channelConfigs.value(channel);
    if (c.visible && c.axisType == QCPAxis::atLeft) m_leftAxisButton->setChecked(true);
    else if (c.visible && c.axisType == QCPAxis::atRight) m_rightAxisButton->setChecked(true);
    else m_noAxisButton->setChecked(true);
    m_colorButton->setIcon(CUI().icon(0xf14b, {{QStringLiteral("color"), c.color}}));
    // The fraction is cut off for the choice of icon only, so a width of 2.7 shows the icon for 2.
    // A width without an icon shows the one for 1, and the config keeps its real value.
    const int w = int(c.weight);
    if (w == 1 || w == 2 || w == 3 || w == 4 || w == 5 || w == 10) {
        m_weightButton->setIcon(timeSeriesWeightIcon(w, {}));
    } else {
        m_weightButton->setIcon(timeSeriesWeightIcon(1, {}));
        qDebug() << "Tried to do weight" << c.weight << " but failed...";
    }
    m_styleButton->setIcon(timeSeriesStyleIcon(c.penStyle()));
    m_scaleLogButton->setChecked(c.logScale);
}

// Removes the items and plottables of one layer and leaves the layer itself. They are gathered
// into a list first, because each removal shifts the plot's indexes and a loop that removed
// directly would skip neighbours. An unknown layer name does nothing.
void TimeSeriesWidget::clearLayer(const QString& layerName)
{
    QCPLayer* layer = m_mainPlot->layer(layerName);
    if (!layer) return;
    // The plot finds each item it removes by a search from the front of its lists; removing them
    // front to back keeps every search short, where back to front made clearing thousands of
    // selection boxes quadratic.
    QList<QCPAbstractItem*> items;
    for (int i = 0; i < m_mainPlot->itemCount(); ++i)
        if (m_mainPlot->item(i)->layer() == layer) items.append(m_mainPlot->item(i));
    for (QCPAbstractItem* item : items) m_mainPlot->removeItem(item);
    QList<QCPAbstractPlottable*> plottables;
    for (int i = 0; i < m_mainPlot->plottableCount(); ++i)
        if (m_mainPlot->plottable(i)->layer() == layer) plottables.append(m_mainPlot->plottable(i));
    for (QCPAbstractPlottable* plottable : plottables) m_mainPlot->removePlottable(plottable);
}

// ---- Selections

namespace {

// A group's spline as the main plot holds it, and the arrays of the spline channel it came from.
struct SplinePoints
{
    // Weak, so the old arrays of a recalculated spline can be freed while its points are still on
    // screen. A later comparison with new arrays then fails and the points are rebuilt.
    QWeakPointer<OstrelArray> time;
    QWeakPointer<OstrelArray> values;
    QSharedPointer<QCPGraphDataContainer> container;
    QSharedPointer<const MinMaxSummary> summary;
};

// The trace of a group's spline: drawn from a min/max summary like a channel, and knowing which
// arrays its points came from, so that the next redraw of a spline that has not changed (a drag
// redraws at every step, often more than once) takes the same points instead of a new copy.
class SplineGraph : public ChannelGraph
{
public:
    SplineGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, const SplinePoints& points)
        : ChannelGraph(keyAxis, valueAxis), m_points(points)
    {
        setChannelData(points.container, points.summary);
    }
    const SplinePoints& points() const { return m_points; }

private:
    SplinePoints m_points;
};

// replotSelections draws at most one spline, so the first match is the only one. The result is a
// copy whose shared pointers keep the container and summary alive after the graph itself is
// deleted. Without a drawn spline it is empty, which splinePoints treats as nothing to reuse.
SplinePoints drawnSplinePoints(QCustomPlot* plot)
{
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (const auto* graph = dynamic_cast<const SplineGraph*>(plot->plottable(i))) return graph->points();
    return {};
}

// The spline channel's points for the plot: those drawn last when they came from the very same
// arrays, else a new container and summary made in one pass.
SplinePoints splinePoints(const TimeSeriesData& spline, const SplinePoints& drawn)
{
    const QSharedPointer<OstrelArray> time = spline.time();
    const QSharedPointer<OstrelArray> values = spline.data();
    const int n = int(qMin(time->n_elem, values->n_elem));
    // The size check catches arrays that are the same objects but were resized since the points
    // were made. The caller has already made sure that neither array is null.
    if (drawn.container && drawn.summary && drawn.time == time && drawn.values == values && drawn.container->size() == n)
        return drawn;
    SplinePoints made;
    made.time = time;
    made.values = values;
    made.container = QSharedPointer<QCPGraphDataContainer>::create();
    const double* t = time->memptr();
    const double* v = values->memptr();
    // One pass: the points, and whether their times ascend (the index time does; times in any
    // other order are sorted, as the plot needs them).
    QVector<QCPGraphData> points(n);
    QCPGraphData* out = points.data();
    bool ascending = true;
    for (int i = 0; i < n; ++i) {
        out[i] = QCPGraphData(t[i], v[i]);
        // Equal neighbours still count as ascending: times 1, 2, 2, 3 are taken as they stand,
        // while 1, 3, 2 clear the flag and make the container sort.
        ascending = ascending && !(i > 0 && t[i] < t[i - 1]);
    }
    made.container->set(points, ascending);
    made.summary = QSharedPointer<const MinMaxSummary>::create(*made.container);
    return made;
}

} // namespace

// Draws the active group's selections as boxes on the left channel, centred on the result and
// reaching its 2SE up and down, and then the group's spline. Both layers are emptied before the
// early returns, so without a group, a left channel or a visible axis the old boxes disappear and
// nothing takes their place.
void TimeSeriesWidget::replotSelections()
{
    // Taken before the layer is emptied: an unchanged spline is drawn again from the same points.
    const SplinePoints drawnSpline = drawnSplinePoints(m_mainPlot);
    clearLayer(QStringLiteral("selections"));
    clearLayer(QStringLiteral("splines"));
    const auto group = m_dataManager->activeSelectionGroup();
    if (!group) {
        m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (!m_leftAxisChannel) return;
    const QSharedPointer<TimeSeriesData> channel = m_leftAxisChannel;
    // Looking up a group that has no style yet adds one with default values, so the reference is
    // valid for every group.
    const GroupSelectionStyle& style = m_groupStyles[group];
    const ChannelConfig& c = config(channel);
    QCPAxis* axis = c.axis;
    if (!c.visible || !axis) {
        m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    m_mainPlot->setCurrentLayer(QStringLiteral("selections"));
    const auto active = m_dataManager->activeSelection();
    ResultsManager* results = Session().results();
    const QIcon warningIcon = CUI().icon(0xf06a);
    const QPixmap warning = warningIcon.pixmap(25, 25);
    for (const auto& s : group->selections()) {
        if (!s) continue;
        const bool linked = s->isLinked();
        // Filter 0 leaves out linked selections and 1 leaves out unlinked ones; any other value
        // shows both.
        if ((linked && m_selectionFilter == 0) || (!linked && m_selectionFilter == 1)) continue;
        double v = 0;
        double u = 0;
        bool abnormal = false;
        try {
            const Result r = results ? results->result(s, channel) : Result();
            v = r.value();
            u = r.uncertaintyAs2SE();
        } catch (const std::exception& e) {
            qDebug() << "No result for" << s->name() << e.what();
            v = std::numeric_limits<double>::quiet_NaN();
        }
        // isnormal rejects NaN, infinities and subnormal numbers, but also a plain 0, which is a
        // valid result. Hence the separate test: a 0 is drawn at 0 without a warning, while NaN,
        // including the one set after an exception, is drawn at 0 with the icon.
        if (!std::isnormal(v)) {
            abnormal = v != 0.0;
            v = 0;
        }
        if (!std::isnormal(u)) {
            // A channel with no number at all has no maximum either: the box keeps a sliver of height.
            const double top = channel->dataMax();
            // A missing or zero uncertainty would give a box without height. A channel maximum of
            // 5000 gives 5e-9 instead, far too small to be read as an uncertainty.
            u = std::isfinite(top) ? std::abs(top * 1e-12) : 1e-12;
        }
        auto* box = new QCPItemRect(m_mainPlot);
        for (QCPItemPosition* p : {box->topLeft, box->bottomRight}) p->setAxes(m_mainPlot->xAxis, axis);
        double start = s->startTimestamp();
        double end = s->endTimestamp();
        const GroupSelectionStyle::Box* look = &style.normal;
        // The active selection is tested first, so a linked one that is active is drawn in the
        // active style over its own times instead of the times of its link.
        if (s == active) {
            look = &style.active;
        } else if (linked) {
            start = s->linkedStartTimestamp();
            end = s->linkedEndTimestamp();
            look = &style.linked;
        }
        box->topLeft->setCoords(start, v + u);
        box->bottomRight->setCoords(end, v - u);
        box->setBrush(look->brush());
        box->setPen(look->pen());
        if (abnormal) {
            auto* icon = new QCPItemPixmap(m_mainPlot);
            icon->setPixmap(warning);
            icon->setScaled(false);
            icon->topLeft->setType(QCPItemPosition::ptPlotCoords);
            icon->topLeft->setAxes(m_mainPlot->xAxis, m_mainPlot->yAxis);
            // The icon's bottom edge rests on (end of the selection, 0) of the default axes.
            const double px = m_mainPlot->xAxis->coordToPixel(s->endTimestamp());
            const double py = m_mainPlot->yAxis->coordToPixel(0) - 25;
            icon->topLeft->setPixelPosition(QPointF(px, py));
            icon->setLayer(QStringLiteral("selections"));
        }
        if (m_showSelectionNames) {
            auto* text = new QCPItemText(m_mainPlot);
            text->position->setAxes(m_mainPlot->xAxis, axis);
            // The text is anchored by its lower left corner to the upper left corner of the box,
            // so the name stands above it and does not cover it.
            text->position->setCoords(start, v + u);
            text->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
            text->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            text->setText(s->name());
            text->setLayer(QStringLiteral("selections"));
        }
        box->setLayer(QStringLiteral("selections"));
    }
    m_mainPlot->setCurrentLayer(QStringLiteral("splines"));
    // No spline is drawn for channels whose name marks them as internal standard or for sample
    // groups; their boxes are still drawn. If the spline cannot be made, the exception is logged
    // and the boxes remain.
    if (!channel->name().contains(QStringLiteral("InternalStandard_")) && group->type() != SelectionGroup::sgSample) {
        QSharedPointer<TimeSeriesData> spline;
        try {
            if (SplineManager* splines = Session().splines()) spline = splines->spline(group, channel);
        } catch (const std::exception& e) {
            qDebug() << "No spline for" << group->name() << channel->name() << e.what();
        }
        if (spline && spline->time() && spline->data()) {
            auto* graph = new SplineGraph(m_mainPlot->xAxis, axis, splinePoints(*spline, drawnSpline));
            graph->setPen(style.spline.pen());
            graph->setLayer(QStringLiteral("splines"));
            // The library enters a new graph in the legend by itself by default, so it is taken
            // out again; the legend is meant for channels. The link lines are treated the same
            // way.
            graph->removeFromLegend();
        }
    }
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

// Draws one line per linked selection through its component selections, then places the link
// button on the current target. The lines use the left channel's axis, so they meet the boxes
// drawn there.
void TimeSeriesWidget::replotLinks()
{
    const auto group = m_dataManager->activeSelectionGroup();
    if (!group || !m_leftAxisChannel) return;
    const QSharedPointer<TimeSeriesData> channel = m_leftAxisChannel;
    const GroupSelectionStyle& style = m_groupStyles[group];
    QCPAxis* axis = config(channel).axis;
    clearLayer(QStringLiteral("links"));
    m_mainPlot->setCurrentLayer(QStringLiteral("links"));
    // Filter 0 hides the linked selections, so their lines are left out too.
    if (m_selectionFilter != 0) {
        for (const auto& s : group->selections()) {
            if (!s || !s->isLinked()) continue;
            const auto components = s->linkedSelections();
            QVector<double> x, y;
            for (const auto& component : components) {
                if (!component) continue;
                // A component whose statistics fail keeps NaN as its mean. Its point is still
                // added, so the line shows a gap there instead of running straight on to the next
                // component.
                double mean = std::numeric_limits<double>::quiet_NaN();
                try {
                    mean = channel->stats(component, TimeSeriesData::Default).mean;
                } catch (const std::exception&) {
                }
                x.append(component->midTimestamp());
                y.append(mean);
            }
            QCPGraph* graph = m_mainPlot->addGraph(m_mainPlot->xAxis, axis ? axis : m_mainPlot->yAxis);
            graph->setData(x, y, true);
            graph->setPen(style.link.pen());
            graph->setLayer(QStringLiteral("links"));
            graph->removeFromLegend();
        }
    }
    const auto active = m_dataManager->activeSelection();
    // The button is offered only for a target that is not itself a link, and only when there is an
    // axis to place it against. In every other case that gets this far it is hidden.
    if (m_linkTarget && !m_linkTarget->isLinked() && axis) {
        const double m = channel->mean(m_linkTarget);
        const double d = channel->twose(m_linkTarget);
        // The button's lower edge rests on the top of the target's box, at mean plus 2SE. If that
        // lies at pixel 300 and the button is 24 high, it starts at 276. When the sum is not
        // finite, the middle of the axis is used.
        const double yPixel = axis->coordToPixel(std::isfinite(m + d) ? m + d : axis->range().center());
        m_linkButton->setCoords(int(m_mainPlot->xAxis->coordToPixel(m_linkTarget->startTimestamp())),
                                int(yPixel - m_linkButton->height()));
        // The icon shows what is in place now: one for a target already linked with the active
        // selection, the other for a target that is not. Without an active selection it is the
        // latter.
        const bool linkedToActive = active && m_linkTarget->linkedSelections().contains(active);
        m_linkButton->setIcon(CUI().icon(linkedToActive ? 0xf127 : 0xf0c1));
        m_linkButton->show();
        m_linkButton->updatePosition();
        m_linkButton->raise();
    } else {
        m_linkButton->hide();
    }
    m_mainPlot->replot(QCustomPlot::rpQueuedReplot);
}

// ---- View state and presets

namespace {

// The name is the key, since channel objects do not outlast a session. Both state() and the
// presets store this form, so a change to it affects both readers.
QVariantMap channelEntries(const ChannelConfigMap& configs)
{
    QVariantMap channels;
    for (auto it = configs.constBegin(); it != configs.constEnd(); ++it)
        if (it.key()) channels.insert(it.key()->name(), it.value().toVariantMap());
    return channels;
}

// Empty when there is no channel, no config or no axis yet. state() then leaves the side out, and
// restoreState leaves a side that is missing from the map as it is.
QVariantMap axisEntry(const QSharedPointer<TimeSeriesData>& channel, const ChannelConfigMap& configs)
{
    QVariantMap m;
    const auto it = channel ? configs.constFind(channel) : configs.constEnd();
    if (it == configs.constEnd() || !it->axis) return m;
    m.insert(QStringLiteral("channel"), channel->name());
    m.insert(QStringLiteral("min"), it->axis->range().lower);
    m.insert(QStringLiteral("max"), it->axis->range().upper);
    return m;
}

// A view state or preset value as a map; anything else (a damaged session) as an empty one.
QVariantMap asMap(const QVariant& v)
{
    return v.canConvert<QVariantMap>() && (v.userType() == QMetaType::QVariantMap || v.userType() == QMetaType::QVariantHash)
               ? v.toMap()
               : QVariantMap();
}

} // namespace

// The keys written here are the ones restoreState reads back, so the two have to change together.
// A key renamed on one side alone would not fail but silently fall back to a default.
QVariantMap TimeSeriesWidget::state() const
{
    QVariantMap map;
    map.insert(QStringLiteral("channels"), channelEntries(m_channelConfigs));
    QVariantMap axes;
    const QVariantMap left = axisEntry(m_leftAxisChannel, m_channelConfigs);
    if (!left.isEmpty()) axes.insert(QStringLiteral("left"), left);
    const QVariantMap right = axisEntry(m_rightAxisChannel, m_channelConfigs);
    if (!right.isEmpty()) axes.insert(QStringLiteral("right"), right);
    axes.insert(QStringLiteral("time"), QVariantMap{{QStringLiteral("min"), m_mainPlot->xAxis->range().lower},
                                                    {QStringLiteral("max"), m_mainPlot->xAxis->range().upper}});
    map.insert(QStringLiteral("axes"), axes);
    map.insert(QStringLiteral("show"), QVariantMap{{QStringLiteral("file_labels"), m_showFileLabels},
                                                   {QStringLiteral("file_sample_labels"), m_showFileSampleLabels},
                                                   {QStringLiteral("log_sample_labels"), m_showLogSampleLabels},
                                                   {QStringLiteral("selection_names"), m_showSelectionNames},
                                                   {QStringLiteral("legend"), m_mainPlot->legend->visible()}});
    return map;
}

// Works in stages: display switches, channel configs with their axes, time span, a first redraw,
// then the two axis channels with their ranges and a second redraw. Missing entries under "show"
// count as off. Channels that are not in the map keep the config they have, and unknown names are
// logged and skipped.
void TimeSeriesWidget::restoreState(const QVariantMap& map)
{
    const QVariantMap show = asMap(map.value(QStringLiteral("show")));
    m_showFileLabels = show.value(QStringLiteral("file_labels")).toBool();
    m_showFileSampleLabels = show.value(QStringLiteral("file_sample_labels")).toBool();
    m_showLogSampleLabels = show.value(QStringLiteral("log_sample_labels")).toBool();
    m_showSelectionNames = show.value(QStringLiteral("selection_names")).toBool();
    m_mainPlot->legend->setVisible(show.value(QStringLiteral("legend")).toBool());
    const QList<QPair<const char*, bool>> checks{{"FileLabelsAction", m_showFileLabels},
                                                 {"FileSampleLabelsAction", m_showFileSampleLabels},
                                                 {"LogSampleLabelsAction", m_showLogSampleLabels},
                                                 {"SelectionNamesAction", m_showSelectionNames},
                                                 {"LegendAction", m_mainPlot->legend->visible()}};
    // Brings the context menu's check marks in line with the restored switches. The actions are
    // found by object name, and one that is not there is passed over.
    for (const auto& check : checks)
        if (QAction* a = m_mainPlot->contextMenu()->findChild<QAction*>(QString::fromLatin1(check.first)))
            a->setChecked(check.second);

    const QVariantMap channels = asMap(map.value(QStringLiteral("channels")));
    const QVariantMap axes = asMap(map.value(QStringLiteral("axes")));
    for (auto it = channels.constBegin(); it != channels.constEnd(); ++it) {
        const auto channel = findChannel(it.key());
        if (!channel) {
            OvLog().warning(tr("While restoring state, could not find the channel \"%1\", so it was skipped.").arg(it.key()),
                            QDateTime::currentDateTime());
            continue;
        }
        const QVariantMap entry = asMap(it.value());
        ChannelConfig c = ChannelConfig::fromVariantMap(entry);
        // A stored side that is neither left nor right would be cast to an invalid axis type
        // below, so it falls back to left.
        if (c.axisType != QCPAxis::atLeft && c.axisType != QCPAxis::atRight) c.axisType = QCPAxis::atLeft;
        // The lookup adds an empty entry if the channel is new. Its previous axis has to be
        // deleted before the entry is overwritten, because the pointer to it is lost at that
        // moment.
        ChannelConfig& slot = m_channelConfigs[channel];
        delete slot.axis;
        c.axis = new QCPAxis(m_mainPlot->axisRect(), QCPAxis::AxisType(c.axisType));
        c.axis->setVisible(false);
        bool lowOk = false;
        bool highOk = false;
        const double lo = entry.value(QStringLiteral("rangeLower")).toDouble(&lowOk);
        const double hi = entry.value(QStringLiteral("rangeUpper")).toDouble(&highOk);
        // NaN, reversed or empty ranges from a damaged session keep the library's initial range.
        if (lowOk && highOk && validRange(lo, hi)) c.axis->setRange(lo, hi);
        slot = c;
    }
    if (axes.contains(QStringLiteral("time"))) {
        const QVariantMap time = asMap(axes.value(QStringLiteral("time")));
        bool lowOk = false;
        bool highOk = false;
        const double lo = time.value(QStringLiteral("min")).toDouble(&lowOk);
        const double hi = time.value(QStringLiteral("max")).toDouble(&highOk);
        if (lowOk && highOk && validRange(lo, hi)) {
            setNavRange(QCPRange(lo, hi));
            m_mainPlot->xAxis->setRange(lo, hi);
        }
    }
    redraw();
    // Makes the named channel the axis channel of one side and gives its hidden axis the saved
    // range. If the name is unknown or the side is missing, the member stays unchanged; if only
    // the range is unusable, the channel is still taken and its axis keeps its present range.
    auto restoreSide = [&](const QString& key, QSharedPointer<TimeSeriesData>& member) {
        if (!axes.contains(key)) return;
        const QVariantMap side = asMap(axes.value(key));
        const QString name = side.value(QStringLiteral("channel")).toString();
        const auto channel = findChannel(name);
        if (!channel) {
            if (key == QLatin1String("left")) qDebug() << "Couldn't restore left axis:" << name;
            return;
        }
        member = channel;
        const auto it = m_channelConfigs.find(channel);
        bool lowOk = false;
        bool highOk = false;
        const double lo = side.value(QStringLiteral("min")).toDouble(&lowOk);
        const double hi = side.value(QStringLiteral("max")).toDouble(&highOk);
        if (it != m_channelConfigs.end() && it->axis && lowOk && highOk && validRange(lo, hi)) it->axis->setRange(lo, hi);
    };
    restoreSide(QStringLiteral("left"), m_leftAxisChannel);
    restoreSide(QStringLiteral("right"), m_rightAxisChannel);
    // The first redraw ran before the axis channels were known. This one mirrors the right
    // channels and draws the selections on the restored left one; the ranges just set remain,
    // because existing axes are reused.
    redraw();
    replotLabels();
    refreshChannelList();
}

// Stores the channel configs only, without the time span, axis channels or label switches. An
// existing preset with the same name is overwritten without a question.
void TimeSeriesWidget::savePlotSettings()
{
    bool ok = false;
    const QString name = frontdialogs::getText(this, tr("Save Preset"), tr("Preset Name"), QLineEdit::Normal, QString(), &ok);
    if (!ok || name.isEmpty()) return;
    // A slash would make the name a settings subgroup that the presets menu never lists.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        frontdialogs::warning(this, tr("Save Preset"), tr("A preset name cannot contain \"/\" or \"\\\"."));
        return;
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("TimeSeriesWidget/Presets"));
    settings.setValue(name, channelEntries(m_channelConfigs));
}

// Replaces all channel configs with those of the preset, so channels it does not name disappear
// from the plot. An empty or unknown name gives an empty preset and clears the plot's channels.
void TimeSeriesWidget::loadPlotSettings(const QString& presetName)
{
    discardConfigs();
    QSettings settings;
    settings.beginGroup(QStringLiteral("TimeSeriesWidget/Presets"));
    const QVariantMap preset = presetName.isEmpty() ? QVariantMap() : asMap(settings.value(presetName));
    for (auto it = preset.constBegin(); it != preset.constEnd(); ++it) {
        const auto channel = findChannel(it.key());
        if (!channel) {
            OvLog().warning(tr("While loading channel presets, could not find the channel \"%1\", so it was skipped.").arg(it.key()),
                            QDateTime::currentDateTime());
            continue;
        }
        ChannelConfig c = ChannelConfig::fromVariantMap(asMap(it.value()));
        if (c.axisType != QCPAxis::atLeft && c.axisType != QCPAxis::atRight) c.axisType = QCPAxis::atLeft;
        // No axis is made here, unlike in restoreState. replotChannels creates one for each
        // visible channel during the redraw and starts it at the data range.
        m_channelConfigs.insert(channel, c);
    }
    redraw();
    refreshChannelList();
}

// Rebuilds the list of presets from the settings and leaves the first three menu entries alone. An
// entry added to the fixed part of the menu needs the 3 below raised, or it would be removed here.
void TimeSeriesWidget::refreshPresetsMenu()
{
    const QList<QAction*> actions = m_presetsMenu->actions();
    // With five entries this removes those at index 4 and 3. Running over a copy of the list, the
    // loop is not disturbed by the removals, and deleteLater leaves an action alive until control
    // returns to the event loop.
    for (int i = actions.size() - 1; i >= 3; --i) {
        m_presetsMenu->removeAction(actions.at(i));
        actions.at(i)->deleteLater();
    }
    QSettings settings;
    settings.beginGroup(QStringLiteral("TimeSeriesWidget/Presets"));
    for (const QString& key : settings.childKeys()) {
        QAction* a = m_presetsMenu->addAction(key);
        a->setShortcut(QKeySequence());
        // The name is captured by value, so each action keeps its own preset name after the loop
        // variable is gone.
        connect(a, &QAction::triggered, this, [this, key] { loadPlotSettings(key); });
    }
}
