// The visualisation tools in the application: the plug-in manager finds them in the plug-in folder,
// the main windows list them in the Visualization menu, and their windows, opened from the menu,
// show a session of real Agilent exports (three glass standards and a carbonate, reduced by the
// trace-element scheme against NIST610 with Ca43 as internal standard) and a synthetic rare-earth
// session.

#include "guitest.h"
#include "reefixture.h"

#include "commonui/commonui.h"
#include "datareductionscheme/datareductionscheme.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "ostrelwindow.h"
#include "plotting/ostrelcustomplot.h"
#include "plugins/pluginmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "widgets/channelsmenu.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTabWidget>

#include <memory>

using namespace uitooltest;

namespace {

QString exports()
{
    return QDir::cleanPath(guitest::outsideData() + QStringLiteral("/agilent/csv-2015"));
}

// The entries of a main window's Visualization menu, without separators and placeholders.
QList<QAction*> visualizationEntries(OstrelWindow* window)
{
    QList<QAction*> entries;
    if (auto* menu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menuVisualization")))
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && !a->objectName().startsWith(QLatin1String("actionPlaceholder")))
                entries << a;
    return entries;
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList list;
    for (QAction* a : actions) list << a->text();
    return list;
}

QAction* entry(OstrelWindow* window, const QString& text)
{
    for (QAction* a : visualizationEntries(window))
        if (a->text() == text) return a;
    return nullptr;
}

QList<OstrelWindow*> mainWindows()
{
    QList<OstrelWindow*> windows;
    for (int i = 0; i < CUI().windowCount(); ++i)
        if (auto* w = qobject_cast<OstrelWindow*>(CUI().window(i))) windows << w;
    return windows;
}

// The visible top-level window of a tool, by the object name its class gives it.
QWidget* toolWindow(const QString& objectName)
{
    QWidget* found = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == objectName && top->isVisible()) found = top;
    return found;
}

class HarnessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Plugins().enablePluginTypes({"Importer", "DRS", "UI"});
        Plugins().findPlugins();
    }

    void SetUp() override
    {
        QSettings().setValue("Paths/ReferenceMaterialPath", ostreltest::sourceDir() + "/src/resources/ReferenceMaterials");
        QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
        // A reset closes the main windows and opens a fresh one, as the application does.
        freshSession();
        ASSERT_TRUE(ostreltest::waitFor([] { return mainWindows().size() == 1; }, 5000));
    }

    void TearDown() override
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (!top->objectName().isEmpty() && top->objectName().endsWith("Widget") && top->isVisible()) top->close();
        ostreltest::processEvents();
    }

    // Five exports, the ablations of the standards and of the carbonate, reduced.
    static void reducedAgilentSession()
    {
        DataManager* data = Session().data();
        data->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
        for (const char* file : {"STD-1.csv", "Sample-1.csv", "Sample-2.csv"}) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter("AgilentImporter"));
            ASSERT_TRUE(importer);
            importer->setFileName(exports() + QLatin1Char('/') + QLatin1String(file));
            int finished = 0;
            QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
            importer->importDataAsync();
            ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished > 0; }, 20000)) << file;
            ASSERT_FALSE(importer->failed()) << file;
        }
        data->calculateTotalBeam();
        const auto samples = data->samplesMetaDataList();
        ASSERT_EQ(samples.size(), 3);
        struct Window {
            int file;
            const char* group;
            double start, end;
        };
        // Seconds from each file's start, read off the count rates.
        const Window windows[] = {
            {0, "Baseline", 3, 22},   {0, "Baseline", 88, 99},   {0, "Baseline", 166, 177}, {0, "NIST610", 29, 80},
            {0, "NIST612", 107, 157}, {0, "NIST614", 185, 217},  {1, "Baseline", 3, 15},    {1, "Baseline", 96, 110},
            {1, "Baseline", 242, 248}, {1, "Carbonate", 22, 88}, {1, "Carbonate", 117, 138}, {1, "Carbonate", 162, 182},
            {1, "Carbonate", 206, 235}, {2, "Baseline", 3, 15},  {2, "Baseline", 222, 246}, {2, "Carbonate", 22, 51},
            {2, "Carbonate", 72, 97},  {2, "Carbonate", 122, 136},
        };
        QHash<QString, int> counts;
        for (const Window& w : windows) {
            const QString name = QString::fromLatin1(w.group);
            QSharedPointer<SelectionGroup> g;
            if (data->isSelectionGroup(name)) {
                g = data->selectionGroup(name);
            } else {
                g = data->createSelectionGroup(name, name == "Baseline"    ? SelectionGroup::sgBaseline
                                                     : name == "Carbonate" ? SelectionGroup::sgSample
                                                                           : SelectionGroup::sgReferenceMaterial);
                g->setSplineType(Interpolator::MeanMean);
            }
            const double start = samples.at(w.file)->startTimestamp();
            auto s = QSharedPointer<Selection>::create(g, start + w.start, start + w.end);
            s->setName(QStringLiteral("%1 %2").arg(name).arg(++counts[name]));
            g->addSelection(s);
            if (name != "Baseline") {
                const bool glass = name.startsWith("NIST");
                s->setProperty("Internal element", "Ca43");
                s->setProperty("Internal value", glass ? (name == "NIST610" ? 11.4 : 11.9) : 40.04);
                s->setProperty("Internal units", glass ? "wtpc_oxide" : "wtpc");
            }
        }
        for (const QString& name : data->channelList(TimeSeriesData::tsInput))
            if (name != "TotalBeam") data->timeSeries(name)->setProperty("External standard", "NIST610");
        std::unique_ptr<DataReductionScheme> scheme(Plugins().createDRS("Trace Elements Next"));
        ASSERT_TRUE(scheme);
        int finished = 0;
        QObject::connect(scheme.get(), &DataReductionScheme::finished, [&finished] { ++finished; });
        scheme->runDRSAsync();
        ASSERT_TRUE(ostreltest::waitFor([&finished] { return finished > 0; }, 30000));
        ostreltest::waitFor([&scheme] { return !scheme->isRunning(); }, 30000);
        ostreltest::processEvents();
        ASSERT_TRUE(scheme->finishedSuccessfully());
        ASSERT_TRUE(data->timeSeriesExists("Sr88_ppm", TimeSeriesData::tsOutput));
    }
};

} // namespace

