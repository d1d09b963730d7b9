// The exporting table view: copy, HTML of the selection, CSV and workbook read back with pandas
// and openpyxl.

#include "../uitesthelpers.h"

#include "widgets/ostreltableview.h"

#include "log/log.h"
#include "readback.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Three rows of the texts a table of imported values can show.
std::unique_ptr<QStandardItemModel> makeModel()
{
    // The model is built fresh for each test, so a test may replace items or swap the model
    // without touching the others.
    auto model = std::make_unique<QStandardItemModel>(3, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value, ppm"), QStringLiteral("Note")});
    model->setVerticalHeaderLabels({QStringLiteral("r1"), QStringLiteral("r2"), QStringLiteral("r3")});
    // Each text serves a check. The comma in "a,b", like the one in the header "Value, ppm", comes
    // back from CSV as a semicolon and the line break as a space; "<5" and "&co" need escaping in
    // HTML; "3.0e2" becomes the number 300 in a workbook while "nan" and "inf" stay texts.
    // Changing a cell changes what several tests expect.
    const char* cells[3][3] = {{"a,b", "3.0e2", "<5"}, {"x;y", "nan", "line\nbreak"}, {"&co", "inf", "n/a"}};
    // The model takes ownership of an item passed to setItem, so the bare new needs no delete.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            model->setItem(r, c, new QStandardItem(QString::fromUtf8(cells[r][c])));
    return model;
}

// Takes a copy of the texts logged so far. The log may already hold entries from earlier work, so
// callers compare a count taken before the export with one taken after it.
QStringList logMessages()
{
    QStringList messages;
    for (const auto& entry : OvLog().entries())
        messages << entry->message();
    return messages;
}

class TableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = makeModel();
        view.setModel(model.get());
        view.resize(420, 160);
        // A fatal failure in SetUp keeps the test body from running, so no export is tried without
        // a folder.
        ASSERT_TRUE(dir.isValid());
    }
    // Replaces the selection with exactly these (row, column) pairs, counted from 0. The flag
    // Select adds to what is there, which allows cells that don't touch; the clearing before it
    // drops the previous case. An empty list leaves nothing selected.
    void select(std::initializer_list<std::pair<int, int>> cells)
    {
        view.selectionModel()->clearSelection();
        for (const auto& cell : cells)
            view.selectionModel()->select(model->index(cell.first, cell.second), QItemSelectionModel::Select);
    }
    // Declared before the view, hence destroyed after it: the view never outlives the model it
    // shows.
    std::unique_ptr<QStandardItemModel> model;
    OstrelTableView view;
    QTemporaryDir dir;
};

