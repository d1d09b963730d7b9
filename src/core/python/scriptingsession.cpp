// The scripting object's calls on schemes, QA/QC modules, exports and the session as a whole.

#include "python/ostrelpythoninterface.h"
#include "python/scriptingsupport.h"

#include "datamanager/datamanager.h"
#include "exporter/abstractexporter.h"
#include "exporter/exportconfig.h"
#include "exporter/exportoptions.h"
#include "helpers/settingreader.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "plugins/pluginmanager.h"
#include "python/ostrelpygil.h"
#include "python/pyinterfaces/drspyinterface.h"
#include "python/pyinterfaces/qaqcpyinterface.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QPointer>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <functional>
#include <stdexcept>

#ifndef OSTREL_SCRIPTING_VERSION_TEXT
// Used when the build defines no version text. version() splits it at the dots, so this one reads
// as "v0", 0, 0.
#define OSTREL_SCRIPTING_VERSION_TEXT "v0.0.0"
#endif

namespace {

using ostrelscripting::fail;
using ostrelscripting::required;

// Without an application object there is no thread to hand work to, so this answers true and the
// work runs where the caller stands.
bool onApplicationThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Runs the work on the application's thread, with the interpreter lock given up meanwhile so that
// what the work waits for may run Python; a failure inside is thrown again here.
void onApplicationThreadWithoutLock(const std::function<void()>& work)
{
    // The failure travels between the threads as text, because an exception must not leave a
    // function that the event loop calls. Whatever its type was, the script's thread gets it as
    // the std::runtime_error that fail() throws.
    QString failure;
    const auto guarded = [&] {
        try {
            work();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            // An empty text means success below, so an exception without a message gets one here;
            // otherwise it would be lost.
            if (failure.isEmpty())
                failure = QStringLiteral("The call failed.");
        }
    };
    {
        // The block ends before the failure is thrown, so the interpreter lock is held again by
        // the time an exception heads back to Python.
        OstrelPyGilRelease release;
        // A blocking queued call to the thread it is made from would deadlock, so work already on
        // the application's thread runs directly. From another thread the call blocks until the
        // work is done, which keeps the locals it captured by reference alive.
        if (onApplicationThread())
            guarded();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), guarded, Qt::BlockingQueuedConnection);
    }
    if (!failure.isEmpty())
        fail(failure);
}

// Waits on the application's thread, which keeps delivering events meanwhile.
void waitUntil(const std::function<bool()>& done)
{
    // The condition is polled between rounds of at most about 20 ms, so it may be set by another
    // thread without any event arriving. Handlers of unrelated events can run inside this loop,
    // before the caller goes on.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A time of an export configuration: ISO, or the favourites' own "dd/MM/yyyy hh:mm:ss".
QDateTime configTime(const QVariant& value)
{
    if (value.type() == QVariant::DateTime)
        return value.toDateTime();
    const QString text = value.toString();
    // ISO is tried first: "05/03/2024 10:00:00" is not ISO and is then read as 5 March. Text that
    // fits neither form, or a missing value, gives an invalid time and no exception.
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    return t;
}

} // namespace

QStringList OstrelPythonInterface::dataReductionSchemeNames() const
{
    return Plugins().drsMetaData().keys();
}

// Null when the manager makes no scheme, where exportFavorite() would raise; callers have to
// check. Each successful call allocates a new wrapper around the scheme.
DRSPyInterface* OstrelPythonInterface::dataReductionScheme(const QString& name) const
{
    DataReductionScheme* scheme = Plugins().createDRS(name);
    return scheme ? new DRSPyInterface(scheme) : nullptr;
}

QStringList OstrelPythonInterface::qaqcNames() const
{
    return Plugins().qaqcMetaData().keys();
}

// Null when no module is made, as with dataReductionScheme().
QAQCPyInterface* OstrelPythonInterface::qaqc(const QString& name) const
{
    QAQCModule* module = Plugins().createQAQCModule(name);
    return module ? new QAQCPyInterface(module) : nullptr;
}

// The favourites are read from the settings on every call, so a change to them shows at once. With
// nothing stored, text that is not JSON, or JSON that is not an array, the list is empty.
QVariantList OstrelPythonInterface::exportFavorites() const
{
    const QByteArray stored = QSettings().value(QStringLiteral("export/favorites")).toByteArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    return document.array().toVariantList();
}

// Counts from 0, and a negative index is refused instead of counting from the end as Python lists
// do: of three favourites, 0 to 2 are found, while -1 and 3 raise.
QVariantMap OstrelPythonInterface::exportFavorite(int i) const
{
    const QVariantList favorites = exportFavorites();
    if (i < 0 || i >= favorites.size())
        fail(QStringLiteral("No favorite for the specified index."));
    return favorites.at(i).toMap();
}

