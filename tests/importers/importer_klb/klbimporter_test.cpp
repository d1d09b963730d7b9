// The KLB importer through the plug-in manager, on archives written by Python's zipfile around a real
// Agilent export: data, aligned laser-log samples with their pattern metadata, the one-archive choice,
// missing parts and bad files.

#include "containerfixture.h"

#include "klblaserlog.h"

#include "datamanager/importedlaserlogfile.h"
#include "helpers/timeoffset.h"
#include "io/importbatch.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

// Builds small KLB archives, runs them through the import plug-in and compares what the session
// then holds with values worked out apart from it. The constants below describe one experiment: an
// index with patterns and a laser log that fits the STD-1 export, which makeKlb packs with that
// export into an archive. The tests then read back records, laser-log samples, messages and
// problems from the shared session. That session outlives a single import, so tests that run
// several archives either open a new session in between or count on what the earlier import left
// there. Expected time offsets come from the same toolbox call on the session's total beam.
const QString kPlugin = QStringLiteral("KLBImporter");

// The patterns and the log's names are matched to give three different cases: NIST610 has a
// pattern with two items, NIST612 has a pattern without any, and NIST614, the third ablation in
// the log, has no pattern at all. "50" is expected back as a number and "A12" as text, so changing
// either value changes what the first test proves.
const char kIndex[] = "<?xml version=\"1.0\"?>\n<Experiment><Drawings>"
                      "<Pattern><Name>NIST610</Name><PatternId>p1</PatternId><OstrelMetaData>"
                      "<Item><SampleName>Spot</SampleName><SampleValue>50</SampleValue></Item>"
                      "<Item><SampleName>Mount</SampleName><SampleValue>A12</SampleValue></Item>"
                      "</OstrelMetaData></Pattern>"
                      "<Pattern><Name>NIST612</Name><PatternId>p2</PatternId></Pattern>"
                      "</Drawings></Experiment>\n";

// The laser log of the STD-1 export: laser on over the three ablations (about 26-84 s, 103-161 s and
// 181-221 s after the acquisition start, 15:06:01 local), written by a laser clock 7 s ahead.
QByteArray laserLog()
{
    // Local time, 7 s after the acquisition start of 15:06:01. These 7 s are what the alignment
    // has to find again, so the first test expects an offset near -7.
    const QDateTime start(QDate(2015, 10, 29), QTime(15, 6, 8));
    QByteArray csv = "Timestamp,Seq,Sub,Vertex,Name,X,Y,TX,TY,Speed,State,Rep,Type,Spot,a,b,c,d,Z\n";
    const auto add = [&](double s, const char* name, const char* state) {
        // Seconds become whole milliseconds: 26 gives 26000 ms and the stamp 15:06:34.000. The row
        // must keep the 19 columns of the header, with the name in the fifth and the state in the
        // eleventh.
        csv += start.addMSecs(qint64(s * 1000)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1() +
               ",1,0,1," + name + ",10,20,10,20,0," + state + ",10,Spot,50,0,0,0,0,3\n";
    };
    // The log opens with the laser off, so that the first "On" row is a change of state with a
    // known time before it.
    add(0, "", "Off");
    // The ablations last 58, 58 and 40 s. The unequal lengths and gaps give the on/off pattern a
    // shape that fits the beam at one shift better than at others.
    const struct { double on, off; const char* name; } ablations[] = {
        {26, 84, "NIST610"}, {103, 161, "NIST612"}, {181, 221, "NIST614"}};
    // Two rows for each ablation, named on the "On" row and nameless on the "Off" row: with the
    // opening row that makes seven data rows and three samples.
    for (const auto& a : ablations) {
        add(a.on, a.name, "On");
        add(a.off, "", "Off");
    }
    return csv;
}

} // namespace

// Fixture for the KLB tests. GoogleTest makes a new fixture object for each test, so the temporary
// folder and the archives in it are not shared between tests; session properties and stored
// settings are not part of the object, which is why SetUp resets them.
class KLBImporterTest : public ContainerFixture
{
protected:
    void SetUp() override
    {
        ContainerFixture::SetUp();
        // An entry choice left behind would decide what the next archive imports. Setting an
        // invalid QVariant makes isValid() false again, the state the tests take for "no choice".
        Session().setProperty("KLBImportFiles", QVariant());
        Session().setProperty("KLBImportLogs", QVariant());
        // QSettings persist between runs of the program. With both keys removed, the log filter
        // works with its defaults, which the tests rely on when they build the expected table from
        // a default KLBLaserLog::Settings.
        QSettings settings;
        settings.remove(QStringLiteral("MinimumLaserLogOnDuration"));
        settings.remove(QStringLiteral("LogEventsToKeep"));
    }

