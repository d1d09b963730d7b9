#include "pythondrs.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "log/resultwarnings.h"
#include "records/timeseriesdata.h"
#include "plugins/pythonpluginheader.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"
#include "python/pythonscriptrun.h"
#include "python/pythonheaders.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QSet>
#include <QTextCodec>
#include <QThread>

#include <algorithm>

Q_LOGGING_CATEGORY(lcPyDRS, "ostrel.drs.python", QtWarningMsg)

// Registers the Python form of the scheme (pythondrsbindings.cpp); safe to call more than once.
void registerPythonDRSBindings();

namespace {

const QString kHostName = QStringLiteral("PythonDRS");

OstrelPlugin::PluginMetaData hostMetaData()
{
    return OstrelPlugin::PluginMetaData(OstrelPlugin::DRS, kHostName,
                                        QStringLiteral("Runs a python script as a data reduction scheme"),
                                        QStringLiteral("1.0"), QStringLiteral("The Ostrel developers"),
                                        QStringLiteral("support@ostrel-software.org"), QString(),
                                        QString(), QString(), true, false, true);
}

// How long a script that was asked to stop is given before it is abandoned.
constexpr int kGraceMs = 3000;

QLabel* label(const QString& text)
{
    return new QLabel(text);
}

} // namespace

PythonDRS::PythonDRS() : DataReductionScheme(kHostName), PluginInterface(hostMetaData()) {}

PythonDRS::~PythonDRS()
{
    if (!m_module.isNull()) {
        // The module outlives the instance in the interpreter's list: nothing the script kept may
        // reach this object afterwards.
        for (const char* name : {"drs", "data", "OvLog"})
            m_module.removeVariable(QString::fromLatin1(name));
    }
    delete m_dataInterface;
}

QObject* PythonDRS::create()
{
    return OstrelPlugin::newInstance<PythonDRS>();
}

OstrelPyObject PythonDRS::module()
{
    if (m_module.isNull()) {
        registerPythonDRSBindings();
        m_module = OvPy().createUniqueModule();
        m_dataInterface = new OstrelPythonInterface();
        m_module.addObject(QStringLiteral("drs"), this);
        m_module.addObject(QStringLiteral("data"), m_dataInterface);
        m_module.addObject(QStringLiteral("OvLog"), &OvLog());
        m_module.evalScript(QStringLiteral("import ostrel_helpers"), 257);
    }
    return m_module;
}

QString PythonDRS::scriptPath() const
{
    return property("pythonPath").toString();
}

QString PythonDRS::scriptProblem(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("it cannot be read (%1)").arg(file.errorString());
    // A script is text of a reasonable size; anything larger is not a scheme.
    constexpr qint64 kLargest = 64 * 1024 * 1024;
    if (file.size() > kLargest)
        return tr("it is larger than 64 MiB");
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty())
        return tr("it is empty");
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return tr("it is not UTF-8 text");
    // The header as the plug-in scan reads it, whatever the file's line ends.
    const auto header = pythonpluginheader::headerLines(bytes, pythonpluginheader::Grammar::Loose);
    const bool scheme = std::any_of(header.cbegin(), header.cend(), [](const pythonpluginheader::Line& line) {
        return line.key == QLatin1String("type") && line.value.compare(QLatin1String("DRS"), Qt::CaseInsensitive) == 0;
    });
    if (!scheme)
        return tr("it has no \"#/ Type: DRS\" header line");
    return QString();
}

bool PythonDRS::evaluateScript(const QString& path)
{
    OstrelPyObject m = module();
    OvPy().clearError();
    return OvPy().evalFileInline(path, m) && !OvPy().hasError();
}

bool PythonDRS::callFunction(const char* function)
{
    OstrelPyObject m = module();
    OvPy().clearError();
    return OvPy().evalStringInline(QString::fromLatin1(function) + QStringLiteral("()"), m, 257) && !OvPy().hasError();
}

bool PythonDRS::hasFunction(const char* function)
{
    OstrelPyObject m = module();
    OstrelPyGil gil;
    PyObject* f = PyObject_GetAttrString(m.object(), function);
    if (!f) {
        PyErr_Clear();
        return false;
    }
    const bool callable = PyCallable_Check(f) != 0;
    Py_DECREF(f);
    return callable;
}

