// Named per-selection results computed by registered functions.

#include "resultsmanager/associatedresults.h"
#include "schemefixture.h"

#include <QtConcurrent>

#include <atomic>

using namespace schemetest;

namespace {

// Exercises an AssociatedResults object that stands on its own, fed with the selections of a
// synthetic session. A test registers functions by name, asks for values by selection and name or
// updates many at once, then checks the values, the list of names, the warnings in the log and the
// number of change notices. The session is rebuilt before each test, so the functions and values
// of one test do not reach the next.
class AssociatedResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        buildSession(constantBaseline);
        // Cleared last, so that whatever building the session logs is not counted among the
        // warnings a test checks.
        OvLog().clear();
    }

    static QList<QSharedPointer<Selection>> ablations()
    {
        // The ten selections come in the order of ablation(i), which lets tests compare element i
        // with interval i.
        return Session().data()->selectionGroup("Ablations")->selections();
    }

    // The selection's start offset in seconds, with its duration as the uncertainty.
    static Result startOffset(const QSharedPointer<Selection>& s)
    {
        return Result(s->startTimestamp() - kT0, s->duration());
    }

    int m_changes = 0;
    // Declared after m_changes on purpose: members are built in this order and destroyed in
    // reverse, so the counter exists for as long as the callback could run.
    AssociatedResults m_results{[this] { ++m_changes; }};
};

} // namespace

TEST_F(AssociatedResultsTest, RegisteringANameAgainReplacesItAtTheEnd)
{
    m_results.registerAssociatedResult("First", startOffset);
    m_results.registerAssociatedResult("Second", startOffset);
    EXPECT_EQ(m_changes, 4); // each registration removes, then adds
    m_results.registerAssociatedResult("First", [](QSharedPointer<Selection>) { return Result(7.0, 0.0); });
    // Replacing counts like a first registration: 4 notices so far plus one removal and one
    // addition make 6.
    EXPECT_EQ(m_changes, 6);
    EXPECT_EQ(m_results.associatedResultNames(), (QStringList{"Second", "First"}));
    // 7.0 can only come from the second function, so neither the old function nor a value of its
    // kind is left under the name.
    EXPECT_EQ(m_results.associatedResult(ablations().first(), "First").value(), 7.0);
}

TEST_F(AssociatedResultsTest, ValuesAreComputedPerSelectionAndCached)
{
    std::atomic<int> calls{0};
    m_results.registerAssociatedResult("Start", [&calls](QSharedPointer<Selection> s) {
        ++calls;
        return startOffset(s);
    });
    const QList<QSharedPointer<Selection>> list = ablations();
    for (int i = 0; i < list.size(); ++i) {
        const Result r = m_results.associatedResult(list.at(i), "Start");
        // Compared exactly: start offset and duration are plain differences of whole seconds here,
        // so no tolerance is needed.
        EXPECT_EQ(r.value(), ablation(i).start);
        EXPECT_EQ(r.uncertainty(), 40.0);
    }
    // Asked for a second time, the first selection must be answered from the stored value. The
    // count therefore stays at one call per selection, 10, and not 11.
    m_results.associatedResult(list.first(), "Start");
    EXPECT_EQ(calls.load(), list.size());
}

TEST_F(AssociatedResultsTest, PoolThreadsComputeAtOnce)
{
    m_results.registerAssociatedResult("Start", startOffset);
    m_results.registerAssociatedResult("End", [](QSharedPointer<Selection> s) {
        return Result(s->endTimestamp() - kT0, 0.0);
    });
    // Ten selections repeated 20 times give 200 entries. The repeats let several threads want the
    // same value at the same moment, while it may still be in the making.
    QList<QSharedPointer<Selection>> many;
    for (int round = 0; round < 20; ++round)
        many.append(ablations());
    // Asking for two names in one call mixes lookups of both functions across the threads.
    const std::function<double(const QSharedPointer<Selection>&)> both = [this](const QSharedPointer<Selection>& s) {
        return m_results.associatedResult(s, "Start").value() + m_results.associatedResult(s, "End").value();
    };
    const QVector<double> sums = QtConcurrent::blockingMapped<QVector<double>>(many, both);
    for (int i = 0; i < sums.size(); ++i) {
        // blockingMapped keeps the order of its input, so entry i belongs to selection i % 10:
        // entry 23 is ablation 3 in the third repeat.
        const Interval a = ablation(i % 10);
        EXPECT_EQ(sums.at(i), a.start + a.end);
    }
}

