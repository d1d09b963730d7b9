#include "perkinelmerformat.h"

#include "importerfixture.h"
#include "io/importfailure.h"

#include <cmath>

using Layout = PerkinElmerFormat::Layout;
using Signature = PerkinElmerFormat::Signature;

TEST(PerkinElmerFormat, ReaderIsChosenBySuffixInAnyCase)
{
    const std::pair<const char*, Layout> cases[] = {
        {"/data/run.XL", Layout::CountRateExport},
        {"/data/run.xl", Layout::CountRateExport},
        {"/data/run.Csv", Layout::CountExport},
        {"/data/data.xl.csv", Layout::CountExport},
        {"/data/run.xlsx_files/report.REP", Layout::Report},
        {"/data/run.csv.d/report.rep", Layout::Report},
        {"/data/run.xlsx", Layout::Unknown},
        {"/data/run.txt", Layout::Unknown},
        {"/data/run", Layout::Unknown},
    };
    for (const auto& [file, layout] : cases)
        EXPECT_EQ(PerkinElmerFormat::layoutOf(QLatin1String(file)), layout) << file;
}

TEST(PerkinElmerFormat, SignaturesOfTheFourLayouts)
{
    const std::pair<const char*, Signature> cases[] = {
        {"Intensity Vs Time, Counts\r\nSample Timestamp, 14:02:33, Fri 05-Mar-21", Signature::CountExport},
        // A count-rate export that also names a sample time stamp passes as a count export.
        {"Intensity Vs Time, Counts Per Second\r\nSample Timestamp, x\r\nTime in Seconds ,A1", Signature::CountExport},
        {"Intensity Vs Time, Counts Per Second\r\nTime in Seconds ,A1", Signature::CountRateExport},
        {"Intensity Vs Time, Counts Per Second\r\nSeconds,A1", Signature::None},
        {"Method File:,x.mth\r\n\"Analyte\",\"Mass\",\"Dwell Time\"", Signature::LabelledReport},
        {"Method File:,x.mth\r\nAnalyte,Mass,Dwell", Signature::None},
        {"C:\\ICPMS\\DataSet\\a\\\r\nC:\\ICPMS\\Method\\m\r\nC:\\ICPMS\\Conditions\\c", Signature::UnlabelledReport},
        {"C:\\ICPMS\\DataSet\\a\\\r\nC:\\ICPMS\\Method\\m", Signature::None},
        {"Time,7Li,23Na", Signature::None},
    };
    for (const auto& [head, signature] : cases)
        EXPECT_EQ(PerkinElmerFormat::signature(QString::fromUtf8(head)), signature) << head;
}

TEST(PerkinElmerFormat, CountExportTimeStampGetsAFourDigitYearOnlyFromTwoDigits)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Sample Timestamp, 14:02:33, Fri 05-Mar-21", "14:02:33, Fri 05-Mar-2021"},
        {"Sample Timestamp, 14:02:33, Fri 05-Mar-2021", "14:02:33, Fri 05-Mar-2021"},
        {"Sample Timestamp, 14:02:33, Fri 05-Mar-21,,,\r", "14:02:33, Fri 05-Mar-2021"},
    };
    for (const auto& [line, stamp] : cases)
        EXPECT_EQ(PerkinElmerFormat::countExportStampText(QLatin1String(line)), QLatin1String(stamp)) << line;
    EXPECT_TRUE(PerkinElmerFormat::countExportStampText(QStringLiteral("Sample Time, 14:02:33")).isNull());
}

TEST(PerkinElmerFormat, FixedLayoutsAcceptOneDigitFieldsAndFractions)
{
    const QDateTime expected(QDate(2021, 3, 5), QTime(4, 2, 33));
    struct Case {
        const char* text;
        const char* format;
        QDateTime time;
    };
    const Case cases[] = {
        {"14:02:33, Fri 05-Mar-2021", PerkinElmerFormat::countExportStampFormat, expected.addSecs(10 * 3600)},
        {"4:02:33, Fri 5-Mar-2021", PerkinElmerFormat::countExportStampFormat, expected},
        {"March 05, 2021 04:02:33", PerkinElmerFormat::entryStampFormat, expected},
        {"March 5, 2021 4:02:33", PerkinElmerFormat::entryStampFormat, expected},
        {"March 05 2021 04 02 33.5", "MMMM dd yyyy hh mm ss.zzz", expected.addMSecs(500)},
        {"March 05 2021 04 02 33.000", "MMMM dd yyyy hh mm ss.zzz", expected},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PerkinElmerFormat::parseTimeStamp(QLatin1String(c.text), QLatin1String(c.format)), c.time) << c.text;
    EXPECT_FALSE(PerkinElmerFormat::parseTimeStamp(QStringLiteral("14:02:33, Fri 05-Mar-202021"),
                                                   QLatin1String(PerkinElmerFormat::countExportStampFormat))
                     .isValid());
}

