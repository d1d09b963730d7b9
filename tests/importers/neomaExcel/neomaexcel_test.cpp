/*
 * Checks the reader of Neoma runs exported as Excel workbooks. Most tests build their input:
 * neomaRun fills a map of cells, a test alters some of them, and writeWorkbook saves the map as an
 * .xlsx file that is then imported or put to the format test. Since the cell values follow from
 * row and column, the expected results can be worked out by hand. The refusal tests add damaged
 * files, a zip archive without a workbook and a missing file, and expect one problem each.
 */
#include "importerfixture.h"

#include "writers/xlsxworkbook.h"

#include <QMap>
#include <QProcess>

#include <cmath>

namespace {

const QString plugin = QStringLiteral("Neoma Excel Importer");

// One sheet's cells by (row, column), from 1; a QDateTime is written as a date-time cell.
using Cells = QMap<QPair<int, int>, QVariant>;

bool writeWorkbook(const QString& path, const QList<QPair<QString, Cells>>& sheets)
{
    XlsxWorkbook wb(path);
    for (const auto& [name, cells] : sheets) {
        const int s = wb.addSheet(name);
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            // An invalid QVariant is skipped, so its cell is absent from the sheet rather than
            // written empty.
            if (it->isValid())
                wb.writeValue(s, it.key().first, it.key().second, *it);
        }
    }
    return wb.save();
}

// Row 9, where the second sample starts, is 5 × 500 ms later, at 10:00:02.750. The quarter second
// makes a reader that drops milliseconds show up.
QDateTime rowTime(int row)
{
    // Rows 4, 5, … are 0.5 s apart from 10:00:00.250 local time.
    return QDateTime(QDate(2021, 3, 4), QTime(10, 0, 0, 250)).addMSecs(qint64(row - 4) * 500);
}

// The run of the instrument's export: headers in row 2, samples marked in column A on rows 4 and 9,
// rows 4 to 12 with their times and three channels.
Cells neomaRun(const QStringList& headers = {"Static 1:85Rb", "Static 1:88Sr", "Static 1:88Sr.F"}, int lastRow = 12)
{
    Cells cells;
    cells[{1, 1}] = QStringLiteral("Raw Intensities");
    cells[{2, 1}] = QStringLiteral("Index");
    cells[{2, 4}] = QStringLiteral("Label");
    cells[{2, 5}] = QStringLiteral("TimeStamp");
    for (int k = 0; k < headers.size(); ++k)
        cells[{2, 6 + k}] = headers.at(k);
    for (int r = 4; r <= lastRow; ++r) {
        cells[{r, 5}] = rowTime(r);
        // Each value tells its channel and row: the third channel in row 4 holds 100 × 3 + 4 =
        // 304, the first in row 12 holds 112.
        for (int k = 0; k < headers.size(); ++k)
            cells[{r, 6 + k}] = double(100 * (k + 1) + r);
    }
    // These marks are written whatever lastRow is, so a shorter run has to take them out itself,
    // as the "no rows" case does.
    cells[{4, 1}] = 1.0;
    cells[{4, 4}] = QStringLiteral("Sample A");
    cells[{9, 1}] = 2.0;
    cells[{9, 4}] = QStringLiteral("Sample B");
    return cells;
}

double secondsOf(const QDateTime& t)
{
    return double(t.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

class NeomaExcelTest : public ImporterFixture
{
protected:
    // With the default name every call writes to the same path, so tests that need two workbooks
    // side by side must name them. A failed save is recorded, but the path is still returned.
    QString write(const Cells& cells, const QString& sheet = QStringLiteral("Raw Intensities"),
                  const QString& name = QStringLiteral("run.xlsx"))
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeWorkbook(path, {{sheet, cells}}));
        return path;
    }
    // GoogleTest builds a new fixture object for each test, so the folder starts empty and goes
    // with the test. Calling SetUp again within a test leaves its files in place.
    QTemporaryDir m_dir;
};

