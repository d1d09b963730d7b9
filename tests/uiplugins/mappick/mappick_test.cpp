// The heat-map selector on a hand-made session of 120 one-second points with three input channels
// and three samples ("Spots-1" 10 … 29 s, "Spots-2" 50 … 69 s, "Other" 100 … 119 s, the last one
// ending at the session's last point), and the cell arithmetic on small vectors whose scaled values
// are worked out by hand.

#include "heatmapdata.h"
#include "mappickwidget.h"
#include "uitooltest.h"

#include "commonui/commonui.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "records/samplemetadata.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <cmath>
#include <memory>

using namespace uitooltest;

TEST(HeatmapCellsTest, RowsAreScaledToTheirWindowAndLogIsFloored)
{
    const arma::vec t = arma::regspace<arma::vec>(0, 9);
    // Window of the sample 2 … 6 s: columns 2 … 5, the value at 6 takes part in the range.
    const heatmap::Window w = heatmap::window(t, 2, 6, 0, 0);
    EXPECT_EQ(w.lo, 2u);
    EXPECT_EQ(w.hi, 6u);
    EXPECT_EQ(w.columns, 4u);
    EXPECT_EQ(w.timeStep, 1.0);
    const double nan = std::nan("");
    const arma::vec rising{0, 0, 1, 2, 3, 4, 5, 0, 0, 0}; // min 1, max 5 in the window
    const arma::vec flat(10, arma::fill::value(7));
    const arma::vec holes{0, 0, 2, nan, 4, 3, 6, 0, 0, 0}; // min 2, max 6
    const arma::vec shortOne{0, 0, 1, 3};                  // ends inside the window
    const arma::mat lin = heatmap::cells({&rising, &flat, &holes, &shortOne}, w, false);
    // (v - min) / (max - min): rising 0, .25, .5, .75; holes 0, NaN, .5, .25; short 0, 1, NaN, NaN
    const arma::rowvec r0{0, 0.25, 0.5, 0.75};
    EXPECT_TRUE(arma::approx_equal(lin.row(0), r0, "absdiff", 1e-12));
    EXPECT_TRUE(lin.row(1).has_nan() && !lin.row(1).is_finite()) << "a constant row has no contrast";
    EXPECT_EQ(lin(2, 0), 0.0);
    EXPECT_TRUE(std::isnan(lin(2, 1)));
    EXPECT_EQ(lin(2, 2), 0.5);
    EXPECT_EQ(lin(3, 1), 1.0);
    EXPECT_TRUE(std::isnan(lin(3, 2)));
    // Log: ln of the scaled value, the minimum floored at ln(1e-3) instead of -inf.
    const arma::mat lg = heatmap::cells({&rising}, w, true);
    EXPECT_NEAR(lg(0, 0), std::log(1e-3), 1e-12);
    EXPECT_NEAR(lg(0, 1), std::log(0.25), 1e-12);
    EXPECT_NEAR(lg(0, 3), std::log(0.75), 1e-12);

    // A window past the end is clamped to the last point; one that ends before it begins is empty.
    const heatmap::Window late = heatmap::window(t, 7, 9, 0, 5);
    EXPECT_EQ(late.hi, 9u);
    EXPECT_EQ(late.columns, 2u);
    EXPECT_EQ(heatmap::window(t, 9, 9, 0, 5).columns, 0u);
    EXPECT_EQ(heatmap::window(t, 5, 6, -3, -3).columns, 0u);
    EXPECT_EQ(heatmap::window(arma::vec{1}, 0, 1, 0, 0).columns, 0u);
    EXPECT_EQ(heatmap::cells({&rising}, heatmap::window(t, 9, 9, 0, 5), false).n_cols, 0u);
}

