// The Help menu opens the documents shipped with the program: the manual, the Python reference and
// the folder of Python examples, found where the program looks for its resources (beside it in the
// build tree; share/ostrel4 of an installed tree, wherever it was moved: tests/gui/install runs this
// program from there with OSTREL_EXPECTED_DOCUMENTS naming that folder). The desktop's opener is
// replaced by a recorder, so the test sees what would be opened. Technical Support and Check For
// Updates have nothing to reach: they stay off and say why. Where nothing can show a document or the
// session's folder, a message says so and names the path to open by hand.
#include "guitest.h"
#include "log/log.h"
#include "ostrelwindow.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/desktopservices.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The folder the documents must come from.
QString expectedDocuments()
{
    const QString given = qEnvironmentVariable("OSTREL_EXPECTED_DOCUMENTS");
    return QDir::cleanPath(given.isEmpty() ? QCoreApplication::applicationDirPath() : given);
}

// The local pages an HTML page links to (no addresses with a scheme, no anchors of the page itself).
QStringList localLinks(const QString& page)
{
    QStringList links;
    static const QRegularExpression href(QStringLiteral("href=\"([^\"#:]+)(#[^\"]*)?\""));
    for (auto it = href.globalMatch(readText(page)); it.hasNext();)
        links << it.next().captured(1);
    return links;
}

class HelpMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return true;
        });
    }
    void TearDown() override { desktop::setUrlOpener({}); }

    // Triggers the action and returns the one local path it opened (empty, with a failure, otherwise).
    QString trigger(OstrelWindow& window, const char* name)
    {
        auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
        if (!action) {
            ADD_FAILURE() << "no action " << name;
            return QString();
        }
        EXPECT_TRUE(action->isEnabled()) << name << ": " << action->toolTip().toStdString();
        opened.clear();
        action->trigger();
        if (opened.size() != 1 || !opened.first().isLocalFile()) {
            ADD_FAILURE() << name << " opened " << opened.size() << " addresses";
            return QString();
        }
        return QDir::cleanPath(opened.first().toLocalFile());
    }

    QList<QUrl> opened;
};

TEST_F(HelpMenu, ManualPythonReferenceAndExamplesOpenTheShippedDocuments)
{
    OstrelWindow window;
    const QString documents = expectedDocuments();
    std::printf("Documents expected in %s\n", qPrintable(documents));

    // The manual: its contents page, whose every link leads to a page that is there.
    const QString manual = trigger(window, "actionManual");
    EXPECT_EQ(manual, documents + QStringLiteral("/manual/index.html"));
    EXPECT_TRUE(readText(manual).contains(QStringLiteral("Ostrel 4 manual")));
    const QStringList chapters = localLinks(manual);
    for (const char* chapter : {"pages.html", "schemes.html", "reference-materials.html", "templates.html",
                                "batch.html", "scripting.html", "outputs.html"})
        EXPECT_TRUE(chapters.contains(QLatin1String(chapter))) << chapter;
    for (const QString& link : chapters)
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(manual).dir().filePath(link))) << link.toStdString();

    // The Python reference: the map of docs/python.md with the pages written from the docstrings.
    const QString api = trigger(window, "actionPython_API");
    EXPECT_EQ(api, documents + QStringLiteral("/python-api/index.html"));
    EXPECT_TRUE(readText(api).contains(QStringLiteral("Scripting Ostrel in Python")));
    for (const char* page : {"ostrel.html", "ostrel.pt.html", "ostrel.ui.html", "ostrel.KLB.html", "ostrel_helpers.html", "data.html"}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(localLinks(api).contains(QLatin1String(page)));
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(api).dir().filePath(QLatin1String(page))));
    }
    // Docstrings of the session object and of the template package are on their pages.
    EXPECT_TRUE(readText(QFileInfo(api).dir().filePath(QStringLiteral("data.html"))).contains(QStringLiteral("timeSeriesNames")));
    EXPECT_TRUE(readText(QFileInfo(api).dir().filePath(QStringLiteral("ostrel.pt.html"))).contains(QStringLiteral("PTPyInterface")));

    // The examples: a folder of scripts.
    const QString examples = trigger(window, "actionPython_Examples");
    EXPECT_EQ(examples, documents + QStringLiteral("/python-examples"));
    EXPECT_TRUE(QFileInfo(examples).isDir());
    EXPECT_GE(QDir(examples).entryList({QStringLiteral("*.py")}, QDir::Files).size(), 3);
}