TEST_F(NeomaExcelTest, ImportsTheSamplesWithASeparatorAfterEach)
{
    const QString file = write(neomaRun());
    const ImportRun run = import(plugin, file);
    EXPECT_EQ(run.finished, 1);
    EXPECT_FALSE(run.failed);
    EXPECT_TRUE(run.problems().isEmpty()) << run.problems().join('\n').toStdString();
    EXPECT_EQ(run.tasks, QStringList{QStringLiteral("Neoma Excel Importer")});
    EXPECT_EQ(run.messages.last(), QStringLiteral("Finished loading sample data"));
    EXPECT_EQ(run.information(), QStringList{QStringLiteral("Loaded file \"%1\"").arg(file)});

    // Rows 4-8 and 9-12: 9 rows and 2 separators, at positions 5 and 10, 1 µs after the row before.
    const std::vector<double> t = times("Rb85");
    ASSERT_EQ(t.size(), 11u);
    EXPECT_NEAR(t[0], secondsOf(rowTime(4)), 1e-6);
    EXPECT_NEAR(t[4], secondsOf(rowTime(8)), 1e-6);
    // Near 1.6e9 seconds, neighbouring doubles lie about 2.4e-7 apart, so 1 µs is stored as four
    // steps, about 0.95 µs. The tolerance is smaller than a step and accepts just the double that
    // the same addition gives.
    EXPECT_NEAR(t[5], secondsOf(rowTime(8)) + 1e-6, 1e-7);
    EXPECT_NEAR(t[6], secondsOf(rowTime(9)), 1e-6);
    EXPECT_NEAR(t[10], secondsOf(rowTime(12)) + 1e-6, 1e-7);
    // Header "88Sr.F" is named by its measured mass, 88 + 19 = 107. Position 6 holds row 9, hence
    // 309, because the separator at 5 comes before it.
    const std::vector<double> sr = values("Sr107");
    EXPECT_EQ(sr[0], 304.0);
    EXPECT_TRUE(std::isnan(sr[5]));
    EXPECT_EQ(sr[6], 309.0);
    EXPECT_TRUE(std::isnan(sr[10]));

    const auto file1 = onlyFile();
    ASSERT_TRUE(file1);
    EXPECT_EQ(file1->listOfIsotopes(), (QStringList{"Rb85", "Sr88", "Sr107"})); // column order
    EXPECT_EQ(file1->listOfSamples(), (QStringList{"Sample A", "Sample B"}));
    EXPECT_EQ(file1->numberOfDataPoints(), 11);
    EXPECT_EQ(file1->machineName(), QStringLiteral("NeomaExcel"));
    EXPECT_EQ(channel("Rb85")->machineName(), QStringLiteral("Neoma"));
    const auto samples = data()->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 2);
    EXPECT_EQ(samples[0]->startDateTime(), rowTime(4));
    // A sample ends at its last row's time, not at the separator 1 µs later.
    EXPECT_EQ(samples[0]->endDateTime(), rowTime(8));
    EXPECT_EQ(samples[1]->startDateTime(), rowTime(9));
    EXPECT_EQ(samples[1]->endDateTime(), rowTime(12));
    // Bounds are computed after the import.
    EXPECT_EQ(channel("Rb85")->property("Data Maximum").toDouble(), 112.0);
}

