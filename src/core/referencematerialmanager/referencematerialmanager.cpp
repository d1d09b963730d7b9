/*
 * Keeps a set of reference materials in memory in step with a folder of JSON files. A load parses
 * each file into a new material, logs and drops those that fail, and replaces the whole previous
 * set, so pointers handed out earlier die with it. Folder notifications pass through a short
 * single-shot timer to updateRMs and on to the same load. A read-write lock guards the
 * replacement: while a ReadHold exists the reload steps aside, and the end of the hold starts the
 * timer again. Deletion from disk goes by the paths recorded here, not by the "File Path"
 * property.
 */
#include "referencematerialmanager/referencematerialmanager.h"

#include "helpers/namenotfound.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "system/installlayout.h"
#include "writers/outputfile.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <stdexcept>

namespace {

const QString kFolderKey = QStringLiteral("Paths/ReferenceMaterialPath");
// A dynamic QObject property of the material (not one of its own properties, so it is never written).
const char* const kFileKeyProperty = "_ostrelRMFileKey";

// True when path names a file inside folder (or one of its sub-folders), after resolving links and "..".
bool isInside(const QString& path, const QString& folder)
{
    // canonicalFilePath() is empty for a path that does not exist, so a missing file or folder
    // counts as outside.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // The added slash keeps out siblings whose names begin alike: with the root /data/RM, the file
    // /data/RM2/a.json does not match.
    return !file.isEmpty() && !root.isEmpty() && file.startsWith(root + QLatin1Char('/'));
}

} // namespace

ReferenceMaterialManager::ReferenceMaterialManager(QObject* parent) : QObject(parent)
{
    loadReferenceMaterials();
    m_watcher = new QFileSystemWatcher(this);
    const QString folder = referenceMaterialFolder();
    OvLog().debug(QStringLiteral("Loading reference materials from %1").arg(folder), QDateTime::currentDateTime());
    // A folder that does not exist cannot be watched; changeRMFolder is what sets up a new watch
    // later.
    if (QFileInfo::exists(folder))
        m_watcher->addPath(folder);
    m_reloadTimer = new QTimer(this);
    m_reloadTimer->setSingleShot(true);
    // A notification that arrives while the timer runs restarts the 50 ms, so the reload comes
    // once the folder has been quiet that long.
    m_reloadTimer->setInterval(50);
    connect(m_reloadTimer, &QTimer::timeout, this, &ReferenceMaterialManager::updateRMs);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    emit referenceMaterialsChanged();
}

ReferenceMaterialManager::~ReferenceMaterialManager()
{
    // The watcher and the timer are children of this object and go with it; the materials have to
    // be deleted here.
    destroyMaterials();
}

// Deletes at once, not through deleteLater, so no reader may still be using a material: a reload
// calls this only under the write lock. The recorded paths go too, since their keys live on the
// deleted materials.
void ReferenceMaterialManager::destroyMaterials()
{
    qDeleteAll(m_materials);
    m_materials.clear();
    m_filePaths.clear();
}

QUuid ReferenceMaterialManager::fileKey(const ReferenceMaterial* material)
{
    // QObject:: is needed because ReferenceMaterial::property hides it and looks in the material's
    // own map. A material without a recorded path gives a null key, which recordFilePath never
    // stores, so a lookup with it finds nothing.
    return material ? material->QObject::property(kFileKeyProperty).toUuid() : QUuid();
}

void ReferenceMaterialManager::recordFilePath(ReferenceMaterial* material, const QString& path)
{
    // A material that already has a key keeps it, so recording again replaces its path instead of
    // leaving a second entry.
    QUuid key = fileKey(material);
    if (key.isNull()) {
        key = QUuid::createUuid();
        material->QObject::setProperty(kFileKeyProperty, key);
    }
    m_filePaths.insert(key, path);
}

QString ReferenceMaterialManager::referenceMaterialFolder()
{
    const QString fallback = installlayout::dataFolder() + QStringLiteral("/ReferenceMaterials");
    // The fallback serves only when the setting is absent. A path stored as empty comes back
    // empty, and loadFolder refuses it.
    return QSettings().value(kFolderKey, fallback).toString();
}

