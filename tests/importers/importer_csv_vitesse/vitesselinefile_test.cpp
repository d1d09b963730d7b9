// The Vitesse line-file reader on hand-written line files: header fields, column names, numbers as
// std::from_chars reads them, the closing point, positions and scan speed.

#include "vitessefixture.h"
#include "vitesselinefile.h"

#include "testenv.h"

#include <QDateTime>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>

namespace {

const QString kColumns = QStringLiteral("Cycle time [ms],x [um],y [um],238U [cps],56Fe [cps],208Pb [cps]");
const QStringList kRows{QStringLiteral("0,10,5,1.5,2,3"), QStringLiteral("100,20,5,2.5,3,4"),
                        QStringLiteral("200,30,5,3.5,4,5")};

FileData parse(const QByteArray& text)
{
    return vitesse::parseFileData(std::string(text.constData(), size_t(text.size())));
}

double localSeconds(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() / 1000.0;
}

} // namespace

class VitesseLineFileTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().remove(QStringLiteral("Vitesse")); }
};

// Mass number and symbol become symbol then mass; a symbol is one capital and at most one small letter.
TEST_F(VitesseLineFileTest, ColumnNamesBecomeIsotopeNames)
{
    const struct
    {
        const char* column;
        const char* name;
    } cases[] = {
        {"238U [cps]", "U238"}, {"56Fe [cps]", "Fe56"}, {"208Pb [cps]", "Pb208"}, {"7Li", "Li7"},
        {"x [um]", "x [um]"},   {"Total", "Total"},     {"U238", "U238"},         {"12", "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vitesse::normalisedName(QLatin1String(c.column)), QLatin1String(c.name)) << c.column;
}

TEST_F(VitesseLineFileTest, ReadsHeaderColumnsAndTheClosingPoint)
{
    for (bool lastLineFeed : {true, false}) {
        SCOPED_TRACE(lastLineFeed);
        const FileData line =
            parse(vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.1234567"), 3,
                                         QStringLiteral("Line 3"), kColumns, kRows, lastLineFeed));
        EXPECT_EQ(line.allChannels, (QStringList{"x [um]", "y [um]", "U238", "Fe56", "Pb208"}));
        EXPECT_EQ(line.channels, line.allChannels);
        // Seven decimals are cut to milliseconds, in local time.
        const double start = localSeconds(2024, 3, 1, 10, 20, 30, 123);
        EXPECT_EQ(line.startTimestamp, start);
        EXPECT_EQ(line.lineNumber, 3);
        EXPECT_EQ(line.lineName, QStringLiteral("Line 3"));
        EXPECT_EQ(line.imageName, QStringLiteral("Image1"));
        EXPECT_EQ(line.spotSize, 5.0);
        EXPECT_EQ(line.repRate, 20.0);
        EXPECT_EQ(line.direction, 1);
        // Three rows and the closing point, also when the last row has no line feed.
        ASSERT_EQ(line.time->n_elem, 4u);
        EXPECT_EQ((*line.time)[2], start + 0.2);
        EXPECT_EQ((*line.time)[3], (*line.time)[2] + 0.000001);
        const auto u = line.channel(QStringLiteral("U238"));
        ASSERT_TRUE(u);
        EXPECT_EQ((*u)[2], 3.5);
        EXPECT_TRUE(std::isnan((*u)[3]));
        // Positions from the columns: 10 to 30 µm over 0.2 s and one microsecond.
        EXPECT_EQ(line.startX, 10.0);
        EXPECT_EQ(line.endX, 30.0);
        EXPECT_EQ(line.scanSpeed, 20.0 / ((start + 0.2 + 0.000001) - start));
    }
}

TEST_F(VitesseLineFileTest, TheChoiceReadsOnlyThoseChannelsAndThePositions)
{
    QSettings().setValue(QStringLiteral("Vitesse/Channels"), QStringList{QStringLiteral("U238")});
    const FileData line = parse(vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1,
                                                       QStringLiteral("L"), kColumns, kRows));
    EXPECT_EQ(line.channels, (QStringList{"x [um]", "y [um]", "U238"}));
    EXPECT_EQ(line.data.size(), 3);
    EXPECT_EQ(line.allChannels.size(), 5);
}

// Fields are numbers as std::from_chars reads their start (a unit after it is ignored); what is
// missing or no number is NaN.
TEST_F(VitesseLineFileTest, NumbersFollowFromChars)
{
    const struct
    {
        const char* field;
        double value;
    } cases[] = {
        {"2.5", 2.5}, {"-1e3", -1000.0}, {"7\r", 7.0}, {"7 ", 7.0}, {"4cps", 4.0}, {"2.5.1", 2.5}, {"inf", INFINITY},
        {"+5", NAN},  {" 5", NAN},       {"", NAN},    {"abc", NAN}, {"\"3\"", 3.0},
    };
    QStringList rows;
    for (const auto& c : cases)
        rows << QStringLiteral("0,1,1,%1").arg(QLatin1String(c.field));
    rows << QStringLiteral("0,1");
    const FileData line =
        parse(vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1, QStringLiteral("L"),
                                     QStringLiteral("Cycle time,x [um],y [um],238U"), rows));
    const auto u = line.channel(QStringLiteral("U238"));
    ASSERT_TRUE(u);
    ASSERT_EQ(u->n_elem, arma::uword(rows.size() + 1));
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (std::isnan(cases[i].value))
            EXPECT_TRUE(std::isnan((*u)[i])) << cases[i].field;
        else
            EXPECT_EQ((*u)[i], cases[i].value) << cases[i].field;
    }
    // The short last row leaves its missing field NaN.
    EXPECT_TRUE(std::isnan((*u)[std::size(cases)]));
}

