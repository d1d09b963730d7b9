// The stacked plot on a hand-made session: one point per second, three spots of uneven length (10, 6
// and 14 samples) whose values rise through each spot, and a hand-made "BeamSeconds" channel where
// the beam-seconds arrangement needs one.

#include "layerplotaverage.h"
#include "layerplotwidget.h"
#include "uitooltest.h"

#include "log/log.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "records/samplemetadata.h"
#include "widgets/channelsmenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

// Sample positions of one spot. With one point per second, an index is also the number of seconds
// since the session's first point, and the last sample of a spot is first + length - 1.
struct Spot {
    int first;
    int length;
};
// The spots cover the samples 5 to 14, 25 to 30 and 40 to 53, with gaps between them and all
// inside the 60 points. The tests hold numbers worked out from these lengths, such as the six keys
// of the second trace, the spot means and the list in the Python check, so a change here must be
// carried into them.
const Spot kSpots[] = {{5, 10}, {25, 6}, {40, 14}};
constexpr int kPoints = 60;

// Value k of spot j (k from 0): 100 + 10 j + (j + 1) k, and 1 outside the spots.
double spotValue(int j, int k)
{
    // Start and slope both differ from spot to spot, so a mix-up of traces shows in the values.
    // Value 5 of spot 1 is 100 + 10 + 2 * 5 = 120, and the last value of spot 2 is 100 + 20 + 3 *
    // 13 = 159.
    return 100.0 + 10.0 * j + (j + 1.0) * k;
}

// Fixture for the window tests. SetUp() leaves a session with a time axis but no channel; a test
// then calls session() for data, open() for the window and choose() to draw, and reads the result
// from the plot with avg() and keysOf().
class LayerplotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window takes its choices from QSettings when it opens and stores them when it
        // closes, so settings left by one test would change what the next one sees.
        QSettings().clear();
        freshSession();
        // The time axis is set after the session is renewed, so that it belongs to the session
        // that the test fills.
        Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(kPoints)));
    }
    void TearDown() override
    {
        // The pointer is null in a test that opens no window through open(), as the plugin test
        // does, and once a closed window has been deleted.
        if (m_window) m_window->close();
        freshSession();
    }

    // Fills the session with the channel "Ca43", the group "Spots" and its three selections. With
    // beamSeconds false the "BeamSeconds" channel is left out, so the window has to make beam
    // seconds itself.
    QSharedPointer<SelectionGroup> session(bool beamSeconds = true)
    {
        // Samples outside the spots keep the value 1, far below the 100 and more inside them; the
        // cutoff of 50 used further down relies on that distance.
        OstrelArray values(kPoints, arma::fill::ones);
        OstrelArray bs(kPoints, arma::fill::zeros);
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < kSpots[j].length; ++k) {
                values[kSpots[j].first + k] = spotValue(j, k);
                // Beam seconds start again at 0 in each spot. Sample 28 is k = 3 of the second
                // spot, so it gets the value 100 + 10 + 2 * 3 = 116 and the beam second 3.
                bs[kSpots[j].first + k] = k;
            }
        addChannel("Ca43", TimeSeriesData::tsInput, values);
        if (beamSeconds) addChannel("BeamSeconds", TimeSeriesData::tsIntermediate, bs);
        auto group = Session().data()->createSelectionGroup("Spots", SelectionGroup::sgSample);
        // Both ends belong to the selection, hence the - 1: the second spot runs from 25 to 25 + 6
        // - 1 = 30.
        for (int j = 0; j < 3; ++j)
            addSelection(group, kSpots[j].first, kSpots[j].first + kSpots[j].length - 1, QString("Spot %1").arg(j + 1));
        return group;
    }

    // The window has no parent and is not shown. Only the window opened last is tracked for
    // TearDown(), so a test that opens a second one closes the first beforehand.
    LayerplotWidget* open()
    {
        m_window = new LayerplotWidget();
        return m_window.data();
    }

    // Sets channel and group, then asks for a redraw outright, because a combo box that already
    // shows the wanted text sends no change signal.
    static void choose(LayerplotWidget* w, const QString& group = "Spots", const QString& channel = "Ca43")
    {
        w->channelComboBox()->selectChannels({channel});
        w->groupComboBox()->setCurrentText(group);
        w->updatePlot();
    }

    // Finds the average by its name, since its index depends on how many traces were drawn.
    // Returns nullptr when there is none, so callers assert on the result before they use it.
    static QCPGraph* avg(LayerplotWidget* w)
    {
        for (int i = 0; i < w->plot()->graphCount(); ++i)
            if (w->plot()->graph(i)->name() == "Avg") return w->plot()->graph(i);
        return nullptr;
    }

    // QCustomPlot keeps the data of a graph sorted by key, so the keys come out in ascending order
    // whatever order they were added in.
    static std::vector<double> keysOf(QCPGraph* g)
    {
        std::vector<double> keys;
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) keys.push_back(it->key);
        return keys;
    }

    QPointer<LayerplotWidget> m_window;
};

} // namespace

