/*
 * Exercises the session object that Session() returns: how it is reset, when it counts as
 * modified, which tasks it tracks and which records it keeps. The object outlives the single
 * tests, so the fixture gives each of them a new session and cleared flags, after pointing the
 * settings at a folder with one known material. The tests then drive the session through its
 * setters or by emitting the signals of its managers, and read the outcome from getters, from the
 * log or from lambdas connected to its signals. Managers are replaced by a reset, so a pointer or
 * connection to one has to be fetched or made again afterwards. Old managers are deleted only once
 * events are processed, which several checks depend on.
 */
#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "splinemanager/splinemanager.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

// Builds one glass material with an La and a Ce result. Only the name and the La value vary
// between the tests: 35.0 matches the file in the temporary folder, 36.0 makes a copy that
// differs. Ce carries the text "NULL" where La has a number as its uncertainty, so a comparison of
// two materials meets both kinds of value.
QJsonObject materialJson(const QString& name, double la, const QJsonValue& ceUncertainty = QStringLiteral("NULL"))
{
    return QJsonObject{
        {"Properties", QJsonObject{{"Name", name}, {"Matrix", "Glass"}}},
        {"Results", QJsonArray{QJsonObject{{"Name", "La"}, {"Value", la}, {"Uncertainty", 0.5}, {"Units", "ppm"}},
                               QJsonObject{{"Name", "Ce"}, {"Value", 38.0}, {"Uncertainty", ceUncertainty},
                                           {"Units", "ppm"}}}}};
}

// Every session test starts from a fresh session whose reference materials come from a
// temporary folder holding one material, "Local".
class SessionTest : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, because every new session reads this folder. The file
    // object closes when the function returns, so the JSON is on disk by the time the first
    // session looks for it.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        QFile f(s_dir->path() + "/local.json");
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(materialJson("Local", 35.0)).toJson());
    }
    // Deleting the QTemporaryDir also removes the folder and the material file from disk, so this
    // must wait until the last test has made its sessions.
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    // The order matters: the folder must be set before newSession() reads it, and the flags are
    // cleared last because a reset keeps the calibration flag and the processed events could still
    // touch either one.
    void SetUp() override
    {
        QSettings().setValue("Paths/ReferenceMaterialPath", s_dir->path());
        // Drops a choice stored by an earlier test, since QSettings values outlast the test that
        // wrote them.
        QSettings().remove("ImportSessionRMData");
        // A task left registered by an earlier test would make newSession() refuse, so the fixture
        // stops here instead of running on an old session.
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        Session().setSessionModified(false);
        Session().setCalibrationModified(false);
    }

    static QTemporaryDir* s_dir;
};
QTemporaryDir* SessionTest::s_dir = nullptr;

} // namespace

