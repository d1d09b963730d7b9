/*
 * Imports Agilent CSV files, alone and inside batch folders with XML beside them, and checks the
 * channels, times, sample details and log entries that result. Options, where a test needs them,
 * are set before import runs. The outcome is then read from two places: the returned ImportRun for
 * signals and log entries, and the fixture's data(), inputNames, channel, times and values for
 * what was registered. Imports within one test add to the same data until SetUp is called again.
 * Point counts are one above the number of rows, because a closing NaN point is expected after the
 * last row.
 */
#include "importertestutil.h"

#include <cmath>

TEST_F(ImporterTest, AgilentEnglishExportOutsideADataFolder)
{
    const QString file = fixture("agilent/english/001SMPL.csv");
    const ImportRun run = import("AgilentImporter", file);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(run.tasks, QStringList{"Agilent Importer"});
    // The whole lists of messages and progress values are compared, so an added, repeated or
    // reordered report fails the test as surely as a missing one.
    EXPECT_EQ(run.messages,
              (QStringList{"Reading file headers...", "Finished loading agilent sample data"}));
    EXPECT_EQ(run.progress, (QList<double>{10, 100}));
    EXPECT_TRUE(run.logOf(LogEntry::Info).isEmpty());

    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Na23", "Ca43"}));
    EXPECT_EQ(channel("Na23")->property("Element").toString(), QStringLiteral("Na"));
    EXPECT_EQ(channel("Na23")->machineName(), QStringLiteral("Agilent"));
    // This CSV has no method XML beside it, and the dwell time comes from there. The property must
    // be absent, not zero, so that an unknown dwell time can be told from a measured one.
    EXPECT_FALSE(channel("Na23")->hasProperty("Dwell Time (ms)"));
    // "12/03/2019 10:12:15 PM" in the default field order day, month, year.
    const double start = localSeconds(2019, 3, 12, 22, 12, 15);
    // Channel times are absolute: the seconds in a row are added to the start time, so 0.1 in the
    // first row becomes start + 0.1. Three rows give four points, the fourth 1 ms after the third.
    const std::vector<double> t = times("Ca43");
    // This has to be an ASSERT, since reading t[3] from a shorter vector would be undefined
    // behaviour.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_DOUBLE_EQ(t[0], start + 0.1);
    EXPECT_DOUBLE_EQ(t[3], t[2] + 0.001);
    EXPECT_EQ(values("Ca43")[2], 320.0);
    // NaN compares unequal to everything, itself included, so the closing point needs isnan rather
    // than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(values("Li7")[3]));

    // The sample starts at the acquisition time, not at the first row.
    const auto sample = data()->samplesMetaDataList().first();
    EXPECT_EQ(sample->sampleName(), QStringLiteral("001SMPL.d"));
    EXPECT_DOUBLE_EQ(sample->startTimestamp(), start);
    EXPECT_EQ(data()->importedMassSpecFiles().first()->listOfSamples(), QStringList{"001SMPL.d"});
}

