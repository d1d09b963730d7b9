/*
 * Tests the selection browser by driving its widgets as a user would. A test adds selections to
 * the session's groups, selects their rows in the tree, queues an answer for the dialog to come
 * and then calls the browser, in that order, because the call blocks while a modal dialog is open.
 * Results are read back from the groups as text such as "s[10,20]" (name, start and end in
 * seconds), from the log and from the undo stack. Rows are looked up in the source model and
 * mapped through the filter model, so a row hidden by a filter comes back invalid.
 */
#include "browserfixture.h"

#include "models/selectiontreemodel.h"
#include "widgets/databrowser/selectionbrowser.h"
#include "widgets/databrowser/selectioninfowidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include <functional>
#include <QMenu>
#include <QTimer>
#include <QTranslator>
#include <QTableView>
#include "plotting/dynamicproperty.h"
#include "widgets/ostreltableview.h"
#include <QLabel>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeView>

namespace {

// Puts a visible browser on top of the data that BrowserFixture prepares. It has to be shown, not
// just built, because checks such as isVisible on a child widget hold only while its parents are
// visible too.
class SelectionBrowsing : public BrowserFixture
{
public:
    void SetUp() override
    {
        BrowserFixture::SetUp();
        browser = std::make_unique<SelectionBrowser>(data);
        browser->setRefMatManager(Session().RMs());
        browser->resize(900, 500);
        browser->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        // The browser was given raw pointers to the session's data and manager, so it goes while
        // the base fixture's state is still there.
        browser.reset();
        BrowserFixture::TearDown();
    }

    // Searches depth first and returns the first row whose Qt::UserRole data equals the wanted
    // object, as an index of the source model, or an invalid index if there is none. A row that
    // holds no object is passed over, but its children are still searched.
    QModelIndex sourceRowOf(const QVariant& wanted, const QModelIndex& parent = QModelIndex()) const
    {
        QAbstractItemModel* model = browser->treeModel();
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            const QVariant object = i.data(Qt::UserRole);
            if (object.isValid() && object == wanted) return i;
            const QModelIndex below = sourceRowOf(wanted, i);
            if (below.isValid()) return below;
        }
        return {};
    }
    template <typename T> QModelIndex rowOf(const QSharedPointer<T>& object) const
    {
        // The tree follows the session's changes through queued signals.
        ostreltest::processEvents();
        // The result is invalid both when the tree lacks the object and when the filter hides its
        // row. Tests of the filters rely on the second case.
        return browser->filterModel()->mapFromSource(sourceRowOf(QVariant::fromValue(object)));
    }
    // Adds the row to the current selection instead of replacing it, so repeated calls build up a
    // multiple selection. Call clearSelection first to start afresh. A row that is missing or
    // filtered out fails the test here.
    template <typename T> void choose(const QSharedPointer<T>& object)
    {
        const QModelIndex row = rowOf(object);
        ASSERT_TRUE(row.isValid());
        browser->treeView()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Answers the copy-and-move dialog with a group name and crops.
    static void answerGroupDialog(const QString& group, double startCrop, double endCrop)
    {
        // Call this before the browser method that opens the dialog. The captures are copies
        // because the callback runs after this function has returned, when the string passed as
        // the group name may be gone.
        uitest::onNextModal([=](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (!dialog) return;
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("groupComboBox"));
            combo->setEditText(group);
            dialog->findChild<QDoubleSpinBox*>(QStringLiteral("startCropSpinBox"))->setValue(startCrop);
            dialog->findChild<QDoubleSpinBox*>(QStringLiteral("endCropSpinBox"))->setValue(endCrop);
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
    }

    std::unique_ptr<SelectionBrowser> browser;
};

// Selections are judged one by one: refusing one must not stop the others from being copied. The
// source group keeps its own selections at their full length.
TEST_F(SelectionBrowsing, CopyLeavesOutSelectionsTheCropsLeaveTooShort)
{
    // 4 s and 6 s selections, cropped by 2 s at the start and 3 s at the end: 4 - 5 < 0 is refused
    // with the message, 6 - 5 = 1 s is copied from start + 2 to end - 3.
    add(a, 100, 104, QStringLiteral("short"));
    add(a, 200, 206, QStringLiteral("long"));
    choose(a);
    // Marks the end of the log so far, so that logSince leaves out messages from before the copy.
    const auto mark = OvLog().messageCount();
    answerGroupDialog(QStringLiteral("B"), 2, 3);
    browser->copySelections();
    EXPECT_EQ(contents(b), QStringLiteral("long[202,203]"));
    EXPECT_EQ(contents(a), QStringLiteral("short[100,104] long[200,206]"));
    const QStringList log = logSince(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot copy selection short from A to B. The selection is too short "
                                            "after cropping to copy.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Copied 1 selections from A to B. B now has 1 selections.")));
    CUI().undoStack()->undo();
    EXPECT_EQ(contents(b), QString());
}

