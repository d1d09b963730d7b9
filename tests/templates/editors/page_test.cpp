// The Templates page through QTest: adding from the menu, undo and redo, renaming, copying,
// reordering by drag and drop, saving, loading and the recent menu, and running (empty, pause and
// resume, abort, one row alone), with the page's controls locked while a run is under way.
#include "editortest.h"

#include "actions/ptactions.h"
#include "editors/ptcreateselectionsactionwidget.h"
#include "editors/ptunknownactionwidget.h"
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "page/ptlistview.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"

#include "datareductionscheme/datareductionscheme.h"

#include "commonui/codeconfirmation.h"
#include "commonui/commonui.h"
#include "log/log.h"
#include "log/logentry.h"
#include "records/autoselectcriterion.h"
#include "widgets/animatedcontainers.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The names looked up are Qt object names, so renaming a button in the page breaks the tests here.
// The expectation prints the missing name but does not end the calling test, which still receives
// null.
QToolButton* button(TemplateWidget& page, const char* name)
{
    auto* b = page.findChild<QToolButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// Entries are matched by their exact displayed text, so the menu's wording is part of what these
// tests fix. On a miss the wanted text is reported and null comes back.
QAction* menuEntry(TemplateWidget& page, const QString& text)
{
    for (QAction* a : page.addMenu()->actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

// The names come in step order, so one list comparison checks which steps exist and where they
// stand.
QStringList names(ProcessingTemplate* t)
{
    QStringList n;
    for (const auto& a : t->actions()) n << a->name();
    return n;
}

// How a new calculator step of the menu ends when it runs: it has no calculations, calculates nothing
// and says so.
constexpr PTAction::Status kRan = PTAction::DoneWithWarnings;

// Gives each test a page of its own. The undo stack, reached through CUI(), is shared by the whole
// process and outlives the page, so it is emptied both before and after a test; otherwise its
// count and undo text would depend on the tests run earlier.
class TemplatePage : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override
    {
        // The editors have to be installed before steps are made and asked for settingsWidget(),
        // because many tests below reach into those widgets.
        PTWidgetEditors::install();
        CUI().undoStack()->clear();
        page = std::make_unique<TemplateWidget>();
        page->resize(900, 560);
        page->show();
    }
    void TearDown() override
    {
        // The page goes first, so commands left on the stack are destroyed with their page already
        // gone. The lifetime test at the end of the file goes through the same order on purpose.
        page.reset();
        CUI().undoStack()->clear();
    }
    // Adds a step through the add menu, named as given.
    void add(const QString& entry, const QString& name)
    {
        // The answer is queued before the trigger because the name dialog opens inside trigger().
        // With the two lines swapped the dialog would find no scripted name.
        dialogs.text(name);
        menuEntry(*page, entry)->trigger();
    }
    // Asks the page at every call, so it can't be used once page has been reset. The test that
    // closes the page during a run keeps a QPointer to the template for that reason.
    ProcessingTemplate* t() const { return page->processingTemplate(); }
    int selectedRow() const
    {
        // Reads the selection, not the current index: clearing the selection gives -1 even when
        // the view still has a current row.
        const QModelIndexList rows = page->listView()->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    // Answers are queued here before the call that opens the dialog, and the requests made are
    // recorded in asked. Declared before page, it also outlives the page if the fixture is
    // destroyed with the page still alive.
    tpltest::DialogScript dialogs;
    std::unique_ptr<TemplateWidget> page;
};

// The entry count is exact: adding or removing a step kind in the menu means changing the 18 as
// well.
TEST_F(TemplatePage, StartsEmptyWithTheOverlayAndOneMenuEntryPerStepKind)
{
    EXPECT_EQ(t()->n_actions(), 0);
    EXPECT_TRUE(page->overlay()->isVisible());
    EXPECT_EQ(page->addMenu()->actions().size(), 18);
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
    EXPECT_FALSE(page->findChild<QLabel*>("modifiedLabel")->isVisible());
    tpltest::screenshot(page.get(), "templatepage_empty");
}

TEST_F(TemplatePage, AddingFromTheMenuSelectsTheRowAndShowsItsEditor)
{
    add("Export data", "Results");
    ASSERT_EQ(t()->n_actions(), 1);
    EXPECT_EQ(t()->action(0)->name(), "Results");
    EXPECT_EQ(t()->action(0)->type(), PTAction::Export);
    EXPECT_EQ(selectedRow(), 0);
    // Compares pointers: the page must show the step's own settings widget, not another widget
    // with equal values.
    EXPECT_EQ(page->activeEditor(), t()->action(0)->settingsWidget());
    EXPECT_TRUE(t()->action(0)->settingsWidget()->isVisible());
    EXPECT_FALSE(page->overlay()->isVisible());
    ASSERT_FALSE(dialogs.asked.isEmpty());
    // The recorded text is what the dialog offered, not what was answered: the menu entry's text
    // is the proposed name, and "Results" replaced it.
    EXPECT_EQ(dialogs.asked.first().text, "Export data");
    EXPECT_EQ(dialogs.asked.first().title, "New action");
}

// A refused dialog and an accepted one with an empty text are separate paths. Adding goes through
// both, copying is refused and renaming gets the empty text; "Stop" has to survive all of it under
// its old name.
TEST_F(TemplatePage, CancelledOrEmptyNamesAddCopyAndRenameNothing)
{
    dialogs.no();
    menuEntry(*page, "Pause template execution")->trigger();
    dialogs.text(QString());
    menuEntry(*page, "Pause template execution")->trigger();
    EXPECT_EQ(t()->n_actions(), 0);
    add("Pause template execution", "Stop");
    dialogs.no();
    page->copyAction();
    dialogs.text(QString());
    page->renameAction();
    EXPECT_EQ(names(t()), QStringList{"Stop"});
}

// The stack holds add A, add B, remove A. The first undo puts A back in row 0, before B and not at
// the end; the second takes B away again; the redo brings B back behind A.
TEST_F(TemplatePage, AddAndRemoveAreUndoneAndRedone)
{
    add("Pause template execution", "A");
    add("Run calculator", "B");
    ASSERT_EQ(names(t()), (QStringList{"A", "B"}));
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    QTest::keyClick(page->listView(), Qt::Key_Delete);
    EXPECT_EQ(names(t()), QStringList{"B"});
    EXPECT_EQ(CUI().undoStack()->undoText(), "Remove Action 'A'");
    CUI().undoStack()->undo();
    EXPECT_EQ(names(t()), (QStringList{"A", "B"}));
    CUI().undoStack()->undo();
    EXPECT_EQ(names(t()), QStringList{"A"});
    CUI().undoStack()->redo();
    EXPECT_EQ(names(t()), (QStringList{"A", "B"}));
    // Removing the last step shows the overlay again.
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    // Row 1 is removed before row 0, so the index used for the second removal still names an
    // existing step.
    page->removeAction();
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    page->removeAction();
    EXPECT_EQ(t()->n_actions(), 0);
    EXPECT_TRUE(page->overlay()->isVisible());
}

TEST_F(TemplatePage, AnUndoneAddDoesNotLeaveItsEditorOnShow)
{
    add("Save Session", "Keep");
    // A QPointer turns null when its widget is deleted. The later check that it is still set shows
    // that the undone step's editor lives on and is hidden, so the visibility test reads a live
    // widget.
    QPointer<QWidget> editor = t()->action(0)->settingsWidget();
    CUI().undoStack()->undo();
    EXPECT_EQ(t()->n_actions(), 0);
    EXPECT_TRUE(page->overlay()->isVisible());
    ASSERT_TRUE(editor);
    EXPECT_FALSE(editor->isVisible());
}

// The dialog must open with the present name, "Log", so the user edits it instead of typing it
// anew; the answer then replaces it.
TEST_F(TemplatePage, RenameChangesTheSelectedStepsNameAndMarksTheTemplateModified)
{
    add("Save Log Messages", "Log");
    dialogs.text("Messages");
    page->renameAction();
    EXPECT_EQ(t()->action(0)->name(), "Messages");
    EXPECT_TRUE(page->isModified());
    EXPECT_EQ(dialogs.asked.last().title, "New action name?");
    EXPECT_EQ(dialogs.asked.last().text, "Log");
}

// Criteria are held in the settings as pointers to objects. Copying the settings value alone would
// give both steps the same criterion, and an edit in one would show up in the other.
TEST_F(TemplatePage, ACopyIsAppendedUnselectedWithCriteriaOfItsOwn)
{
    add("Create selections", "Spots");
    add("Pause template execution", "Stop");
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    auto* sourceEditor = static_cast<PTCreateSelectionsActionWidget*>(t()->action(0)->settingsWidget());
    // The click adds one criterion through the editor, as a user would. Its channel starts as
    // "TotalBeam", the value the checks below compare with.
    QTest::mouseClick(sourceEditor->findChild<QToolButton*>("addCriteriaButton"), Qt::LeftButton);
    const AutoselectCriteria sourceCriteria = criteriaFromVariant(t()->action(0)->settings().value("Criteria"));
    ASSERT_EQ(sourceCriteria.size(), 1);

    dialogs.text("Spots copy");
    page->copyAction();
    ASSERT_EQ(names(t()), (QStringList{"Spots", "Stop", "Spots copy"}));
    EXPECT_EQ(dialogs.asked.last().text, "Spots copy");
    // The copy lands in row 2, behind "Stop" and not next to its source, and the selection stays
    // on the source in row 0.
    EXPECT_EQ(selectedRow(), 0);
    const AutoselectCriteria copied = criteriaFromVariant(t()->action(2)->settings().value("Criteria"));
    ASSERT_EQ(copied.size(), 1);
    // Different pointers prove a separate object; the channel check after it proves that the
    // content came along.
    EXPECT_NE(copied.first(), sourceCriteria.first());
    EXPECT_EQ(copied.first()->channel(), "TotalBeam");

    // Editing the copy's criterion leaves the source's alone; removing it leaves the source whole.
    copied.first()->setChannel("U238");
    EXPECT_EQ(sourceCriteria.first()->channel(), "TotalBeam");
    page->listView()->setCurrentIndex(page->model()->index(2, 0));
    auto* copyEditor = t()->action(2)->settingsWidget();
    auto* table = copyEditor->findChild<QTableView*>("criteriaTable");
    // The remove button works on the table's current row, so that row is set before the click.
    table->setCurrentIndex(table->model()->index(0, 0));
    QTest::mouseClick(copyEditor->findChild<QToolButton*>("removeCriteriaButton"), Qt::LeftButton);
    EXPECT_TRUE(criteriaFromVariant(t()->action(2)->settings().value("Criteria")).isEmpty());
    EXPECT_EQ(criteriaFromVariant(t()->action(0)->settings().value("Criteria")).size(), 1);
    EXPECT_EQ(sourceCriteria.first()->channel(), "TotalBeam");
}

TEST_F(TemplatePage, ACopiedSchemeStepTakesTheSchemesCurrentSettings)
{
    add("Run data reduction scheme", "Reduce");
    auto* source = static_cast<PTDRSAction*>(t()->action(0).data());
    auto* box = source->settingsWidget()->findChild<QComboBox*>("drsComboBox");
    // Choosing the scheme by its shown name is what gives the step a scheme object; drs() is
    // checked before it is used.
    box->setCurrentText("Scheme A");
    ASSERT_NE(source->drs(), nullptr);
    // The factor is set on the scheme object and not through the step. A copy made from settings
    // the step had stored earlier would miss the 7.
    source->drs()->setSetting("Factor", 7);
    dialogs.text("Reduce again");
    page->copyAction();
    auto* copy = static_cast<PTDRSAction*>(t()->action(1).data());
    ASSERT_NE(copy->drs(), nullptr);
    // The copy needs a scheme object of its own, or a later change of its factor would change the
    // source's too.
    EXPECT_NE(copy->drs(), source->drs());
    EXPECT_EQ(copy->drs()->settings().value("Factor").toInt(), 7);
}

// Drops as the view makes them: the dragged row's payload, dropped before a row (−1: below all).
struct DropCase
{
    const char* what;
    int source;
    // Counted while the dragged step is still in the list. A, taken from row 0 and dropped before
    // row 3, ends in row 2 because the rows behind it move up by one. D, moved up from row 3 to
    // row 1, needs no such correction.
    int row;
    QStringList order;
};

// The cases cover a move down, a move up, a drop below the last row and a drop that changes
// nothing. The last must still report success, with the order and the selection as they were.
TEST_F(TemplatePage, DropsReorderAndTheSelectionFollowsTheMovedStep)
{
    const DropCase cases[] = {
        {"A below C", 0, 3, {"B", "C", "A", "D"}},
        {"D between A and B", 3, 1, {"A", "D", "B", "C"}},
        {"B below the last row", 1, -1, {"A", "C", "D", "B"}},
        {"C onto itself", 2, 2, {"A", "B", "C", "D"}},
    };
    for (const DropCase& c : cases) {
        page->newTemplate();
        for (const char* n : {"A", "B", "C", "D"}) add("Run calculator", n);
        page->listView()->setCurrentIndex(page->model()->index(c.source, 0));
        // The step is followed by its shared pointer, not by its name, so the checks show that the
        // same object moved and was not rebuilt at the new place.
        const QSharedPointer<PTAction> moved = t()->action(c.source);
        std::unique_ptr<QMimeData> data(page->model()->mimeData({page->model()->index(c.source, 0)}));
        // The payload is the source row as decimal text. dropMimeData() has to turn it back into a
        // number, which the test on foreign drag data relies on.
        EXPECT_EQ(data->text(), QString::number(c.source));
        EXPECT_TRUE(page->model()->dropMimeData(data.get(), Qt::MoveAction, c.row, 0, QModelIndex())) << c.what;
        EXPECT_EQ(names(t()), c.order) << c.what;
        ASSERT_GE(selectedRow(), 0) << c.what;
        EXPECT_EQ(t()->action(selectedRow()), moved) << c.what;
        // Delete now removes the moved step, not the one that took its old row.
        QTest::keyClick(page->listView(), Qt::Key_Delete);
        // For A dropped before row 3, B now sits in row 0. A selection that had stayed on row 0
        // would delete B here.
        EXPECT_FALSE(t()->actions().contains(moved)) << c.what;
        EXPECT_EQ(t()->n_actions(), 3) << c.what;
    }
    // The list view's own internal move asks the model to move the row: the same orders.
    for (const DropCase& c : cases) {
        // A row of -1 is the drop's way of saying "below all". moveRows() takes a real position,
        // so this case is left out of the second pass.
        if (c.row < 0) continue;
        page->newTemplate();
        for (const char* n : {"A", "B", "C", "D"}) add("Run calculator", n);
        page->listView()->setCurrentIndex(page->model()->index(c.source, 0));
        const QSharedPointer<PTAction> moved = t()->action(c.source);
        // The destination counts as in a drop, before the row is taken out, so the same expected
        // orders apply. Moving C onto itself has to return true here as well.
        EXPECT_TRUE(page->model()->moveRows(QModelIndex(), c.source, 1, QModelIndex(), c.row)) << c.what;
        EXPECT_EQ(names(t()), c.order) << c.what;
        EXPECT_EQ(t()->action(selectedRow()), moved) << c.what;
    }
}

TEST_F(TemplatePage, TheListModelAnswersOnlyForRowsItHas)
{
    ProcessingTemplateListModel* m = page->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Actions");
    EXPECT_EQ(m->headerData(3, Qt::Vertical).toString(), "Actions");
    // The invalid index stands for the space between and below the rows. Drops are accepted there
    // and refused on a row itself, so a dropped step lands between steps and not on one.
    EXPECT_TRUE(m->flags(QModelIndex()).testFlag(Qt::ItemIsDropEnabled));
    add("Export data", "Out");
    t()->action(0)->setStatus(PTAction::SettingsIncomplete, "No export path");
    const QModelIndex row = m->index(0, 0);
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), "No export path");
    // The display role carries the step itself as a shared pointer, not a text; whatever paints or
    // reads a row has to unpack it.
    EXPECT_EQ(row.data(Qt::DisplayRole).value<QSharedPointer<PTAction>>(), t()->action(0));
    EXPECT_TRUE(m->flags(row).testFlag(Qt::ItemIsDragEnabled));
    EXPECT_FALSE(m->flags(row).testFlag(Qt::ItemIsDropEnabled));
    EXPECT_FALSE(m->flags(row).testFlag(Qt::ItemIsEditable));
    // An index kept past a removal, now at the row equal to the count, gives nothing.
    add("Save Session", "Session");
    // With two steps, row 1 is valid when the index is made. After the removal the count is 1 and
    // the index still says row 1, so a bounds test that let the row equal the count would read
    // past the end.
    const QModelIndex kept = m->index(1, 0);
    t()->removeAction(1);
    EXPECT_FALSE(m->data(kept, Qt::DisplayRole).isValid());
    EXPECT_FALSE(m->data(kept, Qt::ToolTipRole).isValid());
    // The row is live and the value is the one it already has, yet setData() refuses: steps are
    // not replaced through the model's data roles.
    EXPECT_FALSE(m->setData(row, row.data(Qt::DisplayRole), Qt::DisplayRole));
    EXPECT_EQ(m->mimeTypes(), QStringList{"application/vnd.text.list"});
    EXPECT_EQ(m->supportedDropActions(), Qt::MoveAction);
    // An invalid index given to the page logs one error and changes nothing.
    const QWidget* shown = page->activeEditor();
    // The editor on show is compared by pointer before and after, so neither a switch to another
    // editor nor a return to none would pass.
    page->setActiveAction(QModelIndex());
    EXPECT_EQ(page->activeEditor(), shown);
}

TEST_F(TemplatePage, DragDataFromElsewhereChangesNothing)
{
    for (const char* n : {"A", "B"}) add("Run calculator", n);
    QMimeData plain;
    // The text "1" would be a valid row here, so what has to stop this drop is the missing MIME
    // type, not the number.
    plain.setText("1");
    QMimeData notANumber;
    notANumber.setData("application/vnd.text.list", QByteArray());
    // The type is right but the text is no number. QString::toInt() gives 0 for it, which is a
    // real row, so the model must look at whether the conversion succeeded and not at the value
    // alone.
    notANumber.setText("abc");
    QMimeData outOfRange;
    outOfRange.setData("application/vnd.text.list", QByteArray());
    // Type and number are both well formed, but with two steps row 7 does not exist.
    outOfRange.setText("7");
    for (QMimeData* d : {&plain, &notANumber, &outOfRange}) {
        EXPECT_FALSE(page->model()->dropMimeData(d, Qt::MoveAction, 0, 0, QModelIndex()));
        EXPECT_EQ(names(t()), (QStringList{"A", "B"}));
    }
}

TEST_F(TemplatePage, SaveAsAppendsTheExtensionAndLoadRestoresTheTemplate)
{
    QTemporaryDir dir;
    add("Save Log Messages", "Log");
    add("Export to database", "Database");
    // The path is given without an extension, so the file on disk shows whether ".tpl" was
    // appended, and the label shows that the name appears without it.
    dialogs.files << QStringList{dir.filePath("x")};
    EXPECT_TRUE(page->saveTemplateAs());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("x.tpl")));
    EXPECT_FALSE(page->isModified());
    EXPECT_EQ(page->findChild<QLabel*>("templateNameLabel")->text(), "<b>Template:</b> x");
    // Capitals are not the extension.
    dialogs.files << QStringList{dir.filePath("y.TPL")};
    page->saveTemplateAs();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("y.TPL.tpl")));

    page->newTemplate();
    EXPECT_EQ(t()->n_actions(), 0);
    page->loadTemplate(dir.filePath("x.tpl"));
    EXPECT_EQ(names(t()), (QStringList{"Log", "Database"}));
    EXPECT_EQ(page->path(), dir.filePath("x.tpl"));
    EXPECT_FALSE(page->isModified());
    // A load also stores the path in the settings, so the last template's place is known outside
    // this page object.
    EXPECT_EQ(QSettings().value("paths/lastprocessingtemplatepath").toString(), dir.filePath("x.tpl"));
    // After a load the overlay shows, not an editor of the previous content.
    EXPECT_TRUE(page->overlay()->isVisible());
}

