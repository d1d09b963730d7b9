/*
 * Checks that the session's DataManager can be written to JSON and restored from it, that reading
 * replaces the old state, and that a reset empties it. buildSession fills the manager with
 * channels, file records, selections and a laser log; snapshot turns that state into texts and
 * counts that can be compared before and after a call. The manager is reached through Session()
 * and outlives a single test, so the fixture resets it on both sides. SignalLog objects are
 * created after the preparation, so its signals stay out of the record.
 */
#include "dmtesthelpers.h"
#include "laserlogtesthelpers.h"

#include "interpolators/interpolator.h"
#include "records/selection.h"
#include "sessionmanager.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using dmtest::SignalLog;

// QJsonObject keeps its keys sorted, so equal content gives equal text whatever the order of
// insertion. That is what lets the tests compare records as strings.
QString jsonText(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Needs a write(QJsonObject&) that can be called on a const object. A field that write leaves out
// goes unnoticed when snapshots are compared.
template <typename Record> QString recordJson(const Record& r)
{
    QJsonObject o;
    r.write(o);
    return jsonText(o);
}

class DataManagerState : public ::testing::Test
{
protected:
    void SetUp() override { dm()->reset(); }
    void TearDown() override { dm()->reset(); }
    static DataManager* dm() { return Session().data(); }

    // A session with two groups, three Input channels (with the total beam), one mass-spectrometer file
    // with two samples and the 40-row laser log with its eight samples.
    static void buildSession()
    {
        // The times are one second apart and u[i] is i + 1, with pb twice that. At index 199 the
        // total beam is 200 + 400 = 600, which the restore test relies on.
        const OstrelArray time = 1.5883272e9 + arma::regspace<OstrelArray>(0, 199);
        OstrelArray u = arma::linspace<OstrelArray>(1, 200, 200);
        OstrelArray pb = 2.0 * u;
        QHash<QString, OstrelArray*> data{{"U238", &u}, {"Pb206", &pb}};
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000));
        // A failed ASSERT leaves this helper but not the test that called it, and it compiles only
        // in a function returning void.
        ASSERT_TRUE(dm()->addRawDataToInputData("run1", {"U238", "Pb206"}, data, &time, start, end, 200, "M",
                                                {0.01f, 0.02f}));
        auto record = QSharedPointer<ImportedMassSpecFile>::create(
            start, end, QDir("/data/run1"), QDateTime::currentDateTime(), 200, QStringList{"U238", "Pb206"});
        record->setListOfSamples({"s1", "s2"});
        record->setMachineName("M");
        record->setProperty("Operator", "R. Ostrel");
        dm()->appendFileToFileList(record);
        dm()->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create("s1", time[0], time[99], QDir("/data/run1")));
        dm()->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create("s2", time[100], time[199], QDir("/data/run1")));
        dm()->calculateTotalBeam();

        // Baseline has to be created first: the restore test expects the first group to become the
        // active one.
        const auto baseline = dm()->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
        const auto spots = dm()->createSelectionGroup("Spots", SelectionGroup::sgSample);
        spots->setSplineType(Interpolator::StepLinear);
        for (int i = 0; i < 2; ++i)
            baseline->addSelection(
                QSharedPointer<Selection>::create(baseline, time[10 + 50 * i], time[20 + 50 * i]));
        // The spots cover indices 30..45, 80..95 and 130..145, clear of the baselines at 10..20
        // and 60..70. Ca is 12.5, 13.5 and 14.5, so selection(1) is recognised by 13.5.
        for (int i = 0; i < 3; ++i) {
            auto s = QSharedPointer<Selection>::create(spots, time[30 + 50 * i], time[45 + 50 * i]);
            s->setName(QStringLiteral("Spot %1").arg(i + 1));
            s->setComment("rim");
            s->setProperty("Ca", 12.5 + i);
            spots->addSelection(s);
        }
        ASSERT_TRUE(dm()->importLaserLog(dmtest::laserLogFixture("images/run1_log.csv")));
    }

    // Holds texts and counts but no pointers into the manager, so a snapshot stays valid after a
    // reset or another read.
    struct Snapshot
    {
        QStringList groups;       // JSON of each group
        QStringList inputs;       // JSON of each Input channel
        QStringList files;        // JSON of each file record
        QStringList samples;      // JSON of each sample
        QStringList laserSamples; // JSON of each laser-log sample
        int massSpecFiles = 0;
        int laserLogFiles = 0;
        int laserLogRecordSamples = 0;
    };

    static Snapshot snapshot()
    {
        Snapshot s;
        for (const auto& g : dm()->selectionGroups())
            s.groups << recordJson(*g);
        // The total beam is listed among the Input channels but is rebuilt from the others on
        // reading, so it is left out here and checked by value.
        for (const auto& c : dm()->timeSeriesList(TimeSeriesData::tsInput))
            if (c->name() != OstrelTotalBeamName) s.inputs << recordJson(*c);
        for (const auto& f : dm()->importedFilesList()) {
            // Whatever is not a mass-spectrometer file is taken for a laser log, so a further type
            // of file record needs its own branch here.
            if (const auto ms = f.dynamicCast<ImportedMassSpecFile>())
                s.files << recordJson(*ms);
            else
                s.files << recordJson(*f.dynamicCast<ImportedLaserLogFile>());
        }
        for (const auto& x : dm()->samplesMetaDataList())
            s.samples << recordJson(*x);
        for (const auto& x : dm()->laserLogSamples())
            s.laserSamples << recordJson(*x);
        s.massSpecFiles = dm()->importedMassSpecFiles().size();
        s.laserLogFiles = dm()->importedLaserLogFiles().size();
        // Counts the samples through the log records as well, because a sample attached twice to
        // its log would not show in the manager's own list.
        for (const auto& log : dm()->importedLaserLogFiles())
            s.laserLogRecordSamples += log->samples().size();
        return s;
    }
};

