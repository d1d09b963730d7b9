/*
 * Tests the page that puts five browsers behind one tab bar: the order of tabs and pages,
 * switching by call and by action, the jump to a channel's details, and the change of language.
 * The checked tab and the shown page are read separately, from the bar's actions and from the
 * stack, because one can change without the other. The language tests install a small translator,
 * deliver the change event themselves and remove the translator before they compare texts. Each
 * test starts with a new session, which the page's browsers then work on.
 */
#include "browserfixture.h"

#include "plotting/ostrelaction.h"
#include "records/timeseriesdata.h"
#include "widgets/databrowser/channelbrowser.h"
#include "widgets/databrowser/channelinfowidget.h"
#include "widgets/databrowser/databrowser.h"
#include "widgets/databrowser/filesbrowser.h"
#include "widgets/databrowser/referencematerialbrowser.h"
#include "widgets/databrowser/samplesbrowser.h"
#include "widgets/databrowser/selectionbrowser.h"
#include "widgets/ostrelbars.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// Collects the actions that are OstrelActions, in bar order. The cast gives null for the spacers
// and for plain actions, so positions in this list are tab numbers, not positions in the bar.
QList<OstrelAction*> tabs(const DataBrowser& page)
{
    QList<OstrelAction*> found;
    for (QAction* a : page.tabBar()->actions())
        if (auto* tab = qobject_cast<OstrelAction*>(a)) found << tab;
    return found;
}

// Returns a list so that a comparison with one name also fails when no tab or more than one is
// checked.
QStringList checkedTabs(const DataBrowser& page)
{
    QStringList names;
    for (OstrelAction* tab : tabs(page))
        if (tab->isChecked()) names << tab->text();
    return names;
}

// Translates the five tab titles and the window title of the page, as a German catalogue would.
class PageTranslator : public QTranslator
{
public:
    // A null string means "no translation here", and Qt then falls back to the source text. That
    // is the answer for foreign contexts and, through the map's default value, for unknown texts.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        if (QLatin1String(context) != QLatin1String("DataBrowser")) return QString();
        static const QMap<QString, QString> texts{{"Files", "Dateien"},
                                                  {"Samples", "Proben"},
                                                  {"Channels", "Kanäle"},
                                                  {"Selections", "Auswahlen"},
                                                  {"Reference Materials", "Referenzmaterialien"},
                                                  {"Data Browser", "Datenbrowser"}};
        return texts.value(QString::fromUtf8(source));
    }
    // A QTranslator without a loaded catalogue counts as empty, and installTranslator returns
    // false for an empty one. The override makes this one count as filled.
    bool isEmpty() const override { return false; }
};

} // namespace

TEST(DataBrowserPage, OpensOnFilesWithTheFiveTabsInOrder)
{
    ASSERT_TRUE(Session().newSession());
    DataBrowser page;
    const QList<OstrelAction*> all = tabs(page);
    QStringList titles;
    for (OstrelAction* tab : all) titles << tab->text();
    EXPECT_EQ(titles, (QStringList{"Files", "Samples", "Channels", "Selections", "Reference Materials"}));
    // The bar reads: leading spacer, the five tabs, trailing spacer.
    ASSERT_EQ(page.tabBar()->actions().size(), 7);
    // The leading spacer shifts the tabs by one: tab 0 is action 1 and tab 4 is action 5. The size
    // assertion above keeps these positions in range.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page.tabBar()->actions().at(i + 1), all.at(i));
    EXPECT_EQ(page.stack()->currentWidget(), page.filesBrowser());
    EXPECT_EQ(checkedTabs(page), QStringList{"Files"});
    // The pages in tab order.
    const QList<QWidget*> pages{page.filesBrowser(), page.samplesBrowser(), page.channelBrowser(),
                                page.selectionBrowser(), page.referenceMaterialBrowser()};
    for (int i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(pages.at(i)) << i;
        EXPECT_EQ(page.stack()->widget(i), pages.at(i)) << i;
    }
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Data Browser"));
}

TEST(DataBrowserPage, SelectTabAndClicksShowTheirPage)
{
    ASSERT_TRUE(Session().newSession());
    DataBrowser page;
    page.selectTab(2);
    EXPECT_EQ(page.stack()->currentWidget(), page.channelBrowser());
    EXPECT_EQ(checkedTabs(page), QStringList{"Channels"});

    // Out-of-range indices change nothing.
    for (int index : {-1, 5, 100}) {
        // Valid indices run from 0 to 4, so -1 and 5 lie just outside on either side, and 100 lies
        // far beyond.
        page.selectTab(index);
        EXPECT_EQ(page.stack()->currentWidget(), page.channelBrowser()) << index;
        EXPECT_EQ(checkedTabs(page), QStringList{"Channels"}) << index;
    }

    // Triggering the action takes the same route as a click on its button, so the tab and the page
    // must both follow.
    tabs(page).at(1)->trigger();
    EXPECT_EQ(page.stack()->currentWidget(), page.samplesBrowser());
    EXPECT_EQ(checkedTabs(page), QStringList{"Samples"});
    // Clicking the checked tab again keeps it checked and its page shown.
    tabs(page).at(1)->trigger();
    EXPECT_EQ(page.stack()->currentWidget(), page.samplesBrowser());
    EXPECT_EQ(checkedTabs(page), QStringList{"Samples"});
}

