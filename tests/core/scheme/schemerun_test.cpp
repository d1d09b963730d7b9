// A scheme plug-in run against the synthetic session: checks before the run, the channels removed,
// the task, the results cache, the success flag, and runs on the calling thread and on the pool.

#include "datareductionscheme/datareductionscheme.h"
#include "plugins/plugininterface.h"
#include "plugins/pluginmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "schemefixture.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QSignalSpy>

#include <atomic>
#include <memory>

using namespace schemetest;

namespace {

// Drives a scheme through runDRSAsync() and compares what it leaves behind in the log, the
// signals, the task map, the success flag and the channels. SchemeRunTest rebuilds the session and
// gets its scheme from the plug-in manager before each test. With the settings cleared, a run is
// over when runDRSAsync() returns; once Multithreading/DRS is set, a test has to wait and process
// events before it looks at the results. SchemePoolRun works on an empty session with a scheme
// that can be held in the middle of its run, to look at settings and deletion while the pool is
// busy.
const QString kScheme = QStringLiteral("Test Baseline");

QStringList channelNames(TimeSeriesData::TimeSeriesTypes types)
{
    QStringList names;
    for (const QSharedPointer<TimeSeriesData>& c : Session().data()->timeSeriesList(types))
        names.append(c->name());
    return names;
}

// The drs argument decides whose channel this is: a run takes away the earlier channels of its own
// scheme, and those of other schemes depending on DRS/ClearBeforeCrunch.
void addChannel(const QString& name, TimeSeriesData::TimeSeriesType type, const QString& drs)
{
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(times()),
                                                          QSharedPointer<OstrelArray>::create(kPoints, arma::fill::ones));
    channel->setProperty("DRS", drs);
    Session().data()->registerTimeSeries(type, channel, true);
}

class SchemeRunTest : public ::testing::Test
{
protected:
    // The scan for plug-ins is needed once for the suite, before the first SetUp() asks for a
    // scheme by name.
    static void SetUpTestSuite() { Plugins().findPlugins(); }

    void SetUp() override
    {
        // Keys set by an earlier test, such as Multithreading/DRS, would otherwise change how the
        // next run behaves.
        QSettings().clear();
        buildSession(constantBaseline);
        // Cleared after the session is built, because the tests compare the complete list of
        // errors or warnings and not just its last entry.
        OvLog().clear();
        m_scheme.reset(Plugins().createDRS(kScheme));
        ASSERT_TRUE(m_scheme);
        // A successful run resets this flag, so it has to start as true for the difference between
        // success and failure to show.
        Session().setCalibrationModified(true);
    }

    void TearDown() override
    {
        // The pointer is null after a test has handed its scheme over with release(); otherwise
        // the run must be over before the scheme is destroyed.
        if (m_scheme) {
            ASSERT_TRUE(ostreltest::waitFor([this] { return !m_scheme->isRunning(); }, 5000));
        }
        m_scheme.reset();
        // Lets events still queued by the run or the deletion be handled now and not in the next
        // test.
        ostreltest::processEvents();
    }

    bool hasTask() const { return Session().tasksMap().contains(m_scheme.get()); }

    std::unique_ptr<DataReductionScheme> m_scheme;
};

} // namespace

TEST_F(SchemeRunTest, ThePlugInManagerMakesTheSchemeByName)
{
    EXPECT_EQ(m_scheme->drsName(), kScheme);
    EXPECT_TRUE(Plugins().metaData(kScheme).valid);
    EXPECT_TRUE(Plugins().drsMetaData().contains(kScheme));
    EXPECT_THROW(Plugins().createDRS("No Such Scheme"), std::runtime_error);
}

