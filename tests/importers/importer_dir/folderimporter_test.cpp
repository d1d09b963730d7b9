// The folder importer through the plug-in manager: exactly the instrument files of a folder, each by
// the importer of its format, without session files, empty files, files already loaded or link loops.

#include "containerfixture.h"

#include "io/importbatch.h"
#include "io/importerframe.h"

#include <QTemporaryDir>

namespace {

const QString kPlugin = QStringLiteral("FolderImporter");

} // namespace

class FolderImporterTest : public ContainerFixture
{
protected:
    // root: STD-1 (Agilent), sub/xs.csv (X Series), sub/deeper/Sample-1 (Agilent), a zero-byte file, a
    // session file, a link back to the root, and STD-2, which the session holds already.
    QString makeFolder(const QTemporaryDir& dir)
    {
        const QString root = dir.filePath(QStringLiteral("run"));
        EXPECT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"), root + QStringLiteral("/STD-1.csv")));
        EXPECT_TRUE(containers::copyFile(containers::agilent("STD-2.csv"), root + QStringLiteral("/STD-2.csv")));
        EXPECT_TRUE(containers::copyFile(containers::xseries(), root + QStringLiteral("/sub/xs.csv")));
        EXPECT_TRUE(containers::copyFile(containers::agilent("Sample-1.csv"),
                                         root + QStringLiteral("/sub/deeper/Sample-1.csv")));
        EXPECT_TRUE(writeBytes(root + QStringLiteral("/empty.csv"), QByteArray()));
        EXPECT_TRUE(writeBytes(root + QStringLiteral("/old.ov4"), QByteArray("not a session")));
        EXPECT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
        return root;
    }
};

TEST_F(FolderImporterTest, ImportsExactlyTheInstrumentFilesEachByItsImporter)
{
    QTemporaryDir dir;
    const QString root = makeFolder(dir);
    // Already in the session before the folder is imported.
    ASSERT_EQ(import(QStringLiteral("AgilentImporter"), root + QStringLiteral("/STD-2.csv")).finished, 1);

    auto folder = importer(kPlugin, root);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->correctFormat());
    EXPECT_TRUE(folder->acceptedFileExtensions().isEmpty());
    const ImportRun run = import(kPlugin, root);

    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks, QStringList{QStringLiteral("Folder Importer")});
    // The empty file is named as such and left out, so the import says that a problem occurred; the
    // file the session holds is left out without a word.
    EXPECT_EQ(run.problems(),
              QStringList{QStringLiteral("The following file was skipped because it was empty: %1/empty.csv").arg(root)});
    ASSERT_FALSE(run.messages.isEmpty());
    EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
    EXPECT_EQ(run.progress.last(), 100.0);
    // With fewer than 101 files no per-file progress is sent.
    EXPECT_EQ(run.progress.size(), 1);
    EXPECT_EQ(containers::debugOf(run).filter(QStringLiteral("FolderImporter::importData() ended after")).size(), 1);

    EXPECT_EQ(containers::recordPaths(),
              (QStringList{root + QStringLiteral("/STD-1.csv"), root + QStringLiteral("/STD-2.csv"),
                           root + QStringLiteral("/sub/deeper/Sample-1.csv"), root + QStringLiteral("/sub/xs.csv")}));
    // Each by its importer: the Agilent channels and the X Series ones (the fixture's masses).
    QMap<QString, QString> machines;
    for (const auto& f : data()->importedMassSpecFiles())
        machines.insert(QFileInfo(f->fileName()).fileName(), f->machineName());
    EXPECT_EQ(machines.value(QStringLiteral("STD-1.csv")), QStringLiteral("Agilent"));
    EXPECT_EQ(machines.value(QStringLiteral("Sample-1.csv")), QStringLiteral("Agilent"));
    EXPECT_NE(machines.value(QStringLiteral("xs.csv")), QStringLiteral("Agilent"));
    EXPECT_TRUE(inputNames().contains(QStringLiteral("Mg24")));
}

TEST_F(FolderImporterTest, SessionImportersAreNeverOfferedAFileOfAContainer)
{
    const QStringList all = Plugins().importerMetaData().keys();
    ASSERT_TRUE(all.contains(QStringLiteral("HDFSessionImporter")));
    const QStringList inner = importerframe::innerImporterNames();
    EXPECT_FALSE(inner.contains(QStringLiteral("HDFSessionImporter")));
    EXPECT_TRUE(inner.contains(QStringLiteral("AgilentImporter")));
    EXPECT_TRUE(inner.contains(QStringLiteral("ZipImporter")));
}

TEST_F(FolderImporterTest, AnEmptyFolderSaysSoAndAPlainFileIsNoFolder)
{
    QTemporaryDir dir;
    // A plain file is no folder.
    EXPECT_FALSE(importer(kPlugin, containers::xseries())->correctFormat());
    EXPECT_FALSE(importer(kPlugin, QString())->correctFormat());
    // A folder without a file to import ends once, saying so: nothing imported is no success.
    auto folder = importer(kPlugin, dir.path());
    ASSERT_TRUE(folder);
    ImportRun run;
    QObject::connect(folder.get(), &AbstractImporter::finished, [&run] { ++run.finished; });
    QObject::connect(folder.get(), &AbstractImporter::progress, [&run](double p) { run.progress << p; });
    QObject::connect(folder.get(), &AbstractImporter::message, [&run](const QString& m) { run.messages << m; });
    OvLog().clear();
    folder->importData();
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(folder->failed());
    EXPECT_EQ(run.progress, QList<double>{100.0});
    EXPECT_EQ(run.messages, QStringList{QStringLiteral("A problem occurred. Check messages.")});
    EXPECT_EQ(importerframe::emptyFolders(folder.get()), QStringList{dir.path()});
    EXPECT_TRUE(importerframe::refusedEntries(folder.get()).isEmpty());
    QStringList warnings;
    for (const auto& entry : OvLog().entries())
        if (entry->type() == LogEntry::Warning) warnings << entry->message();
    EXPECT_EQ(warnings, QStringList{QStringLiteral("The folder %1 holds no file that an importer reads.").arg(dir.path())});
    expectNothingRegistered();
}

