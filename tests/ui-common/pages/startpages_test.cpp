/*
 * Exercises what a user meets at start: the recent-file lists, the first-run dialog and the
 * welcome page. The recent lists are maps from path to time in QSettings, written through CommonUI
 * and shown by the welcome page, so cases fill a map, act through the widgets and read the map
 * back. Buttons are found by object name, and the handler for a modal dialog is registered before
 * the click that opens it. Settings and the documents folder outlast a single case, so several
 * cases clear entries before or after use.
 */
#include "commonui/commonui.h"
#include "widgets/firstrundialog.h"
#include "widgets/welcomewidget.h"

#include "../uitesthelpers.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QComboBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Creates the file with one byte in it, or cuts an existing one down to that byte, and returns the
// path so that a call can stand inside an expression. The folder has to exist already.
QString touch(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// Gives null when no descendant has both the type and the name. Callers use the result directly,
// so renaming a button in a dialog means changing its name here too.
template <typename T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QString::fromLatin1(name));
}

struct Visible {
    bool previous, next, start;
};

// isVisibleTo() tells whether a button would show along with the dialog, so the answer reflects
// the page's choice of buttons and not whether the dialog itself is on screen.
Visible buttons(FirstRunDialog& d)
{
    return {child<QToolButton>(&d, "previousButton")->isVisibleTo(&d), child<QPushButton>(&d, "nextButton")->isVisibleTo(&d),
            child<QPushButton>(&d, "startButton")->isVisibleTo(&d)};
}

} // namespace

