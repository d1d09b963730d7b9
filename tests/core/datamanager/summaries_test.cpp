/*
 * Checks the single figures a channel gives for a selection or a group, such as median, SD, SE,
 * extremes and sum, against values worked out by hand. Figures for a selection come from its
 * points; figures for a group come from the quick means of its selections, so one selection counts
 * as one value. The fixture works in the session's data manager and resets it around a test. The
 * tests also pin down how a missing result is reported, which varies between NaN, 0, an infinity
 * and an exception.
 */
#include "dmtesthelpers.h"

#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Equal numbers, NaN equal to NaN.
void expectSame(double expected, double actual, const std::string& what)
{
    // Takes the expected value first, then the actual one. Infinities are compared exactly,
    // because a tolerance has no meaning when the difference of two infinities is NaN.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(expected, actual) << what;
    else
        EXPECT_NEAR(expected, actual, 1e-6) << what;
}

class Summaries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Session().data()->reset();
        group = Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
    }
    void TearDown() override { Session().data()->reset(); }

    // Does not add the selection to the group; tests of group figures must call addSelection
    // themselves.
    QSharedPointer<Selection> selection(double start, double end)
    {
        return QSharedPointer<Selection>::create(group, start, end);
    }

    QSharedPointer<SelectionGroup> group;
};

struct SelectionCase
{
    const char* what;
    std::vector<double> data; // at times 0, 1, 2, ...
    double start, end;        // selection interval in seconds
    // The doubled figures, twosd and twose, are derived from sd and se in the test and have no
    // column here.
    double median, sd, se, min, max, sum;
};