namespace {

class MappickTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        freshSession();
        CUI().undoStack()->clear();
        const OstrelArray ramp = arma::regspace<OstrelArray>(0, 119);
        addChannel("Ca43", TimeSeriesData::tsInput, ramp);
        addChannel("Sr88", TimeSeriesData::tsInput, arma::square(ramp - 60));
        addChannel("Ba137", TimeSeriesData::tsInput, arma::sin(ramp / 5));
        Session().data()->calculateTotalBeam();
        for (auto s : {std::make_tuple("Spots-1", 10, 29), std::make_tuple("Spots-2", 50, 69),
                       std::make_tuple("Other", 100, 119)})
            Session().data()->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                std::get<0>(s), kT0 + std::get<1>(s), kT0 + std::get<2>(s), QDir("/data/run.csv")));
        m_spots = Session().data()->createSelectionGroup("Spots", SelectionGroup::sgSample);
        m_baseline = Session().data()->createSelectionGroup("BL", SelectionGroup::sgBaseline);
        m_baseline2 = Session().data()->createSelectionGroup("BL2", SelectionGroup::sgBaseline);
    }
    void TearDown() override
    {
        if (m_window) m_window->close();
        m_window.reset();
        CUI().undoStack()->clear();
        freshSession();
    }

    MappickWidget* open()
    {
        m_window = std::make_unique<MappickWidget>();
        m_window->show();
        ostreltest::processEvents();
        return m_window.get();
    }

    void send(QEvent::Type type, double t, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QCustomPlot* plot = m_window->plot();
        const QPoint p(int(std::lround(plot->xAxis->coordToPixel(m_window->toX(t)))),
                       int(std::lround(plot->yAxis->coordToPixel(1))));
        QMouseEvent e(type, p, plot->mapToGlobal(p), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &e);
    }

    // A mouse drag on the map from time t0 to t1.
    void drag(double t0, double t1, Qt::MouseButton button = Qt::LeftButton)
    {
        send(QEvent::MouseButtonPress, t0, button, button);
        send(QEvent::MouseMove, (t0 + t1) / 2, Qt::NoButton, button);
        send(QEvent::MouseMove, t1, Qt::NoButton, button);
        send(QEvent::MouseButtonRelease, t1, button, Qt::NoButton);
        ostreltest::processEvents();
    }

    int bands(const QColor& colour)
    {
        int n = 0;
        for (int i = 0; i < m_window->plot()->itemCount(); ++i)
            if (auto* r = qobject_cast<QCPItemRect*>(m_window->plot()->item(i)))
                if (r->property("IsSelection").toBool() && r->pen().color() == colour) ++n;
        return n;
    }

    std::unique_ptr<MappickWidget> m_window;
    QSharedPointer<SelectionGroup> m_spots, m_baseline, m_baseline2;
};

} // namespace

TEST_F(MappickTest, TheMapFollowsTheSampleListAndItsControls)
{
    MappickWidget* w = open();
    EXPECT_EQ(w->windowTitle(), "Heatmap Selector");
    EXPECT_FALSE(w->plot()->isVisible()) << "no sample chosen yet";
    EXPECT_EQ(w->height(), 800) << "the default size (the layout may widen it)";
    auto* next = w->findChildren<QPushButton*>().value(1);
    w->gotoNext();
    EXPECT_TRUE(w->plot()->isVisible());
    EXPECT_EQ(w->currentSample()->sampleName(), "Spots-1");
    // 10 … 29 s: 19 columns; a row for each input channel, the total beam among them.
    EXPECT_EQ(w->colorMap()->data()->keySize(), 19);
    EXPECT_EQ(w->colorMap()->data()->valueSize(), 4);
    EXPECT_NEAR(w->colorMap()->data()->cell(0, 0), 0.0, 1e-12);
    EXPECT_NEAR(w->colorMap()->data()->cell(18, 0), 18.0 / 19.0, 1e-12) << "Ca43 ramps from 10 to 29";
    saveScreenshot(w, "mappick_linear");
    (void)next;

    w->gotoNext();
    w->gotoNext();
    EXPECT_EQ(w->currentSample()->sampleName(), "Other");
    w->gotoNext(); // the last row: nothing happens
    EXPECT_EQ(w->currentRow(), 2);
    // The last sample with time after: clamped to the session's end, no failure.
    w->findChild<QDoubleSpinBox*>("timeAfterSpinBox")->setValue(5);
    EXPECT_EQ(w->colorMap()->data()->keySize(), 19);
    w->findChild<QComboBox*>("scalingBox")->setCurrentIndex(1);
    EXPECT_NEAR(w->colorMap()->data()->cell(0, 0), std::log(1e-3), 1e-12) << "log floored at the row minimum";
    EXPECT_NEAR(w->colorMap()->data()->cell(18, 0), std::log(18.0 / 19.0), 1e-12);
    saveScreenshot(w, "mappick_log");
    w->gotoPrevious();
    EXPECT_EQ(w->currentRow(), 1);
    QTest::keyClick(w, Qt::Key_Up);
    EXPECT_EQ(w->currentRow(), 0);
    QTest::keyClick(w, Qt::Key_Up); // the first row: nothing happens
    EXPECT_EQ(w->currentRow(), 0);
    QTest::keyClick(w, Qt::Key_Right);
    EXPECT_EQ(w->currentRow(), 1);

    // One channel, then none.
    w->setChannels({Session().data()->timeSeries("Sr88")});
    EXPECT_EQ(w->colorMap()->data()->valueSize(), 1);
    w->setChannels({});
    EXPECT_EQ(w->colorMap()->data()->valueSize(), 0);
}

