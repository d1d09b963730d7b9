/*
 * Puts the pop-up, the light box, the collapsible section and the sliding stack through their
 * public calls and synthetic input, then checks geometry, visibility and object lifetime. Each
 * test builds its own widgets, so no state passes from one test to the next. Results that come
 * through layouts or deferred deletion are read after the event loop has run, and animated ones
 * are awaited with waitFor. Checks that follow a call with no event processing in between also
 * require the effect to be immediate.
 */
#include "widgets/animatedcontainers.h"
#include "widgets/popupwidget.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <gtest/gtest.h>

TEST(PopupWidgetTest, OpensAboveInTheLowerHalfAndBelowOtherwise)
{
    uitest::applyTheme(QStringLiteral("dark"));
    const int H = QGuiApplication::primaryScreen()->geometry().height();
    // A 400 x 300 pop-up: above the point it sits at (x - 200, y - 300) with the tip at the middle of
    // its bottom edge; below it at (x - 200, y) with the tip at the middle of its top edge. On a
    // 1080-pixel screen (1000, 800) gives (800, 500) and (1000, 200) gives (800, 200).
    struct Case {
        int y;
        bool above;
        const char* shot;
    };
    // On a 1080-pixel screen the three heights are 810, 216 and 540. The last is the boundary: a
    // point exactly at half height still gets its pop-up below.
    const Case cases[] = {{H * 3 / 4, true, "popup_pointing_down"}, {H / 5, false, "popup_pointing_up"}, {H / 2, false, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        PopupWidget popup(nullptr, 400, 300);
        auto* content = new QLabel(QStringLiteral("Axis range: 0 to 250 s"));
        content->setAlignment(Qt::AlignCenter);
        popup.setWidget(content);
        popup.pointTo(QPoint(500, c.y));
        ostreltest::processEvents();
        EXPECT_TRUE(popup.isVisible());
        // The left edge is 500 - 400 / 2 = 300 in every case. At y = 810 the top is 810 - 300 =
        // 510, at y = 216 it stays 216.
        EXPECT_EQ(popup.pos(), QPoint(300, c.above ? c.y - 300 : c.y));
        EXPECT_EQ(popup.size(), QSize(400, 300));
        auto* layout = popup.layout();
        const QRectF box = popup.outline().boundingRect();
        if (c.above) {
            EXPECT_EQ(layout->indexOf(content), 0);
            // 199.5 is half of 399, the outline width checked below, so the probe lies on the
            // arrow's axis.
            EXPECT_TRUE(popup.outline().contains(QPointF(199.5, 285)));  // the arrow, bottom middle
            EXPECT_FALSE(popup.outline().contains(QPointF(20, 290)));     // beside the arrow: open
        } else {
            // The spacer takes the first place here and moves the content down, leaving the top
            // strip to the arrow. In the other case the content comes first.
            EXPECT_EQ(layout->indexOf(popup.spacer()), 0);
            EXPECT_TRUE(popup.outline().contains(QPointF(199.5, 15)));
            EXPECT_FALSE(popup.outline().contains(QPointF(20, 10)));
        }
        EXPECT_NEAR(box.width(), 399, 1);
        if (c.shot) uitest::saveScreenshot(&popup, QString::fromLatin1(c.shot));
    }
}

TEST(PopupWidgetTest, DismissalAndDeleteOnDismissed)
{
    // The guarded pointer becomes null when the pop-up is destroyed, so the checks can tell a
    // hidden pop-up from a deleted one.
    QPointer<PopupWidget> popup = new PopupWidget(nullptr, 200, 100);
    popup->setDeleteOnDismissed(true);
    popup->setDeleteOnDismissed(false);
    popup->pointTo(QPoint(300, 100));
    QTest::keyClick(popup, Qt::Key_Escape);
    // Gives a deferred deletion the chance to run; without this step the next check would pass
    // even if one were pending.
    ostreltest::processEvents();
    ASSERT_FALSE(popup.isNull()); // no link to deleteLater is left
    EXPECT_FALSE(popup->isVisible());
    popup->pointTo(QPoint(300, 100)); // can be pointed again
    EXPECT_TRUE(popup->isVisible());
    popup->setDeleteOnDismissed(true);
    QTest::keyClick(popup, Qt::Key_Return);
    // The result has to be read before the events run, because the deferred deletion destroys the
    // pop-up in the next step.
    EXPECT_EQ(popup->result(), QDialog::Accepted);
    ostreltest::processEvents();
    EXPECT_TRUE(popup.isNull());
}

TEST(LightBoxTest, SnapshotFollowsResizesAndNewChildrenHideIt)
{
    uitest::applyTheme(QStringLiteral("dark"));
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Scheme settings under the light box")));
    layout->addWidget(new QPushButton(QStringLiteral("Crunch data")));
    window.show();
    ostreltest::processEvents();

    // A child created after its parent was shown stays hidden until it is shown itself, which the
    // visibility check below relies on.
    auto* box = new QLightBoxWidget(&window);
    auto* message = new QLabel(QStringLiteral("Processing..."), box);
    message->setProperty("ostrel_type", QStringLiteral("LightBoxLabel"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(message, 0, Qt::AlignCenter);
    EXPECT_FALSE(box->isVisible());
    window.resize(420, 320); // hidden: ignored
    ostreltest::processEvents();
    EXPECT_TRUE(box->snapshot().isNull());

    box->show();
    ostreltest::processEvents();
    // Showing the box must catch up with the resize it ignored while hidden: 420 x 320, not the
    // 400 x 300 it was created under.
    EXPECT_EQ(box->size(), QSize(420, 320));
    EXPECT_EQ(box->snapshot().size(), QSize(420, 320));
    uitest::saveScreenshot(&window, QStringLiteral("light_box_dark"));
    window.resize(500, 350);
    ostreltest::processEvents();
    EXPECT_EQ(box->snapshot().size(), QSize(500, 350));
    EXPECT_EQ(box->size(), QSize(500, 350));

    // No events are processed before the check, so the box must hide while the label is being
    // constructed. The window owns the label.
    new QLabel(QStringLiteral("late child"), &window);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), &window);

    // Both objects are declared after the window and so are destroyed before it. Each leaves its
    // parent's child list in time, and the window never deletes an object on the stack.
    QWidget inner(&window);
    // With true the light box attaches to the top-level window of the given widget instead of the
    // widget itself.
    QLightBoxWidget whole(&inner, true);
    EXPECT_EQ(whole.parentWidget(), &window);
}

TEST(SectionWidgetTest, OpensToItsContentHeightAndBack)
{
    uitest::applyTheme(QStringLiteral("dark"));
    QWidget host;
    auto* hostLayout = new QVBoxLayout(&host);
    auto* section = new SectionWidget(&host, QStringLiteral("Common-Pb correction"), 30);
    hostLayout->addWidget(section);
    hostLayout->addStretch();
    auto* content = new QVBoxLayout;
    for (const char* t : {"Method: 207", "Reference age: 500 Ma", "Model: Stacey & Kramers"})
        content->addWidget(new QLabel(QString::fromLatin1(t)));
    section->setContentLayout(content);
    const int contentHeight = content->sizeHint().height();
    host.resize(320, 220);
    host.show();
    ostreltest::processEvents();
    EXPECT_EQ(section->contentArea()->maximumHeight(), 0);
    // Taken while closed, this is the base to which the content height is added once the section
    // is open.
    const int collapsed = section->height();

    QTest::mouseClick(section->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(section->toggleButton()->arrowType(), Qt::DownArrow);
    // The maximum height moves step by step during the animation, so equality with the target
    // marks its end.
    EXPECT_TRUE(ostreltest::waitFor([&] { return section->contentArea()->maximumHeight() == contentHeight; }));
    ostreltest::processEvents();
    EXPECT_EQ(section->maximumHeight(), collapsed + contentHeight);
    uitest::saveScreenshot(&host, QStringLiteral("section_open_dark"));

    // A second layout replaces the first; its heights apply from the next toggle.
    auto* taller = new QVBoxLayout;
    for (int i = 0; i < 6; ++i)
        taller->addWidget(new QLabel(QStringLiteral("row %1").arg(i)));
    // Shows that the section deletes the replaced layout at once, as no events run before the null
    // check.
    QPointer<QLayout> first(content);
    section->setContentLayout(taller);
    const int tallerHeight = taller->sizeHint().height(); // the height the animation was given
    EXPECT_TRUE(first.isNull());
    // The section is still open from the first click, so this one closes it. Only the opening
    // after that can show the new height.
    QTest::mouseClick(section->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(section->toggleButton()->arrowType(), Qt::RightArrow);
    EXPECT_TRUE(ostreltest::waitFor([&] { return section->contentArea()->maximumHeight() == 0; }));
    QTest::mouseClick(section->toggleButton(), Qt::LeftButton);
    EXPECT_TRUE(ostreltest::waitFor([&] { return section->contentArea()->maximumHeight() == tallerHeight; }));
}

TEST(SlidingStackedWidgetTest, SlidesWrapAndRefuseOverlaps)
{
    struct Case {
        bool vertical;
        bool wrap;
        int expected;       // index after slideInNext from the last page
        bool slid;
    };
    // From page 2 of 3 the next index is (2 + 1) mod 3 = 0 with wrapping. Without it there is no
    // next page, and the index stays 2.
    const Case cases[] = {{false, true, 0, true}, {true, true, 0, true}, {false, false, 2, false}};
    for (const Case& c : cases) {
        // The trace number reads 1 for horizontal with wrap, 11 for vertical with wrap and 0 for
        // horizontal without.
        SCOPED_TRACE(c.vertical * 10 + c.wrap);
        SlidingStackedWidget stack;
        stack.resize(300, 200);
        for (int i = 0; i < 3; ++i)
            stack.addWidget(new QLabel(QStringLiteral("page %1").arg(i)));
        stack.setSpeed(40);
        stack.setVerticalMode(c.vertical);
        stack.setWrap(c.wrap);
        stack.setCurrentIndex(2);
        stack.show();
        QSignalSpy done(&stack, &SlidingStackedWidget::animationFinished);
        stack.slideInNext();
        EXPECT_EQ(stack.isSliding(), c.slid);
        if (c.slid) {
            // The new page starts off to the right (horizontal) or below (vertical).
            const QPoint start = stack.widget(0)->pos();
            if (c.vertical) EXPECT_GT(start.y(), 0);
            else EXPECT_GT(start.x(), 0);
            stack.slideInPrevious(); // dropped while the first runs
            EXPECT_TRUE(ostreltest::waitFor([&] { return done.count() >= 1; }));
            ostreltest::processEvents();
            // A second slide would finish later than the first, so this extra wait gives its
            // signal time to arrive before the count is checked.
            QTest::qWait(100);
            EXPECT_EQ(done.count(), 1);
            EXPECT_EQ(stack.widget(2)->pos(), QPoint(0, 0)); // the old page is back in place
            EXPECT_FALSE(stack.widget(2)->isVisible());
        }
        EXPECT_EQ(stack.currentIndex(), c.expected);
    }
}

TEST(SlidingStackedWidgetTest, EmptyStacksAndForeignWidgetsAreIgnored)
{
    SlidingStackedWidget stack;
    stack.setWrap(true);
    // With no pages, a wrap modulo the page count would divide by zero, so these calls must return
    // before that.
    stack.slideInNext();
    stack.slideInPrevious();
    stack.slideInIndex(5);
    stack.slideInIndex(-1);
    EXPECT_FALSE(stack.isSliding());
    stack.addWidget(new QLabel(QStringLiteral("only")));
    QLabel stranger;
    stack.slideInWidget(&stranger);
    stack.slideInWidget(nullptr);
    EXPECT_FALSE(stack.isSliding());
    stack.slideInIndex(7); // 7 mod 1 is the current page: nothing to do
    EXPECT_FALSE(stack.isSliding());
    EXPECT_EQ(stack.currentIndex(), 0);
}
