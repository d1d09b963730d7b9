/*
 * Checks how a text and a date/time format become a QDateTime, and how normaliseTimeStamp()
 * rewrites both before parsing. Tables of cases feed two parameterised suites: one compares the
 * converted result as ISO text, the other the rewritten text and pattern. Separate tests cover
 * what a failed conversion logs and the language in which month names are read. That language
 * comes from the ImportLocale setting, which outlives a single test, so the conversion suite and
 * the locale test remove it.
 */
#include "importer/abstractimporter.h"
#include "log/log.h"

#include <QLocale>
#include <QSettings>

#include <gtest/gtest.h>

namespace {

// One row of the conversion tables. The pointers refer to string literals, so copying a case
// copies no text.
struct StampCase
{
    const char* timeStamp;
    const char* format;
    const char* expected; // ISO 8601 with milliseconds, or nullptr for an invalid result
};

// GoogleTest finds PrintTo() through the type of its argument, so it has to stay in the namespace
// of StampCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const StampCase& c, std::ostream* os)
{
    *os << '"' << c.timeStamp << "\" as \"" << c.format << '"';
}

QString iso(const QDateTime& dt)
{
    // An invalid QDateTime would format as an empty text; the word "invalid" keeps a failure
    // readable. Milliseconds are written even when they are zero, hence the ".000" in the tables.
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) : QStringLiteral("invalid");
}

class ConvertTimeStampTest : public ::testing::TestWithParam<StampCase>
{
protected:
    // The cases with month names expect English, the default, so a language left in the settings
    // must not reach them.
    void SetUp() override { QSettings().remove(QStringLiteral("ImportLocale")); }
};

} // namespace

TEST_P(ConvertTimeStampTest, GivesTheDateAndTimeWritten)
{
    const StampCase c = GetParam();
    const QDateTime result =
        AbstractImporter::convertTimeStamp(QString::fromUtf8(c.timeStamp), QString::fromUtf8(c.format));
    // A nullptr in expected stands for a text that must be refused, so it is tested before it is
    // turned into a string.
    EXPECT_EQ(iso(result), c.expected ? QString::fromLatin1(c.expected) : QStringLiteral("invalid"));
}