TEST_F(ImporterTest, AgilentTimeStampsInEveryLanguageAndOption)
{
    // One import of a file under a chosen time line and field order. The start is a local
    // QDateTime, unlike the UTC time expected when the XML time is chosen.
    struct Case {
        const char* file;
        const char* option;
        const char* format;
        QDateTime start;
    };
    // The format gives the order of the fields, not the separators: the English file writes
    // 12/03/2019, which is 3 December with the month first and 12 March with the day first. Its PM
    // turns hour 10 into 22 although the format has no AM/PM part. The acquired and printed times
    // lie some eight minutes apart, so taking the wrong line shows in the result.
    const Case cases[] = {
        {"agilent/english/001SMPL.csv", "Use 'Acquired' Time", "MM dd yyyy hh mm ss",
         QDateTime(QDate(2019, 12, 3), QTime(22, 12, 15))},
        {"agilent/english/001SMPL.csv", "Use 'Printed' Time", "dd MM yyyy hh mm ss",
         QDateTime(QDate(2019, 3, 12), QTime(22, 20, 0))},
        {"agilent/chinese/002CN.csv", "Use 'Acquired' Time", "yyyy MM dd hh mm ss",
         QDateTime(QDate(2019, 3, 12), QTime(10, 12, 15))},
        {"agilent/chinese/002CN.csv", "Use 'Printed' Time", "yyyy MM dd hh mm ss",
         QDateTime(QDate(2019, 3, 12), QTime(10, 20, 0))},
        // Without seconds.
        {"agilent/japanese/003JP.csv", "Use 'Acquired' Time", "yyyy MM dd hh mm ss",
         QDateTime(QDate(2019, 3, 12), QTime(10, 12, 0))},
        {"agilent/japanese/003JP.csv", "Use 'Printed' Time", "yyyy MM dd hh mm ss",
         QDateTime(QDate(2019, 3, 12), QTime(10, 20, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.option);
        // Starts each case from empty data; otherwise the samples would add up and the size check
        // of 1 below would fail from the second case on. The options are set after it, not before.
        SetUp();
        set("agilentTimeLineOption", c.option);
        set("agilentDateFormat", c.format);
        const ImportRun run = import("AgilentImporter", fixture(c.file));
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        ASSERT_EQ(data()->samplesMetaDataList().size(), 1);
        EXPECT_EQ(data()->samplesMetaDataList().first()->startDateTime(), c.start);
        // Only the first two names are compared, because these are the ones that all three files
        // share.
        EXPECT_EQ(inputNames().mid(0, 2), (QStringList{"Li7", "Na23"}));
    }
}

TEST_F(ImporterTest, AgilentMassShiftHeaderGivesItsPairs)
{
    const ImportRun run = import("AgilentImporter", fixture("agilent/massshift/004MS.csv"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_EQ(inputNames(), (QStringList{"Ti48", "Ti64", "Ti64_64"}));
    // Mass before and after the shift, in channel order. The second and third channels both end at
    // mass 64, so the element and final mass alone cannot name them apart; the third is expected
    // as Ti64_64.
    const std::pair<const char*, const char*> pairs[] = {{"48", "48"}, {"48", "64"}, {"64", "64"}};
    for (int i = 0; i < 3; ++i) {
        const auto c = channel(inputNames().at(i));
        EXPECT_EQ(c->property("Pre-shift mass").toString(), QLatin1String(pairs[i].first));
        EXPECT_EQ(c->property("Post-shift mass").toString(), QLatin1String(pairs[i].second));
    }
    EXPECT_EQ(values("Ti64_64")[1], 6.0);
    // The shift is reported at debug level only.
    EXPECT_TRUE(run.logOf(LogEntry::Debug).contains("Mass shifting detected"));
}

TEST_F(ImporterTest, AgilentBatchXmlNamesChannelsAndEachReadsItsOwnColumn)
{
    const ImportRun run = import("AgilentImporter", fixture("agilent/batch/Batch.b/005XML.d/005XML.csv"));
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    // The method's channels in mass order; the CSV's columns stand U238, Li7, Ca43.
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Ca43", "U238"}));
    const std::vector<double> li = values("Li7");
    // Only the three rows are compared: the vector also holds the closing NaN, which would make
    // the comparison fail even against an identical vector.
    EXPECT_EQ(std::vector<double>(li.begin(), li.begin() + 3), (std::vector<double>{7.1, 7.2, 7.3}));
    // Mass order and column order differ here, so a channel that took its column by position would
    // fail: Li7 is first by mass but stands in the second column, and would read 238.1 instead of
    // 7.1.
    EXPECT_EQ(values("U238")[0], 238.1);
    EXPECT_EQ(values("Ca43")[2], 43.3);
    // The expected value goes through float on purpose. 0.01f widened to double is slightly below
    // 0.01, so an exact comparison with 10.0 would fail.
    EXPECT_EQ(channel("Li7")->dwellTimeInMSecs(), double(0.01f) * 1000);
    EXPECT_EQ(channel("U238")->dwellTimeInMSecs(), double(0.05f) * 1000);
    EXPECT_EQ(channel("U238")->machineName(), QStringLiteral("Agilent G1234A ICPMS"));
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("NIST 612"));
    // The acquisition line still gives the start unless the XML time is chosen.
    EXPECT_EQ(data()->samplesMetaDataList().first()->startDateTime(),
              QDateTime(QDate(2019, 3, 12), QTime(22, 40, 0)));
}

TEST_F(ImporterTest, AgilentXmlTimeOption)
{
    set("agilentTimeLineOption", "Use 'XML' Time");
    import("AgilentImporter", fixture("agilent/batch/Batch.b/005XML.d/005XML.csv"));
    // The XML time is taken as UTC. It also differs from the 22:40:00 of the acquisition line, so
    // falling back to that line would be noticed.
    EXPECT_EQ(data()->samplesMetaDataList().first()->startDateTime(),
              QDateTime(QDate(2019, 3, 12), QTime(10, 12, 15), Qt::UTC));

    // With no XML beside the CSV, the chosen time cannot be had. The import must then stop with
    // one message and register no channel, rather than quietly use the acquisition line.
    SetUp();
    set("agilentTimeLineOption", "Use 'XML' Time");
    const QString file = fixture("agilent/english/001SMPL.csv");
    const ImportRun run = import("AgilentImporter", file);
    EXPECT_EQ(run.problems(), QStringList{QStringLiteral("Could not load the file \"%1\" because XML time was "
                                                         "requested but no XML data could be loaded.")
                                              .arg(file)});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Timestamp error."));
    EXPECT_EQ(run.finished, 1);
    EXPECT_TRUE(inputNames().isEmpty());
}

TEST_F(ImporterTest, AgilentMassShiftedBatchXml)
{
    import("AgilentImporter", fixture("agilent/batch/MSMS.b/006MS.d/006MS.csv"));
    // Two channels share the mass 48 in their names, so one carries a second number. The values
    // 48.1 and 64.1 tell them apart, and show that each name is tied to the right column.
    EXPECT_EQ(inputNames(), (QStringList{"Ti48_48", "Ti48", "Ti66"}));
    EXPECT_EQ(values("Ti48_48")[0], 48.1);
    EXPECT_EQ(values("Ti48")[0], 64.1);
    EXPECT_EQ(values("Ti66")[1], 66.2);
    EXPECT_EQ(channel("Ti66")->property("Post-shift mass").toString(), QStringLiteral("66"));
    EXPECT_EQ(channel("Ti48_48")->property("Pre-shift mass").toString(), QStringLiteral("48"));
    EXPECT_EQ(channel("Ti48")->dwellTimeInMSecs(), double(0.1f) * 1000);
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("Ti run"));
}

TEST_F(ImporterTest, AgilentHeaderThatDisagreesWithTheMethodWinsWithAWarning)
{
    // Builds a batch folder of its own, so that the CSV can be altered while both XML files stay
    // as they are in the fixture.
    QTemporaryDir dir;
    const QString source = fixture("agilent/batch/Batch.b/005XML.d/");
    const QString folder = dir.filePath("Batch.b/005XML.d/");
    ASSERT_TRUE(writeBytes(folder + "AcqMethod.xml", fileBytes(source + "AcqMethod.xml")));
    ASSERT_TRUE(writeBytes(folder + "AcqData/sample_info.xml", fileBytes(source + "AcqData/sample_info.xml")));
    QByteArray csv = fileBytes(source + "005XML.csv");
    // Only the name in the header changes, from Ca43 to Ca44. The numbers below it stay, which is
    // why Ca44 is expected to start at 43.1.
    csv.replace("Time [Sec],U238,Li7,Ca43", "Time [Sec],U238,Li7,Ca44");
    ASSERT_TRUE(writeBytes(folder + "005XML.csv", csv));

    const ImportRun run = import("AgilentImporter", folder + "005XML.csv");
    EXPECT_EQ(inputNames(), (QStringList{"U238", "Li7", "Ca44"}));
    EXPECT_EQ(values("Ca44")[0], 43.1);
    // Once the header wins, the channels are no longer those of the method, so its dwell times are
    // not applied, not even to U238, which both of them name.
    EXPECT_FALSE(channel("U238")->hasProperty("Dwell Time (ms)"));
    ASSERT_EQ(run.problems().size(), 1);
    EXPECT_TRUE(run.problems().first().contains(QStringLiteral("do not match the column header")));
    // What else the XML says still holds.
    EXPECT_EQ(channel("U238")->machineName(), QStringLiteral("Agilent G1234A ICPMS"));
}

TEST_F(ImporterTest, AgilentMachineNameSettingYieldsToTheXmlInstrument)
{
    set("importMachineName", "Our 7900");
    import("AgilentImporter", fixture("agilent/batch/Batch.b/005XML.d/005XML.csv"));
    EXPECT_EQ(channel("Li7")->machineName(), QStringLiteral("Agilent G1234A ICPMS"));
    // The second half needs a fresh start: here the CSV has no XML, so the user's setting is what
    // names the machine.
    SetUp();
    set("importMachineName", "Our 7900");
    import("AgilentImporter", fixture("agilent/english/001SMPL.csv"));
    EXPECT_EQ(channel("Li7")->machineName(), QStringLiteral("Our 7900"));
}

TEST_F(ImporterTest, AgilentConsecutiveFilesExtendTheSameChannels)
{
    QTemporaryDir dir;
    QByteArray later = fileBytes(fixture("agilent/english/001SMPL.csv"));
    // Moves the copy eight minutes later, well clear of the first file's few tenths of a second,
    // so that the two do not overlap.
    later.replace("10:12:15 PM", "10:20:15 PM");
    ASSERT_TRUE(writeBytes(dir.filePath("002SMPL.csv"), later));

    EXPECT_EQ(import("AgilentImporter", fixture("agilent/english/001SMPL.csv")).finished, 1);
    EXPECT_EQ(import("AgilentImporter", dir.filePath("002SMPL.csv")).finished, 1);
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "Na23", "Ca43"}));
    const std::vector<double> t = times("Na23");
    // Two files of three rows, each with its closing point: 2 × (3 + 1) = 8. Index 4 is therefore
    // the first row of the second file.
    ASSERT_EQ(t.size(), 8u);
    EXPECT_DOUBLE_EQ(t[4], localSeconds(2019, 3, 12, 22, 20, 15) + 0.1);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 2);
    EXPECT_EQ(data()->samplesMetaDataList().size(), 2);

    // The first file once more overlaps what is there.
    const ImportRun again = import("AgilentImporter", fixture("agilent/english/001SMPL.csv"));
    EXPECT_EQ(again.finished, 1);
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 2);
    EXPECT_EQ(channel("Na23")->length(), 8);
}

