// Data › Import folder on the day's five Agilent exports, as a new user does it: the folder question,
// the date question, and what the window shows at the end. The date question offers the layout that
// reads the exports' time line ("Oct 29 2015  03:06:01 pm"). An import that leaves files out says so in
// its overlay ("A problem occurred. Check messages."), its summary names how many failed and is an
// error (the program's box for a logged error shows it), and the Messages button pulses; one of which nothing was imported leaves the new session unmodified. Each
// case leaves screenshots road_import_*.png.
#include "brokendate.h"
#include "commonui/commonui.h"
#include "commonui/importchain.h"
#include "datamanager/datamanager.h"
#include "filedialogs.h"
#include "guitest.h"
#include "log/log.h"
#include "mainwindowfactory.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/taskprogress.h"

#include <QAbstractButton>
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

namespace {

QString exports()
{
    return guitest::outsideData() + QStringLiteral("/agilent/csv-2015");
}

OstrelWindow* onlyWindow()
{
    return CUI().windowCount() == 1 ? qobject_cast<OstrelWindow*>(CUI().window(0)) : nullptr;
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
            summarised |= entry->message() == QLatin1String(c.summary) && entry->type() == LogEntry::Error;
        EXPECT_TRUE(summarised);
        EXPECT_TRUE(errorBox.contains(QLatin1String(c.summary))) << errorBox.toStdString();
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
