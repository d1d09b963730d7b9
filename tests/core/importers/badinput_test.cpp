/*
 * Runs the Nu Plasma, Thermo Element and Agilent importers through the same tables of damaged and
 * ordinary input. Each row of a table supplies the bytes of a file and what to expect; the test
 * writes them to a temporary folder, imports them and compares the log, the signals and the
 * registered data. Damaged input is cut or altered from fixture files, while ordinary variants are
 * put together from the header and row constants. A refused file must leave exactly one problem in
 * the log, still finish and register nothing.
 */
#include "importertestutil.h"

#include <cmath>
#include <functional>

namespace {

// One damaged file and the message it must lead to. The bytes come from a function, so a fixture
// is read only when its case runs, and a failure while preparing it is reported under that case's
// trace.
struct BadInput {
    const char* importer;
    const char* fault;
    const char* fileName;
    std::function<QByteArray()> bytes;
    const char* expected; // the start of the one message the log should hold
};

QByteArray replaced(const char* fixturePath, const QByteArray& before, const QByteArray& after)
{
    QByteArray bytes = fileBytes(fixture(fixturePath));
    // QByteArray::replace does nothing when the text is absent, and the case would then import an
    // undamaged file. EXPECT is used because ASSERT needs a function that returns void.
    EXPECT_TRUE(bytes.contains(before)) << fixturePath;
    return bytes.replace(before, after);
}

QByteArray upTo(const char* fixturePath, const QByteArray& end)
{
    const QByteArray bytes = fileBytes(fixture(fixturePath));
    EXPECT_TRUE(bytes.contains(end)) << fixturePath;
    // The cut falls right after the first occurrence of end, which is kept. Without the check
    // above, a missing end would make indexOf return -1 and leave only a few bytes of the file.
    return bytes.left(bytes.indexOf(end) + end.size());
}

const char* nu = "nuplasma2/older_layout.csv";
const char* thermo = "thermoelement/neptune/run02.FIN2";
const char* agilent = "agilent/english/001SMPL.csv";

const char* noRows = "Could not load the file \"%1\" because ostrel could not find any lines of data within the file.";
// Rows with too few and with too many fields share this start, as both messages go on with the
// line number. TooFewAndTooManyFieldsAreToldApart compares the rest.
const char* tooFew = "Could not load the file \"%1\" because line";
const char* notNumber = "Could not load the file \"%1\" because the cell \"abc\"";

std::vector<BadInput> badInputs()
{
    // The truncated Agilent file ends in "0.3000,120.00,22", where 22 is the beginning of 220.00.
    // That is a valid number, so only the count of fields, 3 instead of 4, reveals the cut. Files
    // of another instrument fail at the first thing the importer looks for and misses: rows for Nu
    // Plasma, a date for Thermo, a time stamp for Agilent. 1 January 1970 is a real day, but must
    // be refused as a time stamp.
    return {
        {"NuPlasma2Importer", "empty", "n.csv", [] { return QByteArray(); }, noRows},
        {"NuPlasma2Importer", "truncated", "n.csv", [] { return upTo(nu, "3,0.600,1.75"); }, tooFew},
        {"NuPlasma2Importer", "header without data", "n.csv", [] { return upTo(nu, "H1 - 232.04\r\n"); }, noRows},
        {"NuPlasma2Importer", "too few fields", "n.csv",
         [] { return replaced(nu, "2,0.400,1.5,3.0,0.5", "2,0.400,1.5"); }, tooFew},
        {"NuPlasma2Importer", "too many fields", "n.csv",
         [] { return replaced(nu, "2,0.400,1.5,3.0,0.5", "2,0.400,1.5,3.0,0.5,9"); }, tooFew},
        {"NuPlasma2Importer", "text in a cell", "n.csv",
         [] { return replaced(nu, "2,0.400,1.5,3.0,0.5", "2,0.400,1.5,abc,0.5"); }, notNumber},
        {"NuPlasma2Importer", "an Agilent file", "n.csv", [] { return fileBytes(fixture(agilent)); }, noRows},

        {"ThermoElementImporter", "empty", "t.FIN2", [] { return QByteArray(); },
         "Could not load the file \"%1\" due to an invalid date stamp"},
        {"ThermoElementImporter", "truncated", "t.FIN2", [] { return upTo(thermo, "2.0,1010,9"); }, tooFew},
        {"ThermoElementImporter", "header without data", "t.FIN2", [] { return upTo(thermo, "Pb208\r\n"); },
         noRows},
        {"ThermoElementImporter", "header without a line end", "t.FIN2", [] { return upTo(thermo, "Pb208"); },
         noRows},
        {"ThermoElementImporter", "too few fields", "t.FIN2",
         [] { return replaced(thermo, "1.0,1000,900,2100", "1.0,1000"); }, tooFew},
        {"ThermoElementImporter", "too many fields", "t.FIN2",
         [] { return replaced(thermo, "1.0,1000,900,2100", "1.0,1000,900,2100,1"); }, tooFew},
        {"ThermoElementImporter", "text in a cell", "t.FIN2",
         [] { return replaced(thermo, "1.0,1000,900,2100", "1.0,1000,abc,2100"); }, notNumber},
        {"ThermoElementImporter", "a Nu Plasma file", "t.FIN2", [] { return fileBytes(fixture(nu)); },
         "Could not load the file \"%1\" due to an invalid date stamp"},

        {"AgilentImporter", "empty", "a.csv", [] { return QByteArray(); },
         "Could not load the file \"%1\" due to a problem reading the file (length < 2 lines)."},
        {"AgilentImporter", "truncated", "a.csv", [] { return upTo(agilent, "0.3000,120.00,22"); }, tooFew},
        {"AgilentImporter", "header without data", "a.csv", [] { return upTo(agilent, "Ca43\r\n"); }, noRows},
        {"AgilentImporter", "too few fields", "a.csv",
         [] { return replaced(agilent, "0.2000,110.00,210.00,310.00", "0.2000,110.00"); }, tooFew},
        {"AgilentImporter", "too many fields", "a.csv",
         [] { return replaced(agilent, "0.2000,110.00,210.00,310.00", "0.2000,110.00,210.00,310.00,1.00"); },
         tooFew},
        {"AgilentImporter", "text in a cell", "a.csv",
         [] { return replaced(agilent, "0.2000,110.00,210.00,310.00", "0.2000,abc,210.00,310.00"); }, notNumber},
        {"AgilentImporter", "no column header", "a.csv",
         [] { return replaced(agilent, "Time [Sec],Li7,Na23,Ca43", "Seconds,Li7,Na23,Ca43"); },
         "Could not load the file \"%1\" due to missing (?) channel header"},
        {"AgilentImporter", "a Thermo file", "a.csv", [] { return fileBytes(fixture(thermo)); },
         "Could not load the file \"%1\" due to a missing time stamp (?)."},
        {"AgilentImporter", "an impossible date", "a.csv",
         [] { return replaced(agilent, "12/03/2019 10:12:15 PM", "01/01/1970 10:12:15 PM"); },
         "Could not load the file \"%1\" due to an impossible or invalid time stamp"},
    };
}

} // namespace

