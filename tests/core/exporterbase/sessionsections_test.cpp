#include "datamanager/datamanager.h"
#include "exporter/exportoptions.h"
#include "exporter/sessionsections.h"
#include "exporter/timeseriesexport.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

constexpr double t0 = 1.5e9;

} // namespace

TEST(SessionSectionsTest, ReportTablesGiveEveryRowItsHeadersThenItsCells)
{
    struct Case {
        const char* name;
        const char* html;
        QList<QStringList> headers; // per row
        QList<QStringList> cells;   // per row
    };
    const Case cases[] = {
        {"no table", "<p>nothing</p>", {}, {}},
        {"header row and data row",
         "<table><tr><th><b>Name</b></th><th><b>Value</b></th></tr>\n<tr><td>Sr</td><td align=\"right\">1.5</td></tr>"
         "</table>",
         {{"Name", "Value"}, {}},
         {{}, {"Sr", "1.5"}}},
        // Line breaks inside a row do not split it; an empty row is still a row.
        {"broken lines and an empty row", "<tr><td>a\n</td><td>b</td></tr><tr></tr>", {{}, {}}, {{"a", "b"}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SessionSections::ReportRow> rows = SessionSections::reportRows(QString::fromUtf8(c.html));
        ASSERT_EQ(rows.size(), c.headers.size());
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.at(i).headers, c.headers.at(i)) << i;
            EXPECT_EQ(rows.at(i).cells, c.cells.at(i)) << i;
        }
    }
}

// A session on a one-second index time of 100 samples with one channel "a" whose value is the
// sample's number, and a group "G" of selections, most without a name.
class SelectionTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        DataManager* data = Session().data();
        index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 99) + t0);
        data->setIndexTime(index);
        channel = QSharedPointer<TimeSeriesData>::create(
            "a", TimeSeriesData::tsInput, index, QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 99)));
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
        group = data->createSelectionGroup("G", SelectionGroup::sgSample);
    }

    void add(const QString& name, int first, int last)
    {
        auto s = QSharedPointer<Selection>::create(group, t0 + first, t0 + last);
        s->setName(name);
        group->addSelection(s);
    }

    QSharedPointer<OstrelArray> index;
    QSharedPointer<TimeSeriesData> channel;
    QSharedPointer<SelectionGroup> group;
};

TEST_F(SelectionTablesTest, UnnamedTablesAreNumberedByTheTablesWrittenAndOnesOffTheIndexTimeAreLeftOut)
{
    // In time order; the last lies after the index time's end.
    add("", 10, 12);
    add("x", 20, 21);
    add("", 30, 30);
    add("", 40, 41);
    add("", 500, 510);
    const TimeSeriesExport::SelectionTables tables({channel}, nullptr, ExportOptions());
    ASSERT_TRUE(tables.hasIndexTime());
    EXPECT_EQ(tables.header(), (QStringList{"Absolute Time", "Elapsed Time", "a"}));

    const unsigned long before = OvLog().messageCount();
    QStringList visited;
    QList<qint64> samples;
    // The first table is refused (as a workbook refuses one longer than a sheet): its number is used
    // again. A named table written counts as well.
    tables.forEachTable({group}, QStringLiteral("test origin"), [&](const TimeSeriesExport::SelectionTables::Table& t) {
        visited << t.name;
        samples << t.sampleCount();
        return visited.size() > 1;
    });
    EXPECT_EQ(visited, (QStringList{"G_1", "x", "G_2", "G_3"}));
    EXPECT_EQ(samples, (QList<qint64>{3, 2, 1, 2}));
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    const auto entry = OvLog().entryAt(before);
    EXPECT_EQ(entry->type(), LogEntry::Error);
    EXPECT_TRUE(entry->message().startsWith(QStringLiteral("Could not export selection \"G_4\" in group \"G\"")))
        << entry->message().toStdString();
    EXPECT_EQ(entry->origin(), QStringLiteral("test origin"));
}

TEST_F(SelectionTablesTest, RowsGiveTheTimeTheElapsedSecondsAndEveryChannelsValue)
{
    add("x", 20, 22);
    const TimeSeriesExport::SelectionTables tables({channel}, nullptr, ExportOptions());
    QStringList times;
    QList<double> elapsed;
    QList<double> values;
    tables.forEachTable({group}, QString(), [&](const TimeSeriesExport::SelectionTables::Table& t) {
        tables.forEachRow(t, [&](const TimeSeriesExport::SelectionTables::Row& r) {
            times << r.absoluteTime;
            elapsed << r.elapsed;
            EXPECT_TRUE(r.position.empty());
            EXPECT_EQ(r.values.size(), 1u);
            values << r.values.at(0);
        });
        return true;
    });
    // Samples 20, 21 and 22 of the index time (t0 + 20 s ...), the channel's value the sample's number.
    QStringList expected;
    for (int i = 20; i <= 22; ++i)
        expected << QDateTime::fromMSecsSinceEpoch(qint64(t0 + i) * 1000).toString("yyyy-MM-dd hh:mm:ss.zzz");
    EXPECT_EQ(times, expected);
    EXPECT_EQ(elapsed, (QList<double>{0, 1, 2}));
    EXPECT_EQ(values, (QList<double>{20, 21, 22}));
}

TEST_F(SelectionTablesTest, WithoutAnIndexTimeThereIsNoTable)
{
    add("x", 20, 22);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create());
    const TimeSeriesExport::SelectionTables tables({channel}, nullptr, ExportOptions());
    EXPECT_FALSE(tables.hasIndexTime());
    int visits = 0;
    tables.forEachTable({group}, QString(), [&visits](const TimeSeriesExport::SelectionTables::Table&) {
        ++visits;
        return true;
    });
    EXPECT_EQ(visits, 0);
}

TEST(SessionSectionsTest, CitationsComeInOneOrderAndWorksWithoutAReferenceAreLeftOut)
{
    ASSERT_TRUE(Session().newSession());
    // Added out of order, one twice, and the works that have no reference yet (blank texts: the
    // program's own, the imaging module's).
    for (const char* c : {"Zeta et al. 2019", "Alpha and Beta 2001", "Mid 2010", "Alpha and Beta 2001"})
        Session().appendCitation(QString::fromUtf8(c));
    Session().appendCitation(SessionManager::references.value(SessionManager::Ostrel));
    Session().appendCitation(SessionManager::references.value(SessionManager::Zonaria));
    const QStringList expected{"Alpha and Beta 2001", "Mid 2010", "Zeta et al. 2019"};
    EXPECT_EQ(SessionSections::citations(), expected);
    ASSERT_TRUE(Session().newSession());
    EXPECT_EQ(SessionSections::citations(), QStringList());
}

TEST(SessionSectionsTest, EveryReferenceIsAPublishedWorkOrBlank)
{
    // A reference names its work with a year and a DOI; a work without one is a blank text, never a
    // bracketed stand-in that would reach the scheme page and the exports.
    for (auto it = SessionManager::references.cbegin(); it != SessionManager::references.cend(); ++it) {
        const QString& text = it.value();
        SCOPED_TRACE(int(it.key()));
        if (text.trimmed().isEmpty()) continue;
        EXPECT_FALSE(text.contains(QLatin1Char('['))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\((19|20)\\d\\d\\)")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("doi:10\\.\\d{4,}/")))) << text.toStdString();
    }
}
