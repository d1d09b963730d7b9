/*
 * Checks what the HDF session importer makes of one good session file and of many changed copies
 * of it. The suite fills the process-wide session, exports it once, and the tests then take their
 * own copies, edit them with a short h5py script or on the raw bytes, load them, and compare the
 * resulting session, log and progress with exact expectations. Because the session is shared by
 * the whole process, SetUp starts a new one before each test, and the table-driven load tests do
 * so again before each case. Some tests run the importer directly through runImporter. Others load
 * through the session itself, which also shows the session's own error and the state it is left
 * in.
 */
#include "sessionfiletestutil.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace sessiontest;

namespace {

// Comes before every snippet that changedCopy runs. T is the variable-length UTF-8 type that the
// snippets use for text, and mode 'r+' edits the copy in place, so whatever a snippet leaves alone
// stays as the exporter wrote it.
const QString kSteps = QStringLiteral(R"(
import h5py, sys, numpy as np
T = h5py.string_dtype('utf-8')
f = h5py.File(sys.argv[1], 'r+')
)");

// A small session saved by the exporter once for all cases, which each case copies and changes:
// inputs "A" and "B" on an index time of 4 points, an output "C/D" with its own time and a named
// array, a spline "S", a group "G" with one selection, a file record with its sample, notes.
class SessionImporterTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        Plugins().findPlugins();
        Plugins().initializeUIPlugins();
        // Every UI plug-in made, as the desktop makes them at its start, so the base file holds the
        // state tool's state.
        Plugins().uiPluginInstances();
        // Lives across the tests of the suite, unlike the per-test dir. TearDownTestSuite deletes
        // it, and the directory goes with it together with the base file.
        base = new QTemporaryDir;
        ASSERT_TRUE(Session().newSession());
        // Handles any events newSession has queued before the session is filled.
        ostreltest::processEvents();
        DataManager* data = Session().data();
        const double t0 = 1.6e9;
        // One vector object is given to A, B, S and setIndexTime. The importer tests rely on the
        // stored result: these channels refer to Special/IndexTime, and deleting or shortening
        // that dataset damages the channels that use it.
        const auto time = vec(OstrelArray{t0, t0 + 1, t0 + 2, t0 + 3});
        for (const char* name : {"A", "B"})
            data->registerTimeSeries(TimeSeriesData::tsInput,
                                     QSharedPointer<TimeSeriesData>::create(QLatin1String(name), TimeSeriesData::tsInput,
                                                                            time, vec(OstrelArray{1, 2, 3, 4})),
                                     false);
        data->setIndexTime(time);
        // Must follow the registration of the inputs, whose sum it forms: 1 + 1 = 2 at the first
        // point. The case of a stored total beam below expects exactly that 2.0 after the file's
        // value was overwritten.
        data->calculateTotalBeam();
        // The slash in the name would be a path separator in HDF5, so the file holds this channel
        // as "C|D", which is the name the snippets use. Its two times differ from the four of the
        // index time, so it gets a dataset of its own, "C|D_time".
        auto output = QSharedPointer<TimeSeriesData>::create(QStringLiteral("C/D"), TimeSeriesData::tsOutput,
                                                             vec(OstrelArray{t0, t0 + 3}), vec(OstrelArray{0.5, 0.25}));
        // Stored inside the channel's JSON properties under the key "W[QVD]" as Base64 text. The
        // packed-array cases below replace the value of that key.
        output->setArrayProperty(QStringLiteral("W"), OstrelArray{7.0, 8.0});
        data->registerTimeSeries(TimeSeriesData::tsOutput, output, false);
        data->registerTimeSeries(TimeSeriesData::tsSpline,
                                 QSharedPointer<TimeSeriesData>::create(QStringLiteral("S"), TimeSeriesData::tsSpline,
                                                                        time, vec(OstrelArray{5, 5, 5, 5})),
                                 false);
        auto group = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
        group->addSelection(QSharedPointer<Selection>::create(group, t0 + 0.5, t0 + 2.5));
        data->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            t0, t0 + 3, QDir(QStringLiteral("/data/run.csv")), QDateTime::currentDateTime(), 4,
            QList<QString>{QStringLiteral("A"), QStringLiteral("B")}));
        data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
            QStringLiteral("s"), t0, t0 + 3, QDir(QStringLiteral("/data/run.csv"))));
        // One damage case looks for this text in the raw bytes of the file and takes its first
        // occurrence, so no text stored earlier in the file may contain it.
        Session().setNotes(QStringLiteral("base notes"));
        baseFile = base->filePath(QStringLiteral("base.ov4"));
        const PluginRun run = runExporter(baseFile);
        ASSERT_FALSE(run.failed);
    }

    // Deleting is harmless when SetUpTestSuite stopped before making the directory, since the
    // pointer starts as null.
    static void TearDownTestSuite() { delete base; }

    // Runs before each test. The threading setting is removed so that a value left by an earlier
    // run does not decide how the importer runs here. The check on dir comes last because the
    // copies of the base file are made in it.
    void SetUp() override
    {
        QSettings().remove(QStringLiteral("Multithreading/Importers"));
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ASSERT_TRUE(dir.isValid());
    }

    // A copy of the base file, changed by a Python snippet (the file is argv[1], opened as f).
    QString changedCopy(const QString& name, const QString& code) const
    {
        const QString file = dir.filePath(name);
        // QFile::copy does not overwrite, and the loops below use one name for many cases. Without
        // this removal the second case would fail to copy and would go on with the first case's
        // file.
        QFile::remove(file);
        EXPECT_TRUE(QFile::copy(baseFile, file));
        // With empty code no Python is started and the copy stays byte for byte the base file.
        if (!code.isEmpty()) {
            // The closing lines are added here, so a snippet need not end in a line break. A
            // snippet that closes f itself, to work on the raw bytes, has to open it again under
            // the same name or the final f.close() fails and the exit code with it.
            const PythonRun run = pythonSnippet(kSteps + code + QStringLiteral("\nf.close()\n"), {file});
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        }
        return file;
    }

    // Keeps the order of timeSeriesList. The tests compare whole lists, so a channel that is
    // extra, missing or in another place fails them.
    static QStringList channelNames(TimeSeriesData::TimeSeriesTypes types = TimeSeriesData::AllTimeSeriesTypes)
    {
        QStringList names;
        for (const auto& c : Session().data()->timeSeriesList(types))
            names << c->name();
        return names;
    }

    // A pointer, so that the directory is made in SetUpTestSuite and removed in TearDownTestSuite
    // rather than at program start and exit.
    static QTemporaryDir* base;
    static QString baseFile;
    // GoogleTest makes a new fixture object for each test, so each test has an empty directory of
    // its own that is removed when the test ends.
    QTemporaryDir dir;
};