TEST_F(ImporterTest, BadInputEndsWithOneMessageOneFinishedAndNothingRegistered)
{
    for (const BadInput& c : badInputs()) {
        SCOPED_TRACE(std::string(c.importer) + ": " + c.fault);
        // Clears the data before each case, so the empty lists checked at the end say something
        // about this case alone.
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.fileName));
        ASSERT_TRUE(writeBytes(file, c.bytes()));
        const ImportRun run = import(c.importer, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        // Calling last() on an empty list is not allowed, so the test has to stop here if no
        // progress was reported. The same holds for first() after the size check below.
        ASSERT_FALSE(run.progress.isEmpty());
        // Progress must reach 100 after a failure too, just as finished must come exactly once, so
        // whoever waits for either is not left hanging.
        EXPECT_EQ(run.progress.last(), 100.0);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().startsWith(QString::fromUtf8(c.expected).arg(file)))
            << run.problems().first().toStdString();
        // An importer that registered channels, file or sample before meeting the bad line would
        // be caught here: in several cases good rows come before the damaged one.
        EXPECT_TRUE(inputNames().isEmpty());
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        EXPECT_TRUE(data()->samplesMetaDataList().isEmpty());
    }
}

TEST_F(ImporterTest, FileThatCannotBeOpenedEndsTheImportWithAWarning)
{
    // No SetUp is needed between the importers, because a file that cannot be opened adds nothing,
    // which each round checks at its end.
    for (const char* name : {"NuPlasma2Importer", "ThermoElementImporter", "AgilentImporter"}) {
        SCOPED_TRACE(name);
        const QString missing = ostreltest::unreachablePath(QStringLiteral("file.csv"));
        const ImportRun run = import(name, missing);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        EXPECT_EQ(run.progress.last(), 100.0);
        ASSERT_EQ(run.problems().size(), 1);
        // This message puts the path without quotes, unlike those about a file's contents. Only
        // its start is compared; the reason after the colon is left open.
        EXPECT_TRUE(run.problems().first().startsWith(
            QStringLiteral("Could not load the file %1 for the following reason: ").arg(missing)));
        EXPECT_TRUE(inputNames().isEmpty());
    }
}

