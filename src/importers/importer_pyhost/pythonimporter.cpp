#include "pythonimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "python/pythonscriptrun.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaType>
#include <QMutex>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <climits>
#include <mutex>

// Registers the Python form of the importer (pythonimporterbindings.cpp); safe to call more than once.
void registerPythonImporterBindings();

namespace {

using Outcome = PythonScriptRun::Outcome;

const char kFormatLimitKey[] = "PythonImporters/FormatTimeLimit_s";
const char kImportLimitKey[] = "PythonImporters/ImportTimeLimit_s";
// Every import asks every importer whether it reads the file: the format questions get a short time.
constexpr double kFormatLimitDefault = 5.0;
constexpr double kImportLimitDefault = 600.0;
// How long a script that was asked to stop is given before it is left out: Python code stops within
// milliseconds; only code that waits in C takes longer.
constexpr int kGraceMs = 1000;

OstrelPlugin::PluginMetaData hostMetaData()
{
    return OstrelPlugin::PluginMetaData::shipped(OstrelPlugin::Importer, QStringLiteral("PythonImporter"), QStringLiteral("Runs a python script to import data"), QStringLiteral("1.0"));
}

// A time limit of the settings in milliseconds; a value that is no positive number gives the default.
int limitMs(const char* key, double fallbackSeconds)
{
    bool ok = false;
    double seconds = QSettings().value(QLatin1String(key), fallbackSeconds).toDouble(&ok);
    if (!ok || !(seconds > 0.0))
        seconds = fallbackSeconds;
    return int(std::min(seconds * 1000.0, double(INT_MAX)));
}

QString secondsText(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

// Where a user changes a time limit that was run out, for the end of its warning.
QString limitSetting(const char* key)
{
    return PythonImporter::tr(" (the time limit is the setting \"%1\")").arg(QLatin1String(key));
}

// What this run of the program knows of the scripts: those that did not stop when asked (left out from
// then on) and the answers of a wrong kind already reported (each is reported once).
QMutex g_scriptsMutex;
QSet<QString> g_leftOut;
QSet<QString> g_reported;

bool isLeftOut(const QString& path)
{
    QMutexLocker lock(&g_scriptsMutex);
    return g_leftOut.contains(path);
}

void leaveOut(const QString& path)
{
    QMutexLocker lock(&g_scriptsMutex);
    g_leftOut.insert(path);
}

bool firstReport(const QString& key)
{
    QMutexLocker lock(&g_scriptsMutex);
    if (g_reported.contains(key))
        return false;
    g_reported.insert(key);
    return true;
}

// The kind of a value a script returned, as Python would name it.
QString kindOf(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("None");
    case QMetaType::Bool:
        return QStringLiteral("a bool");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QStringLiteral("a number");
    case QMetaType::QString:
        return QStringLiteral("a text");
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return QStringLiteral("a list");
    case QMetaType::QVariantMap:
        return QStringLiteral("a dict");
    default:
        return QString::fromLatin1(value.typeName());
    }
}

// The file endings of an accepted_files() answer: a text ("csv" or ".csv;.txt") or a list of texts.
bool endingsOf(const QVariant& value, QString* endings)
{
    if (value.userType() == QMetaType::QString) {
        *endings = value.toString();
        return true;
    }
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList)
        return false;
    QStringList parts;
    for (const QVariant& item : value.toList()) {
        if (item.userType() != QMetaType::QString)
            return false;
        parts << item.toString();
    }
    *endings = parts.join(QLatin1Char(';'));
    return true;
}

// The answer of correct_format(): True or False (a whole number counts as Python counts it).
bool truthOf(const QVariant& value, bool* answer)
{
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        *answer = value.toBool();
        return true;
    default:
        return false;
    }
}

} // namespace

PythonImporter::PythonImporter()
    : AbstractImporter(QString()), OstrelPlugin::PluginInterface(hostMetaData())
{
    // The slot's list-of-texts argument, for scripts that pass a Python list of strings.
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QList<QString>>("QList<QString>");
        if (!QMetaType::hasRegisteredConverterFunction<QList<QString>, QStringList>())
            QMetaType::registerConverter<QList<QString>, QStringList>([](const QList<QString>& l) { return QStringList(l); });
    });
    // Made before any run, direct: a script's finished() from the interpreter's thread is seen at once.
    connect(this, &AbstractImporter::finished, this, [this] { m_ended = true; }, Qt::DirectConnection);
}

