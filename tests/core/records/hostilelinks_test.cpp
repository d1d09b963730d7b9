// Links that a script or a damaged session file can make and that once hung or crashed the records:
// a one-sided back-reference, a selection linked to itself or in a circle, a group without a data
// manager. Each former hang runs under a guard that fails the test itself.

#include "recordstestutil.h"

#include "hangguard.h"
#include "log/log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr int kGuardMs = 5000;

QStringList errorsSince(size_t first)
{
    QStringList list;
    for (size_t i = first; i < OvLog().messageCount(); ++i)
        if (OvLog().entryAt(i)->type() == LogEntry::Error)
            list.append(OvLog().entryAt(i)->message());
    return list;
}

} // namespace

class HostileLinks : public GroupFixture
{
protected:
    // The group written to JSON with selection `who`'s "LinkInfo" replaced, read back into a fresh
    // group registered under the name the JSON carries.
    QSharedPointer<SelectionGroup> readWithLinkInfo(const QSharedPointer<SelectionGroup>& g,
                                                    const std::function<QJsonObject(const QJsonObject& selection,
                                                                                    const QStringList& uuids)>& info)
    {
        QJsonObject json;
        g->write(json);
        QJsonArray selections = json["Selections"].toArray();
        QStringList uuids;
        for (const QJsonValue& v : selections)
            uuids << v.toObject()["Properties"].toObject()["UUID"].toString();
        for (int i = 0; i < selections.size(); ++i) {
            QJsonObject s = selections[i].toObject();
            const QJsonObject replaced = info(s, uuids);
            if (!replaced.isEmpty())
                s["LinkInfo"] = replaced;
            selections[i] = s;
        }
        json["Selections"] = selections;
        auto fresh = QSharedPointer<SelectionGroup>::create(Session().data());
        fresh->setName("read-" + QUuid::createUuid().toString());
        Session().data()->addSelectionGroup(fresh);
        m_groups.append(fresh);
        QJsonObject props = json["Properties"].toObject();
        props["Name"] = fresh->name();
        json["Properties"] = props;
        fresh->read(QJsonDocument::fromJson(QJsonDocument(json).toJson()).object());
        return fresh;
    }
};

// A back-reference without the link the other way (a script's setLinkedSelection): the group's
// removals destroyed the component under the group's lock, and its destructor looked the group up.
TEST_F(HostileLinks, AOneSidedLinkDoesNotHangTheRemovals)
{
    using Held = QList<QSharedPointer<Selection>>;
    // Each removal is the last holder of the selections, except removeSelections, whose list holds
    // them until it is let go.
    const std::pair<const char*, std::function<void(SelectionGroup&, Held&)>> removals[] = {
        {"clearSelections", [](SelectionGroup& g, Held& held) { held.clear(); g.clearSelections(); }},
        {"removeSelections", [](SelectionGroup& g, Held& held) { g.removeSelections(held); held.clear(); }},
        {"read", [](SelectionGroup& g, Held& held) {
             held.clear();
             g.read(QJsonObject{{"Selections", QJsonArray{}}});
         }},
    };
    for (const auto& [what, remove] : removals) {
        SCOPED_TRACE(what);
        auto g = makeGroup();
        QWeakPointer<Selection> weakA, weakC;
        Held held;
        {
            auto c = QSharedPointer<Selection>::create(g, 0, 1);
            auto a = QSharedPointer<Selection>::create(g, 10, 11);
            a->setLinkedSelection(c); // c does not list a
            g->addSelection(c);
            g->addSelection(a);
            weakA = a;
            weakC = c;
            held = {a, c};
        }
        {
            ostreltest::HangGuard guard(kGuardMs, what);
            remove(*g, held);
        }
        EXPECT_EQ(g->count(), 0);
        EXPECT_TRUE(weakA.isNull());
        EXPECT_TRUE(weakC.isNull());
    }
    // The one-sided link to a plain selection is no linked set: the plain selection stays in its group
    // when the component goes.
    auto g = makeGroup();
    auto c = add(g, 0, 1, "C");
    {
        auto a = QSharedPointer<Selection>::create(g, 10, 11);
        a->setLinkedSelection(c);
        g->addSelection(a);
        ostreltest::HangGuard guard(kGuardMs, "removeSelection");
        g->removeSelection(a);
    }
    EXPECT_EQ(g->selections(), QList<QSharedPointer<Selection>>{c});
}

// A linked selection that is left with one component when another component is destroyed leaves the
// group, as before, now without any lookup in the group.
TEST_F(HostileLinks, AComponentThatGoesStillDissolvesAPairOfLinks)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1, "A");
    QSharedPointer<Selection> linked;
    {
        auto b = add(g, 2, 3, "B");
        a->link(b);
        linked = a->linkedSelection();
        ASSERT_TRUE(linked);
        linked->removeLinkedSelection(b);
        g->removeSelection(b);
    }
    EXPECT_FALSE(g->selections().contains(linked));
    EXPECT_TRUE(g->selections().contains(a));
}

