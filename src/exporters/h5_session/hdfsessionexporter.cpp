#include "hdfsessionexporter.h"

#include "jsonobjectlayout.h"
#include "jsontextwriter.h"
#include "hdf5/sessionfilelayout.h"

#include "datamanager/datamanager.h"
#include "hdf5/h5file.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace SessionFileLayout;

namespace {

const QString kOrigin = QStringLiteral("void HDFSessionExporter::exportData()");
// Records whose JSON texts a thread builds at least: fewer are not worth a thread.
constexpr int kRecordsPerThread = 128;
// A lab's reference materials are few (tens) but large: two are worth a thread.
constexpr int kMaterialsPerThread = 2;

double numberOrZero(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

// Runs f on the thread of the object (the GUI thread for UI plug-ins), waiting for it.
template <typename F> void onThreadOf(QObject* object, F f)
{
    if (!object) return;
    if (QThread::currentThread() == object->thread())
        f();
    else
        QMetaObject::invokeMethod(object, f, Qt::BlockingQueuedConnection);
}

// Runs f(0) ... f(n - 1), on up to eight threads, each given at least `perThread` indices; the first
// exception is rethrown once all have ended.
template <typename F> void forEachIndex(int n, int perThread, F f)
{
    const int threads =
        std::max(1, std::min({int(std::max(1u, std::thread::hardware_concurrency())), 8, n / perThread}));
    std::atomic<int> next{0};
    std::exception_ptr error;
    std::mutex errorMutex;
    const auto work = [&] {
        for (int i = next++; i < n; i = next++) {
            try {
                f(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorMutex);
                if (!error) error = std::current_exception();
                next = n;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& w : workers)
        w.join();
    if (error) std::rethrow_exception(error);
}

std::vector<std::pair<QString, QPointer<UIPlugin>>> livePlugins()
{
    // The plug-in host and its instances belong to the GUI thread. Only the plug-ins made so far hold
    // a state of this session (a batch run makes those its steps use, the desktop every one): a
    // library is not loaded to ask a plug-in nobody used for its untouched state.
    std::vector<std::pair<QString, QPointer<UIPlugin>>> live;
    onThreadOf(&Plugins(), [&live] {
        for (UIPlugin* instance : Plugins().madeUIPluginInstances())
            if (instance)
                live.emplace_back(instance->property("metadata").value<OstrelPlugin::PluginMetaData>().name,
                                  QPointer<UIPlugin>(instance));
    });
    return live;
}

// A record's JSON text, as QJsonDocument::Indented writes it, in a fraction of its time.
QString recordText(const QJsonObject& object)
{
    return QString::fromUtf8(JsonTextWriter::document(object));
}

QString recordText(const QJsonArray& array)
{
    return QString::fromUtf8(JsonTextWriter::document(array));
}

} // namespace

HDFSessionExporter::HDFSessionExporter()
    : PluginInterface(OstrelPlugin::PluginMetaData(OstrelPlugin::Exporter, QStringLiteral("HDFSessionExporter"),
                                                   QStringLiteral("Exports all session data in hdf format."),
                                                   QStringLiteral("1.0"), QStringLiteral("Ostrel developers"),
                                                   QStringLiteral("support@ostrel.org"), QStringLiteral("None"),
                                                   QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("HDF Session Exporter"));
}

QObject* HDFSessionExporter::create()
{
    return OstrelPlugin::newInstance<HDFSessionExporter>();
}

void HDFSessionExporter::exportData()
{
    QElapsedTimer timer;
    timer.start();
    emit task(QStringLiteral("HDF Session Exporter"));
    ReplacementFile target(fileName());
    QString temporary;
    // The user knows the target, not the temporary name.
    const auto named = [&](QString text) {
        if (!temporary.isEmpty()) text.replace(temporary, fileName());
        return text;
    };
    try {
        temporary = target.create();
        auto file = std::make_unique<H5File>(temporary, H5File::Truncate);
        const auto giveUp = [&] {
            // A write the system refused is the reason, whatever the library made of it afterwards.
            const QString failure = file->writeFailure();
            // Closing a file given up writes nothing more: it cannot fail on a full disk.
            file->abandon();
            file.reset();
            if (!failure.isEmpty())
                throw std::runtime_error(tr("Could not write the file %1: %2").arg(fileName(), failure).toStdString());
        };
        try {
            H5Group root = file->root();
            writeSession(*file, root);
        } catch (...) {
            giveUp();
            throw;
        }
        // Every group and dataset must be released by now, or the library would keep the file open
        // (and unfinished) past the rename.
        if (file->openObjectCount() != 1) {
            const int open = file->openObjectCount() - 1;
            giveUp();
            throw std::runtime_error(tr("%1 objects of the session file are still open").arg(open).toStdString());
        }
        file->close();
        file.reset();
        target.commit();
    } catch (const std::exception& e) {
        target.discard();
        reportFailure(named(QString::fromUtf8(e.what())));
        return;
    } catch (...) {
        target.discard();
        reportFailure(tr("unknown error"));
        return;
    }
    emit message(tr("Session saved"));
    emit progress(100);
    emit finished();
    qDebug() << "Session export took" << timer.elapsed();
    OvLog().debugWithOrigin(QStringLiteral("Session export took %1").arg(timer.elapsed()), kOrigin,
                            QDateTime::currentDateTime());
}

void HDFSessionExporter::reportFailure(const QString& text)
{
    qDebug() << "HDF Session Exporter ERROR:" << text;
    // A warning: the session reports the failed save to the user once, as its error.
    OvLog().warningWithOrigin(tr("Error occurred during session save: %1").arg(text), kOrigin,
                              QDateTime::currentDateTime());
    emit message(tr("Session Save Error. Please see Messages for details."));
    emit progress(100);
    setFailed();
    emit finished();
}

void HDFSessionExporter::writeSession(H5File& file, H5Group& root)
{
    // The reference materials' text takes no part of the file: it is made on other threads while
    // the results, records and channels are stored. Their folder is not reloaded meanwhile (this
    // thread lets events through for the progress), which would delete them under those threads.
    const ReferenceMaterialManager::ReadHold holdMaterials(Session().RMs());
    std::future<MaterialsText> materials = std::async(std::launch::async, &HDFSessionExporter::materialsText);
    DataManager* data = Session().data();
    root.setAttribute(kFormatVersionAttribute, kFormatVersion);
    root.setAttribute(kUuid, Session().uuid().toString());

    QJsonObject overview;
    overview.insert(QStringLiteral("FileName"), QFileInfo(fileName()).fileName());
    overview.insert(QStringLiteral("FilePath"), fileName());
    overview.insert(QStringLiteral("StartTime"), dateTimeText(data->globalStartTime()));
    overview.insert(QStringLiteral("EndTime"), dateTimeText(data->globalEndTime()));
    root.setAttribute(kOverview, recordText(overview));

    QJsonObject stats;
    stats.insert(QStringLiteral("Baseline"), int(data->baselineStatsMethod()));
    stats.insert(QStringLiteral("Normal"), int(data->normalStatsMethod()));
    root.setAttribute(kStatsMethods, recordText(stats));

    // The results' texts are made on other threads while this one stores the records.
    std::future<ResultTexts> results;
    writeRecords(root, results);
    writeResults(root, results);
    // The records and results (a few megabytes on a long day) start for the disk before the channels.
    file.startWriteback();
    emit progress(20);
    emit message(tr("Storing messages..."));
    QJsonObject log;
    OvLog().write(log);
    root.setAttribute(kMessages, recordText(log));
    writeChannels(file, root);
    writeSessionRecords(root);
    writeReferenceMaterials(root, materials);
    writePluginStates(root);
}

std::future<HDFSessionExporter::ResultTexts> HDFSessionExporter::startResults()
{
    DataManager* data = Session().data();
    ResultsManager* results = Session().results();
    const QString session = Session().uuid().toString();
    const QList<QSharedPointer<TimeSeriesData>> channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    const QStringList associated = results->associatedResultNames();
    const QString associatedNames = associated.join(QLatin1Char(';'));

    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& group : data->selectionGroups())
        selections.append(group->selections());
    const int count = selections.size();

    // Associated results on this thread, in the selections' order: their functions (some of them
    // Python) may be computed now.
    struct Record
    {
        std::vector<QJsonValue> associated;
        QByteArray text;
        int failures = 0;
        QString firstFailure;
    };
    std::vector<Record> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<Selection>& selection = selections.at(i);
        Record& record = records[size_t(i)];
        for (const QString& name : associated) {
            try {
                record.associated.emplace_back(results->associatedResult(selection, name).value());
            } catch (const std::exception& e) {
                record.associated.emplace_back(QJsonValue::Null);
                if (record.failures++ == 0)
                    record.firstFailure = QStringLiteral("%1 over %2: %3")
                                              .arg(name, selection->name(), QString::fromUtf8(e.what()));
            }
        }
    }

    return std::async(std::launch::async, [records = std::move(records), selections, channels, associated,
                                           associatedNames, session, results, count]() mutable {
        // Every record's results draw on the same keys: each channel's value, its uncertainties and
        // limits of detection, then the associated results, in the order a record inserts them.
        const char* const kinds[] = {"", " Int2SE", " Prop2SE", "_LOD_Longerich", "_LOD_Howell", "_LOD_Pettke"};
        constexpr int kKinds = int(sizeof kinds / sizeof kinds[0]);
        QStringList channelNames;
        QStringList keys;
        for (const QSharedPointer<TimeSeriesData>& channel : channels) {
            channelNames.append(channel->name());
            for (const char* kind : kinds)
                keys.append(channelNames.back() + QLatin1String(kind));
        }
        const int firstAssociated = keys.size();
        keys.append(associated);
        const JsonObjectLayout layout(keys);

        // The records themselves, each from its selection's cached results, on several threads: the
        // JSON texts of thousands of selections took most of a save.
        forEachIndex(count, kRecordsPerThread, [&](int i) {
            const QSharedPointer<Selection>& selection = selections.at(i);
            Record& out = records[size_t(i)];
            int failures = 0;
            QString firstFailure;
            std::vector<QJsonValue> values(size_t(layout.size()), QJsonValue(QJsonValue::Undefined));
            for (int c = 0; c < channels.size(); ++c) {
                QJsonValue* slot = values.data() + size_t(c) * kKinds;
                try {
                    const Result r = results->result(selection, channels.at(c));
                    slot[0] = r.value();
                    slot[1] = r.uncertaintyAs2SE();
                    if (!std::isnan(r.propagatedUncertainty())) slot[2] = r.propagatedUncertainty();
                    const double limits[] = {r.LOD_Longerich(), r.LOD_Howell(), r.LOD_Pettke()};
                    for (int k = 0; k < 3; ++k)
                        if (std::isfinite(limits[k])) slot[3 + k] = limits[k];
                } catch (const std::exception& e) {
                    slot[0] = QJsonValue(QJsonValue::Null);
                    slot[1] = QJsonValue(QJsonValue::Null);
                    if (failures++ == 0)
                        firstFailure =
                            QStringLiteral("%1 over %2: %3")
                                .arg(channelNames.at(c), selection->name(), QString::fromUtf8(e.what()));
                }
            }
            for (int k = 0; k < associated.size(); ++k)
                values[size_t(firstAssociated + k)] = out.associated[size_t(k)];

            // The record's own keys, in the order a JSON object keeps them.
            JsonTextWriter writer;
            writer.beginObject();
            writer.key(QStringLiteral("AssociatedResultNames"));
            writer.text(associatedNames);
            writer.key(QStringLiteral("Comment"));
            writer.text(selection->comment());
            writer.key(QStringLiteral("EndTime"));
            writer.text(dateTimeText(selection->endDateTime()));
            writer.key(QStringLiteral("Name"));
            writer.text(selection->name());
            writer.key(QStringLiteral("RepRate"));
            writer.number(numberOrZero(selection->property(QStringLiteral("Rep Rate"))));
            writer.key(QStringLiteral("Results"));
            layout.write(writer, values);
            writer.key(QStringLiteral("SelectionID"));
            writer.text(selection->property(QStringLiteral("UUID")).toString());
            writer.key(QStringLiteral("SessionID"));
            writer.text(session);
            writer.key(QStringLiteral("SpotSize"));
            writer.number(numberOrZero(selection->property(QStringLiteral("Spot Width"))));
            writer.key(QStringLiteral("StartTime"));
            writer.text(dateTimeText(selection->startDateTime()));
            writer.endObject();
            out.text = writer.take();
            // A selection's channels come before its associated results: their failure is its first.
            if (failures > 0) {
                out.firstFailure = firstFailure;
                out.failures += failures;
            }
        });

        ResultTexts made;
        made.texts.reserve(size_t(count));
        for (Record& record : records) {
            if (record.failures > 0 && made.failures == 0) made.firstFailure = record.firstFailure;
            made.failures += record.failures;
            made.texts.push_back(std::move(record.text));
        }
        return made;
    });
}

void HDFSessionExporter::writeResults(H5Group& root, std::future<ResultTexts>& pending)
{
    const ResultTexts made = pending.get();
    if (made.failures > 0)
        OvLog().warningWithOrigin(tr("%1 results could not be computed and are stored empty in the session file; "
                                     "the first: %2")
                                      .arg(made.failures)
                                      .arg(made.firstFailure),
                                  kOrigin, QDateTime::currentDateTime());
    root.createGroup(kResults).writeDataSet(kResultsData, made.texts);
}

void HDFSessionExporter::writeRecords(H5Group& root, std::future<ResultTexts>& results)
{
    DataManager* data = Session().data();
    emit progress(5);
    emit message(tr("Storing selection groups..."));
    // The records' JSON texts are built on several threads (each record by one), then written here
    // in their order: the library is called from this thread alone.
    const QList<QSharedPointer<SelectionGroup>> groupList = data->selectionGroups();
    std::vector<QString> groupTexts(static_cast<size_t>(groupList.size()));
    forEachIndex(groupList.size(), 1, [&](int i) {
        QJsonObject json;
        groupList.at(i)->write(json);
        groupTexts[size_t(i)] = recordText(json);
    });
    // The groups' texts had the threads to themselves; the results' texts take them from now on.
    results = startResults();
    H5Group groups = root.createGroup(kSelectionGroups);
    for (int i = 0; i < groupList.size(); ++i)
        groups.writeText(storedName(groupList.at(i)->name()), groupTexts[size_t(i)]);

    emit progress(10);
    emit message(tr("Storing files data..."));
    data->lockImportedFilesList();
    const QList<QSharedPointer<OstrelImportedFile>> files = data->importedFilesList();
    data->unlockImportedFilesList();
    std::vector<QString> fileTexts(static_cast<size_t>(files.size()));
    forEachIndex(files.size(), kRecordsPerThread, [&](int i) {
        const QSharedPointer<OstrelImportedFile>& file = files.at(i);
        QJsonObject json;
        if (file->fileType() == OstrelImportedFile::MassSpec) {
            if (auto* record = qobject_cast<ImportedMassSpecFile*>(file.data())) record->write(json);
        } else if (auto* record = qobject_cast<ImportedLaserLogFile*>(file.data())) {
            record->write(json);
        }
        fileTexts[size_t(i)] = recordText(json);
    });
    H5Group filesGroup = root.createGroup(kFiles);
    for (int i = 0; i < files.size(); ++i) {
        H5DataSet dataset = filesGroup.writeText(fileRecordName(i + 1), fileTexts[size_t(i)]);
        files.at(i)->hdfWrite(dataset, filesGroup);
    }

    emit progress(15);
    emit message(tr("Storing samples data..."));
    data->lockImportedSamplesList();
    const QList<QSharedPointer<OstrelSampleMetaData>> samples = data->samplesMetaDataList();
    data->unlockImportedSamplesList();
    std::vector<QString> sampleTexts(static_cast<size_t>(samples.size()));
    forEachIndex(samples.size(), kRecordsPerThread, [&](int i) {
        QJsonObject json;
        samples.at(i)->write(json);
        sampleTexts[size_t(i)] = recordText(json);
    });
    H5Group samplesGroup = root.createGroup(kSamples);
    for (int i = 0; i < samples.size(); ++i)
        samplesGroup.writeText(sampleRecordName(i + 1), sampleTexts[size_t(i)]);

    data->lockImportedLaserLogsList();
    const QList<QSharedPointer<LaserLogSample>> logSamples = data->laserLogSamples();
    data->unlockImportedLaserLogsList();
    H5Group logSamplesGroup = root.createGroup(kLaserLogSamples);
    int n = 0;
    for (const QSharedPointer<LaserLogSample>& sample : logSamples) {
        QJsonObject json;
        sample->write(json);
        logSamplesGroup.writeText(sampleRecordName(++n), recordText(json));
    }
}

void HDFSessionExporter::writeChannels(H5File& file, H5Group& root)
{
    DataManager* data = Session().data();
    emit progress(25);
    emit message(tr("Storing time series data..."));
    const QList<QSharedPointer<TimeSeriesData>> channels = data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes);
    const QSharedPointer<OstrelArray> indexTime = data->indexTime();

