// The Kronvia tool on hand-made U-Pb sessions: the calculations (through the system Python with a
// stand-in session, and once through the embedded interpreter via the shipped plug-in), the live
// concordia window (markers, ellipses, styles, partitions, concordia and discordia ages, the
// parameters panel, the context menu) with screenshots.
//
// Fixture: selections of 20 points (44 for the partition case) around concordant points. Within a
// selection x = x0 (1 + a u_i) and y = y0 (1 + a v_i) with the patterns u = (1, -1, 1, -1, ...) and
// v = (1, 1, -1, -1, ...), which are uncorrelated over every four points, so each selection's error
// correlation is exactly 0 and its ellipse's half-axes are sx·sqrt(q) and sy·sqrt(q) with q the
// chi-squared quantile of two degrees of freedom (5.991464547 at 0.95, 2.295815161 at 0.6827).

#include "kronviawidget.h"
#include "uitooltest.h"

#include "plotting/errorellipse.h"
#include "plotting/ostrelcustomplot.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ages.h"
#include "python/ostrelpython.h"
#include "python/uipythonpackage.h"
#include "helpers/numerichelpers.h"
#include "results/result.h"
#include "resultsmanager/resultsmanager.h"
#include "widgets/overlaymessage.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <qcustomplot.h>

#include <cmath>
#include <memory>

using namespace uitooltest;

namespace {

// Decay constants per year, so an age in Ma is multiplied by 1e6 before use and a result in years
// is divided by 1e6. The expected values are worked out from these two, not read from the plug-in.
constexpr double kL238 = 1.55125e-10;
constexpr double kL235 = 9.8485e-10;
// With two degrees of freedom the quantile is -2 ln(1 - p), so 0.95 gives -2 ln 0.05 = 5.9915. The
// tests multiply one standard error by its square root: 2.4477 at 95 % and 1.5152 at 68.27 %.
constexpr double kQ95 = 5.991464547;
constexpr double kQ68 = 2.295815161;

// KRONVIA_SOURCE_DIR has to be defined by the build as a string literal, because QStringLiteral
// works on literals alone. The Python table cases are found below this directory, so the test
// needs the source tree at run time.
QString sourceDir()
{
    return QStringLiteral(KRONVIA_SOURCE_DIR);
}

// One analysis given by its true age and its lead loss. A loss of 0 puts it on the concordia; a
// loss between 0 and 1 puts it on the straight chord between the points of ageMa and lossAgeMa.
// The default loss age of 0 makes that second point the origin.
struct Spot
{
    double ageMa;
    double lossFraction; // fraction of radiogenic 206Pb lost (discordance)
    double lossAgeMa = 0.0; // when the lead was lost: the chord runs to the concordia point of this age
};

// The final channels of a U-Pb scheme over spots of `points` points each, one after the other with a
// gap of five points, and a sample group "Zircons" of one selection per spot (active group).
QSharedPointer<SelectionGroup> makeUPbSession(const QList<Spot>& spots, int points = 20, double spread = 0.03)
{
    // Five empty points come before each spot and after the last. Two spots of 20 points give a
    // stride of 25 and 55 points in all: the spots fill indices 5 to 24 and 30 to 49. The
    // selections made below must use the same arithmetic, or they would take in gap points.
    const int stride = points + 5;
    const int n = stride * spots.size() + 5;
    OstrelArray x75(n), y68(n), age68(n), age75(n), age76(n), age82(n);
    // The gaps stay NaN in both ratios and in everything derived from them, so finite values exist
    // inside the spots alone.
    x75.fill(arma::datum::nan);
    y68.fill(arma::datum::nan);
    for (int j = 0; j < spots.size(); ++j) {
        const double t = spots[j].ageMa * 1e6, t2 = spots[j].lossAgeMa * 1e6, loss = spots[j].lossFraction;
        // Linear mixing in ratio space, which is what puts spots of equal ages but different
        // losses on one line. For 1000 Ma with a loss of 0.1 towards 0 Ma, x0 = 1.6774 · 0.9 =
        // 1.5097 and y0 = 0.1678 · 0.9 = 0.1510.
        const double x0 = std::expm1(kL235 * t) * (1 - loss) + std::expm1(kL235 * t2) * loss;
        const double y0 = std::expm1(kL238 * t) * (1 - loss) + std::expm1(kL238 * t2) * loss;
        for (int i = 0; i < points; ++i) {
            // Over four points the products u·v are 1, -1, -1, 1 and sum to 0, and u and v each
            // sum to 0 too. A point count that is a multiple of four therefore keeps the means at
            // x0 and y0 and the correlation at 0; a count such as 29 does not, so check no exact
            // ellipse sizes with it.
            const double u = (i % 2 == 0) ? 1 : -1;
            const double v = (i % 4 < 2) ? 1 : -1;
            x75(5 + j * stride + i) = x0 * (1 + spread * u);
            y68(5 + j * stride + i) = y0 * (1 + spread * v);
        }
    }
    // The age equation solved for t: y = 0.1678 gives ln(1.1678) / 1.55125e-10 = 1e9 years, which
    // is 1000 Ma. Arrays are computed element by element, so the NaN gaps pass through.
    age68 = arma::log(y68 + 1) / kL238 / 1e6;
    age75 = arma::log(x75 + 1) / kL235 / 1e6;
    // These two ages are copies of the 207Pb/235U and 206Pb/238U ages, there so that the channels
    // exist with finite values. For a discordant spot the first is not the age its 207Pb/206Pb
    // ratio would give, so do not assert on it.
    age76 = age75;
    age82 = age68;
    addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, x75);
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, y68);
    addChannel("Final U238/Pb206", TimeSeriesData::tsOutput, 1 / y68);
    // 207Pb/206Pb follows from the other two ratios, as (207/235) / (206/238) / (238/235). The
    // Wetherill and Tera-Wasserburg channels thus describe the same points, and a test can switch
    // between the two plots on one session.
    addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, x75 / y68 / 137.818);
    addChannel("Final Pb206/U238 age", TimeSeriesData::tsOutput, age68);
    addChannel("Final Pb207/U235 age", TimeSeriesData::tsOutput, age75);
    addChannel("Final Pb207/Pb206 age", TimeSeriesData::tsOutput, age76);
    addChannel("Final Pb208/Th232 age", TimeSeriesData::tsOutput, age82);
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Zircons"), SelectionGroup::sgSample);
    for (int j = 0; j < spots.size(); ++j)
        addSelection(group, 5 + j * stride, 5 + j * stride + points - 1, QStringLiteral("Zircon %1").arg(j + 1));
    // Tests that open the window straight after this call rely on the group being active already;
    // one that wants another group has to set it afterwards.
    Session().data()->setActiveSelectionGroup(group);
    return group;
}

