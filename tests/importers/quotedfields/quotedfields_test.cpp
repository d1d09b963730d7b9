// Each instrument reader of delimited text, given one channel name written as a quoted field that holds
// the file's delimiter (as a spreadsheet writes such a name), reads it as one field: the file gives
// as many channels as before, and every other channel the same values. Read by splitting at every
// delimiter, the quoted name would become two columns and shift the values of the columns after it.

#include "importerfixture.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

struct QuotedCase
{
    const char* plugin;
    const char* fixture;  // below tests/data/importers; its folder is copied whole (companion files)
    const char* name;     // the header text that becomes a quoted name
    const char* quoted;   // what it becomes
    const char* text = nullptr; // instead of a fixture: the file's text, written as `fixture`
    // The header with a name holding a line break, where it is not `quoted` with its ", " broken.
    const char* lineBroken = nullptr;
};

// A Vitesse line file as the instrument writes it: its header, the columns, three rows 100 ms apart.
const char kVitesseLine[] = "Timestamp:, 2024-03-01T10:00:00.000\nLaser line number:, 1\nLaser line name:, Line 1\n"
                            "Laser image name:, Image1\nStarting X:, 10\nStarting Y:, 5\nStarting Z:, 1\n"
                            "Spot size:, 5\nSpot spacing:, 2\nNumber of shots:, 100\nDirection of ablation:, 1,0\n"
                            "Laser rep rate:, 20\nCycle time [ms],x [um],y [um],238U [cps],56Fe [cps]\n"
                            "0,10,5,100,0\n100,20,5,101,2.5\n200,30,5,102,5\n";

const QuotedCase kCases[] = {
    {"AgilentImporter", "agilent/english/001SMPL.csv", "Time [Sec],Li7,Na23", "Time [Sec],Li7,\"Na23, wet\""},
    {"AnalytikJenaImporter", "analytikjena/comma.prn", "Scan,Time(sec),Li7,Li7", "Scan,Time(sec),Li7,\"Li7, b\""},
    {"AttomImporter", "attom/run1.csv", "137Ba++(68),Mode,", "\"137Ba++(68), a\",Mode,"},
    {"iCAP Importer", "icap/shifted.csv", "Time,7Li,", "Time,\"7Li, a\","},
    {"NuPlasma2Importer", "nuplasma2/newer_layout.csv", "Cycle,Time Stamp,L3 - 204,", "Cycle,Time Stamp,\"L3 - 204, a\","},
    {"PerkinElmerImporter", "perkinelmer/count/run7.csv", "Time in Seconds ,Pb208/208,", "Time in Seconds ,\"Pb208/208, a\","},
    {"ShimadzuImporter", "shimadzu/acq01.csv", "Time,Li7,Na23 ,Mg24", "Time,\"Li7, a\",Na23 ,Mg24"},
    {"ThermoElementImporter", "thermoelement/element/sample01.FIN2", "Time,Li7,7Li,", "Time,\"Li7, a\",7Li,"},
    // The format's test reads the first channel as mass and element, up to a comma.
    {"XSeriesImporter", "xseries/threeruns.csv", "Time,7Li,23Na,43Ca", "Time,\"7Li, a\",23Na,43Ca", nullptr,
     "Time,7Li,\"23Na\nb\",43Ca"},
    {"VitesseText", "line1.csv", "238U [cps],", "\"238U [cps], raw\",", kVitesseLine},
};

// The quoted name of a case, holding the delimiter or, instead of its ", ", a line break.
enum class Held { Delimiter, LineBreak };

QByteArray quotedName(const QuotedCase& c, Held held)
{
    if (held == Held::LineBreak && c.lineBroken)
        return c.lineBroken;
    QByteArray quoted = c.quoted;
    if (held == Held::LineBreak)
        quoted.replace(", ", "\n");
    return quoted;
}

class QuotedFieldsTest : public ImporterFixture
{
protected:
    // Every case with its name quoted so: as many channels as before, the same values.
    void expectOneColumn(Held held);

    // The input channels of one import: name -> values.
    std::map<QString, std::vector<double>> importChannels(const QString& plugin, const QString& path)
    {
        SetUp();
        const ImportRun run = import(plugin, path);
        EXPECT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        std::map<QString, std::vector<double>> channels;
        for (const QString& name : inputNames())
            channels[name] = values(name);
        return channels;
    }
};

bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
        if (!QFile::copy(f.absoluteFilePath(), to + QLatin1Char('/') + f.fileName()))
            return false;
    return true;
}

} // namespace

void QuotedFieldsTest::expectOneColumn(Held held)
{
    for (const QuotedCase& c : kCases) {
        SCOPED_TRACE(std::string(c.plugin) + (held == Held::LineBreak ? ", a line break" : ", the delimiter"));
        QTemporaryDir dir;
        QString path = dir.filePath(QLatin1String(c.fixture));
        if (c.text) {
            ASSERT_TRUE(writeBytes(path, c.text));
        } else {
            const QFileInfo source(fixture(QLatin1String(c.fixture)));
            ASSERT_TRUE(copyFolder(source.absolutePath(), dir.path()));
            path = dir.filePath(source.fileName());
        }

        const auto plain = importChannels(QLatin1String(c.plugin), path);
        ASSERT_FALSE(plain.empty());

        QByteArray bytes = fileBytes(path);
        ASSERT_TRUE(bytes.contains(c.name)) << c.name;
        bytes.replace(c.name, quotedName(c, held));
        ASSERT_TRUE(writeBytes(path, bytes));
        // The importer still knows the file as its own, as a folder or the import menu asks it.
        const auto imp = importer(QLatin1String(c.plugin), path);
        ASSERT_TRUE(imp);
        EXPECT_TRUE(imp->correctFormat());
        const auto quoted = importChannels(QLatin1String(c.plugin), path);

        EXPECT_EQ(quoted.size(), plain.size());
        // Every channel that kept its name kept its values; one channel at most took another name.
        int renamed = 0;
        for (const auto& [name, v] : plain) {
            const auto it = quoted.find(name);
            if (it == quoted.end()) {
                ++renamed;
                continue;
            }
            // Missing values (the closing NaN of every channel) are equal where both are missing.
            const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
            EXPECT_TRUE(it->second.size() == v.size() && std::equal(v.begin(), v.end(), it->second.begin(), same))
                << name.toStdString();
        }
        EXPECT_LE(renamed, 1);
        QStringList names;
        for (const auto& entry : quoted)
            names << entry.first;
        EXPECT_FALSE(names.filter(QStringLiteral("\"")).size()) << names.join(' ').toStdString();
    }
}

TEST_F(QuotedFieldsTest, AQuotedNameHoldingTheDelimiterIsOneColumn)
{
    expectOneColumn(Held::Delimiter);
}

// Read as the lines of the file, a name with a line break would end the header there: its second line
// would become the first data row (or a header of the wrong field count) and the rows would move by one.
TEST_F(QuotedFieldsTest, AQuotedNameHoldingALineBreakIsOneColumn)
{
    expectOneColumn(Held::LineBreak);
}
