#include "dmtesthelpers.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/timeseriesstatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace {

using dmtest::SignalLog;

// One synthetic data file as an importer would hand it over.
struct DataFile {
    QString path;
    QString machine;
    OstrelArray time;
    std::map<QString, OstrelArray> columns; // by channel name
    QStringList order;                      // channel names in file order
    QList<float> dwell;
    QList<QPair<QString, QString>> masses;

    void add(const QString& name, const OstrelArray& values)
    {
        columns[name] = values;
        order << name;
    }
    QDateTime start() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0)); }
    QDateTime end() const { return QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0)); }

    // With move, the file's vectors are given up (moveRawDataToInputData) instead of copied.
    bool handTo(DataManager& dm, bool withRecords = true, bool move = false)
    {
        QHash<QString, OstrelArray*> data;
        for (auto& [name, values] : columns)
            data.insert(name, &values);
        // Taken before a move may empty the time.
        const QDateTime first = start();
        const QDateTime last = end();
        const int n = int(time.n_elem);
        const bool taken = move ? dm.moveRawDataToInputData(path, order, data, &time, first, last, n, machine, dwell,
                                                             masses)
                                : dm.addRawDataToInputData(path, order, data, &time, first, last, n, machine, dwell,
                                                           masses);
        if (!taken)
            return false;
        if (withRecords) {
            auto record = QSharedPointer<ImportedMassSpecFile>::create(first, last, QDir(path),
                                                                       QDateTime::currentDateTime(), n, order);
            record->setMachineName(machine);
            record->setListOfSamples({path + " sample"});
            dm.appendFileToFileList(record);
            dm.appendSampleToSampleList(
                QSharedPointer<OstrelSampleMetaData>::create(path + " sample", first, last, QDir(path)));
        }
        return true;
    }
};

// Times from `from` in steps of `step`.
OstrelArray times(double from, int n, double step = 1.0)
{
    return from + step * arma::regspace<OstrelArray>(0, double(n) - 1);
}

DataFile twoChannelFile(const QString& path, const QString& machine, double from, int n)
{
    DataFile f{path, machine, times(from, n), {}, {}, {}, {}};
    f.add("U238", OstrelArray(n, arma::fill::ones));
    f.add("Pb206", 2.0 * OstrelArray(n, arma::fill::ones));
    return f;
}