// The tests tell the window's curves apart by layer name: "group", "active" and "calculations".
// The list keeps the plot's own order. The pointers belong to the plot and may dangle after a
// redraw, so fetch them again after each update.
QList<QCPCurve*> curvesOn(QCustomPlot* plot, const QString& layer)
{
    QList<QCPCurve*> curves;
    for (int i = 0; i < plot->plottableCount(); ++i)
        if (auto* c = qobject_cast<QCPCurve*>(plot->plottable(i)))
            if (c->layer() && c->layer()->name() == layer) curves << c;
    return curves;
}

// The same filter for text items: the age labels of the concordia lie on "concordia", the
// calculated results on "calculations".
QList<QCPItemText*> textsOn(QCustomPlot* plot, const QString& layer)
{
    QList<QCPItemText*> texts;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(plot->item(i)))
            if (t->layer() && t->layer()->name() == layer) texts << t;
    return texts;
}

// The full width of a closed ellipse along x is 2·sx·sqrt(q) whatever its correlation, so half of
// this range can be compared with the expected half-axis. The found flag is dropped, so pass a
// curve that holds points.
QCPRange keyExtent(QCPCurve* c)
{
    bool found = false;
    return c->getKeyRange(found);
}

QCPRange valueExtent(QCPCurve* c)
{
    bool found = false;
    return c->getValueRange(found);
}

// Walks nested menus by the exact action texts, one path part per level: "Style/Tera-Wasserburg"
// looks for "Style", enters its submenu and looks for the second part there. The result is null if
// a part is missing or an inner part has no submenu. Of several equal texts the last one counts,
// and a text that itself holds a slash cannot be found.
QAction* findAction(QMenu* menu, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QMenu* current = menu;
    for (int i = 0; i < parts.size(); ++i) {
        QAction* hit = nullptr;
        for (QAction* a : current->actions())
            if (a->text() == parts[i]) hit = a;
        if (!hit) return nullptr;
        if (i == parts.size() - 1) return hit;
        current = hit->menu();
        if (!current) return nullptr;
    }
    return nullptr;
}

// Gives each test cleared settings, a new session and at most one window of its own. The session
// is filled by the test before open(), so that the first drawing already has data.
class KronviaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are cleared first, as clearing later would also remove the Python switch.
        // Without the clearing, options and Include switches stored by one test would reach the
        // next.
        QSettings().clear();
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        freshSession();
        // The expected values assume a plain mean over all points of a selection. With outlier
        // rejection, points of the two-valued pattern could be dropped, which would shift the
        // centres and the errors.
        Session().data()->setNormalStatsMethod(TimeSeriesData::smMeanNoOutlierRejection);
    }
    void TearDown() override { window.reset(); }

    // Returns a borrowed pointer, valid until the next open() or the end of the test. On a second
    // call the new window is constructed before the old one is destroyed, so for a moment both
    // exist.
    KronviaWidget* open()
    {
        window.reset(new KronviaWidget());
        // The unique_ptr owns the window. If Qt also deleted it on closing, the later reset()
        // would delete it a second time.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(700, 640);
        window->show();
        // Lets the show and resize events and any queued updates run, so the test sees a laid-out
        // plot.
        ostreltest::processEvents();
        return window.get();
    }

    std::unique_ptr<KronviaWidget> window;
};

} // namespace

// The calculation tables (kronvia_calc_cases.py): Stacey-Kramers, the 207Pb/206Pb age table, the 204Pb
// correction without common lead, the 207Pb correction recovering injected fractions at 0.4 to 3.5 Ga,
// the Andersen correction recovering t1 and fc, alpha dose, discordance, option dialogs and options of
// the wrong type.
TEST(KronviaCalculations, TableCasesPassInPython)
{
    // A separate process, so the script is tested without the application or its embedded
    // interpreter. The second argument tells the case file which script to load.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {sourceDir() + QStringLiteral("/tests/uiplugins/kronvia/kronvia_calc_cases.py"),
                  sourceDir() + QStringLiteral("/src/uiplugins/kronvia/kronvia.py")});
    // The wait also returns false when the interpreter cannot be started, so a machine without
    // this Python fails here and not in the checks of the output.
    ASSERT_TRUE(python.waitForFinished(60000));
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    const QString err = QString::fromUtf8(python.readAllStandardError());
    for (const QString& line : out.split(QLatin1Char('\n')))
        EXPECT_FALSE(line.startsWith(QLatin1String("FAIL"))) << line.toStdString();
    EXPECT_EQ(python.exitCode(), 0) << err.toStdString();
    // A lower bound on the passes, as a case file that stopped early with exit code 0 and no FAIL
    // line would otherwise go unnoticed. Raise it when cases are added, if they should be guarded
    // too.
    EXPECT_GE(out.count(QStringLiteral("PASS ")), 50) << out.toStdString();
}