QTemporaryDir* SessionImporterTest::base = nullptr;
QString SessionImporterTest::baseFile;

} // namespace

// The name of a case is also its file name, so one table covers both the ending and the version.
// Endings are compared with their case: "a.ov4" passes and "a.OV4" does not, while "aov4" passes
// without any dot.
TEST_F(SessionImporterTest, TheFormatTestReadsNamesAndVersionsByTheirStoredType)
{
    struct Case {
        const char* name;
        const char* setVersion; // Python statement on f; empty: the base file's own
        bool accepted;
    };
    // attrs.create replaces an attribute of the same name, so a copy has one version at a time.
    // The value 1 is accepted as a double, a float or the text "1" but refused as a 64-bit
    // integer, and 1.5 is not rounded down to 1. The last case removes each object below the root
    // but leaves the root's attributes, so a right version alone is not enough.
    const Case cases[] = {
        {"a.ov4", "", true},
        {"a.h5", "", true},
        {"aov4", "", true},
        {"a.OV4", "", false},
        {"a.H5", "", false},
        {"a.csv", "", false},
        {"double.ov4", "f.attrs.create('FileFormatVersion', 1.0, dtype='<f8')", true},
        {"float.ov4", "f.attrs.create('FileFormatVersion', 1.0, dtype='<f4')", true},
        {"text.ov4", "f.attrs.create('FileFormatVersion', '1', dtype=T)", true},
        {"two.ov4", "f.attrs.create('FileFormatVersion', 2, dtype='<i4')", false},
        {"int64.ov4", "f.attrs.create('FileFormatVersion', 1, dtype='<i8')", false},
        {"half.ov4", "f.attrs.create('FileFormatVersion', 1.5, dtype='<f8')", false},
        {"words.ov4", "f.attrs.create('FileFormatVersion', 'one', dtype=T)", false},
        {"missing.ov4", "del f.attrs['FileFormatVersion']", false},
        {"emptyroot.ov4", "[f.__delitem__(k) for k in list(f.keys())]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = changedCopy(QLatin1String(c.name), QLatin1String(c.setVersion));
        EXPECT_EQ(formatAccepted(file), c.accepted);
    }
    // Files that are no HDF5 at all, or none at all.
    const QString text = dir.filePath(QStringLiteral("text.ov4"));
    // The name ends as it should, so only the content can lead to the refusal.
    writeBytes(text, "Time,Mg24\n1,2\n");
    EXPECT_FALSE(formatAccepted(text));
    EXPECT_FALSE(formatAccepted(dir.filePath(QStringLiteral("absent.ov4"))));
}

// Loads an unchanged copy and pins the exact progress values and messages, seventeen against
// fourteen, so a step that is added, moved or given another percentage has to be entered here too.
// Other tests build on this order, for example on the notes coming after the channels.
TEST_F(SessionImporterTest, ARestoreReportsItsStepsInOrder)
{
    const PluginRun run = runImporter(changedCopy(QStringLiteral("steps.ov4"), QString()));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.tasks, QStringList{QStringLiteral("HDF Session Importer")});
    EXPECT_EQ(run.progress, (QList<double>{0, 1, 10, 15, 20, 25, 30, 45, 55, 65, 70, 72, 73, 75, 93, 95, 100}));
    EXPECT_EQ(run.messages,
              (QStringList{"Clearing old data...", "Restoring selection groups...", "Restoring files data...",
                           "Restoring samples data...", "Restoring messages...", "Restoring time series data...",
                           "Restoring DRS settings...", "Restoring time series state...", "Restoring QA/QC state...",
                           "Restoring notes...", "Calculating total beam...", "Plugin states...",
                           "Updating results...", "Session Import Complete"}));
    // Inputs come first with the total beam after them, then the output and the spline. The
    // output's name shows that the stored "C|D" is turned back into "C/D".
    EXPECT_EQ(channelNames(), (QStringList{"A", "B", "TotalBeam", "C/D", "S"}));
    EXPECT_EQ(Session().data()->timeSeries(QStringLiteral("C/D"))->arrayProperty(QStringLiteral("W")).n_elem, 2u);
}