TEST_F(LayerplotTest, WithoutStoredSettingsTheWindowOpensOnItsDefaultsAndDrawsNothing)
{
    session();
    LayerplotWidget* w = open();
    EXPECT_EQ(w->windowTitle(), "Stacked Plot");
    EXPECT_EQ(w->size(), QSize(698, 686));
    EXPECT_EQ(w->tabWidget()->currentIndex(), 0);
    EXPECT_EQ(w->bsMethodComboBox()->currentText(), "Laser log");
    EXPECT_EQ(w->beamSecondsParamLineEdit()->text(), "1000");
    EXPECT_EQ(w->selAlignmentComboBox()->currentText(), "SelectionStarts");
    EXPECT_FALSE(w->statsCheckBox()->isChecked() || w->meanCheckBox()->isChecked() || w->meanStatsCheckBox()->isChecked());
    // The session does have a group, yet none is chosen for the user, and without a choice of
    // group and channel nothing is drawn.
    EXPECT_EQ(w->groupComboBox()->currentIndex(), -1);
    EXPECT_TRUE(w->channelComboBox()->channelsString().isEmpty());
    EXPECT_EQ(w->plot()->graphCount(), 0);
    // isHidden() is asked rather than isVisible(), because the window is not shown here and
    // isVisible() would be false for its children in either state.
    EXPECT_TRUE(w->beamSecondsParamLineEdit()->isHidden()) << "laser log needs no channel or parameter";
    w->bsMethodComboBox()->setCurrentText("Jump threshold");
    EXPECT_FALSE(w->beamSecondsParamLineEdit()->isHidden());
    EXPECT_FALSE(w->beamSecondsChannelComboBox()->isHidden());
}