    // An archive of the given entries (name, bytes), written by Python's zipfile.
    QString makeKlb(const QString& name, const QList<QPair<QString, QByteArray>>& entries)
    {
        // The script reads its arguments by position: first the archive, then pairs of entry name
        // and source file. For one entry the list is archive, "Experiment.xml", file; the slices
        // from 2 and from 3 in steps of two pick the names and the files.
        QStringList args{m_dir.filePath(name)};
        for (int i = 0; i < entries.size(); ++i) {
            // Entry names contain slashes and so cannot serve as file names here. The archive's
            // name and the entry's index keep the sources of several archives in one test apart.
            const QString file = m_dir.filePath(QStringLiteral("entry%1_%2").arg(name).arg(i));
            EXPECT_TRUE(writeBytes(file, entries.at(i).second));
            args << entries.at(i).first << file;
        }
        // Mode 'w' starts a new archive, and the entries are written in the order of the list.
        containers::python(QStringLiteral("import sys, zipfile\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                          "    for n, f in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                          "        z.write(f, n)\n"),
                           args);
        return m_dir.filePath(name);
    }

    // A complete archive: index, one data file, one log and a stream outside the LaserLog folder
    // that no test expects to see imported. The data entry's name can be changed so that two
    // archives with the same bytes can be told apart by their records.
    QString fullKlb(const QString& name, const QString& dataEntry = QStringLiteral("ScanData/p1/STD-1.csv"))
    {
        return makeKlb(name, {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                              {dataEntry, fileBytes(containers::agilent("STD-1.csv"))},
                              {QStringLiteral("AlmanacData/LaserLog/log1.csv"), laserLog()},
                              {QStringLiteral("AlmanacData/Other/stream.bin"), QByteArray("xyz")}});
    }

    static QList<QSharedPointer<ImportedLaserLogFile>> logs() { return data()->importedLaserLogFiles(); }

    // Deleted with everything in it when the fixture object goes, so paths from it must not be
    // used beyond the test.
    QTemporaryDir m_dir;
};

TEST_F(KLBImporterTest, DataAndLaserLogAreImportedAndTheLogIsAlignedByTheTimeOffset)
{
    // The extension is in capitals on purpose: the importer states ".klb" and must still recognise
    // the file.
    const QString klb = fullKlb(QStringLiteral("run.KLB"));
    EXPECT_TRUE(importer(kPlugin, klb)->correctFormat());
    EXPECT_EQ(importer(kPlugin)->acceptedFileExtensions(), QStringLiteral(".klb"));
    const ImportRun run = import(kPlugin, klb);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks.first(), QStringLiteral("KLB importer"));
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading data"));
    // In the message the slashes of the entry's path appear as underscores.
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Importing ScanData_p1_STD-1.csv")));

    // The data record names the archive and the entry.
    EXPECT_EQ(containers::recordPaths(), QStringList{klb + QStringLiteral("/ScanData/p1/STD-1.csv")});
    ASSERT_EQ(logs().size(), 1);
    const QSharedPointer<ImportedLaserLogFile> record = logs().first();

    // The expected offset: the toolbox's own answer for the session's total beam (non-finite values
    // as 0) against the log's stepped state, read independently from the same table.
    KLBLaserLog table;
    // The raw bytes go into a separate table, so its times are still unshifted and can be compared
    // with the record the importer has moved.
    table.append(laserLog(), QStringLiteral("log1.csv"));
    table.filterEvents(KLBLaserLog::Settings());
    const auto arrays = table.steppedArrays();
    // A copy, because the next line overwrites its non-finite values and the session's own total
    // beam must stay as it is.
    OstrelArray beam = *data()->totalBeam();
    beam.elem(arma::find_nonfinite(beam)).zeros();
    const double expected = OstrelHelpers::timeOffset(*data()->indexTime(), beam, arrays.value("laserLogTime"),
                                                      arrays.value("LaserState"));
    // A NaN or infinite offset would make every comparison below meaningless, so the test stops
    // here.
    ASSERT_TRUE(std::isfinite(expected));
    // The log was written 7 s ahead of the data, so the shift is close to -7 s.
    EXPECT_NEAR(expected, -7.0, 1.0);
    // The offset must be both noted in the record and applied to its times: the first recorded
    // time less the first raw time gives the same number.
    EXPECT_NEAR(record->timeOffset(), expected, 1e-6);
    EXPECT_NEAR((*record->laserLogTime())[0] - arrays.value("laserLogTime")[0], expected, 1e-6);

    const QList<QSharedPointer<LaserLogSample>> samples = data()->laserLogSamples();
    ASSERT_EQ(samples.size(), 3);
    // Seconds since the epoch for 15:06:34, the first "On" on the laser's clock. With an offset
    // near -7 s the sample should start at about 15:06:27.
    const double firstOn = QDateTime(QDate(2015, 10, 29), QTime(15, 6, 8)).toMSecsSinceEpoch() / 1000.0 + 26.0;
    EXPECT_NEAR(samples.at(0)->startTimestamp(), firstOn + expected, 1e-6);
    EXPECT_EQ(samples.at(0)->sampleName(), QStringLiteral("NIST610"));
    EXPECT_EQ(samples.at(0)->metadata(QStringLiteral("Spot")), QVariant(50.0));
    EXPECT_EQ(samples.at(0)->metadata(QStringLiteral("Mount")), QVariant(QStringLiteral("A12")));
    EXPECT_TRUE(samples.at(1)->metadata().isEmpty());
    EXPECT_EQ(samples.at(2)->sampleName(), QStringLiteral("NIST614"));
    // One message covers all three samples; a message for each sample would fail the count.
    EXPECT_EQ(run.information().filter(QStringLiteral("Adjusted the time of 3 laser samples by")).size(), 1);
}

