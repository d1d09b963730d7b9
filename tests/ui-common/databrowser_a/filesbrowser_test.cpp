#include "browserfixture.h"

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "commonui/commonui.h"
#include "filedialogs.h"
#include "records/timeseriesdata.h"
#include "widgets/databrowser/filesbrowser.h"
#include "widgets/databrowser/importoptionsdialog.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Chooses the rows of the table whose file name (column 0) is one of the names.
void chooseRows(QTableView* view, const QStringList& names)
{
    view->selectionModel()->clearSelection();
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        const QModelIndex index = view->model()->index(row, 0);
        if (names.contains(index.data().toString()))
            view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QStringList column0(QTableView* view)
{
    QStringList names;
    for (int row = 0; row < view->model()->rowCount(); ++row) names << view->model()->index(row, 0).data().toString();
    return names;
}

void addOutputChannel(const QString& name)
{
    QSharedPointer<OstrelArray> t(new OstrelArray({1.0, 2.0}));
    QSharedPointer<OstrelArray> v(new OstrelArray({3.0, 4.0}));
    Session().data()->registerTimeSeries(
        TimeSeriesData::tsOutput, QSharedPointer<TimeSeriesData>(new TimeSeriesData(name, TimeSeriesData::tsOutput, t, v)),
        true);
}

// Answers the next question box with the button.
void answerNextBox(QMessageBox::StandardButton button, QString* text = nullptr)
{
    uitest::onNextModal([button, text](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            if (text) *text = box->text();
            box->button(button)->click();
        }
    });
}

class FilesBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(browsertest::importAgilent());
        // The log covers the first export (acquired 15:06:01): two spots.
        logPath = browsertest::writeLaserLog(dir.filePath(QStringLiteral("run_log.csv")),
                                             browsertest::acquired(15, 6, 1),
                                             {{"NIST610_1", 26, 58}, {"NIST612_1", 103, 58}});
        ASSERT_FALSE(logPath.isEmpty());
        ASSERT_TRUE(Session().data()->importLaserLog(logPath, 0.0));
        ostreltest::processEvents();
        browser.reset(new FilesBrowser(Session().data()));
        browser->resize(1000, 600);
    }
    QTemporaryDir dir;
    QString logPath;
    std::unique_ptr<FilesBrowser> browser;
};

} // namespace

TEST_F(FilesBrowserTest, ListsTheFiveExportsAndTheLogWithPathsHidden)
{
    EXPECT_EQ(column0(browser->filesView()),
              (QStringList{"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}));
    EXPECT_EQ(column0(browser->logsView()), QStringList{"run_log.csv"});
    EXPECT_TRUE(browser->filesView()->isColumnHidden(8));
    EXPECT_TRUE(browser->logsView()->isColumnHidden(11));
    for (int c = 0; c < 8; ++c) EXPECT_FALSE(browser->filesView()->isColumnHidden(c)) << c;
    // The menu of the laser-log columns lists "Samples" fifth, for column 10.
    QStringList entries;
    for (QAction* a : browser->logColumnsMenu()->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"File Name", "Start Time", "End Time", "Time Loaded", "Samples", "Offset",
                                    "Widths", "Heights", "Spot Type", "Speed", "Rep. Rate", "File Path"}));
}

TEST_F(FilesBrowserTest, ColumnMenusHideOnlyTheirOwnTable)
{
    QAction* samples = browser->logColumnsMenu()->actions().at(4);
    samples->setChecked(false);
    EXPECT_TRUE(browser->logsView()->isColumnHidden(10));
    EXPECT_FALSE(browser->filesView()->isColumnHidden(7));
    QAction* path = browser->dataColumnsMenu()->actions().last();
    path->setChecked(true);
    EXPECT_FALSE(browser->filesView()->isColumnHidden(8));
    EXPECT_TRUE(browser->logsView()->isColumnHidden(11));
}

TEST_F(FilesBrowserTest, ZoomAsksForTheEarliestStartAndLatestEnd)
{
    QSignalSpy spy(Session().data(), &DataManager::requestTimeRange);
    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    // Chosen in an order other than time: Sample-2 (15:15:37 to 15:19:46) and STD-1 (from 15:06:01).
    chooseRows(browser->filesView(), {"Sample-2.csv", "STD-1.csv"});
    browser->zoom();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 6, 1)));
    // 15:15:37 plus 249.57 s, shown to the whole second.
    EXPECT_EQ(spy.at(0).at(1).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 19, 46)));
    EXPECT_TRUE(spy.at(0).at(2).value<QSharedPointer<Selection>>().isNull());

    // Nothing chosen: no range to show.
    browser->filesView()->selectionModel()->clearSelection();
    browser->zoom();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(FilesBrowserTest, ZoomWithTheLogTableFocusedUsesTheLogs)
{
    QSignalSpy spy(Session().data(), &DataManager::requestTimeRange);
    chooseRows(browser->filesView(), {"Sample-3.csv"});
    ASSERT_TRUE(browsertest::focus(browser->logsView()));
    chooseRows(browser->logsView(), {"run_log.csv"});
    browser->zoom();
    ASSERT_EQ(spy.count(), 1);
    // The log runs from 25 s (the first "Off" row) to 161.5 s after 15:06:01.
    EXPECT_EQ(spy.at(0).at(0).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 6, 26)));
    EXPECT_EQ(spy.at(0).at(1).toDateTime(), QDateTime(QDate(2015, 10, 29), QTime(15, 8, 42)));
}

