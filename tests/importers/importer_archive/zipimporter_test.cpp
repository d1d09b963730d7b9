// The zip importer through the plug-in manager: a zip of instrument files gives what the folder gives;
// hostile archives write nothing outside the temporary folder, which goes afterwards; bombs and
// archives nested too deep end with one clear message.

#include "containerfixture.h"

#include "actions/ptactions.h"
#include "processingtemplate.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

const QString kPlugin = QStringLiteral("ZipImporter");

// What the temporary folder of this test holds (the system's temporary folder is pointed at it), as
// one text for readable failures.
std::string temporaryFolders()
{
    QStringList all = containers::listing(QDir::tempPath()).values();
    all.sort();
    return all.join('\n').toStdString();
}

} // namespace

class ZipImporterTest : public ContainerFixture
{
protected:
    // Extractions go to a temporary folder of the test's own, so that what the importer leaves there
    // can be seen (other programs share the system's).
    void SetUp() override
    {
        ContainerFixture::SetUp();
        m_previousTmp = qgetenv("TMPDIR");
        ASSERT_TRUE(m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        ASSERT_EQ(QDir::tempPath(), m_tmp.path());
    }
    void TearDown() override
    {
        if (m_previousTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_previousTmp);
    }

    // run/STD-1.csv, run/sub/xs.csv, run/sub/deeper/Sample-1.csv and a zero-byte file.
    static QString makeFolder(const QTemporaryDir& dir)
    {
        const QString root = dir.filePath(QStringLiteral("run"));
        EXPECT_TRUE(containers::copyFile(containers::agilent("STD-1.csv"), root + QStringLiteral("/STD-1.csv")));
        EXPECT_TRUE(containers::copyFile(containers::xseries(), root + QStringLiteral("/sub/xs.csv")));
        EXPECT_TRUE(containers::copyFile(containers::agilent("Sample-1.csv"),
                                         root + QStringLiteral("/sub/deeper/Sample-1.csv")));
        EXPECT_TRUE(writeBytes(root + QStringLiteral("/empty.csv"), QByteArray()));
        return root;
    }

    // The input channels with their values (a gap, NaN, as -1 so that equal gaps compare equal).
    static QMap<QString, std::vector<double>> channelValues()
    {
        QMap<QString, std::vector<double>> all;
        for (const QString& name : inputNames()) {
            std::vector<double> v = values(name);
            for (double& x : v)
                if (std::isnan(x)) x = -1.0;
            all.insert(name, v);
        }
        return all;
    }

    // Whether the text names a path in the test's temporary folder that is not below `dir`: one of the
    // copies the importer made there.
    bool namesACopy(const QString& text, const QTemporaryDir& dir) const
    {
        const QString tmp = m_tmp.path() + QLatin1Char('/');
        for (int at = text.indexOf(tmp); at >= 0; at = text.indexOf(tmp, at + 1))
            if (!text.midRef(at).startsWith(dir.path() + QLatin1Char('/'))) return true;
        return false;
    }

    QTemporaryDir m_tmp;
    QByteArray m_previousTmp;
};

TEST_F(ZipImporterTest, AZipOfAFolderGivesTheSameChannelsAsTheFolderAndNamesItsEntries)
{
    QTemporaryDir dir;
    const QString root = makeFolder(dir);
    const QString archive = dir.filePath(QStringLiteral("run.ZIP"));
    containers::zipFolder(root, archive, true);

    ASSERT_EQ(import(QStringLiteral("FolderImporter"), root).finished, 1);
    const auto fromFolder = channelValues();
    ASSERT_FALSE(fromFolder.isEmpty());

    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    EXPECT_TRUE(importer(kPlugin, archive)->correctFormat());
    EXPECT_EQ(importer(kPlugin)->acceptedFileExtensions(), QStringLiteral(".zip"));
    const std::string before = temporaryFolders();
    const ImportRun run = import(kPlugin, archive);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks.first(), QStringLiteral("Zip importer"));
    // The zero-byte entry is named as such, inside the archive, and left out.
    EXPECT_EQ(run.problems(), QStringList{QStringLiteral("The following file was skipped because it was empty: %1/run/empty.csv")
                                              .arg(archive)});
    EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
    EXPECT_EQ(channelValues(), fromFolder);
    // The records name the archive and its entries, not the copies that are gone.
    EXPECT_EQ(containers::recordPaths(),
              (QStringList{archive + QStringLiteral("/run/STD-1.csv"), archive + QStringLiteral("/run/sub/deeper/Sample-1.csv"),
                           archive + QStringLiteral("/run/sub/xs.csv")}));
    for (const auto& sample : data()->samplesMetaDataList())
        EXPECT_TRUE(sample->sourceFilePath().absolutePath().startsWith(archive)) << sample->sourceFileName().toStdString();
    EXPECT_EQ(temporaryFolders(), before);
}

