// The hover statistics window on a hand-made session: one channel whose points alternate v ± d over
// each ten-point selection, so that each result is v with 2SE = 2 d / 3 (sd = d sqrt(10/9) over ten
// points, SE = sd / sqrt(10)).

#include "peekstatswidget.h"
#include "uitooltest.h"

#include "plotting/ostrelcustomplot.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "widgets/channelsmenu.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

// Centre values of the spots; spot j covers the points 5 + 15 j … 14 + 15 j.
const double kValues[] = {100.0, 130.0, 90.0, 120.0};
constexpr double kHalfSpread = 3.0; // 2SE = 2.0

class PeekstatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        freshSession();
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    }
    void TearDown() override
    {
        m_window.reset();
        freshSession();
    }

    QSharedPointer<SelectionGroup> session(int spots = 4, double nanSpot = -1)
    {
        const int points = 5 + 15 * spots + 5;
        OstrelArray values(points, arma::fill::zeros);
        for (int j = 0; j < spots; ++j)
            for (int k = 0; k < 10; ++k)
                values[5 + 15 * j + k] = (j == nanSpot) ? std::nan("") : kValues[j % 4] + (k % 2 ? kHalfSpread : -kHalfSpread);
        addChannel("Sr88_ppm", TimeSeriesData::tsOutput, values);
        auto group = Session().data()->createSelectionGroup("Spots", SelectionGroup::sgSample);
        for (int j = 0; j < spots; ++j) addSelection(group, 5 + 15 * j, 14 + 15 * j, QString("Spot %1").arg(j + 1));
        Session().data()->setActiveSelectionGroup(group);
        return group;
    }

    PeekstatsWidget* open(bool choose = true)
    {
        m_window = std::make_unique<PeekstatsWidget>();
        m_window->resize(360, 420);
        if (choose) {
            m_window->channelChooser()->selectChannels({"Sr88_ppm"});
            m_window->refresh();
        }
        return m_window.get();
    }

    std::unique_ptr<PeekstatsWidget> m_window;
};

} // namespace

TEST_F(PeekstatsTest, NothingIsShownUntilAChannelIsChosen)
{
    session();
    PeekstatsWidget* w = open(false);
    EXPECT_TRUE(w->valueLabel()->text().isEmpty());
    EXPECT_TRUE(w->pointsLabel()->text().isEmpty());
    EXPECT_EQ(w->statsPlot()->graphCount(), 0);
    EXPECT_TRUE(w->followButton()->isChecked()) << "following the channel is the default";
}

TEST_F(PeekstatsTest, ActiveSelectionStatisticsAndTheGroupStrip)
{
    auto group = session();
    Session().data()->setActiveSelection(group->selection(1));
    PeekstatsWidget* w = open();
    // 130 ± 2.0 by the result's own rounding; the counts and the 9.5 s of the selection.
    EXPECT_TRUE(w->valueLabel()->text().endsWith(" (2SE)")) << w->valueLabel()->text().toStdString();
    EXPECT_TRUE(w->valueLabel()->text().startsWith("130")) << w->valueLabel()->text().toStdString();
    EXPECT_EQ(w->pointsLabel()->text(), "10 total, 10 finite, 0 outliers");
    EXPECT_EQ(w->durationLabel()->text(), "9.5 sec.");

    QCPGraph* series = w->groupSeries();
    ASSERT_TRUE(series);
    EXPECT_EQ(series->property("Group").toString(), "Spots");
    ASSERT_EQ(series->data()->size(), 4);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ((series->data()->constBegin() + j)->key, j);
        EXPECT_NEAR((series->data()->constBegin() + j)->value, kValues[j], 1e-9);
    }
    QCPErrorBars* bars = nullptr;
    for (int i = 0; i < w->statsPlot()->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPErrorBars*>(w->statsPlot()->plottable(i))) bars = b;
    ASSERT_TRUE(bars);
    EXPECT_NEAR(bars->data()->at(0).errorPlus, 2.0, 1e-9);
    EXPECT_EQ(bars->pen().color(), QColor(180, 180, 180));
    // 88 … 132 widened by a tenth of the span each way.
    EXPECT_NEAR(w->statsPlot()->yAxis->range().lower, 88 - 4.4, 1e-9);
    EXPECT_NEAR(w->statsPlot()->yAxis->range().upper, 132 + 4.4, 1e-9);
    EXPECT_EQ(w->statsPlot()->xAxis->range(), QCPRange(-1, 4));
    EXPECT_EQ(w->statsPlot()->yAxis->label(), "Sr88_ppm");
    ASSERT_EQ(w->statsPlot()->graphCount(), 2);
    QCPGraph* marker = w->statsPlot()->graph(1);
    EXPECT_EQ(marker->data()->at(0)->key, 1.0);
    EXPECT_NEAR(marker->data()->at(0)->value, 130.0, 1e-9);
    EXPECT_EQ(marker->scatterStyle().pen().color(), QColor(Qt::blue));
    EXPECT_EQ(series->scatterStyle().pen().color(), QColor(Qt::red));
    saveScreenshot(w, "peekstats_group");

    // A selection of another group: its statistics, the marker at -1.
    auto other = Session().data()->createSelectionGroup("Other", SelectionGroup::sgSample);
    auto outside = addSelection(other, 20, 24, "Outside");
    Session().data()->setActiveSelection(outside);
    EXPECT_EQ(w->pointsLabel()->text(), "5 total, 5 finite, 0 outliers");
    EXPECT_EQ(w->statsPlot()->graph(1)->data()->at(0)->key, -1.0);
    Session().data()->setActiveSelection(QSharedPointer<Selection>());
    EXPECT_EQ(w->valueLabel()->text(), "No active selection");
    EXPECT_EQ(w->statsPlot()->graphCount(), 1);
}