// Zero is the boundary of the length check, which has to refuse it just like a negative remainder:
// 100 + 2 and 104 - 2 meet at 102.
TEST_F(SelectionBrowsing, ACopyTheCropsLeaveWithoutLengthIsRefusedAndNotCounted)
{
    // 4 s cropped by 2 s at each end leaves 0 s: no copy can be made of it, so it is refused with the
    // message and the report counts only the 10 s selection, copied as [202,208].
    add(a, 100, 104, QStringLiteral("short"));
    add(a, 200, 210, QStringLiteral("long"));
    choose(a);
    const auto mark = OvLog().messageCount();
    answerGroupDialog(QStringLiteral("B"), 2, 2);
    browser->copySelections();
    EXPECT_EQ(contents(b), QStringLiteral("long[202,208]"));
    const QStringList log = logSince(mark);
    EXPECT_TRUE(log.contains(QStringLiteral("Cannot copy selection short from A to B. The selection is too short "
                                            "after cropping to copy.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Copied 1 selections from A to B. B now has 1 selections.")));
}

// A chosen group stands for its selections, so s is reached twice here, through its group and
// through its own row. Without merging the two, B would end up with two copies of s[10,20].
TEST_F(SelectionBrowsing, AGroupChosenWithOneOfItsSelectionsCopiesItOnce)
{
    const auto s = add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    choose(s);
    answerGroupDialog(QStringLiteral("B"), 0, 0);
    browser->copySelections();
    EXPECT_EQ(contents(b), QStringLiteral("s[10,20]"));
}

// A name that matches no existing group makes the copy create one. The crops of -1 move the start
// from 10 to 9 and the end from 20 to 21.
TEST_F(SelectionBrowsing, ANewGroupNameCreatesASampleGroupThatOutlivesUndo)
{
    add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    answerGroupDialog(QStringLiteral("Fresh"), -1, -1);
    browser->copySelections();
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("Fresh")));
    const auto fresh = data->selectionGroup(QStringLiteral("Fresh"));
    EXPECT_EQ(fresh->type(), SelectionGroup::sgSample);
    // Negative crops widen the copy.
    EXPECT_EQ(contents(fresh), QStringLiteral("s[9,21]"));
    // The undo step takes out the copied selection but not the group made for it, which stays
    // registered and empty.
    CUI().undoStack()->undo();
    EXPECT_TRUE(data->isSelectionGroup(QStringLiteral("Fresh")));
    EXPECT_EQ(fresh->count(), 0);
}

// A name of nothing but spaces counts as blank: OK must neither close the dialog nor create a
// group, and the selection must stay where it was.
TEST_F(SelectionBrowsing, ABlankGroupNameKeepsTheDialogOpen)
{
    add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    bool stayedOpen = false;
    uitest::onNextModal([&stayedOpen](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return;
        dialog->findChild<QComboBox*>(QStringLiteral("groupComboBox"))->setEditText(QStringLiteral("   "));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // Read straight after the click, since an accepted dialog would already be hidden. The
        // reject that follows ends the modal loop, without which moveSelections would not return.
        stayedOpen = dialog->isVisible();
        dialog->reject();
    });
    const QStringList groupsBefore = data->selectionGroupNames();
    EXPECT_NO_THROW(browser->moveSelections());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(data->selectionGroupNames(), groupsBefore);
    EXPECT_EQ(contents(a), QStringLiteral("s[10,20]"));
}

