// Selections on the main plot: drawing, picking, dragging, deleting with undo, linking, stepping,
// the context-menu commands and the group type, and the boxes, splines and links drawn.

#include "tsfixture.h"

#include "commonui/commonui.h"
#include "hangguard.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerialmanager.h"

#include <QColorDialog>
#include "widgets/popupwidget.h"

#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTableView>
#include <QUndoStack>

#include <cmath>

using namespace tstest;

namespace {

// Sends a mouse event with a fractional position, which QTest's integer points cannot give.
void sendMouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent event(type, pos, target->mapToGlobal(pos.toPoint()), type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseMove ? Qt::MouseButtons(button) : buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

} // namespace

class SelectionEditing : public TimeSeriesTest
{
protected:
    void SetUp() override
    {
        TimeSeriesTest::SetUp();
        CUI().undoStack()->clear();
        doubleClickChannel("Mg24");
        selectChannels({"Mg24"});
        group = makeGroup("NIST 610", SelectionGroup::sgReferenceMaterial, {{100, 140}, {300, 340}, {500, 540}});
        Session().data()->setActiveSelectionGroup(group);
        ostreltest::processEvents();
        plot()->xAxis->setRange(kT0, kT0 + 1000);
        plot()->replot();
    }
    double px(double secondsAfterStart) const { return plot()->xAxis->coordToPixel(kT0 + secondsAfterStart); }
    double midY() const { return plot()->axisRect()->center().y(); }
    QSharedPointer<Selection> active() const { return Session().data()->activeSelection(); }
    QList<QCPItemRect*> boxes() const
    {
        QList<QCPItemRect*> out;
        for (int i = 0; i < plot()->itemCount(); ++i)
            if (auto* r = qobject_cast<QCPItemRect*>(plot()->item(i)))
                if (r->layer()->name() == "selections") out << r;
        return out;
    }
    // The lines joining linked selections.
    int linkLines() const
    {
        int n = 0;
        for (int i = 0; i < plot()->graphCount(); ++i) n += plot()->graph(i)->layer()->name() == "links";
        return n;
    }
    QSharedPointer<SelectionGroup> group;
};

TEST_F(SelectionEditing, CtrlClickMakesAnActiveFourSecondSelectionAndDragsItsEnd)
{
    const int before = group->count();
    sendMouse(plot(), QEvent::MouseButtonPress, QPointF(px(700), midY()), Qt::ControlModifier);
    ASSERT_EQ(group->count(), before + 1);
    ASSERT_TRUE(active());
    EXPECT_NEAR(active()->duration(), 4.0, 1e-9);
    EXPECT_EQ(widget->dragMode(), 3);
    // A drawn selection is named by its group and number.
    EXPECT_EQ(active()->name(), QStringLiteral("%1 %2").arg(group->name()).arg(before + 1));
    // Dragging left stops one second (the shortest adjustable duration) after the start.
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(690), midY()));
    EXPECT_NEAR(active()->duration(), 4.0, 1e-9);
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(720), midY()));
    EXPECT_GT(active()->duration(), 19.0);
    sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(720), midY()));
    EXPECT_EQ(widget->dragMode(), 0);
    EXPECT_TRUE(plot()->interactions().testFlag(QCP::iRangeDrag));
    // Outside the data's span nothing is made; nor without an active group.
    sendMouse(plot(), QEvent::MouseButtonPress, QPointF(px(-50), midY()), Qt::ControlModifier);
    sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(-50), midY()));
    EXPECT_EQ(group->count(), before + 1);
}

TEST_F(SelectionEditing, EdgeToleranceIsStrictlyUnderSixPixels)
{
    const auto s = group->selection(1);  // 300..340 s
    struct Case { double offset; bool fromStart; int mode; };
    // Offsets in pixels from an edge; inside the selection for the start, outside for the end.
    // Exactly 6 px is neither an edge nor (the body needing more than 6 px) a move: it clears.
    const Case cases[] = {{5.9, true, 1}, {6.0, true, 0}, {6.5, true, 2}, {-5.9, false, 3},
                          {-6.0, false, 0}, {-6.5, false, 2}, {6.0, false, 0}, {-5.9, true, 1}};
    for (const Case& c : cases) {
        Session().data()->setActiveSelection(s);
        const double edge = c.fromStart ? px(300) : px(340);
        sendMouse(plot(), QEvent::MouseButtonPress, QPointF(edge + c.offset, midY()));
        EXPECT_EQ(widget->dragMode(), c.mode) << c.offset << (c.fromStart ? " from start" : " from end");
        if (c.mode == 0) {
            EXPECT_FALSE(active()) << "a press outside clears the active selection";
        }
        sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(edge + c.offset, midY()));
    }
}