TEST_F(PeekstatsTest, NanResultsKeepTheirPointButNotTheRange)
{
    session(4, 2);
    PeekstatsWidget* w = open();
    ASSERT_TRUE(w->groupSeries());
    EXPECT_TRUE(std::isnan((w->groupSeries()->data()->constBegin() + 2)->value));
    EXPECT_NEAR(w->statsPlot()->yAxis->range().lower, 98 - 3.4, 1e-9) << "98 … 132 without the NaN spot";
}

TEST_F(PeekstatsTest, DoubleClickOnTheGroupSelectsButTheMarkerDoesNot)
{
    auto group = session();
    Session().data()->setActiveSelection(group->selection(3));
    PeekstatsWidget* w = open();
    QSignalSpy range(Session().data(), &DataManager::requestTimeRange);
    QSignalSpy channel(Session().data(), &DataManager::requestTimeSeriesChannel);

    // The marker's point has index 0: no position in the group, so nothing happens.
    w->pointDoubleClicked(w->statsPlot()->graph(1), 0);
    EXPECT_EQ(Session().data()->activeSelection(), group->selection(3));
    EXPECT_EQ(range.count(), 0);

    w->pointDoubleClicked(w->groupSeries(), 2);
    EXPECT_EQ(Session().data()->activeSelection(), group->selection(2));
    ASSERT_EQ(range.count(), 1);
    EXPECT_EQ(range.at(0).at(0).toDateTime(), group->selection(2)->startDateTime().addSecs(-15));
    EXPECT_EQ(range.at(0).at(1).toDateTime(), group->selection(2)->endDateTime().addSecs(15));
    ASSERT_EQ(channel.count(), 1);
    EXPECT_EQ(channel.at(0).at(0).toString(), "Sr88_ppm");

    w->followButton()->click();
    EXPECT_FALSE(QSettings().value("Peekstats/followChannel").toBool());
    w->pointDoubleClicked(w->groupSeries(), 0);
    EXPECT_EQ(channel.count(), 1) << "not following: no channel request";
    w->pointDoubleClicked(w->groupSeries(), 9);
    EXPECT_EQ(Session().data()->activeSelection(), group->selection(0)) << "an index past the group is ignored";

    // Through the plot's own double click: the choice is made after the plot has handled it.
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    ostreltest::processEvents();
    w->statsPlot()->replot();
    const QPoint at(int(w->statsPlot()->xAxis->coordToPixel(1)), int(w->statsPlot()->yAxis->coordToPixel(130)));
    // (The error bar drawn over the point is what the click hits.)
    QTest::mouseDClick(w->statsPlot(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(ostreltest::waitFor([&] { return Session().data()->activeSelection() == group->selection(1); }));
}

TEST_F(PeekstatsTest, CommentEditsOnlyAnActiveSelection)
{
    auto group = session();
    PeekstatsWidget* w = open();
    QTest::keyClicks(w->commentEdit(), "x");
    for (const auto& s : group->selections()) EXPECT_TRUE(s->comment().isEmpty());
    Session().data()->setActiveSelection(group->selection(0));
    QTest::keyClicks(w->commentEdit(), "yz");
    EXPECT_EQ(group->selection(0)->comment(), "yz");
}

TEST_F(PeekstatsTest, LargeGroupRefreshesQuickly)
{
    session(1000);
    PeekstatsWidget* w = open();
    EXPECT_EQ(w->groupSeries()->data()->size(), 1000);
}

TEST_F(PeekstatsTest, PluginWindowsCloseAtASessionResetAndStoreTheirGeometry)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("Hover Stats"));
    EXPECT_EQ(Plugins().uiMetaData().value("Hover Stats").description, "Shows summary stats in a hovering window.");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Hover Stats");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Visualization"});
    EXPECT_EQ(elements.action->text(), "Hover Stats");
    elements.action->trigger();
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "createPeekstats"));
    QList<QPointer<QWidget>> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "PeekstatsWidget" && top->isVisible()) windows << top;
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows.at(0)->windowTitle(), "Hover Stats");
    EXPECT_TRUE(windows.at(0)->windowFlags() & Qt::Tool);
    windows.at(1)->resize(333, 444);
    freshSession();
    EXPECT_TRUE(windows.at(0).isNull() && windows.at(1).isNull()) << "closed and deleted at the reset";
    EXPECT_FALSE(QSettings().value("Peekstats/geometry").toByteArray().isEmpty());
    plugin->uninstallUIHooks();
}
