/*
 * Saves sessions to HDF5 files and judges the result from outside the exporter: Python reads the
 * file back, and the progress, messages, log and folder contents are compared with figures worked
 * out by hand. Each test starts from a new session and an empty folder, fills the session through
 * Session(), saves with runExporter or saveSession, then looks at what was written. The session
 * and the plug-ins are shared by the whole process, so whatever a test changes there has to be
 * reset by the fixture. Two tests call the packing and naming functions of SessionFileLayout
 * directly, without a save. The small-disk test starts this same program again and hands it a
 * folder through an environment variable.
 */
#include "sessionfiletestutil.h"

#include "hdf5/sessionfilelayout.h"

#include <QDirIterator>
#include <QProcess>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace sessiontest;

namespace {

// The members are public because the lambdas of the failed-save test reach path() and dir through
// a SessionExporterTest&, which protected members would not allow from the derived class that
// TEST_F makes.
class SessionExporterTest : public ::testing::Test
{
public:
    // Runs once before the first test of the suite. The plug-ins made here then serve all its
    // tests, so a property that changes their behaviour must be reset for each test.
    static void SetUpTestSuite()
    {
        // The order matters: plug-ins are found first, then initialized, and instances are asked
        // for last.
        Plugins().findPlugins();
        Plugins().initializeUIPlugins();
        // Every UI plug-in made, as the desktop makes them at its start: a session saves the states of
        // those made.
        Plugins().uiPluginInstances();
    }

    void SetUp() override
    {
        // A value left in the stored settings would otherwise decide how the exporter runs, and
        // the result would depend on the machine.
        QSettings().remove(QStringLiteral("Multithreading/Exporters"));
        // Setting an invalid QVariant removes a dynamic property, so the property is absent
        // afterwards and not merely false.
        qApp->setProperty("stateToolThrows", QVariant());
        ASSERT_TRUE(Session().newSession());
        // Events posted while the new session was made are handled now, before the test adds its
        // own data.
        ostreltest::processEvents();
        // A failed ASSERT in SetUp keeps the test body from running, so no test goes on without
        // its folder.
        ASSERT_TRUE(dir.isValid());
    }

    // GoogleTest calls this after a failed ASSERT in the body too, so the property cannot leak
    // into tests of other fixtures, whose set-up does not clear it.
    void TearDown() override { qApp->setProperty("stateToolThrows", QVariant()); }

    // Joins the name to the folder and creates nothing; the name may hold a subfolder that does
    // not exist, as "missing/session.ov4" does.
    QString path(const QString& name) const { return dir.filePath(name); }

    // Every entry of the folder, hidden ones too (a temporary file left behind would show).
    QStringList folderEntries() const
    {
        // Sorted by name, so that the list can be compared as a whole with an expected one.
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Runs the checking script on a saved file and returns the lines it printed. A non-zero exit
    // code is recorded as a failure but the lines still come back; ASSERT could not be used here,
    // as it needs a function returning void. Empty parts are skipped so that the final line break
    // adds no entry and last() is the last printed line, "OK" for a file that passes.
    static QStringList checkedLayout(const QString& file)
    {
        const PythonRun run = python({testScript(QStringLiteral("check_session_layout.py")), file});
        EXPECT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
        return run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Puts a channel straight into the current session. The two arrays are paired point by point,
    // so callers give them the same length; both may be empty.
    static void addChannel(TimeSeriesData::TimeSeriesType type, const QString& name, const OstrelArray& time,
                           const OstrelArray& values)
    {
        Session().data()->registerTimeSeries(
            type, QSharedPointer<TimeSeriesData>::create(name, type, vec(time), vec(values)), false);
    }

    // GoogleTest makes a new fixture object for each test, so each has a folder of its own,
    // removed with its contents when the object goes. This is why folderEntries() can be compared
    // with an exact list.
    QTemporaryDir dir;
};

} // namespace

// Checks one session with a bit of everything three ways: the signals and messages of the run, the
// lines of the checking script, and whether h5dump can read the file.
TEST_F(SessionExporterTest, TheSyntheticSessionMatchesTheLayoutForAnIndependentReader)
{
    SyntheticSession::build();
    const QString file = path(QStringLiteral("synthetic.ov4"));
    const PluginRun run = runExporter(file);
    // More than one finished signal would be as wrong as none, hence the exact count.
    ASSERT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks, QStringList{QStringLiteral("HDF Session Exporter")});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Session saved"));

