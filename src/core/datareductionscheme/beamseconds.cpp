// Beam seconds (how long the laser has been ablating the current spot at each index-time point) and
// the index channel whose time becomes the index time.

#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kBeamSecondsName = QStringLiteral("BeamSeconds");

QString trText(const char* text)
{
    // The free functions here have no tr(), so they name the class's translation context
    // themselves.
    return QCoreApplication::translate("DataReductionScheme", text);
}

QSharedPointer<OstrelArray> indexTimeOfAtLeastTwoPoints()
{
    // Two points are the minimum because the tick is taken as the difference of the first two
    // times.
    const QSharedPointer<OstrelArray> indexTime = Session().data()->indexTime();
    if (!indexTime || indexTime->n_elem < 2)
        throw std::runtime_error(trText("Beam seconds need an index time of at least two points.").toStdString());
    return indexTime;
}

// The index channel's data, which must lie on the index time, smoothed over 5 points.
QSharedPointer<OstrelArray> smoothedIndexData(const QSharedPointer<TimeSeriesData>& indexChannel,
                                              const OstrelArray& indexTime)
{
    if (!indexChannel) throw std::runtime_error(trText("No index channel given for beam seconds.").toStdString());
    // Works on a copy, because the smoothing below changes the array in place and the channel's
    // own data must stay as measured.
    auto s = QSharedPointer<OstrelArray>::create(*indexChannel->data());
    if (s->n_elem != indexTime.n_elem)
        throw std::runtime_error(trText("The index channel %1 has %2 points but the index time has %3.")
                                     .arg(indexChannel->name())
                                     .arg(s->n_elem)
                                     .arg(indexTime.n_elem)
                                     .toStdString());
    DataReductionScheme::smooth(s, 5);
    return s;
}

QSharedPointer<TimeSeriesData> beamSecondsChannel(const QSharedPointer<OstrelArray>& indexTime,
                                                  OstrelArray&& values)
{
    // The channel is only built here. The beamSecondsFrom... methods return it unregistered, so
    // beam seconds can be computed without changing the session; their createBeamSecondsFrom...
    // counterparts add the registration.
    return QSharedPointer<TimeSeriesData>::create(kBeamSecondsName, TimeSeriesData::tsIntermediate, indexTime,
                                                  QSharedPointer<OstrelArray>::create(std::move(values)));
}

void registerBeamSeconds(const QSharedPointer<TimeSeriesData>& channel)
{
    Session().data()->registerTimeSeries(TimeSeriesData::tsIntermediate, channel, true);
}

// Points t with start <= t < end of the ascending times receive n values evenly spaced from 0 to
// n x tick (a single point: tick).
void fillWindow(OstrelArray& b, const OstrelArray& time, double start, double end, double tick)
{
    // The binary searches rely on ascending times. With times 0 to 5, start 1, end 4 and tick 1,
    // first is 1, last is 4 and n is 3, so the points receive 0, 1.5 and 3.
    const double* t = time.memptr();
    const double* tEnd = t + time.n_elem;
    const arma::uword first = arma::uword(std::lower_bound(t, tEnd, start) - t);
    const arma::uword last = arma::uword(std::lower_bound(t, tEnd, end) - t);
    // Also covers a window that a large trim has turned inside out, with its end before its start.
    if (last <= first) return;
    const arma::uword n = last - first;
    // The general formula divides by n - 1, which would give 0/0 for a single point.
    if (n == 1) {
        b[first] = tick;
        return;
    }
    for (arma::uword k = 0; k < n; ++k)
        b[first + k] = double(k) * double(n) * tick / double(n - 1);
}

} // namespace

