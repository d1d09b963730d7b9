// Mouse moves go through the window system, as a user's would.
#define QTEST_QPA_MOUSE_HANDLING
#include "resultsfixture.h"

#include "log/log.h"
#include "log/logentry.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/errorellipse.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "widgets/channelsmenu.h"
#include "widgets/results/resultsxyplotwidget.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace resultstest;

namespace {

class XYPlot : public ResultsSession
{
public:
    void SetUp() override
    {
        ResultsSession::SetUp();
        if (HasFatalFailure()) return;
        widget = std::make_unique<ResultsXYPlotWidget>();
        widget->resize(1000, 760);
        widget->show();
        ostreltest::processEvents();
    }
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<PopupPlot*>(w)) delete w;
        widget.reset();
        ResultsSession::TearDown();
    }
    SelectionGroupXYTableModel* model() const { return widget->groupModel(); }
    OstrelCustomPlot* plot() const { return widget->plot(); }
    void tick(const QSharedPointer<SelectionGroup>& g)
    {
        for (int r = 0; r < model()->rowCount(); ++r)
            if (model()->index(r, 0).data().toString() == g->name()) model()->setData(model()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    }
    void pick(const char* box, const QString& name)
    {
        widget->findChild<ChannelsComboBox*>(box)->selectChannels({name});
        ostreltest::processEvents();
    }
    void choose(const char* box, int index)
    {
        auto* b = widget->findChild<QComboBox*>(box);
        b->setCurrentIndex(index);
        emit b->textActivated(b->currentText());
    }
    template <typename T>
    int countOf() const
    {
        int n = 0;
        for (int i = 0; i < plot()->plottableCount(); ++i) n += qobject_cast<T*>(plot()->plottable(i)) != nullptr;
        return n;
    }
    QCPCurve* curveOf(const QSharedPointer<Selection>& s) const
    {
        for (int i = 0; i < plot()->plottableCount(); ++i) {
            auto* c = qobject_cast<QCPCurve*>(plot()->plottable(i));
            if (c && c->property("AssociatedSelection").value<QSharedPointer<Selection>>() == s) return c;
        }
        return nullptr;
    }
    static QCPRange keyRange(QCPCurve* c)
    {
        bool found = false;
        return c->getKeyRange(found);
    }
    static QCPRange valueRange(QCPCurve* c)
    {
        bool found = false;
        return c->getValueRange(found);
    }
    QPoint pixelOf(double x, double y) const
    {
        return QPoint(qRound(plot()->xAxis->coordToPixel(x)), qRound(plot()->yAxis->coordToPixel(y)));
    }
    void moveTo(const QPoint& p)
    {
        QTest::mouseMove(plot(), p);
        ostreltest::processEvents();
    }

    std::unique_ptr<ResultsXYPlotWidget> widget;
};

// The XY page keeps its own ticks as the summary page does: a new page (a reopened session builds
// one) ticks the groups ticked on the page before, in their order; the summary page's ticks are not
// the XY page's.
TEST_F(XYPlot, TheTickedGroupsAreTickedAgainOnTheNextPage)
{
    tick(zircon);
    tick(rm);
    widget = std::make_unique<ResultsXYPlotWidget>();
    ostreltest::processEvents();
    EXPECT_EQ(model()->selectedGroups(), (QList<QSharedPointer<SelectionGroup>>{zircon, rm}));
    EXPECT_TRUE(QSettings().value("Results/Groups").toStringList().isEmpty());
}

TEST_F(XYPlot, StartsOnTheFirstTwoChannelsInErrorBarModeShowingBoth)
{
    EXPECT_EQ(widget->findChild<ChannelsComboBox*>("xChannelComboBox")->currentText(), "Cu63");
    EXPECT_EQ(widget->findChild<ChannelsComboBox*>("yChannelComboBox")->currentText(), "Zn66");
    EXPECT_EQ(model()->selectedXChannel(), cuIn);
    EXPECT_EQ(model()->selectedYChannel(), znIn);
    EXPECT_EQ(widget->plotMode(), 0);
    EXPECT_EQ(widget->showMode(), 2);
    EXPECT_EQ(widget->findChild<QComboBox*>("xyShowComboBox")->currentText(), "Individuals and groups");
    EXPECT_EQ(int(plot()->tools()), 47);
    // No ticked group: an empty plot whose axes name the two channels.
    EXPECT_EQ(plot()->plottableCount(), 0);
    EXPECT_EQ(plot()->xAxis->label(), "Cu63");
    EXPECT_EQ(plot()->yAxis->label(), "Zn66");
}

