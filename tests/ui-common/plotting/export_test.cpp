/*
 * Tests what a plot writes to disk: figures, whose format follows the file suffix, and workbooks
 * holding the plotted numbers. Files go into a temporary folder and are checked by their first
 * bytes or by the cells read back from the sheet "Data". A failed export must return false and log
 * exactly one error that names the file, so those tests clear the shared log before each attempt.
 * The last test goes through the menu entries, which ask for a file name in a modal dialog.
 */
#include "log/log.h"
#include "plotting/ostrelcustomplot.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <unistd.h>

namespace {

// Returns up to n bytes from the start of the file, and an empty array if it cannot be opened. A
// file that was never written therefore fails the comparison with its expected first bytes.
QByteArray head(const QString& path, int n = 8)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.read(n);
}

// Counts the errors in the whole log whose message contains the file's name without its folder.
// Entries from earlier saves would count too, so the log has to be cleared before the call under
// test.
int errorsNaming(const QString& fileName)
{
    int n = 0;
    for (const auto& e : OvLog().entries())
        if (e->type() == LogEntry::Error && e->message().contains(QFileInfo(fileName).fileName())) ++n;
    return n;
}

// The cells of a workbook's sheet "Data" as openpyxl reads them: "A1" -> value.
QMap<QString, QJsonValue> dataCells(const QString& path)
{
    const QJsonObject dump = ostreltest::dumpWorkbook(path);
    const QJsonObject data = ostreltest::sheet(dump, QStringLiteral("Data"));
    QMap<QString, QJsonValue> out;
    for (const QJsonValue& c : data.value(QStringLiteral("cells")).toArray()) {
        const QJsonObject cell = c.toObject();
        const int column = cell.value(QStringLiteral("column")).toInt();
        // Turns column and row numbers, both counted from 1, into a cell name: column 4, row 6
        // gives "D6". One letter is enough for columns 1 to 26.
        const QString name = QString(QChar('A' + column - 1)) + QString::number(cell.value(QStringLiteral("row")).toInt());
        // Cells missing from the dump get no entry. Looking one up gives a default QJsonValue,
        // which is null, and the tests for blank cells rely on that.
        out.insert(name, cell.value(QStringLiteral("value")));
    }
    return out;
}

struct ExportFixture
{
    // Starts each test with one named graph of three points and a fixed widget size, which raster
    // figures take over as their pixel size.
    ExportFixture()
    {
        plot.resize(600, 400);
        QCPGraph* g = plot.addGraph();
        g->setName(QStringLiteral("Mg24"));
        g->setData({1, 2, 3}, {10, 20, 15});
        plot.rescaleAxes();
        plot.replot();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The folder and all files in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    OstrelCustomPlot plot;
};

} // namespace

