#include "zipimporter.h"

#include "io/importerframe.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "zip/ziparchive.h"
#include "zip/zipextractor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

ZipImporter::ZipImporter()
    : ShippedImporter({QStringLiteral("ZipImporter"), QStringLiteral("Zip importer"), QStringLiteral("1.0"),
                       QStringLiteral("Zip Importer"), QString(), QStringLiteral(".zip")})
{
}

bool ZipImporter::correctFormat()
{
    return importerframe::isArchiveWithEntries(fileName(), QStringLiteral("zip"));
}

QString ZipImporter::rootFolder(const ZipArchive& archive)
{
    // A folder is the root only when the archive holds nothing beside it: with two top-level folders,
    // or files beside one, the whole archive is imported, so that nothing it holds is left out.
    QString root;
    const qint64 n = archive.count();
    for (qint64 i = 0; i < n; ++i) {
        const QString name = archive.entry(i).name;
        // Entries the extraction refuses, and "./", hold nothing that is imported.
        if (!ZipExtractor::unsafeNameReason(name).isEmpty()) continue;
        const QString cleaned = ZipExtractor::cleanedName(name);
        if (cleaned.isEmpty()) continue;
        const bool folderEntry = name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\'));
        const int slash = cleaned.indexOf(QLatin1Char('/'));
        if (slash < 0 && !folderEntry) return QString(); // a file at the top level
        const QString top = slash < 0 ? cleaned : cleaned.left(slash);
        if (!root.isEmpty() && top != root) return QString();
        root = top;
    }
    if (!root.isEmpty()) qCDebug(lcPlugins) << "Root path is" << root;
    return root;
}

void ZipImporter::importData()
{
    const QString origin = QString::fromLatin1(Q_FUNC_INFO);
    importerframe::guardedRun(this, origin, [this] { setFailed(); }, [this, &origin] { run(origin); });
}

void ZipImporter::run(const QString& origin)
{
    QElapsedTimer clock;
    clock.start();
    emit task(QStringLiteral("Zip importer"));

    const auto end = [&] {
        emit progress(100);
        emit message(importerframe::finishingMessage(this));
        emit finished();
        OvLog().debugWithOrigin(QStringLiteral("%1 ended after %2 ms").arg(origin).arg(clock.elapsed()), origin);
    };

    // An archive inside archives (or one that holds itself) stops at the depth limit.
    const importerframe::NestingScope nesting;
    if (nesting.tooDeep(fileName(), origin)) {
        setFailed();
        end();
        return;
    }

    const ZipArchive archive(fileName());
    const QString root = rootFolder(archive);
    // The archive as the user knows it: inside another archive, by the chain of archives it lies in.
    const QString shown = importerframe::shownName(fileName());

    QTemporaryDir temporary;
    if (!temporary.isValid()) {
        OvLog().errorWithOrigin(tr("The zip archive %1 was not imported: no temporary folder could be made (%2).")
                                    .arg(shown, temporary.errorString()),
                                origin);
        setFailed();
        end();
        return;
    }
    ZipExtractor extractor(archive, shown, temporary.path());
    const ZipExtractor::Result extracted = extractor.extractAll();
    for (int i = 0; i < extracted.refused.size(); ++i) {
        const QString& refusal = extracted.refused.at(i);
        OvLog().warningWithOrigin(
            QStringLiteral("There seems to have been a problem extracting your zip data. %1").arg(refusal), origin);
        importerframe::noteRefused(this, shown + QLatin1Char('/') + extracted.refusedEntries.value(i),
                                   refusal);
    }

    // Messages about the extracted files name them inside the archive, not as the temporary copies.
    const importerframe::CopyScope copies(temporary.path(), fileName());
    QDir target(temporary.path());
    if (!root.isEmpty() && !target.cd(root)) target = QDir(temporary.path());

    importerframe::ImporterPtr folder;
    try {
        folder.reset(Plugins().createImporter(QStringLiteral("FolderImporter")));
    } catch (const std::exception& e) {
        qCDebug(lcPlugins) << "No folder importer:" << e.what();
    }
    if (!folder) {
        OvLog().errorWithOrigin(
            tr("The zip archive %1 was not imported: the folder importer is not installed.").arg(shown), origin);
        setFailed();
        end();
        return;
    }
    connect(folder.get(), &AbstractImporter::progress, this, &AbstractImporter::progress);
    connect(folder.get(), &AbstractImporter::message, this, &AbstractImporter::message);
    folder->setFileName(target.absolutePath());
    const importerframe::RecordMark mark = importerframe::markRecords();
    const bool imported = folder->correctFormat() && importerframe::runInner(this, folder.get(), origin);
    // An archive of which no file could be imported is a failed import, as a single file is; one whose
    // files the session held already is not.
    if (!imported && (!importerframe::refusedEntries(this).isEmpty() || !importerframe::emptyFolders(this).isEmpty()))
        setFailed();
    // The records name the archive and the entry, not the copy that goes with the temporary folder.
    importerframe::renameRecords(mark, temporary.path(), fileName());
    folder.reset();
    end();
}