// The file comes from a Python script instead of the exporter, so a mistake shared by exporter and
// importer, which a round trip would not show, can show here. The space in the file name goes
// through the whole load as well.
TEST_F(SessionImporterTest, AFileWrittenByAnotherProgramToTheLayoutLoads)
{
    const QString file = dir.filePath(QStringLiteral("from h5py.ov4"));
    const PythonRun write =
        python({ostreltest::sourceDir() + QStringLiteral("/tests/importers/h5_session/write_session_h5py.py"), file});
    ASSERT_EQ(write.exitCode, 0) << write.err.toStdString();
    EXPECT_TRUE(formatAccepted(file));
    loadSession(file);
    DataManager* data = Session().data();
    EXPECT_EQ(Session().sessionFileName(), file);
    EXPECT_EQ(channelNames(), (QStringList{"Mg24", "Ca43", "TotalBeam", "Mg/Ca"}));
    // Inputs on the index time share it; the total beam is their sum (11, 22, 33, 44, 55).
    EXPECT_EQ(data->timeSeries(QStringLiteral("Mg24"))->time(), data->indexTime());
    const OstrelArray beam = *data->timeSeries(QStringLiteral("TotalBeam"))->data();
    // Stops the test before beam(4) is read from an array that is too short.
    ASSERT_EQ(beam.n_elem, 5u);
    EXPECT_DOUBLE_EQ(beam(4), 55.0);
    const auto ratio = data->timeSeries(QStringLiteral("Mg/Ca"));
    EXPECT_EQ(ratio->time()->n_elem, 3u);
    EXPECT_EQ(ratio->property("Units").toString(), QStringLiteral("ratio"));
    const OstrelArray weights = ratio->arrayProperty(QStringLiteral("Weights"));
    ASSERT_EQ(weights.n_elem, 2u);
    EXPECT_EQ(weights(1), 2.0);
    ASSERT_EQ(data->selectionGroups().size(), 1);
    const auto group = data->selectionGroups().first();
    EXPECT_EQ(group->name(), QStringLiteral("Rocks"));
    ASSERT_EQ(group->selections().size(), 1);
    EXPECT_EQ(group->selections().first()->name(), QStringLiteral("r1"));
    // A restored selection must refer back to the very group object that holds it.
    EXPECT_EQ(group->selections().first()->group(), group);
    EXPECT_EQ(data->importedMassSpecFiles().size(), 1);
    EXPECT_EQ(data->samplesMetaDataList().size(), 1);
    EXPECT_EQ(Session().notes(), QStringLiteral("h5py notes"));
    EXPECT_EQ(Session().uuid(), QUuid(QStringLiteral("{12345678-9abc-4def-8123-456789abcdef}")));
    EXPECT_EQ(data->normalStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
    EXPECT_EQ(Session().drsSettings(QStringLiteral("Some Scheme")).value(QStringLiteral("Level")).toInt(), 3);
}

// Each damaged or incomplete file ends the load the same way: the importer's warning, the session's
// one error, one end, and an empty, unnamed session.
TEST_F(SessionImporterTest, DamagedAndIncompleteFilesLeaveAnEmptyUnnamedSession)
{
    struct Case {
        const char* what;
        // Python on f (the copy opened read-write); or, when it starts with "bytes:", a change of the
        // raw bytes made here.
        const char* change;
    };
    // Where a dataset is replaced, its Properties are kept and written back along with
    // UsesIndexTime, so the new one differs from a valid channel just in what the case names. For
    // the extents beyond the file, the data and its time both claim 2,000,000,000 values of 8
    // bytes, 16 GB each. Their lengths agree, so a comparison of lengths cannot be what stops the
    // load, and as nothing is written to them the file stays small.
    const Case cases[] = {
        {"a file that does not exist", "bytes:missing"},
        {"a text file renamed", "bytes:text"},
        {"an empty file", "bytes:empty"},
        {"cut at half", "bytes:half"},
        {"cut at 4 KiB", "bytes:4096"},
        {"one byte short", "bytes:short"},
        {"a damaged object header", "bytes:header"},
        {"no SelectionGroups", "del f['SelectionGroups']"},
        {"no Files", "del f['Files']"},
        {"no Samples", "del f['Samples']"},
        {"no Laser Log Samples", "del f['Laser Log Samples']"},
        {"no Inputs", "del f['Inputs']"},
        {"no Intermediates", "del f['Intermediates']"},
        {"no Outputs", "del f['Outputs']"},
        {"no Splines", "del f['Splines']"},
        {"no Temp", "del f['Temp']"},
        {"no Names on Inputs", "del f['Inputs'].attrs['Names']"},
        {"no Names on Temp", "del f['Temp'].attrs['Names']"},
        {"no Messages", "del f.attrs['Messages']"},
        {"no DRS Settings", "del f.attrs['DRS Settings']"},
        {"no Notes", "del f.attrs['Notes']"},
        {"a listed channel without data", "del f['Inputs/B']"},
        {"a channel without properties", "del f['Inputs/A'].attrs['Properties']"},
        {"a channel of own time without it", "del f['Outputs/C|D_time']"},
        {"an empty name in Names", "f['Inputs'].attrs.create('Names', 'A;;B', dtype=T)"},
        {"a two-dimensional channel",
         "a = f['Inputs/A']; p = a.attrs['Properties']; del f['Inputs/A']\n"
         "d = f['Inputs'].create_dataset('A', data=np.ones((2, 2)))\n"
         "d.attrs.create('UsesIndexTime', 1, dtype='<i4'); d.attrs.create('Properties', p, dtype=T)"},
        {"a time of another length",
         "del f['Outputs/C|D_time']; f['Outputs'].create_dataset('C|D_time', data=np.arange(3.0))"},
        {"a two-dimensional time",
         "del f['Outputs/C|D_time']; f['Outputs'].create_dataset('C|D_time', data=np.ones((2, 1)))"},
        {"extents beyond the file",
         "a = f['Inputs/A']; p = a.attrs['Properties']; del f['Inputs/A']\n"
         "d = f['Inputs'].create_dataset('A', shape=(2000000000,), dtype='<f8')\n"
         "d.attrs.create('UsesIndexTime', 0, dtype='<i4'); d.attrs.create('Properties', p, dtype=T)\n"
         "f['Inputs'].create_dataset('A_time', shape=(2000000000,), dtype='<f8')"},
        {"text where numbers belong",
         "a = f['Inputs/A']; p = a.attrs['Properties']; del f['Inputs/A']\n"
         "d = f['Inputs'].create_dataset('A', data=['x', 'y', 'z', 'w'], dtype=T)\n"
         "d.attrs.create('UsesIndexTime', 1, dtype='<i4'); d.attrs.create('Properties', p, dtype=T)"},
        {"uses the index time without one", "del f['Special/IndexTime']"},
        {"an index time of another length",
         "del f['Special/IndexTime']; f['Special'].create_dataset('IndexTime', data=np.arange(3.0))"},
        {"bad JSON in Messages", "f.attrs.create('Messages', '{not json', dtype=T)"},
        {"bad JSON in DRS Settings", "f.attrs.create('DRS Settings', '[1,', dtype=T)"},
        {"bad JSON in channel properties", "f['Inputs/A'].attrs.create('Properties', 'nope', dtype=T)"},
        {"bad JSON in a selection group",
         "del f['SelectionGroups/G']; f['SelectionGroups'].create_dataset('G', data='{', dtype=T)"},
        {"bad JSON in a file record", "del f['Files/File 1']; f['Files'].create_dataset('File 1', data='x', dtype=T)"},
        {"bad JSON in a sample", "del f['Samples/Sample 1']; f['Samples'].create_dataset('Sample 1', data=']', dtype=T)"},
        {"a group where a record belongs", "f['Samples'].create_group('Sample 2')"},
        {"a file record claiming 10^15 points",
         "import json; r = json.loads(f['Files/File 1'][()]); r['Number of Data Points'] = 10**15\n"
         "del f['Files/File 1']; f['Files'].create_dataset('File 1', data=json.dumps(r), dtype=T)"},
        {"a file record claiming a negative count",
         "import json; r = json.loads(f['Files/File 1'][()]); r['Number of Data Points'] = -4\n"
         "del f['Files/File 1']; f['Files'].create_dataset('File 1', data=json.dumps(r), dtype=T)"},
        {"notes whose stored length exceeds the file",
         // The descriptor of the notes text (length, heap collection, object index) made to claim 4 GB.
         "n = f.attrs['Notes'].encode(); f.close()\n"
         "import re, struct; b = bytearray(open(sys.argv[1], 'rb').read()); p = b.index(n)\n"
         "idx = struct.unpack('<H', b[p - 16:p - 14])[0]\n"
         "h = max(m.start() for m in re.finditer(b'GCOL', b) if m.start() < p)\n"
         "d = b.index(struct.pack('<IQI', len(n), h, idx)); b[d:d + 4] = struct.pack('<I', 0xfffffff0)\n"
         "open(sys.argv[1], 'wb').write(bytes(b)); f = h5py.File(sys.argv[1], 'r')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty session, so nothing left by the case before can decide
        // its result. A failed ASSERT in this loop ends the whole test, not just the case.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        const QString change = QLatin1String(c.change);
        QString file;
        if (change.startsWith(QLatin1String("bytes:"))) {
            file = changedCopy(QStringLiteral("damaged.ov4"), QString());
            QByteArray bytes = fileBytes(file);
            // Cuts off the six characters of "bytes:", so "bytes:half" becomes "half". The word
            // "missing" matches no branch below and leaves the bytes alone; the file is removed
            // further down instead.
            const QString how = change.mid(6);
            if (how == QLatin1String("text"))
                bytes = "Time [Sec],Mg24\n0.1,200\n";
            else if (how == QLatin1String("empty"))
                bytes.clear();
            else if (how == QLatin1String("half"))
                bytes.truncate(bytes.size() / 2);
            else if (how == QLatin1String("4096"))
                bytes.truncate(4096);
            else if (how == QLatin1String("short"))
                bytes.chop(1);
            else if (how == QLatin1String("header")) {
                // The object header of the group "Inputs", found by an independent reader, overwritten.
                const PythonRun where = pythonSnippet(
                    QStringLiteral("import h5py,sys\nf=h5py.File(sys.argv[1],'r')\n"
                                   "print(h5py.h5o.get_info(f['Inputs'].id).addr)\n"),
                    {file});
                // toInt gives 0 for text that is no number, so the next check also catches a
                // script that failed and printed nothing.
                const int address = where.out.trimmed().toInt();
                ASSERT_GT(address, 0);
                // Overwrites 24 bytes from the start of the header and stops at the end of the
                // file should that come sooner.
                for (int i = 0; i < 24 && address + i < bytes.size(); ++i)
                    bytes[address + i] = char(0xA5);
            }
            if (how == QLatin1String("missing"))
                QFile::remove(file);
            else
                ASSERT_TRUE(writeBytes(file, bytes));
        } else {
            file = changedCopy(QStringLiteral("changed.ov4"), change);
        }
        // The spy and the log position are taken before the load starts, so an end or a warning
        // that comes during the call itself is counted too.
        QSignalSpy ended(&Session(), &SessionManager::finishedSessionImport);
        const unsigned long logStart = OvLog().messageCount();
        Session().loadSession(file);
        ASSERT_TRUE(ostreltest::waitFor([&ended] { return ended.count() > 0; }, 30000)) << "no end";
        // Lets anything still queued arrive before the count is checked. Without it a second end
        // signal could come too late to be noticed.
        ostreltest::processEvents();
        // Serves here just as a holder for the log, so that its warnings() and errors() can sort
        // the entries. The load itself goes through the session.
        PluginRun seen;
        seen.log = logSince(logStart);
        EXPECT_EQ(ended.count(), 1);
        // Picks its cases by words in their descriptions: the two file records "claiming" a count
        // and the notes whose length "exceeds" the file. Rewording those descriptions would
        // silently drop this check. The number 4294967280 is the 0xfffffff0 that the notes case
        // writes as the text's length.
        if (std::string(c.what).find("claim") != std::string::npos || std::string(c.what).find("exceeds") != std::string::npos) {
            EXPECT_EQ(seen.warnings().filter(QRegularExpression(QStringLiteral("data points, a count|text of 4294967280 bytes"))).size(), 1) << seen.warnings().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(seen.warnings().filter(QStringLiteral("Couldn't open session: ") + file).size(), 1)
            << seen.warnings().join(QLatin1Char('\n')).toStdString();
        // Compares the whole list, so a second error fails the case as much as a missing one.
        EXPECT_EQ(seen.errors(), QStringList{QStringLiteral("The session %1 could not be loaded.").arg(file)});
        EXPECT_TRUE(channelNames().isEmpty()) << channelNames().join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(Session().data()->selectionGroups().isEmpty());
        EXPECT_TRUE(Session().data()->importedFilesList().isEmpty());
        EXPECT_TRUE(Session().sessionFileName().isEmpty());
        EXPECT_FALSE(Session().ioInProgress());
    }
}

// Optional objects that are missing or odd are reported and the restore goes on to its end.
TEST_F(SessionImporterTest, OptionalObjectsMissingOrOddDoNotStopTheRestore)
{
    struct Case {
        const char* what;
        const char* change;
        // Runs after the restore on the session as loaded. It is empty where the run's end and its
        // warnings say enough.
        std::function<void()> check;
        const char* warning; // part of the one warning expected; empty: no warning
    };
    const QUuid before = Session().uuid();
    // The packed arrays use the layout of qCompress: a four-byte big-endian length, then zlib
    // data. One case states 4000000000 bytes for a stream that unpacks to the three bytes "abc".
    // Another has a true outer length of 12 bytes, but the count inside says 1000000 values where
    // the 8 bytes after it hold a single double. In the cases with a bad array the channel itself
    // is still restored, just without W.
    const Case cases[] = {
        {"no Uuid", "del f.attrs['Uuid']", [] {}, ""},
        {"a Uuid that is no UUID", "f.attrs.create('Uuid', 'not a uuid', dtype=T)", [] {}, ""},
        {"a Uuid of 100000 bytes", "f.attrs.create('Uuid', 'x' * 100000, dtype=T)", [] {}, ""},
        {"an unknown statistics method",
         "f.attrs.create('StatsMethods', '{\"Baseline\": 99, \"Normal\": 4}', dtype=T)",
         [] {
             // The unknown 99 affects the baseline alone. The valid 4 next to it is still taken,
             // which the second check shows.
             EXPECT_EQ(Session().data()->baselineStatsMethod(), TimeSeriesData::smMeanNoOutlierRejection);
             EXPECT_EQ(Session().data()->normalStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
         },
         "unknown baseline statistics method (99)"},
        {"no StatsMethods", "del f.attrs['StatsMethods']", [] {}, ""},
        {"no UIPlugins", "del f['UIPlugins']", [] {}, ""},
        {"version 2", "f.attrs.create('FileFormatVersion', 2, dtype='<i4')", [] {}, ""},
        {"bad JSON in the view state", "f.attrs.create('TimeSeries State', '{', dtype=T)", [] {}, ""},
        {"bad JSON in the QA/QC state", "f.attrs.create('QAQC State', '{}', dtype=T)", [] {}, ""},
        {"bad JSON in the reference materials", "f.attrs.create('RM Data', '[', dtype=T)", [] {}, ""},
        {"no view states or materials",
         "del f.attrs['TimeSeries State']; del f.attrs['QAQC State']; del f.attrs['RM Data']", [] {}, ""},
        {"a listed spline without data",
         "f['Splines'].attrs.create('Names', 'S;Gone;;', dtype=T)",
         [] { EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("S"))); },
         "Gone, , "},
        {"a channel without points",
         "a = f['Inputs/B']; p = a.attrs['Properties']; del f['Inputs/B']\n"
         "d = f['Inputs'].create_dataset('B', shape=(0,), dtype='<f8')\n"
         "d.attrs.create('UsesIndexTime', 1, dtype='<i4'); d.attrs.create('Properties', p, dtype=T)",
         [] { EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("B"))); },
         "A channel with 0 data points was found (B). It was not loaded."},
        {"a channel without UsesIndexTime",
         "t = f['Special/IndexTime'][()]; del f['Inputs/B'].attrs['UsesIndexTime']\n"
         "f['Inputs'].create_dataset('B_time', data=t + 100.0)",
         [] {
             // The snippet gives B a time of its own, shifted by 100 seconds, and removes the
             // flag. A first time of 1.6e9 + 100 therefore proves that B_time was read and not the
             // index time.
             const auto b = Session().data()->timeSeries(QStringLiteral("B"));
             EXPECT_NE(b->time(), Session().data()->indexTime());
             EXPECT_DOUBLE_EQ(b->time()->at(0), 1.6e9 + 100.0);
         },
         ""},
        {"a stored total beam", "f['Inputs/TotalBeam'][0] = -1000.0",
         [] { EXPECT_DOUBLE_EQ(Session().data()->timeSeries(QStringLiteral("TotalBeam"))->data()->at(0), 2.0); }, ""},
        {"a property and a packed array of one name",
         "import json; p = json.loads(f['Outputs/C|D'].attrs['Properties']); p['W'] = 'plain'\n"
         "f['Outputs/C|D'].attrs.create('Properties', json.dumps(p), dtype=T)",
         [] {
             const auto c = Session().data()->timeSeries(QStringLiteral("C/D"));
             // The plain key "W" and the packed key "W[QVD]" stand side by side in the JSON and
             // end in two separate places, so neither overwrites the other.
             EXPECT_EQ(c->property("W").toString(), QStringLiteral("plain"));
             EXPECT_EQ(c->arrayProperty(QStringLiteral("W")).n_elem, 2u);
         },
         ""},
        {"a packed array that is no Base64",
         "import json; p = json.loads(f['Outputs/C|D'].attrs['Properties']); p['W[QVD]'] = '***'\n"
         "f['Outputs/C|D'].attrs.create('Properties', json.dumps(p), dtype=T)",
         [] { EXPECT_FALSE(Session().data()->timeSeries(QStringLiteral("C/D"))->hasArrayProperty(QStringLiteral("W"))); },
         "The array W of channel C/D could not be read"},
        {"a packed array stating a huge length",
         "import json, base64, struct, zlib; p = json.loads(f['Outputs/C|D'].attrs['Properties'])\n"
         "p['W[QVD]'] = base64.b64encode(struct.pack('>I', 4000000000) + zlib.compress(b'abc')).decode()\n"
         "f['Outputs/C|D'].attrs.create('Properties', json.dumps(p), dtype=T)",
         [] { EXPECT_FALSE(Session().data()->timeSeries(QStringLiteral("C/D"))->hasArrayProperty(QStringLiteral("W"))); },
         "impossible length"},
        {"a packed array whose count exceeds its bytes",
         "import json, base64, struct, zlib; p = json.loads(f['Outputs/C|D'].attrs['Properties'])\n"
         "raw = struct.pack('>id', 1000000, 1.0)\n"
         "p['W[QVD]'] = base64.b64encode(struct.pack('>I', len(raw)) + zlib.compress(raw)).decode()\n"
         "f['Outputs/C|D'].attrs.create('Properties', json.dumps(p), dtype=T)",
         [] { EXPECT_FALSE(Session().data()->timeSeries(QStringLiteral("C/D"))->hasArrayProperty(QStringLiteral("W"))); },
         "does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Taken after newSession, which the three Uuid cases need: when the file gives no usable
        // identity, the session must keep the one it had just before the import.
        const QUuid previous = Session().uuid();
        const QString file = changedCopy(QStringLiteral("odd.ov4"), QLatin1String(c.change));
        const PluginRun run = runImporter(file);
        EXPECT_FALSE(run.failed) << run.warnings().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.messages.last(), QStringLiteral("Session Import Complete"));
        EXPECT_EQ(run.finished, 1);
        c.check();
        const QStringList warnings = run.warnings();
        // The expectation is strict both ways: an empty text demands no warning, any other text
        // demands exactly one that contains it. A new warning on any of these paths therefore
        // fails its case.
        if (QByteArray(c.warning).isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(warnings.first().contains(QLatin1String(c.warning))) << warnings.first().toStdString();
        }
        const std::string what = c.what;
        // Chosen by the text of the description, so rewording one of these three has to be done in
        // both places.
        if (what == "no Uuid" || what == "a Uuid that is no UUID" || what == "a Uuid of 100000 bytes") {
            EXPECT_EQ(Session().uuid(), previous);
        }
    }
    Q_UNUSED(before)
}