TEST_F(FilesBrowserTest, UnloadWithoutDerivedChannelsAsksNothing)
{
    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    chooseRows(browser->filesView(), {"STD-2.csv"});
    bool asked = false;
    uitest::onNextModal([&asked](QWidget* w) { asked = true; w->close(); }, 300);
    browser->unload();
    ostreltest::waitFor([] { return false; }, 400);
    EXPECT_FALSE(asked);
    EXPECT_EQ(column0(browser->filesView()),
              (QStringList{"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}));
}

TEST_F(FilesBrowserTest, UnloadWithDerivedChannelsAsksFirst)
{
    addOutputChannel(QStringLiteral("Ratio"));
    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    chooseRows(browser->filesView(), {"Sample-1.csv"});

    QString question;
    answerNextBox(QMessageBox::No, &question);
    browser->unload();
    EXPECT_TRUE(question.startsWith(QStringLiteral("You are about to unload input data.")));
    EXPECT_EQ(browser->filesView()->model()->rowCount(), 5);
    EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("Ratio")));

    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    answerNextBox(QMessageBox::Yes);
    browser->unload();
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("Ratio")));
    EXPECT_FALSE(column0(browser->filesView()).contains(QStringLiteral("Sample-1.csv")));
    EXPECT_EQ(browser->filesView()->model()->rowCount(), 4);
}

TEST_F(FilesBrowserTest, UnloadWithNoFileChosenKeepsTheDerivedChannels)
{
    addOutputChannel(QStringLiteral("Ratio"));
    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    browser->filesView()->selectionModel()->clearSelection();
    bool asked = false;
    uitest::onNextModal([&asked](QWidget* w) { asked = true; w->close(); }, 300);
    browser->unload();
    ostreltest::waitFor([] { return false; }, 400);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("Ratio")));
    EXPECT_EQ(browser->filesView()->model()->rowCount(), 5);
}

TEST_F(FilesBrowserTest, UnloadingALogNeverAsks)
{
    addOutputChannel(QStringLiteral("Ratio"));
    ASSERT_TRUE(browsertest::focus(browser->logsView()));
    chooseRows(browser->logsView(), {"run_log.csv"});
    browser->unload();
    ostreltest::processEvents();
    EXPECT_EQ(browser->logsView()->model()->rowCount(), 0);
    EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("Ratio")));
    EXPECT_EQ(browser->filesView()->model()->rowCount(), 5);
}

