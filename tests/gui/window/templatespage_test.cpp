// A template path handed to a main window opens on its Templates page; a run from that page whose step
// fails is told as every failure is.
#include "guitest.h"
#include "log/log.h"
#include "ostrelapplication.h"
#include "ostrelwindow.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"
#include "testenv.h"

#include "commonui/commonui.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

TEST(MainWindowTemplates, AHandedTemplatePathOpensOnTheTemplatesPage)
{
    OstrelWindow window;
    window.show();
    const QString path = ostreltest::sourceDir() + QStringLiteral("/tests/data/templates/savelog.tpl");
    window.showProcessingTemplates(path);
    auto* page = window.findChild<TemplateWidget*>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window.pageArea()->currentIndex(), 0);
    EXPECT_EQ(page->path(), path);
    ASSERT_EQ(page->processingTemplate()->n_actions(), 1);
    EXPECT_EQ(page->processingTemplate()->action(0)->name(), "Log");
    CUI().undoStack()->clear();
}

// Templates page, Run, and the one step fails: the failure is an error entry naming the step and its
// reason in the words a batch run gives (so the program's box for a logged error opens and the
// Messages button pulses), and the same words stand above the step list, where the user looks after
// Run. A step that logs an error of its own first has that error in the box (one box for a burst of
// errors); the page still names the step. Screenshots templates_failed_<case>_{box,page}.png.
TEST(MainWindowTemplates, ARunWhoseStepFailsIsToldAsAnErrorNamingTheStep)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("no-such-folder"));
    const QString file = dir.filePath(QStringLiteral("no-such-file.csv"));
    const struct
    {
        const char* name;
        QString step;
        QString settings; // the step's "Type" and "Settings" as the template file holds them
        // The reason, as the step's code words it: its status message, else the note it logged.
        QString reason;
        bool stepLogsAnError;
        // Run on a pool thread ("Multithreading/ProcessingTemplate"): what the step logs reaches the
        // page queued, before the step's end.
        bool threaded;
    } cases[] = {
        {"no_scheme_chosen", QStringLiteral("Reduce"), QStringLiteral(R"("Type": "RunDRS", "Settings": {"DRSString": ""})"),
         QStringLiteral("The Run DRS action \"Reduce\" did not work because no DRS has been selected yet."), false, false},
        {"no_scheme_chosen_threaded", QStringLiteral("Reduce"), QStringLiteral(R"("Type": "RunDRS", "Settings": {"DRSString": ""})"),
         QStringLiteral("The Run DRS action \"Reduce\" did not work because no DRS has been selected yet."), false, true},
        {"folder_missing", QStringLiteral("Import day"),
         QStringLiteral(R"("Type": "ImportMS", "Settings": {"Import Type": "Folder", "Path": "%1"})").arg(folder),
         QStringLiteral("The folder %1 does not exist. No files opened.").arg(folder), false, false},
        {"file_missing", QStringLiteral("Import file"),
         QStringLiteral(R"("Type": "ImportMS", "Settings": {"Import Type": "File", "Path": "%1"})").arg(file),
         QStringLiteral("The file %1 does not appear to exist. Please check the file path.").arg(file), true, false},
    };
    OstrelWindow window;
    window.resize(1200, 800);
    window.show();
    auto* app = qobject_cast<OstrelApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program opens no box for an error within two seconds of the last one it showed.
        ostreltest::waitFor([app] {
            return !app->lastErrorShownTime().isValid() || app->lastErrorShownTime().msecsTo(QDateTime::currentDateTime()) > 3000;
        }, 5000);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".tpl"));
        ASSERT_TRUE(guitest::writeFile(
            path, QStringLiteral("{\"Actions\": [{\"Name\": \"%1\", %2}]}").arg(c.step, c.settings).toUtf8()));
        // The Messages page answers earlier messages: the indicator is idle.
        window.pageActions()[7]->trigger();
        window.showProcessingTemplates(path);
        ASSERT_FALSE(window.pulsing());
        auto* page = window.findChild<TemplateWidget*>();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->processingTemplate()->n_actions(), 1);
        EXPECT_FALSE(page->runOutcomeLabel()->isVisible());
        OvLog().clear();

        QString boxName;
        QString boxText;
        guitest::onNextModal(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                boxName = box->objectName();
                boxText = box->text();
                guitest::screenshot(box, QStringLiteral("templates_failed_%1_box").arg(QString::fromLatin1(c.name)));
                box->button(QMessageBox::Ok)->click();
            },
            30000);
        auto* run = page->findChild<QToolButton*>(QStringLiteral("RunButton"));
        ASSERT_NE(run, nullptr);
        QSettings().setValue(QStringLiteral("Multithreading/ProcessingTemplate"), c.threaded);
        run->click();
        ASSERT_TRUE(ostreltest::waitFor([&] { return !boxName.isEmpty(); }, 30000)) << "no box was shown";
        ASSERT_TRUE(page->processingTemplate()->waitForAsync(30000));
        QSettings().remove(QStringLiteral("Multithreading/ProcessingTemplate"));
        ostreltest::processEvents();

        const QString failure = QStringLiteral("The step \"%1\" failed: %2").arg(c.step, c.reason);
        // The error entry, in the words of a batch run's failure.
        int told = 0;
        for (const auto& entry : OvLog().entries())
            told += entry->type() == LogEntry::Error &&
                    entry->message() == QStringLiteral("Sadly, the processing template has failed with the following message: ") + failure;
        EXPECT_EQ(told, 1);
        // The box for a logged error: the run's failure, or the step's own error logged before it.
        EXPECT_EQ(boxName, QStringLiteral("loggedErrorBox"));
        EXPECT_TRUE(boxText.contains(c.reason.toHtmlEscaped())) << boxText.toStdString();
        EXPECT_EQ(boxText.contains(QStringLiteral("The step &quot;%1&quot; failed").arg(c.step)), !c.stepLogsAnError)
            << boxText.toStdString();
        EXPECT_TRUE(window.pulsing());
        // The page names the step and the reason.
        EXPECT_TRUE(page->runOutcomeLabel()->isVisible());
        EXPECT_EQ(page->runOutcomeLabel()->text().toStdString(), failure.toStdString());
        EXPECT_EQ(page->processingTemplate()->action(0)->status(), PTAction::Failed);
        EXPECT_EQ(run->text(), QStringLiteral("Run"));
        guitest::screenshot(&window, QStringLiteral("templates_failed_%1_page").arg(QString::fromLatin1(c.name)));
    }
    // A template loaded after the failure starts without its words.
    window.showProcessingTemplates(ostreltest::sourceDir() + QStringLiteral("/tests/data/templates/savelog.tpl"));
    auto* page = window.findChild<TemplateWidget*>();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->runOutcomeLabel()->isVisible());
    CUI().undoStack()->clear();
}