TEST_F(TemplatePage, ChecksAndRunsOfStepsLeaveTheTemplateUnmodified)
{
    // A step's status (checked, done, failed) is no part of the template file: a template that was
    // only checked and run has nothing to save, and loading another one asks nothing.
    QTemporaryDir dir;
    QFile file(dir.filePath("two.tpl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The import step has an empty path on purpose: checking it must give a status other than its
    // first one, so that a status change happens while the template should stay unmodified.
    file.write(R"({"Actions": [{"Name": "Wait", "Type": "Pause", "Settings": {}},
                               {"Name": "Data", "Type": "ImportMS", "Settings": {"Path": ""}}]})");
    file.close();
    page->loadTemplate(file.fileName());
    ASSERT_EQ(t()->n_actions(), 2);
    ASSERT_FALSE(page->isModified());
    // Leaving a step checks its settings (here: the import step names no file).
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    // Row 1 was made current just before, so moving to row 0 is what leaves the import step and
    // sets off its check.
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    EXPECT_EQ(t()->action(1)->status(), PTAction::SettingsIncomplete);
    // A run of the first step alone.
    page->runAction(page->model()->index(0, 0), true);
    ostreltest::waitFor([this] { return !t()->isRunning(); }, 5000);
    EXPECT_FALSE(page->isModified());
    EXPECT_FALSE(page->findChild<QLabel*>("modifiedLabel")->isVisible());
    // The number of dialogs is taken before the reload and compared after it, because the list of
    // requests goes on growing through a test.
    const int asked = dialogs.asked.size();
    page->loadTemplate(file.fileName());
    EXPECT_EQ(dialogs.asked.size(), asked) << "no question about saving";
    // A change of the template itself still counts.
    dialogs.text("Pause");
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    page->renameAction();
    EXPECT_TRUE(page->isModified());
}

