#include "plugins/pluginmanager.h"

#include "datareductionscheme/datareductionscheme.h"
#include "helpers/namenotfound.h"
#include "exporter/abstractexporter.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/libraryprobe.h"
#include "plugins/libraryscancache.h"
#include "plugins/plugininterface.h"
#include "plugins/scansettings.h"
#include "plugins/uiplugin.h"
#include "qaqc/qaqcmodule.h"
#include "system/installlayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaEnum>
#include <QHash>
#include <QPluginLoader>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

using OstrelPlugin::LibraryScanCache;
using OstrelPlugin::LibraryScanRecord;
using OstrelPlugin::PluginMetaData;
using OstrelPlugin::Type;

namespace {

const QString kPythonImporter = QStringLiteral("PythonImporter");
const QString kPythonExporter = QStringLiteral("PythonExporter");
const QString kPythonDRS = QStringLiteral("PythonDRS");
const QString kPythonQAQC = QStringLiteral("PythonQAQC");
const QString kPythonUI = QStringLiteral("PythonUI");

// The kind a library is taken for by the start of its file name; it only decides whether the
// library is loaded, not where its description is filed.
Type kindOfFileName(const QString& fileName)
{
    if (fileName.startsWith(QLatin1String("importer"), Qt::CaseInsensitive)) return OstrelPlugin::Importer;
    if (fileName.startsWith(QLatin1String("drs"), Qt::CaseInsensitive)) return OstrelPlugin::DRS;
    if (fileName.startsWith(QLatin1String("qaqc"), Qt::CaseInsensitive)) return OstrelPlugin::QAQC;
    if (fileName.startsWith(QLatin1String("exporter"), Qt::CaseInsensitive)) return OstrelPlugin::Exporter;
    return OstrelPlugin::UI;
}

// The core class a plug-in of each kind derives from, by class name.
const char* baseClassName(Type type)
{
    switch (type) {
    case OstrelPlugin::Importer:
        return "AbstractImporter";
    case OstrelPlugin::Exporter:
        return "AbstractExporter";
    case OstrelPlugin::DRS:
        return "DataReductionScheme";
    case OstrelPlugin::QAQC:
        return "QAQCModule";
    case OstrelPlugin::UI:
        return "UIPlugin";
    }
    return nullptr;
}

OstrelPlugin::PluginInterface* pluginInterface(QObject* root)
{
    return root ? qobject_cast<OstrelPlugin::PluginInterface*>(root) : nullptr;
}

template <class T> T* typedInstance(QObject* object)
{
    if (!object) return nullptr;
    if (T* typed = qobject_cast<T*>(object)) return typed;
    delete object;
    return nullptr;
}

// The libraries of a folder a scan loads, in the order it loads them, for the kinds it is given.
QFileInfoList libraryFiles(const QString& folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.dylib"), QStringLiteral("*.dll"), QStringLiteral("*.so")},
                                      QDir::Files);
}

template <class Enabled> QStringList librariesToLoad(const QFileInfoList& files, Enabled enabled)
{
    QStringList toLoad;
    for (const QFileInfo& file : files)
        if (enabled(kindOfFileName(file.fileName()))) toLoad.append(file.absoluteFilePath());
    return toLoad;
}

} // namespace

bool OstrelPlugin::startEarlyScanProbe(const QStringList* kindNames)
{
    if (!processHasOneThread())
        return false;
    QSet<Type> kinds;
    const QMetaEnum types = QMetaEnum::fromType<Type>();
    for (int i = 0; i < types.keyCount(); ++i)
        if (!kindNames || kindNames->contains(QString::fromLatin1(types.key(i)), Qt::CaseInsensitive))
            kinds.insert(Type(types.value(i)));
    const QStringList toLoad = librariesToLoad(libraryFiles(installlayout::pluginFolder()),
                                               [&](Type type) { return kinds.contains(type); });
    // Only the libraries neither an earlier scan nor the build knows (the scan asks for the same list).
    LibraryScanCache cache;
    cache.load();
    LibraryScanCache shipped(LibraryScanCache::shippedPath(), LibraryScanCache::Placement::BesideFile);
    shipped.load();
    const QStringList toProbe = OstrelPlugin::librariesToProbe(toLoad, cache, &shipped);
    if (toProbe.isEmpty())
        return false;
    return startEarlyProbe(toProbe);
}