// A scripted scheme runs in an instance of the host, named after the script.
TEST_F(SchemeRunTest, AScriptedSchemeIsNamedAfterItsScript)
{
    QTemporaryDir scripts;
    QFile script(scripts.filePath("scripted.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#/ Type: DRS\n#/ Name: Scripted Scheme\n");
    script.close();
    // The path is set after SetUpTestSuite() has done its scan, so a second findPlugins() is
    // needed before the script's name is known.
    QSettings().setValue("Paths/DataReductionSchemesPath", scripts.path());
    Plugins().findPlugins();

    std::unique_ptr<DataReductionScheme> scripted(Plugins().createDRS("Scripted Scheme"));
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->drsName(), "Scripted Scheme");
    EXPECT_EQ(scripted->property("pythonPath").toString(), scripts.filePath("scripted.py"));
    // The scheme made earlier in SetUp() keeps its own name, so naming the scripted instance does
    // not reach other schemes.
    EXPECT_EQ(m_scheme->drsName(), kScheme);
}

TEST_F(SchemeRunTest, InvalidSettingsGiveOneErrorEntryAndNoTask)
{
    // A run that gets going would remove this channel, as it carries the scheme's own name;
    // finding it afterwards shows that the rejection comes before the removal.
    addChannel("Stale", TimeSeriesData::tsOutput, kScheme);
    m_scheme->restoreSettings({{"Invalid", true}});
    QSignalSpy finished(m_scheme.get(), &DataReductionScheme::finished);
    QSignalSpy announced(Session().data(), &DataManager::drsFinishedSuccessfully);
    QSignalSpy registered(&Session(), &SessionManager::taskRegistered);

    m_scheme->runDRSAsync();

    EXPECT_EQ(logMessages(LogEntry::Error),
              QStringList{"Settings for data reduction scheme 'Test Baseline' are invalid: No external standards set."});
    EXPECT_EQ(finished.count(), 1);
    // The announcement arrives for a rejected run too, so a listener has to ask
    // finishedSuccessfully() for the outcome and cannot take the signal itself as success.
    EXPECT_EQ(announced.count(), 1);
    EXPECT_EQ(registered.count(), 0);
    EXPECT_FALSE(m_scheme->finishedSuccessfully());
    EXPECT_EQ(m_scheme->settingsError(), "No external standards set.");
    EXPECT_TRUE(channelNames(TimeSeriesData::tsOutput).contains("Stale"));
    EXPECT_TRUE(Session().calibrationModified());
}

// The flag follows the last run: a failure does not stick, a rejection is no success.
TEST_F(SchemeRunTest, TheSuccessFlagFollowsEachRun)
{
    struct Step
    {
        QVariantMap settings;
        bool success;
        bool calibrationCleared;
    };
    // Each good run follows a bad one. Step 0 fails and leaves the flag false; step 1 restores an
    // empty map, which drops Fail, and must give true again; steps 2 and 3 do the same with a
    // rejection in place of a failure.
    const Step steps[] = {
        {{{"Fail", true}}, false, false},
        {{}, true, true},
        {{{"Invalid", true}}, false, false},
        {{}, true, true},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        // Set anew in each step, since step 1 clears it and step 2 has to start from true to show
        // that a rejection leaves it alone.
        Session().setCalibrationModified(true);
        m_scheme->restoreSettings(step.settings);
        m_scheme->runDRSAsync();
        EXPECT_EQ(m_scheme->finishedSuccessfully(), step.success);
        EXPECT_EQ(Session().calibrationModified(), !step.calibrationCleared);
        EXPECT_FALSE(hasTask());
    }
}

TEST_F(SchemeRunTest, AFailureInsideTheRunIsReportedThroughTheScheme)
{
    m_scheme->restoreSettings({{"Fail", true}});
    QSignalSpy messages(m_scheme.get(), &DataReductionScheme::message);
    m_scheme->runDRSAsync();

    EXPECT_EQ(logMessages(LogEntry::Error),
              QStringList{"The Test Baseline DRS ended with the following error message: bad"});
    // The run also emits "Starting..." and "Finished.", so the error text is looked for among all
    // the messages and not at a fixed place.
    EXPECT_TRUE(std::any_of(messages.cbegin(), messages.cend(),
                            [](const QList<QVariant>& m) { return m.at(0).toString() == "Error: bad"; }));
}

