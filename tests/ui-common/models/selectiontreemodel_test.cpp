/*
 * Checks how the selection tree model presents a session's selection groups, how drops on it
 * change those groups, and how its filter proxy narrows the tree. Each case starts from the same
 * four groups, made in a new session by the fixture, and puts its own model over the session's
 * data manager. Drops are made by calling dropMimeData with hand-built payloads, and the outcome
 * is read from the groups, the undo stack and the newest log entry. The tree follows changes to
 * the groups at a later pass of the event loop, so cases process events before they look for new
 * labels.
 */
#include "modeltesting.h"

#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "models/selectionlistmodel.h"
#include "models/selectiontreemodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "../uitesthelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFont>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>

#include <memory>

namespace {

class SelectionTree : public ::testing::Test
{
public:
    // The session has to be renewed before its data manager is fetched, because a reset deletes
    // the manager of the session before it.
    void SetUp() override
    {
        modeltest::newSession();
        data = Session().data();
        base = data->createSelectionGroup("Base", SelectionGroup::sgBaseline);
        a = data->createSelectionGroup("A", SelectionGroup::sgSample);
        // The name has a bracketed number of its own. Cutting the label "Zr (2) run (1)" at its
        // first bracket would search for a group "Zr" and find none.
        b = data->createSelectionGroup("Zr (2) run", SelectionGroup::sgSample);
        empty = data->createSelectionGroup("Zero", SelectionGroup::sgSample);
        b1 = add(base, 1, 2, "b1");
        s1 = add(a, 10, 20, "s1");
        s2 = add(a, 30, 40, "s2");
        // Left unnamed on purpose: the tree then shows the row number, "0", which the role and
        // proxy cases expect.
        s3 = add(b, 50, 60, "");
        // The undo case reads this property back, to show that a selection returns with its
        // properties and not just its time range.
        s1->setProperty("Spot Height", 20);
        s2->setComment("rim");
        // Work queued by the setup runs here, so a test that later checks for a delayed rebuild
        // sees the effect of its own change.
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // The undo stack is reached through CUI() and outlives the fixture. Emptying it keeps
        // steps on this test's groups from being left over when the next SetUp starts another
        // session.
        CUI().undoStack()->clear();
        ostreltest::processEvents();
    }
    static QSharedPointer<Selection> add(const QSharedPointer<SelectionGroup>& g, double start, double end, const QString& name)
    {
        auto s = QSharedPointer<Selection>::create(g, start, end);
        // Named before it joins the group, so whatever reacts to the addition already finds the
        // name.
        s->setName(name);
        g->addSelection(s);
        return s;
    }
    // Builds one entry of a "Selections" payload: group name, "::", identifier. Several entries
    // are joined with ";". The group name is read at the time of the call, so an entry has to be
    // built while the selection is still in the group meant as its source.
    static QString entry(const QSharedPointer<Selection>& s)
    {
        return s->group()->name() + "::" + s->property("UUID").toString();
    }
    // The custom format carries the kind of payload and the plain text its entries. The caller
    // owns the result and must keep it alive for the whole drop, since dropMimeData takes a bare
    // pointer.
    static std::unique_ptr<QMimeData> payload(const QByteArray& kind, const QString& text)
    {
        auto mime = std::make_unique<QMimeData>();
        mime->setData("application/vnd.text.list", kind);
        mime->setText(text);
        return mime;
    }
    static QModelIndex category(const SelectionTreeModel& m, int row) { return m.index(row, 0); }
    // Finds a group by its full label, count included, so the label to search for changes with the
    // group's content: after one selection leaves, "A (2)" has to be looked up as "A (1)". With no
    // match the index is invalid, which a drop treats as no item at all. After a rebuild, look the
    // node up again instead of keeping an old index.
    static QModelIndex groupNode(const SelectionTreeModel& m, const QString& label)
    {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < m.rowCount(m.index(c, 0)); ++r)
                if (m.index(r, 0, m.index(c, 0)).data().toString() == label) return m.index(r, 0, m.index(c, 0));
        return {};
    }
    static QStringList groupLabels(const SelectionTreeModel& m, int categoryRow)
    {
        QStringList labels;
        for (int r = 0; r < m.rowCount(m.index(categoryRow, 0)); ++r) labels << m.index(r, 0, m.index(categoryRow, 0)).data().toString();
        return labels;
    }
    // Reads the group itself and not the tree, so the result is current without processing events.
    // The order is that of the group, which the undo case relies on.
    static QStringList names(const QSharedPointer<SelectionGroup>& g)
    {
        QStringList list;
        for (const auto& s : g->selections()) list << s->name();
        return list;
    }
    // Gives the newest message, or an empty string for an empty log. It can't show that nothing
    // was logged, as an older message would still be returned; cases that expect silence compare
    // messageCount() instead.
    static QString lastLog()
    {
        const auto entries = OvLog().entries();
        return entries.isEmpty() ? QString() : entries.last()->message();
    }
    // Not owned here: the session deletes it on a reset, so it must not be used after a test calls
    // newSession() again.
    DataManager* data = nullptr;
    QSharedPointer<SelectionGroup> base, a, b, empty;
    QSharedPointer<Selection> b1, s1, s2, s3;
};

