/*
 * Replaces the running session with the contents of a stored one. correctFormat() probes a file
 * without touching the session. importData() first lets checkedIdentity() refuse the file, then
 * resets the data manager and runs the steps of restore() in a fixed order. Later steps lean on
 * earlier ones: laser-log samples look up restored file records, and channels receive the index
 * time read just before them. Results go into the data and session managers, and work bound to
 * another thread passes through onThreadOf(). Failures in required parts travel as exceptions to
 * importData(), which clears the data again, while optional parts log theirs and carry on.
 */
#include "hdfsessionimporter.h"

#include "channelrestore.h"
#include "hdf5/sessionfilelayout.h"

#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "hdf5/h5file.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <QUuid>

#include <cmath>
#include <limits>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

using namespace SessionFileLayout;

namespace {

const QString kOrigin = QStringLiteral("void HDFSessionImporter::importData()");

// The longest text the importer reads from one attribute or record: far above what a session writes
// (the log and the largest selection groups take a few megabytes), far below what would exhaust memory.
constexpr quint64 kMaxText = 128ull << 20;
// A UUID in braces is 38 characters; a longer identifier is no UUID.
constexpr quint64 kMaxUuidText = 64;

// Runs f on the thread of the object (the GUI thread for the session and the UI plug-ins), waiting.
template <typename F> void onThreadOf(QObject* object, F f)
{
    // With a null object f is not run at all, so variables it would have set keep their initial
    // values. The direct call is needed because a blocking queued call to the current thread would
    // deadlock; from another thread, the target must be running its event loop. As the caller
    // waits, f may capture locals by reference. Exceptions must not escape into the target's event
    // loop, which is why the beam and plug-in state lambdas below carry failures out in variables.
    if (!object) return;
    if (QThread::currentThread() == object->thread())
        f();
    else
        QMetaObject::invokeMethod(object, f, Qt::BlockingQueuedConnection);
}

// Records restored on a pool thread belong to the data manager's thread.
void adopt(QObject* record, const DataManager* data)
{
    // Qt lets an object be pushed only from the thread it lives in, and only while it has no
    // parent, so this has to be called on the creating thread soon after construction.
    if (record->thread() != data->thread()) record->moveToThread(data->thread());
}

// The JSON object of a record dataset: one text, valid JSON.
QJsonObject recordObject(const H5Group& group, const QString& name)
{
    const H5DataSet dataset = group.dataSet(name);
    const QString what = QStringLiteral("%1/%2").arg(group.path(), name);
    // Checked before reading, so that a numeric dataset or an array of texts is reported with its
    // path instead of reaching the JSON parser.
    if (!dataset.holdsText() || dataset.elementCount() != 1)
        throw FormatError(QObject::tr("%1 is not one text").arg(what));
    return parseObject(dataset.readText(kMaxText), what);
}

// A statistics method by its stored number: a missing or non-numeric value gives the first method,
// as does a number of no method (then with a warning).
TimeSeriesData::StatsMethod statsMethod(const QJsonValue& value, const char* which)
{
    if (!value.isDouble()) return TimeSeriesData::smMeanNoOutlierRejection;
    // Rounding comes before the range check, so 1.6 is judged as 2. The check in turn comes before
    // the cast, so no number outside the enumeration's first and last method becomes a
    // StatsMethod.
    const double number = std::round(value.toDouble());
    if (number < TimeSeriesData::smMeanNoOutlierRejection || number > TimeSeriesData::smGeoMean3SDOutlierRejection) {
        OvLog().warningWithOrigin(QObject::tr("The session file names an unknown %1 statistics method (%2); the "
                                              "mean without outlier rejection is used.")
                                      .arg(QLatin1String(which))
                                      .arg(value.toDouble()),
                                  kOrigin, QDateTime::currentDateTime());
        return TimeSeriesData::smMeanNoOutlierRejection;
    }
    return TimeSeriesData::StatsMethod(int(number));
}

} // namespace