PluginManager& Plugins()
{
    static PluginManager manager;
    return manager;
}

// The live UI plug-in instances' state besides their map: whether they are due (replaced by the last
// scan or reinitialisation and not yet all made) and which names were tried since, so that one that
// makes no instance is not tried at every request. The lock guards these and the map.
struct PluginManager::UIInstances
{
    std::recursive_mutex mutex;
    bool due = false;
    QSet<QString> tried;
};

// A library's loader and root object, kept while instances are made from it.
struct PluginManager::Roots
{
    struct Kept
    {
        std::unique_ptr<QPluginLoader> loader;
        QPointer<QObject> root;
    };
    std::mutex mutex;
    QHash<QString, std::shared_ptr<Kept>> byPath;
    // The libraries the last scan knew to load cleanly (probed with every symbol resolved), as their
    // files were then: instances are made from them without resolving every symbol at once.
    QHash<QString, LibraryScanRecord> clean;
};

PluginManager::PluginManager(QObject* parent)
    : QObject(parent)
    , m_roots(std::make_unique<Roots>())
    , m_ui(std::make_unique<UIInstances>())
{
    qRegisterMetaType<OstrelPlugin::PluginMetaData>("OstrelPlugin::PluginMetaData");
    const QMetaEnum types = QMetaEnum::fromType<Type>();
    for (int i = 0; i < types.keyCount(); ++i)
        m_enabledTypes.insert(Type(types.value(i)), true);
}

PluginManager::~PluginManager()
{
    // At the program's end the plug-ins' objects are not run any more: their code may need what is gone.
    if (QCoreApplication::instance())
        dropRoots();
    else
        for (const std::shared_ptr<Roots::Kept>& kept : qAsConst(m_roots->byPath))
            (void)kept->loader.release();
}

void PluginManager::enablePluginTypes(const QStringList& typeNames)
{
    const QMetaEnum types = QMetaEnum::fromType<Type>();
    for (int i = 0; i < types.keyCount(); ++i) {
        const Type type = Type(types.value(i));
        const QString key = QString::fromLatin1(types.key(i));
        m_enabledTypes[type] = false;
        if (typeNames.contains(key, Qt::CaseInsensitive)) {
            m_enabledTypes[type] = true;
            qCDebug(lcPlugins) << "Enabled plugin type" << key;
        } else {
            qCDebug(lcPlugins) << "Disabled plugin type" << key;
        }
    }
}

QString PluginManager::pluginFolder()
{
    return installlayout::pluginFolder();
}

