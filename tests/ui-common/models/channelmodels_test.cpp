/*
 * Tests three models over the channels of a session: a tree grouped by type, a flat list, and a
 * table of one channel's properties. Channels are registered with the session's DataManager, whose
 * signals bring the tree and the list up to date; events are processed between a change and the
 * check, as signals may come from another thread. A model built after the registrations starts
 * with the channels already there. The property table gets its channel through setChannel instead.
 * The DataManager belongs to its session, so a test that starts another session has to fetch the
 * new one.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/channellistmodel.h"
#include "models/channelpropertiestablemodel.h"
#include "models/channeltreemodel.h"
#include "records/timeseriesdata.h"
#include "../uitesthelpers.h"

#include <QDateTime>
#include <QFont>
#include <QSignalSpy>
#include <QTimeZone>
#include <QVector>

#include <cmath>
#include <limits>
#include <thread>

namespace {

// Only builds the channel; the caller registers it. The arrays are copied into shared pointers of
// their own, so channels never share data.
QSharedPointer<TimeSeriesData> makeChannel(const QString& name, TimeSeriesData::TimeSeriesType type,
                                           OstrelArray time = OstrelArray{10, 11, 12})
{
    // Sized from the time array, so there is one value for each time point, whatever times are
    // passed.
    const OstrelArray values(time.n_elem, arma::fill::ones);
    return QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                  QSharedPointer<OstrelArray>::create(values));
}

// Starts each test on a new, empty session and registers channels the way the models will see
// them.
class ChannelModels : public ::testing::Test
{
public:
    void SetUp() override
    {
        modeltest::newSession();
        data = Session().data();
    }
    // Processes events after registering, so an open model is up to date on return. For that
    // reason it is for the GUI thread; a worker calls registerTimeSeries directly.
    QSharedPointer<TimeSeriesData> add(const QString& name, TimeSeriesData::TimeSeriesType type)
    {
        auto c = makeChannel(name, type);
        data->registerTimeSeries(type, c, false);
        ostreltest::processEvents();
        return c;
    }
    // The type rows are fixed: 0 is input, 1 intermediate, 2 output. Names come in the order of
    // the nodes.
    static QStringList children(const ChannelTreeModel& model, int typeRow)
    {
        QStringList names;
        const QModelIndex parent = model.index(typeRow, 0);
        for (int r = 0; r < model.rowCount(parent); ++r) names << model.index(r, 0, parent).data().toString();
        return names;
    }
    // Owned by the session and valid for the one that SetUp started.
    DataManager* data = nullptr;
};

// The type nodes exist without any channel, so their rows can serve as fixed parents in the other
// tests.
TEST_F(ChannelModels, TreeOfAnEmptySessionHasTheThreeBoldTypeNodes)
{
    ChannelTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 3);
    const QStringList expected{"Input", "Intermediate", "Output"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(model.index(r, 0).data().toString(), expected.at(r));
        EXPECT_TRUE(model.index(r, 0).data(Qt::FontRole).value<QFont>().bold());
        EXPECT_EQ(model.rowCount(model.index(r, 0)), 0);
    }
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    // There is one column and there are three type nodes, so column 1 and row 3 are just out of
    // range.
    EXPECT_FALSE(model.index(0, 1).isValid());
    EXPECT_FALSE(model.index(3, 0).isValid());
}

// Five channels go in and three come out: spline and temporary ones have no type node to hang
// under.
TEST_F(ChannelModels, TreeSortsChannelsByTypeAndSkipsSplineAndTemporary)
{
    add("Ca43", TimeSeriesData::tsInput);
    add("Ratio", TimeSeriesData::tsIntermediate);
    add("Ca_ppm", TimeSeriesData::tsOutput);
    add("Ca43_spline", TimeSeriesData::tsSpline);
    add("tmp", TimeSeriesData::tsTemp);
    ChannelTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    EXPECT_EQ(children(model, 0), QStringList{"Ca43"});
    EXPECT_EQ(children(model, 1), QStringList{"Ratio"});
    EXPECT_EQ(children(model, 2), QStringList{"Ca_ppm"});
    // Only type nodes set a font; a channel node leaves the role empty and so gets the view's own
    // font.
    EXPECT_FALSE(model.index(0, 0, model.index(0, 0)).data(Qt::FontRole).isValid());
}

TEST_F(ChannelModels, TreeFilterIsACaseSensitiveRegularExpression)
{
    for (const char* name : {"Ca43", "TotalCa", "ca44", "U238"}) add(name, TimeSeriesData::tsInput);
    ChannelTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    struct Case { const char* filter; QStringList shown; };
    // The expression may match anywhere in the name, so "Ca" finds "TotalCa" but not "ca44".
    // "[0-9]{3}" needs three digits in a row, which "U238" has and "Ca43" has not.
    const Case cases[] = {
        {"Ca", {"Ca43", "TotalCa"}},
        {"", {"Ca43", "TotalCa", "ca44", "U238"}},
        {"^U", {"U238"}},
        {"(", {}}, // does not compile: nothing matches
        {"[0-9]{3}", {"U238"}},
    };
    for (const Case& c : cases) {
        // Each filter starts again from all channels: after "(" has hidden everything, the next
        // case still finds "U238".
        model.setFilter(c.filter);
        EXPECT_EQ(children(model, 0), c.shown) << c.filter;
    }
}

TEST_F(ChannelModels, TreeFollowsSingleCreatesAndDeletes)
{
    ChannelTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    model.setFilter("U");
    auto mg = add("Mg24", TimeSeriesData::tsInput);
    // A created channel is shown even when the filter would hide it, until the next rebuild.
    EXPECT_EQ(children(model, 0), QStringList{"Mg24"});
    // The channel already has its node from the registration, so this call must find it and add
    // nothing.
    model.createChannel("Mg24");
    EXPECT_EQ(children(model, 0), QStringList{"Mg24"}) << "the same channel twice adds one node";
    // The rebuild applies the filter "U", which "Mg24" does not match; clearing the filter
    // afterwards brings the node back for the count at the end.
    model.refresh();
    EXPECT_TRUE(children(model, 0).isEmpty());
    model.setFilter("");

    // Has to exist before the calls whose message it is to catch.
    uitest::MessageCapture capture;
    add("Mg24_spline", TimeSeriesData::tsSpline);
    model.createChannel("nothing-of-that-name");
    EXPECT_TRUE(capture.contains("time series data and/or the tree item is null... abort!"));
    // Neither the spline nor the unknown name may add a node, which leaves "Mg24" alone.
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 1);
}

TEST_F(ChannelModels, TreeDeleteRemovesTheNodeOfTheRemovedChannel)
{
    // Both channels have the same name, so a removal that went by name alone could take the wrong
    // node.
    auto in = add("Zr90", TimeSeriesData::tsInput);
    auto out = add("Zr90", TimeSeriesData::tsOutput);
    ChannelTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    // A view holds an index of the output node while it goes.
    QPersistentModelIndex held = model.index(0, 0, model.index(2, 0));
    data->removeTimeSeries(out);
    ostreltest::processEvents();
    EXPECT_EQ(children(model, 0), QStringList{"Zr90"});
    EXPECT_TRUE(children(model, 2).isEmpty());
    // A persistent index only turns invalid if the model announces the removal to its views, so
    // this also checks that it does.
    EXPECT_FALSE(held.isValid());
    model.deleteChannel("unknown");
    EXPECT_EQ(children(model, 0), QStringList{"Zr90"});
}

// The output channel is registered first, yet the input one must be the first hit, because the
// search goes through the type nodes from top to bottom.
TEST_F(ChannelModels, TreeMatchSearchesChannelNodesInTypeOrder)
{
    add("Sr88", TimeSeriesData::tsOutput);
    add("Sr88", TimeSeriesData::tsInput);
    add("Input", TimeSeriesData::tsIntermediate);
    ChannelTreeModel model(data);
    const auto hits = model.match(QModelIndex(), Qt::DisplayRole, "Sr88", 1);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.first().parent().row(), 0);
    // The last argument limits the hits: 5 finds both channels, 0 none. With -1 the standard match
    // of Qt returns all hits, but this model returns none.
    EXPECT_EQ(model.match(QModelIndex(), Qt::DisplayRole, "Sr88", 5).size(), 2);
    EXPECT_TRUE(model.match(QModelIndex(), Qt::DisplayRole, "Sr88", 0).isEmpty());
    EXPECT_TRUE(model.match(QModelIndex(), Qt::DisplayRole, "Sr88", -1).isEmpty());
    // The type node "Input" is never a hit, only the intermediate channel of that name.
    const auto input = model.match(QModelIndex(), Qt::DisplayRole, "Input", 5);
    ASSERT_EQ(input.size(), 1);
    EXPECT_EQ(input.first().parent().row(), 1);
}

TEST_F(ChannelModels, TreeTakesSignalsFromPoolThreadsAndSurvivesASessionReset)
{
    add("Mg24", TimeSeriesData::tsInput);
    // Both models are on the heap so that they can outlive the checkers, which end with the inner
    // block, and be deleted after the session reset.
    auto* tree = new ChannelTreeModel(data);
    auto* list = new ChannelListModel(data);
    {
        modeltest::CheckedModel checkedTree(tree);
        modeltest::CheckedModel checkedList(list);
        // Registers from another thread while the GUI thread is blocked in join(), so queued
        // signals are handled by the processEvents call that follows. One channel from before and
        // twenty from the worker make 21.
        std::thread worker([this] {
            for (int i = 0; i < 20; ++i)
                data->registerTimeSeries(TimeSeriesData::tsInput, makeChannel(QString("W%1").arg(i), TimeSeriesData::tsInput), false);
        });
        worker.join();
        ostreltest::processEvents();
        EXPECT_EQ(tree->rowCount(tree->index(0, 0)), 21);

        // From here on the member data still refers to the previous session, so the test does not
        // use it again.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        EXPECT_EQ(tree->rowCount(), 3);
        EXPECT_EQ(tree->rowCount(tree->index(0, 0)), 0);
        EXPECT_EQ(list->rowCount(), 0);
        tree->refresh();
        // "Mg24" went with the old session; asking for it must do no harm.
        tree->createChannel("Mg24");
        EXPECT_FALSE(list->data(list->index(0, 0)).isValid());
    }
    delete tree;
    delete list;
}

// The order is by type first and then by registration: the output channel was added second but
// comes last, in row 3.
TEST_F(ChannelModels, ListShowsEveryTypeInTheDataManagersOrder)
{
    add("Mg24", TimeSeriesData::tsInput);
    add("Ba138_ppm", TimeSeriesData::tsOutput);
    add("Ca43", TimeSeriesData::tsInput);
    add("Sr88", TimeSeriesData::tsInput);
    ChannelListModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(3, 0).data(ChannelListModel::NameRole).toString(), "Ba138_ppm");
    EXPECT_EQ(model.index(3, 0).data(ChannelListModel::TypeRole).toInt(), 4);
    // The display role gives the shared pointer to the channel itself; its name has a role of its
    // own.
    EXPECT_EQ(model.index(0, 0).data().value<QSharedPointer<TimeSeriesData>>()->name(), "Mg24");
    EXPECT_FALSE(model.index(0, 0).data(ChannelListModel::ConfigRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::ToolTipRole).isValid());

    const QVariantMap map = model.get(1);
    // QVariantMap keeps its keys sorted, so this order does not depend on how the map was filled.
    EXPECT_EQ(map.keys(), (QStringList{"channel", "name", "type"}));
    EXPECT_EQ(map.value("name").toString(), "Ca43");
    // A row out of range gives a map whose name is null.
    EXPECT_TRUE(model.get(99).value("name").isNull());
    EXPECT_EQ(model.roleNames().size(), 3);

    // One change signal from the data manager must lead to exactly one reset, even with the event
    // loop run in between.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    emit data->dataChanged();
    ostreltest::processEvents();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(ChannelModels, ListExpandedSetAndRepaintOfAnEmptyList)
{
    auto c = add("Mg24", TimeSeriesData::tsInput);
    ChannelListModel model(data);
    // Expanded twice on purpose: if collapse took away a single entry, the channel would still
    // count as expanded.
    model.expand(c);
    model.expand(c);
    EXPECT_TRUE(model.isExpanded(c));
    model.collapse(c);
    EXPECT_FALSE(model.isExpanded(c)) << "collapsing removes every entry";

    data->removeTimeSeries(c);
    emit data->dataChanged();
    ostreltest::processEvents();
    // Connected after the list has emptied, so it sees the signal of refreshData alone. With no
    // rows there is no first or last index, and both corners are expected to be invalid.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshData();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_FALSE(changed.first().at(0).toModelIndex().isValid());
    EXPECT_FALSE(changed.first().at(1).toModelIndex().isValid());
}

// Adds one registered channel whose bounds, units and dwell time have known values for the
// property table to show.
class ChannelProperties : public ChannelModels
{
public:
    void SetUp() override
    {
        // Has to come first, because it starts the session and sets data, which the registration
        // below uses.
        ChannelModels::SetUp();
        // Time bounds of 10 s and 12.5 s after the epoch.
        channel = makeChannel("Mg24", TimeSeriesData::tsInput, OstrelArray{10, 11, 12.5});
        channel->setUnits("CPS");
        channel->setDwellTimeInMSecs(10);
        data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
    }
    QSharedPointer<TimeSeriesData> channel;
};

// The three fixed rows come first, then the channel's properties sorted by key. Name and the two
// time bounds are left out of that second part.
TEST_F(ChannelProperties, FixedRowsThenSortedPropertiesWithoutNameAndBounds)
{
    ChannelPropertiesTableModel model;
    modeltest::CheckedModel checked(&model);
    // Without a channel the table is empty, and an edit through the invalid index is refused.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.setData(model.index(0, 0), 1.0));
    model.setChannel(channel);

    QStringList headers;
    for (int r = 0; r < model.rowCount(); ++r) headers << model.headerData(r, Qt::Vertical).toString();
    QStringList expected{"Start time", "End time", "Number of points"};
    // Taken from the channel itself, so a property added to every channel later does not break the
    // expected list.
    QStringList keys = channel->properties().keys();
    for (const char* hidden : {"Name", "Time Minimum", "Time Maximum"}) keys.removeAll(hidden);
    expected << keys;
    EXPECT_EQ(headers, expected);
    EXPECT_TRUE(keys.contains("Units"));
    EXPECT_TRUE(keys.contains("Dwell Time (ms)"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Properties");

    // 10 s and 12.5 s after the epoch, in local time.
    EXPECT_EQ(model.index(0, 0).data().toString(),
              QDateTime::fromMSecsSinceEpoch(10000).toString("yyyy-MM-dd hh:mm:ss.zzz"));
    // Only the end is compared, as the seconds and their fraction do not depend on the time zone.
    EXPECT_TRUE(model.index(1, 0).data().toString().endsWith(":12.500"));
    EXPECT_EQ(model.index(2, 0).data().toInt(), 3);
    // The properties start after the three fixed rows, so key number k stands in row 3 + k.
    EXPECT_EQ(model.index(3 + int(keys.indexOf("Units")), 0).data().toString(), "CPS");
}

TEST_F(ChannelProperties, TextsOfListsMapsAndVectors)
{
    channel->setProperty("ModelChannels", QVariantList{"Ca43", "Sr88"});
    channel->setProperty("ModelSensitivities", QVariantMap{{"Ca43", 1.234567}, {"Sr88", 20}});
    // Twelve values from 0.25 to 3; the text shows the first ten, up to 2.5, and marks the rest
    // with "...".
    QVector<double> twelve;
    for (int i = 1; i <= 12; ++i) twelve << i / 4.0;
    channel->setProperty("Steps", QVariant::fromValue(twelve));
    // A third shows six significant digits, 0.333333, whereas numbers in a map show four: 1.234567
    // becomes 1.235.
    channel->setProperty("Short", QVariant::fromValue(QVector<double>{1.0 / 3.0}));
    ChannelPropertiesTableModel model;
    model.setChannel(channel);
    // Searches from row 3, behind the fixed rows. An absent key yields a text that no property
    // has, so the failure message tells what went wrong.
    auto text = [&](const QString& key) {
        for (int r = 3; r < model.rowCount(); ++r)
            if (model.headerData(r, Qt::Vertical).toString() == key) return model.index(r, 0).data().toString();
        return QString("<missing>");
    };
    // Every entry of a list is followed by a space, the last one too.
    EXPECT_EQ(text("ModelChannels"), "Ca43 Sr88 ");
    EXPECT_EQ(text("ModelSensitivities"), "Ca43: 1.235,  Sr88: 20");
    EXPECT_EQ(text("Steps"), "0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 2.25, 2.5...");
    EXPECT_EQ(text("Short"), "0.333333");
}

TEST_F(ChannelProperties, OnlyTheDwellTimeIsEditableAndOnlyWithAPositiveNumber)
{
    ChannelPropertiesTableModel model;
    modeltest::CheckedModel checked(&model);
    model.setChannel(channel);
    // Stays -1 if the row is not found, and the ASSERT then ends the test before a wrong index is
    // used.
    int dwellRow = -1;
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.headerData(r, Qt::Vertical).toString() == "Dwell Time (ms)") dwellRow = r;
    ASSERT_GE(dwellRow, 3);
    const QModelIndex dwell = model.index(dwellRow, 0);
    // Compared as a whole, so an extra flag such as selectable would fail as well.
    EXPECT_EQ(model.flags(dwell), Qt::ItemIsEditable | Qt::ItemIsEnabled);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

    // The member stored is what the channel must hold after the edit. Refused cases repeat 2.5
    // from the first case, which shows that they left the value alone.
    struct Case { QVariant value; bool accepted; double stored; };
    const Case cases[] = {
        {QString("2.5"), true, 2.5},
        {QString("abc"), false, 2.5},
        {QVariant(), false, 2.5},
        {std::numeric_limits<double>::quiet_NaN(), false, 2.5},
        {0.0, false, 2.5},
        {-1.0, false, 2.5},
        {1e308, true, 1e308},
        {4, true, 4},
    };
    for (const Case& c : cases) {
        // A new spy for each case, so an accepted edit must send exactly one signal; argument 1 is
        // its bottom right index.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        EXPECT_EQ(model.setData(dwell, c.value), c.accepted) << c.value.toString().toStdString();
        EXPECT_DOUBLE_EQ(channel->dwellTimeInMSecs(), c.stored);
        if (c.accepted) {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed.first().at(1).toModelIndex(), dwell);
        }
    }
    EXPECT_FALSE(model.setData(dwell, 3.0, Qt::DisplayRole));
    // Row 2 is the number of points, a fixed row that takes no edits.
    EXPECT_FALSE(model.setData(model.index(2, 0), 3.0));
    // Both models show the same channel and rows, so only the model recorded in the index tells
    // them apart.
    ChannelPropertiesTableModel other;
    other.setChannel(channel);
    EXPECT_FALSE(model.setData(other.index(dwellRow, 0), 3.0)) << "an index of another model";
}

TEST_F(ChannelProperties, FollowsTheNewDataManagerAfterASessionReset)
{
    ChannelPropertiesTableModel model;
    modeltest::CheckedModel checked(&model);
    model.setChannel(channel);
    modeltest::newSession();
    // Made after the new session has started, so the single reset counted comes from the signal
    // below. It can only arrive if the model now listens to the new data manager.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    emit Session().data()->channelChanged("x");
    ostreltest::processEvents();
    EXPECT_EQ(resets.count(), 1);
}

} // namespace