TEST_F(KronviaTest, PluginRunsTheScriptInTheEmbeddedInterpreterAndKeepsItsOptions)
{
    // The plug-in types have to be enabled before the search, which is what makes the instances
    // looked up below available.
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    ASSERT_TRUE(Plugins().uiMetaData().contains("Kronvia"));
    EXPECT_EQ(Plugins().uiMetaData().value("Kronvia").description, "Kronvia for ostrel 4.");
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    const UIElements elements = plugin->createUIElements();
    ASSERT_NE(elements.action, nullptr);
    EXPECT_EQ(elements.menuPath, QStringList{"Visualization"});
    QMenu* menu = elements.action->menu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    // Only entries with a submenu are collected, so plain actions such as "Calculate!" do not
    // count. The comparison is of lists, which makes the order part of the check.
    for (QAction* a : menu->actions())
        if (a->menu()) titles << a->text();
    EXPECT_EQ(titles, (QStringList{"Andersen correction", "Discordance", "Dose", "²⁰⁴Pb correction",
                                   "²⁰⁷Pb correction", "²⁰⁸Pb correction"}));

    // 900 against 1000 Ma: 10 % discordance (by hand).
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(3)));
    addChannel("Final Pb206/U238 age", TimeSeriesData::tsOutput, OstrelArray{900.0, 1000.0, 500.0});
    addChannel("Final Pb207/Pb206 age", TimeSeriesData::tsOutput, OstrelArray{1000.0, 1000.0, 1000.0});
    addChannel("Final Pb207/U235 age", TimeSeriesData::tsOutput, OstrelArray{950.0, 1000.0, 700.0});
    bool ok = false;
    // Two results are checked. invokeMethod returns true when a matching method was found and
    // called, while ok carries what that method returned. A calculation that fails therefore still
    // passes the ASSERT, as further down, and shows up in ok.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "calculate_disc")));
    EXPECT_TRUE(ok) << OvPy().getError().toStdString();
    const auto disc = Session().data()->timeSeries("% Discordance");
    ASSERT_EQ(disc->data()->n_elem, 3u);
    EXPECT_NEAR((*disc->data())(0), 10.0, 1e-12);
    EXPECT_NEAR((*disc->data())(1), 0.0, 1e-12);
    // 500 against 1000 Ma: (1 - 500/1000) · 100 = 50. The middle point has equal ages and gives 0,
    // so the three points cover none, some and strong discordance.
    EXPECT_NEAR((*disc->data())(2), 50.0, 1e-12);

    // The tree went to the store with its types: bools stay bools, whole numbers ints, NaN a double.
    const QVariantMap stored = QSettings().value("Kronvia/CalculationOptions").toMap();
    const QVariantMap andersen = stored.value("Andersen").toMap();
    EXPECT_EQ(andersen.value("Use Stacey-Kramers").userType(), QMetaType::Bool);
    EXPECT_EQ(andersen.value("Maximum number of recalculations using new Pb composition").userType(),
              QMetaType::Int);
    EXPECT_TRUE(std::isnan(andersen.value("Common 206/204").toDouble()));
    EXPECT_EQ(stored.value("Global").toMap().value("k").toDouble(), 137.818);

    // A calculation whose channels are missing fails in Python: reported, nothing made, no crash.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "calculate_dose")));
    EXPECT_FALSE(ok);
    // Looking up a channel that does not exist throws, which is how the tests prove that nothing
    // was made or that a channel was removed.
    EXPECT_THROW(Session().data()->timeSeries("Dose"), std::runtime_error);
    // Only the menu's own functions run.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok),
                                          Q_ARG(QString, "__import__('os').system('true')")));
    EXPECT_FALSE(ok);

    // A stored section of the wrong type is ignored, a stored non-empty section replaces the built-in.
    QVariantMap edited = stored;
    edited.insert("Dose", QStringLiteral("not a section"));
    // This section holds a single key on purpose. After the call it must still be exactly this
    // map: the built-in keys are not merged into a stored section, while the unusable "Dose" entry
    // comes back as the built-in one.
    edited.insert("204Pb", QVariantMap{{"Age", 1200}});
    QSettings().setValue("Kronvia/CalculationOptions", edited);
    // Clearing the discordance needs no input channels, yet it makes the plug-in read its stored
    // options and write them back. It also removes the channel made above, which the last check
    // confirms.
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "clear_disc")));
    EXPECT_TRUE(ok);
    const QVariantMap after = QSettings().value("Kronvia/CalculationOptions").toMap();
    EXPECT_EQ(after.value("Dose").toMap().value("Channels for age").toString(), "Final Pb206/U238 age");
    EXPECT_EQ(after.value("204Pb").toMap(), (QVariantMap{{"Age", 1200}}));
    EXPECT_THROW(Session().data()->timeSeries("% Discordance"), std::runtime_error);
    // The instance is held by the plug-in manager and not by this test, so the menu elements
    // created here have to be taken down before another test creates them again.
    plugin->uninstallUIHooks();
}

// "Calculate!" on a session without U-Pb channels (a trace-element session): one message says what
// to do instead of listing every channel each calculation lacks (no traceback), and nothing is made.
// A single calculation says the same in its own words.
TEST_F(KronviaTest, CalculateWithoutUPbChannelsSaysToRunAUPbSchemeFirst)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(3)));
    addChannel("U238", TimeSeriesData::tsInput, OstrelArray{1.0, 2.0, 3.0});
    // One input and one output channel, neither of them a U-Pb result: the session is not empty,
    // but has nothing the calculations could use.
    addChannel("Sr88_ppm", TimeSeriesData::tsOutput, OstrelArray{1.0, 2.0, 3.0});
    const UIElements elements = plugin->createUIElements();
    QAction* calculate = findAction(elements.action->menu(), "Calculate!");
    ASSERT_NE(calculate, nullptr);
    QString message;
    // The handler has to be registered before the trigger, because the modal box blocks inside
    // trigger() until accept() is called. If no box appears, message stays empty and the
    // comparison below fails.
    onNextModal<QMessageBox>([&message](QMessageBox* box) {
        message = box->text();
        saveScreenshot(box, "kronvia_missing_channels");
        box->accept();
    });
    calculate->trigger();
    EXPECT_EQ(message, "Kronvia's calculations need the results of a U-Pb scheme, which this session does not have: "
                       "run a U-Pb scheme first.");
    // A quotation mark would mean that channel names are being listed again.
    EXPECT_FALSE(message.contains('"'));
    EXPECT_EQ(Session().data()->channelList(TimeSeriesData::tsOutput | TimeSeriesData::tsIntermediate, QString()),
              QStringList{"Sr88_ppm"});

    // Starts as true, so the expectation below holds only if the call really wrote its failure
    // into it.
    bool ok = true;
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "calculate_disc")));
    EXPECT_FALSE(ok);
    QString last;
    QMetaObject::invokeMethod(plugin, "lastMessage", Q_RETURN_ARG(QString, last));
    EXPECT_EQ(last, "The discordance needs the results of a U-Pb scheme: run a U-Pb scheme first.");
    plugin->uninstallUIHooks();
}

