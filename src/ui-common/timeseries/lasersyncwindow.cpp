#include "timeseries/lasersyncwindow.h"

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "helpers/timeoffset.h"
#include "interpolators/stepforwardinterpolator.h"
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "timeseries/lasersyncitem.h"
#include "uitools/uitoolframe.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Wide enough for clocks set to another day or zone; the exact offset in force is never rounded.
constexpr double kOffsetLimit = 1.0e9;

const char* const kSampleProperty = "sample";
const char* const kSyncOffsetProperty = "SampleSyncOffset";
const char* const kDilationProperty = "SampleTimeDilation";

QString syncProblem(const QString& detail)
{
    return QCoreApplication::translate("LaserSyncWindow", "There was a problem syncing your log file.\n%1")
        .arg(detail);
}

// first + i·step for i = 0 … floor((last − first) / step); empty for a step that is not positive.
OstrelArray regularGrid(double first, double last, double step)
{
    if (!(step > 0.0) || !std::isfinite(first) || !std::isfinite(last) || last < first) return OstrelArray();
    const double count = std::floor((last - first) / step) + 1.0;
    if (count > 5.0e8) return OstrelArray();
    return first + arma::regspace<OstrelArray>(0, arma::uword(count) - 1) * step;
}

QSharedPointer<LaserLogSample> sampleOf(const QCPAbstractItem* item)
{
    return item ? item->property(kSampleProperty).value<QSharedPointer<LaserLogSample>>() : nullptr;
}

// The laser-time entries with finite times, and their states, for the cross-correlation.
void finiteLaserData(const OstrelArray& time, const OstrelArray& state, OstrelArray* t, OstrelArray* s)
{
    const arma::uword n = std::min(time.n_elem, state.n_elem);
    std::vector<double> tv;
    std::vector<double> sv;
    tv.reserve(n);
    sv.reserve(n);
    for (arma::uword i = 0; i < n; ++i)
        if (std::isfinite(time[i])) {
            tv.push_back(time[i]);
            sv.push_back(std::isfinite(state[i]) ? state[i] : 0.0);
        }
    *t = OstrelArray(tv);
    *s = OstrelArray(sv);
}

// The data manager's lock of the laser-log samples, held while the window writes their times (other
// threads read them, for instance a scheme that finds beam seconds from the laser log).
class SampleListLock
{
public:
    SampleListLock() : m_data(Session().data()) { m_data->lockImportedLaserLogsList(); }
    ~SampleListLock() { m_data->unlockImportedLaserLogsList(); }
    SampleListLock(const SampleListLock&) = delete;
    SampleListLock& operator=(const SampleListLock&) = delete;

private:
    DataManager* m_data;
};

void registerSyncWindowFactory()
{
    qRegisterMetaType<QSharedPointer<LaserLogSample>>("QSharedPointer<LaserLogSample>");
    CommonUI::setLaserSyncWindowFactory(
        [](QWidget* parent, QSharedPointer<ImportedLaserLogFile> log, bool alreadyLoaded) -> QWidget* {
            QString why;
            if (!LaserSyncWindow::canSynchronise(log, &why)) {
                OvLog().error(why);
                return nullptr;
            }
            return new LaserSyncWindow(parent, log, alreadyLoaded);
        });
}

} // namespace

// The facade opens the window through this factory once the library is loaded by a program with a
// QCoreApplication.
Q_COREAPP_STARTUP_FUNCTION(registerSyncWindowFactory)

bool LaserSyncWindow::canSynchronise(const QSharedPointer<ImportedLaserLogFile>& log, QString* why)
{
    QString reason;
    QSharedPointer<OstrelArray> time;
    QSharedPointer<OstrelArray> state;
    if (!log) {
        reason = tr("There is no laser log to synchronise.");
    } else {
        try {
            time = log->laserLogTime();
            state = log->laserState();
        } catch (const std::exception&) {
        }
        if (!time || !state || arma::find_finite(*time).is_empty())
            reason = tr("The laser log \"%1\" has no laser times, so it cannot be synchronised.")
                         .arg(log->fileName());
        else if (time->n_elem != state->n_elem)
            reason = tr("The laser log \"%1\" has %2 laser times but %3 laser states, so it cannot be "
                        "synchronised.")
                         .arg(log->fileName())
                         .arg(time->n_elem)
                         .arg(state->n_elem);
        else {
            const auto index = Session().data()->indexTime();
            const auto beam = Session().data()->totalBeam();
            if (!index || !beam || index->is_empty() || index->n_elem != beam->n_elem)
                reason = tr("There is no mass-spectrometer signal to synchronise the laser log \"%1\" with.")
                             .arg(log->fileName());
        }
    }
    if (why) *why = reason;
    return reason.isEmpty();
}

