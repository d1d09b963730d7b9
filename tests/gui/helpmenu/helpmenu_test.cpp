// The Help menu opens the documents shipped with the program: the manual, the Python reference and
// the folder of Python examples, found where the program looks for its resources (beside it in the
// build tree; share/ostrel4 of an installed tree, wherever it was moved: tests/gui/install runs this
// program from there with OSTREL_EXPECTED_DOCUMENTS naming that folder). The desktop's opener is
// replaced by a recorder, so the test sees what would be opened. Technical Support and Check For
// Updates have nothing to reach: they stay off and say why.
#include "guitest.h"
#include "ostrelwindow.h"
#include "testenv.h"
#include "widgets/desktopservices.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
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

} // namespace