TEST_F(FilesBrowserTest, SearchFiltersBothTablesAsTextOrExpression)
{
    auto* search = browser->findChild<QLineEdit*>(QStringLiteral("filterLineEdit"));
    auto* regex = browser->findChild<QToolButton*>(QStringLiteral("regexButton"));
    ASSERT_TRUE(search && regex);
    struct Case
    {
        const char* text;
        bool regex;
        QStringList files;
        int logs;
    };
    const QList<Case> cases{
        {"D-.", false, {}, 0},
        {"D-.", true, {"STD-1.csv", "STD-2.csv"}, 0},
        {"le-", false, {"Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}, 0},
        {"_log", false, {}, 1},
        {"std", false, {}, 0}, // case-sensitive
        {"[unclosed", true, {}, 0},
        {"", false, {"STD-1.csv", "STD-2.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv"}, 1},
    };
    for (const Case& c : cases) {
        regex->setChecked(c.regex);
        search->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(column0(browser->filesView()), c.files) << c.text << c.regex;
        EXPECT_EQ(browser->logsView()->model()->rowCount(), c.logs) << c.text << c.regex;
    }
    // Switching the expression button re-filters with the text already typed.
    search->setText(QStringLiteral("D-."));
    regex->setChecked(false);
    EXPECT_TRUE(column0(browser->filesView()).isEmpty());
    regex->setChecked(true);
    EXPECT_EQ(column0(browser->filesView()).size(), 2);
}

TEST_F(FilesBrowserTest, LaserLogSettingsAreStoredInSeconds)
{
    auto* spin = browser->logSettingsMenu()->findChild<QDoubleSpinBox*>(QStringLiteral("minimumDurationSpinBox"));
    auto* keep = browser->logSettingsMenu()->findChild<QComboBox*>(QStringLiteral("eventsToKeepBox"));
    ASSERT_TRUE(spin && keep);
    spin->setValue(250);
    EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("MinimumLaserLogOnDuration")).toDouble(), 0.25);
    emit keep->activated(2);
    EXPECT_EQ(QSettings().value(QStringLiteral("LogEventsToKeep")).toInt(), 2);

    // Elsewhere the settings change; the menu shows them again when it opens.
    QSettings().setValue(QStringLiteral("MinimumLaserLogOnDuration"), 1.5);
    QSettings().setValue(QStringLiteral("LogEventsToKeep"), 1);
    emit browser->logSettingsMenu()->aboutToShow();
    EXPECT_DOUBLE_EQ(spin->value(), 1500.0);
    EXPECT_EQ(keep->currentIndex(), 1);
    EXPECT_DOUBLE_EQ(QSettings().value(QStringLiteral("MinimumLaserLogOnDuration")).toDouble(), 1.5);
}

TEST_F(FilesBrowserTest, SplitterStateIsKeptForTheNextBrowser)
{
    auto* splitter = browser->findChild<QSplitter*>(QStringLiteral("splitter"));
    ASSERT_TRUE(splitter);
    browser->show();
    ostreltest::processEvents();
    splitter->setSizes({100, 400});
    emit splitter->splitterMoved(100, 1);
    FilesBrowser next(Session().data());
    next.resize(browser->size());
    next.show();
    ostreltest::processEvents();
    auto* nextSplitter = next.findChild<QSplitter*>(QStringLiteral("splitter"));
    EXPECT_EQ(nextSplitter->sizes(), splitter->sizes());

    // Hiding the data files leaves the logs filling the splitter.
    browser->findChild<QToolButton*>(QStringLiteral("dataButton"))->setChecked(false);
    EXPECT_FALSE(browser->findChild<QWidget*>(QStringLiteral("filesGroupBox"))->isVisible());
    EXPECT_TRUE(browser->findChild<QWidget*>(QStringLiteral("logsGroupBox"))->isVisible());
}

TEST_F(FilesBrowserTest, ScreenshotsWithThePressAndHoldMenusOpen)
{
    browser->findChild<QSplitter*>(QStringLiteral("splitter"))->setSizes({300, 200});
    browser->show();
    ostreltest::processEvents();
    uitest::saveScreenshot(browser.get(), QStringLiteral("filesbrowser_tables"));
    for (QMenu* menu : {browser->importOptionsMenu(), browser->logSettingsMenu()}) {
        menu->popup(browser->mapToGlobal(QPoint(150, 80)));
        ostreltest::processEvents();
        EXPECT_TRUE(menu->isVisible());
        uitest::saveScreenshot(menu, menu == browser->importOptionsMenu() ? QStringLiteral("filesbrowser_importoptions")
                                                                          : QStringLiteral("filesbrowser_logsettings"));
        menu->close();
    }
}