LaserSyncWindow::LaserSyncWindow(QWidget* parent, QSharedPointer<ImportedLaserLogFile> log, bool resync)
    : QWidget(parent), m_log(log), m_resync(resync)
{
    QString why;
    if (!canSynchronise(m_log, &why)) throw std::runtime_error(why.toStdString());
    setWindowTitle(QStringLiteral("Laser-Mass Spec Sync"));
    DataManager* data = Session().data();
    m_logFileName = m_log->fileName();
    m_laserTime = m_log->laserLogTime();
    m_laserState = m_log->laserState();
    m_indexTime = data->indexTime();
    m_totalBeam = data->totalBeam();
    m_openingLaserTime = *m_laserTime;

    // Every sample's times, as found, so that Cancel can put them back; then the times the window works
    // from: without the offset the sample records and the per-sample offset its times contain, so that
    // they line up with the laser time once the stored offset is off it too.
    const double storedOffset = m_log->timeOffset();
    {
        const SampleListLock lock;
        for (const QSharedPointer<LaserLogSample>& sample : m_log->samples()) {
            if (!sample) continue;
            m_openingSamples.insert(sample.data(),
                                    {sample->startTimestamp(), sample->endTimestamp(), sample->offset()});
            double own = m_resync ? sample->property(kSyncOffsetProperty).toDouble() : 0.0;
            if (!std::isfinite(own)) own = 0.0;
            const double off = sample->offset() + own;
            sample->setStartTimestamp(sample->startTimestamp() - off);
            sample->setEndTimestamp(sample->endTimestamp() - off);
            sample->setOffset(0.0);
            m_baseSamples.insert(sample.data(), {sample->startTimestamp(), sample->endTimestamp(), 0.0});
        }
    }

    m_baseLaserTime = m_openingLaserTime - storedOffset;
    m_globalOffset = 0.0;
    const arma::uvec finite = arma::find_finite(m_baseLaserTime);
    m_referenceStart = finite.is_empty() ? 0.0 : m_baseLaserTime[finite.front()];
    m_referenceEnd = finite.is_empty() ? 0.0 : m_baseLaserTime[finite.back()];
    applyLaserTime();

    m_dashed = QSettings().value(QStringLiteral("DashedLaserLog"), false).toBool();

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("LaserSyncPlot"));
    connect(m_plot, &QCustomPlot::axisDoubleClick, this,
            [this](QCPAxis* axis, QCPAxis::SelectablePart part, QMouseEvent* event) {
                OstrelCustomPlot::showAxisRangePopup(m_plot, axis, part, event);
            });
    connect(m_plot, &QCustomPlot::itemDoubleClick, this,
            [this](QCPAbstractItem* item, QMouseEvent*) { itemDoubleClicked(item); });
    connect(m_plot, &QCustomPlot::mousePress, this, &LaserSyncWindow::plotItemPressed);
    connect(m_plot, &QCustomPlot::mouseMove, this, &LaserSyncWindow::plotItemMoved);
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) { plotItemReleased(); });

    auto* zoomIn = new QShortcut(QKeySequence(QStringLiteral("Alt+=")), this);
    connect(zoomIn, &QShortcut::activated, this, [this] {
        m_plot->xAxis->scaleRange(2.0 / 3.0);
        m_plot->replot();
    });
    auto* zoomOut = new QShortcut(QKeySequence(QStringLiteral("Alt+-")), this);
    connect(zoomOut, &QShortcut::activated, this, [this] {
        m_plot->xAxis->scaleRange(1.5);
        m_plot->replot();
    });

    m_channelBox = new QComboBox(this);
    m_channelBox->setObjectName(QStringLiteral("SyncChannelBox"));
    m_channelBox->addItems(data->channelList(TimeSeriesData::tsInput, QString()));
    const int beamIndex = m_channelBox->findText(QStringLiteral("TotalBeam"));
    if (beamIndex >= 0) m_channelBox->setCurrentIndex(beamIndex);
    connect(data, &DataManager::channelCreated, m_channelBox,
            [this](const QString& name) { m_channelBox->addItem(name); });
    connect(data, &DataManager::channelDeleted, m_channelBox, [this](const QString& name) {
        const int i = m_channelBox->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) m_channelBox->removeItem(i);
    });
    connect(m_channelBox, &QComboBox::currentTextChanged, this, &LaserSyncWindow::setSyncChannel);

    m_logScaleButton = new QToolButton(this);
    m_logScaleButton->setObjectName(QStringLiteral("LogScaleButton"));
    m_logScaleButton->setText(QStringLiteral("10ⁿ"));
    m_logScaleButton->setCheckable(true);
    connect(m_logScaleButton, &QToolButton::toggled, this, [this](bool on) {
        // Back on the linear scale the labels get their six digits again (the log scale's none).
        OstrelCustomPlot::setLogScale(m_plot->yAxis, on);
        m_plot->replot();
    });

    buildPlot();
    connect(m_plot, &QCustomPlot::mousePress, this, &LaserSyncWindow::mainMousePress);
    connect(m_plot, &QCustomPlot::mouseWheel, this, &LaserSyncWindow::mainMouseWheel);

    buildControls();

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Sync channel:"), this));
    row->addWidget(m_channelBox);
    row->addWidget(m_logScaleButton);
    row->addWidget(new QLabel(tr("Laser Offset:"), this));
    row->addWidget(m_offsetBox);
    row->addWidget(m_autoSyncButton);
    row->addWidget(m_dashedButton);
    row->addWidget(m_sampleSyncButton);
    row->addWidget(m_rangeBox);
    row->addWidget(m_dilationButton);
    row->addWidget(m_dilationBox);
    row->addStretch(20);
    row->addWidget(m_cancelButton);
    row->addWidget(m_doneButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_plot, 1);
    layout->addLayout(row);
    // Over the main window it belongs to, as every tool window opens, not where the window system
    // would put a new window.
    uitool::showToolWindow(this, QSize(900, 600));

    connect(m_plot, &QCustomPlot::mouseMove, this, &LaserSyncWindow::mainMouseMove);
    connect(m_plot, &QCustomPlot::mouseRelease, this, &LaserSyncWindow::mainMouseRelease);
    connect(m_plot->xAxis, QOverload<const QCPRange&>::of(&QCPAxis::rangeChanged), this,
            &LaserSyncWindow::updateLabelVisibility);
    connect(m_offsetBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LaserSyncWindow::adjustTimeOffset);
    connect(m_doneButton, &QPushButton::clicked, this, &LaserSyncWindow::doneButtonPress);
    connect(m_cancelButton, &QPushButton::clicked, this, &LaserSyncWindow::cancelButtonPress);

    const QPalette pal = palette();
    m_plot->setBackground(QBrush(pal.color(QPalette::Window)));
    m_plot->axisRect()->setBackground(QBrush(Qt::white));
    for (QCPAxis* axis : {m_plot->xAxis, m_plot->yAxis, m_plot->yAxis2}) {
        axis->setLabelColor(pal.color(QPalette::Text));
        axis->setTickLabelColor(pal.color(QPalette::Text));
    }
    updateLabelVisibility();
    m_plot->replot();
}

