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
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    ASSERT_FALSE(run.messages.isEmpty());
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
    EXPECT_EQ(run.progress.last(), 100.0);
    // With fewer than 101 files no per-file progress is sent.
    EXPECT_EQ(run.progress.size(), 1);
    EXPECT_EQ(containers::debugOf(run).filter(QStringLiteral("skipped because it was empty")),
              QStringList{QStringLiteral("The following file was skipped because it was empty: %1/empty.csv").arg(root)});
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

TEST_F(FolderImporterTest, EmptyFoldersAndPlainFilesEndCleanly)
{
    QTemporaryDir dir;
    // A plain file is no folder.
    EXPECT_FALSE(importer(kPlugin, containers::xseries())->correctFormat());
    EXPECT_FALSE(importer(kPlugin, QString())->correctFormat());
    const ImportRun run = import(kPlugin, dir.path());
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.progress, QList<double>{100.0});
    EXPECT_EQ(run.messages, QStringList{QStringLiteral("Finished loading sample data")});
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
    EXPECT_TRUE(results.first().problems.isEmpty()) << results.first().problems.join('\n').toStdString();
    EXPECT_EQ(containers::recordPaths().size(), 4);
}