TEST(FilesBrowserContextMenu, EntriesFollowTheMachineNameAndTheLibsFile)
{
    struct Case
    {
        const char* machine;
        bool libs;
        QStringList entries;
    };
    const QList<Case> cases{
        {"Agilent 7700", false, {}},
        {"icpTOF 2R", false, {"Import more channels"}},
        {"NU VITESSE", false, {"Import more channels"}},
        {"Agilent 7700", true, {"Update LIBS file path(s)"}},
        {"TofPilot", true, {"Import more channels", "Update LIBS file path(s)"}},
    };
    for (const Case& c : cases) {
        QSharedPointer<ImportedMassSpecFile> file(new ImportedMassSpecFile);
        file->setMachineName(QString::fromLatin1(c.machine));
        if (c.libs) file->setProperty(QStringLiteral("LIBSFile"), QStringLiteral("/x/libs.h5"));
        EXPECT_EQ(FilesBrowser::contextEntries(file), c.entries) << c.machine;
    }
}

TEST(FilesBrowserLibs, RelocatedNamesKeepEachEntrysDevice)
{
    const QMap<QString, QString> moved{{"/old/a.h5", "/new/a.h5"}, {"/old/b.h5", "/new/b.h5"}};
    struct Case
    {
        const char* names;
        const char* expected;
    };
    const QList<Case> cases{
        {"/old/a.h5/Avantes;/old/a.h5/Iccd", "/new/a.h5/Avantes;/new/a.h5/Iccd"},
        {"/old/a.h5/Iccd;/old/b.h5/Avantes", "/new/a.h5/Iccd;/new/b.h5/Avantes"},
        // An entry without a device part keeps none; empty parts are dropped.
        {"/old/a.h5;;/old/b.h5/Iccd;", "/new/a.h5;/new/b.h5/Iccd"},
        {";;;", ""},
        {"/kept/c.h5/Avantes", "/kept/c.h5/Avantes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilesBrowser::relocatedLibsNames(QString::fromLatin1(c.names), moved), QString::fromLatin1(c.expected))
            << c.names;
    QStringList many;
    for (int i = 0; i < 1000; ++i) many << QStringLiteral("/old/a.h5/Avantes");
    EXPECT_EQ(FilesBrowser::relocatedLibsNames(many.join(';'), moved).split(';').size(), 1000);
}

TEST(FilesBrowserLibs, RelocationAsksOncePerMissingFile)
{
    ASSERT_TRUE(Session().newSession());
    QTemporaryDir dir;
    const QString present = dir.filePath(QStringLiteral("present.h5"));
    QFile(present).open(QIODevice::WriteOnly);
    const QString picked = dir.filePath(QStringLiteral("picked.h5"));
    QFile(picked).open(QIODevice::WriteOnly);
    FilesBrowser browser(Session().data());

    // Every file present: a message, nothing changed.
    QSharedPointer<ImportedMassSpecFile> file(new ImportedMassSpecFile);
    file->setProperty(QStringLiteral("LIBSFile"), present);
    file->setProperty(QStringLiteral("LIBSFileNames"), present + QStringLiteral("/Avantes;") + present + "/Iccd");
    QString message;
    answerNextBox(QMessageBox::Ok, &message);
    browser.relocateLibsFiles(file);
    EXPECT_EQ(message, QStringLiteral("The associated data files were all found. Nothing needs updating."));

    // One missing file named by two entries: one question, one chooser, both entries moved.
    const QString gone = dir.filePath(QStringLiteral("gone.h5"));
    file->setProperty(QStringLiteral("LIBSFileNames"), gone + QStringLiteral("/Avantes;;") + gone + "/Iccd");
    int questions = 0;
    int choosers = 0;
    std::function<void(QWidget*)> answer = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            ++questions;
            box->button(QMessageBox::Ok)->click();
            uitest::onNextModal(answer);
        } else if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            ++choosers;
            ostreltest::typeIntoFileDialog(chooser, picked);
            QMetaObject::invokeMethod(chooser, "accept");
        }
    };
    uitest::onNextModal(answer);
    browser.relocateLibsFiles(file);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(choosers, 1);
    EXPECT_EQ(file->property(QStringLiteral("LIBSFileNames")).toString(),
              picked + QStringLiteral("/Avantes;") + picked + "/Iccd");

    // A missing main file is asked for first and replaced by the choice.
    file->setProperty(QStringLiteral("LIBSFile"), gone);
    file->setProperty(QStringLiteral("LIBSFileNames"), present + QStringLiteral("/Iccd"));
    questions = choosers = 0;
    uitest::onNextModal(answer);
    browser.relocateLibsFiles(file);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(file->property(QStringLiteral("LIBSFile")).toString(), picked);
    EXPECT_EQ(file->property(QStringLiteral("LIBSFileNames")).toString(), present + QStringLiteral("/Iccd"));

    // Cancelling the chooser leaves the list as it was.
    const QString before = gone + QStringLiteral("/Iccd");
    file->setProperty(QStringLiteral("LIBSFileNames"), before);
    std::function<void(QWidget*)> cancel = [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            box->button(QMessageBox::Ok)->click();
            uitest::onNextModal(cancel);
        } else if (auto* chooser = qobject_cast<QFileDialog*>(w)) {
            chooser->reject();
        }
    };
    uitest::onNextModal(cancel);
    browser.relocateLibsFiles(file);
    EXPECT_EQ(file->property(QStringLiteral("LIBSFileNames")).toString(), before);
}

