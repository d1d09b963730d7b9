// The data manager's whole state: written to one JSON object, restored from it, and emptied.

#include "datamanager/datamanager.h"

#include "log/log.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QJsonArray>
#include <QThread>

namespace {

template <typename List, typename Write> QJsonArray arrayOf(const List& list, Write write)
{
    QJsonArray array;
    for (const auto& item : list) {
        if (!item) continue;
        QJsonObject object;
        write(*item, object);
        array.append(object);
    }
    return array;
}

} // namespace

// Everything the state holds, taken out of the lists under their locks (in the documented order);
// the caller lets the returned lists go after the locks are released.
struct DataManager::TakenState
{
    QList<QSharedPointer<TimeSeriesData>> channels;
    QList<QSharedPointer<SelectionGroup>> groups;
    QList<QSharedPointer<OstrelImportedFile>> files;
    QList<QSharedPointer<ImportedMassSpecFile>> massSpecFiles;
    QList<QSharedPointer<ImportedLaserLogFile>> laserLogFiles;
    QList<QSharedPointer<OstrelSampleMetaData>> samples;
    QList<QSharedPointer<LaserLogSample>> laserLogSamples;
};

DataManager::TakenState DataManager::takeState(bool resetStatsMethods)
{
    TakenState taken;
    std::lock_guard<std::mutex> groups(m_groupsMutex);
    std::lock_guard<std::mutex> session(Session().sessionDataMutex());
    {
        std::lock_guard<std::mutex> inputs(m_inputsMutex);
        std::lock_guard<std::mutex> intermediates(m_intermediatesMutex);
        std::lock_guard<std::mutex> outputs(m_outputsMutex);
        std::lock_guard<std::mutex> splines(m_splinesMutex);
        std::lock_guard<std::mutex> temps(m_tempsMutex);
        taken.channels = m_inputs + m_intermediates + m_outputs + m_splines + m_temps;
        m_inputs.clear();
        m_intermediates.clear();
        m_outputs.clear();
        m_splines.clear();
        m_temps.clear();
    }
    {
        std::lock_guard<std::mutex> files(m_importedFilesMutex);
        std::lock_guard<std::mutex> laserLogs(m_laserLogSamplesMutex);
        std::lock_guard<std::mutex> samples(m_samplesMutex);
        taken.files.swap(m_importedFiles);
        taken.massSpecFiles.swap(m_massSpecFiles);
        taken.laserLogFiles.swap(m_laserLogFiles);
        taken.samples.swap(m_samples);
        taken.laserLogSamples.swap(m_laserLogSamples);
    }
    m_indexTime = QSharedPointer<OstrelArray>::create();
    m_totalBeam = QSharedPointer<OstrelArray>::create();
    m_activeSelectionGroup.clear();
    m_activeSelection.clear();
    taken.groups.swap(m_selectionGroups);
    if (resetStatsMethods) {
        m_normalStatsMethod = TimeSeriesData::smMean3SDOutlierRejection;
        m_baselineStatsMethod = TimeSeriesData::smMeanNoOutlierRejection;
    }
    return taken;
}

void DataManager::adopt(QObject* object) const
{
    // Records restored on a worker thread live where the data manager lives.
    if (object->thread() != thread()) object->moveToThread(thread());
}

