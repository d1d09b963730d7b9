/*
 * Checks where floating buttons and banners land inside a parent widget, how long a banner lives,
 * and how the side bar and tab bar hold their actions. Expected positions are worked out from the
 * parent's size, the overlay's size and its offsets. Follow-up moves, timeouts and deletions need
 * the event loop, so the checks that depend on them come after processEvents() or waitFor(). The
 * screenshot cases switch the theme for the whole application and go back to dark at the end, so
 * that later cases are not run in light.
 */
#include "widgets/ostrelbars.h"
#include "widgets/overlaybutton.h"
#include "widgets/overlaymessage.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <stdexcept>

TEST(OverlayButtonTest, AnchorsPlaceTheButton)
{
    // Expected corners worked by hand from the anchor table: a 15 x 15 button, offsets 5 and 5.
    struct Case {
        OverlayButton::OverlayAnchor anchor;
        QSize parent;
        QPoint expected;
    };
    // Centre shows the rounding: 101 / 2 = 50 and 15 / 2 = 7, both rounded down, give 43, and the
    // offsets are not added. Coords takes the offsets themselves as the position.
    const Case cases[] = {
        {OverlayButton::TopLeft, {300, 200}, {5, 5}},
        {OverlayButton::TopRight, {300, 200}, {280, 5}},      // 300 - 5 - 15
        {OverlayButton::BottomLeft, {300, 200}, {5, 180}},    // 200 - 5 - 15
        {OverlayButton::BottomRight, {300, 200}, {280, 180}},
        {OverlayButton::Centre, {101, 101}, {43, 43}},        // 50 - 7
        {OverlayButton::Coords, {300, 200}, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.anchor));
        QWidget parent;
        parent.resize(c.parent);
        OverlayButton button(&parent, c.anchor, 5, 5);
        button.setFixedSize(15, 15);
        button.updatePosition();
        EXPECT_EQ(button.pos(), c.expected);
    }
}

TEST(OverlayButtonTest, OffsetsRectanglesAndParentResizes)
{
    QWidget parent;
    parent.resize(300, 200);
    OverlayButton button(&parent, OverlayButton::TopLeft, 0, 0);
    button.setFixedSize(15, 15);
    // A given rectangle's origin counts for TopLeft only.
    button.updatePosition(QRect(10, 20, 100, 100));
    EXPECT_EQ(button.pos(), QPoint(10, 20));
    // Moves the button at once and counts from the parent's corner: the earlier rectangle's origin
    // is not added, or the result would be (17, 28).
    button.setCoords(QPoint(7, 8));
    EXPECT_EQ(button.pos(), QPoint(7, 8));

    OverlayButton coords(&parent, OverlayButton::Coords, 0, 0);
    coords.setCoords(QPoint(10, 20));
    EXPECT_EQ(coords.pos(), QPoint(10, 20));
    // Coords ignores the rectangle altogether; with its origin added the button would stand at
    // (60, 70).
    coords.updatePosition(QRect(50, 50, 10, 10));
    EXPECT_EQ(coords.pos(), QPoint(10, 20));

    // Installed as event filter, the button follows its parent's size.
    OverlayButton corner(&parent, OverlayButton::BottomRight, 5, 5);
    corner.setFixedSize(15, 15);
    parent.installEventFilter(&corner);
    parent.show();
    parent.resize(400, 300);
    ostreltest::processEvents();
    // 400 - 5 - 15 = 380 and 300 - 5 - 15 = 280, from the parent's new size.
    EXPECT_EQ(corner.pos(), QPoint(380, 280));

    // A parentless overlay says so and stays where it is.
    OverlayWidget orphan(nullptr, OverlayWidget::Centre, 0, 0);
    // A place other than the default (0, 0), so that staying put can be told from being moved
    // there.
    orphan.move(3, 4);
    uitest::MessageCapture capture;
    orphan.updatePosition();
    EXPECT_TRUE(capture.contains(QStringLiteral("Couldn't cast parent to QWidget..!?")));
    EXPECT_EQ(orphan.pos(), QPoint(3, 4));
}