TEST(RecentFilesTest, UpdatesTrimTheOldestOnlyPastFifteen)
{
    QSettings settings;
    settings.remove(QStringLiteral("recentSessions"));
    EXPECT_TRUE(CommonUI::recentSessions().isEmpty());
    CommonUI::updateRecentSession(QStringLiteral("/a.ov4"));
    CommonUI::updateRecentSession(QStringLiteral("/b.ov4"));
    // The list is ordered by time, newest first. The pause gives the second update of /a.ov4 a
    // later time than /b.ov4; with equal times the order would prove nothing.
    QTest::qWait(5);
    CommonUI::updateRecentSession(QStringLiteral("/a.ov4"));
    EXPECT_EQ(CommonUI::recentSessions(), (QStringList{"/a.ov4", "/b.ov4"}));

    // Sixteen entries dated a day apart: a new path drops exactly the oldest and leaves sixteen;
    // refreshing a path that is not the oldest leaves fifteen.
    struct Case {
        int stored;
        const char* path;
        int expected;
        bool oldestKept;
    };
    // The numbers follow from trimming one entry when more than fifteen are stored, before the
    // path is written. With 15, nothing goes and the new path makes 16. With 16, p0 goes and the
    // new path makes 16 again, while refreshing p5 adds nothing and leaves 15. Refreshing p0
    // removes it and puts it back, so it is kept at 16. With 30, a single entry goes and one
    // comes, so the list stays at 30 and isn't cut to fifteen.
    const Case cases[] = {{15, "/new.ov4", 16, true}, {16, "/new.ov4", 16, false}, {16, "/p5.ov4", 15, false},
                          {16, "/p0.ov4", 16, true}, {30, "/new.ov4", 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        QVariantMap map;
        const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
        for (int i = 0; i < c.stored; ++i)
            map.insert(QStringLiteral("/p%1.ov4").arg(i), base.addDays(i)); // p0 the oldest
        QSettings().setValue(QStringLiteral("recentSessions"), map);
        // The update stamps the path with the current time, later than the stored January 2024
        // dates, so it has to come first in the list whichever case is run.
        CommonUI::updateRecentSession(QString::fromLatin1(c.path));
        const QVariantMap after = QSettings().value(QStringLiteral("recentSessions")).toMap();
        EXPECT_EQ(after.size(), c.expected);
        EXPECT_EQ(after.contains(QStringLiteral("/p0.ov4")), c.oldestKept);
        EXPECT_EQ(CommonUI::recentSessions().first(), QString::fromLatin1(c.path));
    }
    settings.remove(QStringLiteral("recentSessions"));
}

TEST(FirstRunDialogTest, PagesButtonsAndClose)
{
    uitest::applyTheme(QStringLiteral("dark"));
    FirstRunDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "First run");
    EXPECT_EQ(dialog.size(), QSize(634, 457));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog.path(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/ostrel");
    EXPECT_TRUE(dialog.path().startsWith(ostreltest::homeDir()) || !dialog.path().startsWith(QDir::homePath() + "/Documents"));
    dialog.show();
    const char* names[] = {"welcomePage", "pathsPage", "pythonPage", "languagePage", "resourcesPage"};
    // Runs parallel to the page names: the first page has no way back, and the last one offers
    // Start in place of Next.
    const Visible expected[] = {{false, true, false}, {true, true, false}, {true, true, false}, {true, true, false},
                                {true, false, true}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialog.pages()->currentWidget()->objectName(), names[i]);
        const Visible v = buttons(dialog);
        EXPECT_EQ(v.previous, expected[i].previous);
        EXPECT_EQ(v.next, expected[i].next);
        EXPECT_EQ(v.start, expected[i].start);
        if (i == 0) uitest::saveScreenshot(&dialog, QStringLiteral("firstrun_page0_dark"));
        if (i == 1) uitest::saveScreenshot(&dialog, QStringLiteral("firstrun_page1_dark"));
        if (i == 4) uitest::saveScreenshot(&dialog, QStringLiteral("firstrun_page4_dark"));
        // No click on the last page, where Next is hidden; the loop ends with page index 4
        // showing.
        if (i < 4) QTest::mouseClick(child<QPushButton>(&dialog, "nextButton"), Qt::LeftButton);
    }
    // The paths page created the folder on the way.
    EXPECT_TRUE(QFileInfo(dialog.path()).isDir());
    QTest::mouseClick(child<QToolButton>(&dialog, "previousButton"), Qt::LeftButton);
    // One step back from the last page, index 4.
    EXPECT_EQ(dialog.pages()->currentIndex(), 3);
    QTest::mouseClick(child<QToolButton>(&dialog, "closeButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    // No page links to an address the project does not have: no link anywhere, no stand-in address,
    // and no invitation to write to a support address that is not there.
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QStringLiteral("<a "))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("example."))) << label->text().toStdString();
        EXPECT_FALSE(label->text().contains(QStringLiteral("write to"))) << label->text().toStdString();
    }

    // A second dialog is needed because the first has already been closed by its button; Escape
    // has to give the same result.
    FirstRunDialog escaped;
    escaped.show();
    QTest::keyClick(&escaped, Qt::Key_Escape);
    EXPECT_EQ(escaped.result(), QDialog::Rejected);
    EXPECT_FALSE(escaped.isVisible());
}

