// The scripting object's calls on imported files, samples and laser logs, and the imports.

#include "python/ostrelpythoninterface.h"
#include "python/scriptingsupport.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "datamanager/laserlogalign.h"
#include "helpers/ostrelhelpers.h"
#include "importer/abstractimporter.h"
#include "io/importerframe.h"
#include "io/importfinish.h"
#include "io/importoutcome.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "python/numpyexchange.h"
#include "python/ostrelpygil.h"
#include "python/pyinterfaces/filemetadatapyinterface.h"
#include "python/pyinterfaces/samplemetadatapyinterface.h"
#include "python/pythonconversions.h"
#include "python/pythonheaders.h"
#include "python/pythonlogging.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaEnum>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using ostrelscripting::fail;
using ostrelscripting::required;

DataManager* dataManager()
{
    DataManager* dm = Session().data();
    if (!dm)
        fail(QStringLiteral("The session has no data manager."));
    return dm;
}

double seconds(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

// A date-time of a Python datetime object; invalid (with the diagnostic line) for a missing one or
// another type.
bool readPythonTimes(std::initializer_list<PyObject*> objects, const char* call, QList<QDateTime>& times)
{
    for (PyObject* o : objects) {
        if (!o || o == Py_None) {
            qCDebug(lcPython).noquote() << QStringLiteral("Null datetime object passed to %1").arg(QLatin1String(call));
            return false;
        }
        if (!isPyDateTime(o)) {
            qCDebug(lcPython).noquote() << QStringLiteral("Invalid datetime object passed to %1").arg(QLatin1String(call));
            return false;
        }
        times << pyDateTimeToQDateTime(o);
    }
    return true;
}

QSharedPointer<ImportedLaserLogFile> logOfPath(const QString& filePath)
{
    const QDir wanted(filePath);
    QStringList paths;
    for (const auto& log : dataManager()->importedLaserLogFiles()) {
        if (log->filePath() == wanted)
            return log;
        paths << log->fileName();
    }
    fail(QStringLiteral("Could not find the specified log to set data for: %1 (%2).")
             .arg(filePath, paths.isEmpty() ? QStringLiteral("no laser log is imported")
                                            : QStringLiteral("the laser logs are %1").arg(paths.join(QStringLiteral(", ")))));
}

QSharedPointer<OstrelArray> logArray(const QSharedPointer<ImportedLaserLogFile>& log, const QString& attrName)
{
    const QMetaEnum names = QMetaEnum::fromType<ImportedLaserLogFile::LaserArrayName>();
    bool ok = false;
    const int key = names.keyToValue(attrName.toLatin1().constData(), &ok);
    if (!ok) {
        QStringList known;
        for (int i = 0; i < names.keyCount(); ++i)
            known << QLatin1String(names.key(i));
        fail(QStringLiteral("The laser array \"%1\" is invalid: the laser arrays are %2.")
                 .arg(attrName, known.join(QStringLiteral(", "))));
    }
    return log->laserData(ImportedLaserLogFile::LaserArrayName(key));
}

} // namespace

QList<FileMetadataPyInterface*> OstrelPythonInterface::importedFiles() const
{
    QList<FileMetadataPyInterface*> list;
    for (const auto& f : dataManager()->importedMassSpecFiles())
        list << new FileMetadataPyInterface(f);
    return list;
}

QList<FileMetadataPyInterface*> OstrelPythonInterface::importedLogs() const
{
    QList<FileMetadataPyInterface*> list;
    for (const auto& f : dataManager()->importedLaserLogFiles())
        list << new FileMetadataPyInterface(f);
    return list;
}

QList<SampleMetadataPyInterface*> OstrelPythonInterface::massSpecSamples() const
{
    DataManager* dm = dataManager();
    dm->lockImportedSamplesList();
    const auto samples = dm->samplesMetaDataList();
    dm->unlockImportedSamplesList();
    QList<SampleMetadataPyInterface*> list;
    for (const auto& s : samples)
        list << new SampleMetadataPyInterface(s);
    return list;
}