// Five selections in two groups, X carrying an excess error: what each plot and show mode draws.
TEST_F(XYPlot, PlottablesPerMode)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    tick(baseline);
    struct Case {
        int plotMode, showMode;
        int graphs, bars, curves;
    };
    // Per selection: a point with 2SE bars both ways and propagated X bars (3), or an ellipse over
    // the graph of its marker; raw samples one graph each; per group a disc with two bars, or an
    // ellipse over its marker.
    const Case cases[] = {
        {0, 2, 7, 19, 0}, {0, 0, 5, 15, 0}, {0, 1, 2, 4, 0}, {1, 2, 7, 0, 7}, {1, 0, 5, 0, 5},
        {2, 2, 5, 0, 0}, {2, 1, 5, 0, 0}, {3, 2, 12, 19, 0}, {4, 2, 12, 0, 7}, {4, 1, 7, 0, 2},
    };
    for (const Case& c : cases) {
        choose("xyPlotAsComboBox", c.plotMode);
        choose("xyShowComboBox", c.showMode);
        EXPECT_EQ(plot()->graphCount(), c.graphs) << c.plotMode << "/" << c.showMode;
        EXPECT_EQ(countOf<QCPErrorBars>(), c.bars) << c.plotMode << "/" << c.showMode;
        EXPECT_EQ(countOf<QCPCurve>(), c.curves) << c.plotMode << "/" << c.showMode;
    }
    // A Y channel without the excess error: two bars per selection.
    choose("xyPlotAsComboBox", 0);
    choose("xyShowComboBox", 0);
    pick("xChannelComboBox", "Zn66_ppm");
    EXPECT_EQ(countOf<QCPErrorBars>(), 10);
    // A text that matches no entry still redraws and changes nothing.
    widget->changeXYStatsOptions("no such entry");
    EXPECT_EQ(widget->plotMode(), 0);
    EXPECT_EQ(countOf<QCPErrorBars>(), 10);
}

// Error correlations over the samples where both channels are finite, against numpy's corrcoef.
TEST_F(XYPlot, ErrorCorrelationsAgreeWithNumpy)
{
    auto across = select(zircon, 30, 48, "across"); // holds Cu63 NaN at 35, Zn66 NaN at 33, inf at 47
    const QList<QSharedPointer<Selection>> chosen{r1, c2, spots[0], across};
    QJsonArray input;
    for (const auto& s : chosen) {
        QJsonArray xs, ys;
        const auto x = cuIn->extractData(s);
        const auto y = znIn->extractData(s);
        for (double v : *x) xs << (std::isfinite(v) ? QJsonValue(v) : QJsonValue(QString::number(v)));
        for (double v : *y) ys << (std::isfinite(v) ? QJsonValue(v) : QJsonValue(QString::number(v)));
        input << QJsonObject{{"x", xs}, {"y", ys}};
    }
    QProcess python;
    python.start("/usr/bin/python3",
                 {"-c", "import json,sys,numpy as np\n"
                        "out=[]\n"
                        "for s in json.load(sys.stdin):\n"
                        "  x=np.array([float(v) for v in s['x']]); y=np.array([float(v) for v in s['y']])\n"
                        "  k=np.isfinite(x)&np.isfinite(y)\n"
                        "  out.append(float(np.corrcoef(x[k],y[k])[0,1]))\n"
                        "print(json.dumps(out))\n"});
    python.write(QJsonDocument(input).toJson());
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray expected = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    ASSERT_EQ(expected.size(), chosen.size());
    for (int i = 0; i < chosen.size(); ++i)
        EXPECT_NEAR(ResultsXYPlotWidget::errorCorrelation(chosen[i], cuIn, znIn), expected[i].toDouble(), 1e-12) << chosen[i]->name().toStdString();

    // No finite pair at all: NaN.
    auto empty = add("Empty", TimeSeriesData::tsInput, OstrelArray(200, arma::fill::value(kNaN)));
    EXPECT_TRUE(std::isnan(ResultsXYPlotWidget::errorCorrelation(r1, cuIn, empty)));
}

