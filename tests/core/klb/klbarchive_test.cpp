/*
 * Builds small archives with ArchiveBuilder in a temporary folder and checks what KLBFile reads
 * back: entry names, bytes, data files, logs, merged logs and the contents of the index. The index
 * goes in as Experiment.xml, without which KLBFile cannot be constructed. Generated log texts come
 * from one chain, logRow to spot to logText, with times counted from one fixed start. Most errors
 * are compared as message text through thrown, so the wording of the exceptions is part of what is
 * tested. The damage tests build a good archive first and then alter its bytes or its declared
 * sizes.
 */
#include "klbtestarchive.h"

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "klb/klbfile.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace klbtest;

// What a call threw: its message, or empty when it did not throw.
template <typename F>
std::string thrown(F f)
{
    // Something not derived from std::exception passes through to the caller, and an exception
    // with an empty message looks the same as no exception.
    try {
        f();
    } catch (const std::exception& e) {
        // The text is copied into the returned string here, before the exception that owns it is
        // destroyed.
        return e.what();
    }
    return {};
}

// Counted from zero, cell 4 (Comment) carries the sample name and cell 10 (Laser State) is On or
// Off; logRow must keep its cells in this order.
const QString kLogHeader = QStringLiteral(
    "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
    "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um), "
    "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)");

// One 19-column row of a laser log at 2020-11-12 14:30 plus `seconds`.
QString logRow(int seconds, const QString& comment, const QString& state)
{
    // Adding the seconds to a full date and time lets them carry into minutes: 100 gives
    // 14:31:40.000.
    const QString stamp = QDateTime(QDate(2020, 11, 12), QTime(14, 30)).addSecs(seconds).toString(
        QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Passing the three texts to one arg call replaces the markers in a single pass, so a percent
    // sign inside a comment is not taken for a marker.
    return QStringLiteral("%1,1,0,1,%2,1000,2000,0,0,10,%3,10,Spot,35,0,0.8,0.1,101.3,5").arg(stamp, comment, state);
}

// A spot of a log: off, on 1 s later, on at 11 s, off at 12 s, idle at 15 s.
QStringList spot(int start, const QString& name)
{
    // The name stands in the first row alone, so a spot adds one sample name to its log. Spots
    // that share a test start 20 s apart to stay clear of each other: spot(20, ...) ends at 35 s,
    // before the one at 40 s.
    return {logRow(start, name, "Off"), logRow(start + 1, "", "On"), logRow(start + 11, "", "On"),
            logRow(start + 12, "", "Off"), logRow(start + 15, "", "Off")};
}

QByteArray logText(const QStringList& rows)
{
    // The last row gets a line break too, and the expected text of the merge test counts on it.
    return (kLogHeader + "\n" + rows.join("\n") + "\n").toUtf8();
}

// GoogleTest creates a new fixture for each test, so archives with the same default name in
// different tests do not meet. The folder and what is in it are removed when the fixture is
// destroyed.
class KLBArchive : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes into a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString path(const QString& name = QStringLiteral("experiment.klb")) const { return tmp.filePath(name); }

    // An archive of the given builder, written to experiment.klb.
    QString write(const ArchiveBuilder& builder, const QString& name = QStringLiteral("experiment.klb"))
    {
        const QString p = path(name);
        // EXPECT is needed because the ASSERT macros return without a value and do not compile in
        // a function that returns one. After a failed write the path is still returned.
        EXPECT_TRUE(builder.write(p));
        return p;
    }

    QTemporaryDir tmp;
};

TEST_F(KLBArchive, FilesThatAreNoArchiveOrHaveNoIndexAreRefused)
{
    ArchiveBuilder good;
    good.addIndex(indexXml({})).add("ScanData/a/run.csv", QByteArray(4000, 'x'));
    const QByteArray archive = readAll(write(good, "good.klb"));
    ASSERT_GT(archive.size(), 100);

    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message;
    };
    // A zip file keeps its directory at the end, so the first half of a good archive still begins
    // like a zip but has no directory to open.
    const Case cases[] = {
        {"text", "Timestamp,Comment\n2020-01-01,A\n", "Could not open zip file for reading."},
        {"empty", "", "Could not open zip file for reading."},
        {"cut in half", archive.left(archive.size() / 2), "Could not open zip file for reading."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path("bad.klb"), c.bytes);
        EXPECT_EQ(thrown([&] { KLBFile f(path("bad.klb")); }), c.message);
    }
    EXPECT_EQ(thrown([&] { KLBFile f(path("missing.klb")); }), "Could not open zip file for reading.");

    ArchiveBuilder noIndex;
    // The content is a valid index, but its name differs in the case of one letter, and the index
    // is looked up by exact name.
    noIndex.add("experiment.xml", indexXml({})).add("ScanData/a/run.csv", "1,2\n");
    EXPECT_EQ(thrown([&] { KLBFile f(write(noIndex)); }), "Could not locate the specified file: Experiment.xml");
}