// The 208Pb options name the "No Th" assumption for what it is, switched off unless the user sets it.
TEST_F(KronviaTest, Options208NameTheNoThAssumption)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    QStringList labels;
    // The boxes are folded with "and", starting from true: the value ends up false as soon as one
    // box is clear and stays true if the dialog never opens. A false value thus shows that the
    // dialog came up with at least one box unticked.
    bool noThChecked = true;
    onNextModal<QDialog>([&](QDialog* dialog) {
        dialog->resize(560, dialog->sizeHint().height());
        for (QLabel* label : dialog->findChildren<QLabel*>())
            labels << label->text();
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            noThChecked = box->isChecked() && noThChecked;
        saveScreenshot(dialog, "kronvia_options_208");
        // Rejecting leaves the dialog without accepting any option, and the call still counts as
        // successful. The stored "NoTh" value checked at the end must then be false or absent, as
        // toBool() gives false for both.
        dialog->reject();
    });
    bool ok = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "options_208Pb")));
    EXPECT_TRUE(ok) << OvPy().getError().toStdString();
    EXPECT_TRUE(labels.contains("No Th (assume all 208Pb is common: no radiogenic 208Pb from Th)")) << labels.join('|').toStdString();
    EXPECT_FALSE(noThChecked);
    EXPECT_FALSE(QSettings().value("Kronvia/CalculationOptions").toMap().value("208Pb").toMap().value("NoTh").toBool());
}

TEST_F(KronviaTest, IncludeSwitchesAreStoredUnderTheirTitles)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    const UIElements elements = plugin->createUIElements();
    QAction* include = findAction(elements.action->menu(), "Dose/Include?");
    ASSERT_NE(include, nullptr);
    EXPECT_TRUE(include->isChecked());
    include->setChecked(false);
    // The default passed here is true, so a switch that was never written would read as on and
    // fail the check.
    EXPECT_FALSE(QSettings().value("Kronvia/IncludeDose", true).toBool());
    plugin->uninstallUIHooks();
    // The menu is built a second time to show that the state comes from the settings and not from
    // the old action. The 207Pb switch was not touched and has to stay on, so the keys must differ
    // by section.
    const UIElements again = plugin->createUIElements();
    EXPECT_FALSE(findAction(again.action->menu(), "Dose/Include?")->isChecked());
    EXPECT_TRUE(findAction(again.action->menu(), "²⁰⁷Pb correction/Include?")->isChecked());
    plugin->uninstallUIHooks();
}

TEST_F(KronviaTest, DefaultPlotHasFortyFiveMarkersRedGroupAndBlueActiveEllipses)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.02}, {540, 0.0}, {480, 0.01}});
    // Set before the window opens, so the very first drawing has to split the four spots into
    // three on the group layer and one on the active layer.
    Session().data()->setActiveSelection(group->selections().at(1));
    KronviaWidget* w = open();

    const QList<QCPItemText*> labels = textsOn(w->plot(), "concordia");
    // Labels from 100 to 4500 Ma in steps of 100: (4500 - 100) / 100 + 1 = 45.
    ASSERT_EQ(labels.size(), 45);
    EXPECT_EQ(labels.first()->text(), "100 Ma");
    EXPECT_EQ(labels.last()->text(), "4500 Ma");
    EXPECT_EQ(w->plot()->xAxis->label(), "²⁰⁷Pb/²³⁵U");
    EXPECT_EQ(w->plot()->yAxis->label(), "²⁰⁶Pb/²³⁸U");

    const QList<QCPCurve*> group3 = curvesOn(w->plot(), "group");
    const QList<QCPCurve*> active = curvesOn(w->plot(), "active");
    ASSERT_EQ(group3.size(), 3);
    ASSERT_EQ(active.size(), 1);
    EXPECT_EQ(group3.first()->pen().color(), QColor(Qt::red));
    EXPECT_EQ(active.first()->pen().color(), QColor(Qt::blue));
    EXPECT_EQ(active.first()->brush().color().alpha(), 20);

    // Internal 2SE at 95 %: half-axes sx·sqrt(5.991464547) with sx half the 2SE (correlation 0).
    const auto x = Session().data()->timeSeries("Final Pb207/U235");
    const auto y = Session().data()->timeSeries("Final Pb206/U238");
    const Result rx = Session().results()->result(group->selections().at(1), x);
    const Result ry = Session().results()->result(group->selections().at(1), y);
    EXPECT_NEAR(KronviaWidget::selectionCorrelation(group->selections().at(1), x, y), 0.0, 1e-12);
    // Half of the 2SE is one standard error, so the half-axis expected is 2.4477 standard errors.
    // The tolerance of a thousandth of the 2SE leaves room for an ellipse drawn as a curve of
    // finitely many points.
    EXPECT_NEAR(keyExtent(active.first()).size() / 2, 0.5 * rx.uncertaintyAs2SE() * std::sqrt(kQ95),
                1e-3 * rx.uncertaintyAs2SE());
    EXPECT_NEAR(valueExtent(active.first()).size() / 2, 0.5 * ry.uncertaintyAs2SE() * std::sqrt(kQ95),
                1e-3 * ry.uncertaintyAs2SE());
    saveScreenshot(w, "kronvia_wetherill");

    // Internal 1SE: the same sigmas at 68.27 %.
    w->errorMode = 0;
    w->updatePlot(true);
    EXPECT_NEAR(keyExtent(curvesOn(w->plot(), "active").first()).size() / 2,
                0.5 * rx.uncertaintyAs2SE() * std::sqrt(kQ68), 1e-3 * rx.uncertaintyAs2SE());
}

