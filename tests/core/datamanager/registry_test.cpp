/*
 * Exercises the channel registry of DataManager: tests register small channels under a type, then
 * check what the lists, lookups, counts and signals show. A SignalLog attached to the manager
 * turns its signals into text entries whose order can be compared; attached after some set-up, it
 * records just the calls that follow. The type passed at registration decides which list a channel
 * joins, and lookups across types walk those lists in a fixed order, Input before Spline before
 * Output, whatever was registered first. Refusals arrive as std::runtime_error. The last test runs
 * such calls from several threads at once.
 */
#include "dmtesthelpers.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using dmtest::channel;
using dmtest::SignalLog;

// Builds a valid channel of three samples. The type given here is the channel's own; registration
// takes a second, separate type, so a test can let the two differ.
QSharedPointer<TimeSeriesData> small(const QString& name,
                                     TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
{
    // Times and values must have equal lengths, or registration refuses the channel.
    return channel(name, OstrelArray{0, 1, 2}, OstrelArray{1, 2, 3}, type);
}

TEST(ChannelRegistry, OverwriteReplacesAndSignalsDeleteThenCreate)
{
    DataManager dm;
    SignalLog log(dm);
    // Two separate objects share one name, so the final lookup can tell by pointer which of them
    // the registry holds.
    const auto first = small("U238");
    const auto second = small("U238");
    dm.registerTimeSeries(TimeSeriesData::tsInput, first, false);
    dm.registerTimeSeries(TimeSeriesData::tsInput, small("Pb206"), false);
    dm.registerTimeSeries(TimeSeriesData::tsInput, second, true);
    // The old channel is announced as deleted before the new one is announced as created, so a
    // listener that works by name never sees two U238 at once.
    EXPECT_EQ(log.entries(), (QStringList{"created:U238", "created:Pb206", "deleted:U238", "created:U238"}));
    // A replacement does not take over the old position: U238 was registered first but is listed
    // after Pb206 once it has been overwritten.
    EXPECT_EQ(dm.channelList(TimeSeriesData::tsInput), (QStringList{"Pb206", "U238"}));
    EXPECT_EQ(dm.timeSeries("U238"), second);
}

TEST(ChannelRegistry, EveryTypeRegistersReplacesAndRemovesWithItsSignals)
{
    for (TimeSeriesData::TimeSeriesType type : {TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                TimeSeriesData::tsOutput, TimeSeriesData::tsSpline,
                                                TimeSeriesData::tsTemp}) {
        DataManager dm;
        SignalLog log(dm);
        const auto first = small("C", type);
        const auto second = small("C", type);
        dm.registerTimeSeries(type, first, false);
        dm.registerTimeSeries(type, second, true);
        EXPECT_EQ(dm.timeSeriesCount(type), 1) << type;
        // The mask selects every type except the one under test, so a channel filed in a wrong or
        // a second list would show up here.
        EXPECT_EQ(dm.timeSeriesCount(TimeSeriesData::AllTimeSeriesTypes & ~TimeSeriesData::TimeSeriesTypes(type)), 0);
        EXPECT_EQ(dm.timeSeries("C", type), second) << type;
        dm.removeTimeSeries(first); // already replaced: nothing happens
        dm.removeTimeSeries(second);
        EXPECT_EQ(dm.timeSeriesCount(), 0) << type;
        // Four entries, not five: removing the replaced object adds none, even though a channel of
        // the same name is registered. Removal therefore goes by object, not by name.
        EXPECT_EQ(log.entries(), (QStringList{"created:C", "deleted:C", "created:C", "deleted:C"})) << type;
    }
}

TEST(ChannelRegistry, DuplicateNameWithoutOverwriteThrowsAndChangesNothing)
{
    DataManager dm;
    dm.registerTimeSeries(TimeSeriesData::tsInput, small("U238"), false);
    // Attached after the first registration, so that an empty log proves the refused call sent no
    // signal.
    SignalLog log(dm);
    try {
        dm.registerTimeSeries(TimeSeriesData::tsInput, small("U238"), false);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test,
        // so the checks below do not run on a wrong state.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::registerTimeSeries] name U238 already exists in group");
    }
    EXPECT_TRUE(log.entries().isEmpty());
    EXPECT_EQ(dm.timeSeriesCount(), 1);
    // The list still works afterwards, and another type's list may hold the same name.
    dm.registerTimeSeries(TimeSeriesData::tsInput, small("Th232"), false);
    // Names are unique within one type's list only: U238 is now both an Input and an Output, which
    // with Th232 makes three channels.
    dm.registerTimeSeries(TimeSeriesData::tsOutput, small("U238", TimeSeriesData::tsOutput), false);
    EXPECT_EQ(dm.timeSeriesCount(), 3);
}

TEST(ChannelRegistry, BadChannelsAreRefusedWithTheManagerUnchanged)
{
    DataManager dm;
    SignalLog log(dm);
    // A null channel is refused with an exception instead of being dereferenced or stored.
    EXPECT_THROW(dm.registerTimeSeries(TimeSeriesData::tsInput, QSharedPointer<TimeSeriesData>(), false),
                 std::runtime_error);
    try {
        // Types are single bits that can be combined into masks. 3 has two bits set, so it names
        // no single list and cannot be registered under.
        dm.registerTimeSeries(TimeSeriesData::TimeSeriesType(3), small("A"), false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::registerTimeSeries] unknown channel type 3");
    }
    try {
        // Two times against three values: the lengths are compared at registration, and the
        // message names the channel and both counts.
        dm.registerTimeSeries(TimeSeriesData::tsInput, channel("B", OstrelArray{0, 1}, OstrelArray{1, 2, 3}), false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::registerTimeSeries] channel B has 2 time points but 3 values");
    }
    // The same rule holds when the manager is handed raw arrays: no times against two values is
    // refused too.
    EXPECT_THROW(dm.registerTimeSeriesFromOstrelArrays("input", "C", {}, OstrelArray{1, 2}), std::runtime_error);
    // Checked after all four refusals, so none of them may have left a channel or a signal behind.
    EXPECT_EQ(dm.timeSeriesCount(), 0);
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(ChannelRegistry, LookupsByNameFollowTheTypeOrder)
{
    DataManager dm;
    // The same name in two lists, with the Spline registered first, so that a search in order of
    // registration would give the wrong answer below.
    const auto spline = small("X", TimeSeriesData::tsSpline);
    const auto intermediate = small("X", TimeSeriesData::tsIntermediate);
    dm.registerTimeSeries(TimeSeriesData::tsSpline, spline, false);
    dm.registerTimeSeries(TimeSeriesData::tsIntermediate, intermediate, false);
    // Without a type the first list holding the name wins, and Intermediate is searched before
    // Spline. Naming the type is the way to reach the other channel.
    EXPECT_EQ(dm.timeSeries("X"), intermediate);
    EXPECT_EQ(dm.timeSeries("X", TimeSeriesData::tsSpline), spline);
    EXPECT_TRUE(dm.timeSeriesExists("X", TimeSeriesData::tsSpline));
    EXPECT_FALSE(dm.timeSeriesExists("X", TimeSeriesData::tsInput));
    try {
        dm.timeSeries("Y");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::timeSeries] no matches for Y");
    }
}

TEST(ChannelRegistry, LookupByIndexAcrossTypes)
{
    DataManager dm;
    const auto out = small("O", TimeSeriesData::tsOutput);
    const auto in = small("I");
    dm.registerTimeSeries(TimeSeriesData::tsOutput, out, false);
    dm.registerTimeSeries(TimeSeriesData::tsInput, in, false);
    // Indexes run through the lists in type order: the Input channel is 0 and the Output channel
    // 1, although the Output was registered first.
    EXPECT_EQ(dm.timeSeriesAt(0), in);
    EXPECT_EQ(dm.timeSeriesAt(1), out);
    // With a type given, counting starts again at 0 within that list.
    EXPECT_EQ(dm.timeSeriesAt(0, TimeSeriesData::tsOutput), out);
    // The first index past the end, with two channels registered, and one below zero: both must
    // throw rather than wrap round or return null.
    for (int bad : {2, -1}) {
        try {
            dm.timeSeriesAt(bad);
            FAIL() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Requested TimeSeriesData index error.");
        }
    }
}

TEST(ChannelRegistry, LookupByElementAmongOutputsOnly)
{
    DataManager dm;
    const auto input = small("U238");
    input->setProperty("Element", QStringLiteral("U"));
    dm.registerTimeSeries(TimeSeriesData::tsInput, input, false);
    // An Input channel carries the element U, yet the search fails because it looks among the
    // Output channels only.
    EXPECT_THROW(dm.timeSeriesByElement("U"), std::runtime_error);
    const auto output = small("U_ppm", TimeSeriesData::tsOutput);
    output->setProperty("Element", QStringLiteral("U"));
    dm.registerTimeSeries(TimeSeriesData::tsOutput, output, false);
    EXPECT_EQ(dm.timeSeriesByElement("U"), output);
    try {
        dm.timeSeriesByElement("Th");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::timeSeriesByElement] no matches for Th");
    }
}