TEST(FirstRunDialogTest, UnwritableFolderAsksFirst)
{
    // The proposed folder is taken by a plain file: it can be neither created nor written, whatever
    // the rights of the user running the test.
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(docs);
    // A folder of that name has to go first, because touch() can't open a folder as a file.
    QDir(docs + QStringLiteral("/ostrel")).removeRecursively(); // left by an earlier case
    const QString blocked = touch(docs + QStringLiteral("/ostrel"));

    FirstRunDialog dialog;
    dialog.show();
    ASSERT_EQ(dialog.path(), blocked);
    auto* next = child<QPushButton>(&dialog, "nextButton");
    // This click leaves the welcome page for the paths page. The folder is not questioned yet, so
    // no handler is registered before it.
    QTest::mouseClick(next, Qt::LeftButton);

    QString warning;
    uitest::onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A failing ASSERT returns from this lambda only; the test body goes on after the click.
        ASSERT_NE(box, nullptr);
        warning = box->text();
        EXPECT_EQ(box->windowTitle(), "ostrel paths");
        box->button(QMessageBox::No)->click();
    });
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(warning.contains(QStringLiteral("does not appear to be writtable")));
    // Answering No keeps the dialog on the paths page, so the user can still choose another
    // folder.
    EXPECT_EQ(dialog.pages()->currentIndex(), 1);

    // Answering Yes moves on with the same folder, although it can't be used at this point: the
    // question warns but doesn't forbid.
    uitest::onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(dialog.pages()->currentIndex(), 2);
    EXPECT_EQ(dialog.path(), blocked);
    QFile::remove(blocked);

    // The chooser: cancelled keeps the folder, a chosen folder replaces it in the label too.
    QTest::mouseClick(child<QToolButton>(&dialog, "previousButton"), Qt::LeftButton);
    uitest::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    QTest::mouseClick(child<QPushButton>(&dialog, "chooseFolderButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.path(), blocked);
    // Declared in the test body and not in the handler, so the folder still exists when the path
    // is compared below.
    QTemporaryDir chosen;
    uitest::onNextModal([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), "ostrel path");
        // Open the folder itself, with nothing typed: the dialog answers its current folder
        // without waiting for its file model to list the parent.
        fd->setDirectory(chosen.path());
        fd->selectFile(QString());
        // accept() is protected in QFileDialog, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(fd, "accept");
    });
    QTest::mouseClick(child<QPushButton>(&dialog, "chooseFolderButton"), Qt::LeftButton);
    EXPECT_EQ(dialog.path(), chosen.path());
    EXPECT_EQ(child<QLabel>(&dialog, "pathLabel")->text(), chosen.path());
}