LaserSyncWindow::~LaserSyncWindow() = default;

void LaserSyncWindow::buildPlot()
{
    m_plot->setPlottingHint(QCP::phFastPolylines, true);
    m_plot->setPlottingHint(QCP::phCacheLabels, false);

    QCPGraph* signal = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis);
    QPen signalPen = signal->pen();
    signalPen.setWidth(1);
    signal->setPen(signalPen);
    setGraphData(signal, *m_indexTime, *m_totalBeam);

    QCPGraph* laser = m_plot->addGraph(m_plot->xAxis, m_plot->yAxis2);
    QPen laserPen(QColor(QStringLiteral("green")));
    laserPen.setWidth(1);
    laserPen.setStyle(m_dashed ? Qt::DashLine : Qt::SolidLine);
    laser->setPen(laserPen);
    setGraphData(laser, *m_laserTime, *m_laserState);

    m_plot->addLayer(QStringLiteral("samples"), m_plot->currentLayer(), QCustomPlot::limAbove);
    m_plot->addLayer(QStringLiteral("sample_arrows"), m_plot->currentLayer(), QCustomPlot::limAbove);

    QList<QSharedPointer<LaserLogSample>> sorted;
    for (const QSharedPointer<LaserLogSample>& sample : m_log->samples())
        if (sample) sorted.append(sample);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QSharedPointer<LaserLogSample>& a, const QSharedPointer<LaserLogSample>& b) {
                         return a->startTimestamp() < b->startTimestamp();
                     });
    for (const QSharedPointer<LaserLogSample>& sample : sorted) {
        auto* label = new QCPItemText(m_plot);
        label->setLayer(QStringLiteral("samples"));
        label->position->setAxes(m_plot->xAxis, m_plot->yAxis2);
        label->position->setType(QCPItemPosition::ptPlotCoords);
        label->position->setCoords(sample->startTimestamp(), 1.0);
        label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
        label->setText(sample->sampleName());
        label->setProperty("startTime", sample->startTimestamp());
        label->setProperty("endTime", sample->endTimestamp());
        label->setVisible(false);

        auto* arrow = new SampleSyncItem(m_plot);
        arrow->setLayer(QStringLiteral("sample_arrows"));
        for (QCPItemPosition* end : {arrow->start, arrow->end}) {
            end->setAxes(m_plot->xAxis, m_plot->yAxis2);
            end->setType(QCPItemPosition::ptPlotCoords);
            end->setCoords(sample->startTimestamp(), 0.5);
        }
        arrow->setHead(QCPLineEnding(QCPLineEnding::esBar, 200, 10));
        arrow->setProperty(kSampleProperty, QVariant::fromValue(sample));
        arrow->setPen(QPen(Qt::black));
        arrow->setVisible(false);
        m_arrows.insert(sample, arrow);
    }

    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss.zzz\ndd/MM/yyyy"));
    m_plot->xAxis->setTicker(ticker);
    const arma::uvec finite = arma::find_finite(*m_laserTime);
    if (!finite.is_empty()) {
        const OstrelArray times = m_laserTime->elem(finite);
        const double lo = times.min();
        const double hi = times.max();
        const double span = hi - lo;
        m_plot->xAxis->setRange(lo - 0.1 * span, hi + 0.1 * span);
    }
    m_plot->yAxis2->setVisible(true);
    m_plot->yAxis2->setRange(-0.1, 1.5);
    auto text = QSharedPointer<QCPAxisTickerText>::create();
    text->addTick(0.0, QStringLiteral("Off"));
    text->addTick(1.0, QStringLiteral("On"));
    m_plot->yAxis2->setTicker(text);
    if (!m_totalBeam->is_empty()) {
        const arma::uvec beamFinite = arma::find_finite(*m_totalBeam);
        if (!beamFinite.is_empty()) {
            const OstrelArray beam = m_totalBeam->elem(beamFinite);
            m_plot->yAxis->setRange(beam.min(), beam.max());
        }
    }
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->axisRect()->setRangeDrag(Qt::Horizontal);
    m_plot->axisRect()->setRangeZoom(Qt::Horizontal);
    m_plot->setMouseTracking(true);
    updateLabelPositions();
    m_plot->replot();
}

