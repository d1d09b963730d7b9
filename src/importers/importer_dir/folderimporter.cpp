#include "folderimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/ostrelimportedfile.h"
#include "io/importerframe.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>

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

    DataManager* data = Session().data();
    QSet<QString> loaded;
    data->lockImportedFilesList();
    for (const QSharedPointer<OstrelImportedFile>& record : data->importedFilesList())
        if (record) loaded.insert(record->filePath().absolutePath());
    data->unlockImportedFilesList();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&loaded](const QString& f) { return loaded.contains(QFileInfo(f).absoluteFilePath()); }),
                files.end());

    // The importers are asked once per run, not once per file; the folder importer and the session
    // importers are never offered a file of the folder.
    const QStringList importers = importerframe::innerImporterNames({QStringLiteral("FolderImporter")});
    const int n = int(files.size());
    int handled = 0;
    int imported = 0;
    {
        // The files that extend loaded channels are joined once, after the last file.
        BatchScope batch(data);
        for (const QString& path : qAsConst(files)) {
            const QFileInfo info(path);
            if (info.size() <= 0) {
                OvLog().debugWithOrigin(tr("The following file was skipped because it was empty: %1").arg(path), origin);
                continue;
            }
            if (n > 100 && handled % (n / 50) == 0) {
                emit message(QStringLiteral("Importing %1").arg(info.fileName()));
                emit progress(handled * 100.0 / n);
            }
            // Every file of the folder that is not imported is named for the driver, as the import step
            // of a template names the files of a folder it walks itself.
            if (!info.isReadable()) {
                OvLog().warningWithOrigin(tr("The file %1 could not be read and was skipped.").arg(path), origin);
                importerframe::noteRefused(this, importerframe::shownName(path), tr("it could not be read"));
            } else if (importerframe::ImporterPtr inner = importerframe::acceptingImporter(path, importers)) {
                if (importerframe::runInner(this, inner.get(), origin)) ++imported;
            } else {
                importerframe::noteRefused(this, importerframe::shownName(path), tr("no importer reads it"));
            }
            ++handled;
        }
    }

    // A folder of which no file could be imported is a failed import, as a single file is.
    if (handled > 0 && imported == 0) setFailed();
    emit progress(100);
    emit message(importerframe::finishingMessage(this));
    emit finished();
    OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
}