TEST_F(HostileLinks, SelfLinksAndCyclesAreRefusedWithAClearError)
{
    auto g = makeGroup();
    auto x = add(g, 0, 1, "X");
    auto y = add(g, 2, 3, "Y");
    auto linked = QSharedPointer<Selection>::create(g, true);
    linked->setLinkedSelections({x, y});
    g->addSelection(linked);
    auto outer = QSharedPointer<Selection>::create(g, true);
    outer->setLinkedSelections({linked});
    g->addSelection(outer);

    const std::pair<const char*, std::function<void()>> refused[] = {
        {"addLinkedSelection of itself", [&] { linked->addLinkedSelection(linked); }},
        {"addLinkedSelections with itself", [&] { linked->addLinkedSelections({x, linked}); }},
        {"setLinkedSelections with itself", [&] { linked->setLinkedSelections({x, linked}); }},
        {"a cycle through another linked selection", [&] { linked->addLinkedSelection(outer); }},
        {"a cycle set at once", [&] { linked->setLinkedSelections({outer, y}); }},
        {"a plain selection naming itself", [&] { x->setLinkedSelection(x); }},
    };
    for (const auto& [what, call] : refused) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).startsWith("[Selection::")) << e.what();
        }
    }
    // Nothing changed, and the intervals can still be formed.
    ostreltest::HangGuard guard(kGuardMs, "linked intervals");
    EXPECT_EQ(linked->linkedSelections(), (QList<QSharedPointer<Selection>>{x, y}));
    EXPECT_EQ(linked->startTimestamp(), 0);
    EXPECT_EQ(outer->endTimestamp(), 3);
    EXPECT_EQ(x->linkedSelections(), QList<QSharedPointer<Selection>>());
}

// A back-reference chain that comes back on itself (a script's doing) ends instead of recursing.
TEST_F(HostileLinks, ACircleOfBackReferencesHasNoLinks)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    a->setLinkedSelection(b);
    b->setLinkedSelection(a);
    ostreltest::HangGuard guard(kGuardMs, "linkedSelections");
    EXPECT_TRUE(a->linkedSelections().isEmpty());
    a->setLinkedSelection({});
    b->setLinkedSelection({});
}

// A session file whose linked selection names itself, or two that name each other: the read ends,
// the bad link is dropped with an error, and the intervals can be formed.
TEST_F(HostileLinks, ADamagedFileNeverHangsTheNextIntervalLookup)
{
    auto g = makeGroup();
    auto a = add(g, 0, 1, "A");
    auto b = add(g, 2, 3, "B");
    a->link(b);
    auto plain = add(g, 5, 6, "plain");
    auto other = add(g, 7, 8, "other");

    struct Case
    {
        const char* what;
        std::function<QJsonObject(const QJsonObject&, const QStringList&)> info;
        int errors;
    };
    const auto uuidOf = [](const QJsonObject& s) { return s["Properties"].toObject()["UUID"].toString(); };
    const auto nameOf = [](const QJsonObject& s) { return s["Properties"].toObject()["Name"].toString(); };
    const Case cases[] = {
        {"a linked selection among its own links",
         [&](const QJsonObject& s, const QStringList&) {
             QJsonObject info = s["LinkInfo"].toObject();
             if (!info["IsLinked"].toBool()) return QJsonObject();
             QJsonArray links = info["Links"].toArray();
             links.append(uuidOf(s));
             info["Links"] = links;
             return info;
         },
         1},
        {"two linked selections naming each other",
         [&](const QJsonObject& s, const QStringList&) {
             const QString n = nameOf(s);
             if (n != "plain" && n != "other") return QJsonObject();
             const QString partner = (n == "plain" ? other : plain)->uuid().toString();
             return QJsonObject{{"IsLinked", true}, {"LinkedSelection", ""}, {"Links", QJsonArray{partner}}};
         },
         1},
        {"a component belonging to itself",
         [&](const QJsonObject& s, const QStringList&) {
             if (nameOf(s) != "plain") return QJsonObject();
             return QJsonObject{{"IsLinked", false}, {"LinkedSelection", uuidOf(s)}, {"Links", QJsonArray{}}};
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = OvLog().messageCount();
        QSharedPointer<SelectionGroup> back;
        {
            ostreltest::HangGuard guard(kGuardMs, c.what);
            back = readWithLinkInfo(g, c.info);
            for (const auto& s : back->selections()) {
                // A linked selection left without links cannot give an interval; it says so.
                try {
                    s->startTimestamp();
                    s->endTimestamp();
                } catch (const std::runtime_error&) {
                }
                s->linkedSelections();
            }
        }
        const QStringList errors = errorsSince(before);
        ASSERT_EQ(errors.size(), c.errors) << errors.join("\n").toStdString();
        EXPECT_TRUE(errors.first().contains("cannot be linked to itself or to a selection that links back to it"));
        for (const auto& s : back->selections())
            EXPECT_FALSE(s->property("LinkInfo").isValid());
    }
}

// A group made without a data manager (filters and scripts make them) takes selections and reads
// JSON; its selections then belong to it when a shared pointer holds it.
TEST(LooseSelectionGroup, WorksWithoutADataManager)
{
    SelectionGroup onStack(nullptr, "loose", SelectionGroup::sgSample);
    auto s = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 0, 1);
    onStack.addSelections({s});
    EXPECT_EQ(onStack.count(), 1);
    EXPECT_FALSE(s->group());

    auto shared = QSharedPointer<SelectionGroup>::create(nullptr, "loose", SelectionGroup::sgSample);
    auto t = QSharedPointer<Selection>::create(QSharedPointer<SelectionGroup>(), 2, 3);
    shared->addSelections({t});
    EXPECT_EQ(t->group(), shared);

    QJsonObject json;
    shared->write(json);
    auto read = QSharedPointer<SelectionGroup>::create(nullptr);
    read->read(json);
    ASSERT_EQ(read->count(), 1);
    EXPECT_EQ(read->selection(0)->group(), read);
    EXPECT_EQ(read->selection(0)->startTimestamp(), 2);
    EXPECT_EQ(read->name(), "loose");
}
