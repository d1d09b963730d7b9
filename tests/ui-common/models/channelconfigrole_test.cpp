// Role 260 of the channel list: the display settings the time-series view keeps for each channel.

#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "models/channellistmodel.h"
#include "records/channelconfig.h"
#include "records/timeseriesdata.h"
#include "../uitesthelpers.h"

namespace {

QSharedPointer<TimeSeriesData> registerChannel(DataManager* data, const QString& name)
{
    const OstrelArray time{10, 11, 12};
    const OstrelArray values(3, arma::fill::ones);
    auto c = QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(time),
                                                    QSharedPointer<OstrelArray>::create(values));
    data->registerTimeSeries(TimeSeriesData::tsInput, c, false);
    ostreltest::processEvents();
    return c;
}

} // namespace

TEST(ChannelListModelConfigRole, AnswersFromTheMapBehindTheProperty)
{
    modeltest::newSession();
    DataManager* data = Session().data();
    auto mg = registerChannel(data, "Mg24");
    auto sr = registerChannel(data, "Sr88");
    ChannelListModel model(data);
    const QModelIndex mgRow = model.index(0, 0);
    const QModelIndex srRow = model.index(1, 0);

    // No property yet, then a property of the wrong type, then a null pointer: nothing.
    EXPECT_FALSE(mgRow.data(260).isValid());
    model.setProperty("TimeSeriesWidgetConfig", 5);
    EXPECT_FALSE(mgRow.data(260).isValid());
    model.setProperty("TimeSeriesWidgetConfig", QVariant::fromValue(ConfigPtr(nullptr)));
    EXPECT_FALSE(mgRow.data(260).isValid());

    ChannelConfigMap configs;
    ChannelConfig c;
    c.color = QColor(3, 206, 12);
    c.axisType = 2;
    c.visible = true;
    configs.insert(sr, c);
    model.setProperty("TimeSeriesWidgetConfig", QVariant::fromValue(ConfigPtr(&configs)));
    EXPECT_FALSE(mgRow.data(260).isValid()) << "a channel without an entry";
    const QVariant v = srRow.data(260);
    ASSERT_EQ(v.userType(), qMetaTypeId<ChannelConfig>());
    EXPECT_EQ(v.value<ChannelConfig>().color, QColor(3, 206, 12));
    EXPECT_EQ(v.value<ChannelConfig>().axisType, 2);
    // The entry is read afresh on every call, and the role stays out of the role names.
    configs[sr].visible = false;
    EXPECT_FALSE(srRow.data(260).value<ChannelConfig>().visible);
    EXPECT_FALSE(model.roleNames().contains(260));
    EXPECT_FALSE(model.index(2, 0).data(260).isValid());
}
