/*
 * Runs the undo commands through the shared stack of CUI() and compares the session's data before
 * and after each step. Pushing a command runs its first redo and hands its ownership to the stack,
 * so later steps reach it through undo() and redo(). The fixture supplies the data manager, the
 * groups g and t, the selections one and two in g, and a channel. Tests that loop over cases
 * needing untouched data call TearDown() and SetUp() themselves for each case. Effects that
 * outlast a command are checked as well: queued notices, the list of deleted selections and the
 * export favourites in the settings.
 */
#include "undofixture.h"

#include "exporter/exportconfig.h"
#include "undo/addselectioncommand.h"
#include "undo/addselectiongroupcommand.h"
#include "undo/addselectionpropertycommand.h"
#include "undo/changepropertycommand.h"
#include "undo/changepropertynamecommand.h"
#include "undo/changeselectiontimecommand.h"
#include "undo/copymultipleselectionscommand.h"
#include "undo/copyselectioncommand.h"
#include "undo/deletechannelcommand.h"
#include "undo/deleteselectioncommand.h"
#include "undo/deleteselectiongroupcommand.h"
#include "undo/moveselectioncommand.h"
#include "undo/removeexportconfigcommand.h"
#include "undo/removepropertycommand.h"
#include "undo/renameselectiongroupcommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>

#include <functional>

// An object whose class declares propertyChanged(), like the records the property tables edit.
class NotifyingObject : public QObject
{
    Q_OBJECT
signals:
    // The class never emits this itself. The property commands send it, and the tests count how
    // often it arrives.
    void propertyChanged();
};

namespace {

QString propertyText(const QObject* object, const char* name)
{
    const QVariant v = object->property(name);
    // A property that is not set reads as "(none)", so it cannot be mistaken for one holding an
    // empty text.
    return v.isValid() ? v.toString() : QStringLiteral("(none)");
}

// Reads the favourites back from the settings in stored order, so a change of order shows in the
// result.
QString favoriteNames()
{
    QStringList names;
    for (const QJsonValue& v : RemoveExportConfigCommand::readFavorites())
        names << v.toObject().value(QStringLiteral("name")).toString();
    return names.join(QLatin1Char(','));
}

// The dates are fixed, so two calls with the same name and type give equal configurations. That
// matters because the remove command finds its favourite by comparing all the fields.
ExportConfig favorite(const QString& name, int type)
{
    ExportConfig c;
    c.name = name;
    c.type = type;
    c.created = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    c.lastUsed = QDateTime(QDate(2022, 8, 9), QTime(10, 11, 12));
    c.config = {{QStringLiteral("channels"), QStringLiteral("All")}, {QStringLiteral("precision"), 4}};
    return c;
}

// Replaces the whole stored list, using the command's own conversion and writer so that it can
// read the entries back.
void storeFavorites(const QList<ExportConfig>& favorites)
{
    QJsonArray array;
    for (const ExportConfig& c : favorites)
        array.append(RemoveExportConfigCommand::favoriteToJson(c));
    RemoveExportConfigCommand::writeFavorites(array);
}

} // namespace

class UndoCommandsTest : public UndoFixture
{
};