QJsonObject DataManager::write() const
{
    QJsonObject json;
    {
        // The results of every selection and channel, computed afresh from the live session.
        ResultsManager results;
        results.write(json);
    }
    json[QStringLiteral("Selection Groups")] =
        arrayOf(groupsCopy(), [](const SelectionGroup& g, QJsonObject& o) { g.write(o); });

    QList<QSharedPointer<TimeSeriesData>> inputs;
    {
        std::lock_guard<std::mutex> lock(m_inputsMutex);
        inputs = m_inputs;
    }
    json[QStringLiteral("Inputs")] =
        arrayOf(inputs, [](const TimeSeriesData& c, QJsonObject& o) { c.write(o); });

    {
        std::lock_guard<std::mutex> lock(m_importedFilesMutex);
        json[QStringLiteral("Files")] =
            arrayOf(m_importedFiles, [](const OstrelImportedFile& f, QJsonObject& o) {
                if (f.fileType() == OstrelImportedFile::LaserLog) {
                    if (const auto* log = qobject_cast<const ImportedLaserLogFile*>(&f)) log->write(o);
                } else if (const auto* ms = qobject_cast<const ImportedMassSpecFile*>(&f)) {
                    ms->write(o);
                }
            });
    }
    {
        std::lock_guard<std::mutex> lock(m_samplesMutex);
        json[QStringLiteral("Samples")] =
            arrayOf(m_samples, [](const OstrelSampleMetaData& s, QJsonObject& o) { s.write(o); });
    }
    {
        std::lock_guard<std::mutex> lock(m_laserLogSamplesMutex);
        json[QStringLiteral("Laser Log Samples")] =
            arrayOf(m_laserLogSamples, [](const LaserLogSample& s, QJsonObject& o) { s.write(o); });
    }
    OvLog().write(json);
    return json;
}

void DataManager::read(const QJsonObject& json)
{
    // A restored state replaces the present one whole: reading twice gives the state once. What the
    // lists held goes before the new state is built, outside the locks.
    takeState(false);

    for (const QJsonValue& value : json.value(QStringLiteral("Selection Groups")).toArray()) {
        QSharedPointer<SelectionGroup> group(new SelectionGroup(this));
        adopt(group.data());
        addSelectionGroup(group);
        group->read(value.toObject());
    }

    for (const QJsonValue& value : json.value(QStringLiteral("Inputs")).toArray()) {
        QSharedPointer<TimeSeriesData> channel(new TimeSeriesData(value.toObject()));
        adopt(channel.data());
        watch(channel.data());
        std::lock_guard<std::mutex> lock(m_inputsMutex);
        m_inputs.append(channel);
    }

    {
        std::lock_guard<std::mutex> groups(m_groupsMutex);
        if (!m_selectionGroups.isEmpty()) m_activeSelectionGroup = m_selectionGroups.first();
    }

    {
        std::lock_guard<std::mutex> files(m_importedFilesMutex);
        for (const QJsonValue& value : json.value(QStringLiteral("Files")).toArray()) {
            const QJsonObject object = value.toObject();
            if (object.value(QStringLiteral("File Type")).toString() == QLatin1String("MassSpec")) {
                auto record = QSharedPointer<ImportedMassSpecFile>::create();
                adopt(record.data());
                record->read(object);
                watch(record.data());
                m_importedFiles.append(record);
                m_massSpecFiles.append(record);
            } else {
                auto record = QSharedPointer<ImportedLaserLogFile>::create();
                adopt(record.data());
                record->read(object);
                watch(record.data());
                m_importedFiles.append(record);
                m_laserLogFiles.append(record);
            }
        }

        {
            std::lock_guard<std::mutex> laserLogs(m_laserLogSamplesMutex);
            for (const QJsonValue& value : json.value(QStringLiteral("Laser Log Samples")).toArray()) {
                auto sample = QSharedPointer<LaserLogSample>::create();
                adopt(sample.data());
                sample->read(value.toObject());
                m_laserLogSamples.append(sample);
                for (const auto& log : m_laserLogFiles)
                    if (log->filePath() == sample->sourceFileDir()) log->appendSample(sample);
            }
        }

        std::lock_guard<std::mutex> samples(m_samplesMutex);
        for (const QJsonValue& value : json.value(QStringLiteral("Samples")).toArray()) {
            auto sample = QSharedPointer<OstrelSampleMetaData>::create();
            adopt(sample.data());
            sample->read(value.toObject());
            m_samples.append(sample);
        }
    }

    OvLog().read(json.value(QStringLiteral("Log Entries")).toArray());
    calculateTotalBeam();

    emit logsChanged();
    emit dataChanged();
    emit selectionGroupsChanged();
    emit selectionsChanged();

    if (ResultsManager* results = Session().results())
        results->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());
}

void DataManager::reset()
{
    takeState(true);
    emit dataChanged();
    emit logsChanged();
    emit selectionsChanged();
    emit selectionGroupsChanged();
}