TEST_F(KLBArchive, EntriesAreListedInArchiveOrderAndReadByExactName)
{
    // Bytes that a text conversion would change: CR LF, a lone CR, NUL and bytes that are no UTF-8.
    const QByteArray raw("a\r\nb\rc\0d\xff\xfe", 10);
    ArchiveBuilder b;
    b.addIndex(indexXml({}))
        .addDirectory("ScanData/")
        .add("ScanData/p1/Run.csv", raw)
        .add("ScanData/p1/stored.bin", "plain", ArchiveBuilder::Store)
        .add("AlmanacData/LaserLog/log.csv", logText(spot(0, "A")));
    KLBFile klb(write(b));
    EXPECT_EQ(klb.allNames(), QStringList({"Experiment.xml", "ScanData/", "ScanData/p1/Run.csv", "ScanData/p1/stored.bin",
                                           "AlmanacData/LaserLog/log.csv"}));
    // raw was built with an explicit length of 10, so the comparison also covers the bytes after
    // its NUL.
    EXPECT_EQ(klb.readFile("ScanData/p1/Run.csv"), raw);
    EXPECT_EQ(klb.readFile("ScanData/p1/Run.csv", true), raw);
    EXPECT_EQ(klb.readFile("ScanData/p1/stored.bin"), QByteArray("plain"));
    // A directory entry can be read and yields no bytes. Without its trailing slash the name
    // matches no entry, as the last name in the loop below shows.
    EXPECT_EQ(klb.readFile("ScanData/"), QByteArray());
    // The names differ in the case of the file, in the case of the folder, by the missing folder
    // and by the missing final slash.
    for (const char* name : {"ScanData/p1/run.csv", "scandata/p1/Run.csv", "Run.csv", "ScanData/p1"})
        EXPECT_EQ(thrown([&] { klb.readFile(name); }), std::string("Could not locate the specified file: ") + name);
}

// The landed importers read ".csv" (two of them) and ".FIN2"; the pattern text is "*.csv *.FIN2".
TEST_F(KLBArchive, DataFilesAreTheImportersEntriesAndTheDataStreamWithTheirPatterns)
{
    // The importers have to be found before the archive is listed, because their file patterns
    // decide which entries under ScanData count as data files.
    Plugins().findPlugins();
    const QString patterns = Plugins().getListOfImportFileTypes();
    ASSERT_TRUE(patterns.contains("*.csv")) << patterns.toStdString();
    ASSERT_TRUE(patterns.contains("*.FIN2")) << patterns.toStdString();

    const QByteArray compressible(20000, 'a');
    ArchiveBuilder b;
    // Four entries must stay out of the list: notes.txt and view.png match no pattern, log1.csv
    // has a matching extension but is a laser log, and the lower-case almanacdata folder is not
    // the stream folder.
    b.addIndex(indexXml({{"Spot 1", "abc", {}}, {"Line", "p2", {}}}))
        .add("ScanData/abc/sub/run.csv", "t,v\n1,2\n", ArchiveBuilder::Store)
        .add("ScanData/p2/run.fin2", compressible)
        .add("ScanData/p2/notes.txt", "n")
        .add("ScanData/p2/Images/view.png", "png")
        .add("ScanData/nopattern/run.CSV", "x", ArchiveBuilder::Store)
        .add("ScanData/top.csv", "x", ArchiveBuilder::Store)
        .add("AlmanacData/Stream/values.bin", "0123456789", ArchiveBuilder::Store)
        .add("AlmanacData/LaserLog/log1.csv", logText(spot(0, "A")))
        .add("almanacdata/Stream/other.bin", "x");
    const QString file = write(b);
    KLBFile klb(file);
    const QList<KLBDataFile> files = klb.dataFiles();

    struct Expected
    {
        const char* path;
        const char* id;
        const char* name;
        qint64 size; // -1: deflated, checked against Python's zipfile below
    };
    const Expected expected[] = {
        {"ScanData/abc/sub/run.csv", "abc", "Spot 1", 8},
        {"ScanData/p2/run.fin2", "p2", "Line", -1},
        {"ScanData/nopattern/run.CSV", "nopattern", "Unknown", 1},
        {"ScanData/top.csv", "", "Unknown", 1},
        {"AlmanacData/Stream/values.bin", "", "Unknown", 10},
    };
    // The count is asserted, not just expected, because the loop indexes both lists and files[1]
    // is used again after it.
    ASSERT_EQ(files.size(), int(std::size(expected)));
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(files[i].path, expected[i].path);
        EXPECT_EQ(files[i].patternID, expected[i].id);
        EXPECT_EQ(files[i].patternName, expected[i].name);
        if (expected[i].size >= 0) {
            EXPECT_EQ(files[i].size, quint64(expected[i].size));
        }
    }

    // The compressed size of the deflated entry as Python's zipfile reads the directory.
    QProcess python;
    // The archive path is passed as an argument and not pasted into the script, so it needs no
    // quoting; with -c the first extra argument is sys.argv[1].
    python.start("/usr/bin/python3", {"-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo("
                                            "'ScanData/p2/run.fin2').compress_size)",
                                      file});
    ASSERT_TRUE(python.waitForFinished(30000));
    // Output that is no number converts to 0, so the next check also catches a failed script.
    // Being below 20000 shows that the entry really is deflated, and so that the last comparison
    // can tell the compressed size from the full one.
    const quint64 compressed = python.readAllStandardOutput().trimmed().toULongLong();
    EXPECT_GT(compressed, 0u);
    EXPECT_LT(compressed, quint64(compressible.size()));
    EXPECT_EQ(files[1].size, compressed);
}