    std::map<int, H5Group> groups;
    for (const ChannelGroup& kind : kChannelGroups) {
        QStringList names;
        for (const QSharedPointer<TimeSeriesData>& channel : channels)
            if (channel->type() == kind.type) names.append(storedName(channel->name()));
        H5Group group = root.createGroup(QString::fromLatin1(kind.name));
        group.setAttribute(kNames, names.join(QLatin1Char(';')));
        groups.emplace(int(kind.type), group);
    }
    H5Group special = root.createGroup(kSpecial);

    // Names that "/" and "|" make equal, or a time dataset named like another channel, cannot both
    // be stored: the failure names both channels.
    QHash<QString, QString> claimed;
    const auto claim = [&claimed](const QString& dataset, const QString& owner) {
        const auto it = claimed.constFind(dataset);
        if (it != claimed.constEnd())
            throw std::runtime_error(tr("%1 and %2 would both be stored as %3; rename one of them.")
                                         .arg(it.value(), owner, dataset)
                                         .toStdString());
        claimed.insert(dataset, owner);
    };
    for (const QSharedPointer<TimeSeriesData>& channel : channels) {
        const QString group = QString::fromLatin1(kChannelGroups[qCountTrailingZeroBits(quint32(channel->type()))].name);
        const QString stored = group + QLatin1Char('/') + storedName(channel->name());
        claim(stored, tr("the channel %1").arg(channel->name()));
        if (channel->time() != indexTime) claim(stored + kTimeSuffix, tr("the time of channel %1").arg(channel->name()));
    }

