// Channel plotting and the channel panel's commands: own value axes mirrored on the visible axes,
// double clicks with modifiers, colours, styles, weights and scales.

#include "tsfixture.h"

#include "delegates/itemdelegates.h"
#include "timeseries/channelgraph.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QToolButton>

using namespace tstest;

TEST_F(TimeSeriesTest, DoubleClicksPlotOnLeftRightOrAlone)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    ASSERT_TRUE(widget->graphOf(mgChannel));
    ASSERT_TRUE(widget->graphOf(srChannel));
    EXPECT_EQ(widget->leftAxisChannel(), mgChannel);
    EXPECT_EQ(widget->rightAxisChannel(), srChannel);
    const ChannelConfig mg = widget->channelConfigs().value(mgChannel);
    const ChannelConfig sr = widget->channelConfigs().value(srChannel);
    EXPECT_EQ(mg.axisType, 1);
    EXPECT_EQ(sr.axisType, 2);
    // Each on its own hidden axis spanning its data; the visible axes mirror them with their names.
    ASSERT_TRUE(mg.axis && sr.axis);
    EXPECT_NE(mg.axis, sr.axis);
    EXPECT_FALSE(mg.axis->visible());
    EXPECT_FALSE(plot()->axisRect()->axes().contains(mg.axis));
    EXPECT_EQ(widget->graphOf(mgChannel)->valueAxis(), mg.axis);
    EXPECT_DOUBLE_EQ(mg.axis->range().lower, 0);
    EXPECT_DOUBLE_EQ(mg.axis->range().upper, 999);
    EXPECT_DOUBLE_EQ(sr.axis->range().lower, 10);
    EXPECT_DOUBLE_EQ(sr.axis->range().upper, 110);
    EXPECT_EQ(plot()->yAxis->label(), "Mg24");
    EXPECT_EQ(plot()->yAxis2->label(), "Sr88");
    EXPECT_TRUE(plot()->yAxis->tickLabels());
    EXPECT_DOUBLE_EQ(plot()->yAxis2->range().upper, 110);
    // The first redraw fitted the time axis to the data.
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, kT0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 999);
    // Moving a channel's own axis moves the visible one.
    mg.axis->setRange(100, 200);
    EXPECT_DOUBLE_EQ(plot()->yAxis->range().lower, 100);
    // Alt hides every other channel; a second plain double click hides the channel.
    doubleClickChannel("Ca43", Qt::AltModifier);
    EXPECT_FALSE(widget->channelConfigs().value(mgChannel).visible);
    EXPECT_FALSE(widget->channelConfigs().value(srChannel).visible);
    EXPECT_TRUE(widget->channelConfigs().value(caChannel).visible);
    EXPECT_EQ(widget->leftAxisChannel(), caChannel);
    EXPECT_FALSE(widget->graphOf(mgChannel));
    doubleClickChannel("Ca43");
    EXPECT_FALSE(widget->channelConfigs().value(caChannel).visible);
    // Shift is no modifier this command knows.
    doubleClickChannel("Mg24", Qt::ShiftModifier);
    EXPECT_FALSE(widget->channelConfigs().value(mgChannel).visible);
    uitest::saveScreenshot(widget.get(), "timeseries_after_alt_double_click");
}

TEST_F(TimeSeriesTest, HiddenChannelComesBackWithItsRangeAndChangingSidesGivesANewAxis)
{
    doubleClickChannel("Mg24");
    QCPAxis* first = widget->channelConfigs().value(mgChannel).axis;
    first->setRange(300, 400);
    doubleClickChannel("Mg24");
    doubleClickChannel("Mg24");
    EXPECT_EQ(widget->channelConfigs().value(mgChannel).axis, first);
    EXPECT_DOUBLE_EQ(first->range().lower, 300);
    selectChannels({"Mg24"});
    child<QToolButton>("rightAxisButton")->click();
    const ChannelConfig now = widget->channelConfigs().value(mgChannel);
    EXPECT_EQ(now.axisType, 2);
    EXPECT_EQ(now.axis->axisType(), QCPAxis::atRight);
    EXPECT_DOUBLE_EQ(now.axis->range().upper, 999);
    EXPECT_EQ(widget->rightAxisChannel(), mgChannel);
    EXPECT_FALSE(widget->leftAxisChannel()) << "the left axis channel was the same channel";
}