TEST_F(FolderImporterTest, ProgressIsThinnedToAboutFiftyStepsAbove100Files)
{
    // Files that match a pattern but that no importer reads still count as handled.
    struct Case
    {
        int files;
        int perFileMessages;
    };
    const Case cases[] = {{100, 0}, {101, 51}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        QTemporaryDir dir;
        for (int i = 0; i < c.files; ++i)
            ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("f%1.csv").arg(i, 3, 10, QLatin1Char('0'))), "no instrument\n"));
        const ImportRun run = import(kPlugin, dir.path());
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.messages.filter(QStringLiteral("Importing f")).size(), c.perFileMessages);
        EXPECT_EQ(run.progress.size(), c.perFileMessages + 1);
        EXPECT_TRUE(run.problems().isEmpty());
    }
}

TEST_F(FolderImporterTest, AFolderImportsThroughTheImportBatchByItsName)
{
    QTemporaryDir dir;
    const QString root = makeFolder(dir);
    ImportBatch batch;
    const QList<ImportBatch::FileResult> results = batch.run({root});
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().importer, kPlugin);
    EXPECT_TRUE(results.first().imported);
    // Only the empty file is named; the others are imported.
    EXPECT_EQ(results.first().problems,
              QStringList{QStringLiteral("The following file was skipped because it was empty: %1/empty.csv").arg(root)});
    EXPECT_EQ(containers::recordPaths().size(), 4);
}

// A day folder whose files are symbolic links to the exports: every linked file is read, once however
// many links lead to it; a link to a folder is not walked, so a folder reached through a link, and a
// link back to the folder itself, add nothing.
TEST_F(FolderImporterTest, LinkedFilesAreReadOnceAndLinksToFoldersAreNotWalked)
{
    QTemporaryDir dir;
    const QString day = dir.filePath(QStringLiteral("day/data"));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(day));
    ASSERT_TRUE(containers::copyFile(containers::agilent("Sample-3.csv"), elsewhere + QStringLiteral("/Sample-3.csv")));
    for (const char* name : {"STD-1.csv", "Sample-1.csv", "STD-2.csv"})
        ASSERT_TRUE(QFile::link(containers::agilent(name), day + QLatin1Char('/') + QLatin1String(name)));
    // A second link to STD-1, a link to a folder of exports, a loop, and a link that leads nowhere.
    ASSERT_TRUE(QFile::link(containers::agilent("STD-1.csv"), day + QStringLiteral("/again.csv")));
    ASSERT_TRUE(QFile::link(elsewhere, day + QStringLiteral("/more")));
    ASSERT_TRUE(QFile::link(day, day + QStringLiteral("/loop")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone.csv")), day + QStringLiteral("/gone.csv")));

    // In path order (by character codes); "again.csv" sorts after "STD-1.csv", the first path to the
    // same file, and is left out.
    EXPECT_EQ(importerframe::folderFiles(day).join('\n').toStdString(),
              (QStringList{day + QStringLiteral("/STD-1.csv"), day + QStringLiteral("/STD-2.csv"),
                           day + QStringLiteral("/Sample-1.csv")})
                  .join('\n')
                  .toStdString());

    const ImportRun run = import(kPlugin, day);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
    EXPECT_EQ(containers::recordPaths().size(), 3);
}

// A folder import that leaves files out says so as a failed file's import does; one of which nothing
// could be imported is a failed import. Files that match a pattern but that no importer reads are
// files left out.
TEST_F(FolderImporterTest, AFolderThatLeavesFilesOutEndsWithTheProblemMessage)
{
    struct Case
    {
        const char* name;
        QStringList exports; // copied from the shared exports
        int unreadable;      // ".csv" files no importer reads
        bool failed;
        const char* message;
    };
    const Case cases[] = {
        {"every file imported", {QStringLiteral("STD-1.csv"), QStringLiteral("STD-2.csv")}, 0, false,
         "Finished loading sample data"},
        {"two of five left out", {QStringLiteral("STD-1.csv"), QStringLiteral("Sample-1.csv"), QStringLiteral("STD-2.csv")}, 2,
         false, "A problem occurred. Check messages."},
        {"every file left out", {}, 3, true, "A problem occurred. Check messages."},
        {"an empty folder", {}, 0, true, "A problem occurred. Check messages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        QTemporaryDir dir;
        for (const QString& name : c.exports)
            ASSERT_TRUE(containers::copyFile(containers::agilent(name.toLatin1().constData()), dir.filePath(name)));
        for (int i = 0; i < c.unreadable; ++i)
            ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("notes%1.csv").arg(i)), "no instrument\n"));
        auto folder = importer(kPlugin, dir.path());
        ASSERT_TRUE(folder);
        QStringList messages;
        QObject::connect(folder.get(), &AbstractImporter::message, [&messages](const QString& m) { messages << m; });
        folder->importData();
        EXPECT_EQ(folder->failed(), c.failed);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last(), QString::fromLatin1(c.message));
        EXPECT_EQ(importerframe::refusedEntries(folder.get()).size(), c.unreadable);
        EXPECT_EQ(importerframe::emptyFolders(folder.get()).size(), c.exports.isEmpty() && c.unreadable == 0 ? 1 : 0);
        EXPECT_EQ(int(containers::recordPaths().size()), int(c.exports.size()));
    }
}
