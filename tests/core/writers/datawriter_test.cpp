#include "writertestutil.h"

#include "writers/delimiteddatawriter.h"
#include "writers/exceldatawriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace writertest;
using ostreltest::SheetCells;

namespace {

class DataWriterTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir m_dir;
};

QByteArray written(DelimitedDataWriter& w)
{
    w.write();
    return fileBytes(w.fileName());
}

} // namespace

TEST_F(DataWriterTest, TheGridGrowsToTheCellsFilledAndStaysRectangular)
{
    // Each case fills a new comma writer and states the grid and the text it writes.
    struct Case
    {
        const char* name;
        std::function<void(DataWriter&)> fill;
        int rows;
        int columns;
        QByteArray text;
    };
    const QVector<Case> cases{
        {"one text far out", [](DataWriter& w) { w.setData(QVariant("x"), 2, 3); }, 3, 4, ",,,\n,,,\n,,,x\n"},
        {"rows then a wider row",
         [](DataWriter& w) {
             w.setData(QVariant(1), 0, 0);
             w.setData(QVariant(2), 5, 0);
             w.setData(QVariant(3), 0, 2);
         },
         6, 3, "1,,3\n,,\n,,\n,,\n,,\n2,,\n"},
        {"a column of numbers with a NaN",
         [](DataWriter& w) { w.setData(arma::Col<double>{1.5, kNaN, -2.0}, 1, 1); }, 4, 2, ",\n,1.5\n,\n,-2\n"},
        {"a row of numbers", [](DataWriter& w) { w.setData(arma::Row<double>{0.1, 1e-300, kInf}, 0, 1); }, 1, 4,
         ",0.1,1e-300,inf\n"},
        {"a matrix", [](DataWriter& w) { w.setData(arma::Mat<double>{{1, 2}, {3, 4}}, 1, 0); }, 3, 2,
         ",\n1,2\n3,4\n"},
        {"a single-precision matrix", [](DataWriter& w) { w.setData(arma::Mat<float>{{0.5f, kNaN}}, 0, 0); }, 1, 2,
         "0.5,\n"},
        {"a vector of values along a row",
         [](DataWriter& w) { w.setData(QVector<QVariant>{1, "b", true}, 1, 1); }, 2, 4, ",,,\n,1,b,true\n"},
        {"a block whose later row is longer widens the grid",
         [](DataWriter& w) {
             w.setData(QVector<QVector<QVariant>>{{1}, {2, 3, 4}}, 0, 0);
         },
         2, 3, "1,,\n2,3,4\n"},
        {"a later value replaces an earlier one",
         [](DataWriter& w) {
             w.setData(QVariant("old"), 0, 0);
             w.setData(QVariant("new"), 0, 0);
         },
         1, 1, "new\n"},
        {"empty vector, matrix and blocks change nothing",
         [](DataWriter& w) {
             w.setData(QVariant(1), 0, 0);
             w.setData(QVector<QVariant>{}, 4, 4);
             w.setData(QVector<QVector<QVariant>>{}, 4, 4);
             w.setData(QVector<QVector<QVariant>>{{}, {1, 2}}, 4, 4);
             w.setData(arma::Col<double>(), 4, 4);
             w.setData(arma::Mat<double>(), 4, 4);
         },
         1, 1, "1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DelimitedDataWriter w(',', path("grid.csv"));
        c.fill(w);
        EXPECT_EQ(w.rowCount(), c.rows);
        EXPECT_EQ(w.columnCount(), c.columns);
        EXPECT_EQ(written(w), c.text);
    }
}

TEST_F(DataWriterTest, CellsThatCannotExistAreRefusedAndTheGridIsUnchanged)
{
    struct Case
    {
        const char* name;
        std::function<bool(DataWriter&)> fill;
        bool excelOnly;
    };
    const QVector<Case> cases{
        {"negative row", [](DataWriter& w) { return w.setData(QVariant(1), -1, 0); }, false},
        {"negative column", [](DataWriter& w) { return w.setData(QVariant(1), 0, -5); }, false},
        {"negative block", [](DataWriter& w) { return w.setData(QVector<QVector<QVariant>>{{1}}, 0, -1); }, false},
        {"negative vector", [](DataWriter& w) { return w.setData(arma::Col<double>{1.0}, -2, 0); }, false},
        {"negative matrix", [](DataWriter& w) { return w.setData(arma::Mat<float>(1, 1, arma::fill::ones), 0, -1); }, false},
        {"a corner too large to hold",
         [](DataWriter& w) { return w.setData(QVariant(1), 1000000000, 1000000000); }, false},
        {"a vector running past the largest index",
         [](DataWriter& w) { return w.setData(QVector<QVariant>(10, 1), 0, 2147483640); }, false},
        {"a row past the workbook's rows", [](DataWriter& w) { return w.setData(QVariant(1), 1048576, 0); }, true},
        {"a column past the workbook's columns", [](DataWriter& w) { return w.setData(QVariant(1), 0, 16384); }, true},
        {"a row vector past the workbook's columns",
         [](DataWriter& w) { return w.setData(arma::Row<double>(10, arma::fill::zeros), 0, 16380); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExcelDataWriter excel(path("refused.xlsx"), "Data");
        DelimitedDataWriter text(',', path("refused.csv"));
        for (DataWriter* w : {static_cast<DataWriter*>(&excel), static_cast<DataWriter*>(&text)}) {
            w->setData(QVariant("kept"), 1, 1);
            const bool refused = !c.fill(*w);
            EXPECT_EQ(refused, w == &excel || !c.excelOnly);
            if (refused) {
                EXPECT_EQ(w->rowCount(), 2);
                EXPECT_EQ(w->columnCount(), 2);
                EXPECT_EQ(w->data(1, 1).toString(), "kept");
            }
        }
    }
    // The last cell a sheet has is accepted.
    ExcelDataWriter wide(path("wide.xlsx"), "Data");
    EXPECT_TRUE(wide.setData(QVariant(1), 0, 16383));
    ExcelDataWriter tall(path("tall.xlsx"), "Data");
    EXPECT_TRUE(tall.setData(arma::Col<double>{1.0, 2.0}, 1048574, 0));
}

TEST_F(DataWriterTest, DelimitedTextQuotesOnlyCellsThatWouldSplit)
{
    const QVector<QVariant> row{"plain", "a,b", "say \"hi\"", "two\nlines", "cr\rhere", "tab\tkept", 3.25, QString()};
    DelimitedDataWriter comma(',', path("quoted.csv"));
    comma.setData(row, 0, 0);
    EXPECT_EQ(written(comma), QByteArray("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\rhere\",tab\tkept,3.25,\n"));

    DelimitedDataWriter tab('\t', path("quoted.tsv"));
    tab.setData(row, 0, 0);
    EXPECT_EQ(written(tab), QByteArray("plain\ta,b\t\"say \"\"hi\"\"\"\t\"two\nlines\"\t\"cr\rhere\"\t\"tab\tkept\"\t3.25\t\n"));

    // pandas reads every cell back as one field.
    for (const auto& [file, delimiter] : {std::pair{"quoted.csv", ","}, std::pair{"quoted.tsv", "\t"}}) {
        const QJsonObject table = ostreltest::readTable(path(file), delimiter);
        ASSERT_FALSE(table.contains("error")) << table.value("error").toString().toStdString();
        const QJsonArray cells = table.value("rows").toArray().at(0).toArray();
        ASSERT_EQ(cells.size(), row.size()) << file;
        for (int i = 0; i < row.size(); ++i)
            EXPECT_EQ(cells.at(i).toString(), row.at(i).toString()) << file << " " << i;
    }
}

TEST_F(DataWriterTest, DelimitedNumbersReadBackAsTheSameDoubles)
{
    // Values whose six-digit form loses counts (17809.04 -> 17809, 1023359.28 -> 1.02336e+06), the
    // smallest and largest doubles and a third, which needs all seventeen digits.
    const std::vector<double> values{17809.04, 1023359.28, 0.1, 1.0 / 3.0, 5e-324, 1.7976931348623157e308, -2.5e-7, 123456789.0};
    DelimitedDataWriter writer(',', path("digits.csv"));
    for (size_t i = 0; i < values.size(); ++i)
        writer.setData(QVector<QVariant>{values[i]}, int(i), 0);
    writer.write();
    // pandas reads the texts (no conversion); Python's float() of each is compared exactly.
    const QJsonObject table = ostreltest::readTable(path("digits.csv"), ",");
    ASSERT_FALSE(table.contains("error")) << table.value("error").toString().toStdString();
    const QJsonArray rows = table.value("rows").toArray();
    ASSERT_EQ(size_t(rows.size()), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const QString text = rows.at(int(i)).toArray().at(0).toString();
        bool ok = false;
        EXPECT_EQ(text.toDouble(&ok), values[i]) << text.toStdString();
        EXPECT_TRUE(ok) << text.toStdString();
    }
    EXPECT_EQ(rows.at(0).toArray().at(0).toString(), "17809.04");
    EXPECT_EQ(rows.at(1).toArray().at(0).toString(), "1023359.28");
}

TEST_F(DataWriterTest, AFailedWriteThrowsNamingTheFileAndLeavesNoPartialFile)
{
    ReadOnlyFolder locked;
    QDir().mkpath(path("folder.csv"));
    QStringList targets{path("missing/out.csv"), path("folder.csv"), locked.path + "/old.xlsx"};
    for (const QString& target : targets) {
        for (bool excel : {false, true}) {
            SCOPED_TRACE((target + (excel ? " as workbook" : " as text")).toStdString());
            std::unique_ptr<DataWriter> w;
            if (excel)
                w = std::make_unique<ExcelDataWriter>(target, "Data");
            else
                w = std::make_unique<DelimitedDataWriter>(',', target);
            w->setData(QVariant("x"), 0, 0);
            try {
                w->write();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(target)) << e.what();
            }
        }
    }
    EXPECT_EQ(folderEntries(m_dir.path()), QStringList{"folder.csv"});
    if (locked.canHoldOlderFile) {
        EXPECT_EQ(fileBytes(locked.path + "/old.xlsx"), QByteArray("older workbook"));
        EXPECT_EQ(folderEntries(locked.path), QStringList{"old.xlsx"});
    }
}

TEST_F(DataWriterTest, AWorkbookPageHoldsNumbersAndTextsAsTheyAre)
{
    ExcelDataWriter w(path("page.xlsx"), "Plot: a/b");
    w.setData(QVector<QVariant>{"Time", "U238", "note"}, 0, 0);
    w.setData(arma::Col<double>{0.0, 0.25, 0.5}, 1, 0);
    w.setData(arma::Col<double>{1.5e6, kNaN, kInf}, 1, 1);
    w.setData(QVariant(QString::fromUtf8("µm, 40 x 20")), 1, 2);
    w.setData(QVariant(true), 2, 2);
    w.write();

    const QJsonObject dump = ostreltest::dumpWorkbook(path("page.xlsx"));
    ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
    const QJsonArray sheets = dump.value("sheets").toArray();
    ASSERT_EQ(sheets.size(), 1);
    EXPECT_EQ(sheets.at(0).toObject().value("name").toString(), "Plot_ a_b");
    const SheetCells cells(sheets.at(0).toObject());
    EXPECT_EQ(cells.rowTexts(1), (QStringList{"Time", "U238", "note"}));
    EXPECT_TRUE(cells.isNumber(2, 2));
    EXPECT_DOUBLE_EQ(cells.number(2, 2), 1.5e6);
    EXPECT_TRUE(cells.isEmpty(3, 2));
    EXPECT_EQ(cells.text(4, 2), "inf");
    EXPECT_DOUBLE_EQ(cells.number(4, 1), 0.5);
    EXPECT_EQ(cells.text(2, 3), QString::fromUtf8("µm, 40 x 20"));
    EXPECT_EQ(cells.cell(3, 3).value("type").toString(), "b");

    // pandas, through its own reading, sees the same page.
    const QJsonObject table = ostreltest::readTable(path("page.xlsx"), "xlsx");
    ASSERT_FALSE(table.contains("error")) << table.value("error").toString().toStdString();
    const QJsonArray rows = table.value("rows").toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).toArray().at(1).toString(), "U238");
    EXPECT_DOUBLE_EQ(rows.at(1).toArray().at(1).toDouble(), 1.5e6);
    EXPECT_TRUE(rows.at(2).toArray().at(1).isNull());
    EXPECT_EQ(rows.at(3).toArray().at(1).toString(), "inf");
}