QSharedPointer<OstrelArray> DataReductionScheme::createBeamSeconds()
{
    // The method is one of its declared choices; the index channel must be one the session holds,
    // whichever method runs.
    const QString method = textSetting(QStringLiteral("BeamSecondsMethod"));
    const QSharedPointer<TimeSeriesData> indexChannel = channelSetting(QStringLiteral("IndexChannel"));
    // The two threshold methods read the sensitivity setting, the other two the trim. The final
    // branch takes the remaining choice, the laser log.
    if (method == QLatin1String("Jump threshold"))
        createBeamSecondsFromJump(indexChannel, numberSetting(QStringLiteral("BeamSecondsSensitivity")));
    else if (method == QLatin1String("Cutoff threshold"))
        createBeamSecondsFromCutoff(indexChannel, numberSetting(QStringLiteral("BeamSecondsSensitivity")));
    else if (method == QLatin1String("Gaps between samples"))
        createBeamSecondsFromSamples(numberSetting(QStringLiteral("BeamSecondsTrim")));
    else
        createBeamSecondsFromLaserLog(numberSetting(QStringLiteral("BeamSecondsTrim")));

    // Whichever method ran has registered its channel under this name, so it is fetched back by
    // name to be tagged.
    const QSharedPointer<TimeSeriesData> beamSeconds =
        m_data->timeSeries(kBeamSecondsName, TimeSeriesData::AllTimeSeriesTypes);
    // Marks the channel as this scheme's own, which lets clearEarlierRun remove it before the next
    // run.
    beamSeconds->setProperty("DRS", m_drsName);
    return beamSeconds->data();
}

void DataReductionScheme::createBeamSecondsFromCutoff(QSharedPointer<TimeSeriesData> indexChannel, double cutoff)
{
    registerBeamSeconds(beamSecondsFromCutoff(indexChannel, cutoff));
}

QSharedPointer<TimeSeriesData>
DataReductionScheme::beamSecondsFromCutoff(QSharedPointer<TimeSeriesData> indexChannel, double cutoff)
{
    const QSharedPointer<OstrelArray> indexTime = indexTimeOfAtLeastTwoPoints();
    const QSharedPointer<OstrelArray> s = smoothedIndexData(indexChannel, *indexTime);

    // Beam-off points are 0 and NaN serves as a temporary mark for beam-on, replaced by counts
    // below. The cutoff itself counts as off, and so does a NaN in the data, since its comparison
    // is false.
    OstrelArray b(s->n_elem, arma::fill::zeros);
    for (arma::uword i = 0; i < s->n_elem; ++i)
        if ((*s)[i] > cutoff) b[i] = kNaN;

    const double tick = (*indexTime)[1] - (*indexTime)[0];
    if (tick > 60.0)
        OvLog().warning(trText("Very long index time tick (%1s) determined from %2. This could be an error.")
                            .arg(tick, 0, 'g', 6)
                            .arg(indexChannel->name()));

    // A beam-on point counts one tick more than its predecessor, one tick after a beam-off point. A
    // run that starts at the very first point has no beginning and stays uncounted.
    for (arma::uword i = 1; i < b.n_elem; ++i)
        if (std::isnan(b[i])) b[i] = b[i - 1] == 0.0 ? tick : b[i - 1] + tick;
    // A run that begins at the first point has stayed NaN throughout, as NaN plus a tick is NaN;
    // here it becomes 0.
    b.elem(arma::find_nonfinite(b)).zeros();
    return beamSecondsChannel(indexTime, std::move(b));
}

void DataReductionScheme::createBeamSecondsFromJump(QSharedPointer<TimeSeriesData> indexChannel, double threshold)
{
    registerBeamSeconds(beamSecondsFromJump(indexChannel, threshold));
}