    // Every few megabytes handed to the system start for the disk while the next are written.
    constexpr quint64 kWritebackBytes = quint64(4) << 20;
    quint64 unsent = 0;
    const auto written = [&](quint64 values) {
        unsent += values * sizeof(double);
        if (unsent < kWritebackBytes) return;
        file.startWriteback();
        unsent = 0;
    };
    const int count = channels.size();
    for (int k = 0; k < count; ++k) {
        const QSharedPointer<TimeSeriesData>& channel = channels.at(k);
        const QString name = channel->name();
        const QString stored = storedName(name);
        H5Group& group = groups.at(int(channel->type()));
        const QSharedPointer<OstrelArray> time = channel->time();
        const QSharedPointer<OstrelArray> values = channel->data();
        if (time->n_elem != values->n_elem)
            throw std::runtime_error(tr("The channel %1 has %2 times but %3 values; it cannot be stored.")
                                         .arg(name)
                                         .arg(time->n_elem)
                                         .arg(values->n_elem)
                                         .toStdString());
        H5DataSet dataset = group.writeDataSet(stored, values->memptr(), values->n_elem);
        written(values->n_elem);
        const bool usesIndexTime = time == indexTime;
        dataset.setAttribute(kUsesIndexTime, usesIndexTime ? 1 : 0);
        if (!usesIndexTime) {
            group.writeDataSet(stored + kTimeSuffix, time->memptr(), time->n_elem)
                .setAttribute(kTimeUnitsAttribute, QString::fromLatin1(kTimeUnits));
            written(time->n_elem);
        }
        dataset.setAttribute(kProperties, recordText(channelProperties(*channel)));
        // Plain attributes for other readers of the file (h5py, h5dump); the program reads the
        // properties above.
        dataset.setAttribute(kUnitsAttribute, channel->units());
        // A write the system refused (a full disk) ends the save here: nothing after it is kept.
        if (!file.writeFailure().isEmpty())
            throw std::runtime_error(file.writeFailure().toStdString());
        emit progress(25 + (50 * (k + 1)) / count);
        emit message(tr("Storing channel %1...").arg(name));
    }
    special.writeDataSet(kIndexTime, indexTime->memptr(), indexTime->n_elem)
        .setAttribute(kTimeUnitsAttribute, QString::fromLatin1(kTimeUnits));
    file.startWriteback();
}