TEST_F(VitesseLineFileTest, SpotSizeWithAndWithoutBlanks)
{
    for (const char* header : {"Spot size:, 5\n", "Spot size:,5\n"}) {
        QByteArray text = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1,
                                                 QStringLiteral("L"), kColumns, kRows);
        text.replace("Spot size:, 5\n", header);
        EXPECT_EQ(parse(text).spotSize, 5.0) << header;
    }
}

TEST_F(VitesseLineFileTest, RefusesLinesWithoutCycleTimeRowsOrTimestamp)
{
    const QByteArray good = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1,
                                                   QStringLiteral("L"), kColumns, kRows);
    const struct
    {
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"short", "Could not find cycle time in file."},
        {QByteArray(good).replace("Cycle time", "Cycle tim"), "Could not find cycle time in file."},
        {good.left(good.indexOf("0,10,5")), "no data rows"},
        {QByteArray(good).replace("\n0,10,5", "\nx,10,5"), "the time \"x\" in line 14 is not a number"},
        {QByteArray(good).replace("2024-03-01T10:20:30.000", "yesterday"), "Timestamp"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "no error for " << c.reason;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

// A value cell that holds the delimiter or a line break (only a quoted one can) is refused naming its
// line: its leading number would stand for a value the cell does not hold (a quoted "101,7" is no 101).
TEST_F(VitesseLineFileTest, AValueHoldingTheDelimiterOrALineBreakRefusesItsLine)
{
    for (const char* field : {"\"101,7\"", "\"1\n2\"", "\"7,\""}) {
        SCOPED_TRACE(field);
        const QStringList rows{QStringLiteral("0,10,5,100"), QStringLiteral("100,20,5,%1").arg(QLatin1String(field)),
                               QStringLiteral("200,30,5,102")};
        const QByteArray text = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1,
                                                       QStringLiteral("L"),
                                                       QStringLiteral("Cycle time,x [um],y [um],238U"), rows);
        // The second data row: the line after the header's and the first row's.
        const int header = text.left(text.indexOf("Cycle time")).count('\n') + 1;
        const std::string expected = QStringLiteral("in line %1 is not a number").arg(header + 2).toStdString();
        try {
            parse(text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("the value \""), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

// Every cycle time becomes a date and a place on the time axis: one that is no number, no finite
// number, no date of the years 1 to 9999, or earlier than the row before refuses the line, naming the
// field and its line of the file (twelve header lines and the column header come first, so the rows
// stand on lines 14, 15 and 16; a blank line is counted).
TEST_F(VitesseLineFileTest, CycleTimesThatAreNoTimeOrRunBackRefuseTheLineNamingTheLine)
{
    const struct
    {
        const char* what;
        QStringList times;
        const char* reason; // null: the line is read
    } cases[] = {
        {"NaN", {"0", "nan", "200"}, "the time \"nan\" in line 15 is not a finite number"},
        {"infinity", {"0", "100", "-inf"}, "the time \"-inf\" in line 16 is not a finite number"},
        {"text", {"0", "ten", "200"}, "the time \"ten\" in line 15 is not a number"},
        {"empty", {"0", "", "200"}, "the time \"\" in line 15 is not a number"},
        // 1e300 ms and -1e20 ms (about 3e9 years before 1970) are no dates.
        {"beyond the year 9999", {"0", "100", "1e300"}, "the time \"1e300\" in line 16 lies outside the years 1 to 9999"},
        {"before the year 1", {"-1e20", "100", "200"}, "the time \"-1e20\" in line 14 lies outside the years 1 to 9999"},
        {"backwards", {"0", "200", "100"},
         "the time \"100\" in line 16 is earlier than the time of the row before it (line 15)"},
        {"equal times", {"0", "100", "100"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList rows;
        for (int i = 0; i < 3; ++i)
            rows << c.times.at(i) + QStringLiteral(",1,1,1,1,1");
        const QByteArray text = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1,
                                                       QStringLiteral("L"), kColumns, rows);
        if (!c.reason) {
            const FileData line = parse(text);
            EXPECT_EQ((*line.time)[1], (*line.time)[2]);
            continue;
        }
        try {
            parse(text);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
        // The channel chooser still lists what the refused line offers: it reads the header alone.
        EXPECT_EQ(vitesse::channelNames(std::string(text.constData(), size_t(text.size()))),
                  (QStringList{"x [um]", "y [um]", "U238", "Fe56", "Pb208"}));
    }
    // A blank line before the faulty row is counted in its number.
    QByteArray blank = vitessefiles::lineFile(QStringLiteral("2024-03-01T10:20:30.000"), 1, QStringLiteral("L"),
                                              kColumns, {QStringLiteral("0,1,1,1,1,1"), QString(),
                                                         QStringLiteral("nan,1,1,1,1,1")});
    try {
        parse(blank);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "the time \"nan\" in line 16 is not a finite number");
    }
}
