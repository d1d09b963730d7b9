#include "exportertestutil.h"

#include "qaqc/qaqcmodule.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

using ostreltest::SheetCells;

namespace {

// A QA/QC module that only holds the report it is given.
class ReportModule : public QAQCModule
{
public:
    explicit ReportModule(QString name) : m_name(std::move(name)) {}
    QWidget* settingsWidget() override { return nullptr; }
    QString name() override { return m_name; }
    void updateReport() override {}
    void run() override {}
    void setReport(const QString& html) { m_report = html; }
    void addFigure(const QColor& colour)
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(colour);
        m_figures.append(QPixmap::fromImage(image));
    }

private:
    QString m_name;
};

class QaqcSheetTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        check.setSetting("a list", QStringList{"x", "y"});
        check.setSetting("b map", QVariantMap{{"k", 1}});
        check.setSetting("c number", 2.5);
        const QString inlineFigure = "<img src=\"data:image/png;base64," + QString(40000, 'A') + "\">";
        check.setReport("<table>"
                        "<tr><th><b>Element</b></th><th><b>Value</b></th><td>1.5</td><td>1,5</td></tr>\n"
                        "<tr><td>n/a</td><td></td><td class=\"bad\">nan</td><td>inf</td><td>1e400</td></tr>"
                        "<tr>\n<td><span style=\"color:red\">2.5</span></td>\n<th>plain</th><td>-3e-2</td>\n</tr>"
                        "<tr><th><b>Only headers</b></th></tr>"
                        "<tr><td>" + inlineFigure + "</td></tr>"
                        "</table>");
        check.addFigure(Qt::red);
        check.addFigure(Qt::blue);
        Session().addQAQCModule(&check);
        Session().addQAQCModule(&empty);
    }
    void TearDown() override { Session().clearQAQCModules(); }
    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    ReportModule check{"Accuracy"};
    ReportModule empty{"Nothing"};
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(QaqcSheetTest, ReportsBecomeCellsAndPicturesOnTheCallingThreadAndThePool)
{
    for (const bool pool : {false, true}) {
        SCOPED_TRACE(pool ? "pool" : "calling thread");
        const ExportRun run = runExport("ExcelExporter", path(pool ? "pool" : "caller"), {{"qaqc", true}}, pool);
        ASSERT_FALSE(run.failed) << run.logOf(LogEntry::Error).join('\n').toStdString();
        EXPECT_TRUE(run.events.contains("message: Exporting QAQC results..."));
        const QJsonObject dump = ostreltest::dumpWorkbook(run.fileName);
        ASSERT_FALSE(dump.contains("error")) << dump.value("error").toString().toStdString();
        const QJsonObject sheet = ostreltest::sheet(dump, "QAQC");
        const SheetCells c(sheet);
        EXPECT_EQ(c.text(1, 1), "Accuracy");
        EXPECT_TRUE(c.bold(1, 1));
        EXPECT_EQ(c.rowTexts(2), (QStringList{"a list", "x, y"}));
        EXPECT_EQ(c.text(3, 1), "b map");
        EXPECT_EQ(c.text(3, 2), "{\n    \"k\": 1\n}\n");
        EXPECT_EQ(c.rowTexts(4), (QStringList{"c number", "2.5"}));
        // Header cells first, then the data cells; numbers where the whole text reads as one.
        EXPECT_EQ(c.rowTexts(5), (QStringList{"Element", "Value", "1.5", "1,5"}));
        EXPECT_TRUE(c.isNumber(5, 3));
        EXPECT_FALSE(c.isNumber(5, 4));
        // "nan" reads as a number and is written as one: an empty cell; "inf" and the overflowing
        // "1e400" as "inf".
        EXPECT_EQ(c.text(6, 1), "n/a");
        EXPECT_TRUE(c.isEmpty(6, 2));
        EXPECT_TRUE(c.isEmpty(6, 3));
        EXPECT_EQ(c.text(6, 4), "inf");
        EXPECT_FALSE(c.text(6, 5).isEmpty());
        // Markup inside a cell stays; a header without bold is no cell at all.
        EXPECT_EQ(c.text(7, 1), "<span style=\"color:red\">2.5</span>");
        EXPECT_EQ(c.number(7, 2), -0.03);
        EXPECT_EQ(c.rowTexts(8), QStringList{"Only headers"});
        // A cell with a figure inline is cut to what a cell holds.
        EXPECT_EQ(c.text(9, 1).size(), 32767);
        // Both figures at one anchor: the first setting row, after the last table row's cells.
        const QJsonArray images = sheet.value("images").toArray();
        ASSERT_EQ(images.size(), 2);
        for (const QJsonValue& image : images) {
            EXPECT_EQ(image.toObject().value("row").toInt(), 2);
            EXPECT_EQ(image.toObject().value("column").toInt(), 2);
        }
        // The second module: its name and two empty rows after the first one's block.
        EXPECT_TRUE(c.isEmpty(10, 1));
        EXPECT_TRUE(c.isEmpty(11, 1));
        EXPECT_EQ(c.text(12, 1), "Nothing");
        EXPECT_EQ(sheet.value("maxRow").toInt(), 12);
    }
}
