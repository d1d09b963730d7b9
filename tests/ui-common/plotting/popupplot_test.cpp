/*
 * Drives a PopupPlot over made-up channels with synthetic mouse events and button clicks, then
 * reads the outcome back from the plot, the selection and the undo stack. Each test builds its own
 * PopupFixture, which opens a new session and fills it but leaves the popup without a plot, so
 * setupPlot has to come before the checks. Mouse positions come from px, which depends on the axis
 * range and layout of that moment; the drag test therefore shows the popup and processes events
 * first. The session and the undo stack are reached through global accessors and outlive a single
 * fixture.
 */
#include "datamanager/datamanager.h"
#include "plotting/popupplot.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/overlaybutton.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QUndoStack>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Three channels of 1 s steps from t0 over 100 s; a sample group with one selection 40..60 s.
struct PopupFixture
{
    PopupFixture()
    {
        EXPECT_TRUE(Session().newSession());
        // Lets events queued by the session change run before the data manager is fetched.
        ostreltest::processEvents();
        data = Session().data();
        // regspace includes both ends, so this gives 100 samples.
        arma::vec t = arma::regspace(t0, 1.0, t0 + 99);
        for (int c = 0; c < 3; ++c) {
            // Bases of 100, 200 and 300 with a swing of 10 keep the channels apart (90 to 110, 190
            // to 210, 290 to 310) and above zero, as a logarithmic axis needs.
            arma::vec v = 100.0 * (c + 1) + 10 * arma::sin(t - t0);
            auto channel = QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ch%1").arg(c), TimeSeriesData::tsInput,
                                                                  OstrelArrayPtr::create(t), OstrelArrayPtr::create(v));
            data->registerTimeSeries(TimeSeriesData::tsInput, channel, false);
            channels.append(channel);
        }
        group = data->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
        selection = QSharedPointer<Selection>::create(group, t0 + 40, t0 + 60);
        selection->setName(QStringLiteral("Spot 1"));
        group->addSelection(selection);
        popup.resize(400, 300);
    }
    void press(double x) { send(QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton); }
    // A move has no button of its own but reports the left one as held; at the release none is
    // held any more.
    void move(double x) { send(QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton); }
    void release(double x) { send(QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton); }
    double px(double t) const { return popup.plotWidget()->xAxis->coordToPixel(t); }
    // Builds the event by hand because QTest's mouse functions take whole pixels, while the edge
    // zones are probed at 3.9 and 4 px. sendEvent delivers at once, so the effect can be checked
    // on the next line.
    void send(QEvent::Type type, double x, Qt::MouseButton b, Qt::MouseButtons bs)
    {
        QCustomPlot* plot = popup.plotWidget();
        const QPointF pos(x, plot->height() / 2.0);
        QMouseEvent e(type, pos, plot->mapToGlobal(pos.toPoint()), b, bs, Qt::NoModifier);
        QApplication::sendEvent(plot, &e);
    }

    const double t0 = 1446130000;
    DataManager* data = nullptr;
    QList<QSharedPointer<TimeSeriesData>> channels;
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<Selection> selection;
    // Declared last and so destroyed first, while the fixture still holds the selection, group and
    // channels.
    PopupPlot popup;
};

} // namespace

TEST(PopupPlotTest, SelectionFormShowsTheBandAndTheForm)
{
    PopupFixture f;
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    QCustomPlot* plot = f.popup.plotWidget();
    EXPECT_EQ(plot->graphCount(), 3);
    // The view leaves 15 s on either side of the selection: 40 - 15 = 25 and 60 + 15 = 75.
    EXPECT_EQ(plot->xAxis->range(), QCPRange(f.t0 + 25, f.t0 + 75));
    // isHidden works before the popup is shown; isVisible would be false for every child at this
    // point.
    EXPECT_FALSE(f.popup.formWidget()->isHidden());
    EXPECT_EQ(f.popup.nameEdit()->text(), QStringLiteral("Spot 1"));
    EXPECT_FALSE(f.popup.nextChannelButton()->isHidden());
    ASSERT_EQ(plot->itemCount(), 1);
    auto* band = qobject_cast<QCPItemRect*>(plot->item(0));
    ASSERT_TRUE(band);
    EXPECT_TRUE(band->visible());
    EXPECT_DOUBLE_EQ(band->topLeft->coords().x(), f.t0 + 40);
    EXPECT_DOUBLE_EQ(band->bottomRight->coords().x(), f.t0 + 60);
    EXPECT_EQ(band->brush().color(), QColor(255, 0, 0, 20));
    // Plot coordinates grow upwards, unlike pixels, so the top corner has the larger y.
    EXPECT_GT(band->topLeft->coords().y(), band->bottomRight->coords().y());

    f.popup.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&f.popup, QStringLiteral("popup_plot_selection"));

    // Editing the name goes straight to the selection.
    QTest::keyClicks(f.popup.nameEdit(), QStringLiteral(" edited"));
    EXPECT_EQ(f.selection->name(), QStringLiteral("Spot 1 edited"));

    // A selection over which the primary channel has no points shows no band.
    auto empty = QSharedPointer<Selection>::create(f.group, f.t0 + 500, f.t0 + 510);
    // The samples end at t0 + 99, so 500 to 510 s holds none. This setup also passes a single
    // channel, which leaves nothing to step to and hides the next-channel button.
    f.popup.setupPlot(f.data, f.channels.first(), f.group, empty);
    EXPECT_FALSE(qobject_cast<QCPItemRect*>(plot->item(0))->visible());
    EXPECT_TRUE(f.popup.nextChannelButton()->isHidden());
}