TEST_F(SelectionEditing, LeftEdgeStopsOneSecondBeforeTheEndAndAMoveKeepsTheLength)
{
    const auto s = group->selection(1);  // 300..340 s
    Session().data()->setActiveSelection(s);
    sendMouse(plot(), QEvent::MouseButtonPress, QPointF(px(300) + 1, midY()));
    ASSERT_EQ(widget->dragMode(), 1);
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(338.5) + 1, midY()));
    EXPECT_LT(s->startTimestamp(), kT0 + 339.0 + 1e-6);
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(360), midY()));
    EXPECT_LT(s->startTimestamp(), kT0 + 339.0 + 1e-6) << "never closer than 1 s to the end";
    sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(360), midY()));
    const double length = s->duration();
    sendMouse(plot(), QEvent::MouseButtonPress, QPointF((px(s->startTimestamp() - kT0) + px(340)) / 2, midY()));
    ASSERT_EQ(widget->dragMode(), 2);
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(450), midY()));
    sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(450), midY()));
    EXPECT_NEAR(s->duration(), length, 1e-6);
    EXPECT_GT(s->startTimestamp(), kT0 + 400);
}

// The shortest length an edge drag leaves comes from "MinimumAdjustableSelectionDuration_s", read
// when the page is built; a value that is no number reads as 0.
TEST_F(SelectionEditing, ShortestAdjustableLengthComesFromTheSettings)
{
    const auto s = group->selection(1);  // 300..340 s
    struct Case { QVariant stored; double shortest; };
    const Case cases[] = {{QVariant(), 1.0}, {QVariant(5.0), 5.0}, {QVariant("abc"), 0.0}};
    for (const Case& c : cases) {
        if (c.stored.isValid()) QSettings().setValue("MinimumAdjustableSelectionDuration_s", c.stored);
        else QSettings().remove("MinimumAdjustableSelectionDuration_s");
        widget = std::make_unique<TimeSeriesWidget>();
        widget->resize(1200, 800);
        widget->show();
        ostreltest::processEvents();
        doubleClickChannel("Mg24");
        s->setStartTimestamp(kT0 + 300);
        Session().data()->setActiveSelection(s);
        plot()->xAxis->setRange(kT0 + 290, kT0 + 350);
        plot()->replot();
        // The start edge dragged step by step past the end.
        const double step = 2.0;  // pixels
        sendMouse(plot(), QEvent::MouseButtonPress, QPointF(px(300) + 1, midY()));
        ASSERT_EQ(widget->dragMode(), 1) << c.shortest;
        for (double x = px(300) + 1; x < px(350); x += step) sendMouse(plot(), QEvent::MouseMove, QPointF(x, midY()));
        sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(350), midY()));
        const double secondsPerStep = step * plot()->xAxis->range().size() / plot()->axisRect()->width();
        EXPECT_LT(s->startTimestamp(), kT0 + 340 - c.shortest) << c.shortest;
        EXPECT_GT(s->startTimestamp(), kT0 + 340 - c.shortest - 2 * secondsPerStep) << c.shortest;
        EXPECT_DOUBLE_EQ(s->endTimestamp(), kT0 + 340) << c.shortest;
    }
    QSettings().remove("MinimumAdjustableSelectionDuration_s");
}

TEST_F(SelectionEditing, ShiftClickPicksTheLastOverlappingUnlinkedSelection)
{
    auto a = QSharedPointer<Selection>::create(group, kT0 + 600, kT0 + 660);
    auto b = QSharedPointer<Selection>::create(group, kT0 + 620, kT0 + 640);
    group->addSelection(a);
    group->addSelection(b);
    sendMouse(plot(), QEvent::MouseButtonPress, QPointF(px(630), midY()), Qt::ShiftModifier);
    sendMouse(plot(), QEvent::MouseButtonRelease, QPointF(px(630), midY()));
    EXPECT_EQ(active(), b);
}