namespace {

// Appends a comma to every line of rows.
QByteArray withTrailingCommas(QByteArray rows)
{
    // Adding the comma before each line break misses a last line that has none, so that one gets
    // its comma at the very end: "a\r\nb" becomes "a,\r\nb,".
    rows.replace("\r\n", ",\r\n");
    return rows.endsWith('\n') ? rows : rows + ',';
}

// Two columns carry the mass 238. Channel names must be unique, and the second is expected as
// m238.5.
const QByteArray nuHeader = "Cycle,Time Stamp,L1 - 238,H2 - 238,H1 - 232.04";
// The numbers mix upper and lower case exponents with and without signs: 7.5E-01 is 0.75, and
// 2.5e+2 is the 250.0 expected as the last value.
const QByteArray nuRows = "1,0.200,1.25,-2.5,7.5E-01\r\n2,0.400,1.5,3.0,0.5\r\n3,0.600,1.75,3.5,2.5e+2\r\n";
const QByteArray thermoHeader = "Time,Pb206,Pb207,Pb208";
const QByteArray thermoRows = "1.0,1.0E+03,-900,2100\r\n2.0,1010,910,2.11e3\r\n3.0,-1020,920,2120\r\n";
const QByteArray agilentHeader = "Time [Sec],Li7,Na23";
// Signs and exponents in the last two fields.
const QByteArray agilentRows = "0.1000,100.00,200.00\r\n0.2000,1.5E+06,2.5E+06\r\n0.3000,3.00,-4.00\r\n"
                               "0.4000,5.00,6.00\r\n0.5000,7.00,-8.00\r\n";

QByteArray withoutLastBreak(const QByteArray& rows)
{
    // Drops exactly two bytes, so the rows must end in "\r\n"; with any other ending, part of the
    // last number would be lost.
    return rows.left(rows.size() - 2);
}

// One file that must import without a message. Index counts rows from 0, while rows is the number
// of data rows without the closing point. The last value guards the end of the file, where a
// missing line break or a trailing comma could cost a row or a field.
struct CompleteInput {
    const char* importer;
    const char* variant;
    const char* fileName;
    QByteArray bytes;
    QStringList channels;
    int rows;
    // One value to check, and the last row's value of the last channel.
    const char* channel;
    int index;
    double value;
    double lastValue;
};

std::vector<CompleteInput> completeInputs()
{
    const QStringList nu{"m238", "m238.5", "m232.04"};
    const QStringList thermo{"Pb206", "Pb207", "Pb208"};
    const QStringList agilent{"Li7", "Na23"};
    // A trailing comma splits off one more, empty field. In a header it must not become a channel:
    // the Nu header then has six fields, but still three channels. In a row it must be neither
    // counted as too many fields nor read as a number. Header and rows are tried separately and
    // together, since the two counts then differ or agree.
    return {
        {"NuPlasma2Importer", "exponents and signs", "n.csv", nuFile(nuHeader, nuRows), nu, 3, "m238.5", 0, -2.5,
         250.0},
        {"NuPlasma2Importer", "rows ending in a comma", "n.csv", nuFile(nuHeader, withTrailingCommas(nuRows)), nu, 3,
         "m232.04", 0, 0.75, 250.0},
        {"NuPlasma2Importer", "header ending in a comma", "n.csv", nuFile(nuHeader + ",", nuRows), nu, 3, "m238", 1,
         1.5, 250.0},
        {"NuPlasma2Importer", "header and rows ending in a comma", "n.csv",
         nuFile(nuHeader + ",", withTrailingCommas(nuRows)), nu, 3, "m238", 2, 1.75, 250.0},
        {"NuPlasma2Importer", "last row without line break", "n.csv", nuFile(nuHeader, withoutLastBreak(nuRows)), nu,
         3, "m238.5", 2, 3.5, 250.0},

        {"ThermoElementImporter", "exponents and signs", "t.FIN2", thermoFile(thermoHeader, thermoRows), thermo, 3,
         "Pb206", 2, -1020.0, 2120.0},
        {"ThermoElementImporter", "rows ending in a comma", "t.FIN2",
         thermoFile(thermoHeader, withTrailingCommas(thermoRows)), thermo, 3, "Pb207", 0, -900.0, 2120.0},
        {"ThermoElementImporter", "header ending in a comma", "t.FIN2", thermoFile(thermoHeader + ",", thermoRows),
         thermo, 3, "Pb208", 1, 2110.0, 2120.0},
        {"ThermoElementImporter", "header and rows ending in a comma", "t.FIN2",
         thermoFile(thermoHeader + ",", withTrailingCommas(thermoRows)), thermo, 3, "Pb206", 0, 1000.0, 2120.0},
        {"ThermoElementImporter", "last row without line break", "t.FIN2",
         thermoFile(thermoHeader, withoutLastBreak(thermoRows)), thermo, 3, "Pb208", 2, 2120.0, 2120.0},

        {"AgilentImporter", "exponents and signs", "a.csv", agilentFile(agilentHeader, agilentRows), agilent, 5,
         "Li7", 1, 1.5e6, -8.0},
        {"AgilentImporter", "rows ending in a comma", "a.csv",
         agilentFile(agilentHeader, withTrailingCommas(agilentRows)), agilent, 5, "Na23", 2, -4.0, -8.0},
        {"AgilentImporter", "header ending in a comma", "a.csv", agilentFile(agilentHeader + ",", agilentRows),
         agilent, 5, "Na23", 1, 2.5e6, -8.0},
        {"AgilentImporter", "header and rows ending in a comma", "a.csv",
         agilentFile(agilentHeader + ",", withTrailingCommas(agilentRows)), agilent, 5, "Li7", 4, 7.0, -8.0},
        {"AgilentImporter", "last row without line break", "a.csv",
         agilentFile(agilentHeader, withoutLastBreak(agilentRows), false), agilent, 5, "Na23", 3, 6.0, -8.0},
    };
}

} // namespace