// Gives each record a value that differs from that of an empty session, so anything the reset
// forgets shows up below. The order of the signals is part of the contract: listeners rely on it
// to let go of the old managers and to pick up the new ones.
TEST_F(SessionTest, NewSessionSignalsInOrderAndReplacesEverything)
{
    SessionManager& s = Session();
    s.setNotes("notes");
    s.setDRSSettings("Scheme", {{"a", 1}});
    s.appendCitation("Someone else's work");
    s.setTimeSeriesState({{"zoom", 2}});
    s.setQAQCState({1, 2});
    s.setCalibrationModified(true);
    OvLog().information("before the reset");
    const QUuid uuid = s.uuid();
    // A QPointer turns null when its object is destroyed, which lets the test tell a manager that
    // was merely replaced from one that is already deleted.
    QPointer<DataManager> oldData = s.data();
    QPointer<ReferenceMaterialManager> oldRMs = s.RMs();
    QPointer<ResultsManager> oldResults = s.results();
    QPointer<SplineManager> oldSplines = s.splines();

    QStringList order;
    // Serves as context for the connections: its destruction cuts them, so the longer-lived
    // session can't call lambdas whose captured locals are gone.
    QObject receiver;
    bool newManagersAtEnd = false;
    QObject::connect(&s, &SessionManager::beginSessionReset, &receiver, [&] { order << "begin"; });
    // A holder of a manager pointer fetches it again here: the new managers are in place, the old still exist.
    QObject::connect(&s, &SessionManager::endSessionReset, &receiver, [&] {
        order << "end";
        newManagersAtEnd = s.data() != oldData && !oldData.isNull() && s.RMs() != oldRMs && !oldRMs.isNull();
    });
    QObject::connect(&s, &SessionManager::sessionFileNameChanged, &receiver,
                     [&](const QString& name) { order << "file:" + name; });
    QObject::connect(&s, &SessionManager::notesRestored, &receiver, [&] { order << "notes"; });
    QObject::connect(&OvLog(), &Log::newLogCreated, &receiver, [&] { order << "log"; });

    ASSERT_TRUE(s.newSession());
    // The log is renewed between begin and end, while the file name and the notes follow only
    // after the end, when the new managers can already be used.
    EXPECT_EQ(order, (QStringList{"begin", "log", "end", "file:Unsaved", "notes"}));
    EXPECT_TRUE(newManagersAtEnd);
    EXPECT_NE(s.uuid(), uuid);
    EXPECT_FALSE(s.uuid().isNull());
    EXPECT_NE(s.results(), oldResults);
    EXPECT_NE(s.splines(), oldSplines);
    EXPECT_EQ(s.data()->parent(), &s);
    EXPECT_EQ(s.results()->parent(), &s);
    EXPECT_EQ(s.RMs()->referenceMaterialNames(), QStringList{"Local"}); // the folder was read again

    // Deletion of the old managers is deferred to the event loop, so they are checked for null
    // only after it has run.
    ostreltest::processEvents();
    EXPECT_TRUE(oldData.isNull());
    EXPECT_TRUE(oldRMs.isNull());
    EXPECT_TRUE(oldResults.isNull());
    EXPECT_TRUE(oldSplines.isNull());

    EXPECT_EQ(s.notes(), QString());
    EXPECT_TRUE(s.drsSettingsMap().isEmpty());
    // The program has no published reference of its own yet: nothing to cite after a reset.
    EXPECT_EQ(s.thingsToCite(), QSet<QString>());
    EXPECT_TRUE(s.timeSeriesState().isEmpty());
    EXPECT_TRUE(s.qaqcState().isEmpty());
    // The signal announced "Unsaved", yet the getter gives an empty text. QString compares null
    // and empty as equal, so the next line has to check separately that it is not null.
    EXPECT_EQ(s.sessionFileName(), QString(""));
    EXPECT_FALSE(s.sessionFileName().isNull());
    EXPECT_FALSE(s.sessionModified());
    EXPECT_TRUE(s.calibrationModified()); // a reset keeps it
    EXPECT_FALSE(s.ioInProgress());
    // The entry written before the reset is gone, and the reset has logged nothing of its own.
    EXPECT_EQ(OvLog().messageCount(), 0u);
}

// A refusal must leave everything as it was: no begin signal, the same uuid and the same data
// manager. The only trace is one warning that names the running task by its "task_title" property.
TEST_F(SessionTest, NewSessionIsRefusedWhileTasksAreRunning)
{
    SessionManager& s = Session();
    QObject job;
    job.setProperty("task_title", "Import");
    s.registerTask(&job);
    const QUuid uuid = s.uuid();
    DataManager* data = s.data();
    int resets = 0;
    QObject receiver;
    QObject::connect(&s, &SessionManager::beginSessionReset, &receiver, [&] { ++resets; });
    // Cleared so that the count of 1 below can only come from the refusal.
    OvLog().clear();

    EXPECT_FALSE(s.newSession());
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(s.uuid(), uuid);
    EXPECT_EQ(s.data(), data);
    ASSERT_EQ(OvLog().messageCount(), 1u);
    EXPECT_EQ(OvLog().entryAt(0)->type(), LogEntry::Warning);
    EXPECT_TRUE(OvLog().entryAt(0)->message().contains("Import"));

    // Clearing the task lifts the refusal at once, and the single reset counted afterwards belongs
    // to this second call.
    s.clearTask(&job);
    EXPECT_TRUE(s.newSession());
    EXPECT_EQ(resets, 1);
}