QList<SampleMetadataPyInterface*> OstrelPythonInterface::laserLogSamples() const
{
    DataManager* dm = dataManager();
    dm->lockImportedLaserLogsList();
    const auto samples = dm->laserLogSamples();
    dm->unlockImportedLaserLogsList();
    QList<SampleMetadataPyInterface*> list;
    for (const auto& s : samples) {
        auto* w = new SampleMetadataPyInterface(s);
        w->setProperty("start_x", s->startX());
        w->setProperty("end_x", s->endX());
        w->setProperty("start_y", s->startY());
        w->setProperty("end_y", s->endY());
        w->setProperty("spot_height", s->spotHeight());
        w->setProperty("spot_width", s->spotWidth());
        w->setProperty("spot_shape", s->spotShape());
        w->setProperty("angle", s->angle());
        w->setProperty("image_file", s->imageFileName());
        w->setProperty("rep_rate", s->repRate());
        w->setProperty("scan_speed", s->scanSpeed());
        list << w;
    }
    return list;
}

FileMetadataPyInterface* OstrelPythonInterface::createImportedFileMetadata(const QDateTime& fileStartTime,
                                                                           const QDateTime& fileEndTime,
                                                                           const QString& filePath,
                                                                           const QDateTime& fileImportTime, int nPoints,
                                                                           const QStringList& channelNames)
{
    auto record = QSharedPointer<ImportedMassSpecFile>::create(fileStartTime, fileEndTime, QDir(filePath),
                                                               fileImportTime, nPoints, channelNames);
    dataManager()->appendFileToFileList(record);
    return new FileMetadataPyInterface(record);
}

FileMetadataPyInterface* OstrelPythonInterface::createImportedFileMetadata(PyObject* fileStartTime,
                                                                           PyObject* fileEndTime,
                                                                           const QString& filePath,
                                                                           PyObject* fileImportTime, int nPoints,
                                                                           const QStringList& channelNames)
{
    QList<QDateTime> t;
    if (!readPythonTimes({fileStartTime, fileEndTime, fileImportTime}, "createImportedFileMetadata", t))
        return nullptr;
    return createImportedFileMetadata(t.at(0), t.at(1), filePath, t.at(2), nPoints, channelNames);
}

SampleMetadataPyInterface* OstrelPythonInterface::createFileSampleMetadata(const QString& sampleName,
                                                                           const QDateTime& fileStartTime,
                                                                           const QDateTime& fileEndTime,
                                                                           const QString& filePath)
{
    auto sample = QSharedPointer<OstrelSampleMetaData>::create(sampleName, seconds(fileStartTime), seconds(fileEndTime),
                                                               QDir(filePath));
    DataManager* dm = dataManager();
    dm->appendSampleToSampleList(sample);
    emit dm->dataChanged();
    return new SampleMetadataPyInterface(sample);
}

SampleMetadataPyInterface* OstrelPythonInterface::createFileSampleMetadata(const QString& sampleName,
                                                                           PyObject* fileStartTime,
                                                                           PyObject* fileEndTime,
                                                                           const QString& filePath)
{
    QList<QDateTime> t;
    if (!readPythonTimes({fileStartTime, fileEndTime}, "createFileSampleMetadata", t))
        return nullptr;
    return createFileSampleMetadata(sampleName, t.at(0), t.at(1), filePath);
}