bool sameOrBothNaN(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The least and greatest of the values counted (not NaN; with finiteOnly, finite), NaN for none.
std::pair<double, double> boundsCounting(const OstrelArray& v, bool finiteOnly)
{
    double lo = std::numeric_limits<double>::quiet_NaN();
    double hi = lo;
    for (const double x : v) {
        if (std::isnan(x) || (finiteOnly && !std::isfinite(x)))
            continue;
        lo = std::isnan(lo) ? x : std::min(lo, x);
        hi = std::isnan(hi) ? x : std::max(hi, x);
    }
    return {lo, hi};
}

QStringList inputNames(const DataManager& dm)
{
    return dm.channelList(TimeSeriesData::tsInput);
}

QString lastLogMessage()
{
    const unsigned long n = OvLog().messageCount();
    return n ? OvLog().entryAt(n - 1)->message() : QString();
}

TEST(Ingestion, ImporterHandOffEndToEnd)
{
    DataManager dm;
    SignalLog log(dm);

    // File 1: three channels of 100 points at 10 Hz from t = 1000 s.
    const int n1 = 100;
    DataFile one{"/data/run1.csv", "Element2", times(1000.0, n1, 0.1), {}, {}, {0.01f, 0.02f, 0.005f}, {}};
    const OstrelArray k1 = arma::regspace<OstrelArray>(0, n1 - 1);
    one.add("U238", k1);
    one.add("Pb206", 2.0 * k1);
    one.add("Th232", OstrelArray(n1, arma::fill::ones));
    ASSERT_TRUE(one.handTo(dm));
    EXPECT_EQ(log.only({"created", "deleted"}), QStringList()); // channels arrive without a signal each
    EXPECT_EQ(log.only({"dataFileAdded"}), QStringList{"dataFileAdded:0"});

    // File 2, later: two of the channels again, one new, 150 points.
    const int n2 = 150;
    DataFile two{"/data/run2.csv", "Element2", times(1020.0, n2, 0.1), {}, {}, {}, {}};
    const OstrelArray k2 = arma::regspace<OstrelArray>(0, n2 - 1);
    two.add("U238", 10.0 + k2);
    two.add("Hf178", OstrelArray(n2, arma::fill::value(4.0)));
    two.add("Pb206", OstrelArray(n2, arma::fill::zeros));
    ASSERT_TRUE(two.handTo(dm));
    EXPECT_EQ(log.only({"dataFileAdded"}), (QStringList{"dataFileAdded:0", "dataFileAdded:1"}));

    EXPECT_EQ(inputNames(dm), (QStringList{"U238", "Pb206", "Th232", "Hf178"}));
    const auto u = dm.timeSeries("U238");
    EXPECT_EQ(u->length(), n1 + n2);
    EXPECT_EQ(dm.timeSeries("Pb206")->length(), n1 + n2);
    EXPECT_EQ(dm.timeSeries("Th232")->length(), n1);
    EXPECT_EQ(dm.timeSeries("Hf178")->length(), n2);
    EXPECT_DOUBLE_EQ(u->timeMax(), 1020.0 + 14.9); // extents follow the merge
    EXPECT_EQ(u->data(n1), 10.0);

    // Properties of the channels the importer's columns became.
    EXPECT_EQ(u->units(), QStringLiteral("CPS"));
    EXPECT_EQ(u->machineName(), QStringLiteral("Element2"));
    EXPECT_EQ(u->property("Element").toString(), QStringLiteral("U"));
    EXPECT_EQ(u->property("Mass").toString(), QStringLiteral("238"));
    EXPECT_NEAR(u->dwellTimeInMSecs(), 10.0, 1e-5);
    EXPECT_NEAR(dm.timeSeries("Th232")->dwellTimeInMSecs(), 5.0, 1e-5);
    EXPECT_FALSE(dm.timeSeries("Hf178")->hasProperty("Dwell Time (ms)"));

    dm.calculateTotalBeam();
    EXPECT_EQ(log.only({"created"}), QStringList{"created:TotalBeam"});
    // The index time is the longest channel's own time vector.
    EXPECT_EQ(dm.indexTime(), u->time());
    const auto totalBeam = dm.timeSeries("TotalBeam", TimeSeriesData::tsInput);
    EXPECT_EQ(totalBeam->time(), dm.indexTime());
    EXPECT_EQ(totalBeam->data(), dm.totalBeam());

    // Expected sum, point by point: on file 1's points U + Pb + Th = 3k + 1 (Hf not yet measured);
    // on file 2's points U + Pb + Hf = 10 + k + 0 + 4 (Th no longer measured).
    const OstrelArray& beam = *dm.totalBeam();
    ASSERT_EQ(beam.n_elem, unsigned(n1 + n2));
    for (int k = 0; k < n1; ++k)
        EXPECT_NEAR(beam[k], 3.0 * k + 1.0, 1e-9) << k;
    for (int k = 0; k < n2; ++k)
        EXPECT_NEAR(beam[n1 + k], 14.0 + k, 1e-9) << k;

    // Session and file bounds.
    EXPECT_DOUBLE_EQ(dm.globalStartTimeInSec(), 1000.0);
    EXPECT_DOUBLE_EQ(dm.globalEndTimeInSec(), 1034.9);
    EXPECT_EQ(dm.globalStartTime().toMSecsSinceEpoch(), 1000000);
    EXPECT_EQ(dm.getFileStartTime(QDir("/data/run2.csv")).toMSecsSinceEpoch(), 1020000);
    EXPECT_EQ(dm.getFileEndTime(QDir("/data/run1.csv")).toMSecsSinceEpoch(), 1009900);

    // Checks made before a file is read.
    EXPECT_TRUE(dm.checkIfMSFileAlreadyLoaded(QDir("/data/run1.csv")));
    EXPECT_FALSE(dm.checkIfMSFileAlreadyLoaded(QDir("/data/run3.csv")));
    const auto ms = [](double s) { return QDateTime::fromMSecsSinceEpoch(qint64(s * 1000)); };
    EXPECT_TRUE(dm.checkForFileOverlap("run3", ms(1005.0), ms(1015.0), "Element2"));
    EXPECT_EQ(lastLogMessage(), QStringLiteral("The start time for run3 overlaps with /data/run1.csv. No data loaded."));
    EXPECT_TRUE(dm.checkForFileOverlap("run3", ms(1015.0), ms(1025.0), "Element2"));
    EXPECT_EQ(lastLogMessage(), QStringLiteral("The end time for run3 overlaps with /data/run2.csv. No data loaded."));
    EXPECT_FALSE(dm.checkForFileOverlap("run3", ms(1040.0), ms(1050.0), "Element2"));
    EXPECT_FALSE(dm.checkForFileOverlap("run3", ms(1005.0), ms(1015.0), "OtherMachine"));

    EXPECT_EQ(dm.importedMassSpecFiles().size(), 2);
    EXPECT_EQ(dm.samplesMetaDataList().size(), 2);
}

TEST(Ingestion, FilesOfTwoInstrumentsAppendAndSuffix)
{
    DataManager dm;
    ASSERT_TRUE(twoChannelFile("/d/a1", "A", 100.0, 10).handTo(dm));
    ASSERT_TRUE(twoChannelFile("/d/a2", "A", 120.0, 10).handTo(dm));
    ASSERT_TRUE(twoChannelFile("/d/a0", "A", 50.0, 5).handTo(dm)); // before everything: goes in front
    EXPECT_EQ(inputNames(dm), (QStringList{"U238", "Pb206"}));
    const auto u = dm.timeSeries("U238");
    ASSERT_EQ(u->length(), 25);
    EXPECT_EQ(u->time(0), 50.0);
    EXPECT_EQ(u->time(5), 100.0);
    EXPECT_EQ(u->time(24), 129.0);

    // Instrument B measured the same channels: they get their own channels, which B's next file extends.
    ASSERT_TRUE(twoChannelFile("/d/b1", "B", 140.0, 10).handTo(dm));
    ASSERT_TRUE(twoChannelFile("/d/b2", "B", 160.0, 10).handTo(dm));
    EXPECT_EQ(inputNames(dm), (QStringList{"U238", "Pb206", "U238 B", "Pb206 B"}));
    EXPECT_EQ(dm.timeSeries("U238 B")->length(), 20);
    EXPECT_EQ(dm.timeSeries("U238 B")->machineName(), QStringLiteral("B"));
    EXPECT_EQ(u->length(), 25);

    // Another instrument may overlap in time; the same instrument may not.
    ASSERT_TRUE(twoChannelFile("/d/c1", "C", 105.0, 10).handTo(dm));
    EXPECT_TRUE(inputNames(dm).contains("U238 C"));
    DataFile overlapping = twoChannelFile("/d/a3", "A", 105.0, 10);
    EXPECT_FALSE(overlapping.handTo(dm));
    const QString expected = QString("The timespan for /d/a3 (%1 - %2) overlaps with /d/a1. No data loaded.")
                                 .arg(overlapping.start().toString("yyyy-MM-dd hh:mm:ss.zzz"),
                                      overlapping.end().toString("yyyy-MM-dd hh:mm:ss.zzz"));
    EXPECT_EQ(lastLogMessage(), expected);
    EXPECT_EQ(u->length(), 25);
    EXPECT_EQ(dm.importedMassSpecFiles().size(), 6);
}

TEST(Ingestion, TheOverlapNamesTheFirstLoadedFileWhateverTheOrderOfTimes)
{
    // Files of one instrument whose channels differ may share a time span; a later file sharing a
    // channel with them is refused naming the first of them that was loaded.
    DataManager dm;
    const auto oneChannel = [](const QString& path, const QString& channel, double from, int n) {
        DataFile f{path, "A", times(from, n), {}, {}, {}, {}};
        f.add(channel, OstrelArray(n, arma::fill::ones));
        return f;
    };
    ASSERT_TRUE(oneChannel("/d/late", "U238", 500.0, 10).handTo(dm));
    ASSERT_TRUE(oneChannel("/d/zr", "Zr90", 100.0, 50).handTo(dm));  // before it in time, loaded after it
    ASSERT_TRUE(oneChannel("/d/hf", "Hf178", 90.0, 30).handTo(dm));  // starts earlier, loaded later still
    ASSERT_TRUE(oneChannel("/d/early", "U238", 10.0, 10).handTo(dm)); // the first in time

    const auto refusedFor = [&](double from, int n) {
        DataFile f = oneChannel("/d/new", "Zr90", from, n);
        f.add("Hf178", OstrelArray(n, arma::fill::ones));
        return f.handTo(dm) ? QString() : lastLogMessage();
    };
    // Inside both /d/zr and /d/hf: /d/zr was loaded first.
    EXPECT_TRUE(refusedFor(110.0, 5).endsWith("overlaps with /d/zr. No data loaded.")) << refusedFor(110.0, 5).toStdString();
    // Inside /d/hf only, before /d/zr starts.
    EXPECT_TRUE(refusedFor(91.0, 5).endsWith("overlaps with /d/hf. No data loaded."));
    // After /d/zr (it ends at 149 s) and before /d/late: taken.
    EXPECT_TRUE(refusedFor(150.0, 5).isEmpty());
    // Between /d/early and /d/hf: taken, and it is found again by the next file.
    EXPECT_TRUE(refusedFor(40.0, 20).isEmpty());
    EXPECT_TRUE(refusedFor(45.0, 2).endsWith("overlaps with /d/new. No data loaded."));
    // With /d/zr unloaded, the next file inside its span and /d/hf's is refused for /d/hf.
    dm.unloadFileData("/d/zr");
    const QString afterUnload = refusedFor(112.0, 3);
    EXPECT_TRUE(afterUnload.endsWith("overlaps with /d/hf. No data loaded.")) << afterUnload.toStdString();
}

TEST(Ingestion, AFileWithoutSampleRecordsDoesNotMakeTheNextOneFirst)
{
    DataManager dm;
    ASSERT_TRUE(twoChannelFile("/d/a1", "A", 100.0, 10).handTo(dm, false));
    ASSERT_TRUE(twoChannelFile("/d/a2", "A", 120.0, 10).handTo(dm, false));
    EXPECT_EQ(inputNames(dm), (QStringList{"U238", "Pb206"}));
    EXPECT_EQ(dm.timeSeries("U238")->length(), 20);
}

TEST(Ingestion, MassPairsChooseTheChannelWhateverItsName)
{
    DataManager dm;
    DataFile one{"/d/1", "MC", times(0.0, 5), {}, {}, {}, {{"88", "88"}, {"88", "104"}}};
    one.add("X1", OstrelArray(5, arma::fill::value(1.0)));
    one.add("X2", OstrelArray(5, arma::fill::value(2.0)));
    ASSERT_TRUE(one.handTo(dm));
    EXPECT_EQ(dm.timeSeries("X2")->property("Post-shift mass").toString(), QStringLiteral("104"));

    // The later file names them the other way round; the mass pairs decide.
    DataFile two{"/d/2", "MC", times(10.0, 5), {}, {}, {}, {{"88", "88"}, {"88", "104"}}};
    two.add("X2", OstrelArray(5, arma::fill::value(10.0)));
    two.add("X1", OstrelArray(5, arma::fill::value(20.0)));
    ASSERT_TRUE(two.handTo(dm));
    EXPECT_EQ(dm.timeSeries("X1")->data(5), 10.0);
    EXPECT_EQ(dm.timeSeries("X2")->data(5), 20.0);

    // A mass list shorter than the channel list: the channel without a pair is found by its name.
    DataFile three{"/d/3", "MC", times(20.0, 5), {}, {}, {}, {{"88", "88"}}};
    three.add("X1", OstrelArray(5, arma::fill::value(100.0)));
    three.add("X2", OstrelArray(5, arma::fill::value(200.0)));
    ASSERT_TRUE(three.handTo(dm));
    EXPECT_EQ(dm.timeSeries("X1")->data(10), 100.0);
    EXPECT_EQ(dm.timeSeries("X2")->data(10), 200.0);
}

TEST(Ingestion, AFailedLookupChangesNothing)
{
    DataManager dm;
    DataFile one{"/d/1", "MC", times(0.0, 5), {}, {}, {}, {{"88", "88"}, {"86", "86"}, {"86", "86"}}};
    one.add("Sr88", OstrelArray(5, arma::fill::ones));
    one.add("Sr86", OstrelArray(5, arma::fill::ones));
    one.add("Sr86b", OstrelArray(5, arma::fill::ones));
    ASSERT_TRUE(one.handTo(dm));

    // Two loaded channels of strontium measured 86 -> 86: which one a later 86 -> 86 belongs to is unknown.
    DataFile later{"/d/2", "MC", times(10.0, 5), {}, {}, {}, {{"88", "88"}, {"86", "86"}}};
    later.add("Sr88", OstrelArray(5, arma::fill::ones));
    later.add("Sr86", OstrelArray(5, arma::fill::ones));
    EXPECT_FALSE(later.handTo(dm));
    EXPECT_EQ(lastLogMessage(),
              "There was an error finding a channel with the following criteria: Post-shift mass: 86; Pre-shift mass: "
              "86;  (there was more than one match).");
    // The first channel, which resolved, was not extended either.
    EXPECT_EQ(dm.timeSeries("Sr88")->length(), 5);
}

TEST(Ingestion, AMassPairNotLoadedYetMakesAChannelOfItsOwn)
{
    DataManager dm;
    DataFile one{"/d/1", "MC", times(0.0, 5), {}, {}, {}, {{"88", "88"}, {"86", "86"}}};
    one.add("Sr88", OstrelArray(5, arma::fill::ones));
    one.add("Sr86", OstrelArray(5, arma::fill::ones));
    ASSERT_TRUE(one.handTo(dm));

    // Sr86 measured at 87 now: no channel of that pair exists, its name is taken by the 86 -> 86 one.
    DataFile later{"/d/2", "MC", times(10.0, 5), {}, {}, {}, {{"88", "88"}, {"86", "87"}}};
    later.add("Sr88", OstrelArray(5, arma::fill::value(2.0)));
    later.add("Sr86", OstrelArray(5, arma::fill::value(3.0)));
    ASSERT_TRUE(later.handTo(dm));
    EXPECT_EQ(inputNames(dm), (QStringList{"Sr88", "Sr86", "Sr86_87"}));
    EXPECT_EQ(dm.timeSeries("Sr88")->length(), 10);
    EXPECT_EQ(dm.timeSeries("Sr86")->length(), 5);
    const auto added = dm.timeSeries("Sr86_87");
    EXPECT_EQ(added->data(0), 3.0);
    EXPECT_EQ(added->property("Element").toString(), QStringLiteral("Sr"));
    EXPECT_EQ(added->property("Pre-shift mass").toString(), QStringLiteral("86"));
    EXPECT_EQ(added->property("Post-shift mass").toString(), QStringLiteral("87"));
    EXPECT_TRUE(lastLogMessage().contains(QStringLiteral("Sr86 as Sr86_87"))) << lastLogMessage().toStdString();
}

namespace {

// One file of a plain acquisition (P31, Eu153, W182) or of a mass-shifted one of the same elements
// (31 -> 47, 153 -> 153, 182 -> 182), its values plain + 1 or shifted + 2 and the file's number × 10.
DataFile acquisition(bool shifted, int number)
{
    const double from = (shifted ? 0.0 : 1000.0) + 100.0 * number;
    DataFile f{QStringLiteral("/d/%1%2").arg(shifted ? "ms" : "plain").arg(number), "8900", times(from, 4),
               {},
               {},
               {},
               {}};
    if (shifted)
        f.masses = {{"31", "47"}, {"153", "153"}, {"182", "182"}};
    for (const char* name : {"P31", "Eu153", "W182"})
        f.add(name, OstrelArray(4, arma::fill::value((shifted ? 2.0 : 1.0) + 10.0 * number)));
    return f;
}

} // namespace

TEST(Ingestion, PlainAndMassShiftedChannelsOfOneInstrumentStaySeparateInEitherOrder)
{
    // Two files of each kind, every order of the kinds: which files share a channel never changes, only
    // which kind keeps the bare names.
    const std::vector<std::pair<bool, int>> orders[] = {
        {{false, 1}, {false, 2}, {true, 1}, {true, 2}},
        {{true, 1}, {true, 2}, {false, 1}, {false, 2}},
        {{false, 1}, {true, 1}, {false, 2}, {true, 2}},
        {{true, 2}, {false, 2}, {true, 1}, {false, 1}},
    };
    for (const auto& order : orders) {
        const bool plainFirst = !order.front().first;
        SCOPED_TRACE(plainFirst ? "plain first" : "mass-shifted first");
        DataManager dm;
        for (const auto& [shifted, number] : order)
            ASSERT_TRUE(acquisition(shifted, number).handTo(dm)) << shifted << number;

        const QString plainP = plainFirst ? "P31" : "P31_plain";
        const QString shiftedP = plainFirst ? "P31_47" : "P31";
        const QString shiftedEu = plainFirst ? "Eu153_153" : "Eu153";
        EXPECT_EQ(inputNames(dm).size(), 6);
        for (const QString& name : {plainP, shiftedP, shiftedEu}) {
            ASSERT_TRUE(dm.timeSeriesExists(name)) << name.toStdString();
            EXPECT_EQ(dm.timeSeries(name)->length(), 8) << name.toStdString();
        }
        // Plain values are 11 and 21, shifted ones 12 and 22: each channel holds one kind, in time order.
        const auto plain = dm.timeSeries(plainP)->data();
        EXPECT_EQ((*plain)[0], 11.0);
        EXPECT_EQ((*plain)[7], 21.0);
        EXPECT_FALSE(dm.timeSeries(plainP)->hasProperty("Pre-shift mass"));
        const auto shifted = dm.timeSeries(shiftedP);
        EXPECT_EQ(shifted->data(0), 12.0);
        EXPECT_EQ(shifted->data(7), 22.0);
        EXPECT_EQ(shifted->property("Pre-shift mass").toString(), QStringLiteral("31"));
        EXPECT_EQ(shifted->property("Post-shift mass").toString(), QStringLiteral("47"));
        EXPECT_EQ(shifted->property("Element").toString(), QStringLiteral("P"));
        EXPECT_EQ(dm.timeSeries(plainP)->property("Element").toString(), QStringLiteral("P"));
        EXPECT_EQ(dm.timeSeries(plainP)->property("Mass").toString(), QStringLiteral("31"));
    }
}

TEST(Ingestion, MassPairsOfAnotherElementOrInstrumentAreNotTheSameChannel)
{
    DataManager dm;
    DataFile ti{"/d/1", "MC", times(0.0, 3), {}, {}, {}, {{"48", "64"}}};
    ti.add("Ti48", OstrelArray(3, arma::fill::ones));
    ASSERT_TRUE(ti.handTo(dm));
    // Calcium measured 48 -> 64 as well, then titanium on another instrument.
    DataFile ca{"/d/2", "MC", times(10.0, 3), {}, {}, {}, {{"48", "64"}}};
    ca.add("Ca48", OstrelArray(3, arma::fill::ones));
    ASSERT_TRUE(ca.handTo(dm));
    DataFile other{"/d/3", "Other", times(20.0, 3), {}, {}, {}, {{"48", "64"}}};
    other.add("Ti48", OstrelArray(3, arma::fill::ones));
    ASSERT_TRUE(other.handTo(dm));
    EXPECT_EQ(inputNames(dm), (QStringList{"Ti48", "Ca48", "Ti48 Other"}));
    for (const QString& name : inputNames(dm))
        EXPECT_EQ(dm.timeSeries(name)->length(), 3) << name.toStdString();
}

TEST(Ingestion, MalformedHandOffsAreRefused)
{
    DataManager dm;
    ASSERT_TRUE(twoChannelFile("/d/a1", "A", 100.0, 10).handTo(dm));

    OstrelArray time = times(200.0, 4);
    OstrelArray four(4, arma::fill::ones);
    OstrelArray three(3, arma::fill::ones);
    OstrelArray empty;
    struct Case {
        const char* what;
        QStringList channels;
        QHash<QString, OstrelArray*> data;
        OstrelArray* time;
    };
    const Case cases[] = {
        {"value vector shorter than the time", {"U238", "Pb206"}, {{"U238", &four}, {"Pb206", &three}}, &time},
        {"empty time", {"U238"}, {{"U238", &empty}}, &empty},
        {"null time", {"U238"}, {{"U238", &four}}, nullptr},
        {"name without data", {"U238", "Th232"}, {{"U238", &four}, {"Pb206", &four}}, &time},
        {"fewer names than columns", {"U238"}, {{"U238", &four}, {"Pb206", &four}}, &time},
        {"null data", {"U238"}, {{"U238", nullptr}}, &time},
    };
    for (const Case& c : cases) {
        const unsigned long errorsBefore = OvLog().messageCount();
        EXPECT_FALSE(dm.addRawDataToInputData("bad", c.channels, c.data, c.time, QDateTime(), QDateTime(), 4, "A"))
            << c.what;
        EXPECT_GT(OvLog().messageCount(), errorsBefore) << c.what;
        EXPECT_EQ(inputNames(dm), (QStringList{"U238", "Pb206"})) << c.what;
        EXPECT_EQ(dm.timeSeries("U238")->length(), 10) << c.what;
    }

    // Times that fall between a channel's existing points would leave it unsorted: refused as well.
    DataManager other;
    ASSERT_TRUE(twoChannelFile("/d/x1", "A", 100.0, 10).handTo(other, false));
    DataFile inside{"/d/x2", "A", OstrelArray{104.5, 105.5}, {}, {}, {}, {{"Q", "Q"}}};
    inside.add("U238", OstrelArray{1, 1});
    inside.masses.clear();
    EXPECT_FALSE(inside.handTo(other, false));
    EXPECT_EQ(other.timeSeries("U238")->length(), 10);
}

TEST(Ingestion, RegisterFromArraysChoosesTheTypeByItsTranslatedWord)
{
    DataManager dm;
    SignalLog log(dm);
    dm.registerTimeSeriesFromOstrelArrays("output", "R", {{"DRS", "X"}}, OstrelArray{1, 2}, OstrelArray{0, 1});
    dm.registerTimeSeriesFromOstrelArrays("intermediate", "I", {}, OstrelArray{1}, OstrelArray{0});
    dm.registerTimeSeriesFromOstrelArrays("whatever", "W", {}, OstrelArray{1}, OstrelArray{0});
    dm.registerTimeSeriesFromOstrelArrays("output", "R", {}, OstrelArray{3}, OstrelArray{0});
    EXPECT_EQ(dm.channelList(TimeSeriesData::tsOutput), QStringList{"R"});
    EXPECT_EQ(dm.channelList(TimeSeriesData::tsIntermediate), QStringList{"I"});
    EXPECT_EQ(dm.channelList(TimeSeriesData::tsInput), QStringList{"W"});
    EXPECT_EQ(dm.timeSeries("R")->length(), 1);
    EXPECT_EQ(log.only({"created", "deleted"}),
              (QStringList{"created:R", "created:I", "created:W", "deleted:R", "created:R"}));
}

// The form without times puts the values on the index time, shared as by every channel made on it (it
// always failed the registry's length check); values that do not fit the index time are refused.
TEST(Ingestion, RegisterFromArraysWithoutTimesUsesTheIndexTime)
{
    DataManager dm;
    dm.setIndexTime(dmtest::vec({10, 11}));
    dm.registerTimeSeriesFromOstrelArrays("input", "X", {}, OstrelArray{1, 2});
    const auto x = dm.timeSeries("X");
    EXPECT_EQ(x->time(), dm.indexTime());
    EXPECT_TRUE(arma::approx_equal(*x->data(), OstrelArray{1, 2}, "absdiff", 0));
    EXPECT_EQ(x->timeMax(), 11);
    EXPECT_THROW(dm.registerTimeSeriesFromOstrelArrays("input", "Y", {}, OstrelArray{1, 2, 3}), std::runtime_error);
    EXPECT_FALSE(dm.timeSeriesExists("Y"));
    // Empty values stay an empty channel.
    dm.registerTimeSeriesFromOstrelArrays("input", "Empty", {}, OstrelArray());
    EXPECT_EQ(dm.timeSeries("Empty")->length(), 0);
}

class DerivedChannels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dm.setIndexTime(dmtest::vec(arma::regspace<OstrelArray>(0, 9)));
        m_group = m_dm.createSelectionGroup("Samples", SelectionGroup::sgSample);
        // Values 1..10 on the index time.
        m_base = dmtest::channel("Base", arma::regspace<OstrelArray>(0, 9), arma::regspace<OstrelArray>(1, 10));
        m_dm.registerTimeSeries(TimeSeriesData::tsInput, m_base, false);
    }

    QSharedPointer<Selection> add(double start, double end, const QVariant& value)
    {
        auto s = QSharedPointer<Selection>::create(m_group, start, end);
        if (value.isValid())
            s->setProperty("Internal value", value);
        m_group->addSelection(s);
        return s;
    }

    DataManager m_dm;
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<TimeSeriesData> m_base;
};

