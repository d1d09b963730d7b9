#include "folderimporter.h"

#include "datamanager/datamanager.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace {

// Leaves the data manager's ingestion batch however the run ends.
struct BatchScope
{
    explicit BatchScope(DataManager* d) : data(d) { data->beginIngestionBatch(); }
    ~BatchScope() { data->endIngestionBatch(); }
    DataManager* data;
};

} // namespace

FolderImporter::FolderImporter()
    : ShippedImporter({QStringLiteral("FolderImporter"), QStringLiteral("Folder importer"), QStringLiteral("1.0"),
                       QStringLiteral("Folder Importer"), QString(), QString()})
{
}

bool FolderImporter::correctFormat()
{
    return !fileName().isEmpty() && QFileInfo(fileName()).isDir();
}

void FolderImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void FolderImporter::run(const QString& origin)
{
    emit task(QStringLiteral("Folder Importer"));
    QElapsedTimer clock;
    clock.start();

    QStringList files = importerframe::folderFiles(fileName());
    const QString shownFolder = importerframe::shownName(fileName());
    if (files.isEmpty()) {
        // Nothing to import is no success: the driver names the folder.
        OvLog().warningWithOrigin(importerframe::emptyFolderText(shownFolder), origin);
        importerframe::noteEmptyFolder(this, shownFolder);
        setFailed();
        emit progress(100);
        emit message(importerframe::finishingMessage(this));
        emit finished();
        OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
        return;
    }

    // What the session holds already is left out, and counted as held.
    importerframe::HeldFiles held;
    files.erase(std::remove_if(files.begin(), files.end(),
                               [this, &held](const QString& f) {
                                   // Inside an archive, by the name its records were given.
                                   const QString shown = importerframe::shownName(f);
                                   // An archive copied out of an outer one is listed from its copy.
                                   if (!held.contains(shown, f)) return false;
                                   importerframe::noteHeld(this, shown);
                                   return true;
                               }),
                files.end());

    DataManager* data = Session().data();
    // The importers are asked once per run, not once per file; the folder importer and the session
    // importers are never offered a file of the folder.
    const QStringList importers = importerframe::innerImporterNames({QStringLiteral("FolderImporter")});
    const int n = int(files.size());
    int handled = 0;
    int imported = 0;
    {
        // The files that extend loaded channels are joined once, after the last file.
        BatchScope batch(data);
        for (int at = 0; at < n; ++at) {
            const QString& path = files.at(at);
            // A stop the user asked for (seen by the driver when it answers the window, at a progress
            // report) ends the import before its next file: the files left are named for the driver,
            // unread, and are no failure.
            if (importerframe::stopRequested()) {
                for (int left = at; left < n; ++left)
                    importerframe::noteLeftByStop(this, importerframe::shownName(files.at(left)));
                break;
            }
            const QFileInfo info(path);
            // Every file of the folder that is not imported is named for the driver, as the import step
            // of a template names the files of a folder it walks itself; an empty or unreadable one
            // with what is wrong with it.
            const QString unusable = importerframe::unusableReason(path);
            if (!unusable.isEmpty()) {
                const QString shown = importerframe::shownName(path);
                OvLog().warningWithOrigin(importerframe::skippedText(shown, unusable), origin);
                importerframe::noteRefused(this, shown, unusable);
                continue;
            }
            if (n > 100 && handled % (n / 50) == 0) {
                emit message(QStringLiteral("Importing %1").arg(info.fileName()));
                emit progress(handled * 100.0 / n);
            }
            if (importerframe::ImporterPtr inner = importerframe::acceptingImporter(path, importers)) {
                if (importerframe::runInner(this, inner.get(), origin)) ++imported;
            } else {
                importerframe::noteRefused(this, importerframe::shownName(path), tr("no importer reads it"));
            }
            ++handled;
        }
    }

    // A folder of which no file could be imported is a failed import, as a single file is; one whose
    // files were all held already is not.
    if (imported == 0 && !importerframe::refusedEntries(this).isEmpty()) setFailed();
    emit progress(100);
    emit message(importerframe::finishingMessage(this));
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}