TEST_F(KLBArchive, LogsAreListedWithTheirSpansSamplesAndSizes)
{
    // A stands in two separate rows and must be listed twice, while the empty comments give no
    // name. The last row has no comment either, yet its time, 4 s, is the end of the span.
    const QByteArray repeated = logText({logRow(0, "A", "Off"), logRow(1, "", "On"), logRow(2, "A", "Off"),
                                         logRow(3, "B", "Off"), logRow(4, "", "Off")});
    // Quoted cells keep their commas and lose their quotes; carriage returns are dropped.
    const QByteArray quoted = (kLogHeader + "\r\n" + "\"2020-11-12 14:30:00.000\",1,0,1,\"Spot, \"\"1\"\"\",x\r\n" +
                               "2020-11-12 14:30:09.500,1,0,1, B ,x\r\n").toUtf8();
    ArchiveBuilder b;
    b.addIndex(indexXml({}))
        .add("AlmanacData/LaserLog/a.csv", repeated)
        .add("AlmanacData/LaserLog/b.CSV", quoted)
        .add("AlmanacData/LaserLog/header_only.csv", (kLogHeader + "\n").toUtf8())
        .add("AlmanacData/LaserLog/empty.csv", "")
        .add("almanacdata/LaserLog/run.csv", repeated)
        .add("AlmanacData/Stream/LaserLog.bin", repeated)
        .add("AlmanacData/LaserLogs/c.csv", logText(spot(100, "C")));
    KLBFile klb(write(b));
    // Of the seven entries besides the index, three are logs. header_only.csv and empty.csv have
    // no data row to take a time from, run.csv lies in a folder of different case, and
    // LaserLog.bin lies in the stream folder.
    const QList<KLBLogFile> logs = klb.logFiles();

    ASSERT_EQ(logs.size(), 3);
    EXPECT_EQ(logs[0].path, "AlmanacData/LaserLog/a.csv");
    EXPECT_EQ(logs[0].sampleNames, QStringList({"A", "A", "B"}));
    EXPECT_EQ(logs[0].startTime, QDateTime(QDate(2020, 11, 12), QTime(14, 30, 0)));
    EXPECT_EQ(logs[0].endTime, QDateTime(QDate(2020, 11, 12), QTime(14, 30, 4)));
    // The size of a log is the length of its text, unlike that of a data file, which is the
    // compressed size.
    EXPECT_EQ(logs[0].size, repeated.size());

    EXPECT_EQ(logs[1].path, "AlmanacData/LaserLog/b.CSV");
    // Doubled quotes inside a quoted cell become single ones, and the spaces around an unquoted B
    // are kept.
    EXPECT_EQ(logs[1].sampleNames, QStringList({"Spot, \"1\"", " B "}));
    EXPECT_EQ(logs[1].startTime, QDateTime(QDate(2020, 11, 12), QTime(14, 30, 0)));
    EXPECT_EQ(logs[1].endTime, QDateTime(QDate(2020, 11, 12), QTime(14, 30, 9, 500)));

    // "AlmanacData/LaserLogs/" also begins with the log folder's name.
    EXPECT_EQ(logs[2].path, "AlmanacData/LaserLogs/c.csv");
    EXPECT_EQ(logs[2].sampleNames, QStringList({"C"}));

    // A log record travels inside a variant.
    const QVariant v = QVariant::fromValue(logs[0]);
    EXPECT_EQ(v.value<KLBLogFile>().path, logs[0].path);
    EXPECT_STREQ(QMetaType::typeName(qMetaTypeId<KLBLogFile>()), "KLBLogFile");
}