TEST_F(NeomaExcelTest, HeadersGiveChannelNamesAndMassPairs)
{
    struct Case {
        QStringList headers;
        QStringList names;
        QList<QPair<QString, QString>> pairs;
        int warnings;
    };
    // "88Sr.F" is called Sr88 while that name is free and Sr107 once "88Sr" has taken it; its pair
    // is 88 and 107 either way. Falling back to the measured mass brings no warning. A name still
    // taken after that gets _2, then _3, with one warning for each renamed channel, so three equal
    // headers give two.
    const Case cases[] = {
        {{"Static 1:85Rb", "Static 1:88Sr", "Static 1:88Sr.F"}, {"Rb85", "Sr88", "Sr107"}, {{"85", "85"}, {"88", "88"}, {"88", "107"}}, 0},
        {{"Static 1:85Rb", "Static 1:88Sr.F"}, {"Rb85", "Sr88"}, {{"85", "85"}, {"88", "107"}}, 0},
        // The space before "m/z" is no part of the name or the pair.
        {{"Static 1:87.5 m/z", "Static 1:85Rb"}, {"mass87.5", "Rb85"}, {{"87.5", "87.5"}, {"85", "85"}}, 0},
        {{"Static 1:88Sr", "Static 1:88Sr", "Static 1:88Sr"}, {"Sr88", "Sr88_2", "Sr88_3"}, {{"88", "88"}, {"88", "88"}, {"88", "88"}}, 2},
        {{"Static 1:88Sr", "Static 1:88Sr.F", "Static 1:88Sr.F"}, {"Sr88", "Sr107", "Sr107_2"}, {{"88", "88"}, {"88", "107"}, {"88", "107"}}, 1},
        {{"238U"}, {"U238"}, {{"238", "238"}}, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        SetUp();
        const ImportRun run = import(plugin, write(neomaRun(c.headers)));
        ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
        // Warnings count among the problems although the import succeeds.
        EXPECT_EQ(run.problems().size(), c.warnings);
        const auto file = onlyFile();
        ASSERT_TRUE(file);
        EXPECT_EQ(file->listOfIsotopes(), c.names);
        for (int k = 0; k < c.names.size(); ++k) {
            const auto ch = channel(c.names.at(k));
            ASSERT_TRUE(ch) << c.names.at(k).toStdString();
            EXPECT_EQ(ch->property("Pre-shift mass").toString(), c.pairs.at(k).first);
            EXPECT_EQ(ch->property("Post-shift mass").toString(), c.pairs.at(k).second);
        }
    }
}

TEST_F(NeomaExcelTest, TheMisspelledSheetNameAndTextTimesImportToo)
{
    Cells cells = neomaRun();
    // The text keeps the milliseconds, without which the check of row 9 at 10:00:02.750 could not
    // hold.
    for (int r = 4; r <= 12; ++r)
        cells[{r, 5}] = rowTime(r).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    const QString file = write(cells, QStringLiteral("Raw Intenstities"));
    EXPECT_TRUE(importer(plugin, file)->correctFormat());
    const ImportRun run = import(plugin, file);
    ASSERT_FALSE(run.failed) << run.problems().join('\n').toStdString();
    EXPECT_NEAR(times("Sr88")[6], secondsOf(rowTime(9)), 1e-6);
}

TEST_F(NeomaExcelTest, BadFilesAreRefusedWithOneProblem)
{
    // Both helpers take the cells by value, so each case edits its own copy of the run.
    const auto without = [](Cells cells, QList<QPair<int, int>> keys) {
        for (const auto& k : keys)
            cells.remove(k);
        return cells;
    };
    const auto with = [](Cells cells, QPair<int, int> key, const QVariant& v) {
        cells[key] = v;
        return cells;
    };
    struct Case {
        const char* name;
        const char* message;
        Cells cells;
        QString sheet;
    };
    const QString raw = QStringLiteral("Raw Intensities");
    // In "time back" row 7 gets the time of row 4, which is earlier than row 6, and the row named
    // is the one that steps back. A mark on row 3 refuses the run even though rows 4 and 9 are
    // marked too. In "no rows" row 3 is marked as well, but the missing time in row 4 is what gets
    // reported. The {} in the last case passes an empty header list; it does not select the
    // default headers.
    const Case cases[] = {
        {"no sheet", "Could not find Raw Intensities sheet", neomaRun(), QStringLiteral("Sheet1")},
        {"E2", "Could not find TimeStamp column", with(neomaRun(), {2, 5}, QStringLiteral("Time")), raw},
        {"header", "Error processing channel names", with(neomaRun(), {2, 7}, QStringLiteral("Static 1:Sr")), raw},
        {"bad time", "Invalid timestamp found in row 6", with(neomaRun(), {6, 5}, QStringLiteral("yesterday")), raw},
        {"empty time", "Invalid timestamp found in row 6", without(neomaRun(), {{6, 5}}), raw},
        {"time back", "Invalid timestamp found in row 7", with(neomaRun(), {7, 5}, rowTime(4)), raw},
        {"no index", "Could not find any indices", without(neomaRun(), {{4, 1}, {9, 1}}), raw},
        {"no rows", "Invalid timestamp found in row 4",
         with(without(neomaRun({"Static 1:85Rb"}, 3), {{4, 1}, {4, 4}, {9, 1}, {9, 4}}), {3, 1}, 1.0), raw},
        {"sample on row 3", "Could not find any indices", with(with(neomaRun(), {3, 1}, 1.0), {3, 5}, rowTime(4).addSecs(-1)), raw},
        {"no channels", "Error processing channel names", neomaRun({}), raw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const ImportRun run = import(plugin, write(c.cells, c.sheet));
        expectOneProblem(run, QStringLiteral("There was a problem loading a Neoma file."));
        EXPECT_EQ(run.messages.last(), QLatin1String(c.message));
        expectNothingRegistered();
    }

    // Files that are no workbook, or a damaged one.
    const QByteArray good = fileBytes(write(neomaRun(), raw, QStringLiteral("good.xlsx")));
    const std::pair<const char*, QByteArray> files[] = {
        {"empty", QByteArray()},
        {"truncated", good.left(good.size() / 2)},
        {"text", fileBytes(fixture(QStringLiteral("attom/run1.csv")))},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        SetUp();
        const QString path = m_dir.filePath(QStringLiteral("bad.xlsx"));
        writeBytes(path, bytes);
        const ImportRun run = import(plugin, path);
        expectOneProblem(run, QStringLiteral("There was a problem loading a Neoma file."));
        EXPECT_EQ(run.messages.last(), QStringLiteral("Could not open file"));
        expectNothingRegistered();
    }

    // A zip archive that holds no workbook.
    SetUp();
    const QString zip = m_dir.filePath(QStringLiteral("other.xlsx"));
    QProcess python;
    // With -c, sys.argv[0] is "-c" itself, so the archive's path arrives as sys.argv[1]. The
    // archive is named .xlsx, so the refusal has to come from its content.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import sys, zipfile; z = zipfile.ZipFile(sys.argv[1], 'w'); "
                                                       "z.writestr('xl/readme.xml', '<a/>'); z.close()"),
                  zip});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_FALSE(importer(plugin, zip)->correctFormat());
    const ImportRun run = import(plugin, zip);
    expectOneProblem(run, QStringLiteral("There was a problem loading a Neoma file."));
    expectNothingRegistered();

    // A file that cannot be opened at all.
    SetUp();
    // The log text here ends in "for reading", unlike that of files which open but hold no usable
    // run.
    const ImportRun missing = import(plugin, m_dir.filePath(QStringLiteral("missing.xlsx")));
    expectOneProblem(missing, QStringLiteral("There was a problem loading a Neoma file for reading."));
    EXPECT_EQ(missing.messages.last(), QStringLiteral("Could not open file"));
}

