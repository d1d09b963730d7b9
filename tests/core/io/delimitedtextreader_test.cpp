#include "io/delimitedtextreader.h"

#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

std::vector<std::string> linesOf(const DelimitedTextReader& r)
{
    std::vector<std::string> lines;
    for (int i = 0; i < r.lineCount(); ++i)
        lines.emplace_back(r.line(i));
    return lines;
}

struct LineCase {
    const char* name;
    QByteArray text;
    std::vector<std::string> lines;
    std::vector<bool> breaks;
};

} // namespace

TEST(DelimitedTextReader, SplitsLinesAtEveryKindOfLineEnd)
{
    const std::vector<LineCase> cases{
        {"line feeds", "a,1\nb,2\n", {"a,1", "b,2", ""}, {true, true, false}},
        {"carriage return and line feed", "a,1\r\nb,2\r\n", {"a,1", "b,2", ""}, {true, true, false}},
        {"carriage returns only", "a,1\rb,2\rc", {"a,1", "b,2", "c"}, {true, true, false}},
        {"no final line end", "a\nb", {"a", "b"}, {true, false}},
        {"one carriage return kept out of the line", "a\r\r\nb", {"a\r", "b"}, {true, false}},
        {"empty lines kept", "a\n\n\nb", {"a", "", "", "b"}, {true, true, true, false}},
        {"empty text", "", {""}, {false}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const DelimitedTextReader r(c.text);
        EXPECT_EQ(linesOf(r), c.lines);
        ASSERT_EQ(size_t(r.lineCount()), c.breaks.size());
        for (int i = 0; i < r.lineCount(); ++i)
            EXPECT_EQ(r.hasLineBreak(i), c.breaks[size_t(i)]) << "line " << i;
    }
}

TEST(DelimitedTextReader, LineOutsideTheTextReadsEmpty)
{
    const DelimitedTextReader r(QByteArray("only line\n"));
    EXPECT_TRUE(r.line(-1).empty());
    EXPECT_TRUE(r.line(2).empty());
    EXPECT_TRUE(r.line(1000).empty());
    EXPECT_EQ(r.lineAt(0), 0);
    EXPECT_EQ(r.lineAt(10), 1);
}

TEST(DelimitedTextReader, RawLineKeepsTheCarriageReturn)
{
    const DelimitedTextReader r(QByteArray("a\r\nb"));
    EXPECT_EQ(r.rawLine(0), "a\r");
    EXPECT_EQ(r.line(0), "a");
    EXPECT_EQ(r.rawLine(1), "b");
}

TEST(DelimitedTextReader, FindsTheFirstLineHoldingATextWithinARange)
{
    const DelimitedTextReader r(QByteArray("Time,x\nhead\nTime,Li7\nTime,U238\n"));
    EXPECT_EQ(r.findLine("Time,"), 0);
    EXPECT_EQ(r.findLine("Time,", 1), 2);
    EXPECT_EQ(r.findLine("Time,", 1, 1), -1);
    EXPECT_EQ(r.findLine("U238", 0, 99), 3);
    EXPECT_EQ(r.findLine("absent"), -1);
}

TEST(DelimitedTextReader, SplitsFieldsKeepingEmptyOnesWithoutGrowingAgain)
{
    std::vector<std::string_view> fields;
    DelimitedTextReader::splitFields("Time [Sec],Li7,,Na23,", ',', fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"Time [Sec]", "Li7", "", "Na23", ""}));

    DelimitedTextReader::splitFields("", ',', fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{""}));

    DelimitedTextReader::splitFields("1,2,3,4,5,6", ',', fields);
    const auto* storage = fields.data();
    for (int i = 0; i < 100; ++i)
        DelimitedTextReader::splitFields("7,8,9,10,11,12", ',', fields);
    EXPECT_EQ(fields.data(), storage);
    EXPECT_EQ(fields.back(), "12");
}

// Quoted fields as RFC 4180 writes them (the expected fields are the texts a spreadsheet shows for
// these cells), in bytes and in decoded text alike.
TEST(DelimitedTextReader, QuotedFieldsHoldTheSeparatorAndDoubledQuotes)
{
    struct Case
    {
        const char* line;
        char separator;
        std::vector<std::string_view> fields;
    };
    const Case cases[] = {
        {R"(1,"Zircon, grain 3",1200)", ',', {"1", "Zircon, grain 3", "1200"}},
        {R"("a ""b"" c",2)", ',', {"a \"b\" c", "2"}},
        {R"("",x,"")", ',', {"", "x", ""}},
        {R"(x, "y,z" ,w)", ',', {"x", "y,z", "w"}},
        {R"("12" wafer,3)", ',', {"12 wafer", "3"}},
        {R"(12" wafer,3)", ',', {"12\" wafer", "3"}}, // a quote inside an unquoted field is a character
        {R"(Time;"1,5";"a;b")", ';', {"Time", "1,5", "a;b"}},
        {"Time\t\"Li7\tNa23\"\t3", '\t', {"Time", "Li7\tNa23", "3"}},
        {R"(1,"open, never closed)", ',', {"1", "open, never closed"}},
        {"\"multi\nline\",2", ',', {"multi\nline", "2"}},
    };
    std::vector<std::string_view> fields;
    std::string unquoted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DelimitedTextReader::splitFields(c.line, c.separator, fields, unquoted);
        EXPECT_EQ(fields, c.fields);
        DelimitedTextReader::splitFields(c.line, c.separator, fields);
        EXPECT_EQ(fields, c.fields);
        QStringList expected;
        for (std::string_view f : c.fields)
            expected << QString::fromUtf8(f.data(), int(f.size()));
        EXPECT_EQ(DelimitedTextReader::splitText(QString::fromUtf8(c.line), QLatin1Char(c.separator)), expected);
    }
    EXPECT_EQ(DelimitedTextReader::headerFields(QStringLiteral("Time,\"Pb, total\",")),
              (QStringList{"Time", "Pb, total"}));
}

