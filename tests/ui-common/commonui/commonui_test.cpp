/*
 * Checks the object that CUI() returns: it stays the same between calls, and it keeps a list of
 * windows. That list is shared by the whole process, so the fixture empties it around each case.
 * Windows enter it one at a time and leave when they are destroyed or when the list is emptied as
 * a whole. Removal deletes windows only once events are processed, so the order of checks and
 * event handling matters.
 */
#include "commonui/commonui.h"

#include "testenv.h"

#include <QPointer>
#include <QUndoStack>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

TEST(CommonUITest, EveryCallGivesTheSameFacadeAndTheSameUndoStack)
{
    CommonUI* first = &CUI();
    QUndoStack* stack = first->undoStack();
    // Two null pointers would also compare equal below, so null is ruled out first.
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(&CUI(), first);
    EXPECT_EQ(CUI().undoStack(), stack);
}

namespace {

// A fresh, empty window list around each case; the facade outlives them all.
class WindowListTest : public ::testing::Test
{
protected:
    void SetUp() override { CUI().removeAllWindows(); }
    void TearDown() override
    {
        // Widgets local to a test body are already destroyed here, so they must have left the list
        // by themselves.
        CUI().removeAllWindows();
        ostreltest::processEvents();
    }
};

} // namespace

TEST_F(WindowListTest, IndicesOutsideTheListGiveNull)
{
    EXPECT_EQ(CUI().windowCount(), 0);
    EXPECT_EQ(CUI().window(0), nullptr);
    QWidget w;
    CUI().appendWindow(&w);
    EXPECT_EQ(CUI().window(0), &w);
    EXPECT_EQ(CUI().window(-1), nullptr);
    EXPECT_EQ(CUI().window(CUI().windowCount()), nullptr);
}

TEST_F(WindowListTest, AWindowAppendedTwiceCountsTwiceAndLeavesWhollyWhenDestroyed)
{
    QWidget kept;
    auto* twice = new QWidget;
    CUI().appendWindow(&kept);
    CUI().appendWindow(twice);
    CUI().appendWindow(twice);
    EXPECT_EQ(CUI().windowCount(), 3);
    delete twice;
    // Both entries of the destroyed window go, not just the first match: 3 becomes 1.
    EXPECT_EQ(CUI().windowCount(), 1);
    EXPECT_EQ(CUI().window(0), &kept);
}

TEST_F(WindowListTest, HidingKeepsTheListClosingAndRemovingEmptyIt)
{
    struct Case {
        const char* what;
        std::function<void()> act;
        int countAfter;
        bool visibleAfter;
        bool deleted;
    };
    const Case cases[] = {
        {"hide", [] { CUI().hideAllWindows(); }, 2, false, false},
        {"close", [] { CUI().closeAllWindows(); }, 0, false, false},
        {"remove", [] { CUI().removeAllWindows(); }, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* a = new QWidget;
        auto* b = new QWidget;
        QPointer<QWidget> pa(a), pb(b);
        a->show();
        b->show();
        CUI().appendWindow(a);
        CUI().appendWindow(b);
        c.act();
        EXPECT_EQ(CUI().windowCount(), c.countAfter);
        // The raw pointers are still valid after a removal, because the deletion waits for the
        // event processing below.
        EXPECT_EQ(a->isVisible(), c.visibleAfter);
        EXPECT_EQ(b->isVisible(), c.visibleAfter);
        ostreltest::processEvents();
        EXPECT_EQ(pa.isNull(), c.deleted);
        EXPECT_EQ(pb.isNull(), c.deleted);
        // Hiding and closing leave the windows alive, so they are deleted here. After a removal
        // the pointers are null and the delete does nothing.
        delete pa.data();
        delete pb.data();
        CUI().removeAllWindows();
    }
}

TEST_F(WindowListTest, AWindowDeletedAfterTheListWasEmptiedChangesNothing)
{
    auto* gone = new QWidget;
    QWidget other;
    CUI().appendWindow(gone);
    CUI().closeAllWindows();
    CUI().appendWindow(&other);
    // This window is no longer listed, so its destruction must not take out the entry added since.
    delete gone;
    EXPECT_EQ(CUI().windowCount(), 1);
    EXPECT_EQ(CUI().window(0), &other);
}

namespace {

// A window whose closing deletes another window at once.
class ClosingDeletes : public QWidget
{
public:
    explicit ClosingDeletes(QWidget* other) : m_other(other) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // The guarded pointer turns null after this, so a second close event deletes nothing.
        delete m_other.data();
        QWidget::closeEvent(event);
    }

private:
    QPointer<QWidget> m_other;
};

} // namespace

TEST_F(WindowListTest, ClosingAWindowThatDeletesALaterOneDoesNotTouchTheDeletedOne)
{
    auto* dependent = new QWidget;
    QPointer<QWidget> watch(dependent);
    ClosingDeletes owner(dependent);
    CUI().appendWindow(&owner);
    CUI().appendWindow(dependent);
    owner.show();
    dependent->show();
    // The owner is first in the list, so the dependent window vanishes while the closing is still
    // under way.
    CUI().closeAllWindows();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(CUI().windowCount(), 0);
}