void OstrelPythonInterface::createLaserLog(const QString& filePath, const QVariantList& data)
{
    // Every sample is checked before anything is registered: a time that is not a date-time would
    // make a sample at 1970.
    QList<QVariantMap> elements;
    for (int i = 0; i < data.size(); ++i) {
        const QVariantMap element = data.at(i).toMap();
        for (const char* key : {"startTime", "endTime"}) {
            const QVariant t = element.value(QLatin1String(key));
            if (t.type() != QVariant::DateTime || !t.toDateTime().isValid())
                fail(QStringLiteral("Laser log element %1 (\"%2\") has no valid \"%3\".")
                         .arg(i)
                         .arg(element.value(QStringLiteral("name")).toString(), QLatin1String(key)));
        }
        elements << element;
    }

    DataManager* dm = dataManager();
    auto log = QSharedPointer<ImportedLaserLogFile>::create();
    log->setTimeLoaded(QDateTime::currentDateTime());
    log->setFilePath(QDir(filePath));
    log->setFileType(OstrelImportedFile::LaserLog);

    const arma::uword n = arma::uword(elements.size()) * 4;
    std::array<QSharedPointer<OstrelArray>, 11> a;
    for (auto& array : a)
        array = QSharedPointer<OstrelArray>::create(n, arma::fill::zeros);
    OstrelArray& time = *a[ImportedLaserLogFile::lasertime];
    QDateTime earliest;
    QDateTime latest;
    arma::uword k = 0;
    for (const QVariantMap& e : elements) {
        const QDateTime start = e.value(QStringLiteral("startTime")).toDateTime();
        const QDateTime end = e.value(QStringLiteral("endTime")).toDateTime();
        auto sample = QSharedPointer<LaserLogSample>::create(e.value(QStringLiteral("name")).toString(), seconds(start),
                                                             seconds(end), QDir(filePath));
        sample->setSourceFileName(filePath);
        sample->setSourceFileDir(QDir(filePath));
        sample->setSpotShape(e.value(QStringLiteral("shape")).toString());
        sample->setSpotWidth(e.value(QStringLiteral("width")).toDouble());
        sample->setSpotHeight(e.value(QStringLiteral("height")).toDouble());
        sample->setRepRate(e.value(QStringLiteral("repRate")).toDouble());
        sample->setScanSpeed(e.value(QStringLiteral("scanSpeed")).toDouble());
        sample->setAngle(e.value(QStringLiteral("angle")).toDouble());
        sample->setStartX(e.value(QStringLiteral("startX")).toDouble());
        sample->setStartY(e.value(QStringLiteral("startY")).toDouble());
        sample->setEndX(e.value(QStringLiteral("endX")).toDouble());
        sample->setEndY(e.value(QStringLiteral("endY")).toDouble());
        log->appendSample(sample);
        dm->appendLogSampleToLogSampleList(sample);
        if (!earliest.isValid() || start < earliest)
            earliest = start;
        if (!latest.isValid() || latest < end)
            latest = end;

        const double s = seconds(start);
        const double t = seconds(end);
        const double points[4] = {s - 0.000001, s, t, t + 0.000001};
        const double state[4] = {0, 1, 1, 0};
        for (arma::uword j = 0; j < 4; ++j) {
            time[k + j] = points[j];
            (*a[ImportedLaserLogFile::laserstate])[k + j] = state[j];
            (*a[ImportedLaserLogFile::laserx])[k + j] = j < 2 ? sample->startX() : sample->endX();
            (*a[ImportedLaserLogFile::lasery])[k + j] = j < 2 ? sample->startY() : sample->endY();
            (*a[ImportedLaserLogFile::laserspotshape])[k + j] = 1;
            (*a[ImportedLaserLogFile::laserspotheight])[k + j] = sample->spotHeight();
            (*a[ImportedLaserLogFile::laserspotwidth])[k + j] = sample->spotWidth();
            (*a[ImportedLaserLogFile::laserslitangle])[k + j] = sample->angle();
            (*a[ImportedLaserLogFile::laserreprate])[k + j] = sample->repRate();
        }
        k += 4;
    }
    // An empty list makes a log without a span: it starts and ends at the epoch.
    log->setStartTimestamp(earliest.isValid() ? seconds(earliest) : 0.0);
    log->setEndTimestamp(latest.isValid() ? seconds(latest) : 0.0);
    for (int i = 0; i < 11; ++i)
        log->setLaserData(ImportedLaserLogFile::LaserArrayName(i), a[size_t(i)]);
    dm->appendFileToFileList(log);
    emit dm->logsChanged();
}

void OstrelPythonInterface::setLaserLogData(const QString& filePath, const QString& attrName, double value)
{
    const auto array = logArray(logOfPath(filePath), attrName);
    array->fill(value);
    emit dataManager()->logsChanged();
}