TEST_F(ZipImporterTest, EveryTopLevelFolderAndFileIsImportedAndDotOrDotDotNeverCounts)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.csv"));
    const QString b = dir.filePath(QStringLiteral("b.csv"));
    ASSERT_TRUE(writeBytes(a, fileBytes(containers::agilent("STD-1.csv"))));
    ASSERT_TRUE(writeBytes(b, fileBytes(containers::agilent("Sample-1.csv"))));
    struct Case
    {
        const char* what;
        QStringList entries; // "name=a" holds a.csv's bytes, "name=b" b.csv's, a name alone nothing
        QStringList imported;
        int warnings;
    };
    const Case cases[] = {
        {"two top-level folders",
         {"first/", "first/a.csv=a", "second/", "second/b.csv=b", "./", "../"},
         {"/first/a.csv", "/second/b.csv"},
         1}, // "../" is refused as an entry
        {"a file beside the folder", {"run/", "run/a.csv=a", "b.csv=b"}, {"/b.csv", "/run/a.csv"}, 0},
        {"one folder", {"run/", "run/a.csv=a", "run/sub/b.csv=b"}, {"/run/a.csv", "/run/sub/b.csv"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const QString archive = dir.filePath(QStringLiteral("case.zip"));
        QFile::remove(archive);
        containers::python(QStringLiteral("import sys, zipfile\n"
                                          "data = {'a': open(sys.argv[2], 'rb').read(), 'b': open(sys.argv[3], 'rb').read()}\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    for entry in sys.argv[4:]:\n"
                                          "        name, _, key = entry.partition('=')\n"
                                          "        z.writestr(name, data.get(key, b''))\n"),
                           QStringList{archive, a, b} + c.entries);
        const ImportRun run = import(kPlugin, archive);
        EXPECT_EQ(run.finished, 1);
        QStringList expected;
        for (const QString& entry : c.imported) expected << archive + entry;
        EXPECT_EQ(containers::recordPaths(), expected);
        EXPECT_EQ(run.problems().size(), c.warnings) << run.problems().join('\n').toStdString();
        if (c.warnings == 1) {
            EXPECT_TRUE(run.problems().first().contains(QLatin1String("\"../\"")));
        }
    }
}

TEST_F(ZipImporterTest, AnEntryWithADamagedChecksumIsLeftOutWithOneWarningAndTheOthersAreImported)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("damaged.zip"));
    const QString std1 = dir.filePath(QStringLiteral("std.csv"));
    const QString sample = dir.filePath(QStringLiteral("sample.csv"));
    ASSERT_TRUE(writeBytes(std1, fileBytes(containers::agilent("STD-1.csv"))));
    ASSERT_TRUE(writeBytes(sample, fileBytes(containers::agilent("Sample-1.csv"))));
    // Stored entries, so that the data lie in the archive as they are; one byte of "bad.csv" is
    // changed after the archive was written, which its checksum then no longer matches.
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "std, sample, xs = (open(p, 'rb').read() for p in sys.argv[2:5])\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                                      "    z.writestr('STD-1.csv', std)\n"
                                      "    z.writestr('bad.csv', b'x' * 4000)\n"
                                      "    z.writestr('sub/Sample-1.csv', sample)\n"
                                      "    z.writestr('xs.csv', xs)\n"
                                      "    info = z.getinfo('bad.csv')\n"
                                      "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                      "b[info.header_offset + 30 + len('bad.csv') + 2000] ^= 0xFF\n"
                                      "open(sys.argv[1], 'wb').write(bytes(b))\n"),
                       {archive, std1, sample, containers::xseries()});
    const std::string temporaryBefore = temporaryFolders();
    const ImportRun run = import(kPlugin, archive);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(containers::recordPaths(), (QStringList{archive + QStringLiteral("/STD-1.csv"),
                                                      archive + QStringLiteral("/sub/Sample-1.csv"),
                                                      archive + QStringLiteral("/xs.csv")}));
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().first().startsWith(QLatin1String("There seems to have been a problem extracting your zip data.")));
    EXPECT_TRUE(run.problems().first().contains(QLatin1String("\"bad.csv\" of ") + archive)) << run.problems().first().toStdString();
    // An archive with an entry left out ends as a failed file's import does, but not failed.
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
    EXPECT_EQ(temporaryFolders(), temporaryBefore);

    // The same archive inside another: the warning names it by the chain, not by its temporary copy.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    const QString outer = dir.filePath(QStringLiteral("outer.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.write(sys.argv[2], 'damaged.zip')\n"),
                       {outer, archive});
    const std::string nestedBefore = temporaryFolders();
    const ImportRun nested = import(kPlugin, outer);
    EXPECT_EQ(nested.finished, 1);
    EXPECT_EQ(containers::recordPaths(), (QStringList{outer + QStringLiteral("/damaged.zip/STD-1.csv"),
                                                      outer + QStringLiteral("/damaged.zip/sub/Sample-1.csv"),
                                                      outer + QStringLiteral("/damaged.zip/xs.csv")}));
    ASSERT_EQ(nested.problems().size(), 1) << nested.problems().join('\n').toStdString();
    EXPECT_TRUE(nested.problems().first().contains(QStringLiteral("\"bad.csv\" of %1/damaged.zip was not extracted").arg(outer)))
        << nested.problems().first().toStdString();
    EXPECT_EQ(temporaryFolders(), nestedBefore);
}