TEST_F(TimeSeriesTest, AxisButtonsWithAndWithoutASelection)
{
    // "Left" with nothing selected does nothing at all.
    child<QToolButton>("leftAxisButton")->click();
    EXPECT_TRUE(widget->channelConfigs().isEmpty());
    selectChannels({"Sr88", "Mg24"});
    child<QToolButton>("leftAxisButton")->click();
    EXPECT_TRUE(widget->channelConfigs().value(srChannel).visible);
    EXPECT_TRUE(widget->channelConfigs().value(mgChannel).visible);
    EXPECT_TRUE(widget->channelConfigs().value(srChannel).color.isValid());
    EXPECT_TRUE(widget->leftAxisChannel() == srChannel || widget->leftAxisChannel() == mgChannel);
    child<QToolButton>("noAxisButton")->click();
    EXPECT_FALSE(widget->channelConfigs().value(srChannel).visible);
    EXPECT_TRUE(widget->channelConfigs().value(srChannel).color.isValid()) << "None keeps the record";
    EXPECT_EQ(plot()->yAxis->label(), "");
    EXPECT_FALSE(plot()->yAxis->tickLabels());
}

TEST_F(TimeSeriesTest, ColourPoolHandsOutTheTenColoursInOrderThenRandomOnes)
{
    // Other tests of this program may have taken colours already: what comes out is a tail of the
    // ten in their order, then random colours with saturation and lightness in 50..199.
    const QList<QColor> ten = defaultColors();
    QList<QColor> drawn;
    for (int i = 0; i < 14; ++i) drawn << TimeSeriesWidget::nextChannelColor();
    // Find where in the ten the first drawn colour sits, and check the run from there.
    const int start = ten.indexOf(drawn.first());
    if (start >= 0) {
        for (int i = 0; start + i < 10; ++i) EXPECT_EQ(drawn.at(i), ten.at(start + i)) << i;
    }
    const int randomFrom = start >= 0 ? 10 - start : 0;
    for (int i = randomFrom; i < drawn.size(); ++i) {
        EXPECT_GE(drawn.at(i).hslSaturation(), 49) << i;
        EXPECT_LE(drawn.at(i).hslSaturation(), 200) << i;
        EXPECT_GE(drawn.at(i).lightness(), 49) << i;
        EXPECT_LE(drawn.at(i).lightness(), 200) << i;
        EXPECT_EQ(drawn.at(i).alpha(), 255);
    }
}

TEST_F(TimeSeriesTest, StyleWeightAndLogReachTheGraph)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QMenu* weights = child<QToolButton>("weightButton")->menu();
    weights->actions().at(5)->trigger();  // 10
    emit weights->triggered(weights->actions().at(5));
    EXPECT_DOUBLE_EQ(widget->graphOf(mgChannel)->pen().widthF(), 10.0);
    QMenu* styles = child<QToolButton>("styleButton")->menu();
    emit styles->triggered(styles->actions().at(2));  // DotLine
    EXPECT_EQ(widget->graphOf(mgChannel)->pen().style(), Qt::DotLine);
    EXPECT_EQ(widget->channelConfigs().value(mgChannel).style, int(Qt::DotLine));
    child<QToolButton>("scaleLogButton")->click();
    EXPECT_TRUE(widget->channelConfigs().value(mgChannel).logScale);
    EXPECT_EQ(widget->channelConfigs().value(mgChannel).axis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(plot()->yAxis->numberFormat(), "ebc");
    // The controls follow the current channel.
    widget->updateUIState(mgChannel);
    EXPECT_TRUE(child<QToolButton>("leftAxisButton")->isChecked());
    EXPECT_TRUE(child<QToolButton>("scaleLogButton")->isChecked());
    widget->updateUIState(caChannel);
    EXPECT_TRUE(child<QToolButton>("noAxisButton")->isChecked());
    EXPECT_FALSE(child<QToolButton>("scaleLogButton")->isChecked());
}

