// The export page with the shipped exporters: a workbook read back by openpyxl and a text file read
// back by pandas hold the session's numbers.

#include "exportpagetest.h"
#include "agilentsession.h"

#include "widgets/export/exportwidget.h"
#include "widgets/overlaymessage.h"

#include <QFile>
#include <QJsonArray>

using namespace exporttest;

namespace {

class ExportFilesTest : public SessionFixture
{
};

// The numbers of the first row (of any sheet, or of the text table) whose cells hold the text.
QList<double> numbersOfRowWith(const QJsonArray& rows, const QString& text)
{
    for (const QJsonValue& r : rows) {
        const QJsonArray cells = r.toArray();
        bool found = false;
        for (const QJsonValue& c : cells) found = found || c.toString() == text;
        if (!found) continue;
        QList<double> numbers;
        for (const QJsonValue& c : cells) {
            bool ok = false;
            const double v = c.isDouble() ? c.toDouble() : c.toString().toDouble(&ok);
            if (c.isDouble() || ok) numbers << v;
        }
        return numbers;
    }
    return {};
}

} // namespace

TEST_F(ExportFilesTest, WorkbookAndTextHoldTheMeansOfTheChosenSelections)
{
    ExportWidget page;
    page.resize(800, 600);
    page.show();
    ExportConfig c;
    c.name = QStringLiteral("Real");
    c.type = 1;
    c.config = {{"excel", true}, {"csv", true}, {"stats", true}, {"mean", true}, {"groups", "Zircon;"},
                {"channels", "Ca43;Sr88;"}, {"sorting", "by group then time"}};
    answerFileDialog(path("real"));
    page.exportClicked(c);
    // The banner comes once both exporters have finished.
    ASSERT_TRUE(ostreltest::waitFor([&] { return page.lastMessage() != nullptr; }, 60000));
    EXPECT_EQ(page.lastMessage()->type(), OverlayMessage::Info);
    ASSERT_TRUE(QFile::exists(path("real.xlsx")));
    ASSERT_TRUE(QFile::exists(path("real.csv")));

    // The channels are constant (Ca43 100, Sr88 2.5), so every mean is that level.
    const QJsonObject book = ostreltest::dumpWorkbook(path("real.xlsx"));
    ASSERT_FALSE(book.contains("error")) << book.value("error").toString().toStdString();
    QList<double> inBook;
    for (const QJsonValue& s : book.value("sheets").toArray()) {
        const ostreltest::SheetCells cells(s.toObject());
        QJsonArray rows;
        for (int r = 1; r < 200; ++r) {
            QJsonArray row;
            for (const QString& t : cells.rowTexts(r)) row.append(t);
            rows.append(row);
        }
        inBook = numbersOfRowWith(rows, QStringLiteral("Z2"));
        if (!inBook.isEmpty()) break;
    }
    EXPECT_TRUE(inBook.contains(100.0)) << "workbook";
    EXPECT_TRUE(inBook.contains(2.5)) << "workbook";

    const QJsonObject text = ostreltest::readTable(path("real.csv"), QStringLiteral(","));
    ASSERT_FALSE(text.contains("error")) << text.value("error").toString().toStdString();
    const QList<double> inText = numbersOfRowWith(text.value("rows").toArray(), QStringLiteral("Z2"));
    EXPECT_TRUE(inText.contains(100.0)) << "text";
    EXPECT_TRUE(inText.contains(2.5)) << "text";
    // Only the chosen group's selections are listed.
    EXPECT_TRUE(numbersOfRowWith(text.value("rows").toArray(), QStringLiteral("A1")).isEmpty());
}

TEST_F(ExportFilesTest, TheAgilentSessionExportsTheResultsTheSessionHolds)
{
    AgilentSession agilent;
    ASSERT_TRUE(agilent.build());
    ExportWidget page;
    page.resize(800, 600);
    page.show();
    ExportConfig c;
    c.name = QStringLiteral("Agilent");
    c.type = 1;
    c.config = {{"csv", true}, {"stats", true}, {"mean", true}, {"groups", "Carbonate;"},
                {"channels", "Mg24_ppm;Al27_ppm;"}, {"sorting", "by group then time"}};
    answerFileDialog(path("agilent"));
    page.exportClicked(c);
    ASSERT_TRUE(ostreltest::waitFor([&] { return page.lastMessage() != nullptr; }, 60000));
    EXPECT_EQ(page.lastMessage()->type(), OverlayMessage::Info);
    const QJsonObject text = ostreltest::readTable(path("agilent.csv"), QStringLiteral(","));
    ASSERT_FALSE(text.contains("error")) << text.value("error").toString().toStdString();
    DataManager* data = Session().data();
    const auto mg = data->timeSeries(QStringLiteral("Mg24_ppm"), TimeSeriesData::AllTimeSeriesTypes);
    const auto al = data->timeSeries(QStringLiteral("Al27_ppm"), TimeSeriesData::AllTimeSeriesTypes);
    for (const auto& s : agilent.carbonate->selections()) {
        const QList<double> row = numbersOfRowWith(text.value("rows").toArray(), s->name());
        ASSERT_FALSE(row.isEmpty()) << s->name().toStdString();
        for (const auto& channel : {mg, al}) {
            const double expected = Session().results()->result(s, channel).value();
            bool found = false;
            // The text export writes six significant figures: half a unit of the sixth figure at most.
            for (double v : row) found = found || std::abs(v - expected) <= 5e-6 * std::abs(expected);
            QStringList shown;
            for (double v : row) shown << QString::number(v, 'g', 17);
            EXPECT_TRUE(found) << s->name().toStdString() << " " << channel->name().toStdString() << " " << expected
                               << " in " << shown.join(" ").toStdString();
        }
    }
    EXPECT_TRUE(numbersOfRowWith(text.value("rows").toArray(), QStringLiteral("NIST612-1")).isEmpty());
}