// The notes are read after the channels, samples and files, so this failure comes when much of the
// session is already registered. That makes it the case that shows the clearing after a failure
// midway.
TEST_F(SessionImporterTest, AMissingNotesAttributeEndsTheRestoreAfterTheChannels)
{
    const PluginRun run = runImporter(changedCopy(QStringLiteral("nonotes.ov4"), QStringLiteral("del f.attrs['Notes']")));
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.finished, 1);
    // Progress reaches 100 on failure too, so a progress display does not stay part way.
    EXPECT_EQ(run.progress.last(), 100);
    // In the order of a full restore this message comes after the notes. Its absence, with the
    // notes message present, places the stop at the notes.
    EXPECT_FALSE(run.messages.contains(QStringLiteral("Updating results...")));
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Restoring notes...")));
    // Nothing of what was read before the failure stays registered.
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("C/D")));
    EXPECT_TRUE(Session().data()->samplesMetaDataList().isEmpty());
    EXPECT_TRUE(Session().data()->importedFilesList().isEmpty());
}

TEST_F(SessionImporterTest, LaserLogSamplesAttachToTheirFileOnlyWhenThePathMatchesExactly)
{
    // File 1 is already in the base file, so the laser file goes in as File 2. The two samples
    // name paths that differ just in the case of one letter, "Log.csv" and "log.csv".
    const QString file = changedCopy(
        QStringLiteral("logs.ov4"),
        QStringLiteral("import json\n"
                       "f['Files'].create_dataset('File 2', data=json.dumps({'File Type': 'Laser', "
                       "'File Path': '/data/Log.csv', 'Start Time': 1.6e9, 'End Time': 1.6e9 + 3}), dtype=T)\n"
                       "f['Files'].create_group('File 2_arrays')\n"
                       "for i, path in enumerate(['/data/Log.csv', '/data/log.csv']):\n"
                       "    f['Laser Log Samples'].create_dataset('Sample %d' % (i + 1), dtype=T, data=json.dumps("
                       "{'Sample Name': 'spot%d' % i, 'Source File Path': path, 'Start Time': 1.6e9, 'End Time': 1.6e9 + 1}))\n"));
    const PluginRun run = runImporter(file);
    ASSERT_FALSE(run.failed) << run.warnings().join(QLatin1Char('\n')).toStdString();
    DataManager* data = Session().data();
    ASSERT_EQ(data->importedLaserLogFiles().size(), 1);
    // Both samples are kept in the session's list. The path decides only whether a sample is also
    // attached to the file.
    EXPECT_EQ(data->laserLogSamples().size(), 2);
    const auto attached = data->importedLaserLogFiles().first()->samples();
    ASSERT_EQ(attached.size(), 1);
    EXPECT_EQ(attached.first()->sampleName(), QStringLiteral("spot0"));
}