TEST_F(ZipImporterTest, HostileEntriesWriteNothingOutsideTheTemporaryFolder)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("hostile.zip"));
    const QString absolute = dir.filePath(QStringLiteral("absolute.csv"));
    ASSERT_TRUE(writeBytes(dir.filePath(QStringLiteral("a.csv")), fileBytes(containers::agilent("STD-1.csv"))));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "a = open(sys.argv[2], 'rb').read()\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('good.csv', a)\n"
                                      "    z.writestr('../climb.csv', a)\n"
                                      "    z.writestr('x/../../deep.csv', a)\n"
                                      "    z.writestr(sys.argv[3], a)\n"
                                      "    link = zipfile.ZipInfo('link.csv')\n"
                                      "    link.create_system = 3\n"
                                      "    link.external_attr = 0o120777 << 16\n"
                                      "    z.writestr(link, sys.argv[2])\n"),
                       {archive, dir.filePath(QStringLiteral("a.csv")), absolute});
    const QSet<QString> before = containers::listing(dir.path());
    const std::string temporaryBefore = temporaryFolders();
    const ImportRun run = import(kPlugin, archive);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(containers::listing(dir.path()), before);
    EXPECT_EQ(temporaryFolders(), temporaryBefore);
    EXPECT_EQ(run.problems().size(), 4) << run.problems().join('\n').toStdString();
    for (const QString& p : run.problems())
        EXPECT_TRUE(p.startsWith(QLatin1String("There seems to have been a problem extracting your zip data."))) << p.toStdString();
    EXPECT_EQ(containers::recordPaths(), QStringList{archive + QStringLiteral("/good.csv")});
}

TEST_F(ZipImporterTest, BadArchivesAreRefusedOrEndWithOneError)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.zip"));
    ASSERT_TRUE(writeBytes(empty, QByteArray()));
    const QString text = dir.filePath(QStringLiteral("text.zip"));
    ASSERT_TRUE(writeBytes(text, "this is no archive\n"));
    const QString noEntries = dir.filePath(QStringLiteral("none.zip"));
    containers::python(QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w').close()\n"), {noEntries});
    const QString good = dir.filePath(QStringLiteral("good.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('a.csv', b'x' * 100000)\n"),
                       {good});
    const QString truncated = dir.filePath(QStringLiteral("truncated.zip"));
    ASSERT_TRUE(writeBytes(truncated, fileBytes(good).left(500)));
    const QString many = dir.filePath(QStringLiteral("many.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    for i in range(100000):\n"
                                      "        z.writestr('e%d.csv' % i, b'')\n"),
                       {many});

    for (const QString& refused : {empty, text, noEntries, truncated})
        EXPECT_FALSE(importer(kPlugin, refused)->correctFormat()) << refused.toStdString();

    struct Case
    {
        QString archive;
        const char* error;
    };
    const Case cases[] = {
        {text, "Could not open zip file for reading."},
        {truncated, "Could not open zip file for reading."},
        {many, "holds 100000 entries, more than the 10000 an import extracts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        const ImportRun run = import(kPlugin, c.archive, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().contains(c.archive));
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.error))) << run.problems().first().toStdString();
    }
    expectNothingRegistered();
}