QVariantMap OstrelPythonInterface::exportFavorite(const QString& name) const
{
    QVariantMap found;
    // A flag of its own tells a match, because the matched map can itself be empty: an entry that
    // is no JSON object becomes an empty map, whose name equals "".
    bool any = false;
    for (const QVariant& f : exportFavorites()) {
        const QVariantMap favorite = f.toMap();
        if (favorite.value(QStringLiteral("name")).toString() == name) {
            found = favorite; // the last one of the name wins
            any = true;
        }
    }
    if (!any)
        fail(QStringLiteral("No favorite for the specified name."));
    return found;
}

// The configuration is read and checked on the calling thread, so a refused setting raises before
// an exporter is made. The export itself runs through the application's thread, and the call
// returns once it has ended.
void OstrelPythonInterface::exportFile(const QString& filePath, const QVariantMap& config)
{
    ExportConfig exportConfig;
    exportConfig.name = config.value(QStringLiteral("name")).toString();
    exportConfig.created = configTime(config.value(QStringLiteral("created")));
    // Both spellings are accepted; "lastused" wins when a map holds the two.
    exportConfig.lastUsed = configTime(config.contains(QStringLiteral("lastused")) ? config.value(QStringLiteral("lastused"))
                                                                                   : config.value(QStringLiteral("lastUsed")));
    // Set here whatever the map says; "type" is still among the known keys below, so giving it
    // brings no warning.
    exportConfig.type = 1;
    // The options are read through their one declaration, as the template's export step and the export
    // page read them: a value it refuses raises naming it; a key no export reads is named.
    const QVariant options = config.value(QStringLiteral("config"));
    // A missing "config" is allowed and reads as an empty map. Anything else must be a map,
    // because toMap() would turn a text or a number into an empty one and the export would run as
    // if no options had been given.
    if (options.isValid() && options.userType() != QMetaType::QVariantMap)
        fail(QStringLiteral("The export to %1 is refused: the setting \"config\" is \"%2\", which is no set of settings.")
                 .arg(filePath, SettingReader::shown(options)));
    exportConfig.config = options.toMap();
    const SettingReading reading = ExportOptions::declarations().read(exportConfig.config, QStringLiteral("config/"));
    if (reading.refused())
        fail(QStringLiteral("The export to %1 is refused: %2").arg(filePath, SettingReader::sentence(reading.refusals)));
    // Starts with the keys not known inside "config" and adds those of the outer map. An "excel"
    // placed beside "config" instead of in it is reported here, since the choice of exporter below
    // looks at the inner settings.
    QStringList unknown = reading.unknown;
    const QStringList topKeys{QStringLiteral("name"), QStringLiteral("created"), QStringLiteral("lastused"),
                              QStringLiteral("lastUsed"), QStringLiteral("type"), QStringLiteral("config")};
    for (auto it = config.constBegin(); it != config.constEnd(); ++it)
        if (!topKeys.contains(it.key()))
            unknown << QStringLiteral("\"%1\"%2").arg(it.key(), SettingReader::likelyMeant(it.key(), topKeys));
    if (!unknown.isEmpty())
        OvLog().warning(QStringLiteral("The export to %1 reads no setting %2: given, but not used.")
                            .arg(filePath, unknown.join(QStringLiteral(", "))));

    QString path = filePath;
    QString exporterName;
    // The suffix follows the chosen format and is added, not swapped: "data" becomes "data.xlsx"
    // for Excel, and "data.csv" becomes "data.csv.xlsx". Messages from here on name this final
    // path.
    if (reading.values.value(QStringLiteral("excel"), false).toBool()) {
        if (!path.endsWith(QLatin1String("xlsx")))
            path += QStringLiteral(".xlsx");
        exporterName = QStringLiteral("ExcelExporter");
    } else {
        if (!path.endsWith(QLatin1String("csv")))
            path += QStringLiteral(".csv");
        exporterName = QStringLiteral("TextExporter");
    }
    onApplicationThreadWithoutLock([&] {
        // Names the session lacks: an export of nothing but such names would write an empty table.
        bool nothingLeft = false;
        // Some names missing is a warning and the rest is exported; only when nothing is left does
        // the call fail, before any exporter exists. A fail() in this block reaches the script
        // through the helper's stored text.
        const QStringList missing = AbstractExporter::missingNames(exportConfig, &nothingLeft);
        if (nothingLeft)
            fail(QStringLiteral("Nothing to export to %1: %2.").arg(path, missing.join(QStringLiteral("; "))));
        if (!missing.isEmpty())
            OvLog().warning(QStringLiteral("The export to %1 holds what was found: %2.").arg(path, missing.join(QStringLiteral("; "))));
        const QStringList empty = AbstractExporter::emptyParts(exportConfig);
        if (!empty.isEmpty())
            OvLog().warning(QStringLiteral("The export to %1 is written, but %2.").arg(path, empty.join(QStringLiteral("; "))));
        AbstractExporter* exporter = Plugins().createExporter(exporterName);
        if (!exporter)
            fail(QStringLiteral("The exporter %1 could not be made.").arg(exporterName));
        // Turns null if the exporter is deleted while events are being delivered, so the code
        // after the wait does not touch a dead object.
        QPointer<AbstractExporter> guard(exporter);
        // finished() comes from the run itself, on whichever thread it runs.
        std::atomic<bool> finished{false};
        // Connected before the start, so that a run that ends at once is still noticed. The direct
        // connection sets the flag on the emitting thread, which is why it is atomic.
        QObject::connect(exporter, &AbstractExporter::finished, exporter, [&finished] { finished = true; },
                         Qt::DirectConnection);
        exporter->setFileName(path);
        exporter->setConfig(exportConfig);
        // The exporter logs why it failed (a folder that does not exist, a file it may not write):
        // the script hears the same reason.
        const LoggedProblems problems;
        try {
            exporter->exportDataAsync();
        } catch (...) {
            // The normal path hands the exporter over for deletion after the wait, which a start
            // that throws does not reach.
            exporter->deleteLaterWhenDone();
            throw;
        }
        // Without the check on the guard, an exporter deleted before it signals would be waited
        // for without end.
        waitUntil([&] { return finished || !guard; });
        // Read before the exporter is handed over for deletion.
        const bool failed = guard && guard->failed();
        if (guard)
            guard->deleteLaterWhenDone();
        if (failed) {
            // Logged errors are preferred, then the other messages gathered, then a general text.
            // Repeats are dropped: "A", "A", "B" reach the script as two lines.
            QStringList reasons = problems.errors();
            if (reasons.isEmpty())
                reasons = problems.messages();
            reasons.removeDuplicates();
            if (reasons.isEmpty())
                fail(QStringLiteral("The export to %1 failed; the log says why.").arg(path));
            fail(QStringLiteral("The export to %1 failed: %2").arg(path, reasons.join(QLatin1Char('\n'))));
        }
    });
}

