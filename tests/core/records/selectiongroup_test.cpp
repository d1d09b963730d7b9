/*
 * Pins down what a selection group does with its members: default spline types, lookup, ordering,
 * removal, relayed signals, the cached hash and the JSON record. Changes to a selection travel
 * from its own signals through the group to the data manager, and they also make the group's hash
 * stale. Reading a record needs a set order: the group is named, then registered with the data
 * manager, then read, and the read turns the stored UUIDs back into links. Spline defaults live in
 * the application settings, which are shared between tests and therefore cleared after each one.
 */
#include "recordstestutil.h"

#include "log/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <cmath>

class SelectionGroupTest : public GroupFixture
{
protected:
    void TearDown() override
    {
        // Settings outlive a test, so a default set in one would otherwise decide the spline type
        // of groups made in the next. The base teardown has to be called by hand, because this
        // override replaces it.
        QSettings().remove("Splines");
        GroupFixture::TearDown();
    }

    // A group of the same name written, then read back into a fresh group registered under that name,
    // as a session loader does.
    QSharedPointer<SelectionGroup> roundTrip(const QSharedPointer<SelectionGroup>& g)
    {
        QJsonObject json;
        g->write(json);
        // Going through text makes the values suffer what a file does to them; NaN, for example,
        // has no number in JSON.
        const QJsonObject text = QJsonDocument::fromJson(QJsonDocument(json).toJson()).object();
        // The old group has to leave first, since the fresh one is registered under the same name.
        Session().data()->removeSelectionGroup(g);
        auto fresh = QSharedPointer<SelectionGroup>::create(Session().data());
        fresh->setName(g->name());
        Session().data()->addSelectionGroup(fresh);
        m_groups.append(fresh);
        // Last on purpose: the read throws when the group is not registered under its name.
        fresh->read(text);
        return fresh;
    }
};

TEST_F(SelectionGroupTest, DefaultSplineTypesComeFromTheSettings)
{
    EXPECT_EQ(makeGroup(SelectionGroup::sgBaseline)->splineType(), Interpolator::Spline_AutoSmooth);
    EXPECT_EQ(makeGroup(SelectionGroup::sgReferenceMaterial)->splineType(), Interpolator::Spline_AutoSmooth);
    EXPECT_EQ(int(makeGroup(SelectionGroup::sgSample)->splineType()), 0);
    // The setting may be a number or, as below, the name of a spline type.
    QSettings().setValue("Splines/BaselineDefault", 17);
    EXPECT_EQ(makeGroup(SelectionGroup::sgBaseline)->splineType(), Interpolator::Spline_Smooth5);
    QSettings().setValue("Splines/ReferenceMaterialDefault", "Nearest");
    EXPECT_EQ(makeGroup(SelectionGroup::sgReferenceMaterial)->splineType(), Interpolator::Nearest);
    // A text that names no type gives 0, not the AutoSmooth that applies when the setting is
    // absent.
    QSettings().setValue("Splines/BaselineDefault", "nonsense");
    EXPECT_EQ(int(makeGroup(SelectionGroup::sgBaseline)->splineType()), 0);
}

TEST_F(SelectionGroupTest, NamedConstructorSetsInternalStandardProperties)
{
    auto g = makeGroup(SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(g->property("Internal element").toString(), "--");
    EXPECT_EQ(g->property("Internal units").toString(), "--");
    // NaN stands for "no value yet"; it is unequal even to itself, hence isnan instead of a
    // comparison.
    EXPECT_TRUE(std::isnan(g->property("Internal value").toDouble()));
    EXPECT_EQ(g->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(int(SelectionGroup::AllSelectionGroupTypes), 7);
}

TEST_F(SelectionGroupTest, LookupErrors)
{
    auto g = makeGroup();
    add(g, 0, 1);
    // With one member the valid index is 0, so these are its neighbours on both sides.
    for (int index : {-1, 1}) {
        try {
            g->selection(index);
            // Records the failure and goes on, so the second index is tried as well; the FAIL
            // further down leaves the test.
            ADD_FAILURE() << index;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "The specified selection index is out of bounds.");
        }
    }
    const QUuid id("{12345678-1234-1234-1234-123456789abc}");
    try {
        g->selection(id);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "A selection with UUID = {12345678-1234-1234-1234-123456789abc} does not exist.");
    }
}