TEST_F(SchemeRunTest, SelectionChecksStopOnErrorsAndGoOnAfterWarnings)
{
    struct Case
    {
        const char* what;
        bool check;
        bool exactOverlap; // an error
        bool fewPoints;    // a warning
        bool runs;
        QStringList errors;
        QStringList warnings;
    };
    // The selections' own messages, with their names and group: X1 and X2 share their times
    // exactly (each names the other and its start, local time), Short covers two of the one-second
    // points (201 and 202 s).
    const auto start = [](const char* format) {
        // The offset 200 matches the start of X1 and X2 below: 1700000200 s becomes 1700000200000
        // ms, and the local time of that moment is what the message is expected to show.
        return QDateTime::fromMSecsSinceEpoch(qint64((kT0 + 200) * 1000)).toString(QLatin1String(format));
    };
    // The %1 stays in the text as a placeholder until arg("X2") fills it in for the expected
    // error.
    const QString overlap = "Selection overlaps exactly with another selection in this group \"%1\" that starts at " +
                            start("yyyy-MM-dd hh:mm:ss.zzz");
    // The pair is named once, by the first of the two.
    const QString errorText = "There are errors with your selections: \"X1\" in group \"Extra\": " + overlap.arg("X2");
    const QString warningText = "There were warnings associated with your selections: \"Short\" in group \"Extra\": "
                                "Selection encompasses only a few data points (2)";
    const Case cases[] = {
        {"errors stop the run", true, true, false, false, {errorText}, {}},
        {"errors unchecked", false, true, false, true, {}, {}},
        {"warnings are logged", true, false, true, true, {}, {warningText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Called by hand because the framework does so just once per test: each case needs a new
        // session, an empty log and a new scheme. It also clears QSettings, so the case's own
        // setting must come after it.
        SetUp();
        QSettings().setValue("DRS/CheckSelectionsBeforeCrunch", c.check);
        // A group of its own keeps the overlap to X1 and X2; the ablation A2 also starts at 200
        // but belongs to "Ablations", and the message speaks of the same group.
        const QSharedPointer<SelectionGroup> extra =
            Session().data()->createSelectionGroup("Extra", SelectionGroup::sgSample);
        if (c.exactOverlap) {
            addSelection(extra, "X1", 200, 220);
            addSelection(extra, "X2", 200, 220);
        }
        if (c.fewPoints) addSelection(extra, "Short", 200.5, 202.5);
        addChannel("Stale", TimeSeriesData::tsOutput, kScheme);
        QSignalSpy registered(&Session(), &SessionManager::taskRegistered);

        m_scheme->runDRSAsync();

        EXPECT_EQ(logMessages(LogEntry::Error), c.errors);
        EXPECT_EQ(logMessages(LogEntry::Warning), c.warnings);
        EXPECT_EQ(registered.count(), c.runs ? 1 : 0);
        EXPECT_EQ(m_scheme->finishedSuccessfully(), c.runs);
        // Stale goes when the run goes ahead and stays when the selection errors stop it, so the
        // removal has to come after the checks.
        EXPECT_EQ(channelNames(TimeSeriesData::tsOutput).contains("Stale"), !c.runs);
        // The subtracted channel shows that runDRS() really got to its work, which the removal of
        // Stale alone would not prove.
        EXPECT_EQ(channelNames(TimeSeriesData::tsIntermediate).contains("Ca43_CPS"), c.runs);
    }
}

TEST_F(SchemeRunTest, ClearBeforeCrunchDecidesWhetherOtherSchemesOutputsSurvive)
{
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "clear on" : "clear off");
        SetUp();
        QSettings().setValue("DRS/ClearBeforeCrunch", clear);
        addChannel("Other", TimeSeriesData::tsOutput, "Other Scheme");
        addChannel("OtherStep", TimeSeriesData::tsIntermediate, "Other Scheme");
        addChannel("Stale", TimeSeriesData::tsOutput, kScheme);
        addChannel("StaleStep", TimeSeriesData::tsIntermediate, kScheme);
        // Noted before the run, so the comparison afterwards shows that input channels survive
        // with either value of the setting.
        const QStringList inputs = channelNames(TimeSeriesData::tsInput);

        m_scheme->runDRSAsync();

        EXPECT_EQ(channelNames(TimeSeriesData::tsInput), inputs);
        const QStringList outputs = channelNames(TimeSeriesData::tsOutput);
        const QStringList intermediates = channelNames(TimeSeriesData::tsIntermediate);
        // With the setting on, the other scheme's output and intermediate both go; with it off,
        // both stay. The scheme's own stale channels go in either case.
        EXPECT_EQ(outputs.contains("Other"), !clear);
        EXPECT_EQ(intermediates.contains("OtherStep"), !clear);
        EXPECT_FALSE(outputs.contains("Stale"));
        EXPECT_FALSE(intermediates.contains("StaleStep"));
        EXPECT_TRUE(outputs.contains("Doubled"));
    }
}

