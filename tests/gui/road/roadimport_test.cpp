// Data › Import folder on the day's five Agilent exports, as a new user does it: the folder question,
// the date question, and what the window shows at the end. The date question offers the layout that
// reads the exports' time line ("Oct 29 2015  03:06:01 pm"). An import that leaves files out says so in
// its overlay ("A problem occurred. Check messages."), its summary names how many failed, and which
// with their reasons, and is an error (the program's box for a logged error shows it), and the
// Messages button pulses; one of which nothing was imported leaves the new session unmodified. Each
// case leaves screenshots road_import_*.png.
#include "brokendate.h"
#include "commonui/commonui.h"
#include "commonui/importchain.h"
#include "datamanager/datamanager.h"
#include "filedialogs.h"
#include "guitest.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "ostrelapplication.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/taskprogress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString exports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
}

// The one main window on a new session, with the exports' Agilent layout known and the question about
// blank dwell times asked or not; null when it could not be had.
OstrelWindow* freshWindowForTheExports(bool askAboutDwellTimes)
{
    Plugins().findPlugins();
    QSettings settings;
    settings.setValue(QStringLiteral("firstAgilentLoad"), true);
    settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("MMM dd yyyy hh mm ss"));
    settings.setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), askAboutDwellTimes);
    Session().setSessionModified(false);
    if (!Session().newSession()) return nullptr;
    if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) openNewMainWindow();
    return onlyWindow();
}

// The program shows no logged-error box within two seconds of the last one: waits until an earlier
// test's box is that long past.
void waitPastTheLastErrorBox()
{
    if (auto* app = qobject_cast<OstrelApplication*>(QCoreApplication::instance()))
        ostreltest::waitFor([app] {
            return !app->lastErrorShownTime().isValid() ||
                   app->lastErrorShownTime().msecsTo(QDateTime::currentDateTime()) > 3000;
        }, 5000);
}

} // namespace