TEST_F(TemplatePage, NewAndLoadAskToSaveAndStopWhenThatSaveDoesNotHappen)
{
    QTemporaryDir dir;
    QFile other(dir.filePath("other.tpl"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(R"({"Actions": [{"Name": "Other", "Type": "Pause", "Settings": {}}]})");
    other.close();

    add("Pause template execution", "Mine");
    ASSERT_TRUE(page->isModified());
    // Yes, then the save dialog is cancelled: nothing is replaced.
    dialogs.yes();
    page->newTemplate();
    EXPECT_EQ(names(t()), QStringList{"Mine"});
    dialogs.yes();
    page->loadTemplate(other.fileName());
    EXPECT_EQ(names(t()), QStringList{"Mine"});
    // An unwritable save: still nothing replaced.
    dialogs.yes();
    // The folder does not exist, so the write fails whatever rights the test runs with; a
    // read-only folder would not stop a privileged user.
    dialogs.files << QStringList{dir.filePath("missing/folder/mine")};
    page->newTemplate();
    EXPECT_EQ(names(t()), QStringList{"Mine"});
    // No: New clears the whole undo stack and leaves the modified mark as it was.
    ASSERT_GT(CUI().undoStack()->count(), 0);
    dialogs.no();
    page->newTemplate();
    EXPECT_EQ(t()->n_actions(), 0);
    EXPECT_EQ(CUI().undoStack()->count(), 0);
    EXPECT_TRUE(page->isModified());
    // isVisibleTo() asks whether the frame would show if the page did, so the answer does not
    // depend on the page's window being on screen.
    EXPECT_FALSE(page->findChild<QFrame*>("titleFrame")->isVisibleTo(page.get()));
    // No: the template goes.
    dialogs.no();
    page->loadTemplate(other.fileName());
    EXPECT_EQ(names(t()), QStringList{"Other"});
}

// The files fail at different points: no bytes at all, bytes that are not JSON, and valid JSON
// whose top level is an array instead of an object. In each case the steps on the page must stay.
TEST_F(TemplatePage, AnUnreadableFileChangesNothingAndLogsOneError)
{
    QTemporaryDir dir;
    add("Pause template execution", "Mine");
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {{"empty.tpl", ""}, {"text.tpl", "not json at all"}, {"array.tpl", "[1, 2]"}};
    for (const auto& f : files) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        // The log is shared by the process and already holds entries from elsewhere. Remembering
        // its size lets the loop below count just the errors this load added.
        const int before = OvLog().entries().size();
        // "Mine" was added and not saved, so the load first asks about it. The refusal lets it go
        // on to reading the file.
        dialogs.no();
        page->loadTemplate(file.fileName());
        EXPECT_EQ(names(t()), QStringList{"Mine"}) << f.name;
        // The failed file must not become the page's path, or a later save could be taken as meant
        // for it.
        EXPECT_TRUE(page->path().isEmpty()) << f.name;
        int errors = 0;
        const auto entries = OvLog().entries();
        for (int i = before; i < entries.size(); ++i)
            if (entries.at(i)->type() == LogEntry::Error) ++errors;
        EXPECT_EQ(errors, 1) << f.name;
    }
    dialogs.no();
    page->loadTemplate(dir.filePath("does-not-exist.tpl"));
    EXPECT_EQ(names(t()), QStringList{"Mine"});
}

TEST_F(TemplatePage, AStepOfAnUnknownKindSaysSoInItsEditorIsSavedBackAsReadAndStopsARun)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.tpl");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"Actions": [{"Name": "Look", "Type": "Pause", "Settings": {}},
            {"Name": "Old script", "Type": "JavaScript", "Settings": {"Code": "print('spots');", "Lines": [1, 2]}}]})");
    }
    page->loadTemplate(path);
    ASSERT_EQ(names(t()), (QStringList{"Look", "Old script"}));
    EXPECT_FALSE(page->isModified());
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    // The cast gives null for any other kind of editor, so the assertion checks that the unknown
    // step got the widget made for it.
    auto* editor = qobject_cast<PTUnknownActionWidget*>(t()->action(1)->settingsWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->reportText().startsWith("unknown step kind \"JavaScript\"")) << editor->reportText().toStdString();
    EXPECT_TRUE(editor->settingsText().contains("print('spots');")) << editor->settingsText().toStdString();
    tpltest::screenshot(page.get(), "templatepage_unknown_step");

    dialogs.files << QStringList{dir.filePath("saved.tpl")};
    ASSERT_TRUE(page->saveTemplateAs());
    // Saving must write back settings the program does not understand, here a text and a list of
    // numbers, as they were read.
    EXPECT_EQ(tpltest::pythonDifferences(path, dir.filePath("saved.tpl")), QString());

    // Run: the Pause first, then Resume stops at the unknown step.
    page->runTemplate();
    page->runTemplate();
    EXPECT_EQ(t()->action(1)->status(), PTAction::Failed);
    EXPECT_TRUE(t()->action(1)->statusMessage().startsWith("unknown step kind \"JavaScript\""));
    // A failure ends the run. The button has to go back to "Run", not stay on "Resume" as it does
    // after a pause.
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
    tpltest::screenshot(page.get(), "templatepage_unknown_step_failed");
}