TEST_F(LayerplotTest, SelectionAlignmentsGiveTheKeysOfEachTrace)
{
    session();
    LayerplotWidget* w = open();
    // The tab is chosen before choose(), so the redraw there already uses the selection
    // arrangement.
    w->tabWidget()->setCurrentIndex(LayerplotWidget::BySelection);
    choose(w);
    ASSERT_EQ(w->plot()->graphCount(), 3);
    EXPECT_EQ(w->plot()->xAxis->label(), "Elapsed selection time (s)");
    EXPECT_EQ(w->plot()->yAxis->label(), "Ca43");
    EXPECT_EQ(keysOf(w->plot()->graph(1)), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    // Colours at 0, 1/3 and 2/3 of the ion gradient.
    QCPColorGradient ion = gradientpresets::gradient(QCPColorGradient::gpIon);
    // The upper end of the range is the number of traces, 3, and not the last index, 2, so the
    // third trace takes the colour at 2/3 and not the one at the end of the gradient.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->plot()->graph(i)->pen().color(), QColor(ion.color(i, QCPRange(0, 3))));

    // Changing the alignment redraws by itself, without updatePlot(). The reference is now the
    // last sample, 30, so the keys run from 25 - 30 = -5 to 0.
    w->selAlignmentComboBox()->setCurrentText("SelectionEnds");
    EXPECT_EQ(keysOf(w->plot()->graph(1)), (std::vector<double>{-5, -4, -3, -2, -1, 0}));
    // Six samples: the later of the two middle ones (index 3) is the reference.
    w->selAlignmentComboBox()->setCurrentText("SelectionCenters");
    // Index 6 / 2 = 3 is sample 28, so the keys run from 25 - 28 = -3 to 30 - 28 = 2.
    EXPECT_EQ(keysOf(w->plot()->graph(1)), (std::vector<double>{-3, -2, -1, 0, 1, 2}));
}

TEST_F(LayerplotTest, SelectionAverageOverUnevenCoverageEqualsNumpy)
{
    auto group = session();
    // A spot without any sample of the channel (past the channel's end) takes no part.
    addSelection(group, kPoints + 10, kPoints + 20, "Empty");
    LayerplotWidget* w = open();
    w->tabWidget()->setCurrentIndex(LayerplotWidget::BySelection);
    w->meanCheckBox()->setChecked(true);
    choose(w);
    QCPGraph* g = avg(w);
    ASSERT_TRUE(g);
    // Graphs on the same layer are painted in the order of their index, so the last one lies on
    // top.
    EXPECT_EQ(w->plot()->graph(w->plot()->graphCount() - 1), g) << "drawn over the traces";
    ASSERT_EQ(g->data()->size(), 100) << "no spot has more than 50 samples";
    // The points go to Python as JSON, which has no NaN. A NaN mean is sent as null, which arrives
    // as None and makes the arithmetic of the check fail instead of passing unnoticed.
    QJsonArray got;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
        got.append(QJsonArray{it->key, std::isnan(it->value) ? QJsonValue() : QJsonValue(it->value)});
    // Works out the mean again with numpy: at each grid point the spots that reach that far are
    // interpolated and averaged with equal weight. At 0 this gives (100 + 110 + 120) / 3 = 110;
    // past 5 the second spot drops out, and past 9 only the third is left. zip() stops at the
    // shorter list, so the size check above is what ensures that all 100 points are compared.
    const char* check = R"(
import json, sys
import numpy as np
spots = [(0, 10), (1, 6), (2, 14)]
got = json.loads(sys.argv[1])
grid = np.linspace(0, 13, 100)
for (key, value), g in zip(got, grid):
    assert abs(key - g) < 1e-12, (key, g)
    covering = []
    for j, n in spots:
        x = np.arange(n, dtype=float)
        if g <= x[-1]:
            covering.append(np.interp(g, x, 100 + 10 * j + (j + 1) * x))
    want = sum(covering) / len(covering)
    assert abs(value - want) < 1e-9 * want, (g, value, want)
print("ok")
)";
    EXPECT_EQ(runPython(check, {QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact))}).trimmed(), "ok");
    // Where only the longest spot covers the grid, the mean is that spot's own line, not a share of it.
    EXPECT_NEAR(std::prev(g->data()->constEnd())->value, spotValue(2, 13), 1e-9);
}

TEST_F(LayerplotTest, AverageGridFollowsTheLongestTrace)
{
    // 100 points up to 50 samples, 2 L beyond; a lone sample covers only its own grid point.
    const std::vector<arma::vec> keys{arma::regspace<arma::vec>(0, 59), arma::vec{0.0}, arma::vec()};
    // Three traces: sixty ones at the keys 0 to 59, a single 3 at key 0, and one without samples.
    const std::vector<arma::vec> values{arma::vec(60, arma::fill::ones), arma::vec{3.0}, arma::vec()};
    const layerplot::Average a = layerplot::averageOfTraces(keys, values);
    // The longest trace has 60 samples, more than 50, so the grid gets 2 * 60 points. They run
    // from 0 to 59 in steps of 59/119, about 0.5.
    ASSERT_EQ(a.grid.n_elem, 120u);
    EXPECT_EQ(a.grid[119], 59.0);
    EXPECT_EQ(a.coverage[0], 2u);
    // Both traces cover key 0, so the mean is (1 + 3) / 2 = 2. One step on, the lone sample no
    // longer counts and the mean falls back to 1.
    EXPECT_EQ(a.mean[0], 2.0);
    EXPECT_EQ(a.coverage[1], 1u);
    EXPECT_EQ(a.mean[1], 1.0);
    EXPECT_TRUE(layerplot::averageOfTraces({arma::vec()}, {arma::vec()}).grid.is_empty());
    // Keys and values of different lengths, or keys out of order, are left out rather than read past.
    const layerplot::Average b =
        layerplot::averageOfTraces({arma::vec{0, 1, 2}, arma::vec{2, 1, 0}}, {arma::vec{1, 1}, arma::vec{1, 2, 3}});
    // The first pair has three keys but two values and the second has falling keys, so no usable
    // trace remains and the grid is empty.
    EXPECT_TRUE(b.grid.is_empty());
}

