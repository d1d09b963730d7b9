/*
 * Builds a ResultsWidget over a session, works it as a user would through tab actions, models,
 * combo boxes and mouse events, and checks what its summary, plot and table pages then show. One
 * group of tests runs on a prepared session, or on an empty one made inside the test; the last
 * test first imports and reduces real measurements in its fixture's SetUp. The session is shared
 * state reached through Session(), so the test that needs an empty page calls newSession() before
 * constructing it. The macro above the includes makes QTest send widget mouse events through the
 * platform's window handling, and it must come before QTest is included to have an effect.
 */
#define QTEST_QPA_MOUSE_HANDLING
#include "resultsfixture.h"

#include "hangguard.h"
#include "models/resultsproxymodel.h"
#include "models/resultstablemodel.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/ostrelaction.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/popupplot.h"
#include "plugins/pluginmanager.h"
#include "processingtemplate.h"
#include "ptaction.h"
#include "widgets/channelsmenu.h"
#include "widgets/ostrelbars.h"
#include "widgets/resultswidget.h"
#include "widgets/results/resultsdatatablewidget.h"
#include "widgets/results/resultsxyplotwidget.h"
#include "widgets/results/summarystatswidget.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QToolButton>
#include <QEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <memory>

using namespace resultstest;

namespace {

// Keeps the tab bar's own order, which the tests rely on: index 0 is the summary, 1 the plot and 2
// the table. Actions of other types are dropped by the cast. The list is a snapshot, so a tab
// appended later is not in it.
QList<OstrelAction*> tabsOf(const ResultsWidget& page)
{
    QList<OstrelAction*> tabs;
    for (QAction* a : page.tabBar()->actions())
        if (auto* t = qobject_cast<OstrelAction*>(a)) tabs << t;
    return tabs;
}

// Adds nothing to ResultsSession; it gives these tests a suite name of their own.
class ResultsPage : public ResultsSession
{
};

TEST_F(ResultsPage, ThreeTabsOverTheirPagesStartingOnTheSummary)
{
    ResultsWidget page;
    page.resize(1100, 800);
    page.show();
    ostreltest::processEvents();
    EXPECT_EQ(page.objectName(), "ResultsWidget");
    const QList<OstrelAction*> tabs = tabsOf(page);
    ASSERT_EQ(tabs.size(), 3);
    // Both lists are filled in tab order, so comparing them checks titles and positions together.
    QStringList texts, english;
    for (auto* t : tabs) {
        texts << t->text();
        english << t->englishTitle();
        EXPECT_TRUE(t->isCheckable());
    }
    EXPECT_EQ(texts, QStringList({"Summary Stats", "XY Plot", "Data Table"}));
    EXPECT_EQ(english, texts);
    EXPECT_TRUE(tabs[0]->isChecked());
    EXPECT_FALSE(tabs[1]->isChecked());
    EXPECT_EQ(page.stackedWidget()->currentWidget(), page.summaryStats());
    EXPECT_EQ(page.stackedWidget()->count(), 3);

    tabs[2]->trigger();
    EXPECT_EQ(page.stackedWidget()->currentWidget(), page.dataTable());
    EXPECT_TRUE(tabs[2]->isChecked());
    EXPECT_FALSE(tabs[0]->isChecked());
    tabs[1]->trigger();
    EXPECT_EQ(page.stackedWidget()->currentWidget(), page.xyPlot());

    // A language change labels the tabs from their English titles; a tab without one keeps its text.
    tabs[1]->setText("Streuplot");
    // Appended after the snapshot in tabs was taken, so the indexes used there stay as they were.
    // The tab bar is its parent and deletes it with the page.
    auto* extra = new OstrelAction("Extra", page.tabBar());
    page.tabBar()->appendAction(extra);
    extra->setText("Kept");
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the texts can be checked straight after the call.
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&page, &change);
    EXPECT_EQ(tabs[1]->text(), "XY Plot");
    EXPECT_EQ(extra->text(), "Kept");
    EXPECT_EQ(page.windowTitle(), "Form");
}