void HDFSessionExporter::writeSessionRecords(H5Group& root)
{
    SessionManager& session = Session();
    emit message(tr("Storing notes..."));
    root.setAttribute(kNotes, session.notes());
    emit message(tr("Storing DRS settings..."));
    root.setAttribute(kDrsSettings, recordText(QJsonObject::fromVariantMap(session.drsSettingsMap())));
    emit message(tr("Storing QA/QC state..."));
    root.setAttribute(kQaqcState, recordText(QJsonArray::fromVariantList(session.qaqcState())));
    emit message(tr("Storing time series state..."));
    root.setAttribute(kTimeSeriesState, recordText(QJsonObject::fromVariantMap(session.timeSeriesState())));
}

HDFSessionExporter::MaterialsText HDFSessionExporter::materialsText()
{
    ReferenceMaterialManager* materials = Session().RMs();
    // Each material's JSON on several threads (a lab keeps tens of materials of many values each),
    // then gathered here in their order.
    const QStringList names = materials->referenceMaterialNames();
    std::vector<QJsonObject> written(static_cast<size_t>(names.size()));
    std::vector<char> failed(static_cast<size_t>(names.size()), 0);
    forEachIndex(names.size(), kMaterialsPerThread, [&](int i) {
        try {
            const ReferenceMaterial* material = materials->referenceMaterial(names.at(i));
            if (!material) throw std::runtime_error("no such material");
            material->write(written[size_t(i)]);
        } catch (...) {
            failed[size_t(i)] = 1;
        }
    });
    MaterialsText result;
    QJsonObject all;
    for (int i = 0; i < names.size(); ++i) {
        if (failed[size_t(i)])
            result.failed.append(names.at(i));
        else
            all.insert(names.at(i), written[size_t(i)]);
    }
    result.text = recordText(all);
    return result;
}