// Each command pushed (its first redo), undone and redone: the observed state after each step.
TEST_F(UndoCommandsTest, EachCommandRedoesUndoesAndRedoesAgain)
{
    // One row of the table. make builds the command without pushing it, and observe turns the
    // affected state into text. Both get the fixture as an argument because the lambdas in the
    // rows capture nothing.
    struct Case {
        const char* command;
        std::function<QUndoCommand*(UndoCommandsTest&)> make;
        std::function<QString(UndoCommandsTest&)> observe;
        QString before;
        QString afterRedo;
        // When undo does not restore the state before (null: it does).
        QString afterUndo = QString();
    };
    const auto groupG = [](UndoCommandsTest& f) { return contents(f.g); };
    const auto groupT = [](UndoCommandsTest& f) { return contents(f.t); };
    const auto both = [](UndoCommandsTest& f) { return contents(f.g) + QStringLiteral(" | ") + contents(f.t); };
    const auto comment = [](UndoCommandsTest& f) { return propertyText(f.one.data(), "Comment"); };
    // Shared by make and observe of a row. Being static, it can be used in lambdas without a
    // capture; each row that needs it puts a new object in.
    static QSharedPointer<NotifyingObject> object;

    const Case cases[] = {
        {"AddSelectionCommand",
         [](UndoCommandsTest& f) {
             // The selection is built for the group but not added to it, so the group still lists
             // two selections until the push.
             auto s = QSharedPointer<Selection>::create(f.g, 300, 310);
             s->setName(QStringLiteral("three"));
             return new AddSelectionCommand(f.g, s);
         },
         groupG, "one[100,110] two[200,230]", "one[100,110] two[200,230] three[300,310]"},
        {"AddSelectionGroupCommand",
         [](UndoCommandsTest& f) { return new AddSelectionGroupCommand(QStringLiteral("New"), f.data); },
         [](UndoCommandsTest& f) { return f.groupNames(); }, "G,T", "G,T,New"},
        {"AddSelectionPropertyCommand over an existing property",
         [](UndoCommandsTest& f) {
             // The property already holds "first", so undo has to bring that value back. In the
             // next row the property does not exist beforehand, and undo has to remove it again.
             return new AddSelectionPropertyCommand(f.one, QStringLiteral("Comment"), QStringLiteral("changed"));
         },
         comment, "first", "changed"},
        {"AddSelectionPropertyCommand of a new property",
         [](UndoCommandsTest& f) { return new AddSelectionPropertyCommand(f.one, QStringLiteral("Spot"), 50); },
         [](UndoCommandsTest& f) { return propertyText(f.one.data(), "Spot"); }, "(none)", "50"},
        {"ChangePropertyCommand",
         [](UndoCommandsTest&) {
             object.reset(new NotifyingObject);
             object->setProperty("colour", QStringLiteral("blue"));
             return new ChangePropertyCommand(object, QStringLiteral("colour"), QStringLiteral("red"));
         },
         [](UndoCommandsTest&) { return propertyText(object.data(), "colour"); }, "blue", "red"},
        {"ChangePropertyCommand of a new property",
         [](UndoCommandsTest&) {
             // No colour is set here, unlike in the row before, so undo has to leave the object
             // without the property rather than with an empty one.
             object.reset(new NotifyingObject);
             return new ChangePropertyCommand(object, QStringLiteral("colour"), QStringLiteral("red"));
         },
         [](UndoCommandsTest&) { return propertyText(object.data(), "colour"); }, "(none)", "red"},
        {"ChangePropertyNameCommand",
         [](UndoCommandsTest&) {
             object.reset(new NotifyingObject);
             object->setProperty("old", 7);
             // The new name comes before the old one in the arguments. The push moves the 7 from
             // "old" to "new", and undo moves it back.
             return new ChangePropertyNameCommand(object, QStringLiteral("new"), QStringLiteral("old"), 7);
         },
         [](UndoCommandsTest&) {
             return propertyText(object.data(), "old") + QLatin1Char('/') + propertyText(object.data(), "new");
         },
         "7/(none)", "(none)/7"},
        {"ChangeSelectionTimeCommand",
         [](UndoCommandsTest& f) { return new ChangeSelectionTimeCommand(f.one, 150, 160); }, groupG,
         "one[100,110] two[200,230]", "one[150,160] two[200,230]"},
        {"CopySelectionCommand",
         [](UndoCommandsTest& f) { return new CopySelectionCommand(f.one, f.t, 1, 2); }, both,
         "one[100,110] two[200,230] | ", "one[100,110] two[200,230] | one[101,108]"},
        {"CopyMultipleSelectionsCommand",
         [](UndoCommandsTest& f) {
             // The two numbers are cut from the start and the end: [100,110] becomes [101,108] and
             // [200,230] becomes [201,228]. The move further down cuts 0 and 5, which turns
             // [100,110] into [100,105].
             return new CopyMultipleSelectionsCommand({f.one, f.two}, f.t, 1, 2);
         },
         groupT, "", "one[101,108] two[201,228]"},
        {"DeleteChannelCommand", [](UndoCommandsTest& f) { return new DeleteChannelCommand(f.channel); },
         [](UndoCommandsTest& f) { return f.channelNames(); }, "Cu63", ""},
        {"DeleteSelectionCommand", [](UndoCommandsTest& f) { return new DeleteSelectionCommand(f.g, f.one); },
         groupG, "one[100,110] two[200,230]", "two[200,230]"},
        {"DeleteSelectionGroupCommand", [](UndoCommandsTest& f) { return new DeleteSelectionGroupCommand(f.t); },
         [](UndoCommandsTest& f) { return f.groupNames(); }, "G,T", "G"},
        {"MoveSelectionCommand", [](UndoCommandsTest& f) { return new MoveSelectionCommand(f.one, f.t, 0, 5); },
         both, "one[100,110] two[200,230] | ", "two[200,230] | one[100,105]"},
        {"RemoveExportConfigCommand",
         [](UndoCommandsTest&) {
             // The list is stored before the command is made, so the first observation already
             // sees both entries. The command gets a separate but equal configuration, not the
             // stored one.
             storeFavorites({favorite(QStringLiteral("a"), 1), favorite(QStringLiteral("b"), 1)});
             return new RemoveExportConfigCommand(favorite(QStringLiteral("a"), 1));
         },
         // Undo appends: after one cycle the restored favourite is last.
         [](UndoCommandsTest&) { return favoriteNames(); }, "a,b", "b", "b,a"},
        {"RemovePropertyCommand",
         [](UndoCommandsTest&) {
             object.reset(new NotifyingObject);
             object->setProperty("gone", 3.5);
             return new RemovePropertyCommand(object, QStringLiteral("gone"));
         },
         [](UndoCommandsTest&) { return propertyText(object.data(), "gone"); }, "3.5", "(none)"},
        {"RenameSelectionGroupCommand",
         [](UndoCommandsTest& f) { return new RenameSelectionGroupCommand(QStringLiteral("H"), f.g); },
         [](UndoCommandsTest& f) { return f.groupNames(); }, "G,T", "H,T"},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each row starts from fresh data. The calls stay paired, because the framework's own
        // SetUp() ran before the loop and its TearDown() follows after it.
        TearDown();
        SetUp();
        QUndoStack* stack = CUI().undoStack();
        QUndoCommand* command = c.make(*this);
        // Taken between making and pushing, this shows that building a command does not yet change
        // the observed state.
        EXPECT_EQ(c.observe(*this), c.before);
        // From here the stack owns the command. The plain pointer stays usable below because
        // nothing else is pushed after the undo, which would delete the undone command.
        stack->push(command);
        EXPECT_EQ(c.observe(*this), c.afterRedo);
        stack->undo();
        // Tests for null, not for empty: a row that expects an empty text after undo can give "",
        // which is not null.
        EXPECT_EQ(c.observe(*this), c.afterUndo.isNull() ? c.before : c.afterUndo);
        stack->redo();
        EXPECT_EQ(c.observe(*this), c.afterRedo);
        // With the id -1 the stack never tries to merge two commands, so each push stays a step of
        // its own.
        EXPECT_EQ(command->id(), -1);
    }
    // The static pointer would otherwise keep the last object alive beyond this test.
    object.reset();
}