TEST_F(KLBArchive, ARowWithoutAFifthCellFailsTheListing)
{
    struct Case
    {
        const char* what;
        QByteArray log;
        const char* row; // the data row the error names
    };
    // Rows are counted from zero after the header line. Lines are split before quotes are looked
    // at: the break inside "A\nB" leaves row 0 with a fifth cell and makes the rest, B",x, a row 1
    // with two cells. A line starting with # is not skipped, so it fails as row 0.
    const Case cases[] = {
        {"blank line among the rows", "h\n" + logRow(0, "A", "Off").toUtf8() + "\n\n" + logRow(2, "", "On").toUtf8() + "\n",
         "row 1"},
        {"short row", "h\n" + logRow(0, "A", "Off").toUtf8() + "\n2020-11-12 14:30:01.000,1,0,1\n", "row 1"},
        {"quoted line break", "h\n\"2020-11-12 14:30:00.000\",1,0,1,\"A\nB\",x\n", "row 1"},
        {"comment line", "h\n# note\n" + logRow(0, "A", "Off").toUtf8() + "\n", "row 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveBuilder b;
        b.addIndex(indexXml({})).add("AlmanacData/LaserLog/a.csv", c.log);
        KLBFile klb(write(b));
        // The exception is caught by hand and not through thrown because its type is tested as
        // well, and the message is searched for just the column and the row.
        try {
            klb.logFiles();
            ADD_FAILURE() << "no error";
        } catch (const std::out_of_range& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("column 4"), std::string::npos) << message;
            EXPECT_NE(message.find(c.row), std::string::npos) << message;
        }
    }
}

TEST_F(KLBArchive, MergedLogsHoldOneHeaderAndEveryRowInListOrderAndImport)
{
    const QStringList rows1 = spot(0, "A1") + spot(20, "A2");
    const QStringList rows2 = spot(40, "B1");
    const QStringList rows3 = spot(60, "C1") + spot(80, "C2");
    ArchiveBuilder b;
    b.addIndex(indexXml({}))
        .add("AlmanacData/LaserLog/3.csv", logText(rows3))
        .add("AlmanacData/LaserLog/1.csv", logText(rows1))
        .add("AlmanacData/LaserLog/2.csv", logText(rows2));
    KLBFile klb(write(b));
    QList<KLBLogFile> logs = klb.logFiles();
    ASSERT_EQ(logs.size(), 3);
    // The logs were listed in archive order, 3, 1, 2. After the swap they are in neither archive,
    // name nor time order, so the merged text can match only if it follows the list it was given.
    std::swap(logs[0], logs[1]); // 1.csv, 3.csv, 2.csv

    std::unique_ptr<QTemporaryFile> merged = klb.mergeLogFilesIntoTemporaryFile(logs);
    ASSERT_TRUE(merged);
    // The name is kept for the last check, made after the object that owns the file has been
    // released.
    const QString mergedName = merged->fileName();
    // Each log ends in its own line break, and the merge adds one after it: an empty line follows.
    const QString expected = kLogHeader + "\n" + rows1.join("\n") + "\n\n" + rows3.join("\n") + "\n\n" +
                             rows2.join("\n") + "\n\n";
    EXPECT_EQ(QString::fromUtf8(readAll(mergedName)), expected);
    EXPECT_TRUE(QFileInfo(mergedName).absolutePath().startsWith(QDir::tempPath()));

    // The merged file imports as one log after a mass-spectrometer file.
    Plugins().findPlugins();
    ASSERT_TRUE(Session().newSession());
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter("NuPlasma2Importer"));
    ASSERT_TRUE(importer);
    importer->setFileName(ostreltest::sourceDir() + "/tests/data/importers/nuplasma2/newer_layout.csv");
    int finished = 0;
    QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
    importer->importDataAsync();
    // The import runs asynchronously, so the test handles events until finished arrives or 10 s
    // have passed. Asserting this keeps the steps below from working on a session that is still
    // being filled.
    ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished > 0; }, 10000));
    ostreltest::processEvents();
    ASSERT_FALSE(importer->failed());
    Session().data()->calculateTotalBeam(); // the index time, as the import action makes it
    // The laser log is imported into a session that already has an index time; if there is none,
    // the test stops here and not with a less clear failure later.
    ASSERT_TRUE(Session().data()->indexTime() && !Session().data()->indexTime()->is_empty());
    const auto record = Session().data()->importLaserLog(mergedName);
    ASSERT_TRUE(record);
    // In the merged file C1 and C2 come before B1, but B1 starts at 40 s and C1 at 60 s, so the
    // expected order differs from the order in the file.
    QStringList names;
    for (const auto& sample : Session().data()->laserLogSamples())
        names << sample->sampleName();
    // Every sample of the three logs, which the import puts in time order.
    EXPECT_EQ(names, QStringList({"A1", "A2", "B1", "C1", "C2"}));

    // The file goes with its object.
    merged.reset();
    EXPECT_FALSE(QFile::exists(mergedName));
    // The session is shared through Session(), so a new one is started to keep the imported data
    // out of later tests.
    ASSERT_TRUE(Session().newSession());
}