void HDFSessionExporter::writeReferenceMaterials(H5Group& root, std::future<MaterialsText>& materials)
{
    emit message(tr("Storing RM data..."));
    const MaterialsText stored = materials.get();
    for (const QString& name : stored.failed)
        OvLog().warning(tr("Could not save reference material data for '%1'").arg(name));
    root.setAttribute(kRmData, stored.text);
}

void HDFSessionExporter::writePluginStates(H5Group& root)
{
    emit message(tr("Plugin states..."));
    H5Group plugins = root.createGroup(kUiPlugins);
    for (const auto& entry : livePlugins()) {
        const QString& name = entry.first;
        const QPointer<UIPlugin> guard = entry.second;
        if (!guard) continue;
        if (name.isEmpty() || plugins.hasMember(name)) {
            OvLog().warning(tr("The state of a UI plug-in without a name of its own was not saved."));
            continue;
        }
        H5Group group = plugins.createGroup(name);
        bool stored = false;
        QString error;
        // Plug-ins keep their state in widgets, which belong to the GUI thread.
        onThreadOf(guard.data(), [&] {
            if (!guard) return;
            try {
                stored = guard->storeState(group);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = tr("unknown error");
            }
        });
        if (!error.isEmpty()) {
            plugins.remove(name);
            OvLog().warning(tr("The state of the UI plug-in %1 could not be saved: %2").arg(name, error));
            continue;
        }
        qDebug() << (stored ? "... stored state natively for" : "... didn't store anything for") << name;
    }
}