TEST(RoadImport, AFolderImportThatLeavesFilesOutSaysSoAndTheMessagesButtonPulses)
{
    const QStringList names = QDir(exports()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (names.size() != 5) GTEST_SKIP() << "no instrument exports at " << exports().toStdString();
    Plugins().findPlugins();

    struct Case
    {
        const char* name;
        int good;           // links to the first exports
        int bad;            // copies refused for their time stamps
        const char* layout; // the layout the user picks; empty: the one offered
        int imported;
        const char* summary;
    };
    const Case cases[] = {
        {"all_fail", 5, 0, "dd MM yyyy hh mm ss", 0,
         "Import summary: 5 selected for import - 0 imported - 0 had no matching importer - 5 failed to import"},
        {"two_of_five_fail", 3, 2, "", 3,
         "Import summary: 5 selected for import - 3 imported - 0 had no matching importer - 2 failed to import"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The program shows no second logged-error box within three whole seconds of one: the next
        // import comes later, as a user's does.
        if (&c != cases) ostreltest::waitFor([] { return false; }, 3500);
        QSettings settings;
        settings.setValue(QStringLiteral("firstAgilentLoad"), false);
        settings.remove(QStringLiteral("agilentDateFormat"));
        settings.setValue(QStringLiteral("ostrelwarnings/Warn about blank dwell times on import"), false);
        Session().setSessionModified(false);
        ASSERT_TRUE(Session().newSession());
        if (!ostreltest::waitFor([] { return onlyWindow() != nullptr; }, 10000)) openNewMainWindow();
        OstrelWindow* window = onlyWindow();
        ASSERT_NE(window, nullptr);
        window->resize(1400, 900);
        window->show();
        window->showDataBrowser();
        ostreltest::processEvents();
        Session().setSessionModified(false);
        OvLog().clear();

        // The day's folder: links to the exports, and copies with a broken date.
        QTemporaryDir day;
        for (int i = 0; i < c.good; ++i)
            ASSERT_TRUE(QFile::link(exports() + QLatin1Char('/') + names.at(i), day.filePath(names.at(i))));
        for (int i = 0; i < c.bad; ++i)
            ASSERT_TRUE(ostreltest::writeWithBrokenDate(exports() + QLatin1Char('/') + names.at(c.good + i),
                                      day.filePath(QStringLiteral("broken-%1.csv").arg(i))));

        auto* button = window->findChild<QToolButton*>(QStringLiteral("importFolderButton"));
        ASSERT_NE(button, nullptr);
        int answered = 0;
        QString offered;
        QString errorBox;
        guitest::onNextModal(
            [&](QWidget* modal) {
                auto* folderDialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(folderDialog, nullptr);
                ostreltest::typeIntoFileDialog(folderDialog, day.path());
                ++answered;
                guitest::onNextModal(
                    [&](QWidget* next) {
                        auto* dialog = qobject_cast<QDialog*>(next);
                        ASSERT_NE(dialog, nullptr);
                        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Set Date/Time Format"));
                        auto* combo = dialog->findChild<QComboBox*>();
                        offered = combo->currentText();
                        if (*c.layout) combo->setCurrentText(QString::fromLatin1(c.layout));
                        guitest::screenshot(dialog, QStringLiteral("road_import_%1_date").arg(QString::fromLatin1(c.name)));
                        ++answered;
                        // Then the error the summary is: the program's box for a logged error.
                        guitest::onNextModal(
                            [&](QWidget* last) {
                                auto* box = qobject_cast<QMessageBox*>(last);
                                ASSERT_NE(box, nullptr);
                                EXPECT_EQ(box->objectName(), QStringLiteral("loggedErrorBox"));
                                errorBox = box->text();
                                guitest::screenshot(box, QStringLiteral("road_import_%1_error").arg(QString::fromLatin1(c.name)));
                                ++answered;
                                box->button(QMessageBox::Ok)->click();
                            },
                            30000);
                        dialog->accept();
                    },
                    30000);
                // The file dialog's own accept, through the dialog's public one: it takes the typed folder.
                static_cast<QDialog*>(folderDialog)->accept();
            },
            30000);
        button->click();
        ASSERT_TRUE(ostreltest::waitFor([&] { return answered == 3 && !importchain::chainRunning(); }, 60000));
        ostreltest::processEvents();

        // The exports' time line is read by exactly one of the offered layouts.
        EXPECT_EQ(offered, QStringLiteral("MMM dd yyyy hh mm ss"));
        EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), c.imported);
        // The overlay of the import's task says that something went wrong.
        auto* overlay = window->findChild<TaskWidget*>(QStringLiteral("Task_Folder Importer"));
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->message(), QStringLiteral("A problem occurred. Check messages."));
        // The summary names how many failed, and the Messages button pulses.
        bool summarised = false;
        for (const auto& entry : OvLog().entries())
            summarised |= entry->message().startsWith(QLatin1String(c.summary) + QLatin1Char('\n')) &&
                          entry->type() == LogEntry::Error;
        EXPECT_TRUE(summarised);
        EXPECT_TRUE(errorBox.contains(QLatin1String(c.summary))) << errorBox.toStdString();
        // The box names every file left out, each on a line of its own with the importer's reason.
        EXPECT_EQ(errorBox.count(QStringLiteral("impossible or invalid time stamp")), 5 - c.imported) << errorBox.toStdString();
        EXPECT_TRUE(ostreltest::waitFor([window] { return window->pulsing(); }, 5000));
        EXPECT_EQ(Session().sessionModified(), c.imported > 0);
        guitest::screenshot(window, QStringLiteral("road_import_%1_end").arg(QString::fromLatin1(c.name)));
        // Opening the Messages page answers the signal.
        window->pageActions()[7]->trigger();
        ostreltest::processEvents();
        EXPECT_FALSE(window->pulsing());
        guitest::screenshot(window, QStringLiteral("road_import_%1_messages").arg(QString::fromLatin1(c.name)));
    }
}

