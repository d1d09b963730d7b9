/*
 * Checks how laser logs become the spot size and position columns of a result table.
 * LaserPositionTracks::interpolate is first tested alone on small arrays. The fixture then
 * provides a session with an index time, a total beam channel and selections, to which a test adds
 * a log. From there the order is fixed: options are read from a config, the tracks are built, they
 * are handed to a ResultTableBuilder, and the finished table is compared cell by cell as text.
 * Where the tracks cannot be built, build returns false and the log is checked for the warning.
 */
#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "exporter/laserpositiontracks.h"
#include "exporter/resulttable.h"
#include "log/log.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Added to all times of the fixture, so that they have the size of seconds since 1970 while the
// tests speak in small offsets. Whole seconds of this size are exact in a double.
constexpr double t0 = 1.5e9;

// Flattens cells for comparison. Numbers are written with QString::number's default six
// significant digits, enough for the whole numbers used here. An Empty cell and an empty text look
// the same afterwards.
QStringList texts(const QVector<ResultCell>& cells)
{
    QStringList out;
    for (const ResultCell& c : cells)
        out << (c.kind == ResultCell::Text ? c.text : c.kind == ResultCell::Empty ? QString() : QString::number(c.number));
    return out;
}

} // namespace

TEST(LaserTrackInterpolationTest, InterpolatesLinearlyWithZeroOutsideWhateverTheOrderOfTheLog)
{
    // Expected values by hand (they agree with numpy.interp with left=right=0 on the cleaned log).
    struct Case
    {
        const char* name;
        OstrelArray times;
        OstrelArray values;
        OstrelArray at;
        OstrelArray expected;
    };
    // The log is put in time order first: 10, 0, 5 becomes 0, 5, 10 with the values 0, 10, 100, so
    // 7.5 gives 10 + 90 / 2 = 55. Overlapping logs merge in the same way into 0, 5, 10, 15 with 0,
    // 50, 10, 150, so 7.5 gives 30. Of two values at time 0 the first stays, so 5 gives 50 and not
    // 75. The ends belong to the log: 10 gives 100, 11 gives 0.
    const QVector<Case> cases{
        {"ordered", {0, 10}, {0, 100}, {-1, 0, 2.5, 10, 11}, {0, 0, 25, 100, 0}},
        {"unordered", {10, 0, 5}, {100, 0, 10}, {2.5, 7.5}, {5, 55}},
        {"repeated times keep the first", {0, 0, 10}, {0, 50, 100}, {5}, {50}},
        {"non-finite times are passed over", {kNaN, 0, 10, std::numeric_limits<double>::infinity()}, {7, 0, 10, 9},
         {5}, {5}},
        {"two overlapping logs", {0, 10, 5, 15}, {0, 10, 50, 150}, {2.5, 7.5, 12.5}, {25, 30, 80}},
        {"NaN values stay NaN between them", {0, 10}, {kNaN, 1}, {5}, {kNaN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OstrelArray out = LaserPositionTracks::interpolate(c.times, c.values, c.at);
        // Fatal, because the loop below indexes both arrays with the same counter.
        ASSERT_EQ(out.n_elem, c.expected.n_elem);
        for (arma::uword i = 0; i < out.n_elem; ++i) {
            // NaN is unequal to itself, so an expected NaN needs its own check.
            if (std::isnan(c.expected(i)))
                EXPECT_TRUE(std::isnan(out(i)));
            else
                EXPECT_DOUBLE_EQ(out(i), c.expected(i)) << i;
        }
    }
}

TEST(LaserTrackInterpolationTest, LogsThatCannotBeInterpolatedAreRefusedWithAReason)
{
    // Two distinct finite times have to be left after the cleaning. Three times of 4 shrink to a
    // single point, because repeated times keep only the first.
    const QVector<QPair<OstrelArray, OstrelArray>> cases{
        {{0, 1, 2}, {0, 1}},       // arrays of different lengths
        {{3}, {1}},                // one point
        {{4, 4, 4}, {1, 2, 3}},    // equal times
        {{kNaN, kNaN}, {1, 2}},    // no finite time
        {{}, {}},                  // empty
    };
    for (const auto& c : cases)
        EXPECT_THROW(LaserPositionTracks::interpolate(c.first, c.second, OstrelArray{1.0}), std::runtime_error);
}

namespace {

// A session on a one-second index time of 100 samples with one laser log: a static spot at
// (5, 7, 1) from 10 s to 20 s (round, 40 µm), then a line scan from x = 0 to x = 100 at y = 50,
// z = 2 from 30 s to 40 s (rectangular, 40 x 20 µm).
class LaserPlacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        DataManager* data = Session().data();
        // Sample i lies at t0 + i seconds, so an offset in seconds is also a sample number, from 0
        // to 99.
        index = QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 99) + t0);
        data->setIndexTime(index);
        // The tracks cannot be built without a channel of this name, as the end of the warnings
        // test shows.
        auto beam = QSharedPointer<TimeSeriesData>::create("TotalBeam", TimeSeriesData::tsIntermediate, index,
                                                           QSharedPointer<OstrelArray>::create(100, arma::fill::ones));
        data->registerTimeSeries(TimeSeriesData::tsIntermediate, beam, true);
        group = data->createSelectionGroup("Spots", SelectionGroup::sgSample);
        // The first selection lies within the static spot, and the second covers the scan from end
        // to end. The third starts 20 s after the log's last time, where interpolation gives 0.
        // The last starts and ends on the same second and so holds one sample.
        staticSpot = add("static", 12, 18);
        line = add("line", 30, 40);
        outside = add("outside", 60, 65);
        single = add("single", 33, 33);
    }

    // Entry i of each array belongs to the i-th time. The other arrays have four entries whatever
    // the length of time, so passing three times makes the lengths differ. Between 20 s and 30 s
    // the tracks run from the spot to the start of the line, and no selection of the fixture lies
    // there.
    void addLog(const OstrelArray& time)
    {
        auto log = QSharedPointer<ImportedLaserLogFile>::create();
        const auto set = [&log](ImportedLaserLogFile::LaserArrayName n, const OstrelArray& v) {
            log->setLaserData(n, QSharedPointer<OstrelArray>::create(v));
        };
        set(ImportedLaserLogFile::lasertime, time);
        set(ImportedLaserLogFile::laserx, {5, 5, 0, 100});
        set(ImportedLaserLogFile::lasery, {7, 7, 50, 50});
        set(ImportedLaserLogFile::laserz, {1, 1, 2, 2});
        set(ImportedLaserLogFile::laserspotwidth, {40, 40, 40, 40});
        set(ImportedLaserLogFile::laserspotheight, {40, 40, 20, 20});
        set(ImportedLaserLogFile::laserspotshape, {0, 0, 1, 1});
        Session().data()->appendFileToFileList(log);
    }

    // Takes first and last in seconds after t0. The selection joins the group at once, so a test
    // can add more after SetUp and find them in the table.
    QSharedPointer<Selection> add(const QString& name, int first, int last)
    {
        auto s = QSharedPointer<Selection>::create(group, t0 + first, t0 + last);
        s->setName(name);
        group->addSelection(s);
        return s;
    }

    QSharedPointer<OstrelArray> index;
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<Selection> staticSpot, line, outside, single;
};

} // namespace