// One move can draw on several source groups. Cropping by 1 s at each end turns a1[10,20] into
// [11,19] and b1[50,60] into [51,59], while a2, which was not chosen, stays in A unchanged.
TEST_F(SelectionBrowsing, MovingFromTwoGroupsReportsEachGroupsCounts)
{
    const auto a1 = add(a, 10, 20, QStringLiteral("a1"));
    add(a, 30, 40, QStringLiteral("a2"));
    const auto b1 = add(b, 50, 60, QStringLiteral("b1"));
    const auto target = data->createSelectionGroup(QStringLiteral("T"), SelectionGroup::sgSample);
    choose(a1);
    choose(b1);
    const auto mark = OvLog().messageCount();
    answerGroupDialog(QStringLiteral("T"), 1, 1);
    browser->moveSelections();
    EXPECT_EQ(contents(target), QStringLiteral("a1[11,19] b1[51,59]"));
    EXPECT_EQ(contents(a), QStringLiteral("a2[30,40]"));
    const QStringList log = logSince(mark);
    // Both reports give T's final count of 2, not 1 and then 2, so the counts are taken once the
    // selections of both groups have been moved.
    EXPECT_TRUE(log.contains(QStringLiteral("Moved 1 selections from A to T. A now has 1 selections and T now has 2 "
                                            "selections.")));
    EXPECT_TRUE(log.contains(QStringLiteral("Moved 1 selections from B to T. B now has 0 selections and T now has 2 "
                                            "selections.")));
    // A single undo reverses the move from both groups and brings back the uncropped ranges.
    CUI().undoStack()->undo();
    EXPECT_EQ(contents(a), QStringLiteral("a1[10,20] a2[30,40]"));
    EXPECT_EQ(contents(b), QStringLiteral("b1[50,60]"));
    EXPECT_EQ(target->count(), 0);
}

// A refused move leaves the selection in its source group with its original range, so short is
// still [100,104] and not cropped to [102,102]. The long one moves as [200 + 2, 210 - 2].
TEST_F(SelectionBrowsing, AMoveTheCropsLeaveWithoutLengthIsRefused)
{
    add(a, 100, 104, QStringLiteral("short"));
    add(a, 200, 210, QStringLiteral("long"));
    choose(a);
    const auto mark = OvLog().messageCount();
    answerGroupDialog(QStringLiteral("B"), 2, 2);
    browser->moveSelections();
    EXPECT_EQ(contents(a), QStringLiteral("short[100,104]"));
    EXPECT_EQ(contents(b), QStringLiteral("long[202,208]"));
    EXPECT_TRUE(logSince(mark).contains(QStringLiteral("Cannot move selection short from A to B. The selection is "
                                                       "too short after cropping to move.")));
}

TEST_F(SelectionBrowsing, DeletingAGroupWithItsSelectionsKeepsTheGroupDeleted)
{
    const auto s1 = add(a, 10, 20, QStringLiteral("s1"));
    const auto s2 = add(b, 30, 40, QStringLiteral("s2"));
    // The group's row comes before its selection's: a deletion of that selection after the group's
    // would register the group again.
    choose(a);
    // Together with A itself, s1 is marked for deletion twice, while s2 is deleted on its own from
    // a group that stays.
    choose(s1);
    choose(s2);
    answerNextBox(QMessageBox::Ok);
    browser->deleteSelections();
    EXPECT_FALSE(data->isSelectionGroup(QStringLiteral("A")));
    EXPECT_EQ(b->count(), 0);
    CUI().undoStack()->undo();
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("A")));
    // Looked up by name again instead of through `a`, so that the check covers the group now
    // registered in the session. The same single undo also restores s2 in B.
    EXPECT_EQ(contents(data->selectionGroup(QStringLiteral("A"))), QStringLiteral("s1[10,20]"));
    EXPECT_EQ(contents(b), QStringLiteral("s2[30,40]"));
}

