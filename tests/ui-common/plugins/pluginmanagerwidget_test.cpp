/*
 * Checks the plug-in page against a fixed set of records: which rows the list shows under the type
 * and name filters, what the detail labels say, what the buttons do and how the rows are painted.
 * registerFixtures files the records with the global plug-in host once per process, and each test
 * calls it before building a page. Whether a plug-in is disabled lives in QSettings under its
 * name, so that state carries over from one test to the next. The helpers address rows through the
 * page's proxy model, and so see only what the current filters let through.
 */
#include "delegates/itemdelegates.h"
#include "models/pluginlistmodel.h"
#include "plugins/pluginmanager.h"
#include "widgets/desktopservices.h"
#include "widgets/pluginmanagerwidget.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

using OstrelPlugin::PluginMetaData;

// Fixture records filed with the host as scripted plug-ins are.
void registerFixtures()
{
    // The host outlives a single test, so the guard keeps a second call from filing the same
    // records again.
    static bool done = false;
    if (done) return;
    done = true;
    // This record gives its file in the ninth argument and leaves the eighth empty; the others do
    // the reverse. The path label is expected to show the file name in both cases.
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::Importer, "zircon importer", "Reads zircon runs", "1.2",
                                                  "A. Author", "a@example.org", "Ref 2020", "", "/opt/py/zircon_importer.py",
                                                  true, false, true));
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::DRS, "Trace Lite", "Trace elements", "0.9", "B. Author",
                                                  "b@example.org", "", "/opt/lib/libdrs_trace_lite.so", "", true, false,
                                                  true));
    // The first of the three flags is false only here, and this is the record expected to show as
    // broken.
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::QAQC, "broken check", "Fails to load", "0.1", "C. Author",
                                                  "", "", "/opt/lib/libqaqc_broken.so", "", false, false, true));
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::UI, "heat map", "Pick on a map", "2.0", "D. Author", "", "",
                                                  "/opt/lib/libheatmap.so", "", true, true, true));
    Plugins().registerPythonPlugin(PluginMetaData(OstrelPlugin::Exporter, "csv out", "Writes CSV", "1.0", "E. Author", "",
                                                  "", "/opt/lib/libexporter_csv.so", "", true, false, true));
    // Makes heat map the one record that loads but is switched off.
    QSettings().setValue(QStringLiteral("Plugins/heat map/disabled"), true);
}

// Names in the order shown, after sorting and filtering.
QStringList listed(PluginManagerWidget& page)
{
    QStringList names;
    for (int r = 0; r < page.proxy()->rowCount(); ++r)
        names.append(page.proxy()->index(r, 0).data().toString());
    return names;
}