TEST_F(TimeSeriesTest, ScaleButtonsSetTheOwnAxes)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QCPAxis* axis = widget->channelConfigs().value(mgChannel).axis;
    // Visible: the points from the first at or after the left edge to the first at or after the
    // right edge (values equal their index here).
    plot()->xAxis->setRange(kT0 + 100.5, kT0 + 200.5);
    child<QToolButton>("scaleSmartButton")->click();
    EXPECT_DOUBLE_EQ(axis->range().lower, 101);
    EXPECT_DOUBLE_EQ(axis->range().upper, 201);
    // Entirely after the data: a message and no change.
    uitest::MessageCapture capture;
    plot()->xAxis->setRange(kT0 + 5000, kT0 + 6000);
    child<QToolButton>("scaleSmartButton")->click();
    EXPECT_TRUE(capture.contains("No channel data in time range for smart scale!"));
    EXPECT_DOUBLE_EQ(axis->range().lower, 101);
    child<QToolButton>("scaleAutoButton")->click();
    EXPECT_DOUBLE_EQ(axis->range().lower, 0);
    EXPECT_DOUBLE_EQ(axis->range().upper, 999);
    // Out then In: 1.2 x 0.8 = 0.96 of the width about the same middle.
    child<QToolButton>("scaleOutButton")->click();
    child<QToolButton>("scaleInButton")->click();
    EXPECT_NEAR(axis->range().size(), 0.96 * 999, 1e-9);
    EXPECT_NEAR(axis->range().center(), 499.5, 1e-9);
}

TEST_F(TimeSeriesTest, ManualScaleKeepsAnEmptyBoundAndReadsBadTextAsZero)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QCPAxis* axis = widget->channelConfigs().value(mgChannel).axis;
    struct Case { const char* min; const char* max; double lower; double upper; };
    const Case cases[] = {{"", "500", 0, 500}, {"abc", "600", 0, 600}, {"50", "", 50, 600}};
    for (const Case& c : cases) {
        answerNextModal([&](QWidget* dialog) {
            auto* minEdit = dialog->findChild<QLineEdit*>("manualMinEdit");
            auto* maxEdit = dialog->findChild<QLineEdit*>("manualMaxEdit");
            minEdit->setText(QString::fromUtf8(c.min));
            maxEdit->setText(QString::fromUtf8(c.max));
            dialog->findChild<QToolButton*>("manualAcceptButton")->click();
        });
        child<QToolButton>("scaleManualButton")->click();
        EXPECT_DOUBLE_EQ(axis->range().lower, c.lower) << c.min << "/" << c.max;
        EXPECT_DOUBLE_EQ(axis->range().upper, c.upper) << c.min << "/" << c.max;
    }
    // Cancel changes nothing.
    answerNextModal([](QWidget* dialog) { dialog->findChild<QToolButton*>("manualCancelButton")->click(); });
    child<QToolButton>("scaleManualButton")->click();
    EXPECT_DOUBLE_EQ(axis->range().lower, 50);
}

TEST_F(TimeSeriesTest, ColourDialogColoursTheSelectedChannels)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    answerNextModal([](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        ASSERT_TRUE(dialog);
        dialog->setCurrentColor(QColor(12, 34, 56));
        dialog->accept();
    });
    child<QToolButton>("colorButton")->click();
    EXPECT_EQ(widget->channelConfigs().value(mgChannel).color, QColor(12, 34, 56));
    EXPECT_EQ(widget->graphOf(mgChannel)->pen().color(), QColor(12, 34, 56));
}