    const QStringList lines = checkedLayout(file);
    // last() must not be called on an empty list, so the test stops here if the script printed
    // nothing.
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("OK"));
    // The packed vectors as the reader decoded them itself: the vector property and the named array
    // (Python's repr of the doubles).
    EXPECT_TRUE(lines.contains(QStringLiteral("QVD Outputs/Sr|Ca Factors 1.5 -2.25 1e-300")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("QVD Outputs/Sr|Ca Weights 0.25 0.5 4.0")));
    // Channels of every type, with their points and whether they use the index time.
    for (const char* expected : {"CHANNEL Inputs/Ca43 1000 1", "CHANNEL Inputs/TotalBeam 1000 1",
                                 "CHANNEL Intermediates/Ca43_CPS 1000 1", "CHANNEL Outputs/Sr|Ca 200 0",
                                 "CHANNEL Outputs/Ratio_time 2 0", "CHANNEL Splines/Sr88_Spline 1000 1",
                                 "CHANNEL Temp/scratch 3 0", "UIPLUGIN SessionStateTool Values"})
        EXPECT_TRUE(lines.contains(QLatin1String(expected))) << expected;

    // The HDF5 tools read the whole file, properties included.
    QProcess dump;
    // With -H the values are not printed, and -p adds the storage properties of the datasets.
    dump.start(QStringLiteral("h5dump"), {QStringLiteral("-H"), QStringLiteral("-p"), file});
    // Also false when h5dump could not be started, so a machine without the HDF5 tools fails here
    // and does not pass unnoticed.
    ASSERT_TRUE(dump.waitForFinished(60000));
    EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
    // Nothing of the save is left beside the file.
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("synthetic.ov4")});
}

// Follows one selection into its JSON record and separates three outcomes: a number, a null for a
// value that is not finite, and a key that is left out.
TEST_F(SessionExporterTest, ResultRecordsKeepOnlyNumbersThatAreThere)
{
    // One selection over three points of a channel whose values give a mean of 2 and, with NaN in a
    // second channel, a NaN mean.
    DataManager* data = Session().data();
    const double t0 = 1.6e9;
    const auto time = vec(OstrelArray{t0, t0 + 1, t0 + 2, t0 + 3});
    data->registerTimeSeries(TimeSeriesData::tsInput,
                             QSharedPointer<TimeSeriesData>::create(QStringLiteral("A"), TimeSeriesData::tsInput, time,
                                                                    vec(OstrelArray{1, 2, 3, 9})),
                             false);
    data->registerTimeSeries(TimeSeriesData::tsInput,
                             QSharedPointer<TimeSeriesData>::create(QStringLiteral("B"), TimeSeriesData::tsInput, time,
                                                                    vec(OstrelArray(4, arma::fill::value(std::nan(""))))),
                             false);
    // Both channels and the index time are given the same time array.
    data->setIndexTime(time);
    auto group = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
    // The bounds lie half a second off the points and take in t0, t0 + 1 and t0 + 2. Channel "A"
    // then averages (1 + 2 + 3) / 3 = 2; its fourth point, the 9 at t0 + 3, stays outside and
    // would make the mean 3.75.
    auto s = QSharedPointer<Selection>::create(group, t0 - 0.5, t0 + 2.5);
    s->setName(QStringLiteral("s"));
    // Text that cannot be read as a number, on purpose: the record below must hold 0 for it, while
    // the numeric rate comes through as 20.
    s->setProperty(QStringLiteral("Spot Width"), QStringLiteral("wide"));
    s->setProperty(QStringLiteral("Rep Rate"), 20);
    group->addSelection(s);
    // An associated result named like a channel takes its place.
    Session().results()->registerAssociatedResult(QStringLiteral("A"), [](QSharedPointer<Selection>) {
        // Far from the computed mean of 2, so the value in the record shows which of the two was
        // written.
        return Result(42.0, 1.0);
    });

    const QString file = path(QStringLiteral("results.ov4"));
    const PluginRun run = runExporter(file);
    ASSERT_FALSE(run.failed) << run.warnings().join(QLatin1Char('\n')).toStdString();
    // Prints the shape on the first line and the record's JSON after it. The strings come from
    // h5py as bytes, hence the decode.
    const PythonRun read = pythonSnippet(QStringLiteral("import h5py,sys\n"
                                                        "f=h5py.File(sys.argv[1],'r')\n"
                                                        "d=f['Results']['Data']\n"
                                                        "print(d.shape)\n"
                                                        "print(d[0].decode())\n"),
                                         {file});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QString shape = read.out.section(QLatin1Char('\n'), 0, 0);
    EXPECT_EQ(shape, QStringLiteral("(1,)"));
    // Takes everything after the first line break, so JSON spread over several lines is still
    // parsed whole.
    const QJsonObject record = QJsonDocument::fromJson(read.out.section(QLatin1Char('\n'), 1).toUtf8()).object();
    EXPECT_EQ(record.value(QStringLiteral("Name")).toString(), QStringLiteral("s"));
    EXPECT_EQ(record.value(QStringLiteral("SpotSize")).toDouble(), 0.0); // not a number
    EXPECT_EQ(record.value(QStringLiteral("RepRate")).toDouble(), 20.0);
    EXPECT_EQ(record.value(QStringLiteral("AssociatedResultNames")).toString(), QStringLiteral("A"));
    const QJsonObject results = record.value(QStringLiteral("Results")).toObject();
    EXPECT_EQ(results.value(QStringLiteral("A")).toDouble(), 42.0);
    EXPECT_TRUE(results.contains(QStringLiteral("A Int2SE")));
    // JSON has no NaN, so the mean is stored as null. isNull() is false for a missing key, which
    // reads as undefined, so this also proves that the key is there.
    EXPECT_TRUE(results.value(QStringLiteral("B")).isNull());
    // These figures have no value here, and their keys must be missing altogether, unlike the null
    // mean of "B".
    for (const char* absent : {"A Prop2SE", "B Prop2SE", "A_LOD_Longerich", "B_LOD_Howell", "A_LOD_Pettke"})
        EXPECT_FALSE(results.contains(QLatin1String(absent))) << absent;
    // Leaving figures out is the normal case and must not be logged as a problem.
    EXPECT_TRUE(run.warnings().isEmpty()) << run.warnings().join(QLatin1Char('\n')).toStdString();
}

