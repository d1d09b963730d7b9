#include "io/importahead.h"
#include "io/importfailure.h"
#include "io/importtable.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <tuple>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A table of two channels read from "time,a,b" rows starting on line 1.
struct TwoChannels {
    ImportTable table;
    ImportTable::RowLayout layout;

    explicit TwoChannels(int room)
    {
        table.addChannel(QStringLiteral("a"));
        table.addChannel(QStringLiteral("b"));
        table.allocate(room + 1);
        layout.firstLine = 1;
        layout.maxRows = room;
        layout.timeColumn = 0;
        layout.valueColumns = {1, 2};
        layout.maxFields = 3;
    }

    int read(const char* text) { return table.readRows(DelimitedTextReader(QByteArray(text)), layout, "f.csv"); }
};

QString failureOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ImportFailure& e) {
        EXPECT_EQ(e.level(), ImportFailure::Error);
        return e.message();
    }
    return QString();
}

} // namespace

TEST(ImportTable, ReadsTimesWithTheStartAddedAndValuesByColumn)
{
    TwoChannels t(3);
    t.layout.timeOffset = 1000.0;
    EXPECT_EQ(t.read("t,a,b\n0.5,1,2\n1.5,3,4\n2.5,5,6\n"), 3);
    EXPECT_DOUBLE_EQ(t.table.time()[0], 1000.5);
    EXPECT_DOUBLE_EQ(t.table.time()[2], 1002.5);
    EXPECT_DOUBLE_EQ(t.table.values(0)[1], 3);
    EXPECT_DOUBLE_EQ(t.table.values(1)[2], 6);
}

TEST(ImportTable, StopsAtAnEmptyFirstFieldOrSkipsSuchLines)
{
    TwoChannels stop(4);
    EXPECT_EQ(stop.read("t,a,b\n1,1,1\n2,2,2\n\n3,3,3\n"), 2);

    TwoChannels skip(4);
    skip.layout.stopAtEmptyFirstField = false;
    EXPECT_EQ(skip.read("t,a,b\n1,1,1\n\n2,2,2\n,9,9\n3,3,3\n"), 3);
    EXPECT_DOUBLE_EQ(skip.table.time()[2], 3);
}

TEST(ImportTable, ReadsNoMoreRowsThanItHasRoomFor)
{
    TwoChannels t(2);
    EXPECT_EQ(t.read("t,a,b\n1,1,1\n2,2,2\n3,3,3\n"), 2);
}

TEST(ImportTable, RowsBeyondTheRoomAreRefusedWhenAsked)
{
    TwoChannels t(2);
    t.layout.refuseRowsBeyondRoom = true;
    EXPECT_EQ(failureOf([&] { t.read("t,a,b\n1,1,1\n2,2,2\n3,3,3\n"); }),
              QStringLiteral("Could not load the file \"f.csv\" because line 4 is a data row beyond the 2 rows counted "
                             "in the file."));
    // Lines that are no rows after the room is full are no loss.
    TwoChannels fits(2);
    fits.layout.refuseRowsBeyondRoom = true;
    EXPECT_EQ(fits.read("t,a,b\n1,1,1\n2,2,2\n\n3,3,3\n"), 2);
}

TEST(ImportTable, CountsTheRowsItWouldRead)
{
    ImportTable::RowLayout stop;
    stop.firstLine = 1;
    ImportTable::RowLayout skip = stop;
    skip.stopAtEmptyFirstField = false;
    // Counted by hand: rows up to the first empty first field, or every line with a first field.
    const std::tuple<const char*, int, int> cases[] = {
        {"t,a\n1,1\n2,2\n", 2, 2},
        {"t,a\n1,1\n\n2,2\n,3\n 4,4", 1, 3},
        {"t,a\n-1,1\n1e3,2\n2,2,", 3, 3},
        {"t,a\n", 0, 0},
        {"", 0, 0},
    };
    for (const auto& [text, stopped, skipped] : cases) {
        SCOPED_TRACE(text);
        const DelimitedTextReader reader{QByteArray(text)};
        EXPECT_EQ(ImportTable::countRows(reader, stop), stopped);
        EXPECT_EQ(ImportTable::countRows(reader, skip), skipped);
    }
}

TEST(ImportTable, OneEmptyFieldAfterTheLastColumnIsNoField)
{
    TwoChannels t(3);
    EXPECT_EQ(t.read("t,a,b\n1,1,1,\n2,2,2, \n3,3,\n"), 3);
    EXPECT_EQ(t.table.values(1)[1], 2.0);
    // Within the columns an empty last cell is a cell, read as zero.
    EXPECT_EQ(t.table.values(1)[2], 0.0);
}