TEST_F(SelectionTree, CategoriesGroupsAndSelectionsWithTheirRoles)
{
    SelectionTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    const QStringList categories{"Baselines", "Reference materials", "Unknowns"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(category(model, r).data().toString(), categories.at(r));
        EXPECT_EQ(category(model, r).data(Qt::FontRole).value<QFont>().weight(), 75);
        EXPECT_FALSE(model.parent(category(model, r)).isValid());
        // The mask keeps the two drag and drop flags, so the equality proves both that drops are
        // on and that drags are off, whatever other flags are set.
        EXPECT_EQ(model.flags(category(model, r)) & (Qt::ItemIsDropEnabled | Qt::ItemIsDragEnabled), Qt::ItemIsDropEnabled);
    }
    EXPECT_EQ(groupLabels(model, 0), QStringList{"Base (1)"});
    EXPECT_EQ(groupLabels(model, 1), QStringList{});
    // The groups stand in order of creation: sorted by name, "Zero" would come before "Zr (2)
    // run".
    EXPECT_EQ(groupLabels(model, 2), (QStringList{"A (2)", "Zr (2) run (1)", "Zero (0)"}));
    const QModelIndex aNode = groupNode(model, "A (2)");
    EXPECT_EQ(aNode.data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>(), a);
    EXPECT_EQ(model.parent(aNode), category(model, 2));
    EXPECT_EQ(model.index(1, 0, aNode).data().toString(), "s2");
    EXPECT_EQ(model.selection(model.index(1, 0, aNode)), s2);
    EXPECT_EQ(model.parent(model.index(1, 0, aNode)), aNode);
    // A group node gives a null selection, which tells it apart from the selection nodes below it.
    EXPECT_FALSE(model.selection(aNode));
    EXPECT_EQ(model.index(0, 0, groupNode(model, "Zr (2) run (1)")).data().toString(), "0") << "an unnamed selection shows its row";
    // The space outside the items reports that it takes drops too, although dropMimeData refuses
    // selections there, as RefusedDropsMoveNothing shows.
    EXPECT_EQ(model.flags(QModelIndex()) & (Qt::ItemIsDropEnabled | Qt::ItemIsDragEnabled), Qt::ItemIsDropEnabled);
    EXPECT_EQ(model.flags(model.index(0, 0, aNode)) & (Qt::ItemIsDropEnabled | Qt::ItemIsDragEnabled), Qt::ItemIsDragEnabled);

    // Check states: icons and tool tips; the group shows the worst state.
    EXPECT_FALSE(aNode.data(Qt::DecorationRole).isValid());
    // A status has to show at once, without a pass of the event loop, and without making aNode
    // stale, as the same index is queried again below.
    s1->setErrorStatus(Selection::sesWARNING);
    s1->setErrorMessage("Short selection");
    EXPECT_EQ(model.index(0, 0, aNode).data(Qt::ToolTipRole).toString(), "Short selection");
    EXPECT_FALSE(model.index(0, 0, aNode).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(aNode.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(model.index(1, 0, aNode).data(Qt::ToolTipRole).isValid());

    // Changes of the groups rebuild at the next pass of the event loop.
    add(empty, 70, 80, "z1");
    // Emitted by hand to request the rebuild. The label read straight after must still have the
    // old count, which proves that the rebuild doesn't run inside the signal.
    emit data->selectionGroupsChanged();
    EXPECT_EQ(groupLabels(model, 2).last(), "Zero (0)");
    ostreltest::processEvents();
    EXPECT_EQ(groupLabels(model, 2).last(), "Zero (1)");

    // A session reset deletes the data manager: the categories stay, empty.
    modeltest::newSession();
    // The test makes no event pass of its own after the reset, so the groups have to be gone from
    // the tree without waiting for the usual delayed rebuild.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(model.rowCount(category(model, r)), 0);
}

TEST_F(SelectionTree, TheFirstDraggableNodeDecidesThePayload)
{
    SelectionTreeModel model(data);
    const QModelIndex aNode = groupNode(model, "A (2)");
    const QModelIndex first = model.index(0, 0, aNode);
    const QModelIndex second = model.index(1, 0, aNode);
    struct Case
    {
        const char* what;
        QModelIndexList indexes;
        QString kind;
        QString text;
    };
    // The first index that is a selection or a group sets the kind, and nodes of the other kind
    // are left out: {s1, s2, A} gives the two selection entries, while {A, s1, s2} gives just "A
    // (2)". Groups travel under their label with its count, which the receiving side has to strip.
    // With no such index the kind is "Types" and the text is empty.
    const QList<Case> cases{
        {"two selections then a group", {first, second, aNode}, "Selections", entry(s1) + ";" + entry(s2)},
        {"the group first", {aNode, first, second}, "Groups", "A (2)"},
        {"categories only", {category(model, 0), category(model, 2)}, "Types", ""},
        {"nothing", {}, "Types", ""},
    };
    for (const Case& c : cases) {
        // mimeData() hands ownership to its caller, so the pointer goes straight into a
        // unique_ptr.
        std::unique_ptr<QMimeData> mime(model.mimeData(c.indexes));
        EXPECT_EQ(QString::fromLatin1(mime->data("application/vnd.text.list")), c.kind) << c.what;
        EXPECT_EQ(mime->text(), c.text) << c.what;
    }
    EXPECT_EQ(model.mimeTypes(), QStringList{"application/vnd.text.list"});
}

TEST_F(SelectionTree, SelectionsDroppedOnAGroupMoveAsOneUndoStep)
{
    SelectionTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    const auto zero = groupNode(model, "Zero (0)");
    // Noted before the move, because the restored selection is compared by its values and not by
    // its pointer.
    const double start1 = s1->startTimestamp();
    const double end1 = s1->endTimestamp();
    // The two entries come from different groups, A and "Zr (2) run", and still have to make one
    // undo step.
    auto mime = payload("Selections", entry(s1) + ";" + entry(s3));
    const int steps = CUI().undoStack()->count();
    // Row and column -1 mean a drop on the target item itself and not between its children.
    ASSERT_TRUE(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, zero));
    EXPECT_EQ(CUI().undoStack()->count(), steps + 1);
    EXPECT_EQ(CUI().undoStack()->undoText(), "move selections");
    EXPECT_EQ(lastLog(), "Moved 2 selections");
    EXPECT_EQ(names(empty), (QStringList{"s1", ""}));
    EXPECT_EQ(names(a), QStringList{"s2"});
    EXPECT_TRUE(names(b).isEmpty());
    ostreltest::processEvents();
    EXPECT_EQ(groupLabels(model, 2), (QStringList{"A (1)", "Zr (2) run (0)", "Zero (2)"}));

    CUI().undoStack()->undo();
    ostreltest::processEvents();
    // Undo has to put s1 back at its old place: appending it to the group would give "s2", "s1".
    EXPECT_EQ(names(a), (QStringList{"s1", "s2"}));
    EXPECT_EQ(names(b), QStringList{""});
    EXPECT_TRUE(names(empty).isEmpty());
    const auto back = a->selections().first();
    EXPECT_EQ(back->startTimestamp(), start1);
    EXPECT_EQ(back->endTimestamp(), end1);
    EXPECT_EQ(back->property("Spot Height").toInt(), 20);

    // A drop of a selection list's payload (a selection of its own group on a selection node)
    // moves nothing: an empty step, nothing logged.
    const auto logCount = OvLog().messageCount();
    SelectionListModel list;
    list.setGroup(a);
    std::unique_ptr<QMimeData> fromList(list.mimeData({list.index(0)}));
    auto own = payload("Selections", fromList->text().isEmpty() ? entry(a->selections().first()) : fromList->text());
    // The target is the node of the selection being dragged, so the drop has to resolve to the
    // parent group A, which is also the source. CopyAction makes no copy: A still has two
    // selections afterwards.
    ASSERT_TRUE(model.dropMimeData(own.get(), Qt::CopyAction, -1, -1, model.index(0, 0, groupNode(model, "A (2)"))));
    EXPECT_EQ(OvLog().messageCount(), logCount);
    EXPECT_EQ(names(a), (QStringList{"s1", "s2"}));
    // The list's own payload has an empty kind: nothing changes, accepted.
    EXPECT_TRUE(model.dropMimeData(fromList.get(), Qt::MoveAction, -1, -1, groupNode(model, "Zero (0)")));
    EXPECT_EQ(names(a), (QStringList{"s1", "s2"}));
}

TEST_F(SelectionTree, RefusedDropsMoveNothing)
{
    SelectionTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    auto* hash = data->createSelectionGroup("Zr::a", SelectionGroup::sgSample).data();
    auto colons = data->selectionGroup("Zr::a");
    // The group name contains the entry separator. "Zr::a::" plus the identifier has to be split
    // at the last "::", since a split at the first would look for a group "Zr".
    auto s4 = add(colons, 90, 95, "s4");
    // The new group's rebuild has to happen before the index of "Zero (0)" is taken, or that index
    // could go stale during the cases.
    ostreltest::processEvents();
    Q_UNUSED(hash)
    const QModelIndex zero = groupNode(model, "Zero (0)");
    const int steps = CUI().undoStack()->count();
    struct Case
    {
        const char* what;
        QString text;
        QModelIndex target;
        bool accepted;
        // Part of the message expected last in the log; empty means that the log must not grow.
        QString log;
    };
    const QString good = entry(s1);
    // The case that moves something stands last, because the earlier ones expect nothing to have
    // moved. In "good entry then a bad one" s1 could be moved but has to stay in A, so every entry
    // must be resolved before the first move. Text without a usable entry is accepted and moves
    // nothing, whereas an entry naming an unknown group or identifier refuses the whole drop.
    const QList<Case> cases{
        {"on no item", good, QModelIndex(), false, ""},
        {"on a category", good, category(model, 0), false, "ERROR: There was an issue finding the target group: Baselines."},
        {"unknown source group", "Nope::" + s1->property("UUID").toString(), zero, false,
         "ERROR: There was an issue finding the original selection group: Nope."},
        {"unknown identifier", "A::{00000000-0000-0000-0000-000000000001}", zero, false, "Could not find a selection with UUID"},
        {"good entry then a bad one", good + ";Nope::x", zero, false, "original selection group: Nope."},
        {"no separators", ";;;", zero, true, ""},
        {"empty text", "", zero, true, ""},
        {"10 MB without a separator", QString(10 * 1024 * 1024, QChar('x')), zero, true, ""},
        {"a group name holding ::", entry(s4), zero, true, "Moved 1 selections"},
    };
    for (const Case& c : cases) {
        const auto before = OvLog().messageCount();
        auto mime = payload("Selections", c.text);
        EXPECT_EQ(model.dropMimeData(mime.get(), Qt::MoveAction, -1, -1, c.target), c.accepted) << c.what;
        if (c.log.isEmpty())
            EXPECT_EQ(OvLog().messageCount(), before) << c.what;
        else
            EXPECT_TRUE(lastLog().contains(c.log)) << c.what << ": " << lastLog().toStdString();
        // Checked after each case, so a partial move is reported under the case that caused it.
        EXPECT_EQ(names(a), (QStringList{"s1", "s2"})) << c.what;
    }
    EXPECT_EQ(names(empty), QStringList{"s4"});
    // Only the accepted drops pushed a step (three with nothing to move, one move).
    EXPECT_EQ(CUI().undoStack()->count(), steps + 4);
    EXPECT_FALSE(model.dropMimeData(nullptr, Qt::MoveAction, -1, -1, zero));
}

TEST_F(SelectionTree, GroupsDroppedOnACategoryTakeItsType)
{
    SelectionTreeModel model(data);
    modeltest::CheckedModel checked(&model);
    // Each payload is a temporary that lives until the end of the full expression, hence long
    // enough for the drop it is passed to.
    auto groups = [&](const QString& text) { return payload("Groups", text); };

    // The label's trailing count only is removed: "Zr (2) run (1)" names the group "Zr (2) run".
    ASSERT_TRUE(model.dropMimeData(groups("Zr (2) run (1)").get(), Qt::MoveAction, -1, -1, category(model, 0)));
    EXPECT_EQ(b->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(lastLog(), "Changed type of Zr (2) run to 'Baseline'");
    // Lets the tree rebuild after the change of type, so that the next lookup of "A (2)" finds a
    // current node.
    ostreltest::processEvents();
    // Dropped on a group, the payload takes the type of the category that group stands in: A is
    // under Unknowns, so the type goes back to sample.
    ASSERT_TRUE(model.dropMimeData(groups("Zr (2) run (1)").get(), Qt::MoveAction, -1, -1, groupNode(model, "A (2)")));
    EXPECT_EQ(b->type(), SelectionGroup::sgSample);
    // The log has its own word for the type: sgSample is "Output" here, while the tree lists such
    // groups under "Unknowns".
    EXPECT_EQ(lastLog(), "Changed type of Zr (2) run to 'Output'");

    EXPECT_FALSE(model.dropMimeData(groups("Missing (3)").get(), Qt::MoveAction, -1, -1, category(model, 0)));
    EXPECT_TRUE(lastLog().startsWith("Could not find selection group \"Missing\""));

    // A group named after a reference material: no question, spline type 23.
    const QStringList rms = Session().RMs()->referenceMaterialNames();
    // Two names are needed: the first is taken by an existing group, the second stays free for
    // renaming A.
    ASSERT_GE(rms.size(), 2);
    auto named = data->createSelectionGroup(rms.at(0), SelectionGroup::sgSample);
    ostreltest::processEvents();
    ASSERT_TRUE(model.dropMimeData(groups(rms.at(0) + " (0)").get(), Qt::MoveAction, -1, -1, category(model, 1)));
    EXPECT_EQ(named->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(named->splineType(), Interpolator::Spline_AutoSmooth);

    // Another name asks; cancelling refuses.
    QString title;
    // Registered before the drop, because dropMimeData doesn't return while the dialog is open and
    // nothing after it could answer.
    uitest::onNextModal([&](QWidget* w) {
        title = w->windowTitle();
        if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    });
    EXPECT_FALSE(model.dropMimeData(groups("A (2)").get(), Qt::MoveAction, -1, -1, category(model, 1)));
    EXPECT_EQ(title, "Which Ref Mat is this group?");
    EXPECT_EQ(a->type(), SelectionGroup::sgSample);

    // Choosing the material that already has a group asks to overwrite; Cancel refuses.
    uitest::onNextModal([&](QWidget* w) {
        auto* combo = w->findChild<QComboBox*>();
        combo->setCurrentText(rms.at(0));
        qobject_cast<QDialog*>(w)->accept();
        // The second handler is registered from inside the first. accept() just ends the dialog,
        // and the overwrite question opens after this callback has returned, so it is still in
        // time.
        uitest::onNextModal([](QWidget* box) {
            if (auto* m = qobject_cast<QMessageBox*>(box)) m->button(QMessageBox::Cancel)->click();
        });
    });
    EXPECT_FALSE(model.dropMimeData(groups("A (2)").get(), Qt::MoveAction, -1, -1, category(model, 1)));
    EXPECT_EQ(a->name(), "A");

    // Choosing a free material renames the group and makes it a reference material.
    uitest::onNextModal([&](QWidget* w) {
        w->findChild<QComboBox*>()->setCurrentText(rms.at(1));
        qobject_cast<QDialog*>(w)->accept();
    });
    ASSERT_TRUE(model.dropMimeData(groups("A (2)").get(), Qt::MoveAction, -1, -1, category(model, 1)));
    // The group takes the name of the material, so its label changes as well, and the log message
    // already uses the new name.
    EXPECT_EQ(a->name(), rms.at(1));
    EXPECT_EQ(a->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(lastLog(), "Changed type of " + rms.at(1) + " to 'Reference Material'");
    ostreltest::processEvents();
    // The two are the group created under the first name and the renamed A; "Zr (2) run" went back
    // to the samples earlier.
    EXPECT_EQ(groupLabels(model, 1).size(), 2);
}

TEST_F(SelectionTree, ProxyKeepsMatchesTheirParentsAndProblems)
{
    SelectionTreeModel model(data);
    SelectionTreeProxyModel proxy;
    proxy.setSourceModel(&model);
    modeltest::CheckedModel checked(&proxy);
    // Lists the texts below a proxy index, or the top level by default, so the checks see what a
    // view on the proxy would show.
    auto shown = [&](const QModelIndex& parent = QModelIndex()) {
        QStringList texts;
        for (int r = 0; r < proxy.rowCount(parent); ++r) texts << proxy.index(r, 0, parent).data().toString();
        return texts;
    };
    proxy.setFilterFixedString("Zr");
    EXPECT_EQ(shown(), QStringList{"Unknowns"});
    // With the other categories filtered out, "Unknowns" moves from source row 2 to proxy row 0.
    // Proxy indexes therefore have to be taken after the filter is set.
    const QModelIndex unknowns = proxy.index(0, 0);
    EXPECT_EQ(shown(unknowns), QStringList{"Zr (2) run (1)"});
    EXPECT_EQ(shown(proxy.index(0, 0, unknowns)), QStringList{"0"}) << "a selection of a matching group";

    proxy.setFilterFixedString("s2");
    EXPECT_EQ(shown(proxy.index(0, 0)), QStringList{"A (2)"});
    // s2 matches by its own name while its group doesn't, so A stays as a parent and s1 is hidden.
    // In the "Zr" case above the group matched and brought its selection along.
    EXPECT_EQ(shown(proxy.index(0, 0, proxy.index(0, 0))), QStringList{"s2"});

    // Only problems: with an empty filter the categories and groups stay, selections without one go.
    s3->setErrorStatus(Selection::sesERROR);
    proxy.setFilterFixedString("");
    proxy.setShowErrorsOnly(true);
    EXPECT_EQ(shown().size(), 3);
    const QModelIndex aProxy = proxy.index(0, 0, proxy.index(2, 0));
    EXPECT_EQ(aProxy.data().toString(), "A (2)");
    // Neither s1 nor s2 has a status set, so A remains visible without children.
    EXPECT_EQ(proxy.rowCount(aProxy), 0);
    proxy.setFilterFixedString("Zr");
    // Both conditions hold together here: the selection passes the text filter through its group
    // and the problem filter through its own error status.
    EXPECT_EQ(shown(proxy.index(0, 0, proxy.index(0, 0))), QStringList{"0"});
}

TEST_F(SelectionTree, ScreenshotWithStatusIcons)
{
    s1->setErrorStatus(Selection::sesWARNING);
    s1->setErrorMessage("Short selection");
    s3->setErrorStatus(Selection::sesERROR);
    SelectionTreeModel model(data);
    // Declared after the model, so the view is destroyed first and doesn't outlive the data it
    // shows.
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    view.resize(320, 300);
    view.show();
    // Waits until the window is really on screen before the picture is taken. The picture is saved
    // and compared with nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    uitest::saveScreenshot(&view, "selection_tree_status_icons");
}

} // namespace