// A quoted field may hold line breaks: its record runs over several lines of the text.
TEST(DelimitedTextReader, RecordsRunOverTheLineBreaksOfQuotedFields)
{
    const QByteArray text = "a,b\r\n1,\"two\r\nlines\",3\r\n4,\"x\",\"y\n\nz\"\n5,\"never closed\n6,7\n";
    const DelimitedTextReader r(text);
    EXPECT_EQ(r.recordEnd(0, ','), 0);
    EXPECT_EQ(r.recordEnd(1, ','), 2);
    EXPECT_EQ(r.record(1, 2), "1,\"two\r\nlines\",3");
    EXPECT_EQ(r.recordEnd(3, ','), 5);
    EXPECT_EQ(r.recordEnd(6, ','), 6); // the quote closes nowhere: the line stands alone
    EXPECT_EQ(r.recordEnd(7, ','), 7);
    std::vector<std::string_view> fields;
    DelimitedTextReader::splitFields(r.record(3, 5), ',', fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"4", "x", "y\n\nz"}));
    EXPECT_EQ(DelimitedTextReader::recordEnd(QString::fromUtf8(text), 5, QLatin1Char(',')), 22);
    EXPECT_TRUE(DelimitedTextReader::endsInsideQuotes("1,\"a", ','));
    EXPECT_FALSE(DelimitedTextReader::endsInsideQuotes("1,a\"", ','));
    EXPECT_FALSE(DelimitedTextReader::endsInsideQuotes("1,\"a\"\"\"", ','));
}