TEST(ImportTable, EmptyCellReadsAsZero)
{
    TwoChannels t(1);
    EXPECT_EQ(t.read("t,a,b\n1,,7\n"), 1);
    EXPECT_EQ(t.table.values(0)[0], 0.0);
    EXPECT_EQ(t.table.values(1)[0], 7.0);
}

TEST(ImportTable, RefusesMalformedRowsNamingFileLineAndCell)
{
    struct Case {
        const char* name;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"too few fields", "t,a,b\n1,1,1\n2,2\n",
         "Could not load the file \"f.csv\" because line 3 has 2 fields where 3 are needed."},
        {"too many fields", "t,a,b\n1,1,1,1\n",
         "Could not load the file \"f.csv\" because line 2 has 4 fields, more than the 3 columns of its header."},
        {"two empty fields too many", "t,a,b\n1,1,1,,\n",
         "Could not load the file \"f.csv\" because line 2 has 4 fields, more than the 3 columns of its header."},
        {"text in a value cell", "t,a,b\n1,1,x1\n",
         "Could not load the file \"f.csv\" because the cell \"x1\" in line 2, column 3 is not a number."},
        {"text in the time cell", "t,a,b\nabc,1,1\n",
         "Could not load the file \"f.csv\" because the cell \"abc\" in line 2, column 1 is not a number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoChannels t(3);
        EXPECT_EQ(failureOf([&] { t.read(c.text); }), QString::fromUtf8(c.message));
    }
}

TEST(ImportTable, FinishCutsToTheRowsReadAndAddsTheTrailingPoint)
{
    TwoChannels t(5);
    t.layout.timeOffset = 1.6e9;
    const int rows = t.read("t,a,b\n1,1,1\n2,2,2\n\n");
    ASSERT_EQ(rows, 2);
    t.table.finish(rows);

    // No zero (1970) times remain inside the series: two rows and the trailing point.
    ASSERT_EQ(t.table.rows(), 3);
    EXPECT_DOUBLE_EQ(t.table.time()[1], 1.6e9 + 2);
    EXPECT_DOUBLE_EQ(t.table.time()[2], t.table.time()[1] + 0.001);
    EXPECT_TRUE(std::isnan(t.table.values(0)[2]));
    EXPECT_TRUE(std::isnan(t.table.values(1)[2]));
    EXPECT_EQ(t.table.values(1)[1], 2.0);
    EXPECT_TRUE(t.table.isConsistent());
}

TEST(ImportTable, FinishWithEveryRowReadKeepsTheLength)
{
    TwoChannels t(2);
    t.table.finish(t.read("t,a,b\n1,1,1\n2,2,2\n"));
    EXPECT_EQ(t.table.rows(), 3);
    EXPECT_DOUBLE_EQ(t.table.time()[2], 2.001);
}

TEST(ImportTable, UniqueNameExtendsUntilFree)
{
    ImportTable table;
    table.addChannel(QStringLiteral("Li7"));
    table.addChannel(QStringLiteral("Li7_a"));
    auto suffix = [](const QString& n) { return n + QStringLiteral("_a"); };
    EXPECT_EQ(table.uniqueName(QStringLiteral("U238"), suffix), QStringLiteral("U238"));
    EXPECT_EQ(table.uniqueName(QStringLiteral("Li7"), suffix), QStringLiteral("Li7_a_a"));
}

TEST(ImportTable, RepeatedNamesAreNotConsistent)
{
    ImportTable table;
    table.addChannel(QStringLiteral("m238"));
    table.addChannel(QStringLiteral("m238"));
    table.allocate(2);
    QString problem;
    EXPECT_FALSE(table.isConsistent(&problem));
    EXPECT_TRUE(problem.contains(QStringLiteral("m238")));
    // The hand-off hash would hold one vector for the two names.
    EXPECT_EQ(table.dataHash().size(), 1);
}

TEST(ImportTable, CollectorsGoWithTheirChannels)
{
    ImportTable table;
    table.addChannel(QStringLiteral("m238"), QStringLiteral("L1"));
    table.addChannel(QStringLiteral("m238.5"), QStringLiteral("H2"));
    table.allocate(2);
    EXPECT_EQ(table.collectorNames(), (QStringList{"L1", "H2"}));
    EXPECT_TRUE(table.isConsistent());
    const auto hash = table.dataHash();
    EXPECT_EQ(hash.value(QStringLiteral("m238.5")), &table.values(1));
}