TEST_F(SelectionBrowsing, CancelledDeletionChangesNothing)
{
    add(a, 10, 20, QStringLiteral("s1"));
    choose(a);
    // Counted after the set-up, so that an undo step pushed by adding the selection does not
    // matter. Cancelling must push no command, not even an empty one.
    const int steps = CUI().undoStack()->count();
    answerNextBox(QMessageBox::Cancel);
    browser->deleteSelections();
    EXPECT_TRUE(data->isSelectionGroup(QStringLiteral("A")));
    EXPECT_EQ(CUI().undoStack()->count(), steps);
}

// Covers the way from the recheck to the display: the button sets a status on the selections, the
// row's tool tip describes it, the errors filter goes by it and the details pane shows it.
TEST_F(SelectionBrowsing, RecheckMarksOverlapsAndSparseSelectionsAndErrorsFilterShowsThem)
{
    // Two identical selections (an exact overlap: error), one partly overlapping the next (warning),
    // one over three TotalBeam points (warning) and a clean one.
    add(a, 10, 20, QStringLiteral("same1"));
    add(a, 10, 20, QStringLiteral("same2"));
    add(b, 100, 120, QStringLiteral("part1"));
    add(b, 110, 130, QStringLiteral("part2"));
    const auto sparse = add(base, 500.5, 503, QStringLiteral("sparse"));
    const auto clean = add(base, 600, 650, QStringLiteral("clean"));
    browser->checkSelsButton()->click();
    EXPECT_EQ(data->selectionGroup(QStringLiteral("A"))->selection(0)->errorStatus(), Selection::sesERROR);
    EXPECT_EQ(sparse->errorStatus(), Selection::sesWARNING);
    EXPECT_EQ(clean->errorStatus(), Selection::sesOK);
    EXPECT_FALSE(rowOf(sparse).data(Qt::ToolTipRole).toString().isEmpty());
    uitest::saveScreenshot(browser.get(), QStringLiteral("selectionbrowser_rechecked"));

    // The button toggles. The first click hides rows without a problem, so the clean selection's
    // row no longer maps, and warnings count as problems along with errors. The second click shows
    // all rows again.
    browser->filterErrorsButton()->click();
    EXPECT_TRUE(rowOf(sparse).isValid());
    EXPECT_FALSE(rowOf(clean).isValid());
    browser->filterErrorsButton()->click();
    EXPECT_TRUE(rowOf(clean).isValid());

    browser->treeView()->expandAll();
    choose(sparse);
    ostreltest::processEvents();
    EXPECT_TRUE(browser->infoWidget()->errorsLabel()->isVisible());
    uitest::saveScreenshot(browser.get(), QStringLiteral("selectionbrowser_warning_details"));
    // choose adds to what is selected, so without this the pane would be given the sparse
    // selection as well as the overlapping one.
    browser->treeView()->selectionModel()->clearSelection();
    choose(data->selectionGroup(QStringLiteral("A"))->selection(0));
    ostreltest::processEvents();
    uitest::saveScreenshot(browser.get(), QStringLiteral("selectionbrowser_error_details"));
}

// The match is case-sensitive: "Zirc" finds Zircon_1 and "zirc" does not. A row maps through the
// filter only if its parent is accepted as well, so finding zircon also shows that its group was
// kept, though the group's name does not contain the text.
TEST_F(SelectionBrowsing, TheNameFilterKeepsMatchingSelectionsUnderTheirGroups)
{
    const auto zircon = add(a, 10, 20, QStringLiteral("Zircon_1"));
    const auto glass = add(a, 30, 40, QStringLiteral("NIST610"));
    browser->filterLineEdit()->setText(QStringLiteral("Zirc"));
    EXPECT_TRUE(rowOf(zircon).isValid());
    EXPECT_FALSE(rowOf(glass).isValid());
    browser->filterLineEdit()->setText(QStringLiteral("zirc"));
    EXPECT_FALSE(rowOf(zircon).isValid());
}

