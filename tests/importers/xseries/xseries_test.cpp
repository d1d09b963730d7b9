/*
 * Tests the reading of X Series CSV files at two levels. Plain tests call the parsing steps of
 * XSeriesFormat (cleaning, start lines, runs, header names) on short literals. The fixture tests
 * load the importer as a plugin by name, import whole files through it and read back the samples,
 * channels, file record and messages it leaves. Most of the files are edits of one small fixture,
 * so the indices, line numbers and counts expected here follow from its layout.
 */
#include "xseriesformat.h"

#include "importerfixture.h"
#include "plugins/plugininterface.h"

#include <cmath>
#include <functional>

namespace {

const QString plugin = QStringLiteral("XSeriesImporter");
const char* threeRuns = "xseries/threeruns.csv";

} // namespace

class XSeriesTest : public ImporterFixture
{
protected:
    // The returned path is good only while the caller keeps dir alive, since QTemporaryDir deletes
    // its contents when destroyed. A failed write is a non-fatal failure: the path still comes
    // back and the test goes on.
    static QString copy(const QTemporaryDir& dir, const QByteArray& bytes, const char* name = "xs.csv")
    {
        const QString file = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }
};

TEST(XSeriesFormat, CleaningDropsReturnsAndHalvesRunsOfLineFeeds)
{
    // Pairs of line feeds are counted with the carriage returns already gone, so \r\n\r\n leaves a
    // single break. Four feeds are two pairs and leave two breaks, not one.
    const std::pair<const char*, const char*> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\r\n\r\nb", "a\nb"},
        // One pass: three line breaks in a row leave two.
        {"a\n\n\nb", "a\n\nb"},
        {"a\n\n\n\nb", "a\n\nb"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(XSeriesFormat::clean(QByteArray(in)), QByteArray(out)) << in;
}

TEST(XSeriesFormat, StartLinesGiveSampleNameAndTimeStamp)
{
    struct Case {
        const char* line;
        const char* sample;
        const char* stamp;
    };
    // The separators / - and : all become blanks, while a decimal point and AM or PM stay, so a
    // date layout written with blanks need not know which separators the file used. The run mark
    // and trailing blanks are cut off.
    const Case cases[] = {
        {",Blank    12/05/2021 02:03:07 PM", "Blank", "12 05 2021 02 03 07 PM"},
        {",Blank    12/05/2021 02:03:07 PM    (Run: 1)", "Blank", "12 05 2021 02 03 07 PM"},
        {",Blank    12/05/2021 02:03 PM", "Blank", "12 05 2021 02 03 PM"},
        {",NIST610    12-05-2021 14:03:07.5 ", "NIST610", "12 05 2021 14 03 07.5"},
        {"Zircon    12/May/2021 14:03:07 ", "Zircon", "12 May 2021 14 03 07"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XSeriesFormat::sampleName(QLatin1String(c.line)), QLatin1String(c.sample)) << c.line;
        EXPECT_EQ(XSeriesFormat::stampText(QLatin1String(c.line)), QLatin1String(c.stamp)) << c.line;
    }
    // A null string, not merely an empty one, reports that the line holds no time stamp.
    EXPECT_TRUE(XSeriesFormat::stampText(QStringLiteral(",Blank    sometime")).isNull());
    EXPECT_EQ(XSeriesFormat::sampleName(QStringLiteral(",")), QStringLiteral("[No Sample Name]"));
    // The default layout reads the afternoon and the missing seconds.
    EXPECT_EQ(AbstractImporter::convertTimeStamp(QStringLiteral("12 05 2021 02 03 PM"), QStringLiteral("dd MM yyyy hh mm ss")),
              QDateTime(QDate(2021, 5, 12), QTime(14, 3, 0)));
}

TEST(XSeriesFormat, RunsPairEachStartLineWithTheNextEndLine)
{
    // The pairs hold line indices counted from 0: the start line, then the first line that no
    // longer belongs to the run's rows.
    const auto runsOf = [](const char* text) {
        std::vector<std::pair<int, int>> pairs;
        for (const XSeriesFormat::Run& r : XSeriesFormat::runs(DelimitedTextReader(QByteArray(text))))
            pairs.emplace_back(r.start, r.end);
        return pairs;
    };
    using Pairs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(runsOf("h\n,a    x\n1,2\n,,\n,b    y\n1,2\n1,2\n,,\n"), (Pairs{{1, 3}, {4, 7}}));
    // The last run without end line runs to the last line of text.
    EXPECT_EQ(runsOf("h\n,a    x\n1,2\n1,2\n\n"), (Pairs{{1, 4}}));
    // An end line before the first start line ends no run; a start line ends the run before it.
    EXPECT_EQ(runsOf("h\n,,\n,a    x\n1,2\n,b    y\n1,2\n,,\n"), (Pairs{{2, 4}, {4, 6}}));
    // Without any start line, line 2 starts the only run.
    EXPECT_EQ(runsOf("h\nx\n1,2\n1,2\n,,\n"), (Pairs{{2, 4}}));
    // A mark counts only with a number and its closing bracket: the third has no number and the
    // fourth never closes, which leaves 2 of 4.
    EXPECT_EQ(XSeriesFormat::runMarks("(Run: 1) (Run: 22) (Run: ) (Run: 3"), 2);
}

TEST(XSeriesFormat, ChannelsOfTheHeaderLine)
{
    QStringList errors;
    const DelimitedTextReader reader(QByteArray("Time,7Li,Total,23Na,,43Ca,\n"));
    EXPECT_EQ(XSeriesFormat::channelNames(reader, &errors),
              (QStringList{"Li7", "ErrChannel", "Na23", "ErrChannel_2", "Ca43"}));
    EXPECT_EQ(errors, (QStringList{"Total", ""}));
}

TEST_F(XSeriesTest, FormatTestWantsTheHeaderAndARunMark)
{
    const OstrelPlugin::PluginMetaData meta = Plugins().metaData(plugin);
    EXPECT_EQ(meta.description, QStringLiteral("Thermo X Series II importer"));
    // Only the start of the name is compared, because the suffix of a shared library differs
    // between platforms.
    EXPECT_TRUE(QFileInfo(meta.libraryPath).fileName().startsWith(QStringLiteral("importer_csv_xseries")));
    const auto imp = importer(plugin);
    EXPECT_EQ(imp->property("task_title").toString(), QStringLiteral("X Series Importer"));
    EXPECT_EQ(imp->machineName(), QStringLiteral("X Series II"));
    EXPECT_EQ(imp->acceptedFileExtensions(), QStringLiteral(".csv"));

    const QByteArray runs = fileBytes(fixture(threeRuns));
    QTemporaryDir dir;
    // Each edit works on its own copy of the bytes, so the replacements do not add up. The first
    // heading may change its name, but the header must stand near the top and a numbered run mark
    // must follow within reach.
    const std::pair<QByteArray, bool> cases[] = {
        {runs, true},
        {QByteArray(runs).replace("Time,", "Region,"), true},
        // A plain table of spot values has no run.
        {"Time,7Li,23Na,43Ca\r\n0,1,2,3\r\n1,2,3,4\r\n", false},
        {QByteArray(runs).replace("(Run: ", "(Spot: "), false},
        {"a\r\nb\r\nc\r\nd\r\ne\r\n" + runs, false},
        // A run mark far beyond the head.
        {"Time,7Li,23Na,\r\n" + QByteArray(XSeriesFormat::runMarkHead, ' ') + "(Run: 1)\r\n", false},
    };
    int i = 0;
    for (const auto& [bytes, accepted] : cases) {
        // Each case gets its own file, f0.csv, f1.csv and so on. The counter has already moved on
        // when the check below prints it, so a failure message counts the cases from 1.
        const QString file = copy(dir, bytes, qPrintable(QStringLiteral("f%1.csv").arg(i++)));
        EXPECT_EQ(importer(plugin, file)->correctFormat(), accepted) << i;
    }
}

TEST_F(XSeriesTest, EachRunIsASampleEndingAtItsTimeStamp)
{
    const ImportRun run = import(plugin, fixture(threeRuns));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.tasks.first(), QStringLiteral("X-Series II Importer"));
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
    EXPECT_TRUE(run.messages.contains(QStringLiteral("Loading sample NIST610")));
    EXPECT_TRUE(run.information().contains(QStringLiteral("Loaded 3 samples from file \"%1\"").arg(fixture(threeRuns))));

    // 12/05/2021 02:03:07 PM and so on, local time: each run's last row lies at its stamp, the rows
    // before it by their times (milliseconds) before it.
    const double stamps[] = {localSeconds(2021, 5, 12, 14, 3, 7), localSeconds(2021, 5, 12, 14, 5, 0),
                             localSeconds(2021, 5, 12, 14, 7, 30)};
    // Seconds from the first to the last row of each run, from last time fields of 3000, 1500 and
    // 4500 ms. The third run, stamped 14:07:30, therefore starts at 14:07:25.5.
    const double spans[] = {3.0, 1.5, 4.5};
    const QStringList names{"Blank", "NIST610", "Zircon"};
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 3);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(samples.at(s)->sampleName(), names.at(s));
        EXPECT_EQ(samples.at(s)->startDateTime().toMSecsSinceEpoch() / 1000.0, stamps[s] - spans[s]);
        EXPECT_EQ(samples.at(s)->endDateTime().toMSecsSinceEpoch() / 1000.0, stamps[s]);
    }
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Na23", "Ca43"}));
    const std::vector<double> t = times("Na23");
    const std::vector<double> v = values("Na23");
    // Nine rows give twelve points, because each run is followed by one extra point. Indices 0 to
    // 2, 4 to 5 and 7 to 10 are rows; 3, 6 and 11 are the extra points, whose value is NaN.
    ASSERT_EQ(t.size(), 12u);
    EXPECT_NEAR(t[0], stamps[0] - 3.0, 1e-6);
    EXPECT_NEAR(t[1], stamps[0] - 1.5, 1e-6);
    EXPECT_NEAR(t[2], stamps[0], 1e-6);
    // The extra point lies 1 ms after the run's last row.
    EXPECT_NEAR(t[3], stamps[0] + 0.001, 1e-6);
    EXPECT_NEAR(t[5], stamps[1], 1e-6);
    EXPECT_NEAR(t[7], stamps[2] - 4.5, 1e-6);
    EXPECT_EQ(v[1], 210.0);
    EXPECT_EQ(v[5], 2100.0);
    EXPECT_EQ(v[10], 23.0);
    EXPECT_TRUE(std::isnan(v[3]) && std::isnan(v[6]) && std::isnan(v[11]));
    // The maximum includes the extra point at index 11, not just the last row at index 10.
    EXPECT_EQ(channel("Na23")->property("Time Maximum").toDouble(), t[11]);

    // The file record counts the rows without trailing points.
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->numberOfDataPoints(), 9);
    EXPECT_EQ(file->listOfSamples(), names);
    EXPECT_EQ(file->machineName(), QStringLiteral("X Series II"));
    EXPECT_EQ(file->startDateTime(), samples.first()->startDateTime());
    EXPECT_EQ(file->endDateTime(), samples.last()->endDateTime());

    // The first import is still loaded, so importing the same path again must fail and leave the
    // number of file records at 1.
    const ImportRun again = import(plugin, fixture(threeRuns));
    EXPECT_TRUE(again.failed);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
}