TEST(ChannelRegistry, LookupByMassPrefersNearestThenPriorityThenOrder)
{
    struct Entry {
        const char* name;
        // An invalid QVariant in mass or priority means that the property is not set on the
        // channel at all, which differs from setting it to zero.
        QVariant mass;
        QVariant priority;
    };
    struct Case {
        const char* what;
        std::vector<Entry> channels;
        double mass;
        double tolerance;
        const char* expected; // null: no match
    };
    // In the first case 206 is 0.8 away from 206.8 and 207 is 0.2 away; both are within 1.0, so
    // the nearer one wins. In the two ties both channels are 1.0 away from 207, and priority 5
    // beats 1, or else the earlier registration wins. Mass -207 would match exactly if its sign
    // were dropped, so the case expects 210, which is 3 away with 5 allowed.
    const Case cases[] = {
        {"nearest wins", {{"a", 206.0, {}}, {"b", 207.0, {}}}, 206.8, 1.0, "b"},
        {"tie: higher priority", {{"a", 206.0, 1}, {"b", 208.0, 5}}, 207.0, 2.0, "b"},
        {"tie without priority: earlier", {{"a", 206.0, {}}, {"b", 208.0, {}}}, 207.0, 2.0, "a"},
        {"negative mass never chosen", {{"a", -207.0, {}}, {"b", 210.0, {}}}, 207.0, 5.0, "b"},
        {"outside the tolerance", {{"a", 200.0, {}}}, 207.0, 1.0, nullptr},
        {"no mass property", {{"a", {}, {}}}, 207.0, 100.0, nullptr},
        {"mass given as text", {{"a", QStringLiteral("207"), {}}}, 207.0, 0.5, "a"},
    };
    for (const Case& c : cases) {
        // A fresh manager for each case keeps channels of earlier cases out of the search.
        DataManager dm;
        for (const Entry& e : c.channels) {
            const auto ch = small(e.name);
            if (e.mass.isValid())
                ch->setProperty("Mass", e.mass);
            if (e.priority.isValid())
                ch->setProperty("Priority", e.priority);
            dm.registerTimeSeries(TimeSeriesData::tsInput, ch, false);
        }
        if (c.expected) {
            EXPECT_EQ(dm.timeSeriesByMass(TimeSeriesData::tsInput, c.mass, c.tolerance)->name(),
                      QString::fromLatin1(c.expected))
                << c.what;
        } else {
            EXPECT_THROW(dm.timeSeriesByMass(TimeSeriesData::tsInput, c.mass, c.tolerance), std::runtime_error)
                << c.what;
        }
    }
    DataManager empty;
    try {
        empty.timeSeriesByMass(TimeSeriesData::tsOutput, 206.5, 1.0);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The message shows the type as its number, and 4 is tsOutput. Changing the enum values
        // would change this text.
        EXPECT_STREQ(e.what(), "[DataManager::timeSeriesByMass] found no matches channels with for 206.5 of type 4");
    }
}

