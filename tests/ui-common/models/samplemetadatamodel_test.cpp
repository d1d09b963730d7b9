/*
 * Checks the sample table model against four samples held by a new session's data manager. The
 * fixture fills the manager first, and each test then builds its own model on it and reads cells,
 * flags and ticks through the item model interface. Ticks live in the model and not in the
 * samples, so the tests also send change signals through the manager to see what a refresh keeps.
 * A new session must leave the table empty.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/samplemetadatamodel.h"
#include "records/samplemetadata.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTimeZone>

namespace {

class SampleTable : public ::testing::Test
{
public:
    void SetUp() override
    {
        modeltest::newSession();
        data = Session().data();
        // Times in seconds since the epoch; 1.25 s past a whole second shows ".250".
        const QStringList names{"STD-3.D", "A1-1.D", "A1-5.D", "STD-3.D"};
        // Row i starts at 1001.25 + 100 * i and ends at 1061.5 + 100 * i seconds, so every sample
        // lasts 60.25 seconds.
        for (int i = 0; i < names.size(); ++i)
            data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                names.at(i), 1000.0 + 100 * i + 1.25, 1000.0 + 100 * i + 61.5, QDir("/data/run/" + names.at(i))));
        ostreltest::processEvents();
    }
    DataManager* data = nullptr;
};

TEST_F(SampleTable, ColumnsTextsAndPaths)
{
    SampleMetadataModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 4);
    ASSERT_EQ(model.columnCount(), 5);
    // The space at the end of "Sample Name " is part of the expected header.
    const QStringList headers{"Sample Name ", "Start Time", "End Time", "Duration (sec)", "Source File"};
    for (int c = 0; c < 5; ++c) EXPECT_EQ(model.headerData(c, Qt::Horizontal).toString(), headers.at(c));
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(model.index(1, 0).data().toString(), "A1-1.D");
    // The expected text is built in local time from 1001250 ms, so the check holds in whatever
    // time zone the test runs.
    EXPECT_EQ(model.index(0, 1).data().toString(),
              QDateTime::fromMSecsSinceEpoch(1001250).toString("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_TRUE(model.index(0, 2).data().toString().endsWith(":41.500")) << "1061.5 s is 17 min 41.5 s";
    EXPECT_DOUBLE_EQ(model.index(0, 3).data().toDouble(), 60.25);
    EXPECT_EQ(model.index(2, 4).data().toString(), "A1-5.D");
    EXPECT_EQ(model.index(2, 4).data(Qt::ToolTipRole).toString(), "/data/run/A1-5.D");
    // Only the file column offers the path as a tool tip; the duration column has none.
    EXPECT_FALSE(model.index(2, 3).data(Qt::ToolTipRole).isValid());
    model.showFullPath(true);
    EXPECT_EQ(model.index(2, 4).data().toString(), "/data/run/A1-5.D");
    EXPECT_TRUE(model.index(3, 0).data(Qt::UserRole).value<QSharedPointer<SampleMetaData>>());
}

TEST_F(SampleTable, TicksToggleSelectOnceAndSurviveResets)
{
    SampleMetadataModel model(data);
    modeltest::CheckedModel checked(&model);
    EXPECT_FALSE(model.checkable());
    EXPECT_TRUE(model.selectedSamples().isEmpty());
    EXPECT_FALSE(model.index(0, 0).data(Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    model.setCheckable();
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // The check box belongs to column 0 alone.
    EXPECT_FALSE(model.index(0, 1).data(Qt::CheckStateRole).isValid());

    // Whatever the value, a check-state edit toggles.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.setData(model.index(0, 0), "x", Qt::EditRole));

    model.selectSample(2);
    // Unlike a check-state edit, selectSample() does not toggle: the second call for row 2 leaves
    // it ticked.
    model.selectSample(2);
    model.selectSample(0);
    ASSERT_EQ(model.selectedSamples().size(), 2);
    // Selected samples come in the order of ticking, so row 2 precedes row 0.
    EXPECT_EQ(model.selectedSamples().first()->sampleName(), "A1-5.D");
    // The manager's change signal refreshes the model, and both ticks must outlast it.
    emit data->dataChanged();
    ostreltest::processEvents();
    EXPECT_EQ(model.selectedSamples().size(), 2);
    model.deselectSample(2);
    EXPECT_EQ(model.selectedSamples().size(), 1);
    model.selectSample(99);
    EXPECT_EQ(model.selectedSamples().size(), 1) << "a row outside the table ticks nothing";
}

TEST_F(SampleTable, RepaintCoversEveryCellAndTheSessionResetEmptiesTheTable)
{
    SampleMetadataModel model(data);
    modeltest::CheckedModel checked(&model);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshData();
    ASSERT_EQ(changed.count(), 1);
    // Argument 1 of dataChanged is the bottom right cell; with four rows and five columns that is
    // (3, 4).
    EXPECT_EQ(changed.first().at(1).toModelIndex(), model.index(3, 4));
    modeltest::newSession();
    ostreltest::processEvents();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.index(0, 0).data().isValid());
}

} // namespace