TEST_F(MappickTest, DragsAddToTheGroupAndTheFirstBaselineAndDeleteIsUndone)
{
    MappickWidget* w = open();
    w->gotoNext();
    ASSERT_EQ(w->currentGroup(), m_spots) << "the first group listed";
    const double s = kT0 + 10;
    drag(s + 3, s + 8);
    ASSERT_EQ(m_spots->count(), 1);
    EXPECT_NEAR(m_spots->selection(0)->startTimestamp(), s + 3, 0.2);
    EXPECT_NEAR(m_spots->selection(0)->endTimestamp(), s + 8, 0.2);
    EXPECT_EQ(m_spots->selection(0)->name(), "Spots-1");
    // Dragged right to left: still start before end.
    drag(s + 15, s + 11);
    ASSERT_EQ(m_spots->count(), 2);
    for (const auto& sel : m_spots->selections())
        EXPECT_LT(sel->startTimestamp(), sel->endTimestamp());
    EXPECT_EQ(bands(Qt::red), 2);

    // A right drag goes to the first baseline group, the one whose bands are drawn.
    drag(s + 1, s + 2.5, Qt::RightButton);
    EXPECT_EQ(m_baseline->count(), 1);
    EXPECT_EQ(m_baseline2->count(), 0);
    EXPECT_EQ(bands(Qt::blue), 1);
    saveScreenshot(w, "mappick_bands");

    // The selected band's end edge dragged past its start: the selection is put back in order.
    auto first = m_spots->selection(0);
    const double a = first->startTimestamp();
    w->selectSelection(first);
    drag(first->endTimestamp(), a - 1.5);
    EXPECT_LT(first->startTimestamp(), first->endTimestamp());
    EXPECT_NEAR(first->startTimestamp(), a - 1.5, 0.2);
    EXPECT_NEAR(first->endTimestamp(), a, 0.01);
    // A drag well inside a long selection (more than 2 s from both edges) moves it whole.
    auto wide = addSelection(m_spots, 12, 19); // 11.75 … 19.25 s
    w->selectSelection(wide);
    drag(kT0 + 15.5, kT0 + 17.5);
    EXPECT_NEAR(wide->endTimestamp() - wide->startTimestamp(), 7.5, 1e-9);
    EXPECT_NEAR(wide->startTimestamp(), kT0 + 13.75, 0.2);
    EXPECT_EQ(m_spots->count(), 3) << "edits add nothing";
    m_spots->removeSelection(wide);

    // Delete through the undo stack.
    w->selectSelection(m_spots->selection(0));
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(m_spots->count(), 1);
    const int redBands = bands(Qt::red);
    CUI().undoStack()->undo();
    EXPECT_EQ(m_spots->count(), 2);
    ostreltest::processEvents();
    EXPECT_EQ(bands(Qt::red), redBands + 1) << "the map shows the selection the undo brought back";

    // A group that left the session takes no drags.
    Session().data()->removeSelectionGroup(m_spots);
    ostreltest::processEvents();
    EXPECT_NE(w->currentGroup(), m_spots);
    QString message;
    if (!w->currentGroup()) readNextMessage(&message);
    const int before = m_spots->count();
    drag(s + 4, s + 6);
    EXPECT_EQ(m_spots->count(), before);
}