void PluginManager::findPlugins()
{
    dropRoots();
    {
        std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
        qDeleteAll(m_uiInstances);
        m_uiInstances.clear();
        m_ui->due = false;
    }
    m_importerExtensions.clear();

    const QString folder = pluginFolder();
    qCDebug(lcPlugins) << "Looking for plugins in:" << folder;
    OvLog().debug(QStringLiteral("Looking for plugins in: ") + folder, QDateTime::currentDateTime());

    const QFileInfoList files = libraryFiles(folder);
    const int n = files.size();
    const QStringList toLoad =
        librariesToLoad(files, [this](Type type) { return m_enabledTypes.value(type, false); });

    // What earlier scans learnt of the libraries whose files have not changed since, or what the build
    // learnt of the plug-ins it ships: a start neither probes nor loads them.
    LibraryScanCache cache;
    cache.load();
    LibraryScanCache shipped(LibraryScanCache::shippedPath(), LibraryScanCache::Placement::BesideFile);
    shipped.load();
    QHash<QString, LibraryScanRecord> known;
    for (const QString& path : toLoad) {
        std::optional<LibraryScanRecord> record = cache.find(path);
        if (!record) record = shipped.find(path);
        if (record) known.insert(path, std::move(*record));
    }
    const QSet<QString> knownBefore(known.keyBegin(), known.keyEnd());
    m_probedInLastScan = OstrelPlugin::librariesToProbe(toLoad, cache, &shipped);

    // An exception thrown while a library loads (a static initialiser) cannot be caught: it ends the
    // program; a symbol that no library defines ends it when it is first called. Such libraries are
    // found by loading the new libraries in a child process first, with every symbol resolved. The
    // probe started early in the program's start is used when it probed exactly these.
    if (m_probedInLastScan.isEmpty()) {
        OstrelPlugin::dropEarlyProbe();
        qCDebug(lcPlugins) << "Every library is known from an earlier scan";
    } else {
        std::optional<OstrelPlugin::LibraryProbe> early = OstrelPlugin::takeEarlyProbe(m_probedInLastScan);
        qCDebug(lcPlugins) << (early ? "The libraries were probed during the start" : "Probing the libraries")
                           << m_probedInLastScan.size();
        const OstrelPlugin::LibraryProbe probe =
            early ? std::move(*early) : OstrelPlugin::probeLibraryLoads(m_probedInLastScan);
        for (const QString& path : qAsConst(m_probedInLastScan)) {
            LibraryScanRecord record;
            if (probe.refused.contains(path)) {
                record.verdict = LibraryScanRecord::Verdict::Refused;
                record.reason = probe.refused.value(path);
                record.notLoadable = probe.notLoadable.contains(path);
                // A library that only took too long may load at the next start.
                if (!probe.timedOut.contains(path)) cache.remember(path, record);
            } else if (probe.loadedCleanly.contains(path)) {
                cache.remember(path, record);
            } else {
                continue; // the probe could not tell: loaded below with every symbol resolved
            }
            known.insert(path, record);
        }
    }

    QHash<QString, LibraryScanRecord> clean;
    QSettings scanSettings;
    OstrelPlugin::t_scanSettings = &scanSettings;
    m_scanCache = &cache;
    struct EndOfScan
    {
        PluginManager* manager;
        ~EndOfScan()
        {
            OstrelPlugin::t_scanSettings = nullptr;
            manager->m_scanCache = nullptr;
        }
    } endOfScan{this};
    for (int i = 0; i < n; ++i) {
        emit progress(int(double(i + 1) * 100.0 / double(n)));
        const QFileInfo& file = files.at(i);
        const QString fileName = file.fileName();
        if (!m_enabledTypes.value(kindOfFileName(fileName), false)) continue;
        const QString path = file.absoluteFilePath();
        const auto found = known.find(path);
        LibraryScanRecord* record = found == known.end() ? nullptr : &found.value();

        if (knownBefore.contains(path))
            qCDebug(lcPlugins) << "Known from an earlier scan:" << fileName;
        else
            qCDebug(lcPlugins) << "Trying to load:" << fileName;
        if (record && record->verdict == LibraryScanRecord::Verdict::Refused) {
            if (record->notLoadable)
                qCDebug(lcPlugins) << "Could not load the following plugin at QPluginLoader instance call: "
                                   << fileName << record->reason;
            refuseLibrary(fileName, record->reason);
            continue;
        }
        if (record) clean.insert(path, *record);
        if (record && record->outcome != LibraryScanRecord::Outcome::Unknown) {
            fileKnownLibrary(*record, fileName, path);
            continue;
        }

        QPluginLoader loader(path);
        // A library the child loaded with every symbol resolved is loaded lazily here (a third of
        // the time of a scan). One the child could not tell about has every symbol resolved at load
        // time: a library that needs one that is not there is refused here, instead of ending the
        // program when the symbol is first called. (The loader's own hint stays: libraries are never
        // really unloaded, the texts of their records live in them.)
        if (!record)
            loader.setLoadHints(loader.loadHints() | QLibrary::ResolveAllSymbolsHint);
        QString thrown;
        QObject* root = instanceOf(loader, &thrown);
        LibraryScanRecord learnt;
        if (record) learnt = *record;
        bool keep = record != nullptr;
        if (!root) {
            qCDebug(lcPlugins) << "Could not load the following plugin at QPluginLoader instance call: "
                               << fileName << loader.errorString();
            learnt.outcome = LibraryScanRecord::Outcome::NotLoaded;
            learnt.reason = thrown.isEmpty() ? loader.errorString() : thrown;
            refuseLibrary(fileName, learnt.reason);
        } else if (OstrelPlugin::PluginInterface* plugin = pluginInterface(root)) {
            try {
                PluginMetaData md = plugin->metaData();
                const char* base = baseClassName(md.type);
                if (base && root->inherits(base)) md.valid = true;
                learnt.outcome = LibraryScanRecord::Outcome::Plugin;
                learnt.metaData = md;
                if (md.type == OstrelPlugin::Importer && md.name != kPythonImporter)
                    learnExtensions(root, learnt);
                fileLibrary(md, path);
                if (learnt.extensionsKnown) m_importerExtensions.insert(path, learnt.extensions);
            } catch (const std::exception& e) {
                keep = false;
                refuseLibrary(fileName, QString::fromUtf8(e.what()));
            } catch (...) {
                keep = false;
                refuseLibrary(fileName, tr("unknown error"));
            }
        } else {
            qCDebug(lcPlugins) << "Could not load the following plugin at PluginInterface cast: " << fileName;
            learnt.outcome = LibraryScanRecord::Outcome::NotAPlugin;
            refuseLibrary(fileName, notAPluginText());
        }
        if (keep) cache.remember(path, learnt);
        // Only a library that was loaded can be unloaded.
        if (loader.isLoaded() && !loader.unload())
            qCDebug(lcPlugins) << fileName
                               << " was loaded, but could not be unloaded. This may be an issue with "
                               << fileName;
    }
    {
        std::lock_guard<std::mutex> lock(m_roots->mutex);
        m_roots->clean = std::move(clean);
    }
    cache.forgetMissingFiles();
    if (!cache.save())
        qCDebug(lcPlugins) << "Could not keep what the scan learnt in" << LibraryScanCache::defaultPath();

    initializeUIPlugins();
    emit pluginsChanged();
}