TEST_F(KLBArchive, MergingKeepsALogWithoutLineBreakWholeAndFailsOnAMissingEntry)
{
    ArchiveBuilder b;
    b.addIndex(indexXml({})).add("AlmanacData/LaserLog/1.csv", "h\nr1\n").add("AlmanacData/LaserLog/2.csv", "only");
    KLBFile klb(write(b));
    // Merging finds the entries by path, so the other members can keep their initial values.
    KLBLogFile first, second, missing;
    first.path = "AlmanacData/LaserLog/1.csv";
    second.path = "AlmanacData/LaserLog/2.csv";
    missing.path = "AlmanacData/LaserLog/3.csv";
    const auto merged = klb.mergeLogFilesIntoTemporaryFile({first, second});
    // The first log contributes its text and one added line break. The second has no line break
    // that could end a header, so all of it is kept, followed by its own added break.
    EXPECT_EQ(readAll(merged->fileName()), QByteArray("h\nr1\n\nonly\n"));
    // The first log can be read, but the missing second one makes the whole call throw, so the
    // caller gets no half-merged file.
    EXPECT_EQ(thrown([&] { klb.mergeLogFilesIntoTemporaryFile({first, missing}); }),
              "Could not locate the specified file: AlmanacData/LaserLog/3.csv");
}

