/*
 * Pins down how a single selection behaves: its computed properties, its ordering, its links, its
 * signals and its JSON form. Linking two plain selections puts a third one into their group; it
 * holds the components, and each component refers back to it, so the tests check both directions
 * and the group's count. Signals are counted with spies created just before the step under test,
 * which keeps the preparation out of the counts. The JSON tests without the fixture use a
 * selection that has no group.
 */
#include "recordstestutil.h"

#include "log/log.h"

#include <QJsonArray>

#include <cmath>

class SelectionTest : public GroupFixture
{
};

TEST_F(SelectionTest, ComputedPropertyKeys)
{
    auto g = makeGroup();
    g->setName("Zircons " + QUuid::createUuid().toString());
    auto s = add(g, 100, 130);
    // This key extends the computed "Start Time" by one letter, so a lookup by prefix would
    // wrongly answer it with the start.
    s->setProperty("start times", 7);
    EXPECT_EQ(s->property("Duration (s)").toDouble(), 30);
    // The case of the key does not matter, and the duration is found with or without its unit.
    EXPECT_EQ(s->property("DURATION").toDouble(), 30);
    EXPECT_EQ(s->property("Start Time").toString(), Selection::dateTimeFromSeconds(100).toString(Qt::TextDate));
    EXPECT_EQ(s->property("start times").toInt(), 7) << "not a computed key: the stored property";
    // The start has no computed key with a unit, unlike the duration and the mid time, so the
    // lookup finds nothing.
    EXPECT_FALSE(s->property("Start time (s)").isValid());
    // The middle of the interval: (100 + 130) / 2 = 115.
    EXPECT_EQ(s->property("Mid time (s)").toDouble(), 115);
    EXPECT_EQ(s->property("Group name").toString(), g->name());
}

TEST_F(SelectionTest, UuidIsBracedLowerCaseAndNewPerSelection)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1);
    auto b = add(g, 0, 1);
    const QString id = a->property("UUID").toString();
    // 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(id.size(), 38);
    EXPECT_TRUE(id.startsWith('{') && id.endsWith('}'));
    EXPECT_EQ(id, id.toLower());
    EXPECT_NE(id, b->property("UUID").toString());
}

TEST_F(SelectionTest, SortOrders)
{
    auto g = makeGroup();
    auto spot10 = add(g, 5, 6, "Spot10");
    auto spot2 = add(g, 1, 2, "Spot2");
    auto zircon = add(g, 0, 1, "Zircon");
    auto apatite = add(g, 0, 1, "apatite");
    auto spot2late = add(g, 9, 10, "Spot2");
    // Names compare character by character, not as numbers or without case: "1" sorts before "2",
    // which puts Spot10 before Spot2, and the capital "Z" sorts before the small "a".
    EXPECT_TRUE(Selection::lessThanForSortByName(spot10, spot2));
    EXPECT_TRUE(Selection::lessThanForSortByName(zircon, apatite));
    // The names are equal, so the time decides: the one starting at 1 comes before the one
    // starting at 9.
    EXPECT_TRUE(Selection::lessThanForSortByNameThenByTime(spot2, spot2late));
    EXPECT_FALSE(Selection::lessThanForSortByNameThenByTime(spot2late, spot2));
    EXPECT_TRUE(Selection::lessThanForSortByStart(spot2, spot10));
    EXPECT_TRUE(Selection::lessThanForSortByEnd(spot2, spot10));
    // A null pointer gives false instead of a crash, tried here on the right for the start and on
    // the left for the name.
    EXPECT_FALSE(Selection::lessThanForSortByStart(spot2, QSharedPointer<Selection>()));
    EXPECT_FALSE(Selection::lessThanForSortByName(QSharedPointer<Selection>(), spot2));
}