// What a spreadsheet saves with quotes reads as the text without them, where the fields need none:
// readers that look at a line's shape (a number first, a key at its start) then see the plain line. A
// field that holds the separator, a line break or a leading quote keeps its quotes; every line keeps its
// index and its line end.
TEST(DelimitedTextReader, QuotedFieldsAreWrittenWithTheQuotesTheyNeedOnly)
{
    struct Case {
        const char* name;
        QByteArray text;
        QByteArray plain; // empty: the text is left as it is
        char separator = ',';
    };
    const Case cases[] = {
        {"a row quoted field by field", "Time,Li7\r\n\"0.125\",\"100\"\r\n", "Time,Li7\r\n0.125,100\r\n"},
        {"one field of a row", "1,\"2\",3\n", "1,2,3\n"},
        {"blanks inside the quotes", "\"Sample Date/Time:\",\"Friday\",\" March 05\"\n",
         "Sample Date/Time:,Friday, March 05\n"},
        {"a doubled quote inside", "\"say \"\"hi\"\"\",2\n", "say \"hi\",2\n"},
        {"a field holding the separator", "\"Mg25, high\",\"Na23\"\n", "\"Mg25, high\",Na23\n"},
        {"a field that begins with a quote", "\"\"\"x\"\"\",\"1\"\n", "\"\"\"x\"\"\",1\n"},
        {"a field holding a line break", "\"Ti\r\n48 -> 48\",\"Ti48 -> 64\"\r\n1,2\r\n",
         "\"Ti\r\n48 -> 48\",Ti48 -> 64\r\n1,2\r\n"},
        // Written anew it would read as the name ab: left for the stray-quote checks to find.
        {"text after the closing quote", "\"a\"b,c\n\"1\",2\n", "\"a\"b,c\n1,2\n"},
        {"a quote inside a field", "7\"Li,\"23Na\"\n", ""},
        {"the last line without a line break", "\"1\",\"2\"", "1,2"},
        {"lines split at carriage returns, each after the first begins with a line feed",
         "\"a\",\"b\"\r\n\"1\",\"2\"\r\n", "a,b\r\n1,2\r\n"},
        {"semicolons", "\"1\";\"0,5\"\n", "1;0,5\n", ';'},
        {"no quote", "1,2\n3,4\n", ""},
        {"already plain where quoted", "\"a,b\",1\n", ""},
        {"a quote that closes nowhere", "1,\"open\n2,3\n", ""},
        {"the lines after a quote that closes nowhere", "1,\"open\n\"a,\"b\n", ""},
        {"the lines before a quote that closes nowhere", "\"1\",2\n3,\"open\n", "1,2\n3,\"open\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool crOnly = QByteArray(c.name).contains("carriage returns");
        const auto breaks =
            crOnly ? DelimitedTextReader::LineBreak::CarriageReturn : DelimitedTextReader::LineBreak::Auto;
        DelimitedTextReader r(c.text, breaks);
        const int lines = r.lineCount();
        const bool changed = r.unquoteFields(c.separator);
        EXPECT_EQ(changed, !c.plain.isEmpty());
        EXPECT_EQ(r.text(), c.plain.isEmpty() ? c.text : c.plain);
        EXPECT_EQ(r.lineCount(), lines);
        // A line alone, as a format test reads it, the same way.
        const QByteArray firstLine = c.text.left(c.text.indexOf('\n') + 1);
        if (!crOnly && !QByteArray(c.name).contains("line break")) {
            EXPECT_EQ(DelimitedTextReader::plainLine(firstLine, c.separator),
                      c.plain.isEmpty() ? firstLine : c.plain.left(c.plain.indexOf('\n') + 1));
        }
    }
}

// A line read by its fields holds a stray quote when a quote does not enclose a whole field as RFC
// 4180 writes one: the reader would otherwise make one name of several or keep the quote in a name.
TEST(DelimitedTextReader, TellsQuotesThatEncloseNoFieldFromThoseThatDo)
{
    const struct {
        const char* record;
        bool stray;
    } cases[] = {
        {"Time,7Li,23Na", false},
        {"Time,\"7Li, high\",23Na", false},
        {"Time, \"7Li\" ,23Na", false},
        {"\"say \"\"hi\"\"\",2", false},
        {"\"Ti\n48\",Ti49", false},
        {"a,\"\"", false},
        {"Time,\"7Li,23Na,43Ca", true},     // closes nowhere
        {"Time,1\"6O1H,23Na", true},        // inside a field that does not begin with one
        {"Time,7Li\"", true},
        {"dwell time=\"0.2\";x=1,2", true},
        {"\"7Li\"x,23Na", true},           // text after the closing quote
        {"\"7Li\"\r", false},             // a carriage return at the end is no text
    };
    for (const auto& c : cases)
        EXPECT_EQ(DelimitedTextReader::hasStrayQuote(c.record, ','), c.stray) << c.record;
}

// A byte-order mark is no part of the first line: the quoted field after it is read as one.
TEST(DelimitedTextReader, AByteOrderMarkIsTakenOffTheTextAndTheLinesStay)
{
    DelimitedTextReader crlf("\xEF\xBB\xBF\"Sample 12:1\"\r\nTime,Li7\r\n");
    EXPECT_TRUE(crlf.dropByteOrderMark());
    EXPECT_EQ(crlf.line(0), "\"Sample 12:1\"");
    EXPECT_EQ(crlf.lineCount(), 3);
    EXPECT_FALSE(crlf.dropByteOrderMark());
    DelimitedTextReader cr("\xEF\xBB\xBF" "a\rb\r", DelimitedTextReader::LineBreak::CarriageReturn);
    EXPECT_TRUE(cr.dropByteOrderMark());
    EXPECT_EQ(cr.line(1), "b");
    DelimitedTextReader inside("a\xEF\xBB\xBF\n");
    EXPECT_FALSE(inside.dropByteOrderMark());
    EXPECT_EQ(inside.text(), QByteArray("a\xEF\xBB\xBF\n"));
}

// The rewrite reads each line (or record) alone: what it writes for one line never changes how another
// reads, so a second rewrite finds nothing left to change. The texts written out are shapes that once
// made a second rewrite differ: a quote that closes nowhere above a line the rewrite writes with
// quotes anew (a field that holds the separator, or begins with a quote). The generated ones are every
// text of up to seven characters of the four that matter.
TEST(DelimitedTextReader, ASecondRewriteOfQuotedFieldsChangesNothing)
{
    const auto rewritten = [](const QByteArray& text) {
        DelimitedTextReader r(text, DelimitedTextReader::LineBreak::LineFeed);
        r.unquoteFields(',');
        return r.text();
    };
    std::vector<QByteArray> texts = {
        // A header whose quote closes nowhere over a row that the rewrite writes as 0.1,"a,bx", whose
        // quote would close it.
        "Time,\"7Li,23Na\n\"0.1\",\"a,b\"x\n",
        "\"\n\"a,\"a\n",
        "\"\n\"\"\"\"a\n",
    };
    const char alphabet[] = {'a', ',', '"', '\n'};
    for (int length = 1; length <= 7; ++length) {
        std::vector<int> digits(size_t(length), 0);
        for (;;) {
            QByteArray text;
            for (int d : digits)
                text += alphabet[d];
            texts.push_back(text);
            int k = 0;
            while (k < length && ++digits[size_t(k)] == int(sizeof alphabet)) {
                digits[size_t(k)] = 0;
                ++k;
            }
            if (k == length)
                break;
        }
    }
    int failures = 0;
    for (const QByteArray& text : texts) {
        const QByteArray once = rewritten(text);
        const QByteArray twice = rewritten(once);
        if (once != twice && ++failures <= 5)
            ADD_FAILURE() << "text " << text.toStdString() << "\nonce  " << once.toStdString() << "\ntwice "
                          << twice.toStdString();
        // A line without a quote is never touched, wherever the lines with quotes stand.
        const QList<QByteArray> before = text.split('\n');
        const QList<QByteArray> after = once.split('\n');
        ASSERT_EQ(before.size(), after.size()) << text.toStdString();
        for (int i = 0; i < before.size(); ++i) {
            if (!before.at(i).contains('"')) {
                EXPECT_EQ(after.at(i), before.at(i)) << text.toStdString();
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Lines like a"b,"c open a quote that every later such line leaves open: no record closes. Walking the
// records stays linear (each line its own record); looking for the close to the end from every line
// would take some 10^9 steps here.
TEST(DelimitedTextReader, QuotesThatCloseNowhereKeepAWalkOverTheRecordsLinear)
{
    QByteArray text;
    for (int i = 0; i < 50000; ++i)
        text += "a\"b,\"c\n";
    const DelimitedTextReader r(text);
    QElapsedTimer clock;
    clock.start();
    int records = 0;
    for (int i = 0; i < r.lineCount(); i = r.recordEnd(i, ',') + 1)
        ++records;
    EXPECT_EQ(records, r.lineCount());
    const QString decoded = QString::fromUtf8(text);
    int noCloseFrom = INT_MAX;
    int pasted = 0;
    for (int start = 0; start < decoded.size(); start = DelimitedTextReader::recordEnd(decoded, start, QLatin1Char(','), &noCloseFrom) + 1)
        ++pasted;
    EXPECT_EQ(pasted, 50000);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST(DelimitedTextReader, ReadsNumbersAsQStringDoes)
{
    // QString::toDouble is the reference: what it takes (and the value it gives) the reader takes too.
    const char* cells[] = {"1.5",  " 2 ",  "+3",    "-4e2", "0.00",  "1E-3", "12.50\r", "\t7", "",    " ",
                           "abc",  "1.5x", "+-1",   "--1",  "1,5",   "0x10", "1.2.3",   "- 1", ".5",  "5.",
                           "1e400", "nan", "inf",   "-inf", "+1e+2", "1e",   "e5",      "٣"};
    for (const char* cell : cells) {
        SCOPED_TRACE(cell);
        bool qtOk = false;
        const double expected = QString::fromUtf8(cell).toDouble(&qtOk);
        double value = -99;
        const bool ok = DelimitedTextReader::toDouble(cell, value);
        EXPECT_EQ(ok, qtOk);
        if (qtOk) {
            if (std::isnan(expected))
                EXPECT_TRUE(std::isnan(value));
            else
                EXPECT_EQ(value, expected);
        } else {
            EXPECT_EQ(value, 0.0);
        }
    }
}

TEST(DelimitedTextReader, DecodesTheAsianCharacterSetsOfTheInstrumentSoftware)
{
    // The Shift_JIS bytes of "測定日時" as the instrument writes them.
    const QByteArray shiftJis = QByteArray::fromHex("91AA92E893FA8E9E");
    EXPECT_EQ(DelimitedTextReader::decode(shiftJis, DelimitedTextReader::Encoding::ShiftJis),
              QString::fromUtf8("測定日時"));
    EXPECT_EQ(DelimitedTextReader::encode(QString::fromUtf8("測定日時"), DelimitedTextReader::Encoding::ShiftJis),
              shiftJis);
    // GB18030 of "采集日期" (Python: "采集日期".encode("gb18030").hex()).
    const QByteArray gb = QByteArray::fromHex("b2c9bcafc8d5c6da");
    EXPECT_EQ(DelimitedTextReader::decode(gb, DelimitedTextReader::Encoding::Gb18030), QString::fromUtf8("采集日期"));
}

TEST(DelimitedTextReader, ReadsAFileWithOneReadAndReportsAMissingOne)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x,y\r\n1,2\r\n");
    f.close();

    DelimitedTextReader r;
    QString error;
    ASSERT_TRUE(r.readFile(path, &error));
    EXPECT_EQ(linesOf(r), (std::vector<std::string>{"x,y", "1,2", ""}));

    EXPECT_FALSE(r.readFile(dir.filePath(QStringLiteral("missing.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(r.lineCount(), 0);
    EXPECT_TRUE(r.text().isEmpty());
}

TEST(DelimitedTextReader, FilesLargerThanItHoldsAreRefusedWithoutReading)
{
    // Sparse files of 2.5 GB and 4.5 GB: their sizes once turned negative or wrapped when the buffer was
    // sized, and the whole file was read into it.
    QTemporaryDir dir;
    for (const qint64 size : {2500ll << 20, 4600ll << 20}) {
        SCOPED_TRACE(size);
        const QString path = dir.filePath(QStringLiteral("big.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("t,a\n1,2\n");
        ASSERT_TRUE(f.resize(size));
        f.close();
        for (const auto storage : {DelimitedTextReader::Storage::Read, DelimitedTextReader::Storage::MayMap}) {
            DelimitedTextReader r;
            QString error;
            EXPECT_FALSE(r.readFile(path, &error, DelimitedTextReader::LineBreak::Auto, storage));
            EXPECT_EQ(error, QStringLiteral("the file holds %1 bytes or more, more than the %2 bytes that can be read "
                                            "at once")
                                 .arg(size)
                                 .arg(DelimitedTextReader::maxFileSize()));
            EXPECT_EQ(r.lineCount(), 0);
            EXPECT_FALSE(r.isMapped());
        }
    }
}

TEST(DelimitedTextReader, HeaderFieldsDropOneEmptyLastField)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"Time,Li7,Na23", {"Time", "Li7", "Na23"}},
        {"Time,Li7,Na23,", {"Time", "Li7", "Na23"}},
        {"Time,Li7,Na23, ", {"Time", "Li7", "Na23"}},
        {"Time,Li7,,", {"Time", "Li7", ""}},
        {"Time,,Na23", {"Time", "", "Na23"}},
        {"", {""}},
        {",", {""}},
    };
    for (const auto& [line, fields] : cases)
        EXPECT_EQ(DelimitedTextReader::headerFields(QString::fromUtf8(line)), fields) << line;
}

// A header whose quoted names hold commas, doubled quotes or line breaks is one record: its names as
// written, each line break one line feed whatever the file ends its lines with, and the line the rows
// begin after.
TEST(DelimitedTextReader, AHeaderRecordRunsToTheLineWhereItsQuotedNameCloses)
{
    struct Case {
        const char* name;
        QByteArray text; // the header begins on line 1
        QStringList names;
        int last;
    };
    const Case cases[] = {
        {"plain", "x\nTime,Li7,Na23,\n1,2,3\n", {"Time", "Li7", "Na23"}, 1},
        {"every name quoted", "x\n\"Time\",\"Li7\",\"Na23\"\n1,2,3\n", {"Time", "Li7", "Na23"}, 1},
        {"a comma and a doubled quote", "x\nTime,\"Li7, \"\"wet\"\"\",Na23\n1,2,3\n", {"Time", "Li7, \"wet\"", "Na23"}, 1},
        {"a line break", "x\nTime,\"Li\n7\",Na23\n1,2,3\n", {"Time", "Li\n7", "Na23"}, 2},
        {"a line break in a file of CR LF lines", "x\r\nTime,\"Li\r\n\r\n7\",Na23\r\n1,2,3\r\n",
         {"Time", "Li\n\n7", "Na23"}, 3},
        // A quote that closes nowhere leaves the header one line, read as it stands.
        {"a quote that never closes", "x\nTime,\"Li7,Na23\n1,2,3\n", {"Time", "Li7,Na23"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DelimitedTextReader r(c.text);
        int last = -1;
        EXPECT_EQ(r.headerRecord(1, ',', &last), c.names);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(r.line(last + 1), "1,2,3");
    }
    // Blanks of a name simplified, its line breaks kept, each line on its own.
    EXPECT_EQ(DelimitedTextReader::simplifiedName(QStringLiteral("  Mg25  high ")), QStringLiteral("Mg25 high"));
    EXPECT_EQ(DelimitedTextReader::simplifiedName(QStringLiteral(" Mg \n  25 ")), QStringLiteral("Mg\n25"));
}

TEST(DelimitedTextReader, TellsTextFromBytesThatAreNone)
{
    using namespace std::string_view_literals;
    EXPECT_TRUE(DelimitedTextReader::isText("Time [Sec],Li7\tNa23\r"sv));
    EXPECT_TRUE(DelimitedTextReader::isText("\xe6\x97\xb6\xe9\x97\xb4 [s],Li7"sv)); // UTF-8
    EXPECT_TRUE(DelimitedTextReader::isText("\x8e\x9e\x8a\xd4[Sec]"sv));            // Shift_JIS
    EXPECT_FALSE(DelimitedTextReader::isText("Pb2\0" "08"sv));
    EXPECT_FALSE(DelimitedTextReader::isText("Li7\x1b[0m"sv));
}

TEST(DelimitedTextReader, PlainDecimalsReadToTheSameDoubleAsTheGeneralParser)
{
    // Cells of every length and number of decimals, up to 19 digits (the fast reading's limit) and a
    // few beyond: each must give the very double std::from_chars gives.
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(next() % 21);
        std::string cell = next() % 4 == 0 ? "-" : "";
        const int point = int(next() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                cell += '.';
            cell += char('0' + next() % 10);
        }
        double expected = 0;
        std::from_chars(cell.data(), cell.data() + cell.size(), expected);
        double value = -1;
        ASSERT_TRUE(DelimitedTextReader::toDouble(cell, value)) << cell;
        ASSERT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << cell << " " << value << " " << expected;
    }
}

TEST(DelimitedTextReader, ALargeFileReadsWhole)
{
    // 40 MB, read in chunks on several threads: every byte where it was written, whatever size the
    // chunks have (the size is no multiple of anything).
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.csv"));
    QByteArray written;
    written.reserve(41 << 20);
    for (int i = 0; written.size() < (40 << 20) + 12345; ++i)
        written += QByteArray::number(i) + ',' + QByteArray::number(i * 7 % 1000003) + '\n';
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(written), written.size());
    f.close();

    DelimitedTextReader r;
    QString error;
    ASSERT_TRUE(r.readFile(path, &error)) << error.toStdString();
    EXPECT_TRUE(r.text() == written);
    EXPECT_EQ(r.lineCount(), written.count('\n') + 1);
}

TEST(DelimitedTextReader, ALargeTextSplitsIntoTheSameLinesOnEveryThread)
{
    // 34 MB of lines from 0 to 199 bytes long (large enough to be split on several threads, the breaks
    // falling on every kind of chunk boundary), with line feeds and with carriage returns only. The
    // lines are compared with those a plain search for the breaks finds.
    std::string text;
    text.reserve(size_t(35) << 20);
    std::uint64_t state = 0x853c49e6748fea9bull;
    while (text.size() < (size_t(34) << 20)) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        text.append(size_t(state % 200), char('a' + state % 26));
        text += '\n';
    }
    text += "last";
    for (const char breakChar : {'\n', '\r'}) {
        SCOPED_TRACE(int(breakChar));
        std::string t = text;
        if (breakChar == '\r')
            std::replace(t.begin(), t.end(), '\n', '\r');
        const DelimitedTextReader reader{QByteArray(t.data(), int(t.size()))};
        size_t start = 0;
        int i = 0;
        for (;; ++i) {
            const size_t hit = t.find(breakChar, start);
            const std::string_view expected(t.data() + start, (hit == std::string::npos ? t.size() : hit) - start);
            ASSERT_EQ(reader.rawLine(i), expected) << "line " << i;
            if (hit == std::string::npos)
                break;
            start = hit + 1;
        }
        EXPECT_EQ(reader.lineCount(), i + 1);
        EXPECT_EQ(reader.line(i), "last");
    }
}

TEST(DelimitedTextReader, AFileReadsIntoTheLinesOfItsText)
{
    // Files of every kind of line end, small and larger than the chunks they are read in (lines
    // falling across the chunks), read with each choice of line break: the lines are those a plain
    // search for the break character finds in the text, the break being the line feed unless the text
    // has none (Auto) or carriage returns are asked for.
    std::string mixed;
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    while (mixed.size() < (size_t(3) << 20)) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        mixed.append(size_t(state % 300), char('0' + state % 10));
        mixed += state % 3 == 0 ? "\r\n" : "\n";
    }
    std::string returnsOnly = mixed;
    returnsOnly.erase(std::remove(returnsOnly.begin(), returnsOnly.end(), '\n'), returnsOnly.end());
    std::replace(returnsOnly.begin(), returnsOnly.end(), '0', '\r');
    struct Case {
        const char* name;
        std::string text;
        DelimitedTextReader::LineBreak breaks;
        char expectedBreak;
    };
    using LB = DelimitedTextReader::LineBreak;
    const Case cases[] = {
        {"small, line feeds", "a,1\nb,2\n", LB::Auto, '\n'},
        {"small, no final break", "a,1\r\nb,2", LB::Auto, '\n'},
        {"small, carriage returns only", "a,1\rb,2\r", LB::Auto, '\r'},
        {"small, one line", "a,1", LB::Auto, '\n'},
        {"empty", "", LB::Auto, '\n'},
        {"small, one line, line feeds asked for", "a,1", LB::LineFeed, '\n'},
        {"small, carriage returns, line feeds asked for", "a,1\rb,2\r", LB::LineFeed, '\n'},
        {"small, line feeds, carriage returns asked for", "a,1\r\nb,2\r\n", LB::CarriageReturn, '\r'},
        {"large, both kinds of line end", mixed, LB::Auto, '\n'},
        {"large, line feeds asked for", mixed, LB::LineFeed, '\n'},
        {"large, carriage returns asked for", mixed, LB::CarriageReturn, '\r'},
        {"large, carriage returns only", returnsOnly, LB::Auto, '\r'},
        {"large, no final break", mixed + "last", LB::Auto, '\n'},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.text.data(), qint64(c.text.size())), qint64(c.text.size()));
        f.close();

        DelimitedTextReader reader;
        QString error;
        ASSERT_TRUE(reader.readFile(path, &error, c.breaks)) << error.toStdString();
        EXPECT_EQ(reader.lineBreak(), c.expectedBreak);
        ASSERT_EQ(size_t(reader.text().size()), c.text.size());
        size_t start = 0;
        int i = 0;
        for (;; ++i) {
            const size_t hit = c.text.find(c.expectedBreak, start);
            const std::string_view expected(c.text.data() + start,
                                            (hit == std::string::npos ? c.text.size() : hit) - start);
            ASSERT_EQ(reader.rawLine(i), expected) << "line " << i;
            if (hit == std::string::npos)
                break;
            start = hit + 1;
        }
        EXPECT_EQ(reader.lineCount(), i + 1);
    }
}

TEST(DelimitedTextReader, APipeReadsIntoTheLinesOfAllItCarries)
{
    // A pipe has no size: its text comes in chunks until the writer closes it, and its lines (line
    // feeds, some after a carriage return, lines falling across the chunks) are all indexed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    std::string text;
    for (int i = 0; text.size() < (size_t(1) << 20); ++i)
        text += std::to_string(i) + ',' + std::to_string(i * 37 % 1009) + (i % 5 == 0 ? "\r\n" : "\n");
    text += "end";
    std::thread writer([&] {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text.data(), qint64(text.size()));
    });
    DelimitedTextReader reader;
    QString error;
    const bool read = reader.readFile(path, &error);
    writer.join();
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_EQ(size_t(reader.text().size()), text.size());
    size_t start = 0;
    int i = 0;
    for (;; ++i) {
        const size_t hit = text.find('\n', start);
        const std::string_view expected(text.data() + start, (hit == std::string::npos ? text.size() : hit) - start);
        ASSERT_EQ(reader.rawLine(i), expected) << "line " << i;
        if (hit == std::string::npos)
            break;
        start = hit + 1;
    }
    EXPECT_EQ(reader.lineCount(), i + 1);
    EXPECT_EQ(reader.line(i), "end");
}

TEST(DelimitedTextReader, AMappedFileReadsAsTheReadOne)
{
    // A file large enough to be mapped is held as the file's own pages: the text and lines are those
    // of the same file read into memory, whatever line end it has and whether or not its size fills
    // its last page (the text has no terminating zero behind it then); a small file is read as before.
    using LB = DelimitedTextReader::LineBreak;
    const qint64 threshold = DelimitedTextReader::mapFromBytes();
    struct Case {
        const char* name;
        qint64 size;
        const char* lineEnd;
        LB breaks;
        bool mapped;
    };
    const Case cases[] = {
        {"small", 4096 + 17, "\n", LB::Auto, false},
        {"at the threshold, line feeds", threshold, "\n", LB::Auto, true},
        {"page multiple, carriage returns and line feeds", threshold + (1 << 20), "\r\n", LB::Auto, true},
        {"odd size, carriage returns only", threshold + 12345, "\r", LB::Auto, true},
        {"odd size, carriage returns asked for", threshold + 777, "\r\n", LB::CarriageReturn, true},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray written;
        for (int i = 0; written.size() < c.size; ++i)
            written += QByteArray::number(i) + ',' + QByteArray::number(i * 13 % 100003) + c.lineEnd;
        written.truncate(int(c.size));
        const QString path = dir.filePath(QStringLiteral("t.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(written), written.size());
        f.close();

        DelimitedTextReader read;
        DelimitedTextReader mapped;
        QString error;
        ASSERT_TRUE(read.readFile(path, &error, c.breaks)) << error.toStdString();
        ASSERT_TRUE(mapped.readFile(path, &error, c.breaks, DelimitedTextReader::Storage::MayMap))
            << error.toStdString();
        EXPECT_FALSE(read.isMapped());
        EXPECT_EQ(mapped.isMapped(), c.mapped);
        EXPECT_FALSE(mapped.cutShort());
        EXPECT_TRUE(mapped.text() == written);
        EXPECT_EQ(mapped.lineBreak(), read.lineBreak());
        ASSERT_EQ(mapped.lineCount(), read.lineCount());
        for (int i = 0; i < read.lineCount(); ++i)
            ASSERT_EQ(mapped.rawLine(i), read.rawLine(i)) << "line " << i;
        mapped.clear();
        EXPECT_FALSE(mapped.isMapped());
        EXPECT_EQ(mapped.lineCount(), 0);
    }
}

TEST(DelimitedTextReader, AMappedFileShortenedWhileHeldReadsZerosAndSaysSo)
{
    // Another program cuts the file while its text is held: reading past the new end once ended the
    // program (a bus error); the bytes there read as zeros now and the reader knows its text is no
    // longer the file's. Another mapped file read meanwhile stays whole.
    QTemporaryDir dir;
    const qint64 size = DelimitedTextReader::mapFromBytes() * 2;
    QByteArray written(int(size), 'x');
    for (qint64 at = 99; at < size; at += 100)
        written[int(at)] = '\n';
    const QString cutPath = dir.filePath(QStringLiteral("cut.csv"));
    const QString keptPath = dir.filePath(QStringLiteral("kept.csv"));
    for (const QString& path : {cutPath, keptPath}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(written), written.size());
    }
    DelimitedTextReader cut;
    DelimitedTextReader kept;
    ASSERT_TRUE(cut.readFile(cutPath, nullptr, DelimitedTextReader::LineBreak::Auto,
                             DelimitedTextReader::Storage::MayMap));
    ASSERT_TRUE(kept.readFile(keptPath, nullptr, DelimitedTextReader::LineBreak::Auto,
                              DelimitedTextReader::Storage::MayMap));
    ASSERT_TRUE(cut.isMapped());
    ASSERT_TRUE(kept.isMapped());

    const qint64 newSize = 1 << 20;
    ASSERT_TRUE(QFile::resize(cutPath, newSize));
    const std::string_view text = cut.view();
    ASSERT_EQ(qint64(text.size()), size);
    EXPECT_EQ(text[size_t(newSize) - 1], written[int(newSize) - 1]);
    size_t nonZero = 0;
    for (size_t i = size_t(newSize); i < text.size(); ++i)
        nonZero += text[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    EXPECT_TRUE(cut.cutShort());

    EXPECT_TRUE(kept.text() == written);
    EXPECT_FALSE(kept.cutShort());
}

// UTF-16 is told by its byte-order mark, or without one by the zero byte beside each plain character;
// UTF-32's mark, UTF-8 and 8-bit text are none. Converted, it is the same text in UTF-8 after the UTF-8
// mark. The bytes are written out by hand: "A", "é" (U+00E9), a line feed.
TEST(DelimitedTextReader, Utf16IsToldByItsMarkOrItsZeroBytesAndReadAsUtf8)
{
    using U = DelimitedTextReader::Utf16;
    const struct {
        const char* name;
        QByteArray bytes;
        U order;
    } cases[] = {
        {"little-endian with its mark", QByteArray("\xFF\xFE" "A\0\xE9\0\n\0", 8), U::LittleEndian},
        {"big-endian with its mark", QByteArray("\xFE\xFF" "\0A\0\xE9\0\n", 8), U::BigEndian},
        {"little-endian without a mark", QByteArray("A\0B\0\n\0", 6), U::LittleEndian},
        {"big-endian without a mark", QByteArray("\0A\0B\0\n", 6), U::BigEndian},
        {"UTF-32 with its mark", QByteArray("\xFF\xFE\0\0A\0\0\0", 8), U::None},
        {"UTF-8", QByteArray("A\xC3\xA9\n"), U::None},
        {"UTF-8 with its mark", QByteArray("\xEF\xBB\xBF" "AB\n"), U::None},
        {"one character", QByteArray("A\0", 2), U::None},
        {"a zero byte in 8-bit text", QByteArray("AB\0C", 4), U::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DelimitedTextReader::utf16Of(std::string_view(c.bytes.constData(), size_t(c.bytes.size()))), c.order);
        bool converted = false;
        const QByteArray utf8 = DelimitedTextReader::utf8OfUtf16(c.bytes, &converted);
        EXPECT_EQ(converted, c.order != U::None);
        if (c.order == U::None) {
            EXPECT_EQ(utf8, c.bytes);
        }
    }
    EXPECT_EQ(DelimitedTextReader::utf8OfUtf16(QByteArray("\xFF\xFE" "A\0\xE9\0\n\0", 8)), QByteArray("\xEF\xBB\xBF" "A\xC3\xA9\n"));
    EXPECT_EQ(DelimitedTextReader::utf8OfUtf16(QByteArray("\0A\0B\0\n", 6)), QByteArray("\xEF\xBB\xBF" "AB\n"));
}

// A byte-order mark at the start of a later line (a file appended to another) is no part of that line;
// one inside a line stays, and the lines keep their count and breaks.
TEST(DelimitedTextReader, AByteOrderMarkAtTheStartOfALaterLineIsTakenOff)
{
    DelimitedTextReader crlf(QByteArray("a,1\r\n\xEF\xBB\xBF" "b,2\r\n\xEF\xBB\xBF"));
    EXPECT_TRUE(crlf.dropInnerByteOrderMarks());
    EXPECT_EQ(crlf.text(), QByteArray("a,1\r\nb,2\r\n"));
    EXPECT_EQ(crlf.lineCount(), 3);
    DelimitedTextReader cr(QByteArray("a\r\xEF\xBB\xBF" "b\r"), DelimitedTextReader::LineBreak::CarriageReturn);
    EXPECT_TRUE(cr.dropInnerByteOrderMarks());
    EXPECT_EQ(cr.line(1), "b");
    // The first line's mark is dropByteOrderMark's; one inside a line is text.
    DelimitedTextReader first(QByteArray("\xEF\xBB\xBF" "a\nb\xEF\xBB\xBF\n"));
    EXPECT_FALSE(first.dropInnerByteOrderMarks());
    EXPECT_EQ(first.text(), QByteArray("\xEF\xBB\xBF" "a\nb\xEF\xBB\xBF\n"));
}
