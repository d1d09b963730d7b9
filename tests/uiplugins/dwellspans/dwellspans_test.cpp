// The dwell-time editor on a hand-made session: an index time sampled every 0.25 s, the total beam
// and two isotope channels whose readings give known guesses.

#include "dwellspanswidget.h"
#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

// Runs the dwell-time window against a real session and checks what it lists, guesses, accepts and
// writes back. A test first builds channels with session(), which also opens the window, then
// drives it through table cells, buttons or direct calls. The window works on its own values, read
// with dwellTimes(), and the channels' "Dwell Time (ms)" property changes only on OK. The question
// for a value is replaced by a function that answers from the fixture, so no dialog waits for
// input.
class DwellspansTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshSession();
        // Stands in for the input dialog: a negative answer plays Cancel and leaves *value
        // untouched, while 0 or more is handed over as the typed value.
        DwellspansWidget::setValueQuestion([this](QWidget*, double* value) {
            ++asked;
            if (answer < 0)
                return false;
            *value = answer;
            return true;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the session it was opened on still holds its channels.
        window.reset();
        freshSession();
    }

    // Channels on an index time of 0.25 s steps; readings given per channel.
    void session(const QList<QPair<QString, QVector<double>>>& channels, const QMap<QString, double>& dwell = {})
    {
        // The first channel sets the length for all; value(i) fills a shorter one up with 0.
        const int n = channels.first().second.size();
        auto time = QSharedPointer<OstrelArray>::create(kT0 + 0.25 * arma::regspace<OstrelArray>(0, n - 1));
        Session().data()->setIndexTime(time);
        for (const auto& c : channels) {
            auto values = QSharedPointer<OstrelArray>::create(n);
            for (int i = 0; i < n; ++i)
                (*values)[i] = c.second.value(i);
            auto channel = QSharedPointer<TimeSeriesData>::create(c.first, TimeSeriesData::tsInput, time, values);
            // A channel not named in dwell gets no property at all, which is different from a
            // stored 0.
            if (dwell.contains(c.first))
                channel->setProperty("Dwell Time (ms)", dwell.value(c.first));
            Session().data()->registerTimeSeries(TimeSeriesData::tsInput, channel, true);
        }
        // Opened last, because open() returns nullptr for a session without data.
        window.reset(DwellspansWidget::open());
        ASSERT_TRUE(window);
    }
    // Selects exactly the named rows; an empty list leaves none selected. The Select flag adds
    // each row to those before it, where ClearAndSelect would keep only the last.
    void select(const QStringList& names)
    {
        window->table()->clearSelection();
        for (int r = 0; r < window->table()->rowCount(); ++r)
            if (names.contains(window->table()->item(r, 0)->text()))
                window->table()->selectionModel()->select(window->table()->model()->index(r, 0),
                                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // The text as shown, which can differ from the value in dwellTimes() when it is no valid dwell
    // time.
    QString cell(int row) const { return window->table()->item(row, 1)->text(); }
    // A missing property also reads as 0 here, so tests that care about the difference check
    // isValid() as well.
    double property(const QString& name) const
    {
        return Session().data()->timeSeries(name)->property("Dwell Time (ms)").toDouble();
    }

    // Owns the window until a test closes it. Closing deletes the window, so the test must then
    // call release(), or TearDown() would delete it a second time.
    std::unique_ptr<DwellspansWidget> window;
    double answer = -1;
    int asked = 0;
};

// The repeated 200 is a step of 0, which must not count as the smallest.
const QVector<double> kSteps{0, 200, 400, 200, 200, 600}; // smallest step 200: guess 1000 / 200 = 5

} // namespace

TEST_F(DwellspansTest, InputChannelsAreListedWithTheCycleTimeAndARedSumWhenTooLarge)
{
    session({{"TotalBeam", kSteps}, {"Sr88", kSteps}, {"Pb208", kSteps}, {"U238", kSteps}},
            {{"Sr88", 100}, {"Pb208", 160}});
    // The total beam gets no row, so row 0 is Sr88, row 1 Pb208 and row 2 U238.
    EXPECT_EQ(window->channelNames(), (QStringList{"Sr88", "Pb208", "U238"}));
    EXPECT_EQ(cell(0), "100");
    EXPECT_EQ(cell(2), "0") << "no property: 0";
    // Median step 0.25 s: 250 ms; 100 + 160 = 260 ms is above it.
    EXPECT_EQ(window->totalLabel()->text(), "Total cycle time (ms): <b>250</b>");
    EXPECT_EQ(window->sumLabel()->text(), "Dwell times sum (ms): <b><font color=\"red\">260</font></b>");
    window->resize(325, 400);
    saveScreenshot(window.get(), "dwellspans_red_sum");
    window->table()->item(1, 1)->setText("150");
    EXPECT_EQ(window->sumLabel()->text(), "Dwell times sum (ms): <b>250</b>") << "equal is not red";
}

TEST_F(DwellspansTest, GuessesComeFromTheSmallestStepAndUnguessableChannelsAreReported)
{
    // A step needs two finite neighbours. Bridging the gap from 1100 to 1150 would give 50 and a
    // guess of 20 instead of 10. U238 never changes, so it has no step to guess from.
    const double nan = std::nan("");
    session({{"Sr88", kSteps},
             {"Pb208", {0, nan, 1000, 1100, nan, 1150}}, // the only finite step is 100: 1000 / 100 = 10
             {"U238", {7, 7, 7, 7, 7, 7}}});
    select({"Sr88", "Pb208", "U238"});
    QString message;
    // Set up before the guess, since the message appears during that call.
    readNextMessage(&message);
    window->guessSelected();
    EXPECT_EQ(window->dwellTimes().value("Sr88"), 5);
    EXPECT_EQ(window->dwellTimes().value("Pb208"), 10);
    EXPECT_EQ(window->dwellTimes().value("U238"), 0) << "unchanged";
    EXPECT_TRUE(message.contains("U238")) << message.toStdString();
    EXPECT_EQ(cell(0), "5");
    // Cancel writes nothing.
    window->close();
    window.release(); // deleted on close
    ostreltest::processEvents();
    // isValid() shows that nothing was written; the number alone would be 0 either way.
    EXPECT_FALSE(Session().data()->timeSeries("Sr88")->property("Dwell Time (ms)").isValid());
}

TEST_F(DwellspansTest, SetSelectedStoresTheAnswerAndCancelChangesNothing)
{
    session({{"Sr88", kSteps}, {"Pb208", kSteps}}, {{"Sr88", 30}, {"Pb208", 40}});
    select({"Pb208"});
    answer = -1;
    window->findChild<QPushButton*>("setButton")->click();
    EXPECT_EQ(window->dwellTimes().value("Pb208"), 40) << "Cancel keeps the value";
    answer = 12.5;
    window->setSelected();
    EXPECT_EQ(window->dwellTimes().value("Pb208"), 12.5);
    EXPECT_EQ(window->dwellTimes().value("Sr88"), 30);
    select({});
    answer = 99;
    window->setSelected();
    // One question from the button and two from the direct calls, the cancelled one included.
    EXPECT_EQ(asked, 3) << "asked even with no row selected";
    EXPECT_EQ(window->dwellTimes().value("Sr88"), 30);
}

TEST_F(DwellspansTest, TypedValuesThatAreNoDwellTimesCountAsZero)
{
    session({{"Sr88", kSteps}, {"Pb208", kSteps}}, {{"Sr88", 30}, {"Pb208", 40}});
    // "-5" and "inf" do parse as numbers in Qt, so a successful conversion alone is not enough to
    // accept a value.
    for (const char* typed : {"abc", "-5", "inf"}) {
        window->table()->item(0, 1)->setText(typed);
        EXPECT_EQ(window->dwellTimes().value("Sr88"), 0) << typed;
        EXPECT_EQ(cell(0), typed) << "the cell keeps the text";
        EXPECT_FALSE(window->table()->item(0, 1)->toolTip().isEmpty());
    }
    window->table()->item(0, 1)->setText("0.5");
    EXPECT_EQ(window->dwellTimes().value("Sr88"), 0.5);
}

TEST_F(DwellspansTest, OkWritesEveryChannelsProperty)
{
    session({{"Sr88", kSteps}, {"Pb208", kSteps}}, {{"Sr88", 30}});
    // Only Sr88 is guessed, from 30 to 5; Pb208 stays at 0 and is still written on OK.
    select({"Sr88"});
    window->guessSelected();
    window->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
    window.release(); // closed and deleted
    ostreltest::processEvents();
    EXPECT_EQ(property("Sr88"), 5);
    EXPECT_TRUE(Session().data()->timeSeries("Pb208")->property("Dwell Time (ms)").isValid());
    EXPECT_EQ(property("Pb208"), 0);
}

TEST_F(DwellspansTest, AnEmptySessionGetsAMessageInsteadOfAWindow)
{
    QString message;
    readNextMessage(&message);
    EXPECT_EQ(DwellspansWidget::open(), nullptr);
    EXPECT_TRUE(message.contains("Import data first")) << message.toStdString();
}

TEST_F(DwellspansTest, ThePluginOpensAWindowFromTheToolsMenu)
{
    session({{"Sr88", kSteps}});
    // Closes the window session() opened, so that the one found below can only come from the menu
    // action. The channel stays, as an empty session would bring a message instead.
    window.reset();
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Dwell Times");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    ASSERT_TRUE(elements.action);
    EXPECT_EQ(elements.action->text(), "Dwell Times");
    elements.action->trigger();
    QWidget* opened = nullptr;
    // The action hands back no pointer, so the window is looked up by object name among the
    // visible top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "DwellspansWidget" && top->isVisible())
            opened = top;
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->windowTitle(), "Set Dwell Times");
    opened->close();
    plugin->uninstallUIHooks();
}