HDFSessionImporter::HDFSessionImporter()
    : ShippedImporter({QStringLiteral("HDFSessionImporter"), QStringLiteral("Imports data in hdf format"),
                       QStringLiteral("1.0"), QStringLiteral("Session Importer"), QString(),
                       QStringLiteral(".h5;.ov4")})
{
}

// Tests run from the cheapest to the most specific: file name, HDF5 signature, integrity, a
// non-empty root, then the version attribute. Whatever throws on the way is logged and counts as
// "not this format", because the file may well belong to another importer.
bool HDFSessionImporter::correctFormat()
{
    const QString name = fileName();
    if (!name.endsWith(QLatin1String(".h5")) && !name.endsWith(QLatin1String("ov4"))) return false;
    try {
        if (!H5File::isHdf5(name)) return false;
        const H5File file(name, H5File::ReadOnly);
        file.requireIntact();
        const H5Group root = file.root();
        root.requireIntact();
        if (root.memberNames().isEmpty()) return false;
        double version = 0.0;
        // The stored type decides how the version is read, and a type not listed here is refused.
        // As text it must be a plain integer: "1" is accepted, while "1.0" fails toInt() and the
        // file is turned down.
        switch (root.attributeType(kFormatVersionAttribute)) {
        case H5StoredType::VariableUtf8Text: {
            bool ok = false;
            version = root.textAttribute(kFormatVersionAttribute, kMaxUuidText).toInt(&ok);
            if (!ok) return false;
            break;
        }
        case H5StoredType::Int32:
        case H5StoredType::Float32:
        case H5StoredType::Float64:
            version = root.numberAttribute(kFormatVersionAttribute);
            break;
        default:
            return false;
        }
        // Exact comparison is fine here because small whole numbers are exact in all the numeric
        // types accepted above; a stored 1.5 does not match and is refused.
        return version == double(kFormatVersion);
    } catch (const std::exception& e) {
        qDebug() << "HDFSessionImporter: " << e.what();
    } catch (...) {
        qDebug() << "HDFSessionImporter: unknown error";
    }
    return false;
}

// Both outcomes end with progress 100 and a single finished(). The two flags steer the failure
// path: failed selects it, and cleared tells whether the old data is already gone, so that a file
// refused by checkedIdentity() leaves the current session as it was.
void HDFSessionImporter::importData()
{
    setProperty("task_not_animated", true);
    emit task(QStringLiteral("HDF Session Importer"));
    emit progress(0);

    bool failed = false;
    bool cleared = false;
    QString failure;
    try {
        // A file that is damaged or names no proper identity is refused before the session changes.
        const QUuid identity = checkedIdentity();
        emit message(tr("Clearing old data..."));
        // Set before reset() rather than after it, so that a reset which throws half way is also
        // followed by the clean-up below.
        cleared = true;
        Session().data()->reset();
        restore();
        // The identifier is taken over only after restore() has returned; a restore that throws
        // therefore never gives the session the file's identity. A null one leaves the present
        // identifier in place.
        if (!identity.isNull()) Session().setUuid(identity);

        DataManager* data = Session().data();
        emit data->logsChanged();
        emit data->dataChanged();
        emit data->selectionGroupsChanged();
        emit data->selectionsChanged();

        emit progress(95);
        emit message(tr("Updating results..."));
        Session().results()->update(QList<QSharedPointer<SelectionGroup>>(), QList<QSharedPointer<TimeSeriesData>>());
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        failure = tr("unknown error");
    }
    if (failed) {
        // A restore that fails part way leaves nothing of the file registered.
        if (cleared) {
            // An exception from this second reset is swallowed so that the warning, setFailed()
            // and finished() below are still reached. setFailed() precedes finished(), so a slot
            // reacting to the end of the import can already see that it failed.
            try {
                Session().data()->reset();
            } catch (...) {
            }
        }
        OvLog().warningWithOrigin(tr("Couldn't open session: %1, %2").arg(fileName(), failure), kOrigin,
                                  QDateTime::currentDateTime());
        emit progress(100);
        setFailed();
        emit finished();
        return;
    }
    emit progress(100);
    emit message(tr("Session Import Complete"));
    emit finished();
}