// The choice is held in two properties of the session, not passed with the import, so it would
// reach the next archive too unless the importer cleared it.
TEST_F(KLBImporterTest, AChoiceServesOneArchiveAndIsClearedAfterIt)
{
    const QString first = fullKlb(QStringLiteral("first.klb"));
    // Same export, but the data entry lies under p9. If the first archive's choice were still in
    // force, ScanData/p1/STD-1.csv would be looked for here and not found.
    const QString second = fullKlb(QStringLiteral("second.klb"), QStringLiteral("ScanData/p9/other.csv"));
    // The import action's choice for the first archive: its data file and no log.
    Session().setProperty("KLBImportFiles", QStringList{QStringLiteral("ScanData/p1/STD-1.csv")});
    // Choices are given as entry paths inside the archive, not as paths on disk.
    Session().setProperty("KLBImportLogs", QStringList{QStringLiteral("AlmanacData/LaserLog/log1.csv")});
    EXPECT_EQ(import(kPlugin, first).finished, 1);
    // Both properties must be gone once the import has finished, as the next import reads the same
    // session object.
    EXPECT_FALSE(Session().property("KLBImportFiles").isValid());
    EXPECT_FALSE(Session().property("KLBImportLogs").isValid());

    // The second (from a template or a folder) takes its own entries, not the first one's.
    ASSERT_TRUE(Session().newSession());
    // The record list is compared as a whole below, so the first import must be out of the session
    // before the second one starts.
    ostreltest::processEvents();
    const ImportRun run = import(kPlugin, second);
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(containers::recordPaths(), QStringList{second + QStringLiteral("/ScanData/p9/other.csv")});

    // A choice naming an entry that is not there is one warning; the rest goes on.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    Session().setProperty("KLBImportFiles", QStringList{QStringLiteral("ScanData/gone.csv")});
    const ImportRun stale = import(kPlugin, first);
    EXPECT_EQ(stale.finished, 1);
    // Only the first problem is fixed by this test; more may follow from the data file that was
    // not read.
    ASSERT_GE(stale.problems().size(), 1);
    EXPECT_TRUE(stale.problems().first().contains(QLatin1String("Could not locate the specified file: ScanData/gone.csv")));
}