void OstrelPythonInterface::setLaserLogArray(const QString& filePath, const QString& attrName, PyObject* array)
{
    qCDebug(lcPython).noquote() << Q_FUNC_INFO << attrName;
    const auto target = logArray(logOfPath(filePath), attrName);
    const auto values = numpyToOstrelArray(array);
    // In place, so every holder (a channel of laserData, a view) sees the new values; a new length
    // would leave the log's arrays of different lengths and free what views point into.
    if (values->n_elem != target->n_elem)
        fail(QStringLiteral("The array has %1 values; the laser log's %2 has %3.")
                 .arg(values->n_elem)
                 .arg(attrName)
                 .arg(target->n_elem));
    *target = *values;
    // No change of the log is announced to its views (they read the array in place), but the session
    // holds a changed log.
    emit dataManager()->recordEdited();
}

QVariantMap OstrelPythonInterface::laserData(bool onIndexTime) const
{
    static const std::pair<const char*, ImportedLaserLogFile::LaserArrayName> kChannels[] = {
        {"state", ImportedLaserLogFile::laserstate},          {"x", ImportedLaserLogFile::laserx},
        {"y", ImportedLaserLogFile::lasery},                  {"z", ImportedLaserLogFile::laserz},
        {"shape", ImportedLaserLogFile::laserspotshape},      {"height", ImportedLaserLogFile::laserspotheight},
        {"width", ImportedLaserLogFile::laserspotwidth},      {"angle", ImportedLaserLogFile::laserslitangle},
        {"reprate", ImportedLaserLogFile::laserreprate},
    };
    DataManager* dm = dataManager();
    QVariantMap result;
    for (const auto& log : dm->importedLaserLogFiles()) {
        try {
            const QSharedPointer<OstrelArray> time = log->laserLogTime();
            QSharedPointer<OstrelArray> index;
            if (onIndexTime) {
                index = dm->indexTime();
                if (!index || index->is_empty())
                    throw std::runtime_error("there is no index time");
                if (index->has_nan())
                    throw std::runtime_error("the index time holds NaN");
                if (time->n_elem < 2 || arma::min(*time) == arma::max(*time))
                    throw std::runtime_error("the log needs two distinct times");
            }
            QVariantMap channels;
            for (const auto& [key, name] : kChannels) {
                const QSharedPointer<OstrelArray> values = log->laserData(name);
                QSharedPointer<TimeSeriesData> channel;
                if (!onIndexTime) {
                    channel = QSharedPointer<TimeSeriesData>::create(QLatin1String(key), TimeSeriesData::tsTemp, time,
                                                                     values);
                } else {
                    if (values->n_elem != time->n_elem)
                        throw std::runtime_error("an array differs in length from the log's times");
                    auto resampled = QSharedPointer<OstrelArray>::create();
                    arma::interp1(*time, *values, *index, *resampled, "linear", arma::datum::nan);
                    channel = QSharedPointer<TimeSeriesData>::create(QLatin1String(key), TimeSeriesData::tsTemp, index,
                                                                     resampled);
                }
                channels.insert(QLatin1String(key), QVariant::fromValue(channel));
            }
            result.insert(log->filePath().path(), channels);
        } catch (const std::exception& e) {
            qCDebug(lcPython).noquote() << "laserData: a laser log was left out:" << e.what();
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Imports

bool OstrelPythonInterface::importData(const QString& filePath)
{
    // The rule of every road: a file that is missing, empty or unreadable is named as such, one the
    // session holds already is left out as held, and a file no importer reads is named; each is no
    // import (False), with the reason in the log.
    const QString unusable = importerframe::unusableReason(filePath);
    if (!unusable.isEmpty()) {
        OvLog().warning(importerframe::skippedText(filePath, unusable));
        return false;
    }
    if (importerframe::HeldFiles().contains(filePath)) {
        OvLog().information(importerframe::alreadyLoadedText(filePath));
        return false;
    }
    // A file, or a folder that the folder importer walks.
    const auto importers = Plugins().importerMetaData();
    for (auto it = importers.constBegin(); it != importers.constEnd(); ++it) {
        std::unique_ptr<AbstractImporter> importer;
        try {
            importer.reset(Plugins().createImporter(it.key()));
        } catch (const std::exception&) {
            continue;
        }
        if (!importer)
            continue;
        importer->setFileName(filePath);
        if (!importer->correctFormat())
            continue;
        // Judged as the import action judges: by the importer's outcome and what it added, not by a
        // record of this path (archives name their records by their entries, an XRF map writes none,
        // a session file restores records of its own).
        const ImportOutcome outcome(dataManager());
        QStringList reasons;
        {
            const LoggedProblems logged;
            OstrelPyGilRelease release;
            importer->importData();
            reasons = logged.messages();
        }
        const bool imported = outcome.imported(importer.get());
        if (imported) {
            {
                // What an import from the Data page or a template leaves: the index time and the
                // total beam that the schemes and the corrections work on.
                OstrelPyGilRelease release;
                importfinish::finish(*dataManager());
            }
            emit dataManager()->dataChanged();
        }
        // A folder or an archive that left files out is not imported as asked: the caller is told
        // (False), and the files and reasons are named as the template's step names them.
        const QStringList leftOut = importerframe::leftOutInside(importer.get());
        if (imported && !leftOut.isEmpty()) {
            OvLog().warning(importerframe::leftOutInsideText(filePath, leftOut));
            return false;
        }
        if (!imported) {
            if (!leftOut.isEmpty()) {
                OvLog().error(importerframe::notLoadedText(filePath, leftOut.join(QStringLiteral("; "))));
            } else if (!importerframe::heldEntries(importer.get()).isEmpty()) {
                OvLog().information(importerframe::alreadyLoadedText(filePath));
            } else {
                reasons.removeDuplicates();
                OvLog().error(importerframe::notLoadedText(
                    filePath, reasons.isEmpty() ? QStringLiteral("the importer %1 read nothing").arg(it.key())
                                                : reasons.join(QStringLiteral("; "))));
            }
        }
        return imported;
    }
    OvLog().warning(importerframe::noImporterText(filePath));
    return false;
}

namespace {

// Whether the session holds Input channels of its own, beside the total beam made from them.
bool hasInputData(const DataManager& dm)
{
    for (const QString& name : dm.channelList(TimeSeriesData::tsInput, QString()))
        if (name != OstrelTotalBeamName)
            return true;
    return false;
}

} // namespace

bool OstrelPythonInterface::importLog(const QString& filePath, const QString& syncChannelName)
{
    QElapsedTimer timer;
    timer.start();
    DataManager* dm = dataManager();
    QSharedPointer<ImportedLaserLogFile> log;
    {
        OstrelPyGilRelease release;
        // Channels a script made itself have no total beam yet; the import and the sync need it for
        // what is loaded now (an index time set by the script is kept).
        if (hasInputData(*dm))
            dm->calculateTotalBeam();
        log = dm->importLaserLog(filePath, OstrelNoOffset);
    }
    // Only a log this call registered counts: an earlier log of the same path is no success.
    if (!log)
        fail(QStringLiteral("There was a problem importing the specified laser log file."));
    try {
        const auto channel = dm->timeSeries(syncChannelName, TimeSeriesData::AllTimeSeriesTypes);
        double offset = 0.0;
        {
            OstrelPyGilRelease release;
            // The same alignment as the application's imports: the laser times move with the samples.
            offset = laserlog::alignToSignal(*dm, log, *channel->time(), *channel->data());
        }
        if (!std::isfinite(offset))
            throw std::runtime_error(QStringLiteral("No time shift could be found between the channel \"%1\" and the "
                                                    "laser log.")
                                         .arg(syncChannelName)
                                         .toStdString());
        emit dm->logsChanged();
    } catch (const std::exception& e) {
        // The log stays imported without an offset; the user must hear of it.
        OvLog().warning(QStringLiteral("There was a problem syncing your log file.\n%1").arg(QString::fromUtf8(e.what())),
                        QDateTime::currentDateTime());
    }
    qCDebug(lcPython).noquote() << "Time for laser sync =" << timer.elapsed();
    return true;
}

QVariantMap OstrelPythonInterface::importISValues(const QString& filePath)
{
    return dataManager()->importOstrel3ISFile(filePath, false);
}