// A new session destroys the data manager the page was built on while the page still shows; the
// main window replaces the page afterwards. Until then nothing may crash or throw.
TEST_F(ResultsPage, OutlivesTheDataManagerItWasBuiltOn)
{
    ResultsWidget page;
    page.resize(900, 700);
    page.show();
    // Each tab is opened once before the session changes, so that all three pages have been shown
    // on the old data manager and could still hold something of it.
    const QList<OstrelAction*> tabs = tabsOf(page);
    for (auto* t : tabs) {
        t->trigger();
        ostreltest::processEvents();
    }
    // The page and its tab actions do not belong to the data manager, so the pointers in tabs are
    // still good for the second round.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    for (auto* t : tabs) {
        t->trigger();
        ostreltest::processEvents();
    }
    // These are called directly because a refresh can also arrive from outside the tab actions.
    // Hiding and showing then sends the page through its show handling once more.
    page.summaryStats()->updateStatsPlot();
    page.xyPlot()->updateXYPlot();
    page.dataTable()->zoomToSample();
    page.hide();
    page.show();
    ostreltest::processEvents();
    // No value is compared after the session change: reaching this line is the result. GoogleTest
    // reports an exception that leaves the body as a failure.
    SUCCEED();
}

// A language change sets the forms' texts again on every tab.
TEST_F(ResultsPage, LanguageChangeSetsTheTabsTextsAgain)
{
    ResultsWidget page;
    struct Case {
        QWidget* tab;
        const char* object;
        QString text;
    };
    auto* filters = page.dataTable()->findChild<QToolButton*>("filtersButton");
    auto* save = page.dataTable()->findChild<QToolButton*>("saveButton");
    auto* hide = page.summaryStats()->findChild<QCheckBox*>("hideComponentsCheckBox");
    auto* random = page.xyPlot()->findChild<QPushButton*>("randomColorsXYButton");
    // findChild gives null when the object name or the type does not match, so a renamed widget
    // stops the test here and not at the first setText.
    ASSERT_TRUE(filters && save && hide && random);
    // The placeholder makes the later checks mean something: without it the texts set at
    // construction would pass even if the event did nothing.
    filters->setText("x");
    save->setText("x");
    hide->setText("x");
    random->setText("x");
    // The casts give the braced list one element type, which the loop needs to deduce it. The
    // event goes to each tab itself, so this does not depend on the page passing it on.
    for (QWidget* tab : {static_cast<QWidget*>(page.dataTable()), static_cast<QWidget*>(page.summaryStats()),
                         static_cast<QWidget*>(page.xyPlot())}) {
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(tab, &change);
    }
    EXPECT_EQ(filters->text(), "Filters");
    // The trailing spaces are part of the expected text, since QString compares exactly.
    EXPECT_EQ(save->text(), "Save   ");
    EXPECT_EQ(hide->text(), "Hide component selections?");
    EXPECT_EQ(random->text(), "Assign random colours");
}

TEST_F(ResultsPage, AnEmptySessionShowsEmptyTabs)
{
    // Here the session is emptied before the page exists, so the widgets are constructed with
    // nothing to show; the test above empties it under a live page.
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    ResultsWidget page;
    page.resize(900, 700);
    page.show();
    const QList<OstrelAction*> tabs = tabsOf(page);
    for (auto* t : tabs) {
        t->trigger();
        ostreltest::processEvents();
    }
    EXPECT_EQ(page.dataTable()->proxyModel()->rowCount(), 0);
    // The filter names a channel that the empty session does not have, so filtering has to cope
    // with a missing column.
    page.dataTable()->filters()->append(new ResultsWidget::Filter{ResultsWidget::ResultFilter, "Cu63 > 5", true});
    page.dataTable()->proxyModel()->invalidate();
    page.dataTable()->zoomToSample();
    EXPECT_EQ(page.summaryStats()->plot()->graphCount(), 0);
    EXPECT_EQ(page.xyPlot()->plot()->plottableCount(), 0);
    // New data while the page shows: the tabs pick it up.
    DataManager* d = Session().data();
    // regspace includes both ends, so 0 to 9 in steps of 1 gives ten times, matching the ten ones
    // used as values below.
    const OstrelArray time = arma::regspace(0.0, 1.0, 9.0);
    for (const char* name : {"A", "B"})
        d->registerTimeSeries(TimeSeriesData::tsInput,
                              QSharedPointer<TimeSeriesData>::create(name, TimeSeriesData::tsInput, QSharedPointer<OstrelArray>::create(time),
                                                                     QSharedPointer<OstrelArray>::create(OstrelArray(10, arma::fill::ones))),
                              false);
    // Emitted once by hand after both series are registered, so the tabs refresh with A and B
    // present together.
    emit d->dataChanged();
    ostreltest::processEvents();
    // A count of exactly 2 also shows that the box holds no blank or placeholder entry.
    EXPECT_EQ(page.xyPlot()->findChild<ChannelsComboBox*>("xChannelComboBox")->count(), 2);
    EXPECT_EQ(page.summaryStats()->findChild<ChannelsComboBox*>("channelComboBox")->currentText(), "A");
}