TEST_F(DerivedChannels, StepChannelFromSelectionProperties)
{
    // A selection holds the points in [start, end], as its statistics count them.
    add(1.0, 3.5, 5.0);                    // points 1, 2, 3
    add(5.0, 6.5, QStringLiteral("b"));    // points 5, 6: category 2 of the texts ["5", "a", "b"]
    add(7.0, 8.5, QVariant());             // points 7, 8: missing value
    add(9.0, 9.5, QStringLiteral("a"));    // one point only: stays at the default
    SignalLog log(m_dm);
    m_dm.createTimeSeriesFromMetaData("Internal value", {}, "InternalStandard_test", 0.0, -1.0);
    const auto ch = m_dm.timeSeries("InternalStandard_test", TimeSeriesData::tsIntermediate);
    const OstrelArray expected{0, 5, 5, 5, 0, 2, 2, -1, -1, 0};
    EXPECT_TRUE(arma::approx_equal(*ch->data(), expected, "absdiff", 0)) << ch->data()->t();
    EXPECT_EQ(ch->time(), m_dm.indexTime());
    EXPECT_EQ(log.entries(), QStringList{"created:InternalStandard_test"});

    m_dm.createTimeSeriesFromMetaData("Internal value", {}, "InternalStandard_test", 0.0, -1.0);
    EXPECT_EQ(m_dm.timeSeriesCount(TimeSeriesData::tsIntermediate), 1);
    EXPECT_EQ(log.entries().mid(1), (QStringList{"deleted:InternalStandard_test", "created:InternalStandard_test"}));
}