// An ellipse at 95 % reaches sqrt(5.991) standard deviations either side; its standard deviations
// are half the 2SE of a selection, and half the two-sigma uncertainty of a group.
TEST_F(XYPlot, EllipseExtentsUseHalfTheTwoSigmaFigures)
{
    const double k = std::sqrt(5.991);
    set(r1, znPpm, 1.0, 0.1, 4);
    set(r2, znPpm, 1.4, 0.1, 4);
    set(r3, znPpm, 1.2, 0.1, 4);
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    choose("xyPlotAsComboBox", 1);

    // r1: X 20 with 2SE 0.5 (2SD 1 over 4 points), Y 1.0 with 2SE 0.05.
    QCPCurve* single = curveOf(r1);
    ASSERT_TRUE(single);
    const QCPRange kx = keyRange(single), ky = valueRange(single);
    // The curve samples the ellipse at 100 points: its extremes are met to a few parts in a thousand.
    EXPECT_NEAR(kx.center(), 20.0, k * 0.25 * 5e-3);
    EXPECT_NEAR(kx.size() / 2, k * 0.25, k * 0.25 * 5e-3);
    EXPECT_NEAR(ky.size() / 2, k * 0.025, k * 0.025 * 5e-3);

    // The group: X 20, 22, 24 (mean 22, 2SD 4), Y 1.0, 1.4, 1.2 (mean 1.2, 2SD 0.4).
    QCPCurve* group = nullptr;
    for (int i = 0; i < plot()->plottableCount(); ++i) {
        auto* c = qobject_cast<QCPCurve*>(plot()->plottable(i));
        if (c && !c->property("AssociatedSelection").isValid()) group = c;
    }
    ASSERT_TRUE(group);
    const QCPRange gx = keyRange(group), gy = valueRange(group);
    EXPECT_NEAR(gx.center(), 22.0, k * 2.0 * 5e-3);
    EXPECT_NEAR(gy.center(), 1.2, k * 0.2 * 5e-3);
    EXPECT_NEAR(gx.size() / 2, k * 2.0, k * 2.0 * 5e-3);
    EXPECT_NEAR(gy.size() / 2, k * 0.2, k * 0.2 * 5e-3);

    // "2SE (%)" makes the group use its absolute 2SE: 4 / sqrt(3) on X.
    widget->changeXYStatsOptions("2SE (%)");
    group = nullptr;
    for (int i = 0; i < plot()->plottableCount(); ++i) {
        auto* c = qobject_cast<QCPCurve*>(plot()->plottable(i));
        if (c && !c->property("AssociatedSelection").isValid()) group = c;
    }
    ASSERT_TRUE(group);
    EXPECT_NEAR(keyRange(group).size() / 2, k * 2.0 / std::sqrt(3.0), k * 5e-3);
}

TEST_F(XYPlot, HoverShowsBothResultsOfTheSelection)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    tick(zircon);
    choose("xyShowComboBox", 0);
    plot()->replot();
    const QString format = "yyyy-MM-dd hh:mm:ss";
    moveTo(pixelOf(22, 1.0));
    ASSERT_EQ(widget->hoveredSelection(), r2);
    EXPECT_EQ(widget->hoverText(), "<h2>r2</h2>Selection 2 of 3<p><b>Start time:</b> " + r2->startDateTime().toString(format) +
                                       "<br><b>End time:</b> " + r2->endDateTime().toString(format) +
                                       "<br><b>Mean:</b> (22, 1)<br><b>Uncertainty:</b> (0.5, 0.05) <br>(4, 4) of (4, 4) points<br></p>");
    // With both propagated uncertainties the line shows.
    results->result_ptr(r2, znPpm)->setPropagatedUncertainty(0.07);
    moveTo(pixelOf(22, 1.0) + QPoint(1, 0));
    EXPECT_TRUE(widget->hoverText().contains("<b>Propagated uncertainty:</b> (1.5, 0.07)<br>")) << widget->hoverText().toStdString();

    // The far spot's name is shown as text; the linked selection lists its components.
    moveTo(pixelOf(50, 1.0));
    ASSERT_EQ(widget->hoveredSelection(), far);
    EXPECT_TRUE(widget->hoverText().startsWith("<h2>&lt;b&gt;far&lt;/b&gt;&amp;</h2>")) << widget->hoverText().toStdString();
    set(link, cuPpm, 12.0, 0.3, 4);
    widget->updateXYPlot();
    moveTo(pixelOf(12, 1.0));
    ASSERT_EQ(widget->hoveredSelection(), link);
    EXPECT_TRUE(widget->hoverText().endsWith("Link consisting of:<br>c1<br>{00000000-0000-0000-0000-0000000000c2}<br></p>"))
        << widget->hoverText().toStdString();
}