TEST_F(ResultsPage, ScreenshotsOfEachTab)
{
    ResultsWidget page;
    page.resize(1100, 800);
    page.show();
    ostreltest::processEvents();
    page.summaryStats()->findChild<ChannelsComboBox*>("channelComboBox")->selectChannels({"Cu63_ppm"});
    // The two group models are different classes, so they are cast to their common base to share
    // one loop. Setting the check state in column 0 ticks a group as a click on its box would.
    for (auto* model : {static_cast<QAbstractItemModel*>(page.summaryStats()->groupModel()),
                        static_cast<QAbstractItemModel*>(page.xyPlot()->groupModel())})
        for (int r = 0; r < model->rowCount(); ++r) model->setData(model->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    const QList<OstrelAction*> tabs = tabsOf(page);
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        const char* names[] = {"summary", "xy", "table"};
        // The index pairs names with the order given by tabsOf, giving files such as
        // results_page_xy_dark. Events are processed after each switch so that the picture shows
        // the new tab.
        for (int i = 0; i < 3; ++i) {
            tabs[i]->trigger();
            ostreltest::processEvents();
            uitest::saveScreenshot(&page, QStringLiteral("results_page_%1_%2").arg(names[i], theme));
        }
    }
}

// The Agilent day of the outside test data, imported and reduced by the trace-element scheme through
// the template of the real-files tests (its QA/QC, export and saving steps left out).
class RealResults : public ::testing::Test
{
protected:
    // GoogleTest runs this once, before the first SetUp of the suite, so plugins have been looked
    // up by the time the template is read.
    static void SetUpTestSuite() { Plugins().findPlugins(); }
    // cleanPath resolves the dots: with a source directory of /work/app, "../shared/testdata"
    // becomes /work/shared/testdata.
    static QString sourcePath(const QString& relative) { return QDir::cleanPath(ostreltest::sourceDir() + "/" + relative); }
    void SetUp() override
    {
        // The skip comes first, so a machine without the data leaves SetUp before any setting or
        // the session is touched.
        const QString exports = sourcePath("../shared/testdata/outside/agilent/csv-2015");
        if (!QDir(exports).exists()) GTEST_SKIP() << "no outside test data at " << exports.toStdString();
        QSettings().setValue("Paths/ReferenceMaterialPath", sourcePath("src/resources/ReferenceMaterials"));
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        QSettings().setValue("firstAgilentLoad", true);
        QSettings().setValue("Multithreading/ProcessingTemplate", false);
        // Removes stored group choices so that those of an earlier run do not carry over into the
        // page.
        for (const char* key : {"Results/Groups", "Results/XYGroups"})
            QSettings().remove(QLatin1String(key));
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        ProcessingTemplate t(Session().data());
        t.read(sourcePath("tests/templates/data/agilent-csv2015.tpl"));
        // Runs from the end because a removal shifts the later actions down. Going upwards,
        // removing index 3 would move the old 4 to 3 and the loop would step over it.
        for (int i = t.actions().size() - 1; i >= 0; --i) {
            const QString type = PTAction::typeAsString(t.actions().at(i)->type());
            if (type == "QAQC" || type == "Export" || type == "SaveLog" || type == "SaveSession" || type == "Database") t.removeAction(i);
        }
        // Only the path is replaced; the import's other settings from the template are written
        // back as they were read.
        for (const auto& a : t.actions()) {
            if (a->name() != "Import") continue;
            QVariantMap s = a->settings();
            s.insert("Path", exports);
            a->setSettings(s);
        }
        // Created before the run starts, so a finished signal sent early is still counted.
        QSignalSpy finished(&t, &ProcessingTemplate::finished);
        {
            // The inner block limits the guard to the run and the wait; it ends at the closing
            // brace, before the results are checked.
            ostreltest::HangGuard guard(180000, "reduction of the Agilent day");
            t.runAsync();
            t.waitForAsync();
            ostreltest::waitFor([&finished] { return finished.count() > 0; }, 120000);
        }
        QSettings().remove("Multithreading/ProcessingTemplate");
        // A failed assertion in SetUp keeps GoogleTest from running the test body, so the body can
        // count on Sr88_ppm being there. The action's name and message tell which step failed.
        for (const auto& a : t.actions()) ASSERT_NE(a->status(), PTAction::Failed) << a->name().toStdString() << ": " << a->statusMessage().toStdString();
        ASSERT_TRUE(Session().data()->timeSeriesExists("Sr88_ppm", TimeSeriesData::AllTimeSeriesTypes));
    }
};