TEST_F(ImporterTest, AgilentLastRowWithoutLineBreakIsRead)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("end.csv");
    ASSERT_TRUE(writeBytes(file, "D:\\x\\end.d\r\nIntensity Vs Time,CPS\r\nAcquired      : 12/03/2019 10:12:15 PM "
                                 "using Batch x.b\r\nTime [Sec],Li7\r\n0.5,1.0\r\n1.0,2.0"));
    const ImportRun run = import("AgilentImporter", file);
    EXPECT_TRUE(run.problems().isEmpty());
    EXPECT_EQ(values("Li7")[1], 2.0);
    // Two rows and the closing point. A reader that waited for a line break would drop the row at
    // 1.0 and give 2.
    EXPECT_EQ(channel("Li7")->length(), 3);
}

TEST_F(ImporterTest, AgilentBatchXmlAndColumnHeaderTogether)
{
    // The method of Batch.b/005XML.d lists U at 238, Ca at 43 and Li at 7; its CSV's header stands
    // U238, Li7, Ca43 and each row holds mass + 0.1 × row.
    const QString source = fixture("agilent/batch/Batch.b/005XML.d/");
    const QByteArray csv = fileBytes(source + "005XML.csv");
    // Works on a copy, so each case starts from the unchanged CSV. If the header text were not
    // found, replace would silently return the bytes as they were.
    auto withHeader = [&csv](const char* header) {
        return QByteArray(csv).replace("Time [Sec],U238,Li7,Ca43", header);
    };
    struct Case {
        const char* variant;
        QByteArray bytes;
        QStringList channels; // empty: refused
        const char* problem;  // the one warning or error, or none
        const char* channel;
        int index;
        double value;
    };
    // The header and the method can each name the channels. If the first field is unknown but the
    // channels agree, the method's mass order holds; if they disagree as well, the file is
    // refused. With a known first field the header wins, with a warning. The last case has
    // channels the method lacks, yet expects no warning, since that CSV belongs to another
    // acquisition.
    const Case cases[] = {
        {"a first field the format does not name", withHeader("Seconds,U238,Li7,Ca43"), {"Li7", "Ca43", "U238"},
         nullptr, "Li7", 0, 7.1},
        {"an unknown first field and a channel the method lacks", withHeader("Seconds,U238,Li7,Ca44"), {},
         "Could not load the file \"%1\" because its column header (U238, Li7, Ca44) does not name the channels of "
         "the batch method (Li7, Ca43, U238).",
         nullptr, 0, 0},
        {"a header of other channels than the method's", withHeader("Time [Sec],U238,Li7,Ca44"),
         {"U238", "Li7", "Ca44"}, "The channels of the batch method (Li7, Ca43, U238) do not match the column header",
         "Ca44", 2, 43.3},
        {"a channel of the method missing from the CSV",
         QByteArray("D:\\Data\\Batch.b\\005XML.d\r\nIntensity Vs Time,CPS\r\nAcquired      : 12/03/2019 10:40:00 PM "
                    "using Batch Batch.b\r\nTime [Sec],U238,Li7\r\n0.1000,238.10,7.10\r\n0.2000,238.20,7.20\r\n"),
         {"U238", "Li7"}, "The channels of the batch method (Li7, Ca43, U238) do not match the column header", "Li7",
         1, 7.2},
        {"the CSV of another acquisition copied into the folder", fileBytes(fixture("agilent/english/001SMPL.csv")),
         {"Li7", "Na23", "Ca43"}, nullptr, "Na23", 2, 220.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        SetUp();
        QTemporaryDir dir;
        const QString folder = dir.filePath("Batch.b/005XML.d/");
        ASSERT_TRUE(writeBytes(folder + "AcqMethod.xml", fileBytes(source + "AcqMethod.xml")));
        ASSERT_TRUE(writeBytes(folder + "AcqData/sample_info.xml", fileBytes(source + "AcqData/sample_info.xml")));
        const QString file = folder + "005XML.csv";
        ASSERT_TRUE(writeBytes(file, c.bytes));

        const ImportRun run = import("AgilentImporter", file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_EQ(run.failed, c.channels.isEmpty());
        if (c.problem) {
            ASSERT_EQ(run.problems().size(), 1);
            // Uses replace instead of arg because not every expected text holds %1, and arg prints
            // a warning of its own when there is no placeholder to fill.
            EXPECT_TRUE(run.problems().first().startsWith(QString::fromUtf8(c.problem).replace(QLatin1String("%1"), file)))
                << run.problems().first().toStdString();
        } else {
            EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        }
        EXPECT_EQ(inputNames(), c.channels);
        // A refused file must leave neither a file nor a sample behind; a warning alone does not
        // stop either from being registered.
        EXPECT_EQ(data()->importedMassSpecFiles().size(), c.channels.isEmpty() ? 0 : 1);
        EXPECT_EQ(data()->samplesMetaDataList().size(), c.channels.isEmpty() ? 0 : 1);
        if (c.channel) {
            EXPECT_EQ(values(QLatin1String(c.channel))[size_t(c.index)], c.value);
        }
    }
}
