/*
 * Two passes over the same four lists of a data manager bracket an import. The constructor marks
 * each list by its size and last entry; addedSomething() reads the lists again, compares them with
 * the marks and stops at the first gain. imported() asks for this only after the importer reports
 * no failure.
 */
#include "io/importoutcome.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"

template <class T>
ImportOutcome::Mark ImportOutcome::markOf(const QList<QSharedPointer<T>>& list)
{
    Mark mark;
    mark.size = list.size();
    if (!list.isEmpty())
        mark.last = list.last().template staticCast<QObject>();
    return mark;
}

template <class T>
bool ImportOutcome::grew(const Mark& before, const QList<QSharedPointer<T>>& now)
{
    // An emptied list counts as no gain, even against a mark of 5 entries, and last() below needs
    // an entry.
    if (now.isEmpty())
        return false;
    if (now.size() > before.size)
        return true;
    // Not longer, yet its last entry is new: the list was emptied and filled again (a session file
    // restored). A weak mark of an entry that is gone never equals a new one at the same address.
    return now.last().template staticCast<QObject>() != before.last.toStrongRef();
}

ImportOutcome::ImportOutcome(DataManager* data) : m_data(data), m_watching(data != nullptr)
{
    if (!m_data)
        return;
    m_channels = markOf(m_data->timeSeriesList());
    m_data->lockImportedSamplesList();
    m_samples = markOf(m_data->samplesMetaDataList());
    m_data->unlockImportedSamplesList();
    m_data->lockImportedFilesList();
    m_files = markOf(m_data->importedFilesList());
    m_data->unlockImportedFilesList();
    m_data->lockImportedLaserLogsList();
    m_logSamples = markOf(m_data->laserLogSamples());
    m_data->unlockImportedLaserLogsList();
}

bool ImportOutcome::addedSomething() const
{
    // Null here means either a manager destroyed since the watch began, which gives true, or none
    // given at all, which gives false.
    if (!m_data)
        return m_watching;
    if (grew(m_channels, m_data->timeSeriesList()))
        return true;
    // The list is copied under its lock and compared after the unlock, so no early return leaves
    // it locked.
    m_data->lockImportedSamplesList();
    const auto samples = m_data->samplesMetaDataList();
    m_data->unlockImportedSamplesList();
    if (grew(m_samples, samples))
        return true;
    m_data->lockImportedFilesList();
    const auto files = m_data->importedFilesList();
    m_data->unlockImportedFilesList();
    if (grew(m_files, files))
        return true;
    m_data->lockImportedLaserLogsList();
    const auto logSamples = m_data->laserLogSamples();
    m_data->unlockImportedLaserLogsList();
    return grew(m_logSamples, logSamples);
}

bool ImportOutcome::imported(const AbstractImporter* importer) const
{
    return importer && !importer->failed() && addedSomething();
}