TEST_F(SelectionGroupTest, SingleAdditionsSortByStartBatchesByEnd)
{
    auto g = makeGroup();
    for (double start : {30.0, 10.0, 20.0})
        add(g, start, start + 1);
    QList<double> starts;
    for (const auto& s : g->selections())
        starts << s->startTimestamp();
    EXPECT_EQ(starts, (QList<double>{10, 20, 30}));

    auto batch = makeGroup();
    // The wide selection starts first but ends last, at 100 against 60. Sorted by start it would
    // come first, sorted by end it comes second, so the narrow one at index 0 tells the two orders
    // apart.
    auto wide = QSharedPointer<Selection>::create(batch, 0, 100);
    auto narrow = QSharedPointer<Selection>::create(batch, 50, 60);
    QSignalSpy spy(batch.data(), &SelectionGroup::changed);
    batch->addSelections({wide, narrow});
    // One signal for the whole batch, not one per selection.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(batch->selection(0), narrow);
    EXPECT_EQ(wide->group(), batch);
}

TEST_F(SelectionGroupTest, RemovalSignalsOnlyWhatWasRemoved)
{
    auto g = makeGroup();
    auto s = add(g, 0, 1);
    // Created with this group as its owner but not added to it: what counts for the removal is the
    // list of members, not the selection's own reference to a group.
    auto stranger = QSharedPointer<Selection>::create(g, 5, 6);
    QSignalSpy spy(g.data(), &SelectionGroup::changed);
    EXPECT_FALSE(g->removeSelection(stranger));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(g->removeSelection(s, true));
    EXPECT_EQ(spy.count(), 0) << "silent";
    EXPECT_EQ(g->count(), 0);

    // A removed selection no longer relays to its group.
    QSignalSpy relay(g.data(), &SelectionGroup::selectionsChanged);
    s->setStartTimestamp(3);
    EXPECT_EQ(relay.count(), 0);
}

// Removing a batch keeps the others in their order, whatever the batch holds: members in any
// order, repeats, selections of no group here, nothing at all.
TEST_F(SelectionGroupTest, BatchRemovalKeepsTheRestInOrder)
{
    struct Case {
        const char* what;
        QList<int> remove; // indexes into the five members; -1 is a selection of no group here
        QList<double> keptStarts;
    };
    const QList<Case> cases = {
        {"nothing", {}, {0, 1, 2, 3, 4}},
        {"one in the middle", {2}, {0, 1, 3, 4}},
        {"first and last, reversed", {4, 0}, {1, 2, 3}},
        {"repeats", {1, 1, 3, 1}, {0, 2, 4}},
        {"strangers only", {-1, -1}, {0, 1, 2, 3, 4}},
        {"strangers among members", {-1, 3, -1}, {0, 1, 2, 4}},
        {"all", {3, 1, 4, 0, 2}, {}},
    };
    // Each case gets a fresh group of five members whose starts equal their indexes, so the starts
    // that remain show directly who was kept.
    for (const Case& c : cases) {
        auto g = makeGroup();
        QList<QSharedPointer<Selection>> members;
        for (double start : {0.0, 1.0, 2.0, 3.0, 4.0})
            members << add(g, start, start + 0.5);
        QList<QSharedPointer<Selection>> batch;
        // Such a stranger names this group as its own but was not added to it.
        for (int i : c.remove)
            batch << (i < 0 ? QSharedPointer<Selection>::create(g, 10, 11) : members.at(i));
        QSignalSpy spy(g.data(), &SelectionGroup::changed);
        g->removeSelections(batch);
        QList<double> starts;
        for (const auto& s : g->selections())
            starts << s->startTimestamp();
        EXPECT_EQ(starts, c.keptStarts) << c.what;
        // A batch removal signals once even when it removed nothing, unlike the removal of a
        // single stranger, which stays quiet.
        EXPECT_EQ(spy.count(), 1) << c.what;
    }
}

TEST_F(SelectionGroupTest, RelaysSelectionSignalsOnce)
{
    auto g = makeGroup();
    auto s = add(g, 0, 1);
    QSignalSpy many(g.data(), &SelectionGroup::selectionsChanged);
    QSignalSpy one(g.data(), &SelectionGroup::selectionChanged);
    QSignalSpy props(g.data(), &SelectionGroup::selectionPropertiesChanged);
    QSignalSpy dmOne(Session().data(), &DataManager::selectionChanged);
    // The new end reaches the group as a change of the selection and the comment as a change of
    // properties, so each spy should count one of the two calls.
    s->setEndTimestamp(2);
    s->setComment("c");
    EXPECT_EQ(many.count(), 1);
    ASSERT_EQ(one.count(), 1);
    // The signal carries the shared pointer itself, so a receiver knows which selection changed.
    EXPECT_EQ(one.at(0).at(0).value<QSharedPointer<Selection>>(), s);
    EXPECT_EQ(props.count(), 1);
    EXPECT_EQ(dmOne.count(), 1) << "the data manager relays the group";
}