TEST_F(TemplatePage, TheRecentMenuListsExistingFilesByBaseNameMostRecentFirst)
{
    QTemporaryDir dir;
    for (const char* n : {"older.tpl", "newer.v2.tpl"}) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"Actions\": []}");
    }
    const QDateTime now = QDateTime::currentDateTime();
    // Paths are stored with their time of use. "gone.tpl" is listed but was not created, so it
    // must be missing from the menu although it is more recent than "older.tpl".
    QSettings().setValue("recentTemplates", QVariantMap{{dir.filePath("older.tpl"), now.addDays(-2)},
                                                        {dir.filePath("gone.tpl"), now.addDays(-1)},
                                                        {dir.filePath("newer.v2.tpl"), now}});
    // The fixture's page was built before the setting was written, so a new page is made to read
    // it.
    TemplateWidget fresh;
    QStringList entries;
    for (QAction* a : fresh.recentMenu()->actions()) entries << a->text();
    // The shown name ends at the first dot: "newer.v2.tpl" becomes "newer", not "newer.v2".
    EXPECT_EQ(entries, (QStringList{"newer", "older"}));
    // An entry loads its file.
    fresh.recentMenu()->actions().at(1)->trigger();
    EXPECT_EQ(fresh.path(), dir.filePath("older.tpl"));
    EXPECT_FALSE(fresh.isModified());
}