TEST_F(KronviaTest, MarkerRuleSpacingSwapAndStepOfZero)
{
    makeUPbSession({{500, 0.0}, {520, 0.0}});
    KronviaWidget* w = open();
    struct Case
    {
        int minimum, maximum, step;
        QVector<double> ages;
    };
    // The step is a wish, not the final spacing: both ends get a marker and the ages between are
    // spaced evenly. From 100 to 1000 with a step of 400 two intervals fit, so the spacing becomes
    // 900 / 2 = 450. Equal limits give one marker, swapped limits are put in order, and a step of
    // 0 acts as 1.
    const QList<Case> cases = {{100, 1000, 400, {100, 550, 1000}},
                               {500, 500, 100, {500}},
                               {1000, 100, 450, {100, 550, 1000}},
                               {100, 103, 0, {100, 101, 102, 103}}};
    for (const Case& c : cases) {
        w->markerMinimum = c.minimum;
        w->markerMaximum = c.maximum;
        w->markerStep = c.step;
        EXPECT_EQ(w->markerAges(), c.ages) << c.minimum << " " << c.maximum << " " << c.step;
        w->updatePlot(true);
        EXPECT_EQ(textsOn(w->plot(), "concordia").size(), c.ages.size());
    }
}

TEST_F(KronviaTest, TeraWasserburgSwitchRedrawsCurveLabelsAndEllipses)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.02}, {540, 0.0}});
    Session().data()->setActiveSelection(group->selections().at(0));
    KronviaWidget* w = open();
    std::unique_ptr<QMenu> menu(w->buildContextMenu());
    QAction* tw = findAction(menu.get(), "Style/Tera-Wasserburg");
    ASSERT_NE(tw, nullptr);
    tw->trigger();
    EXPECT_TRUE(w->teraWasserburg);
    EXPECT_EQ(w->plot()->xAxis->label(), "²³⁸U/²⁰⁶Pb");
    EXPECT_EQ(w->plot()->yAxis->label(), "²⁰⁷Pb/²⁰⁶Pb");
    // The active ellipse sits at the selection's 238U/206Pb (about 12.4 at 500 Ma: 1/(e^(λ238·5e8) − 1)).
    QCPCurve* active = curvesOn(w->plot(), "active").value(0);
    ASSERT_NE(active, nullptr);
    // At 500 Ma this is 1 / (e^0.07756 - 1) = 12.40. The mean of 1/y over points of ±3 % lies
    // about 0.09 % above 1/y0, which the 1 % tolerance covers.
    const double expected = 1 / (std::exp(kL238 * 5e8) - 1);
    EXPECT_NEAR(keyExtent(active).center(), expected, 0.01 * expected);
    saveScreenshot(w, "kronvia_tera_wasserburg");
    // The check marks are read from a newly built menu, because they must reflect the window's
    // state and not the action just triggered.
    std::unique_ptr<QMenu> again(w->buildContextMenu());
    EXPECT_TRUE(findAction(again.get(), "Style/Tera-Wasserburg")->isChecked());
    EXPECT_FALSE(findAction(again.get(), "Style/Wetherill")->isChecked());
}

TEST_F(KronviaTest, FortyFourFinitePointsMakeTwoPartitionsAndTwentyNineOne)
{
    for (int points : {44, 29}) {
        // Each round needs its own session, since the channel length depends on the number of
        // points. The window of the round before lives on until open() replaces it.
        freshSession();
        auto group = makeUPbSession({{500, 0.0}, {520, 0.0}}, points);
        Session().data()->setActiveSelection(group->selections().at(0));
        KronviaWidget* w = open();
        w->ellipseWhole = false;
        w->ellipsePartitioned = true;
        w->updatePlot(true);
        // One ellipse for each full 15 finite points, by integer division: 44 / 15 = 2 and 29 / 15
        // = 1. The lower limit of one covers selections with fewer than 15 points.
        EXPECT_EQ(curvesOn(w->plot(), "active").size(), points / 15 < 1 ? 1 : points / 15) << points;
        if (points == 44) saveScreenshot(w, "kronvia_partitions");
    }
}

// Both calculations use half the internal 2SE: the concordia age and the discordia intercepts equal
// what the core's functions give for the gathered vectors.
TEST_F(KronviaTest, ConcordiaAndDiscordiaAgesEqualTheCoreFunctions)
{
    // The same age with five different losses spreads the spots along one chord. Without that
    // spread the line would have no well-defined slope and the intercepts would mean nothing.
    const QList<Spot> spots = {{1000, 0.05}, {1000, 0.15}, {1000, 0.25}, {1000, 0.35}, {1000, 0.1}};
    auto group = makeUPbSession(spots);
    Session().data()->setActiveSelection(group->selections().at(2));
    KronviaWidget* w = open();
    w->showConcordiaAge = true;
    w->showDiscordiaAge = true;
    w->updatePlot(false);

    const auto xc = Session().data()->timeSeries("Final Pb207/U235");
    const auto yc = Session().data()->timeSeries("Final Pb206/U238");
    const arma::uword n = arma::uword(spots.size());
    // The correlations can be left at zero because the fixture's 20-point patterns are
    // uncorrelated. With other patterns this vector would have to be filled from
    // selectionCorrelation() to match the window.
    arma::vec x(n), y(n), sx(n), sy(n), rho(n, arma::fill::zeros);
    for (arma::uword i = 0; i < n; ++i) {
        const Result rx = Session().results()->result(group->selections().at(int(i)), xc);
        const Result ry = Session().results()->result(group->selections().at(int(i)), yc);
        x(i) = rx.value();
        y(i) = ry.value();
        sx(i) = rx.uncertaintyAs2SE() / 2;
        sy(i) = ry.uncertaintyAs2SE() / 2;
    }
    const auto d = OstrelHelpers::calculateDiscordia(x, y, sx, sy, rho, false, 0.95);
    ASSERT_TRUE(d.valid) << d.error.toStdString();
    // Lead loss towards 0 Ma from 1000 Ma: the upper intercept is the crystallisation age, the lower
    // one about 0 Ma (as a number of the fit it may lie just below 0, which is no age).
    EXPECT_NEAR(d.upper, 1000.0, 5.0);
    // The two sides of an intercept's interval may differ, so the text uses half of the full width
    // as its single uncertainty. The sign of d.lower decides the wording below, since the fit can
    // land on either side of 0.
    const QString lower = OstrelHelpers::tidyValueAsString(d.lower, (d.lower_plus - d.lower_minus) / 2);
    EXPECT_EQ(w->discordiaText(),
              QStringLiteral("Upper = %1 Ma\nLower = %2")
                  .arg(OstrelHelpers::tidyValueAsString(d.upper, (d.upper_plus - d.upper_minus) / 2),
                       d.lower < 0 ? QStringLiteral("below 0 Ma (%1 Ma), no age").arg(lower) : lower + " Ma"));
    const auto c = OstrelHelpers::calculateConcAge(x, y, sx, sy, rho, false, 0.95);
    EXPECT_EQ(w->concordiaText(), QStringLiteral("Concordia age = %1 Ma\nProbability of fit %2")
                                      .arg(OstrelHelpers::tidyValueAsString(c.t, c.sigma_t))
                                      .arg(QString::number(c.prob_comb, 'g', 2)));
    // Two text items, one for each calculation, and a single curve, the green line.
    EXPECT_EQ(textsOn(w->plot(), "calculations").size(), 2);
    ASSERT_EQ(curvesOn(w->plot(), "calculations").size(), 1);
    EXPECT_EQ(curvesOn(w->plot(), "calculations").first()->pen().color(), QColor(Qt::green));
    w->resizeMode = 2;
    // These ranges hold the whole chord for the picture: the 1000 Ma point lies at about (1.68,
    // 0.168) and the lower end near the origin.
    w->plot()->xAxis->setRange(0, 2.0);
    w->plot()->yAxis->setRange(0, 0.2);
    w->updatePlot(false);
    saveScreenshot(w, "kronvia_calculations");
}