TEST_F(SessionImporterTest, RecordsAreRestoredInTheOrderOfTheirNumbers)
{
    // Names the writer would not make come after the numbered ones, in the file's order.
    const QString file = changedCopy(
        QStringLiteral("order.ov4"),
        QStringLiteral("import json\n"
                       "del f['Samples/Sample 1']\n"
                       "for name in ['Sample 10', 'Sample 2', 'Sample 1', 'extra', 'Sample 01']:\n"
                       "    f['Samples'].create_dataset(name, dtype=T, data=json.dumps({'Sample Name': name, "
                       "'File Path': '/x', 'Start Time': 1.6e9, 'End Time': 1.6e9 + 1}))\n"));
    ASSERT_FALSE(runImporter(file).failed);
    QStringList names;
    for (const auto& s : Session().data()->samplesMetaDataList())
        names << s->sampleName();
    // Sorted as text, "Sample 10" would come before "Sample 2". "Sample 01" does not count as
    // number 1, because the writer puts no leading zero, so it falls among the other names.
    // Although "extra" was created before it, "Sample 01" comes first, since the file lists by
    // name and a capital S sorts before a small e.
    EXPECT_EQ(names, (QStringList{"Sample 1", "Sample 2", "Sample 10", "Sample 01", "extra"}));
}