// The tree's current row decides what is shown. A group as the current row sends no request. For
// the selection, 1000 - 15 = 985 s and 1010 + 15 = 1025 s, which the signal carries as date-times,
// checked here in milliseconds, followed by the selection itself.
TEST_F(SelectionBrowsing, GoToSelectionAsksForItsRangeWidenedBy15Seconds)
{
    const auto s = add(a, 1000, 1010, QStringLiteral("s"));
    QSignalSpy spy(data, &DataManager::requestTimeRange);
    browser->treeView()->setCurrentIndex(rowOf(a));
    browser->showSelectionInTimeSeries();
    EXPECT_EQ(spy.count(), 0);
    browser->treeView()->setCurrentIndex(rowOf(s));
    browser->showSelectionInTimeSeries();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDateTime().toMSecsSinceEpoch(), 985000);
    EXPECT_EQ(spy.at(0).at(1).toDateTime().toMSecsSinceEpoch(), 1025000);
    EXPECT_EQ(spy.at(0).at(2).value<QSharedPointer<Selection>>(), s);
}

TEST_F(SelectionBrowsing, ChoosingRowsFeedsTheDetailsPane)
{
    const auto s = add(a, 10, 20, QStringLiteral("s"));
    browser->treeView()->expandAll();
    choose(s);
    // Asserted rather than expected, because first() on an empty list is not allowed.
    ASSERT_EQ(browser->infoWidget()->shownSelections().size(), 1);
    EXPECT_EQ(browser->infoWidget()->shownSelections().first(), s);
    uitest::saveScreenshot(browser.get(), QStringLiteral("selectionbrowser_selection"));
}

} // namespace

namespace {

// Puts "[xx] " before every text of the browser's own context.
class MarkingTranslator : public QTranslator
{
public:
    // The context is the class name that tr() passes along. For other contexts the null string
    // means that no translation was found, so Qt falls back to the source text.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (QByteArray(context) == "SelectionBrowser") return QStringLiteral("[xx] ") + QString::fromUtf8(source);
        return {};
    }
    // A translator with nothing loaded reports itself as empty, and Qt sends no language change
    // event when an empty one is installed.
    bool isEmpty() const override { return false; }
};

TEST_F(SelectionBrowsing, ALanguageChangeSetsTheTextsAgain)
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // The language change reaches the widgets through the event loop, so the texts are compared
    // after it has run, here and again after the translator is removed.
    ostreltest::processEvents();
    EXPECT_EQ(browser->checkSelsButton()->text(), QStringLiteral("[xx] Recheck"));
    EXPECT_EQ(browser->filterLineEdit()->placeholderText(), QStringLiteral("[xx] Search..."));
    // The tool tips set at construction are fixed English.
    EXPECT_EQ(browser->checkSelsButton()->toolTip(), QStringLiteral("Recheck selections for errors and warnings"));
    QCoreApplication::removeTranslator(&translator);
    ostreltest::processEvents();
    EXPECT_EQ(browser->checkSelsButton()->text(), QStringLiteral("Recheck"));
}

// Choosing two selections and a group shows that the editor takes objects of both kinds at once.
TEST_F(SelectionBrowsing, EditDynamicPropertiesOpensOneRowPerChosenObject)
{
    const auto s1 = add(a, 10, 20, QStringLiteral("s1"));
    const auto s2 = add(a, 30, 40, QStringLiteral("s2"));
    choose(s1);
    choose(s2);
    choose(b);
    QStringList entries;
    // Armed before the menu opens, because onCustomContextMenu does not return while the menu is
    // up. The callback notes the entries, picks the second one, closes the menu and only then
    // triggers the action.
    QTimer::singleShot(50, [&entries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) entries << action->text();
        // value(1) gives a null pointer if the menu has fewer than two entries, hence the check
        // before triggering.
        QAction* edit = menu->actions().value(1);
        menu->close();
        if (edit) edit->trigger();
    });
    browser->onCustomContextMenu(QPoint(5, 5));
    ostreltest::processEvents();
    EXPECT_EQ(entries, (QStringList{"Go to this selection in Time Series View", "Edit dynamic properties"}));
    DynamicPropertyEditor* editor = nullptr;
    // The editor is a window of its own, not a child of the browser, so it is sought among the
    // top-level widgets. Hidden editors are passed over.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* e = qobject_cast<DynamicPropertyEditor*>(w); e && e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    // One row per object: the two selections and the group.
    EXPECT_EQ(editor->tableView()->model()->rowCount(), 3);
    EXPECT_GT(editor->tableView()->model()->columnCount(), 0);
    editor->close();
}

} // namespace