// Runs the restore steps one after the other and lets their exceptions pass to importData(). The
// file is opened anew here, since checkedIdentity() closed its own handle on returning.
void HDFSessionImporter::restore()
{
    const H5File file(fileName(), H5File::ReadOnly);
    // Clamped at zero because a negative size would turn into an enormous unsigned one and defeat
    // the size checks made with it in ChannelRestore.
    const quint64 fileSize = quint64(qMax<qint64>(QFileInfo(fileName()).size(), 0));
    const H5Group root = file.root();
    // The reference-material data is the largest text of a session: it is parsed on a thread of its
    // own while the records and channels are restored here. A text that cannot be read gives none.
    QString materialsText;
    bool haveMaterials = true;
    try {
        materialsText = root.textAttribute(kRmData, kMaxText);
    } catch (const std::exception&) {
        haveMaterials = false;
    }
    // Only the parsing runs on the other thread; the attribute was read above, so HDF5 is used
    // from this thread alone. The text is captured by value and needs nothing from this frame. An
    // exception in the task is kept in the future until restoreSessionRecords() calls get(). If an
    // earlier step throws, the destructor of a future made by std::async waits for the task before
    // the stack unwinds further.
    std::future<QVariantMap> materials = std::async(std::launch::async, [materialsText, haveMaterials] {
        if (!haveMaterials) throw FormatError(QStringLiteral("no reference-material data"));
        return parseObject(materialsText, kRmData).toVariantMap();
    });
    restoreSessionIdentity(root);
    restoreRecords(root);
    restoreChannels(root, fileSize);
    restoreSessionRecords(root, materials);

    emit progress(93);
    emit message(tr("Calculating total beam..."));
    // On the data manager's thread: the channel it makes belongs there.
    DataManager* data = Session().data();
    std::exception_ptr beamFailure;
    onThreadOf(data, [&] {
        try {
            data->calculateTotalBeam();
        } catch (...) {
            beamFailure = std::current_exception();
        }
    });
    // Rethrown on the importing thread, where importData() catches it and treats a failed beam
    // calculation as a failed import.
    if (beamFailure) std::rethrow_exception(beamFailure);

    emit message(tr("Plugin states..."));
    restorePluginStates(root);
}

// Everything up to the inner try may throw, and does so while the session is still unchanged. Only
// a missing or unreadable identifier is tolerated, because a session can be restored without one.
QUuid HDFSessionImporter::checkedIdentity()
{
    const H5File file(fileName(), H5File::ReadOnly);
    file.requireIntact();
    const H5Group root = file.root();
    root.requireIntact();
    // Without an identifier, or with one that is no UUID, the session keeps the one it has.
    try {
        const QString text = root.textAttribute(kUuid, kMaxUuidText);
        const QUuid uuid(text);
        if (uuid.isNull()) qDebug() << "The session file's identifier is no UUID:" << text;
        return uuid;
    } catch (const std::exception& e) {
        qDebug() << e.what();
    }
    return {};
}

// Restores the baseline and normal statistics methods; the UUID itself is set by importData(). If
// the attribute is missing or is not valid JSON, neither setter is called and the data manager
// keeps the methods it has after the reset.
void HDFSessionImporter::restoreSessionIdentity(const H5Group& root)
{
    try {
        const QJsonObject stats = parseObject(root.textAttribute(kStatsMethods, kMaxText), kStatsMethods);
        DataManager* data = Session().data();
        data->setBaselineStatsMethod(statsMethod(stats.value(QStringLiteral("Baseline")), "baseline"));
        data->setNormalStatsMethod(statsMethod(stats.value(QStringLiteral("Normal")), "normal"));
    } catch (const std::exception& e) {
        qDebug() << e.what();
    }
}