// Ellipses of selections and of their group: each selection's ellipse lies over a marker of a least
// size on the analyses' layer, above the group's opaque ellipse (which would hide them), and pointing at
// a selection's centre, far inside its outline, names the selection.
TEST_F(XYPlot, EverySelectionsEllipseKeepsAMarkerAboveTheGroupsThatNamesIt)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    choose("xyPlotAsComboBox", 1);
    choose("xyShowComboBox", 2);
    QCPCurve* group = nullptr;
    for (int i = 0; i < plot()->plottableCount(); ++i) {
        auto* c = qobject_cast<QCPCurve*>(plot()->plottable(i));
        if (c && !c->property("AssociatedSelection").isValid()) group = c;
    }
    ASSERT_TRUE(group);
    for (const auto& s : {r1, r2, r3}) {
        SCOPED_TRACE(s->name().toStdString());
        QCPGraph* marker = nullptr;
        for (int i = 0; i < plot()->graphCount(); ++i)
            if (plot()->graph(i)->property("AssociatedSelection").value<QSharedPointer<Selection>>() == s)
                marker = plot()->graph(i);
        ASSERT_TRUE(marker);
        EXPECT_EQ(marker->scatterStyle().size(), kAnalysisMarkerSize);
        ASSERT_TRUE(curveOf(s));
        EXPECT_EQ(curveOf(s)->layer(), marker->layer());
        EXPECT_GT(marker->layer()->index(), group->layer()->index());
    }
    plot()->replot();
    // r2: X 22 with 2SE 0.5, Y 1.0; its outline lies some 0.6 in X from the centre, many pixels away.
    moveTo(pixelOf(22, 1.0));
    EXPECT_EQ(widget->hoveredSelection(), r2);
    uitest::saveScreenshot(widget.get(), "results_xy_ellipses_marked");
}

TEST_F(XYPlot, DoubleClickOpensThePopupOfBothChannels)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    plot()->replot();
    const QPoint at = pixelOf(24, 1.0);
    moveTo(at);
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, at);
    ostreltest::processEvents();
    PopupPlot* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PopupPlot*>(w)) popup = p;
    ASSERT_TRUE(popup);
    EXPECT_EQ(widget->hoveredSelection(), r3);
    EXPECT_EQ(popup->nameEdit()->text(), "r3");
    EXPECT_EQ(popup->primaryChannel(), cuPpm);
    uitest::saveScreenshot(popup, "results_xy_popup");
}