TEST_F(TimeSeriesTest, AltUpAndDownStepThroughTheListAndWrap)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    // No current row: both go to the first row.
    QTest::keyClick(widget.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(widget->leftAxisChannel(), mgChannel);
    QTest::keyClick(widget.get(), Qt::Key_Up, Qt::AltModifier);
    // The session's total beam is a channel too, registered after the three inputs.
    QAbstractItemModel* rows = channelList()->model();
    const QString last = rows->index(rows->rowCount() - 1, 0).data(Qt::UserRole + 1).toString();
    ASSERT_TRUE(widget->leftAxisChannel());
    EXPECT_EQ(widget->leftAxisChannel()->name(), last) << "up from the first row wraps to the last";
    QTest::keyClick(widget.get(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(widget->leftAxisChannel(), mgChannel) << "down from the last row wraps to the first";
    int shown = 0;
    for (const ChannelConfig& c : widget->channelConfigs()) shown += c.visible;
    EXPECT_EQ(shown, 1);
}

TEST_F(TimeSeriesTest, NamedChannelRequestsShowOnlyThatChannel)
{
    doubleClickChannel("Mg24");
    emit Session().data()->requestTimeSeriesChannel("Sr88");
    EXPECT_EQ(widget->leftAxisChannel(), srChannel);
    EXPECT_FALSE(widget->channelConfigs().value(mgChannel).visible);
    uitest::MessageCapture capture;
    emit Session().data()->requestTimeSeriesChannel("Nope");
    EXPECT_TRUE(capture.contains("Failed to get channel"));
    EXPECT_EQ(widget->leftAxisChannel(), srChannel);
}

TEST_F(TimeSeriesTest, ChannelListShowsOnlyPlottedWhenAsked)
{
    doubleClickChannel("Sr88");
    const int all = channelList()->model()->rowCount();
    child<QToolButton>("visibleChannelsButton")->click();
    EXPECT_EQ(channelList()->model()->rowCount(), 1);
    child<QToolButton>("visibleChannelsButton")->click();
    EXPECT_EQ(channelList()->model()->rowCount(), all);
    child<QLineEdit>("filterChannelsLineEdit")->setText("g2");
    EXPECT_EQ(channelList()->model()->rowCount(), 1);
}

TEST_F(TimeSeriesTest, ChannelDeletedElsewhereLeavesThePlotAndMissingNamesAreSkipped)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    Session().data()->removeTimeSeries(srChannel);
    ostreltest::processEvents();
    EXPECT_FALSE(widget->graphOf(srChannel));
    EXPECT_TRUE(widget->graphOf(mgChannel));
    // Re-binding drops the name the data manager no longer knows instead of failing.
    widget->resetChannelReferences();
    EXPECT_EQ(widget->channelConfigs().size(), 1);
    EXPECT_TRUE(widget->graphOf(mgChannel));
}

TEST_F(TimeSeriesTest, UnifiedAxisDrawsEveryChannelOnTheLeftChannelsAxis)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    QAction* unified = plot()->contextMenu()->findChild<QAction*>("UnifiedYAction");
    unified->trigger();
    EXPECT_EQ(widget->graphOf(srChannel)->valueAxis(), widget->channelConfigs().value(mgChannel).axis);
    unified->trigger();
    EXPECT_EQ(widget->graphOf(srChannel)->valueAxis(), widget->channelConfigs().value(srChannel).axis);
}

TEST_F(TimeSeriesTest, UnifiedAxisWithoutALeftChannelKeepsEachChannelsOwnAxis)
{
    doubleClickChannel("Sr88", Qt::ControlModifier);
    doubleClickChannel("Ca43", Qt::ControlModifier);
    ASSERT_FALSE(widget->leftAxisChannel());
    plot()->contextMenu()->findChild<QAction*>("UnifiedYAction")->trigger();
    for (const auto& channel : {srChannel, caChannel}) {
        ASSERT_TRUE(widget->graphOf(channel)) << channel->name().toStdString();
        EXPECT_EQ(widget->graphOf(channel)->valueAxis(), widget->channelConfigs().value(channel).axis)
            << channel->name().toStdString();
    }
}

TEST_F(TimeSeriesTest, DoubleClickOnThePlotRescalesTimeOnly)
{
    doubleClickChannel("Mg24");
    QCPAxis* own = widget->channelConfigs().value(mgChannel).axis;
    own->setRange(100, 200);
    plot()->xAxis->setRange(kT0 + 10, kT0 + 20);
    QTest::mouseDClick(plot(), Qt::LeftButton, Qt::NoModifier, plot()->axisRect()->center());
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().lower, kT0);
    EXPECT_DOUBLE_EQ(plot()->xAxis->range().upper, kT0 + 999);
    // The channel's own axis is not among the rect's axes, so rescaling leaves it alone.
    EXPECT_DOUBLE_EQ(own->range().lower, 100);
}

TEST_F(TimeSeriesTest, TwoChannelsOnOwnAxesWithLegendPicture)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    plot()->contextMenu()->findChild<QAction*>("LegendAction")->trigger();
    selectChannels({"Mg24"});
    ostreltest::processEvents();
    plot()->replot();
    EXPECT_EQ(plot()->legend->itemCount(), 2);
    EXPECT_EQ(plot()->legend->wrap(), 4);
    EXPECT_EQ(plot()->axisRect()->insetLayout()->insetAlignment(0), Qt::AlignTop | Qt::AlignHCenter);
    EXPECT_FALSE(uitest::saveScreenshot(widget.get(), "timeseries_two_channels").isEmpty());
}