TEST_F(SchemeRunTest, AContinuationRemovesNoChannelButIsATaskWithAnEmptyCache)
{
    addChannel("Stale", TimeSeriesData::tsOutput, kScheme);
    const QSharedPointer<Selection> s = Session().data()->selectionGroup("Ablations")->selection(0);
    // Asking for one result fills the cache. The assertion after it matters: without a cached
    // selection, the count of 0 seen during the run would prove nothing.
    Session().results()->result(s, Session().data()->timeSeries("Ca43"));
    ASSERT_GT(Session().results()->cachedSelectionCount(), 0);

    // The starting values false and -1 differ from the expected ones, so the checks fail if the
    // continuation is not called at all.
    bool taskDuringRun = false;
    int cachedDuringRun = -1;
    QStringList outputsDuringRun;
    m_scheme->runDRSAsync([&]() {
        taskDuringRun = hasTask();
        cachedDuringRun = Session().results()->cachedSelectionCount();
        outputsDuringRun = channelNames(TimeSeriesData::tsOutput);
        // The continuation emits finished() itself, as runDRS() does at its end; the task is
        // expected to be gone once the call returns.
        emit m_scheme->finished();
    });

    EXPECT_TRUE(taskDuringRun);
    EXPECT_EQ(cachedDuringRun, 0);
    // Stale carries this scheme's name and would be removed by a full run, so finding exactly this
    // one output shows that a continuation keeps earlier results.
    EXPECT_EQ(outputsDuringRun, QStringList{"Stale"});
    EXPECT_FALSE(hasTask());
}

TEST_F(SchemeRunTest, ARunOnThePoolReturnsAtOnceAndEndsThroughTheWatcher)
{
    QSettings().setValue("Multithreading/DRS", true);
    // The run sleeps for 200 ms before it does any work, which gives the three checks after the
    // call time to see it still running and without an output.
    m_scheme->restoreSettings({{"DelayMs", 200}});
    QSignalSpy finished(m_scheme.get(), &DataReductionScheme::finished);

    m_scheme->runDRSAsync();

    EXPECT_TRUE(m_scheme->isRunning());
    EXPECT_TRUE(hasTask());
    EXPECT_FALSE(channelNames(TimeSeriesData::tsOutput).contains("Doubled"));
    // The task and the running state both have to end; events are processed once more afterwards,
    // so that a second finished() still in the queue would be counted.
    ASSERT_TRUE(ostreltest::waitFor([this] { return !hasTask() && !m_scheme->isRunning(); }, 5000));
    ostreltest::processEvents();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(m_scheme->finishedSuccessfully());
    EXPECT_FALSE(Session().calibrationModified());
    EXPECT_TRUE(channelNames(TimeSeriesData::tsOutput).contains("Doubled"));
}

TEST_F(SchemeRunTest, AnExceptionEscapingAPoolRunEndsItAsFailed)
{
    QSettings().setValue("Multithreading/DRS", true);
    m_scheme->restoreSettings({{"Escape", true}});
    // runDRS() throws before it reaches its own finished(), so the one signal counted here has to
    // come from the handling around the pool run.
    QSignalSpy finished(m_scheme.get(), &DataReductionScheme::finished);

    m_scheme->runDRSAsync();

    ASSERT_TRUE(ostreltest::waitFor([&] { return finished.count() == 1 && !hasTask() && !m_scheme->isRunning(); }, 5000));
    ostreltest::processEvents();
    EXPECT_EQ(logMessages(LogEntry::Error),
              QStringList{"The Test Baseline DRS ended with the following error message: escaped"});
    EXPECT_FALSE(m_scheme->finishedSuccessfully());
    EXPECT_TRUE(Session().calibrationModified());
}