TEST_F(ImporterTest, OrdinaryVariantsOfTheFormatsImportEveryRow)
{
    for (const CompleteInput& c : completeInputs()) {
        SCOPED_TRACE(std::string(c.importer) + ": " + c.variant);
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.fileName));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        const ImportRun run = import(c.importer, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_FALSE(run.failed);
        EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
        // The channels are looked up by name further down, so a wrong list ends the test here
        // instead of failing in each lookup.
        ASSERT_EQ(inputNames(), c.channels);
        ASSERT_EQ(data()->importedMassSpecFiles().size(), 1);
        // The closing NaN point adds one to the rows: five Agilent rows give six points, with the
        // last value at index 4 and the NaN at index 5.
        EXPECT_EQ(data()->importedMassSpecFiles().first()->numberOfDataPoints(), c.rows + 1);
        for (const QString& name : c.channels)
            EXPECT_EQ(channel(name)->length(), c.rows + 1) << name.toStdString();
        EXPECT_EQ(values(QLatin1String(c.channel))[size_t(c.index)], c.value);
        const std::vector<double> last = values(c.channels.last());
        EXPECT_EQ(last[size_t(c.rows) - 1], c.lastValue);
        EXPECT_TRUE(std::isnan(last[size_t(c.rows)]));
    }
}