// A folder of three exports, a copy damaged in its time stamp (the importer warns) and one damaged in
// a cell (the importer logs an error): one box, the summary's, names both refused files alike with
// their reasons (the cell's error opens no box of its own), and the question about dwell times comes
// after that box is closed, not over it. Screenshots road_import_both_damages_*.png.
TEST(RoadImport, BothDamagesAreNamedInOneBoxAndTheDwellQuestionFollowsIt)
{
    const QStringList names = QDir(exports()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (names.size() != 5) GTEST_SKIP() << "no instrument exports at " << exports().toStdString();
    OstrelWindow* window = freshWindowForTheExports(true);
    ASSERT_NE(window, nullptr);
    window->resize(1400, 900);
    window->show();
    window->showDataBrowser();
    ostreltest::processEvents();
    OvLog().clear();
    waitPastTheLastErrorBox();

    QTemporaryDir day;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(QFile::link(exports() + QLatin1Char('/') + names.at(i), day.filePath(names.at(i))));
    ASSERT_TRUE(ostreltest::writeWithBrokenDate(exports() + QLatin1Char('/') + names.at(3), day.filePath(QStringLiteral("stamp.csv"))));
    {
        QFile in(exports() + QLatin1Char('/') + names.at(4));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // The first value of the second data row is no number.
        const int row = bytes.indexOf("\n", bytes.indexOf("Time [Sec]")) + 1;
        const int second = bytes.indexOf("\n", row) + 1;
        const int cell = bytes.indexOf(",", second) + 1;
        bytes.replace(cell, bytes.indexOf(",", cell) - cell, "abc");
        QFile out(day.filePath(QStringLiteral("cell.csv")));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes), bytes.size());
    }

    // Each modal window as it comes: its kind, its text, and what else was open meanwhile.
    struct Shown
    {
        QString name;
        QString text;
        int othersOpen = 0;
    };
    QList<Shown> shown;
    std::function<void()> answerNext = [&] {
        guitest::onNextModal(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                Shown s{box->objectName(), box->text(), 0};
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w != box && w->isVisible() && qobject_cast<QMessageBox*>(w)) ++s.othersOpen;
                shown << s;
                guitest::screenshot(box, QStringLiteral("road_import_both_damages_%1").arg(shown.size()));
                if (shown.size() < 2) answerNext();
                box->button(box->objectName() == QLatin1String("DwellTimeWarning") ? QMessageBox::No : QMessageBox::Ok)->click();
            },
            30000);
    };
    answerNext();
    CommonUI::processImportFileList({day.path()});
    ASSERT_TRUE(ostreltest::waitFor([&] { return shown.size() == 2 && !importchain::chainRunning(); }, 60000));
    ostreltest::processEvents();
    guitest::screenshot(window, QStringLiteral("road_import_both_damages_end"));

    EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), 3);
    // First the summary's box, naming both files with the importer's reasons...
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.at(0).name, QStringLiteral("loggedErrorBox"));
    EXPECT_TRUE(shown.at(0).text.contains(QLatin1String("5 selected for import - 3 imported - 0 had no matching importer - "
                                                        "2 failed to import")))
        << shown.at(0).text.toStdString();
    for (const char* reason : {"stamp.csv (Could not load the file", "impossible or invalid time stamp",
                               "cell.csv (Could not load the file", "is not a number"})
        EXPECT_TRUE(shown.at(0).text.contains(QLatin1String(reason))) << reason << "\n" << shown.at(0).text.toStdString();
    // ...then, that box closed, the dwell question, with no other box open under it.
    EXPECT_EQ(shown.at(1).name, QStringLiteral("DwellTimeWarning"));
    EXPECT_EQ(shown.at(1).othersOpen, 0);
    EXPECT_EQ(shown.at(0).othersOpen, 0);
}

