// The first hour of a new user, driven through the program's own windows on the five Agilent exports
// of one day (two files of NIST glasses, three of a calcium carbonate): the first-run dialog in a fresh
// home, the import with its date-format question, the Time Series page, the reference materials, the
// selections, "Crunch Data!" with Trace Elements Next, the Results (their channel kept through a re-run
// and the reopening), Automatic Selections (ticks kept through a crop change), the Secondary Check on
// NIST612, the export to a workbook and a text file, Save As and the reopened session from Recent
// Sessions. Every step leaves a screenshot road_*.png in the folder the run names
// (ostreltest::screenshotDir).
#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "datareductionscheme/datareductionscheme.h"
#include "filedialogs.h"
#include "guitest.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "qaqc/qaqcmodule.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"
#include "startup.h"
#include "testenv.h"
#include "timeseries/timeserieswidget.h"
#include "widgets/drswidget.h"
#include "widgets/export/exportfilewidget.h"
#include "widgets/export/exportwidget.h"
#include "models/selectiongroupstatsmodels.h"
#include "plotting/ostrelcustomplot.h"
#include "widgets/channelsmenu.h"
#include "widgets/logwidget.h"
#include "widgets/qaqc/qaqcmodulewidget.h"
#include "widgets/qaqc/qaqcwidget.h"
#include "widgets/results/summarystatswidget.h"
#include "widgets/taskprogress.h"

#include <qcustomplot.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

const char* const kFiles[] = {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};

struct Window
{
    int file;
    const char* group;
    double start;
    double end;
};

// Seconds from the start of each file, read off the count rates (as the trace-element tests of the
// same files have them): baselines between ablations, the glasses and the carbonate inside theirs.
const Window kWindows[] = {
    {0, "Baseline", 3, 22},     {0, "Baseline", 88, 99},    {0, "Baseline", 166, 177},  {0, "Baseline", 226, 246},
    {0, "NIST610", 29, 80},     {0, "NIST612", 107, 157},   {0, "NIST614", 185, 217},
    {1, "Baseline", 3, 15},     {1, "Baseline", 96, 110},   {1, "Carbonate", 22, 88},   {1, "Carbonate", 117, 138},
    {2, "Baseline", 3, 15},     {2, "Baseline", 58, 65},    {2, "Carbonate", 22, 51},   {2, "Carbonate", 72, 97},
    {3, "Baseline", 3, 16},     {3, "Baseline", 68, 86},    {3, "Carbonate", 22, 61},   {3, "Carbonate", 93, 129},
    {4, "Baseline", 3, 22},     {4, "Baseline", 88, 99},    {4, "Baseline", 166, 177},  {4, "Baseline", 226, 246},
    {4, "NIST610", 29, 80},     {4, "NIST612", 107, 157},   {4, "NIST614", 185, 217},
};

QString exports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

void shoot(QWidget* w, const QString& step)
{
    ostreltest::processEvents();
    guitest::screenshot(w, QStringLiteral("road_") + step);
}

// Answers the modal dialogs of one step in turn, each with its own handler, until all have run.
struct Answers
{
    QList<std::function<void(QWidget*)>> handlers;
    int answered = 0;
    void start()
    {
        if (answered >= handlers.size()) return;
        guitest::onNextModal(
            [this](QWidget* modal) {
                handlers.at(answered++)(modal);
                start();
            },
            30000);
    }
};

double groupMean(const QString& group, const QString& channelName)
{
    const QSharedPointer<TimeSeriesData> channel =
        Session().data()->timeSeries(channelName, TimeSeriesData::AllTimeSeriesTypes);
    double sum = 0;
    int n = 0;
    for (const auto& s : Session().data()->selectionGroup(group)->selections()) {
        sum += Session().results()->result(s, channel).value();
        ++n;
    }
    return n ? sum / n : qQNaN();
}

template <typename T>
T* pageOf(OstrelWindow* window)
{
    return window->findChild<T*>();
}

} // namespace

