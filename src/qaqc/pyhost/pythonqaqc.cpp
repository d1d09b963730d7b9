#include "pythonqaqc.h"

#include "log/log.h"
#include "log/loggedproblems.h"
#include "python/ostrelpython.h"
#include "python/ostrelpythoninterface.h"

#include <QDebug>
#include <QLabel>
#include <QVariant>

// Registers the Python form of the module (pythonqaqcbindings.cpp); safe to call more than once.
void registerPythonQAQCBindings();

namespace {

OstrelPlugin::PluginMetaData hostMetaData()
{
    return OstrelPlugin::PluginMetaData(
        OstrelPlugin::QAQC, QStringLiteral("PythonQAQC"), QStringLiteral("Runs a python script to do QA/QC analysis"),
        QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QStringLiteral("ostrel-software"),
        QStringLiteral("None"), QString(), QString(), true, false, true);
}

} // namespace

PythonQAQC::PythonQAQC() : PluginInterface(hostMetaData())
{
    // A status the script reports is the module's status, so that a template step reading status()
    // after run() sees this run's outcome.
    connect(this, &QAQCModule::finished, this, [this](QAQCModule::Status s) { m_status = s; });
}

PythonQAQC::~PythonQAQC()
{
    if (!m_module.isNull()) {
        // The module outlives the instance in the interpreter's list: nothing the script kept may
        // reach this object afterwards.
        for (const char* name : {"qaqc", "data", "OvLog"})
            m_module.removeVariable(QString::fromLatin1(name));
    }
    m_settingsWidgetWrapper = OstrelPyObject();
    delete m_dataInterface;
}

QObject* PythonQAQC::create()
{
    return OstrelPlugin::newInstance<PythonQAQC>();
}

OstrelPyObject PythonQAQC::module()
{
    if (m_module.isNull()) {
        registerPythonQAQCBindings();
        m_module = OvPy().createUniqueModule();
        m_dataInterface = new OstrelPythonInterface();
        m_module.addObject(QStringLiteral("qaqc"), this);
        m_module.addObject(QStringLiteral("data"), m_dataInterface);
        m_module.addObject(QStringLiteral("OvLog"), &OvLog());
    }
    return m_module;
}

QString PythonQAQC::scriptPath() const
{
    return property("pythonPath").toString();
}

void PythonQAQC::takeSettingsWidget(QWidget* widget, const OstrelPyObject& wrapper)
{
    m_settingsWidget = widget;
    m_settingsWidgetWrapper = widget ? wrapper : OstrelPyObject();
}

QWidget* PythonQAQC::settingsWidget()
{
    const QString path = scriptPath();
    if (path.isEmpty())
        return new QLabel(tr("This module doesn't seem to have a python file associated with it..."));

    OstrelPyObject m = module();
    OvPy().clearError();
    OvPy().evalFile(path, m);
    if (OvPy().hasError()) {
        qDebug() << "OvPy had an error evaluating the script";
        return new QLabel(tr("There was an error evaluating this module. Check the messages."));
    }
    OvPy().call(QStringLiteral("settingsWidget"), m);
    if (OvPy().hasError()) {
        qDebug() << "OvPy had an error in settings_widget: check the messages.";
        return new QLabel(tr("There was an error evaluating settings_widget. Check the messages."));
    }
    if (m_settingsWidget)
        return m_settingsWidget;
    return new QLabel(tr("This module has not defined a settings widget..."));
}

SettingDeclarations PythonQAQC::settingDeclarations()
{
    if (!m_scriptDeclared && !scriptPath().isEmpty()) {
        m_scriptDeclared = true;
        // Declarations are the script's own business: an error in it is named when it runs.
        OstrelPyObject m = module();
        OvPy().clearError();
        OvPy().evalFile(scriptPath(), m);
        OvPy().clearError();
    }
    return QAQCModule::settingDeclarations();
}

bool PythonQAQC::evaluateAndCall(const QString& function)
{
    OstrelPyObject m = module();
    OvPy().clearError();
    OvPy().evalFile(scriptPath(), m);
    const bool evaluated = !OvPy().hasError();
    OvPy().clearError();
    OvPy().call(function, m);
    return evaluated && !OvPy().hasError();
}

void PythonQAQC::failWith(const QString& text)
{
    QAQCMessage message;
    message.text = text;
    message.level = ErrorMessage;
    m_messages.append(message);
    emit this->message(message);
    emit finished(Error);
}

void PythonQAQC::run()
{
    if (scriptPath().isEmpty())
        return;
    // This run's outcome only: a script that reports none leaves the module without a status, never
    // with an earlier run's pass.
    m_status = NotRun;
    // The script's own outcome stands unless it raised or logged an error: then the run is an error,
    // whatever status its report update gives afterwards.
    const LoggedProblems logged;
    // The evaluation declares the script's settings (setDefaultSetting at module level): the values
    // held are judged by them before its run is called.
    OstrelPyObject m = module();
    OvPy().clearError();
    OvPy().evalFile(scriptPath(), m);
    m_scriptDeclared = true;
    const bool evaluated = !OvPy().hasError();
    const QString unusable = unusableSettingsMessage();
    if (!unusable.isEmpty()) {
        OvPy().clearError();
        failWith(unusable);
        return;
    }
    OvPy().clearError();
    OvPy().call(QStringLiteral("run"), m);
    const bool ran = evaluated && !OvPy().hasError();
    updateReport();
    if (!ran)
        failWith(tr("The script %1 raised an error in run: check the messages.").arg(scriptPath()));
    else if (m_status != Error && !logged.errors().isEmpty())
        failWith(tr("The script %1 logged an error: %2").arg(scriptPath(), logged.errors().first()));
}

void PythonQAQC::updateReport()
{
    if (scriptPath().isEmpty())
        return;
    if (!evaluateAndCall(QStringLiteral("update")))
        failWith(tr("The script %1 raised an error in update: check the messages.").arg(scriptPath()));
    emit reportChanged(html());
}