TEST_F(DataManagerState, WhatIsWrittenIsRestoredIntoAnEmptyDataManager)
{
    buildSession();
    const Snapshot before = snapshot();
    const QJsonObject json = dm()->write();
    for (const char* key :
         {"Results", "Selection Groups", "Inputs", "Files", "Samples", "Laser Log Samples", "Log Entries"})
        EXPECT_TRUE(json.contains(QLatin1String(key))) << key;
    // The results by group, selection UUID and channel.
    const QJsonObject spotsResults = json["Results"].toObject()["Spots"].toObject();
    EXPECT_EQ(spotsResults.size(), 3);

    // Emptying the manager first makes sure that what is found afterwards came from the JSON.
    dm()->reset();
    ASSERT_EQ(dm()->timeSeriesCount(), 0);
    SignalLog emitted(*dm());
    dm()->read(json);
    const Snapshot after = snapshot();

    EXPECT_EQ(after.groups, before.groups);
    EXPECT_EQ(after.inputs, before.inputs);
    EXPECT_EQ(after.files, before.files);
    EXPECT_EQ(after.samples, before.samples);
    EXPECT_EQ(after.laserSamples, before.laserSamples);
    EXPECT_EQ(after.massSpecFiles, 1);
    EXPECT_EQ(after.laserLogFiles, 1);
    EXPECT_EQ(after.laserLogRecordSamples, 8);

    // Restored channels go by their names again; the total beam is rebuilt from them (U + 2U = 3U).
    const auto u = dm()->timeSeries("U238", TimeSeriesData::tsInput);
    EXPECT_EQ(u->length(), 200);
    EXPECT_EQ(u->properties().value("Element").toString(), "U");
    EXPECT_DOUBLE_EQ((*dm()->totalBeam())[199], 600.0);
    EXPECT_EQ(dm()->indexTime()->n_elem, 200u);
    // The first group is the active one; the groups answer to their names.
    EXPECT_EQ(dm()->activeSelectionGroup(), dm()->selectionGroup("Baseline"));
    EXPECT_EQ(dm()->selectionGroup("Spots")->splineType(), Interpolator::StepLinear);
    EXPECT_EQ(dm()->selectionGroup("Spots")->selection(1)->property("Ca").toDouble(), 13.5);
    EXPECT_EQ(dm()->selectionGroup("Spots")->selection(1)->group(), dm()->selectionGroup("Spots"));

    const QStringList order = emitted.only({"dataChanged", "groupsChanged", "selectionsChanged"});
    // The read may emit these signals more than once, so the last three are compared. The size is
    // asserted first because size() - 3 would be negative for a shorter list.
    ASSERT_GE(order.size(), 3);
    EXPECT_EQ(order.mid(order.size() - 3),
              QStringList({"dataChanged", "groupsChanged", "selectionsChanged"}));
}

TEST_F(DataManagerState, ReadingTwiceGivesTheStateOnce)
{
    buildSession();
    const QJsonObject json = dm()->write();
    dm()->read(json);
    const Snapshot once = snapshot();
    // This read meets a manager that already holds the same records. Appending instead of
    // replacing would give four samples, sixteen laser-log samples and two files of each kind.
    dm()->read(json);
    const Snapshot twice = snapshot();
    EXPECT_EQ(twice.files, once.files);
    EXPECT_EQ(twice.samples.size(), 2);
    EXPECT_EQ(twice.laserSamples.size(), 8);
    EXPECT_EQ(twice.massSpecFiles, 1);
    EXPECT_EQ(twice.laserLogFiles, 1);
    EXPECT_EQ(twice.laserLogRecordSamples, 8);
    EXPECT_EQ(twice.groups, once.groups);
}