namespace {

// Copying must not depend on the "UUID" property: a selection without it neither throws nor gets
// dropped or merged with another one.
TEST_F(SelectionBrowsing, ASelectionWithoutItsIdentifierIsStillCopied)
{
    const auto kept = add(a, 10, 20, QStringLiteral("kept"));
    const auto bare = add(a, 30, 40, QStringLiteral("bare"));
    bare->removeProperty(QStringLiteral("UUID"));
    choose(kept);
    choose(bare);
    answerGroupDialog(QStringLiteral("B"), 0, 0);
    EXPECT_NO_THROW(browser->copySelections());
    EXPECT_EQ(contents(b), QStringLiteral("kept[10,20] bare[30,40]"));
}

} // namespace

namespace {

// Uses a plain TEST with a bare session, as BrowserFixture would supply the beam data whose
// absence is tested. The recheck must report the problem as a log warning and not let an exception
// escape from the click handler.
TEST(SelectionBrowserWithoutData, RecheckWithoutATotalBeamWarnsInsteadOfThrowing)
{
    ASSERT_TRUE(Session().newSession());
    DataManager* data = Session().data();
    auto g = data->createSelectionGroup(QStringLiteral("G"), SelectionGroup::sgSample);
    g->addSelection(QSharedPointer<Selection>::create(g, 10, 20));
    SelectionBrowser browser(data);
    const auto mark = OvLog().messageCount();
    EXPECT_NO_THROW(browser.checkSelsButton()->click());
    bool warned = false;
    const auto entries = OvLog().entries();
    // Starts at the mark, so warnings logged before the click do not count. The start of the
    // message is enough for a match, since the rest may give details.
    for (int i = int(mark); i < entries.size(); ++i)
        warned = warned || (entries[i]->type() == LogEntry::Warning &&
                            entries[i]->message().startsWith(QStringLiteral("Could not check the selections")));
    EXPECT_TRUE(warned);
}

} // namespace

namespace {

// Whether the icon, drawn at 32 px, has an opaque pixel of the colour.
bool iconHasColour(const QIcon& icon, const QColor& colour)
{
    // The loops go by the image's real size, since a pixmap can come out larger than 32 px on a
    // high-density screen. A null icon gives an image of width 0 and so false.
    const QImage image = icon.pixmap(32, 32).toImage();
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            // The match is exact and asks for full opacity, so blended pixels at the edge of a
            // shape do not count as its colour.
            const QColor p = image.pixelColor(x, y);
            if (p.alpha() == 255 && p.rgb() == colour.rgb()) return true;
        }
    return false;
}