// Each archive lacks one part or holds it in an unusable form. The import must still finish, with
// exactly the listed warnings and with the samples that the remaining parts allow.
TEST_F(KLBImporterTest, MissingPartsEndWithOneWarningEach)
{
    const QString noData = makeKlb(QStringLiteral("nodata.klb"), {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                                                 {QStringLiteral("AlmanacData/LaserLog/l.csv"), laserLog()}});
    const QString noLogs = makeKlb(QStringLiteral("nologs.klb"),
                                   {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                    {QStringLiteral("ScanData/p1/STD-1.csv"), fileBytes(containers::agilent("STD-1.csv"))}});
    // Cutting just after the first line break leaves the header row alone: a log that can be read
    // but has no rows.
    const QString headerOnly = makeKlb(QStringLiteral("header.klb"),
                                       {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                        {QStringLiteral("ScanData/p1/STD-1.csv"), fileBytes(containers::agilent("STD-1.csv"))},
                                        {QStringLiteral("AlmanacData/LaserLog/l.csv"), laserLog().left(laserLog().indexOf('\n') + 1)}});
    // A log whose directory declares about 3.7 GB is never read.
    const QString liar = makeKlb(QStringLiteral("liar.klb"),
                                 {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                  {QStringLiteral("ScanData/p1/STD-1.csv"), fileBytes(containers::agilent("STD-1.csv"))},
                                  {QStringLiteral("AlmanacData/LaserLog/l.csv"), laserLog()}});
    // Overwrites the uncompressed size of the log entry in both places where a zip keeps it, the
    // local header and the central directory. In each tuple stand the offsets of the size, the
    // name length and the name from the signature. 0xF0000000 is 4026531840, the number the
    // warning must quote. Four bytes replace four bytes, so no other offset in the archive moves.
    containers::python(QStringLiteral("import sys, struct\n"
                                      "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                                      "name = b'AlmanacData/LaserLog/l.csv'\n"
                                      "for sig, size, nlen, noff in ((b'PK\\x03\\x04', 22, 26, 30), (b'PK\\x01\\x02', 24, 28, 46)):\n"
                                      "    i = b.find(sig)\n"
                                      "    while i >= 0:\n"
                                      "        n = struct.unpack('<H', b[i + nlen:i + nlen + 2])[0]\n"
                                      "        if bytes(b[i + noff:i + noff + n]) == name:\n"
                                      "            b[i + size:i + size + 4] = struct.pack('<I', 0xF0000000)\n"
                                      "        i = b.find(sig, i + 4)\n"
                                      "open(sys.argv[1], 'wb').write(bytes(b))\n"),
                       {liar});
    // The warnings are pieces of text in the order in which the problems must come; samples is the
    // number of laser-log samples in the session afterwards.
    struct Case
    {
        QString archive;
        QStringList warnings;
        int samples;
    };
    // The oversized log gives two warnings: one for the skipped entry and, as nothing else fills
    // the log, the one a header-only log gives. Without a data file the three samples are still
    // made, but there is no beam to align them to.
    const Case cases[] = {
        {liar, {QStringLiteral("was skipped: it declares 4026531840 bytes"), QStringLiteral("hold no data rows")}, 0},
        {noData, {QStringLiteral("holds no data file under \"ScanData\""), QStringLiteral("was not aligned in time")}, 3},
        {noLogs, {QStringLiteral("holds no laser log under \"AlmanacData/LaserLog\"")}, 0},
        {headerOnly, {QStringLiteral("hold no data rows")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        // A new session for each case, otherwise samples and data of the case before would count
        // in this one.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const ImportRun run = import(kPlugin, c.archive);
        EXPECT_EQ(run.finished, 1);
        // The sizes must agree before the loop below, which indexes both lists with the same i.
        ASSERT_EQ(run.problems().size(), c.warnings.size()) << run.problems().join('\n').toStdString();
        for (int i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(run.problems().at(i).contains(c.warnings.at(i))) << run.problems().at(i).toStdString();
        EXPECT_EQ(data()->laserLogSamples().size(), c.samples);
    }
}

TEST_F(KLBImporterTest, BadFilesAreRefusedOrEndWithOneError)
{
    const QString empty = m_dir.filePath(QStringLiteral("empty.klb"));
    ASSERT_TRUE(writeBytes(empty, QByteArray()));
    const QString text = m_dir.filePath(QStringLiteral("text.klb"));
    ASSERT_TRUE(writeBytes(text, "no zip"));
    const QString noIndex = makeKlb(QStringLiteral("noindex.klb"), {{QStringLiteral("ScanData/a.csv"), QByteArray("x")}});
    // The index inside is the valid one, so the name's extension alone is the reason for the
    // refusal.
    const QString wrongName = makeKlb(QStringLiteral("run.zip"), {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)}});
    for (const QString& refused : {empty, text, wrongName})
        EXPECT_FALSE(importer(kPlugin, refused)->correctFormat()) << refused.toStdString();

    struct Case
    {
        QString archive;
        const char* error;
    };
    // These files are imported directly, without asking correctFormat first, so the importer
    // itself must end with one error when the zip cannot be opened or has no index.
    const Case cases[] = {
        {text, "Could not open KLB file as a zip."},
        {noIndex, "Could not locate the specified file: Experiment.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.toStdString());
        const ImportRun run = import(kPlugin, c.archive, false);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().contains(QLatin1String(c.error))) << run.problems().first().toStdString();
    }
    // Checked after both cases, as they run in the same session and neither may leave anything in
    // it.
    expectNothingRegistered();
}

TEST_F(KLBImporterTest, ASecondImportOfTheLogLeavesTheSamplesOfTheFirstWhereTheyWere)
{
    const QString klb = fullKlb(QStringLiteral("again.klb"));
    ASSERT_EQ(import(kPlugin, klb).finished, 1);
    const QList<QSharedPointer<LaserLogSample>> first = data()->laserLogSamples();
    ASSERT_EQ(first.size(), 3);
    // The start times are copied as numbers. The list holds shared pointers to the live samples,
    // so a second shift would show in them too, and comparing them with themselves would prove
    // nothing.
    std::vector<double> starts;
    for (const auto& s : first)
        starts.push_back(s->startTimestamp());

    // The same log in another archive (the same archive's log is held already).
    const QString second = makeKlb(QStringLiteral("log-again.klb"),
                                   {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                    {QStringLiteral("AlmanacData/LaserLog/log1.csv"), laserLog()}});
    // This archive has no data file; its log is aligned to the data that the first import left in
    // the session.
    const ImportRun again = import(kPlugin, second);
    EXPECT_EQ(again.finished, 1);
    // Three old and three new samples. If the old ones were shifted again, they would move by
    // roughly another -7 s and miss their stored start times.
    ASSERT_EQ(data()->laserLogSamples().size(), 6);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(first.at(i)->startTimestamp(), starts[size_t(i)]) << i;
    // The message must speak of 3 samples, not 6: the adjustment covers the new log's samples
    // alone.
    EXPECT_EQ(again.information().filter(QStringLiteral("Adjusted the time of 3 laser samples")).size(), 1);
}

// An archive imported again imports only the data files it gained since; the files and the laser log
// the session holds already are left out and counted as held, and an archive of which every part is
// held imports nothing and is no failure.
TEST_F(KLBImporterTest, AnArchiveImportedAgainImportsOnlyTheDataFilesItGained)
{
    // The path matters here: held parts are named by archive path and entry, so the archive
    // written later must have this same name to be taken for the same one.
    const QString klb = fullKlb(QStringLiteral("day.klb"));
    ASSERT_EQ(import(kPlugin, klb).finished, 1);
    ASSERT_EQ(containers::recordPaths(), QStringList{klb + QStringLiteral("/ScanData/p1/STD-1.csv")});
    ASSERT_EQ(data()->laserLogSamples().size(), 3);

    // The same archive, written again with a second data file.
    ASSERT_TRUE(QFile::remove(klb));
    makeKlb(QStringLiteral("day.klb"), {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                        {QStringLiteral("ScanData/p1/STD-1.csv"), fileBytes(containers::agilent("STD-1.csv"))},
                                        {QStringLiteral("ScanData/p2/STD-2.csv"), fileBytes(containers::agilent("STD-2.csv"))},
                                        {QStringLiteral("AlmanacData/LaserLog/log1.csv"), laserLog()}});
    const ImportRun grown = import(kPlugin, klb);
    EXPECT_EQ(grown.finished, 1);
    EXPECT_FALSE(grown.failed);
    // STD-1 appears once although the archive was read twice; STD-2 is added after it.
    EXPECT_EQ(containers::recordPaths(), (QStringList{klb + QStringLiteral("/ScanData/p1/STD-1.csv"),
                                                      klb + QStringLiteral("/ScanData/p2/STD-2.csv")}));
    EXPECT_EQ(data()->laserLogSamples().size(), 3);
    // The held list gives full names, archive path and entry, with the data file before the log.
    EXPECT_EQ(grown.held, (QStringList{klb + QStringLiteral("/ScanData/p1/STD-1.csv"),
                                       klb + QStringLiteral("/AlmanacData/LaserLog/log1.csv")}));

    // Nothing has changed since the last import, so all three parts are held: two data files and
    // one log. That counts neither as a failure nor as a problem.
    const ImportRun held = import(kPlugin, klb);
    EXPECT_EQ(held.finished, 1);
    EXPECT_FALSE(held.failed);
    EXPECT_EQ(containers::recordPaths().size(), 2);
    EXPECT_EQ(data()->laserLogSamples().size(), 3);
    EXPECT_EQ(held.held.size(), 3);
    EXPECT_TRUE(held.problems().isEmpty()) << held.problems().join('\n').toStdString();
}

TEST_F(KLBImporterTest, WithoutAChoiceTheEntryRulesPickTheDataFilesAndTheLogs)
{
    // A second log with one event of its own: its samples would show if it were read.
    QByteArray other = laserLog();
    // Renames the first ablation, so samples from a wrongly read log would bring the name OTHER
    // into the list at the end.
    other.replace("NIST610", "OTHER");
    struct Entry
    {
        const char* name;
        QByteArray bytes;
        bool data;
    };
    // Enough for entries of which only the choice is tested: the "Importing" message shows that an
    // entry was picked, whether or not its bytes can be read.
    const QByteArray junk("not an instrument file\n");
    const Entry entries[] = {
        {"Experiment.xml", QByteArray(kIndex), false},
        {"ScanData/a/one.csv", fileBytes(containers::agilent("STD-1.csv")), true},
        {"ScanData/b/TWO.CSV", junk, true},            // the extension test ignores case
        {"scandata/c/three.csv", junk, false},         // the folder test does not
        {"ScanData/e/four.unknown", junk, false},      // no importer reads the extension
        {"Other/five.csv", junk, false},
        {"AlmanacData/LaserLog/log1.CSV", laserLog(), false},
        {"AlmanacData/laserlog/log2.csv", other, false}, // not a log: the folder's case differs
        {"AlmanacData/LaserLog/notes.txt", other, false},
    };
    QList<QPair<QString, QByteArray>> list;
    QStringList expected;
    // Archive entries and expected messages come from the same table, so they keep the same order.
    // "ScanData/a/one.csv" is expected as "Importing ScanData_a_one.csv".
    for (const Entry& e : entries) {
        list << qMakePair(QString::fromLatin1(e.name), e.bytes);
        if (e.data) expected << QStringLiteral("Importing ") + QString::fromLatin1(e.name).replace('/', '_');
    }
    const QString klb = makeKlb(QStringLiteral("rules.klb"), list);
    const ImportRun run = import(kPlugin, klb);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.messages.filter(QStringLiteral("Importing ScanData")), expected);
    QStringList names;
    for (const auto& s : data()->laserLogSamples())
        names << s->sampleName();
    // Exactly the names from log1.CSV: its capital extension is accepted, and the other two
    // candidates add nothing.
    EXPECT_EQ(names, (QStringList{QStringLiteral("NIST610"), QStringLiteral("NIST612"), QStringLiteral("NIST614")}));
}

