/*
 * Imports a real Agilent file through the plug-in importer and draws its Mg24 channel in an
 * OstrelCustomPlot, to check where the tool buttons sit and when they show. importMg24 does the
 * whole import and hands back a null pointer if a step fails, which the test asserts on first. The
 * test then changes one plot in stages, adding a right axis and then the zoom rectangle, and each
 * stage builds on the one before.
 */
#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "plotting/ostrelcustomplot.h"
#include "plotting/qcpadditions.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/overlaybutton.h"

#include "../uitesthelpers.h"
#include "readback.h"
#include "testenv.h"

#include <QDir>
#include <QSettings>
#include <QtTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Imports the Agilent export STD-1 of the outside test data and returns its Mg24 channel.
QSharedPointer<TimeSeriesData> importMg24()
{
    // Plug-ins are searched for once per process, however often the import runs.
    static bool scanned = false;
    if (!scanned) Plugins().findPlugins();
    scanned = true;
    if (!Session().newSession()) return {};
    ostreltest::processEvents();
    // Has to be set before the import starts, since it tells the importer how to read the file's
    // dates.
    QSettings().setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
    if (!importer) return {};
    importer->setFileName(QDir::cleanPath(ostreltest::sourceDir() +
                                          QStringLiteral("/../shared/testdata/outside/agilent/csv-2015/STD-1.csv")));
    int finished = 0;
    QObject::connect(importer.get(), &AbstractImporter::finished, [&finished] { ++finished; });
    importer->importDataAsync();
    // The import is asynchronous: waitFor ends when the signal has raised the counter or the time
    // is up, and a finished import may still have failed.
    if (!ostreltest::waitFor([&finished] { return finished > 0; }, 20000) || importer->failed()) return {};
    ostreltest::processEvents();
    return Session().data()->timeSeries(QStringLiteral("Mg24"), TimeSeriesData::AllTimeSeriesTypes);
}

} // namespace

TEST(PlotScreenshotTest, RealChannelWithEveryToolAndARightAxis)
{
    const QSharedPointer<TimeSeriesData> mg24 = importMg24();
    ASSERT_TRUE(mg24);
    ASSERT_GT(mg24->data()->n_elem, 100u);

    QWidget window;
    window.resize(700, 420);
    // 63 = 1 + 2 + 4 + 8 + 16 + 32, so all six tool flags are set; the loop below visits the same
    // flags by doubling.
    OstrelCustomPlot plot(&window, OstrelCustomPlot::Tools(63));
    plot.setGeometry(0, 0, 700, 420);
    plot.blendBackground();
    QCPGraph* g = plot.addGraph();
    setGraphData(g, *mg24, false, true);
    g->setName(QStringLiteral("Mg24"));
    g->setPen(QPen(QColor(31, 119, 180), 1.5));
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("HH:mm:ss"));
    plot.xAxis->setTicker(ticker);
    plot.xAxis->setLabel(QStringLiteral("Time"));
    plot.yAxis->setLabel(QStringLiteral("Mg24 (CPS)"));
    plot.rescale();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    plot.replot();
    for (int t = 1; t <= 32; t *= 2) EXPECT_TRUE(plot.buttonForTool(OstrelCustomPlot::Tool(t))->isVisible());
    // Kept from the layout without a right axis, to compare with later.
    const int logX = plot.buttonForTool(OstrelCustomPlot::Log)->x();
    uitest::saveScreenshot(&window, QStringLiteral("plot_mg24_tools"));

    // A right axis takes space: the buttons follow the plot area's edge.
    QCPGraph* normalised = plot.addGraph(plot.xAxis, plot.yAxis2);
    setGraphData(normalised, *mg24, true, true);
    normalised->setName(QStringLiteral("Mg24 normalised"));
    normalised->setPen(QPen(QColor(214, 39, 40)));
    plot.yAxis2->setVisible(true);
    plot.yAxis2->setLabel(QStringLiteral("Mg24 / maximum"));
    // Both value axes are handed over before rescale, whose effect on yAxis2 is checked below.
    plot.setYAxesForTools({plot.yAxis, plot.yAxis2});
    plot.legend->setVisible(true);
    // Inset 0 is the legend, which QCustomPlot puts at the top right by default; centring it keeps
    // it clear of the buttons at that edge.
    plot.axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignHCenter);
    plot.rescale();
    // The series is divided by its maximum, so its largest value is exactly 1.
    EXPECT_DOUBLE_EQ(plot.yAxis2->range().upper, 1.0);
    EXPECT_LT(plot.buttonForTool(OstrelCustomPlot::Log)->x(), logX);
    uitest::saveScreenshot(&window, QStringLiteral("plot_mg24_right_axis"));

    // The rubber band on: the drag buttons step aside.
    plot.toggleTool(OstrelCustomPlot::ZoomRect);
    uitest::saveScreenshot(&window, QStringLiteral("plot_mg24_zoom_rectangle"));
    EXPECT_FALSE(plot.buttonForTool(OstrelCustomPlot::XDrag)->isVisible());
}