TEST(OverlayButtonTest, AButtonShownAgainReturnsToTheRectangleItsOwnerGave)
{
    // A plot places its tool buttons against its data area, which ends short of the widget's right
    // edge; a button hidden and shown again (as the rubber band hides and shows the drag buttons)
    // must come back there, not to the widget's corner on top of its neighbours.
    QWidget parent;
    parent.resize(300, 200);
    // The parent must be visible, or hiding and showing the button would not give it real show
    // events.
    parent.show();
    OverlayButton button(&parent, OverlayButton::TopRight, 20, 20);
    button.setFixedSize(30, 30);
    button.updatePosition(QRect(0, 0, 240, 200));
    EXPECT_EQ(button.pos(), QPoint(190, 20)); // 240 - 20 - 30
    button.hide();
    button.show();
    ostreltest::processEvents();
    EXPECT_EQ(button.pos(), QPoint(190, 20)) << "not 250, against the parent's whole width";
    button.resize(30, 30);
    EXPECT_EQ(button.pos(), QPoint(190, 20));
    // Asked to use the parent's rectangle again, it does, also when shown next.
    button.updatePosition();
    // 300 - 20 - 30: the call without a rectangle also forgets the stored one.
    EXPECT_EQ(button.pos(), QPoint(250, 20));
    button.hide();
    button.show();
    EXPECT_EQ(button.pos(), QPoint(250, 20));
}

TEST(OverlayButtonTest, ScreenshotOfEveryAnchor)
{
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        QWidget parent;
        parent.resize(320, 200);
        const char* names[] = {"TL", "TR", "BL", "BR", "C", "XY"};
        // Walks the anchors as integers, so it needs them numbered from 0 without gaps, Coords
        // last, and names[] in the same order.
        for (int a = 0; a <= OverlayButton::Coords; ++a) {
            auto* b = new OverlayButton(&parent, OverlayButton::OverlayAnchor(a), 5, 5);
            if (a == OverlayButton::Coords) b->setCoords(60, 90);
            b->setText(QString::fromLatin1(names[a]));
            b->setFixedSize(34, 30);
            parent.installEventFilter(b);
        }
        parent.show();
        ostreltest::processEvents();
        uitest::saveScreenshot(&parent, QStringLiteral("overlay_buttons_%1").arg(QLatin1String(theme)));
    }
    uitest::applyTheme(QStringLiteral("dark"));
}

TEST(OverlayMessageTest, BannerPlacementAndWidth)
{
    QWidget parent;
    parent.resize(400, 300);
    // No timeout (0), half the parent's width, 40 high and 10 above its bottom edge: 400 * 0.5 =
    // 200 wide.
    auto* banner = new OverlayMessage(&parent, OverlayMessage::Info, QStringLiteral("hello"), 0, 0.5f, 40, 10);
    EXPECT_EQ(banner->size(), QSize(200, 40));
    EXPECT_EQ(banner->property("ostrel_type").toString(), "OverlayMessage");
    parent.show();
    banner->show();
    ostreltest::processEvents();
    EXPECT_EQ(banner->geometry(), QRect(100, 250, 200, 40)); // 400/2 - 200/2, 300 - 10 - 40
    // Widening the parent: placed first with the old width, then centred at the new one.
    parent.resize(800, 300);
    ostreltest::processEvents();
    EXPECT_EQ(banner->geometry(), QRect(200, 250, 400, 40));
    // A message longer than the banner's share widens it, centred, as far as the parent allows.
    banner->setMessage(QStringLiteral("Please select a non-baseline selection group with at least 1 selection."));
    banner->updatePosition();
    ostreltest::processEvents();
    // Read after the new text is laid out; the next line makes sure that the text really outgrows
    // the 400 of its share, without which the width check would say nothing about widening.
    const int needed = banner->layout()->sizeHint().width();
    ASSERT_GT(needed, 400);
    // The cap of 792 is the parent's 800 less 8, which is 4 on each side of a centred banner.
    EXPECT_EQ(banner->width(), std::min(needed, 792));
    // QRect::center() rounds down on inclusive edges: a banner from 200 to 599 has its centre at
    // 399, hence the tolerance of 1.
    EXPECT_LE(std::abs(banner->geometry().center().x() - 400), 1);
    // The widening is not kept: a short text brings the banner back to half the width.
    banner->setMessage(QStringLiteral("hello"));
    banner->updatePosition();
    ostreltest::processEvents();
    EXPECT_EQ(banner->geometry(), QRect(200, 250, 400, 40));

    // Extra buttons go between the filler and the close button, in call order.
    auto* first = new QPushButton(QStringLiteral("One"));
    auto* second = new QPushButton(QStringLiteral("Two"));
    banner->addButton(first);
    banner->addButton(second);
    auto* row = banner->layout();
    // Positions are taken relative to the close button, which moves right with each added button.
    const int closeAt = row->indexOf(banner->closeButton());
    EXPECT_EQ(row->indexOf(first), closeAt - 2);
    EXPECT_EQ(row->indexOf(second), closeAt - 1);
    EXPECT_EQ(row->count(), 6);

    // Becomes null when the banner is deleted. The click hides it at once, but the object lives
    // until events are processed, so the visibility check in between may still use the raw
    // pointer; nothing after it may.
    QPointer<OverlayMessage> guard(banner);
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(banner->isVisible());
    ostreltest::processEvents();
    EXPECT_TRUE(guard.isNull());
}