TEST(PerkinElmerFormat, EarliestPlausibleTimeIs30MillionSecondsAfterTheEpoch)
{
    // 30,000,000 s after 1970-01-01 is 1970-12-14 05:20:00 UTC (347 days, 5 h 20 min).
    EXPECT_TRUE(PerkinElmerFormat::isPlausible(QDateTime(QDate(1970, 12, 14), QTime(5, 20, 0), Qt::UTC)));
    EXPECT_FALSE(PerkinElmerFormat::isPlausible(QDateTime(QDate(1970, 12, 14), QTime(5, 19, 59), Qt::UTC)));
    EXPECT_FALSE(PerkinElmerFormat::isPlausible(QDateTime()));
}

TEST(PerkinElmerFormat, CountExportChannelNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Pb208/208", "Pb208"}, {"Pb/208", "Pb208"},       {"Pb208/224", "Pb208/224"},
        {"As75/91", "As75/91"}, {" U238 / 238 ", "U238 / 238"}, {"Li007/7", "Li7"},
    };
    for (const auto& [field, name] : cases)
        EXPECT_EQ(PerkinElmerFormat::countExportChannelName(QLatin1String(field)), QLatin1String(name)) << field;
}

TEST(PerkinElmerFormat, TimeStampsEntryNamesTheDataFileWhole)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Data File:,C:\\PE\\Data\\run1.xl", "run1", true},
        {"Data File:,C:\\PE\\Data\\run10.xl", "run1", false},
        {"Data File:,C:\\PE\\Data\\run1-b.xl", "run1", false},
        {"Data File:,D:\\Lines\\Line 1.xl\r", "Line 1", true},
        {"Data File:,D:\\Lines\\Line 12.xl", "Line 1", false},
        {"Data File:,run1", "run1", true},
        {"Data File:,\"/data/run1.xl\"", "run1", true},
        {"Data File:,myrun1.xl", "run1", false},
    };
    for (const auto& [line, name, whole] : cases)
        EXPECT_EQ(PerkinElmerFormat::holdsWholeName(line, name), whole) << line << " / " << name;

    const DelimitedTextReader stamps(fileBytes(fixture("perkinelmer/countrate/stamps.pex")));
    EXPECT_EQ(PerkinElmerFormat::findEntry(stamps, QStringLiteral("run10")), 0);
    EXPECT_EQ(PerkinElmerFormat::findEntry(stamps, QStringLiteral("run1")), 6);
    EXPECT_EQ(PerkinElmerFormat::findEntry(stamps, QStringLiteral("run")), -1);
    EXPECT_EQ(PerkinElmerFormat::entrySampleName(stamps, 6), QStringLiteral("Zircon 91500"));
    EXPECT_EQ(PerkinElmerFormat::entryStampText(stamps, 6), QStringLiteral("March 05, 2021 9:05:07"));
}

TEST(PerkinElmerFormat, DataRowsPassOverBlankLinesAndEndAtALineWithoutADigit)
{
    const DelimitedTextReader reader(QByteArray("h\r\n0.1,1\r\n\r\n0.2,2\r\n  \r\n0.3,3\r\nEnd of data,,\r\n0.4,4\r\n"));
    int rows = 0;
    EXPECT_EQ(PerkinElmerFormat::dataRowEnd(reader, 1, &rows), 6);
    EXPECT_EQ(rows, 3);
    const DelimitedTextReader comma(QByteArray("h\r\n0.1,1\r\n,2\r\n"));
    EXPECT_EQ(PerkinElmerFormat::dataRowEnd(comma, 1, &rows), 2);
    EXPECT_EQ(rows, 1);
}

TEST(PerkinElmerFormat, RepeatedTimesAreSpacedEvenlyAndTimesWithoutSpanRefused)
{
    // Increasing times stay as read.
    OstrelArray rising{10.0, 11.0, 12.5, 0.0};
    EXPECT_FALSE(PerkinElmerFormat::spaceTimesEvenly(rising, 3, "Time", "f"));
    EXPECT_EQ(rising[2], 12.5);

    // 10, 10, 13 with the unwritten last entry: four values from 10 to 13 in steps of 1; the rows keep
    // the first three.
    OstrelArray repeated{10.0, 10.0, 13.0, 0.0};
    EXPECT_TRUE(PerkinElmerFormat::spaceTimesEvenly(repeated, 3, "Time", "f"));
    EXPECT_DOUBLE_EQ(repeated[0], 10.0);
    EXPECT_DOUBLE_EQ(repeated[1], 11.0);
    EXPECT_DOUBLE_EQ(repeated[2], 12.0);

    for (OstrelArray times : {OstrelArray{5.0, 5.0, 5.0, 0.0}, OstrelArray{5.0, 5.0, 3.0, 0.0}}) {
        try {
            PerkinElmerFormat::spaceTimesEvenly(times, 3, "Time in Seconds", "f.xl");
            ADD_FAILURE() << "times without span accepted";
        } catch (const ImportFailure& failure) {
            EXPECT_EQ(failure.level(), ImportFailure::Error);
            EXPECT_TRUE(failure.message().contains(QStringLiteral("\"Time in Seconds\""))) << failure.message().toStdString();
        }
    }
}