TEST_F(LayerplotTest, BeamSecondsArrangementWithAverageBandAndGroupStatistics)
{
    session();
    LayerplotWidget* w = open();
    w->meanCheckBox()->setChecked(true);
    w->meanStatsCheckBox()->setChecked(true);
    w->statsCheckBox()->setChecked(true);
    // The window is still on its first tab, the beam-seconds arrangement, and on the method "Laser
    // log". No log exists, but the traces can be drawn because the session has a "BeamSeconds"
    // channel.
    choose(w);
    EXPECT_EQ(w->plot()->xAxis->label(), "Beam seconds");
    EXPECT_EQ(keysOf(w->plot()->graph(1)), (std::vector<double>{0, 1, 2, 3, 4, 5}));
    QCPGraph* g = avg(w);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->pen().color(), QColor(Qt::black));
    EXPECT_EQ(g->pen().widthF(), 3.0);
    int rects = 0, lines = 0, texts = 0;
    QStringList labels;
    QList<double> heights;
    for (int i = 0; i < w->plot()->itemCount(); ++i) {
        QCPAbstractItem* item = w->plot()->item(i);
        if (qobject_cast<QCPItemRect*>(item)) ++rects;
        if (auto* line = qobject_cast<QCPItemStraightLine*>(item)) {
            ++lines;
            // Heights and labels are collected in the order of the plot's items, and the checks
            // below depend on it: the mean line comes first, then the one 2 SD above it.
            heights << line->point1->coords().y();
            EXPECT_EQ(line->pen().color(), QColor(Qt::red));
        }
        if (auto* text = qobject_cast<QCPItemText*>(item)) {
            ++texts;
            labels << text->text();
        }
    }
    EXPECT_EQ(rects, 1);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(texts, 2);
    // Spot means 104.5, 115, 139.5 (100 + 10 j + (j + 1)(n - 1)/2): their mean 359/3, and 2 SD with
    // divisor 2 about it.
    ASSERT_EQ(heights.size(), 3);
    // The deviations from 119.67 are about -15.17, -4.67 and 19.83. Their squares add up to
    // 645.17, half of that is 322.58, and the root is 17.96, so the second line lies about 35.92
    // above the mean.
    const double mean = 359.0 / 3.0;
    const double sd = std::sqrt((std::pow(104.5 - mean, 2) + std::pow(115 - mean, 2) + std::pow(139.5 - mean, 2)) / 2.0);
    EXPECT_NEAR(heights[0], mean, 1e-9);
    EXPECT_NEAR(heights[1] - heights[0], 2 * sd, 1e-9);
    EXPECT_TRUE(labels.at(1).contains(" ± ")) << labels.join("|").toStdString();
    w->resize(698, 686);
    saveScreenshot(w, "layerplot_beamseconds");

    // The statistics of the group and of the average are not drawn in the selection arrangement.
    w->tabWidget()->setCurrentIndex(LayerplotWidget::BySelection);
    // Changing the tab redraws the plot: the items of the other arrangement must be gone, while
    // the average, which is a graph and not an item, stays.
    EXPECT_EQ(w->plot()->itemCount(), 0);
    EXPECT_TRUE(avg(w));
    saveScreenshot(w, "layerplot_selections");
}

