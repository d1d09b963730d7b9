// Taking one mass-spectrometer data file out of the session again.

#include "datamanager/datamanager.h"

#include "log/log.h"
#include "ostrellogging.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <stdexcept>

namespace {

// A record's end is its last time truncated to a whole millisecond, so the file's last point lies
// within the millisecond that follows it; whatever comes later belongs to another file.
constexpr double kEndTolerance = 0.001;

// The vector without the elements a to b − 1, as a new vector.
QSharedPointer<OstrelArray> without(const OstrelArray& v, arma::uword a, arma::uword b)
{
    auto out = QSharedPointer<OstrelArray>::create(v.n_elem - (b - a));
    std::copy(v.begin(), v.begin() + a, out->begin());
    std::copy(v.begin() + b, v.end(), out->begin() + a);
    return out;
}

// Removes the points of [start, end + tolerance) from the channel's values and times (no channel
// signal). The channel gets new vectors: its old ones may be shared (the index time is the time of
// the longest Input channel, and channels made on the index time hold it too), and those holders
// keep a whole, matching pair. Throws when the channel's values and times differ in length.
void trimChannel(const QSharedPointer<TimeSeriesData>& channel, double start, double end)
{
    const QSharedPointer<OstrelArray> time = channel->time();
    const QSharedPointer<OstrelArray> data = channel->data();
    const auto first = std::lower_bound(time->begin(), time->end(), start);
    const auto past = std::lower_bound(first, time->end(), end + kEndTolerance);
    const arma::uword a = arma::uword(first - time->begin());
    const arma::uword b = arma::uword(past - time->begin()); // one past the last point removed
    if (b <= a) return;
    if (data->n_elem != time->n_elem)
        throw std::runtime_error(QCoreApplication::translate("DataManager",
                                                             "[DataManager::unloadFileData] channel %1 has %2 values "
                                                             "for %3 time points")
                                     .arg(channel->name())
                                     .arg(data->n_elem)
                                     .arg(time->n_elem)
                                     .toStdString());
    channel->replaceTimeAndData(without(*time, a, b), without(*data, a, b));
}

} // namespace

void DataManager::unloadFileData(const QString& filePath)
{
    const QDir dir(filePath);

    // The records are copied and the lock released before any channel is looked up: the lookups take
    // the session data and list mutexes, which come before the record mutexes.
    QList<QSharedPointer<ImportedMassSpecFile>> files;
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        for (const auto& file : m_importedFiles)
            if (file && file->fileType() == OstrelImportedFile::MassSpec && file->filePath() == dir)
                if (const auto record = file.dynamicCast<ImportedMassSpecFile>()) files.append(record);
    }

    QSharedPointer<OstrelImportedFile> removed;
    int removedIndex = -1;
    // Channels left without points. They leave quietly while other files remain; with the last file
    // every Input channel goes, each announced.
    QList<QSharedPointer<TimeSeriesData>> emptied;
    const auto dropEmptied = [this, &emptied] {
        std::lock_guard<std::mutex> lock(m_inputsMutex);
        for (const auto& channel : emptied)
            m_inputs.removeAll(channel);
    };
    try {
        for (const auto& file : files) {
            QElapsedTimer timer;
            timer.start();
            // A name without a channel ends the operation with the lookup's error; this file's record
            // and samples then stay, as do the files handled before.
            for (const QString& name : file->listOfIsotopes()) {
                const QSharedPointer<TimeSeriesData> channel =
                    timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
                trimChannel(channel, file->startTimestamp(), file->endTimestamp());
                if (channel->data()->is_empty() && !emptied.contains(channel)) emptied.append(channel);
            }
            OvLog().debugWithOrigin(
                QStringLiteral("Unloading file (%1) took %2 ms.").arg(file->fileName()).arg(timer.elapsed()),
                ovOrigin(__FILE__, __LINE__, "DataManager::unloadFileData"));

            std::lock_guard<std::mutex> recordsLock(m_importedFilesMutex);
            std::lock_guard<std::mutex> samplesLock(m_samplesMutex);
            m_importedFiles.removeAll(file);
            removedIndex = m_massSpecFiles.indexOf(file);
            m_massSpecFiles.removeAll(file);
            m_samples.erase(std::remove_if(m_samples.begin(), m_samples.end(),
                                           [&dir](const QSharedPointer<OstrelSampleMetaData>& s) {
                                               return s && s->sourceFilePath() == dir;
                                           }),
                            m_samples.end());
            removed = file;
        }
    } catch (...) {
        dropEmptied();
        throw;
    }

    bool noDataFiles = false;
    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        noDataFiles = m_massSpecFiles.isEmpty();
    }
    if (noDataFiles) {
        QList<QSharedPointer<TimeSeriesData>> inputs;
        {
            std::lock_guard<std::mutex> lock(m_inputsMutex);
            inputs = m_inputs;
        }
        for (const auto& channel : inputs)
            removeTimeSeries(channel);
    } else {
        dropEmptied();
    }

    calculateTotalBeam();
    emit dataFileRemoved(removed, removedIndex);
    emit dataChanged();
}

QVariantMap DataManager::metadata(QSharedPointer<Selection>) const
{
    return QVariantMap();
}