// A selection that ends exactly on a sample: its statistics count that sample, so the step channel
// holds the selection's value there too; nothing of the default leaks into the selection's figures.
TEST_F(DerivedChannels, SelectionEndingOnASampleHoldsItsValueThere)
{
    const auto s = add(2.0, 6.0, 4.0); // points 2..6, both ends on samples
    m_dm.createTimeSeriesFromMetaData("Internal value", {}, "InternalStandard_end", 0.0, -1.0);
    const auto ch = m_dm.timeSeries("InternalStandard_end", TimeSeriesData::tsIntermediate);
    const OstrelArray expected{0, 0, 4, 4, 4, 4, 4, 0, 0, 0};
    EXPECT_TRUE(arma::approx_equal(*ch->data(), expected, "absdiff", 0)) << ch->data()->t();
    // The points the selection's statistics take: the same five, all 4.
    EXPECT_EQ(ch->startIndex(s), 2u);
    EXPECT_EQ(ch->endIndex(s), 6u);
    const TimeSeriesStats st = ch->stats(s, TimeSeriesData::Default);
    EXPECT_EQ(st.numberOfFinitePoints, 5);
    EXPECT_EQ(st.mean, 4.0);
}

TEST_F(DerivedChannels, InternalValuesAreStoredInWeightPercent)
{
    add(1.0, 4.0, 2500.0)->setProperty("Internal units", "ppm"); // 2500 ppm = 0.25 wt%
    auto oxide = add(5.0, 8.0, 10.0);                              // 10 wt% CaO as Ca
    oxide->setProperty("Internal units", "wtpc_oxide");
    oxide->setProperty("Internal element", "Ca");
    add(8.0, 9.5, 3.0)->setProperty("Internal units", "not a unit"); // left as it is
    m_dm.createTimeSeriesFromMetaData("Internal value", {}, "InternalStandard_units", 0.0, -1.0);
    const auto ch = m_dm.timeSeries("InternalStandard_units", TimeSeriesData::tsIntermediate);
    EXPECT_DOUBLE_EQ((*ch->data())[2], 0.25);
    // CaO/Ca = (40.078 + 15.999) / 40.078, so 10 wt% CaO is 7.147 wt% Ca.
    EXPECT_NEAR((*ch->data())[6], 10.0 / ((40.078 + 15.999) / 40.078), 1e-3);
    EXPECT_DOUBLE_EQ((*ch->data())[8], 3.0);
}