TEST_F(KLBImporterTest, InsideAnImportBatchTheLogIsAlignedToEveryDataFileOfTheArchive)
{
    // Two exports of the same channels, 19 minutes apart: inside a batch the second one waits to be
    // joined to the first one's channels; the alignment must see both. The log covers the second
    // export's ablations only (its acquisition started 15:25:12), so an alignment against the first
    // export alone gives another offset.
    QByteArray log = "Timestamp,Seq,Sub,Vertex,Name,X,Y,TX,TY,Speed,State,Rep,Type,Spot,a,b,c,d,Z\n";
    // 7 s ahead of the second acquisition's start, as in laserLog(). The first ablation is stamped
    // 15:25:45, more than 19 minutes after that of the first export.
    const QDateTime second(QDate(2015, 10, 29), QTime(15, 25, 19));
    const struct { double at; const char* name; const char* state; } rows[] = {
        {0, "", "Off"}, {26, "LATE610", "On"}, {84, "", "Off"}, {103, "LATE612", "On"}, {161, "", "Off"},
        {181, "LATE614", "On"}, {221, "", "Off"}};
    for (const auto& r : rows)
        log += second.addMSecs(qint64(r.at * 1000)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")).toLatin1() +
               ",1,0,1," + r.name + ",10,20,10,20,0," + r.state + ",10,Spot,50,0,0,0,0,3\n";
    const QString klb = makeKlb(QStringLiteral("two.klb"),
                                {{QStringLiteral("Experiment.xml"), QByteArray(kIndex)},
                                 {QStringLiteral("ScanData/p1/STD-1.csv"), fileBytes(containers::agilent("STD-1.csv"))},
                                 {QStringLiteral("ScanData/p2/STD-2.csv"), fileBytes(containers::agilent("STD-2.csv"))},
                                 {QStringLiteral("AlmanacData/LaserLog/log1.csv"), log}});
    // Run through ImportBatch, not through import(), because the joining of channels is put off
    // only inside a batch.
    ImportBatch batch;
    const auto results = batch.run({klb});
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.first().imported);
    ASSERT_EQ(logs().size(), 1);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 2);

    // The offset the toolbox finds on the session's data once the batch has ended.
    KLBLaserLog table;
    table.append(log, QStringLiteral("log1.csv"));
    table.filterEvents(KLBLaserLog::Settings());
    const auto arrays = table.steppedArrays();
    // Read after the batch has ended, so the total beam covers both exports. The importer had to
    // reach the same offset while the batch was still running.
    OstrelArray beam = *data()->totalBeam();
    beam.elem(arma::find_nonfinite(beam)).zeros();
    const double expected = OstrelHelpers::timeOffset(*data()->indexTime(), beam, arrays.value("laserLogTime"),
                                                      arrays.value("LaserState"));
    ASSERT_TRUE(std::isfinite(expected));
    EXPECT_NEAR(logs().first()->timeOffset(), expected, 1e-6);
    EXPECT_EQ(data()->laserLogSamples().size(), 3);
}