// The expected values are the calendar dates and clock times the texts spell out.
INSTANTIATE_TEST_SUITE_P(
    FixedLayouts, ConvertTimeStampTest,
    ::testing::Values(StampCase{"05 03 2021 14 07 09", "dd MM yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"5 03 2021 02 07 09 PM", "dd MM yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 03 2021 12 07 09 AM", "dd MM yyyy hh mm ss", "2021-03-05T00:07:09.000"},
                      StampCase{"5 3 2021 4 7 9", "dd MM yyyy hh mm ss", "2021-03-05T04:07:09.000"},
                      StampCase{"03 05 2021 14 07 09", "MM dd yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"3 05 2021 02 07 09 pm", "MM dd yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"2021 03 05 14 07 09", "yyyy MM dd hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"2021 3 5 2 7 9 PM", "yyyy MM dd hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"2021 05 03 14 07 09", "yyyy dd MM hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 March 2021 14 07 09", "dd MMMM yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"March 05 2021 14 07 09", "MMMM dd yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"Mar 05 2021 14 07 09", "MMM dd yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 Mar 2021 2 07 09 PM", "dd MMM yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 Mar 2021 14 07 09", "dd MMM yyyy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 03 2021 2 07 PM", "dd MM yyyy hh mm ss", "2021-03-05T14:07:00.000"},
                      StampCase{"not a time", "dd MM yyyy hh mm ss", nullptr},
                      StampCase{"31 02 2021 14 07 09", "dd MM yyyy hh mm ss", nullptr}));

// Two digits below 80 count from 2000 and the others from 1900: 79 gives 2079, 80 gives 1980. The
// cases on both sides of that limit pin it down.
INSTANTIATE_TEST_SUITE_P(
    TwoDigitYears, ConvertTimeStampTest,
    ::testing::Values(StampCase{"05 03 21 14 07 09", "dd MM yy hh mm ss", "2021-03-05T14:07:09.000"},
                      StampCase{"05 03 00 14 07 09", "dd MM yy hh mm ss", "2000-03-05T14:07:09.000"},
                      StampCase{"05 03 79 14 07 09", "dd MM yy hh mm ss", "2079-03-05T14:07:09.000"},
                      // 80 and above belong to the last century.
                      StampCase{"05 03 80 14 07 09", "dd MM yy hh mm ss", "1980-03-05T14:07:09.000"},
                      StampCase{"05 03 99 02 07 09 PM", "dd MM yy hh mm ss", "1999-03-05T14:07:09.000"},
                      // A year joined to the other fields by slashes follows the same rule.
                      StampCase{"05/03/21 14:07:09", "dd/MM/yy hh:mm:ss", "2021-03-05T14:07:09.000"},
                      StampCase{"5/3/85 14:07:09", "dd/MM/yy hh:mm:ss", "1985-03-05T14:07:09.000"},
                      // Fewer parts than the format: nothing is read past the end of the text.
                      StampCase{"05 03", "dd MM yy hh mm ss", nullptr}, StampCase{"", "yy", nullptr}));

// Patterns with other separators, or none. The fraction is read as decimals, so ".5" is 500 ms and
// not 5, and digits after the third are cut, not rounded. Missing seconds become zero, and PM
// counts even if the pattern has no AP: "2:07 PM" with "h:mm:ss" gives 14:07:00. Text left over at
// the end or a different separator makes the result invalid.
INSTANTIATE_TEST_SUITE_P(
    GenericPatterns, ConvertTimeStampTest,
    ::testing::Values(
        StampCase{"2021-03-05 14:07:09.5", "yyyy-MM-dd hh:mm:ss.zzz", "2021-03-05T14:07:09.500"},
        StampCase{"2021-03-05 14:07:09.123456", "yyyy-MM-dd hh:mm:ss.zzz", "2021-03-05T14:07:09.123"},
        StampCase{"2021-03-05 14:07", "yyyy-MM-dd hh:mm:ss", "2021-03-05T14:07:00.000"},
        StampCase{"2021-03-05 14:07", "yyyy-MM-dd hh:mm:ss.zzz", "2021-03-05T14:07:00.000"},
        StampCase{"  2021-3-5 4:7:9  ", "yyyy-MM-dd hh:mm:ss", "2021-03-05T04:07:09.000"},
        StampCase{"3/5/2021 2:07:09 PM", "M/d/yyyy h:mm:ss AP", "2021-03-05T14:07:09.000"},
        StampCase{"3/5/2021 2:07 PM", "M/d/yyyy h:mm:ss", "2021-03-05T14:07:00.000"},
        StampCase{"20210305 140709", "yyyyMMdd hhmmss", "2021-03-05T14:07:09.000"},
        StampCase{"2021-03-05 14:07:09 trailing", "yyyy-MM-dd hh:mm:ss", nullptr},
        StampCase{"14.07.09", "hh:mm:ss", nullptr}));

// A mismatch with a blank-separated layout is reported through the invalid result alone; the next
// test shows the pattern for which an error is logged too.
TEST(ConvertTimeStampLogTest, AFixedLayoutThatDoesNotFitLogsNothing)
{
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(AbstractImporter::convertTimeStamp("garbage", "dd MM yyyy hh mm ss").isValid());
    EXPECT_EQ(OvLog().messageCount(), before);
}

TEST(ConvertTimeStampLogTest, AGenericPatternThatDoesNotFitLogsOneError)
{
    // The count taken before the call is also the index of the next entry, which is why
    // entryAt(before) reads the new one.
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(AbstractImporter::convertTimeStamp("garbage", "dd-MM-yyyy").isValid());
    // Has to be an ASSERT: without a new entry there would be nothing at that index to look at.
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const QSharedPointer<LogEntry> entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Error);
    EXPECT_EQ(
        entry->message(),
        QStringLiteral("Could not process the date/time stamp garbage with the format string dd-MM-yyyy."));
}

TEST(ConvertTimeStampLocaleTest, MonthNamesAreReadInTheImportLanguage)
{
    // The setting holds the number of a QLocale::Language, not a language name.
    QSettings().setValue(QStringLiteral("ImportLocale"), int(QLocale::German));
    EXPECT_EQ(iso(AbstractImporter::convertTimeStamp(QStringLiteral("05 März 2021 14 07 09"),
                                                     "dd MMMM yyyy hh mm ss")),
              QStringLiteral("2021-03-05T14:07:09.000"));
    // "Dezember" differs from the English "December", so the same text can show below that the
    // default language refuses it.
    EXPECT_EQ(iso(AbstractImporter::convertTimeStamp(QStringLiteral("05 Dezember 2021 14 07 09"),
                                                     "dd MMMM yyyy hh mm ss")),
              QStringLiteral("2021-12-05T14:07:09.000"));
    // Serves the check below and also keeps German from reaching later tests.
    QSettings().remove(QStringLiteral("ImportLocale"));
    // English is the default: the German name is not a month then.
    EXPECT_FALSE(AbstractImporter::convertTimeStamp(QStringLiteral("05 Dezember 2021 14 07 09"),
                                                    "dd MMMM yyyy hh mm ss")
                     .isValid());
}