TEST(OverlayMessageTest, TimeoutsAndBriefShows)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    // The fourth argument is the timeout in seconds, 0 for none. QPointer tells a banner that was
    // deleted from one that was hidden.
    QPointer<OverlayMessage> stays = new OverlayMessage(&parent, OverlayMessage::Warning, QStringLiteral("a"), 0, 0.5f, 40, 10);
    QPointer<OverlayMessage> goes = new OverlayMessage(&parent, OverlayMessage::Error, QStringLiteral("b"), 1, 0.5f, 40, 10);
    // Never shown, yet gone one second after construction.
    EXPECT_TRUE(ostreltest::waitFor([&] { return goes.isNull(); }, 3000));
    EXPECT_FALSE(stays.isNull());

    stays->showBriefly(1);
    EXPECT_TRUE(stays->isVisible());
    stays->showBriefly(5); // visible: nothing changes, the first hide still comes
    EXPECT_TRUE(ostreltest::waitFor([&] { return !stays->isVisible(); }, 3000));
    EXPECT_FALSE(stays.isNull()); // hidden, not deleted
    stays->setMessage(QStringLiteral("changed"));
    EXPECT_EQ(stays->message(), "changed");
    // Set before show(): a child hidden explicitly stays hidden when its parent is shown.
    stays->setCloseButtonVisible(false);
    stays->show();
    EXPECT_FALSE(stays->closeButton()->isVisible());
}

TEST(OverlayMessageTest, ScreenshotOfEveryType)
{
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        QWidget parent;
        parent.resize(600, 260);
        auto* layout = new QVBoxLayout(&parent);
        layout->addWidget(new QLabel(QStringLiteral("Page under the banners")));
        const char* texts[] = {"Information: 12 files imported", "Question: keep the selection?",
                               "Warning: 3 channels have no baseline", "Error: the file could not be read"};
        // MessageType values 0 to 3 must follow the order of texts[]. The distance from the bottom
        // falls from 160 to 10 in steps of 50, so banners 40 high stand 10 apart with the first on
        // top.
        for (int t = 0; t < 4; ++t) {
            auto* m = new OverlayMessage(&parent, OverlayMessage::MessageType(t), QString::fromLatin1(texts[t]), 0, 0.8f, 40,
                                         10 + (3 - t) * 50);
            if (t == 1) m->addButton(new QPushButton(QStringLiteral("Keep")));
            m->show();
        }
        parent.show();
        ostreltest::processEvents();
        uitest::saveScreenshot(&parent, QStringLiteral("overlay_messages_%1").arg(QLatin1String(theme)));
    }
    uitest::applyTheme(QStringLiteral("dark"));
}