// A chord from 1000 Ma towards the concordia point of -400 Ma: the lower intercept lies far below 0 Ma,
// a number of the fit and no age, said as the Discordia Age QA/QC module says it.
TEST_F(KronviaTest, NegativeLowerInterceptIsNoAge)
{
    // The concordia point of -400 Ma lies at about (-0.326, -0.060). Even at a loss of 0.7 the
    // spot stays positive, with y0 = 0.0503 - 0.0421 = 0.0082, so the logarithms and reciprocals
    // of the fixture remain finite. A much larger loss would break that.
    const QList<Spot> spots = {{1000, 0.1, -400}, {1000, 0.3, -400}, {1000, 0.5, -400}, {1000, 0.7, -400}};
    // The scatter is ten times smaller than the default, to fix the intercepts well enough for the
    // text checks below.
    auto group = makeUPbSession(spots, 20, 0.003);
    Session().data()->setActiveSelection(group->selections().at(0));
    KronviaWidget* w = open();
    w->showDiscordiaAge = true;
    w->updatePlot(false);
    const QStringList lines = w->discordiaText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Upper = 1000")) << lines[0].toStdString();
    // Only the leading digit is compared, because the number of digits shown depends on the
    // uncertainty of the fit.
    EXPECT_TRUE(lines[1].startsWith("Lower = below 0 Ma (-4")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(" Ma), no age")) << lines[1].toStdString();
}

TEST_F(KronviaTest, CalculationsOfAGroupOfOneShowNotAvailable)
{
    // One point defines no line, so neither result can be given. The text keeps its layout, with
    // n/a in place of each number.
    auto group = makeUPbSession({{800, 0.0}});
    Session().data()->setActiveSelection(group->selections().at(0));
    KronviaWidget* w = open();
    w->showConcordiaAge = true;
    w->showDiscordiaAge = true;
    w->updatePlot(false);
    EXPECT_EQ(w->discordiaText(), "Upper = n/a Ma\nLower = n/a Ma");
    EXPECT_EQ(w->concordiaText(), "Concordia age = n/a Ma\nProbability of fit n/a");
}

TEST_F(KronviaTest, ChangingTheActiveSelectionMovesTheOldEllipseAndNeverReusesRemovedOnes)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.0}, {540, 0.0}});
    const auto sels = group->selections();
    Session().data()->setActiveSelection(sels.at(0));
    KronviaWidget* w = open();
    Session().data()->setActiveSelection(sels.at(1));
    ostreltest::processEvents();
    ASSERT_EQ(curvesOn(w->plot(), "group").size(), 2);
    bool sawMovedRed = false;
    // The ellipse that was active is recognised by its fill, red with an alpha of 30, and must now
    // lie on the group layer.
    for (QCPCurve* c : curvesOn(w->plot(), "group"))
        if (c->brush().color() == QColor(255, 0, 0, 30)) sawMovedRed = true;
    EXPECT_TRUE(sawMovedRed);
    // Back and forth, with the active layer cleared each time: every kept plottable is the plot's own.
    for (int i = 0; i < 6; ++i) {
        Session().data()->setActiveSelection(sels.at(i % 3));
        ostreltest::processEvents();
        // Empty entries are allowed, but one that is set must still be known to the plot.
        // hasPlottable() only compares pointers, so the check can be made without touching a
        // plottable that was removed.
        for (const auto& p : w->selectionPlottables)
            if (p) { EXPECT_TRUE(w->plot()->hasPlottable(p.data())); }
    }
    // Three selections, three ellipses: one left behind or drawn twice by the switching would
    // change the sum.
    EXPECT_EQ(curvesOn(w->plot(), "group").size() + curvesOn(w->plot(), "active").size(), 3);
}

TEST_F(KronviaTest, ParametersFollowTheActiveSelectionAndOnlyUserEditsRename)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.0}});
    const auto sels = group->selections();
    Session().data()->setActiveSelection(sels.at(0));
    KronviaWidget* w = open();
    EXPECT_EQ(w->nameEdit()->text(), "Zircon 1");
    EXPECT_EQ(w->groupLabel()->text(), "Zircons");
    EXPECT_TRUE(w->ageLabel(0)->text().endsWith(" Ma"));
    Session().data()->setActiveSelection(sels.at(1));
    ostreltest::processEvents();
    // Filling the name field for the new selection must not be taken for an edit. If it were,
    // "Zircon 2" could be written to the old selection, or the old name to the new one.
    EXPECT_EQ(sels.at(0)->name(), "Zircon 1");
    EXPECT_EQ(sels.at(1)->name(), "Zircon 2");
    EXPECT_EQ(w->nameEdit()->text(), "Zircon 2");
    w->nameEdit()->setFocus();
    // Simulated typing counts as a user edit in Qt, unlike setText(). The cursor stands at the end
    // of the text, so the letter is appended.
    QTest::keyClicks(w->nameEdit(), "b");
    EXPECT_EQ(sels.at(1)->name(), "Zircon 2b");
    EXPECT_EQ(sels.at(0)->name(), "Zircon 1");
}