TEST(Road, FromTheFirstStartToAnExportedAndReopenedSession)
{
    if (!QDir(exports()).exists())
        GTEST_SKIP() << "no instrument exports at " << exports().toStdString();
    QSettings().clear();

    // 1. The first-run dialog with its defaults.
    guitest::onNextModal([](QWidget* modal) {
        modal->resize(640, 460);
        shoot(modal, QStringLiteral("01_first_run"));
        auto* next = modal->findChild<QPushButton*>(QStringLiteral("nextButton"));
        while (next->isVisible())
            next->click();
        modal->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
    });
    ASSERT_TRUE(firstRun());
    Plugins().findPlugins();
    OstrelWindow* window = openNewMainWindow();
    window->resize(1400, 900);
    ostreltest::processEvents();
    shoot(window, QStringLiteral("02_main_window"));

    // 2. Import of the five files; the date layout is asked once.
    QStringList files;
    for (const char* f : kFiles)
        files << exports() + QLatin1Char('/') + QLatin1String(f);
    Answers answers;
    answers.handlers << [](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Date/Time Format"));
        dialog->findChild<QComboBox*>()->setCurrentText(QStringLiteral("MMM dd yyyy hh mm ss"));
        shoot(dialog, QStringLiteral("03_date_format"));
        dialog->accept();
    };
    answers.handlers << [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        // The dwell-time tool is installed, so the box offers it; the road goes on without it.
        ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
        shoot(box, QStringLiteral("04_dwell_times"));
        box->button(QMessageBox::No)->click();
    };
    answers.start();
    CommonUI::processImportFileList(files);
    ASSERT_TRUE(ostreltest::waitFor([&] { return answers.answered == 2 && Session().data()->importedMassSpecFiles().size() == 5; },
                                    60000));
    ostreltest::processEvents();

    // 3. The Time Series page shows the channels over the imported time.
    window->pageActions()[2]->trigger();
    auto* timeSeries = pageOf<TimeSeriesWidget>(window);
    ASSERT_NE(timeSeries, nullptr);
    ostreltest::processEvents();
    int plotted = 0;
    for (const auto& c : timeSeries->channelConfigs())
        plotted += c.visible ? 1 : 0;
    // The nine measured channels of the files, over the day (not from 1970).
    EXPECT_EQ(plotted, 9);
    EXPECT_GT(timeSeries->findChild<QCustomPlot*>()->xAxis->range().lower, 1.4e9);
    shoot(window, QStringLiteral("05_time_series"));

    // 4. The shipped glasses are listed; the selections name them (NIST610 the calibrant).
    const QStringList materials = Session().RMs()->referenceMaterialNames();
    for (const char* rm : {"NIST610", "NIST612", "NIST614"})
        ASSERT_TRUE(materials.contains(QString::fromLatin1(rm))) << materials.join(',').toStdString();
    DataManager* data = Session().data();
    const auto samples = data->samplesMetaDataList();
    ASSERT_EQ(samples.size(), 5);
    QHash<QString, int> counts;
    for (const Window& w : kWindows) {
        const QString group = QString::fromLatin1(w.group);
        QSharedPointer<SelectionGroup> g;
        if (data->selectionGroupNames().contains(group)) {
            g = data->selectionGroup(group);
        } else {
            g = data->createSelectionGroup(group, group == QLatin1String("Baseline")    ? SelectionGroup::sgBaseline
                                                  : group == QLatin1String("Carbonate") ? SelectionGroup::sgSample
                                                                                        : SelectionGroup::sgReferenceMaterial);
        }
        const double start = samples.at(w.file)->startTimestamp();
        auto s = QSharedPointer<Selection>::create(g, start + w.start, start + w.end);
        s->setName(QStringLiteral("%1 %2").arg(group).arg(++counts[group]));
        g->addSelection(s);
    }
    ostreltest::processEvents();

    // 5. The scheme page: Trace Elements Next, NIST610 for every channel, Ca43 as internal standard
    // (the glasses' values come from their materials, the carbonate's 40.04 wt% Ca typed in).
    window->pageActions()[3]->trigger();
    auto* drs = pageOf<DRSWidget>(window);
    ASSERT_NE(drs, nullptr);
    drs->selectDRSByName(QStringLiteral("Trace Elements Next"));
    ostreltest::processEvents();
    DataReductionScheme* scheme = Session().currentDRS();
    ASSERT_NE(scheme, nullptr);
    QWidget* panel = drs->currentSettingsWidget();
    ASSERT_NE(panel, nullptr);
    auto* external = panel->findChild<QTableView*>(QStringLiteral("externalTable"));
    auto* internal = panel->findChild<QTableView*>(QStringLiteral("internalTable"));
    ASSERT_TRUE(external && internal);
    for (int r = 0; r < external->model()->rowCount(); ++r)
        external->model()->setData(external->model()->index(r, 1), QStringLiteral("NIST610"), Qt::EditRole);
    // Only the carbonate's rows are filled in, as a user does: the glasses' rows follow.
    QAbstractItemModel* is = internal->model();
    for (int r = 0; r < is->rowCount(); ++r) {
        if (is->index(r, 0).data().toString() != QLatin1String("Carbonate")) continue;
        is->setData(is->index(r, 2), QStringLiteral("Ca43"), Qt::EditRole);
        is->setData(is->index(r, 4), QStringLiteral("wt%"), Qt::EditRole);
        is->setData(is->index(r, 3), 40.04, Qt::EditRole);
    }
    for (const auto& s : data->selectionGroup(QStringLiteral("NIST612"))->selections())
        EXPECT_TRUE(s->property("Internal value").isValid()) << "the glass's Ca from its material";
    shoot(window, QStringLiteral("06_scheme_page"));

    QSignalSpy ended(scheme, &DataReductionScheme::finished);
    drs->runDRS();
    ASSERT_TRUE(ostreltest::waitFor([&] { return ended.count() > 0 && !drs->isRunning(); }, 60000));
    ostreltest::processEvents();
    shoot(window, QStringLiteral("07_scheme_finished"));
    bool finishedShown = false;
    for (const QString& text : {QStringLiteral("DRS finished"), QStringLiteral("finished")})
        for (unsigned long i = 0; i < OvLog().messageCount(); ++i)
            if (OvLog().entryAt(i)->message().contains(text)) finishedShown = true;
    EXPECT_TRUE(finishedShown) << "the end of the run reaches the Messages page";

    // 6. Results: NIST612's Sr near its accepted 78.4 µg/g.
    window->pageActions()[5]->trigger();
    ostreltest::processEvents();
    shoot(window, QStringLiteral("08_results"));
    const double sr = groupMean(QStringLiteral("NIST612"), QStringLiteral("Sr88_ppm"));
    EXPECT_GT(sr, 76.0);
    EXPECT_LT(sr, 81.0);

    // 6b. The channel chosen on Results stays chosen through a re-run of the scheme, and the table and
    // the plot show it.
    auto* summary = pageOf<SummaryStatsWidget>(window);
    ASSERT_NE(summary, nullptr);
    auto* channelBox = summary->findChild<ChannelsComboBox*>(QStringLiteral("channelComboBox"));
    ASSERT_NE(channelBox, nullptr);
    // As the user's pick in the box's menu: the menu is built when it opens, then the entry is chosen.
    channelBox->menu()->updateMenu();
    channelBox->selectChannels({QStringLiteral("Sr88_ppm")});
    ostreltest::processEvents();
    ASSERT_TRUE(summary->groupModel()->selectedChannel());
    EXPECT_EQ(summary->groupModel()->selectedChannel()->name(), QStringLiteral("Sr88_ppm"));
    const auto showsSr = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(summary->groupModel()->selectedChannel());
        EXPECT_EQ(summary->groupModel()->selectedChannel()->name(), QStringLiteral("Sr88_ppm"));
        EXPECT_EQ(channelBox->channelsString(), QStringLiteral("Sr88_ppm"));
        EXPECT_EQ(summary->plot()->yAxis->label(), QStringLiteral("Sr88_ppm"));
    };
    showsSr("chosen");
    window->pageActions()[3]->trigger();
    {
        // A question of the run ("Calibration modified" and the like) is answered Yes, as the user did.
        guitest::onNextModal([](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->button(QMessageBox::Yes))
                box->button(QMessageBox::Yes)->click();
        }, 3000);
        QSignalSpy rerun(scheme, &DataReductionScheme::finished);
        drs->runDRS();
        ASSERT_TRUE(ostreltest::waitFor([&] { return rerun.count() > 0 && !drs->isRunning(); }, 60000));
    }
    window->pageActions()[5]->trigger();
    ostreltest::processEvents();
    showsSr("after the re-run");
    shoot(window, QStringLiteral("08b_results_after_rerun"));

    // 6c. Automatic Selections keeps the ticked matches when the crop changes.
    QMenu* selectionsMenu = window->menuBar()->findChild<QMenu*>(QStringLiteral("menuSelections"));
    ASSERT_NE(selectionsMenu, nullptr);
    QAction* fromCriteria = nullptr;
    for (QAction* a : selectionsMenu->actions())
        if (a->text().remove(QLatin1Char('&')) == QLatin1String("Selections from criteria")) fromCriteria = a;
    ASSERT_NE(fromCriteria, nullptr);
    fromCriteria->trigger();
    ostreltest::processEvents();
    QWidget* autoselect = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("AutoselectFromBeamWidget") && top->isVisible()) autoselect = top;
    ASSERT_NE(autoselect, nullptr);
    auto* addCriterion = autoselect->findChild<QToolButton*>(QStringLiteral("addCriteriaButton"));
    auto* criteriaView = autoselect->findChild<QTableView*>(QStringLiteral("criteriaView"));
    auto* matchesView = autoselect->findChild<QTableView*>(QStringLiteral("matchesView"));
    auto* cropStart = autoselect->findChild<QDoubleSpinBox*>(QStringLiteral("cropStartSpinBox"));
    auto* ticked = autoselect->findChild<QLabel*>(QStringLiteral("selectedMatchesLabel"));
    ASSERT_TRUE(addCriterion && criteriaView && matchesView && cropStart && ticked);
    addCriterion->click();
    // The ablations: a total beam well above the gas blank's.
    QAbstractItemModel* criteria = criteriaView->model();
    criteria->setData(criteria->index(0, 2), QStringLiteral("1e5"));
    ostreltest::processEvents();
    QAbstractItemModel* matches = matchesView->model();
    ASSERT_GE(matches->rowCount(), 2);
    matches->setData(matches->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    matches->setData(matches->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    const QString before = ticked->text();
    EXPECT_TRUE(before.startsWith(QStringLiteral("2 of "))) << before.toStdString();
    cropStart->setValue(2.0);
    ostreltest::processEvents();
    EXPECT_EQ(ticked->text(), before) << "the ticks outlive the crop";
    shoot(autoselect, QStringLiteral("08c_autoselect_after_crop"));
    autoselect->close();
    ostreltest::processEvents();

    // 7. The Secondary Check defaults to a glass of the session that is no calibrant: NIST612, passed.
    window->pageActions()[4]->trigger();
    auto* qaqc = pageOf<QAQCWidget>(window);
    ASSERT_NE(qaqc, nullptr);
    QTableView* modules = qaqc->moduleTable();
    for (int r = 0; r < modules->model()->rowCount(); ++r)
        if (modules->model()->index(r, 0).data().toString() == QLatin1String("Secondary Check"))
            modules->setCurrentIndex(modules->model()->index(r, 0));
    qaqc->runSelectedModule();
    ostreltest::processEvents();
    ASSERT_FALSE(qaqc->mdiArea()->subWindowList().isEmpty());
    auto* moduleWindow = qobject_cast<QAQCModuleWidget*>(qaqc->mdiArea()->subWindowList().last()->widget());
    ASSERT_NE(moduleWindow, nullptr);
    QAQCModule* check = moduleWindow->module();
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(ostreltest::waitFor([&] { return check->status() != QAQCModule::NotRun; }, 20000));
    EXPECT_EQ(check->settings().value(QStringLiteral("RefMat")).toString(), QStringLiteral("NIST612"));
    EXPECT_TRUE(check->status() == QAQCModule::Success || check->status() == QAQCModule::SuccessWithWarnings)
        << int(check->status());
    shoot(window, QStringLiteral("09_secondary_check"));

    // 8. Export: workbook and text file under one typed name without extension.
    window->pageActions()[6]->trigger();
    auto* exportPage = pageOf<ExportWidget>(window);
    ASSERT_NE(exportPage, nullptr);
    shoot(window, QStringLiteral("10_export_page"));
    const QString exportBase = ostreltest::homeDir() + QStringLiteral("/day-results");
    ExportConfig config;
    config.name = QStringLiteral("Road");
    config.type = 1;
    config.config = {{"excel", true}, {"csv", true}, {"stats", true}, {"mean", true}, {"groups", "NIST612;Carbonate;"},
                     {"channels", "Sr88_ppm;Ba138_ppm;"}, {"sorting", "by group then time"}};
    guitest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        ostreltest::typeIntoFileDialog(dialog, exportBase);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    exportPage->exportClicked(config);
    ASSERT_TRUE(ostreltest::waitFor([&] {
        return QFileInfo::exists(exportBase + QStringLiteral(".xlsx")) && QFileInfo::exists(exportBase + QStringLiteral(".csv"));
    }, 30000));
    EXPECT_FALSE(QFileInfo::exists(exportBase + QStringLiteral(".xlsx.csv")));
    shoot(window, QStringLiteral("11_exported"));
    {
        // The next export page offers the choices of this export.
        ExportWidget again;
        const QVariantMap offered = again.fileTab()->configForFile()->config;
        EXPECT_TRUE(offered.value(QStringLiteral("excel")).toBool());
        EXPECT_TRUE(offered.value(QStringLiteral("csv")).toBool());
        EXPECT_TRUE(offered.value(QStringLiteral("mean")).toBool());
    }

    // 9. Save As, a new start, and the session back from Recent Sessions.
    const QString sessionFile = ostreltest::homeDir() + QStringLiteral("/day.ov4");
    guitest::onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        ostreltest::typeIntoFileDialog(dialog, ostreltest::homeDir() + QStringLiteral("/day"));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    });
    QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
    window->saveSessionAs();
    ASSERT_TRUE(ostreltest::waitFor([&] { return saved.count() > 0 && !Session().ioInProgress(); }, 30000));
    ASSERT_TRUE(QFileInfo::exists(sessionFile));
    // The window notes the file among the recent sessions on a turn of the event loop after the end
    // of the export is announced.
    ostreltest::waitFor([&] { return CommonUI::recentSessions().contains(sessionFile); }, 5000);
    EXPECT_TRUE(CommonUI::recentSessions().contains(sessionFile)) << CommonUI::recentSessions().join(',').toStdString();

    ASSERT_TRUE(Session().newSession());
    ASSERT_TRUE(ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000));
    ostreltest::processEvents();
    // Opening the program's windows is no change of the session.
    EXPECT_FALSE(Session().sessionModified());
    window = onlyWindow();
    window->resize(1400, 900);
    window->show();
    ostreltest::processEvents();
    auto* recent = window->findChild<QMenu*>(QStringLiteral("menuRecentSessions"));
    ASSERT_NE(recent, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : recent->actions())
        if (a->toolTip() == sessionFile) entry = a;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("day.ov4"));
    QSignalSpy reopened(&Session(), &SessionManager::finishedSessionImport);
    QString unexpected;
    guitest::onNextModal([&](QWidget* modal) {
        unexpected = QString::fromLatin1(modal->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(modal)) unexpected += QStringLiteral(": ") + box->text();
        shoot(modal, QStringLiteral("12_unexpected_question"));
        QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
    }, 3000);
    entry->trigger();
    ASSERT_TRUE(ostreltest::waitFor([&] { return reopened.count() > 0 && onlyWindow(); }, 30000));
    ostreltest::processEvents();
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.toStdString();
    window = onlyWindow();
    window->resize(1400, 900);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ostrel 4: day.ov4"));
    EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), 5);
    for (const char* group : {"Baseline", "NIST610", "NIST612", "NIST614", "Carbonate"})
        EXPECT_TRUE(Session().data()->selectionGroupNames().contains(QString::fromLatin1(group))) << group;
    const double again = groupMean(QStringLiteral("NIST612"), QStringLiteral("Sr88_ppm"));
    EXPECT_NEAR(again, sr, 1e-9 * sr);
    // The scheme it was reduced with is chosen again on the scheme page.
    ASSERT_TRUE(ostreltest::waitFor([] { return Session().currentDRS() != nullptr; }, 5000));
    EXPECT_EQ(Session().currentDRS()->drsName(), QStringLiteral("Trace Elements Next"));
    // Preferences applied again (as the preferences window does on opening) change nothing of it.
    emit Session().settingsChanged();
    EXPECT_FALSE(Session().sessionModified());
    window->pageActions()[5]->trigger();
    ostreltest::processEvents();
    {
        // The reopened session's Results show the channel chosen before.
        auto* reopenedSummary = pageOf<SummaryStatsWidget>(window);
        ASSERT_NE(reopenedSummary, nullptr);
        ASSERT_TRUE(reopenedSummary->groupModel()->selectedChannel());
        EXPECT_EQ(reopenedSummary->groupModel()->selectedChannel()->name(), QStringLiteral("Sr88_ppm"));
        auto* box = reopenedSummary->findChild<ChannelsComboBox*>(QStringLiteral("channelComboBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->channelsString(), QStringLiteral("Sr88_ppm"));
    }
    shoot(window, QStringLiteral("12_reopened"));
    delete window;
    ostreltest::processEvents();

    // 10. Every page of the reopened session in every theme (a theme takes full effect in windows
    // built after it, as after a restart).
    for (const char* theme : {"light", "altdark", "dark"}) {
        CUI().parseStyle(QStringLiteral(":/themes/%1.css").arg(QString::fromLatin1(theme)), true);
        CUI().applyStyleToApp();
        OstrelWindow themed;
        themed.resize(1400, 900);
        themed.show();
        for (int page = 0; page < 8; ++page) {
            themed.pageActions()[page]->trigger();
            shoot(&themed, QStringLiteral("13_theme_%1_page_%2").arg(QString::fromLatin1(theme)).arg(page));
        }
    }
}