// Moving a selection always marks the session. It marks the calibration too for reference
// materials and baselines, but not for samples.
TEST_F(SessionTest, SelectionChangesSetTheFlagsByGroupType)
{
    struct Case
    {
        SelectionGroup::SelectionGroupType type;
        bool calibration;
    };
    const Case cases[] = {{SelectionGroup::sgSample, false},
                          {SelectionGroup::sgReferenceMaterial, true},
                          {SelectionGroup::sgBaseline, true}};
    int n = 0;
    for (const Case& c : cases) {
        auto group = Session().data()->createSelectionGroup(QStringLiteral("G%1").arg(n++), c.type);
        auto selection = QSharedPointer<Selection>::create(group, 10.0, 20.0);
        group->addSelection(selection);
        // Creating the group and adding the selection may set the flags themselves, so both are
        // cleared here and only the moved start time is measured.
        Session().setSessionModified(false);
        Session().setCalibrationModified(false);
        selection->setStartTimestamp(11.0);
        EXPECT_TRUE(Session().sessionModified()) << c.type;
        EXPECT_EQ(Session().calibrationModified(), c.calibration) << c.type;
    }
}

TEST_F(SessionTest, DataChangesMarkTheSessionModified)
{
    DataManager* data = Session().data();
    // The entries run in this order on one data manager: the last one removes the group "Empty"
    // that the one before it created, so the two can't be swapped or separated.
    const std::function<void()> changes[] = {
        [&] { emit data->channelCreated("A"); },        [&] { emit data->channelDeleted("A"); },
        [&] { emit data->dataChanged(); },              [&] { emit data->selectionsChanged(); },
        [&] { emit data->selectionPropertiesChanged(); }, [&] { data->setObjectName("renamed"); },
        [&] { Session().setNotes("n"); },               [&] { emit data->drsFinishedSuccessfully(); },
        [&] { emit data->logsChanged(); },
        // A new group is a change even before it holds a selection (closing would otherwise lose it).
        [&] { data->createSelectionGroup("Empty", SelectionGroup::sgSample); },
        [&] { data->removeSelectionGroup(data->selectionGroup("Empty")); },
    };
    int i = 0;
    for (const auto& change : changes) {
        // Only the session flag is cleared in each round. The calibration flag is left alone, so
        // it has to stay false through the whole list.
        Session().setSessionModified(false);
        change();
        EXPECT_TRUE(Session().sessionModified()) << i++;
        EXPECT_FALSE(Session().calibrationModified());
    }
    // A group change of a non-sample group touches only the calibration flag.
    auto group = data->createSelectionGroup("RM", SelectionGroup::sgReferenceMaterial);
    Session().setSessionModified(false);
    emit data->selectionGroupChanged(group);
    EXPECT_TRUE(Session().calibrationModified());
}

// A changed channel marks the session only if two conditions hold: a selection group is active and
// the channel is known by that name. Each condition is first tested as missing, then both are met.
TEST_F(SessionTest, ChannelChangesCountOnlyWithAnActiveGroup)
{
    DataManager* data = Session().data();
    auto channel = QSharedPointer<TimeSeriesData>::create("Watched", TimeSeriesData::tsInput,
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{0, 1}),
                                                          QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}));
    data->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
    Session().setSessionModified(false);
    emit data->channelChanged("Watched");
    EXPECT_FALSE(Session().sessionModified()) << "no active group: nothing to refresh";

    data->setActiveSelectionGroup(data->createSelectionGroup("Active", SelectionGroup::sgBaseline));
    Session().setSessionModified(false); // the new group was a change of its own
    emit data->channelChanged("No such channel");
    EXPECT_FALSE(Session().sessionModified());
    emit data->channelChanged("Watched");
    EXPECT_TRUE(Session().sessionModified());
}