TEST_F(SelectionTest, LinkingTwoPlainSelectionsMakesALinkedSelection)
{
    auto g = makeGroup();
    auto a = add(g, 10, 20, "A");
    auto b = add(g, 30, 35, "B");
    QSignalSpy changedA(a.data(), &Selection::changed);
    a->link(b);
    // A, B and the linked selection that the call created in the same group.
    ASSERT_EQ(g->count(), 3);
    auto linked = a->linkedSelection();
    ASSERT_TRUE(linked);
    EXPECT_EQ(b->linkedSelection(), linked);
    EXPECT_TRUE(linked->isLinked());
    EXPECT_EQ(linked->name(), "A with links");
    // The linked selection's interval is formed from its components: the start comes from A and
    // the end from B, with the gap from 20 to 30 inside it.
    EXPECT_EQ(linked->startTimestamp(), 10);
    EXPECT_EQ(linked->endTimestamp(), 35);
    EXPECT_EQ(linked->linkedSelections().size(), 2);
    EXPECT_EQ(a->linkedSelections().size(), 2) << "a component sees its whole set";
    // Three members less the two components leave the linked selection.
    EXPECT_EQ(g->countWithoutComponents(), 1);
    EXPECT_EQ(changedA.count(), 1);

    a->link(b); // the same pair again: nothing
    EXPECT_EQ(g->count(), 3);

    a->unlink(b);
    // Taking B out would leave a set of one, so the whole set dissolves: the linked selection
    // leaves the group and A is free as well.
    EXPECT_EQ(g->count(), 2);
    EXPECT_FALSE(a->hasLinks());
    EXPECT_FALSE(b->hasLinks());
}

TEST_F(SelectionTest, LinkedSelectionWithoutNameAndAcrossGroups)
{
    auto g = makeGroup();
    auto other = makeGroup();
    auto a = add(g, 0, 1);
    auto b = add(g, 2, 3);
    auto c = add(other, 4, 5);
    QSignalSpy spy(a.data(), &Selection::changed);
    a->link(c);
    EXPECT_EQ(spy.count(), 0) << "different groups: nothing happens";
    EXPECT_FALSE(a->hasLinks());
    a->link(b);
    // With no name to build "… with links" from, a fixed text is used.
    EXPECT_EQ(a->linkedSelection()->name(), "Linked selection");
}

TEST_F(SelectionTest, MergingTwoLinkedSetsRepointsEveryComponent)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    auto c = add(g, 4, 5, "C");
    auto d = add(g, 6, 7, "D");
    a->link(b);
    c->link(d);
    auto survivor = a->linkedSelection();
    // The group holds six selections here, four plain and two linked. The set of the selection
    // that the call is made on survives and takes over the components of the other one.
    a->link(c); // plain with plain, both in sets: the sets merge
    for (const auto& s : {a, b, c, d})
        EXPECT_EQ(s->linkedSelection(), survivor) << s->name().toStdString();
    EXPECT_EQ(survivor->linkedSelections().size(), 4);
    // Five selections remain, four of them components.
    EXPECT_EQ(g->countWithoutComponents(), 1) << "the absorbed linked selection left the group";
    EXPECT_EQ(survivor->endTimestamp(), 7);
}

TEST_F(SelectionTest, AbsorbingALinkedSelectionRepointsItsComponents)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    auto c = add(g, 4, 5, "C");
    auto d = add(g, 6, 7, "D");
    a->link(b);
    c->link(d);
    auto first = a->linkedSelection();
    auto second = c->linkedSelection();
    // The components of the absorbed selection must be pointed at the survivor, or C and D would
    // refer to a selection that is no longer in the group.
    first->link(second); // both are linked selections
    EXPECT_EQ(c->linkedSelection(), first);
    EXPECT_EQ(d->linkedSelection(), first);
    EXPECT_EQ(first->linkedSelections().size(), 4);
    EXPECT_FALSE(g->selections().contains(second));
}

TEST_F(SelectionTest, SetLinkedSelectionsOnAPlainSelectionOnlySignals)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1);
    auto b = add(g, 2, 3);
    QSignalSpy spy(a.data(), &Selection::changed);
    // The selection is not a linked one, so the list is not kept, yet the change is still
    // signalled.
    a->setLinkedSelections({b});
    EXPECT_TRUE(a->linkedSelections().isEmpty());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SelectionTest, LinkedSelectionWithoutLinksThrowsOnItsInterval)
{
    auto g = makeGroup();
    // The flag makes this a linked selection, still without components. There is no interval to
    // form from nothing, so the calls throw instead of returning a made-up time.
    Selection linked(g, true);
    EXPECT_THROW(linked.startTimestamp(), std::runtime_error);
    EXPECT_THROW(linked.endTimestamp(), std::runtime_error);
    EXPECT_THROW(linked.firstLink(), std::runtime_error);
}