TEST_F(MappickTest, FollowLabelReportsTheRealMatchAndSettingsAreRestored)
{
    MappickWidget* w = open();
    QSignalSpy found(w, &MappickWidget::matchFound);
    w->findChild<QComboBox*>("groupBox")->setCurrentText("BL");
    w->gotoNext();
    w->findChild<QCheckBox*>("followCheckBox")->setChecked(true);
    EXPECT_EQ(w->currentGroup(), m_spots) << "Spots-1 follows to Spots";
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(found.last().first().toBool());
    w->gotoNext();
    w->gotoNext();
    EXPECT_FALSE(found.last().first().toBool()) << "\"Other\" matches no group";

    w->findChild<QDoubleSpinBox*>("timeBeforeSpinBox")->setValue(4);
    w->findChild<QComboBox*>("scalingBox")->setCurrentIndex(1);
    w->close();
    m_window.reset();
    EXPECT_EQ(QSettings().value("Mappick/TimeBefore").toDouble(), 4.0);
    MappickWidget* again = open();
    EXPECT_EQ(again->findChild<QDoubleSpinBox*>("timeBeforeSpinBox")->value(), 4.0);
    EXPECT_EQ(again->findChild<QComboBox*>("scalingBox")->currentIndex(), 1);
    EXPECT_TRUE(again->findChild<QCheckBox*>("followCheckBox")->isChecked());
}

TEST_F(MappickTest, ThePluginOpensWindowsInTheSelectionsMenuThatCloseAtASessionReset)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Mappick");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Selections"});
    EXPECT_EQ(elements.action->text(), "Heatmap Selector");
    elements.action->trigger();
    QPointer<QWidget> window;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "MappickWidget" && top->isVisible()) window = top;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    freshSession();
    ostreltest::processEvents();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(QSettings().contains("Mappick/Size")) << "saved on the way";
    plugin->uninstallUIHooks();
}

TEST_F(MappickTest, SearchCommentsAndTheChannelPopup)
{
    MappickWidget* w = open();
    // The position counts in the filtered list.
    w->findChild<QLineEdit*>()->setText("Spots");
    w->gotoNext();
    w->gotoNext();
    EXPECT_EQ(w->currentSample()->sampleName(), "Spots-2");
    bool positionShown = false;
    for (QLabel* l : w->findChildren<QLabel*>())
        positionShown = positionShown || l->text() == "2/2";
    EXPECT_TRUE(positionShown);

    // A comments the selected selection; the comment is drawn on its band.
    auto s = addSelection(m_spots, 52, 60);
    w->updateHeatmap();
    w->selectSelection(s);
    answerNextPrompt("rim");
    QTest::keyClick(w, Qt::Key_A);
    ostreltest::processEvents();
    EXPECT_EQ(s->comment(), "rim");
    bool drawn = false;
    for (int i = 0; i < w->plot()->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(w->plot()->item(i))) drawn = drawn || t->text() == "rim";
    EXPECT_TRUE(drawn);

    // A double-click on a row opens the channel's pop-up plot; above the rows nothing opens.
    auto popups = [] {
        int n = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->inherits("PopupPlot") && top->isVisible()) ++n;
        return n;
    };
    const int before = popups();
    QCustomPlot* plot = w->plot();
    const QPoint above(plot->width() / 2, int(plot->yAxis->coordToPixel(5)));
    QMouseEvent outside(QEvent::MouseButtonDblClick, above, plot->mapToGlobal(above), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &outside);
    EXPECT_EQ(popups(), before);
    const QPoint row(plot->width() / 2, int(plot->yAxis->coordToPixel(0)));
    QMouseEvent inside(QEvent::MouseButtonDblClick, row, plot->mapToGlobal(row), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(plot, &inside);
    ostreltest::processEvents();
    EXPECT_EQ(popups(), before + 1);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("PopupPlot")) top->deleteLater();
    ostreltest::processEvents();
}

TEST_F(MappickTest, MoreLaserLogSamplesOpenOnTheLaserLogList)
{
    for (int j = 0; j < 4; ++j)
        Session().data()->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create(
            QString("Spot %1").arg(j + 1), kT0 + 5 + 25 * j, kT0 + 20 + 25 * j, QDir("/log.csv")));
    MappickWidget* w = open();
    auto* source = w->findChild<QComboBox*>("sourceBox");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->currentText(), "Laser log files");
    EXPECT_EQ(w->sampleList()->model()->rowCount(), 4);
    w->gotoNext();
    ASSERT_TRUE(w->currentSample());
    EXPECT_EQ(w->currentSample()->sampleName(), "Spot 1");
    EXPECT_EQ(w->colorMap()->data()->keySize(), 15);
    w->setMetadataSource("Data files");
    EXPECT_EQ(w->sampleList()->model()->rowCount(), 3);
}
