#include "attomformat.h"
#include "importerfixture.h"

#include <cmath>

namespace {

const QString plugin = QStringLiteral("AttomImporter");

// A main file and its analysis file written into a temporary folder.
struct Folder {
    QTemporaryDir dir;
    QString main;
    Folder(const QByteArray& mainBytes, const QByteArray& analysis = fileBytes(fixture("attom/run1_analysis.csv")))
    {
        main = dir.filePath(QStringLiteral("run.csv"));
        writeBytes(main, mainBytes);
        if (!analysis.isNull())
            writeBytes(dir.filePath(QStringLiteral("run1_analysis.csv")), analysis);
    }
};

} // namespace

class AttomTest : public ImporterFixture
{
};

TEST_F(AttomTest, FormatTestNeedsBothSignatureTexts)
{
    const QByteArray good = fileBytes(fixture("attom/run1.csv"));
    const std::pair<const char*, QByteArray> cases[] = {
        {"both", good},
        {"no servo line", QByteArray(good).replace("Servo Integration Time", "Servo Time")},
        {"no channel header", QByteArray(good).replace("Cycle,Timestamp", "Cycle;Timestamp")},
        {"other letter case", QByteArray(good).replace("Servo Integration Time", "servo integration time")},
        {"empty", QByteArray()},
    };
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        Folder folder(bytes);
        EXPECT_EQ(importer(plugin, folder.main)->correctFormat(), std::string(label) == "both");
    }
}

TEST_F(AttomTest, ImportsChannelsTimesAndAnalysisSettings)
{
    const ImportRun run = import(plugin, fixture("attom/run1.csv"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.tasks, QStringList{"Attom Importer"});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading Attom sample data"));
    // Pb(208) and 137Ba++(68) as element then mass; "Mode" and the empty last field are no channel.
    EXPECT_EQ(inputNames(), (QStringList{"Pb208", "Ba137", "U238"}));

    // "14:05" without seconds: 14:05:00 local on 21 March 2022, and the rows' seconds after it.
    const double start = localSeconds(2022, 3, 21, 14, 5, 0);
    const std::vector<double> t = times("Pb208");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[0], start);
    EXPECT_DOUBLE_EQ(t[2], start + 1.0);
    EXPECT_NEAR(t[3], start + 1.001, 1e-6);
    const std::vector<double> u = values("U238");
    EXPECT_EQ((std::vector<double>(u.begin(), u.end() - 1)), (std::vector<double>{5, 6, 7}));
    EXPECT_TRUE(std::isnan(u.back()));
    const auto file = onlyFile();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->listOfSamples(), QStringList{"Zircon_01"});

    // The analysis file named by a Windows path is found beside the main file. Pb(208): mass 207.977
    // rounds to 208; 500 × 10 sweeps / 100 = 50 ms.
    const auto pb = channel("Pb208");
    EXPECT_EQ(pb->property("Mass").toDouble(), 208.0);
    EXPECT_EQ(pb->property("ActualMass").toString(), QStringLiteral("207.977"));
    EXPECT_DOUBLE_EQ(pb->dwellTimeInMSecs(), 50.0);
    EXPECT_EQ(pb->property("Resolution").toString(), QStringLiteral("Low"));
    EXPECT_FALSE(pb->property("DwellTime").isValid());
    // 200 × 10 / 100 = 20 ms; the item's "Units" and "Dwell Time (ms)" do not replace the channel's own.
    const auto ba = channel("Ba137");
    EXPECT_EQ(ba->property("Mass").toDouble(), 68.0);
    EXPECT_DOUBLE_EQ(ba->dwellTimeInMSecs(), 20.0);
    EXPECT_NE(ba->units(), QStringLiteral("bogus"));
    // U(238) has no item: it keeps what the data manager gave it.
    EXPECT_FALSE(channel("U238")->property("ActualMass").isValid());
}

