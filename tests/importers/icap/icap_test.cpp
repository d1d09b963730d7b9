/*
 * Checks the iCAP reader on two levels: the ICAPFormat functions on short texts held in memory,
 * then the whole plug-in through the import helpers of ImporterFixture. The plug-in tests import a
 * file and then compare the run's messages with the channels, samples and file records the session
 * holds afterwards. Faulty and variant inputs are made by editing or cutting the bytes of one
 * small export, so its values recur in the expectations. The session is shared state within a
 * test: loops whose cases must not see each other call SetUp() first, while the test of the LDR
 * exports lets its imports add up.
 */
#include "icapformat.h"

#include "importerfixture.h"
#include "plugins/plugininterface.h"

#include <cmath>
#include <functional>

namespace {

const QString plugin = QStringLiteral("iCAP Importer");
// The edits further down search for exact pieces of this file, such as "0.60,5,6,7,8,", so a
// change to its text or numbers must be carried into those edits and the expected values.
const char* shifted = "icap/shifted.csv";

} // namespace

class ICAPTest : public ImporterFixture
{
protected:
    // The folder belongs to the caller and must outlive the import, because QTemporaryDir deletes
    // its contents when destroyed. A failed write is reported with EXPECT, as ASSERT cannot be
    // used in a function that returns a value; the path is returned even then.
    static QString copy(const QTemporaryDir& dir, const QByteArray& bytes, const char* name = "icap.csv")
    {
        const QString file = dir.filePath(QLatin1String(name));
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }
    // The files count from 1. They lie outside the source fixtures, so a test using them first
    // checks that they exist.
    static QString ldr(int i)
    {
        return outsideData() + QStringLiteral("/thermo/icap-ldr/test_icap_ldr_%1.csv").arg(i);
    }
};

TEST(ICAPFormat, ChannelNamesAndMassShiftsOfHeaderTexts)
{
    struct Case {
        const char* header;
        const char* name;
        const char* pre;
        const char* post;
    };
    // Each mass moves behind its symbol: "16O1H" becomes O16H1, and the first mass, 16, is the
    // pre-shift mass. After a bar the masses are summed, so "31P | 31P16O " gives 31 + 16 = 47.
    // The name still comes from the part before the bar, and blanks are dropped. A text without a
    // mass, such as "Total", gives an empty name.
    const Case cases[] = {
        {"7Li", "Li7", "7", ""},
        {"16O1H", "O16H1", "16", ""},
        {" 75As ", "As75", "75", ""},
        {"75As|75As16O", "As75", "75", "91"},
        {"31P | 31P16O ", "P31", "31", "47"},
        {"Total", "", "", ""},
    };
    for (const Case& c : cases) {
        const ICAPFormat::Column column = ICAPFormat::parseHeader(QString::fromUtf8(c.header));
        EXPECT_EQ(column.name, QLatin1String(c.name)) << c.header;
        EXPECT_EQ(column.preShiftMass, QLatin1String(c.pre)) << c.header;
        EXPECT_EQ(column.postShiftMass, QLatin1String(c.post)) << c.header;
    }
    // The post-shift mass takes the place of the mass in the name, which keeps two columns of As75
    // apart when one of them is shifted.
    EXPECT_EQ(ICAPFormat::shiftedName(QStringLiteral("As75"), QStringLiteral("91")), QStringLiteral("As91"));
}

TEST(ICAPFormat, TimeStampOfLineZero)
{
    struct Case {
        const char* line;
        const char* sample;
        const char* text;
        bool unreadable;
    };
    // The sample name ends at the colon before the date, not at those within the time. Date
    // separators and colons become blanks, but the order of the numbers stays. A marker that
    // cannot be read counts as AM and raises the flag; a missing marker does not, and leaves the
    // text with a trailing blank.
    const Case cases[] = {
        {"Sample 12: 03/04/2021 10:20:30 PM", "Sample 12", "03 04 2021 10 20 30 PM", false},
        {"<Identifier>:11-18-2020 04:26:15 AM;", "<Identifier>", "11 18 2020 04 26 15 AM", false},
        {"S:11/18/2020 04:26:15 午後", "S", "11 18 2020 04 26 15 PM", false},
        {"S:11/18/2020 04:26:15 午前;", "S", "11 18 2020 04 26 15 AM", false},
        {"S:11/18/2020 04:26:15 ??;", "S", "11 18 2020 04 26 15 AM", true},
        {"S:11/18/2020 16:26:15", "S", "11 18 2020 16 26 15 ", false},
    };
    for (const Case& c : cases) {
        // The added line end checks that a carriage return does not get into the marker or the
        // text.
        const ICAPFormat::Stamp s = ICAPFormat::stamp(DelimitedTextReader(QByteArray(c.line) + "\r\n"));
        EXPECT_EQ(s.sampleName, QString::fromUtf8(c.sample)) << c.line;
        EXPECT_TRUE(s.matched) << c.line;
        EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.line;
        EXPECT_EQ(s.unreadableMarker, c.unreadable) << c.line;
    }
    EXPECT_FALSE(ICAPFormat::stamp(DelimitedTextReader(QByteArray("Sample 12\r\n"))).matched);
}