TEST_F(TemplatePage, RunningAnEmptyTemplateShowsItsMessage)
{
    page->runTemplate();
    // Exactly one dialog: the message about the empty template comes without an offer to save
    // before it.
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked.first().kind, PTDialogRequest::Information);
    EXPECT_EQ(dialogs.asked.first().label, "Please add actions to the template before trying to run it.");
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
}

TEST_F(TemplatePage, APauseTurnsRunIntoResumeAndResumeRunsOnFromTheNextStep)
{
    add("Run calculator", "First");
    add("Pause template execution", "Stop");
    add("Run calculator", "Last");
    dialogs.no(); // the offer to save before the run
    page->runTemplate();
    // Without the pool setting the run happens inside runTemplate(), so button and statuses can be
    // read as soon as it returns. The test on the pool has to wait instead.
    EXPECT_EQ(button(*page, "RunButton")->text(), "Resume");
    EXPECT_EQ(t()->action(0)->status(), kRan);
    EXPECT_EQ(t()->action(2)->status(), PTAction::Ready);
    // A paused run does not keep the page locked: New can be used between the pause and Resume.
    EXPECT_TRUE(button(*page, "newButton")->isEnabled());
    const int asked = dialogs.asked.size();
    page->runTemplate();
    EXPECT_EQ(dialogs.asked.size(), asked) << "Resume does not offer to save";
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
    // Resume starts behind the pause step. Were it to start over, it would stop at "Stop" again,
    // and the button would read "Resume".
    EXPECT_EQ(t()->action(2)->status(), kRan);
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    tpltest::screenshot(page.get(), "templatepage_three_rows");
}