// Order matters: file records must be registered before the laser-log samples, which are attached
// to them by file name. Nothing in here is caught, so one bad record or an absent group fails the
// whole import.
void HDFSessionImporter::restoreRecords(const H5Group& root)
{
    DataManager* data = Session().data();

    emit progress(1);
    emit message(tr("Restoring selection groups..."));
    const H5Group groups = root.group(kSelectionGroups);
    for (const QString& member : groups.memberNames()) {
        const QJsonObject json = recordObject(groups, member);
        // A name of its own while it reads itself: the group finds itself by name, and restored groups
        // may lack names or share them.
        const QString placeholder = QStringLiteral("\u0001restoring %1").arg(QUuid::createUuid().toString());
        QSharedPointer<SelectionGroup> group(new SelectionGroup(data, placeholder, SelectionGroup::sgSample));
        adopt(group.data(), data);
        data->addSelectionGroup(group);
        group->read(json);
        // Still bearing the placeholder means read() did not set a name, so the record's own
        // "Name" is applied, or an empty name if it has none. The placeholder must not survive, as
        // it would otherwise show up as the group's name.
        if (group->name() == placeholder) group->setName(json.value(QStringLiteral("Name")).toString());
    }

    emit progress(10);
    emit message(tr("Restoring files data..."));
    H5Group files = root.group(kFiles);
    QStringList fileRecords;
    // Members ending in "arrays" share the group with the records but are not JSON records
    // themselves; recordObject() must not be tried on them. The whole group is handed to hdfRead()
    // below.
    for (const QString& member : files.memberNames())
        if (!member.endsWith(QLatin1String("arrays"))) fileRecords.append(member);
    for (const QString& member : inRecordOrder(fileRecords, QStringLiteral("File"))) {
        const QJsonObject json = recordObject(files, member);
        const QJsonValue points = json.value(QStringLiteral("Number of Data Points"));
        // Validated before read() sees the record. An absent count passes; a present one must be a
        // whole number from 0 to 2147483647, so -1, 2.5, 3000000000 and a text are all rejected.
        if (!points.isUndefined()
            && !(points.isDouble() && points.toDouble() >= 0 && points.toDouble() <= std::numeric_limits<int>::max()
                 && points.toDouble() == std::floor(points.toDouble())))
            throw FormatError(tr("The file record %1/%2 claims %3 data points, a count no record holds")
                                  .arg(files.path(), member, points.isDouble() ? QString::number(points.toDouble(), 'g', 17)
                                                                               : points.toVariant().toString()));
        H5DataSet dataset = files.dataSet(member);
        QSharedPointer<OstrelImportedFile> record;
        // Any type other than "MassSpec", a missing one included, is restored as a laser log.
        if (json.value(QStringLiteral("File Type")).toString() == QLatin1String("MassSpec")) {
            auto ms = QSharedPointer<ImportedMassSpecFile>::create();
            adopt(ms.data(), data);
            ms->read(json);
            record = ms;
        } else {
            auto log = QSharedPointer<ImportedLaserLogFile>::create();
            adopt(log.data(), data);
            log->read(json);
            record = log;
        }
        // The record is appended only after both its JSON and its dataset were read, so the file
        // list never receives one whose reading threw.
        record->hdfRead(dataset, files);
        data->appendFileToFileList(record);
    }

    emit progress(15);
    emit message(tr("Restoring samples data..."));
    const H5Group samples = root.group(kSamples);
    for (const QString& member : inRecordOrder(samples.memberNames(), QStringLiteral("Sample"))) {
        auto sample = QSharedPointer<OstrelSampleMetaData>::create();
        adopt(sample.data(), data);
        sample->read(recordObject(samples, member));
        data->appendSampleToSampleList(sample);
    }

    const H5Group logSamples = root.group(kLaserLogSamples);
    for (const QString& member : inRecordOrder(logSamples.memberNames(), QStringLiteral("Sample"))) {
        auto sample = QSharedPointer<LaserLogSample>::create();
        adopt(sample.data(), data);
        sample->read(recordObject(logSamples, member));
        data->appendLogSampleToLogSampleList(sample);
        // The list is copied out before the lock is taken, and the lock covers the matching loop.
        // Every log whose file name equals the sample's source gets the sample; with no match it
        // remains in the log-sample list alone.
        const QList<QSharedPointer<ImportedLaserLogFile>> logs = data->importedLaserLogFiles();
        data->lockImportedFilesList();
        for (const QSharedPointer<ImportedLaserLogFile>& log : logs)
            if (log->fileName() == sample->sourceFileName()) log->appendSample(sample);
        data->unlockImportedFilesList();
    }

    emit progress(20);
    emit message(tr("Restoring messages..."));
    const QJsonObject messages = parseObject(root.textAttribute(kMessages, kMaxText), kMessages);
    OvLog().read(messages.value(QStringLiteral("Log Entries")).toArray());
}