TEST_F(LaserPlacementTest, SpotSizesAndPositionsComeFromTheTracksAtTheSelectionsSamples)
{
    addLog(OstrelArray{10, 20, 30, 40} + t0);
    struct Case
    {
        const char* name;
        QVariantMap options;
        // In these cases it changes only the header's spelling, "Spot Size" or "Spot size"; the
        // cells stay the same.
        ResultTable::Dialect dialect;
        QStringList header;
        QList<QStringList> rows; // static, line, outside, single
    };
    const QVariantMap base{{"spotsize", true}, {"spotxy", true}};
    QVariantMap withZ = base;
    withZ.insert("spotz", true);
    // Copied from withZ, so it asks for Z as well. The set without Z starts from base again, and
    // its header must lack the two Z columns.
    QVariantMap columns = withZ;
    columns.insert("spotxyz_cols", true);
    QVariantMap columnsXY = base;
    columnsXY.insert("spotxyz_cols", true);
    // For the single sample at 33 s, x is 100 * (33 - 30) / 10 = 30 and y is 50. The round spot is
    // written with one number, the rectangular one as width x height. A selection whose start and
    // end positions differ gets both, joined by an arrow. Past the end of the log size and
    // position are all 0.
    const QVector<Case> cases{
        {"text positions", base, ResultTable::Dialect::Workbook, {"", "Spot Size (µm)", "Position (x y)"},
         // The line scan's middle sample (35 s) is 40 x 20; one sample at 33 s is never moving.
         {{"static", "40", "(5, 7)"}, {"line", "40 x 20", "(0, 50) -> (100, 50)"}, {"outside", "0", "(0, 0)"},
          {"single", "40 x 20", "(30, 50)"}}},
        {"with Z", withZ, ResultTable::Dialect::Workbook, {"", "Spot Size (µm)", "Position (x y z)"},
         {{"static", "40", "(5, 7, 1)"}, {"line", "40 x 20", "(0, 50, 2) -> (100, 50, 2)"},
          {"outside", "0", "(0, 0, 0)"}, {"single", "40 x 20", "(30, 50, 2)"}}},
        {"text export spelling", withZ, ResultTable::Dialect::Text, {"", "Spot size (µm)", "Position (x y z)"},
         // The same position texts as the workbook's: the text writer quotes them.
         {{"static", "40", "(5, 7, 1)"}, {"line", "40 x 20", "(0, 50, 2) -> (100, 50, 2)"},
          {"outside", "0", "(0, 0, 0)"}, {"single", "40 x 20", "(30, 50, 2)"}}},
        {"separate columns", columns, ResultTable::Dialect::Workbook,
         {"", "Spot Size (µm)", "Start X", "End X", "Start Y", "End Y", "Start Z", "End Z"},
         {{"static", "40", "5", "5", "7", "7", "1", "1"}, {"line", "40 x 20", "0", "100", "50", "50", "2", "2"},
          {"outside", "0", "0", "0", "0", "0", "0", "0"}, {"single", "40 x 20", "30", "30", "50", "50", "2", "2"}}},
        {"separate columns without Z", columnsXY, ResultTable::Dialect::Workbook,
         {"", "Spot Size (µm)", "Start X", "End X", "Start Y", "End Y"},
         {{"static", "40", "5", "5", "7", "7"}, {"line", "40 x 20", "0", "100", "50", "50"},
          {"outside", "0", "0", "0", "0", "0"}, {"single", "40 x 20", "30", "30", "50", "50"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap config = c.options;
        config.insert("sorting", "by time");
        const ExportOptions options = ExportOptions::fromConfig(config);
        LaserPositionTracks tracks(options);
        // The tracks have to be built before the table asks them for sizes and positions.
        ASSERT_TRUE(tracks.build("test"));
        ResultTableBuilder builder(options, c.dialect);
        // The builder gets a pointer, so the tracks are declared before it and outlive it.
        builder.setPlacement(&tracks);
        // With the second list empty, the table has only the name column and the placement
        // columns.
        const ResultTable t = builder.build({group}, {}, Session().results(), Session().RMs());
        QStringList header;
        for (const ResultTable::Column& col : t.columns)
            header << col.header;
        EXPECT_EQ(header, c.header);
        // One row more than there are selections: the first row is not one of them, so the checks
        // start at row 1. Fatal, because the rows are then read by index.
        ASSERT_EQ(t.rows.size(), 5);
        // By time: static, line, single, outside.
        EXPECT_EQ(texts(t.rows.at(1).cells), c.rows.at(0));
        EXPECT_EQ(texts(t.rows.at(2).cells), c.rows.at(1));
        // The expected rows list "outside" before "single", while the table has the 33 s selection
        // before the 60 s one, so the indexes 3 and 2 are crossed.
        EXPECT_EQ(texts(t.rows.at(3).cells), c.rows.at(3));
        EXPECT_EQ(texts(t.rows.at(4).cells), c.rows.at(2));
    }
}

TEST_F(LaserPlacementTest, WithoutUsableLogsThereAreNoPositionsAndOneWarning)
{
    struct Case
    {
        const char* name;
        // A function and not a ready log, because the log has to be added after the loop has
        // opened the new session.
        std::function<void()> prepare;
        const char* warning;
    };
    // Four times of 10 count as one distinct time. In the last case three times meet arrays of
    // four values, which gives the 3 and the 4 in the message.
    const QVector<Case> cases{
        {"no laser log", [] {},
         "x y positions were not recorded as no laser log files were found."},
        {"one time only", [this] { addLog(OstrelArray{10, 10, 10, 10} + t0); },
         "Error interpolating x y z positions: the laser log has fewer than two distinct times. Coordinate data not "
         "exported"},
        {"arrays of different lengths", [this] { addLog(OstrelArray{10, 20, 30} + t0); },
         "Error interpolating x y z positions: the laser log has 3 times but 4 values. Coordinate data not exported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called again by hand to give each case a new session, or the log of one case would still
        // be there in the next.
        SetUp();
        c.prepare();
        const ExportOptions options = ExportOptions::fromConfig({{"spotxy", true}, {"spotsize", true}});
        LaserPositionTracks tracks(options);
        const unsigned long before = OvLog().messageCount();
        EXPECT_FALSE(tracks.build("test origin"));
        // One entry only, although both size and position were asked for and several arrays have
        // the same defect.
        ASSERT_EQ(OvLog().messageCount(), before + 1);
        EXPECT_EQ(OvLog().entryAt(before)->type(), LogEntry::Warning);
        EXPECT_EQ(OvLog().entryAt(before)->message(), QString::fromUtf8(c.warning));
        EXPECT_EQ(OvLog().entryAt(before)->origin(), "test origin");
    }
    // Logs but no "TotalBeam" channel to place the selections on.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    // The fixture still holds this array from the last SetUp, so the index time can be restored
    // without registering the total beam channel again.
    Session().data()->setIndexTime(index);
    addLog(OstrelArray{10, 20, 30, 40} + t0);
    LaserPositionTracks tracks(ExportOptions::fromConfig({{"spotxy", true}}));
    const unsigned long before = OvLog().messageCount();
    EXPECT_FALSE(tracks.build("test origin"));
    // Only the start is compared, as the rest of the message gives the reason for the failure.
    EXPECT_TRUE(OvLog().entryAt(before)->message().startsWith("Error interpolating x y z positions:"));
}

TEST_F(LaserPlacementTest, ASelectionOutsideTheIndexTimeLeavesItsCellsEmpty)
{
    addLog(OstrelArray{10, 20, 30, 40} + t0);
    // The index time ends at 99 s, so this selection holds no sample at all. The fixture's
    // "outside" does have samples, and its cells read 0; here they have to be empty.
    const auto far = add("far", 500, 510);
    QVariantMap config{{"spotsize", true}, {"spotxy", true}, {"sorting", "by time"}};
    const ExportOptions options = ExportOptions::fromConfig(config);
    LaserPositionTracks tracks(options);
    ASSERT_TRUE(tracks.build("test"));
    ResultTableBuilder builder(options, ResultTable::Dialect::Workbook);
    builder.setPlacement(&tracks);
    const ResultTable t = builder.build({group}, {}, Session().results(), Session().RMs());
    // Sorted by time, the selection at 500 s comes last.
    EXPECT_EQ(texts(t.rows.last().cells), (QStringList{"far", "", ""}));
}