TEST_F(HelpMenu, SupportAndUpdatesStayOffAndSayWhy)
{
    OstrelWindow window;
    // The menu shows its entries' tool tips, so the reason is there to read.
    auto* help = window.findChild<QMenu*>(QStringLiteral("menuHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->toolTipsVisible());
    const struct
    {
        const char* action;
        const char* reason;
    } cases[] = {
        {"actionTechnical_Support", "no support address"},
        {"actionCheck_For_Updates", "no update service"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto* action = window.findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        EXPECT_FALSE(action->isEnabled());
        EXPECT_TRUE(action->toolTip().contains(QLatin1String(c.reason))) << action->toolTip().toStdString();
        action->trigger();
        EXPECT_TRUE(opened.isEmpty());
    }
}

// With an opener that cannot show anything (a desktop without a browser or file manager), each entry
// that opens a document, and Open Session Folder, says so in a message that names the path to open by
// hand as text to select, and in the log.
TEST_F(HelpMenu, WhereNothingCanShowThePathAMessageNamesIt)
{
    Plugins().findPlugins();
    QTemporaryDir folder;
    OstrelWindow window;
    // A saved session gives Open Session Folder its folder.
    QSignalSpy saved(&Session(), &SessionManager::finishedSessionExport);
    Session().saveSession(folder.filePath(QStringLiteral("day.ov4")));
    ASSERT_TRUE(ostreltest::waitFor([&] { return saved.count() > 0 && !Session().ioInProgress(); }, 30000));
    ostreltest::processEvents();

    desktop::setUrlOpener([this](const QUrl& url) {
        opened << url;
        return false;
    });
    const QString documents = expectedDocuments();
    const struct
    {
        const char* action;
        QString path;
    } cases[] = {
        {"actionManual", documents + QStringLiteral("/manual/index.html")},
        {"actionPython_Examples", documents + QStringLiteral("/python-examples")},
        {"actionPython_API", documents + QStringLiteral("/python-api/index.html")},
        {"actionOpen_Session_Folder", QDir(folder.path()).absolutePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        auto* action = window.findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << action->toolTip().toStdString();
        const unsigned long logBefore = OvLog().messageCount();
        QString text;
        Qt::TextInteractionFlags flags;
        guitest::onNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            flags = box->textInteractionFlags();
            guitest::screenshot(box, QStringLiteral("not_shown_%1").arg(QString::fromLatin1(c.action)));
            box->button(QMessageBox::Ok)->click();
        });
        opened.clear();
        action->trigger();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(QDir::cleanPath(opened.first().toLocalFile()), QDir::cleanPath(c.path));
        const QString shown = QDir::toNativeSeparators(QDir::cleanPath(c.path));
        EXPECT_TRUE(text.contains(QStringLiteral("Open it by hand:\n") + shown)) << text.toStdString();
        EXPECT_TRUE(flags.testFlag(Qt::TextSelectableByMouse));
        bool logged = false;
        for (unsigned long i = logBefore; i < OvLog().messageCount(); ++i) {
            const auto entry = OvLog().entryAt(i);
            logged |= entry && entry->type() == LogEntry::Warning && entry->message().contains(shown);
        }
        EXPECT_TRUE(logged);
    }
}

// The desktop's own opener (xdg-open) tells a page shown from one nothing could show by how it ends:
// a status of 0, or still running after the wait (it runs the program that shows the page), is shown;
// any other status, or no opener at all, is not, with the reason in words. Stand-in openers are shell
// scripts that note the argument they were given; on the offscreen platform of the tests the default
// handler never starts one, so no test starts a browser.
TEST(DesktopOpener, APageCountsAsShownOnlyWhenTheOpenerShowedIt)
{
    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("my page.html"));
    const QString noted = dir.filePath(QStringLiteral("argument"));
    const struct
    {
        const char* name;
        const char* body; // empty: no opener installed
        bool shown;
        const char* reason;
    } cases[] = {
        {"handed on", "exit 0", true, ""},
        {"nothing to open it with", "echo 'xdg-open: no method available' >&2\nexit 3", false, "no program on this computer opens it"},
        {"its program failed", "exit 4", false, "the program that opens it failed"},
        {"showing it itself", "sleep 5", true, ""},
        {"no opener", "", false, "xdg-open is not installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(noted);
        QString program;
        if (*c.body) {
            program = dir.filePath(QStringLiteral("opener-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
            QFile script(program);
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(noted, QString::fromLatin1(c.body)).toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QString reason;
        EXPECT_EQ(desktop::openWithProgram(program, QUrl::fromLocalFile(page), &reason), c.shown);
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << reason.toStdString();
        if (*c.body) {
            QFile argument(noted);
            ASSERT_TRUE(argument.open(QIODevice::ReadOnly));
            EXPECT_EQ(QString::fromUtf8(argument.readAll()), page);
        }
    }
    // Without a display the default handler starts nothing (asked only there: on a display it would
    // start the desktop's opener).
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        desktop::setUrlOpener({});
        QString reason;
        EXPECT_FALSE(desktop::openUrl(QUrl::fromLocalFile(page), &reason));
        EXPECT_TRUE(reason.contains(QLatin1String("no display"))) << reason.toStdString();
    }
}

} // namespace