TEST_F(SelectionGroupTest, CountWithoutComponents)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1);
    auto b = add(g, 2, 3);
    a->link(b);
    EXPECT_EQ(g->count(), 3);
    EXPECT_EQ(g->countWithoutComponents(), 1);
}

TEST_F(SelectionGroupTest, HashIsCachedAndGoesStaleOnEveryChange)
{
    auto g = makeGroup(SelectionGroup::sgBaseline);
    auto a = add(g, 0, 1);
    const unsigned h0 = g->hash(0);
    // Nothing has changed since the first call, so the cached value is returned and the 5 is not
    // looked at.
    EXPECT_EQ(g->hash(5), h0) << "the seed only counts when the hash is recomputed";

    a->setStartTimestamp(0.5);
    const unsigned h1 = g->hash(0);
    EXPECT_NE(h1, h0);

    // A silent link changes the group's selections without a signal; the hash still follows.
    auto b = add(g, 2, 3);
    // Taken after B has joined, so a difference below can come from the link alone.
    const unsigned h2 = g->hash(0);
    a->link(b, true);
    EXPECT_NE(g->hash(0), h2);

    const unsigned h3 = g->hash(0);
    a->setProperty("Anything", 1);
    EXPECT_EQ(g->hash(0), h3) << "named properties do not count";
    g->setSplineType(Interpolator::Nearest);
    EXPECT_NE(g->hash(0), h3);
}

TEST_F(SelectionGroupTest, HashFollowsTheDocumentedFormula)
{
    auto g = makeGroup(SelectionGroup::sgSample);
    add(g, 1.5, 2.5);
    // Not zero, so that a term which ignores the seed can be told from one that uses it.
    const unsigned seed = 3;
    // With seed 3 the two XOR terms are 3 ^ 1 = 2 and 3 ^ 0 = 3. The start and end of the one
    // selection are hashed with seed 0, not with the group's. The sum is unsigned, so an overflow
    // wraps round and is harmless.
    const unsigned expected = (seed ^ 1u) + qHash(g->name(), seed) + (seed ^ 0u) + qHash(1.5, 0) + qHash(2.5, 0);
    EXPECT_EQ(g->hash(seed), expected);
}