// The name has to be the object name of a QLabel within the page.
QString label(PluginManagerWidget& page, const char* name)
{
    return page.findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// Makes the named row current, as a user's click would. The row must pass the filters in force, or
// match finds nothing. A failed ASSERT leaves only this helper, not the calling test.
void select(PluginManagerWidget& page, const QString& name)
{
    const QModelIndexList hits = page.proxy()->match(page.proxy()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    ASSERT_EQ(hits.size(), 1);
    // The hit is an index of the proxy, which is the model the view shows, so it needs no mapping.
    page.listView()->setCurrentIndex(hits.first());
}

} // namespace

TEST(PluginManagerWidgetTest, FiltersByTypeAndName)
{
    registerFixtures();
    // The exact lists below hold only while the host has no other plug-ins of the listed types.
    PluginManagerWidget page;
    // Exporters have no button and are never listed.
    EXPECT_EQ(listed(page), (QStringList{"Trace Lite", "broken check", "heat map", "zircon importer"}));
    QTest::mouseClick(page.findChild<QToolButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    // The order is case-sensitive: the capital T of Trace Lite sorts before the lower-case b, h
    // and z.
    EXPECT_EQ(listed(page), (QStringList{"Trace Lite", "broken check", "heat map"}));
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("searchLineEdit"));
    QTest::keyClicks(search, QStringLiteral("ZIRCON"));
    EXPECT_TRUE(listed(page).isEmpty()); // the importer is hidden by type
    QTest::mouseClick(page.findChild<QToolButton*>(QStringLiteral("importButton")), Qt::LeftButton);
    // The search text is still in force, so bringing the importers back leaves just the one match.
    EXPECT_EQ(listed(page), QStringList{"zircon importer"}); // case ignored
    EXPECT_EQ(page.proxy()->sourceModel()->headerData(0, Qt::Horizontal).toString(), "Plugins");
}

TEST(PluginManagerWidgetTest, DetailsStatusAndShow)
{
    registerFixtures();
    QList<QUrl> opened;
    // Catches the addresses instead of opening them. The lambda refers to the local list, so the
    // opener is reset before the test ends.
    desktop::setUrlOpener([&](const QUrl& u) {
        opened.append(u);
        return true;
    });
    uitest::applyTheme(QStringLiteral("dark"));
    PluginManagerWidget page;
    page.show();

    // Show without a selection does nothing, even after an outside showPlugin.
    page.showPlugin(QStringLiteral("Trace Lite"));
    QTest::mouseClick(page.findChild<QToolButton*>(QStringLiteral("showButton")), Qt::LeftButton);
    EXPECT_TRUE(opened.isEmpty());
    // showPlugin alone does not make a row current, and the show button goes by the current row.
    EXPECT_TRUE(page.currentName().isEmpty());

    struct Case {
        const char* name;
        const char* type;
        const char* path;
        const char* status;
        bool buttonEnabled;
        // Null where the button is disabled and its text is not checked.
        const char* button;
    };
    const Case cases[] = {
        {"zircon importer", "Importer", "zircon_importer.py", "Enabled and appears to work.", true, "Disable"},
        {"Trace Lite", "Data reduction scheme", "libdrs_trace_lite.so", "Enabled and appears to work.", true, "Disable"},
        {"heat map", "User interface", "libheatmap.so", "Disabled and appears to work.", true, "Enable"},
        {"broken check", "QA/QC", "libqaqc_broken.so", "This plugin seems to be broken.", false, nullptr},
    };
    auto* status = page.findChild<QToolButton*>(QStringLiteral("statusButton"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select(page, QString::fromLatin1(c.name));
        EXPECT_EQ(page.currentName(), c.name);
        EXPECT_EQ(label(page, "nameLabel"), c.name);
        EXPECT_EQ(label(page, "typeLabel"), c.type);
        EXPECT_EQ(label(page, "pathLabel"), c.path);
        EXPECT_EQ(label(page, "statusLabel"), c.status);
        EXPECT_EQ(status->isEnabled(), c.buttonEnabled);
        if (c.button) {
            EXPECT_EQ(status->text(), c.button);
        }
        if (QString::fromLatin1(c.name) == "heat map") {
            ostreltest::processEvents();
            uitest::saveScreenshot(&page, QStringLiteral("plugin_manager_dark"));
        }
    }
    EXPECT_EQ(label(page, "typeLabel"), "QA/QC");

    select(page, QStringLiteral("Trace Lite"));
    QTest::mouseClick(page.findChild<QToolButton*>(QStringLiteral("showButton")), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1);
    // The folder is opened, not the library in it: /opt/lib/libdrs_trace_lite.so gives /opt/lib.
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QStringLiteral("/opt/lib")));

    // Disable twice: back to "Disable", setting false, status text as shown.
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_EQ(status->text(), "Enable");
    EXPECT_TRUE(QSettings().value(QStringLiteral("Plugins/Trace Lite/disabled")).toBool());
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_EQ(status->text(), "Disable");
    // Ending on false also matters to the row colour test, which expects Trace Lite to be green.
    EXPECT_FALSE(QSettings().value(QStringLiteral("Plugins/Trace Lite/disabled")).toBool());
    EXPECT_EQ(label(page, "statusLabel"), "Enabled and appears to work.");
    desktop::setUrlOpener({});

    // The theme is changed before the second page is built, and set back to dark afterwards.
    uitest::applyTheme(QStringLiteral("light"));
    PluginManagerWidget light;
    light.show();
    select(light, QStringLiteral("broken check"));
    ostreltest::processEvents();
    uitest::saveScreenshot(&light, QStringLiteral("plugin_manager_light"));
    uitest::applyTheme(QStringLiteral("dark"));
}

// The list draws each plug-in as a row with a status dot: green works, grey switched off, red broken.
TEST(PluginManagerWidgetTest, RowsShowTheirStatusColour)
{
    registerFixtures();
    PluginManagerWidget page;
    page.show();
    ostreltest::processEvents();
    QListView* list = page.listView();
    ASSERT_NE(qobject_cast<PluginManagerDelegate*>(list->itemDelegate()), nullptr);
    // Only the viewport is grabbed, so visualRect's coordinates can index the image directly at a
    // device pixel ratio of 1, and the rows have to be in view.
    const QImage image = list->viewport()->grab().toImage();
    struct Case { const char* name; QColor dot; };
    const Case cases[] = {{"zircon importer", Qt::green}, {"broken check", Qt::red}, {"Trace Lite", Qt::green}, {"heat map", Qt::gray}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndexList hits =
            page.proxy()->match(page.proxy()->index(0, 0), Qt::DisplayRole, QString::fromLatin1(c.name), 1, Qt::MatchExactly);
        ASSERT_EQ(hits.size(), 1);
        const QRect row = list->visualRect(hits.first());
        // At 24 px or less the dot's square would be empty. A row of 48 px, for example, gives a
        // square of 24 px.
        ASSERT_GT(row.height(), 24);
        // The dot's square: 4 px in from the left, 12 px below the top, row height - 24 wide.
        const QRect dot(row.left() + 4, row.top() + 12, row.height() - 24, row.height() - 24);
        const QColor centre = image.pixelColor(dot.center());
        // Adds up the differences in red, green and blue. The limit of 60 leaves room for blending
        // yet keeps the states apart: pure green against Qt::gray (160, 160, 164) differs by 160 +
        // 95 + 164 = 419.
        EXPECT_LT(std::abs(centre.red() - c.dot.red()) + std::abs(centre.green() - c.dot.green()) +
                      std::abs(centre.blue() - c.dot.blue()),
                  60)
            << centre.name().toStdString();
    }
    uitest::saveScreenshot(list, QStringLiteral("plugin_manager_rows"));
}