// A reader can open the same groups and datasets whether or not the session holds data: empty ones
// have the shape (0,) and are not left out. The list of keys is compared whole, so an additional
// object at the top of the file fails the test as well.
TEST_F(SessionExporterTest, AnEmptySessionHasEveryObjectAndTheEpochAsItsSpan)
{
    const QString file = path(QStringLiteral("empty.ov4"));
    const PluginRun run = runExporter(file);
    ASSERT_FALSE(run.failed);
    EXPECT_EQ(checkedLayout(file).last(), QStringLiteral("OK"));
    const PythonRun read = pythonSnippet(
        QStringLiteral("import h5py,sys,json\n"
                       "f=h5py.File(sys.argv[1],'r')\n"
                       "print(f['Results']['Data'].shape, f['Special']['IndexTime'].shape)\n"
                       "print([f[g].attrs['Names'] for g in ('Inputs','Intermediates','Outputs','Splines','Temp')])\n"
                       "o=json.loads(f.attrs['Overview'])\n"
                       "print(o['FileName'], o['StartTime'][:4], o['EndTime'][:4])\n"
                       "print(sorted(f.keys()))\n"),
        {file});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    // The epoch in local time: 1970 (or 1969 west of Greenwich).
    const QString year = QDateTime::fromSecsSinceEpoch(0).toString(QStringLiteral("yyyy"));
    // One arg() call fills both places marked %1, as QString replaces each occurrence of the
    // lowest-numbered marker; the start and the end have the same year.
    EXPECT_EQ(read.out, QStringLiteral("(0,) (0,)\n['', '', '', '', '']\nempty.ov4 %1 %1\n"
                                       "['Files', 'Inputs', 'Intermediates', 'Laser Log Samples', 'Outputs', "
                                       "'Results', 'Samples', 'SelectionGroups', 'Special', 'Splines', 'Temp', "
                                       "'UIPlugins']\n")
                            .arg(year));
}

TEST_F(SessionExporterTest, AChannelWithoutPointsIsStoredWithItsAttributes)
{
    // Neither the values nor the times have a point, so the file must still get both datasets,
    // each of length 0, and the attributes on the values dataset.
    addChannel(TimeSeriesData::tsOutput, QStringLiteral("none"), OstrelArray(), OstrelArray());
    const QString file = path(QStringLiteral("nopoints.ov4"));
    ASSERT_FALSE(runExporter(file).failed);
    EXPECT_TRUE(checkedLayout(file).contains(QStringLiteral("CHANNEL Outputs/none 0 0")));
    const PythonRun read = pythonSnippet(
        QStringLiteral("import h5py,sys\nd=h5py.File(sys.argv[1],'r')['Outputs']\n"
                       "print(d['none'].shape, d['none_time'].shape, sorted(d['none'].attrs.keys()))\n"),
        {file});
    EXPECT_EQ(read.out.trimmed(), QStringLiteral("(0,) (0,) ['Properties', 'UsesIndexTime', 'units']"));
}