// Without a "BeamSeconds" channel in the session the window makes beam seconds for its drawing only:
// the session never gains a channel, and a method that lacks what it needs says so in the window.
TEST_F(LayerplotTest, MissingBeamSecondsAreMadeForTheDrawingOnlyAndAMissingLogIsNamed)
{
    session(false);
    LayerplotWidget* w = open();
    w->resize(698, 686);
    // The window must be shown here, because isVisible() on the notice is true only when its
    // window is visible too.
    w->show();
    w->bsMethodComboBox()->setCurrentText("Jump threshold");
    choose(w);
    EXPECT_EQ(w->plot()->graphCount(), 0) << "no beam-seconds channel chosen: nothing to make them from";
    EXPECT_TRUE(w->noticeLabel()->isVisible());
    EXPECT_TRUE(w->noticeLabel()->text().contains("needs a beam seconds channel")) << w->noticeLabel()->text().toStdString();

    // No laser log: nothing drawn (every trace would lie on 0), the other methods offered.
    w->bsMethodComboBox()->setCurrentText("Laser log");
    EXPECT_EQ(w->plot()->graphCount(), 0);
    const QString notice = w->noticeLabel()->text();
    EXPECT_TRUE(notice.contains("needs a laser log") && notice.contains("Jump threshold") && notice.contains("Cutoff threshold"))
        << notice.toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("BeamSeconds")) << "drawing makes no session channel";
    saveScreenshot(w, "layerplot_no_laser_log");
    // Emitting the signal stands for a click on the link. The link carries the name of the method,
    // which is then selected in the combo box.
    emit w->noticeLabel()->linkActivated("Cutoff threshold");
    EXPECT_EQ(w->bsMethodComboBox()->currentText(), "Cutoff threshold") << "an offered method is chosen by its link";
    EXPECT_FALSE(w->beamSecondsChannelComboBox()->isHidden());

    // A cutoff on Ca43 (1 outside the spots, above 100 inside): the spots are counted, no channel made.
    w->beamSecondsChannelComboBox()->selectChannels({"Ca43"});
    // A cutoff of 50 lies between the 1 outside the spots and the 100 or more within them, so it
    // separates the two.
    w->beamSecondsParamLineEdit()->setText("50");
    w->updatePlot();
    ASSERT_EQ(w->plot()->graphCount(), 3);
    EXPECT_FALSE(w->noticeLabel()->isVisible());
    // The third spot has 14 samples, so its last key must be well past 5. The exact keys are
    // checked below with the laser log.
    EXPECT_GT(keysOf(w->plot()->graph(2)).back(), 5.0);
    EXPECT_FALSE(Session().data()->timeSeriesExists("BeamSeconds"));

    // With a laser log over the spots: point k of a spot of n points lies k n / (n - 1) s into it
    // (n points spread evenly from 0 to n ticks of 1 s).
    for (const Spot& spot : kSpots)
        Session().data()->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>::create(
            "spot", kT0 + spot.first, kT0 + spot.first + spot.length, QDir("/logs/log.csv")));
    w->bsMethodComboBox()->setCurrentText("Laser log");
    ASSERT_EQ(w->plot()->graphCount(), 3);
    std::vector<double> expected;
    // For the second spot this gives 0, 1.2, 2.4, 3.6, 4.8 and 6: six points spread over the six
    // seconds that its log entry lasts, from 25 to 31.
    for (int k = 0; k < 6; ++k) expected.push_back(k * 6.0 / 5.0);
    const std::vector<double> keys = keysOf(w->plot()->graph(1));
    // The sizes must agree before the loop uses an index of one list in the other.
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t k = 0; k < keys.size(); ++k) EXPECT_NEAR(keys[k], expected[k], 1e-12) << k;
    EXPECT_FALSE(w->noticeLabel()->isVisible());
    EXPECT_FALSE(Session().data()->timeSeriesExists("BeamSeconds"));

    // A session channel, once a scheme made one, is what the traces align on.
    OstrelArray bs(kPoints, arma::fill::zeros);
    // Steps of 2 tell the channel's keys apart from the steps of 1.2 that the log gives and from
    // the plain seconds. The log and the method "Laser log" are still in place, so the keys below
    // show that the channel goes before them.
    for (const Spot& spot : kSpots)
        for (int k = 0; k < spot.length; ++k) bs[spot.first + k] = 2 * k;
    addChannel("BeamSeconds", TimeSeriesData::tsIntermediate, bs);
    w->updatePlot();
    EXPECT_EQ(keysOf(w->plot()->graph(1)), (std::vector<double>{0, 2, 4, 6, 8, 10}));
}

TEST_F(LayerplotTest, UnknownNamesAndSelectionsWithoutPointsDrawWhatThereIs)
{
    auto group = session();
    LayerplotWidget* w = open();
    w->channelComboBox()->selectChannels({"Ca43"});
    // The group is gone after the window was filled.
    w->groupComboBox()->addItem("Removed");
    w->groupComboBox()->setCurrentText("Removed");
    // A group name that the session does not know gives an empty plot.
    EXPECT_EQ(w->plot()->graphCount(), 0);
    // The selection runs from 65 to 69, beyond the last sample, 59.
    addSelection(group, kPoints + 5, kPoints + 9, "Beyond");
    w->tabWidget()->setCurrentIndex(LayerplotWidget::BySelection);
    w->meanCheckBox()->setChecked(true);
    choose(w);
    ASSERT_EQ(w->plot()->graphCount(), 5) << "four traces (one empty) and the average";
    // The empty selection keeps its place as the fourth trace, so the average comes after it at
    // index 4.
    EXPECT_EQ(w->plot()->graph(3)->data()->size(), 0);
}

