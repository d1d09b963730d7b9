#pragma once

#include "ostrelcore_global.h"
#include "plugins/pluginmetadata.h"

#include <QHash>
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

namespace OstrelPlugin {
class LibraryScanCache;
struct LibraryScanRecord;
}

// The process-wide registry of plug-ins: finds the plug-in libraries, files their descriptions by
// kind, and makes instances by name. Every instance it hands out belongs to the caller, except the
// live UI plug-in instances, which it keeps itself. Used from the user-interface thread only (the
// libraries' root objects it keeps between instances, and the live UI plug-in instances, may also be
// asked for from other threads).
//
// A library is loaded when a plug-in of it is first made: the listings (names, kinds, descriptions,
// the import file pattern) come from what earlier scans learnt of each library (LibraryScanCache), and
// the live UI plug-in instances are made when they are first asked for, all of them or one by name.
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

    // The pattern text of the import file dialog ("*.csv *.txt"). A compiled importer's endings are
    // those a scan learnt from an instance of it; a scripted importer is asked.
    QString getListOfImportFileTypes();
    // The pattern text made from importers' endings texts (".csv", or several joined by ";") in the
    // order given: "*" and each ending once, blank-separated; ".pxp" and empty texts give nothing.
    static QString importPattern(const QStringList& texts);

    // Replaces the live UI plug-in instances by fresh ones, one per enabled UI plug-in: the old ones
    // are deleted later, the new ones made when they are first asked for.
    void initializeUIPlugins();
    // The live UI plug-in instances, every one not yet made made now.
    QMap<QString, UIPlugin*> uiPluginInstances();
    // The live instance of one UI plug-in, made now if it is not yet; null when there is no enabled
    // UI plug-in of that name or it makes no instance.
    UIPlugin* uiPluginInstance(const QString& name);
    // The UI plug-in instances made so far, none made for it: the plug-ins that can hold a state of
    // this process (one never made holds none to save).
    QMap<QString, UIPlugin*> madeUIPluginInstances();

    // The plug-in libraries loaded to make instances since the last scan, by path (a diagnosis of
    // what a run used).
    QStringList loadedLibraries() const;

    // The folder the scan reads: "plugins" beside the executable (above a "tests", "debug" or
    // "release" folder).
    static QString pluginFolder();

    // The libraries the last scan probed in a child process: those no earlier scan had seen as their
    // files are now (what scans learn is kept in the user's cache folder, LibraryScanCache).
    QStringList probedInLastScan() const;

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
    // Files a library's description, its validity decided.
    void fileLibrary(OstrelPlugin::PluginMetaData md, const QString& libraryPath);
    // Does for a library what loading it did at an earlier scan, without loading it.
    void fileKnownLibrary(const OstrelPlugin::LibraryScanRecord& record, const QString& fileName, const QString& path);
    static QString notAPluginText();
    QMap<QString, OstrelPlugin::PluginMetaData>* kindMap(OstrelPlugin::Type type);
    // The "disabled" setting of a plug-in (compiled or scripted) and the folder of a kind's scripts.
    static bool disabledInSettings(const QString& name);
    // Whether Python may run ("PythonEnabled"), read as the scan reads its settings.
    static bool pythonSwitchedOn();
    // Why a Python importer's script does not compile (empty when it does), from the scan's records
    // when they know the file, else compiled now (and kept).
    QString compileProblemOf(const QString& scriptPath);
    static QString scriptFolder(OstrelPlugin::Type type);
    // The root object of a library instances are made from, kept with its loader from the first
    // instance to the next scan; null, with the library refused in the log, when it gives none.
    QObject* rootOf(const OstrelPlugin::PluginMetaData& md);
    void dropRoots();
    // The file endings an importer library's instance accepts, learnt while it is loaded for the scan
    // (left unknown when its factory makes no importer); the record keeps them for later scans.
    static void learnExtensions(QObject* root, OstrelPlugin::LibraryScanRecord& record);
    // Makes and keeps the live instance of a UI plug-in (the caller holds the instances' lock).
    UIPlugin* makeUIInstance(const QString& name);

    struct Roots;
    std::unique_ptr<Roots> m_roots;
    struct UIInstances;
    std::unique_ptr<UIInstances> m_ui;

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
    QStringList m_probedInLastScan;
    // The file endings of the compiled importers, by library path, as the scan knows them.
    QHash<QString, QString> m_importerExtensions;
    // What earlier scans learnt, while a scan runs (the Python importers' compile checks are kept there).
    OstrelPlugin::LibraryScanCache* m_scanCache = nullptr;
};

OSTREL_CORE_EXPORT PluginManager& Plugins();