// An error gives a red icon, a warning a yellow one, and clean selections neither. The two
// identical [10,20] ranges must show red without yellow.
TEST_F(SelectionBrowsing, TheRecheckIconShowsTheWorstStatus)
{
    struct Case {
        const char* label;
        // Takes the fixture as an argument and reads f.a when it runs, because SetUp is run again
        // for each case and the groups are then those of the new session.
        std::function<void(BrowserFixture&)> seed;
        bool red;
        bool yellow;
    };
    const Case cases[] = {
        {"an exact overlap", [](BrowserFixture& f) {
             f.add(f.a, 10, 20, QStringLiteral("x"));
             f.add(f.a, 10, 20, QStringLiteral("y"));
         }, true, false},
        {"a sparse selection", [](BrowserFixture& f) { f.add(f.a, 100.5, 102, QStringLiteral("few")); }, false, true},
        {"clean selections", [](BrowserFixture& f) { f.add(f.a, 100, 200, QStringLiteral("fine")); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The test framework has already run SetUp once, so a case first tears that down and then
        // starts again with no selections left from the one before. The last SetUp is matched by
        // the framework's own TearDown.
        TearDown();
        SetUp();
        c.seed(*this);
        browser->checkSelsButton()->click();
        const QIcon icon = browser->checkSelsButton()->icon();
        EXPECT_EQ(iconHasColour(icon, QColor(255, 0, 0)), c.red);
        EXPECT_EQ(iconHasColour(icon, QColor(255, 255, 0)), c.yellow);
    }
}

} // namespace

namespace {

TEST_F(SelectionBrowsing, NewGroupAddsTheTypedGroup)
{
    // The click returns while the popup is still open, so the test fills it in directly instead of
    // queuing an answer beforehand.
    browser->newGroupButton()->click();
    ostreltest::processEvents();
    QWidget* popup = nullptr;
    // The popup is a top-level widget, found by its object name. The visibility check skips one
    // that has been closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("NewGroupPopup") && w->isVisible()) popup = w;
    ASSERT_NE(popup, nullptr);
    popup->findChild<QLineEdit*>(QStringLiteral("GroupName"))->setText(QStringLiteral("Blanks"));
    popup->findChild<QCheckBox*>(QStringLiteral("BaselineGroup"))->setChecked(true);
    popup->findChild<QToolButton*>(QStringLiteral("AddGroup"))->click();
    ostreltest::processEvents();
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("Blanks")));
    EXPECT_EQ(data->selectionGroup(QStringLiteral("Blanks"))->type(), SelectionGroup::sgBaseline);
    // The tree lists it under the baselines.
    EXPECT_TRUE(rowOf(data->selectionGroup(QStringLiteral("Blanks"))).isValid());
}

} // namespace

namespace {

// The type of a new group follows from its name: one that matches a known reference material gives
// sgReferenceMaterial, where other names typed into this dialog give sgSample.
TEST_F(SelectionBrowsing, ANewGroupNamedAfterAReferenceMaterialIsAReferenceMaterialGroup)
{
    QTemporaryDir folder;
    {
        // The inner scope closes the file, and so flushes the JSON, before the manager is told to
        // read the folder.
        ReferenceMaterial rm;
        rm.setProperty(QStringLiteral("Name"), QStringLiteral("NIST610"));
        rm.setProperty(QStringLiteral("Matrix"), QStringLiteral("Glass"));
        QJsonObject json;
        rm.write(json);
        QFile f(folder.filePath(QStringLiteral("NIST610.json")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(json).toJson());
    }
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), folder.path());
    Session().RMs()->changeRMFolder(folder.path());
    add(a, 10, 20, QStringLiteral("s"));
    choose(a);
    QStringList offered;
    // Written out instead of using answerGroupDialog because the offered names have to be read
    // before one is typed. The crops keep the dialog's starting values, which must be zero for the
    // copy to be s[10,20].
    uitest::onNextModal([&offered](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return;
        auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("groupComboBox"));
        for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
        combo->setEditText(QStringLiteral("NIST610"));
        uitest::saveScreenshot(dialog, QStringLiteral("selectionbrowser_copy_dialog"));
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    browser->copySelections();
    // The setting outlives this test while the temporary folder does not, so it is removed before
    // later tests could read it.
    QSettings().remove(QStringLiteral("Paths/ReferenceMaterialPath"));
    // The session's groups first, then the reference materials not among them.
    EXPECT_EQ(offered, (QStringList{"Base", "A", "B", "NIST610"}));
    ASSERT_TRUE(data->isSelectionGroup(QStringLiteral("NIST610")));
    EXPECT_EQ(data->selectionGroup(QStringLiteral("NIST610"))->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(contents(data->selectionGroup(QStringLiteral("NIST610"))), QStringLiteral("s[10,20]"));
}

} // namespace
