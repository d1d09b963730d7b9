// The data manager's index time, total beam and the time bounds built on them.

#include "datamanager/datamanager.h"

#include "log/log.h"
#include "ostrellogging.h"
#include "records/epochtime.h"
#include "sessionmanager.h"

#include <QSet>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Smallest and largest element with NaN never winning; NaN for an empty or all-NaN vector.
double minimumOf(const OstrelArray& v)
{
    double best = kNaN;
    for (double x : v)
        if (!std::isnan(x) && (std::isnan(best) || x < best))
            best = x;
    return best;
}

double maximumOf(const OstrelArray& v)
{
    double best = kNaN;
    for (double x : v)
        if (!std::isnan(x) && (std::isnan(best) || x > best))
            best = x;
    return best;
}

// The same time points: the same vector, or equal values element by element.
bool sameTimes(const QSharedPointer<OstrelArray>& a, const QSharedPointer<OstrelArray>& b)
{
    if (a == b)
        return true;
    if (a->n_elem != b->n_elem)
        return false;
    return a->n_elem == 0 || std::memcmp(a->memptr(), b->memptr(), a->n_elem * sizeof(double)) == 0;
}

QSharedPointer<OstrelArray> singleZero()
{
    return QSharedPointer<OstrelArray>::create(1, arma::fill::zeros);
}

// The Input channel with the most time points (the first of equals); null when none has a point. The
// "TotalBeam" channel lies on the index time itself: counting it would keep any index time once set.
QSharedPointer<TimeSeriesData> longestChannel(const QList<QSharedPointer<TimeSeriesData>>& inputs)
{
    QSharedPointer<TimeSeriesData> longest;
    int most = 0;
    for (const auto& channel : inputs) {
        if (channel->name() == OstrelTotalBeamName)
            continue;
        const int n = channel->numberOfPoints(QSharedPointer<Selection>());
        if (n > most) {
            most = n;
            longest = channel;
        }
    }
    return longest;
}

} // namespace

quint32 DataManager::indexHash() const
{
    QList<QSharedPointer<ImportedMassSpecFile>> files;
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        files = m_massSpecFiles;
    }
    QSet<QString> names;
    for (const auto& file : files)
        if (file)
            names.insert(file->fileName());
    quint32 sum = 0;
    for (const QString& name : names) {
        quint32 h = 0;
        for (const QChar c : name)
            h = 31u * h + c.unicode();
        sum += h;
    }
    return sum;
}

void DataManager::calculateTotalBeam()
{
    QSharedPointer<OstrelArray> index;
    QSharedPointer<OstrelArray> beam;
    QSharedPointer<TimeSeriesData> longest;
    bool noData = false;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        QList<QSharedPointer<TimeSeriesData>> inputs;
        {
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            inputs = m_inputs;
        }

        if (inputs.isEmpty() || (inputs.size() == 1 && inputs.first()->name() == OstrelTotalBeamName)) {
            m_indexTime = singleZero();
            m_totalBeam = singleZero();
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            m_inputs.clear();
            return;
        }

        longest = longestChannel(inputs);
        if (!longest) {
            noData = true;
        } else {

        // A time axis set from outside is kept until the loaded files change or a longer channel appears.
        const QSharedPointer<OstrelArray> longestTime = longest->time();
        const quint32 hash = indexHash();
        const bool keep = m_indexTime->n_elem >= 2 && m_indexHash == hash && m_indexTime->n_elem >= longestTime->n_elem;
        if (!keep) {
            m_indexTime = longestTime;
            m_indexHash = hash;
        }

        // The sum goes into a new vector: whoever holds the previous index time and total beam (the
        // previous "TotalBeam" channel among them) keeps a pair of equal length.
        const arma::uword n = m_indexTime->n_elem;
        auto sum = QSharedPointer<OstrelArray>::create(n, arma::fill::zeros);
        for (const auto& channel : inputs) {
            if (channel->name() == OstrelTotalBeamName)
                continue;
            const QSharedPointer<OstrelArray> t = channel->time();
            const QSharedPointer<OstrelArray> d = channel->data();
            if (d->n_elem == n && sameTimes(t, m_indexTime)) {
                *sum += *d;
                continue;
            }
            // On another time axis: interpolated over its finite points, 0 outside its span.
            try {
                if (t->n_elem != d->n_elem)
                    throw std::logic_error("interp1(): X and Y must have the same number of elements");
                const arma::uvec finite = arma::find_finite(*t) ;
                const arma::uvec usable = finite.elem(arma::find_finite(d->elem(finite)));
                OstrelArray values;
                arma::interp1(OstrelArray(t->elem(usable)), OstrelArray(d->elem(usable)), *m_indexTime, values,
                              "linear", 0.0);
                *sum += values;
            } catch (const std::exception& e) {
                qCDebug(lcData) << e.what();
                qCDebug(lcData) << "Couldn't add" << channel->name() << "to total beam because there are nans somewhere...";
            }
        }
        m_totalBeam = sum;
        index = m_indexTime;
        beam = m_totalBeam;
        }
    }
    if (noData) {
        OvLog().debugWithOrigin(
            tr("Didn't update TotalBeam because the longest channel couldn't be found. No data loaded?"),
            QString::fromLatin1(Q_FUNC_INFO));
        return;
    }

    auto channel = QSharedPointer<TimeSeriesData>::create(OstrelTotalBeamName, TimeSeriesData::tsInput, index, beam);
    registerTimeSeries(TimeSeriesData::tsInput, channel, true);
}