TEST_F(DerivedChannels, SumsOverIntervals)
{
    const auto at = [](double s) { return QDateTime::fromMSecsSinceEpoch(qint64(s * 1000)); };
    // [0, 3) holds points 0..2 (sum 1+2+3 = 6, middle 1.5); [5, 9) holds 5..8 (6+7+8+9 = 30, middle 7).
    const QList<QPair<QDateTime, QDateTime>> intervals{{at(0), at(3)}, {at(5), at(9)}};
    m_dm.createTimeSeriesFromSums(m_base, "Sums", intervals, false, false);
    const auto sums = m_dm.timeSeries("Sums");
    EXPECT_TRUE(arma::approx_equal(*sums->time(), OstrelArray{1.5, 7.0}, "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(*sums->data(), OstrelArray{6.0, 30.0}, "absdiff", 1e-12));

    m_dm.createTimeSeriesFromSums(m_base, "Sums", intervals, true, true);
    const auto interpolated = m_dm.timeSeries("Sums");
    // Linear between (1.5, 6) and (7, 30): slope 24/5.5; 0 outside 1.5..7.
    const OstrelArray& v = *interpolated->data();
    EXPECT_EQ(v[0], 0.0);
    EXPECT_NEAR(v[2], 6.0 + 0.5 * 24.0 / 5.5, 1e-12);
    EXPECT_NEAR(v[7], 30.0, 1e-12);
    EXPECT_EQ(v[8], 0.0);
    EXPECT_EQ(interpolated->time(), m_dm.indexTime());
}

TEST_F(DerivedChannels, SumsOverWindowsInsideSelections)
{
    // Windows of 3 s every 4 s from 0 inside [0, 9.5): points 0..2, 4..6, 8..9 (t = 10 is outside the base).
    auto s = add(0.0, 9.5, QVariant());
    m_dm.createTimeSeriesFromSums(m_base, "W", {s}, 3.0, 1.0, false, "none");
    const auto w = m_dm.timeSeries("W");
    EXPECT_TRUE(arma::approx_equal(*w->time(), OstrelArray{1, 5, 8}, "absdiff", 0));
    EXPECT_TRUE(arma::approx_equal(*w->data(), OstrelArray{6, 18, 19}, "absdiff", 0));

    m_dm.createTimeSeriesFromSums(m_base, "W", {s}, 3.0, 1.0, true, "fill");
    const OstrelArray expectedFill{6, 6, 6, 0, 18, 18, 18, 0, 19, 19};
    EXPECT_TRUE(arma::approx_equal(*m_dm.timeSeries("W")->data(), expectedFill, "absdiff", 0));
    EXPECT_EQ(m_dm.timeSeries("W")->time(), m_dm.indexTime());
}

TEST_F(DerivedChannels, InvalidRequestsLeaveAnExistingChannelInPlace)
{
    const auto at = [](double s) { return QDateTime::fromMSecsSinceEpoch(qint64(s * 1000)); };
    auto s = add(0.0, 9.5, QVariant());
    m_dm.createTimeSeriesFromSums(m_base, "Keep", {s}, 3.0, 1.0, false, "none");
    const auto existing = m_dm.timeSeries("Keep");

    try {
        m_dm.createTimeSeriesFromSums(m_base, "Keep", {s}, 3.0, 1.0, false, "none");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create time series from sums as output channel name \"Keep\" already exists.");
    }
    try {
        m_dm.createTimeSeriesFromSums(m_base, "Keep", {s}, 3.0, 1.0, true, "spline");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The interpolate mode must be one of \"none\", \"fill\" or \"interpolate\". Received "
                               "\"spline\" instead.");
    }
    for (const auto& [interval, gap] : {std::pair{0.0, 1.0}, std::pair{2.0, -2.0}, std::pair{-1.0, 5.0}})
        EXPECT_THROW(m_dm.createTimeSeriesFromSums(m_base, "Keep", {s}, interval, gap, true, "none"), std::runtime_error);
    // An interval without any point.
    EXPECT_THROW(m_dm.createTimeSeriesFromSums(m_base, "Keep", {{at(3.2), at(3.8)}}, true, false), std::out_of_range);
    EXPECT_EQ(m_dm.timeSeries("Keep"), existing);
}

} // namespace