// The steps depend on their order: "../x" first becomes ".._x", then the run of dots turns it into
// "__x". Different names can give the same result: "a/b" and "a:b" both become "a_b". A name of
// which nothing is left, such as ".", becomes "material".
QString ReferenceMaterialManager::safeFileName(const QString& materialName)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._ -]"));
    static const QRegularExpression dots(QStringLiteral("\\.{2,}"));
    QString name = materialName;
    name.replace(unsafe, QStringLiteral("_"));
    name = name.trimmed();
    name.replace(dots, QStringLiteral("_"));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("material") : name;
}

// Must stay a strict ordering (false for equal materials), as std::sort requires. The comparison
// is case-sensitive, and materials with equal matrix and name may end up in either order.
bool ReferenceMaterialManager::compareRefMats(ReferenceMaterial* a, ReferenceMaterial* b)
{
    const QString matrixA = a->property(QStringLiteral("Matrix")).toString();
    const QString matrixB = b->property(QStringLiteral("Matrix")).toString();
    if (matrixA == matrixB)
        return a->property(QStringLiteral("Name")).toString() < b->property(QStringLiteral("Name")).toString();
    return matrixA < matrixB;
}

// Sorts a copy: m_materials is in order only after a load, because added and imported materials
// are appended at its end.
QList<ReferenceMaterial*> ReferenceMaterialManager::referenceMaterials_sorted() const
{
    QList<ReferenceMaterial*> sorted = m_materials;
    std::sort(sorted.begin(), sorted.end(), compareRefMats);
    return sorted;
}

// A material must match every criterion by exact equality; the inner loop stops at the first
// difference. The pointers returned remain the manager's and are valid only until the next reload.
QList<ReferenceMaterial*> ReferenceMaterialManager::referenceMaterials(QVariantMap criteria) const
{
    if (criteria.isEmpty())
        return m_materials;
    QList<ReferenceMaterial*> selected;
    for (ReferenceMaterial* m : m_materials) {
        bool match = true;
        for (auto it = criteria.constBegin(); it != criteria.constEnd() && match; ++it)
            match = m->property(it.key()) == it.value();
        if (match)
            selected.append(m);
    }
    return selected;
}

ReferenceMaterial* ReferenceMaterialManager::referenceMaterial(QString name) const
{
    // Names are not forced to be unique when loading, so both none and several are possible here;
    // the different exceptions let a caller tell them apart.
    const QList<ReferenceMaterial*> found = referenceMaterials(QVariantMap{{QStringLiteral("Name"), name}});
    if (found.isEmpty())
        throw NameNotFound(
            tr("[ReferenceMaterialManager::referenceMaterial] %1 does not exist as a reference material")
                .arg(name)
                .toStdString());
    if (found.size() > 1)
        throw std::runtime_error(
            tr("[ReferenceMaterialManager::referenceMaterial] found more than one reference material named %1")
                .arg(name)
                .toStdString());
    return found.first();
}

QStringList ReferenceMaterialManager::referenceMaterialNames() const
{
    QStringList names;
    for (const ReferenceMaterial* m : m_materials)
        names.append(m->property(QStringLiteral("Name")).toString());
    return names;
}

void ReferenceMaterialManager::loadReferenceMaterials()
{
    // Readers on other threads hold the materials (ReadHold): the reload waits for them.
    if (!m_replacing.tryLockForWrite()) {
        // The flag is raised before the second attempt so that no reload is lost. Either the last
        // hold has already unlocked, and the second attempt succeeds, or it unlocks later and
        // finds the flag set. Only trying, never blocking, also matters when the holding thread is
        // the one running this reload: it would wait for itself.
        m_reloadWaiting = true;
        // A hold that ended just now may have missed the flag.
        if (!m_replacing.tryLockForWrite())
            return;
        m_reloadWaiting = false;
    }
    // Releases the lock on every way out, exceptions included. referenceMaterialsChanged is
    // emitted from loadFolder while the lock is still held, so a directly connected slot must not
    // create a ReadHold: the lock is not recursive.
    struct Unlock
    {
        QReadWriteLock& lock;
        ~Unlock() { lock.unlock(); }
    } unlock{m_replacing};
    loadFolder();
}

