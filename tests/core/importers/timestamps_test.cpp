/*
 * Checks time stamps in two stages: a format class first takes the stamp's text out of a header or
 * line, then the shared conversion turns that text into a date and time using a format string. The
 * Nu and Thermo helpers build a tiny file in memory around the stamp, while Agilent stamps go
 * straight to their field splitter. Results are compared as fixed-layout strings.
 */
#include "agilentformat.h"
#include "importer/abstractimporter.h"
#include "importertestutil.h"
#include "nuplasma2format.h"
#include "thermoelementformat.h"

namespace {

// Milliseconds are printed even when zero, so a lost fraction shows up, and a failed conversion
// becomes a word the table can expect like any other result.
QString iso(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) : QStringLiteral("invalid");
}

QString nuText(const char* date, const char* time)
{
    const QByteArray text = QByteArray("a\nAnalysis Information\n====================\n") + date + "\n" + time
        + "\nCycle,Time Stamp,L1 - 1\n1,0.5,1\n";
    return NuPlasma2Format::readHeader(DelimitedTextReader(text), "f").timeStampText;
}

QString thermoText(const char* line)
{
    // The filler line puts the stamp on the second line of the text.
    return ThermoElementFormat::timeStampText(DelimitedTextReader(QByteArray("x\n") + line), "f");
}

} // namespace

// Every form of time stamp the three formats write, from the file's line to the date and time it
// names, through the importer base's conversion.
TEST(ImporterTimeStamps, EachFormatsStampsConvertToTheTimeTheyName)
{
    // A locale left in the settings by an earlier run must not influence the result; the key is
    // not put back afterwards.
    QSettings().remove(QStringLiteral("ImportLocale"));
    struct Case {
        const char* what;
        QString text;
        const char* format;
        const char* expected;
    };
    // Missing seconds count as zero, and a fraction is a decimal part: .5 gives 500 ms and .25
    // gives 250 ms, even where the format names no fraction. PM moves 10:12 to 22:12. The last
    // case expects a year-first stamp to fail under a day-first format.
    const Case cases[] = {
        {"Nu one-digit day, month and hour", nuText("Date,5/3/2019", "Start Time,9:30:07"), "dd MM yyyy hh mm ss",
         "2019-03-05T09:30:07.000"},
        {"Nu hour and minutes only", nuText("Date,12/11/2020", "Start Time,14:30"), "dd MM yyyy hh mm ss",
         "2020-11-12T14:30:00.000"},
        {"Nu fraction of a second", nuText("Date,21/06/2021", "Start Time,08:15:30.5"), "dd MM yyyy hh mm ss",
         "2021-06-21T08:15:30.500"},
        {"Thermo one-digit day and hour, two-digit fraction", thermoText("Tuesday, March 5, 2019 9:30:07.25"),
         "MMMMddyyyyhhmmss.zzz", "2019-03-05T09:30:07.250"},
        {"Thermo seconds without fraction", thermoText("Friday, November 13, 2020 14:05:09"), "MMMMddyyyyhhmmss.zzz",
         "2020-11-13T14:05:09.000"},
        {"Thermo one-digit minutes and seconds", thermoText("Monday, June 1, 2020 8:5:7.5"), "MMMMddyyyyhhmmss.zzz",
         "2020-06-01T08:05:07.500"},
        {"Agilent month first, PM", AgilentFormat::timeStampFields("12/03/2019 10:12:15 PM"), "MM dd yyyy hh mm ss",
         "2019-12-03T22:12:15.000"},
        {"Agilent no seconds, PM", AgilentFormat::timeStampFields("03-12-2019 10:12 PM"), "dd MM yyyy hh mm ss",
         "2019-12-03T22:12:00.000"},
        {"Agilent month name, lower-case pm", AgilentFormat::timeStampFields("Oct 29 2015  03:06:01 pm"),
         "MMM dd yyyy hh mm ss", "2015-10-29T15:06:01.000"},
        {"Agilent year first", AgilentFormat::timeStampFields("2020/11/18 14:24:29"), "yyyy MM dd hh mm ss",
         "2020-11-18T14:24:29.000"},
        {"Agilent one-digit hour, PM", AgilentFormat::timeStampFields("16/11/2020 1:08:48 PM"), "dd MM yyyy hh mm ss",
         "2020-11-16T13:08:48.000"},
        {"Agilent year first without seconds", AgilentFormat::timeStampFields("2019/03/12 10:12"),
         "yyyy MM dd hh mm ss", "2019-03-12T10:12:00.000"},
        {"Agilent fraction of a second", AgilentFormat::timeStampFields("12.03.2019 10:12:15.25"),
         "dd MM yyyy hh mm ss", "2019-03-12T10:12:15.250"},
        {"Agilent wrong field order", AgilentFormat::timeStampFields("2019/03/12 10:12:15"), "dd MM yyyy hh mm ss",
         "invalid"},
    };
    for (const Case& c : cases) {
        // Showing the extracted text tells a wrong extraction from a wrong conversion.
        SCOPED_TRACE(std::string(c.what) + ": " + c.text.toStdString());
        EXPECT_EQ(iso(AbstractImporter::convertTimeStamp(c.text, QLatin1String(c.format))).toStdString(), c.expected);
    }
}
