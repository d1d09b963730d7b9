#include "dmtesthelpers.h"

#include "sessionmanager.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using dmtest::SignalLog;

class UnloadFile : public ::testing::Test
{
protected:
    void SetUp() override { dm()->reset(); }
    void TearDown() override { dm()->reset(); }
    static DataManager* dm() { return Session().data(); }

    // Hands one file of instrument "M" to the data manager as an importer does: the channels, then the
    // record (with the given end, by default the last time) and one sample.
    static QSharedPointer<ImportedMassSpecFile> load(const QString& path, const OstrelArray& time,
                                                     const QMap<QString, double>& levels,
                                                     double recordEnd = NAN)
    {
        QStringList names;
        std::vector<OstrelArray> columns;
        columns.reserve(size_t(levels.size()));
        QHash<QString, OstrelArray*> data;
        for (auto it = levels.begin(); it != levels.end(); ++it) {
            names << it.key();
            columns.push_back(OstrelArray(time.n_elem, arma::fill::value(it.value())));
            data.insert(it.key(), &columns.back());
        }
        // Whole milliseconds, as an importer's date-times hold them.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(time.front() * 1000.0)));
        const double end = std::isnan(recordEnd) ? time.back() : recordEnd;
        const QDateTime endTime = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(end * 1000.0)));
        EXPECT_TRUE(
            dm()->addRawDataToInputData(path, names, data, &time, start, endTime, int(time.n_elem), "M"));
        auto record = QSharedPointer<ImportedMassSpecFile>::create(
            start, endTime, QDir(path), QDateTime::currentDateTime(), int(time.n_elem), names);
        record->setMachineName("M");
        dm()->appendFileToFileList(record);
        dm()->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create(path + " s", start, endTime, QDir(path)));
        dm()->calculateTotalBeam();
        return record;
    }

    static OstrelArray times(double from, int n, double step = 1.0)
    {
        return from + step * arma::regspace<OstrelArray>(0, double(n) - 1);
    }
};