QSharedPointer<TimeSeriesData>
DataReductionScheme::beamSecondsFromJump(QSharedPointer<TimeSeriesData> indexChannel, double threshold)
{
    const QSharedPointer<OstrelArray> indexTime = indexTimeOfAtLeastTwoPoints();
    const QSharedPointer<OstrelArray> s = smoothedIndexData(indexChannel, *indexTime);
    const double tick = (*indexTime)[1] - (*indexTime)[0];

    // A jump up or down restarts the count; a NaN difference is no jump.
    OstrelArray b(s->n_elem, arma::fill::zeros);
    // Unlike the cutoff method, this one also counts while the beam is off, because a fall
    // restarts the count just as a rise does. Smoothed data 0, 0, 9, 9, 9 with threshold 5 and
    // tick 1 give 0, 1, 0, 1, 2.
    for (arma::uword i = 1; i < b.n_elem; ++i) {
        const double d = (*s)[i] - (*s)[i - 1];
        b[i] = std::abs(d) > threshold ? 0.0 : b[i - 1] + tick;
    }
    return beamSecondsChannel(indexTime, std::move(b));
}

void DataReductionScheme::createBeamSecondsFromLaserLog(double trim)
{
    registerBeamSeconds(beamSecondsFromLaserLog(trim));
}

QSharedPointer<TimeSeriesData> DataReductionScheme::beamSecondsFromLaserLog(double trim)
{
    const QSharedPointer<OstrelArray> indexTime = Session().data()->indexTime();
    if (!indexTime || indexTime->n_elem < 2)
        throw std::runtime_error(trText("median(): object has no elements").toStdString());
    // The median keeps a few long gaps from distorting the tick: times 0, 1, 2, 10, 11 have steps
    // 1, 1, 8, 1 and a tick of 1.
    const double tick = arma::median(arma::diff(*indexTime));

    OstrelArray b(indexTime->n_elem, arma::fill::zeros);
    // The trim comes off both ends: a sample from 10 to 40 with trim 2 fills times from 12 up to,
    // but not including, 38. Points outside the windows keep 0, and where windows overlap the
    // later sample in the list overwrites the earlier.
    for (const QSharedPointer<LaserLogSample>& sample : Session().data()->laserLogSamples())
        fillWindow(b, *indexTime, sample->startTimestamp() + trim, sample->endTimestamp() - trim, tick);
    return beamSecondsChannel(indexTime, std::move(b));
}

void DataReductionScheme::createBeamSecondsFromSamples(double trim)
{
    registerBeamSeconds(beamSecondsFromSamples(trim));
}

QSharedPointer<TimeSeriesData> DataReductionScheme::beamSecondsFromSamples(double trim)
{
    const QSharedPointer<OstrelArray> indexTime = indexTimeOfAtLeastTwoPoints();
    const double tick = (*indexTime)[1] - (*indexTime)[0];

    OstrelArray b(indexTime->n_elem, arma::fill::zeros);
    // Same window rule as for the laser log, but the spans come from the sample records and the
    // tick from the first two index times.
    for (const QSharedPointer<OstrelSampleMetaData>& sample : Session().data()->samplesMetaDataList())
        fillWindow(b, *indexTime, sample->startTimestamp() + trim, sample->endTimestamp() - trim, tick);
    return beamSecondsChannel(indexTime, std::move(b));
}

// Sets the index time of the whole session. Baseline subtraction and beam seconds both read it
// from the data manager, so this has to run before them when the index channel changes.
QSharedPointer<OstrelArray> DataReductionScheme::setupIndexChannel()
{
    const QString name = textSetting(QStringLiteral("IndexChannel"));
    if (name.isEmpty()) throw std::runtime_error(tr("No index channel specified.").toStdString());
    QSharedPointer<TimeSeriesData> channel;
    // The lookup's own error is replaced by one that names the setting at fault; exceptions not
    // derived from std::runtime_error pass through unchanged.
    try {
        channel = m_data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::runtime_error&) {
        throw std::runtime_error(
            tr("Could not get time series data for the specified index channel: %1").arg(name).toStdString());
    }
    const QSharedPointer<OstrelArray> time = channel->time();
    m_data->setIndexTime(time);
    return time;
}

// For a caller that already holds the channel, which must not be null. It changes the index time
// only and leaves the IndexChannel setting as it is.
void DataReductionScheme::setIndexChannel(TimeSeriesData* channel)
{
    m_data->setIndexTime(channel->time());
}