void LaserSyncWindow::buildControls()
{
    QSettings settings;
    m_offsetBox = new QDoubleSpinBox(this);
    m_offsetBox->setObjectName(QStringLiteral("LaserOffsetBox"));
    m_offsetBox->setSuffix(QStringLiteral(" s"));
    m_offsetBox->setRange(-kOffsetLimit, kOffsetLimit);
    m_offsetBox->setValue(0.0);
    // Sized for offsets of days, not for the whole range, which would widen the row beyond the window.
    m_offsetBox->setFixedWidth(m_offsetBox->fontMetrics().horizontalAdvance(QStringLiteral("-9999999.99 s")) +
                               30);

    m_autoSyncButton = new QToolButton(this);
    m_autoSyncButton->setObjectName(QStringLiteral("AutoSyncButton"));
    m_autoSyncButton->setText(QStringLiteral("Auto sync"));
    m_autoSyncButton->setCheckable(true);
    const bool autoSync = settings.value(QStringLiteral("AutoSyncLaser"), false).toBool();
    m_autoSyncButton->setChecked(autoSync);
    connect(m_autoSyncButton, &QToolButton::toggled, this, [this](bool on) {
        if (on) doSync(true);
        QSettings().setValue(QStringLiteral("AutoSyncLaser"), on);
    });
    if (autoSync) doSync(true);

    m_dashedButton = new QToolButton(this);
    m_dashedButton->setObjectName(QStringLiteral("DashedLogButton"));
    m_dashedButton->setText(QStringLiteral("Dashed log"));
    m_dashedButton->setCheckable(true);
    m_dashedButton->setChecked(m_dashed);
    connect(m_dashedButton, &QToolButton::toggled, this, [this](bool on) {
        m_dashed = on;
        QPen pen = m_plot->graph(1)->pen();
        pen.setStyle(on ? Qt::DashLine : Qt::SolidLine);
        m_plot->graph(1)->setPen(pen);
        m_plot->replot();
        QSettings().setValue(QStringLiteral("DashedLaserLog"), on);
    });

    m_sampleSyncButton = new QToolButton(this);
    m_sampleSyncButton->setObjectName(QStringLiteral("SampleSyncButton"));
    m_sampleSyncButton->setText(QStringLiteral("Sample sync"));
    m_sampleSyncButton->setCheckable(true);
    m_sampleSyncButton->setToolTip(QStringLiteral(
        "This will perform a local sync of each sample within the range specified.\nIt can be used to "
        "correct small differences between the mass-spectrometer and laser log timing."));
    connect(m_sampleSyncButton, &QToolButton::toggled, this, &LaserSyncWindow::setSampleSyncOn);

    m_rangeBox = new QDoubleSpinBox(this);
    m_rangeBox->setObjectName(QStringLiteral("SampleSyncRangeBox"));
    m_rangeBox->setSuffix(QStringLiteral("sec."));
    // Three decimals, or the box would round its minimum of 0.001 s to 0.
    m_rangeBox->setDecimals(3);
    m_rangeBox->setRange(0.001, 100.0);
    m_rangeBox->setSingleStep(0.1);
    m_rangeBox->setValue(15.0);
    m_rangeBox->setVisible(false);
    connect(m_rangeBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this](double range) {
        m_sampleSyncRange = range;
        if (m_sampleSyncOn) sampleSync();
    });

    m_dilationButton = new QToolButton(this);
    m_dilationButton->setObjectName(QStringLiteral("DilationButton"));
    m_dilationButton->setText(QStringLiteral("Dilation"));
    m_dilationButton->setCheckable(true);
    m_dilationButton->setToolTip(QStringLiteral("The laser and mass-spectrometer clocks may run at a slightly "
                                                "different rate causing the\ntwo signals to go out of "
                                                "phase, particularly in longer runs. This allows you "
                                                "to\ndilate the laser data to compensate for this effect."));
    m_dilationBox = new QDoubleSpinBox(this);
    m_dilationBox->setObjectName(QStringLiteral("DilationBox"));
    m_dilationBox->setSuffix(QStringLiteral("sec."));
    m_dilationBox->setRange(-1000.0, 1000.0);
    m_dilationBox->setValue(0.0);
    m_dilationBox->setVisible(false);
    connect(m_dilationButton, &QToolButton::toggled, this, [this](bool on) {
        m_dilationBox->setVisible(on);
        if (!on) m_dilationBox->setValue(0.0);
    });
    connect(m_dilationBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &LaserSyncWindow::setDilation);

    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_doneButton = new QPushButton(QStringLiteral("Done"), this);
    m_doneButton->setObjectName(QStringLiteral("DoneButton"));
}