TEST_F(SelectionEditing, DeleteKeyUndoesAndShiftDeleteIsOneStep)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    const auto s = group->selection(0);
    Session().data()->setActiveSelection(s);
    QTest::keyClick(widget.get(), Qt::Key_Delete);
    EXPECT_EQ(group->count(), 2);
    EXPECT_FALSE(active());
    EXPECT_EQ(CUI().undoStack()->undoText(), "delete selection " + s->name());
    CUI().undoStack()->undo();
    EXPECT_EQ(group->count(), 3);
    // Shift+Delete asks first; Cancel keeps everything.
    Session().data()->setActiveSelection(group->selection(0));
    answerNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Cancel)->click(); });
    QTest::keyClick(widget.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(group->count(), 3);
    answerNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
    QTest::keyClick(widget.get(), Qt::Key_Backspace, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(group->count(), 0);
    EXPECT_EQ(CUI().undoStack()->undoText(), "delete all selections in NIST 610");
    CUI().undoStack()->undo();
    EXPECT_EQ(group->count(), 3);
    // Escape clears; with nothing active the keys do nothing.
    Session().data()->setActiveSelection(group->selection(0));
    QTest::keyClick(widget.get(), Qt::Key_Escape);
    EXPECT_FALSE(active());
    QTest::keyClick(widget.get(), Qt::Key_Delete);
    EXPECT_EQ(group->count(), 3);
}

TEST_F(SelectionEditing, DeleteActionClearsTheActiveSelectionFirst)
{
    const auto s = group->selection(2);
    Session().data()->setActiveSelection(s);
    QAction* del = nullptr;
    for (QAction* a : plot()->contextMenu()->actions())
        if (a->text() == "Delete selection") del = a;
    ASSERT_TRUE(del);
    del->trigger();
    EXPECT_EQ(group->count(), 2);
    EXPECT_FALSE(active()) << "a deleted selection must not stay active";
    EXPECT_EQ(CUI().undoStack()->undoText(), "delete selection");
    del->trigger();  // nothing active: nothing happens
    EXPECT_EQ(group->count(), 2);
}

TEST_F(SelectionEditing, MoveAndCopyAskForTheDestination)
{
    auto other = makeGroup("Other", SelectionGroup::sgSample, {});
    const auto s = group->selection(0);
    Session().data()->setActiveSelection(s);
    QAction* move = nullptr;
    QAction* copy = nullptr;
    for (QAction* a : plot()->contextMenu()->actions()) {
        if (a->text() == "Move selection") move = a;
        if (a->text() == "Copy selection") copy = a;
    }
    QString title, label;
    answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        title = dialog->windowTitle();
        label = dialog->labelText();
        dialog->reject();
    });
    move->trigger();
    EXPECT_EQ(title, "Destination");
    EXPECT_EQ(label, "Move selection to group");
    EXPECT_EQ(other->count(), 0);
    answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        label = dialog->labelText();
        dialog->setTextValue("Other");
        dialog->accept();
    });
    copy->trigger();
    EXPECT_EQ(label, "Copy selection to group");
    EXPECT_EQ(other->count(), 1);
    EXPECT_EQ(group->count(), 3);
    EXPECT_EQ(CUI().undoStack()->undoText(), "copy selection");
    CUI().undoStack()->undo();
    EXPECT_EQ(other->count(), 0);
    // A group removed while the dialog is open is ignored with a warning.
    answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        dialog->setTextValue("Other");
        Session().data()->removeSelectionGroup(other);
        dialog->accept();
    });
    move->trigger();
    EXPECT_EQ(group->count(), 3);
}