namespace {

// A header line, then rows of "time,v0..v(channels-1)" with time = row / 2 (0 at row zeroAt) and
// v_j = row * 10 + j.
QByteArray numberedRows(int rows, int channels, int zeroAt = -1)
{
    std::string t = "head\n";
    t.reserve(size_t(rows) * size_t(7 * channels + 2));
    char buffer[32];
    for (int r = 0; r < rows; ++r) {
        const double time = r == zeroAt ? 0.0 : r * 0.5;
        t.append(buffer, size_t(std::to_chars(buffer, buffer + 32, time).ptr - buffer));
        for (int j = 0; j < channels; ++j) {
            t += ',';
            t.append(buffer, size_t(std::to_chars(buffer, buffer + 32, r * 10 + j).ptr - buffer));
        }
        t += '\n';
    }
    return QByteArray(t.data(), int(t.size()));
}

// A table large enough to be read on several threads: numberedRows of 10 channels, the text built once.
struct LargeTable {
    static constexpr int rows = 220000;
    static constexpr int channels = 10;
    ImportTable table;
    ImportTable::RowLayout layout;
    QByteArray text = baseText();

    static const QByteArray& baseText()
    {
        static const QByteArray text = numberedRows(rows, channels);
        return text;
    }

    LargeTable()
    {
        layout.firstLine = 1;
        layout.maxRows = rows;
        layout.maxFields = channels + 1;
        for (int j = 0; j < channels; ++j) {
            table.addChannel(QString::number(j));
            layout.valueColumns.push_back(j + 1);
        }
        table.allocate(rows + 1);
    }

    // Puts a letter before the time cell of a row.
    void spoil(int row, char letter)
    {
        char buffer[32];
        const QByteArray time(buffer, int(std::to_chars(buffer, buffer + 32, row * 0.5).ptr - buffer));
        text.insert(text.indexOf('\n' + time + ',') + 1, letter);
    }
};

} // namespace

TEST(ImportTable, LargeTablesReadTheSameOnSeveralThreads)
{
    LargeTable t;
    std::vector<int> progressLines;
    const int read = t.table.readRows(DelimitedTextReader(t.text), t.layout, "big.csv",
                                      [&](int line, int row) {
                                          if (row % 50000 == 0)
                                              progressLines.push_back(line);
                                      });
    ASSERT_EQ(read, LargeTable::rows);
    for (int r : {0, 1, 54999, 55000, 110001, 219999}) {
        EXPECT_EQ(t.table.time()[r], r * 0.5);
        EXPECT_EQ(t.table.values(7)[r], r * 10 + 7.0);
    }
    // Progress is reported for every row, in order.
    EXPECT_EQ(progressLines, (std::vector<int>{1, 50001, 100001, 150001, 200001}));
}

TEST(ImportTable, LargeTablesReportTheEarliestFault)
{
    LargeTable t;
    // Faults in the last block and in the middle: the middle one is reported (row 100000, line 100002).
    t.spoil(200000, 'x');
    t.spoil(100000, 'y');
    EXPECT_EQ(failureOf([&] { t.table.readRows(DelimitedTextReader(t.text), t.layout, "big.csv"); }).toStdString(),
              "Could not load the file \"big.csv\" because the cell \"y50000\" in line 100002, column 1 is not a "
              "number.");
}

TEST(ImportTable, LargeTablesReportProgressWhileTheirRowsAreRead)
{
    LargeTable t;
    // Every time starts as NaN; a report made while some row is still NaN came before the reading ended.
    t.table.time().fill(std::numeric_limits<double>::quiet_NaN());
    const double* time = t.table.time().memptr();
    int reports = 0;
    int reportsWhileReading = 0;
    std::vector<int> rows;
    const int step = LargeTable::rows / 20;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    const int read = t.table.readRows(DelimitedTextReader(t.text), t.layout, "big.csv", [&](int, int row) {
        onCaller = onCaller && std::this_thread::get_id() == caller;
        rows.push_back(row);
        if (row % step != 0)
            return;
        ++reports;
        for (int r = 0; r < LargeTable::rows; ++r) {
            // Read as the memory stands; another thread may be writing other rows.
            if (std::isnan(static_cast<const volatile double*>(time)[r])) {
                ++reportsWhileReading;
                break;
            }
        }
    });
    ASSERT_EQ(read, LargeTable::rows);
    EXPECT_TRUE(onCaller);
    EXPECT_EQ(reports, 20);
    EXPECT_GE(reportsWhileReading, 10);
    // Still one report per row, in row order.
    ASSERT_EQ(rows.size(), size_t(LargeTable::rows));
    for (size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], int(i));
}

TEST(ImportTable, TimesThatGoBackAreFoundAcrossTheBlocksOfEveryThread)
{
    // The first rows of the blocks of 2 to 8 threads, and rows inside them: a time of 0 there is earlier
    // than the row before (row r's time is r / 2).
    for (const int row : {2, 27500, 31429, 36667, 44000, 55000, 73334, 110000, 150001, 219999}) {
        SCOPED_TRACE(row);
        LargeTable t;
        char buffer[32];
        const QByteArray time(buffer, int(std::to_chars(buffer, buffer + 32, row * 0.5).ptr - buffer));
        const int at = t.text.indexOf('\n' + time + ',') + 1;
        t.text.replace(at, time.size(), "0");
        EXPECT_EQ(failureOf([&] { t.table.readRows(DelimitedTextReader(t.text), t.layout, "big.csv"); }),
                  QStringLiteral("Could not load the file \"big.csv\" because the time \"0\" in line %1 is earlier "
                                 "than the time of the row before it (line %2).")
                      .arg(row + 2)
                      .arg(row + 1));
    }
}

