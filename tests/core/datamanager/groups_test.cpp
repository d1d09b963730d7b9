#include "dmtesthelpers.h"

#include "datamanager/datamanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using dmtest::SignalLog;

TEST(SelectionGroups, CreateFindAndRefuseDuplicateNames)
{
    DataManager dm;
    SignalLog log(dm);
    const auto baseline = dm.createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    const auto rm = dm.createSelectionGroup("G_NIST610", SelectionGroup::sgReferenceMaterial);
    try {
        dm.createSelectionGroup("Baseline", SelectionGroup::sgSample);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::createSelectionGroup] a group named Baseline already exists");
    }
    EXPECT_EQ(log.only({"groupsChanged"}).size(), 2);
    EXPECT_EQ(dm.selectionGroupNames(), (QStringList{"Baseline", "G_NIST610"}));
    EXPECT_EQ(dm.selectionGroup("G_NIST610"), rm);
    EXPECT_TRUE(dm.isSelectionGroup("Baseline"));
    EXPECT_FALSE(dm.isSelectionGroup("baseline"));
    EXPECT_EQ(dm.selectionGroups(SelectionGroup::sgReferenceMaterial | SelectionGroup::sgSample),
              QList<QSharedPointer<SelectionGroup>>{rm});
    EXPECT_EQ(dm.firstBaselineGroup(), baseline);
    EXPECT_TRUE(dm.haveBaselineGroup());
    try {
        dm.selectionGroup("Missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[DataManager::selectionGroup] requested group 'Missing' doesn't exist");
    }
}

TEST(SelectionGroups, AddedGroupOfAUsedNameIsKeptBehindTheEarlierOne)
{
    DataManager dm;
    const auto first = dm.createSelectionGroup("Z", SelectionGroup::sgSample);
    const QSharedPointer<SelectionGroup> second(new SelectionGroup(&dm, "Z", SelectionGroup::sgSample));
    dm.addSelectionGroup(second);
    EXPECT_EQ(dm.selectionGroups().size(), 2);
    EXPECT_EQ(dm.selectionGroup("Z"), first);
    EXPECT_TRUE(dm.containsSelectionGroup(second));
    EXPECT_FALSE(dm.haveBaselineGroup());
    EXPECT_TRUE(dm.firstBaselineGroup().isNull());
}

TEST(SelectionGroups, GroupSignalsAreRelayed)
{
    DataManager dm;
    const auto g = dm.createSelectionGroup("Samples", SelectionGroup::sgSample);
    SignalLog log(dm);
    g->setName("Unknowns");
    EXPECT_EQ(log.entries(), (QStringList{"groupsChanged", "groupChanged:Unknowns"}));

    log.clear();
    auto s = QSharedPointer<Selection>::create(g, 1.0, 2.0);
    g->addSelection(s);
    log.clear();
    s->setStartTimestamp(1.5);
    EXPECT_TRUE(log.entries().contains("selectionsChanged"));
}

TEST(SelectionGroups, ActiveGroupAndSelection)
{
    DataManager dm;
    const auto a = dm.createSelectionGroup("A", SelectionGroup::sgSample);
    const auto b = dm.createSelectionGroup("B", SelectionGroup::sgSample);
    SignalLog log(dm);
    dm.setActiveSelectionGroup(a);
    auto s = QSharedPointer<Selection>::create(a, 1.0, 2.0);
    dm.setActiveSelection(s);
    EXPECT_EQ(dm.activeSelection(), s);
    log.clear();

    dm.setActiveSelectionGroup(a); // already active: nothing
    EXPECT_TRUE(log.entries().isEmpty());
    dm.setActiveSelectionGroup(b);
    EXPECT_EQ(log.entries(), (QStringList{"activeSelection", "activeGroup"}));
    EXPECT_TRUE(dm.activeSelectionIsNull());

    log.clear();
    dm.removeSelectionGroup(b);
    EXPECT_EQ(log.entries(), (QStringList{"activeGroup", "groupsChanged", "groupDeleted:B"}));
    EXPECT_TRUE(dm.activeSelectionGroupIsNull());
    EXPECT_EQ(dm.selectionGroupNames(), QStringList{"A"});
}

// Selections on a "TotalBeam" of one point per second from 0 to 99.
class CheckSelections : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const OstrelArray t = arma::regspace<OstrelArray>(0, 99);
        m_dm.registerTimeSeries(TimeSeriesData::tsInput,
                                dmtest::channel("TotalBeam", t, OstrelArray(100, arma::fill::ones)), false);
        m_group = m_dm.createSelectionGroup("Samples", SelectionGroup::sgSample);
    }

    QSharedPointer<Selection> add(const QString& name, double start, double end)
    {
        auto s = QSharedPointer<Selection>::create(m_group, start, end);
        s->setName(name);
        m_group->addSelection(s);
        return s;
    }

    static QString at(double seconds)
    {
        return Selection::dateTimeFromSeconds(seconds).toString("yyyy-MM-dd hh:mm:ss.zzz");
    }

    DataManager m_dm;
    QSharedPointer<SelectionGroup> m_group;
};