TEST(PlotExportTest, FigureFormatFollowsTheSuffix)
{
    ExportFixture f;
    struct Case {
        const char* asked;
        // The file that must exist afterwards. A missing or unknown suffix has ".pdf" appended, so
        // "plot.txt" becomes "plot.txt.pdf"; a known suffix is kept exactly as typed, capitals
        // included.
        const char* written;
        // The first bytes that identify the format, which prove that the content, and not just the
        // name, follows the suffix.
        QByteArray magic;
    };
    const Case cases[] = {
        {"plot", "plot.pdf", "%PDF"},
        {"plot.txt", "plot.txt.pdf", "%PDF"},
        {"plot.PNG", "plot.PNG", "\x89PNG"},
        {"plot.jpg", "plot.jpg", "\xFF\xD8\xFF"},
        {"plot.jpeg", "plot.jpeg", "\xFF\xD8\xFF"},
        {"plot.bmp", "plot.bmp", "BM"},
        {"plot.svg", "plot.svg", "<?xml"},
        {"plot.tif", "plot.tif", "II*"},
        {"plot.TIFF", "plot.TIFF", "II*"},
        {"plot.Pdf", "plot.Pdf", "%PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_TRUE(f.plot.saveFigureTo(f.path(QString::fromLatin1(c.asked))));
        EXPECT_TRUE(head(f.path(QString::fromLatin1(c.written))).startsWith(c.magic));
    }
    // Raster figures have the widget's size.
    EXPECT_EQ(QImage(f.path(QStringLiteral("plot.PNG"))).size(), QSize(600, 400));
}

TEST(PlotExportTest, AFailedFigureSaveLogsOneErrorNamingTheFile)
{
    ExportFixture f;
    struct Case {
        const char* name;
        QString file;
    };
    QFile readOnly(f.path(QStringLiteral("locked.png")));
    ASSERT_TRUE(readOnly.open(QIODevice::WriteOnly));
    // Known content, so that the end of the test can tell whether a refused save truncated or
    // replaced the file.
    readOnly.write("keep");
    readOnly.close();
    readOnly.setPermissions(QFileDevice::ReadOwner);
    // A folder whose name looks like a figure: the path exists and has a known suffix, yet it
    // cannot be opened for writing.
    ASSERT_TRUE(QDir(f.dir.path()).mkdir(QStringLiteral("folder.png")));
    std::vector<Case> cases = {
        {"missing folder png", f.path(QStringLiteral("nowhere/fig.png"))},
        {"missing folder pdf", f.path(QStringLiteral("nowhere/fig2.pdf"))},
        {"missing folder svg", f.path(QStringLiteral("nowhere/fig3.svg"))},
        {"a folder of that name", f.path(QStringLiteral("folder.png"))},
    };
    // The administrator writes read-only files all the same.
    if (geteuid() != 0) cases.push_back({"read-only file", f.path(QStringLiteral("locked.png"))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OvLog().clear();
        EXPECT_FALSE(f.plot.saveFigureTo(c.file));
        // Exactly one: a failure reported at two levels would give 2, a silent one 0.
        EXPECT_EQ(errorsNaming(c.file), 1);
    }
    EXPECT_EQ(head(f.path(QStringLiteral("locked.png"))), QByteArray("keep"));
}

TEST(PlotExportTest, PlotDataWorkbookHoldsEveryGraph)
{
    // Two graphs A (3 points) and B (5 points): A1:D1 the headers, A2:B4 and C2:D6 the numbers.
    ExportFixture f;
    // Removes the fixture's own graph, so that A fills the first two columns.
    f.plot.clearGraphs();
    QCPGraph* a = f.plot.addGraph();
    a->setName(QStringLiteral("A"));
    // Row 1 holds the headers, so point i, counted from 0, is in row i + 2: this NaN belongs in
    // B3, and the infinity of graph B below in D6.
    a->setData({1, 2, 3}, {10, std::numeric_limits<double>::quiet_NaN(), 30});
    QCPGraph* b = f.plot.addGraph();
    b->setName(QStringLiteral("B"));
    b->setData({1, 2, 3, 4, 5}, {5, 4, 3, 2, std::numeric_limits<double>::infinity()});
    // Given without a suffix; ".xlsx" is appended, as the next line's path shows.
    ASSERT_TRUE(f.plot.exportPlotDataTo(f.path(QStringLiteral("data"))));
    const QMap<QString, QJsonValue> cells = dataCells(f.path(QStringLiteral("data.xlsx")));
    ASSERT_FALSE(cells.isEmpty());
    EXPECT_EQ(cells.value("A1").toString(), QStringLiteral("A_X"));
    EXPECT_EQ(cells.value("B1").toString(), QStringLiteral("A_Y"));
    EXPECT_EQ(cells.value("C1").toString(), QStringLiteral("B_X"));
    EXPECT_EQ(cells.value("D1").toString(), QStringLiteral("B_Y"));
    EXPECT_EQ(cells.value("A4").toDouble(), 3);
    EXPECT_EQ(cells.value("B2").toDouble(), 10);
    EXPECT_TRUE(cells.value("B3").isNull() || cells.value("B3").toString().isEmpty()); // NaN blank
    EXPECT_EQ(cells.value("C6").toDouble(), 5);
    EXPECT_EQ(cells.value("D5").toDouble(), 2);
    EXPECT_TRUE(cells.value("D6").isNull() || cells.value("D6").toString().isEmpty()); // infinity blank
    // A has two points fewer than B, so its columns must stop at row 4 and not be padded. Column E
    // shows that nothing follows the last graph.
    for (const char* empty : {"A5", "A6", "B5", "E1", "E2"})
        EXPECT_TRUE(cells.value(empty).isNull() || cells.value(empty).toString().isEmpty()) << empty;

    // An upper-case suffix is used as it is.
    EXPECT_TRUE(f.plot.exportPlotDataTo(f.path(QStringLiteral("upper.XLSX"))));
    EXPECT_TRUE(QFileInfo::exists(f.path(QStringLiteral("upper.XLSX"))));
    EXPECT_FALSE(QFileInfo::exists(f.path(QStringLiteral("upper.XLSX.xlsx"))));
}

TEST(PlotExportTest, BoxPlotsAndHistogramsGoAfterTheGraphs)
{
    ExportFixture f; // graph "Mg24" in columns A and B
    // The y axis label becomes the corner cell of the box table.
    f.plot.yAxis->setLabel(QStringLiteral("Counts"));
    auto* box = new QCPStatisticalBox(f.plot.xAxis, f.plot.yAxis);
    box->setName(QStringLiteral("BoxPlotStatistical"));
    // The arguments are key, minimum, lower quartile, median, upper quartile and maximum. Under
    // the row "ROI Name" they fill rows 3 to 7, so the second box's median 30 lands in E5 and its
    // maximum 50 in E7.
    box->addData(1, 1, 2, 3, 4, 5);
    box->addData(2, 10, 20, 30, 40, 50);
    // The box columns take their headings from the axis tick labels: the box at key 1 is headed
    // "Spot 1", the one at key 2 "Spot 2".
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    ticker->addTick(1, QStringLiteral("Spot 1"));
    ticker->addTick(2, QStringLiteral("Spot 2"));
    f.plot.xAxis->setTicker(ticker);
    auto* bars = new QCPBars(f.plot.xAxis, f.plot.yAxis);
    // The name marks these bars as a histogram for the export; the headers in F1 and G1 use it
    // without the leading "Plot ".
    bars->setName(QStringLiteral("Plot HistogramInspector_Mg24"));
    bars->addData({0.5, 1.5}, {7, 9});

    ASSERT_TRUE(f.plot.exportPlotDataTo(f.path(QStringLiteral("stats.xlsx"))));
    const QMap<QString, QJsonValue> cells = dataCells(f.path(QStringLiteral("stats.xlsx")));
    // Graph: A, B. Box table from C: corner label, six row headers, one column per box.
    EXPECT_EQ(cells.value("A1").toString(), QStringLiteral("Mg24_X"));
    EXPECT_EQ(cells.value("B4").toDouble(), 15);
    EXPECT_EQ(cells.value("C1").toString(), QStringLiteral("Counts"));
    EXPECT_EQ(cells.value("C2").toString(), QStringLiteral("ROI Name"));
    EXPECT_EQ(cells.value("C7").toString(), QStringLiteral("Max"));
    EXPECT_EQ(cells.value("D2").toString(), QStringLiteral("Spot 1"));
    EXPECT_EQ(cells.value("D3").toDouble(), 1);
    EXPECT_EQ(cells.value("E5").toDouble(), 30); // second box's median
    EXPECT_EQ(cells.value("E7").toDouble(), 50);
    // Histogram in the next two free columns, F and G.
    EXPECT_EQ(cells.value("F1").toString(), QStringLiteral("HistogramInspector_Mg24_X values"));
    EXPECT_EQ(cells.value("G1").toString(), QStringLiteral("HistogramInspector_Mg24_Y values"));
    EXPECT_EQ(cells.value("F3").toDouble(), 1.5);
    EXPECT_EQ(cells.value("G3").toDouble(), 9);

    // A plain numeric x axis: only the corner and the headers.
    f.plot.xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    bars->setName(QStringLiteral("Other bars")); // no longer a histogram: writes nothing
    ASSERT_TRUE(f.plot.exportPlotDataTo(f.path(QStringLiteral("plain.xlsx"))));
    const QMap<QString, QJsonValue> plain = dataCells(f.path(QStringLiteral("plain.xlsx")));
    EXPECT_EQ(plain.value("C2").toString(), QStringLiteral("ROI Name"));
    EXPECT_TRUE(plain.value("D2").isNull() || plain.value("D2").toString().isEmpty());
    EXPECT_TRUE(plain.value("F1").isNull() || plain.value("F1").toString().isEmpty());
}

TEST(PlotExportTest, DataThatCannotBeWrittenGivesOneErrorAndNoFile)
{
    ExportFixture f;
    // No graph at all still writes a workbook with the page "Data".
    OstrelCustomPlot empty;
    // Having nothing to export is not a failure.
    ASSERT_TRUE(empty.exportPlotDataTo(f.path(QStringLiteral("empty.xlsx"))));
    const QJsonObject dump = ostreltest::dumpWorkbook(f.path(QStringLiteral("empty.xlsx")));
    EXPECT_FALSE(ostreltest::sheet(dump, QStringLiteral("Data")).isEmpty());

    struct Case {
        const char* name;
        QString file;
        int points;
    };
    const Case cases[] = {
        {"missing folder", f.path(QStringLiteral("nowhere/data.xlsx")), 3},
        // 1,048,577 points and a header row need one row more than a worksheet has.
        {"more points than rows", f.path(QStringLiteral("huge.xlsx")), 1048577},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVector<double> keys(c.points), values(c.points);
        for (int i = 0; i < c.points; ++i) keys[i] = values[i] = i;
        // The final true tells the library that the keys are already sorted, which they are, and
        // spares it sorting over a million points.
        f.plot.graph(0)->setData(keys, values, true);
        OvLog().clear();
        EXPECT_FALSE(f.plot.exportPlotDataTo(c.file));
        EXPECT_EQ(errorsNaming(c.file), 1);
        // Neither failure may leave a partly written workbook behind.
        EXPECT_FALSE(QFileInfo::exists(c.file));
    }
}

TEST(PlotExportTest, MenuEntriesAskForTheFileAndCancelWritesNothing)
{
    ExportFixture f;
    const QString target = f.path(QStringLiteral("asked"));
    // Answer the save dialog of "Save data" with a name; the workbook gets its suffix.
    uitest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export plot data"));
        ostreltest::typeIntoFileDialog(dialog, target);
        // accept is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // The call blocks while its dialog is open, so the answer has to be registered beforehand.
    f.plot.exportPlotData();
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral(".xlsx")));

    // Cancelling "Save figure" writes nothing.
    const int before = QDir(f.dir.path()).entryList(QDir::Files).size();
    uitest::onNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    f.plot.saveFigure();
    // The number of files is compared, since a cancelled save has no name to look for; the
    // workbook saved above is part of both counts.
    EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files).size(), before);
}