TEST(ChannelRegistry, ListFilteredByProperties)
{
    DataManager dm;
    const auto a = small("A", TimeSeriesData::tsOutput);
    a->setProperty("DRS", QStringLiteral("Trace Elements"));
    const auto b = small("B", TimeSeriesData::tsOutput);
    b->setProperty("DRS", QStringLiteral("U-Pb"));
    dm.registerTimeSeries(TimeSeriesData::tsOutput, a, false);
    dm.registerTimeSeries(TimeSeriesData::tsOutput, b, false);
    dm.registerTimeSeries(TimeSeriesData::tsOutput, small("C", TimeSeriesData::tsOutput), false);
    // The filter runs over all types and keeps channels whose property equals the given value; C
    // has no DRS property and drops out.
    const auto upb = dm.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {{"DRS", QStringLiteral("U-Pb")}});
    ASSERT_EQ(upb.size(), 1);
    EXPECT_EQ(upb.first(), b);
    // Declared properties are matched through their getters.
    EXPECT_EQ(dm.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {{"name", QStringLiteral("C")}}).size(), 1);
    // An invalid value in the filter selects channels without the property: C matches, while A and
    // B hold a text.
    EXPECT_EQ(dm.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {{"DRS", QVariant()}}).size(), 1);
}

TEST(ChannelRegistry, ChannelListOrderAndTempChannels)
{
    DataManager dm;
    // These channels all call themselves Input; the list order checked below comes from the type
    // they are registered under.
    dm.registerTimeSeries(TimeSeriesData::tsOutput, small("out_ppm"), false);
    dm.registerTimeSeries(TimeSeriesData::tsSpline, small("spline_ppm"), false);
    dm.registerTimeSeries(TimeSeriesData::tsTemp, small("temp"), false);
    dm.registerTimeSeries(TimeSeriesData::tsInput, small("in"), false);
    EXPECT_EQ(dm.channelList(), (QStringList{"in", "spline_ppm", "out_ppm"}));
    // Temp channels stay out of the name list even when asked for by type, though the count below
    // still includes them.
    EXPECT_TRUE(dm.channelList(TimeSeriesData::tsTemp).isEmpty());
    // The text filter keeps the names that contain it and leaves the type order as it was.
    EXPECT_EQ(dm.channelList(TimeSeriesData::AllTimeSeriesTypes, "ppm"), (QStringList{"spline_ppm", "out_ppm"}));
    EXPECT_EQ(dm.timeSeriesCount(TimeSeriesData::tsTemp), 1);
}

