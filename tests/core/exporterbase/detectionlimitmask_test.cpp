/*
 * Checks two parts of the exporter's masks with tables of cases: ArithmeticExpression::evaluate,
 * which turns a text into a finite double or an empty optional, and DetectionLimitMask::apply,
 * which puts a value and a limit into a mask and gives a cell holding a number or a text. Each
 * table is walked by one loop that traces the case's text, so a failure names its row. Between the
 * two, very long and deeply nested texts are evaluated against a time limit.
 */
#include "exporter/detectionlimitmask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Marks a row whose text must give no value. A result has to be finite, so NaN cannot clash with a
// real one, but it is unequal to itself and has to be found with std::isnan.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(ArithmeticExpressionTest, EvaluatesAsPythonsExpressionsWouldOrGivesNoValue)
{
    // Expected values: eval() of each text in /usr/bin/python3 (3.11), converted with float();
    // kNoValue where Python raises or the result is not a finite float.
    struct Case
    {
        const char* text;
        double value;
    };
    // A power binds tighter than the sign before it and groups from the right: -2**2 is -(2**2) =
    // -4, and 2**3**2 is 2**9 = 512. A line break between operands is accepted inside brackets
    // only. 1e-400 underflows to 0 and still counts as a value, while 1e400 overflows and does
    // not.
    const Case cases[] = {
        {"0.0123/2", 0.00615},
        {"1+2*3", 7.0},
        {"-2**2", -4.0},
        {"2**-1", 0.5},
        {"2**3**2", 512.0},
        {"- (2)**2", -4.0},
        {"(1+2)*3", 9.0},
        {"10/4", 2.5},
        {"2*-3", -6.0},
        {"--1", 1.0},
        {"+-+1", -1.0},
        {"2.5e-3*1000", 2.5},
        {".5+1.", 1.5},
        {"1e5", 100000.0},
        {"1E+2", 100.0},
        {"00", 0.0},
        {"0.0", 0.0},
        {"1e-400*5", 0.0},
        {"2.0**1023", 8.98846567431158e+307},
        {"(1 +\n2)", 3.0},
        {"  3 ", 3.0},
        {"3\n", 3.0},
        {"\t1", 1.0},
        {"\n1", 1.0},
        {"<0.0123", kNoValue},
        {"1/0", kNoValue},
        {"0**-1", kNoValue},
        {"1e400", kNoValue},
        {"2**1024", kNoValue},
        {"(-8)**(1/3)", kNoValue},
        {"012", kNoValue},
        {"1 +\n2", kNoValue},
        {"1..2", kNoValue},
        {"3j", kNoValue},
        {"", kNoValue},
        {"()", kNoValue},
        {"(1)(2)", kNoValue},
        {"1 2", kNoValue},
        {"inf", kNoValue},
        {"nan", kNoValue},
        {"abs(-1)", kNoValue},
        {"__import__('os').system('touch ran')", kNoValue},
        {"().__class__.__base__.__subclasses__()", kNoValue},
        // Operators Python knows but masks do not need stay texts.
        {"1//2", kNoValue},
        {"5%3", kNoValue},
        {"0x10", kNoValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> v = ArithmeticExpression::evaluate(QString::fromUtf8(c.text));
        if (std::isnan(c.value)) {
            EXPECT_FALSE(v.has_value());
        } else {
            // Fatal, because the next line dereferences the optional.
            ASSERT_TRUE(v.has_value());
            EXPECT_DOUBLE_EQ(*v, c.value);
        }
    }
}

TEST(ArithmeticExpressionTest, HostileTextsEndQuicklyWithoutAValueAndRunNothing)
{
    // The os.system text would create this file in the working directory if it were run. One left
    // by an earlier run has to go first, or the check below would fail without cause.
    const QString marker = QDir::current().filePath(QStringLiteral("ran"));
    QFile::remove(marker);
    // The checks after the loop pick texts by position, so a new text belongs at the end.
    const QStringList texts{
        QStringLiteral("9**9**9"),                       // Python itself would compute for ever
        QStringLiteral("9**") .repeated(30000) + "9",   // a long chain of powers
        QString(50000, '(') + "1" + QString(50000, ')'), // nesting Python refuses
        QString(99999, '-') + "1",                       // a long run of signs: 99,999 minus signs
        QStringLiteral("1+").repeated(50000) + "1",
        QString(100000, 'x'),
        QStringLiteral("__import__('os').system('touch ran')"),
    };
    QElapsedTimer timer;
    timer.start();
    for (const QString& t : texts)
        ArithmeticExpression::evaluate(t);
    // The limit is for all the texts together, not for each.
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(QFileInfo::exists(marker));

    EXPECT_FALSE(ArithmeticExpression::evaluate(texts.at(0)).has_value()); // overflows
    EXPECT_FALSE(ArithmeticExpression::evaluate(texts.at(2)).has_value());
    // An odd number of minus signs, Python's -1.
    EXPECT_EQ(ArithmeticExpression::evaluate(texts.at(3)), std::optional<double>(-1.0));
    EXPECT_EQ(ArithmeticExpression::evaluate(texts.at(4)), std::optional<double>(50001.0));
}

TEST(DetectionLimitMaskTest, PlaceholdersTakeSixSignificantDigitsAndArithmeticBecomesANumber)
{
    struct Case
    {
        const char* mask;
        double value;
        double limit;
        // Chooses which field is compared: expected when true, text when false. The other one is
        // filler.
        bool number;
        double expected;
        const char* text;
    };
    // The limit goes into the mask with six significant digits before the arithmetic, so half of
    // 0.0123456789 comes out as 0.0123457 / 2 = 0.00617285. A mask that does not evaluate keeps
    // its text after the replacement, as 3/0 shows.
    const Case cases[] = {
        {"<[LOD]", 0.001, 0.0123456789, false, 0, "<0.0123457"},
        {"[LOD]/2", 0.001, 0.0123456789, true, 0.0123457 / 2, ""},
        {"[value]-[LOD]", 1.0, 3.0, true, -2.0, ""},
        {"bdl", 1.0, 3.0, false, 0, "bdl"},
        {"0.5", 1.0, 3.0, true, 0.5, ""},
        {"[LOD]/0", 1.0, 3.0, false, 0, "3/0"},
        {"[LOD]", 1.0, std::numeric_limits<double>::infinity(), false, 0, "inf"},
        {"[lod]", 1.0, 3.0, false, 0, "[lod]"}, // placeholders are case-sensitive
        {"[LOD]*1e6", 1.0, 1.5e-5, true, 15.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        const DetectionLimitMask::Cell cell = DetectionLimitMask(QString::fromUtf8(c.mask)).apply(c.value, c.limit);
        EXPECT_EQ(cell.isNumber, c.number);
        if (c.number)
            EXPECT_DOUBLE_EQ(cell.number, c.expected);
        else
            EXPECT_EQ(cell.text, QString::fromUtf8(c.text));
    }
}
