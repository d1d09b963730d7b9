#pragma once

#include "ostrelcore_global.h"
#include "plugins/pluginmetadata.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class AbstractExporter;
class AbstractImporter;
class DataReductionScheme;
class QAQCModule;
class QPluginLoader;
class UIPlugin;

// The process-wide registry of plug-ins: finds the plug-in libraries, files their descriptions by
// kind, and makes instances by name. Every instance it hands out belongs to the caller, except the
// live UI plug-in instances, which it keeps itself. Used from the user-interface thread only (the
// libraries' root objects it keeps between instances may also be asked for from other threads).
class OSTREL_CORE_EXPORT PluginManager : public QObject
{
    Q_OBJECT
public:
    explicit PluginManager(QObject* parent = nullptr);
    // Frees the maps and the libraries' root objects it keeps; deletes no instance it handed out. At
    // the program's end (no application object left) the root objects are left as they are.
    ~PluginManager() override;

    // Which kinds of library the scan loads: the kinds named in the list (case ignored).
    void enablePluginTypes(const QStringList& types);

    // Throws std::runtime_error "Couldn't find a plugin by name: %1" for an unknown name; null when
    // the library cannot make an instance.
    QObject* createInstance(const QString& name);
    AbstractImporter* createImporter(const QString& name);
    AbstractExporter* createExporter(const QString& name);
    // A scripted scheme is named after its script (the "DRSName" the instance carries).
    DataReductionScheme* createDRS(const QString& name);
    QAQCModule* createQAQCModule(const QString& name);
    UIPlugin* createUIPlugin(const QString& name);

    Q_INVOKABLE AbstractImporter* sessionImporter();
    Q_INVOKABLE AbstractExporter* sessionExporter();

    QMap<QString, OstrelPlugin::PluginMetaData> allMetaData() const { return m_allPlugins; }
    QMap<QString, OstrelPlugin::PluginMetaData> importerMetaData() const { return m_importers; }
    QMap<QString, OstrelPlugin::PluginMetaData> exporterMetaData() const { return m_exporters; }
    QMap<QString, OstrelPlugin::PluginMetaData> drsMetaData() const { return m_schemes; }
    QMap<QString, OstrelPlugin::PluginMetaData> qaqcMetaData() const { return m_qaqcModules; }
    QMap<QString, OstrelPlugin::PluginMetaData> uiMetaData() const { return m_uiPlugins; }
    OstrelPlugin::PluginMetaData metaData(const QString& name) const;
    QStringList names() const;

    // Switches a plug-in on or off in the settings; the kind maps follow at the next scan.
    void setEnabled(const QString& name, bool enabled);

    // The pattern text of the import file dialog ("*.csv *.txt").
    QString getListOfImportFileTypes();

    // Replaces the live UI plug-in instances by fresh ones, one per enabled UI plug-in.
    void initializeUIPlugins();
    QMap<QString, UIPlugin*> uiPluginInstances() const { return m_uiInstances; }

    // The folder the scan reads: "plugins" beside the executable (above a "tests", "debug" or
    // "release" folder).
    static QString pluginFolder();

    // Scripted plug-ins: the kind named by a script's "#/ Type: …" line, its header as a plug-in of a
    // kind (both throw std::runtime_error when the script is not of that kind), and filing a record.
    OstrelPlugin::PluginMetaData parsePyPluginHeader(const QString& path, OstrelPlugin::Type type);
    OstrelPlugin::Type parsePyPluginType(const QString& path);
    void registerPythonPlugin(OstrelPlugin::PluginMetaData md);

public slots:
    void findPlugins();
    // Files the scripts of one kind found in a folder (first 20 lines of each *.py read as its header).
    void findPythonPlugins(const QString& hostPath, const QString& searchPath, OstrelPlugin::Type ptype);

signals:
    void pluginsChanged();
    void progress(int percent);

private:
    // The library's root object, or null; an exception while loading leaves its text in *thrown.
    static QObject* instanceOf(QPluginLoader& loader, QString* thrown);
    // One warning in the session log for a library that is not loaded, naming it and the reason.
    static void refuseLibrary(const QString& fileName, const QString& reason);
    void fileLibrary(QObject* root, OstrelPlugin::PluginMetaData md, const QString& libraryPath);
    QMap<QString, OstrelPlugin::PluginMetaData>* kindMap(OstrelPlugin::Type type);
    // The "disabled" setting of a plug-in (compiled or scripted) and the folder of a kind's scripts.
    static bool disabledInSettings(const QString& name);
    // Whether Python may run ("PythonEnabled"), read as the scan reads its settings.
    static bool pythonSwitchedOn();
    static QString scriptFolder(OstrelPlugin::Type type);
    // The root object of a library instances are made from, kept with its loader from the first
    // instance to the next scan; null, with the library refused in the log, when it gives none.
    QObject* rootOf(const OstrelPlugin::PluginMetaData& md);
    void dropRoots();

    struct Roots;
    std::unique_ptr<Roots> m_roots;

    QMap<OstrelPlugin::Type, bool> m_enabledTypes;
    QMap<QString, OstrelPlugin::PluginMetaData> m_allPlugins;
    QMap<QString, OstrelPlugin::PluginMetaData> m_importers;
    QMap<QString, OstrelPlugin::PluginMetaData> m_exporters;
    QMap<QString, OstrelPlugin::PluginMetaData> m_schemes;
    QMap<QString, OstrelPlugin::PluginMetaData> m_qaqcModules;
    QMap<QString, OstrelPlugin::PluginMetaData> m_uiPlugins;
    QString m_importerHostPath;
    QString m_drsHostPath;
    QString m_qaqcHostPath;
    QString m_uiHostPath;
    QString m_exporterHostPath;
    QMap<QString, UIPlugin*> m_uiInstances;
};

OSTREL_CORE_EXPORT PluginManager& Plugins();