void PluginManager::fileKnownLibrary(const LibraryScanRecord& record, const QString& fileName, const QString& path)
{
    switch (record.outcome) {
    case LibraryScanRecord::Outcome::Plugin:
        try {
            fileLibrary(record.metaData, path);
            if (record.extensionsKnown) m_importerExtensions.insert(path, record.extensions);
        } catch (const std::exception& e) {
            refuseLibrary(fileName, QString::fromUtf8(e.what()));
        }
        break;
    case LibraryScanRecord::Outcome::NotLoaded:
        qCDebug(lcPlugins) << "Could not load the following plugin at QPluginLoader instance call: " << fileName
                           << record.reason;
        refuseLibrary(fileName, record.reason);
        break;
    case LibraryScanRecord::Outcome::NotAPlugin:
        qCDebug(lcPlugins) << "Could not load the following plugin at PluginInterface cast: " << fileName;
        refuseLibrary(fileName, notAPluginText());
        break;
    case LibraryScanRecord::Outcome::Unknown:
        break;
    }
}

QString PluginManager::notAPluginText()
{
    return tr("it is not a plug-in of this program");
}

QStringList PluginManager::probedInLastScan() const
{
    return m_probedInLastScan;
}

void PluginManager::learnExtensions(QObject* root, LibraryScanRecord& record)
{
    // As the import pattern asked each importer before: an instance from the factory, which is
    // asked and deleted. A factory that throws or makes no importer leaves them unknown, and the
    // pattern makes an instance then, as it always did (and logs what fails).
    record.extensionsKnown = false;
    record.extensions.clear();
    OstrelPlugin::PluginInterface* plugin = pluginInterface(root);
    if (!plugin) return;
    try {
        std::unique_ptr<QObject> instance(plugin->create());
        if (auto* importer = qobject_cast<AbstractImporter*>(instance.get())) {
            record.extensions = importer->acceptedFileExtensions();
            record.extensionsKnown = true;
        }
    } catch (...) {
        record.extensionsKnown = false;
        record.extensions.clear();
    }
}

QObject* PluginManager::instanceOf(QPluginLoader& loader, QString* thrown)
{
    // A library whose root object (or a static initialiser) throws is refused like one that does not
    // load; the exception must not end the scan.
    try {
        return loader.instance();
    } catch (const std::exception& e) {
        *thrown = tr("it threw while loading: %1").arg(QString::fromUtf8(e.what()));
    } catch (...) {
        *thrown = tr("it threw while loading");
    }
    return nullptr;
}