TEST_F(KLBArchive, PatternsAreFoundByNameAndIdWithTheirMetadata)
{
    const QString pictures = "<ImportedImages><Image><SampleName>Overview</SampleName></Image>"
                             "<Image><SampleName>Detail</SampleName></Image></ImportedImages>"
                             "<SampleMaps><Map><SampleName>Map 1</SampleName></Map></SampleMaps>";
    ArchiveBuilder b;
    b.addIndex(indexXml({{"Zircon", "id-1", {{"Spot", "12.5"}, {"Unit", "12.5 ppm"}, {"Spot", " 40 "}}},
                         {"Apatite", "id-2", {{"", "1"}, {"Empty", ""}, {"Exp", "1e3"}}},
                         {"Zircon", "id-3", {{"Depth", "7"}}},
                         {"Bare", "id-4", {}},
                         {"", "id-5", {}}},
                        pictures));
    KLBFile klb(write(b));

    EXPECT_EQ(klb.patternID("Zircon"), "id-3"); // the later of two drawings
    EXPECT_EQ(klb.patternID("Apatite"), "id-2");
    // The lookup by id still reaches the first Zircon, although the lookup by name gives the later
    // one.
    EXPECT_EQ(klb.patternName("id-1"), "Zircon");
    EXPECT_EQ(klb.patternName("id-4"), "Bare");
    // The failing lookups are a name in the wrong case, an unknown name, the id of a drawing whose
    // name is empty, an id in the wrong case and an empty id. Lookups by id fail with the same
    // message as those by name.
    for (const auto& lookup : std::vector<std::function<void()>>{
             [&] { klb.patternID("zircon"); }, [&] { klb.patternID("Nothing"); }, [&] { klb.patternName("id-5"); },
             [&] { klb.patternName("ID-1"); }, [&] { klb.patternName(""); }})
        EXPECT_EQ(thrown(lookup), "Could not find pattern matching the specified name");

    const auto metadata = klb.patternMetadata();
    // The keys of a QMap are sorted, so the empty name comes first, and the two Zircon drawings
    // share one key.
    EXPECT_EQ(metadata.keys(), QStringList({"", "Apatite", "Bare", "Zircon"}));
    // The later Zircon replaces the earlier one as a whole; Spot and Unit are not merged into its
    // items.
    EXPECT_EQ(metadata["Zircon"], (QMap<QString, QVariant>{{"Depth", 7.0}}));
    // The items without a name or without a value are left out, and 1e3 is read as the number
    // 1000.
    EXPECT_EQ(metadata["Apatite"], (QMap<QString, QVariant>{{"Exp", 1000.0}}));
    EXPECT_TRUE(metadata["Bare"].isEmpty());

    // The first Zircon's items, seen where they are the only drawing of that name.
    ArchiveBuilder single;
    // The third item is called Spot2 here because a map holds one value per name, and a second
    // Spot would hide the first.
    single.addIndex(indexXml({{"Zircon", "id-1", {{"Spot", "12.5"}, {"Unit", "12.5 ppm"}, {"Spot2", " 40 "}}}}));
    const auto items = KLBFile(write(single, "single.klb")).patternMetadata()["Zircon"];
    EXPECT_EQ(items["Spot"].userType(), QMetaType::Double);
    EXPECT_EQ(items["Spot"].toDouble(), 12.5);
    EXPECT_EQ(items["Unit"].userType(), QMetaType::QString);
    EXPECT_EQ(items["Unit"].toString(), "12.5 ppm");
    EXPECT_EQ(items["Spot2"].toDouble(), 40.0);

    // The names come in document order and are not sorted, or Detail would be first.
    EXPECT_EQ(klb.imageNames(), QStringList({"Overview", "Detail"}));
    EXPECT_EQ(klb.sampleMapNames(), QStringList({"Map 1"}));
}

TEST_F(KLBArchive, IndexValuesAreElementTextsAndCData)
{
    // The name is a child element; attributes, later children of the same name and comments do not
    // count, CDATA does, and the first text of an element is its value.
    const QByteArray xml = "<Experiment><Drawings>"
                           "<D Name=\"Attr\"><PatternId>a</PatternId></D>"
                           "<D><Name><![CDATA[Spot <1>]]></Name><PatternId>b</PatternId></D>"
                           "<D><!-- note --><Name>First</Name><Name>Second</Name><PatternId>c</PatternId></D>"
                           "<D><Name>Gr\xc3\xbcn</Name><PatternId>d</PatternId></D>"
                           "</Drawings></Experiment>";
    ArchiveBuilder b;
    b.addIndex(xml);
    KLBFile klb(write(b));
    // The first drawing has its name in an attribute, so it counts as having none, and its id is
    // reported as not found.
    EXPECT_EQ(thrown([&] { klb.patternName("a"); }), "Could not find pattern matching the specified name");
    EXPECT_EQ(klb.patternName("b"), "Spot <1>");
    EXPECT_EQ(klb.patternName("c"), "First");
    // The two escaped bytes are one letter in UTF-8, so a byte-by-byte conversion would give a
    // name one character longer.
    EXPECT_EQ(klb.patternName("d"), QString::fromUtf8("Gr\xc3\xbcn"));
}