TEST_F(TemplatePage, ALanguageChangeSetsTheTextsAgain)
{
    add("Pause template execution", "Stop");
    dialogs.no();
    page->runTemplate();
    ASSERT_EQ(button(*page, "RunButton")->text(), "Resume");
    // A made-up text shows that the texts are really set again; an unchanged "New" would pass even
    // if the event were ignored.
    button(*page, "newButton")->setText("changed");
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers before it returns, so the labels can be checked at once without running
    // the event loop.
    QCoreApplication::sendEvent(page.get(), &change);
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
    EXPECT_EQ(button(*page, "newButton")->text(), "New");
    // The two trailing spaces belong to the label and are compared too.
    EXPECT_EQ(button(*page, "addActionButton")->text(), "Add  ");
    EXPECT_EQ(page->findChild<QLabel*>("templateNameLabel")->text(), "Unsaved");
    EXPECT_EQ(button(*page, "copyActionButton")->toolTip(), "Copy the currently selected action");
}

TEST_F(TemplatePage, ControlsAreLockedWhileRunningAndAbortStopsBeforeTheNextStep)
{
    add("Run calculator", "First");
    add("Run calculator", "Second");
    add("Run calculator", "Third");
    QStringList seen;
    // Starts true and is combined with every check, so one control left enabled at any step turns
    // it false for good. The check of seen makes sure that the handler ran at all.
    bool lockedDuringRun = true;
    // The handler is called from within the run, as a step is announced, which is how the test
    // acts in the middle of a run that otherwise blocks until it ends. The page is the context
    // object, so the connection ends with it.
    QObject::connect(t(), &ProcessingTemplate::message, page.get(), [&](const QString& name) {
        seen << name;
        for (const char* b : {"newButton", "loadButton", "addActionButton", "removeActionButton", "copyActionButton"})
            lockedDuringRun = lockedDuringRun && !button(*page, b)->isEnabled();
        lockedDuringRun = lockedDuringRun && !page->model()->flags(page->model()->index(0, 0)).testFlag(Qt::ItemIsDragEnabled);
        // Delete, New and a load handed in (a recent entry, the main window) do nothing during the run.
        QTest::keyClick(page->listView(), Qt::Key_Delete);
        page->newTemplate();
        page->loadTemplate(tpltest::fixture("pause.tpl"));
        if (name == "First") {
            EXPECT_EQ(button(*page, "RunButton")->text(), "Abort!");
            dialogs.no();
            page->runTemplate(); // Abort!
            // The label changes within the abort call itself, while the run is still on the stack
            // below this handler.
            EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
        }
    });
    // Gives the Delete key in the handler a row to remove; with nothing selected it would do
    // nothing, locked or not.
    page->listView()->setCurrentIndex(page->model()->index(0, 0));
    dialogs.no();
    page->runTemplate();
    EXPECT_EQ(seen, QStringList{"First"});
    EXPECT_TRUE(lockedDuringRun);
    // Three steps left means that Delete, New and the load of another file all had no effect
    // during the run.
    EXPECT_EQ(t()->n_actions(), 3);
    EXPECT_TRUE(button(*page, "newButton")->isEnabled());
    EXPECT_TRUE(button(*page, "removeActionButton")->isEnabled());
}

