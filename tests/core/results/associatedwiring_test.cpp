/*
 * Checks functions registered by name with the results manager, and the uncertainty of a result
 * read on demand. An update calls each registered function for the selections of the given groups
 * and keeps the results in a table, from which later reads are served. A function that throws
 * loses its registration, while the others keep theirs.
 */
#include "resultstestfixture.h"

#include "log/log.h"

#include <QSignalSpy>

#include <atomic>

class ResultsManagerAssociated : public ResultsFixture
{
};

TEST_F(ResultsManagerAssociated, UpdateRefreshesEveryRegisteredResultOfEachSelection)
{
    auto c = addChannel("Ratio", {1, 2, 3, 4, 5, 6});
    auto g = addGroup();
    auto a = over(g, 0, 1);
    auto b = over(g, 3, 5);
    std::atomic<int> calls{0};
    QSignalSpy finished(rm, &ResultsManager::updateFinished);
    // The function may call back into the manager: twice the channel's mean over the selection.
    rm->registerAssociatedResult("Twice", [&](QSharedPointer<Selection> s) {
        // The counter is atomic, so it stays correct even if the function is called from other
        // threads.
        ++calls;
        return Result(2.0 * rm->value(s, c), 0.0);
    });
    EXPECT_EQ(finished.count(), 2) << "the removal of any earlier function of the name, then the registration";
    EXPECT_EQ(rm->associatedResultNames(), QStringList{"Twice"});

    rm->update(QList<QSharedPointer<SelectionGroup>>{g}, {c});
    // One call for each of the two selections; the reads below must not add to it.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_DOUBLE_EQ(rm->associatedResult(a, "Twice").value(), 3.0); // mean of 1, 2 is 1.5
    EXPECT_DOUBLE_EQ(rm->associatedResult(b, "Twice").value(), 10.0); // mean of 4, 5, 6 is 5
    EXPECT_EQ(calls.load(), 2) << "read from the table, not computed again";

    rm->clear();
    EXPECT_TRUE(rm->associatedResultNames().isEmpty()) << "a scheme run starts with no registrations";
}

TEST_F(ResultsManagerAssociated, AFailingFunctionIsUnregisteredWithOneWarning)
{
    auto c = addChannel("Values", {1, 2, 3, 4});
    auto g = addGroup();
    over(g, 0, 1);
    over(g, 2, 3);
    rm->registerAssociatedResult("Broken", [](QSharedPointer<Selection>) -> Result {
        throw std::runtime_error("no such ratio");
    });
    rm->registerAssociatedResult("Fine", [](QSharedPointer<Selection>) { return Result(1.0, 0.0); });
    // The log may already hold messages, so the test compares against the count just before the
    // update.
    const auto before = OvLog().messageCount();
    rm->update(QList<QSharedPointer<SelectionGroup>>{g}, {c});
    // Both selections would make the function throw, yet only one warning is allowed.
    EXPECT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_EQ(rm->associatedResultNames(), QStringList{"Fine"});
    EXPECT_EQ(rm->associatedResult(g->selection(1), "Fine").value(), 1.0);
}

TEST_F(ResultsManagerAssociated, AResultReadOnDemandCarriesTheReferenceMaterialUncertainty)
{
    // 10% relative on a result whose own uncertainty is 2 SD of [1, 3] = 2.828…: √(u² + (0.1 v)²).
    auto c = addChannel("Final", {1, 3}, {{"Reference Material uncertainty", 0.1}, {"Reference Material", "Other"}});
    auto g = addGroup();
    auto s = over(g, 0, 1);
    // No update has run. The mean is 2, so the relative part is 0.1 * 2 = 0.2, and its square 0.04
    // is added to 2.828² = 8.
    const Result r = rm->result(s, c);
    ASSERT_TRUE(r.hasTotalUncertainty());
    EXPECT_NEAR(r.totalUncertainty(), std::sqrt(8.0 + 0.04), 1e-9);
}