// Compares the whole sequence of progress values, so a missing, repeated or swapped step fails.
TEST_F(SessionExporterTest, ProgressRisesThroughTheStepsAndOncePerChannel)
{
    // One session size with the full list of progress values that its save must report, in order.
    struct Case {
        const char* what;
        int channels;
        QList<double> progress;
    };
    // 25 + 50 k / n, truncated: 41, 58, 75 for three channels.
    const Case cases[] = {
        {"no channels", 0, {5, 10, 15, 20, 25, 100}},
        {"one channel", 1, {5, 10, 15, 20, 25, 75, 100}},
        {"three channels", 3, {5, 10, 15, 20, 25, 41, 58, 75, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp makes a session once per test, not per case; without a new one here the channels
        // of the case before would be counted too.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        for (int i = 0; i < c.channels; ++i)
            addChannel(TimeSeriesData::tsOutput, QStringLiteral("c%1").arg(i), OstrelArray{1.0, 2.0}, OstrelArray{3.0, 4.0});
        const PluginRun run = runExporter(path(QStringLiteral("progress.ov4")));
        // Exact comparison of doubles works because the expected values are whole numbers. Without
        // channels nothing is reported between 25 and 100; with one channel 25 + 50 * 1 / 1 gives
        // the single 75.
        EXPECT_EQ(run.progress, c.progress);
        EXPECT_EQ(run.finished, 1);
        // With several channels the messages must also follow the order in which the channels were
        // added.
        if (c.channels == 3) {
            EXPECT_TRUE(run.messages.contains(QStringLiteral("Storing channel c2...")));
            EXPECT_TRUE(run.messages.indexOf(QStringLiteral("Storing channel c0...")) <
                        run.messages.indexOf(QStringLiteral("Storing channel c1...")));
        }
    }
}

// The first file is made large, with three channels of 5000 points, and the second small, with one
// point, so that remains of the first would show in the size or in the names.
TEST_F(SessionExporterTest, ANewSaveReplacesAnEarlierFileWhole)
{
    const QString file = path(QStringLiteral("again.ov4"));
    for (int i = 0; i < 3; ++i)
        addChannel(TimeSeriesData::tsOutput, QStringLiteral("old%1").arg(i), OstrelArray(5000, arma::fill::ones),
                   OstrelArray(5000, arma::fill::ones));
    ASSERT_FALSE(runExporter(file).failed);
    const qint64 bigger = QFileInfo(file).size();
    // Drops the three old channels, so anything named "old" in the second file could come from
    // nowhere but the first.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    addChannel(TimeSeriesData::tsOutput, QStringLiteral("new"), OstrelArray{1.0}, OstrelArray{2.0});
    ASSERT_FALSE(runExporter(file).failed);
    // A file reopened and changed in place could keep the space of its deleted objects; a smaller
    // size shows that it was written anew.
    EXPECT_LT(QFileInfo(file).size(), bigger);
    const PythonRun read =
        pythonSnippet(QStringLiteral("import h5py,sys\nprint(sorted(h5py.File(sys.argv[1],'r')['Outputs'].keys()))\n"),
                      {file});
    EXPECT_EQ(read.out.trimmed(), QStringLiteral("['new', 'new_time']"));
    EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("again.ov4")});
}