void PluginManager::refuseLibrary(const QString& fileName, const QString& reason)
{
    OvLog().warningWithOrigin(tr("The plug-in library %1 was not loaded: %2").arg(fileName, reason),
                              QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
}

QMap<QString, PluginMetaData>* PluginManager::kindMap(Type type)
{
    switch (type) {
    case OstrelPlugin::Importer:
        return &m_importers;
    case OstrelPlugin::Exporter:
        return &m_exporters;
    case OstrelPlugin::DRS:
        return &m_schemes;
    case OstrelPlugin::QAQC:
        return &m_qaqcModules;
    case OstrelPlugin::UI:
        return &m_uiPlugins;
    }
    return nullptr;
}

void PluginManager::fileLibrary(PluginMetaData md, const QString& libraryPath)
{
    md.libraryPath = libraryPath;
    md.disabled = disabledInSettings(md.name);

    QMap<QString, PluginMetaData>* map = kindMap(md.type);
    // A plug-in switched off since the last scan leaves its kind's map now.
    if (map && md.disabled) map->remove(md.name);
    switch (md.type) {
    case OstrelPlugin::Importer:
    case OstrelPlugin::Exporter:
    case OstrelPlugin::DRS: {
        const QString& host = md.type == OstrelPlugin::Importer   ? kPythonImporter
                              : md.type == OstrelPlugin::Exporter ? kPythonExporter
                                                                  : kPythonDRS;
        if (md.name == host) {
            // A host runs the scripts of its kind whether or not it is itself switched off.
            findPythonPlugins(libraryPath, scriptFolder(md.type), md.type);
            QString& hostPath = md.type == OstrelPlugin::Importer   ? m_importerHostPath
                                : md.type == OstrelPlugin::Exporter ? m_exporterHostPath
                                                                    : m_drsHostPath;
            hostPath = libraryPath;
            if (md.disabled)
                map->remove(md.name);
        } else if (!md.disabled) {
            map->insert(md.name, md);
        }
        break;
    }
    case OstrelPlugin::QAQC:
    case OstrelPlugin::UI: {
        if (md.disabled) break;
        const QString& host = md.type == OstrelPlugin::QAQC ? kPythonQAQC : kPythonUI;
        if (md.name == host) {
            findPythonPlugins(libraryPath, scriptFolder(md.type), md.type);
            (md.type == OstrelPlugin::QAQC ? m_qaqcHostPath : m_uiHostPath) = libraryPath;
        } else
            map->insert(md.name, md);
        break;
    }
    }

    if (md.name != kPythonDRS && md.name != kPythonQAQC && md.name != kPythonUI && md.name != kPythonImporter)
        m_allPlugins.insert(md.name, md);
}

PluginMetaData PluginManager::metaData(const QString& name) const
{
    return m_allPlugins.value(name);
}

QStringList PluginManager::names() const
{
    QStringList result;
    for (const PluginMetaData& md : m_allPlugins)
        result.append(md.name);
    return result;
}

void PluginManager::setEnabled(const QString& name, bool enabled)
{
    auto it = m_allPlugins.find(name);
    if (it != m_allPlugins.end()) it->disabled = !enabled;
    QSettings().setValue(QStringLiteral("Plugins/%1/disabled").arg(name), !enabled);
    emit pluginsChanged();
}

QObject* PluginManager::createInstance(const QString& name)
{
    const PluginMetaData* found = nullptr;
    for (const PluginMetaData& md : m_allPlugins)
        if (md.name == name) found = &md;
    if (!found)
        throw NameNotFound(
            QStringLiteral("Couldn't find a plugin by name: %1").arg(name).toStdString());
    const PluginMetaData md = *found;
    qCDebug(lcPlugins) << "Making an instance of" << name;

    QObject* root = rootOf(md);
    OstrelPlugin::PluginInterface* plugin = pluginInterface(root);
    if (!plugin)
        return nullptr;

    QString thrown;
    // A factory that throws makes no instance; the caller gets null, as for any other failure.
    QObject* instance = nullptr;
    try {
        instance = plugin->create();
    } catch (const std::exception& e) {
        thrown = QString::fromUtf8(e.what());
    } catch (...) {
        thrown = tr("unknown error");
    }
    if (!instance && !thrown.isEmpty()) {
        OvLog().warningWithOrigin(tr("The plug-in %1 (%2) could not make an instance: %3")
                                      .arg(name, QFileInfo(md.libraryPath).fileName(), thrown),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        return nullptr;
    }
    if (instance && !md.scriptPath.isEmpty()) {
        instance->setProperty("pythonPath", md.scriptPath);
        instance->setProperty("DRSName", name);
        instance->setProperty("task_title", name);
        if (OstrelPlugin::PluginInterface* instancePlugin = pluginInterface(instance))
            instancePlugin->setMetaData(md);
    }
    // The library stays loaded: the instance's code lives in it.
    return instance;
}

QObject* PluginManager::rootOf(const PluginMetaData& md)
{
    {
        std::lock_guard<std::mutex> lock(m_roots->mutex);
        const std::shared_ptr<Roots::Kept> kept = m_roots->byPath.value(md.libraryPath);
        // A root object deleted by someone else (the library unloaded) is made anew below.
        if (kept && kept->root)
            return kept->root.data();
    }

    bool cleanAsProbed = false;
    {
        std::lock_guard<std::mutex> lock(m_roots->mutex);
        const auto clean = m_roots->clean.constFind(md.libraryPath);
        cleanAsProbed = clean != m_roots->clean.constEnd() && LibraryScanCache::describesFile(clean.value(), md.libraryPath);
    }
    qCDebug(lcPlugins) << "Loading the library" << QFileInfo(md.libraryPath).fileName() << "for" << md.name;
    auto made = std::make_shared<Roots::Kept>();
    made->loader = std::make_unique<QPluginLoader>(md.libraryPath);
    QPluginLoader& loader = *made->loader;
    // A library the probe loaded cleanly, unchanged since, binds its symbols as they are first called;
    // any other one has every symbol resolved now, so that a missing one refuses it here.
    if (!cleanAsProbed)
        loader.setLoadHints(loader.loadHints() | QLibrary::ResolveAllSymbolsHint);
    QString thrown;
    QObject* root = instanceOf(loader, &thrown);
    if (!pluginInterface(root)) {
        refuseLibrary(QFileInfo(md.libraryPath).fileName(), thrown.isEmpty() ? loader.errorString() : thrown);
        if (!loader.isLoaded())
            qCDebug(lcPlugins) << "Couldn't make instance of" << md.name;
        else if (loader.unload())
            qCDebug(lcPlugins) << "Couldn't make instance of" << md.name
                               << "and unloaded the plugin successfully";
        else
            qCDebug(lcPlugins) << "Couldn't make instance of" << md.name << "but couldn't unload the plugin?";
        return nullptr;
    }
    made->root = root;
    // Whatever this replaces (a kept loader whose root is gone) ends outside the lock.
    std::shared_ptr<Roots::Kept> replaced;
    {
        std::lock_guard<std::mutex> lock(m_roots->mutex);
        std::shared_ptr<Roots::Kept>& slot = m_roots->byPath[md.libraryPath];
        // Another thread may have kept the same root meanwhile (a library has one root object).
        if (slot && slot->root == root)
            replaced = std::move(made);
        else
            replaced = std::exchange(slot, std::move(made));
    }
    return root;
}

QStringList PluginManager::loadedLibraries() const
{
    std::lock_guard<std::mutex> lock(m_roots->mutex);
    QStringList paths;
    for (auto it = m_roots->byPath.constBegin(); it != m_roots->byPath.constEnd(); ++it)
        if (it.value() && it.value()->root) paths << it.key();
    std::sort(paths.begin(), paths.end());
    return paths;
}

void PluginManager::dropRoots()
{
    QHash<QString, std::shared_ptr<Roots::Kept>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_roots->mutex);
        dropped.swap(m_roots->byPath);
    }
    // The libraries stay loaded (the instances' code lives in them); only their roots go.
    for (const std::shared_ptr<Roots::Kept>& kept : qAsConst(dropped)) {
        if (!kept->root)
            continue;
        if (kept->root->thread() == QThread::currentThread())
            delete kept->root.data();
        else
            kept->root->deleteLater();
    }
}