TEST_F(UnloadFile, TheOtherFilesDataStayIntact)
{
    const auto first = load("/data/run1", times(100, 10), {{"U238", 1.0}, {"Pb206", 2.0}});
    const auto second = load("/data/run2", times(200, 5), {{"U238", 10.0}, {"Pb206", 20.0}});
    ASSERT_EQ(dm()->timeSeries("U238")->length(), 15);

    QSharedPointer<OstrelImportedFile> removed;
    int removedIndex = -2;
    int dataChanged = 0;
    QObject context;
    QObject::connect(dm(), &DataManager::dataFileRemoved, &context,
                     [&](const QSharedPointer<OstrelImportedFile>& f, int i) {
                         removed = f;
                         removedIndex = i;
                     });
    QObject::connect(dm(), &DataManager::dataChanged, &context, [&] { ++dataChanged; });

    dm()->unloadFileData("/data/run1");

    for (const char* name : {"U238", "Pb206"}) {
        const auto channel = dm()->timeSeries(name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(arma::approx_equal(*channel->time(), times(200, 5), "absdiff", 0.0));
        EXPECT_TRUE(arma::all(*channel->data() == (QString(name) == "U238" ? 10.0 : 20.0)));
        EXPECT_EQ(channel->timeMin(), 200);
        EXPECT_EQ(channel->dataMin(), QString(name) == "U238" ? 10.0 : 20.0);
    }
    EXPECT_EQ(dm()->importedMassSpecFiles(), QList<QSharedPointer<ImportedMassSpecFile>>{second});
    EXPECT_EQ(dm()->importedFilesList().size(), 1);
    ASSERT_EQ(dm()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(dm()->samplesMetaDataList().first()->sampleName(), "/data/run2 s");
    // The index time is chosen afresh from what is left, and the total beam summed on it: 10 + 20.
    EXPECT_TRUE(arma::approx_equal(*dm()->indexTime(), times(200, 5), "absdiff", 0.0));
    EXPECT_TRUE(arma::all(*dm()->totalBeam() == 30.0));
    EXPECT_EQ(removed, first);
    EXPECT_EQ(removedIndex, 0);
    EXPECT_EQ(dataChanged, 1);
}

TEST_F(UnloadFile, ThePointsRemovedAreThoseOfTheFilesSpan)
{
    struct Case
    {
        const char* what;
        OstrelArray firstTimes;
        double firstRecordEnd; // NaN: the last time
        OstrelArray secondTimes;
    };
    const Case cases[] = {
        // The record ends later than the file's last point, and the next file starts between the two:
        // that next point stays.
        {"record end after the last point", times(100, 10), 109.6, times(109.7, 5)},
        // The record's end is the last time cut to a whole millisecond: the last point still goes.
        {"sub-millisecond times", times(100.0004, 10), NAN, times(110.0004, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dm()->reset();
        load("/data/a", c.firstTimes, {{"U238", 1.0}}, c.firstRecordEnd);
        load("/data/b", c.secondTimes, {{"U238", 5.0}});
        dm()->unloadFileData("/data/a");
        const auto channel = dm()->timeSeries("U238");
        EXPECT_TRUE(arma::approx_equal(*channel->time(), c.secondTimes, "absdiff", 0.0))
            << channel->time()->t();
        EXPECT_TRUE(arma::all(*channel->data() == 5.0));
    }
}

TEST_F(UnloadFile, TheLastFileTakesEveryInputChannelWithIt)
{
    load("/data/only", times(100, 10), {{"U238", 1.0}, {"Pb206", 2.0}});
    SignalLog emitted(*dm());
    dm()->unloadFileData("/data/only");
    EXPECT_EQ(dm()->timeSeriesCount(TimeSeriesData::tsInput), 0);
    // Each channel goes with its signal, the total beam with its own.
    QStringList deleted = emitted.only({"deleted"});
    deleted.sort();
    EXPECT_EQ(deleted, QStringList({"deleted:Pb206", "deleted:TotalBeam", "deleted:U238"}));
    EXPECT_TRUE(arma::approx_equal(*dm()->indexTime(), OstrelArray{0.0}, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(*dm()->totalBeam(), OstrelArray{0.0}, "absdiff", 0.0));
    EXPECT_TRUE(dm()->importedFilesList().isEmpty());
    EXPECT_TRUE(dm()->samplesMetaDataList().isEmpty());
}

TEST_F(UnloadFile, AChannelOfTheUnloadedFileAloneLeavesQuietly)
{
    load("/data/a", times(100, 10), {{"U238", 1.0}, {"Th232", 3.0}});
    load("/data/b", times(200, 5), {{"U238", 10.0}});
    SignalLog emitted(*dm());
    dm()->unloadFileData("/data/a");
    EXPECT_FALSE(dm()->timeSeriesExists("Th232"));
    EXPECT_FALSE(emitted.only({"deleted"}).contains("deleted:Th232"));
    EXPECT_EQ(dm()->timeSeries("U238")->length(), 5);
}

TEST_F(UnloadFile, APathOfNoDataFileRemovesNothing)
{
    load("/data/a", times(100, 10), {{"U238", 1.0}});
    QSharedPointer<OstrelImportedFile> removed;
    int removedIndex = -2;
    QObject context;
    QObject::connect(dm(), &DataManager::dataFileRemoved, &context,
                     [&](const QSharedPointer<OstrelImportedFile>& f, int i) {
                         removed = f;
                         removedIndex = i;
                     });
    dm()->unloadFileData("/data/elsewhere");
    EXPECT_EQ(dm()->timeSeries("U238")->length(), 10);
    EXPECT_EQ(dm()->importedFilesList().size(), 1);
    EXPECT_FALSE(removed);
    EXPECT_EQ(removedIndex, -1);
}

TEST_F(UnloadFile, ANameWithoutAChannelEndsTheOperationWithTheLookupError)
{
    const auto record = load("/data/a", times(100, 10), {{"U238", 1.0}});
    record->setListOfIsotopes({"U238", "Missing"});
    EXPECT_THROW(dm()->unloadFileData("/data/a"), std::runtime_error);
    // The record and its sample stay for another try, and the locks are free again.
    EXPECT_EQ(dm()->importedFilesList().size(), 1);
    EXPECT_EQ(dm()->samplesMetaDataList().size(), 1);
    EXPECT_EQ(dm()->importedMassSpecFiles().size(), 1);
}

TEST_F(UnloadFile, SelectionMetadataIsAlwaysEmpty)
{
    EXPECT_TRUE(dm()->metadata(QSharedPointer<Selection>()).isEmpty());
}

} // namespace

// A channel made on the index time shares the time vector of the longest Input channel. Trimming that
// vector in place left it with the trimmed times and all its values: 5 times for 15 values, and the
// values over a selection of the remaining file taken from the unloaded one (0 instead of 42).
TEST_F(UnloadFile, ChannelsSharingTheTrimmedVectorsKeepMatchingPairs)
{
    load("/data/a", times(100, 10), {{"U238", 1.0}});
    load("/data/b", times(200, 5), {{"U238", 10.0}});
    const auto g = dm()->createSelectionGroup("unload-samples", SelectionGroup::sgSample);
    auto s = QSharedPointer<Selection>::create(g, 202, 205);
    s->setProperty("Internal value", 42.0);
    g->addSelection(s);
    dm()->createTimeSeriesFromMetaData("Internal value", {s}, "InternalValue", 0.0, -1.0);
    const auto derived = dm()->timeSeries("InternalValue");
    ASSERT_EQ(derived->time(), dm()->indexTime()) << "made on the index time, sharing it";
    const QSharedPointer<OstrelArray> oldIndexTime = dm()->indexTime();

    dm()->unloadFileData("/data/a");

    for (const auto& channel : dm()->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes)) {
        SCOPED_TRACE(channel->name().toStdString());
        EXPECT_EQ(channel->time()->n_elem, channel->data()->n_elem);
    }
    EXPECT_EQ(derived->length(), 15) << "the derived channel keeps its own whole pair";
    EXPECT_EQ(oldIndexTime->n_elem, 15u) << "a vector someone else holds is never resized";
    EXPECT_DOUBLE_EQ(arma::mean(*derived->extractData(s)), 42.0);
    const auto u238 = dm()->timeSeries("U238");
    EXPECT_TRUE(arma::approx_equal(*u238->time(), times(200, 5), "absdiff", 0.0));
    EXPECT_TRUE(arma::all(*u238->data() == 10.0));
    EXPECT_EQ(u238->timeMin(), 200.0);
    EXPECT_EQ(u238->dataMin(), 10.0);
    EXPECT_EQ(dm()->indexTime()->n_elem, 5u);
}