// An error logged while a chain runs by something other than a file the chain leaves out (here another
// tool, meanwhile) keeps its own box. When the chain imports every file its summary is no error and
// opens no box in that error's stead; when it leaves a damaged file out, the summary's box comes first
// and the other error's box after it is closed. Screenshot road_import_other_error.png.
TEST(RoadImport, AnErrorTheSummaryDoesNotNameKeepsItsOwnBox)
{
    const QStringList names = QDir(exports()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    if (names.size() != 5) GTEST_SKIP() << "no instrument exports at " << exports().toStdString();
    const struct
    {
        const char* what;
        bool damaged; // the second file has a broken time stamp
        const char* summary;
    } cases[] = {
        {"every file imports", false,
         "Import summary: 2 selected for import - 2 imported - 0 had no matching importer - 0 failed to import"},
        {"a damaged file is left out", true,
         "Import summary: 2 selected for import - 1 imported - 0 had no matching importer - 1 failed to import"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OstrelWindow* window = freshWindowForTheExports(false);
        ASSERT_NE(window, nullptr);
        window->show();
        ostreltest::processEvents();
        OvLog().clear();
        waitPastTheLastErrorBox();

        QTemporaryDir day;
        ASSERT_TRUE(QFile::link(exports() + QLatin1Char('/') + names.at(0), day.filePath(names.at(0))));
        if (c.damaged)
            ASSERT_TRUE(ostreltest::writeWithBrokenDate(exports() + QLatin1Char('/') + names.at(1),
                                                        day.filePath(QStringLiteral("stamp.csv"))));
        else
            ASSERT_TRUE(QFile::link(exports() + QLatin1Char('/') + names.at(1), day.filePath(names.at(1))));

        const QString other = QStringLiteral("The reference table of another tool could not be read.");
        bool logged = false;
        // Logged as soon as the chain's task is registered: the chain is running then.
        const QMetaObject::Connection watch = QObject::connect(&Session(), &SessionManager::taskChanged, [&](QObject* task) {
            if (logged || !task || task->objectName() != QLatin1String("ImportChainTask") || !importchain::chainRunning())
                return;
            logged = true;
            OvLog().error(other);
        });
        QStringList boxes;
        const int expected = c.damaged ? 2 : 1;
        std::function<void(QWidget*)> answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            boxes << box->objectName() + QLatin1Char(':') + box->text();
            if (box->text().contains(other)) guitest::screenshot(box, QStringLiteral("road_import_other_error"));
            if (boxes.size() < expected) guitest::onNextModal(answer, 30000);
            box->button(QMessageBox::Ok)->click();
        };
        guitest::onNextModal(answer, 30000);
        CommonUI::processImportFileList({day.path()});
        ASSERT_TRUE(ostreltest::waitFor([&] { return boxes.size() == expected && !importchain::chainRunning(); }, 60000))
            << boxes.join(QStringLiteral("\n")).toStdString();
        ostreltest::processEvents();
        QObject::disconnect(watch);

        ASSERT_TRUE(logged);
        EXPECT_EQ(Session().data()->importedMassSpecFiles().size(), c.damaged ? 1 : 2);
        bool summarised = false;
        for (const auto& entry : OvLog().entries())
            summarised |= entry->message().startsWith(QLatin1String(c.summary)) &&
                          entry->type() == (c.damaged ? LogEntry::Error : LogEntry::Info);
        EXPECT_TRUE(summarised);
        ASSERT_EQ(boxes.size(), expected);
        for (const QString& box : boxes) EXPECT_TRUE(box.startsWith(QLatin1String("loggedErrorBox:"))) << box.toStdString();
        // The summary's box first, naming the file it left out and not the other error; that one after it.
        if (c.damaged) {
            EXPECT_TRUE(boxes.first().contains(QLatin1String(c.summary))) << boxes.first().toStdString();
            EXPECT_FALSE(boxes.first().contains(other)) << boxes.first().toStdString();
        }
        EXPECT_TRUE(boxes.last().contains(other)) << boxes.last().toStdString();
    }
}