TEST(Ingestion, ABatchJoinsItsFilesOnceAndInTimeOrder)
{
    DataManager dm;
    ASSERT_TRUE(twoChannelFile("/d/a1", "A", 100.0, 10).handTo(dm));
    const QSharedPointer<OstrelArray> before = dm.timeSeries("U238")->data();

    dm.beginIngestionBatch();
    // After, before and far after the loaded file, in that order; the values tell the files apart.
    const std::pair<double, double> files[] = {{200.0, 3.0}, {0.0, 4.0}, {300.0, 5.0}};
    for (const auto& [from, value] : files) {
        DataFile f{QStringLiteral("/d/%1").arg(from), "A", times(from, 10), {}, {}, {}, {}};
        f.add("U238", OstrelArray(10, arma::fill::value(value)));
        f.add("Pb206", OstrelArray(10, arma::fill::value(2 * value)));
        // Without file records, so that only the waiting blocks can tell an overlap.
        ASSERT_TRUE(f.handTo(dm, false)) << from;
    }
    // Waiting blocks count for the checks: a file inside one of them is refused.
    DataFile inside{"/d/inside", "A", times(205.0, 2), {}, {}, {}, {}};
    inside.add("U238", OstrelArray(2, arma::fill::ones));
    inside.add("Pb206", OstrelArray(2, arma::fill::ones));
    EXPECT_FALSE(inside.handTo(dm, false));
    // Nothing has joined yet.
    EXPECT_EQ(dm.timeSeries("U238")->length(), 10);
    dm.endIngestionBatch();

    for (const char* name : {"U238", "Pb206"}) {
        SCOPED_TRACE(name);
        const auto t = dm.timeSeries(name)->time();
        ASSERT_EQ(t->n_elem, 40u);
        EXPECT_TRUE(std::is_sorted(t->begin(), t->end()));
        EXPECT_EQ((*t)[0], 0.0);
        EXPECT_EQ((*t)[39], 309.0);
    }
    const auto u = dm.timeSeries("U238");
    EXPECT_EQ(u->data(0), 4.0);  // the file at 0 s
    EXPECT_EQ(u->data(10), 1.0); // the one loaded before the batch
    EXPECT_EQ(u->data(20), 3.0);
    EXPECT_EQ(u->data(39), 5.0);
    EXPECT_EQ(u->dataMax(), 5.0);
    EXPECT_EQ(u->timeMin(), 0.0);
    // A vector taken before the batch is left as it was.
    EXPECT_EQ(before->n_elem, 10u);
    EXPECT_EQ((*before)[9], 1.0);
}