TEST_F(XSeriesTest, EditedFilesStillImportWhole)
{
    struct Case {
        const char* what;
        std::function<QByteArray()> bytes;
        QStringList channels;
        // Counts the extra point too: 4 rows and 1 make 5.
        int lastRunPoints;
        int warnings;
    };
    // The bytes are held as functions, so they are built inside the loop, under the trace of their
    // case.
    const std::vector<Case> cases = {
        {"a column without mass and element",
         [] { return replaced(threeRuns, "Time,7Li,23Na,43Ca", "Time,7Li,Total,Sum"); },
         {"Li7", "ErrChannel", "ErrChannel_2"}, 5, 0},
        {"fewer run marks than runs", [] { return replaced(threeRuns, "    (Run: 3)", ""); },
         {"Li7", "Na23", "Ca43"}, 5, 1},
        {"the last run without its end line", [] { return upTo(threeRuns, "4500,13,23,33\r\n"); },
         {"Li7", "Na23", "Ca43"}, 5, 0},
        {"a time stamp without seconds", [] { return replaced(threeRuns, "02:05:00 PM", "02:05 PM"); },
         {"Li7", "Na23", "Ca43"}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest calls SetUp() once per test, not once per turn of a loop. It is repeated here
        // because every case expects 3 samples, not a growing total.
        SetUp();
        QTemporaryDir dir;
        const ImportRun run = import(plugin, copy(dir, c.bytes()));
        EXPECT_FALSE(run.failed);
        // Only two run marks for three runs give a warning. Unknown column names, a missing last
        // end line and missing seconds pass without one.
        EXPECT_EQ(run.problems().size(), c.warnings) << run.problems().join('\n').toStdString();
        EXPECT_EQ(inputNames(), c.channels);
        EXPECT_EQ(data()->samplesMetaDataList().size(), 3);
        // 4 and 3 are the first two runs, 3 and 2 rows with an extra point each; with 5 for the
        // last run that makes 12.
        EXPECT_EQ(channel(c.channels.last())->length(), 4 + 3 + c.lastRunPoints);
        // The last column of the last run's last row, whatever the column is called.
        EXPECT_EQ(values(c.channels.last())[10], 33.0);
    }
}

TEST_F(XSeriesTest, BadInputEndsWithOneMessageAndNoRunRegistered)
{
    struct BadInput {
        const char* fault;
        std::function<QByteArray()> bytes;
        // The loop puts the file's path in for %1. The text may be just the beginning of the
        // message, as for the impossible date.
        const char* expected;
    };
    const char* noRun = "Could not load the file \"%1\" because it marks no run \"(Run: n)\".";
    // Lines, columns and runs in the messages count from 1, and the time field is column 1, so a
    // bad cell of the second channel is in column 3. A fault in the second or third run refuses
    // the whole file, although the first run is sound.
    const std::vector<BadInput> cases = {
        {"empty", [] { return QByteArray(); }, noRun},
        {"header only", [] { return upTo(threeRuns, "43Ca\r\n"); }, noRun},
        {"a run without rows", [] { return upTo(threeRuns, "(Run: 1)\r\n") + ",,,\r\n"; },
         "Could not load the file \"%1\" because its run 1 (\"Blank\") has no data row."},
        {"truncated row", [] { return upTo(threeRuns, "3000,120"); },
         "Could not load the file \"%1\" because line 5 has 2 fields where 4 are needed."},
        {"a row shorter than the channels", [] { return replaced(threeRuns, "1500,1100,2100,3100", "1500,1100,2100"); },
         "Could not load the file \"%1\" because line 9 has 3 fields where 4 are needed."},
        {"a row without time", [] { return replaced(threeRuns, "1500,1100,2100,3100", " ,1100,2100,3100"); },
         "Could not load the file \"%1\" because line 9 in its run 2 (\"NIST610\") has no time in its first field."},
        {"no time stamp in one run", [] { return replaced(threeRuns, "12/05/2021 02:05:00 PM", "sometime"); },
         "Could not load the file \"%1\" due to an unrecognised time stamp \",NIST610    sometime    (Run: 2)\"."},
        {"a 1970 stamp", [] { return replaced(threeRuns, "12/05/2021 02:07:30 PM", "12/05/1970 02:07:30 PM"); },
         "Could not load the file \"%1\" due to an impossible or invalid time stamp \"12 05 1970 02 07 30 PM\" using "
         "the date/time format dd MM yyyy hh mm ss."},
        {"an impossible date", [] { return replaced(threeRuns, "12/05/2021 02:07:30 PM", "32/05/2021 02:07:30 PM"); },
         "Could not load the file \"%1\" due to an impossible or invalid time stamp"},
        {"duplicate names", [] { return replaced(threeRuns, "Time,7Li,23Na,43Ca", "Time,7Li,23Na,7Li"); },
         "Could not load the file \"%1\" because its header names the channel Li7 twice."},
        {"text in a cell", [] { return replaced(threeRuns, "1500,1100,2100,3100", "1500,1100,abc,3100"); },
         "Could not load the file \"%1\" because the cell \"abc\" in line 9, column 3 is not a number."},
        // The rest of the header would be one name: Na23 and Ca43 and their columns gone.
        {"a header quote that closes nowhere", [] { return replaced(threeRuns, "Time,7Li,23Na,43Ca", "Time,\"7Li,23Na,43Ca"); },
         "Could not load the file \"%1\" because line 1 holds a quote that does not enclose a field "
         "(one that closes nowhere, or stands inside a field): \"Time,\"7Li,23Na,43Ca\"."},
        {"a Shimadzu file", [] { return fileBytes(fixture("shimadzu/acq01.csv")); }, noRun},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.fault);
        SetUp();
        QTemporaryDir dir;
        const QString file = copy(dir, c.bytes());
        const ImportRun run = import(plugin, file);
        expectOneProblem(run, QString::fromUtf8(c.expected).arg(file));
        // A fault found late, such as a bad stamp in the third run, must not leave the samples of
        // the earlier runs behind.
        expectNothingRegistered();
    }
}