// Runs each way of failing through the same checks: one signal, the session still marked as
// modified, the file and its folder unchanged, and one warning that gives the cause.
TEST_F(SessionExporterTest, AFailedSaveLeavesTheEarlierFileAndTheSessionAsTheyWere)
{
    // A way to make a save fail, with the text by which its warning is recognised.
    struct Case {
        const char* what;
        // Prepares the failure; returns the path to save to.
        std::function<QString(SessionExporterTest&)> prepare;
        // Part of the warning only; for the "Unable to create file" cases the path is looked for
        // separately.
        const char* errorPart;
    };
    const Case cases[] = {
        {"a folder that does not exist",
         [](SessionExporterTest& t) { return t.path(QStringLiteral("missing/session.ov4")); }, "Unable to create file "},
        {"a read-only folder",
         [](SessionExporterTest& t) {
             // The file has to be written before the folder is locked: mode 0555 allows listing
             // and entering the folder but not creating or renaming entries in it.
             QDir(t.dir.path()).mkdir(QStringLiteral("locked"));
             const QString file = t.path(QStringLiteral("locked/session.ov4"));
             writeBytes(file, "earlier session");
             ::chmod(QFile::encodeName(t.path(QStringLiteral("locked"))).constData(), 0555);
             return file;
         },
         "Unable to create file "},
        {"a read-only file",
         [](SessionExporterTest& t) {
             const QString file = t.path(QStringLiteral("kept.ov4"));
             // The folder stays writable here. On POSIX a rename over a read-only file needs write
             // permission for the folder alone, so a save that writes elsewhere and renames could
             // replace this file; the test demands a refusal instead.
             writeBytes(file, "earlier session");
             ::chmod(QFile::encodeName(file).constData(), 0444);
             return file;
         },
         "Unable to create file "},
        {"two channels whose stored names clash",
         [](SessionExporterTest& t) {
             // A slash is stored as a bar, so "A/B" becomes "A|B", the stored name of the next
             // channel. Writing both would lose one of them.
             addChannel(TimeSeriesData::tsInput, QStringLiteral("A/B"), OstrelArray{1.0}, OstrelArray{1.0});
             addChannel(TimeSeriesData::tsInput, QStringLiteral("A|B"), OstrelArray{1.0}, OstrelArray{1.0});
             const QString file = t.path(QStringLiteral("clash.ov4"));
             writeBytes(file, "earlier session");
             return file;
         },
         "the channel A/B and the channel A|B would both be stored as Inputs/A|B"},
        {"a channel's time named like another channel",
         [](SessionExporterTest& t) {
             // The time of a channel is stored under its name with "_time" added, so "Ratio" needs
             // the very name that the values of the second channel take.
             addChannel(TimeSeriesData::tsOutput, QStringLiteral("Ratio"), OstrelArray{1.0}, OstrelArray{1.0});
             addChannel(TimeSeriesData::tsOutput, QStringLiteral("Ratio_time"), OstrelArray{1.0}, OstrelArray{1.0});
             const QString file = t.path(QStringLiteral("clash.ov4"));
             writeBytes(file, "earlier session");
             return file;
         },
         "the time of channel Ratio and the channel Ratio_time would both be stored as Outputs/Ratio_time"},
    };
    // The permissions are opened again at the end of each round, since the temporary folder could
    // not remove entries from a locked subfolder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        // Called after the new session is made, because some cases add channels to it.
        const QString file = c.prepare(*this);
        const QString folder = QFileInfo(file).absolutePath();
        // Contents and entries are taken after the preparation and just before the save, so the
        // later comparison shows what the save itself changed.
        const QByteArray earlier = fileBytes(file);
        const QStringList entriesBefore =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        // Set beforehand so that a failed save that wrongly marks the session as saved would show.
        Session().setSessionModified(true);
        // Marks the present end of the log; messages of the cases before must not be counted for
        // this one.
        const unsigned long logStart = OvLog().messageCount();
        // Counts the signal for the end of an export, which must come once for a failed save too.
        // The spy has to exist before the save starts.
        QSignalSpy failedSaves(&Session(), &SessionManager::finishedSessionExport);

        saveSession(file);

        EXPECT_EQ(failedSaves.count(), 1);
        EXPECT_TRUE(Session().sessionModified());
        EXPECT_EQ(fileBytes(file), earlier);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  entriesBefore);
        // Carries nothing but the log of this save, for the use of its errors() and warnings().
        PluginRun seen;
        seen.log = logSince(logStart);
        EXPECT_EQ(seen.errors().size(), 1) << seen.errors().join(QLatin1Char('\n')).toStdString();
        const QStringList warnings = seen.warnings().filter(QStringLiteral("Error occurred during session save: "));
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings.first().contains(QLatin1String(c.errorPart))) << warnings.first().toStdString();
        // The clash warnings name the channels and not the file, so the path is asked for in the
        // other cases only.
        if (QByteArray(c.errorPart).startsWith("Unable")) {
            EXPECT_TRUE(warnings.first().contains(file)) << warnings.first().toStdString();
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        ::chmod(QFile::encodeName(file).constData(), 0644);
    }
}