TEST_F(ZipImporterTest, ZipsInsideZipsAreImportedTwoLevelsDeepAndNoFurther)
{
    // Ten levels: level n holds the data file level<n>.csv and the zip of level n + 1. Each level's file
    // is a copy of one Agilent export under its own time, so that every level could be loaded.
    QTemporaryDir dir;
    const QString seed = dir.filePath(QStringLiteral("seed.csv"));
    ASSERT_TRUE(writeBytes(seed, fileBytes(containers::agilent("STD-1.csv"))));
    const QString top = dir.filePath(QStringLiteral("level1.zip"));
    containers::python(QStringLiteral("import io, sys, zipfile\n"
                                      "seed = open(sys.argv[2], 'rb').read()\n"
                                      "inner = None\n"
                                      "for level in range(10, 0, -1):\n"
                                      "    day = b'Oct %02d 2015' % (level + 1)\n"
                                      "    data = seed.replace(b'Oct 29 2015', day)\n"
                                      "    buf = io.BytesIO()\n"
                                      "    with zipfile.ZipFile(buf, 'w') as z:\n"
                                      "        z.writestr('level%d.csv' % level, data)\n"
                                      "        if inner is not None:\n"
                                      "            z.writestr('level%d.zip' % (level + 1), inner)\n"
                                      "    inner = buf.getvalue()\n"
                                      "open(sys.argv[1], 'wb').write(inner)\n"),
                       {top, seed});
    const std::string temporaryBefore = temporaryFolders();
    const ImportRun run = import(kPlugin, top);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(containers::recordPaths(),
              (QStringList{top + QStringLiteral("/level1.csv"), top + QStringLiteral("/level2.zip/level2.csv")}));
    ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
    EXPECT_TRUE(run.problems().first().contains(QLatin1String("level3.zip lies inside 2 other archives")))
        << run.problems().first().toStdString();
    // Named by the chain of archives the user has, not by the temporary copy that is gone.
    EXPECT_TRUE(run.problems().first().contains(QStringLiteral("The archive %1/level2.zip/level3.zip ").arg(top)))
        << run.problems().first().toStdString();
    EXPECT_EQ(temporaryFolders(), temporaryBefore);
}

TEST_F(ZipImporterTest, ATemplateImportStepNamingAZipOrAFolderHoldingOneImportsItsFiles)
{
    QTemporaryDir dir;
    const QString root = makeFolder(dir);
    const QString holder = dir.filePath(QStringLiteral("holder"));
    ASSERT_TRUE(QDir().mkpath(holder));
    const QString archive = holder + QStringLiteral("/run.zip");
    containers::zipFolder(root, archive, true);
    // A files step naming the archive, and a folder step whose folder holds it.
    const QStringList types{QStringLiteral("File"), QStringLiteral("Folder")};
    const QStringList paths{archive, holder};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(types.at(i).toStdString());
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ProcessingTemplate t(Session().data());
        auto step = ProcessingTemplate::createAction(PTAction::ImportMS, QStringLiteral("import"));
        step->setSettings({{QStringLiteral("Import Type"), types.at(i)}, {QStringLiteral("Path"), paths.at(i)}});
        t.appendAction(step);
        t.run();
        // Done but for the zero-byte entry, which the step names.
        EXPECT_EQ(step->status(), PTAction::DoneWithWarnings) << step->statusMessage().toStdString();
        EXPECT_TRUE(step->statusMessage().contains(archive + QStringLiteral("/run/empty.csv (it was empty)")))
            << step->statusMessage().toStdString();
        EXPECT_EQ(containers::recordPaths(),
                  (QStringList{archive + QStringLiteral("/run/STD-1.csv"), archive + QStringLiteral("/run/sub/deeper/Sample-1.csv"),
                               archive + QStringLiteral("/run/sub/xs.csv")}));
    }
}