// Runs with m_replacing locked for writing. An empty or missing folder returns before anything is
// destroyed, so the previous materials stay; an existing folder without usable files leaves the
// list empty.
void ReferenceMaterialManager::loadFolder()
{
    const QString folder = referenceMaterialFolder();
    const QDateTime now = QDateTime::currentDateTime();
    if (folder.isEmpty()) {
        OvLog().errorWithOrigin(tr("Ref Mat folder path was empty"), QString::fromUtf8(Q_FUNC_INFO), now);
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        OvLog().errorWithOrigin(tr("The stored Reference material folder does not exist. No RM files loaded. "
                                   "Please check your RM folder path in ostrel's Preferences."),
                                QString::fromUtf8(Q_FUNC_INFO), now);
        return;
    }

    destroyMaterials();
    bool loaded = false;
    // Name filters match case-insensitively; hidden files are skipped.
    QDirIterator it(folder, {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            OvLog().debugWithOrigin(tr("Unable to load RM file %1 in Read Only mode. No data loaded.").arg(path),
                                    QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
            continue;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError) {
            OvLog().warning(tr("Problem parsing JSON for reference material file: %1\n%2\nYou may want to check "
                               "your reference material path.")
                                .arg(path, parseError.errorString()),
                            QDateTime::currentDateTime());
            continue;
        }
        auto* material = new ReferenceMaterial();
        try {
            // JSON that parses but is not an object, such as an array, arrives here as an empty
            // object; a refusal by read() costs only this one file.
            material->read(doc.object());
        } catch (const std::exception& e) {
            OvLog().warning(tr("Problem loading reference material file: %1\n%2\nYou may want to check your "
                               "reference material path.")
                                .arg(path, QString::fromUtf8(e.what())),
                            QDateTime::currentDateTime());
            delete material;
            continue;
        }
        // Has to follow read(), which replaces the properties and would drop a path set earlier.
        material->setProperty(QStringLiteral("File Path"), path);
        m_materials.append(material);
        recordFilePath(material, path);
        loaded = true;
    }
    if (!loaded)
        OvLog().errorWithOrigin(tr("No reference material files could be loaded from %1. Please check that this "
                                   "folder contains valid RM files.")
                                    .arg(folder),
                                QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
    std::sort(m_materials.begin(), m_materials.end(), compareRefMats);
    emit referenceMaterialsChanged();
}

// rmPath only moves the watch. The load takes its folder from the settings, so the new path must
// be stored there before this is called.
void ReferenceMaterialManager::changeRMFolder(QString rmPath)
{
    const QStringList watched = m_watcher->directories() + m_watcher->files();
    // Qt prints a warning when removePaths gets an empty list.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watcher->addPath(rmPath);
    const QString origin = ovOrigin(__FILE__, __LINE__, "ReferenceMaterialManager::changeRMFolder");
    OvLog().debugWithOrigin(QStringLiteral("Changed RM folder to %1").arg(rmPath), origin,
                            QDateTime::currentDateTime());
    // For the log only, and just the top level; the load itself also goes into sub-folders.
    const QStringList found = QDir(rmPath).entryList({QStringLiteral("*.json")}, QDir::Files);
    OvLog().debugWithOrigin(QStringLiteral("Found files: %1").arg(found.join(QStringLiteral(", "))), origin,
                            QDateTime::currentDateTime());
    loadReferenceMaterials();
}

ReferenceMaterialManager::ReadHold::ReadHold(ReferenceMaterialManager* manager)
    : m_manager(manager)
{
    // Waits for a reload in progress to finish; several holds can exist side by side. A null
    // manager makes the hold do nothing.
    if (m_manager)
        m_manager->m_replacing.lockForRead();
}

ReferenceMaterialManager::ReadHold::~ReadHold()
{
    if (!m_manager)
        return;
    // Unlocking must come before the flag is tested: tested first, a reload could fail and raise
    // the flag just afterwards, with nobody left to see it. If other holds remain, the restarted
    // reload fails again and raises the flag for them. The start is queued because a QTimer may
    // only be started from its own thread.
    m_manager->m_replacing.unlock();
    // The reload that waited comes now, on the manager's thread, once no hold is left.
    if (m_manager->m_reloadWaiting.exchange(false))
        QMetaObject::invokeMethod(m_manager->m_reloadTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

// While watching is off the notification is dropped; setWatching(true) makes up for it with a
// reload. The signal here follows even when the load was put off, so listeners may be told of an
// unchanged list.
void ReferenceMaterialManager::updateRMs()
{
    if (!m_watching)
        return;
    OvLog().debugWithOrigin(QStringLiteral("Updating RMs..."),
                            ovOrigin(__FILE__, __LINE__, "ReferenceMaterialManager::updateRMs"),
                            QDateTime::currentDateTime());
    loadReferenceMaterials();
    emit referenceMaterialsChanged();
}

// The manager takes ownership. No file path is recorded, so nothing on disk can be deleted through
// this material, and the next successful reload discards it unless the folder holds it as a file.
void ReferenceMaterialManager::addReferenceMaterial(ReferenceMaterial* material)
{
    m_materials.append(material);
    emit referenceMaterialsChanged();
}

// Throws, with nothing changed, when the name is missing or ambiguous. Only memory is affected: a
// file still in the folder brings the material back at the next reload.
void ReferenceMaterialManager::removeReferenceMaterial(const QString& name)
{
    ReferenceMaterial* material = referenceMaterial(name);
    m_materials.removeAll(material);
    // The key is read from the material itself, so this must happen while it still exists;
    // deleteLater keeps it alive until control returns to the event loop.
    m_filePaths.remove(fileKey(material));
    material->deleteLater();
}

void ReferenceMaterialManager::removeReferenceMaterialFromDisk(ReferenceMaterial* material)
{
    // A pointer kept past a reload names a material that is gone: it is not even read.
    if (!material || !m_materials.contains(material)) {
        OvLog().warningWithOrigin(tr("The reference material to delete is not one of the loaded reference "
                                     "materials (it may have been replaced by a reload); no file was deleted."),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
        return;
    }
    // Only a file this manager read or wrote itself, and only inside the reference-material folder:
    // a material's "File Path" property may come from anywhere (a loaded session, a script).
    const QString path = m_filePaths.value(fileKey(material));
    if (path.isEmpty()) {
        OvLog().warningWithOrigin(tr("The reference material %1 was not loaded from the reference material "
                                     "folder; no file was deleted.")
                                      .arg(material->name()),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
    } else if (!isInside(path, referenceMaterialFolder())) {
        OvLog().warningWithOrigin(tr("The file %1 lies outside the reference material folder and was not deleted.")
                                      .arg(path),
                                  QString::fromUtf8(Q_FUNC_INFO), QDateTime::currentDateTime());
    } else {
        QFile::remove(path);
    }
    // Reloads even when no file was deleted. The caller's pointer must not be used afterwards, as
    // the reload deletes the material.
    loadReferenceMaterials();
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::importReferenceMaterial(const QString& fileName, const QString& saveFileName)
{
    auto* material = new ReferenceMaterial(fileName);
    m_materials.append(material);
    // Without a file name of the caller's, the file is named after the material, made safe: a name
    // such as "../x" must not lead the file out of its folder.
    QString target = saveFileName;
    // A target that names a file is used unchanged; only an empty one or a folder gets a generated
    // name.
    if (target.isEmpty() || QFileInfo(target).isDir()) {
        const QString folder = target.isEmpty() ? referenceMaterialFolder() : target;
        target = QDir(folder).filePath(safeFileName(material->name()) + QStringLiteral(".json"));
    }
    SafeSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning() << "Couldn't open save file.";
        return;
    }
    QJsonObject json;
    material->write(json);
    // Qt writes object members in ascending key order, indented by four spaces.
    out.write(QJsonDocument(json).toJson(QJsonDocument::Indented));
    if (!out.commit()) {
        qWarning() << "Couldn't write save file.";
        return;
    }
    // Recorded only after a successful commit, so a path never stands for a file that was not
    // written. A target outside the reference-material folder is recorded too, but removal from
    // disk refuses it.
    recordFilePath(material, target);
    emit referenceMaterialsChanged();
}

void ReferenceMaterialManager::setWatching(bool watching)
{
    // Set before the call, because updateRMs returns at once while the flag is false.
    m_watching = watching;
    if (watching)
        updateRMs();
}