PythonImporter::~PythonImporter()
{
    if (!m_module.isNull()) {
        // The module outlives the instance in the interpreter's list: nothing the script kept may reach
        // this object afterwards.
        for (const char* name : {"importer", "data", "OvLog"})
            m_module.removeVariable(QString::fromLatin1(name));
    }
    delete m_dataInterface;
}

QObject* PythonImporter::create()
{
    return OstrelPlugin::newInstance<PythonImporter>();
}

OstrelPyObject PythonImporter::module()
{
    if (m_module.isNull()) {
        registerPythonImporterBindings();
        m_module = OvPy().createUniqueModule();
        m_dataInterface = new OstrelPythonInterface();
        // Wrappers live in the application's thread, wherever the instance is first used.
        if (QCoreApplication::instance()) m_dataInterface->moveToThread(QCoreApplication::instance()->thread());
        m_module.addObject(QStringLiteral("importer"), this);
        m_module.addObject(QStringLiteral("data"), m_dataInterface);
        m_module.addObject(QStringLiteral("OvLog"), &OvLog());
    }
    return m_module;
}

void PythonImporter::finishFromScript()
{
    bool expected = false;
    if (!m_ended.compare_exchange_strong(expected, true)) {
        qDebug() << "The script of" << metaData().name << "called finished() again; ignored";
        return;
    }
    emit finished();
}

QString PythonImporter::scriptName()
{
    return QStringLiteral("%1 (%2)").arg(metaData().name, scriptPath());
}

bool PythonImporter::askScript(const QString& function, QVariant* result)
{
    const QString path = scriptPath();
    if (path.isEmpty() || isLeftOut(path))
        return false;
    const int limit = limitMs(kFormatLimitKey, kFormatLimitDefault);
    PythonScriptRun run(module(), path, function);
    run.setTimeLimit(limit);
    run.setGraceTime(kGraceMs);
    // A format question is short: the window is painted meanwhile, but no new request of the user
    // starts inside it.
    run.setEventsWhileWaiting(QEventLoop::ExcludeUserInputEvents);
    const PythonScriptRun::Result answer = run.run();
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    switch (answer.outcome) {
    case Outcome::Returned:
        *result = answer.value;
        return true;
    case Outcome::Raised:
        qDebug().noquote() << (answer.inScriptFile ? QStringLiteral("OvPy had an error evaluating the script")
                                                   : QStringLiteral("OvPy had an error in ") + function);
        return false;
    case Outcome::Stopped:
        if (!answer.timedOut) {
            OvLog().warningWithOrigin(tr("The Python importer %1 was stopped in %2().").arg(scriptName(), function), origin);
            return false;
        }
        // Every import asks every importer about every file: a script whose format question overran
        // once would cost that time on each file of each later import.
        leaveOut(path);
        OvLog().warningWithOrigin(tr("The Python importer %1 did not answer %2() within %3 s and was stopped; it is "
                                     "left out for the rest of this run%4.")
                                      .arg(scriptName(), function, secondsText(limit), limitSetting(kFormatLimitKey)),
                                  origin);
        return false;
    case Outcome::Abandoned:
        leaveOut(path);
        OvLog().warningWithOrigin(
            (answer.timedOut ? tr("The Python importer %1 did not stop when %2() ran out of its %3 s")
                                   .arg(scriptName(), function, secondsText(limit))
                             : tr("The Python importer %1 did not stop in %2() when asked").arg(scriptName(), function)) +
                tr(" (it may wait in a call that Python cannot interrupt); it is left out for the rest of this run."),
            origin);
        return false;
    case Outcome::NotRun:
        return false;
    }
    return false;
}

QString PythonImporter::acceptedFileExtensions()
{
    QVariant result;
    if (!askScript(QStringLiteral("accepted_files"), &result)) return QString();
    QString endings;
    if (endingsOf(result, &endings)) return endings;
    if (firstReport(scriptPath() + QStringLiteral("\naccepted_files")))
        OvLog().warningWithOrigin(tr("The Python importer %1: accepted_files() returned %2, not a text of file endings "
                                     "such as \".csv\" or \".csv;.txt\"; it is offered no files by their ending.")
                                      .arg(scriptName(), kindOf(result)),
                                  QString::fromLatin1(Q_FUNC_INFO));
    return QString();
}