// An archive with a damaged entry ends a template's import step with warnings naming the entry inside
// the archive, as a folder holding a file that cannot be read does; in an archive inside an archive the
// entry is named by the whole chain.
TEST_F(ZipImporterTest, ADamagedEntryEndsATemplateImportStepWithWarningsNamingIt)
{
    QTemporaryDir dir;
    const QString std1 = dir.filePath(QStringLiteral("std.csv"));
    ASSERT_TRUE(writeBytes(std1, fileBytes(containers::agilent("STD-1.csv"))));
    const QString zipped = dir.filePath(QStringLiteral("zipped"));
    const QString plain = dir.filePath(QStringLiteral("plain"));
    const QString nested = dir.filePath(QStringLiteral("nested"));
    for (const QString& folder : {zipped, plain, nested}) ASSERT_TRUE(QDir().mkpath(folder));
    const QString archive = zipped + QStringLiteral("/damaged.zip");
    // As above: one byte of the stored "bad.csv" changed after its checksum was written. The plain
    // folder holds the two files as they are; its "bad.csv" is text no importer reads.
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "std = open(sys.argv[2], 'rb').read()\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED) as z:\n"
                                      "    z.writestr('STD-1.csv', std)\n"
                                      "    z.writestr('bad.csv', b'x' * 4000)\n"
                                      "    info = z.getinfo('bad.csv')\n"
                                      "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                      "b[info.header_offset + 30 + len('bad.csv') + 2000] ^= 0xFF\n"
                                      "open(sys.argv[1], 'wb').write(bytes(b))\n"
                                      "open(sys.argv[3] + '/STD-1.csv', 'wb').write(std)\n"
                                      "open(sys.argv[3] + '/bad.csv', 'wb').write(b'x' * 4000)\n"
                                      "with zipfile.ZipFile(sys.argv[4] + '/outer.zip', 'w') as z:\n"
                                      "    z.write(sys.argv[1], 'damaged.zip')\n"),
                       {archive, std1, plain, nested});
    const QString outer = nested + QStringLiteral("/outer.zip");
    const struct
    {
        const char* what;
        QString type;
        QString path;
        QString named;
    } cases[] = {
        {"a files step naming the archive", QStringLiteral("File"), archive, archive + QStringLiteral("/bad.csv")},
        {"a folder step whose folder holds it", QStringLiteral("Folder"), zipped, archive + QStringLiteral("/bad.csv")},
        {"a folder step over the files themselves", QStringLiteral("Folder"), plain, plain + QStringLiteral("/bad.csv")},
        {"the archive inside another", QStringLiteral("File"), outer, outer + QStringLiteral("/damaged.zip/bad.csv")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ProcessingTemplate t(Session().data());
        auto step = ProcessingTemplate::createAction(PTAction::ImportMS, QStringLiteral("import"));
        step->setSettings({{QStringLiteral("Import Type"), c.type}, {QStringLiteral("Path"), c.path}});
        t.appendAction(step);
        t.run();
        EXPECT_EQ(step->status(), PTAction::DoneWithWarnings) << step->statusMessage().toStdString();
        EXPECT_TRUE(step->statusMessage().contains(c.named)) << step->statusMessage().toStdString();
        EXPECT_FALSE(namesACopy(step->statusMessage(), dir)) << step->statusMessage().toStdString();
        EXPECT_EQ(containers::recordPaths().size(), 1);
    }
}

// Files read from the temporary copies are named as the user has them in every message: an entry
// refused because it repeats another's time span names both as entries of the archive, and the
// records (the Files browser's rows) name the archive's entries.
TEST_F(ZipImporterTest, MessagesNameEntriesOfTheArchiveNotTheirTemporaryCopies)
{
    QTemporaryDir dir;
    const QString std1 = dir.filePath(QStringLiteral("std.csv"));
    ASSERT_TRUE(writeBytes(std1, fileBytes(containers::agilent("STD-1.csv"))));
    const QString archive = dir.filePath(QStringLiteral("twice.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "std = open(sys.argv[2], 'rb').read()\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('first.csv', std)\n"
                                      "    z.writestr('again/second.csv', std)\n"),
                       {archive, std1});
    const ImportRun run = import(kPlugin, archive);
    EXPECT_EQ(run.finished, 1);
    // The extracted files are read in path order: "again/second.csv" first.
    EXPECT_EQ(containers::recordPaths(), QStringList{archive + QStringLiteral("/again/second.csv")});
    const QString said = run.problems().join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("overlaps with %1/again/second.csv").arg(archive))) << said.toStdString();
    EXPECT_FALSE(namesACopy(said, dir)) << said.toStdString();
    for (const auto& e : run.log)
        EXPECT_FALSE(namesACopy(e->message(), dir)) << e->message().toStdString();
    for (const auto& sample : data()->samplesMetaDataList())
        EXPECT_TRUE(sample->sourceFilePath().absolutePath().startsWith(archive)) << sample->sourceFileName().toStdString();
}

// An archive none of whose files can be imported is a failed import, and says so.
TEST_F(ZipImporterTest, AnArchiveOfWhichNothingImportsFails)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("notes.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.writestr('a.csv', b'no instrument\\n')\n"
                                      "    z.writestr('b.csv', b'no instrument either\\n')\n"),
                       {archive});
    const ImportRun run = import(kPlugin, archive);
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(run.failed);
    ASSERT_FALSE(run.messages.isEmpty());
    EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
    EXPECT_TRUE(containers::recordPaths().isEmpty());
}
