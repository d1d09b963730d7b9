#pragma once

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"
#include "python/ostrelpyobject.h"

#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>

class OstrelPythonInterface;
class PythonScriptRun;

// A data reduction scheme written as a Python script (the dynamic property "pythonPath", set by the
// plug-in manager for each script of the schemes folder). The script runs in a module of the
// instance's own with three globals: "drs" (this scheme: its signals, settings and the shared
// reduction steps, channels and masks as numpy arrays), "data" (a scripting interface of its own) and
// "OvLog". A run, the settings panel and the template panel evaluate the script afresh and call its
// functions "runDRS", "settingsWidget" and "ptSettingsWidget". The script declares its settings by
// giving them defaults (drs.setDefaultSetting); those it gives at module level are known as soon as
// the scheme's settings are first asked for, which evaluates the script once. A run's script runs on
// a thread of its own, so that interrupt() ends it also while it waits in C (time.sleep, a library
// call): a script that does not stop when asked is abandoned. Whatever the script does, a run ends
// with one finished(), and a Python error or an interruption ends it as failed.
class PythonDRS : public DataReductionScheme, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)

public:
    PythonDRS();
    ~PythonDRS() override;

    QObject* create() override;
    QWidget* settingsWidget() override;
    QWidget* PTsettingsWidget() override;
    // The settings the script declares: on the first request the script is evaluated (once), so that
    // the defaults it gives at module level are declared before its first run and a template or a
    // script's settings are read by them. Those it declares in its functions are known once these ran.
    SettingDeclarations settingDeclarations() override;

    // The script's module and its scripting interface, made on first use (the plug-in loader makes an
    // instance of every library it scans; that one never runs a script and starts no interpreter).
    OstrelPyObject module();

    // What the script reaches through "drs" (pythondrsbindings.cpp).
    // Takes the widget the script made for the scheme page (or, while the template panel falls back
    // to "settingsWidget", for the template editor); the caller that places it owns it.
    void setSettingsWidget(QWidget* w);
    void setPTSettingsWidget(QWidget* w);
    // A declared setting as its declaration reads it (a value it refuses raises); one the script did
    // not declare as it is held (None when it is not).
    QVariant setting(const QString& key);
    // The yield step of the scripts: it reads "MasterExternal", which this declares when the script
    // did not (empty: the external standard most channels name).
    void calculateYieldForScript();
    QString name() { return metaData().name; }
    bool isRunningScript() const { return m_runningScript; }
    // The script's finished(): kept for the end of a run (which emits one finished() whatever the
    // script did), passed on at once otherwise.
    void scriptFinished();
    void emitProgress(double percent) { emit progress(percent); }
    void emitMessage(const QString& text) { emit message(text); }
    void emitSettingsChanged() { emit settingsChanged(); }

public slots:
    void runDRS() override;
    void interrupt() override;

private:
    QString scriptPath() const;
    // Why the script cannot be run (unreadable, empty, not UTF-8, no scheme header); empty when it can.
    QString scriptProblem(const QString& path) const;
    // Evaluates the script in the module; false (with the bridge's error captured) when it raised.
    bool evaluateScript(const QString& path);
    // Evaluates the script a settings page is asked of; false, with the reason logged (the warning
    // given when no script is set), when the page cannot be had from it.
    bool scriptEvaluatedForWidget(const QString& noScriptWarning);
    bool callFunction(const char* function);
    bool hasFunction(const char* function);
    // One step of a run (the script file, or its runDRS) on the script's thread, which interrupt()
    // stops; false with the reason in *error (empty when the step was interrupted).
    bool runStep(const QString& file, const QString& function, QString* error);

    // Whether the script was evaluated for its declarations (or cannot be).
    bool m_declarationsLearnt = false;
    OstrelPyObject m_module;
    OstrelPythonInterface* m_dataInterface = nullptr;
    QPointer<QWidget> m_settingsWidget;
    QPointer<QWidget> m_ptSettingsWidget;
    bool m_redirect = false;
    std::atomic<bool> m_runningScript{false};
    // Set by interrupt() during a run: an interruption that comes between two steps of the run ends it
    // before the next.
    std::atomic<bool> m_interruptRequested{false};
    // The step of a run under way, for interrupt() from another thread.
    QMutex m_stepMutex;
    PythonScriptRun* m_step = nullptr;
};
