#include "importertestutil.h"

#include <cmath>

namespace {

// A Nu Plasma file of the older layout with the given number of data rows (cycle k at k / 2 s).
QByteArray nuFile(int rows)
{
    QByteArray text = "Nu Plasma II Export\nAnalysis Information\n====================\nDate,1/2/2020\n"
                      "Start Time,10:00:00\nDescription,rows\nCycle,Time Stamp,L1 - 238,H1 - 232\n";
    for (int k = 1; k <= rows; ++k)
        text += QByteArray::number(k) + ',' + QByteArray::number(k * 0.5) + ",1,2\n";
    return text;
}

} // namespace

TEST_F(ImporterTest, NuPlasmaOlderLayoutImportsItsCollectorsAsVoltChannels)
{
    const QString file = fixture("nuplasma2/older_layout.csv");
    const ImportRun run = import("NuPlasma2Importer", file);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks, QStringList{"Nu Plasma II/III Importer"});
    EXPECT_EQ(run.progress, (QList<double>{10, 100}));
    EXPECT_EQ(run.messages,
              (QStringList{"Reading file headers...", "Finished loading nu plasma II/III sample data"}));
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();

    // Two collectors on mass 238: the second gets half a mass more; columns read in header order.
    EXPECT_EQ(inputNames(), (QStringList{"m238", "m238.5", "m232.04"}));
    const QStringList collectors{"L1", "H2", "H1"};
    const QStringList masses{"238", "238.5", "232.04"};
    for (int i = 0; i < 3; ++i) {
        const auto c = channel(inputNames().at(i));
        EXPECT_EQ(c->units(), QStringLiteral("V"));
        EXPECT_EQ(c->property("Collector").toString(), collectors.at(i));
        EXPECT_EQ(c->property("Mass").toString(), masses.at(i));
        EXPECT_FALSE(c->hasProperty("Element"));
        EXPECT_EQ(c->machineName(), QStringLiteral("Nu Plasma II/III"));
    }
    // 5 March 2019 (day/month), a one-digit hour 9:30:07, rows 0.2 s apart; the last row has no line end.
    const double start = localSeconds(2019, 3, 5, 9, 30, 7);
    const std::vector<double> t = times("m238");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[0], start + 0.2);
    EXPECT_DOUBLE_EQ(t[2], start + 0.6);
    EXPECT_DOUBLE_EQ(t[3], t[2] + 0.001);
    const std::vector<double> v = values("m238.5");
    EXPECT_EQ(v[0], 2.5);
    EXPECT_EQ(v[2], 3.5);
    EXPECT_TRUE(std::isnan(v[3]));

    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 1);
    EXPECT_EQ(samples.first()->sampleName(), QStringLiteral("Zircon 91500"));
    EXPECT_DOUBLE_EQ(samples.first()->startTimestamp(), start + 0.2);
    const auto files = data()->importedMassSpecFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first()->numberOfDataPoints(), 4);
    EXPECT_EQ(files.first()->listOfIsotopes(), (QStringList{"m238", "m238.5", "m232.04"}));
    EXPECT_EQ(files.first()->listOfSamples(), QStringList{"Zircon 91500"});
    EXPECT_EQ(files.first()->machineName(), QStringLiteral("Nu Plasma II/III"));
    // The file ends at the trailing point, 0.601 s after the start: its own millisecond, not the one
    // before that the product of a time near 1.5e9 s and 1000 can fall just short of.
    EXPECT_EQ(files.first()->endDateTime().toMSecsSinceEpoch(), qint64(start * 1000) + 601);

    ASSERT_EQ(run.logOf(LogEntry::Info), QStringList{QStringLiteral("Loaded 4 data points from %1.").arg(file)});
}

TEST_F(ImporterTest, NuPlasmaNewerLayoutReadsItsDateFurtherDownAndStopsAtTheEmptyLine)
{
    const QString file = fixture("nuplasma2/newer_layout.csv");
    const ImportRun run = import("NuPlasma2Importer", file);
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(inputNames(), (QStringList{"m204", "m206", "m207", "m208"}));
    // 12 November 2020 14:30 without seconds; four rows before the empty line, then the trailing point.
    const std::vector<double> t = times("m206");
    ASSERT_EQ(t.size(), 5u);
    EXPECT_DOUBLE_EQ(t[0], localSeconds(2020, 11, 12, 14, 30, 0) + 0.5);
    EXPECT_DOUBLE_EQ(t[3], localSeconds(2020, 11, 12, 14, 30, 0) + 2.0);
    EXPECT_EQ(values("m208")[3], 2.6);
    // No description: the sample is named after the file.
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("newer_layout.csv"));
}