namespace {

// One row for the rewriting: timeStamp and format go in, text and pattern are what must come out.
struct NormalCase
{
    const char* timeStamp;
    const char* format;
    const char* text;
    const char* pattern;
};

void PrintTo(const NormalCase& c, std::ostream* os)
{
    *os << '"' << c.timeStamp << "\" as \"" << c.format << '"';
}

// A suite of its own, because a fixture takes one parameter type and these rows are NormalCase.
class NormaliseTimeStampTest : public ::testing::TestWithParam<NormalCase>
{
};

} // namespace

TEST_P(NormaliseTimeStampTest, RewritesTheTextForTheParser)
{
    const NormalCase c = GetParam();
    // Text and pattern come back as a pair because one may change with the other: "05 03 21" with
    // "dd MM yy" becomes "05 03 2021" with "dd MM yyyy".
    const QPair<QString, QString> result =
        AbstractImporter::normaliseTimeStamp(QString::fromUtf8(c.timeStamp), QString::fromUtf8(c.format));
    EXPECT_EQ(result.first, QString::fromUtf8(c.text));
    EXPECT_EQ(result.second, QString::fromUtf8(c.pattern));
}

// Double letters pad a field to two digits while single ones leave it: "5" stays "5" under "d" but
// becomes "05" under "dd". Missing seconds go in before the AM/PM marker, so "2:07 PM" becomes
// "2:07:00 PM". Fractions are filled or cut to three digits, and runs of blanks shrink to one.
INSTANTIATE_TEST_SUITE_P(
    Fields, NormaliseTimeStampTest,
    ::testing::Values(NormalCase{"5 3 2021 4 7 9", "dd MM yyyy hh mm ss", "05 03 2021 04 07 09",
                                 "dd MM yyyy hh mm ss"},
                      NormalCase{"5 3 2021", "d M yyyy", "5 3 2021", "d M yyyy"},
                      NormalCase{"14:07:09.5", "hh:mm:ss.zzz", "14:07:09.500", "hh:mm:ss.zzz"},
                      NormalCase{"14:07:09.12", "hh:mm:ss.zzz", "14:07:09.120", "hh:mm:ss.zzz"},
                      NormalCase{"14:07:09.98765", "hh:mm:ss.zzz", "14:07:09.987", "hh:mm:ss.zzz"},
                      NormalCase{"14:07", "hh:mm:ss", "14:07:00", "hh:mm:ss"},
                      NormalCase{"14:07", "hh:mm:ss.zzz", "14:07:00.000", "hh:mm:ss.zzz"},
                      NormalCase{"14:07:09", "hh:mm:ss.zzz", "14:07:09.000", "hh:mm:ss.zzz"},
                      NormalCase{"2:07 PM", "h:mm:ss AP", "2:07:00 PM", "h:mm:ss AP"},
                      NormalCase{"5 03 2021 2 07 PM", "d MM yyyy hh mm ss AP", "5 03 2021 02 07 00 PM",
                                 "d MM yyyy hh mm ss AP"},
                      NormalCase{"  05  Mar 2021 ", "dd MMM yyyy", "05 Mar 2021", "dd MMM yyyy"},
                      NormalCase{"05 03 21", "dd MM yy", "05 03 2021", "dd MM yyyy"},
                      NormalCase{"05 03 80", "dd MM yy", "05 03 1980", "dd MM yyyy"},
                      NormalCase{"20210305", "yyyyMMdd", "20210305", "yyyyMMdd"},
                      NormalCase{"at 14h07", "'at' hh'h'mm", "at 14h07", "'at' hh'h'mm"},
                      // Texts that do not fit are handed on trimmed, for the parser to reject.
                      NormalCase{" 05-03 ", "dd MM", "05-03", "dd MM"},
                      NormalCase{"05 03", "dd MM yy", "05 03", "dd MM yy"}));