TEST_F(AssociatedResultsTest, AFunctionThatThrowsIsDroppedWithOneWarning)
{
    // Atomic because the function is run by pool threads, which may increment it together.
    std::atomic<int> failingCalls{0};
    m_results.registerAssociatedResult("Broken", [&failingCalls](QSharedPointer<Selection>) -> Result {
        ++failingCalls;
        throw std::runtime_error("no ratio");
    });
    m_results.registerAssociatedResult("Start", startOffset);
    // Taken after both registrations, so that a later difference can only come from the failure.
    const int changes = m_changes;

    // From several threads at once, over every selection.
    QList<QSharedPointer<Selection>> many;
    for (int round = 0; round < 10; ++round)
        many.append(ablations());
    // An empty list of names stands for all functions, so each call tries "Broken", if it is still
    // registered, as well as "Start".
    QtConcurrent::blockingMap(many, [this](const QSharedPointer<Selection>& s) {
        m_results.updateAssociatedResults(QStringList{}, QList<QSharedPointer<Selection>>{s});
    });

    EXPECT_EQ(m_results.associatedResultNames(), QStringList{"Start"});
    // One warning in all, even if several threads were inside the failing function when it was
    // dropped.
    EXPECT_EQ(logMessages(LogEntry::Warning),
              QStringList{"There was a problem calculating associated result 'Broken': no ratio."});
    EXPECT_EQ(m_changes, changes); // a failure emits nothing
    // Only an upper bound can be given: threads that entered "Broken" before it was dropped each
    // add a call, and how many do depends on timing. One call per entry, 100, is the limit.
    EXPECT_LE(failingCalls.load(), many.size());
    for (const QSharedPointer<Selection>& s : ablations())
        EXPECT_EQ(m_results.associatedResult(s, "Start").value(), s->startTimestamp() - kT0);
    // Gone with its values: an empty result now.
    EXPECT_EQ(m_results.associatedResult(ablations().first(), "Broken").value(), 0.0);
}

TEST_F(AssociatedResultsTest, OneFailureStopsLaterSelectionsButNotOtherFunctions)
{
    int calls = 0;
    m_results.registerAssociatedResult("Broken", [&calls](QSharedPointer<Selection>) -> Result {
        ++calls;
        throw std::runtime_error("no ratio");
    });
    m_results.registerAssociatedResult("Start", startOffset);
    // A function object with no target is accepted at registration and fails only when it is used;
    // it is then dropped like one that throws.
    m_results.registerAssociatedResult("Empty", AssociatedResults::Function());

    // The typed empty list picks the overload that takes groups; with nothing named, all groups
    // are covered.
    m_results.updateAssociatedResults(QStringList{}, QList<QSharedPointer<SelectionGroup>>{});

    // The first selection's failure ends the work for this function; without that there would be
    // one call for each of the 13 selections.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_results.associatedResultNames(), QStringList{"Start"});
    EXPECT_EQ(logMessages(LogEntry::Warning).size(), 2); // "Broken" and the empty function, once each
}

// Asking for an unknown name is no error: value and uncertainty are 0, nothing is logged, and
// asking again gives the same. A caller cannot tell this from a computed zero by the numbers
// alone.
TEST_F(AssociatedResultsTest, AnUnregisteredNameGivesAnEmptyResultThatStays)
{
    const QSharedPointer<Selection> s = ablations().first();
    const Result r = m_results.associatedResult(s, "Nothing");
    EXPECT_EQ(r.value(), 0.0);
    EXPECT_EQ(r.uncertainty(), 0.0);
    EXPECT_EQ(m_results.associatedResult(s, "Nothing").value(), 0.0);
    EXPECT_TRUE(logMessages(LogEntry::Warning).isEmpty());
}

TEST_F(AssociatedResultsTest, UpdateWithEmptyListsComputesEverythingAndClearForgetsIt)
{
    std::atomic<int> calls{0};
    m_results.registerAssociatedResult("Start", [&calls](QSharedPointer<Selection> s) {
        ++calls;
        return startOffset(s);
    });
    m_results.updateAssociatedResults(QStringList{}, QList<QSharedPointer<Selection>>{});
    EXPECT_EQ(calls.load(), 3 + 10); // every selection of every group
    // The filter names no registered function, so nothing is computed and the count stays at 13.
    m_results.updateAssociatedResults(QStringList{"Other"}, QList<QSharedPointer<Selection>>{});
    EXPECT_EQ(calls.load(), 13);

    m_results.clear();
    EXPECT_TRUE(m_results.associatedResultNames().isEmpty());
    // Clearing drops the stored values along with the functions; a value left in the cache would
    // show up here.
    EXPECT_EQ(m_results.associatedResult(ablations().first(), "Start").value(), 0.0);
}

// A value belongs to its selection: a new selection never sees the value of one that has gone.
TEST_F(AssociatedResultsTest, ValuesOfDestroyedSelectionsAreNotHandedOn)
{
    m_results.registerAssociatedResult("Start", startOffset);
    const auto group = Session().data()->createSelectionGroup("Temporary", SelectionGroup::sgSample);
    for (int round = 0; round < 50; ++round) {
        // The selection is not added to the group, so it can be destroyed at the end of the round
        // and the next one may get the same address. Values looked up by bare address would then
        // return the previous round's number: round 7 must give 7, not 6.
        auto s = QSharedPointer<Selection>::create(group, kT0 + round, kT0 + round + 1);
        EXPECT_EQ(m_results.associatedResult(s, "Start").value(), double(round));
    }
}