void HDFSessionImporter::restoreChannels(const H5Group& root, quint64 fileSize)
{
    DataManager* data = Session().data();
    emit progress(25);
    emit message(tr("Restoring time series data..."));
    QList<H5Group> groups;
    // All groups are opened and all name lists read before the first channel is restored, so a
    // missing group or list stops the import at once. groups, names and kChannelGroups are matched
    // by index from here on.
    for (const ChannelGroup& kind : kChannelGroups)
        groups.append(root.group(QString::fromLatin1(kind.name)));
    QStringList names;
    for (const H5Group& group : groups)
        names.append(group.textAttribute(kNames, kMaxText));

    // Without a readable index time there is none: a channel that uses it cannot be restored.
    QSharedPointer<OstrelArray> indexTime;
    try {
        const H5DataSet stored = root.group(kSpecial).dataSet(kIndexTime);
        indexTime = ChannelRestore::readVector(stored, -1, fileSize, tr("The index time"));
    } catch (const std::exception& e) {
        qDebug() << e.what();
        qDebug() << "Warning: Couldn't read index time from session file.";
    }
    // Set before the channels are restored; they are handed this same shared array instead of
    // reading copies of their own.
    if (indexTime) data->setIndexTime(indexTime);

    // Holds one entry for each kind in kChannelGroups, in the same order. Adding a kind there
    // requires adding a value here.
    const int progressAfter[] = {30, 45, 55, 65, 70};
    ChannelRestore channels(data, fileSize);
    for (int i = 0; i < groups.size(); ++i) {
        const ChannelGroup& kind = kChannelGroups[i];
        const bool optional = kind.type == TimeSeriesData::tsSpline || kind.type == TimeSeriesData::tsTemp;
        channels.restoreGroup(groups.at(i), kind.type, names.at(i), indexTime, optional);
        emit progress(progressAfter[i]);
    }
    emit message(tr("Restoring DRS settings..."));
}