TEST_F(KLBArchive, MalformedIndexesAndEntityDeclarationsGiveWhatWasParsed)
{
    // Nested entities would grow to gigabytes if expanded; the parser leaves them alone.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE Experiment [\n<!ENTITY l0 \"lol\">\n";
    // Levels 1 to 9 each refer ten times to the level below, so &l9; stands for 10^9 copies of the
    // three letters in l0, about 3 GB.
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&l" + QByteArray::number(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<Experiment><Drawings><D><Name>&l9;</Name><PatternId>x</PatternId></D>"
              "<D><Name>Plain</Name><PatternId>y</PatternId></D></Drawings></Experiment>";
    ArchiveBuilder b;
    b.addIndex(laughs);
    KLBFile klb(write(b));
    // Even l1 expands to 30 characters, so a length below 10 shows that nothing was expanded. The
    // drawing after it must still be read.
    EXPECT_LT(klb.patternName("x").size(), 10);
    EXPECT_EQ(klb.patternID("Plain"), "y");

    struct Case
    {
        const char* what;
        QByteArray xml;
        QStringList images;
    };
    // The index that is cut short keeps what came before the cut, even the partial text Tw. The
    // one with another document element is well formed but gives nothing, because its images do
    // not lie under Experiment.
    const Case cases[] = {
        {"cut short", "<Experiment><ImportedImages><I><SampleName>One</SampleName></I><I><SampleName>Tw", {"One", "Tw"}},
        {"no document element", "", {}},
        {"other document element", "<Session><ImportedImages><I><SampleName>A</SampleName></I></ImportedImages></Session>", {}},
        {"binary", QByteArray("\x00\x01\x02<", 4), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ArchiveBuilder m;
        m.addIndex(c.xml);
        // Opening has to succeed for all of these: the constructor needs an entry of the right
        // name, and unreadable content shows up as empty lists.
        KLBFile f(write(m, "malformed.klb"));
        EXPECT_EQ(f.imageNames(), c.images);
        EXPECT_TRUE(f.patternMetadata().isEmpty());
        // One is the name of an image in the first case, and image names must not be found as
        // patterns.
        EXPECT_EQ(thrown([&] { f.patternID("One"); }), "Could not find pattern matching the specified name");
    }
}

TEST_F(KLBArchive, EntryNamesThatLookLikePathsAreOnlyNames)
{
    // The archive lies two folders down, so any file an entry name steered up would land in view.
    const QString parent = tmp.filePath("outer");
    ASSERT_TRUE(QDir().mkpath(parent + "/inner"));
    // Resolved against the inner folder, the first name would be outer/x.csv, the third
    // inner/x.csv and the last, after three steps up, outer/y.csv. The folder listings at the end
    // would show such files; the absolute path is checked by itself.
    const QStringList names = {"../x.csv", "/abs/x.csv", "ScanData/a/../../x.csv", "ScanData\\b\\x.csv",
                               "AlmanacData/LaserLog/../../../y.csv"};
    ArchiveBuilder b;
    b.addIndex(indexXml({}));
    for (const QString& n : names)
        b.add(n, logText(spot(0, n)));
    KLBFile klb(write(b, "outer/inner/experiment.klb"));
    EXPECT_EQ(klb.allNames(), QStringList{"Experiment.xml"} + names);
    // Each entry holds its own name in its log text, so reading the wrong entry would be noticed.
    for (const QString& n : names)
        EXPECT_EQ(klb.readFile(n), logText(spot(0, n))) << n.toStdString();

    const QList<KLBLogFile> logs = klb.logFiles();
    // The last name alone begins with the log folder, and it is compared as plain text, without
    // resolving the dots.
    ASSERT_EQ(logs.size(), 1);
    const auto merged = klb.mergeLogFilesIntoTemporaryFile(logs);
    EXPECT_FALSE(merged->fileName().contains("y.csv"));
    // merged is still alive here, so its file exists while the folders are listed and would be
    // seen if it lay beside the archive.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"outer"}));
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"inner"}));
    EXPECT_EQ(QDir(parent + "/inner").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"experiment.klb"}));
    EXPECT_FALSE(QFile::exists("/abs/x.csv"));
}