TEST_F(CheckSelections, ExactOverlapIsAnErrorOnBoth)
{
    const auto a = add("a", 10.0, 20.0);
    const auto b = add("b", 10.0, 20.0);
    EXPECT_EQ(m_dm.checkSelections({}), Selection::sesERROR);
    EXPECT_EQ(a->errorStatus(), Selection::sesERROR);
    EXPECT_EQ(b->errorStatus(), Selection::sesERROR);
    EXPECT_EQ(a->errorMessage(),
              QString("Selection overlaps exactly with another selection in this group \"b\" that starts at %1.")
                  .arg(at(10.0)));
}

TEST_F(CheckSelections, InnerSelectionStaysUnreportedOuterWarns)
{
    const auto outer = add("outer", 10.0, 40.0);
    const auto inner = add("inner", 20.0, 30.0);
    EXPECT_EQ(m_dm.checkSelections({m_group}), Selection::sesWARNING);
    EXPECT_EQ(outer->errorStatus(), Selection::sesWARNING);
    EXPECT_EQ(outer->errorMessage(),
              QString("Selection end overlaps with another selection in this group \"inner\" that starts at %1.")
                  .arg(at(20.0)));
    EXPECT_EQ(inner->errorStatus(), Selection::sesOK);
    EXPECT_TRUE(inner->errorMessage().isEmpty());
}

TEST_F(CheckSelections, StartOverlapTouchingAndCoverage)
{
    struct Case {
        const char* what;
        double start;
        double end;
        Selection::SelectionErrorStatus status;
        QString message;
    };
    const Case cases[] = {
        {"three points", 50.5, 53.5, Selection::sesWARNING, "Selection encompasses only a few data points (3)"},
        {"no point", 200.0, 210.0, Selection::sesERROR, "Selection does not overlap data (based on TotalBeam)"},
        {"five points", 60.0, 64.0, Selection::sesOK, QString()},
    };
    for (const Case& c : cases) {
        const auto s = add(c.what, c.start, c.end);
        m_dm.checkSelections({});
        EXPECT_EQ(s->errorStatus(), c.status) << c.what;
        EXPECT_EQ(s->errorMessage(), c.message) << c.what;
        m_group->removeSelection(s);
    }

    // b starts inside a: b's start overlaps a's end; touching selections are not reported.
    const auto a = add("a", 10.0, 20.0);
    const auto b = add("b", 15.0, 25.0);
    const auto touching = add("c", 25.0, 35.0);
    EXPECT_EQ(m_dm.checkSelections({}), Selection::sesWARNING);
    EXPECT_EQ(b->errorMessage(),
              QString("Selection start overlaps with another selection in this group \"a\" that starts at %1.")
                  .arg(at(10.0)));
    EXPECT_EQ(touching->errorStatus(), Selection::sesOK);
}

// The rule for one pair, as the check states it: the first selection of the group (in its order) that
// starts inside this one, ends inside it, or has its very times names the overlap.
TEST_F(CheckSelections, ManyOverlapsAgreeWithTheRuleAppliedPairByPair)
{
    // Integer times from a small range make ties, touching ends, nesting and exact copies common; every
    // selection covers enough points of the total beam that only overlaps speak.
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> startOf(5, 80);
    std::uniform_int_distribution<int> lengthOf(6, 12);
    for (int i = 0; i < 300; ++i) {
        const int start = startOf(random);
        add(QStringLiteral("s%1").arg(i), start, start + lengthOf(random));
    }
    const auto nan = add("nan", std::nan(""), 30.0);
    m_dm.checkSelections({m_group});

    const QList<QSharedPointer<Selection>> order = m_group->selections();
    for (const auto& s : order) {
        if (s == nan)
            continue;
        const double sStart = s->startTimestamp();
        const double sEnd = s->endTimestamp();
        QString expected;
        for (const auto& o : order) {
            if (o == s)
                continue;
            const double oStart = o->startTimestamp();
            const double oEnd = o->endTimestamp();
            if (oStart < sEnd && oStart > sStart)
                expected = QString("Selection end overlaps with another selection in this group \"%1\" that starts at %2.");
            else if (oEnd > sStart && oEnd < sEnd)
                expected = QString("Selection start overlaps with another selection in this group \"%1\" that starts at %2.");
            else if (oStart == sStart && oEnd == sEnd)
                expected = QString("Selection overlaps exactly with another selection in this group \"%1\" that starts at %2.");
            else
                continue;
            expected = expected.arg(o->name(), at(oStart));
            break;
        }
        EXPECT_EQ(s->errorMessage(), expected) << s->name().toStdString();
        EXPECT_EQ(s->errorStatus() == Selection::sesOK, expected.isEmpty()) << s->name().toStdString();
    }
}

TEST_F(CheckSelections, WithoutTotalBeamTheLookupErrorEndsTheCheck)
{
    DataManager dm;
    const auto g = dm.createSelectionGroup("G", SelectionGroup::sgSample);
    g->addSelection(QSharedPointer<Selection>::create(g, 1.0, 2.0));
    EXPECT_THROW(dm.checkSelections({}), std::runtime_error);
}

} // namespace