// The scheme settings and the notes are required, and an error reading them fails the import. The
// time-series state, QA/QC state and reference-material data are each guarded separately, so
// losing one costs only that part.
void HDFSessionImporter::restoreSessionRecords(const H5Group& root, std::future<QVariantMap>& materials)
{
    SessionManager& session = Session();
    const QJsonObject schemes = parseObject(root.textAttribute(kDrsSettings, kMaxText), kDrsSettings);
    for (auto it = schemes.begin(); it != schemes.end(); ++it) {
        const QString name = it.key();
        session.setDRSSettings(name, it.value().toObject().toVariantMap());
        // The plug-in host serves the GUI thread.
        onThreadOf(&Plugins(), [&name] {
            // The scheme exists just long enough to register its results, and is created and
            // destroyed on the plug-in host's thread. A name for which createDRS() returns null is
            // skipped, and a throwing one gives a warning while its settings stay stored.
            try {
                const std::unique_ptr<DataReductionScheme> scheme(Plugins().createDRS(name));
                if (scheme) scheme->registerAssociatedResults();
            } catch (...) {
                OvLog().warningWithOrigin(tr("Could not re-establish associated results for %1").arg(name),
                                          QStringLiteral("%1:%2 HDFSessionImporter::importData")
                                              .arg(QFileInfo(QStringLiteral(__FILE__)).fileName())
                                              .arg(__LINE__),
                                          QDateTime::currentDateTime());
            }
        });
    }

    emit progress(72);
    emit message(tr("Restoring time series state..."));
    try {
        session.setTimeSeriesState(parseObject(root.textAttribute(kTimeSeriesState, kMaxText), kTimeSeriesState).toVariantMap());
    } catch (const std::exception& e) {
        OvLog().debugWithOrigin(tr("Could not restore time series view state: %1").arg(QString::fromUtf8(e.what())),
                                kOrigin, QDateTime::currentDateTime());
    }

    emit progress(73);
    emit message(tr("Restoring QA/QC state..."));
    try {
        session.setQAQCState(parseArray(root.textAttribute(kQaqcState, kMaxText), kQaqcState).toVariantList());
    } catch (const std::exception& e) {
        OvLog().debugWithOrigin(tr("Could not restore QA/QC state: %1").arg(QString::fromUtf8(e.what())), kOrigin,
                                QDateTime::currentDateTime());
    }

    emit progress(75);
    emit message(tr("Restoring notes..."));
    session.setNotes(root.textAttribute(kNotes, kMaxText));
    emit session.notesRestored();

    try {
        // Waits for the parser started in restore() and rethrows whatever it threw. A future
        // yields its value once, so get() must not be called a second time.
        const QVariantMap parsed = materials.get();
        onThreadOf(&session, [&] { session.setProperty("IncomingSessionRMData", parsed); });
    } catch (const std::exception&) {
        qDebug() << "Couldn't get session RM data";
    }
}

// Nothing a plug-in does wrong here fails the import: a missing plug-in group ends the step
// quietly, and each plug-in's failure is logged before the loop goes on to the next.
void HDFSessionImporter::restorePluginStates(const H5Group& root)
{
    QStringList stored;
    std::unique_ptr<H5Group> plugins;
    try {
        plugins = std::make_unique<H5Group>(root.group(kUiPlugins));
        stored = plugins->memberNames();
    } catch (const H5Error&) {
        qDebug() << "Couldn't get UIPlugins HDF5 group.";
        return;
    }
    // The plug-in host and its instances belong to the GUI thread. The plug-ins the file holds a
    // state of are made for it, those made already keep theirs; no other library is loaded.
    std::vector<std::pair<QString, QPointer<UIPlugin>>> live;
    onThreadOf(&Plugins(), [&live, &stored] {
        for (const QString& name : stored)
            Plugins().uiPluginInstance(name);
        for (UIPlugin* instance : Plugins().madeUIPluginInstances())
            if (instance)
                live.emplace_back(instance->property("metadata").value<OstrelPlugin::PluginMetaData>().name,
                                  QPointer<UIPlugin>(instance));
    });
    for (const auto& entry : live) {
        const QString& name = entry.first;
        const QPointer<UIPlugin> guard = entry.second;
        // Skips instances that have been deleted since the list was made and those the file holds
        // no state for.
        if (!guard || !stored.contains(name)) continue;
        std::unique_ptr<H5Group> state;
        try {
            state = std::make_unique<H5Group>(plugins->group(name));
        } catch (const H5Error&) {
            qDebug() << "Couldn't get group for UIPlugin" << name;
            continue;
        }
        bool restored = false;
        QString error;
        // Plug-ins keep their state in widgets, which belong to the GUI thread.
        onThreadOf(guard.data(), [&] {
            // Tested again because the plug-in may be deleted between the check on the importing
            // thread and the moment this call runs.
            if (!guard) return;
            try {
                restored = guard->restoreState(*state);
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            } catch (...) {
                error = tr("unknown error");
            }
        });
        if (!error.isEmpty()) {
            OvLog().warning(tr("The state of the UI plug-in %1 could not be restored: %2").arg(name, error));
            continue;
        }
        qDebug() << (restored ? "... restored state for" : "... didn't restore anything for") << name;
    }
}