TEST_F(DataManagerState, LogEntriesAreAppendedToTheLog)
{
    QJsonObject json;
    QJsonObject entry{
        {"Time", "2024-01-02 03:04:05.678"}, {"Type", 4}, {"Origin", "here"}, {"Message", "restored"}};
    json["Log Entries"] = QJsonArray{entry};
    const unsigned long before = OvLog().messageCount();
    dm()->read(json);
    ASSERT_GT(OvLog().messageCount(), before);
    bool found = false;
    // Reading may log messages of its own, so the entries added since the count was taken are
    // searched for the restored one.
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        found = found || OvLog().entryAt(i)->message() == "restored";
    EXPECT_TRUE(found);
}

TEST_F(DataManagerState, AnEmptyObjectLeavesAnEmptyStateAndStillSignals)
{
    buildSession();
    SignalLog emitted(*dm());
    dm()->read(QJsonObject());
    EXPECT_EQ(dm()->timeSeriesCount(TimeSeriesData::tsInput | TimeSeriesData::tsIntermediate), 0);
    EXPECT_TRUE(dm()->selectionGroups().isEmpty());
    EXPECT_TRUE(dm()->importedFilesList().isEmpty());
    EXPECT_TRUE(dm()->activeSelectionGroupIsNull());
    // mid(0) is the full list, so here the three signals are expected exactly once and in this
    // order.
    EXPECT_EQ(emitted.only({"dataChanged", "groupsChanged", "selectionsChanged"}).mid(0),
              QStringList({"dataChanged", "groupsChanged", "selectionsChanged"}));
}

TEST_F(DataManagerState, ALaserSampleOfNoLoadedLogIsKeptUnattached)
{
    QJsonObject sample;
    // No file record with this path is loaded, so the sample has no log to attach to and must
    // still appear in the manager's list.
    LaserLogSample("S", 1.0, 2.0, QDir("/nowhere/log.csv")).write(sample);
    QJsonObject json;
    json["Laser Log Samples"] = QJsonArray{sample};
    dm()->read(json);
    ASSERT_EQ(dm()->laserLogSamples().size(), 1);
    EXPECT_EQ(dm()->laserLogSamples().first()->sampleName(), "S");
}

TEST_F(DataManagerState, ResetEmptiesEverythingAndRestoresTheStatisticsDefaults)
{
    buildSession();
    dm()->setActiveSelectionGroup(dm()->selectionGroup("Spots"));
    dm()->setActiveSelection(dm()->selectionGroup("Spots")->selection(0));
    // Both methods differ from the defaults checked below, so the reset has something to undo.
    dm()->setNormalStatsMethod(TimeSeriesData::smMedianMADNoOutlierRejection);
    dm()->setBaselineStatsMethod(TimeSeriesData::smMean2SDOutlierRejection);
    int logsChanged = 0;
    QObject context;
    // The context object is destroyed before the counter and ends the connection, so the reset in
    // TearDown cannot write to a counter that is gone.
    QObject::connect(dm(), &DataManager::logsChanged, &context, [&] { ++logsChanged; });
    SignalLog emitted(*dm());

    dm()->reset();

    EXPECT_EQ(dm()->timeSeriesCount(), 0);
    EXPECT_TRUE(dm()->selectionGroups().isEmpty());
    EXPECT_TRUE(dm()->importedFilesList().isEmpty());
    EXPECT_TRUE(dm()->importedMassSpecFiles().isEmpty());
    EXPECT_TRUE(dm()->importedLaserLogFiles().isEmpty());
    EXPECT_TRUE(dm()->samplesMetaDataList().isEmpty());
    EXPECT_TRUE(dm()->laserLogSamples().isEmpty());
    EXPECT_TRUE(dm()->activeSelectionGroupIsNull());
    EXPECT_TRUE(dm()->activeSelectionIsNull());
    EXPECT_TRUE(dm()->indexTime()->is_empty());
    EXPECT_TRUE(dm()->totalBeam()->is_empty());
    EXPECT_EQ(dm()->normalStatsMethod(), TimeSeriesData::smMean3SDOutlierRejection);
    EXPECT_EQ(dm()->baselineStatsMethod(), TimeSeriesData::smMeanNoOutlierRejection);
    // A reset announces selections before groups, while a read ends with groups before selections.
    EXPECT_EQ(emitted.entries(), QStringList({"dataChanged", "selectionsChanged", "groupsChanged"}));
    EXPECT_EQ(logsChanged, 1);
}

} // namespace