TEST_F(FilesBrowserTest, ARightClickOnADataFileOffersItsEntries)
{
    const auto files = Session().data()->importedMassSpecFiles();
    for (const auto& f : files)
        if (QFileInfo(f->fileName()).fileName() == QLatin1String("STD-1.csv"))
            f->setProperty(QStringLiteral("LIBSFile"), dir.filePath(QStringLiteral("libs.h5")));
    browser->show();
    ostreltest::processEvents();
    QTableView* view = browser->filesView();
    auto entriesAt = [view](int row) {
        QStringList entries;
        bool shown = false;
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                shown = true;
                for (QAction* a : menu->actions()) entries << a->text();
                menu->close();
            }
        });
        const QPoint p = view->visualRect(view->model()->index(row, 0)).center();
        emit view->customContextMenuRequested(p);
        ostreltest::waitFor([&shown] { return shown; }, 300);
        return entries;
    };
    const int std1 = column0(view).indexOf(QStringLiteral("STD-1.csv"));
    const int sample1 = column0(view).indexOf(QStringLiteral("Sample-1.csv"));
    EXPECT_EQ(entriesAt(std1), QStringList{"Update LIBS file path(s)"});
    // A file with no entry shows no menu at all.
    EXPECT_TRUE(entriesAt(sample1).isEmpty());
}

TEST_F(FilesBrowserTest, SyncOpensOneWindowPerChosenLog)
{
    QStringList opened;
    CommonUI::setLaserSyncWindowFactory(
        [&opened](QWidget*, QSharedPointer<ImportedLaserLogFile> log, bool alreadyLoaded) -> QWidget* {
            opened << QStringLiteral("%1 %2").arg(QFileInfo(log->fileName()).fileName()).arg(alreadyLoaded);
            return nullptr;
        });
    // With no log chosen nothing opens, and the user is told what to choose.
    browser->logsView()->selectionModel()->clearSelection();
    QString told;
    uitest::onNextModal([&told](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        told = box->text();
        uitest::saveScreenshot(box, QStringLiteral("filesbrowser_sync_nothing_chosen"));
        box->accept();
    });
    browser->findChild<QToolButton*>(QStringLiteral("syncButton"))->click();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(told, QStringLiteral("Select the laser log to synchronise in the table of log files, then press Sync."));
    // The data table's focus does not matter: Sync always works on the logs.
    ASSERT_TRUE(browsertest::focus(browser->filesView()));
    chooseRows(browser->logsView(), {"run_log.csv"});
    browser->findChild<QToolButton*>(QStringLiteral("syncButton"))->click();
    EXPECT_EQ(opened, QStringList{"run_log.csv 1"});
    CommonUI::setLaserSyncWindowFactory(nullptr);
}