TEST_F(XYPlot, ABoxNamingNoChannelClearsThePlotAndHandlersStayQuiet)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    tick(rm);
    plot()->replot();
    const QPoint at = pixelOf(22, 1.0);
    moveTo(at);
    ASSERT_EQ(widget->hoveredSelection(), r2);

    auto* y = widget->findChild<ChannelsComboBox*>("yChannelComboBox");
    y->addItem("Gone");
    y->setCurrentText("Gone");
    const int before = int(OvLog().messageCount());
    widget->updateXYPlot();
    EXPECT_EQ(plot()->plottableCount(), 0);
    bool reported = false;
    const auto entries = OvLog().entries();
    for (int i = before; i < entries.size(); ++i)
        reported |= entries[i]->message() ==
                    "UpdateXYPlot() was asked to plot Gone, but the datamanager says that it doesn't exist.";
    EXPECT_TRUE(reported);
    // The hover and the double click look the box's channel up: nothing is thrown, nothing shown.
    const QString last = widget->hoverText();
    moveTo(at);
    QTest::mouseDClick(plot(), Qt::LeftButton, {}, at);
    ostreltest::processEvents();
    EXPECT_EQ(widget->hoverText(), last);
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<PopupPlot*>(w));

    // A group deleted while shown, and a session with only one channel.
    data->removeSelectionGroup(rm);
    ostreltest::processEvents();
    widget->updateXYPlot();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    ResultsXYPlotWidget lonely;
    Session().data()->registerTimeSeries(TimeSeriesData::tsInput,
                                         QSharedPointer<TimeSeriesData>::create("Only", TimeSeriesData::tsInput,
                                                                                QSharedPointer<OstrelArray>::create(arma::regspace(0.0, 1.0, 9.0)),
                                                                                QSharedPointer<OstrelArray>::create(OstrelArray(10, arma::fill::ones))),
                                         false);
    emit Session().data()->dataChanged();
    lonely.show();
    ostreltest::processEvents();
    EXPECT_EQ(lonely.findChild<ChannelsComboBox*>("xChannelComboBox")->count(), 0);
    EXPECT_EQ(lonely.plot()->plottableCount(), 0);
}

// z1 (40-50 s) holds an infinite Zn66 sample: its raw graph leaves that pair out, so the axes
// still take every drawn sample in.
TEST_F(XYPlot, RawSamplesLeaveOutPairsThatCannotBeDrawn)
{
    tick(zircon);
    choose("xyPlotAsComboBox", 2);
    QCPGraph* raw = nullptr;
    for (int i = 0; i < plot()->graphCount(); ++i)
        if (plot()->graph(i)->property("AssociatedSelection").value<QSharedPointer<Selection>>() == spots[0]) raw = plot()->graph(i);
    ASSERT_TRUE(raw);
    const auto x = cuIn->extractData(spots[0]);
    const auto y = znIn->extractData(spots[0]);
    int finite = 0;
    for (arma::uword i = 0; i < std::min(x->n_elem, y->n_elem); ++i) finite += std::isfinite((*x)[i]) && std::isfinite((*y)[i]);
    ASSERT_LT(finite, int(x->n_elem));
    EXPECT_EQ(raw->dataCount(), finite);
    EXPECT_TRUE(std::isfinite(plot()->yAxis->range().upper));
    EXPECT_GT(plot()->yAxis->range().upper, 100.0); // the samples, not the results near 2
}

TEST_F(XYPlot, NonFiniteResultsAndEmptyGroupsDrawWithoutThrowing)
{
    pick("xChannelComboBox", "Cu63_ppm");
    pick("yChannelComboBox", "Zn66_ppm");
    for (const auto& s : rm->selections()) set(s, cuPpm, kNaN, kNaN, 0);
    set(r2, znPpm, kInf, kInf, 4);
    data->createSelectionGroup("Empty", SelectionGroup::sgSample);
    ostreltest::processEvents();
    for (int r = 0; r < model()->rowCount(); ++r) model()->setData(model()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    for (int mode = 0; mode < 5; ++mode) {
        choose("xyPlotAsComboBox", mode);
        EXPECT_GT(plot()->plottableCount(), 0) << mode;
        EXPECT_TRUE(std::isfinite(plot()->xAxis->range().size())) << mode;
        moveTo(pixelOf(22, 1.0));
    }
}

TEST_F(XYPlot, Screenshots)
{
    pick("xChannelComboBox", "Cu63");
    pick("yChannelComboBox", "Zn66");
    tick(rm);
    tick(zircon);
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        choose("xyPlotAsComboBox", 0);
        ostreltest::processEvents();
        uitest::saveScreenshot(widget.get(), QStringLiteral("results_xy_bars_%1").arg(theme));
        choose("xyPlotAsComboBox", 4);
        ostreltest::processEvents();
        uitest::saveScreenshot(widget.get(), QStringLiteral("results_xy_raw_ellipses_%1").arg(theme));
    }
}

} // namespace