TEST_F(SelectionGroupTest, JsonCarriesTypeAndSplineTexts)
{
    auto g = makeGroup(SelectionGroup::sgReferenceMaterial);
    g->setSplineType(Interpolator::Akima);
    QJsonObject json;
    g->write(json);
    const QJsonObject props = json["Properties"].toObject();
    // The type is written twice, as a readable text and as the name of the enumerator.
    EXPECT_EQ(props["Group Type"].toString(), "Reference Material");
    EXPECT_EQ(props["Type"].toString(), "sgReferenceMaterial");
    EXPECT_EQ(props["Spline Type"].toString(), "Akima");
    // QJsonObject returns its keys sorted, so this comparison does not depend on the order of
    // writing.
    EXPECT_EQ(json.keys(), (QStringList{"Properties", "Selections"}));

    auto back = roundTrip(g);
    EXPECT_EQ(back->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(back->splineType(), Interpolator::Akima);
    EXPECT_TRUE(std::isnan(back->property("Internal value").toDouble())) << "NaN survives as NaN, not 0";
}

TEST_F(SelectionGroupTest, RoundTripRelinksLinkedSelections)
{
    auto g = makeGroup(SelectionGroup::sgSample);
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    add(g, 5, 6, "plain");
    a->link(b);
    auto back = roundTrip(g);
    // A, B, the plain selection and the linked one.
    ASSERT_EQ(back->count(), 4);
    QSharedPointer<Selection> linked, backA;
    for (const auto& s : back->selections()) {
        EXPECT_EQ(s->group(), back);
        // The link record is needed just until the links are restored, then it is removed.
        EXPECT_FALSE(s->property("LinkInfo").isValid());
        if (s->isLinked())
            linked = s;
        if (s->name() == "A")
            backA = s;
    }
    ASSERT_TRUE(linked);
    ASSERT_TRUE(backA);
    EXPECT_EQ(linked->linkedSelections().size(), 2);
    EXPECT_EQ(backA->linkedSelection(), linked);
    EXPECT_EQ(linked->startTimestamp(), 0);
    // The record stores 0 to 0 for a linked selection, so a 3 here proves that the end is formed
    // from the restored component B.
    EXPECT_EQ(linked->endTimestamp(), 3);
    // The linked selection and the plain one; A and B are components.
    EXPECT_EQ(back->countWithoutComponents(), 2);
}

TEST_F(SelectionGroupTest, ReadWarnsAboutAMissingLinkedSelectionAndRestoresTheRest)
{
    auto g = makeGroup(SelectionGroup::sgSample);
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    a->link(b);
    auto orphan = add(g, 7, 8, "orphan");
    QJsonObject json;
    g->write(json);
    // Point the orphan at a linked selection that is not in the file.
    QJsonArray selections = json["Selections"].toArray();
    for (int i = 0; i < selections.size(); ++i) {
        QJsonObject s = selections[i].toObject();
        if (s["Properties"].toObject()["Name"].toString() == "orphan") {
            QJsonObject info = s["LinkInfo"].toObject();
            info["LinkedSelection"] = "{99999999-9999-9999-9999-999999999999}";
            s["LinkInfo"] = info;
            // The JSON accessors return copies, so each changed level has to be put back into the
            // one above it, down to the array below.
            selections[i] = s;
        }
    }
    json["Selections"] = selections;

    auto fresh = QSharedPointer<SelectionGroup>::create(Session().data());
    // The original group is still registered, so the fresh one gets a name of its own, and the
    // record is given that name before it is read.
    fresh->setName("read-" + QUuid::createUuid().toString());
    Session().data()->addSelectionGroup(fresh);
    m_groups.append(fresh);
    const auto before = OvLog().messageCount();
    QJsonObject props = json["Properties"].toObject();
    props["Name"] = fresh->name();
    json["Properties"] = props;
    fresh->read(json);
    // One message for the one bad link; the sound links of A and B must add none.
    EXPECT_EQ(OvLog().messageCount(), before + 1);
    EXPECT_TRUE(OvLog().entryAt(before)->message().startsWith("Could not find linked selection"));
    int linkedCount = 0;
    for (const auto& s : fresh->selections()) {
        if (s->name() == "orphan") {
            EXPECT_TRUE(s->property("LinkInfo").isValid()) << "kept after the warning";
        }
        if (s->isLinked()) {
            ++linkedCount;
            // The bad reference must not cost the good set any of its components.
            EXPECT_EQ(s->linkedSelections().size(), 2);
        }
    }
    EXPECT_EQ(linkedCount, 1);
}

TEST_F(SelectionGroupTest, ReadNeedsTheGroupRegisteredUnderItsName)
{
    // The group knows the data manager but was not added to it. The read throws although there are
    // no selections to restore; a group made without a data manager is not held to this.
    SelectionGroup loose(Session().data());
    loose.setName("not registered " + QUuid::createUuid().toString());
    EXPECT_THROW(loose.read(QJsonObject{{"Selections", QJsonArray{}}}), std::runtime_error);
}

// A group's record holds each selection's own record in the group's order, whatever the group's
// length (long groups make their selections' records on several threads).
TEST_F(SelectionGroupTest, TheRecordKeepsEverySelectionsOwnRecordInOrder)
{
    for (const int count : {1, 127, 128, 300, 1500}) {
        SCOPED_TRACE(count);
        auto g = makeGroup(SelectionGroup::sgSample);
        for (int i = 0; i < count; ++i) {
            // The starts rise with i, so sorting by start keeps the order of adding, and the
            // selection at index i is the one named "Si".
            auto s = add(g, 2.0 * i, 2.0 * i + 1, QStringLiteral("S%1").arg(i));
            // Every third record gets an extra property with its own value, so the records differ
            // in shape as well as in their numbers.
            if (i % 3 == 0) s->setProperty(QStringLiteral("Depth"), i * 0.5);
        }
        QJsonObject json;
        g->write(json);
        const QJsonArray written = json["Selections"].toArray();
        ASSERT_EQ(written.size(), count);
        const QList<QSharedPointer<Selection>> selections = g->selections();
        for (int i = 0; i < count; ++i) {
            QJsonObject own;
            selections.at(i)->write(own);
            // Asserting stops at the first mismatch instead of reporting up to 1500 of them.
            ASSERT_EQ(written.at(i).toObject(), own) << i;
            ASSERT_EQ(own["Properties"].toObject()["Name"].toString(), QStringLiteral("S%1").arg(i));
        }
    }
}