TEST(ChannelRegistry, RemoveFindsTheChannelWhateverItsOwnType)
{
    DataManager dm;
    // Registered as Output though the channel calls itself Input.
    const auto ch = small("Ratio");
    dm.registerTimeSeries(TimeSeriesData::tsOutput, ch, false);
    SignalLog log(dm);
    dm.removeTimeSeries(ch);
    EXPECT_EQ(log.entries(), QStringList{"deleted:Ratio"});
    EXPECT_EQ(dm.timeSeriesCount(), 0);

    // A channel that is not registered: nothing to remove, nothing announced.
    log.clear();
    dm.removeTimeSeries(small("Stranger"));
    EXPECT_TRUE(log.entries().isEmpty());
}

TEST(ChannelRegistry, RemoveByTypeEmptiesThoseListsAndSignalsEachName)
{
    DataManager dm;
    dm.registerTimeSeries(TimeSeriesData::tsInput, small("in"), false);
    dm.registerTimeSeries(TimeSeriesData::tsOutput, small("o1"), false);
    dm.registerTimeSeries(TimeSeriesData::tsIntermediate, small("i1"), false);
    dm.registerTimeSeries(TimeSeriesData::tsOutput, small("o2"), false);
    SignalLog log(dm);
    dm.removeTimeSeriesByType(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
    // Types go in list order, so i1 comes before o1 although it was registered later; within a
    // type, registration order holds. One dataChanged closes the whole batch, where removing a
    // single channel sends none.
    EXPECT_EQ(log.entries(), (QStringList{"deleted:i1", "deleted:o1", "deleted:o2", "dataChanged"}));
    EXPECT_EQ(dm.channelList(), QStringList{"in"});
}

TEST(ChannelRegistry, StatsDefaultsComeFromSettingsAndSettersLog)
{
    {
        QSettings settings;
        // Written before the manager is built, so that its defaults come from these values: 4
        // selects the median method, and the text, which is no number, ends as
        // smMeanNoOutlierRejection.
        settings.setValue("Stats/NormalDefault", 4);
        settings.setValue("Stats/BaselineDefault", "not a number");
    }
    DataManager dm;
    EXPECT_EQ(dm.normalStatsMethod(), TimeSeriesData::smMedianMAD2SDOutlierRejection);
    EXPECT_EQ(dm.baselineStatsMethod(), TimeSeriesData::smMeanNoOutlierRejection);
    {
        QSettings settings;
        // Removes the whole Stats group, both keys included, so the next manager shows the
        // built-in default and later tests find no leftovers.
        settings.remove("Stats");
    }
    DataManager defaults;
    EXPECT_EQ(defaults.normalStatsMethod(), TimeSeriesData::smMean3SDOutlierRejection);

    Session(); // the session's own start-up messages come first
    const unsigned long before = OvLog().messageCount();
    dm.setNormalStatsMethod(TimeSeriesData::smGeoMeanNoOutlierRejection);
    // ASSERT rather than EXPECT: without the new entry, the next line would read past the end of
    // the log.
    ASSERT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(OvLog().entryAt(before)->message(), QStringLiteral("Normal stats method set to \"Geometric mean no outlier reject\"."));
    EXPECT_EQ(dm.normalStatsMethod(), TimeSeriesData::smGeoMeanNoOutlierRejection);
}

// Registration, listing, lookups and removal from several threads at once: the lock order must never
// let two of them wait for each other.
TEST(ChannelRegistry, ConcurrentRegistrationAndListingDoNotDeadlock)
{
    DataManager dm;
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    std::atomic<int> listed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t; the manager
        // and the counter are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&dm, &listed, t] {
            // Six threads share five types, so threads 0 and 5 both work on the list of type 1.
            const auto type = TimeSeriesData::TimeSeriesType(1 << (t % 5));
            for (int i = 0; i < kRounds; ++i) {
                // Twenty names per thread, used in turn: round 20 registers the name of round 0
                // again, so later rounds exercise replacement as well as insertion.
                const QString name = QStringLiteral("t%1_%2").arg(t).arg(i % 20);
                auto ch = QSharedPointer<TimeSeriesData>::create(name, type, dmtest::vec({0, 1}), dmtest::vec({1, 2}));
                dm.registerTimeSeries(type, ch, true);
                // The channel just registered is removed only by its own thread, later in the
                // round, so the list is never empty here and each round adds one.
                listed += dm.timeSeriesList().size() > 0 ? 1 : 0;
                dm.channelList(TimeSeriesData::AllTimeSeriesTypes, QStringLiteral("t"));
                dm.timeSeriesCount();
                try {
                    // A failed lookup throws, and an exception leaving a thread's function would
                    // end the whole program.
                    dm.timeSeries(name)->name();
                } catch (const std::runtime_error&) {
                    // Another thread may have removed it in the meantime.
                }
                if (i % 7 == 0)
                    dm.removeTimeSeries(ch);
                if (i % 50 == 0)
                    dm.timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, {{"Name", name}});
            }
        });
    }
    // If two threads did wait for each other, the test would hang here instead of reporting a
    // failure.
    for (auto& th : threads)
        th.join();
    // 6 threads times 300 rounds: 1800 listings, each of which found at least one channel.
    EXPECT_EQ(listed.load(), kThreads * kRounds);
    // An upper bound only: 6 times 20 names gives 120, less those whose latest registration was
    // followed by a removal.
    EXPECT_LE(dm.timeSeriesCount(), kThreads * 20);
}

} // namespace