TEST(Ingestion, NestedBatchesJoinAtTheOutermostEnd)
{
    DataManager dm;
    ASSERT_TRUE(twoChannelFile("/d/a1", "A", 100.0, 10).handTo(dm));
    dm.beginIngestionBatch();
    dm.beginIngestionBatch();
    ASSERT_TRUE(twoChannelFile("/d/a2", "A", 200.0, 10).handTo(dm));
    dm.endIngestionBatch();
    EXPECT_EQ(dm.timeSeries("U238")->length(), 10);
    dm.endIngestionBatch();
    EXPECT_EQ(dm.timeSeries("U238")->length(), 20);
    // An end without a beginning changes nothing.
    dm.endIngestionBatch();
    ASSERT_TRUE(twoChannelFile("/d/a3", "A", 300.0, 10).handTo(dm));
    EXPECT_EQ(dm.timeSeries("U238")->length(), 30);
}

TEST(Ingestion, LargeFilesGiveEveryChannelItsOwnExactCopies)
{
    // 6 channels of 500,000 points: 48 MB of copies, which are written on several threads; the
    // second file's new channels go the same way.
    DataManager dm;
    const int n = 500000;
    DataFile one{"/data/big1.csv", "A", times(1000.0, n, 0.001), {}, {}, {}, {}};
    for (int k = 0; k < 3; ++k)
        one.add(QStringLiteral("X%1").arg(k), double(k) + arma::regspace<OstrelArray>(0, n - 1) * 0.5);
    DataFile two{"/data/big2.csv", "A", times(2000.0, n, 0.001), {}, {}, {}, {}};
    for (int k = 3; k < 6; ++k)
        two.add(QStringLiteral("X%1").arg(k), double(k) - arma::regspace<OstrelArray>(0, n - 1));
    ASSERT_TRUE(one.handTo(dm));
    ASSERT_TRUE(two.handTo(dm));

    QSet<const OstrelArray*> vectors;
    for (DataFile* f : {&one, &two}) {
        for (const auto& [name, values] : f->columns) {
            SCOPED_TRACE(name.toStdString());
            const auto channel = dm.timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
            ASSERT_TRUE(channel);
            EXPECT_TRUE(arma::approx_equal(*channel->data(), values, "absdiff", 0.0));
            EXPECT_TRUE(arma::approx_equal(*channel->time(), f->time, "absdiff", 0.0));
            vectors << channel->data().data() << channel->time().data();
        }
    }
    EXPECT_EQ(vectors.size(), 12); // no two channels share a vector
    // The importer's vectors are its own: changing them afterwards changes no channel.
    one.columns.begin()->second.fill(-1.0);
    one.time.fill(-1.0);
    EXPECT_EQ(dm.timeSeries(QStringLiteral("X0"), TimeSeriesData::AllTimeSeriesTypes)->data()->at(7), 3.5);
    EXPECT_EQ(dm.timeSeries(QStringLiteral("X0"), TimeSeriesData::AllTimeSeriesTypes)->time()->at(0), 1000.0);
}

namespace {

// A file of the given channels, each value the channel's number plus the point's index, so that
// every point of every channel tells where it came from.
DataFile numberedFile(const QString& path, double from, int n, const QStringList& names)
{
    DataFile f{path, "A", times(from, n), {}, {}, {}, {}};
    for (const QString& name : names)
        f.add(name, 1000.0 * double(names.indexOf(name) + 1) + from + arma::regspace<OstrelArray>(0, n - 1));
    return f;
}

} // namespace