TEST(PopupPlotTest, TimeSpanFormsUseWholeSecondsAndNoForm)
{
    PopupFixture f;
    // About 1.4e12 milliseconds does not fit in 32 bits, hence qint64.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(f.t0 * 1000) + 10750);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(f.t0 * 1000) + 30250);
    f.popup.setupPlot(f.data, f.channels.first(), f.group, start, end);
    // Both ends are cut to the whole second, not rounded: 10.750 gives 10, where rounding would
    // give 11, and 30.250 gives 30.
    EXPECT_EQ(f.popup.plotWidget()->xAxis->range(), QCPRange(f.t0 + 10, f.t0 + 30));
    EXPECT_TRUE(f.popup.formWidget()->isHidden());
    f.popup.show();
    ostreltest::processEvents();
    uitest::saveScreenshot(&f.popup, QStringLiteral("popup_plot_time_span"));
}

TEST(PopupPlotTest, ShowButtonHasOneTargetAfterEverySetup)
{
    PopupFixture f;
    QList<QPair<QDateTime, QDateTime>> requests;
    QObject::connect(f.data, &DataManager::requestTimeRange,
                     [&](QDateTime a, QDateTime b, QSharedPointer<Selection>) { requests.append({a, b}); });
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    // Repeated on purpose: if each setup added another connection to the button, one click would
    // send two requests.
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    f.popup.showButton()->click();
    ASSERT_EQ(requests.size(), 1);
    // The request covers the visible range with its margins, not the selection's own 40 to 60 s.
    EXPECT_EQ(requests[0].first.toSecsSinceEpoch(), qint64(f.t0 + 25));
    EXPECT_EQ(requests[0].second.toSecsSinceEpoch(), qint64(f.t0 + 75));
}

