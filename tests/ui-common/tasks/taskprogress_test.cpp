/*
 * Exercises the overlays that a progress manager places on a host widget for tasks registered with
 * the session, and the ring that draws their progress. A task is a plain QObject carrying its
 * title and animation choice as dynamic properties. Registering it queues the creation of an
 * overlay, and later session updates show, fill or hide that overlay, so the tests process events
 * after session calls before they look at a widget. The fixture owns the task objects and clears
 * them from the session before they are destroyed. The ring test needs no session and samples
 * pixels of rendered images instead.
 */
#include "sessionmanager.h"
#include "widgets/overlaybutton.h"
#include "widgets/taskprogress.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The property "task_not_animated" is set only to switch animation off; a task without it is
// animated.
std::unique_ptr<QObject> taskObject(const char* title, bool animated = true)
{
    auto obj = std::make_unique<QObject>();
    obj->setProperty("task_title", QString::fromLatin1(title));
    if (!animated) obj->setProperty("task_not_animated", true);
    return obj;
}

// Tells whether a pixel has the colour of the progress sweep. Each channel may differ by up to 29,
// so red passes from 81 to 139, which leaves room for blended shades.
bool sweepAt(const QImage& image, int x, int y)
{
    const QColor c = image.pixelColor(x, y);
    return std::abs(c.red() - 110) < 30 && std::abs(c.green() - 190) < 30 && std::abs(c.blue() - 235) < 30;
}

class TaskOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::applyTheme(QStringLiteral("dark"));
        // The geometry checks are worked out from this size, so changing it changes the expected
        // rectangles.
        area.resize(800, 500);
        area.show();
        manager = std::make_unique<OstrelProgressManager>(&area);
        manager->setClearDelay(50);
    }
    // Runs while the manager and the task objects still exist, so that the session gives up its
    // tasks and queued work finishes before either is destroyed. A task that the test has cleared
    // itself is cleared here a second time.
    void TearDown() override
    {
        for (auto& t : tasks)
            Session().clearTask(t.get());
        ostreltest::processEvents();
    }
    // Registers a task and processes events so that its overlay exists on return. The fixture
    // keeps ownership; the returned pointer stays valid when the vector grows, since only the
    // unique_ptrs move.
    QObject* start(const char* title, bool animated = true)
    {
        tasks.push_back(taskObject(title, animated));
        Session().registerTask(tasks.back().get());
        ostreltest::processEvents();
        return tasks.back().get();
    }
    // Members are destroyed in reverse order: the tasks, then the manager, then the area the
    // manager was given.
    QWidget area;
    std::unique_ptr<OstrelProgressManager> manager;
    std::vector<std::unique_ptr<QObject>> tasks;
};

} // namespace

TEST_F(TaskOverlayTest, OverlaysShowOnlyWithMessageOrProgress)
{
    QObject* quiet = start("Quiet");
    TaskWidget* w = manager->widgetFor(quiet);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), "Task_Quiet");
    // The overlay is created at once but stays hidden while the task has neither a message nor
    // progress.
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->property("Animating").toBool());

    Session().updateTaskProgress(std::numeric_limits<double>::quiet_NaN(), quiet);
    ostreltest::processEvents();
    EXPECT_TRUE(w->isVisible()); // NaN is not 0
    Session().updateTaskProgress(0.0, quiet);
    ostreltest::processEvents();
    EXPECT_FALSE(w->isVisible());
    // Progress is still 0 here, so the message alone brings the overlay back.
    Session().updateTaskMessage(QStringLiteral("Reading"), quiet);
    ostreltest::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->message(), "Reading");
    EXPECT_TRUE(ostreltest::waitFor([&] { return !w->property("Animating").toBool(); }, 2000));

    // The close button only hides: the next update shows it again.
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    Session().updateTaskProgress(30, quiet);
    ostreltest::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_DOUBLE_EQ(w->ring()->progress(), 30.0);

    // The QPointer becomes null when the overlay is deleted, which lets the wait detect it; w
    // itself would be left dangling.
    QPointer<TaskWidget> guard(w);
    Session().clearTask(quiet);
    ostreltest::processEvents();
    EXPECT_TRUE(ostreltest::waitFor([&] { return guard.isNull(); }, 3000));
    EXPECT_EQ(manager->overlayCount(), 0);
}

