#include "pythonimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QMetaType>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Registers the Python form of the importer (pythonimporterbindings.cpp); safe to call more than once.
void registerPythonImporterBindings();

namespace {

const char kResult[] = "_ostrel_importer_result";

OstrelPlugin::PluginMetaData hostMetaData()
{
    return OstrelPlugin::PluginMetaData::shipped(OstrelPlugin::Importer, QStringLiteral("PythonImporter"), QStringLiteral("Runs a python script to import data"), QStringLiteral("1.0"));
}

// Interrupts the evaluation running on another thread when it outlasts its time; ends with its scope.
class Watchdog
{
public:
    explicit Watchdog(int ms)
        : m_thread([this, ms] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; })) {
                  m_fired = true;
                  lock.unlock();
                  OvPy().interruptPython(QStringLiteral("The importer ran out of time."));
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_done.notify_all();
        m_thread.join();
    }
    bool fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_stop = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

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

bool PythonImporter::evaluateAndCall(const QString& function, QVariant* result)
{
    const OstrelPyObject m = module();
    // An error left by other Python code must not count against this script.
    OvPy().clearError();
    if (!OvPy().evalFileInline(scriptPath(), m)) {
        qDebug() << "OvPy had an error evaluating the script";
        return false;
    }
    OvPy().clearError();
    // On this thread whatever the interpreter's threaded switch says, the result through a variable.
    if (!OvPy().evalStringInline(QStringLiteral("%1 = %2()").arg(QLatin1String(kResult), function), m)) {
        qDebug().noquote() << "OvPy had an error in" << function;
        return false;
    }
    *result = m.getVariable(QString::fromLatin1(kResult));
    return true;
}

QString PythonImporter::acceptedFileExtensions()
{
    if (scriptPath().isEmpty()) return QString();
    QVariant result;
    return evaluateAndCall(QStringLiteral("accepted_files"), &result) ? result.toString() : QString();
}

bool PythonImporter::correctFormat()
{
    if (scriptPath().isEmpty()) return false;
    QVariant result;
    return evaluateAndCall(QStringLiteral("correct_format"), &result) && result.toBool();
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
    const OstrelPyObject m = module();
    OvPy().clearError();
    if (!OvPy().evalFileInline(path, m)) {
        qDebug() << "OvPy had an error evaluating the script";
        OvLog().warningWithOrigin(tr("The Python importer %1 could not evaluate its script %2; %3 was not imported.")
                                      .arg(title, path, fileName()),
                                  origin);
        setFailed();
        emit finished();
        return;
    }

    // The interpreter's threaded mode ends its runs through the application thread's event loop. A run
    // already on a pool thread (multithreaded imports start there) evaluates on its own thread instead:
    // the user interface stays free either way, and a driver that waits for the pool run on the
    // application thread cannot block the end of the evaluation it waits for.
    QThread* application = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    const bool threaded = QSettings().value(QStringLiteral("Multithreading/Importers"), false).toBool()
                          && QThread::currentThread() == application;
    bool failed = false;
    bool timedOut = false;
    OvPy().clearError();
    if (threaded) {
        // Connected before the call: the end of a short import_data cannot be missed.
        QEventLoop loop;
        bool done = false;
        const QMetaObject::Connection end = connect(&OvPy(), &OstrelPython::doneEvaluating, &loop, [&] {
            done = true;
            loop.quit();
        });
        OvPy().setThreaded(true);
        const QVariant started = OvPy().call(QStringLiteral("import_data"), m);
        OvPy().setThreaded(false);
        if (!started.isValid()) {
            // Python switched off, or busy with another threaded evaluation: import_data did not run.
            OvLog().warningWithOrigin(tr("The Python importer %1 could not run import_data for %2: Python is off or "
                                         "busy.")
                                          .arg(title, fileName()),
                                      origin);
            failed = true;
        } else {
            QTimer timer;
            timer.setSingleShot(true);
            connect(&timer, &QTimer::timeout, &loop, [&] {
                if (timedOut) {
                    // The interruption did not end it either (code outside Python): stop waiting.
                    loop.quit();
                    return;
                }
                timedOut = true;
                OvPy().interruptPython(tr("The importer ran out of time."));
                timer.start(5000);
            });
            timer.start(m_timeoutMs);
            if (!done) loop.exec();
            failed = OvPy().hasError();
        }
        disconnect(end);
    } else {
        const Watchdog watchdog(m_timeoutMs);
        failed = !OvPy().evalStringInline(QStringLiteral("import_data()"), m);
        timedOut = watchdog.fired();
    }

    // The failure is marked before the host's finished(): a driver reads failed() when it arrives.
    if (timedOut) {
        OvLog().errorWithOrigin(tr("The Python importer %1 did not end its import of %2 within %3 s and was stopped.")
                                    .arg(title, fileName())
                                    .arg(m_timeoutMs / 1000.0),
                                origin);
        setFailed();
    } else if (failed) {
        qDebug() << "OvPy had an error in import_data";
        OvLog().warningWithOrigin(
            tr("The Python importer %1 raised an error while importing %2; see the Python error above.")
                .arg(title, fileName()),
            origin);
        setFailed();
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