TEST_F(SessionImporterTest, AUIPluginWhoseRestoreThrowsIsSkippedWithAWarning)
{
    // The base file holds the state tool's dataset; restoring it throws this time.
    qApp->setProperty("stateToolThrows", true);
    const PluginRun run = runImporter(changedCopy(QStringLiteral("tool.ov4"), QString()));
    // An invalid QVariant removes the property from the application object. It is done right after
    // the run because the property would otherwise make the tool throw in later tests of the same
    // process.
    qApp->setProperty("stateToolThrows", QVariant());
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.messages.last(), QStringLiteral("Session Import Complete"));
    EXPECT_EQ(run.warnings().filter(QStringLiteral("SessionStateTool")).size(), 1)
        << run.warnings().join(QLatin1Char('\n')).toStdString();
}

// Where no UI plug-in is made yet (a batch run), opening a session makes those the file holds a state
// of, and no other: no library is loaded for a plug-in with nothing to restore.
TEST_F(SessionImporterTest, OpeningASessionMakesOnlyTheUIPlugInsItHoldsAStateOf)
{
    // The plain tool's group taken out: the file holds the state tool's alone.
    const QString file = changedCopy(QStringLiteral("made.ov4"), QStringLiteral("del f['UIPlugins/SessionPlainTool']\n"));
    // Makes sure the plain tool is known at all. Otherwise its absence from the instances made
    // below would prove nothing.
    ASSERT_TRUE(Plugins().uiMetaData().contains(QStringLiteral("SessionPlainTool")));
    // Leaves no UI plug-in made, as the check two lines on confirms, and so undoes what
    // SetUpTestSuite did for the rest of the suite.
    Plugins().initializeUIPlugins();
    ostreltest::processEvents();
    EXPECT_TRUE(Plugins().madeUIPluginInstances().isEmpty());
    const PluginRun run = runImporter(file);
    EXPECT_FALSE(run.failed) << run.warnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Plugins().madeUIPluginInstances().keys(), QStringList{QStringLiteral("SessionStateTool")});
    // The rest are made when asked for, as before.
    Plugins().uiPluginInstances();
}