TEST(Ingestion, AMovedHandOffMakesTheChannelsACopiedOneMakes)
{
    // Each case is a list of steps: a file (its start, points and channels), or "[" / "]" for the begin
    // and end of an ingestion batch. The same steps copied and moved must give equal channels.
    struct Step {
        double from;
        int n;
        QStringList names;
    };
    const Step begin{-1, 0, {}};
    const Step end{-2, 0, {}};
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const QStringList both{"U238", "Pb206"};
    const Case cases[] = {
        {"one file", {{100, 30, both}}},
        {"a second file extends the channels and adds one", {{100, 30, both}, {200, 20, {"U238", "Pb206", "Th232"}}}},
        {"a file before the first", {{100, 30, both}, {0, 20, both}}},
        {"a batch of files, one without a channel and one with a new channel",
         {{100, 30, both},
          begin,
          {200, 20, both},
          {300, 25, {"U238"}},
          {50, 10, {"U238", "Pb206", "Th232"}},
          {400, 5, both},
          end}},
        {"a batch on the first file", {begin, {100, 30, both}, {200, 20, both}, end}},
        // Blocks waiting in a batch are packed into pieces of 131,072 points: these fill more than one,
        // a block crossing from one piece into the next, and one large block waits on its own.
        {"a batch whose waiting blocks fill more than one piece",
         {{0, 30, both},
          begin,
          {100000, 30000, both},
          {200000, 30000, both},
          {300000, 30000, both},
          {400000, 30000, {"U238"}},
          {500000, 30000, both},
          {600000, 40000, both},
          {700000, 30000, both},
          end}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager copied;
        DataManager moved;
        for (DataManager* dm : {&copied, &moved}) {
            const bool move = dm == &moved;
            for (const Step& step : c.steps) {
                if (step.from == begin.from) {
                    dm->beginIngestionBatch();
                } else if (step.from == end.from) {
                    dm->endIngestionBatch();
                } else {
                    DataFile f = numberedFile(QStringLiteral("/d/%1").arg(step.from), step.from, step.n, step.names);
                    const QStringList known = inputNames(*dm);
                    ASSERT_TRUE(f.handTo(*dm, true, move));
                    if (move) {
                        // The vectors given up are moved from (the time, the values of new channels) or
                        // left as they were (values copied where they join a channel).
                        EXPECT_EQ(f.time.n_elem, 0u);
                        for (const auto& [name, values] : f.columns) {
                            if (known.contains(name))
                                EXPECT_TRUE(values.n_elem == 0 || values.n_elem == arma::uword(step.n));
                            else
                                EXPECT_EQ(values.n_elem, 0u) << name.toStdString();
                        }
                    }
                }
            }
        }
        ASSERT_EQ(inputNames(moved), inputNames(copied));
        for (const QString& name : inputNames(copied)) {
            SCOPED_TRACE(name.toStdString());
            const auto a = copied.timeSeries(name);
            const auto b = moved.timeSeries(name);
            EXPECT_TRUE(arma::approx_equal(*b->time(), *a->time(), "absdiff", 0.0));
            EXPECT_TRUE(arma::approx_equal(*b->data(), *a->data(), "absdiff", 0.0));
            EXPECT_EQ(b->timeMin(), a->timeMin());
            EXPECT_EQ(b->timeMax(), a->timeMax());
            EXPECT_EQ(b->dataMin(), a->dataMin());
            EXPECT_EQ(b->dataMax(), a->dataMax());
            // Each point is its channel's number (U238 1000, Pb206 2000, Th232 3000) plus its time,
            // whichever file and piece it came from.
            const double base = name == "U238" ? 1000 : name == "Pb206" ? 2000 : 3000;
            const OstrelArray expected(b->time()->n_elem, arma::fill::value(base));
            EXPECT_TRUE(arma::approx_equal(*b->data() - *b->time(), expected, "absdiff", 0.0));
            EXPECT_TRUE(std::is_sorted(b->time()->begin(), b->time()->end()));
        }
    }
}

TEST(Ingestion, AMovedFileSharesOneTimeVectorBetweenChannelsThatHaveTheSameTimes)
{
    DataManager dm;
    DataFile first = numberedFile("/d/1", 100, 30, {"U238", "Pb206", "Th232"});
    ASSERT_TRUE(first.handTo(dm, true, true));
    const auto u = dm.timeSeries("U238");
    const auto pb = dm.timeSeries("Pb206");
    const auto th = dm.timeSeries("Th232");
    EXPECT_EQ(u->time(), pb->time());
    EXPECT_EQ(u->time(), th->time());
    EXPECT_NE(u->data(), pb->data());

    // A batch in which Th232 misses one file: U238 and Pb206 take the same blocks and share their
    // joined times; Th232 has times of its own.
    dm.beginIngestionBatch();
    ASSERT_TRUE(numberedFile("/d/2", 200, 20, {"U238", "Pb206", "Th232"}).handTo(dm, true, true));
    ASSERT_TRUE(numberedFile("/d/3", 300, 10, {"U238", "Pb206"}).handTo(dm, true, true));
    dm.endIngestionBatch();
    EXPECT_EQ(u->time(), pb->time());
    EXPECT_NE(u->time(), th->time());
    EXPECT_EQ(u->length(), 60);
    EXPECT_EQ(th->length(), 50);
    EXPECT_EQ(th->time()->at(49), 219.0);
    // Point 55 of U238 is point 5 of the file at 300 s: 1000 (its first channel) + 300 + 5.
    EXPECT_EQ(u->data(55), 1305.0);
    EXPECT_EQ(u->time(55), 305.0);
}

TEST(Ingestion, AVectorGivenForTwoChannelsOfAMovedFileIsCopied)
{
    // A vector can be moved from once: given for two channels (or as the time too), each channel
    // still gets all its values.
    DataManager dm;
    OstrelArray time = times(100, 10);
    OstrelArray values = 5.0 + arma::regspace<OstrelArray>(0, 9);
    QHash<QString, OstrelArray*> data{{"A", &values}, {"B", &values}};
    ASSERT_TRUE(dm.moveRawDataToInputData("/d/twice", {"A", "B"}, data, &time,
                                          QDateTime::fromMSecsSinceEpoch(100000),
                                          QDateTime::fromMSecsSinceEpoch(109000), 10, "M"));
    for (const char* name : {"A", "B"}) {
        SCOPED_TRACE(name);
        const auto c = dm.timeSeries(name);
        ASSERT_EQ(c->length(), 10);
        EXPECT_EQ(c->data(9), 14.0);
        EXPECT_EQ(c->time(9), 109.0);
    }
}

TEST(Ingestion, ARefusedMovedFileChangesNothing)
{
    DataManager dm;
    ASSERT_TRUE(numberedFile("/d/1", 100, 30, {"U238", "Pb206"}).handTo(dm, true, true));
    // Inside the first file's span: refused, the channels as they were.
    DataFile inside = numberedFile("/d/2", 110, 5, {"U238", "Pb206"});
    EXPECT_FALSE(inside.handTo(dm, true, true));
    EXPECT_EQ(dm.timeSeries("U238")->length(), 30);
    EXPECT_EQ(dm.timeSeries("Pb206")->data(29), 2129.0);
}

TEST(Ingestion, NewChannelsKeepTheBoundsOfTheirOwnVectors)
{
    // The bounds a channel is made with at hand-off are found once per file (the time's once for all
    // its channels, the values' side by side on several threads for a large file): they must be the
    // bounds the channel finds by itself, with NaN and infinities among the values. Small and large
    // files, first in the session or making new channels beside loaded ones, copied and moved.
    struct Case {
        const char* name;
        int points;
        int channels;
        bool move;
    };
    const Case cases[] = {
        {"small, copied", 50, 3, false},
        {"small, moved", 50, 3, true},
        {"large, copied", 120000, 36, false},
        {"large, moved", 120000, 36, true},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataManager dm;
        for (int file = 0; file < 2; ++file) {
            // The second file lies after the first and brings channels of its own.
            DataFile f{QStringLiteral("/d/%1").arg(file), "A", times(100.0 + 1e6 * file, c.points), {}, {}, {}, {}};
            for (int k = 0; k < c.channels; ++k) {
                OstrelArray v = arma::regspace<OstrelArray>(0, c.points - 1) * double(k + 1) - 7.0 * k;
                v[size_t(k) % v.n_elem] = nan;
                v[size_t(3 * k + 1) % v.n_elem] = k % 2 ? inf : -inf;
                if (k == 0)
                    v.fill(nan); // no finite value: no bounds
                f.add(QStringLiteral("F%1C%2").arg(file).arg(k), v);
            }
            ASSERT_TRUE(f.handTo(dm, true, c.move));
        }
        const QStringList names = inputNames(dm);
        ASSERT_EQ(names.size(), 2 * c.channels);
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const auto channel = dm.timeSeries(name);
            const auto [timeMin, timeMax] = boundsCounting(*channel->time(), false);
            const auto [dataMin, dataMax] = boundsCounting(*channel->data(), true);
            EXPECT_EQ(channel->timeMin(), timeMin);
            EXPECT_EQ(channel->timeMax(), timeMax);
            EXPECT_PRED2(sameOrBothNaN, channel->dataMin(), dataMin);
            EXPECT_PRED2(sameOrBothNaN, channel->dataMax(), dataMax);
            EXPECT_PRED2(sameOrBothNaN, channel->properties().value("Data Maximum").toDouble(), dataMax);
            EXPECT_EQ(channel->properties().value("Time Minimum").toDouble(), timeMin);
            if (name.endsWith(QLatin1String("C0")))
                EXPECT_TRUE(std::isnan(channel->dataMin()));
            else
                EXPECT_FALSE(std::isnan(channel->dataMin()));
        }
    }
}