TEST_F(SelectionEditing, LinkButtonLinksAndUnlinksTheShortestSelectionUnderThePointer)
{
    // Hover over the second selection at its level while the first is active.
    Session().data()->setActiveSelection(group->selection(0));
    const auto target = group->selection(1);
    const double level = mgChannel->mean(target);
    QCPAxis* own = widget->channelConfigs().value(mgChannel).axis;
    plot()->yAxis->setRange(own->range());
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(320), plot()->yAxis->coordToPixel(level)));
    EXPECT_EQ(widget->linkTarget(), target);
    EXPECT_TRUE(widget->linkButton()->isVisible());
    widget->linkButton()->click();
    EXPECT_TRUE(group->selection(0)->linkedSelections().contains(target));
    // Away from the level band nothing is offered.
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(320), plot()->yAxis->coordToPixel(level + 500)));
    EXPECT_FALSE(widget->linkTarget());
    EXPECT_FALSE(widget->linkButton()->isVisible());
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(320), plot()->yAxis->coordToPixel(level)));
    widget->linkButton()->click();
    EXPECT_FALSE(group->selection(0)->linkedSelections().contains(target));
    // Over the active selection itself nothing is offered: a selection never links to itself.
    const double ownLevel = mgChannel->mean(group->selection(0));
    sendMouse(plot(), QEvent::MouseMove, QPointF(px(120), plot()->yAxis->coordToPixel(ownLevel)));
    EXPECT_FALSE(widget->linkTarget());
    EXPECT_FALSE(widget->linkButton()->isVisible());
}