TEST(OstrelBarsTest, SideBarActionsAndHints)
{
    OstrelSideBar bar;
    auto* a = new QAction(QStringLiteral("Data"), &bar);
    // Shares its text with the action before it: the lookup below returns the one added last.
    auto* b = new QAction(QStringLiteral("Data"), &bar);
    auto* c = new QAction(QStringLiteral("Results"), &bar);
    // The side bar needs both calls, one for the group and one for the bar; appendAction() of the
    // tab bar does the two in one.
    for (QAction* x : {a, b, c}) {
        x->setCheckable(true);
        bar.actionGroup()->addAction(x);
        bar.addAction(x);
    }
    EXPECT_EQ(bar.actionForText(QStringLiteral("Data")), b);
    EXPECT_EQ(bar.actionForText(QStringLiteral("Results")), c);
    try {
        // The lookup is case-sensitive and throws instead of returning null, so ADD_FAILURE() is
        // reached only when nothing was thrown.
        bar.actionForText(QStringLiteral("results"));
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The specified action results does not exist in the ostrel side bar.");
    }
    a->setChecked(true);
    c->setChecked(true);
    EXPECT_FALSE(a->isChecked());
    bar.setOrientation(Qt::Horizontal);
    EXPECT_EQ(bar.sizeHint(), QSize(500, 75));
    bar.setOrientation(Qt::Vertical);
    EXPECT_EQ(bar.sizeHint(), QSize(75, 500));
}

TEST(OstrelBarsTest, TabBarKeepsTabsBetweenFillers)
{
    OstrelTabBar bar;
    QList<QAction*> tabs;
    for (const char* t : {"Tab 1", "Tab 2", "Tab 3"}) {
        auto* a = new QAction(QString::fromLatin1(t), &bar);
        a->setCheckable(true);
        bar.appendAction(a);
        tabs.append(a);
    }
    const QList<QAction*> items = bar.actions();
    // Three tabs and a filler at each end. The checks below index into the list, so a wrong count
    // has to stop the case here.
    ASSERT_EQ(items.size(), 5);
    EXPECT_TRUE(qobject_cast<QWidgetAction*>(items.first()));
    EXPECT_TRUE(qobject_cast<QWidgetAction*>(items.last()));
    EXPECT_EQ(items.mid(1, 3), tabs);
    tabs[0]->setChecked(true);
    tabs[1]->setChecked(true);
    EXPECT_FALSE(tabs[0]->isChecked());
    EXPECT_FALSE(tabs[2]->isChecked());
    EXPECT_EQ(bar.sizeHint(), QSize(500, 30));
    bar.setOrientation(Qt::Vertical);
    EXPECT_EQ(bar.sizeHint(), QSize(30, 500));
}

TEST(OstrelBarsTest, ScreenshotOfSideAndTabBars)
{
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        QWidget window;
        window.resize(700, 420);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        auto* side = new OstrelSideBar(&window);
        side->setOrientation(Qt::Vertical);
        side->setIconSize(QSize(24, 24));
        const std::pair<const char*, int> pages[] = {{"Data", 0xF1C0}, {"Time Series", 0xF201}, {"Processing", 0xF085},
                                                     {"Results", 0xF0CE}, {"Messages", 0xF0E0}};
        for (const auto& [text, icon] : pages) {
            // The icon's colour is read from the options of the theme applied above, so the icons
            // have to be made anew in each round.
            auto* a = new QAction(CUI().icon(icon, {{"color", CUI().iconOptions().value(QStringLiteral("sidebar"))}}),
                                  QString::fromLatin1(text), side);
            a->setCheckable(true);
            side->actionGroup()->addAction(a);
            side->addAction(a);
        }
        side->actionForText(QStringLiteral("Time Series"))->setChecked(true);
        row->addWidget(side);
        auto* right = new QVBoxLayout;
        auto* tabs = new OstrelTabBar(&window);
        for (const char* t : {"Channels", "Selections", "Samples"}) {
            auto* a = new QAction(QString::fromLatin1(t), tabs);
            a->setCheckable(true);
            tabs->appendAction(a);
        }
        // Index 0 is the leading filler, so 1 is the first tab, "Channels".
        tabs->actions().at(1)->setChecked(true);
        right->addWidget(tabs);
        right->addStretch();
        row->addLayout(right, 1);
        window.show();
        ostreltest::processEvents();
        uitest::saveScreenshot(&window, QStringLiteral("bars_%1").arg(QLatin1String(theme)));
    }
    uitest::applyTheme(QStringLiteral("dark"));
}