TEST_F(HarnessTest, VisualizationMenuListsTheToolsOnceInEveryWindow)
{
    // Their metadata names, in the sorted order the main window installs them.
    const QStringList names{"Agebridge", "Hover Stats", "Kronvia", "Reelens", "Stacked Plot"};
    for (const QString& name : names) ASSERT_TRUE(Plugins().uiMetaData().contains(name)) << name.toStdString();
    OstrelWindow* first = mainWindows().value(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(texts(visualizationEntries(first)), names);

    // A second window, made as "New Ostrel Window" does: every window lists each tool once.
    first->findChild<QAction*>("actionNew_Ostrel_Window")->trigger();
    ASSERT_EQ(mainWindows().size(), 2);
    for (OstrelWindow* w : mainWindows()) EXPECT_EQ(texts(visualizationEntries(w)), names);
    first->refreshPlugins();
    for (OstrelWindow* w : mainWindows()) EXPECT_EQ(texts(visualizationEntries(w)), names) << "after a refresh";

    // A session reset builds a fresh window with fresh plug-in instances: again once each.
    freshSession();
    ASSERT_TRUE(ostreltest::waitFor([] { return mainWindows().size() == 1; }, 5000));
    EXPECT_EQ(texts(visualizationEntries(mainWindows().first())), names);
    // Each entry opens its tool's window.
    const QList<QPair<QString, QString>> windows{{"Hover Stats", "PeekstatsWidget"},
                                                 {"Reelens", "ReelensWidget"},
                                                 {"Stacked Plot", "LayerplotWidget"}};
    for (const auto& w : windows) {
        entry(mainWindows().first(), w.first)->trigger();
        EXPECT_TRUE(toolWindow(w.second)) << w.second.toStdString();
    }
    // Kronvia and Agebridge carry menus: the live concordia opens from Kronvia's.
    QMenu* kronvia = entry(mainWindows().first(), "Kronvia")->menu();
    ASSERT_TRUE(kronvia);
    QAction* live = nullptr;
    for (QAction* a : kronvia->actions())
        if (a->text() == "Live Concordia") live = a;
    ASSERT_TRUE(live);
    live->trigger();
    EXPECT_TRUE(toolWindow("KronviaWidget"));
    QMenu* agebridge = entry(mainWindows().first(), "Agebridge")->menu();
    ASSERT_TRUE(agebridge);
    EXPECT_EQ(texts(agebridge->actions()), (QStringList{"Send data", "Settings"}));
}

TEST_F(HarnessTest, RealExportsFeedHoverStatsAndTheStackedPlot)
{
    if (!QDir(exports()).exists()) GTEST_SKIP() << "no outside test data at " << exports().toStdString();
    reducedAgilentSession();
    DataManager* data = Session().data();
    auto carbonate = data->selectionGroup("Carbonate");
    ASSERT_EQ(carbonate->count(), 7);

    OstrelWindow* window = mainWindows().first();
    entry(window, "Hover Stats")->trigger();
    QWidget* hover = toolWindow("PeekstatsWidget");
    ASSERT_TRUE(hover);
    hover->findChild<ChannelsComboBox*>("channelChooser")->selectChannels({"Sr88_ppm"});
    data->setActiveSelectionGroup(carbonate);
    data->setActiveSelection(carbonate->selection(2));
    const Result r = Session().results()->result(carbonate->selection(2), data->timeSeries("Sr88_ppm"));
    EXPECT_EQ(hover->findChild<QLabel*>("valueLabel")->text(), r.tidyResultString(Result::Basic) + " (2SE)");
    auto* strip = hover->findChild<OstrelCustomPlot*>("statsPlot");
    ASSERT_EQ(strip->graphCount(), 2) << "the group and the marker";
    EXPECT_EQ(strip->graph(0)->data()->size(), 7);
    hover->resize(380, 440);
    saveScreenshot(hover, "harness_hoverstats");

    entry(window, "Stacked Plot")->trigger();
    QWidget* stacked = toolWindow("LayerplotWidget");
    ASSERT_TRUE(stacked);
    stacked->findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
    stacked->findChild<QCheckBox*>("meanCheckBox")->setChecked(true);
    stacked->findChild<ChannelsComboBox*>("channelComboBox")->selectChannels({"Sr88_ppm"});
    stacked->findChild<QComboBox*>("groupComboBox")->setCurrentText("Carbonate");
    auto* plot = stacked->findChild<OstrelCustomPlot*>("plot");
    ASSERT_EQ(plot->graphCount(), 8) << "seven traces and the average";
    EXPECT_EQ(plot->graph(7)->name(), "Avg");
    EXPECT_GT(plot->graph(7)->data()->size(), 100) << "the longest ablation has more than 50 samples";
    saveScreenshot(stacked, "harness_stackedplot");
}

TEST_F(HarnessTest, SyntheticRareEarthSessionFeedsReelens)
{
    auto group = reeSession(8);
    Session().data()->setActiveSelection(group->selection(3));
    entry(mainWindows().first(), "Reelens")->trigger();
    QWidget* reelens = toolWindow("ReelensWidget");
    ASSERT_TRUE(reelens);
    auto* plot = reelens->findChild<OstrelCustomPlot*>("plot");
    ASSERT_EQ(plot->graphCount(), 8);
    EXPECT_EQ(plot->yAxis->label(), "Element / CI");
    EXPECT_EQ(plot->graph(7)->pen().color(), QColor(Qt::black));
    reelens->resize(720, 460);
    saveScreenshot(reelens, "harness_reelens");
}