TEST(ICAPFormat, HeaderIsTheLastTimeLineAndDataEndAtTheLastNonEmptyLine)
{
    // Counted from 0, the last line beginning with "Time," is 2, the two data rows are 4 and 5,
    // the lone carriage return is 6, and the lines after it are empty.
    const DelimitedTextReader reader(QByteArray("s:1\nTime,a\nTime,7Li\n,x\n0.1,1\n0.2,2\n\r\n\n\n"));
    EXPECT_EQ(ICAPFormat::headerLine(reader), 2);
    // A line holding only a carriage return is not empty.
    EXPECT_EQ(ICAPFormat::lastLine(reader), 6);
    // The last non-empty line need not be a data row, so the two functions have to be used
    // together to find where the data end.
    EXPECT_FALSE(ICAPFormat::isDataRow(reader.line(6)));
    EXPECT_TRUE(ICAPFormat::isDataRow(reader.line(5)));
    EXPECT_EQ(ICAPFormat::headerLine(DelimitedTextReader(QByteArray("Time,7Li\n0.1,1\n"))), -1);
    EXPECT_EQ(ICAPFormat::lastLine(DelimitedTextReader(QByteArray(""))), -1);
}

TEST_F(ICAPTest, DescribesItselfAndIsCreatedByItsPluginName)
{
    const OstrelPlugin::PluginMetaData meta = Plugins().metaData(plugin);
    EXPECT_EQ(meta.description, QStringLiteral("Thermo iCAP importer"));
    EXPECT_TRUE(QFileInfo(meta.libraryPath).fileName().startsWith(QStringLiteral("importer_csv_icap")));
    const auto imp = importer(plugin);
    ASSERT_TRUE(imp);
    EXPECT_STREQ(imp->metaObject()->className(), "ICAPImporter");
    EXPECT_EQ(imp->property("task_title").toString(), QStringLiteral("iCAP Importer"));
    EXPECT_EQ(imp->acceptedFileExtensions(), QStringLiteral(".csv"));
    EXPECT_EQ(imp->machineName(), QStringLiteral("iCAP"));
    // The format test is a slot too, after the import.
    const int importSlot = imp->metaObject()->indexOfSlot("importData()");
    const int testSlot = imp->metaObject()->indexOfSlot("correctFormat()");
    EXPECT_GE(importSlot, 0);
    EXPECT_GT(testSlot, importSlot);
    // The format test takes no argument: it looks at the file set beforehand.
    imp->setFileName(fixture(shifted));
    bool accepted = false;
    // A direct call is needed here, since a queued one could not hand back the return value.
    ASSERT_TRUE(QMetaObject::invokeMethod(imp.get(), "correctFormat", Qt::DirectConnection, Q_RETURN_ARG(bool, accepted)));
    EXPECT_TRUE(accepted);
}

