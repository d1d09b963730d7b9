/*
 * Checks how the index time, the shared time axis, and the total beam, the point-by-point sum of
 * the input channels, stay in step with each other. Channels and file records are put into a data
 * manager, calculateTotalBeam settles the axis and builds the sum, and the tests compare the
 * values and, by pointer, which vectors are shared. The file list matters as well: a change to it
 * makes the next calculation give up an axis set from outside. Until that calculation runs, the
 * earlier results remain readable.
 */
#include "dmtesthelpers.h"

#include "datamanager/datamanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using dmtest::channel;
using dmtest::vec;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The using-declaration makes the inherited indexHash callable from the tests; nothing is
// overridden, so they run the real method.
class ExposedDataManager : public DataManager
{
public:
    using DataManager::indexHash;
};

void addInput(DataManager& dm, const QString& name, const OstrelArray& t, const OstrelArray& d)
{
    dm.registerTimeSeries(TimeSeriesData::tsInput, channel(name, t, d), false);
}

void addFileRecord(DataManager& dm, const QString& path)
{
    dm.appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(0.0, 1.0, QDir(path), QDateTime(), 0,
                                                                         QList<QString>()));
}

TEST(TotalBeam, WithoutInputDataIndexTimeAndBeamAreOneZero)
{
    DataManager dm;
    EXPECT_TRUE(dm.indexTime()->is_empty());
    EXPECT_EQ(dm.globalStartTimeInSec(), 0.0);
    dm.calculateTotalBeam();
    EXPECT_TRUE(arma::approx_equal(*dm.indexTime(), OstrelArray{0.0}, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(*dm.totalBeam(), OstrelArray{0.0}, "absdiff", 0));
    EXPECT_EQ(dm.globalStartTime().toMSecsSinceEpoch(), 0);

    // A lone "TotalBeam" channel is dropped.
    addInput(dm, "TotalBeam", OstrelArray{1, 2}, OstrelArray{3, 4});
    dm.calculateTotalBeam();
    EXPECT_EQ(dm.timeSeriesCount(), 0);
    // The beam keeps its single zero point even though no channel holds it any more.
    EXPECT_EQ(dm.totalBeamNoOfPnts(), 1);
}

TEST(TotalBeam, ChannelsOnTheSameTimesAreSummedPointByPoint)
{
    DataManager dm;
    const OstrelArray t = arma::regspace<OstrelArray>(0, 99);
    addInput(dm, "A", t, OstrelArray(100, arma::fill::value(1.5)));
    addInput(dm, "B", t, arma::regspace<OstrelArray>(0, 99));
    dm.calculateTotalBeam();
    EXPECT_EQ(dm.indexTime(), dm.timeSeries("A")->time()); // the first longest channel's own vector
    const OstrelArray expected = 1.5 + arma::regspace<OstrelArray>(0, 99);
    EXPECT_TRUE(arma::approx_equal(*dm.totalBeam(), expected, "absdiff", 0));
    EXPECT_EQ(dm.totalBeam_min(), 1.5);
    EXPECT_EQ(dm.totalBeam_max(), 100.5);
    // Compares pointers: the channel and the beam are one vector, not equal copies.
    EXPECT_EQ(dm.timeSeries("TotalBeam")->data(), dm.totalBeam());

    // Recomputing replaces the channel rather than adding a second one, and leaves it out of the sum.
    dm.calculateTotalBeam();
    EXPECT_EQ(dm.timeSeriesCount(TimeSeriesData::tsInput), 3);
    EXPECT_TRUE(arma::approx_equal(*dm.totalBeam(), expected, "absdiff", 0));
}

TEST(TotalBeam, EqualLengthOnOtherTimesIsInterpolated)
{
    DataManager dm;
    // B has as many points as A but half a second later: at A's times it is 2 from t = 1 on, and 0 at
    // t = 0, which lies before B's first point.
    addInput(dm, "A", arma::regspace<OstrelArray>(0, 9), OstrelArray(10, arma::fill::zeros));
    addInput(dm, "B", 0.5 + arma::regspace<OstrelArray>(0, 9), OstrelArray(10, arma::fill::value(2.0)));
    dm.calculateTotalBeam();
    OstrelArray expected(10, arma::fill::value(2.0));
    expected[0] = 0.0;
    EXPECT_TRUE(arma::approx_equal(*dm.totalBeam(), expected, "absdiff", 1e-12));
}

TEST(TotalBeam, NaNsAndPartialChannels)
{
    DataManager dm;
    const OstrelArray t = arma::regspace<OstrelArray>(0, 99);
    OstrelArray withNaN(100, arma::fill::ones);
    withNaN[10] = NaN;
    addInput(dm, "Long", t, withNaN);
    // 50 points over the first half, with a NaN that interpolation passes over: values 2 at every
    // finite point, so 2 throughout its span, 0 in the second half.
    OstrelArray half(50, arma::fill::value(2.0));
    half[20] = NaN;
    addInput(dm, "Half", arma::regspace<OstrelArray>(0, 49), half);
    dm.calculateTotalBeam();
    const OstrelArray& beam = *dm.totalBeam();
    // Long lies on the index time itself, so its NaN enters the sum: NaN + 2 is NaN. Half is
    // interpolated, so its own NaN at 20 is bridged and the beam there is 1 + 2 = 3.
    EXPECT_TRUE(std::isnan(beam[10]));
    EXPECT_DOUBLE_EQ(beam[20], 3.0);
    EXPECT_DOUBLE_EQ(beam[49], 3.0);
    EXPECT_DOUBLE_EQ(beam[50], 1.0);
    EXPECT_DOUBLE_EQ(beam[99], 1.0);
    EXPECT_EQ(dm.totalBeam_max(), 3.0);
}

TEST(IndexTime, SetIndexTimeReinterpolatesTheBeamOnlyForAnotherLength)
{
    DataManager dm;
    addInput(dm, "A", OstrelArray{0, 1, 2, 3}, OstrelArray{0, 10, 20, 30});
    dm.calculateTotalBeam();
    const auto sameLength = vec({10, 11, 12, 13});
    dm.setIndexTime(sameLength);
    EXPECT_EQ(dm.indexTime(), sameLength);
    // The new axis has as many points as the old, so the beam values stay as they are, although 10
    // to 13 lies outside the old times.
    EXPECT_TRUE(arma::approx_equal(*dm.totalBeam(), OstrelArray{0, 10, 20, 30}, "absdiff", 0));

    dm.setIndexTime(vec({0, 1, 2, 3}));
    const auto finer = vec({0.5, 1.5, 2.5, 3.5, 5.0});
    dm.setIndexTime(finer);
    const OstrelArray& beam = *dm.totalBeam();
    EXPECT_DOUBLE_EQ(beam[0], 5.0);
    EXPECT_DOUBLE_EQ(beam[2], 25.0);
    // 3.5 is past the last old time, 3. Here a point outside gives NaN, whereas calculateTotalBeam
    // adds 0 for a channel outside its span.
    EXPECT_TRUE(std::isnan(beam[3]));
    const auto tb = dm.timeSeries("TotalBeam", TimeSeriesData::tsInput);
    EXPECT_EQ(tb->time(), finer);
    EXPECT_EQ(tb->data(), dm.totalBeam());
    EXPECT_THROW(dm.setIndexTime(QSharedPointer<OstrelArray>()), std::runtime_error);
}

TEST(IndexTime, AnIndexTimeSetFromOutsideLastsUntilTheFilesChange)
{
    DataManager dm;
    addFileRecord(dm, "/d/1");
    addInput(dm, "A", OstrelArray{0, 1, 2, 3}, OstrelArray{1, 1, 1, 1});
    const auto own = vec({0, 0.5, 1, 1.5, 2, 2.5, 3});
    dm.setIndexTime(own);
    dm.calculateTotalBeam();
    EXPECT_EQ(dm.indexTime(), own);
    EXPECT_EQ(dm.totalBeamNoOfPnts(), 7);

    // Only the file list changes, with no new data, and that is enough to end the use of the
    // outside axis.
    addFileRecord(dm, "/d/2");
    dm.calculateTotalBeam();
    EXPECT_EQ(dm.indexTime(), dm.timeSeries("A")->time());
}

TEST(IndexTime, ExtendingChannelsKeepsIndexTimeAndBeamConsistent)
{
    DataManager dm;
    OstrelArray t1 = arma::regspace<OstrelArray>(0, 9);
    OstrelArray d1(10, arma::fill::ones);
    QHash<QString, OstrelArray*> data{{"U238", &d1}};
    ASSERT_TRUE(dm.addRawDataToInputData("f1", {"U238"}, data, &t1, QDateTime(), QDateTime(), 10, "A"));
    dm.calculateTotalBeam();

    OstrelArray t2 = 20.0 + arma::regspace<OstrelArray>(0, 4);
    OstrelArray d2(5, arma::fill::value(3.0));
    data = {{"U238", &d2}};
    // U238 now has 15 points, at 0 to 9 and 20 to 24, while the beam was summed over the first 10.
    ASSERT_TRUE(dm.addRawDataToInputData("f2", {"U238"}, data, &t2, QDateTime(), QDateTime(), 5, "A"));
    // Until the beam is recomputed, readers see the earlier index time and beam, as a pair.
    EXPECT_EQ(dm.indexTime()->n_elem, dm.totalBeam()->n_elem);
    const auto tb = dm.timeSeries("TotalBeam");
    EXPECT_EQ(tb->time()->n_elem, tb->data()->n_elem);

    dm.calculateTotalBeam();
    EXPECT_EQ(dm.indexTime(), dm.timeSeries("U238")->time());
    EXPECT_EQ(dm.totalBeamNoOfPnts(), 15);
    // Point 12 is the third of the second file, at time 22.
    EXPECT_EQ((*dm.totalBeam())[12], 3.0);
}

TEST(IndexTime, HashOfLoadedFileNames)
{
    ExposedDataManager dm;
    EXPECT_EQ(dm.indexHash(), 0u);
    // By hand: "a" hashes to 97, "ab" to 97 * 31 + 98 = 3105.
    addFileRecord(dm, "ab");
    addFileRecord(dm, "a");
    addFileRecord(dm, "a");
    // "a" is in the list twice but counts once: the sum is 3202, not 3299.
    EXPECT_EQ(dm.indexHash(), 97u + 3105u);
    ExposedDataManager other;
    addFileRecord(other, "a");
    addFileRecord(other, "ab");
    // Adding the hashes makes the order of loading irrelevant.
    EXPECT_EQ(other.indexHash(), dm.indexHash());
}

TEST(IndexTime, SamplingIntervalAndTimeBounds)
{
    DataManager dm;
    EXPECT_THROW(dm.calculateAvgMSsampInterval(), std::logic_error);
    dm.setIndexTime(vec({0, 1, 2, 4}));
    // The gaps are 1, 1 and 2, and the result is 1, not their mean of 4/3, so the one longer gap
    // does not stretch it.
    EXPECT_EQ(dm.calculateAvgMSsampInterval(), 1.0);
    dm.setIndexTime(vec({NaN, 5, 2, 8}));
    // The bounds are the least and greatest values, not the first and last: this axis starts with
    // NaN and is unsorted.
    EXPECT_EQ(dm.globalStartTimeInSec(), 2.0);
    EXPECT_EQ(dm.globalEndTimeInSec(), 8.0);
    EXPECT_EQ(dm.globalEndTimeInMilliSec(), 8000.0);
    EXPECT_EQ(dm.globalEndTime().toMSecsSinceEpoch(), 8000);

    const QDateTime before = QDateTime::currentDateTime();
    // An unknown file gets a start no earlier than now and an end at the epoch, so its end lies
    // before its start.
    EXPECT_GE(dm.getFileStartTime(QDir("/nowhere")), before);
    EXPECT_EQ(dm.getFileEndTime(QDir("/nowhere")).toMSecsSinceEpoch(), 0);

    dm.clearIndexTime();
    EXPECT_TRUE(dm.indexTime()->is_empty());
}

TEST(IndexTime, SetToLongestChannel)
{
    DataManager dm;
    // With no channel there is nothing to choose from, and that is an error rather than an empty
    // axis.
    EXPECT_THROW(dm.setIndexTimeToLongestTimeSeries(), std::runtime_error);
    addInput(dm, "Short", OstrelArray{0, 1}, OstrelArray{0, 0});
    addInput(dm, "Long", OstrelArray{0, 1, 2}, OstrelArray{0, 0, 0});
    dm.setIndexTimeToLongestTimeSeries();
    EXPECT_EQ(dm.indexTime(), dm.timeSeries("Long")->time());
}

} // namespace