TEST(FirstRunDialogTest, EnglishComesFirstAndAnUnknownSavedLanguageSelectsIt)
{
    // Covers two starting points: a stored language that the dialog doesn't offer, and no stored
    // language at all, for which the empty string stands in this loop.
    for (const QString& saved : {QStringLiteral("Klingon"), QString()}) {
        if (saved.isEmpty())
            QSettings().remove(QStringLiteral("Language"));
        else
            QSettings().setValue(QStringLiteral("Language"), saved);
        // Built inside the loop, after the setting is written, so that each dialog starts from the
        // value under test.
        FirstRunDialog dialog;
        EXPECT_EQ(dialog.language(), QStringLiteral("English")) << saved.toStdString();
        auto* box = dialog.findChild<QComboBox*>(QStringLiteral("languageComboBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->itemText(0), QStringLiteral("English"));
    }
    // Removes the setting so that later cases don't start with a stored language.
    QSettings().remove(QStringLiteral("Language"));
}

TEST(WelcomeWidgetTest, RecentListsOrderAndSkipGoneFiles)
{
    QTemporaryDir dir;
    const QString older = touch(dir.path() + QStringLiteral("/older.ov4"));
    // The name has two dots. The list shows the part before the first one, "run", and the tool tip
    // keeps the full path.
    const QString newer = touch(dir.path() + QStringLiteral("/run.final.ov4"));
    const QString gone = dir.path() + QStringLiteral("/gone.ov4");
    QVariantMap sessions;
    sessions.insert(older, QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    sessions.insert(newer, QDateTime(QDate(2024, 3, 4), QTime(10, 0)));
    // The missing file has the latest date, so it would head the list if missing files weren't
    // skipped.
    sessions.insert(gone, QDateTime(QDate(2024, 5, 6), QTime(10, 0)));
    // A thousand entries, most of them gone.
    for (int i = 0; i < 1000; ++i)
        sessions.insert(dir.path() + QStringLiteral("/missing%1.ov4").arg(i), QDateTime(QDate(2023, 1, 1), QTime(0, 0)).addSecs(i));
    QVariantMap templates;
    templates.insert(touch(dir.path() + QStringLiteral("/zircon.tpl")), QDateTime::currentDateTime());
    QSettings().setValue(QStringLiteral("recentSessions"), sessions);
    QSettings().setValue(QStringLiteral("recentTemplates"), templates);

    uitest::applyTheme(QStringLiteral("dark"));
    WelcomeWidget page;
    // Of 1003 stored sessions just the two existing files are listed, the newer one first.
    ASSERT_EQ(page.sessionsView()->count(), 2);
    EXPECT_EQ(page.sessionsView()->item(0)->text(), "run");
    EXPECT_EQ(page.sessionsView()->item(0)->toolTip(), newer);
    EXPECT_EQ(page.sessionsView()->item(1)->text(), "older");
    EXPECT_EQ(page.templatesView()->count(), 1);
    // The 3 named entries and the 1000 generated ones are all still stored: building the page
    // hides missing files but doesn't remove them from the settings.
    EXPECT_EQ(QSettings().value(QStringLiteral("recentSessions")).toMap().size(), 1003); // nothing dropped
    EXPECT_FALSE(page.progressBar()->isVisible());

    page.show();
    page.setProgressMessage(QStringLiteral("Loading importers..."));
    page.setProgress(40);
    // The bar's text joins the message and the percentage, so both calls above contribute to it.
    EXPECT_EQ(page.progressBar()->text(), "Loading importers... 40%");
    EXPECT_TRUE(page.progressBar()->isVisible());
    // The page reaches full opacity some time after show(), so the picture waits for that, for a
    // limited time.
    ostreltest::waitFor([&] { return page.windowOpacity() > 0.99; }, 2000);
    uitest::saveScreenshot(&page, QStringLiteral("welcome_dark"));
    // The theme is switched before the second page is built, so that page is created under the
    // light theme from the start.
    uitest::applyTheme(QStringLiteral("light"));
    WelcomeWidget light;
    light.show();
    light.setProgressMessage(QStringLiteral("Loading importers..."));
    light.setProgress(40);
    ostreltest::waitFor([&] { return light.windowOpacity() > 0.99; }, 2000);
    uitest::saveScreenshot(&light, QStringLiteral("welcome_light"));
    // Puts the dark theme back, so the light one doesn't carry over into cases that run later.
    uitest::applyTheme(QStringLiteral("dark"));
}

TEST(WelcomeWidgetTest, ChoicesSetModeAndPaths)
{
    QTemporaryDir dir;
    const QString keep = touch(dir.path() + QStringLiteral("/keep.ov4"));
    const QString doomed = touch(dir.path() + QStringLiteral("/doomed.ov4"));
    QVariantMap sessions;
    sessions.insert(keep, QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    sessions.insert(doomed, QDateTime(QDate(2024, 3, 4), QTime(10, 0)));
    QSettings().setValue(QStringLiteral("recentSessions"), sessions);
    QSettings().setValue(QStringLiteral("recentTemplates"), QVariantMap());

    // All the blocks below work on this one page and depend on their order: the mode and paths set
    // by one block are what the next expects to find kept or replaced.
    WelcomeWidget page;
    page.show();
    QSignalSpy finished(&page, &WelcomeWidget::finished);

    {
        SCOPED_TRACE("Open Selected with no current entry");
        QString text;
        uitest::onNextModal([&](QWidget* w) {
            text = qobject_cast<QMessageBox*>(w)->text();
            qobject_cast<QMessageBox*>(w)->accept();
        });
        // Nothing is selected yet, so the click has to end in a message, with no signal sent and
        // both stored entries kept.
        QTest::mouseClick(child<QPushButton>(&page, "openSelectedSessionButton"), Qt::LeftButton);
        EXPECT_TRUE(text.contains(QStringLiteral("list of recent sessions")));
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(QSettings().value(QStringLiteral("recentSessions")).toMap().size(), 2);
    }
    {
        SCOPED_TRACE("a listed file deleted since: reported, only it dropped");
        // Row 0 is the file to be deleted, because its March date is later than the January date
        // of the other.
        page.sessionsView()->setCurrentRow(0);
        ASSERT_EQ(page.sessionsView()->currentItem()->toolTip(), doomed);
        // Deleted after the page was built, so the list still offers it and the check has to be
        // made when it is opened.
        QFile::remove(doomed);
        uitest::onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->accept(); });
        QTest::mouseClick(child<QPushButton>(&page, "openSelectedSessionButton"), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 0);
        const QVariantMap after = QSettings().value(QStringLiteral("recentSessions")).toMap();
        EXPECT_EQ(after.keys(), QStringList{keep});
        EXPECT_EQ(page.sessionsView()->count(), 2); // the list is not rebuilt
    }
    {
        SCOPED_TRACE("a double click opens like Open Selected");
        QListWidget* view = page.sessionsView();
        // Row 1 is the file that still exists; the deleted one keeps row 0 because the list wasn't
        // rebuilt. The rectangle is in viewport coordinates, so the clicks go to the viewport.
        const QRect r = view->visualItemRect(view->item(1));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_GE(finished.count(), 1);
        EXPECT_EQ(page.startupMode(), WelcomeWidget::OpenSession);
        EXPECT_EQ(page.filePath(), keep);
        // Opening a session also renews its stored time, which was 2 January 2024 before.
        EXPECT_GT(QSettings().value(QStringLiteral("recentSessions")).toMap().value(keep).toDateTime(),
                  QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    }
    {
        SCOPED_TRACE("New template keeps the session path");
        // Drops the signals of the block before, so the count below belongs to this click alone.
        finished.clear();
        QTest::mouseClick(child<QPushButton>(&page, "newTemplateButton"), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(page.startupMode(), WelcomeWidget::NewTemplate);
        EXPECT_EQ(page.templatePath(), QString());
        // The session path still comes from the double click: choosing a new template clears the
        // template path and leaves this one alone.
        EXPECT_EQ(page.filePath(), keep);
    }
    {
        SCOPED_TRACE("Other, cancelled: nothing changes");
        finished.clear();
        // Removed beforehand, so that finding no such key afterwards proves that a cancelled
        // dialog stores nothing.
        QSettings().remove(QStringLiteral("paths/lasttemplatepath"));
        uitest::onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        QTest::mouseClick(child<QPushButton>(&page, "openTemplateButton"), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(page.startupMode(), WelcomeWidget::NewTemplate);
        EXPECT_FALSE(QSettings().contains(QStringLiteral("paths/lasttemplatepath")));
    }
    {
        SCOPED_TRACE("Other, chosen: folder remembered, file recorded");
        const QString tpl = touch(dir.path() + QStringLiteral("/chosen.tpl"));
        uitest::onNextModal([&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), "Open a template");
            // Makes the file the dialog's selection, which done() needs below. done() is protected
            // in QFileDialog, hence the cast to QDialog, where it is public; being virtual, it
            // still runs the file dialog's version.
            ostreltest::typeIntoFileDialog(fd, tpl);
            // accept() re-checks the choice against the dialog's file model, which is still loading the
            // folder in the background and may leave the dialog open; done() takes the selection as is.
            static_cast<QDialog*>(fd)->done(QDialog::Accepted);
        });
        QTest::mouseClick(child<QPushButton>(&page, "openTemplateButton"), Qt::LeftButton);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(page.startupMode(), WelcomeWidget::OpenTemplate);
        EXPECT_EQ(page.templatePath(), tpl);
        // The folder is stored without the file name, while the recent list gets the full path.
        EXPECT_EQ(QSettings().value(QStringLiteral("paths/lasttemplatepath")).toString(), dir.path());
        EXPECT_TRUE(QSettings().value(QStringLiteral("recentTemplates")).toMap().contains(tpl));
    }
    // The stored paths point into the temporary folder, which disappears with this test, so the
    // lists are removed as well.
    QSettings().remove(QStringLiteral("recentSessions"));
    QSettings().remove(QStringLiteral("recentTemplates"));
}