TEST_F(UndoCommandsTest, FourCommandsNameThemselves)
{
    // These commands are temporaries and never pushed, so the texts must be complete after
    // construction, with the group names as they are at that moment.
    EXPECT_EQ(AddSelectionCommand(g, one).text(), QStringLiteral("Add selection one to group G"));
    EXPECT_EQ(AddSelectionGroupCommand(QStringLiteral("New"), data).text(), QStringLiteral("Create group New"));
    EXPECT_EQ(RemoveExportConfigCommand(favorite(QStringLiteral("fav"), 1)).text(),
              QStringLiteral("remove export configuration fav"));
    EXPECT_EQ(RenameSelectionGroupCommand(QStringLiteral("H"), g).text(), QStringLiteral("Rename G to H"));
    EXPECT_TRUE(DeleteSelectionCommand(g, one).text().isEmpty());
}

TEST_F(UndoCommandsTest, AGroupMadeByTheFirstRedoIsTheOneLaterRedosRegister)
{
    auto* command = new AddSelectionGroupCommand(QStringLiteral("New"), data);
    CUI().undoStack()->push(command);
    // Taken after the first redo, which creates the group. Comparing shared pointers below checks
    // for the same object, not just the same name: commands later on the stack may hold this group
    // and would otherwise act on one that is no longer registered.
    const QSharedPointer<SelectionGroup> made = data->selectionGroup(QStringLiteral("New"));
    CUI().undoStack()->undo();
    CUI().undoStack()->redo();
    EXPECT_EQ(data->selectionGroup(QStringLiteral("New")), made);
    EXPECT_EQ(command->group(), made);
}