// Text that is exactly a key of the Reference enumeration stands for its stored citation; other
// text is added as it is.
void OstrelPythonInterface::addCitationToSession(const QString& text)
{
    const QMetaEnum references = QMetaEnum::fromType<SessionManager::Reference>();
    bool ok = false;
    // The flag decides, not the number: keyToValue() returns -1 for an unknown key, which by
    // itself could be a value too.
    const int key = references.keyToValue(text.toLatin1().constData(), &ok);
    Session().appendCitation(ok ? SessionManager::references.value(SessionManager::Reference(key)) : text);
}

QStringList OstrelPythonInterface::thingsToCite() const
{
    return Session().thingsToCite().values();
}

// Numeric parts become integers and the others stay text, so "1.2.3rc1" gives 1, 2, "3rc1".
QVariantList OstrelPythonInterface::version() const
{
    QVariantList chunks;
    for (const QString& chunk : QStringLiteral(OSTREL_SCRIPTING_VERSION_TEXT).split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = chunk.toInt(&ok);
        chunks << (ok ? QVariant(number) : QVariant(chunk));
    }
    return chunks;
}

// A refusal by newSession() becomes an exception, so a script does not carry on with the old
// session unawares.
void OstrelPythonInterface::resetSession()
{
    onApplicationThreadWithoutLock([] {
        if (!Session().newSession())
            fail(QStringLiteral("The session could not be reset while tasks are running."));
    });
}

void OstrelPythonInterface::saveSession(const QString& filePath)
{
    // The script learns of a failed save: the errors the save logs become its exception.
    QStringList errors;
    QStringList reasons;
    onApplicationThreadWithoutLock([&] {
        // Connected before the save starts, so that its first entries are caught too. The lists
        // are declared outside the work because they are read after it, back on the calling
        // thread.
        const auto logged = QObject::connect(
            &OvLog(), &Log::newEntryAdded, &OvLog(),
            [&errors, &reasons](const LogEntry& entry) {
                if (entry.type() == LogEntry::Error || entry.type() == LogEntry::CriticalError) errors << entry.message();
                if (entry.type() == LogEntry::Warning) reasons << entry.message();
            },
            Qt::DirectConnection);
        Session().saveSession(filePath);
        // The save may still be writing when saveSession() returns, and its errors can come until
        // the session reports no more file work.
        waitUntil([] { return !Session().ioInProgress(); });
        // The handler refers to this call's local lists, so it must be gone before they are.
        QObject::disconnect(logged);
    });
    // Warnings alone do not fail the save. With an error they go in front as its reasons: warning
    // "A" and error "B" raise "A; B".
    if (!errors.isEmpty()) {
        errors = reasons + errors;
        errors.removeDuplicates();
        fail(errors.join(QStringLiteral("; ")));
    }
}

QString OstrelPythonInterface::sessionFilePath() const
{
    return Session().sessionFileName();
}

QString OstrelPythonInterface::sessionUUID() const
{
    return Session().uuid().toString();
}

QDateTime OstrelPythonInterface::globalStartTime() const
{
    return Session().data()->globalStartTime();
}

QDateTime OstrelPythonInterface::globalEndTime() const
{
    return Session().data()->globalEndTime();
}
