#pragma once

#include "importer/abstractimporter.h"
#include "plugins/plugininterface.h"
#include "python/ostrelpyobject.h"

#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>

#include <atomic>

class OstrelPythonInterface;

// An importer whose work is done by a Python script (the dynamic property "pythonPath", set by the
// plug-in manager for each script of the importers' script folder). The script runs in a module of
// the instance's own with three globals: "importer" (this importer), "data" (a scripting interface of
// its own) and "OvLog". The extensions, the format test and the import evaluate the script file afresh
// and call its functions "accepted_files", "correct_format" and "import_data", each on a thread of its
// own and within a time limit (the settings "PythonImporters/FormatTimeLimit_s" for the first two,
// "PythonImporters/ImportTimeLimit_s" for the import): a script that runs over is stopped, and one that
// does not stop then, or whose format question ran over, is left out for the rest of the program's
// run, with a warning naming it. A
// script ends its import with importer.finished(); when it does not, the host does, so a run always
// ends with one finished().
class PythonImporter : public AbstractImporter, public OstrelPlugin::PluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OstrelPluginInterface_iid)
    Q_INTERFACES(OstrelPlugin::PluginInterface)
    Q_PROPERTY(int timeoutMs READ timeoutMs WRITE setTimeoutMs)

public:
    PythonImporter();
    ~PythonImporter() override;

    QObject* create() override;
    bool correctFormat() override;
    QString acceptedFileExtensions() override;

    // How long import_data may run before it is stopped and the import ends with an error; 0 or less:
    // the setting "PythonImporters/ImportTimeLimit_s".
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // The script's module and its scripting interface, made on first use (the plug-in manager makes an
    // instance of the host while it scans; that one never runs a script and starts no interpreter).
    OstrelPyObject module();

    // importer.finished() of a script: ends the import once; a second call is ignored, so that a
    // driver never starts the next importer twice.
    void finishFromScript();

public slots:
    void importData() override;
    void addImportedMassSpecFile(QDateTime startTime, QDateTime endTime, QDir filePath, QDateTime timeLoaded,
                                 int numDataPoints, QList<QString> listOfIsotopes, QString machineName);

private:
    QString scriptPath() const { return property("pythonPath").toString(); }
    // "Name (path)": how the warnings name the script.
    QString scriptName();
    // Evaluates the script and calls the function of a format question within the format time limit;
    // false (with the reason logged) when it raised, ran over or is left out.
    bool askScript(const QString& function, QVariant* result);
    void run(const QString& origin);

    OstrelPyObject m_module;
    OstrelPythonInterface* m_dataInterface = nullptr;
    // Set by a direct connection to finished(), from whichever thread emits it.
    std::atomic<bool> m_ended{false};
    int m_timeoutMs = 0;
};
