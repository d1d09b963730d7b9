// Every instrument reader given one of its files cut after its header (and the lines a reader reads
// with it: dwell times, units, time stamps), then no data row: blank lines, blank lines and a footer, or
// a line that is no row. Each refuses the file naming it and registers nothing: a reader whose vectors
// have room for rows it never read would otherwise hand that room on as values.

#include "importerfixture.h"

#include <vector>

namespace {

struct HeaderOnly
{
    const char* plugin;
    const char* file;     // below tests/data/importers
    const char* headEnd;  // the file is kept up to and including this text
    std::vector<const char*> companions = {}; // files of the same folder the reader reads too
    const char* dateFormat = nullptr;         // "agilentDateFormat"
};

// A Vitesse line file up to its column header.
const char kVitesseHead[] = "Timestamp:, 2024-03-01T10:00:00.000\nLaser line number:, 1\nLaser line name:, Line 1\n"
                            "Laser image name:, Image1\nStarting X:, 10\nStarting Y:, 5\nStarting Z:, 1\n"
                            "Spot size:, 5\nSpot spacing:, 2\nNumber of shots:, 100\nDirection of ablation:, 1,0\n"
                            "Laser rep rate:, 20\nCycle time [ms],x [um],y [um],238U [cps],56Fe [cps]\n";

const std::vector<HeaderOnly>& headerOnlyFiles()
{
    static const std::vector<HeaderOnly> files = {
        {"AgilentImporter", "agilent/english/001SMPL.csv", "Time [Sec],Li7,Na23,Ca43\r\n"},
        {"AnalytikJenaImporter", "analytikjena/comma.prn", "Scan,Time(sec),Li7,Li7\n"},
        {"AttomImporter", "attom/run1.csv", "Cycle,s,cps,cps,,cps,\n", {"run1_analysis.csv"}},
        {"iCAP Importer", "icap/shifted.csv", "xcal factor=4.5,\r\n"},
        {"NuPlasma2Importer", "nuplasma2/older_layout.csv", "H1 - 232.04\r\n"},
        {"PerkinElmerImporter", "perkinelmer/count/run7.csv", "As75/91\r\n\r\n"},
        {"PerkinElmerImporter", "perkinelmer/countrate/run1.xl", "Na23\r\n", {"stamps.pex"}},
        // A report's block without counts after its raw-data line, and one without time stamps.
        {"PerkinElmerImporter", "perkinelmer/report/labelled.REP", "Raw Data\r\n"},
        {"PerkinElmerImporter", "perkinelmer/report/unlabelled.REP", "U,238.051,100\r\n"},
        {"ShimadzuImporter", "shimadzu/acq01.csv", "Time,Li7,Na23 ,Mg24\r\n"},
        {"ThermoElementImporter", "thermoelement/neptune/run02.FIN2", "Pb208\r\n"},
        {"XSeriesImporter", "xseries/threeruns.csv", "(Run: 1)\r\n"},
    };
    return files;
}

struct Ending
{
    const char* name;
    QByteArray lines; // written with line feeds; given the fixture's line ends
};

const Ending kEndings[] = {
    {"blank lines", "\n\n\n"},
    {"blank lines and a footer", "\n\nEnd\n"},
    {"a line that is no row", "Total,,\n"},
};

class NoDataRowTest : public ImporterFixture
{
protected:
    // Imports the text as the reader's file in a folder of its own (with its companions) and expects the
    // refusal naming it.
    void expectRefused(const char* plugin, const QString& name, const QByteArray& text,
                       const QStringList& companionsFrom = {})
    {
        SetUp();
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        ASSERT_TRUE(writeBytes(path, text));
        for (const QString& companion : companionsFrom)
            ASSERT_TRUE(writeBytes(dir.filePath(QFileInfo(companion).fileName()), fileBytes(companion)));
        const ImportRun run = import(QLatin1String(plugin), path);
        EXPECT_EQ(run.finished, 1);
        EXPECT_TRUE(run.failed);
        const QString problems = run.problems().join('\n');
        EXPECT_TRUE(problems.contains(path)) << problems.toStdString();
        expectNothingRegistered();
    }
};

} // namespace

TEST_F(NoDataRowTest, EveryDelimitedReaderRefusesAHeaderWithoutRows)
{
    for (const HeaderOnly& f : headerOnlyFiles()) {
        if (f.dateFormat)
            set("agilentDateFormat", QLatin1String(f.dateFormat));
        const QByteArray head = upTo(QLatin1String(f.file), f.headEnd);
        const bool crlf = head.contains("\r\n");
        QStringList companions;
        for (const char* c : f.companions)
            companions << fixture(QFileInfo(QLatin1String(f.file)).path() + QLatin1Char('/') + QLatin1String(c));
        for (const Ending& e : kEndings) {
            SCOPED_TRACE(std::string(f.plugin) + " " + f.file + ": " + e.name);
            QByteArray ending = e.lines;
            if (crlf)
                ending.replace("\n", "\r\n");
            expectRefused(f.plugin, QFileInfo(QLatin1String(f.file)).fileName(), head + ending, companions);
        }
    }
}

TEST_F(NoDataRowTest, TheVitesseTextReaderRefusesAHeaderWithoutRows)
{
    for (const Ending& e : kEndings) {
        SCOPED_TRACE(e.name);
        expectRefused("VitesseText", QStringLiteral("line1.csv"), QByteArray(kVitesseHead) + e.lines);
    }
}

// The Neoma workbook in XML: its two header rows (names, units), then no row, an empty row, or a row that
// holds only a text.
TEST_F(NoDataRowTest, TheNeomaReaderRefusesHeaderRowsWithoutData)
{
    const QByteArray head = upTo(QStringLiteral("neoma/run.xml"), "<Data ss:Type=\"String\">Value</Data></Cell></Row>\n");
    const QByteArray close = "  </Table>\n </Worksheet>\n</Workbook>\n";
    const std::pair<const char*, QByteArray> rows[] = {
        {"no row", QByteArray()},
        {"an empty row", "   <Row ss:Index=\"3\"></Row>\n"},
        {"a row of one text", "   <Row ss:Index=\"3\"><Cell ss:Index=\"1\"><Data ss:Type=\"String\">End</Data></Cell></Row>\n"},
    };
    for (const auto& [name, row] : rows) {
        SCOPED_TRACE(name);
        expectRefused("Neoma Importer", QStringLiteral("run.xml"), head + row + close);
    }
}