TEST_F(SchemeRunTest, AnExceptionEscapingARunOnTheCallingThreadReachesTheCaller)
{
    m_scheme->restoreSettings({{"Escape", true}});
    // The same exception that is logged in a pool run comes straight out of the call here. The
    // task must be removed and the success flag cleared all the same.
    EXPECT_THROW(m_scheme->runDRSAsync(), std::runtime_error);
    EXPECT_FALSE(m_scheme->finishedSuccessfully());
    EXPECT_FALSE(hasTask());
    EXPECT_TRUE(Session().calibrationModified());
}

TEST_F(SchemeRunTest, DeletionWhenDoneWaitsForThePoolRun)
{
    QSettings().setValue("Multithreading/DRS", true);
    m_scheme->restoreSettings({{"DelayMs", 100}});
    m_scheme->runDRSAsync();
    // A QPointer becomes null when its object is destroyed, so it can be asked about the scheme
    // after ownership has been given away.
    QPointer<DataReductionScheme> watched(m_scheme.get());
    // release() keeps the fixture from deleting the scheme a second time; from here on the scheme
    // sees to its own deletion.
    m_scheme.release()->deleteLaterWhenDone();

    ostreltest::processEvents();
    // The run sleeps for 100 ms, so this pass through the event loop falls within it and must not
    // delete the scheme yet.
    EXPECT_TRUE(watched);
    EXPECT_TRUE(ostreltest::waitFor([&] { return watched.isNull(); }, 5000));
}

TEST(SchemeExceptions, CheckExceptionsReportsStandardExceptionsOnly)
{
    BareScheme scheme;
    QSignalSpy messages(&scheme, &DataReductionScheme::message);
    QSignalSpy progress(&scheme, &DataReductionScheme::progress);
    OvLog().clear();

    // A null exception pointer means that nothing went wrong: no message, no progress and no log
    // entry. This lets runDRS() call checkExceptions on each run without asking first.
    scheme.checkExceptions(std::exception_ptr());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(progress.count(), 0);
    EXPECT_EQ(OvLog().messageCount(), 0u);

    scheme.checkExceptions(std::make_exception_ptr(std::runtime_error("bad")));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Error: bad");
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress.at(0).at(0).toDouble(), 100.0);
    EXPECT_EQ(logMessages(LogEntry::Error), QStringList{"The Bare DRS ended with the following error message: bad"});
    // Reporting leaves the flag as it was, here true from the start, so a scheme that catches its
    // own error has to clear the flag itself.
    EXPECT_TRUE(scheme.finishedSuccessfully());

    // What does not derive from std::exception is thrown on to the caller, here the int 42, and
    // not turned into a log entry.
    EXPECT_THROW(scheme.checkExceptions(std::make_exception_ptr(42)), int);
}

