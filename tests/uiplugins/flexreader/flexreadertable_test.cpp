#include "flexreadertable.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <cmath>

using namespace flexreader;

namespace {

ImportTableResult read(const QByteArray& text, ImportOptions o = ImportOptions())
{
    if (!o.startTime.isValid()) o.startTime = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    DelimitedTextReader reader(text, DelimitedTextReader::LineBreak::LineFeed);
    return readTable(reader, o, QStringLiteral("table.csv"));
}

std::vector<double> values(const arma::vec& v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

TEST(FlexreaderColumnList, PartsNameColumnsFromOneAndFlagWhatNamesNone)
{
    struct Case
    {
        const char* text;
        QVector<int> columns;
        QStringList invalid;
    } cases[] = {
        {"1,3-5", {0, 2, 3, 4}, {}},
        {"1, 3", {0}, {" 3"}}, // a blank before a number names nothing
        {"5-3", {}, {"5-3"}},  // a range running backwards names nothing
        {"a,2", {1}, {"a"}},
        {"1,,2", {0, 1}, {}},     // an empty part is harmless
        {"2 - 4", {1, 2, 3}, {}}, // blanks inside a range are allowed
        {"0", {}, {"0"}},         // columns are counted from 1
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        const ColumnList list = parseColumnList(QString::fromLatin1(c.text));
        EXPECT_EQ(list.columns, c.columns) << c.text;
        EXPECT_EQ(list.invalidParts, c.invalid) << c.text;
        EXPECT_EQ(columnListProblem(list).isEmpty(), c.invalid.isEmpty()) << c.text;
    }
}

TEST(FlexreaderSeparator, LastCommaOrTabWithACharacterOnEachSide)
{
    struct Case
    {
        std::string line;
        char expected;
    } cases[] = {
        {"Time,Ca44,Sr88", ','},
        {"Time\tCa44\tSr88", '\t'},
        {"Time\tCa44,5\tSr88", '\t'}, // the last one decides
        {"Time;Ca44;Sr88", 0},
        {",Time", 0}, // nothing before it
        {"Time,", 0}, // nothing after it
        {"a,b", ','},
        {"", 0},
        {",", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectedSeparator(c.line), c.expected) << c.line;
}

TEST(FlexreaderRename, HeadersBecomeTimeSkippedOrLabelAndMass)
{
    const QStringList header{"Time [s]", "Ca44", "Hg204", "Notes", "Sr88"};
    const ColumnList ignored = parseColumnList("4");
    RenameRules rules;
    // Neither element option: the mass with the label "Mass"; a field without digits is "Mass".
    EXPECT_EQ(renamedHeaders(header, 0, ignored, rules),
              (QStringList{"Time", "Mass44", "Mass204", "--skipped--", "Mass88"}));
    EXPECT_EQ(renamedHeaders({"t", "Total"}, 0, {}, rules), (QStringList{"Time", "Mass"}));
    rules.elementChecked = true;
    EXPECT_EQ(renamedHeaders(header, 0, ignored, rules),
              (QStringList{"Time", "Ca44", "Hg204", "--skipped--", "Sr88"}));
    // From the mass: 204 is always lead; 44 gives the most abundant isotope's element (calcium: 44Ca
    // 2.09 % is the only stable nuclide of mass 44 besides 44Ti, which is not natural).
    rules.elementChecked = false;
    rules.determineElement = true;
    EXPECT_EQ(renamedHeaders(header, 0, ignored, rules),
              (QStringList{"Time", "Ca44", "Pb204", "--skipped--", "Sr88"}));
    // A pattern capturing the mass first and the symbol second.
    RenameRules swapped;
    swapped.pattern = QStringLiteral("(\\d+)([A-Z][a-z]?)");
    swapped.elementChecked = true;
    swapped.elementIndex = 2;
    swapped.massIndex = 1;
    EXPECT_EQ(renamedHeaders({"t", "44Ca"}, 0, {}, swapped), (QStringList{"Time", "Ca44"}));
    // A pattern that does not compile matches nothing and is reported.
    RenameRules broken;
    broken.pattern = QStringLiteral("([A-Z");
    EXPECT_EQ(renamedHeaders({"t", "Ca44"}, 0, {}, broken), (QStringList{"Time", "Mass"}));
    EXPECT_FALSE(patternProblem(broken.pattern).isEmpty());
    EXPECT_TRUE(patternProblem(rules.pattern).isEmpty());
}

TEST(FlexreaderWholeFile, FieldsThatAreNoNumberAreMissingNotZero)
{
    const ImportTableResult r = read("Time,Ca44,Sr88\n0,1,N/A\n0.5,,2\n1,3,4\n");
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.channels, (QStringList{"Ca44", "Sr88"}));
    // Four points: three lines and the closing point 1 ms after the last (the empty text after the
    // final line feed is a dropped line but counts as a point of the file record).
    EXPECT_EQ(r.pointCount, 4);
    EXPECT_EQ(r.droppedLines, 1);
    const double t0 = 1700000000;
    EXPECT_EQ(values(r.time), (std::vector<double>{t0, t0 + 0.5, t0 + 1, t0 + 1 + 0.001}));
    const std::vector<double> ca = values(r.values[0]), sr = values(r.values[1]);
    EXPECT_EQ(ca[0], 1);
    EXPECT_TRUE(std::isnan(ca[1])) << "an empty field is missing";
    EXPECT_EQ(ca[2], 3);
    EXPECT_TRUE(std::isnan(ca[3]));
    EXPECT_TRUE(std::isnan(sr[0])) << "N/A is missing, never 0";
    EXPECT_EQ(sr[1], 2);
    EXPECT_NEAR(r.duration, 1.001, 1e-6); // the closing millisecond, to the precision of times near 1.7e9 s
    EXPECT_EQ(r.startSeconds, t0);
}

TEST(FlexreaderWholeFile, TheUsersSeparatorIsHonouredAndDetectionOnlyFillsInForNoChoice)
{
    // A semicolon file with a comma in its header (a decimal comma in a unit, say).
    const QByteArray text = "Time [s];Ca44 (cps, raw);Sr88\n0;1;2\n1;3;4";
    ImportOptions chosen;
    chosen.separator = ';';
    chosen.separatorChosen = true;
    const ImportTableResult r = read(text, chosen);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.channels, (QStringList{"Ca44 (cps, raw)", "Sr88"}));
    EXPECT_FALSE(r.separatorDetected);
    EXPECT_EQ(values(r.values[1]).front(), 2);

    // No choice made: a tab header is found although comma is the list's current entry.
    const ImportTableResult tab = read("Time\tA\tB\n0\t1\t2\n1\t3\t4");
    ASSERT_TRUE(tab.error.isEmpty()) << tab.error.toStdString();
    EXPECT_TRUE(tab.separatorDetected);
    EXPECT_EQ(tab.separator, '\t');
    EXPECT_EQ(tab.channels, (QStringList{"A", "B"}));
}

TEST(FlexreaderWholeFile, DecimalCommasAreReadWhereTheSeparatorIsNoComma)
{
    struct Case
    {
        const char* what;
        char separator;
        QByteArray text;
        std::vector<double> time; // seconds after the start, the closing point left out
        std::vector<double> a;    // NaN for a missing value
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"semicolons", ';', "t;A\n0,5;1,25\n1,0;-2,5e3\n", {0.5, 1.0}, {1.25, -2500}},
        {"tabs", '\t', "t\tA\n0\t0,125\n2\t7\n", {0, 2}, {0.125, 7}},
        {"points still read", ';', "t;A\n0.5;1.5\n1;2\n", {0.5, 1}, {1.5, 2}},
        // A thousands point beside the comma, or two commas, is no number.
        {"no number", ';', "t;A\n0;1.234,5\n1;1,2,3\n2;4\n", {0, 1, 2}, {nan, nan, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        o.separator = c.separator;
        o.separatorChosen = true;
        const ImportTableResult r = read(c.text, o);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        ASSERT_EQ(r.time.n_elem, c.time.size() + 1);
        for (size_t i = 0; i < c.time.size(); ++i) {
            EXPECT_EQ(r.time[i] - 1700000000, c.time[i]) << i;
            if (std::isnan(c.a[i])) {
                EXPECT_TRUE(std::isnan(r.values[0][i])) << i;
            } else {
                EXPECT_EQ(r.values[0][i], c.a[i]) << i;
            }
        }
    }
    // With the comma as separator, "0,5" is two fields: the line holds one more than the header.
    const ImportTableResult split = read("t,A\n0,5,1\n1,2\n");
    ASSERT_TRUE(split.error.isEmpty()) << split.error.toStdString();
    EXPECT_EQ(split.values[0][0], 5);
}

// Files that read, but not as they mean: a column of grouped numbers ("1.234,5": a thousands point and
// a decimal comma) that becomes missing values only, and decimal commas in a comma-separated file that
// split every number. Each warns, naming the column or the line (counted from 1 as an editor counts);
// ordinary files, with a column of some missing values or a trailing separator, do not.
TEST(FlexreaderWholeFile, ColumnsOfNoNumberAndADelimiterThatIsTheDecimalMarkWarn)
{
    struct Case
    {
        const char* what;
        char separator;
        QByteArray text;
        QStringList warningParts; // each warning holds these, in order of the warnings; empty: none
    };
    const Case cases[] = {
        {"grouped numbers", ';', "Time;A;B\n0;1.234,5;1,5\n0,5;2.234,5;2,5\n1;3.234,5;3,5\n",
         {"Column 2 (\"A\") of table.csv holds no number: \"1.234,5\" at line 2"}},
        {"decimal commas, comma-separated", ',', "Time,Ca44\n0,25,1\n0,5,2\n1,0,3\n",
         {"Line 2 of table.csv holds one field more than its header line names (\"0,25,1\")"}},
        {"text in some rows only", ',', "Time,A,B\n0,N/A,1\n1,2,2\n", {}},
        {"an empty column", ',', "Time,A,B\n0,,1\n1,,2\n", {}},
        {"a trailing separator", ',', "Index,Time,A,B,\r\n1,0,10,20,\r\n2,1,11,21,\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportOptions o;
        o.separator = c.separator;
        o.separatorChosen = true;
        const ImportTableResult r = read(c.text, o);
        ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        ASSERT_EQ(r.warnings.size(), c.warningParts.size()) << r.warnings.join('\n').toStdString();
        for (int i = 0; i < c.warningParts.size(); ++i)
            EXPECT_TRUE(r.warnings.at(i).contains(c.warningParts.at(i))) << r.warnings.at(i).toStdString();
    }
}

// Quoted fields as a spreadsheet writes them (RFC 4180): a name holding the delimiter or a line break,
// a quoted decimal comma in a comma-separated file, a quoted number.
TEST(FlexreaderWholeFile, QuotedFieldsAreOneFieldEach)
{
    const ImportTableResult r =
        read("Time,\"Ca44, raw\",\"Sr88\nblank-corrected\"\n0,\"1,5\",2\n1,3,\"4\"\n2,\"a \"\"b\"\"\nc\",5\n");
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join('\n').toStdString();
    EXPECT_EQ(r.channels, (QStringList{"Ca44, raw", "Sr88\nblank-corrected"}));
    ASSERT_EQ(r.time.n_elem, 4u);
    EXPECT_EQ(values(r.time - 1700000000).front(), 0);
    EXPECT_EQ(r.time[2] - 1700000000, 2);
    EXPECT_EQ(r.values[0][0], 1.5);
    EXPECT_EQ(r.values[0][1], 3);
    EXPECT_TRUE(std::isnan(r.values[0][2]));
    EXPECT_EQ(values(r.values[1]).at(1), 4);
    EXPECT_EQ(values(r.values[1]).at(2), 5);
    EXPECT_EQ(headerFields("Time;\"a;b\";c", ';'), (QStringList{"Time", "a;b", "c"}));
}

TEST(FlexreaderWholeFile, TimeFormatsAndStartTime)
{
    ImportOptions ms;
    ms.timeFormat = TimeFormat::Milliseconds;
    // The start time's milliseconds are dropped: times count from its whole second.
    ms.startTime = QDateTime::fromMSecsSinceEpoch(1700000000250LL, Qt::UTC);
    const ImportTableResult r = read("t,A\n0,1\n1500,2", ms);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(values(r.time), (std::vector<double>{1700000000, 1700000001.5, 1700000001.501}));

    ImportOptions full;
    full.timeFormat = TimeFormat::Full;
    const ImportTableResult f = read("t,A\n2024-03-01 10:00:00.000,1\n2024-03-01 10:00:02.500,2", full);
    ASSERT_TRUE(f.error.isEmpty()) << f.error.toStdString();
    const double local = QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toMSecsSinceEpoch() / 1000.0;
    EXPECT_EQ(values(f.time), (std::vector<double>{local, local + 2.5, local + 2.501}));
    EXPECT_EQ(f.startSeconds, local);
}

TEST(FlexreaderWholeFile, ExtraLastFieldIsAcceptedAndTheColumnsListedAreLeftOut)
{
    ImportOptions o;
    o.timeColumn = 2;
    o.columnsToIgnore = QStringLiteral("1");
    // Lines written with a trailing separator, the header too: its blank last field names no column.
    const ImportTableResult r = read("Index,Time,A,B,\n1,0,10,20,\n2,1,11,21,", o);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    EXPECT_EQ(r.channels, (QStringList{"A", "B"}));
    EXPECT_EQ(values(r.values[0]).front(), 10);
    EXPECT_EQ(values(r.values[1])[1], 21);
}

TEST(FlexreaderWholeFile, RefusedFilesNameTheReasonAndReadNothing)
{
    ImportOptions ignoredTime;
    ignoredTime.columnsToIgnore = QStringLiteral("1-2");
    ImportOptions farTime;
    farTime.timeColumn = 5;
    ImportOptions badList;
    badList.columnsToIgnore = QStringLiteral("3-1");
    ImportOptions badPattern;
    badPattern.rename = true;
    badPattern.rules.pattern = QStringLiteral("(Ca");
    ImportOptions badPatternForMass;
    badPatternForMass.massChecked = true;
    badPatternForMass.rules.pattern = QStringLiteral("[");
    ImportOptions deepHeader;
    deepHeader.headerLinesToSkip = 10;
    ImportOptions renamedTwins;
    renamedTwins.rename = true; // both become Mass44
    ImportOptions milliseconds;
    milliseconds.timeFormat = TimeFormat::Milliseconds;
    struct Case
    {
        const char* what;
        QByteArray text;
        ImportOptions options;
        const char* start;
    } cases[] = {
        {"empty file", "", {}, "table.csv has no data line"},
        {"header only", "Time,A", {}, "table.csv has no data line"},
        {"header longer than the file", "a\nb\nc", deepHeader, "table.csv has no data line"},
        {"one column", "Time\n0\n1", {}, "table.csv has no column to import"},
        {"time column ignored", "Time,A\n0,1", ignoredTime, "Your selected time column (1) is in your list"},
        {"time column beyond the header", "Time,A\n0,1", farTime,
         "The time column (5) lies beyond the 2 columns"},
        {"columns to ignore backwards", "Time,A\n0,1", badList, "Columns to ignore: \"3-1\""},
        {"pattern that does not compile", "Time,A\n0,1", badPattern,
         "The channel format \"(Ca\" is no valid"},
        {"pattern read for the mass that does not compile", "Time,A\n0,1", badPatternForMass,
         "The channel format \"[\""},
        {"more fields than the header and one", "Time,A\n0,1,2,3", {}, "There was a mismatch"},
        {"times running backwards",
         "Time,A\n0,1\n2,1\n1,1",
         {},
         "The times of table.csv run backwards at line 4"},
        // Seconds after the start (2023-11-14) that reach past the year 9999, or before the year 1
        // (-7e10 s is about 2218 years back, in milliseconds -7e13).
        {"a time past the year 9999", "Time,A\n0,1\n3e202,2", {},
         "The time 3e202 at line 3 of table.csv lies outside the years 1 to 9999"},
        {"a time before the year 1", "Time,A\n-7e10,1", {}, "The time -7e10 at line 2 of table.csv lies outside"},
        {"milliseconds before the year 1", "Time,A\n-7e13,1", milliseconds, "The time -7e13 at line 2"},
        {"two columns of one name", "Time,A,A\n0,1,2", {}, "Columns 2 and 3 of table.csv would both become"},
        {"two columns renamed alike", "Time,Ca44,Ti44\n0,1,2", renamedTwins, "Columns 2 and 3"},
        {"no line with a time", "Time,A\nx,1\n,2", {}, "table.csv has no line with a time"},
        {"no value that is a number", "Time,A,B\n0,x,\n1,N/A,-\n", {}, "No value of table.csv reads as a number"},
        // A semicolon file whose header holds a comma: taken as a comma file, nothing reads as a number.
        {"decimal commas in a comma file", "Zeit;Ca44 (cps, roh)\n0,5;1,5\n1,0;2,5\n", {},
         "No value of table.csv reads as a number with the delimiter Comma"},
        {"control characters",
         QByteArray("Time,A\n0,1\0\n", 12),
         {},
         "Could not load the file \"table.csv\""},
    };
    for (const Case& c : cases) {
        const ImportTableResult r = read(c.text, c.options);
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.start)))
            << c.what << ": " << r.error.toStdString();
        EXPECT_TRUE(r.time.is_empty()) << c.what;
        EXPECT_TRUE(r.values.empty() || r.error.isEmpty()) << c.what;
    }
}