void DataManager::setIndexTime(QSharedPointer<OstrelArray> newTime)
{
    if (!newTime)
        throw std::runtime_error(
            tr("[DataManager::setIndexTime] attempted to set index time as null pointer").toStdString());
    bool updateChannel = false;
    QSharedPointer<OstrelArray> beam;
    {
        std::lock_guard<std::mutex> session(Session().sessionDataMutex());
        if (m_totalBeam->n_elem >= 2 && m_totalBeam->n_elem != newTime->n_elem) {
            auto resampled = QSharedPointer<OstrelArray>::create();
            arma::interp1(*m_indexTime, *m_totalBeam, *newTime, *resampled, "linear", kNaN);
            m_totalBeam = resampled;
            updateChannel = true;
        }
        m_indexTime = newTime;
        beam = m_totalBeam;
        m_indexHash = indexHash();
    }
    if (!updateChannel)
        return;
    try {
        const auto channel = timeSeries(OstrelTotalBeamName, TimeSeriesData::tsInput);
        channel->setData(beam);
        channel->setTime(newTime);
    } catch (const std::exception& e) {
        qCDebug(lcData) << e.what() << "---" << "did not update totalbeam";
    }
}

void DataManager::setIndexTimeToLongestTimeSeries()
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    QList<QSharedPointer<TimeSeriesData>> inputs;
    {
        std::lock_guard<std::mutex> lock(m_inputsMutex);
        inputs = m_inputs;
    }
    const QSharedPointer<TimeSeriesData> longest = longestChannel(inputs);
    if (!longest)
        throw std::runtime_error(tr("[DataManager::timeSeries] no matches for %1").arg(QString()).toStdString());
    const QSharedPointer<OstrelArray> time = longest->time();
    qCDebug(lcData) << "Name of channel being used to update m_indexTime: " << longest->name();
    qCDebug(lcData) << "Number of elements in time channel: " << time->n_elem;
    m_indexTime = time;
}

void DataManager::clearIndexTime()
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    if (!m_indexTime)
        throw std::runtime_error(tr("[DataManager::clearIndexTime] index time is null").toStdString());
    m_indexTime = QSharedPointer<OstrelArray>::create();
}

QSharedPointer<OstrelArray> DataManager::indexTime() const
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    if (!m_indexTime)
        throw std::runtime_error(tr("[DataManager::indexTime] index time is null").toStdString());
    return m_indexTime;
}

QSharedPointer<OstrelArray> DataManager::totalBeam() const
{
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    if (!m_totalBeam)
        throw std::runtime_error(tr("[DataManager::totalBeam] total beam is null").toStdString());
    return m_totalBeam;
}

int DataManager::totalBeamNoOfPnts() const
{
    return int(totalBeam()->n_elem);
}

double DataManager::totalBeam_min() const
{
    const QSharedPointer<OstrelArray> beam = totalBeam();
    if (beam->is_empty())
        throw std::logic_error("Mat::min(): object has no elements");
    return minimumOf(*beam);
}

double DataManager::totalBeam_max() const
{
    const QSharedPointer<OstrelArray> beam = totalBeam();
    if (beam->is_empty())
        throw std::logic_error("Mat::max(): object has no elements");
    return maximumOf(*beam);
}

double DataManager::calculateAvgMSsampInterval()
{
    const QSharedPointer<OstrelArray> time = indexTime();
    if (time->n_elem < 2)
        throw std::logic_error("median(): object has no elements");
    const double interval = arma::median(OstrelArray(arma::diff(*time)));
    qCDebug(lcData) << "medianSampFrequency" << interval;
    return interval;
}

double DataManager::globalStartTimeInSec() const
{
    const QSharedPointer<OstrelArray> time = indexTime();
    return time->is_empty() ? 0.0 : minimumOf(*time);
}

double DataManager::globalEndTimeInSec() const
{
    const QSharedPointer<OstrelArray> time = indexTime();
    return time->is_empty() ? 0.0 : maximumOf(*time);
}

QDateTime DataManager::globalStartTime() const
{
    return epochtime::fromMilliseconds(globalStartTimeInMilliSec());
}

QDateTime DataManager::globalEndTime() const
{
    return epochtime::fromMilliseconds(globalEndTimeInMilliSec());
}

QDateTime DataManager::getFileStartTime(const QDir& dir) const
{
    const QString path = dir.absolutePath();
    QDateTime earliest = QDateTime::currentDateTime();
    std::lock_guard<std::mutex> lock(m_samplesMutex);
    for (const auto& sample : m_samples)
        if (sample && sample->sourceFilePath().absolutePath() == path && sample->startDateTime() < earliest)
            earliest = sample->startDateTime();
    return earliest;
}

QDateTime DataManager::getFileEndTime(const QDir& dir) const
{
    const QString path = dir.absolutePath();
    QDateTime latest = QDateTime::fromSecsSinceEpoch(0);
    std::lock_guard<std::mutex> lock(m_samplesMutex);
    for (const auto& sample : m_samples)
        if (sample && sample->sourceFilePath().absolutePath() == path && sample->endDateTime() > latest)
            latest = sample->endDateTime();
    return latest;
}