TEST_F(ICAPTest, LdrExportsImportWithDwellTimesAndXCalFactors)
{
    if (!QFileInfo::exists(ldr(1)))
        GTEST_SKIP() << "no outside test data";
    // As written in the files: line 0 holds the start in universal time, the rows follow at about 1 s.
    const int startSeconds[] = {15, 32, 38, 44, 50};
    // There is no SetUp() in this loop: the five files gather in one session, and the checks after
    // it count on that. The last sample in the list is therefore the one just imported.
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(importer(plugin, ldr(i))->correctFormat());
        const ImportRun run = import(plugin, ldr(i));
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        // The task text has a small "i" in "importer", unlike the plug-in's name and its task
        // title.
        EXPECT_EQ(run.tasks.first(), QStringLiteral("iCAP importer"));
        EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
        EXPECT_TRUE(run.information().contains(QStringLiteral("Loaded 1 samples from file \"%1\"").arg(ldr(i))));
        const auto sample = data()->samplesMetaDataList().last();
        EXPECT_EQ(sample->sampleName(), QStringLiteral("<Identifier>"));
        EXPECT_EQ(sample->startDateTime().toMSecsSinceEpoch() / 1000.0,
                  utcSeconds(2020, 11, 18, 4, 26, startSeconds[i - 1]));
    }
    EXPECT_EQ(inputNames(), (QStringList{"P31", "Eu153", "W182"}));
    const double xcal[] = {66159.13097, 91049.85677, 98840.91543};
    const double dwellMs[] = {200, 400, 400};
    for (int j = 0; j < 3; ++j) {
        const auto c = channel(inputNames().at(j));
        // Five files with five rows and one trailing point each make 5 * 6 = 30 points.
        EXPECT_EQ(c->length(), 30);
        EXPECT_DOUBLE_EQ(c->property("XCal Factor").toDouble(), xcal[j]);
        EXPECT_NEAR(c->dwellTimeInMSecs(), dwellMs[j], 1e-3);
        EXPECT_EQ(c->machineName(), QStringLiteral("iCAP"));
        EXPECT_TRUE(c->property("Pre-shift mass").isNull());
    }
    // File 1: five rows from 0.20229 s to 4.22207 s after 04:26:15, then the trailing point.
    const double start = utcSeconds(2020, 11, 18, 4, 26, 15);
    const std::vector<double> t = times("P31");
    const std::vector<double> p = values("P31");
    // Times are seconds since 1970, about 1.6e9, where neighbouring doubles lie some 2.4e-7 apart;
    // a tolerance of 1e-6 leaves room for that rounding.
    EXPECT_NEAR(t[0], start + 0.20229, 1e-6);
    EXPECT_NEAR(t[4], start + 4.22207, 1e-6);
    // The trailing point comes 1 ms after the last row, 4.22207 + 0.001, and its value is NaN.
    EXPECT_NEAR(t[5], start + 4.22307, 1e-6);
    EXPECT_DOUBLE_EQ(p[0], 2010.16161699401);
    EXPECT_TRUE(std::isnan(p[5]));

    const auto files = data()->importedMassSpecFiles();
    ASSERT_EQ(files.size(), 5);
    // The file record counts the trailing point too: 5 + 1.
    EXPECT_EQ(files.first()->numberOfDataPoints(), 6);
    EXPECT_EQ(files.first()->machineName(), QStringLiteral("iCAP"));
    EXPECT_EQ(files.first()->listOfSamples(), QStringList{"<Identifier>"});

    // The first file again overlaps its own import.
    const ImportRun again = import(plugin, ldr(1));
    EXPECT_TRUE(again.failed);
    ASSERT_EQ(again.problems().size(), 1);
    EXPECT_TRUE(again.problems().first().startsWith(QStringLiteral("The timespan for <Identifier> (2020-")));
    EXPECT_EQ(data()->importedMassSpecFiles().size(), 5);
    EXPECT_EQ(channel("P31")->length(), 30);
}

TEST_F(ICAPTest, MassShiftedColumnsDwellTimesAndTheLastDataRow)
{
    const ImportRun run = import(plugin, fixture(shifted));
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    // 75As|75As16O repeats As75 and takes its post-shift mass 75 + 16 = 91.
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "As75", "As91", "O16H1"}));
    const char* pre[] = {"7", "75", "75", "16"};
    // For an unshifted column the importer stores the pre-shift mass here as well, though
    // parseHeader() leaves the post-shift mass empty.
    const char* post[] = {"7", "75", "91", "16"};
    const double xcal[] = {1.5, 2.5, 3.5, 4.5};
    for (int j = 0; j < 4; ++j) {
        const auto c = channel(inputNames().at(j));
        SCOPED_TRACE(c->name().toStdString());
        EXPECT_EQ(c->property("Pre-shift mass").toString(), QLatin1String(pre[j]));
        EXPECT_EQ(c->property("Post-shift mass").toString(), QLatin1String(post[j]));
        EXPECT_DOUBLE_EQ(c->property("XCal Factor").toDouble(), xcal[j]);
        // The file gives dwell times in seconds: 0.1 for the first column is 100 ms, 0.2 for the
        // second is 200 ms.
        EXPECT_NEAR(c->dwellTimeInMSecs(), 100.0 * (j + 1), 1e-3);
    }
    // 04:26:15 午後 is 16:26:15 universal time; the file ends in a data row without a blank line: read.
    const double start = utcSeconds(2020, 11, 18, 16, 26, 15);
    const std::vector<double> t = times("As91");
    // Three data rows and the trailing NaN point.
    ASSERT_EQ(t.size(), 4u);
    EXPECT_NEAR(t[0], start + 0.10, 1e-6);
    EXPECT_NEAR(t[2], start + 1.10, 1e-6);
    const std::vector<double> as91 = values("As91");
    // As91 is the third channel, so it takes 3, 7 and 11 from the rows 1,2,3,4, then 5,6,7,8, then
    // 9,10,11,12.
    EXPECT_EQ(as91[0], 3.0);
    EXPECT_EQ(as91[2], 11.0);
    EXPECT_TRUE(std::isnan(as91[3]));
    EXPECT_EQ(values("O16H1")[1], 8.0);
    EXPECT_EQ(data()->samplesMetaDataList().first()->sampleName(), QStringLiteral("Sample 12"));
}

