#include "dmtesthelpers.h"

#include "sessionmanager.h"

#include <gtest/gtest.h>

namespace {

// A group made apart from any data manager (by a tool or a script) still filters by channel values:
// the channel is looked up in the session's data manager.
TEST(SelectionFilterSession, AGroupWithoutADataManagerFindsTheSessionsChannels)
{
    Session().data()->reset();
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput,
                                         dmtest::channel("FreeCa", {0, 1, 2, 3}, {5, 5, 50, 50}), true);
    auto group =
        QSharedPointer<SelectionGroup>::create(nullptr, QStringLiteral("Free"), SelectionGroup::sgSample);
    auto low = QSharedPointer<Selection>::create(group, 0.0, 1.0);
    low->setName("low");
    auto high = QSharedPointer<Selection>::create(group, 2.0, 3.0);
    high->setName("high");
    group->addSelection(low);
    group->addSelection(high);

    const auto kept = group->selections(QStringLiteral("Input(FreeCa) > 10"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first()->name(), "high");
    EXPECT_THROW(group->selections(QStringLiteral("Input(Absent) > 10")), std::runtime_error);
    Session().data()->reset();
}

} // namespace
