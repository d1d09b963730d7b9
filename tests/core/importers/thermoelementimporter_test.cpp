#include "importertestutil.h"

#include <cmath>

TEST_F(ImporterTest, ThermoElementImportsWithTheDwellTimesOfItsMethodFile)
{
    const QString file = fixture("thermoelement/element/sample01.FIN2");
    const ImportRun run = import("ThermoElementImporter", file);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks, QStringList{"Thermo Importer"});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading thermo element sample data"));

    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Li7_a", "m238.05", "U238"}));
    EXPECT_EQ(channel("Li7_a")->property("Element").toString(), QStringLiteral("Li"));
    EXPECT_EQ(channel("U238")->property("Mass").toString(), QStringLiteral("238"));
    EXPECT_EQ(channel("m238.05")->property("Mass").toString(), QStringLiteral("238.05"));
    EXPECT_FALSE(channel("m238.05")->hasProperty("Element"));
    EXPECT_EQ(channel("U238")->machineName(), QStringLiteral("Thermo Element"));
    // Columns 1 to 4 in header order.
    EXPECT_EQ(values("Li7_a")[1], 210.0);
    EXPECT_EQ(values("U238")[2], 420.0);

    // "Tuesday, March 5, 2019 9:30:07.25": one-digit day and hour, a quarter second.
    const double start = localSeconds(2019, 3, 5, 9, 30, 7, 250);
    const std::vector<double> t = times("Li7");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[0], start + 0.105);
    EXPECT_DOUBLE_EQ(t[3], t[2] + 0.001);
    EXPECT_TRUE(std::isnan(values("m238.05")[3]));

    // Dwell times: block 1 sets Li7 and U238, block 3 m238.05; block 2 does not fit and sets nothing.
    EXPECT_EQ(channel("Li7")->dwellTimeInMSecs(), 10.0);
    EXPECT_EQ(channel("U238")->dwellTimeInMSecs(), 20.0);
    EXPECT_EQ(channel("m238.05")->dwellTimeInMSecs(), 30.0);
    EXPECT_FALSE(channel("Li7_a")->hasProperty("Dwell Time (ms)"));
    EXPECT_EQ(run.problems(),
              (QStringList{"ostrel found a duplicate channel name \"Li7\". Renaming the second found to \"Li7_a\".",
                           QStringLiteral("While loading dwell times from %1, there was a mismatch between channels "
                                          "and dwell times. No dwell times loaded")
                               .arg(fixture("thermoelement/element/method.FIN"))}));
    const QStringList debug = run.logOf(LogEntry::Debug);
    EXPECT_TRUE(debug.contains(QStringLiteral("Could not set dwell time: channel Rb85 not found.")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Channels detected: Li7;Li7_a;m238.05;U238")));
    EXPECT_TRUE(debug.contains(QStringLiteral("Found 4 lines in %1").arg(file)));
    EXPECT_EQ(run.logOf(LogEntry::Info), QStringList{QStringLiteral("Loaded 4 data points from %1.").arg(file)});
}

TEST_F(ImporterTest, ThermoNeptuneFileTakesTheNeptuneMachineName)
{
    const ImportRun run = import("ThermoElementImporter", fixture("thermoelement/neptune/run02.FIN2"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(inputNames(), (QStringList{"Pb206", "Pb207", "Pb208"}));
    EXPECT_EQ(channel("Pb208")->machineName(), QStringLiteral("Thermo Neptune"));
    EXPECT_EQ(data()->importedMassSpecFiles().first()->machineName(), QStringLiteral("Thermo Neptune"));
    // Seconds without a fraction: whole seconds.
    EXPECT_DOUBLE_EQ(times("Pb206")[0], localSeconds(2020, 11, 13, 14, 5, 9) + 1.0);
    EXPECT_TRUE(run.logOf(LogEntry::Debug)
                    .contains("Didn't open .FIN file for dwell times because there were 0 .FIN files in the same "
                              "folder as the data file"));
}

TEST_F(ImporterTest, ThermoBlankLinesAreDroppedAndRepeatedNamesStayApart)
{
    const ImportRun run = import("ThermoElementImporter", fixture("thermoelement/duplicates/triple.FIN2"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Li7_a", "Li7_b"}));
    EXPECT_EQ(run.logOf(LogEntry::Warning).size(), 2);
    // Three rows around one blank line, two blank lines at the end: three points and the trailing one,
    // no zero (1970) time among them.
    const double start = localSeconds(2020, 1, 15, 11, 0, 0);
    const std::vector<double> t = times("Li7_b");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[1], start + 0.2);
    EXPECT_DOUBLE_EQ(t[3], start + 0.3 + 0.001);
    EXPECT_EQ(values("Li7_b")[2], 9.0);
    EXPECT_EQ(data()->importedMassSpecFiles().first()->numberOfDataPoints(), 4);
}

TEST_F(ImporterTest, ThermoMethodFilesThatCannotServeSetNoDwellTimes)
{
    const QByteArray sample = fileBytes(fixture("thermoelement/element/sample01.FIN2"));
    const QByteArray method = fileBytes(fixture("thermoelement/element/method.FIN"));
    {
        QTemporaryDir dir;
        ASSERT_TRUE(writeBytes(dir.filePath("sample01.FIN2"), sample));
        ASSERT_TRUE(writeBytes(dir.filePath("a.FIN"), method));
        ASSERT_TRUE(writeBytes(dir.filePath("b.FIN"), method));
        const ImportRun run = import("ThermoElementImporter", dir.filePath("sample01.FIN2"));
        EXPECT_TRUE(run.logOf(LogEntry::Debug)
                        .contains("Didn't open .FIN file for dwell times because there were 2 .FIN files in the same "
                                  "folder as the data file"));
        EXPECT_EQ(channel("Li7")->dwellTimeInMSecs(), 0.0);
    }
    SetUp();
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("sample02.FIN2");
        ASSERT_TRUE(writeBytes(data, sample));
        ASSERT_TRUE(writeBytes(dir.filePath("method.FIN"), method));
        const ImportRun run = import("ThermoElementImporter", data);
        EXPECT_TRUE(run.problems().contains(
            QStringLiteral("Could not load dwell times for \"%1\" as it was not listed in the FIN file \"%2\"")
                .arg(data, dir.filePath("method.FIN"))));
        EXPECT_EQ(channel("U238")->dwellTimeInMSecs(), 0.0);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
    }
}

TEST_F(ImporterTest, ThermoStartBefore2005IsImplausible)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("old.FIN2");
    ASSERT_TRUE(writeBytes(file, "Finnigan MAT ELEMENT Raw Data\nThursday, January 1, 2004 10:00:00\nX\nTime,Li7\n"
                                 "0.1,1\n"));
    const ImportRun run = import("ThermoElementImporter", file);
    EXPECT_EQ(run.problems(),
              QStringList{QStringLiteral("Could not load the file \"%1\" due to the calculated start date being "
                                         "pre-2005 (2004-01-01 10:00:00). Please check the data import locale in "
                                         "preferences or contact ostrel support.")
                              .arg(file)});
    for (const auto& e : run.log) {
        if (e->type() == LogEntry::Warning) {
            EXPECT_EQ(e->origin(), QStringLiteral("ThermoElementImporter"));
        }
    }
    EXPECT_EQ(run.messages.last(), QStringLiteral("A problem occurred. Check messages."));
    EXPECT_EQ(run.progress.last(), 100.0);
    EXPECT_TRUE(inputNames().isEmpty());
}