// The refresh goes out as selectionsChanged, a signal that marks the session modified when the
// data manager emits it by itself. Here the flag must keep the value it had before, whether false
// or true.
TEST_F(SessionTest, SettingsChangedRefreshesTheSelections)
{
    int refreshed = 0;
    QObject receiver;
    QObject::connect(Session().data(), &DataManager::selectionsChanged, &receiver, [&] { ++refreshed; });
    Session().setSessionModified(false);
    emit Session().settingsChanged();
    EXPECT_EQ(refreshed, 1);
    // Preferences are not saved with the session: a changed theme or method asks for no save.
    EXPECT_FALSE(Session().sessionModified());
    Session().setSessionModified(true);
    emit Session().settingsChanged();
    EXPECT_TRUE(Session().sessionModified()) << "an earlier change stays";
    // Only once after a reset: the old spline manager no longer listens.
    ASSERT_TRUE(Session().newSession());
    refreshed = 0;
    // The new data manager needs its own connection. The old manager still exists until events are
    // processed and its connection still counts, so a refresh reaching both would give 2 instead
    // of 1.
    QObject::connect(Session().data(), &DataManager::selectionsChanged, &receiver, [&] { ++refreshed; });
    emit Session().settingsChanged();
    EXPECT_EQ(refreshed, 1);
}

TEST_F(SessionTest, TasksHaveIndicesMessagesAndProgress)
{
    SessionManager& s = Session();
    QObject a, b, c;
    a.setProperty("task_title", "A");
    b.setProperty("task_title", "B");
    QList<QObject*> registered, changed;
    QObject receiver;
    QObject::connect(&s, &SessionManager::taskRegistered, &receiver, [&](QObject* o) { registered << o; });
    QObject::connect(&s, &SessionManager::taskChanged, &receiver, [&](QObject* o) { changed << o; });

    s.registerTask(&a);
    s.registerTask(&a); // twice: one entry, one announcement
    EXPECT_EQ(registered, QList<QObject*>{&a});
    EXPECT_EQ(changed, QList<QObject*>{&a});
    // The pauses keep the registrations from falling into the same millisecond, where an order
    // based on time would be a tie.
    QThread::msleep(2);
    s.registerTask(&b);
    QThread::msleep(2);
    s.registerTask(&c);
    ASSERT_NE(s.task(&a), nullptr);
    EXPECT_EQ(s.task(&a)->index, 0);
    EXPECT_EQ(s.task(&b)->index, 1);
    EXPECT_EQ(s.task(&c)->index, 2);
    EXPECT_EQ(s.task(&a)->title, QStringLiteral("A"));
    EXPECT_EQ(s.task(&c)->title, QString()); // no "task_title"
    EXPECT_EQ(s.task(&a)->progress, 0.0);
    EXPECT_EQ(s.task(&a)->message, QString(""));

    // Registered in order a, b, c, whatever their addresses.
    const QList<Task> list = s.tasksList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0).object, &a);
    EXPECT_EQ(list.at(1).object, &b);
    EXPECT_EQ(list.at(2).object, &c);

    s.clearTask(&b);
    QObject d;
    s.registerTask(&d);
    // After b has left, a and c remain, so d gets index 2, the number of tasks already there, and
    // not 3 as a running counter would give.
    EXPECT_EQ(s.task(&d)->index, 2);

    changed.clear();
    s.updateTaskMessage("reading", &a);
    s.updateTaskProgress(42.5, &a);
    EXPECT_EQ(s.task(&a)->message, QStringLiteral("reading"));
    EXPECT_EQ(s.task(&a)->progress, 42.5);
    // Each update announces the task once, so one message and one progress value make two entries.
    EXPECT_EQ(changed, (QList<QObject*>{&a, &a}));

    // Unknown or missing objects change nothing.
    QObject stranger;
    changed.clear();
    s.updateTaskMessage("x", &stranger);
    // This call and the next name no task and don't come from a signal, so there is no sender to
    // take the task from either.
    s.updateTaskProgress(5.0);
    s.updateTaskMessage("y");
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(s.task(&stranger), nullptr);
    // The tasks still registered are a, c and d; the stranger was not added by the attempt to
    // update it.
    EXPECT_EQ(s.tasksMap().size(), 3);

    s.clearTask(&a);
    s.clearTask(&c);
    s.clearTask(&d);
}

// An operation that reports through its own signals connected to the registry's slots.
class Reporter : public QObject
{
    Q_OBJECT
signals:
    // Neither signal says which task it is about, so the session has to work that out from the
    // sender. A Q_OBJECT class defined in a source file also needs the include of session_test.moc
    // at the end.
    void progress(double percent);
    void message(QString text);
};