TEST_F(DataWriterTest, AnEmptyGridWritesAnEmptyFileOrAnEmptyPage)
{
    DelimitedDataWriter text(',', path("empty.csv"));
    EXPECT_EQ(written(text), QByteArray());
    EXPECT_TRUE(QFileInfo::exists(path("empty.csv")));

    ExcelDataWriter excel(path("empty.xlsx"), "Data");
    excel.write();
    const QJsonObject dump = ostreltest::dumpWorkbook(path("empty.xlsx"));
    ASSERT_EQ(dump.value("sheets").toArray().size(), 1);
    EXPECT_TRUE(ostreltest::sheet(dump, "Data").value("cells").toArray().isEmpty());
}

TEST_F(DataWriterTest, ACopyIsIndependentOfItsOriginal)
{
    DelimitedDataWriter original(';', path("a.csv"));
    original.setData(QVariant(1), 0, 0);
    DelimitedDataWriter copy = original;
    copy.setData(QVariant(2), 0, 0);
    copy.setData(QVariant(3), 2, 2);
    EXPECT_EQ(original.data(0, 0).toInt(), 1);
    EXPECT_EQ(original.rowCount(), 1);
    EXPECT_EQ(copy.data(0, 0).toInt(), 2);
    EXPECT_EQ(copy.delimiter(), QChar(';'));
}