TEST_F(LayerplotTest, ChoicesAreStoredAtCloseAndRestoredByTheNextWindow)
{
    session();
    LayerplotWidget* w = open();
    w->tabWidget()->setCurrentIndex(1);
    w->selAlignmentComboBox()->setCurrentText("SelectionCenters");
    w->bsMethodComboBox()->setCurrentText("Cutoff threshold");
    w->beamSecondsParamLineEdit()->setText("250");
    w->beamSecondsChannelComboBox()->selectChannels({"Ca43"});
    w->meanCheckBox()->setChecked(true);
    choose(w);
    w->close();
    // The deletion is left to the event loop, so events must run before the pointer turns null.
    // From here on w points to a deleted window and must not be used.
    ostreltest::processEvents();
    EXPECT_TRUE(m_window.isNull()) << "deleted on close";
    // Arrangement and alignment are stored as names, not as indexes.
    EXPECT_EQ(QSettings().value("Layerplot/AlignmentMode").toString(), "BySelection");
    EXPECT_EQ(QSettings().value("Layerplot/selAlignment").toString(), "SelectionCenters");

    LayerplotWidget* again = open();
    EXPECT_EQ(again->tabWidget()->currentIndex(), 1);
    EXPECT_EQ(again->selAlignmentComboBox()->currentText(), "SelectionCenters");
    EXPECT_EQ(again->bsMethodComboBox()->currentText(), "Cutoff threshold");
    EXPECT_EQ(again->beamSecondsParamLineEdit()->text(), "250");
    EXPECT_EQ(again->beamSecondsChannelComboBox()->channelsString(), "Ca43");
    EXPECT_EQ(again->channelComboBox()->channelsString(), "Ca43");
    EXPECT_EQ(again->groupComboBox()->currentText(), "Spots");
    EXPECT_TRUE(again->meanCheckBox()->isChecked());
    // Three traces and the average, without a call of choose() or updatePlot() on the new window.
    EXPECT_EQ(again->plot()->graphCount(), 4) << "drawn when it opens";
}

TEST_F(LayerplotTest, StoredTextsThatAreNoKeysLeaveTheDefaultsOrNothing)
{
    session();
    // The settings must be written before open(), since the window reads them as it is made. None
    // of the three texts matches an entry, and "spots" differs from the group "Spots" only in its
    // first letter.
    QSettings().setValue("Layerplot/AlignmentMode", "Sideways");
    QSettings().setValue("Layerplot/selAlignment", "Middle");
    QSettings().setValue("Layerplot/group", "spots");
    LayerplotWidget* w = open();
    EXPECT_EQ(w->tabWidget()->currentIndex(), 0);
    // An unknown alignment leaves the box without a choice, whereas an unknown arrangement falls
    // back to the first tab.
    EXPECT_EQ(w->selAlignmentComboBox()->currentIndex(), -1);
    EXPECT_EQ(w->groupComboBox()->currentIndex(), -1) << "group names compare with letter case";
    w->tabWidget()->setCurrentIndex(1);
    // The log may already hold entries, so only those added from here on are searched.
    const int before = int(OvLog().entries().size());
    choose(w);
    EXPECT_EQ(w->plot()->graphCount(), 0);
    bool logged = false;
    const auto entries = OvLog().entries();
    for (int i = before; i < entries.size(); ++i)
        logged |= entries.at(i)->message().contains("invalid value for the selection alignment");
    EXPECT_TRUE(logged);
}

TEST_F(LayerplotTest, PluginOpensWindowsThatCloseAtASessionReset)
{
    // The plugin type is enabled before the search, so that UI plugins are among those found.
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("Stacked Plot"));
    EXPECT_EQ(Plugins().uiMetaData().value("Stacked Plot").description, "Shows a stacked plot in a hovering window");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Stacked Plot");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Visualization"});
    EXPECT_EQ(elements.action->text(), "Stacked Plot");
    elements.action->trigger();
    // Opens a second window by calling the slot by name; invokeMethod() returns false if the
    // plugin has no such slot. The first one came from the action.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "createLayerplot"));
    // The windows are found among the top-level widgets by object name. QPointer is needed because
    // the session reset deletes them, and the check afterwards reads the null pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "LayerplotWidget" && top->isVisible()) windows << top;
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(windows.at(0)->windowFlags() & Qt::WindowStaysOnTopHint);
    freshSession();
    EXPECT_TRUE(windows.at(0).isNull() && windows.at(1).isNull());
    EXPECT_TRUE(QSettings().contains("Layerplot/AlignmentMode")) << "the choices were stored at the close";
    plugin->uninstallUIHooks();
}
