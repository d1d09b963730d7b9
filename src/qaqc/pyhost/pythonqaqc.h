#pragma once

#include "plugins/plugininterface.h"
#include "python/ostrelpyobject.h"
#include "qaqc/qaqcmodule.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class OstrelPythonInterface;


// A QA/QC module whose work is done by a Python script (the dynamic property "pythonPath", set by the
// plug-in manager for each script of the QA/QC script folder). The script runs in a module of the
// instance's own with three globals: "qaqc" (this module), "data" (a scripting interface of its own)
// and "OvLog". The settings editor, the run and the report update evaluate the script file afresh and
// call its functions "settingsWidget", "run" and "update"; the script fills the report and reports its
// outcome by emitting finished, which is also kept as the module's status. A run starts without a
// status; one whose script raised or logged an error ends as an error whatever the script reported.
class PythonQAQC : public QAQCModule, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)
    Q_PROPERTY(QString name READ name WRITE setName)

public:
    PythonQAQC();
    ~PythonQAQC() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QString name() override { return m_name; }
    // The settings the script declares with setDefaultSetting: known before its first run, as the
    // script is evaluated when they are first asked for (its declarations at module level), so a
    // template is checked when it is read.
    SettingDeclarations settingDeclarations() override;

    // The script's module and its scripting interface, made on first use (the plug-in loader makes an
    // instance of every library it scans; that one never runs a script and starts no interpreter).
    OstrelPyObject module();
    // The widget the script handed over, null once its user deleted it.
    QWidget* handedOverWidget() const { return m_settingsWidget; }
    // Takes the widget the script made; python keeps its wrapper alive here so that the widget is not
    // deleted behind the caller's back when the script's variable goes.
    void takeSettingsWidget(QWidget* widget, const OstrelPyObject& wrapper);

public slots:
    void setName(const QString& name) { m_name = name; }
    void run() override;
    void updateReport() override;

private:
    QString scriptPath() const;
    // Evaluates the script and calls the function; true when neither raised.
    bool evaluateAndCall(const QString& function);
    void failWith(const QString& text);

    QPointer<QWidget> m_settingsWidget;
    OstrelPyObject m_settingsWidgetWrapper;
    QString m_name = QStringLiteral("PythonQAQC");
    OstrelPyObject m_module;
    bool m_scriptDeclared = false;
    OstrelPythonInterface* m_dataInterface = nullptr;
};