TEST_F(DwellspansTest, OnlyAChangedDwellTimeMarksTheSessionModified)
{
    // Sr88 has 30 ms, Pb208 none (shown as 0).
    struct Case
    {
        const char* what;
        // Text typed into the channel's cell; nullptr leaves the cell alone.
        const char* sr88;
        const char* pb208;
        bool modified;
    };
    const Case cases[] = {
        {"nothing typed", nullptr, nullptr, false},
        {"the same value typed again", "30", nullptr, false},
        {"0 typed for the channel without one", nullptr, "0", false},
        {"a new value", "12.5", nullptr, true},
        {"a first value", nullptr, "4", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run by hand, since the framework calls these once per test and not once per case.
        TearDown();
        SetUp();
        session({{"Sr88", kSteps}, {"Pb208", kSteps}}, {{"Sr88", 30}});
        // Pending events run before the flag is cleared, so that nothing left over from building
        // the session can set it again.
        ostreltest::processEvents();
        Session().setSessionModified(false);
        if (c.sr88) window->table()->item(0, 1)->setText(c.sr88);
        if (c.pb208) window->table()->item(1, 1)->setText(c.pb208);
        window->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        window.release(); // closed and deleted
        ostreltest::processEvents();
        EXPECT_EQ(Session().sessionModified(), c.modified);
    }
}