TEST(ImportTable, TablesOfAFewMegabytesReadAloneOrParsedAheadGiveTheSameRowsAndFaults)
{
    // 30,000 rows of "time,v0..v9" (330,000 cells, about 2 MB): read at its turn on several threads in
    // blocks of a few thousand rows, and inside an import journal (a file parsed ahead beside others)
    // on one. Both give every value, and the same refusal for a time of 0 at the first row of each
    // block of 2 to 8 threads and inside them (row r's time is r / 2).
    constexpr int rows = 30000;
    constexpr int channels = 10;
    auto read = [&](const QByteArray& text, bool ahead, ImportTable& table) {
        ImportTable::RowLayout layout;
        layout.firstLine = 1;
        layout.maxRows = rows;
        layout.maxFields = channels + 1;
        for (int j = 0; j < channels; ++j) {
            table.addChannel(QString::number(j));
            layout.valueColumns.push_back(j + 1);
        }
        table.allocate(rows + 1);
        ImportJournal journal;
        std::unique_ptr<ImportJournal::Recording> recording;
        if (ahead)
            recording = std::make_unique<ImportJournal::Recording>(journal);
        return failureOf([&] { EXPECT_EQ(table.readRows(DelimitedTextReader(text), layout, "mid.csv"), rows); });
    };
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "parsed ahead" : "at its turn");
        ImportTable table;
        ASSERT_EQ(read(numberedRows(rows, channels), ahead, table), QString());
        for (int r = 0; r < rows; ++r) {
            ASSERT_EQ(table.time()[r], r * 0.5) << r;
            for (int j = 0; j < channels; ++j)
                ASSERT_EQ(table.values(j)[r], r * 10.0 + j) << r;
        }
        for (const int row : {2, 3750, 4286, 5000, 6000, 7500, 10000, 15000, 15001, 29999}) {
            SCOPED_TRACE(row);
            ImportTable spoilt;
            EXPECT_EQ(read(numberedRows(rows, channels, row), ahead, spoilt),
                      QStringLiteral("Could not load the file \"mid.csv\" because the time \"0\" in line %1 is earlier "
                                     "than the time of the row before it (line %2).")
                          .arg(row + 2)
                          .arg(row + 1));
        }
    }
}

TEST(ImportTable, TimesMustBeFiniteDatesThatNeverGoBack)
{
    struct Case {
        const char* text;
        double offset;
        const char* message; // null: read
    };
    const Case cases[] = {
        {"t,a,b\n1,1,1\nnan,2,2\n", 0, "the time \"nan\" in line 3 is not a finite number."},
        {"t,a,b\n-inf,1,1\n", 0, "the time \"-inf\" in line 2 is not a finite number."},
        {"t,a,b\n1e300,1,1\n", 0, "the time \"1e300\" in line 2 lies outside the years 1 to 9999."},
        // 1 s before 0001-01-01 once the offset is added.
        {"t,a,b\n-1,1,1\n", -62135596800.0, "the time \"-1\" in line 2 lies outside the years 1 to 9999."},
        {"t,a,b\n2,1,1\n1.5,1,1\n", 0, "the time \"1.5\" in line 3 is earlier than the time of the row before it (line 2)."},
        {"t,a,b\n1,1,1\n1,1,1\n2,1,1\n", 0, nullptr},
        {"t,a,b\n1,1,nan\n2,inf,1\n", 0, nullptr}, // values may be anything a number can be
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TwoChannels t(3);
        t.layout.timeOffset = c.offset;
        const QString message = failureOf([&] { t.read(c.text); });
        EXPECT_EQ(message, c.message ? QStringLiteral("Could not load the file \"f.csv\" because ") + c.message
                                     : QString());
    }
    // Without the check, as a format that has no ordered time would read.
    TwoChannels unchecked(2);
    unchecked.layout.checkTimes = false;
    EXPECT_EQ(unchecked.read("t,a,b\n2,1,1\n1,1,1\n"), 2);
}