AbstractImporter* PluginManager::createImporter(const QString& name)
{
    return typedInstance<AbstractImporter>(createInstance(name));
}

AbstractExporter* PluginManager::createExporter(const QString& name)
{
    return typedInstance<AbstractExporter>(createInstance(name));
}

DataReductionScheme* PluginManager::createDRS(const QString& name)
{
    DataReductionScheme* scheme = typedInstance<DataReductionScheme>(createInstance(name));
    if (scheme && !scheme->property("pythonPath").toString().isEmpty())
        scheme->setDRSName(scheme->property("DRSName").toString());
    return scheme;
}

QAQCModule* PluginManager::createQAQCModule(const QString& name)
{
    return typedInstance<QAQCModule>(createInstance(name));
}

AbstractImporter* PluginManager::sessionImporter()
{
    return createImporter(QStringLiteral("HDFSessionImporter"));
}

AbstractExporter* PluginManager::sessionExporter()
{
    return createExporter(QStringLiteral("HDFSessionExporter"));
}

UIPlugin* PluginManager::createUIPlugin(const QString& name)
{
    UIPlugin* plugin = typedInstance<UIPlugin>(createInstance(name));
    if (!plugin) return nullptr;
    // A live instance belongs to the manager's thread, wherever it was first asked for.
    if (plugin->thread() != thread())
        plugin->moveToThread(thread());
    std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
    m_uiInstances.insert(name, plugin);
    plugin->setProperty("metadata", QVariant::fromValue(m_uiPlugins.value(name)));
    return plugin;
}