bool PythonImporter::correctFormat()
{
    QVariant result;
    if (!askScript(QStringLiteral("correct_format"), &result)) return false;
    bool answer = false;
    if (truthOf(result, &answer)) return answer;
    if (firstReport(scriptPath() + QStringLiteral("\ncorrect_format")))
        OvLog().warningWithOrigin(tr("The Python importer %1: correct_format() returned %2, not True or False; it is "
                                     "taken as False.")
                                      .arg(scriptName(), kindOf(result)),
                                  QString::fromLatin1(Q_FUNC_INFO));
    return false;
}

void PythonImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void PythonImporter::run(const QString& origin)
{
    const QString title = metaData().name;
    setProperty("task_title", title);
    m_ended = false;
    emit task(title);
    emit progress(0);
    emit message(QStringLiteral("Starting..."));

    const QString path = scriptPath();
    if (path.isEmpty()) {
        emit finished();
        return;
    }
    // Every way the import fails is marked before the host's finished(): a driver reads failed() when
    // it arrives.
    const auto refuse = [this, &origin](const QString& why) {
        OvLog().warningWithOrigin(why, origin);
        setFailed();
        if (!m_ended) emit finished();
    };
    if (isLeftOut(path))
        return refuse(tr("The Python importer %1 is left out for the rest of this run (it did not stop when asked "
                         "earlier); %2 was not imported.")
                          .arg(scriptName(), fileName()));
    if (!OvPy().isEnabled())
        return refuse(tr("The Python importer %1 did not run: Python is switched off (the setting \"PythonEnabled\"); "
                         "%2 was not imported.")
                          .arg(scriptName(), fileName()));

    // On a thread of its own: the caller can give up waiting for a script that never ends, and the
    // window stays alive meanwhile when the import runs on its thread.
    const int limit = m_timeoutMs > 0 ? m_timeoutMs : limitMs(kImportLimitKey, kImportLimitDefault);
    const QString limitFrom = m_timeoutMs > 0 ? QString() : limitSetting(kImportLimitKey);
    PythonScriptRun script(module(), path, QStringLiteral("import_data"));
    script.setTimeLimit(limit);
    script.setGraceTime(kGraceMs);
    const PythonScriptRun::Result result = script.run();

    switch (result.outcome) {
    case Outcome::Returned:
        break;
    case Outcome::NotRun:
        return refuse(tr("The Python importer %1 could not be started; %2 was not imported.").arg(scriptName(), fileName()));
    case Outcome::Raised:
        if (result.inScriptFile) {
            qDebug() << "OvPy had an error evaluating the script";
            return refuse(tr("The Python importer %1 could not evaluate its script %2; %3 was not imported.")
                              .arg(title, path, fileName()));
        }
        qDebug() << "OvPy had an error in import_data";
        OvLog().warningWithOrigin(tr("The Python importer %1 raised an error while importing %2: %3")
                                      .arg(scriptName(), fileName(), result.error),
                                  origin);
        setFailed();
        break;
    case Outcome::Stopped:
        OvLog().errorWithOrigin(
            result.timedOut
                ? tr("The Python importer %1 did not end its import of %2 within %3 s and was stopped%4.")
                      .arg(scriptName(), fileName(), secondsText(limit), limitFrom)
                : tr("The Python importer %1 was stopped during its import of %2.").arg(scriptName(), fileName()),
            origin);
        setFailed();
        break;
    case Outcome::Abandoned:
        leaveOut(path);
        OvLog().errorWithOrigin(
            (result.timedOut ? tr("The Python importer %1 did not end its import of %2 within %3 s and did not stop "
                                  "when asked")
                                   .arg(scriptName(), fileName(), secondsText(limit))
                             : tr("The Python importer %1 did not stop its import of %2 when asked").arg(scriptName(), fileName())) +
                tr(" (it may wait in a call that Python cannot interrupt); it is left out for the rest of this run."),
            origin);
        setFailed();
        break;
    }
    if (!m_ended) {
        emit progress(100);
        emit message(QStringLiteral("Finished"));
        emit finished();
    }
}

void PythonImporter::addImportedMassSpecFile(QDateTime startTime, QDateTime endTime, QDir filePath,
                                             QDateTime timeLoaded, int numDataPoints, QList<QString> listOfIsotopes,
                                             QString machineName)
{
    auto record = QSharedPointer<ImportedMassSpecFile>::create(startTime, endTime, filePath, timeLoaded,
                                                               numDataPoints, listOfIsotopes);
    record->setMachineName(machineName);
    // Records live in the application's thread, wherever the script runs.
    if (QCoreApplication::instance()) record->moveToThread(QCoreApplication::instance()->thread());
    Session().data()->appendFileToFileList(record);
}