TEST_F(KLBArchive, EntriesThatCannotBeReadWholeFailWithoutPartialBytes)
{
    const QByteArray text = QByteArray("0123456789abcdef").repeated(4096); // 64 KiB, deflates well
    // Each call writes a fresh archive, so every file below carries a single kind of damage. The
    // entry ok.csv stays as it is, to show that the rest of the archive can still be read.
    const auto build = [&](const QString& name) {
        ArchiveBuilder b;
        b.addIndex(indexXml({})).add("ScanData/a/run.csv", text).add("ScanData/a/ok.csv", "fine");
        return write(b, name);
    };

    // Damaged data: the deflated bytes are overwritten in the middle.
    const QString damaged = build("damaged.klb");
    {
        QByteArray bytes = readAll(damaged);
        const EntryHeaders h = findHeaders(bytes, "ScanData/a/run.csv");
        // A local zip header has 30 fixed bytes followed by the entry name; with no extra field,
        // the compressed data starts right after the name.
        const int data = h.local + 30 + int(QByteArray("ScanData/a/run.csv").size());
        // Bytes 20 to 59 of the data are replaced, so the stream begins correctly and goes wrong
        // while it is being inflated.
        for (int i = 20; i < 60; ++i)
            bytes[data + i] = char(0xA5 ^ i);
        writeAll(damaged, bytes);
    }
    // Cut data: the directory says fewer compressed bytes than the entry needs.
    const QString cut = build("cut.klb");
    // The third argument is the compressed size and the fourth the uncompressed one; -1 stands for
    // a size that is not changed.
    patchSizes(cut, "ScanData/a/run.csv", 40, -1);
    // Lying sizes: more or fewer bytes declared than the entry inflates to.
    const QString longer = build("longer.klb");
    patchSizes(longer, "ScanData/a/run.csv", -1, quint32(text.size() + 10));
    const QString shorter = build("shorter.klb");
    patchSizes(shorter, "ScanData/a/run.csv", -1, quint32(text.size() - 10));
    // Declared sizes that are refused before anything is allocated.
    const QString huge = build("huge.klb");
    // This is 2147483648, one more than the largest 32-bit signed integer.
    patchSizes(huge, "ScanData/a/run.csv", -1, 0x80000000u);
    const QString bomb = build("bomb.klb");
    // 200 MiB is more than 1000 times even the 65536 bytes of the text, so it is far over that
    // ratio for the smaller deflated data. It is also below 2 GiB, so the other size limit does
    // not apply.
    patchSizes(bomb, "ScanData/a/run.csv", -1, 200u * 1024 * 1024);

    for (const QString& file : {damaged, cut, longer, shorter, huge, bomb}) {
        SCOPED_TRACE(file.toStdString());
        KLBFile klb(file);
        // When readFile throws, the assignment does not take place, so the old text must still be
        // there afterwards.
        QByteArray bytes = "untouched";
        const std::string message = thrown([&] { bytes = klb.readFile("ScanData/a/run.csv"); });
        EXPECT_NE(message.find("ScanData/a/run.csv"), std::string::npos) << message;
        EXPECT_EQ(bytes, QByteArray("untouched"));
        // The same object reads the next entry, so a failed read must not leave the archive
        // unusable.
        EXPECT_EQ(klb.readFile("ScanData/a/ok.csv"), QByteArray("fine"));
    }
    // The zip library's own errors for the damaged and cut data, ours for the sizes.
    EXPECT_EQ(thrown([&] { KLBFile(damaged).readFile("ScanData/a/run.csv"); }), "Zlib error: data error (ScanData/a/run.csv)");
    EXPECT_EQ(thrown([&] { KLBFile(cut).readFile("ScanData/a/run.csv"); }), "CRC error (ScanData/a/run.csv)");
    // The text has 65536 bytes and 10 more were declared, which gives the 65546 in the message.
    EXPECT_NE(thrown([&] { KLBFile(longer).readFile("ScanData/a/run.csv"); }).find("does not hold the 65546 bytes"),
              std::string::npos);
    EXPECT_NE(thrown([&] { KLBFile(huge).readFile("ScanData/a/run.csv"); }).find("2 GiB"), std::string::npos);
    EXPECT_NE(thrown([&] { KLBFile(bomb).readFile("ScanData/a/run.csv"); }).find("1000 times"), std::string::npos);
}

TEST_F(KLBArchive, LargeEntriesOfOrdinaryRatioAreRead)
{
    // 65 MiB stored as they are: above the size where the ratio is checked, at a ratio of 1.
    QByteArray big(65 * 1024 * 1024, 'x');
    // The step is no multiple of a usual block size, so the letters fall at a different place in
    // each block, and a block repeated or moved while reading would change the comparison.
    for (int i = 0; i < big.size(); i += 4099)
        big[i] = char('a' + i % 26);
    ArchiveBuilder b;
    b.addIndex(indexXml({})).add("ScanData/a/big.csv", big, ArchiveBuilder::Store);
    KLBFile klb(write(b));
    EXPECT_EQ(klb.readFile("ScanData/a/big.csv"), big);
}

} // namespace