bool PythonDRS::runStep(const QString& file, const QString& function, QString* error)
{
    PythonScriptRun step(module(), file, function);
    step.setGraceTime(kGraceMs);
    {
        QMutexLocker lock(&m_stepMutex);
        m_step = &step;
    }
    // Asked for before the step was registered: it does not start.
    if (m_interruptRequested || interruptionRequested())
        step.stop();
    const PythonScriptRun::Result result = step.run();
    {
        QMutexLocker lock(&m_stepMutex);
        m_step = nullptr;
    }
    error->clear();
    switch (result.outcome) {
    case PythonScriptRun::Outcome::Returned:
        return true;
    case PythonScriptRun::Outcome::Raised:
        *error = result.error;
        return false;
    case PythonScriptRun::Outcome::NotRun:
        *error = tr("Python could not run the script");
        return false;
    case PythonScriptRun::Outcome::Stopped:
        return false;
    case PythonScriptRun::Outcome::Abandoned:
        OvLog().warning(tr("The python DRS %1 did not stop when it was interrupted (it may wait in a call that Python "
                           "cannot interrupt); it goes on alone and its results are not used.")
                            .arg(drsName()));
        return false;
    }
    return false;
}

SettingDeclarations PythonDRS::settingDeclarations()
{
    // The scan's instance has no script; during a run the script's own evaluation declares.
    if (!m_declarationsLearnt && !m_runningScript) {
        const QString path = scriptPath();
        if (!path.isEmpty()) {
            m_declarationsLearnt = true;
            if (OvPy().isEnabled() && scriptProblem(path).isEmpty() && !evaluateScript(path))
                // The run says why: it evaluates the script again and fails with its error.
                qCDebug(lcPyDRS) << "The script" << path << "raised while it was read for its settings";
            OvPy().clearError();
        }
    }
    return DataReductionScheme::settingDeclarations();
}

QVariant PythonDRS::setting(const QString& key)
{
    if (settingDeclarations().contains(key)) return declaredSetting(key);
    // A key the script reads without declaring it: the script's own affair.
    return settings().value(key);
}

void PythonDRS::calculateYieldForScript()
{
    if (!settingDeclarations().contains(QStringLiteral("MasterExternal")))
        declareSettings({masterExternalDeclaration()});
    calculateYield();
}

void PythonDRS::setSettingsWidget(QWidget* w)
{
    if (m_redirect) {
        m_ptSettingsWidget = w;
        m_redirect = false;
    } else {
        m_settingsWidget = w;
    }
}

void PythonDRS::setPTSettingsWidget(QWidget* w)
{
    m_ptSettingsWidget = w;
}

void PythonDRS::scriptFinished()
{
    if (m_runningScript) {
        qCDebug(lcPyDRS) << "The script's finished() is kept for the end of the run";
        return;
    }
    emit finished();
}

void PythonDRS::runDRS()
{
    // A template calls the run directly: the outcome of an earlier run must not stick.
    setFinishedSuccessfully(true);
    const QString path = scriptPath();
    setDRSName(metaData().name);

    const auto fail = [this](const QString& error) {
        setFinishedSuccessfully(false);
        emit message(tr("Something went wrong..."));
        emit progress(100.0);
        OvLog().error(error);
    };

    if (path.isEmpty()) {
        OvLog().warning(tr("A python DRS did not run because no script was provided."));
        setFinishedSuccessfully(false);
        emit finished();
        return;
    }
    const QString problem = scriptProblem(path);
    if (!problem.isEmpty() || !OvPy().isEnabled()) {
        fail(problem.isEmpty() ? tr("The python DRS %1 did not run because Python is switched off.").arg(path)
                               : tr("The python DRS %1 cannot be run: %2.").arg(path, problem));
        emit finished();
        return;
    }

    m_runningScript = true;
    const QString interrupted = tr("The python DRS %1 was interrupted.").arg(drsName());
    // What the run makes is what is not among these afterwards.
    QList<QWeakPointer<TimeSeriesData>> before;
    for (const QSharedPointer<TimeSeriesData>& c :
         m_data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput))
        before << c.toWeakRef();
    // A script that logs an error has not done what it was run for, whatever it returns.
    const LoggedProblems logged;
    QString error;
    // A script that was stopped ended at the stop, which is told as a stop, not as an error.
    if (m_interruptRequested || interruptionRequested() || !runStep(path, QString(), &error)) {
        m_runningScript = false;
        m_interruptRequested = false;
        if (error.isEmpty())
            reportStop(interrupted);
        else
            fail(tr("There was an error in your python script:\n%1").arg(error));
        emit finished();
        return;
    }
    Session().setDRSSettings(drsName(), settings());
    if (m_interruptRequested || interruptionRequested() || !runStep(QString(), QStringLiteral("runDRS"), &error)) {
        if (error.isEmpty())
            reportStop(interrupted);
        else
            fail(tr("There was an error in your python runDRS function:\n%1").arg(error));
    } else if (!logged.errors().isEmpty()) {
        // The error it logged says why: the run fails without another entry.
        setFinishedSuccessfully(false);
        emit message(tr("Something went wrong..."));
        emit progress(100.0);
    } else {
        // The warnings the script gave are the run's: its caller ends with them as with the
        // shared steps' own.
        for (const QString& warning : logged.messages()) ResultWarnings::collect(warning);
        // A run that made no channel gave no result at all, whatever it said.
        // A channel still alive from before is not the run's; one that went may have left its address
        // to a new one, so only the living are compared.
        QSet<const TimeSeriesData*> old;
        for (const QWeakPointer<TimeSeriesData>& w : qAsConst(before))
            if (const QSharedPointer<TimeSeriesData> c = w.toStrongRef()) old.insert(c.data());
        bool made = false;
        for (const QSharedPointer<TimeSeriesData>& c :
             m_data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput))
            if (!old.contains(c.data())) {
                made = true;
                break;
            }
        if (!made)
            ResultWarnings::warn(tr("The python DRS %1 made no channel: its runDRS function registered no "
                                    "intermediate or output channel, so the run gave no results.")
                                     .arg(drsName()));
    }
    m_runningScript = false;
    m_interruptRequested = false;

    emit m_data->dataChanged();
    // The base hands finished() on to the data manager's drsFinishedSuccessfully().
    emit finished();
}

