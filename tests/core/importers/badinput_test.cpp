#include "importertestutil.h"

#include <functional>

namespace {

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
    EXPECT_TRUE(bytes.contains(before)) << fixturePath;
    return bytes.replace(before, after);
}

QByteArray upTo(const char* fixturePath, const QByteArray& end)
{
    const QByteArray bytes = fileBytes(fixture(fixturePath));
    EXPECT_TRUE(bytes.contains(end)) << fixturePath;
    return bytes.left(bytes.indexOf(end) + end.size());
}

const char* nu = "nuplasma2/older_layout.csv";
const char* thermo = "thermoelement/neptune/run02.FIN2";
const char* agilent = "agilent/english/001SMPL.csv";

const char* noRows = "Could not load the file \"%1\" because ostrel could not find any lines of data within the file.";
const char* tooFew = "Could not load the file \"%1\" because line";
const char* notNumber = "Could not load the file \"%1\" because the cell \"abc\"";

std::vector<BadInput> badInputs()
{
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
        SetUp();
        QTemporaryDir dir;
        const QString file = dir.filePath(QLatin1String(c.fileName));
        ASSERT_TRUE(writeBytes(file, c.bytes()));
        const ImportRun run = import(c.importer, file);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        ASSERT_FALSE(run.progress.isEmpty());
        EXPECT_EQ(run.progress.last(), 100.0);
        ASSERT_EQ(run.problems().size(), 1) << run.problems().join('\n').toStdString();
        EXPECT_TRUE(run.problems().first().startsWith(QString::fromUtf8(c.expected).arg(file)))
            << run.problems().first().toStdString();
        EXPECT_TRUE(inputNames().isEmpty());
        EXPECT_TRUE(data()->importedMassSpecFiles().isEmpty());
        EXPECT_TRUE(data()->samplesMetaDataList().isEmpty());
    }
}

TEST_F(ImporterTest, FileThatCannotBeOpenedEndsTheImportWithAWarning)
{
    for (const char* name : {"NuPlasma2Importer", "ThermoElementImporter", "AgilentImporter"}) {
        SCOPED_TRACE(name);
        const ImportRun run = import(name, "/no/such/file.csv");
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        EXPECT_EQ(run.progress.last(), 100.0);
        ASSERT_EQ(run.problems().size(), 1);
        EXPECT_TRUE(run.problems().first().startsWith(
            QStringLiteral("Could not load the file /no/such/file.csv for the following reason: ")));
        EXPECT_TRUE(inputNames().isEmpty());
    }
}