// A disk that fills up during the save: the failure is reported, nothing is left in the folder, and
// the program still ends cleanly. (The file library crashed at the program's end when its closing
// writes of a given-up file found no room.) The save runs in a child process of this same program,
// in a mount namespace of its own with a 2 MB memory file system as the target folder.
TEST_F(SessionExporterTest, ASaveThatRunsOutOfRoomIsReportedAndTheProgramStillEndsCleanly)
{
    // Used as the mount point. The mount exists in the child's own namespace, so this process
    // keeps seeing the plain folder beneath it.
    QTemporaryDir target;
    ASSERT_TRUE(target.isValid());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OSTREL_SMALL_DISK"), target.path());
    child.setProcessEnvironment(env);
    // The script mounts on its first argument, drops it with shift and runs the rest as the
    // command. Code 77 stands for a mount that was not possible. With exec the test program takes
    // the shell's place, so a crash at its end reaches this process as a crash and not as an exit
    // code of the shell.
    const QString script = QStringLiteral("mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 77; shift; exec \"$@\"");
    // After "-c" and the script, the second "sh" becomes $0 and the folder $1; without that filler
    // the folder would be taken for $0. The filter must give the exact name of the child test
    // below.
    child.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                 target.path(), QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=SessionExporterTest.SmallDiskChildSavesAndEnds")});
    if (!child.waitForStarted(10000))
        GTEST_SKIP() << "no unshare here";
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    // Tells a machine that does not permit this from a real failure. Code 77 comes from the script
    // and 1 from unshare when it is refused, but GoogleTest also ends with 1 when a test fails.
    // Output containing "[ RUN" means the child test had begun, so code 1 then counts as a failure
    // and not as a reason to skip.
    if (child.exitStatus() == QProcess::NormalExit && (child.exitCode() == 77 || child.exitCode() == 1)
        && !out.contains(QStringLiteral("[ RUN")))
        GTEST_SKIP() << "no private memory file system can be mounted here: " << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out.right(3000).toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.right(3000).toStdString();
    // Exit code 0 would also come from a child that skipped its test, so the line it prints after
    // the refused save is required as well.
    EXPECT_TRUE(out.contains(QStringLiteral("the save ran out of room and was refused"))) << out.right(3000).toStdString();
}

// Run only as the child of the test above.
TEST_F(SessionExporterTest, SmallDiskChildSavesAndEnds)
{
    // Set by the parent test alone; in an ordinary run it is empty and the test is skipped.
    const QString folder = qEnvironmentVariable("OSTREL_SMALL_DISK");
    if (folder.isEmpty()) GTEST_SKIP() << "runs as the child of ASaveThatRunsOutOfRoomIsReportedAndTheProgramStillEndsCleanly";
    // Four channels of 200,000 points: 6.4 MB of values for a 2 MB disk.
    OstrelArray time = arma::linspace<OstrelArray>(0.0, 199.999, 200000);
    // Random values hardly shrink under compression, so the data cannot fit on the disk by being
    // packed well.
    for (const char* name : {"Mg24", "Al27", "Ca43", "Sr88"})
        addChannel(TimeSeriesData::tsInput, QLatin1String(name), time, arma::randu<OstrelArray>(time.n_elem));
    const QString file = folder + QStringLiteral("/session.ov4");
    const unsigned long logStart = OvLog().messageCount();
    saveSession(file);
    PluginRun seen;
    seen.log = logSince(logStart);
    const QStringList warnings = seen.warnings().filter(QStringLiteral("Error occurred during session save: "));
    ASSERT_EQ(warnings.size(), 1) << seen.warnings().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));
    // Hidden entries count too, so a half-written temporary file would be found.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // The parent looks for this text word for word; both places have to change together.
    std::printf("the save ran out of room and was refused\n");
    // Output to a pipe is buffered, so without the flush a crash at the program's end could
    // swallow the line.
    std::fflush(stdout);
}