namespace {

// A scheme whose pool run waits until it is let go, then reads two declared settings through the base
// (one given, one left out), keeps working a while and writes a member; it notes whether it was
// destroyed while the run went on.
class PoolReadingScheme : public DataReductionScheme
{
public:
    explicit PoolReadingScheme(std::atomic<bool>* destroyedWhileRunning = nullptr)
        : DataReductionScheme(QStringLiteral("Pool reader")), m_destroyedWhileRunning(destroyedWhileRunning)
    {
        // The 1000.0 is the default under which MaskCutoff is read later, when the restored map
        // holds MaskResults alone.
        declareSettings(maskDeclarations(false, QStringLiteral("Cutoff"), QStringLiteral("TotalBeam"), 1000.0, 0.0));
    }
    // By the time a base class destructor runs, the members of this class are gone. A wait that
    // began only there would be too late, and this body would still see m_running as true.
    ~PoolReadingScheme() override
    {
        if (m_destroyedWhileRunning && m_running) *m_destroyedWhileRunning = true;
    }
    QWidget* settingsWidget() override { return nullptr; }
    QWidget* PTsettingsWidget() override { return nullptr; }
    void runDRS() override
    {
        // Set before started, so that a test which has seen started can rely on m_running being
        // true already.
        m_running = true;
        started = true;
        // Holds the pool thread until the test sets release; a test that never does so would leave
        // the run waiting here for good.
        while (!release)
            QThread::msleep(2);
        maskResults = yesNoSetting(QStringLiteral("MaskResults"));
        cutoff = numberSetting(QStringLiteral("MaskCutoff"));
        QThread::msleep(ulong(lingerMs));
        // A plain QString, written after the delay, so the object must still be whole at this
        // point; m_running is cleared only after the write.
        m_note = QStringLiteral("written at the end of the run");
        m_running = false;
        emit finished();
    }

    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    // Not atomic, so it has to be set before runDRSAsync() hands the scheme to the pool.
    int lingerMs = 0;
    std::atomic<bool> maskResults{false};
    std::atomic<double> cutoff{0.0};

private:
    // Points to a flag owned by the test, which can still be read after the scheme itself is gone;
    // null turns the check off.
    std::atomic<bool>* m_destroyedWhileRunning;
    std::atomic<bool> m_running{false};
    QString m_note;
};

class SchemePoolRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue("Multithreading/DRS", true);
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // Takes back the pool setting, so that tests of other suites do not start their runs on
        // the pool.
        QSettings().clear();
        ostreltest::processEvents();
    }
};

} // namespace

// The interface may copy the settings while a run goes on on the pool: the run only reads them, a key
// left out as its declared default, and the settings are the same before, during and after it.
TEST_F(SchemePoolRun, SettingsAreOnlyReadDuringThePoolRun)
{
    PoolReadingScheme scheme;
    scheme.restoreSettings({{"MaskResults", true}});
    const QVariantMap before = scheme.settings();
    scheme.runDRSAsync();
    // The run cannot read a setting before release is set, so this copy holds the state before the
    // reads and the one at the end the state after them.
    const QVariantMap during = scheme.settings();
    EXPECT_EQ(during, before);
    EXPECT_TRUE(during.value("MaskResults").toBool()) << "a value of the caller's is kept";
    scheme.release = true;
    // The scheme lives on the stack, so the run has to be over before the test returns and
    // destroys it.
    ASSERT_TRUE(ostreltest::waitFor([&] { return !scheme.isRunning(); }, 5000));
    EXPECT_TRUE(scheme.maskResults);
    EXPECT_EQ(scheme.cutoff, 1000.0) << "a key left out is read as its default";
    EXPECT_EQ(scheme.settings(), during) << "nothing is added on the pool thread";
}

// Deleted directly 20 ms into a pool run that writes a member after 200 ms: a scheme made as the
// plug-in factory makes it waits for the run while it is still whole.
TEST_F(SchemePoolRun, ADirectDeleteDuringAPoolRunWaitsWhileTheSchemeIsWhole)
{
    std::atomic<bool> destroyedWhileRunning{false};
    PoolReadingScheme* scheme = OstrelPlugin::newInstance<PoolReadingScheme>(&destroyedWhileRunning);
    scheme->lingerMs = 200;
    // Released in advance: the deletion below blocks this thread, which could then no longer let
    // the run go.
    scheme->release = true;
    scheme->runDRSAsync();
    // Without this wait the deletion could come before the run has begun, and the flag would stay
    // false without proving anything.
    ASSERT_TRUE(ostreltest::waitFor([&] { return scheme->started.load(); }));
    QThread::msleep(20);
    // About 180 of the 200 ms are still to go here. The delete has to wait them out before
    // ~PoolReadingScheme() is entered, or that destructor sets the flag.
    delete scheme;
    EXPECT_FALSE(destroyedWhileRunning);
    ostreltest::processEvents();
}