TEST_F(NeomaExcelTest, FormatTestLooksAtTheSheetsOwnCells)
{
    const QString good = write(neomaRun());
    EXPECT_TRUE(importer(plugin, good)->correctFormat());
    // The extension test is case-sensitive.
    const QString upper = m_dir.filePath(QStringLiteral("RUN.XLSX"));
    // The copy has the same content, so the suffix alone decides. QFile::copy never overwrites, so
    // where file names ignore case it fails, and the assertion stops the test.
    ASSERT_TRUE(QFile::copy(good, upper));
    EXPECT_FALSE(importer(plugin, upper)->correctFormat());
    EXPECT_FALSE(importer(plugin, write(neomaRun(), QStringLiteral("Sheet1"), QStringLiteral("other.xlsx")))->correctFormat());
    Cells noStamp = neomaRun();
    // This differs from the expected header in one letter's case, which is enough to be turned
    // down.
    noStamp[{2, 5}] = QStringLiteral("Timestamp");
    EXPECT_FALSE(importer(plugin, write(noStamp, QStringLiteral("Raw Intensities"), QStringLiteral("stamp.xlsx")))->correctFormat());
    EXPECT_FALSE(importer(plugin, m_dir.filePath(QStringLiteral("missing.xlsx")))->correctFormat());
    EXPECT_FALSE(importer(plugin, QString())->correctFormat());

    // A workbook of reference values is no Neoma run.
    const QString values = outsideData() + QStringLiteral("/reference-materials/laicpms_stds_tidy.xlsx");
    // The workbook lies outside the test data and may be absent; the check is then left out and
    // the test still passes.
    if (QFileInfo::exists(values)) {
        EXPECT_FALSE(importer(plugin, values)->correctFormat());
    }
}