TEST_F(AttomTest, RowsAndChannelsFollowHeaderAndEndMarker)
{
    const QByteArray base = fileBytes(fixture("attom/run1.csv"));
    struct Case {
        const char* label;
        QByteArray bytes;
        QStringList channels;
        int points; // with the trailing point
    };
    const Case cases[] = {
        // The last header field names a channel when the line has no trailing comma.
        {"no trailing comma", QByteArray(base).replace("U(238),\n", "U(238)\n"), {"Pb208", "Ba137", "U238"}, 4},
        // The line before "NICE Data" is not read, nor anything after it.
        {"end marker", base + "4,1.5,1,1,1,1,\nNICE Data\n9,9,9,9,9,9,\n", {"Pb208", "Ba137", "U238"}, 4},
        // A row with an empty cycle ends the rows: the vectors are cut to the rows read.
        {"empty cycle", QByteArray(base).replace("2,0.5,", ",0.5,"), {"Pb208", "Ba137", "U238"}, 2},
        // Without a final line feed the last line is not read.
        {"no final line feed", base.left(base.size() - 1), {"Pb208", "Ba137", "U238"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        Folder folder(c.bytes);
        const ImportRun run = import(plugin, folder.main);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        EXPECT_EQ(inputNames(), c.channels);
        if (inputNames().size() == c.channels.size()) {
            EXPECT_EQ(times("Pb208").size(), size_t(c.points));
        }
    }
}

TEST_F(AttomTest, RepeatedChannelNamesAreMadeUniqueWithAWarning)
{
    Folder folder(replaced("attom/run1.csv", "U(238),\n", "Pb(208),\n"));
    const ImportRun run = import(plugin, folder.main);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(inputNames().size(), 3);
    EXPECT_TRUE(inputNames().contains("Pb208_a")) << inputNames().join(' ').toStdString();
    EXPECT_EQ(run.problems().size(), 1);
    EXPECT_EQ(values("Pb208_a")[0], 5.0);
}

TEST_F(AttomTest, AnalysisFileIsOnlyLookedForBesideTheMainFile)
{
    // The name climbs out of the folder: only its last component is looked for beside the main file.
    QTemporaryDir outer;
    const QString inner = outer.filePath("inner");
    QDir().mkpath(inner);
    writeBytes(outer.filePath("up_analysis.csv"), fileBytes(fixture("attom/run1_analysis.csv")));
    const QString main = inner + "/run.csv";
    writeBytes(main, replaced("attom/run1.csv", "C:\\Data\\Attom\\run1_analysis.csv", "../up_analysis.csv"));
    ImportRun run = import(plugin, main);
    EXPECT_FALSE(run.failed);
    EXPECT_FALSE(channel("Pb208")->property("ActualMass").isValid());

    SetUp();
    writeBytes(inner + "/up_analysis.csv", fileBytes(fixture("attom/run1_analysis.csv")));
    run = import(plugin, main);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(channel("Pb208")->property("ActualMass").toString(), QStringLiteral("207.977"));
}

TEST_F(AttomTest, BadFilesAreRefusedWithOneProblem)
{
    const QByteArray base = fileBytes(fixture("attom/run1.csv"));
    const std::pair<const char*, QByteArray> cases[] = {
        {"Could not load the file", QByteArray()},
        {"Could not load the file", QByteArray(base).replace("Date: \"14:05 21/03/2022\"", "When: now")},
        // 30,000,000 s after the epoch is the earliest time taken.
        {"Could not load the file", QByteArray(base).replace("21/03/2022", "01/01/1970")},
        {"Could not load the file", QByteArray(base).replace("21/03/2022", "35/03/2022")},
        {"Could not load the file", QByteArray(base).replace("Cycle,Timestamp,Pb", "Cycle,Time,Pb")},
        {"Could not load the file", QByteArray(base).replace("Servo Integration", "NICE Data\nServo Integration")},
        {"Could not load the file", base.left(base.indexOf("1,0.0"))},
        {"Could not load the file", QByteArray(base).replace("200,20", "2x0,20")},
        {"Could not load the file", fileBytes(fixture("xseries/threeruns.csv"))},
    };
    int i = 0;
    for (const auto& [start, bytes] : cases) {
        SCOPED_TRACE(i++);
        SetUp();
        Folder folder(bytes);
        const ImportRun run = import(plugin, folder.main);
        expectOneProblem(run, QLatin1String(start));
        expectNothingRegistered();
    }
    SetUp();
    const QString absent = ostreltest::unreachablePath(QStringLiteral("attom.csv"));
    const ImportRun missing = import(plugin, absent);
    expectOneProblem(missing, QStringLiteral("Could not load the file %1").arg(absent));
    expectNothingRegistered();
}

TEST_F(AttomTest, AnalysisItemsAndSweeps)
{
    // Item lines after "Mass Groups" are no items; a doubly charged item is named element then mass; a
    // property's value ends at a further ": ".
    const AttomFormat::Analysis a = AttomFormat::readAnalysis(QStringLiteral(
        "Item: \tLi(7)\nMass: 7.016\nEND\nMass Groups\nItem: \tNa(23)\nEND\n"
        "Item: \t88Sr++(44)\nNote: a: b\nEmpty\nEND\n"));
    EXPECT_FALSE(a.sweepsFound);
    EXPECT_EQ(a.sweeps, 1);
    EXPECT_EQ(a.items.keys().size(), 2);
    EXPECT_EQ(a.items.value("Li7").value("Mass"), QStringLiteral("7.016"));
    EXPECT_EQ(a.items.value("Sr88").value("Note"), QStringLiteral("a"));
    EXPECT_TRUE(a.items.value("Sr88").contains("Empty"));
    EXPECT_EQ(a.doublyCharged, QStringList{"Sr88"});
}