// A KLB archive inside a zip: its records, its laser-log samples and every message name it inside the
// zip, never by the temporary copy the zip import made of it.
TEST_F(KLBImporterTest, AnArchiveInsideAZipIsNamedInsideTheZip)
{
    const QString klb = fullKlb(QStringLiteral("run.klb"));
    const QString zip = m_dir.filePath(QStringLiteral("outer.zip"));
    containers::python(QStringLiteral("import sys, zipfile\n"
                                      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                      "    z.write(sys.argv[2], 'run.klb')\n"),
                       {zip, klb});
    // With the original gone, the archive exists only inside the zip, and no record can refer to
    // the file on disk.
    ASSERT_TRUE(QFile::remove(klb));
    const ImportRun run = import(QStringLiteral("ZipImporter"), zip);
    EXPECT_EQ(run.finished, 1);
    // The zip's path continued by the entry's name, as if the zip were a folder:
    // ".../outer.zip/run.klb".
    const QString inside = zip + QStringLiteral("/run.klb");
    EXPECT_TRUE(containers::recordPaths().contains(inside + QStringLiteral("/ScanData/p1/STD-1.csv")))
        << containers::recordPaths().join('\n').toStdString();
    ASSERT_EQ(logs().size(), 1);
    EXPECT_EQ(logs().first()->filePath().absolutePath(), inside);
    ASSERT_FALSE(data()->laserLogSamples().isEmpty());
    for (const auto& sample : data()->laserLogSamples())
        EXPECT_EQ(sample->sourceFileDir().absolutePath(), inside);
    // The copies lie in the system's temporary folder beside the test's own folder.
    const QString temporary = QDir::tempPath() + QLatin1Char('/');
    // Looks at each place in a message where the temporary folder occurs, since one message may
    // name several paths. The test's own folder also lies there, so the zip's real path is
    // allowed; any other path below the temporary folder would be that of a working copy. The
    // search goes on one character further each time and ends when indexOf returns -1.
    for (const auto& e : run.log)
        for (int at = e->message().indexOf(temporary); at >= 0; at = e->message().indexOf(temporary, at + 1))
            EXPECT_TRUE(e->message().midRef(at).startsWith(m_dir.path() + QLatin1Char('/'))) << e->message().toStdString();
}
