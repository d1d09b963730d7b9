#include "dmtesthelpers.h"

#include "datamanager/dataprovider.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QAbstractItemModel>

#include <gtest/gtest.h>

#include <memory>

namespace {

OstrelArray produce(ProviderItem* leaf)
{
    return *leaf->dataFunction();
}

class PlotDataTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dm()->reset();
        // U238 on 0..9 s: 4 on the first five points, 8 on the last five.
        OstrelArray data(10);
        data.head(5).fill(4.0);
        data.tail(5).fill(8.0);
        u238 = dmtest::channel("U238", arma::regspace<OstrelArray>(0, 9), data);
        dm()->registerTimeSeries(TimeSeriesData::tsInput, u238, true);
        group = dm()->createSelectionGroup("G", SelectionGroup::sgSample);
        auto named = QSharedPointer<Selection>::create(group, 0.0, 2.0);
        named->setName("S1");
        group->addSelection(named);
        group->addSelection(QSharedPointer<Selection>::create(group, 5.0, 8.0)); // no name
        provider.populate(nullptr);
    }
    void TearDown() override { dm()->reset(); }
    static DataManager* dm() { return Session().data(); }

    ChannelDataProvider provider;
    QSharedPointer<TimeSeriesData> u238;
    QSharedPointer<SelectionGroup> group;
};

TEST_F(PlotDataTree, ChannelsAndGroupsAreNamedArrays)
{
    ProviderItem* channelNode = provider.get({"Input", "U238"});
    QStringList names;
    for (ProviderItem* child : channelNode->children)
        names << child->name;
    EXPECT_EQ(names, QStringList({"Time", "Data", "Group"}));

    ProviderItem* time = provider.get({"Input", "U238", "Time"});
    EXPECT_EQ(time->description, "Time array for channel");
    EXPECT_EQ(time->size, 10);
    EXPECT_EQ(time->dataFunction(), u238->time()); // the channel's own vector

    ProviderItem* g = provider.get({"Input", "U238", "Group", "G"});
    names.clear();
    for (ProviderItem* child : g->children)
        names << child->name;
    // The unnamed second selection goes by the group's name and its index.
    EXPECT_EQ(names, QStringList({"Mean", "Sum", "SD", "SE", "Count", "S1", "G 1"}));

    ProviderItem* mean = provider.get({"Input", "U238", "Group", "G", "Mean"});
    EXPECT_EQ(mean->description, "Group means");
    EXPECT_EQ(mean->size, 2);
    // Means over constant stretches: 4 (points 0..2) and 8 (points 5..8); sums 12 and 32.
    EXPECT_TRUE(arma::approx_equal(produce(mean), OstrelArray{4, 8}, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(produce(provider.get({"Input", "U238", "Group", "G", "Sum"})),
                                   OstrelArray{12, 32}, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(produce(provider.get({"Input", "U238", "Group", "G", "Count"})),
                                   OstrelArray{1, 2}, "absdiff", 0));
    ProviderItem* data = provider.get({"Input", "U238", "Group", "G", "G 1", "Data"});
    EXPECT_EQ(data->description, "Data for channel/selection");
    EXPECT_EQ(data->size, 4);
    EXPECT_TRUE(arma::approx_equal(produce(data), OstrelArray{8, 8, 8, 8}, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(produce(provider.get({"Input", "U238", "Group", "G", "S1", "Time"})),
                                   OstrelArray{0, 1, 2}, "absdiff", 0));
}

TEST_F(PlotDataTree, LeavesReadTheSessionWhenAsked)
{
    ProviderItem* mean = provider.get({"Input", "U238", "Group", "G", "Mean"});
    group->addSelection(QSharedPointer<Selection>::create(group, 3.0, 4.0));
    EXPECT_EQ(mean->size, 2);
    EXPECT_EQ(produce(mean).n_elem, 3u);
}

// A group whose selections are all gone counts nothing (arma::regspace(1, 0) counts down to [1, 0]).
TEST_F(PlotDataTree, TheCountOfAnEmptyGroupIsEmpty)
{
    ProviderItem* count = provider.get({"Input", "U238", "Group", "G", "Count"});
    group->clearSelections();
    EXPECT_EQ(produce(count).n_elem, 0u);
    EXPECT_EQ(produce(provider.get({"Input", "U238", "Group", "G", "Mean"})).n_elem, 0u);
}

TEST_F(PlotDataTree, PathsFindTheirNodesAgain)
{
    ProviderItem* leaf = provider.get({"Input", "U238", "Group", "G", "S1", "Data"});
    EXPECT_EQ(provider.itemPath(leaf), QStringList({"Input", "U238", "Group", "G", "S1", "Data"}));
    EXPECT_EQ(provider.get(provider.itemPath(leaf)), leaf);
    EXPECT_EQ(provider.get({}), provider.root());
    EXPECT_TRUE(provider.itemPath(provider.root()).isEmpty());
    EXPECT_TRUE(provider.itemPath(nullptr).isEmpty());
    try {
        provider.get({"Output", "U238", "Data"});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Could not find provider (Output//U238//Data) in data tree");
    }
}

TEST_F(PlotDataTree, TheModelShowsTheTree)
{
    const std::unique_ptr<QAbstractItemModel> model(provider.model());
    ASSERT_EQ(model->rowCount(), 4);
    QStringList top;
    for (int r = 0; r < 4; ++r)
        top << model->index(r, 0).data().toString();
    EXPECT_EQ(top, QStringList({"Input", "Intermediate", "Output", "Reference Material"}));
    const QModelIndex input = model->index(0, 0);
    ASSERT_EQ(model->rowCount(input), 1);
    const QModelIndex channel = model->index(0, 0, input);
    EXPECT_EQ(channel.data().toString(), "U238");
    EXPECT_EQ(channel.data(Qt::UserRole + 1).value<ProviderItem*>(), provider.get({"Input", "U238"}));
}

TEST_F(PlotDataTree, ReferenceMaterialValuesAreLookedUpWhenRead)
{
    ReferenceMaterialManager* rms = Session().RMs();
    const auto addMaterial = [rms](double ca) {
        auto* material = new ReferenceMaterial();
        material->setProperty("Name", "TreeTestRM");
        material->addResult("Ca", ca, 0.1);
        rms->addReferenceMaterial(material);
    };
    addMaterial(5.5);
    provider.populate(nullptr);
    ProviderItem* leaf = provider.get({"Reference Material", "TreeTestRM", "Ca"});
    EXPECT_EQ(leaf->description, "Ca in TreeTestRM");
    EXPECT_EQ(leaf->size, 2);
    EXPECT_TRUE(arma::approx_equal(produce(leaf), OstrelArray{5.5, 5.5}, "absdiff", 0));

    // A reload frees the material the tree saw and brings a new one of the same name.
    rms->removeReferenceMaterial("TreeTestRM");
    ostreltest::processEvents();
    addMaterial(6.0);
    EXPECT_TRUE(arma::approx_equal(produce(leaf), OstrelArray{6.0, 6.0}, "absdiff", 0));

    rms->removeReferenceMaterial("TreeTestRM");
    ostreltest::processEvents();
    EXPECT_THROW(produce(leaf), std::runtime_error);
}

TEST_F(PlotDataTree, EveryChannelHasAGroupNodeEvenWithoutGroups)
{
    dm()->removeSelectionGroup(group);
    provider.populate(nullptr);
    EXPECT_TRUE(provider.get({"Input", "U238", "Group"})->children.isEmpty());
    EXPECT_EQ(provider.root()->children.size(), 4);
}

} // namespace