TEST_F(Summaries, PerSelectionFiguresOnATableOfCases)
{
    const double s3 = std::sqrt(3.0);
    // By hand: values 2, 3, 4 have median 3, sample SD 1, three points; SE = 1/sqrt(3).
    const SelectionCase cases[] = {
        {"indices 1..3 of 1,2,3,4", {1, 2, 3, 4}, 1, 3, 3, 1, 1 / s3, 2, 4, 9},
        {"one point", {1, 2, 3, 4}, 2, 2, 3, kNaN, kNaN, 3, 3, 3},
        // NaN is passed over by the extremes and spoils sum and spread; the median of a range holding
        // NaN has no value.
        {"NaN and 5", {1, kNaN, 5, 9}, 1, 2, kNaN, kNaN, kNaN, 5, 5, kNaN},
        {"all NaN", {kNaN, kNaN}, 0, 1, kNaN, kNaN, kNaN, kInf, -kInf, kNaN},
        {"wholly after the channel", {1, 2, 3, 4}, 10, 12, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
        // numpy: np.median([10, 20, 40, 80]) = 30, np.std([...], ddof=1) = 30.956959, /2 = 15.478480
        {"even count", {10, 20, 40, 80}, 0, 3, 30, 30.956959, 15.478480, 10, 80, 150},
    };
    for (const SelectionCase& c : cases) {
        // Both ends of the interval belong to the selection: on times 0 to 3, the interval 1 to 3
        // takes in indices 1, 2 and 3, and 2 to 2 holds one point.
        OstrelArray time = arma::regspace<OstrelArray>(0, double(c.data.size()) - 1);
        const auto ch = dmtest::channel("C", time, OstrelArray(c.data));
        const auto s = selection(c.start, c.end);
        expectSame(c.median, ch->median(s), std::string(c.what) + " median");
        expectSame(c.sd, ch->sd(s), std::string(c.what) + " sd");
        expectSame(c.se, ch->se(s), std::string(c.what) + " se");
        expectSame(2 * c.sd, ch->twosd(s), std::string(c.what) + " twosd");
        expectSame(2 * c.se, ch->twose(s), std::string(c.what) + " twose");
        expectSame(c.min, ch->min(s), std::string(c.what) + " min");
        expectSame(c.max, ch->max(s), std::string(c.what) + " max");
        expectSame(c.sum, ch->sum(s), std::string(c.what) + " sum");
    }
}

TEST_F(Summaries, WithoutASelectionTheWholeChannelCounts)
{
    const auto ch = dmtest::channel("C", {0, 1, 2, 3}, {4, -1, 7, 2});
    // A null selection stands for the whole channel: 4 - 1 + 7 + 2 = 12.
    EXPECT_EQ(ch->max(QSharedPointer<Selection>()), 7);
    EXPECT_EQ(ch->min(QSharedPointer<Selection>()), -1);
    EXPECT_EQ(ch->sum(QSharedPointer<Selection>()), 12);
    const auto empty = dmtest::channel("E", OstrelArray(), OstrelArray());
    EXPECT_TRUE(std::isnan(empty->max(QSharedPointer<Selection>())));
    EXPECT_TRUE(std::isnan(empty->sd(selection(0, 1))));
}

TEST_F(Summaries, GroupFiguresComeFromTheQuickMeans)
{
    // Three selections over constant stretches: quick means 1, 2 and 6 whatever the statistics method.
    const auto ch = dmtest::channel("C", arma::regspace<OstrelArray>(0, 8), {1, 1, 1, 2, 2, 2, 6, 6, 6});
    // The selections run 0..2, 3..5 and 6..8, three points each without overlap.
    for (double start : {0.0, 3.0, 6.0})
        group->addSelection(selection(start, start + 2));

    const OstrelArray means = ch->means(group);
    ASSERT_EQ(means.n_elem, 3u);
    EXPECT_EQ(means[0], 1);
    EXPECT_EQ(means[1], 2);
    EXPECT_EQ(means[2], 6);
    // By hand: mean 3, deviations -2, -1, 3, sum of squares 14, divided by n - 1 = 2: SD sqrt(7).
    EXPECT_DOUBLE_EQ(ch->groupMean_raw(group), 3);
    // The group's uncertainty is one SD of the means, not two, and so equals sd(group).
    EXPECT_DOUBLE_EQ(ch->groupUncertainty(group), std::sqrt(7.0));
    EXPECT_DOUBLE_EQ(ch->sd(group), std::sqrt(7.0));
    EXPECT_EQ(ch->median(group), 2);
    EXPECT_EQ(ch->min(group), 1);
    EXPECT_EQ(ch->max(group), 6);
    EXPECT_EQ(ch->groupMSWD(group), 0);
    EXPECT_EQ(ch->groupProbOfFit(group), 0);
}

TEST_F(Summaries, AGroupSelectionWithoutDataIsPassedOverByTheExtremes)
{
    const auto ch = dmtest::channel("C", arma::regspace<OstrelArray>(0, 5), {1, 1, 1, 4, 4, 4});
    group->addSelection(selection(0, 2));
    group->addSelection(selection(3, 5));
    group->addSelection(selection(50, 60)); // after the channel: its quick mean is NaN
    EXPECT_EQ(ch->min(group), 1);
    EXPECT_EQ(ch->max(group), 4);
    // The group median skips the NaN mean and gives (1 + 4) / 2 = 2.5, whereas the median of a
    // selection holding NaN is NaN.
    EXPECT_EQ(ch->median(group), 2.5);
    EXPECT_TRUE(std::isnan(ch->groupMean_raw(group)));
}

TEST_F(Summaries, AnEmptyGroupHasNoFigures)
{
    const auto ch = dmtest::channel("C", {0, 1}, {1, 2});
    EXPECT_TRUE(ch->means(group).is_empty());
    EXPECT_TRUE(std::isnan(ch->groupMean_raw(group)));
    EXPECT_TRUE(std::isnan(ch->groupUncertainty(group)));
    // The spread of no selections is 0 here, although groupUncertainty gives NaN for the same
    // group.
    EXPECT_EQ(ch->sd(group), 0);
    const std::pair<const char*, std::function<double()>> throwing[] = {
        {"median(): object has no elements", [&] { return ch->median(group); }},
        {"min(): object has no elements", [&] { return ch->min(group); }},
        {"max(): object has no elements", [&] { return ch->max(group); }},
    };
    for (const auto& [text, call] : throwing) {
        try {
            call();
            ADD_FAILURE() << text << " not thrown";
        } catch (const std::exception& e) {
            // The wording is checked too, so a changed message fails even when an exception is
            // still thrown.
            EXPECT_STREQ(e.what(), text);
        }
    }
    EXPECT_EQ(ch->groupMSWD(group), 0);
}

TEST_F(Summaries, OneSelectionHasNoSpread)
{
    const auto ch = dmtest::channel("C", {0, 1, 2}, {5, 5, 5});
    group->addSelection(selection(0, 2));
    // A single mean has a spread of 0 here, unlike a selection with a single point, whose SD is
    // NaN.
    EXPECT_EQ(ch->groupUncertainty(group), 0);
    EXPECT_EQ(ch->sd(group), 0);
    EXPECT_EQ(ch->groupMean_raw(group), 5);
}

} // namespace