TEST_F(TaskOverlayTest, RowsStackAndFollowIndices)
{
    QObject* a = start("Import");
    QObject* b = start("Export", false);
    QObject* c = start("Scheme");
    // First placement by overlay count: rows 1, 2, 3 from the bottom of the 500-pixel area.
    EXPECT_EQ(manager->widgetFor(a)->geometry(), QRect(500, 450, 300, 50));
    // Row n is at x = 800 - 300 = 500 and y = 500 - 50 * n, so the second is at 400 and the third
    // at 350.
    EXPECT_EQ(manager->widgetFor(b)->geometry(), QRect(500, 400, 300, 50));
    EXPECT_EQ(manager->widgetFor(c)->geometry(), QRect(500, 350, 300, 50));
    EXPECT_FALSE(manager->widgetFor(b)->property("Animating").toBool());
    EXPECT_EQ(manager->widgetFor(b)->graphicsEffect(), nullptr);
    const char* messages[] = {"Importing 12 files", "Writing results.xlsx", "Fitting down-hole"};
    const double progress[] = {0, 50, 100};
    int i = 0;
    for (QObject* t : {a, b, c}) {
        Session().updateTaskMessage(QString::fromLatin1(messages[i]), t);
        Session().updateTaskProgress(progress[i], t);
        ++i;
    }
    ostreltest::processEvents();
    // The newest overlay is waited for so that the screenshot doesn't catch it in mid-animation.
    EXPECT_TRUE(ostreltest::waitFor([&] { return !manager->widgetFor(c)->property("Animating").toBool(); }, 2000));
    uitest::saveScreenshot(&area, QStringLiteral("task_overlays_dark"));

    // After a resize the rows follow the registration indices (0, 1, 2).
    area.resize(900, 600);
    ostreltest::processEvents();
    // In the 900 x 600 area, x = 900 - 300 = 600 and y = 600 - 50 * (index + 1): 550 for index 0
    // and 450 for index 2.
    EXPECT_EQ(manager->widgetFor(a)->geometry(), QRect(600, 550, 300, 50));
    EXPECT_EQ(manager->widgetFor(c)->geometry(), QRect(600, 450, 300, 50));
    uitest::applyTheme(QStringLiteral("light"));
    uitest::saveScreenshot(&area, QStringLiteral("task_overlays_light"));
    // The ring test chooses no theme of its own, so dark is put back for what runs later.
    uitest::applyTheme(QStringLiteral("dark"));
}

TEST_F(TaskOverlayTest, TaskClearedBeforeItsOverlayGetsNone)
{
    // Not made with start(), which would process events and create the overlay before the task
    // could be cleared.
    auto obj = taskObject("Brief");
    uitest::MessageCapture capture;
    Session().registerTask(obj.get());
    Session().clearTask(obj.get()); // before the queued creation runs
    ostreltest::processEvents();
    EXPECT_EQ(manager->widgetFor(obj.get()), nullptr);
    // A null object and a task without an overlay must each end in a logged message, not in a
    // crash.
    manager->updateTask(nullptr);
    manager->updateTask(obj.get());
    EXPECT_TRUE(capture.contains(QStringLiteral("called with a null object")));
    EXPECT_TRUE(capture.contains(QStringLiteral("not in the map of task widgets")));
}

TEST(TaskProgressWidgetTest, RingSweepsClockwiseFromTwelve)
{
    // 50 x 50 ring: the rectangle shrinks by 1, then by 10 % of 48 on each side; the sweep covers
    // the ring between radius 13.4 and 19.2 around (25, 25). Sample at radius 16.
    struct Case {
        double progress;
        bool right, left;
    };
    // Half progress must colour the right side only, which fixes both the start at twelve and the
    // direction.
    const Case cases[] = {{0, false, false}, {50, true, false}, {100, true, true}};
    QWidget host;
    auto* row = new QHBoxLayout(&host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        TaskProgressWidget ring;
        ring.setProgress(c.progress);
        // Created after setProgress, so it counts only signals sent during painting; drawing the
        // ring must not report a change.
        QSignalSpy spy(&ring, &TaskProgressWidget::progressChanged);
        const QImage image = ring.grab().toImage();
        // The samples lie 16 pixels either side of the centre: 25 + 16 = 41 and 25 - 16 = 9.
        EXPECT_EQ(sweepAt(image, 41, 25), c.right);
        EXPECT_EQ(sweepAt(image, 9, 25), c.left);
        EXPECT_FALSE(sweepAt(image, 25, 25)); // the hole
        EXPECT_EQ(spy.count(), 0);
        auto* shown = new TaskProgressWidget(&host);
        shown->setProgress(c.progress);
        row->addWidget(shown);
    }
    auto* red = new TaskProgressWidget(&host);
    red->setProgress(75);
    red->setState(TaskProgressWidget::Red);
    row->addWidget(red);
    host.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&host, QStringLiteral("task_rings_0_50_100"));
    const QImage image = red->grab().toImage();
    // In the Red state the centre, a hole in the rings above, is filled with exactly this colour.
    EXPECT_EQ(image.pixelColor(25, 25), QColor(200, 20, 20));
}

TEST_F(TaskOverlayTest, ATwoLineMessageIsShownWhole)
{
    // A message that wraps to two lines in the overlay's width: both lines must fit below the title.
    QObject* import = start("Agilent Importer");
    Session().updateTaskMessage(QStringLiteral("Finished loading agilent sample data of the day's batch folder"), import);
    ostreltest::processEvents();
    TaskWidget* w = manager->widgetFor(import);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    QLabel* message = nullptr;
    // The overlay holds several labels, so the message label is recognised by its text.
    for (QLabel* label : w->findChildren<QLabel*>())
        if (label->text() == w->message()) message = label;
    ASSERT_NE(message, nullptr);
    const int needed = message->heightForWidth(message->width());
    // If the text fitted on one line, the height check below would prove nothing about wrapping.
    EXPECT_GT(needed, message->fontMetrics().height()) << "the message should wrap in this test";
    // The wrapped text must end inside the overlay: in one 50 pixels high, a label starting at 20
    // has 30 pixels for both lines.
    EXPECT_LE(message->geometry().top() + needed, w->height()) << "needs " << needed << " from " << message->geometry().top();
    EXPECT_TRUE(ostreltest::waitFor([&] { return !w->property("Animating").toBool(); }, 2000));
    uitest::saveScreenshot(&area, QStringLiteral("task_overlay_two_lines"));
}
