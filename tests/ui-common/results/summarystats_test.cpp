// Mouse moves go through the window system, as a user's would.
#define QTEST_QPA_MOUSE_HANDLING
#include "resultsfixture.h"

#include "hangguard.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "widgets/channelsmenu.h"
#include "widgets/results/summarystatswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <thread>

using namespace resultstest;

namespace {

QList<PopupPlot*> openPopups()
{
    QList<PopupPlot*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PopupPlot*>(w); p && !p->property("seen").toBool()) list << p;
    return list;
}

class SummaryStats : public ResultsSession
{
public:
    void SetUp() override
    {
        ResultsSession::SetUp();
        if (HasFatalFailure()) return;
        // No channel chosen in an earlier page (nor groups: the session fixture).
        QSettings().remove("Results/Channel");
        widget = std::make_unique<SummaryStatsWidget>();
        widget->resize(1000, 760);
        widget->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        for (PopupPlot* p : openPopups()) delete p;
        widget.reset();
        ResultsSession::TearDown();
    }
    SelectionGroupStatsTableModel* model() const { return widget->groupModel(); }
    void tick(const QSharedPointer<SelectionGroup>& g)
    {
        for (int r = 0; r < model()->rowCount(); ++r) {
            if (model()->index(r, 0).data().toString() == g->name()) {
                model()->setData(model()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
                return;
            }
        }
        ADD_FAILURE() << "no row for " << g->name().toStdString();
    }
    void pickChannel(const QString& name)
    {
        // As a pick in the box's channel menu.
        widget->findChild<ChannelsComboBox*>("channelComboBox")->selectChannels({name});
        ostreltest::processEvents();
    }
    void chooseLod(int index)
    {
        auto* box = widget->findChild<QComboBox*>("lodComboBox");
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
    QList<QCPGraph*> graphs(bool outliers) const
    {
        QList<QCPGraph*> list;
        for (int i = 0; i < widget->plot()->graphCount(); ++i)
            if (widget->plot()->graph(i)->property("OutlierGraph").toBool() == outliers) list << widget->plot()->graph(i);
        return list;
    }
    QList<QCPItemRect*> bands() const
    {
        QList<QCPItemRect*> list;
        for (int i = 0; i < widget->plot()->itemCount(); ++i)
            if (auto* r = qobject_cast<QCPItemRect*>(widget->plot()->item(i))) list << r;
        return list;
    }
    template <typename T>
    int countOf() const
    {
        int n = 0;
        for (int i = 0; i < widget->plot()->plottableCount(); ++i) n += qobject_cast<T*>(widget->plot()->plottable(i)) != nullptr;
        return n;
    }
    QPoint pixelOf(double x, double y) const
    {
        return QPoint(qRound(widget->plot()->xAxis->coordToPixel(x)), qRound(widget->plot()->yAxis->coordToPixel(y)));
    }
    void moveTo(const QPoint& p)
    {
        QTest::mouseMove(widget->plot(), p);
        ostreltest::processEvents();
    }

    std::unique_ptr<SummaryStatsWidget> widget;
};

// The group model starts on the first channel, the one the box shows, so the plot never shows a
// channel other than the box's.
TEST_F(SummaryStats, PlotsTheChannelTheBoxShowsAndFollowsThePick)
{
    auto* box = widget->findChild<ChannelsComboBox*>("channelComboBox");
    EXPECT_EQ(box->currentText(), "Cu63");
    EXPECT_EQ(model()->selectedChannel(), cuIn);
    tick(rm);
    EXPECT_EQ(widget->plot()->yAxis->label(), "Cu63");
    pickChannel("Cu63_ppm");
    EXPECT_EQ(model()->selectedChannel(), cuPpm);
    EXPECT_EQ(graphs(false).size(), 1);
    // The option boxes start on their first items, which agree with the model.
    EXPECT_EQ(widget->findChild<QComboBox*>("outlierComboBox")->currentText(), "None");
    EXPECT_EQ(widget->findChild<QComboBox*>("averageTypeComboBox")->currentText(), "Mean");
    EXPECT_EQ(widget->findChild<QComboBox*>("uncertTypeComboBox")->currentText(), "2SD (absolute)");
    EXPECT_EQ(widget->findChild<QComboBox*>("lodComboBox")->currentText(), "Don't show");
}

// A scheme run removes its output channels and makes them again under the same names; a reopened
// session builds a new page. The channel the user chose stays chosen through both, and the box, the
// table and the plot show the same one all the while.
TEST_F(SummaryStats, TheChosenChannelStaysChosenAcrossARerunAndANewPage)
{
    auto* box = widget->findChild<ChannelsComboBox*>("channelComboBox");
    tick(rm);
    pickChannel("Cu63_ppm");
    ASSERT_EQ(model()->selectedChannel(), cuPpm);
    const auto agree = [&](const QSharedPointer<TimeSeriesData>& shown) {
        EXPECT_EQ(model()->selectedChannel(), shown);
        EXPECT_EQ(box->currentText(), shown->name());
        EXPECT_EQ(box->channelsString(), shown->name());
        EXPECT_EQ(widget->plot()->yAxis->label(), shown->name());
    };
    // While the run goes the channel is missing: the page shows another, and all of it the same.
    data->removeTimeSeries(cuPpm);
    emit data->dataChanged();
    ostreltest::processEvents();
    ASSERT_TRUE(model()->selectedChannel());
    agree(model()->selectedChannel());
    // The run's new channel of the same name is chosen again.
    const auto rerun = add("Cu63_ppm", TimeSeriesData::tsOutput, OstrelArray(200, arma::fill::value(2.0)));
    emit data->dataChanged();
    ostreltest::processEvents();
    agree(rerun);
    // Its group statistics are the new channel's (the table reads the model's channel).
    set(r1, rerun, 30.0, 1.0, 4);
    set(r2, rerun, 30.0, 1.0, 4);
    set(r3, rerun, 30.0, 1.0, 4);
    model()->refresh();
    EXPECT_DOUBLE_EQ(model()->index(1, 3).data().toString().toDouble(), 30.0);

    // A new page (a reopened session) starts on the channel chosen last.
    widget.reset();
    widget = std::make_unique<SummaryStatsWidget>();
    widget->resize(1000, 760);
    widget->show();
    ostreltest::processEvents();
    box = widget->findChild<ChannelsComboBox*>("channelComboBox");
    // The group ticked on the page before is ticked here too.
    EXPECT_EQ(model()->selectedGroups(), QList<QSharedPointer<SelectionGroup>>{rm});
    agree(rerun);
}

// A reopened session builds a new page, and its groups, new objects of the old names, arrive after
// the page: those ticked before are ticked again, in the order they were ticked, and plotted; one
// unticked before stays unticked, and so does a group of a name never ticked.
TEST_F(SummaryStats, TheTickedGroupsAreTickedAgainInAReopenedSession)
{
    pickChannel("Cu63_ppm");
    tick(zircon);
    tick(rm);
    tick(baseline);
    tick(baseline);
    ASSERT_EQ(model()->selectedGroups(), (QList<QSharedPointer<SelectionGroup>>{zircon, rm}));
    widget.reset();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    widget = std::make_unique<SummaryStatsWidget>();
    widget->resize(1000, 760);
    widget->show();
    ostreltest::processEvents();
    EXPECT_TRUE(model()->selectedGroups().isEmpty());
    DataManager* reopened = Session().data();
    data = reopened;
    add("Cu63_ppm", TimeSeriesData::tsOutput, OstrelArray(200, arma::fill::ones));
    emit reopened->dataChanged();
    reopened->createSelectionGroup("Baseline_1", SelectionGroup::sgBaseline);
    const auto r = reopened->createSelectionGroup(rmName, SelectionGroup::sgReferenceMaterial);
    reopened->createSelectionGroup("Other", SelectionGroup::sgSample);
    const auto z = reopened->createSelectionGroup("Zircon", SelectionGroup::sgSample);
    ostreltest::processEvents();
    EXPECT_EQ(model()->selectedGroups(), (QList<QSharedPointer<SelectionGroup>>{z, r}));
    QStringList ticked;
    for (int row = 0; row < model()->rowCount(); ++row)
        if (model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            ticked << model()->index(row, 0).data().toString();
    EXPECT_EQ(ticked, (QStringList{rmName, "Zircon"}));
    // Unticking on this page is what the next page finds.
    tick(z);
    widget.reset();
    widget = std::make_unique<SummaryStatsWidget>();
    ostreltest::processEvents();
    EXPECT_EQ(model()->selectedGroups(), QList<QSharedPointer<SelectionGroup>>{r});
}

// The primary a channel was calibrated on: its spots sit on the material's value, and the table
// shows that value as such, not the round-off of the arithmetic as a measured spread.
TEST_F(SummaryStats, APrimaryOnItsReferenceValueShowsThatValueAndNoSpread)
{
    cuPpm->setProperty("Reference Material", rmName);
    pickChannel("Cu63_ppm");
    int row = -1;
    for (int r = 0; r < model()->rowCount(); ++r)
        if (model()->index(r, 0).data().toString() == rmName) row = r;
    ASSERT_GE(row, 0);
    // Spots of 20, 22 and 24 scatter for real: their mean, 22, with its uncertainty, as any group.
    EXPECT_EQ(model()->index(row, 3).data().toString(), "22.0");
    EXPECT_NE(model()->index(row, 4).data().toString(), "-");
    // 515.5 and round-off of a few parts in 1e12 (as a calibration leaves them): the reference value.
    set(r1, cuPpm, 515.4999999999, 1.0, 4);
    set(r2, cuPpm, 515.5000000001, 1.0, 4);
    set(r3, cuPpm, 515.5, 1.0, 4);
    model()->refresh();
    EXPECT_EQ(model()->index(row, 3).data().toString(), "515.5 (reference value)");
    EXPECT_EQ(model()->index(row, 4).data().toString(), "-");
    EXPECT_EQ(model()->index(row, 5).data().toString(), "-");
    // A sample group on the same channel keeps its measured figures.
    int zirconRow = -1;
    for (int r = 0; r < model()->rowCount(); ++r)
        if (model()->index(r, 0).data().toString() == "Zircon") zirconRow = r;
    ASSERT_GE(zirconRow, 0);
    EXPECT_FALSE(model()->index(zirconRow, 3).data().toString().contains("reference"));
    uitest::saveScreenshot(widget.get(), "summarystats_primary_reference_value");
}

TEST_F(SummaryStats, GroupsArePlacedSideBySideWithTheirBands)
{
    pickChannel("Cu63_ppm");
    tick(rm);
    tick(baseline);
    const QList<QCPGraph*> points = graphs(false);
    ASSERT_EQ(points.size(), 2);
    const auto keysOf = [](QCPGraph* g) {
        QVector<double> k;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) k << it->key;
        return k;
    };
    EXPECT_EQ(keysOf(points[0]), QVector<double>({0, 1, 2}));
    EXPECT_EQ(keysOf(points[1]), QVector<double>({3, 4}));
    EXPECT_EQ(points[0]->property("Group").toString(), rmName);

    // Bands: the reference material 20, 22, 24 has mean 22 and 2SD 4; the baseline 0.5, 0.7 has
    // mean 0.6 and 2SD 2 * 0.1 * sqrt(2) = 0.28284.
    const QList<QCPItemRect*> b = bands();
    ASSERT_EQ(b.size(), 2);
    EXPECT_DOUBLE_EQ(b[0]->topLeft->coords().x(), -0.25);
    EXPECT_DOUBLE_EQ(b[0]->bottomRight->coords().x(), 2.25);
    EXPECT_NEAR(b[0]->topLeft->coords().y(), 26.0, 1e-9);
    EXPECT_NEAR(b[0]->bottomRight->coords().y(), 18.0, 1e-9);
    EXPECT_DOUBLE_EQ(b[1]->topLeft->coords().x(), 2.75);
    EXPECT_DOUBLE_EQ(b[1]->bottomRight->coords().x(), 4.25);
    EXPECT_NEAR(b[1]->topLeft->coords().y(), 0.6 + 0.282843, 1e-6);
    EXPECT_EQ(widget->plot()->xAxis->range(), QCPRange(-1, 5));

    // 2SE bars for both groups and, the channel carrying an excess error, propagated bars too.
    EXPECT_EQ(countOf<QCPErrorBars>(), 4);
    // The value axis: lowest 0.6 - 0.28284, highest 26 (the band), widened by a tenth of the span.
    const double low = 0.6 - 0.2828427, high = 26.0, d = (high - low) * 0.1;
    EXPECT_NEAR(widget->plot()->yAxis->range().lower, low - d, 1e-6);
    EXPECT_NEAR(widget->plot()->yAxis->range().upper, high + d, 1e-6);
    EXPECT_EQ(widget->plot()->yAxis->label(), "Cu63_ppm");

    // "2SE (%)" draws the absolute 2SE band: 4 / sqrt(3) either side of 22.
    widget->changeStatsOptions("2SE (%)");
    ASSERT_EQ(bands().size(), 2);
    EXPECT_NEAR(bands()[0]->topLeft->coords().y(), 22.0 + 4.0 / std::sqrt(3.0), 1e-9);

    // A channel without an excess error gets only the 2SE bars.
    pickChannel("Zn66_ppm");
    EXPECT_EQ(countOf<QCPErrorBars>(), 2);
}

TEST_F(SummaryStats, OptionTextsSetTheModelsChoices)
{
    struct Case {
        const char* text;
        int outliers, average, uncertainty;
    };
    const Case cases[] = {
        {"2 SD Outlier Rejection", ResultsManager::TwoSDRejection, 0, 0},
        {"3 SD Outlier Rejection", ResultsManager::ThreeSDRejection, 0, 0},
        {"Weighted Mean", ResultsManager::ThreeSDRejection, ResultsManager::WeightedMean, 0},
        {"2SE (ppm)", ResultsManager::ThreeSDRejection, ResultsManager::WeightedMean, ResultsManager::TwoSEppm},
        {"no such entry", ResultsManager::ThreeSDRejection, ResultsManager::WeightedMean, ResultsManager::TwoSEppm},
        {"None", ResultsManager::None, ResultsManager::WeightedMean, ResultsManager::TwoSEppm},
    };
    for (const Case& c : cases) {
        widget->changeStatsOptions(c.text);
        EXPECT_EQ(model()->getOutlierType(), c.outliers) << c.text;
        EXPECT_EQ(model()->getAverageType(), c.average) << c.text;
        EXPECT_EQ(model()->getUncertType(), c.uncertainty) << c.text;
    }
}

// The statistics count the linked selection and leave its components out; the plot shows the
// components too. The cross of a rejected spot must lie on that spot's own point.
TEST_F(SummaryStats, OutlierCrossLiesOnItsOwnSelectionBesideComponents)
{
    pickChannel("Cu63_ppm");
    tick(zircon);
    widget->changeStatsOptions("2 SD Outlier Rejection");
    for (bool hide : {false, true}) {
        widget->findChild<QCheckBox*>("hideComponentsCheckBox")->setChecked(hide);
        widget->hideCompSelsCBoxClicked(hide);
        const QList<QCPGraph*> crosses = graphs(true);
        ASSERT_EQ(crosses.size(), 1) << hide;
        ASSERT_EQ(crosses[0]->dataCount(), 1);
        const double x = crosses[0]->data()->at(0)->key;
        EXPECT_DOUBLE_EQ(crosses[0]->data()->at(0)->value, 50.0) << hide;
        // The main graph has the far spot (50) at that same place.
        QCPGraph* points = graphs(false).value(0);
        ASSERT_TRUE(points);
        EXPECT_DOUBLE_EQ(points->data()->at(int(x))->value, 50.0) << hide;
        EXPECT_EQ(points->dataCount(), hide ? 7 : 9);
        EXPECT_EQ(crosses[0]->property("Group").toString(), "Zircon");
    }
}

TEST_F(SummaryStats, DetectionLimitPanelFollowsTheGroupsThatHaveLimits)
{
    pickChannel("Cu63_ppm");
    struct Case {
        const char* name;
        int method;
        QList<QSharedPointer<SelectionGroup>> groups;
        bool panel;
        int bars;
    };
    const QList<Case> cases{
        {"Don't show", 0, {rm}, false, 0},
        {"Longerich on the reference material", 1, {rm}, true, 1},
        {"Howell, all NaN", 2, {rm}, false, 0},
        // The second group has no limits: the panel stays for the first group's bars.
        {"Longerich, a later group without limits", 1, {rm, zircon}, true, 1},
        {"Longerich, only groups without limits", 1, {zircon}, false, 0},
    };
    for (const Case& c : cases) {
        for (const auto& g : model()->selectedGroups()) {
            for (int r = 0; r < model()->rowCount(); ++r)
                if (model()->index(r, 0).data().toString() == g->name()) model()->setData(model()->index(r, 0), Qt::Unchecked, Qt::CheckStateRole);
        }
        for (const auto& g : c.groups) tick(g);
        chooseLod(c.method);
        EXPECT_EQ(widget->lodPanelShown(), c.panel) << c.name;
        EXPECT_EQ(widget->lodPanel()->visible(), c.panel) << c.name;
        EXPECT_EQ(countOf<QCPBars>(), c.bars) << c.name;
        if (c.bars) {
            EXPECT_EQ(widget->lodPanel()->axis(QCPAxis::atLeft)->label(), "LOD for Cu63_ppm") << c.name;
            EXPECT_EQ(widget->lodPanel()->axis(QCPAxis::atBottom)->range(), widget->plot()->xAxis->range()) << c.name;
        }
    }
}

TEST_F(SummaryStats, HoverShowsTheSelectionsFiguresAsText)
{
    pickChannel("Cu63_ppm");
    tick(rm);
    tick(zircon);
    widget->plot()->replot();
    const QString format = "yyyy-MM-dd hh:mm:ss";

    // r2 is the second of the reference material's three selections (x = 1, value 22).
    moveTo(pixelOf(1, 22));
    EXPECT_EQ(widget->hoveredSelection(), r2);
    EXPECT_EQ(widget->hoverText(), "<h2>r2</h2>Selection 2 of 3<p><b>Start time:</b> " + r2->startDateTime().toString(format) +
                                       "<br><b>End time:</b> " + r2->endDateTime().toString(format) +
                                       "<br><b>Mean:</b> 22<br><b>2SE:</b> 0.5<br><b>2SD:</b> 1<br>"
                                       "<b>Propagated uncertainty:</b> 1.5<br>4 of 4 points<br></p>");

    // The tip stays inside the 20 x 20 square around the hover point and goes outside it.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), widget->hoverText());
    moveTo(pixelOf(1, 22) + QPoint(0, 40));
    ostreltest::waitFor([] { return !QToolTip::isVisible(); }, 2000);
    EXPECT_FALSE(QToolTip::isVisible());

    // Empty plot area changes nothing.
    moveTo(QPoint(5, 5));
    EXPECT_EQ(widget->hoveredSelection(), r2);

    // A name from an instrument file shows as text; the linked selection lists its components.
    const QList<QSharedPointer<Selection>> seq = widget->sequence(zircon);
    const int farAt = seq.indexOf(far);
    const int linkAt = seq.indexOf(link);
    ASSERT_GE(farAt, 0);
    ASSERT_GE(linkAt, 0);
    moveTo(pixelOf(3 + farAt, 50));
    EXPECT_EQ(widget->hoveredSelection(), far);
    EXPECT_TRUE(widget->hoverText().startsWith("<h2>&lt;b&gt;far&lt;/b&gt;&amp;</h2>")) << widget->hoverText().toStdString();
    EXPECT_FALSE(widget->hoverText().contains("<b>far"));
    moveTo(pixelOf(3 + linkAt, 10));
    EXPECT_EQ(widget->hoveredSelection(), link);
    EXPECT_TRUE(widget->hoverText().endsWith("Link consisting of:<br>c1<br>{00000000-0000-0000-0000-0000000000c2}<br></p>"))
        << widget->hoverText().toStdString();

    // With the components hidden, the place and the count leave them out.
    widget->findChild<QCheckBox*>("hideComponentsCheckBox")->setChecked(true);
    widget->hideCompSelsCBoxClicked(true);
    const QList<QSharedPointer<Selection>> shorter = widget->sequence(zircon);
    ASSERT_EQ(shorter.size(), 7);
    moveTo(pixelOf(3 + shorter.indexOf(far), 50));
    EXPECT_TRUE(widget->hoverText().contains(QStringLiteral("Selection %1 of 7<p>").arg(shorter.indexOf(far) + 1)))
        << widget->hoverText().toStdString();

    // A group deleted while its points are shown: no tool tip, nothing thrown.
    data->removeSelectionGroup(rm);
    ostreltest::processEvents();
    moveTo(pixelOf(0, 20));
    EXPECT_NE(widget->hoveredSelection(), r1);
}

TEST_F(SummaryStats, DoubleClickOpensThePopupOfTheSelection)
{
    pickChannel("Cu63_ppm");
    tick(zircon);
    widget->changeStatsOptions("2 SD Outlier Rejection");
    widget->plot()->replot();
    const int farAt = widget->sequence(zircon).indexOf(far);
    ASSERT_GE(farAt, 0);
    // On the outlier cross, which lies on the far spot's point.
    QTest::mouseDClick(widget->plot(), Qt::LeftButton, {}, pixelOf(farAt, 50));
    ostreltest::processEvents();
    QList<PopupPlot*> popups = openPopups();
    ASSERT_EQ(popups.size(), 1);
    EXPECT_EQ(popups[0]->primaryChannel(), cuPpm);
    EXPECT_EQ(popups[0]->nameEdit()->text(), far->name());
    uitest::saveScreenshot(popups[0], "results_summary_popup");
    for (PopupPlot* p : popups) delete p;

    // Empty plot area: no pop-up.
    QTest::mouseDClick(widget->plot(), Qt::LeftButton, {}, QPoint(5, 5));
    ostreltest::processEvents();
    EXPECT_TRUE(openPopups().isEmpty());
}

// Where the last point of one group and the first of the next lie within ten pixels of each other,
// the hover and the double click both take the point nearest to the mouse, whichever group's graph
// comes first.
TEST_F(SummaryStats, HoverAndDoubleClickTakeTheNearestOfNeighbouringPoints)
{
    pickChannel("Cu63_ppm");
    tick(rm);
    tick(zircon);
    // r3, the reference material's last point, is drawn at x = 2; the sample group's first point
    // at x = 3. Both at the same height, on a plot zoomed out until they are a few pixels apart.
    const QSharedPointer<Selection> firstSpot = widget->sequence(zircon).value(0);
    ASSERT_TRUE(firstSpot);
    set(r3, cuPpm, results->result(firstSpot, cuPpm).value(), 0.3, 4);
    widget->updateStatsPlot();
    widget->plot()->xAxis->setRange(-1, 150);
    widget->plot()->replot();
    const double height = results->result(firstSpot, cuPpm).value();
    const QPoint atR3 = pixelOf(2, height);
    const QPoint atSpot = pixelOf(3, height);
    ASSERT_GT(atSpot.x() - atR3.x(), 1);
    ASSERT_LT(atSpot.x() - atR3.x(), 10) << "the two points must both lie within reach of the mouse";

    const struct {
        QPoint at;
        QSharedPointer<Selection> expected;
    } cases[] = {{atR3, r3}, {atSpot, firstSpot}, {atR3 + QPoint(1, 0), r3}, {atSpot - QPoint(1, 0), firstSpot}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected->name().toStdString());
        moveTo(c.at);
        EXPECT_EQ(widget->hoveredSelection(), c.expected);
        QTest::mouseDClick(widget->plot(), Qt::LeftButton, {}, c.at);
        ostreltest::processEvents();
        const QList<PopupPlot*> popups = openPopups();
        ASSERT_EQ(popups.size(), 1);
        EXPECT_EQ(popups[0]->nameEdit()->text(), c.expected->name());
        for (PopupPlot* p : popups) delete p;
    }
}

TEST_F(SummaryStats, HiddenTabIgnoresTriggersAndRebuildsWhenShown)
{
    pickChannel("Cu63_ppm");
    widget->hide();
    tick(rm);
    EXPECT_EQ(widget->plot()->graphCount(), 0);
    widget->show();
    ostreltest::processEvents();
    EXPECT_EQ(graphs(false).size(), 1);
}

// The plot forms group statistics only under the session's statistics lock, and lets go of it.
TEST_F(SummaryStats, GroupStatisticsWaitForTheStatisticsLock)
{
    pickChannel("Cu63_ppm");
    tick(rm);
    std::atomic<bool> held{false};
    std::thread holder([&held] {
        std::lock_guard<std::mutex> lock(Session().statsMutex());
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    while (!held) std::this_thread::yield();
    QElapsedTimer timer;
    timer.start();
    {
        ostreltest::HangGuard guard(10000, "statistics lock");
        widget->updateStatsPlot();
    }
    EXPECT_GE(timer.elapsed(), 300);
    holder.join();
    ASSERT_TRUE(Session().statsMutex().try_lock());
    Session().statsMutex().unlock();
    EXPECT_EQ(bands().size(), 1);
}

TEST_F(SummaryStats, HostileSessionsDrawNothingAndThrowNothing)
{
    pickChannel("Cu63_ppm");
    // All-NaN and infinite results.
    for (const auto& s : rm->selections()) set(s, cuPpm, kNaN, kNaN, 0);
    set(r2, cuPpm, kInf, kInf, 4);
    tick(rm);
    tick(data->createSelectionGroup("Empty", SelectionGroup::sgSample));
    ostreltest::processEvents();
    EXPECT_EQ(graphs(false).size(), 1);
    // The channel removed while shown, then the next rebuild and a hover.
    data->removeTimeSeries(cuPpm);
    ostreltest::processEvents();
    widget->updateStatsPlot();
    moveTo(pixelOf(1, 0));
    QTest::mouseDClick(widget->plot(), Qt::LeftButton, {}, pixelOf(1, 0));
    ostreltest::processEvents();
    for (PopupPlot* p : openPopups()) delete p;

    // An empty session: a page built on it shows, rebuilds and hovers without a channel.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    SummaryStatsWidget empty;
    empty.resize(600, 500);
    empty.show();
    empty.updateStatsPlot();
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(empty.plot(), &move);
    EXPECT_EQ(empty.plot()->graphCount(), 0);
}

TEST_F(SummaryStats, Screenshots)
{
    pickChannel("Cu63_ppm");
    tick(rm);
    tick(zircon);
    widget->changeStatsOptions("2 SD Outlier Rejection");
    chooseLod(1);
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        widget->updateStatsPlot();
        ostreltest::processEvents();
        uitest::saveScreenshot(widget.get(), QStringLiteral("results_summary_stats_%1").arg(theme));
    }
}

} // namespace