TEST_F(SelectionTest, SignalsOncePerChangeAndAlsoForTheSameName)
{
    auto g = makeGroup();
    auto s = add(g, 0, 1, "X");
    QSignalSpy props(s.data(), &Selection::propertyChanged);
    QSignalSpy changes(s.data(), &Selection::changed);
    s->setName("X");
    s->setStartTimestamp(0.5);
    s->setErrorStatus(Selection::sesWARNING);
    // Three calls give one signal of each kind: setting the same name again counts as a property
    // change, the new start as a change, and the error status as neither.
    EXPECT_EQ(props.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(s->startDateTime(), Selection::dateTimeFromSeconds(0.5));
}

// A batch of changes ends where the same changes made one by one end, and tells of them once;
// declared properties inside a batch go through their setters (a lock held for the batch would
// otherwise wait on itself there).
TEST_F(SelectionTest, PropertyBatchEndsLikeSingleChangesAndSignalsOnce)
{
    using Changes = QVector<QPair<QString, QVariant>>;
    struct Case
    {
        const char* what;
        // Applied in this order; an invalid QVariant removes the property.
        Changes changes;
        // How many propertyChanged signals the whole batch gives.
        int notices;
    };
    // In the first case "A" is set twice, so the later value 2.5 has to win while "A" keeps its
    // place before "B" in the order of names.
    const QList<Case> cases{
        {"new and replaced values", {{"A", 1.5}, {"B", "text"}, {"A", 2.5}}, 1},
        {"removal of a present and an absent property", {{"Keep", QVariant()}, {"Absent", QVariant()}}, 1},
        {"set then removed in one batch", {{"C", 3}, {"C", QVariant()}}, 1},
        // The declared "name" tells of its change through its own setter, the batch once more.
        {"a declared property among stored ones", {{"D", 4}, {"name", "Renamed"}, {"Comment", "c"}}, 2},
        {"nothing", {}, 0},
    };
    auto g = makeGroup();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto single = add(g, 0, 1, "X");
        auto batch = add(g, 0, 1, "X");
        for (const auto& s : {single, batch}) {
            s->setProperty("Keep", 9);
            // Each selection is created with a UUID of its own; the same text in both lets their
            // property maps be compared as a whole.
            s->setProperty("UUID", "same");
        }
        for (const auto& change : c.changes)
            single->setProperty(change.first, change.second);
        // Created after the preparation, so the two setProperty calls above are not counted.
        QSignalSpy props(batch.data(), &Selection::propertyChanged);
        batch->setPropertyBatch(c.changes);
        EXPECT_EQ(props.count(), c.notices);
        EXPECT_EQ(batch->properties(), single->properties());
        EXPECT_EQ(batch->name(), single->name());
        // The names alone, in the order they were first set.
        EXPECT_EQ(batch->propertyNames(), single->propertyNames());
        // The map's keys come sorted and the names come in the order of setting, so the names are
        // sorted before the two are compared.
        EXPECT_EQ(QStringList(batch->properties().keys()), [&] {
            QStringList sorted = batch->propertyNames();
            sorted.sort();
            return sorted;
        }());
    }
}

TEST_F(SelectionTest, SecondsAndDateTimesConvertThroughTruncatedMilliseconds)
{
    auto g = makeGroup();
    auto s = add(g, 0, 0);
    // 1.0019 s is 1001.9 ms, which is cut to 1001 and not rounded to 1002.
    s->setStartTimestamp(1.0019);
    EXPECT_EQ(s->startDateTime().toMSecsSinceEpoch(), 1001);
    s->setEndDateTime(QDateTime::fromMSecsSinceEpoch(2500));
    EXPECT_EQ(s->endTimestamp(), 2.5);
}

TEST(SelectionJson, ReadConvertsMillisecondsCoordsAndProperties)
{
    Selection s(QSharedPointer<SelectionGroup>(), 0, 0);
    // Times above 5e11 are taken as milliseconds: 1.6e12 becomes 1.6e9 s, while 5e11 lies on the
    // limit and is kept as it is.
    QJsonObject json{{"StartTime", 1.6e12},
                     {"EndTime", 5e11},
                     {"Properties", QJsonObject{{"Name", "Spot"},
                                                {"UUID", "{00000000-0000-0000-0000-000000000001}"},
                                                {"Coords", QJsonArray{QJsonArray{0.1, 2.0}, QJsonArray{1, 2, 3}}}}}};
    s.read(json);
    EXPECT_EQ(s.startTimestamp(), 1.6e9);
    EXPECT_EQ(s.endTimestamp(), 5e11) << "5e11 itself is seconds";
    EXPECT_EQ(s.name(), "Spot");
    EXPECT_EQ(s.uuid(), QUuid("{00000000-0000-0000-0000-000000000001}"));
    const auto coords = s.property("Coords").value<QList<QPointF>>();
    // The entry with three numbers is no pair and is dropped, which leaves one point.
    ASSERT_EQ(coords.size(), 1);
    // Coordinates pass through single precision on reading, so 0.1 comes back as the nearest
    // float; 2.0 is exact in both.
    EXPECT_EQ(coords[0].x(), double(0.1f));
    EXPECT_EQ(coords[0].y(), 2.0);
    // A selection cannot resolve its links alone, so it keeps them as a property until the group's
    // read has used them.
    EXPECT_TRUE(s.property("LinkInfo").isValid());
}