TEST_F(UndoCommandsTest, CreatingAGroupOfATakenNameThrowsFromThePush)
{
    // The push runs redo() before it returns, so an exception from it reaches the caller directly.
    // The fixture already has a group G.
    EXPECT_THROW(CUI().undoStack()->push(new AddSelectionGroupCommand(QStringLiteral("G"), data)), std::runtime_error);
}

TEST_F(UndoCommandsTest, CopiesCarryTheSourceIdentityExceptInTheSourceGroup)
{
    struct Case {
        const char* what;
        // Pushes its command and returns the resulting copy, so that single copies, multiple
        // copies and moves share the checks in the loop.
        std::function<QSharedPointer<Selection>(UndoCommandsTest&, QSharedPointer<SelectionGroup>)> copy;
        // Selects g or t as the target and with it the expected identity: a copy within g needs a
        // new identifier, elsewhere it keeps the source's.
        bool intoSourceGroup;
        // False only for the move, after which g no longer finds the source.
        bool sourceStays;
    };
    const Case cases[] = {
        {"single copy to another group",
         [](UndoCommandsTest& f, QSharedPointer<SelectionGroup> target) {
             auto* c = new CopySelectionCommand(f.one, target, 0, 0);
             CUI().undoStack()->push(c);
             return c->copy();
         },
         false, true},
        {"single copy into the same group",
         [](UndoCommandsTest& f, QSharedPointer<SelectionGroup> target) {
             auto* c = new CopySelectionCommand(f.one, target, 0, 0);
             CUI().undoStack()->push(c);
             return c->copy();
         },
         true, true},
        {"multiple copy to another group",
         [](UndoCommandsTest& f, QSharedPointer<SelectionGroup> target) {
             auto* c = new CopyMultipleSelectionsCommand({f.one}, target, 0, 0);
             CUI().undoStack()->push(c);
             // If no copy was made, value(0) returns a null pointer, which the assertion in the
             // loop reports instead of reading past the end of the list.
             return c->copies().value(0);
         },
         false, true},
        {"multiple copy into the same group",
         [](UndoCommandsTest& f, QSharedPointer<SelectionGroup> target) {
             auto* c = new CopyMultipleSelectionsCommand({f.one}, target, 0, 0);
             CUI().undoStack()->push(c);
             return c->copies().value(0);
         },
         true, true},
        {"move to another group",
         [](UndoCommandsTest& f, QSharedPointer<SelectionGroup> target) {
             auto* c = new MoveSelectionCommand(f.one, target, 0, 0);
             CUI().undoStack()->push(c);
             return c->copy();
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // A property beyond name and comment, set before the copy is made, shows that such
        // additions are carried over too.
        one->setProperty(QStringLiteral("Spot Width"), 35);
        const QUuid source = one->uuid();
        const QSharedPointer<SelectionGroup> target = c.intoSourceGroup ? g : t;
        const QSharedPointer<Selection> copy = c.copy(*this, target);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->name(), QStringLiteral("one"));
        EXPECT_EQ(copy->comment(), QStringLiteral("first"));
        EXPECT_EQ(copy->property(QStringLiteral("Spot Width")).toInt(), 35);
        EXPECT_FALSE(copy->uuid().isNull());
        // The identifiers must be equal exactly when the target is another group. For a copy into
        // t both sides are true; for one into g both are false.
        EXPECT_EQ(copy->uuid() == source, !c.intoSourceGroup);
        // A lookup by identifier in the source's group finds the source itself, never the copy.
        EXPECT_EQ(g->findSelection(source), c.sourceStays ? one : QSharedPointer<Selection>());
        if (!c.intoSourceGroup) {
            EXPECT_EQ(t->findSelection(source), copy);
        }
    }
}

TEST_F(UndoCommandsTest, ASingleCopyLongerCroppedThanItsLengthIsStillAdded)
{
    auto* command = new CopySelectionCommand(one, t, 8, 8); // 10 s long, 16 s cropped
    CUI().undoStack()->push(command);
    ASSERT_EQ(t->selections().size(), 1);
    // The start moves to 100 + 8 = 108 and the end to 110 - 8 = 102, so the duration is -6. The
    // multiple copy leaves such results out; the single copy keeps them.
    EXPECT_DOUBLE_EQ(t->selections().first()->duration(), -6.0);
}

TEST_F(UndoCommandsTest, CopiesWithoutLengthAreDroppedButEveryStepAnnouncesTheTarget)
{
    QSignalSpy changed(data, &DataManager::selectionGroupChanged);
    // For one this leaves 10 - 30 = -20 s and for two 30 - 30 = 0 s, so both a negative and an
    // exactly zero length are covered.
    auto* command = new CopyMultipleSelectionsCommand({one, two}, t, 10, 20); // both crops eat 30 s
    // Checked before the push: the copies are already left out when the command is made.
    EXPECT_TRUE(command->copies().isEmpty());
    const std::function<void()> steps[] = {[command] { CUI().undoStack()->push(command); },
                                           [] { CUI().undoStack()->undo(); }, [] { CUI().undoStack()->redo(); }};
    for (const auto& step : steps) {
        // Emptied before each step, so a notice from the push cannot stand in for one missing from
        // undo or redo.
        changed.clear();
        step();
        // Without this the loop below would pass with no notice at all.
        ASSERT_GE(changed.count(), 1);
        for (const QList<QVariant>& args : changed)
            EXPECT_EQ(args.at(0).value<QSharedPointer<SelectionGroup>>(), t);
    }
    EXPECT_TRUE(t->selections().isEmpty());
}

TEST_F(UndoCommandsTest, DeletingASelectionNoLongerInItsGroupOnlyRegistersTheGroupAgain)
{
    // Both are taken out behind the command's back: the selection from its group, then the group
    // from the data manager.
    g->removeSelection(one);
    data->removeSelectionGroup(g);
    // The list is static and shared by all delete commands, so the test compares it with its
    // earlier size instead of assuming it is empty.
    const int deletedBefore = DeleteSelectionCommand::deletedSelections().size();
    auto* command = new DeleteSelectionCommand(g, one);
    CUI().undoStack()->push(command);
    // The redo brings the group back but has no selection to remove, so the list of deleted
    // selections does not grow.
    EXPECT_TRUE(data->selectionGroups().contains(g));
    EXPECT_EQ(contents(g), QStringLiteral("two[200,230]"));
    EXPECT_EQ(DeleteSelectionCommand::deletedSelections().size(), deletedBefore);
}

TEST_F(UndoCommandsTest, UndoingADeleteOfASelectionStillInItsGroupDoesNothing)
{
    auto* command = new DeleteSelectionCommand(g, one);
    CUI().undoStack()->push(command);
    g->addSelection(one); // put back by someone else meanwhile
    // Counted after the push, so the number already includes the selection just deleted.
    const int listed = DeleteSelectionCommand::deletedSelections().size();
    CUI().undoStack()->undo();
    // A second entry for one would show here if undo added it without looking.
    EXPECT_EQ(contents(g), QStringLiteral("one[100,110] two[200,230]"));
    // The list still holds it: only an undo that restores the selection takes it out.
    EXPECT_EQ(DeleteSelectionCommand::deletedSelections().size(), listed);
}

TEST_F(UndoCommandsTest, DeletedSelectionsOutliveTheirCommandsUntilTheListIsEmptied)
{
    // A weak reference does not keep the selection alive, so it shows when the last owner lets go.
    QWeakPointer<Selection> watch = one.toWeakRef();
    CUI().undoStack()->push(new DeleteSelectionCommand(g, one));
    // The fixture's own reference has to go first, otherwise it would keep the selection alive and
    // the checks below would say nothing about the list.
    one.reset();
    CUI().undoStack()->clear(); // the command is gone
    EXPECT_FALSE(watch.isNull());
    DeleteSelectionCommand::deleteDeletedSelections();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(DeleteSelectionCommand::deletedSelections().isEmpty());
}

TEST_F(UndoCommandsTest, DeletingOneOfThreeLinkedSelectionsDetachesItAndUndoLinksItAgain)
{
    const auto three = add(g, 300, 310, QStringLiteral("three"));
    one->link(two);
    one->link(three);
    // Linking creates a compound selection that lists its members. Both links are made from one,
    // and the assertion below confirms that they end up in the same compound.
    const QSharedPointer<Selection> compound = one->linkedSelection();
    ASSERT_TRUE(compound);
    const auto linkedNames = [&compound] {
        QStringList names;
        for (const auto& s : compound->linkedSelections())
            names << s->name();
        // Sorted by name, so the checks do not depend on the order of linking, which changes when
        // undo links a selection again.
        names.sort();
        return names.join(QLatin1Char(','));
    };
    ASSERT_EQ(linkedNames(), QStringLiteral("one,three,two"));

    CUI().undoStack()->push(new DeleteSelectionCommand(g, one));
    EXPECT_EQ(linkedNames(), QStringLiteral("three,two"));
    EXPECT_FALSE(one->linkedSelection());
    EXPECT_FALSE(g->selections().contains(one));
    // Two members remain, so the compound itself stays in the group.
    EXPECT_TRUE(g->selections().contains(compound));

    CUI().undoStack()->undo();
    EXPECT_EQ(linkedNames(), QStringLiteral("one,three,two"));
    // The undo rejoins the existing compound instead of making a new one, so references held to it
    // stay valid.
    EXPECT_EQ(one->linkedSelection(), compound);
    EXPECT_TRUE(g->selections().contains(one));
}

TEST_F(UndoCommandsTest, PropertyNoticesArriveQueuedAndOnlyWhereTheClassDeclaresThem)
{
    auto notifying = QSharedPointer<NotifyingObject>::create();
    QSignalSpy notices(notifying.data(), &NotifyingObject::propertyChanged);
    CUI().undoStack()->push(new ChangePropertyCommand(notifying, QStringLiteral("x"), 1));
    CUI().undoStack()->push(new RemovePropertyCommand(notifying, QStringLiteral("x")));
    // This object has no property "z", yet the rename still sends its notice, which makes three
    // for the three commands.
    CUI().undoStack()->push(new ChangePropertyNameCommand(notifying, QStringLiteral("y"), QStringLiteral("z"), 2));
    EXPECT_EQ(notices.count(), 0); // not yet: the notice waits for the event loop
    ostreltest::processEvents();
    EXPECT_EQ(notices.count(), 3);

    // A plain object has no such signal: the edit happens, nothing is sent, nothing breaks.
    auto plain = QSharedPointer<QObject>::create();
    // The command accepts any QObject, so a missing signal must not stop the edit itself.
    CUI().undoStack()->push(new ChangePropertyCommand(plain, QStringLiteral("x"), 1));
    ostreltest::processEvents();
    EXPECT_EQ(plain->property("x").toInt(), 1);
}

TEST_F(UndoCommandsTest, RenamingAPropertyToItsOwnNameChangesNothingAndSendsNothing)
{
    auto object = QSharedPointer<NotifyingObject>::create();
    object->setProperty("same", 1);
    QSignalSpy notices(object.data(), &NotifyingObject::propertyChanged);
    // The value passed is 9 while the property holds 1. As both names are equal, neither push nor
    // undo may write it.
    CUI().undoStack()->push(new ChangePropertyNameCommand(object, QStringLiteral("same"), QStringLiteral("same"), 9));
    CUI().undoStack()->undo();
    // The notices are queued, so a count of zero means something only after the event loop has
    // run.
    ostreltest::processEvents();
    EXPECT_EQ(object->property("same").toInt(), 1);
    EXPECT_EQ(notices.count(), 0);
}

TEST_F(UndoCommandsTest, ARenamedPropertyUndoneAfterAnEditCarriesTheEditedValueOnRedo)
{
    auto object = QSharedPointer<NotifyingObject>::create();
    object->setProperty("old", 1);
    CUI().undoStack()->push(new ChangePropertyNameCommand(object, QStringLiteral("new"), QStringLiteral("old"), 1));
    // Edited directly, not through a command, so the stack knows nothing of the change from 1 to
    // 5.
    object->setProperty("new", 5);
    CUI().undoStack()->undo();
    // Undo carries over the value the property has now, not the 1 given to the constructor. The
    // redo below does the same and so keeps the 5.
    EXPECT_EQ(object->property("old").toInt(), 5);
    CUI().undoStack()->redo();
    EXPECT_EQ(object->property("new").toInt(), 5);
    EXPECT_FALSE(object->property("old").isValid());
}

TEST_F(UndoCommandsTest, AddingASelectionPropertyKeepsTheEarlierValueForUndo)
{
    // The command is made before the push; the earlier value is the one at that moment.
    one->setProperty(QStringLiteral("Rep Rate"), 10);
    auto* command = new AddSelectionPropertyCommand(one, QStringLiteral("Rep Rate"), 20);
    CUI().undoStack()->push(command);
    EXPECT_EQ(one->property(QStringLiteral("Rep Rate")).toInt(), 20);
    CUI().undoStack()->undo();
    // The property existed before, so undo writes back the 10 instead of removing the property.
    EXPECT_EQ(one->property(QStringLiteral("Rep Rate")).toInt(), 10);
}

TEST_F(UndoCommandsTest, UndoingAChannelDeleteReplacesAChannelOfItsNameRegisteredMeanwhile)
{
    CUI().undoStack()->push(new DeleteChannelCommand(channel));
    // A different object with the same name and a single sample, registered in the place the
    // deleted channel left free.
    auto newcomer = QSharedPointer<TimeSeriesData>::create(
        QStringLiteral("Cu63"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(OstrelArray{1}),
        QSharedPointer<OstrelArray>::create(OstrelArray{0}));
    data->registerTimeSeries(TimeSeriesData::tsInput, newcomer, false);
    CUI().undoStack()->undo();
    // Compares the objects, since both channels have the same name. The size below shows that the
    // newcomer was replaced, not kept beside the old channel.
    EXPECT_EQ(data->timeSeries(QStringLiteral("Cu63")), channel);
    EXPECT_EQ(data->timeSeriesList(TimeSeriesData::tsInput).size(), 1);
}

TEST_F(UndoCommandsTest, RenamingAGroupAnnouncesItTwicePerStep)
{
    QSignalSpy changed(g.data(), &SelectionGroup::changed);
    CUI().undoStack()->push(new RenameSelectionGroupCommand(QStringLiteral("H"), g));
    // Two signals for one rename, so whoever listens has to cope with a repeated notice. The spy
    // is not cleared, and undo brings the total to 4.
    EXPECT_EQ(changed.count(), 2);
    CUI().undoStack()->undo();
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(UndoCommandsTest, ExportFavoritesRemovedOnlyWhenEqualInAllFiveFields)
{
    QSignalSpy announced(&Session(), &SessionManager::exportConfigsChanged);
    const ExportConfig kept = favorite(QStringLiteral("a"), 1);
    struct Case {
        const char* what;
        // Alters exactly one field of a configuration otherwise equal to the one to be removed, so
        // each row shows that this field alone prevents the match.
        std::function<void(ExportConfig&)> change;
    };
    const Case cases[] = {
        {"name", [](ExportConfig& c) { c.name = QStringLiteral("other"); }},
        {"type", [](ExportConfig& c) { c.type = 2; }},
        {"last used", [](ExportConfig& c) { c.lastUsed = c.lastUsed.addSecs(1); }},
        {"created", [](ExportConfig& c) { c.created = c.created.addDays(-1); }},
        {"options", [](ExportConfig& c) { c.config.insert(QStringLiteral("precision"), 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportConfig stored = kept;
        c.change(stored);
        // Overwrites the entry of the previous row, which is why this loop can do without a fresh
        // fixture.
        storeFavorites({stored});
        // Cleared after storing, so only what the push announces is counted.
        announced.clear();
        CUI().undoStack()->push(new RemoveExportConfigCommand(kept));
        EXPECT_EQ(RemoveExportConfigCommand::readFavorites().size(), 1);
        EXPECT_EQ(announced.count(), 0);
    }
}

TEST_F(UndoCommandsTest, AMissingOrMalformedFavoritesSettingCountsAsAnEmptyList)
{
    // No content, text that is not JSON, and valid JSON that is an object instead of an array.
    for (const QByteArray& stored : {QByteArray(), QByteArray("not json"), QByteArray("{\"an\": \"object\"}")}) {
        SCOPED_TRACE(stored.constData());
        QSettings().setValue(QStringLiteral("export/favorites"), stored);
        CUI().undoStack()->push(new RemoveExportConfigCommand(favorite(QStringLiteral("a"), 1)));
        // With nothing to remove, redo must not write the setting at all: the bytes stay as they
        // were, even malformed ones.
        EXPECT_EQ(QSettings().value(QStringLiteral("export/favorites")).toByteArray(), stored);
        CUI().undoStack()->undo();
        // Undo appends the command's favourite although redo found none, and the unreadable
        // content gives way to a proper list of one.
        EXPECT_EQ(favoriteNames(), QStringLiteral("a"));
        // The written form: an indented JSON array whose one favourite has every field.
        const QJsonArray array =
            QJsonDocument::fromJson(QSettings().value(QStringLiteral("export/favorites")).toByteArray()).array();
        ASSERT_EQ(array.size(), 1);
        const QJsonObject o = array.first().toObject();
        // The day comes before the month: 4 March 2021 is written as 04/03/2021, and 9 August 2022
        // as 09/08/2022.
        EXPECT_EQ(o.value(QStringLiteral("created")).toString(), QStringLiteral("04/03/2021 05:06:07"));
        EXPECT_EQ(o.value(QStringLiteral("lastUsed")).toString(), QStringLiteral("09/08/2022 10:11:12"));
        EXPECT_EQ(o.value(QStringLiteral("type")).toInt(), 1);
        EXPECT_EQ(o.value(QStringLiteral("config")).toObject().value(QStringLiteral("precision")).toInt(), 4);
        // Drops this row's command, so the next row starts with an empty stack and a new stored
        // value.
        CUI().undoStack()->clear();
    }
}

TEST_F(UndoCommandsTest, ANewSessionOrALoadEmptiesTheStackAndReleasesDeletedSelections)
{
    struct Case {
        const char* what;
        std::function<void()> reset;
        // A new session lets go of the old data manager and so of its groups.
        bool groupsReleased;
    };
    const Case cases[] = {
        {"new session", [] { ASSERT_TRUE(Session().newSession()); }, true},
        {"load",
         [] {
             // No plug-ins are loaded here: the load stops right after announcing its start.
             try {
                 // The file does not exist. The exception is swallowed because the test is about
                 // what the announced start of a load does, not about its outcome.
                 Session().loadSession(ostreltest::homeDir() + QStringLiteral("/missing.ov4"));
             } catch (const std::exception&) {
             }
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The weak references have to be taken before the shared pointers are reset further down.
        QWeakPointer<Selection> deleted = one.toWeakRef();
        QWeakPointer<SelectionGroup> copiedTo = t.toWeakRef();
        CUI().undoStack()->push(new DeleteSelectionCommand(g, one));
        // The two commands refer to the selections and to both groups, so as long as they are on
        // the stack they can keep those objects alive.
        CUI().undoStack()->push(new CopySelectionCommand(two, t, 0, 0));
        // The fixture's references go before the reset, so what is still alive afterwards is held
        // by the stack, the list of deleted selections or the data manager.
        one.reset();
        g.reset();
        t.reset();
        two.reset();
        c.reset();
        ostreltest::processEvents();
        EXPECT_EQ(CUI().undoStack()->count(), 0);
        EXPECT_TRUE(deleted.isNull());
        // After a load the data manager is still the same and holds the group, so only the new
        // session releases it. The deleted selection goes in both cases.
        EXPECT_EQ(copiedTo.isNull(), c.groupsReleased);
    }
}

#include "undocommands_test.moc"