TEST(FlexreaderWholeFile, ElementAndMassComeFromTheFixedPatternAfterRenaming)
{
    ImportOptions o;
    o.rename = true;
    o.rules.pattern = QStringLiteral("(\\d+)([A-Z][a-z]?)");
    EXPECT_EQ(elementAndMass("Ca44", o), qMakePair(QString("Ca"), QString("44")));
    o.rename = false;
    o.rules.elementIndex = 2;
    o.rules.massIndex = 1;
    EXPECT_EQ(elementAndMass("44Ca", o), qMakePair(QString("Ca"), QString("44")));
    EXPECT_EQ(elementAndMass("Total", o), qMakePair(QString(), QString()));
}

TEST(FlexreaderWholeFile, ManyColumnsAndNonUtf8Names)
{
    // 3,000 columns, one name holding a Latin-1 byte (read as a replacement character, never lost).
    QByteArray header = "Time";
    QByteArray line = "0";
    for (int c = 1; c < 3000; ++c) {
        header += ",C" + QByteArray::number(c);
        line += "," + QByteArray::number(c);
    }
    header += ",\xb5g";
    line += ",7";
    QByteArray second = line;
    second[0] = '1';
    const ImportTableResult r = read(header + "\n" + line + "\n" + second);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.channels.size(), 3000);
    EXPECT_EQ(r.channels.last(), QString::fromUtf8("\xef\xbf\xbdg"));
    EXPECT_EQ(values(r.values[2998]).front(), 2999);
    EXPECT_EQ(values(r.values[2999]).front(), 7);
}