bool PythonDRS::scriptEvaluatedForWidget(const QString& noScriptWarning)
{
    const QString path = scriptPath();
    if (path.isEmpty()) {
        OvLog().warning(noScriptWarning);
        return false;
    }
    const QString problem = scriptProblem(path);
    if (!problem.isEmpty()) {
        OvLog().error(tr("The python DRS %1 cannot be used: %2.").arg(path, problem));
        return false;
    }
    if (!evaluateScript(path)) {
        OvLog().error(tr("There was an error evaluating your DRS script."));
        return false;
    }
    return true;
}

QWidget* PythonDRS::settingsWidget()
{
    const QString problemText = tr("There was a problem getting the settings widget. Check your messages.");
    if (!scriptEvaluatedForWidget(tr("A python DRS did not run because no script was provided.")))
        return label(problemText);
    m_settingsWidget = nullptr;
    m_redirect = false;
    if (!callFunction("settingsWidget"))
        return label(problemText);
    if (m_settingsWidget)
        return m_settingsWidget;
    QWidget* reminder = label(tr("There was a problem getting the settings widget.\nCheck your messages and don't "
                                 "forget to call setSettingsWidget from Python."));
    m_settingsWidget = reminder;
    return reminder;
}

QWidget* PythonDRS::PTsettingsWidget()
{
    const QString problemText =
        tr("There was a problem getting the processing template settings widget. Check your messages.");
    if (!scriptEvaluatedForWidget(
            tr("Could not get processing templates settings widget because no python path was provided.")))
        return label(problemText);
    m_ptSettingsWidget = nullptr;
    bool ok = false;
    if (hasFunction("ptSettingsWidget")) {
        ok = callFunction("ptSettingsWidget");
    } else {
        m_redirect = true;
        ok = callFunction("settingsWidget");
        m_redirect = false;
    }
    if (!ok)
        return label(problemText);
    if (m_ptSettingsWidget)
        return m_ptSettingsWidget;
    QWidget* reminder = label(tr("There was a problem getting the processing template settings widget.\nCheck your "
                                 "messages and don't forget to call setPTSettingsWidget from Python."));
    m_ptSettingsWidget = reminder;
    return reminder;
}

void PythonDRS::interrupt()
{
    qCDebug(lcPyDRS) << Q_FUNC_INFO << QThread::currentThread();
    // Noted by the base too: a template's step that asks as the run begins reaches it before it starts.
    DataReductionScheme::interrupt();
    // A run queued on the pool, or one under way: it ends at the step it is in, or before the next.
    if (m_runningScript || isRunning())
        m_interruptRequested = true;
    QMutexLocker lock(&m_stepMutex);
    if (m_step)
        m_step->stop();
}