TEST_F(SelectionEditing, ArrowsStepThroughTheGroupKeepingTheWindowWidth)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    Session().data()->setActiveSelection(group->selection(0));
    plot()->xAxis->setRange(kT0 + 90, kT0 + 150);
    QTest::keyClick(widget.get(), Qt::Key_Right);
    EXPECT_EQ(active(), group->selection(1));
    // Mid times 120 and 320: the window moves by 200 s.
    EXPECT_NEAR(plot()->xAxis->range().lower, kT0 + 290, 1e-6);
    EXPECT_NEAR(plot()->xAxis->range().size(), 60, 1e-6);
    QTest::keyClick(widget.get(), Qt::Key_Right);
    QTest::keyClick(widget.get(), Qt::Key_Right);  // past the last: nothing
    EXPECT_EQ(active(), group->selection(2));
    QTest::keyClick(widget.get(), Qt::Key_Left);
    EXPECT_EQ(active(), group->selection(1));
    // Paging by whole widths.
    const QCPRange r = plot()->xAxis->range();
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(widget.get(), Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NEAR(plot()->xAxis->range().lower, r.lower + 2 * r.size(), 1e-6);
    EXPECT_NEAR(plot()->xAxis->range().upper, r.upper + 2 * r.size(), 1e-6);
    QTest::keyClick(widget.get(), Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_NEAR(plot()->xAxis->range().lower, r.lower + r.size(), 1e-6);
    EXPECT_NEAR(plot()->xAxis->range().upper, r.upper + r.size(), 1e-6);
    // Paging is not stepping: the active selection stays.
    EXPECT_EQ(active(), group->selection(1));
    // The legend shortcut flips its entry twice back to the start.
    QTest::keyClick(widget.get(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(plot()->legend->visible());
    QTest::keyClick(widget.get(), Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(plot()->legend->visible());
}

TEST_F(SelectionEditing, BoxesSitAtTheResultWithTheGroupsStyle)
{
    Session().data()->setActiveSelection(group->selection(1));
    widget->replotSelections();
    const QList<QCPItemRect*> drawn = boxes();
    ASSERT_EQ(drawn.size(), 3);
    const GroupSelectionStyle style;
    int activeBoxes = 0;
    for (QCPItemRect* box : drawn) {
        const bool isActive = box->pen().color() == QColor(255, 0, 0);
        activeBoxes += isActive;
        EXPECT_EQ(box->pen().style(), isActive ? Qt::DashLine : Qt::SolidLine);
        EXPECT_EQ(box->brush().color(), isActive ? style.active.fillColor : style.normal.fillColor);
        EXPECT_EQ(box->topLeft->valueAxis(), widget->channelConfigs().value(mgChannel).axis);
    }
    EXPECT_EQ(activeBoxes, 1);
    // Mg24's value is its time index: the box of 300..340 s is centred near 320.
    const double centre = (drawn.at(1)->topLeft->coords().y() + drawn.at(1)->bottomRight->coords().y()) / 2;
    EXPECT_NEAR(centre, 319.5, 1.0);
    // Names on request.
    plot()->contextMenu()->findChild<QAction*>("SelectionNamesAction")->trigger();
    int texts = 0;
    for (int i = 0; i < plot()->itemCount(); ++i)
        texts += qobject_cast<QCPItemText*>(plot()->item(i)) && plot()->item(i)->layer()->name() == "selections";
    EXPECT_EQ(texts, 3);
}

TEST_F(SelectionEditing, TypeFilterDecidesWhichBoxesAndLinksAreDrawn)
{
    group->selection(0)->link(group->selection(2), false);
    ostreltest::processEvents();
    QMenu* type = child<QToolButton>("selectionsToolButton")->menu()->actions().at(0)->menu();
    auto choose = [&](const QString& text) {
        for (QAction* a : type->actions())
            if (a->text() == text) a->trigger();
        ostreltest::processEvents();
    };
    const int all = boxes().size();
    const int linkedCount = [&] {
        int n = 0;
        for (const auto& s : group->selections()) n += s->isLinked();
        return n;
    }();
    ASSERT_GT(linkedCount, 0);
    struct Case { const char* entry; int filter; int boxes; bool links; };
    // "Linked" twice: the exclusive group keeps it checked and it filters again.
    const Case cases[] = {{"Normal", 0, all - linkedCount, false}, {"Linked", 1, linkedCount, true},
                          {"Linked", 1, linkedCount, true}, {"Has Error", 2, all, true}, {"All", 4, all, true}};
    for (const Case& c : cases) {
        choose(QString::fromUtf8(c.entry));
        QStringList checked;
        for (QAction* a : type->actions())
            if (a->isChecked()) checked << a->text();
        EXPECT_EQ(checked, QStringList{QString::fromUtf8(c.entry)}) << c.entry;
        EXPECT_EQ(widget->selectionFilter(), c.filter) << c.entry;
        EXPECT_EQ(boxes().size(), c.boxes) << c.entry;
        EXPECT_EQ(linkLines() > 0, c.links) << c.entry;
    }
}

TEST_F(SelectionEditing, ResultThatIsNotANumberDrawsAtZeroWithAWarning)
{
    OstrelArray t(1000), v(1000);
    for (int i = 0; i < 1000; ++i) {
        t[i] = kT0 + i;
        v[i] = std::nan("");
    }
    addChannel("Broken", t, v);
    ostreltest::processEvents();
    emit Session().data()->requestTimeSeriesChannel("Broken");
    ostreltest::processEvents();
    widget->replotSelections();
    int pixmaps = 0;
    for (int i = 0; i < plot()->itemCount(); ++i) pixmaps += qobject_cast<QCPItemPixmap*>(plot()->item(i)) != nullptr;
    EXPECT_EQ(pixmaps, 3);
    for (QCPItemRect* box : boxes()) EXPECT_NEAR((box->topLeft->coords().y() + box->bottomRight->coords().y()) / 2, 0, 1e-9);
}

TEST_F(SelectionEditing, SampleGroupsShowNoSpline)
{
    auto samples = makeGroup("Unknowns", SelectionGroup::sgSample, {{100, 140}, {500, 540}});
    Session().data()->setActiveSelectionGroup(samples);
    widget->replotSelections();
    int splines = 0;
    for (int i = 0; i < plot()->graphCount(); ++i) splines += plot()->graph(i)->layer()->name() == "splines";
    EXPECT_EQ(splines, 0);
}

// Opens the groups table's menu on the group's row and chooses a "Group type" entry; `dialog`
// answers what the entry opens.
void chooseGroupType(TimeSeriesWidget* widget, const QSharedPointer<SelectionGroup>& g, const QString& entry,
                     std::function<void(QWidget*)> dialog)
{
    auto* table = widget->findChild<QTableView*>("groupsTable");
    QModelIndex row;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>() == g)
            row = table->model()->index(r, 0);
    ASSERT_TRUE(row.isValid());
    answerNextModal([entry, dialog](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_TRUE(menu);
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->menu())
                for (QAction* t : a->menu()->actions())
                    if (t->text() == entry) chosen = t;
        menu->close();
        if (!chosen) return;
        if (dialog) answerNextModal(dialog);
        chosen->trigger();
    });
    QMetaObject::invokeMethod(widget, "groupsTableContextMenu", Q_ARG(QPoint, table->visualRect(row).center()));
}

// The groups table's menu: "Group type" with the group's own type checked, and "Remove", which
// deletes the group through the undo stack.
TEST_F(SelectionEditing, GroupMenuShowsTheTypeAndRemovesTheGroupUndoably)
{
    showPanel();
    auto* table = widget->findChild<QTableView*>("groupsTable");
    QModelIndex row;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        if (table->model()->index(r, 0).data(Qt::UserRole).value<QSharedPointer<SelectionGroup>>() == group)
            row = table->model()->index(r, 0);
    ASSERT_TRUE(row.isValid());
    QStringList checkedTypes;
    answerNextModal([&](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_TRUE(menu);
        QAction* remove = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->menu())
                for (QAction* t : a->menu()->actions())
                    if (t->isChecked()) checkedTypes << t->text();
            if (a->text() == "Remove") remove = a;
        }
        menu->close();
        ASSERT_TRUE(remove);
        remove->trigger();
    });
    QMetaObject::invokeMethod(widget.get(), "groupsTableContextMenu", Q_ARG(QPoint, table->visualRect(row).center()));
    ostreltest::processEvents();
    EXPECT_EQ(checkedTypes, QStringList{"Reference Material"});
    EXPECT_FALSE(Session().data()->containsSelectionGroup(group));
    CUI().undoStack()->undo();
    ostreltest::processEvents();
    EXPECT_TRUE(Session().data()->isSelectionGroup("NIST 610"));
}