TEST_F(KronviaTest, OverlayMessageWithoutUsableGroup)
{
    makeUPbSession({{500, 0.0}, {520, 0.0}});
    auto baseline = Session().data()->createSelectionGroup(QStringLiteral("Baseline"), SelectionGroup::sgBaseline);
    addSelection(baseline, 0, 3);
    // The sample group still exists with two selections, so the message has to come from the
    // active group being a baseline and not from a lack of data.
    Session().data()->setActiveSelectionGroup(baseline);
    KronviaWidget* w = open();
    EXPECT_TRUE(w->overlay()->isVisible());
    EXPECT_EQ(w->overlay()->message(), "Please select a non-baseline selection group with at least 1 selection.");
    saveScreenshot(w, "kronvia_overlay");
    Session().data()->setActiveSelectionGroup(Session().data()->selectionGroup("Zircons"));
    ostreltest::processEvents();
    EXPECT_FALSE(w->overlay()->isVisible());
}

TEST_F(KronviaTest, ContextMenuCorrectionsKeepOneSuffixAndHoverOffersSelect)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.0}});
    KronviaWidget* w = open();
    for (bool on : {true, false, true}) {
        // A new menu for each round has to show the current state: setChecked() signals only a
        // change, so an entry wrongly left unticked would ignore the switch to off. If turning the
        // correction on again added a second suffix, or off had not removed the first, the list
        // would hold two entries.
        std::unique_ptr<QMenu> menu(w->buildContextMenu());
        findAction(menu.get(), "Corrections/207Pb")->setChecked(on);
    }
    EXPECT_EQ(w->enabledCorrections, QStringList{" (207Pb-corr)"});

    std::unique_ptr<QMenu> plain(w->buildContextMenu());
    EXPECT_EQ(findAction(plain.get(), "Select Zircon 1"), nullptr);
    QCPCurve* ellipse = curvesOn(w->plot(), "group").value(0);
    ASSERT_NE(ellipse, nullptr);
    int index = -1;
    // The hover handler takes the plottable's index in the plot and not a pointer, so the index
    // has to be searched for.
    for (int i = 0; i < w->plot()->plottableCount(); ++i)
        if (w->plot()->plottable(i) == ellipse) index = i;
    w->onClosestPlottable(index);
    std::unique_ptr<QMenu> hovered(w->buildContextMenu());
    QAction* select = findAction(hovered.get(), "Select Zircon 1");
    ASSERT_NE(select, nullptr);
    select->trigger();
    EXPECT_EQ(Session().data()->activeSelection(), group->selections().at(0));
}

// Discordant spots of 0.1 % scatter: at the plot's range every ellipse is far below a pixel, yet each
// selection keeps a marker of a least size (in pixels, so at any zoom) at its centre, in its ellipse's
// colour and on its layer, which the grab shows there; hovering a marker names its selection as the
// ellipse does.
TEST_F(KronviaTest, EverySelectionKeepsAMarkerInSightThatNamesIt)
{
    auto group = makeUPbSession({{500, 0.05}, {520, 0.1}, {540, 0.15}, {480, 0.2}}, 20, 0.001);
    Session().data()->setActiveSelection(group->selections().at(1));
    KronviaWidget* w = open();
    QCustomPlot* plot = w->plot();
    struct Mark
    {
        QCPGraph* graph;
        QSharedPointer<Selection> selection;
    };
    QList<Mark> marks;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph* g = plot->graph(i);
        // The markers carry their selection as a dynamic property. A graph without it yields a
        // null pointer here and is passed over, so other graphs in the plot do not disturb the
        // count.
        const auto s = g->property("OstrelSelection").value<QSharedPointer<Selection>>();
        if (s) marks.append({g, s});
    }
    // Each selection once: the others on the group layer, the active one on the active layer.
    ASSERT_EQ(marks.size(), 4);
    const auto x = Session().data()->timeSeries("Final Pb207/U235");
    const auto y = Session().data()->timeSeries("Final Pb206/U238");
    // The colours are read from a rendered image, which also proves that nothing drawn later
    // covers a marker. Widget pixels are used directly as image coordinates below, so this assumes
    // a device pixel ratio of 1.
    const QImage image = plot->grab().toImage();
    saveScreenshot(w, "kronvia_small_ellipses_marked");
    for (const Mark& m : marks) {
        SCOPED_TRACE(m.selection->name().toStdString() + " on " + m.graph->layer()->name().toStdString());
        const QColor colour = m.graph->layer()->name() == "active" ? QColor(Qt::blue) : QColor(Qt::red);
        EXPECT_EQ(m.graph->scatterStyle().size(), kAnalysisMarkerSize);
        EXPECT_EQ(m.graph->scatterStyle().pen().color(), colour);
        // The first data point is taken as the centre, and must equal the selection's results in
        // both channels.
        const double key = m.graph->data()->begin()->key, value = m.graph->data()->begin()->value;
        EXPECT_DOUBLE_EQ(key, Session().results()->result(m.selection, x).value());
        EXPECT_DOUBLE_EQ(value, Session().results()->result(m.selection, y).value());
        const QPoint centre(int(std::lround(plot->xAxis->coordToPixel(key))),
                            int(std::lround(plot->yAxis->coordToPixel(value))));
        EXPECT_EQ(image.pixelColor(centre), colour) << image.pixelColor(centre).name().toStdString();

        int index = -1;
        for (int i = 0; i < plot->plottableCount(); ++i)
            if (plot->plottable(i) == m.graph) index = i;
        w->onClosestPlottable(index);
        std::unique_ptr<QMenu> hovered(w->buildContextMenu());
        EXPECT_NE(findAction(hovered.get(), "Select " + m.selection->name()), nullptr) << m.selection->name().toStdString();
    }
}