// The plot's vertical drag and zoom act on the own axes of the channels selected in the list, so
// the user scales exactly the traces picked; unplotted picks add none.
TEST_F(TimeSeriesTest, VerticalToolsActOnTheSelectedChannelsOwnAxes)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    QCPAxis* mg = widget->channelConfigs().value(mgChannel).axis;
    QCPAxis* sr = widget->channelConfigs().value(srChannel).axis;
    ASSERT_TRUE(mg && sr);
    struct Case { QStringList selected; QSet<QCPAxis*> axes; };
    const Case cases[] = {
        {{"Mg24"}, {mg}},
        {{"Sr88"}, {sr}},
        {{"Mg24", "Sr88"}, {mg, sr}},
        {{"Ca43", "Sr88"}, {sr}},
        {{"Ca43"}, {}},
    };
    for (const Case& c : cases) {
        selectChannels(c.selected);
        widget->replotChannels();
        const QList<QCPAxis*> axes = plot()->yAxesForTools();
        EXPECT_EQ(QSet<QCPAxis*>(axes.begin(), axes.end()), c.axes) << c.selected.join(",").toStdString();
        EXPECT_EQ(axes.size(), c.axes.size()) << c.selected.join(",").toStdString();
    }
}

// Resetting the page forgets every channel, axis choice and group style and draws nothing; the
// controls ignore a null channel.
TEST_F(TimeSeriesTest, ResetForgetsChannelsAndStylesAndANullChannelLeavesTheControls)
{
    doubleClickChannel("Mg24");
    doubleClickChannel("Sr88", Qt::ControlModifier);
    selectChannels({"Mg24"});
    child<QToolButton>("scaleLogButton")->click();
    widget->updateUIState(mgChannel);
    widget->updateUIState(QSharedPointer<TimeSeriesData>());
    EXPECT_TRUE(child<QToolButton>("leftAxisButton")->isChecked());
    EXPECT_TRUE(child<QToolButton>("scaleLogButton")->isChecked());

    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    widget->groupStyle(g).active.penWidth = 7.0;
    widget->resetWidget();
    EXPECT_TRUE(widget->channelConfigs().isEmpty());
    EXPECT_FALSE(widget->leftAxisChannel());
    EXPECT_FALSE(widget->rightAxisChannel());
    EXPECT_FALSE(widget->graphOf(mgChannel));
    EXPECT_FALSE(widget->graphOf(srChannel));
    // A style looked up again starts from the defaults.
    EXPECT_DOUBLE_EQ(widget->groupStyle(g).active.penWidth, 2.0);
    // Neither value axis mirrors a channel any more.
    for (QCPAxis* axis : {plot()->yAxis, plot()->yAxis2}) {
        EXPECT_TRUE(axis->label().isEmpty());
        EXPECT_FALSE(axis->tickLabels());
    }
}

// A channel imported again under the same name takes over the old one's settings and zoom when the
// page rebinds its records after the data change; two records of one name become one.
TEST_F(TimeSeriesTest, ReimportedChannelKeepsItsSettingsAndOneRecordPerName)
{
    doubleClickChannel("Mg24");
    selectChannels({"Mg24"});
    QMenu* styles = child<QToolButton>("styleButton")->menu();
    emit styles->triggered(styles->actions().at(1));  // dashed
    widget->channelConfigs().value(mgChannel).axis->setRange(40, 60);
    auto reimport = [] {
        OstrelArray t(100), v(100);
        for (int i = 0; i < 100; ++i) {
            t[i] = kT0 + i;
            v[i] = 2.0 * i;
        }
        auto channel = QSharedPointer<TimeSeriesData>::create("Mg24", TimeSeriesData::tsInput,
                                                              QSharedPointer<OstrelArray>::create(t),
                                                              QSharedPointer<OstrelArray>::create(v));
        Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
        ostreltest::processEvents();
        return channel;
    };
    const auto again = reimport();
    widget->resetChannelReferences();
    ASSERT_EQ(widget->channelConfigs().size(), 1);
    ASSERT_TRUE(widget->graphOf(again));
    EXPECT_EQ(widget->graphOf(again)->pen().style(), Qt::DashLine);
    EXPECT_DOUBLE_EQ(widget->channelConfigs().value(again).axis->range().lower, 40);
    EXPECT_DOUBLE_EQ(widget->channelConfigs().value(again).axis->range().upper, 60);
    EXPECT_EQ(widget->leftAxisChannel(), again);
    EXPECT_EQ(plot()->yAxis->label(), "Mg24");
    EXPECT_DOUBLE_EQ(plot()->yAxis->range().upper, 60);

    // Imported once more and plotted by hand before the rebinding: two records of the name.
    const auto third = reimport();
    doubleClickChannel("Mg24");
    ASSERT_EQ(widget->channelConfigs().size(), 2);
    widget->resetChannelReferences();
    ASSERT_EQ(widget->channelConfigs().size(), 1);
    EXPECT_TRUE(widget->channelConfigs().contains(third));
    EXPECT_TRUE(widget->graphOf(third));
}