TEST(PopupPlotTest, EdgeZonesAndDrags)
{
    PopupFixture f;
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    f.popup.show();
    ostreltest::processEvents();
    // Read once the layout has settled. The positions hold for all the cases, as a press and
    // release at the same x does not pan the axis.
    const double a = f.px(f.t0 + 40), b = f.px(f.t0 + 60);
    struct Case {
        const char* name;
        double x;
        // 0 is no selection drag, 1 the left edge, 2 the whole selection, 3 the right edge. A
        // press exactly 4 px inside the left edge belongs to neither edge nor middle and gives 0.
        int mode;
    };
    const Case cases[] = {
        {"3.9 px inside the left edge", a + 3.9, 1},
        {"exactly 4 px from the left edge", a + 4, 0},
        {"3.9 px outside the right edge", b + 3.9, 3},
        {"the middle", (a + b) / 2, 2},
        {"far outside", b + 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.press(c.x);
        EXPECT_EQ(f.popup.dragMode(), c.mode);
        // Range dragging is off during a selection drag, or the axis would pan under the pointer
        // along with it.
        EXPECT_EQ(f.popup.plotWidget()->interactions().testFlag(QCP::iRangeDrag), c.mode == 0);
        f.release(c.x);
        EXPECT_EQ(f.popup.dragMode(), 0);
        EXPECT_TRUE(f.popup.plotWidget()->interactions().testFlag(QCP::iRangeDrag));
    }

    // Moving keeps the length exactly, both ways.
    for (double shift : {5.0, -7.0}) {
        SCOPED_TRACE(shift);
        const double length = f.selection->endTimestamp() - f.selection->startTimestamp();
        const double mid = (f.px(f.selection->startTimestamp()) + f.px(f.selection->endTimestamp())) / 2;
        const double startBefore = f.selection->startTimestamp();
        f.press(mid);
        const double key = f.popup.plotWidget()->xAxis->pixelToCoord(mid);
        const double target = f.px(key + shift);
        f.move(target);
        f.release(target);
        // Doubles near 1.4e9 lie about 2.4e-7 apart, so 1e-6 allows only some four steps of
        // rounding.
        EXPECT_NEAR(f.selection->endTimestamp() - f.selection->startTimestamp(), length, 1e-6);
        EXPECT_NEAR(f.selection->startTimestamp() - startBefore,
                    f.popup.plotWidget()->xAxis->pixelToCoord(target) - key, 1e-6);
    }

    // A left-edge drag past the end stops 1 s short of it.
    const double end = f.selection->endTimestamp();
    // After the shifts of +5 and -7 the selection spans about 38 to 58 s, still within the visible
    // 25 to 75.
    f.press(f.px(f.selection->startTimestamp()));
    ASSERT_EQ(f.popup.dragMode(), 1);
    f.move(f.px(end - 3));
    const double accepted = f.selection->startTimestamp();
    EXPECT_NEAR(accepted, end - 3, 0.2);
    // Neither move may take effect: the first would turn the selection round, the second would
    // leave only 0.5 s of it.
    f.move(f.px(end + 10));
    f.move(f.px(end - 0.5));
    // A move too far is dropped, not clamped: the start stays near end - 3, where the last
    // accepted move put it, and does not go to end - 1.
    EXPECT_DOUBLE_EQ(f.selection->startTimestamp(), accepted);
    f.release(f.px(end));
    EXPECT_LT(f.selection->startTimestamp(), f.selection->endTimestamp() - 1);

    // A right-edge drag towards the start likewise.
    const double start = f.selection->startTimestamp();
    f.press(f.px(f.selection->endTimestamp()));
    ASSERT_EQ(f.popup.dragMode(), 3);
    f.move(f.px(start - 20));
    EXPECT_GT(f.selection->endTimestamp(), start + 1);
    f.release(f.px(start));
}

TEST(PopupPlotTest, NextChannelAndLogScaling)
{
    PopupFixture f;
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    // Channel 0 is primary after the setup, so the third click has to wrap round to it.
    for (int i : {1, 2, 0}) {
        f.popup.nextChannelButton()->click();
        EXPECT_EQ(f.popup.primaryChannel(), f.channels[i]);
    }
    QCPAxis* y = f.popup.plotWidget()->yAxis;
    f.popup.logButton()->click();
    EXPECT_EQ(y->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(y->numberFormat(), QStringLiteral("ebc"));
    f.popup.logButton()->click();
    EXPECT_EQ(y->scaleType(), QCPAxis::stLinear);
    EXPECT_EQ(y->numberFormat(), QStringLiteral("gbc"));
    EXPECT_EQ(y->numberPrecision(), 6);
    // In QCustomPlot the scale type does not choose the ticker, so going back to linear has to
    // replace the logarithmic ticker too.
    EXPECT_FALSE(y->ticker().dynamicCast<QCPAxisTickerLog>());
}

TEST(PopupPlotTest, CopyMoveAndDeleteThroughTheUndoStack)
{
    PopupFixture f;
    f.popup.setupPlot(f.data, f.channels, f.group, f.selection);
    // Starts the counts below from zero, whatever earlier work left on the shared stack.
    CUI().undoStack()->clear();

    // A new group name in the copy dialog makes a sample group and copies the selection into it.
    uitest::onNextModal([](QWidget* modal) {
        auto* dialog = qobject_cast<QInputDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Copy Selection"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Group to copy to"));
        dialog->setTextValue(QStringLiteral("Fresh"));
        dialog->accept();
    });
    // Returns only after the dialog has closed, so the handler that answers it has to be in place
    // beforehand.
    f.popup.copySelection();
    const QSharedPointer<SelectionGroup> fresh = f.data->selectionGroup(QStringLiteral("Fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->type(), SelectionGroup::sgSample);
    EXPECT_EQ(fresh->count(), 1);
    EXPECT_EQ(f.group->count(), 1);
    // Making the group and copying into it form a single undo step.
    EXPECT_EQ(CUI().undoStack()->count(), 1);

    // Cancelled: nothing.
    uitest::onNextModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    f.popup.moveSelection();
    EXPECT_EQ(CUI().undoStack()->count(), 1);

    f.popup.show();
    f.popup.deleteSelection();
    EXPECT_EQ(f.group->count(), 0);
    EXPECT_EQ(CUI().undoStack()->count(), 2);
    CUI().undoStack()->undo();
    EXPECT_EQ(f.group->count(), 1);
}