TEST_F(ImporterTest, TooFewAndTooManyFieldsAreToldApart)
{
    // Line numbers count from 1: the first data row is line 8 of the Nu file, line 5 of the others.
    struct Case {
        const char* importer;
        const char* fileName;
        QByteArray bytes;
        const char* message; // after "Could not load the file \"<file>\" because "
    };
    // The row "0.1000,100.00,200.00,," splits into five parts. One empty part at the end is
    // dropped, so the message speaks of 4 fields against 3 columns. Messages about long rows quote
    // the header and its line, which is 7 in the Nu file and 4 in the others, one above the first
    // data row.
    const Case cases[] = {
        {"NuPlasma2Importer", "n.csv", nuFile(nuHeader, "1,0.200,1.25,2.5\r\n"),
         "line 8 has 4 fields where 5 are needed."},
        // A row longer than the header names the header: the header more likely lost a name.
        {"NuPlasma2Importer", "n.csv", nuFile(nuHeader, "1,0.200,1.25,2.5,0.75,1\r\n"),
         "line 8 has 6 fields, more than the 5 columns of its header (line 7, \"Cycle,Time Stamp,L1 - 238,H2 - 238,H1 - "
         "232.04\")."},
        {"ThermoElementImporter", "t.FIN2", thermoFile(thermoHeader, "1.0,1000,900\r\n"),
         "line 5 has 3 fields where 4 are needed."},
        {"ThermoElementImporter", "t.FIN2", thermoFile(thermoHeader, "1.0,1000,900,2100,5\r\n"),
         "line 5 has 5 fields, more than the 4 columns of its header (line 4, \"Time,Pb206,Pb207,Pb208\")."},
        {"AgilentImporter", "a.csv", agilentFile(agilentHeader, "0.1000,100.00\r\n"),
         "line 5 has 2 fields where 3 are needed."},
        {"AgilentImporter", "a.csv", agilentFile(agilentHeader, "0.1000,100.00,200.00,1.00\r\n"),
         "line 5 has 4 fields, more than the 3 columns of its header (line 4, \"Time [Sec],Li7,Na23\")."},
        // One empty field more than the header is no field; two are.
        {"AgilentImporter", "a.csv", agilentFile(agilentHeader, "0.1000,100.00,200.00,,\r\n"),
         "line 5 has 4 fields, more than the 3 columns of its header (line 4, \"Time [Sec],Li7,Na23\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.importer) + ": " + c.message);
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.fileName));
        ASSERT_TRUE(writeBytes(file, c.bytes));
        const ImportRun run = import(c.importer, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        EXPECT_TRUE(inputNames().isEmpty());
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        // The full list is compared, so this also proves that there is only one problem. The path
        // is filled in before the message is appended, so text quoted from the header cannot be
        // mistaken for a placeholder.
        EXPECT_EQ(run.problems(),
                  QStringList{QStringLiteral("Could not load the file \"%1\" because ").arg(file) + c.message});
    }
}