TEST_F(SessionImporterTest, AFileRefusedBeforeTheRestoreLeavesTheSessionAsItWas)
{
    // A session is loaded; then a damaged file (cut short, or one that names objects past its end)
    // is refused before anything is cleared: the session keeps its channels, records and identity.
    ASSERT_FALSE(runImporter(changedCopy(QStringLiteral("loaded.ov4"), QString())).failed);
    const QStringList channels = channelNames();
    const QUuid identity = Session().uuid();
    // Guards the comparison after the refused load, which would also hold for two empty lists.
    ASSERT_FALSE(channels.isEmpty());
    const QString cut = changedCopy(QStringLiteral("cut.ov4"), QString());
    QByteArray bytes = fileBytes(cut);
    bytes.chop(100);
    ASSERT_TRUE(writeBytes(cut, bytes));
    const PluginRun run = runImporter(cut);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.warnings().filter(QStringLiteral("Couldn't open session: ") + cut).size(), 1)
        << run.warnings().join(QLatin1Char('\n')).toStdString();
    // Clearing is the first step a restore reports, so the missing message shows that the refusal
    // came before it.
    EXPECT_FALSE(run.messages.contains(QStringLiteral("Clearing old data...")));
    EXPECT_EQ(channelNames(), channels);
    EXPECT_EQ(Session().uuid(), identity);
    EXPECT_EQ(Session().data()->importedFilesList().size(), 1);
}
