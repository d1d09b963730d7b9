#pragma once

#include "ostrelcore_global.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <atomic>

class QFileSystemWatcher;
class QTimer;
class ReferenceMaterial;

// The reference materials the user keeps as JSON files in the reference-material folder
// ("Paths/ReferenceMaterialPath"): loaded from the folder and its sub-folders, kept ordered by
// matrix and name, reloaded when the folder changes. The manager owns the materials; a reload
// replaces every one of them.
class OSTREL_CORE_EXPORT ReferenceMaterialManager : public QObject
{
    Q_OBJECT
public:
    explicit ReferenceMaterialManager(QObject* parent = nullptr);
    ~ReferenceMaterialManager() override;

    Q_INVOKABLE QList<ReferenceMaterial*> referenceMaterials() const { return m_materials; }
    Q_INVOKABLE QList<ReferenceMaterial*> referenceMaterials_sorted() const;
    Q_INVOKABLE QList<ReferenceMaterial*> referenceMaterials(QVariantMap criteria) const;
    // The one material of that name; throws std::runtime_error when there is none or more than one.
    Q_INVOKABLE ReferenceMaterial* referenceMaterial(QString name) const;
    Q_INVOKABLE QStringList referenceMaterialNames() const;
    // Converts a reference-material text file to a JSON file. An empty saveFileName, or one that names a
    // folder, saves into the reference-material folder (or that folder) under a file name made from the
    // material's name (safeFileName).
    Q_INVOKABLE void importReferenceMaterial(const QString& fileName, const QString& saveFileName);
    // Replaces the materials by those of the folder; while a ReadHold is held, after it ends.
    Q_INVOKABLE void loadReferenceMaterials();

    void addReferenceMaterial(ReferenceMaterial* material);
    void removeReferenceMaterial(const QString& name);
    // Deletes the file the material was loaded from (only inside the reference-material folder) and
    // reloads. A pointer to a material the manager does not hold (one kept past a reload) is refused
    // with a warning before it is touched.
    void removeReferenceMaterialFromDisk(ReferenceMaterial* material);
    void setWatching(bool watching);
    bool watching() const { return m_watching; }

    // The reference-material folder as configured, or its default beside the executable.
    static QString referenceMaterialFolder();
    // A file name (without folder or extension) made from a material name: no path separators,
    // no "..", not hidden.
    static QString safeFileName(const QString& materialName);
    static bool compareRefMats(ReferenceMaterial* a, ReferenceMaterial* b);

    // Held while the materials are read on other threads (the session save writes their texts there
    // while its own thread lets events through): a change of the folder met meanwhile waits instead
    // of replacing the materials under the readers, and the reload follows once the last hold ends.
    class OSTREL_CORE_EXPORT ReadHold
    {
    public:
        explicit ReadHold(ReferenceMaterialManager* manager);
        ~ReadHold();
        ReadHold(const ReadHold&) = delete;
        ReadHold& operator=(const ReadHold&) = delete;

    private:
        ReferenceMaterialManager* m_manager;
    };

public slots:
    void updateRMs();
    void changeRMFolder(QString rmPath);

signals:
    void referenceMaterialsChanged();

private:
    // Replaces the materials by those of the folder (loadReferenceMaterials, unless they are held).
    void loadFolder();
    void destroyMaterials();
    // Records where the manager read or wrote the material, under a key of its own that the material
    // carries (an address could be taken by another material after this one is gone).
    void recordFilePath(ReferenceMaterial* material, const QString& path);
    static QUuid fileKey(const ReferenceMaterial* material);

    QList<ReferenceMaterial*> m_materials;
    // Where the manager itself read or wrote each material, by the material's file key; the only
    // paths it ever deletes.
    QHash<QUuid, QString> m_filePaths;
    QFileSystemWatcher* m_watcher = nullptr;
    // Gathers a burst of folder notifications (files being copied in) into one reload.
    QTimer* m_reloadTimer = nullptr;
    bool m_watching = true;
    // Read by ReadHolds, written by a reload of the folder.
    QReadWriteLock m_replacing;
    std::atomic<bool> m_reloadWaiting{false};
};