// Looks at the failure through the plug-in's own signals: progress still runs to 100 and finished
// comes once, so whoever waits for the end of the run is not left waiting.
TEST_F(SessionExporterTest, AFailureEndsWithTheErrorMessageAndOneFinished)
{
    addChannel(TimeSeriesData::tsInput, QStringLiteral("A/B"), OstrelArray{1.0}, OstrelArray{1.0});
    addChannel(TimeSeriesData::tsInput, QStringLiteral("A|B"), OstrelArray{1.0}, OstrelArray{1.0});
    const PluginRun run = runExporter(path(QStringLiteral("clash.ov4")));
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(run.progress.last(), 100);
    EXPECT_EQ(run.messages.last(), QStringLiteral("Session Save Error. Please see Messages for details."));
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(SessionExporterTest, AReferenceMaterialThatCannotBeWrittenIsLeftOutWithAWarning)
{
    // Two materials of one name: looking the name up is ambiguous.
    for (int i = 0; i < 2; ++i) {
        // Not deleted here after being handed to the session's reference materials.
        auto* twin = new ReferenceMaterial();
        twin->setProperty(QStringLiteral("Name"), QStringLiteral("Twin"));
        Session().RMs()->addReferenceMaterial(twin);
    }
    auto* single = new ReferenceMaterial();
    single->setProperty(QStringLiteral("Name"), QStringLiteral("Single"));
    Session().RMs()->addReferenceMaterial(single);

    const QString file = path(QStringLiteral("materials.ov4"));
    const PluginRun run = runExporter(file);
    ASSERT_FALSE(run.failed);
    // One warning for each of the two materials, although they share a name.
    EXPECT_EQ(run.warnings().filter(QStringLiteral("Could not save reference material data for 'Twin'")).size(), 2);
    const PythonRun read = pythonSnippet(
        QStringLiteral("import h5py,sys,json\nprint(sorted(json.loads(h5py.File(sys.argv[1],'r').attrs['RM Data'])))\n"),
        {file});
    // Takes the brackets off Python's printed list and splits the rest, so "['Single', 'X']" gives
    // 'Single' and 'X' with their quotes still on. Single names are looked for, not the whole
    // list, so other materials in the session do not matter.
    const QStringList names = read.out.trimmed().mid(1).chopped(1).split(QStringLiteral(", "));
    EXPECT_TRUE(names.contains(QStringLiteral("'Single'")));
    EXPECT_FALSE(names.contains(QStringLiteral("'Twin'")));
}

// One plug-in that fails must not cost the user the save, nor the states of the other plug-ins.
TEST_F(SessionExporterTest, AUIPluginWhoseStateCallThrowsIsSkippedWithAWarning)
{
    // Makes the state call of the test plug-in throw; TearDown takes the property away again.
    qApp->setProperty("stateToolThrows", true);
    const QString file = path(QStringLiteral("plugins.ov4"));
    const PluginRun run = runExporter(file);
    ASSERT_FALSE(run.failed);
    EXPECT_EQ(run.warnings().filter(QStringLiteral("SessionStateTool")).size(), 1);
    // Prints each plug-in's group with the names inside it. The exact match below shows that the
    // plug-in that threw has no group at all, not even an empty one.
    const PythonRun read = pythonSnippet(
        QStringLiteral("import h5py,sys\nf=h5py.File(sys.argv[1],'r')['UIPlugins']\n"
                       "print(sorted((k, sorted(f[k].keys())) for k in f))\n"),
        {file});
    // The plain tool keeps the base behaviour: its group is there, empty.
    EXPECT_EQ(read.out.trimmed(), QStringLiteral("[('SessionPlainTool', [])]"));
}

TEST_F(SessionExporterTest, PackedVectorsAreBase64OfTheCompressedStreamForm)
{
    // The bytes by hand: count 2 as 00000002, 1.0 as 3ff0000000000000, -2.0 as c000000000000000.
    const double values[] = {1.0, -2.0};
    // Undoes the Base64 step only, leaving the compressed bytes to be looked at.
    const QByteArray packed = QByteArray::fromBase64(SessionFileLayout::packVector(values, 2).toLatin1());
    // qCompress puts the uncompressed length in front as four big-endian bytes: 4 for the count
    // and 8 for each of two doubles make 20, or 0x14.
    EXPECT_EQ(packed.left(4), QByteArray::fromHex("00000014")); // 20 bytes before compression
    EXPECT_EQ(qUncompress(packed), QByteArray::fromHex("00000002" "3ff0000000000000" "c000000000000000"));
    const OstrelArray back = SessionFileLayout::unpackVector(SessionFileLayout::packVector(values, 2));
    ASSERT_EQ(back.n_elem, 2u);
    EXPECT_EQ(back(1), -2.0);
    // A null pointer is allowed when the count is 0, and the packed form of no values unpacks to
    // an empty array.
    EXPECT_EQ(SessionFileLayout::unpackVector(SessionFileLayout::packVector(nullptr, 0)).n_elem, 0u);
}

TEST_F(SessionExporterTest, StoredNamesUseABarForEverySlash)
{
    struct Case {
        const char* name;
        const char* stored;
    };
    const Case cases[] = {{"Sr/Ca", "Sr|Ca"}, {"a/b/c", "a|b|c"}, {"plain", "plain"}, {"", ""}};
    for (const Case& c : cases) {
        // Each pair is checked in both directions, which holds because none of the names contains
        // a bar itself.
        EXPECT_EQ(SessionFileLayout::storedName(QLatin1String(c.name)), QLatin1String(c.stored)) << c.name;
        EXPECT_EQ(SessionFileLayout::restoredName(QLatin1String(c.stored)), QLatin1String(c.name)) << c.stored;
    }
    // A bar in a name comes back as a slash: the file cannot tell them apart.
    EXPECT_EQ(SessionFileLayout::restoredName(QStringLiteral("x|y")), QStringLiteral("x/y"));
}

// The result records of many selections (built on several threads) keep the order of the groups and
// their selections, each with its own figures. Point i of channel "A" holds i, of "B" 1000 + i;
// selection k covers the points 10 k .. 10 k + 4, whose mean is their middle one, 10 k + 2 (by hand).
TEST_F(SessionExporterTest, ResultRecordsOfManySelectionsKeepTheirOrderAndTheirOwnFigures)
{
    constexpr int kSelections = 1200;
    // The last selection, k = 1199, covers points 11990 to 11994, inside the 12000 points, so no
    // selection is cut short.
    constexpr int kPoints = 10 * kSelections;
    DataManager* data = Session().data();
    const double t0 = 1.6e9;
    const auto time = vec(t0 + arma::regspace<OstrelArray>(0, kPoints - 1));
    addChannel(TimeSeriesData::tsInput, QStringLiteral("A"), *time, arma::regspace<OstrelArray>(0, kPoints - 1));
    // Raised by 1000 so that a mix-up of the two channels would show in the figures.
    addChannel(TimeSeriesData::tsInput, QStringLiteral("B"), *time, 1000.0 + arma::regspace<OstrelArray>(0, kPoints - 1));
    data->setIndexTime(time);
    // Two groups of 600 selections each.
    auto first = data->createSelectionGroup(QStringLiteral("First"), SelectionGroup::sgSample);
    auto second = data->createSelectionGroup(QStringLiteral("Second"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> firsts, seconds;
    for (int k = 0; k < kSelections; ++k) {
        // The bounds stand a quarter of a second off the points, which are one second apart, so
        // rounding cannot decide whether an edge point belongs. For k = 3 the points are 30 to 34,
        // giving 32 for "A" and 1032 for "B".
        auto s = QSharedPointer<Selection>::create(k < kSelections / 2 ? first : second, t0 + 10 * k - 0.25,
                                                   t0 + 10 * k + 4.25);
        s->setName(QStringLiteral("s%1").arg(k));
        (k < kSelections / 2 ? firsts : seconds) << s;
    }
    first->addSelections(firsts, true);
    second->addSelections(seconds, true);

    const QString file = path(QStringLiteral("many.ov4"));
    const PluginRun run = runExporter(file);
    ASSERT_FALSE(run.failed) << run.warnings().join(QLatin1Char('\n')).toStdString();
    const PythonRun read = pythonSnippet(QStringLiteral("import h5py,json,sys\n"
                                                        "f=h5py.File(sys.argv[1],'r')\n"
                                                        "for t in f['Results']['Data']:\n"
                                                        "    r=json.loads(t)\n"
                                                        "    print(r['Name'],r['Results']['A'],r['Results']['B'])\n"),
                                         {file});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QStringList lines = read.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Checked before the loop, which reads lines by index.
    ASSERT_EQ(lines.size(), kSelections);
    QStringList order;
    // The expected order is read from the session's groups and their selections, since that is the
    // order the records must follow.
    for (const QSharedPointer<SelectionGroup>& g : data->selectionGroups())
        for (const QSharedPointer<Selection>& s : g->selections())
            order << s->name();
    for (int i = 0; i < kSelections; ++i) {
        // The number is taken from the name: "s605" gives 605, and its record must read "s605 6052
        // 7052". A record with another selection's figures fails even when the names are in order.
        const int k = order.at(i).mid(1).toInt();
        // json gives integral means as Python ints: "2", "1002".
        ASSERT_EQ(lines.at(i), QStringLiteral("s%1 %2 %3").arg(k).arg(10 * k + 2).arg(1000 + 10 * k + 2)) << "record " << i;
    }
    // Ties the order read from the session to the order in which the selections were made.
    EXPECT_EQ(order.first(), QStringLiteral("s0"));
}