// The 207Pb correction through the embedded interpreter (progress indicator, selection properties and
// results channels of the scripting interface): a concordant point of 1000 Ma with 10 % of its 206Pb
// common, of 207Pb/206Pb 0.8 carried by the selection, gives f206 = 0.1 inside the selections and NaN
// outside them.
TEST_F(KronviaTest, Correction207ThroughTheBridge)
{
    // The static variable makes the registration run once per process, however often the test is
    // repeated. The comma expression only serves to give it a value.
    static const bool ui = (registerUserInterfaceWithPython(), true);
    Q_UNUSED(ui);
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    const int n = 30;
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(indexTime(n)));
    const double r68 = std::exp(kL238 * 1e9) - 1, r76 = (std::exp(kL235 * 1e9) - 1) / r68 / 137.818;
    // With 10 % common lead the total 206Pb is the radiogenic part divided by 0.9: 0.1678 / 0.9 =
    // 0.1864. The 207Pb/206Pb is the mixture 0.9 · 0.0725 + 0.1 · 0.8 = 0.1453. The correction has
    // to find the share of 0.1 from these two and the selection's 0.8.
    const double y = r68 / 0.9, p76 = 0.9 * r76 + 0.1 * 0.8;
    addChannel("TotalBeam", TimeSeriesData::tsInput, OstrelArray(n, arma::fill::value(1e6)));
    addChannel("Final Pb206/U238", TimeSeriesData::tsOutput, OstrelArray(n, arma::fill::value(y)));
    addChannel("Final Pb207/Pb206", TimeSeriesData::tsOutput, OstrelArray(n, arma::fill::value(p76)));
    addChannel("Final Pb207/U235", TimeSeriesData::tsOutput, OstrelArray(n, arma::fill::value(p76 * y * 137.818)));
    addChannel("Final U238/Pb206", TimeSeriesData::tsOutput, OstrelArray(n, arma::fill::value(1 / y)));
    for (const char* name : {"Final Pb206/U238 age", "Final Pb207/U235 age", "Final Pb207/Pb206 age"})
        addChannel(name, TimeSeriesData::tsOutput, OstrelArray(n, arma::fill::value(1000.0)));
    auto group = Session().data()->createSelectionGroup("Zircons", SelectionGroup::sgSample);
    // The selections cover points 5 to 12 and 15 to 22. Points 0 and 13 therefore lie outside
    // both, while 5 and 20 test one point in each.
    for (int first : {5, 15}) {
        auto s = addSelection(group, first, first + 7);
        s->setProperty("C207Pb/206Pb", 0.8);
    }
    bool ok = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "calculate_207Pb")));
    ASSERT_TRUE(ok) << OvPy().getError().toStdString();
    const OstrelArray f = *Session().data()->timeSeries("f206 (207Pb-corr)")->data();
    ASSERT_EQ(f.n_elem, arma::uword(n));
    EXPECT_NEAR(f(5), 0.1, 2e-3);
    EXPECT_NEAR(f(20), 0.1, 2e-3);
    EXPECT_TRUE(std::isnan(f(0)));
    EXPECT_TRUE(std::isnan(f(13)));
    const OstrelArray age = *Session().data()->timeSeries("Final Pb206/U238 age (207Pb-corr)")->data();
    // Without the correction this point would give ln(1.1864) / 1.55125e-10, about 1102 Ma, so the
    // tolerance of 2 Ma clearly tells a corrected age from an uncorrected one.
    EXPECT_NEAR(age(6), 1000.0, 2.0);
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "call", Q_RETURN_ARG(bool, ok), Q_ARG(QString, "clear_all")));
    EXPECT_TRUE(ok) << OvPy().getError().toStdString();
    EXPECT_FALSE(Session().data()->timeSeriesExists("f206 (207Pb-corr)", TimeSeriesData::AllTimeSeriesTypes));
}

TEST_F(KronviaTest, AllNaNChannelsDrawNothingAndKeepTheWindowAlive)
{
    auto group = makeUPbSession({{500, 0.0}, {520, 0.0}});
    for (const char* name : {"Final Pb207/U235", "Final Pb206/U238", "Final U238/Pb206", "Final Pb207/Pb206"})
        Session().data()->timeSeries(name)->data()->fill(arma::datum::nan);
    // The channels were overwritten in place, so results already held by the manager could still
    // describe the finite values. They are dropped before the window asks for them.
    Session().results()->clear();
    Session().data()->setActiveSelection(group->selections().at(0));
    KronviaWidget* w = open();
    w->showConcordiaAge = true;
    w->showDiscordiaAge = true;
    // The ellipse kinds and both calculations are switched on together, and the plot is then drawn
    // in both styles, so that each of these paths meets selections without a finite point.
    w->ellipsePartitioned = true;
    w->ellipseIndividualPoints = true;
    w->updatePlot(true);
    w->teraWasserburg = true;
    w->updatePlot(true);
    EXPECT_EQ(w->discordiaText(), "Upper = n/a Ma\nLower = n/a Ma");
    // The concordia depends on the marker settings and not on the session's values, so its labels
    // must all be there even when no analysis can be drawn.
    EXPECT_EQ(textsOn(w->plot(), "concordia").size(), 45);
}

TEST_F(KronviaTest, SourceViewShowsTheScriptReadOnly)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Kronvia");
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "showSource"));
    QPlainTextEdit* view = nullptr;
    // The plug-in hands out no pointer to its source window, so it is looked up among the
    // top-level widgets by object name. It stays null if the name or the widget type differs.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "KronviaSource") view = qobject_cast<QPlainTextEdit*>(w);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Kronvia Calculations");
    EXPECT_TRUE(view->toPlainText().contains("def calculate_204Pb():"));
    EXPECT_FALSE(view->textInteractionFlags() & Qt::TextEditable);
    saveScreenshot(view, "kronvia_source");
    // The view belongs to no fixture member, so the test closes it itself and lets the pending
    // events run before it ends.
    view->close();
    ostreltest::processEvents();
}