TEST_F(ImporterTest, NuPlasmaThirdEqualMassKeepsEveryColumn)
{
    const ImportRun run = import("NuPlasma2Importer", fixture("nuplasma2/third_equal_mass.csv"));
    EXPECT_EQ(run.finished, 1);
    // The third column on 238 is named by its collector: "m239" would claim a mass it was not measured at.
    EXPECT_EQ(inputNames(), (QStringList{"m235", "m238", "m238.5", "m238_H1"}));
    EXPECT_EQ(values("m238")[1], 6.0);
    EXPECT_EQ(values("m238.5")[1], 7.0);
    EXPECT_EQ(values("m238_H1")[1], 8.0);
    EXPECT_EQ(channel("m238_H1")->property("Collector").toString(), QStringLiteral("H1"));
    // 08:15:30.5: the start keeps its fraction of a second.
    EXPECT_DOUBLE_EQ(times("m235")[0], localSeconds(2021, 6, 21, 8, 15, 30, 500) + 0.25);
}

TEST_F(ImporterTest, NuPlasmaReportsReadingProgressAboutTwentyTimes)
{
    // n = rows + 1; a report at every line index that is a multiple of n / 20 (the header is line 6).
    struct Case {
        int rows;
        int reports;
    };
    const Case cases[] = {{18, 0}, {19, 19}, {40, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath("p.csv");
        ASSERT_TRUE(writeBytes(file, nuFile(c.rows)));
        const ImportRun run = import("NuPlasma2Importer", file);
        EXPECT_EQ(run.messages.count("Reading data..."), c.reports);
        EXPECT_EQ(run.progress.last(), 100.0);
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(channel("m238")->length(), c.rows + 1);
    }
}

TEST_F(ImporterTest, NuPlasmaHeaderOnLineZeroIsMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("h.csv");
    ASSERT_TRUE(writeBytes(file, "Cycle,Time Stamp,L1 - 238 Analysis Information\n====================\nx\n"
                                 "Date,1/2/2020\nStart Time,10:00\n1,0.5,3\n"));
    const ImportRun run = import("NuPlasma2Importer", file);
    EXPECT_EQ(run.problems(), QStringList{QStringLiteral("Could not find the data headers in file \"%1\" in the first "
                                                         "100 lines of data. Line 1 holds \"Cycle,Time Stamp\", but "
                                                         "the header cannot stand on the first line.")
                                              .arg(file)});
    EXPECT_TRUE(inputNames().isEmpty());
}

TEST_F(ImporterTest, MachineNameSettingRenamesTheInstrument)
{
    set("importMachineName", "Lab 2 MC-ICP-MS");
    import("NuPlasma2Importer", fixture("nuplasma2/older_layout.csv"));
    EXPECT_EQ(channel("m238")->machineName(), QStringLiteral("Lab 2 MC-ICP-MS"));
    EXPECT_EQ(data()->importedMassSpecFiles().first()->machineName(), QStringLiteral("Lab 2 MC-ICP-MS"));
}

TEST_F(ImporterTest, SecondImportOfTheSameFileIsRefusedByTheOverlapTest)
{
    const QString file = fixture("nuplasma2/older_layout.csv");
    EXPECT_EQ(import("NuPlasma2Importer", file).finished, 1);
    const ImportRun again = import("NuPlasma2Importer", file);
    EXPECT_EQ(again.finished, 1);
    EXPECT_TRUE(again.failed);
    EXPECT_EQ(again.progress.last(), 100.0);
    EXPECT_EQ(again.messages.last(), QStringLiteral("Finished loading nu plasma II/III sample data"));
    ASSERT_EQ(again.problems().size(), 1);
    EXPECT_TRUE(again.problems().first().contains(QStringLiteral("overlaps with")));
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 1);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(channel("m238")->length(), 4);
}
