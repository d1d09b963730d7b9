// Warnings that explain a result a run could not give: logged as warnings, and handed to every
// collector alive (from any thread), each text once; notes logged as plain warnings are not.
#include "log/log.h"
#include "log/resultwarnings.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ResultWarnings, AreLoggedAsWarningsAndReachEveryCollectorAliveOnce)
{
    OvLog().clear();
    ResultWarnings::warn(QStringLiteral("before any collector"));
    ResultWarnings outer;
    OvLog().warning(QStringLiteral("a note, no result touched"));
    ResultWarnings::warn(QStringLiteral("no reference value"), QStringLiteral("Scheme::run"));
    {
        ResultWarnings inner;
        ResultWarnings::warn(QStringLiteral("a fit failed"));
        ResultWarnings::warn(QStringLiteral("a fit failed"));
        EXPECT_EQ(inner.messages(), QStringList{QStringLiteral("a fit failed")});
    }
    ResultWarnings::warn(QStringLiteral("after the inner one"));
    EXPECT_EQ(outer.messages(), (QStringList{QStringLiteral("no reference value"), QStringLiteral("a fit failed"),
                                             QStringLiteral("after the inner one")}));

    // Every warning is in the log as a warning, with the origin it was given; the repeated one twice.
    QStringList logged;
    for (const auto& entry : OvLog().entries()) {
        EXPECT_EQ(entry->type(), LogEntry::Warning) << entry->message().toStdString();
        logged << entry->message();
        if (entry->message() == QLatin1String("no reference value")) {
            // The log keeps the class of the origin it is given.
            EXPECT_EQ(entry->origin(), "Scheme");
        }
    }
    EXPECT_EQ(logged.count(QStringLiteral("a fit failed")), 2);
    EXPECT_EQ(logged.size(), 6);
}

TEST(ResultWarnings, ReachTheCollectorFromEveryThread)
{
    constexpr int kThreads = 8;
    ResultWarnings collected;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] { ResultWarnings::warn(QStringLiteral("thread %1").arg(t)); });
    for (auto& thread : threads)
        thread.join();
    QStringList texts = collected.messages();
    texts.sort();
    QStringList expected;
    for (int t = 0; t < kThreads; ++t)
        expected << QStringLiteral("thread %1").arg(t);
    EXPECT_EQ(texts, expected);
}

TEST(ResultWarnings, ManySelectionsOfAGroupAreNamedInOneText)
{
    const struct
    {
        int selections;
        const char* text;
    } cases[] = {
        {1, "1 selection of Spots has no internal standard: Spots_1"},
        {3, "3 selections of Spots have no internal standard: Spots_1, Spots_2, Spots_3"},
        // Three names and the count of the others: 12 - 3 = 9.
        {12, "12 selections of Spots have no internal standard: Spots_1, Spots_2, Spots_3 (and 9 more)"},
    };
    for (const auto& c : cases) {
        QStringList names;
        for (int i = 1; i <= c.selections; ++i)
            names << QStringLiteral("Spots_%1").arg(i);
        EXPECT_EQ(ResultWarnings::aboutSelections(QStringLiteral("Spots"), names, QStringLiteral("has no internal standard"),
                                                  QStringLiteral("have no internal standard"))
                      .toStdString(),
                  c.text);
    }
}