// Laser time, offset and dilation ----------------------------------------------------------------

double LaserSyncWindow::dilationShift(double baseTime) const
{
    const double span = m_referenceEnd - m_referenceStart;
    if (m_dilation == 0.0 || !(span > 0.0)) return 0.0;
    return m_dilation * (baseTime - m_referenceStart) / span;
}

void LaserSyncWindow::applyLaserTime()
{
    // The array is the log's own and may be read elsewhere: it is written in place, never resized.
    OstrelArray& time = *m_laserTime;
    const arma::uword n = std::min(time.n_elem, m_baseLaserTime.n_elem);
    for (arma::uword i = 0; i < n; ++i)
        time[i] = m_baseLaserTime[i] + m_globalOffset + dilationShift(m_baseLaserTime[i]);
}

void LaserSyncWindow::showLaserData()
{
    if (m_plot && m_plot->graphCount() > 1) setGraphData(m_plot->graph(1), *m_laserTime, *m_laserState);
}

double LaserSyncWindow::dilatedSampleStartTimestamp(QSharedPointer<LaserLogSample> sample) const
{
    if (!sample) return kNaN;
    return sample->startTimestamp() + dilationShift(sample->startTimestamp());
}

double LaserSyncWindow::dilatedSampleEndTimestamp(QSharedPointer<LaserLogSample> sample) const
{
    if (!sample) return kNaN;
    return sample->endTimestamp() + dilationShift(sample->endTimestamp());
}

void LaserSyncWindow::showOffsetInBox()
{
    // The box shows the offset to two decimals; the exact value stays in force.
    const QSignalBlocker block(m_offsetBox);
    m_offsetBox->setValue(m_globalOffset);
}

