/*
 * Builds a three-point channel whose time and data are the same vector and checks its length.
 */
#include "records/timeseriesdata.h"

#include <gtest/gtest.h>

TEST(TimeSeriesDataSmoke, Constructs)
{
    auto t = QSharedPointer<OstrelArray>::create(OstrelArray{0, 1, 2});
    TimeSeriesData c("A", TimeSeriesData::tsInput, t, t);
    EXPECT_EQ(c.length(), 3);
}