TEST_F(RealResults, ThePageShowsTheReducedSession)
{
    DataManager* data = Session().data();
    const auto sr = data->timeSeries("Sr88_ppm", TimeSeriesData::AllTimeSeriesTypes);
    ResultsWidget page;
    page.resize(1200, 850);
    page.show();
    ostreltest::processEvents();
    const QList<OstrelAction*> tabs = tabsOf(page);

    // The table: one row per selection; Sr88_ppm rows of NIST612 only under a group filter.
    tabs[2]->trigger();
    ostreltest::processEvents();
    ResultsDataTableWidget* table = page.dataTable();
    // The expected row count is summed from the data manager and not written as a number. It
    // includes the Baseline group, which is taken off again for the summary plot below.
    int selections = 0;
    for (const auto& g : data->selectionGroups()) selections += g->selections().size();
    EXPECT_EQ(table->proxyModel()->rowCount(), selections);
    // The group pattern is anchored at both ends, so a group whose name merely contains NIST612
    // does not match. The channel filter works on columns and keeps two of them.
    table->filters()->append(new ResultsWidget::Filter{ResultsWidget::GroupFilter, "^NIST612$", true});
    table->filters()->append(new ResultsWidget::Filter{ResultsWidget::ChannelFilter, "^(Label|Sr88_ppm)$", true});
    table->proxyModel()->setFiltersCombineUsingAND(true);
    ASSERT_EQ(table->proxyModel()->rowCount(), 2);
    ASSERT_EQ(table->proxyModel()->columnCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // With Label and Sr88_ppm left, column 1 of the proxy is the strontium result.
        const QModelIndex cell = table->proxyModel()->index(r, 1);
        const auto s = cell.data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>();
        ASSERT_TRUE(s);
        // The shown value is the session's result for that selection, to the digits shown.
        const double shown = cell.data().toString().section(QChar(0x00B1), 0, 0).trimmed().toDouble();
        // The cell text is cut at the plus-minus sign, so "78.4 ± 1.2" is read as 78.4. The table
        // rounds, hence the tolerance of one percent of the full value. Text that is not a number
        // reads as 0 and fails.
        const double want = Session().results()->result(s, sr).value();
        EXPECT_NEAR(shown, want, std::abs(want) * 0.01) << s->name().toStdString();
        // NIST612 strontium near its accepted 78.4 ppm.
        EXPECT_NEAR(want / 78.4, 1.0, 0.05);
    }
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        uitest::saveScreenshot(&page, QStringLiteral("results_real_table_%1").arg(theme));
    }

    // The statistics of the carbonate spots and the glasses for Sr88_ppm.
    tabs[0]->trigger();
    SummaryStatsWidget* stats = page.summaryStats();
    stats->findChild<ChannelsComboBox*>("channelComboBox")->selectChannels({"Sr88_ppm"});
    SelectionGroupStatsTableModel* groups = stats->groupModel();
    for (int r = 0; r < groups->rowCount(); ++r)
        if (groups->index(r, 0).data().toString() != "Baseline") groups->setData(groups->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    stats->changeStatsOptions("2 SD Outlier Rejection");
    ostreltest::processEvents();
    // Outlier graphs are left out of the sum, because the other graphs must already account for
    // each selection outside Baseline. A graph without the property reads as false and is counted.
    int points = 0;
    for (int i = 0; i < stats->plot()->graphCount(); ++i)
        if (!stats->plot()->graph(i)->property("OutlierGraph").toBool()) points += stats->plot()->graph(i)->dataCount();
    EXPECT_EQ(points, selections - data->selectionGroup("Baseline")->selections().size());
    // The axis leaves one unit free at both ends: five points at 0 to 4 give a range of -1 to 5.
    EXPECT_EQ(stats->plot()->xAxis->range(), QCPRange(-1, points));

    // The pop-up of the first carbonate spot, by a double click on its point.
    stats->plot()->replot();
    QCPGraph* first = stats->plot()->graph(0);
    ASSERT_TRUE(first);
    // coordToPixel works from the current axis range and layout, so the replot has to come first
    // or the click could miss the point.
    const QPoint at(qRound(stats->plot()->xAxis->coordToPixel(first->data()->at(0)->key)),
                    qRound(stats->plot()->yAxis->coordToPixel(first->data()->at(0)->value)));
    QTest::mouseDClick(stats->plot(), Qt::LeftButton, {}, at);
    ostreltest::processEvents();
    // topLevelWidgets returns a list of its own, so deleting a pop-up inside the loop does not
    // disturb it. The deletion matters later: a pop-up left open would be found again by the
    // search after the plot tab's double click and saved under the wrong name.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<PopupPlot*>(w)) {
            uitest::saveScreenshot(popup, "results_real_summary_popup");
            delete popup;
        }
    }

    // Strontium against barium.
    tabs[1]->trigger();
    ResultsXYPlotWidget* xy = page.xyPlot();
    xy->findChild<ChannelsComboBox*>("xChannelComboBox")->selectChannels({"Sr88_ppm"});
    xy->findChild<ChannelsComboBox*>("yChannelComboBox")->selectChannels({"Ba138_ppm"});
    for (int r = 0; r < xy->groupModel()->rowCount(); ++r)
        if (xy->groupModel()->index(r, 0).data().toString() != "Baseline")
            xy->groupModel()->setData(xy->groupModel()->index(r, 0), Qt::Checked, Qt::CheckStateRole);
    xy->changeXYStatsOptions("Error ellipses");
    ostreltest::processEvents();
    EXPECT_GT(xy->plot()->plottableCount(), 0);
    for (int i = 0; i < xy->plot()->plottableCount(); ++i) {
        // Plottables that carry no selection, having no such property, give a null pointer and are
        // passed over.
        const auto s = xy->plot()->plottable(i)->property("AssociatedSelection").value<QSharedPointer<Selection>>();
        if (!s) continue;
        const double rho = ResultsXYPlotWidget::errorCorrelation(s, sr, data->timeSeries("Ba138_ppm", TimeSeriesData::AllTimeSeriesTypes));
        // NaN is accepted for a spot whose correlation is undefined. The margin of 1e-12 lets
        // through a value such as 1.0000000000000002, which is rounding and not a wrong result.
        EXPECT_TRUE(std::isnan(rho) || (rho >= -1.0 - 1e-12 && rho <= 1.0 + 1e-12)) << s->name().toStdString();
    }
    // The pop-up of a spot, by a double click on its point (error bars: the points are graphs, which
    // the nearest-object rule prefers to the group ellipses running across the spots).
    xy->changeXYStatsOptions("Error bars");
    xy->plot()->replot();
    for (int i = 0; i < xy->plot()->graphCount(); ++i) {
        QCPGraph* point = xy->plot()->graph(i);
        // Looks for a graph that belongs to a selection and holds exactly one point, so at(0) is
        // that spot's centre. The loop stops after the first one, so one double click is sent.
        if (!point->property("AssociatedSelection").isValid() || point->dataCount() != 1) continue;
        const QPoint centre(qRound(xy->plot()->xAxis->coordToPixel(point->data()->at(0)->key)),
                            qRound(xy->plot()->yAxis->coordToPixel(point->data()->at(0)->value)));
        QTest::mouseMove(xy->plot(), centre);
        QTest::mouseDClick(xy->plot(), Qt::LeftButton, {}, centre);
        ostreltest::processEvents();
        break;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* popup = qobject_cast<PopupPlot*>(w)) {
            uitest::saveScreenshot(popup, "results_real_xy_popup");
            delete popup;
        }
    }
    // Back to ellipses, so that the plot pictures below show them and not the error bars needed
    // for the click.
    xy->changeXYStatsOptions("Error ellipses");
    for (const char* theme : {"dark", "light"}) {
        uitest::applyTheme(QString::fromLatin1(theme));
        tabs[0]->trigger();
        ostreltest::processEvents();
        uitest::saveScreenshot(&page, QStringLiteral("results_real_summary_%1").arg(theme));
        tabs[1]->trigger();
        ostreltest::processEvents();
        uitest::saveScreenshot(&page, QStringLiteral("results_real_xy_%1").arg(theme));
    }
}

} // namespace