TEST(ImportTable, CellsReadToTheDoubleStrtodGives)
{
    // Awkward cells in a value column, each in a row of its own among plain ones: the value must be the
    // very double strtod gives (C's own reading, correctly rounded), the sign of a zero included.
    const char* cells[] = {"0.1",
                           "123456.78",
                           "-0",
                           "-0.0",
                           "1e5",
                           "-1.5E-3",
                           "+2.5",
                           " 3.25 ",
                           "\t7",
                           ".5",
                           "-.5",
                           "5.",
                           "0.30000000000000004",
                           "9007199254740992",
                           "9007199254740993",
                           "9007199254740993.0",
                           "1234567890123456789",
                           "12345678901234567890",
                           "123456789012345678901234",
                           "00000000000000000000001.5",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "1.7976931348623157e308",
                           "4.9e-324",
                           "2.2250738585072011e-308",
                           "-999999.999999"};
    std::string text = "t,a,b\n";
    int row = 0;
    for (const char* cell : cells) {
        text += std::to_string(row++) + ",1," + cell + "\n";
        text += std::to_string(row++) + ",2,17.25\n";
    }
    TwoChannels t(row);
    ASSERT_EQ(t.read(text.c_str()), row);
    for (size_t i = 0; i < std::size(cells); ++i) {
        SCOPED_TRACE(cells[i]);
        const double expected = std::strtod(cells[i], nullptr);
        const double value = t.table.values(1)[2 * i];
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << value << " " << expected;
        EXPECT_EQ(t.table.values(1)[2 * i + 1], 17.25);
        EXPECT_EQ(t.table.time()[2 * i + 1], double(2 * i + 1));
    }
    // "nan" is a number too, and the empty cell is zero.
    TwoChannels special(2);
    ASSERT_EQ(special.read("t,a,b\n1,nan,\n2,-nan,7\n"), 2);
    EXPECT_TRUE(std::isnan(special.table.values(0)[0]));
    EXPECT_TRUE(std::isnan(special.table.values(0)[1]));
    EXPECT_EQ(special.table.values(1)[0], 0.0);
}

TEST(ImportTable, CellsThatAreNoNumberAreRefusedWithTheirLineAndColumn)
{
    // The cell's text as written (trimmed), the line in the file, the column from 1.
    const std::pair<const char*, const char*> cases[] = {
        {"t,a,b\n1,1,2\n2,1.2.3,2\n", "the cell \"1.2.3\" in line 3, column 2"},
        {"t,a,b\n1,--1,2\n", "the cell \"--1\" in line 2, column 2"},
        {"t,a,b\n1,+-1,2\n", "the cell \"+-1\" in line 2, column 2"},
        {"t,a,b\n1,1,1e\n", "the cell \"1e\" in line 2, column 3"},
        {"t,a,b\n1,1,0x10\n", "the cell \"0x10\" in line 2, column 3"},
        {"t,a,b\n1,1,- 1\n", "the cell \"- 1\" in line 2, column 3"},
        {"t,a,b\n1,1,-\n", "the cell \"-\" in line 2, column 3"},
        {"t,a,b\n1,1,.\n", "the cell \".\" in line 2, column 3"},
        {"t,a,b\n1,1, 12 3 \n", "the cell \"12 3\" in line 2, column 3"},
        {"t,a,b\n1,1,5\n2.5x,1,1\n", "the cell \"2.5x\" in line 3, column 1"},
    };
    for (const auto& [text, what] : cases) {
        SCOPED_TRACE(text);
        TwoChannels t(3);
        EXPECT_EQ(failureOf([&] { t.read(text); }),
                  QStringLiteral("Could not load the file \"f.csv\" because %1 is not a number.").arg(what));
    }
    // An empty time cell is no time (the first field is not the time here, so the row is one).
    TwoChannels timeSecond(1);
    timeSecond.layout.timeColumn = 1;
    timeSecond.layout.valueColumns = {0, 2};
    EXPECT_EQ(failureOf([&] { timeSecond.read("a,t,b\n1,,2\n"); }),
              QStringLiteral("Could not load the file \"f.csv\" because the cell \"\" in line 2, column 2 is not a "
                             "number."));
}

