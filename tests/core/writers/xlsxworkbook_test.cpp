#include "writertestutil.h"

#include "log/log.h"
#include "writers/xlsxworkbook.h"

#include <gtest/gtest.h>

using namespace writertest;
using ostreltest::SheetCells;

namespace {

class XlsxWorkbookTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(XlsxWorkbookTest, NumbersFollowTheCellRuleSoThatTheFileStaysReadable)
{
    // Expected kinds as openpyxl reports them: a NaN or an infinity written as a number makes the
    // whole file unreadable, so they become an empty cell and the text "inf".
    struct Case
    {
        double value;
        bool number;
        QString text;
    };
    const QVector<Case> cases{{1.5, true, {}},          {kNaN, false, {}},           {kInf, false, "inf"},
                              {-kInf, false, "inf"},    {0.0, true, {}},             {-2.5e-300, true, {}},
                              {1e308, true, {}}, {4.9406564584124654e-324, true, {}}};
    XlsxWorkbook wb(path("numbers.xlsx"));
    const int sheet = wb.addSheet("Numbers");
    for (int i = 0; i < cases.size(); ++i) {
        wb.writeNumber(sheet, i + 1, 1, cases[i].value);
        wb.writeNumber(sheet, i + 1, 2, cases[i].value, XlsxWorkbook::Italic);
    }
    ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();

    const QJsonObject dump = ostreltest::dumpWorkbook(path("numbers.xlsx"));
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    const SheetCells cells(ostreltest::sheet(dump, "Numbers"));
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        for (int column : {1, 2}) {
            if (cases[i].number) {
                ASSERT_TRUE(cells.isNumber(i + 1, column));
                // Numbers keep 16 significant digits in the file.
                EXPECT_NEAR(cells.number(i + 1, column), cases[i].value, std::abs(cases[i].value) * 1e-15);
            } else {
                EXPECT_EQ(cells.text(i + 1, column), cases[i].text);
            }
        }
        EXPECT_TRUE(cells.italic(i + 1, 2) || cells.isEmpty(i + 1, 2));
    }
}

TEST_F(XlsxWorkbookTest, TextsOfAnyCharactersReadBackUnchanged)
{
    const QStringList texts{QStringLiteral("two\nlines\r\nand a tab\there"),
                            QString::fromUtf8("control \x01\x02\x1f characters"),
                            QString::fromUtf8("outside the basic plane: \xF0\x9F\x98\x80 \xF0\x9D\x90\x80"),
                            QStringLiteral("markup <b>&amp;</b> \"quoted\" 'single'"),
                            QStringLiteral("looks escaped: _x0041_"),
                            QString::fromUtf8("non-ASCII: µm, 群组,時間, por grupo y hora")};
    XlsxWorkbook wb(path("texts.xlsx"));
    const int sheet = wb.addSheet("Texts");
    for (int i = 0; i < texts.size(); ++i)
        wb.writeText(sheet, i + 1, 1, texts[i]);
    ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();

    const QJsonObject dump = ostreltest::dumpWorkbook(path("texts.xlsx"));
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    const SheetCells cells(ostreltest::sheet(dump, "Texts"));
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(cells.text(i + 1, 1), texts[i]) << i;
}

TEST_F(XlsxWorkbookTest, ATextLongerThanACellHoldsIsCutWithAWarningNamingTheCell)
{
    // 32,766 letters and then a character outside the basic plane (two UTF-16 units): the cut
    // must not split it, so 32,766 characters are left.
    const QString text = QString(32766, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(5000, 'b');
    XlsxWorkbook wb(path("long.xlsx"));
    const int sheet = wb.addSheet("Processing Log");
    const unsigned long before = OvLog().messageCount();
    wb.writeText(sheet, 3, 4, text);
    ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();

    ASSERT_EQ(wb.warnings().size(), 1);
    EXPECT_TRUE(wb.warnings().first().contains("Processing Log!D3"));
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(OvLog().entryAt(before)->type(), LogEntry::Warning);

    const SheetCells cells(ostreltest::sheet(ostreltest::dumpWorkbook(path("long.xlsx")), "Processing Log"));
    EXPECT_EQ(cells.text(3, 4), QString(32766, QLatin1Char('a')));
}

TEST_F(XlsxWorkbookTest, RowFormatsDatesAndWidthsReadBack)
{
    XlsxWorkbook wb(path("formats.xlsx"));
    const int sheet = wb.addSheet("Data");
    wb.setRowFormat(sheet, 1, XlsxWorkbook::Bold);
    wb.writeText(sheet, 1, 1, "header");
    wb.writeText(sheet, 1, 2, "second");
    wb.setRowFormat(sheet, 2, XlsxWorkbook::Italic);
    wb.writeNumber(sheet, 2, 2, 4.25);
    wb.writeNumber(sheet, 2, 3, kNaN);
    wb.writeDateTime(sheet, 3, 1, QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1, 367)));
    wb.writeText(sheet, 3, 2, "bold cell", XlsxWorkbook::Bold);
    wb.setColumnWidth(sheet, 1, 8, 23);
    const int other = wb.addSheet("Other");
    wb.activate(other);
    ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();

    const QJsonObject dump = ostreltest::dumpWorkbook(path("formats.xlsx"));
    EXPECT_EQ(dump.value("active").toString(), "Other");
    const QJsonObject data = ostreltest::sheet(dump, "Data");
    const SheetCells cells(data);
    EXPECT_TRUE(cells.bold(1, 1));
    EXPECT_TRUE(cells.bold(1, 2));
    EXPECT_TRUE(data.value("rowFormats").toObject().value("1").toObject().value("bold").toBool());
    EXPECT_TRUE(cells.italic(2, 2));
    EXPECT_FALSE(cells.bold(2, 2));
    EXPECT_TRUE(data.value("rowFormats").toObject().value("2").toObject().value("italic").toBool());
    EXPECT_EQ(cells.text(3, 1), "2015-10-29T15:06:01.367");
    EXPECT_EQ(cells.cell(3, 1).value("format").toString(), "yyyy-mm-dd hh:MM:ss.000");
    EXPECT_FALSE(cells.bold(3, 1));
    EXPECT_TRUE(cells.bold(3, 2));
    const QJsonObject widths = data.value("widths").toObject();
    for (const char* column : {"A", "H"})
        EXPECT_NEAR(widths.value(column).toDouble(), 23.0, 0.8) << column;
}