// While "First" runs the question is refused and the run goes on to "Second". There it is
// accepted, and "Third" no longer starts. The row asked for does not start either: "Fourth" is not
// announced and stays Ready, so agreeing ends the run and does no more.
TEST_F(TemplatePage, RunningARowDuringARunAsksAndInterruptsOnlyOnYes)
{
    for (const char* n : {"First", "Second", "Third", "Fourth"}) add("Run calculator", n);
    QStringList seen;
    QObject::connect(t(), &ProcessingTemplate::message, page.get(), [&](const QString& name) {
        seen << name;
        if (name == "First") {
            dialogs.no();
            page->runAction(page->model()->index(3, 0), true);
            EXPECT_EQ(dialogs.asked.last().title, "Run action");
        }
        if (name == "Second") {
            dialogs.yes();
            page->runAction(page->model()->index(3, 0), true);
        }
    });
    dialogs.no();
    page->runTemplate();
    EXPECT_EQ(seen, (QStringList{"First", "Second"}));
    EXPECT_EQ(t()->action(3)->status(), PTAction::Ready);
    EXPECT_EQ(button(*page, "RunButton")->text(), "Run");
}

TEST_F(TemplatePage, ClosingThePageDuringARunStopsTheRunWithoutACrash)
{
    for (const char* n : {"First", "Second", "Third"}) add("Run calculator", n);
    // The template belongs to the page that is about to go. A QPointer lets the end of the test
    // ask whether it has been deleted without touching freed memory.
    QPointer<ProcessingTemplate> running = t();
    QStringList seen;
    // The context object is the template, not the page, because the handler destroys the page
    // while it is itself being called from the run.
    QObject::connect(t(), &ProcessingTemplate::message, t(), [&](const QString& name) {
        seen << name;
        if (name == "First") page.reset();
    });
    dialogs.no();
    page->runTemplate();
    EXPECT_EQ(seen, QStringList{"First"});
    // Lets pending events run, a deferred deletion among them, before the template is expected to
    // be gone.
    ostreltest::processEvents();
    EXPECT_FALSE(running);
}

TEST_F(TemplatePage, ShiftDoubleClickRunsThatRowAloneAndOtherModifiersRunNothing)
{
    add("Run calculator", "First");
    add("Run calculator", "Second");
    add("Run calculator", "Third");
    QListView* view = page->listView();
    const QRect second = view->visualRect(page->model()->index(1, 0));
    // Shift has to be the sole modifier. Control together with Shift contains Shift too, so a test
    // for that bit alone would start the row.
    for (Qt::KeyboardModifiers m : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        // An item view gets its mouse events on the viewport, and visualRect() is in the
        // viewport's coordinates, so the click goes there and not to the view.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, m, second.center());
        for (const auto& a : t()->actions()) EXPECT_EQ(a->status(), PTAction::Ready);
    }
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, second.center());
    EXPECT_EQ(t()->action(0)->status(), PTAction::Ready);
    EXPECT_EQ(t()->action(1)->status(), kRan);
    EXPECT_EQ(t()->action(2)->status(), PTAction::Ready);
}

TEST_F(TemplatePage, TheListsKeysAndMenuRemoveAndArrowsLeaveTheCurrentRow)
{
    for (const char* n : {"A", "B", "C", "D"}) add("Run calculator", n);
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    QTest::keyClick(page->listView(), Qt::Key_Down);
    // The Down key must not carry the selection from row 1 to row 2, or the Backspace below would
    // remove "C" instead of "B".
    EXPECT_EQ(selectedRow(), 1);
    QTest::keyClick(page->listView(), Qt::Key_Backspace);
    EXPECT_EQ(names(t()), (QStringList{"A", "C", "D"}));
    page->listView()->setCurrentIndex(page->model()->index(2, 0));
    // Menu entries are addressed by position: 0 removes the selected step, and 2, used in a later
    // test, runs from it to the end. Reordering the menu means changing these numbers.
    page->listView()->contextMenu()->actions().at(0)->trigger();
    EXPECT_EQ(names(t()), (QStringList{"A", "C"}));
    // The entries without a selected row run nothing.
    page->listView()->selectionModel()->clearSelection();
    page->listView()->contextMenu()->actions().at(1)->trigger();
    for (const auto& a : t()->actions()) EXPECT_EQ(a->status(), PTAction::Ready);
    // A view without its page removes nothing.
    PTListView lonely;
    // This view shares the page's model, and its current row 0 is a real step, so the Delete key
    // does have a target. The count of 2 shows that removal goes through the page and not through
    // the model.
    lonely.setModel(page->model());
    lonely.setCurrentIndex(page->model()->index(0, 0));
    QTest::keyClick(&lonely, Qt::Key_Delete);
    EXPECT_EQ(t()->n_actions(), 2);
}