TEST_F(ICAPTest, MorningAndAfternoonMarks)
{
    struct Case {
        const char* mark;
        int hour;
        int warnings;
    };
    // An unreadable mark still imports, as morning, but with one warning.
    const Case cases[] = {{"午後", 16, 0}, {"午前", 4, 0}, {"PM", 16, 0}, {"??", 4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        // A fresh session for each mark, so that the first sample is the one of this case.
        SetUp();
        QTemporaryDir dir;
        const QString file = copy(dir, replaced(shifted, "04:26:15 午後", QByteArray("04:26:15 ") + c.mark));
        const ImportRun run = import(plugin, file);
        EXPECT_FALSE(run.failed);
        EXPECT_EQ(run.problems().size(), c.warnings) << run.problems().join('\n').toStdString();
        EXPECT_EQ(data()->samplesMetaDataList().first()->startDateTime().toMSecsSinceEpoch() / 1000.0,
                  utcSeconds(2020, 11, 18, c.hour, 26, 15));
    }
}

TEST_F(ICAPTest, AColumnWithoutChannelNameKeepsTheOthersOnTheirOwnValues)
{
    QTemporaryDir dir;
    // The extra column goes into the header, the dwell line and all three rows, which keeps their
    // field counts equal. Its 999 must turn up in no channel.
    QByteArray bytes = replaced(shifted, "Time,7Li,", "Time,7Li,Total,");
    bytes.replace(",dwell time=0.1;xcal factor=1.5,", ",dwell time=0.1;xcal factor=1.5,,");
    bytes.replace("0.10,1,", "0.10,1,999,").replace("0.60,5,", "0.60,5,999,").replace("1.10,9,", "1.10,9,999,");
    const ImportRun run = import(plugin, copy(dir, bytes));
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(inputNames(), (QStringList{"Li7", "As75", "As91", "O16H1"}));
    // Were values taken by the channel's place among the named ones, As75 would read 999 here and
    // O16H1 would end in 11 instead of 12.
    EXPECT_EQ(values("As75")[0], 2.0);
    EXPECT_EQ(values("O16H1")[2], 12.0);
}

TEST_F(ICAPTest, DwellTimesOfSomeColumnsAreSetByName)
{
    QTemporaryDir dir;
    // The cell is replaced, not removed, so the later columns keep their places. As75 is left with
    // 0 for both numbers while its neighbours keep their own.
    const ImportRun run =
        import(plugin, copy(dir, replaced(shifted, "dwell time=0.2;xcal factor=2.5", "no dwell")));
    EXPECT_FALSE(run.failed);
    EXPECT_NEAR(channel("Li7")->dwellTimeInMSecs(), 100, 1e-3);
    EXPECT_EQ(channel("As75")->dwellTimeInMSecs(), 0.0);
    EXPECT_EQ(channel("As75")->property("XCal Factor").toDouble(), 0.0);
    EXPECT_NEAR(channel("As91")->dwellTimeInMSecs(), 300, 1e-3);
    EXPECT_NEAR(channel("O16H1")->dwellTimeInMSecs(), 400, 1e-3);
}

TEST_F(ICAPTest, MachineNameSettingReachesChannelsAndFileRecord)
{
    set("importMachineName", QStringLiteral("iCAP TQ 2"));
    EXPECT_FALSE(import(plugin, fixture(shifted)).failed);
    EXPECT_EQ(channel("Li7")->machineName(), QStringLiteral("iCAP TQ 2"));
    EXPECT_EQ(onlyFile()->machineName(), QStringLiteral("iCAP TQ 2"));
    EXPECT_DOUBLE_EQ(channel("Li7")->property("XCal Factor").toDouble(), 1.5);
}

TEST_F(ICAPTest, BadInputEndsWithOneMessageAndNothingRegistered)
{
    struct BadInput {
        const char* fault;
        // A function, so that the bytes are read and edited when the case runs, not when the table
        // is built.
        std::function<QByteArray()> bytes;
        const char* expected;
    };
    const char* impossible = "Could not load the file \"%1\" due to an impossible or invalid time stamp";
    const std::vector<BadInput> cases = {
        {"empty", [] { return QByteArray(); }, impossible},
        {"header only", [] { return upTo(shifted, "xcal factor=4.5,\r\n"); },
         "Did not load file \"%1\" as it has 0 lines of data."},
        {"truncated row", [] { return upTo(shifted, "1.10,9,10"); },
         "Could not load the file \"%1\" because line 10 has 3 fields where 5 are needed."},
        {"no time stamp", [] { return replaced(shifted, "Sample 12:11/18/2020 04:26:15 午後;", "Sample 12"); }, impossible},
        {"a 1970 stamp", [] { return replaced(shifted, "11/18/2020", "11/18/1970"); }, impossible},
        {"an impossible date", [] { return replaced(shifted, "11/18/2020", "18/11/2020"); }, impossible},
        {"no Time line", [] { return replaced(shifted, "Time,7Li", "Mass,7Li"); },
         "Could not load the file \"%1\" because none of its lines 2 to 30 is a column header beginning with \"Time,\"."},
        {"duplicate names", [] { return replaced(shifted, ",16O1H,", ",7Li,"); },
         "Did not load file \"%1\" as it has a duplicate channel name (Li7)."},
        {"too many fields", [] { return replaced(shifted, "0.60,5,6,7,8,", "0.60,5,6,7,8,9,"); },
         "Could not load the file \"%1\" because line 9 has 6 fields, more than the 5 columns"},
        {"text in a cell", [] { return replaced(shifted, "0.60,5,6,7,8,", "0.60,5,x,7,8,"); },
         "Could not load the file \"%1\" because the cell \"x\" in line 9, column 3 is not a number."},
        {"a row without time", [] { return replaced(shifted, "0.60,5,6,7,8,", ",5,6,7,8,"); },
         "Could not load the file \"%1\" because line 9 has no time in its first field."},
        {"an X Series file", [] { return fileBytes(fixture("xseries/threeruns.csv")); }, impossible},
        // Quotes that enclose no field in the lines read by their fields: the header's rest would be one
        // name, a name would change (16O1H reading as O6H1), a dwell time would be lost.
        {"a header quote that closes nowhere", [] { return replaced(shifted, "Time,7Li,75As,", "Time,7Li,\"75As,"); },
         "Could not load the file \"%1\" because line 6 holds a quote that does not enclose a field"},
        {"a quote inside a header name", [] { return replaced(shifted, ",16O1H,", ",1\"6O1H,"); },
         "Could not load the file \"%1\" because line 6 holds a quote that does not enclose a field"},
        {"a dwell quote that closes nowhere",
         [] { return replaced(shifted, ",dwell time=0.2;xcal factor=2.5,", ",\"dwell time=0.2;xcal factor=2.5,"); },
         "Could not load the file \"%1\" because line 7 holds a quote that does not enclose a field"},
        {"a quote inside a dwell field",
         [] { return replaced(shifted, "dwell time=0.2;xcal factor=2.5", "dwell time=\"0.2\";xcal factor=2.5"); },
         "Could not load the file \"%1\" because line 7 holds a quote that does not enclose a field"},
        {"only blank lines and a footer after the dwell line",
         [] { return upTo(shifted, "xcal factor=4.5,\r\n") + "\r\n\r\nEnd\r\n"; },
         "Did not load file \"%1\" as it has 0 lines of data."},
    };
    for (const BadInput& c : cases) {
        SCOPED_TRACE(c.fault);
        // Without a fresh session, something registered by an earlier case would be blamed on this
        // one.
        SetUp();
        QTemporaryDir dir;
        const QString file = copy(dir, c.bytes());
        const ImportRun run = import(plugin, file);
        // The message must name the copy's own path, which is known once the file has been
        // written.
        expectOneProblem(run, QString::fromUtf8(c.expected).arg(file));
        expectNothingRegistered();
    }
}