TEST_F(SessionTest, TasksFollowTheSenderAndLeaveWhenDestroyed)
{
    SessionManager& s = Session();
    QList<QObject*> cleared;
    QObject receiver;
    QObject::connect(&s, &SessionManager::taskCleared, &receiver, [&](QObject* o) { cleared << o; });

    auto* reporter = new Reporter;
    // The string form of connect selects the slots that take one argument, which is how they are
    // called without a task object.
    QObject::connect(reporter, SIGNAL(progress(double)), &s, SLOT(updateTaskProgress(double)));
    QObject::connect(reporter, SIGNAL(message(QString)), &s, SLOT(updateTaskMessage(QString)));
    s.registerTask(reporter);
    emit reporter->progress(50.0);
    emit reporter->message("half way");
    EXPECT_EQ(s.task(reporter)->progress, 50.0);
    EXPECT_EQ(s.task(reporter)->message, QStringLiteral("half way"));

    // Keeps the address for comparison only; it must not be dereferenced once the object is
    // deleted.
    QObject* key = reporter;
    delete reporter;
    // Sender and session live in the same thread here, so the task is gone as soon as delete
    // returns, without processing events.
    EXPECT_EQ(cleared, QList<QObject*>{key});
    EXPECT_TRUE(s.tasksMap().isEmpty());

    // From another thread the destruction arrives queued.
    auto* remote = new QObject;
    s.registerTask(remote);
    key = remote;
    std::thread([remote] { delete remote; }).join();
    // The join guarantees only that the object is deleted. The task leaves the registry when this
    // thread handles its events, hence the wait.
    EXPECT_TRUE(ostreltest::waitFor([&] { return s.tasksMap().isEmpty(); }));
    EXPECT_EQ(cleared.last(), key);
}

TEST_F(SessionTest, RecordsKeptWithTheSession)
{
    SessionManager& s = Session();
    EXPECT_TRUE(s.drsSettings("Never").isEmpty());
    s.setDRSSettings("B scheme", {{"x", 1}});
    s.setDRSSettings("A scheme", {{"y", 2}});
    // Setting a scheme again replaces its whole map instead of merging: "x" is gone and only "z"
    // remains.
    s.setDRSSettings("B scheme", {{"z", 3}});
    EXPECT_EQ(s.drsSettings("B scheme"), (QVariantMap{{"z", 3}}));
    const QVariantMap all = s.drsSettingsMap();
    // A QVariantMap is sorted by key, so "A scheme" comes first although it was set second.
    EXPECT_EQ(all.keys(), (QStringList{"A scheme", "B scheme"}));
    EXPECT_EQ(all.value("A scheme").toMap(), (QVariantMap{{"y", 2}}));

    // Modules are only held, never used here: stand-in addresses do.
    int one = 0, two = 0;
    auto* m1 = reinterpret_cast<QAQCModule*>(&one);
    auto* m2 = reinterpret_cast<QAQCModule*>(&two);
    s.addQAQCModule(m1);
    s.addQAQCModule(m2);
    // Adding a module twice keeps a single entry at its first position, so one removal is enough
    // to take it out.
    s.addQAQCModule(m1);
    EXPECT_EQ(s.qaqcModules(), (QList<QAQCModule*>{m1, m2}));
    s.removeQAQCModule(m1);
    EXPECT_EQ(s.qaqcModules(), QList<QAQCModule*>{m2});
    s.clearQAQCModules();
    EXPECT_TRUE(s.qaqcModules().isEmpty());

    s.appendCitation("A work");
    s.appendCitation("A work");
    // A work without a reference (a blank text) is never cited, so no empty line reaches an export.
    for (const char* blank : {"", " ", "\t\n"})
        s.appendCitation(QString::fromLatin1(blank));
    EXPECT_EQ(s.thingsToCite(), QSet<QString>{"A work"});

    QString notes;
    QObject receiver;
    QObject::connect(&s, &SessionManager::notesChanged, &receiver, [&](const QString& n) { notes = n; });
    s.setNotes("# Notes");
    EXPECT_EQ(notes, QStringLiteral("# Notes"));
    EXPECT_EQ(s.notes(), QStringLiteral("# Notes"));

    // Every work has its entry; one without a published reference yet is blank, never a stand-in
    // text that would reach the scheme page and the exports.
    EXPECT_EQ(SessionManager::references.size(), 11);
    // A '[' anywhere in a reference fails this check, so the texts have to do without square
    // brackets altogether.
    for (auto it = SessionManager::references.constBegin(); it != SessionManager::references.constEnd(); ++it)
        EXPECT_FALSE(it.value().contains(QLatin1Char('['))) << it.value().toStdString();
}