void LaserSyncWindow::adjustTimeOffset(double value)
{
    if (!std::isfinite(value)) return;
    m_globalOffset = value;
    showShiftedLog();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

void LaserSyncWindow::setTimeOffset(double value)
{
    adjustTimeOffset(value);
    showOffsetInBox();
}

void LaserSyncWindow::setDilation(double value)
{
    qDebug() << "Adjusting dilation to: " << value;
    m_dilation = value;
    showShiftedLog();
    m_plot->replot();
    if (m_autoSyncButton->isChecked()) doSync(false);
}

void LaserSyncWindow::doSync(bool rescale)
{
    QElapsedTimer timer;
    timer.start();
    try {
        OstrelArray signal;
        OstrelArray time;
        if (m_syncChannel) {
            signal = *m_syncChannel->data();
            time = *m_syncChannel->time();
        } else {
            signal = *m_totalBeam;
            time = *m_indexTime;
        }
        signal.elem(arma::find_nonfinite(signal)).zeros();
        OstrelArray laserTime;
        OstrelArray laserState;
        finiteLaserData(*m_laserTime, *m_laserState, &laserTime, &laserState);
        const double shift = OstrelHelpers::timeOffset(time, signal, laserTime, laserState);
        if (!std::isfinite(shift)) {
            // Applying it would make every laser time not a number.
            OvLog().warning(
                syncProblem(tr("No time shift could be found between the signal and the laser log.")));
        } else {
            m_globalOffset += shift;
            showShiftedLog();
            updateLabelVisibility();
            m_plot->replot(QCustomPlot::rpRefreshHint);
            if (rescale) {
                m_plot->xAxis->rescale(false);
                m_plot->replot();
            }
            showOffsetInBox();
        }
    } catch (const std::exception& e) {
        OvLog().debug(syncProblem(QString::fromUtf8(e.what())), QDateTime::currentDateTime());
    }
    qDebug() << "Time for laser sync = " << timer.elapsed();
}

// Labels and arrows ------------------------------------------------------------------------------

void LaserSyncWindow::updateLabelPositions()
{
    QCPLayer* layer = m_plot->layer(QStringLiteral("samples"));
    if (!layer) return;
    for (QCPLayerable* child : layer->children())
        if (auto* label = qobject_cast<QCPItemText*>(child)) {
            const double a = label->property("startTime").toDouble();
            label->position->setCoords(a + m_globalOffset + dilationShift(a), 1.0);
        }
}

void LaserSyncWindow::updateLabelVisibility()
{
    QCPLayer* layer = m_plot->layer(QStringLiteral("samples"));
    if (!layer) return;
    const QFontMetrics metrics(m_plot->font());
    const QCPRange range = m_plot->xAxis->range();
    for (QCPLayerable* child : layer->children()) {
        auto* label = qobject_cast<QCPItemText*>(child);
        if (!label) continue;
        const double start = label->property("startTime").toDouble() + m_globalOffset;
        const double end = label->property("endTime").toDouble() + m_globalOffset;
        if (end < range.lower) continue;
        if (start > range.upper) break;
        const double pixels = m_plot->xAxis->coordToPixel(end) - m_plot->xAxis->coordToPixel(start);
        label->setVisible(pixels > metrics.horizontalAdvance(label->text()));
    }
}

void LaserSyncWindow::placeArrow(const QSharedPointer<LaserLogSample>& sample)
{
    SampleSyncItem* arrow = m_arrows.value(sample);
    if (!arrow) return;
    const double from = dilatedSampleStartTimestamp(sample) + m_globalOffset;
    arrow->start->setCoords(from, 0.5);
    arrow->end->setCoords(from + m_sampleOffsets.value(sample), 0.5);
    arrow->setVisible(true);
}

void LaserSyncWindow::placeArrows()
{
    for (auto it = m_arrows.cbegin(); it != m_arrows.cend(); ++it)
        placeArrow(it.key());
}

void LaserSyncWindow::showShiftedLog()
{
    applyLaserTime();
    showLaserData();
    updateLabelPositions();
    if (m_sampleSyncOn) placeArrows();
}

void LaserSyncWindow::setSampleSyncOn(bool on)
{
    m_sampleSyncOn = on;
    m_rangeBox->setVisible(on);
    if (on) {
        sampleSync();
        return;
    }
    for (SampleSyncItem* arrow : qAsConst(m_arrows))
        arrow->setVisible(false);
    m_plot->replot();
}

void LaserSyncWindow::sampleSync()
{
    // A channel the numerical library refuses ends the run with a warning; offsets found stay.
    try {
        runSampleSync();
    } catch (const std::exception& e) {
        OvLog().warning(syncProblem(QString::fromUtf8(e.what())));
    }
}

void LaserSyncWindow::runSampleSync()
{
    QSharedPointer<TimeSeriesData> channel = m_syncChannel;
    if (!channel) {
        try {
            channel = Session().data()->timeSeries(QStringLiteral("TotalBeam"));
        } catch (const std::exception& e) {
            OvLog().warning(syncProblem(QString::fromUtf8(e.what())));
            return;
        }
    }
    const QSharedPointer<OstrelArray> channelTime = channel ? channel->time() : nullptr;
    const QSharedPointer<OstrelArray> channelData = channel ? channel->data() : nullptr;
    if (!channelTime || !channelData || channelTime->n_elem < 2 ||
        channelTime->n_elem != channelData->n_elem) {
        OvLog().warning(syncProblem(tr("The channel has too few points for a sample sync.")));
        return;
    }
    const QSettings settings;
    const double factor = settings.value(QStringLiteral("SampleSyncResFactor"), 1.0).toDouble();
    const OstrelArray steps = arma::diff(*channelTime);
    const OstrelArray finiteSteps = steps.elem(arma::find_finite(steps));
    const double step = finiteSteps.is_empty() ? 0.0 : arma::median(finiteSteps) / factor;
    qDebug() << "Doing sample sync with a resolution factor of" << factor << "and tRes of " << step;
    const OstrelArray grid = regularGrid(channelTime->front(), channelTime->back(), step);
    if (grid.is_empty()) {
        OvLog().warning(syncProblem(tr("The channel's times give no grid for a sample sync.")));
        return;
    }
    OstrelArray values = *channelData;
    values.elem(arma::find_nan(values)).zeros();
    OstrelArray resampled;
    try {
        resampled = StepForwardInterpolator(*channelTime, values).eval(grid);
    } catch (const std::exception& e) {
        OvLog().warning(syncProblem(QString::fromUtf8(e.what())));
        return;
    }
    const bool favourStart = settings.value(QStringLiteral("SampleSyncFavorStart"), false).toBool();
    const double cutoff = settings.value(QStringLiteral("SampleSyncCutoff"), 0).toDouble();
    const double range = m_sampleSyncRange;
    double history[3] = {kNaN, kNaN, kNaN};
    QStringList unplaced;

    for (const QSharedPointer<LaserLogSample>& sample : m_log->samples()) {
        if (!sample) continue;
        const double S = dilatedSampleStartTimestamp(sample) + m_globalOffset;
        const double E = dilatedSampleEndTimestamp(sample) + m_globalOffset;
        const double* begin = grid.memptr();
        const double* end = begin + grid.n_elem;
        const arma::uword first = arma::uword(std::lower_bound(begin, end, S - range) - begin);
        const arma::uword last = arma::uword(std::upper_bound(begin, end, E + range) - begin);
        double v = kNaN;
        if (last > first) {
            const OstrelArray windowTime = grid.subvec(first, last - 1);
            OstrelArray windowSignal = resampled.subvec(first, last - 1);
            if (favourStart) {
                for (double& x : windowSignal)
                    if (x < cutoff)
                        x = 0.0;
                    else if (x > cutoff)
                        x = 1.0;
                const arma::uword m = windowSignal.n_elem;
                for (arma::uword j = 0; j < m; ++j)
                    windowSignal[j] *= m > 1 ? 1.0 - 0.8 * double(j) / double(m - 1) : 0.2;
            }
            const OstrelArray pulseTime = regularGrid(S - range, E + range, step);
            OstrelArray pulse(pulseTime.n_elem, arma::fill::zeros);
            pulse.elem(arma::find(pulseTime >= S && pulseTime <= E)).ones();
            v = OstrelHelpers::timeOffset(windowTime, windowSignal, pulseTime, pulse);
        }
        SampleSyncItem* arrow = m_arrows.value(sample);
        if (!std::isfinite(v)) {
            // No signal around the sample: it keeps its place, marked for the user to look at.
            unplaced << sample->sampleName();
            m_sampleOffsets.insert(sample, 0.0);
            if (arrow) arrow->setPen(QPen(Qt::red));
            continue;
        }
        QPen pen(Qt::black);
        if (std::isfinite(history[0]) && std::isfinite(history[1]) && std::isfinite(history[2])) {
            const double mean = (history[0] + history[1] + history[2]) / 3.0;
            if (std::abs(v - mean) > range / 10.0) pen = QPen(Qt::red);
        }
        if (arrow) arrow->setPen(pen);
        history[2] = history[1];
        history[1] = history[0];
        history[0] = v;
        m_sampleOffsets.insert(sample, v);
    }
    if (!unplaced.isEmpty())
        OvLog().warning(tr("No signal was found around %n laser sample(s), which keep their offset of 0: %1",
                           nullptr, unplaced.size())
                            .arg(unplaced.join(QStringLiteral(", "))));
    placeArrows();
    m_plot->replot(QCustomPlot::rpRefreshHint);
}

// Mouse ------------------------------------------------------------------------------------------

void LaserSyncWindow::mainMousePress(QMouseEvent* event)
{
    if (!event || event->button() != Qt::LeftButton) return;
    m_dragStart = m_plot->xAxis->pixelToCoord(event->pos().x());
    m_dragShift = 0.0;
}

void LaserSyncWindow::mainMouseMove(QMouseEvent* event)
{
    if (!event || m_dragStart == 0.0 || m_draggedArrow) return;
    if (event->modifiers() != Qt::ShiftModifier) return;
    m_plot->setInteraction(QCP::iRangeDrag, false);
    const double t = m_plot->xAxis->pixelToCoord(event->pos().x());
    m_globalOffset += t - m_dragStart - m_dragShift;
    m_dragShift = t - m_dragStart;
    showShiftedLog();
    updateLabelVisibility();
    m_plot->replot();
    showOffsetInBox();
}

void LaserSyncWindow::mainMouseRelease(QMouseEvent* event)
{
    m_dragStart = 0.0;
    m_plot->setInteraction(QCP::iRangeDrag, true);
    if (event && event->modifiers() == Qt::ShiftModifier &&
        QSettings().value(QStringLiteral("AutoSyncLaser"), false).toBool())
        doSync(true);
}

void LaserSyncWindow::mainMouseWheel(QWheelEvent*)
{
    updateLabelVisibility();
}

void LaserSyncWindow::plotItemPressed(QMouseEvent* event)
{
    if (!event) return;
    if (auto* arrow = qobject_cast<SampleSyncItem*>(m_plot->itemAt(event->pos(), false))) {
        m_draggedArrow = arrow;
        m_plot->setInteraction(QCP::iRangeDrag, false);
    }
}

void LaserSyncWindow::plotItemMoved(QMouseEvent* event)
{
    if (!event || !m_draggedArrow) return;
    const QSharedPointer<LaserLogSample> sample = sampleOf(m_draggedArrow);
    if (!sample) return;
    const double t = m_plot->xAxis->pixelToCoord(event->pos().x());
    m_sampleOffsets.insert(sample, t - (dilatedSampleStartTimestamp(sample) + m_globalOffset));
    m_draggedArrow->end->setCoords(t, 0.5);
    m_plot->replot();
}

void LaserSyncWindow::plotItemReleased()
{
    if (!m_draggedArrow) return;
    m_draggedArrow = nullptr;
    m_plot->setInteraction(QCP::iRangeDrag, true);
}

void LaserSyncWindow::itemDoubleClicked(QCPAbstractItem* item)
{
    if (!qobject_cast<QCPItemLine*>(item)) return;
    const QSharedPointer<LaserLogSample> sample = sampleOf(item);
    if (!sample) return;
    bool ok = false;
    const double value = QInputDialog::getDouble(
        this, QStringLiteral("Change sample offset"), QStringLiteral("New sample offset (s):"),
        m_sampleOffsets.value(sample), -1000000.0, 1000000.0, 3, &ok);
    if (!ok) return;
    m_sampleOffsets.insert(sample, value);
    placeArrow(sample);
    m_plot->replot();
}

// Channel ----------------------------------------------------------------------------------------

void LaserSyncWindow::setSyncChannel(const QString& name)
{
    QSharedPointer<TimeSeriesData> channel;
    try {
        channel = Session().data()->timeSeries(name);
    } catch (const std::exception&) {
        // A name that is no channel (the list emptied) keeps the channel in use.
        qDebug() << "No channel named" << name << "to synchronise with";
        return;
    }
    if (!channel || !channel->time() || !channel->data()) return;
    m_syncChannel = channel;
    setGraphData(m_plot->graph(0), *channel);
    m_plot->replot();
    m_plot->yAxis->rescale();
    m_plot->replot();
}

// Done, Cancel, closing --------------------------------------------------------------------------

void LaserSyncWindow::doneButtonPress()
{
    if (m_finished) return;
    m_finished = true;
    DataManager* data = Session().data();
    const double g = m_globalOffset;

    // The samples are at their times without any offset, so the absolute offset puts them at + g.
    data->applyOffsetToLaserLogSamples(m_logFileName, g, false);
    m_log->setTimeOffset(g);

    QList<QSharedPointer<LaserLogSample>> samples;
    for (const QSharedPointer<LaserLogSample>& sample : m_log->samples())
        if (sample) samples.append(sample);

    {
        const SampleListLock lock;
        for (const QSharedPointer<LaserLogSample>& sample : samples) {
            const SampleTimes base = m_baseSamples.value(
                sample.data(), {sample->startTimestamp() - g, sample->endTimestamp() - g, 0.0});
            // What the screen shows: the times at opening, stretched along the laser time, then moved.
            double start = base.start + g;
            double end = base.end + g;
            if (m_dilation != 0.0) {
                const double startShift = dilationShift(base.start);
                start += startShift;
                end += dilationShift(base.end);
                sample->setProperty(kDilationProperty, startShift);
            }
            double own = 0.0;
            if (m_sampleSyncOn) {
                own = m_sampleOffsets.value(sample);
                if (!std::isfinite(own)) own = 0.0;
                start += own;
                end += own;
            }
            // The recorded offset is the global one; setOffset's shift is overwritten by the times shown.
            sample->setOffset(g);
            sample->setStartTimestamp(start);
            sample->setEndTimestamp(end);
            sample->setProperty(kSyncOffsetProperty, own);
        }
    }

    if (m_sampleSyncOn) {
        std::stable_sort(
            samples.begin(), samples.end(),
            [](const QSharedPointer<LaserLogSample>& a, const QSharedPointer<LaserLogSample>& b) {
                return a->startTimestamp() < b->startTimestamp();
            });
        const arma::uword rows = 4 * arma::uword(samples.size());
        std::array<QSharedPointer<OstrelArray>, 11> arrays;
        for (auto& array : arrays)
            array = QSharedPointer<OstrelArray>::create(rows, arma::fill::zeros);
        for (int i = 0; i < samples.size(); ++i) {
            const LaserLogSample& s = *samples.at(i);
            const arma::uword r = 4 * arma::uword(i);
            const auto fill4 = [&](int name, double a, double b, double c, double d) {
                OstrelArray& v = *arrays[size_t(name)];
                v[r] = a;
                v[r + 1] = b;
                v[r + 2] = c;
                v[r + 3] = d;
            };
            const auto fill = [&](int name, double x) { fill4(name, x, x, x, x); };
            fill4(ImportedLaserLogFile::lasertime, s.startTimestamp() - 1e-6, s.startTimestamp(),
                  s.endTimestamp(), s.endTimestamp() + 1e-6);
            fill4(ImportedLaserLogFile::laserstate, 0.0, 1.0, 1.0, 0.0);
            fill4(ImportedLaserLogFile::laserx, s.startX(), s.startX(), s.endX(), s.endX());
            fill4(ImportedLaserLogFile::lasery, s.startY(), s.startY(), s.endY(), s.endY());
            fill4(ImportedLaserLogFile::laserz, s.startZ(), s.startZ(), s.endZ(), s.endZ());
            fill(ImportedLaserLogFile::laserspotshape,
                 s.spotShape().contains(QLatin1String("circle"), Qt::CaseInsensitive) ? 0.0 : 1.0);
            fill(ImportedLaserLogFile::laserspotheight, s.spotHeight());
            fill(ImportedLaserLogFile::laserspotwidth, s.spotWidth());
            fill(ImportedLaserLogFile::laserslitangle, s.angle());
            fill(ImportedLaserLogFile::laservertexnumber, 1.0);
            fill(ImportedLaserLogFile::laserreprate, s.repRate());
        }
        // New arrays replace the log's: the old ones may still be read by whoever holds them.
        for (int name = 0; name < 11; ++name)
            m_log->setLaserData(ImportedLaserLogFile::LaserArrayName(name), arrays[size_t(name)]);
    }

    emit data->logsChanged();
    close();
}

void LaserSyncWindow::restoreOpeningState()
{
    OstrelArray& time = *m_laserTime;
    const arma::uword n = std::min(time.n_elem, m_openingLaserTime.n_elem);
    for (arma::uword i = 0; i < n; ++i)
        time[i] = m_openingLaserTime[i];
    const SampleListLock lock;
    for (const QSharedPointer<LaserLogSample>& sample : m_log->samples()) {
        if (!sample || !m_openingSamples.contains(sample.data())) continue;
        const SampleTimes& t = m_openingSamples[sample.data()];
        // setOffset also shifts the times, which are then put back as they were.
        sample->setOffset(t.offset);
        sample->setStartTimestamp(t.start);
        sample->setEndTimestamp(t.end);
    }
}

void LaserSyncWindow::cancelButtonPress()
{
    if (m_finished) return;
    m_finished = true;
    restoreOpeningState();
    if (!m_resync) Session().data()->unloadLaserLogFile(m_logFileName);
    close();
}

void LaserSyncWindow::closeEvent(QCloseEvent* event)
{
    // Closed from the title bar or from elsewhere: nothing is committed.
    if (!m_finished) cancelButtonPress();
    event->accept();
}