TEST_F(TableViewTest, CopyJoinsCellsOfARowWithTabsAndRowsWithLineFeeds)
{
    struct Case
    {
        std::initializer_list<std::pair<int, int>> cells;
        const char* text;
    };
    // In the first case the cells lie on a diagonal, and the unselected neighbours leave no tab
    // behind. The empty selection comes last on purpose: the clipboard then still holds
    // "a,b\t3.0e2", and the copy must replace it with an empty text.
    const Case cases[] = {
        {{{0, 1}, {1, 0}}, "3.0e2\nx;y"},
        {{{0, 0}, {0, 1}}, "a,b\t3.0e2"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        select(c.cells);
        view.setFocus();
        // Copying goes through the platform's key sequence, so the view's reaction to the keys is
        // tested along with the text.
        QTest::keySequence(&view, QKeySequence::Copy);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(TableViewTest, HtmlCoversTheRowsAndColumnsOfTheSelectionAndEscapesTexts)
{
    // Two opposite corners: the row r2 and the column "Value, ppm" hold no selected cell and drop
    // out, while (0, 2) and (2, 0) come in because their row and column are both touched.
    select({{0, 0}, {2, 2}});
    const QString html = view.selectionToHtml();
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html>     <head>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</table></html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><th>Selection</th><th>Name</th><th>Note</th></tr>\n")));
    // Rows 1 and 3, columns A and C, the unselected cells of those included; "<" and "&" escaped.
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>r1</td><td>a,b</td><td>&lt;5</td></tr>\n")));
    EXPECT_TRUE(html.contains(QStringLiteral("<tr><td>r3</td><td>&amp;co</td><td>n/a</td></tr>\n")));
    EXPECT_FALSE(html.contains(QStringLiteral("r2")));
    // The colour is compared with the view's own palette, so the check holds under whichever theme
    // is active.
    EXPECT_TRUE(html.contains(QStringLiteral("border-color: ") + view.palette().color(QPalette::AlternateBase).name()));
}

TEST_F(TableViewTest, CsvReadBackWithPandas)
{
    view.setColumnHidden(2, true); // hidden columns are written too
    for (bool rowHeaders : {false, true}) {
        SCOPED_TRACE(rowHeaders);
        const QString path = dir.filePath(rowHeaders ? QStringLiteral("with.csv") : QStringLiteral("without.csv"));
        ASSERT_TRUE(view.writeCsv(path, rowHeaders));
        const QJsonObject table = ostreltest::readTable(path, QStringLiteral(","));
        // The error is checked first so that a failed read shows its own message, not just a wrong
        // row count.
        ASSERT_FALSE(table.contains(QStringLiteral("error"))) << table.value(QStringLiteral("error")).toString().toStdString();
        const QJsonArray rows = table.value(QStringLiteral("rows")).toArray();
        ASSERT_EQ(rows.size(), 4) << "a line break in a cell must not split its row";
        // Row headers occupy field 0, so model column c is found at c + o. "Note" is field 2
        // without them and 3 with them, and the header line has 4 or 5 fields, the empty last one
        // included.
        const int o = rowHeaders ? 1 : 0;
        const QJsonArray header = rows.at(0).toArray();
        // Every line ends with a separator: pandas sees one empty last field.
        ASSERT_EQ(header.size(), 3 + o + 1);
        if (rowHeaders) {
            EXPECT_EQ(header.at(0).toString(), QString());
        }
        EXPECT_EQ(header.at(o).toString(), QStringLiteral("Name"));
        // A comma inside a text is written as a semicolon. This can't be undone on reading: "a,b"
        // arrives as "a;b", just as "x;y" arrives unchanged.
        EXPECT_EQ(header.at(o + 1).toString(), QStringLiteral("Value; ppm"));
        const QJsonArray first = rows.at(1).toArray();
        if (rowHeaders) {
            EXPECT_EQ(first.at(0).toString(), QStringLiteral("r1"));
        }
        EXPECT_EQ(first.at(o).toString(), QStringLiteral("a;b"));
        EXPECT_EQ(first.at(o + 2).toString(), QStringLiteral("<5"));
        const QJsonArray second = rows.at(2).toArray();
        EXPECT_EQ(second.at(o).toString(), QStringLiteral("x;y"));
        EXPECT_EQ(second.at(o + 2).toString(), QStringLiteral("line break"));
    }
}

TEST_F(TableViewTest, WorkbookReadBackWithOpenpyxl)
{
    // Replaces "<5" with a text longer than the 32767 characters an Excel cell can hold; the model
    // deletes the old item.
    model->setItem(0, 2, new QStandardItem(QString(40000, QLatin1Char('w'))));
    const QString path = dir.filePath(QStringLiteral("table.xlsx"));
    const int warningsBefore = logMessages().filter(QStringLiteral("were changed to fit")).size();
    ASSERT_TRUE(view.writeXlsx(path, true));
    const QJsonObject dump = ostreltest::dumpWorkbook(path);
    ASSERT_FALSE(dump.contains(QStringLiteral("error"))) << dump.value(QStringLiteral("error")).toString().toStdString();
    // Sheet cells count from 1, and the header row and row-header column come first, so model cell
    // (r, c) is at (r + 2, c + 2): "3.0e2" at (0, 1) is read from (2, 3).
    const ostreltest::SheetCells cells(ostreltest::sheet(dump, QStringLiteral("Sheet1")));
    // Header row: bold, size 15, centred, shifted by the row-header column.
    EXPECT_EQ(cells.text(1, 2), QStringLiteral("Name"));
    EXPECT_TRUE(cells.bold(1, 2));
    EXPECT_EQ(cells.cell(1, 2).value(QStringLiteral("size")).toDouble(), 15.0);
    EXPECT_EQ(cells.cell(1, 2).value(QStringLiteral("align")).toString(), QStringLiteral("center"));
    EXPECT_EQ(cells.text(2, 1), QStringLiteral("r1"));
    EXPECT_TRUE(cells.isNumber(2, 3));
    EXPECT_EQ(cells.number(2, 3), 300.0); // "3.0e2"
    // Texts that are no finite number stay texts.
    for (int row : {3, 4}) {
        EXPECT_FALSE(cells.isNumber(row, 3)) << row;
    }
    EXPECT_EQ(cells.text(3, 3), QStringLiteral("nan"));
    EXPECT_EQ(cells.text(4, 3), QStringLiteral("inf"));
    EXPECT_EQ(cells.text(4, 4), QStringLiteral("n/a"));
    EXPECT_EQ(cells.text(2, 4).size(), 32767);
    // The cut from 40000 to 32767 characters must not go unnoticed: the export adds exactly one
    // message about it.
    EXPECT_EQ(logMessages().filter(QStringLiteral("were changed to fit")).size(), warningsBefore + 1);
}

TEST_F(TableViewTest, UnwritableTargetsAndOversizedTablesGiveOneError)
{
    const auto errors = [] {
        int n = 0;
        for (const auto& entry : OvLog().entries())
            if (entry->type() == LogEntry::Error) ++n;
        return n;
    };
    // filePath only builds the name and creates no folder, so opening a file there has to fail.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/t"));
    int before = errors();
    EXPECT_FALSE(view.writeCsv(missing + QStringLiteral(".csv"), false));
    EXPECT_EQ(errors(), before + 1);
    before = errors();
    EXPECT_FALSE(view.writeXlsx(missing + QStringLiteral(".xlsx"), false));
    EXPECT_EQ(errors(), before + 1);

    QStandardItemModel tall(1048576, 1); // with its header row one more than a sheet holds
    view.setModel(&tall);
    const QString path = dir.filePath(QStringLiteral("tall.xlsx"));
    before = errors();
    EXPECT_FALSE(view.writeXlsx(path, false));
    EXPECT_EQ(errors(), before + 1);
    // The refused export leaves no file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(path));
    // The local model is destroyed before the fixture's view, so the view is given its old model
    // back first.
    view.setModel(model.get());
}

TEST_F(TableViewTest, SaveDialogAppendsTheExtensionAndAsksBeforeReplacing)
{
    // "T.CSV" is no ".csv" name: it becomes "T.CSV.csv". That file exists, so the view asks; No keeps it.
    const QString chosen = dir.filePath(QStringLiteral("T.CSV"));
    QFile existing(chosen + QStringLiteral(".csv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    QStringList questions;
    // The dialogs run while saveCsvTable is still working, so each handler is set up before the
    // step that opens its dialog: this one before the call, the inner one before the file dialog
    // is accepted.
    uitest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Specify a save file"));
        uitest::onNextModal([&](QWidget* next) {
            auto* box = qobject_cast<QMessageBox*>(next);
            ASSERT_TRUE(box);
            questions << box->text();
            box->button(QMessageBox::No)->click();
        });
        ostreltest::typeIntoFileDialog(dialog, chosen);
        // accept is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    view.saveCsvTable();
    // One recorded question shows that the extended name was found to exist; the unchanged content
    // then shows that No stopped the writing.
    EXPECT_EQ(questions.size(), 1);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
}

TEST_F(TableViewTest, Screenshots)
{
    // Compares nothing; it renders the same selection once per theme and saves one image for each.
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        select({{0, 0}, {1, 1}});
        view.show();
        uitest::saveScreenshot(&view, QStringLiteral("table_view_%1").arg(QString::fromLatin1(theme)));
    }
}

} // namespace