TEST_F(SelectionEditing, GroupTypeReferenceMaterialAsksWhichOneAndRenames)
{
    const QStringList names = Session().RMs()->referenceMaterialNames();
    if (!names.contains("NIST610")) GTEST_SKIP() << "the shipped reference materials are not in the test folder";
    showPanel();
    auto g = makeGroup("NIST610 glass", SelectionGroup::sgSample, {{700, 740}});
    ostreltest::processEvents();
    QString title, preselected;
    // Cancel changes nothing, not even the type.
    chooseGroupType(widget.get(), g, "Reference Material", [&](QWidget* w) {
        title = w->windowTitle();
        preselected = w->findChild<QComboBox*>()->currentText();
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(title, "Which Ref Mat is this group?");
    EXPECT_EQ(preselected, "NIST610");
    EXPECT_EQ(g->type(), SelectionGroup::sgSample);
    EXPECT_EQ(g->name(), "NIST610 glass");
    // OK renames the group and gives it the automatic smoothing spline.
    chooseGroupType(widget.get(), g, "Reference Material", [](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    EXPECT_EQ(g->type(), SelectionGroup::sgReferenceMaterial);
    EXPECT_EQ(g->name(), "NIST610");
    EXPECT_EQ(g->splineType(), Interpolator::Spline_AutoSmooth);
    // A sample group made a baseline group gets the automatic spline; the reverse keeps it.
    auto samples = makeGroup("Blank", SelectionGroup::sgSample, {{800, 840}});
    samples->setSplineType(Interpolator::MeanMean);
    chooseGroupType(widget.get(), samples, "Baseline", nullptr);
    EXPECT_EQ(samples->type(), SelectionGroup::sgBaseline);
    EXPECT_EQ(samples->splineType(), Interpolator::Spline_AutoSmooth);
}

// Naming a group after a reference material that already has a group asks before that group and
// its selections go; Cancel leaves both groups as they were.
TEST_F(SelectionEditing, ReferenceMaterialWithAGroupAlreadyAsksBeforeOverwritingIt)
{
    if (!Session().RMs()->referenceMaterialNames().contains("NIST610"))
        GTEST_SKIP() << "the shipped reference materials are not in the test folder";
    showPanel();
    struct Case { QMessageBox::StandardButton answer; bool overwritten; };
    for (const Case& c : {Case{QMessageBox::Cancel, false}, Case{QMessageBox::Ok, true}}) {
        auto existing = makeGroup("NIST610", SelectionGroup::sgSample, {{600, 640}});
        auto g = makeGroup("NIST610 glass", SelectionGroup::sgSample, {{700, 740}});
        g->setSplineType(Interpolator::MeanMean);
        QString text, informative;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        chooseGroupType(widget.get(), g, "Reference Material", [&](QWidget* w) {
            answerNextModal([&](QWidget* shown) {
                auto* box = qobject_cast<QMessageBox*>(shown);
                ASSERT_TRUE(box);
                text = box->text();
                informative = box->informativeText();
                defaultButton = box->standardButton(box->defaultButton());
                box->button(c.answer)->click();
            });
            qobject_cast<QDialog*>(w)->accept();
        });
        EXPECT_EQ(text, "A group already exists for NIST610");
        EXPECT_EQ(informative, "Do you want to overwrite those selections?");
        EXPECT_EQ(defaultButton, QMessageBox::Cancel);
        DataManager* dm = Session().data();
        EXPECT_EQ(dm->containsSelectionGroup(existing), !c.overwritten) << c.answer;
        EXPECT_EQ(g->name(), c.overwritten ? "NIST610" : "NIST610 glass") << c.answer;
        EXPECT_EQ(g->type(), c.overwritten ? SelectionGroup::sgReferenceMaterial : SelectionGroup::sgSample) << c.answer;
        EXPECT_EQ(g->splineType(), c.overwritten ? Interpolator::Spline_AutoSmooth : Interpolator::MeanMean) << c.answer;
        EXPECT_EQ(g->count(), 1) << c.answer;
        if (dm->containsSelectionGroup(existing)) dm->removeSelectionGroup(existing);
        dm->removeSelectionGroup(g);
        ostreltest::processEvents();
    }
    // A group removed while the dialog is open is left alone with a warning.
    auto gone = makeGroup("NIST610 chip", SelectionGroup::sgSample, {{700, 740}});
    auto warnings = [] {
        int n = 0;
        for (const auto& entry : OvLog().entries())
            if (entry && entry->type() == LogEntry::Warning && entry->message().contains("NIST610 chip")) ++n;
        return n;
    };
    const int before = warnings();
    chooseGroupType(widget.get(), gone, "Reference Material", [&](QWidget* w) {
        Session().data()->removeSelectionGroup(gone);
        qobject_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(warnings(), before + 1);
    EXPECT_EQ(gone->name(), "NIST610 chip");
    EXPECT_EQ(gone->type(), SelectionGroup::sgSample);
}

// Each refresh mode redraws what it names, from emptied layers; other values only repaint.
TEST_F(SelectionEditing, UpdatePlotRedrawsWhatItsModeNames)
{
    group->selection(0)->link(group->selection(2), false);
    ostreltest::processEvents();
    widget->updatePlot(TimeSeriesWidget::UpdateAll);
    ASSERT_TRUE(widget->graphOf(mgChannel));
    ASSERT_FALSE(boxes().isEmpty());
    ASSERT_GT(linkLines(), 0);
    struct Case { int mode; bool channels; bool selections; bool links; };
    const Case cases[] = {{0, true, true, true},    {1, true, false, false}, {2, false, true, false},
                          {3, false, false, true},  {4, false, false, false}, {-1, false, false, false}};
    for (const Case& c : cases) {
        for (const char* layer : {"channels", "selections", "links"}) widget->clearLayer(layer);
        ASSERT_FALSE(widget->graphOf(mgChannel));
        widget->updatePlot(TimeSeriesWidget::UpdateMode(c.mode));
        EXPECT_EQ(widget->graphOf(mgChannel) != nullptr, c.channels) << "mode " << c.mode;
        EXPECT_EQ(!boxes().isEmpty(), c.selections) << "mode " << c.mode;
        EXPECT_EQ(linkLines() > 0, c.links) << "mode " << c.mode;
    }
}

TEST_F(SelectionEditing, PictureOfBoxesLinksSplineAndAWarning)
{
    // A selection after the data has no result: it is drawn at 0 with the warning icon.
    group->addSelection(QSharedPointer<Selection>::create(group, kT0 + 1010, kT0 + 1040));
    const auto middle = group->selection(1);
    group->selection(0)->link(group->selection(2), false);
    ostreltest::processEvents();
    Session().data()->setActiveSelection(middle);
    answerNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        dialog->setCurrentColor(QColor(19, 127, 234));
        dialog->accept();
    });
    child<QToolButton>("colorButton")->click();
    plot()->contextMenu()->findChild<QAction*>("SelectionNamesAction")->trigger();
    widget->findChild<QSplitter*>("mainSplitter")->setSizes({330, 870});
    plot()->xAxis->setRange(kT0 - 20, kT0 + 1100);
    widget->channelConfigs().value(mgChannel).axis->setRange(-100, 700);
    widget->replotSelections();
    widget->replotLinks();
    plot()->replot();
    int pixmaps = 0;
    for (int i = 0; i < plot()->itemCount(); ++i) pixmaps += qobject_cast<QCPItemPixmap*>(plot()->item(i)) != nullptr;
    EXPECT_EQ(pixmaps, 1);
    EXPECT_FALSE(uitest::saveScreenshot(widget.get(), "timeseries_boxes_links_spline").isEmpty());
}

TEST_F(SelectionEditing, PopupGroupBoxMovesTheSelectionUnlessItIsItsOwnGroup)
{
    auto other = makeGroup("Other", SelectionGroup::sgSample, {});
    const auto s = group->selection(0);
    Session().data()->setActiveSelection(s);
    auto* combo = widget->selectionEditor()->findChild<QComboBox*>();
    ASSERT_TRUE(combo);
    // The box lists the groups as the data manager announces them.
    EXPECT_EQ(combo->count(), Session().data()->selectionGroupNames().size());
    const int undoBefore = CUI().undoStack()->count();
    emit combo->textActivated("NIST 610");
    EXPECT_EQ(CUI().undoStack()->count(), undoBefore) << "its own group: nothing to do";
    emit combo->textActivated("Other");
    EXPECT_EQ(other->count(), 1);
    EXPECT_EQ(group->count(), 2);
    EXPECT_EQ(CUI().undoStack()->undoText(), "move selection");
    EXPECT_EQ(combo->currentText(), "Other");
    CUI().undoStack()->undo();
    EXPECT_EQ(group->count(), 3);
}

TEST_F(SelectionEditing, ShowPropertiesActsOnTheCurrentChannel)
{
    QSignalSpy requested(widget.get(), &TimeSeriesWidget::channelPropertiesRequested);
    auto* list = channelList();
    list->setCurrentIndex(channelRow("Sr88"));
    answerNextModal([](QWidget* w) {
        auto* menu = qobject_cast<QMenu*>(w);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().at(0)->text(), "Show properties");
        menu->close();
        menu->actions().at(0)->trigger();
    });
    // Asked over another row, the current row's channel is the one shown.
    emit list->customContextMenuRequested(list->visualRect(channelRow("Mg24")).center());
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).value<QSharedPointer<TimeSeriesData>>(), srChannel);
}

TEST_F(SelectionEditing, TenThousandSelectionsDrawAndStepWithoutHanging)
{
    auto many = Session().data()->createSelectionGroup("Many", SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (int i = 0; i < 10000; ++i) list << QSharedPointer<Selection>::create(many, kT0 + i * 0.09, kT0 + i * 0.09 + 0.05);
    many->addSelections(list);
    Session().data()->setActiveSelectionGroup(many);
    {
        ostreltest::HangGuard guard(60000, "replotSelections of 10,000 selections");
        widget->replotSelections();
        widget->replotLinks();
    }
    EXPECT_EQ(boxes().size(), 10000);
    Session().data()->setActiveSelection(many->selection(9998));
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    QTest::keyClick(widget.get(), Qt::Key_Right);
    EXPECT_EQ(active(), many->selection(9999));
}

TEST_F(SelectionEditing, CursorShowsWhatAPressWouldDo)
{
    Session().data()->setActiveSelection(group->selection(1));  // 300..340 s
    struct Case { double x; Qt::CursorShape shape; };
    const Case cases[] = {{px(300) + 3, Qt::SizeHorCursor}, {px(340) - 3, Qt::SizeHorCursor},
                          {(px(300) + px(340)) / 2, Qt::OpenHandCursor}, {px(600), Qt::ArrowCursor}};
    for (const Case& c : cases) {
        sendMouse(plot(), QEvent::MouseMove, QPointF(c.x, midY()));
        EXPECT_EQ(plot()->cursor().shape(), c.shape) << c.x;
    }
}

TEST_F(SelectionEditing, NewChannelsReachTheListOnlyAfterTheEventLoop)
{
    const int before = channelList()->model()->rowCount();
    OstrelArray t{kT0, kT0 + 1}, v{1, 2};
    addChannel("Zr90", t, v);
    // The creation signal is queued: the list has not changed yet.
    EXPECT_EQ(channelList()->model()->rowCount(), before);
    ostreltest::processEvents();
    EXPECT_EQ(channelList()->model()->rowCount(), before + 1);
}