TEST_F(XlsxWorkbookTest, SheetNamesAreMadeValidForTheFormat)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QVector<QPair<QString, QString>> cases{
        {"Metadata", "Metadata"},
        {"Zr:1/2", "Zr_1_2"},
        {"[std]*?", "_std___"},
        {"a\\b", "a_b"},
        {"line\nbreak\x01", "line_break_"},
        {"'quoted'", "quoted"},
        {"''", "Sheet"},
        {"", "Sheet"},
        {QString(40, 'x'), QString(31, 'x')},
        {QString(30, 'x') + emoji, QString(30, 'x')},
        {QString(29, 'x') + emoji, QString(29, 'x') + emoji},
        {QString(30, 'x') + "'y", QString(30, 'x')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XlsxWorkbook::validSheetName(c.first), c.second) << c.first.toStdString();
}

TEST_F(XlsxWorkbookTest, InvalidOrRepeatedSheetNamesAreRefusedWithoutACrash)
{
    XlsxWorkbook wb(path("names.xlsx"));
    EXPECT_EQ(wb.addSheet("Spot"), 0);
    EXPECT_EQ(wb.addSheet("spot"), -1); // the format ignores case
    EXPECT_EQ(wb.addSheet("a/b"), -1);
    EXPECT_EQ(wb.addSheet(QString(32, 'x')), -1);
    EXPECT_EQ(wb.addSheet("'end'"), -1);
    // Writes to a sheet that was refused are refused too, and the save reports them.
    wb.writeText(-1, 1, 1, "lost");
    EXPECT_FALSE(wb.save());
    EXPECT_FALSE(QFileInfo::exists(path("names.xlsx")));
}

TEST_F(XlsxWorkbookTest, CellsOutsideTheSheetFailTheSaveAndLeaveTheOlderFile)
{
    struct Case
    {
        int row;
        int column;
    };
    const QVector<Case> cases{{XlsxWorkbook::kMaxRows + 1, 1}, {1, XlsxWorkbook::kMaxColumns + 1}, {0, 1}, {1, -3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1,%2").arg(c.row).arg(c.column).toStdString());
        ASSERT_TRUE(writeBytes(path("old.xlsx"), "older workbook"));
        XlsxWorkbook wb(path("old.xlsx"));
        const int sheet = wb.addSheet("Data");
        wb.writeText(sheet, 1, 1, "kept");
        wb.writeNumber(sheet, c.row, c.column, 1.0);
        EXPECT_EQ(wb.errorCount(), 1);
        EXPECT_FALSE(wb.save());
        EXPECT_FALSE(wb.errorString().isEmpty());
        EXPECT_EQ(fileBytes(path("old.xlsx")), QByteArray("older workbook"));
        EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"old.xlsx"});
    }
    // The largest cell there is can be written.
    XlsxWorkbook wb(path("corner.xlsx"));
    const int sheet = wb.addSheet("Data");
    wb.writeNumber(sheet, XlsxWorkbook::kMaxRows, XlsxWorkbook::kMaxColumns, 7.0);
    EXPECT_TRUE(wb.save()) << wb.errorString().toStdString();
}

TEST_F(XlsxWorkbookTest, AFailedSaveNamesTheReasonAndLeavesNothingBehind)
{
    ReadOnlyFolder locked;
    QDir().mkpath(path("folder.xlsx"));
    const QStringList targets{path("missing/folder/out.xlsx"), path("folder.xlsx"), locked.path + "/old.xlsx"};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        XlsxWorkbook wb(target);
        wb.writeText(wb.addSheet("Data"), 1, 1, "text");
        EXPECT_FALSE(wb.save());
        EXPECT_FALSE(wb.errorString().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(path("folder.xlsx")).isDir());
    EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"folder.xlsx"});
    if (locked.canHoldOlderFile) {
        EXPECT_EQ(fileBytes(locked.path + "/old.xlsx"), QByteArray("older workbook"));
        EXPECT_EQ(folderEntries(locked.path), QStringList{"old.xlsx"});
    }
}

TEST_F(XlsxWorkbookTest, ASuccessfulSaveReplacesAnOlderFile)
{
    ASSERT_TRUE(writeBytes(path("out.xlsx"), "older workbook"));
    {
        XlsxWorkbook wb(path("out.xlsx"));
        wb.writeText(wb.addSheet("Data"), 1, 1, "new");
        ASSERT_TRUE(wb.save()) << wb.errorString().toStdString();
    }
    EXPECT_EQ(SheetCells(ostreltest::sheet(ostreltest::dumpWorkbook(path("out.xlsx")), "Data")).text(1, 1), "new");
    EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"out.xlsx"});
}

TEST_F(XlsxWorkbookTest, AWorkbookDroppedUnsavedWritesNothing)
{
    {
        XlsxWorkbook wb(path("dropped.xlsx"));
        wb.writeText(wb.addSheet("Data"), 1, 1, "text");
    }
    EXPECT_TRUE(folderEntries(m_dir.path()).isEmpty());
}