TEST(SelectionJson, ReadWithoutPropertiesLeavesOnlyLinkInfo)
{
    Selection s(QSharedPointer<SelectionGroup>(), 0, 0);
    // Without "Properties" the stored properties end up empty, apart from the link record that the
    // read itself adds.
    s.read(QJsonObject{{"StartTime", 1}, {"EndTime", 2}});
    const QVariantMap props = s.properties();
    EXPECT_EQ(props.keys(), QStringList{"LinkInfo"});
}

TEST(SelectionJson, WriteTurnsCoordsIntoPairsAndAnythingElseIntoAnEmptyArray)
{
    Selection s(QSharedPointer<SelectionGroup>(), 1, 2);
    s.setProperty("Coords", QVariant::fromValue(QList<QPointF>{{1, 2}, {3, 4}}));
    QJsonObject json;
    s.write(json);
    EXPECT_EQ(json["Properties"].toObject()["Coords"].toArray(),
              (QJsonArray{QJsonArray{1, 2}, QJsonArray{3, 4}}));
    EXPECT_EQ(json["StartTime"].toDouble(), 1);
    // A value that is no list of points is written as an empty array, so "Coords" is an array in
    // both cases.
    s.setProperty("Coords", "not points");
    s.write(json);
    EXPECT_EQ(json["Properties"].toObject()["Coords"].toArray(), QJsonArray());
}

TEST_F(SelectionTest, WriteOfALinkedSelection)
{
    auto g = makeGroup();
    auto a = add(g, 3, 4);
    auto b = add(g, 5, 6);
    a->link(b);
    QJsonObject json;
    a->linkedSelection()->write(json);
    // The written interval is 0 to 0 although the components span 3 to 6: a linked selection's
    // times are formed from its links and not stored.
    EXPECT_EQ(json["StartTime"].toDouble(), 0);
    EXPECT_EQ(json["EndTime"].toDouble(), 0);
    const QJsonObject info = json["LinkInfo"].toObject();
    EXPECT_TRUE(info["IsLinked"].toBool());
    EXPECT_EQ(info["LinkedSelection"].toString(), "");
    QStringList links;
    for (const auto& v : info["Links"].toArray())
        links << v.toString();
    // Both lists are sorted, so the test does not depend on the order in which the links are
    // written.
    links.sort();
    QStringList expected{a->property("UUID").toString(), b->property("UUID").toString()};
    expected.sort();
    EXPECT_EQ(links, expected);

    QJsonObject component;
    a->write(component);
    EXPECT_EQ(component["LinkInfo"].toObject()["LinkedSelection"].toString(),
              a->linkedSelection()->property("UUID").toString());
}

TEST_F(SelectionTest, RecordsDoNotKeepEachOtherAlive)
{
    QWeakPointer<SelectionGroup> weakGroup;
    QWeakPointer<Selection> weakLinked, weakA;
    {
        auto g = makeGroup();
        auto a = add(g, 0, 1);
        auto b = add(g, 2, 3);
        a->link(b);
        weakGroup = g;
        weakLinked = a->linkedSelection();
        weakA = a;
        Session().data()->removeSelectionGroup(g);
        // The fixture's list holds the group as well; unless it is cleared, the group would
        // outlive this block and the checks below would fail.
        m_groups.clear();
    }
    // The local pointers are gone by now, so a strong reference from a component to its linked
    // selection and back, or from a selection to its group, would show up here as a leak.
    EXPECT_TRUE(weakGroup.isNull());
    EXPECT_TRUE(weakLinked.isNull());
    EXPECT_TRUE(weakA.isNull());
}