TEST_F(TemplatePage, TheContextMenuRunsFromTheSelectedRowToTheEnd)
{
    add("Run calculator", "First");
    add("Run calculator", "Second");
    add("Run calculator", "Third");
    page->listView()->setCurrentIndex(page->model()->index(1, 0));
    // Starting at row 1 must reach the last row and leave row 0 untouched, unlike Shift and double
    // click, which runs one row alone.
    page->listView()->contextMenu()->actions().at(2)->trigger();
    EXPECT_EQ(t()->action(0)->status(), PTAction::Ready);
    EXPECT_EQ(t()->action(1)->status(), kRan);
    EXPECT_EQ(t()->action(2)->status(), kRan);
}

TEST_F(TemplatePage, CodeATemplateFileBringsRunsFromThePageOnlyOnceTheUserAgrees)
{
    QTemporaryDir dir;
    // The step's code creates this file, so its existence tells whether the code really ran,
    // independently of the status the step reports.
    const QString marker = dir.filePath("ran.txt");
    QFile file(dir.filePath("code.tpl"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The raw string needs the delimiter "tpl" because the embedded code contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early. The marker's path
    // replaces %1 before the text is written.
    file.write(QStringLiteral(R"tpl({"Actions": [{"Name": "Write", "Type": "Python", "Settings": {"Code Source": "Code",
               "Code": "open(r'%1', 'w').write('ran')"}}]})tpl")
                   .arg(marker)
                   .toUtf8());
    file.close();
    // The application writes "PythonEnabled" at every start; the test store starts without it.
    QSettings().setValue("PythonEnabled", true);
    int asked = 0;
    bool agree = false;
    // The asker is set for the whole process and holds references to asked and agree. It must be
    // taken out again before this test returns, or a later question would use variables that no
    // longer exist.
    CodeConfirmation::setAsker([&](const QString&, const QString& code, QWidget*) {
        ++asked;
        EXPECT_TRUE(code.contains("write('ran')"));
        return agree;
    });
    page->loadTemplate(file.fileName());
    dialogs.no();
    page->runTemplate();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_NE(t()->action(0)->status(), PTAction::Done);
    agree = true;
    dialogs.no();
    page->runTemplate();
    // A refusal is not remembered: the second run asks again, and this time the answer lets the
    // code run.
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_EQ(t()->action(0)->status(), PTAction::Done) << t()->action(0)->statusMessage().toStdString();
    CodeConfirmation::setAsker({});
}

TEST_F(TemplatePage, ARunOnThePoolReachesThePageAndUnlocksItWhenItEnds)
{
    // Set before the replacement page is built, so the page and its template start with the pool
    // in use.
    QSettings().setValue("Multithreading/ProcessingTemplate", true);
    page = std::make_unique<TemplateWidget>();
    page->show();
    for (const char* n : {"First", "Second", "Third"}) add("Run calculator", n);
    dialogs.no();
    page->runTemplate();
    // The run goes on after runTemplate() returns. Both conditions are awaited because the
    // template's end and the page's reaction to it are separate things; checking the controls
    // after the first alone could come too early.
    EXPECT_TRUE(ostreltest::waitFor([this] { return !t()->isRunning() && button(*page, "RunButton")->text() == "Run"; },
                                    30000));
    for (const auto& a : t()->actions()) EXPECT_EQ(a->status(), kRan) << a->name().toStdString();
    EXPECT_TRUE(button(*page, "newButton")->isEnabled());
    EXPECT_TRUE(page->model()->flags(page->model()->index(0, 0)).testFlag(Qt::ItemIsDragEnabled));
    // The settings outlast the fixture. Left on, this would make later runs go to the pool, and
    // tests that read statuses right after runTemplate() would no longer hold.
    QSettings().setValue("Multithreading/ProcessingTemplate", false);
}

} // namespace

namespace {

// Written without the fixture because the page has to die in the middle of the test while the undo
// stack lives on; the preparation is therefore repeated by hand.
TEST(TemplatePageLifetime, UndoingAfterThePageIsGoneDoesNothing)
{
    PTWidgetEditors::install();
    tpltest::DialogScript dialogs;
    CUI().undoStack()->clear();
    {
        TemplateWidget page;
        for (const char* n : {"A", "B"}) {
            dialogs.text(n);
            for (QAction* a : page.addMenu()->actions())
                if (a->text() == "Run calculator") a->trigger();
        }
        page.listView()->setCurrentIndex(page.model()->index(0, 0));
        page.removeAction();
        // Three commands: add A, add B, remove A. The count makes sure that the calls below really
        // have commands to work on.
        ASSERT_EQ(CUI().undoStack()->count(), 3);
    }
    // Undoes the removal of A and the adding of B, then redoes the adding, all with the page
    // destroyed. There is nothing left to compare: the test passes if no command touches the page
    // or its template, including when clear() deletes the commands.
    CUI().undoStack()->undo();
    CUI().undoStack()->undo();
    CUI().undoStack()->redo();
    CUI().undoStack()->clear();
}

} // namespace