// The end of an import announces only states that hold something, the time series before the QA/QC
// one. Announcing doesn't use a state up: "qaqc", set once, is announced again after the second
// import.
TEST_F(SessionTest, RestoredStatesAreAnnouncedAfterAnImport)
{
    SessionManager& s = Session();
    QStringList announced;
    QObject receiver;
    QObject::connect(&s, &SessionManager::timeSeriesStateRestored, &receiver, [&](QVariantMap) { announced << "ts"; });
    QObject::connect(&s, &SessionManager::qaqcStateRestored, &receiver, [&](QVariantList) { announced << "qaqc"; });
    emit s.finishedSessionImport();
    EXPECT_TRUE(announced.isEmpty());
    s.setQAQCState({1});
    emit s.finishedSessionImport();
    EXPECT_EQ(announced, QStringList{"qaqc"});
    announced.clear();
    s.setTimeSeriesState({{"a", 1}});
    emit s.finishedSessionImport();
    EXPECT_EQ(announced, (QStringList{"ts", "qaqc"}));
}

TEST_F(SessionTest, IncomingReferenceMaterialsAreOfferedWhenTheyDiffer)
{
    SessionManager& s = Session();
    QVariantMap offered;
    QStringList names;
    int offers = 0;
    QObject receiver;
    QObject::connect(&s, &SessionManager::differentRMDataImported, &receiver,
                     [&](const QVariantMap& m, const QStringList& n) {
                         offered = m;
                         names = n;
                         ++offers;
                     });

    // Nothing stored in the session: nothing to offer.
    s.checkIncomingRMData();
    EXPECT_EQ(offers, 0);

    // Identical to the local copy (its "NULL" uncertainty included): not offered.
    s.setProperty("IncomingSessionRMData", QVariantMap{{"Local", materialJson("Local", 35.0).toVariantMap()}});
    s.checkIncomingRMData();
    EXPECT_EQ(offers, 0);
    // With no difference found, the stored materials stay in the property; only an actual offer
    // removes them.
    EXPECT_TRUE(s.property("IncomingSessionRMData").isValid());

    const QVariantMap incoming{{"Local", materialJson("Local", 36.0).toVariantMap()},
                               {"Same", materialJson("Local", 35.0).toVariantMap()},
                               {"Unknown", materialJson("Unknown", 1.0).toVariantMap()}};
    // Switched off, the setting suppresses the offer but keeps the data: the call after switching
    // it on works with the same property, which is not set again.
    QSettings().setValue("ImportSessionRMData", false);
    s.setProperty("IncomingSessionRMData", incoming);
    s.checkIncomingRMData();
    EXPECT_EQ(offers, 0);

    QSettings().setValue("ImportSessionRMData", true);
    s.checkIncomingRMData();
    ASSERT_EQ(offers, 1);
    // "Same" holds the material "Local" under another name: the manager has no "Same".
    EXPECT_EQ(names, (QStringList{"Local", "Same", "Unknown"}));
    // The offer hands over the incoming map under its own keys, here the same three that are
    // listed as differing.
    EXPECT_EQ(offered.keys(), incoming.keys());
    EXPECT_FALSE(s.property("IncomingSessionRMData").isValid()); // offered once

    // This entry has no "Properties" and an empty result list. The check throws and leaves the
    // property in place, as nothing was offered.
    s.setProperty("IncomingSessionRMData", QVariantMap{{"Local", QVariantMap{{"Results", QVariantList{}}}}});
    EXPECT_THROW(s.checkIncomingRMData(), std::runtime_error);
    EXPECT_TRUE(s.property("IncomingSessionRMData").isValid());
    // An invalid QVariant removes a dynamic property, so the malformed entry doesn't stay on the
    // session object for later tests.
    s.setProperty("IncomingSessionRMData", QVariant());
}

#include "session_test.moc"