TEST_F(XSeriesTest, FileThatCannotBeOpenedEndsWithAWarning)
{
    const QString missing = ostreltest::unreachablePath(QStringLiteral("xs.csv"));
    const ImportRun run = import(plugin, missing);
    // The expected text stops at the colon, since the wording of a failed open differs between
    // systems.
    expectOneProblem(run, QStringLiteral("Could not load the file %1 for the following reason: ").arg(missing));
    EXPECT_EQ(run.messages.last(), QStringLiteral("Couldn't load data. Check messages."));
}

TEST_F(XSeriesTest, RunsOnThePoolWithOneFinished)
{
    set("Multithreading/Importers", true);
    // Run with the importers' multithreading setting on, the file must give the same counts as
    // before and report its end once, not once per run.
    const ImportRun run = import(plugin, fixture(threeRuns));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 3);
    EXPECT_EQ(onlyFile()->numberOfDataPoints(), 9);
}

// The line the date layout is for, as the import actions show it with their question about the
// layout: the first run's start line of the fixture (read by hand), none in a file without runs.
TEST_F(XSeriesTest, TheFirstRunLineIsTheLineTheDateLayoutIsFor)
{
    std::unique_ptr<AbstractImporter> xseries = importer(plugin, fixture(threeRuns));
    ASSERT_TRUE(xseries);
    QString line;
    // The method is called by name through Qt's meta-object system, so renaming it or changing its
    // return type still compiles and shows up only here, as a false result.
    ASSERT_TRUE(QMetaObject::invokeMethod(xseries.get(), "dateStampLine", Q_RETURN_ARG(QString, line)));
    EXPECT_EQ(line, QStringLiteral(",Blank    12/05/2021 02:03:07 PM    (Run: 1)"));
    QTemporaryDir dir;
    xseries = importer(plugin, copy(dir, "Time,7Li\n0,1\n"));
    // Filled beforehand, so that an empty line afterwards proves the call has written its result.
    line = QStringLiteral("x");
    ASSERT_TRUE(QMetaObject::invokeMethod(xseries.get(), "dateStampLine", Q_RETURN_ARG(QString, line)));
    EXPECT_TRUE(line.isEmpty());
}