TEST(DataBrowserPage, ChannelPropertiesLeaveTheCheckedTab)
{
    ASSERT_TRUE(browsertest::importAgilent({browsertest::agilentFiles().first()}));
    DataBrowser page;
    // Samples is neither the opening tab nor the one for channels, so the check below can tell
    // that the tab was left alone.
    page.selectTab(1);
    const auto mg24 = Session().data()->timeSeries(QStringLiteral("Mg24"));
    ASSERT_TRUE(mg24);
    page.showChannelProperties(mg24);
    EXPECT_EQ(page.stack()->currentWidget(), page.channelBrowser());
    EXPECT_EQ(checkedTabs(page), QStringList{"Samples"});
    const auto shown = page.channelBrowser()->infoWidget()->shownChannels();
    ASSERT_EQ(shown.size(), 1);
    // Compares the shared pointers: the details must hold the session's own channel, not another
    // one with equal contents.
    EXPECT_EQ(shown.first(), mg24);
}

TEST(DataBrowserPage, RetranslatesTabsAndTitle)
{
    ASSERT_TRUE(Session().newSession());
    DataBrowser page;
    // An action of another class, and one without an English title, keep their texts.
    auto* plain = new QAction(QStringLiteral("plain"), &page);
    page.tabBar()->appendAction(plain);
    // Being an OstrelAction, this one is picked up by tabs(), so its unchanged text closes the
    // expected list. The plain action is not picked up and is checked by itself.
    auto* untitled = new OstrelAction(QStringLiteral("untitled"), &page);
    page.tabBar()->appendAction(untitled);

    PageTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QEvent change(QEvent::LanguageChange);
    // sendEvent returns only after the page has handled the event, so the texts are set while the
    // translator is still installed. No events are processed before the checks, which therefore
    // read what this handler left.
    QCoreApplication::sendEvent(&page, &change);
    QCoreApplication::removeTranslator(&translator);

    QStringList titles;
    for (OstrelAction* tab : tabs(page)) titles << tab->text();
    EXPECT_EQ(titles, (QStringList{"Dateien", "Proben", QString::fromUtf8("Kanäle"), "Auswahlen",
                                   "Referenzmaterialien", "untitled"}));
    EXPECT_EQ(plain->text(), QStringLiteral("plain"));
    EXPECT_EQ(page.windowTitle(), QStringLiteral("Datenbrowser"));
}

TEST(DataBrowserPage, ScreenshotsOfTheFiveTabs)
{
    ASSERT_TRUE(browsertest::importAgilent());
    DataBrowser page;
    page.resize(1025, 660);
    page.show();
    // Must stay in tab order, since the loop uses the same number for the tab and for the file
    // name.
    const char* names[] = {"files", "samples", "channels", "selections", "referencematerials"};
    for (int i = 0; i < 5; ++i) {
        page.selectTab(i);
        ostreltest::processEvents();
        uitest::saveScreenshot(&page, QStringLiteral("databrowser_tab_%1").arg(QLatin1String(names[i])));
    }
}

namespace {

// Answers one text of one context, as a catalogue of another language would.
class OneTextTranslator : public QTranslator
{
public:
    // The context and the source are kept as bare pointers, so the strings passed in must outlive
    // the translator; the literals used below do. The target is copied into a QString.
    OneTextTranslator(const char* context, const char* source, const char* target)
        : m_context(context), m_source(source), m_target(QString::fromUtf8(target))
    {
    }
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        return QLatin1String(context) == QLatin1String(m_context) && QLatin1String(source) == QLatin1String(m_source)
                   ? m_target
                   : QString();
    }
    bool isEmpty() const override { return false; }

private:
    const char* m_context;
    const char* m_source;
    QString m_target;
};

} // namespace

TEST(DataBrowserPage, BrowsersFollowAChangeOfLanguage)
{
    ASSERT_TRUE(Session().newSession());
    DataBrowser page;
    struct Case
    {
        const char* context;
        const char* source;
        const char* target;
        QWidget* browser;
        // A function rather than a string, because the text has to be read after the language
        // change and not when the table is built.
        std::function<QString()> shown;
    };
    auto buttonText = [&page](const char* name) {
        // The name is captured by value, as the outer call's parameter is gone when the returned
        // function runs. The button is looked up again at each call.
        return [&page, name] { return page.findChild<QToolButton*>(QLatin1String(name))->text(); };
    };
    const QList<Case> cases{
        {"FilesBrowser", "Unload", "Entladen", page.filesBrowser(), buttonText("unloadButton")},
        {"SamplesBrowser", "Auto selections", "Auswahlen automatisch", page.samplesBrowser(),
         buttonText("autoToolButton")},
        {"ChannelBrowser", "Search...", "Suchen...", page.channelBrowser(),
         [&page] { return page.channelBrowser()->filterLineEdit()->placeholderText(); }},
    };
    for (const Case& c : cases) {
        // Each pass has a translator that knows a single text, so a match can only come from the
        // browser under test asking for that context and source.
        OneTextTranslator translator(c.context, c.source, c.target);
        QCoreApplication::installTranslator(&translator);
        QEvent change(QEvent::LanguageChange);
        // The event goes to the browser itself and not to the page, so each browser must handle
        // the change on its own.
        QCoreApplication::sendEvent(c.browser, &change);
        QCoreApplication::removeTranslator(&translator);
        EXPECT_EQ(c.shown(), QString::fromUtf8(c.target)) << c.context;
    }
}