TEST(ImportTable, ColumnsInAnyOrderReadOnceOrTwiceGiveTheirOwnCells)
{
    struct Case {
        const char* name;
        int timeColumn;
        std::vector<int> columns;
        std::vector<double> expected; // time, then each channel, of the row "1.5,20,30,text,40"
    };
    const Case cases[] = {
        {"in order, an unread text column", 0, {1, 2}, {1.5, 20, 30}},
        {"out of order", 0, {4, 1}, {1.5, 40, 20}},
        {"one column for two channels", 0, {2, 2}, {1.5, 30, 30}},
        {"the time read as a channel too", 0, {0, 4}, {1.5, 1.5, 40}},
        {"the time not first", 2, {1, 4}, {30, 20, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoChannels t(1);
        t.layout.timeColumn = c.timeColumn;
        t.layout.valueColumns = c.columns;
        t.layout.maxFields = 5;
        ASSERT_EQ(t.read("t,a,b,c,d\n1.5,20,30,text,40\n"), 1);
        EXPECT_EQ(t.table.time()[0], c.expected[0]);
        EXPECT_EQ(t.table.values(0)[0], c.expected[1]);
        EXPECT_EQ(t.table.values(1)[0], c.expected[2]);
    }
    // Without a field limit a row may hold more fields than the layout reads.
    TwoChannels wide(1);
    wide.layout.maxFields = 0;
    ASSERT_EQ(wide.read("t,a,b\n1,2,3,4,5,6,7\n"), 1);
    EXPECT_EQ(wide.table.values(1)[0], 3.0);
}

TEST(ImportTable, RowLinesAreTheRowsCountedOnAnyNumberOfThreads)
{
    // 300,000 lines (enough for several threads): a blank first field on every 997th line from line
    // 200,000 on, and a leading blank before some rows' first field. The expected lines are picked by
    // hand from the text as it is written.
    std::string text = "head\n";
    std::vector<int> stopped;
    std::vector<int> skipped;
    bool ended = false;
    for (int line = 1; line < 300000; ++line) {
        const bool blank = line >= 200000 && line % 997 == 0;
        if (blank) {
            text += line % 2 ? ",1\n" : " \t,1\n";
            ended = true;
        } else {
            text += (line % 5 == 0 ? " " : "") + std::to_string(line) + ",1\n";
            skipped.push_back(line);
            if (!ended)
                stopped.push_back(line);
        }
    }
    const DelimitedTextReader reader{QByteArray(text.data(), int(text.size()))};
    ImportTable::RowLayout stop;
    stop.firstLine = 1;
    ImportTable::RowLayout skip = stop;
    skip.stopAtEmptyFirstField = false;
    EXPECT_EQ(ImportTable::rowLines(reader, stop), stopped);
    EXPECT_EQ(ImportTable::rowLines(reader, skip), skipped);
    EXPECT_EQ(ImportTable::countRows(reader, stop), int(stopped.size()));

    // The small cases of the count, found the same way.
    const std::tuple<const char*, std::vector<int>, std::vector<int>> cases[] = {
        {"t,a\n1,1\n2,2\n", {1, 2}, {1, 2}},
        {"t,a\n1,1\n\n2,2\n,3\n 4,4", {1}, {1, 3, 5}},
        {"t,a\n\r\n1,1\r\n", {}, {2}},
        {"t,a\n", {}, {}},
        {"", {}, {}},
    };
    for (const auto& [small, byStop, bySkip] : cases) {
        SCOPED_TRACE(small);
        const DelimitedTextReader r{QByteArray(small)};
        EXPECT_EQ(ImportTable::rowLines(r, stop), byStop);
        EXPECT_EQ(ImportTable::rowLines(r, skip), bySkip);
    }
}

TEST(ImportTable, RowsFoundBeforeAreReadAndThoseBeyondTheRoomRefused)
{
    TwoChannels t(2);
    const DelimitedTextReader reader{QByteArray("t,a,b\n1,1,1\n\n2,2,2\n3,3,3\n")};
    t.layout.stopAtEmptyFirstField = false;
    const std::vector<int> lines = ImportTable::rowLines(reader, t.layout);
    ASSERT_EQ(lines, (std::vector<int>{1, 3, 4}));
    // Without the refusal the rows beyond the room are left unread.
    EXPECT_EQ(t.table.readRows(reader, t.layout, lines, "f.csv"), 2);
    EXPECT_EQ(t.table.time()[1], 2.0);
    t.layout.refuseRowsBeyondRoom = true;
    EXPECT_EQ(failureOf([&] { t.table.readRows(reader, t.layout, lines, "f.csv"); }),
              QStringLiteral("Could not load the file \"f.csv\" because line 5 is a data row beyond the 2 rows counted "
                             "in the file."));
}

TEST(ImportTable, RandomDecimalsOfEveryLengthReadToTheDoubleFromCharsGives)
{
    // 100,000 rows of two random decimals each: 1 to 21 digits, a point anywhere or none, some
    // negative, some with a trailing point. Each must read to the very double std::from_chars gives.
    std::uint64_t state = 0x2545f4914f6cdd1dull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const int rows = 100000;
    std::vector<std::string> cells;
    std::string text = "t,a,b\n";
    for (int r = 0; r < rows; ++r) {
        text += std::to_string(r);
        for (int c = 0; c < 2; ++c) {
            const int digits = 1 + int(next() % 21);
            std::string cell = next() % 4 == 0 ? "-" : "";
            const int point = int(next() % (digits + 2));
            for (int d = 0; d < digits; ++d) {
                if (d == point && d > 0)
                    cell += '.';
                cell += char('0' + next() % 10);
            }
            if (point == digits)
                cell += '.';
            text += ',' + cell;
            cells.push_back(cell);
        }
        text += '\n';
    }
    TwoChannels t(rows);
    ASSERT_EQ(t.read(text.c_str()), rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 2; ++c) {
            const std::string& cell = cells[size_t(2 * r + c)];
            double expected = 0;
            std::from_chars(cell.data(), cell.data() + cell.size(), expected);
            const double value = t.table.values(c)[r];
            ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << cell << " " << value << " " << expected;
        }
    }
}

TEST(ImportTable, BytesNextToTheDigitsInALongCellAreNoDigits)
{
    // A byte just outside '0'..'9' (the ones below and above, the same low half with another high
    // half, bytes whose low half plus six overflows) inside a cell that is read eight bytes at a time,
    // at each place of the word: the cell is no number, named as written. The digit runs of 1 to 19
    // around it are numbers when the byte is left out.
    const char bytes[] = {'/', ':', '\x00', '\x10', '\x13', '\x20', 'p', 'y', '\xb0', '\xb9', '\xf3', '\xfa', '\xff', '@'};
    for (const char b : bytes) {
        for (int at = 1; at <= 12; ++at) {
            std::string cell(size_t(at), '7');
            cell += b;
            cell += "123456";
            SCOPED_TRACE(testing::Message() << "byte " << int(static_cast<unsigned char>(b)) << " after " << at);
            TwoChannels t(1);
            const std::string text = "t,a,b\n1," + cell + ",2\n";
            const QString failure = failureOf([&] {
                t.table.readRows(DelimitedTextReader(QByteArray(text.data(), int(text.size()))), t.layout, "f.csv");
            });
            EXPECT_TRUE(failure.endsWith(QStringLiteral("in line 2, column 2 is not a number."))) << failure.toStdString();
        }
    }
    // Without the byte, every run length reads to the double strtod gives, at the middle and the end of
    // the line.
    for (int digits = 1; digits <= 19; ++digits) {
        std::string cell;
        for (int d = 0; d < digits; ++d)
            cell += char('1' + (d * 7) % 9);
        for (int point = 0; point <= digits; ++point) {
            const std::string number = point == 0 ? cell : cell.substr(0, size_t(point)) + "." + cell.substr(size_t(point));
            SCOPED_TRACE(number);
            TwoChannels t(1);
            ASSERT_EQ(t.read(("t,a,b\n1," + number + "," + number + "\n").c_str()), 1);
            const double expected = std::strtod(number.c_str(), nullptr);
            EXPECT_EQ(t.table.values(0)[0], expected);
            EXPECT_EQ(t.table.values(1)[0], expected);
        }
    }
}

TEST(ImportTable, TheLastCellOfALineEndsAtTheLineWhateverFollows)
{
    // The cells at the end of a line, with each kind of line end: the value is the cell's own, never
    // longer by bytes after the line; a text whose bytes go on beyond its end (a view of a larger
    // buffer) ends its last line there.
    struct Case {
        const char* name;
        std::string buffer; // the text, then bytes beyond it
        int textSize;
        double a;
        double b;
    };
    const std::string plain = "t,a,b\n1,2.5,3";
    const Case cases[] = {
        {"line feed", "t,a,b\n1,2.5,3\n", -1, 2.5, 3},
        {"carriage return and line feed", "t,a,b\r\n1,2.5,3.75\r\n", -1, 2.5, 3.75},
        {"carriage returns alone", "t,a,b\r1,-2.5,3.\r", -1, -2.5, 3},
        {"no break after the last line", plain, -1, 2.5, 3},
        {"digits beyond the text", plain + "999", int(plain.size()), 2.5, 3},
        {"a point and digits beyond the text", "t,a,b\n1,2.5,3.25" + std::string("6789"), int(plain.size()) + 3,
         2.5, 3.25},
        {"a point ending the text before digits", "t,a,b\n1,2.5,4." + std::string("5"), int(plain.size()) + 1, 2.5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int size = c.textSize < 0 ? int(c.buffer.size()) : c.textSize;
        const QByteArray text = QByteArray::fromRawData(c.buffer.data(), size);
        TwoChannels t(1);
        ASSERT_EQ(t.table.readRows(DelimitedTextReader(text), t.layout, "f.csv"), 1);
        EXPECT_EQ(t.table.time()[0], 1.0);
        EXPECT_EQ(t.table.values(0)[0], c.a);
        EXPECT_EQ(t.table.values(1)[0], c.b);
    }
}

// A quoted text cell between the channels holds the separator; read as one field, the channels after it
// keep their columns (a split at its comma would give b the cell's second half, and every row one
// field too many).
TEST(ImportTable, AQuotedCellHoldingTheSeparatorIsOneField)
{
    TwoChannels t(2);
    t.layout.valueColumns = {1, 3};
    t.layout.maxFields = 4;
    EXPECT_EQ(t.read("t,a,note,b\n0.5,1,\"spot, one\",2\n1.5,3,\"x\",4\n"), 2);
    EXPECT_DOUBLE_EQ(t.table.values(0)[0], 1);
    EXPECT_DOUBLE_EQ(t.table.values(1)[0], 2);
    EXPECT_DOUBLE_EQ(t.table.values(1)[1], 4);
}

// A quoted cell whose quote does not close on its line would take the next line into it: no cell of a
// row of numbers holds a line break, and the row is refused by its line.
TEST(ImportTable, ARowWhoseQuoteRunsOnToTheNextLineIsRefused)
{
    TwoChannels t(3);
    EXPECT_EQ(failureOf([&] { t.read("t,a,b\n0,1,2\n1,\"3\n4\",5\n2,6,7\n"); }),
              QStringLiteral("Could not load the file \"f.csv\" because a quoted field in line 3 does not close on "
                             "that line, and no cell of a data row holds a line break."));
}

// A line that a reader ends its rows at is stray when it begins like a row (its cells quoted as one
// field) or rows follow it; blank lines and a footer after the rows are no stray lines.
TEST(ImportTable, AStrayLineAmongTheRowsIsFoundAndNamed)
{
    const DelimitedTextReader r(QByteArray("h\n0,1\n\"1,2\"\n2,3\n\nFooter\n\"x, 4\"\n5,6\n\n"));
    const auto isRow = [](std::string_view line) { return !line.empty() && line[0] >= '0' && line[0] <= '9'; };
    EXPECT_EQ(ImportTable::strayLine(r, 2, r.lineCount(), isRow), 2);   // begins like a row
    EXPECT_EQ(ImportTable::strayLine(r, 4, 7, isRow), -1);              // blank, a footer and text to the limit
    EXPECT_EQ(ImportTable::strayLine(r, 4, r.lineCount(), isRow), 4);   // a row after it
    EXPECT_EQ(ImportTable::strayLine(r, 8, r.lineCount(), isRow), -1);  // the end
    EXPECT_EQ(ImportTable::strayLineFailure(r, 2, QStringLiteral("f.csv")).message(),
              QStringLiteral("Could not load the file \"f.csv\" because line 3 stands among its data rows but is no "
                             "data row: \"\"1,2\"\"."));
}


// The line a reader names when it misses a key: the first whose key (up to a colon, an equals sign, a
// comma or a semicolon, quotes and case aside) is at most two letters from it, or whose first field
// begins with it (a line quoted whole).
TEST(ImportTable, TheNearestKeyNamesTheLineThatLostIt)
{
    const DelimitedTextReader reader(QByteArray("Run,17\nDscription,Zircon\n\"Description,Zircon\"\nSample:Nme=x;\n"));
    EXPECT_EQ(ImportTable::nearKeyLine(reader, 0, 99, QStringLiteral("Description")), 1);
    EXPECT_EQ(ImportTable::nearKeyLine(reader, 2, 99, QStringLiteral("Description")), 2);
    EXPECT_EQ(ImportTable::nearKeyLine(reader, 0, 99, QStringLiteral("sample")), 3);
    EXPECT_EQ(ImportTable::nearKeyLine(reader, 0, 99, QStringLiteral("Acquired")), -1);
    EXPECT_EQ(ImportTable::nearKeyNote(reader, 0, 99, QStringLiteral("Description"), QStringLiteral("Description,…")),
              QStringLiteral(" (line 2, \"Dscription,Zircon\", holds no \"Description,…\" that can be read)"));
    EXPECT_TRUE(ImportTable::nearKeyNote(reader, 0, 99, QStringLiteral("Acquired"), QStringLiteral("x")).isEmpty());
}

// One rule for the times of every road into the input channels: finite, within the years 1 to 9999,
// never earlier than the time before (equal times are no step back).
TEST(ImportTable, TheFirstTimeNoChannelCanHoldIsFound)
{
    using F = ImportTable::TimeFault;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> times;
        F::Kind kind;
        size_t index;
    } cases[] = {
        {{1, 2, 2, 3}, F::None, 0},
        {{3, 1, 2, 4, 5}, F::Backwards, 1},
        {{0, 1, 0.5}, F::Backwards, 2},
        {{0, nan, 2}, F::NotFinite, 1},
        {{0, std::numeric_limits<double>::infinity()}, F::NotFinite, 1},
        {{3e202}, F::OutOfRange, 0},
        // 0001-01-01T00:00:00 UTC is -62135596800 s; one second before it is no date.
        {{-62135596800.0, -62135596801.0}, F::OutOfRange, 1},
        {{}, F::None, 0},
    };
    for (const auto& c : cases) {
        const F f = ImportTable::firstTimeFault(c.times.data(), c.times.size());
        EXPECT_EQ(f.kind, c.kind);
        if (c.kind != F::None) {
            EXPECT_EQ(f.index, c.index);
        }
    }
}