void PluginManager::initializeUIPlugins()
{
    qCDebug(lcPlugins) << Q_FUNC_INFO;
    std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
    for (UIPlugin* plugin : qAsConst(m_uiInstances))
        plugin->deleteLater();
    m_uiInstances.clear();
    // The fresh instances are made when they are first asked for: a run that uses no UI plug-in
    // loads none of their libraries.
    m_ui->due = true;
    m_ui->tried.clear();
}

UIPlugin* PluginManager::makeUIInstance(const QString& name)
{
    m_ui->tried.insert(name);
    try {
        return createUIPlugin(name);
    } catch (const std::exception& e) {
        qCDebug(lcPlugins) << "Could not create the UI plugin" << name << ":" << e.what();
    }
    return nullptr;
}

QMap<QString, UIPlugin*> PluginManager::uiPluginInstances()
{
    std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
    if (m_ui->due) {
        m_ui->due = false;
        for (const PluginMetaData& md : qAsConst(m_uiPlugins))
            if (!m_uiInstances.contains(md.name) && !m_ui->tried.contains(md.name))
                makeUIInstance(md.name);
    }
    return m_uiInstances;
}

QMap<QString, UIPlugin*> PluginManager::madeUIPluginInstances()
{
    std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
    return m_uiInstances;
}

UIPlugin* PluginManager::uiPluginInstance(const QString& name)
{
    std::lock_guard<std::recursive_mutex> lock(m_ui->mutex);
    if (UIPlugin* live = m_uiInstances.value(name))
        return live;
    if (m_ui->due && m_uiPlugins.contains(name) && !m_ui->tried.contains(name))
        return makeUIInstance(name);
    return nullptr;
}

QString PluginManager::getListOfImportFileTypes()
{
    QStringList collected;
    for (const PluginMetaData& md : qAsConst(m_importers)) {
        // A compiled importer's endings are known from its library's scan: it is not loaded for them.
        const auto known = md.scriptPath.isEmpty() ? m_importerExtensions.constFind(md.libraryPath)
                                                   : m_importerExtensions.constEnd();
        if (known != m_importerExtensions.constEnd()) {
            if (!collected.contains(known.value())) collected.append(known.value());
            continue;
        }
        AbstractImporter* importer = nullptr;
        try {
            importer = createImporter(md.name);
        } catch (const std::exception& e) {
            qCDebug(lcPlugins) << "Could not ask" << md.name << "for its file types:" << e.what();
        }
        if (!importer) continue;
        const QString extensions = importer->acceptedFileExtensions();
        if (!collected.contains(extensions)) collected.append(extensions);
        delete importer;
    }

    const QSet<QString> unique(collected.cbegin(), collected.cend());
    return importPattern(QStringList(unique.cbegin(), unique.cend()));
}

QString PluginManager::importPattern(const QStringList& texts)
{
    QString result;
    // The patterns a text of several endings has added: a part is left out when it is one of them, not
    // when it is part of one (".xl" is no part of "*.xlsx", whichever text comes first).
    QStringList added;
    for (const QString& extensions : texts) {
        if (extensions.isEmpty() || extensions == QLatin1String(".pxp")) continue;
        if (!extensions.contains(QLatin1Char(';'))) {
            result += QLatin1Char('*') + extensions + QLatin1Char(' ');
            added << QLatin1Char('*') + extensions;
            continue;
        }
        for (const QString& part : extensions.split(QLatin1Char(';'))) {
            const QString pattern = QLatin1Char('*') + part;
            if (added.contains(pattern)) continue;
            result += pattern + QLatin1Char(' ');
            added << pattern;
        }
    }
    return result.trimmed();
}

#include "moc_pluginmanager.cpp"
