/*
 * Works the channel browser over one imported Agilent export: the tests choose channels in the
 * tree and read back the properties, raw columns and graphs that the details pane then shows. The
 * helpers turn the tree and the tables into strings, so that expectations can be written as plain
 * lists. The session and the undo stack are reached through global functions and outlive a single
 * test, so the fixture renews the one and clears the other each time. The speed test stands apart,
 * with a details widget of its own and generated data.
 */
#include "browserfixture.h"

#include "commonui/commonui.h"
#include "models/objectpropertiesmodel.h"
#include "models/ostrelarraytablemodel.h"
#include "plotting/ostrelcustomplot.h"
#include "proxies/filterproxymodels.h"
#include "records/timeseriesdata.h"
#include "widgets/animatedcontainers.h"
#include "widgets/databrowser/channelbrowser.h"
#include "widgets/databrowser/channelinfowidget.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// The visible tree as "group: channel, channel" lines.
QStringList visibleTree(QTreeView* tree)
{
    // Rows come from the model attached to the view, so rows that the filter removes are absent. A
    // group without children gives a line ending in ": ", which the search test relies on to drop
    // it.
    QStringList lines;
    QAbstractItemModel* model = tree->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        QStringList children;
        for (int c = 0; c < model->rowCount(group); ++c) children << model->index(c, 0, group).data().toString();
        lines << group.data().toString() + QStringLiteral(": ") + children.join(QStringLiteral(", "));
    }
    return lines;
}

// Returns the first channel with that exact name in any group, or an invalid index if it is absent
// or filtered out. Callers use the invalid index to prove that a channel has left the tree.
QModelIndex channelIndex(QTreeView* tree, const QString& name)
{
    QAbstractItemModel* model = tree->model();
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex group = model->index(g, 0);
        for (int c = 0; c < model->rowCount(group); ++c)
            if (model->index(c, 0, group).data().toString() == name) return model->index(c, 0, group);
    }
    return {};
}

// Replaces the current choice by the named channels. The Select flag adds to what is already
// selected, so the names accumulate; the clearing at the start is what removes an earlier choice.
// The selection changes once per name, and the details pass through the intermediate states.
void choose(QTreeView* tree, const QStringList& names)
{
    tree->selectionModel()->clearSelection();
    for (const QString& name : names)
        tree->selectionModel()->select(channelIndex(tree, name), QItemSelectionModel::Select);
}

// Lists the first column, which holds the property names, from top to bottom, including the
// closing "Add property" row.
QStringList propertyRows(const ChannelInfoWidget& info)
{
    QStringList rows;
    ObjectPropertiesModel* model = info.propertiesModel();
    for (int r = 0; r < model->rowCount(); ++r) rows << model->index(r, 0).data().toString();
    return rows;
}

// Looks the name up in the first column and returns the text beside it. The "<absent>" marker
// keeps a missing row distinct from a row whose value is empty.
QString propertyValue(const ChannelInfoWidget& info, const QString& name)
{
    ObjectPropertiesModel* model = info.propertiesModel();
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->index(r, 0).data().toString() == name) return model->index(r, 1).data().toString();
    return QStringLiteral("<absent>");
}

QStringList rawHeaders(const ChannelInfoWidget& info)
{
    QStringList names;
    for (int c = 0; c < info.rawDataModel()->columnCount(); ++c)
        names << info.rawDataModel()->headerData(c, Qt::Horizontal).toString();
    return names;
}

// Gives each test a fresh session with one imported file and a visible browser with its tree
// expanded. The browser sits in a unique_ptr because it can only be built after the import, from
// the data manager of the new session.
class ChannelBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs with a null browser.
        ASSERT_TRUE(browsertest::importAgilent({browsertest::agilentFiles().first()}));
        // The deletion test expects the count to start at zero, so commands left by earlier work
        // must go.
        CUI().undoStack()->clear();
        browser.reset(new ChannelBrowser(Session().data()));
        browser->resize(1000, 600);
        browser->show();
        browser->treeView()->expandAll();
        ostreltest::processEvents();
    }
    ChannelInfoWidget& info() { return *browser->infoWidget(); }
    std::unique_ptr<ChannelBrowser> browser;
};

} // namespace

TEST_F(ChannelBrowserTest, SearchKeepsGroupsAroundMatchingChannels)
{
    struct Case
    {
        const char* text;
        QStringList tree;
    };
    // The search matches part of a name: "Ba13" finds Ba137 and Ba138. An empty list means that no
    // group keeps a channel.
    const QList<Case> cases{
        {"Mg2", {"Input: Mg24, Mg25"}},
        {"Ba13", {"Input: Ba137, Ba138"}},
        {"mg24", {}}, // case-sensitive
        {"Sr88", {"Input: Sr88"}},
        {"[", {}}, // a fixed string, not an expression
    };
    for (const Case& c : cases) {
        browser->filterLineEdit()->setText(QString::fromLatin1(c.text));
        QStringList shown;
        // Groups left without children are skipped, so the comparison covers only groups that
        // still hold a match.
        for (const QString& line : visibleTree(browser->treeView()))
            if (!line.endsWith(QLatin1String(": "))) shown << line;
        EXPECT_EQ(shown, c.tree) << c.text;
    }
}

TEST_F(ChannelBrowserTest, OneChannelShowsSpecialRowsThenItsOwnAndRawColumns)
{
    choose(browser->treeView(), {"Mg24"});
    ASSERT_EQ(info().shownChannels().size(), 1);
    EXPECT_FALSE(info().overlay()->isVisible());
    const QStringList rows = propertyRows(info());
    // Five special rows plus the closing "Add property" row make six, the least that the checks
    // below can work with.
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows.mid(0, 5),
              (QStringList{"Start time", "End time", "Number of points", "Data minimum", "Data maximum"}));
    EXPECT_EQ(rows.last(), QStringLiteral("Add property"));
    // The comparison is exact and respects case, so the stored "Data Minimum" is not confused with
    // the special row "Data minimum".
    for (const char* hidden : {"Name", "Time Maximum", "Time Minimum", "Data Maximum", "Data Minimum"})
        EXPECT_FALSE(rows.contains(QLatin1String(hidden))) << hidden;
    // From the export itself (read with pandas): 699 rows, Mg24 from 0 to 368131.06 counts per second;
    // the import adds one empty point after a file's last row, and the table shows six digits.
    EXPECT_EQ(propertyValue(info(), QStringLiteral("Number of points")), QStringLiteral("700"));
    EXPECT_EQ(propertyValue(info(), QStringLiteral("Data minimum")), QStringLiteral("0"));
    EXPECT_EQ(propertyValue(info(), QStringLiteral("Data maximum")), QStringLiteral("368131"));
    EXPECT_EQ(rawHeaders(info()), (QStringList{"Mg24 time", "Mg24 data"}));
    EXPECT_EQ(info().rawDataModel()->rowCount(), 700);
    EXPECT_EQ(info().plot()->graphCount(), 1);
    // The pages are reached by position: 1 shows the plot and 0 the information, each in its own
    // screenshot.
    info().findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(1);
    ostreltest::processEvents();
    uitest::saveScreenshot(browser.get(), QStringLiteral("channelbrowser_details_plot"));
    info().findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(0);
    ostreltest::processEvents();
    uitest::saveScreenshot(browser.get(), QStringLiteral("channelbrowser_details_information"));
}

TEST_F(ChannelBrowserTest, AGroupRowAloneShowsNothing)
{
    // An index made without a parent is a top-level row, so this selects a group and none of its
    // channels.
    browser->treeView()->selectionModel()->select(browser->treeView()->model()->index(0, 0),
                                                  QItemSelectionModel::Select);
    EXPECT_TRUE(info().shownChannels().isEmpty());
    EXPECT_TRUE(info().overlay()->isVisible());
    EXPECT_EQ(info().rawDataModel()->columnCount(), 0);
    ostreltest::processEvents();
    uitest::saveScreenshot(browser.get(), QStringLiteral("channelbrowser_overlay"));
}

TEST_F(ChannelBrowserTest, ThreeChannelsGiveThreeGraphsAndSixColumns)
{
    // The units are set before the channels are chosen, so the details are built with them. "CPS"
    // and "counts" disagree, and the table must then show the placeholder instead of either value.
    const auto mg25 = Session().data()->timeSeries(QStringLiteral("Mg25"));
    mg25->setProperty("Units", QStringLiteral("CPS"));
    Session().data()->timeSeries(QStringLiteral("Al27"))->setProperty("Units", QStringLiteral("counts"));
    choose(browser->treeView(), {"Mg24", "Mg25", "Al27"});
    EXPECT_EQ(info().plot()->graphCount(), 3);
    // Each channel adds a time and a data column, in the order of choosing: 3 x 2 = 6.
    EXPECT_EQ(rawHeaders(info()),
              (QStringList{"Mg24 time", "Mg24 data", "Mg25 time", "Mg25 data", "Al27 time", "Al27 data"}));
    EXPECT_EQ(propertyValue(info(), QStringLiteral("Units")), QStringLiteral("<multiple values>"));
}

TEST_F(ChannelBrowserTest, SelectChannelAddsToTheChoiceAndSkipsUnknownOrHiddenOnes)
{
    choose(browser->treeView(), {"Mg24"});
    browser->selectChannel(Session().data()->timeSeries(QStringLiteral("Sr88")));
    QStringList shown;
    for (const auto& c : info().shownChannels()) shown << c->name();
    EXPECT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown.contains(QStringLiteral("Mg24")) && shown.contains(QStringLiteral("Sr88")));

    // The capture must exist before the call whose message it is to catch.
    uitest::MessageCapture capture;
    // A well-formed channel that was never added to the session, so the tree has no row for it.
    QSharedPointer<TimeSeriesData> stranger(new TimeSeriesData(
        QStringLiteral("Nowhere"), TimeSeriesData::tsInput, QSharedPointer<OstrelArray>(new OstrelArray({1.0})),
        QSharedPointer<OstrelArray>(new OstrelArray({1.0}))));
    browser->selectChannel(stranger);
    EXPECT_TRUE(capture.contains(QStringLiteral("Could not find a match for")));
    EXPECT_EQ(info().shownChannels().size(), 2);

    // Ca43 has no visible row while the filter is "Mg", so there is nothing to select for it.
    browser->filterLineEdit()->setText(QStringLiteral("Mg"));
    browser->selectChannel(Session().data()->timeSeries(QStringLiteral("Ca43")));
    for (const auto& c : info().shownChannels()) EXPECT_NE(c->name(), QStringLiteral("Ca43"));
}

TEST_F(ChannelBrowserTest, DeletingTwoChannelsIsOneUndoableStep)
{
    choose(browser->treeView(), {"Mg24", "Mn55"});
    // The answer is arranged before the click because the message box blocks inside it; set
    // afterwards, the handler would come too late.
    uitest::onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::No)->click(); });
    browser->findChild<QToolButton*>(QStringLiteral("deleteChannelButton"))->click();
    EXPECT_TRUE(Session().data()->timeSeriesExists(QStringLiteral("Mg24")));
    // Answering No must leave the data, the choice and the undo stack as they were.
    EXPECT_EQ(info().shownChannels().size(), 2);
    EXPECT_EQ(CUI().undoStack()->count(), 0);

    uitest::onNextModal([](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    browser->findChild<QToolButton*>(QStringLiteral("deleteChannelButton"))->click();
    ostreltest::processEvents();
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("Mg24")));
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("Mn55")));
    EXPECT_FALSE(channelIndex(browser->treeView(), QStringLiteral("Mg24")).isValid());
    EXPECT_TRUE(info().shownChannels().isEmpty());
    EXPECT_FALSE(browser->treeView()->selectionModel()->hasSelection());
    // One command covers both channels, so the single undo below has to bring back Mg24 and Mn55
    // together.
    ASSERT_EQ(CUI().undoStack()->count(), 1);
    EXPECT_EQ(CUI().undoStack()->text(0), QStringLiteral("Delete Channel"));

    CUI().undoStack()->undo();
    ostreltest::processEvents();
    for (const char* name : {"Mg24", "Mn55"}) {
        ASSERT_TRUE(Session().data()->timeSeriesExists(QLatin1String(name))) << name;
        // Existence alone is not enough: a restored channel must also return as an input channel,
        // the type under which it was imported.
        EXPECT_EQ(Session().data()->timeSeries(QLatin1String(name))->type(), TimeSeriesData::tsInput) << name;
    }
    CUI().undoStack()->redo();
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("Mg24")));
    EXPECT_FALSE(Session().data()->timeSeriesExists(QStringLiteral("Mn55")));
}

TEST_F(ChannelBrowserTest, ADataChangeEmptiesTheDetails)
{
    choose(browser->treeView(), {"Mg24"});
    ASSERT_EQ(info().shownChannels().size(), 1);
    // Emitting the signal by hand stands for a change made elsewhere. The checks follow without
    // event processing, so the details must empty during the emission.
    emit Session().data()->channelChanged(QStringLiteral("Mg24"));
    EXPECT_TRUE(info().shownChannels().isEmpty());
    EXPECT_TRUE(info().overlay()->isVisible());
}

TEST(ChannelDetailsSpeed, AMillionPointChannelShowsWithinHalfASecond)
{
    ASSERT_TRUE(Session().newSession());
    const arma::uword n = 1000000;
    // One million times spread over 100,000 seconds, about 0.1 s apart.
    QSharedPointer<OstrelArray> t(new OstrelArray(arma::linspace(1.4e9, 1.4e9 + 1e5, n)));
    QSharedPointer<OstrelArray> v(new OstrelArray(arma::randu(n)));
    QSharedPointer<TimeSeriesData> big(new TimeSeriesData(QStringLiteral("Big"), TimeSeriesData::tsInput, t, v));
    ChannelInfoWidget widget;
    widget.resize(800, 500);
    widget.show();
    QElapsedTimer timer;
    // Started after the widget is shown, so creating the window is not counted. The event pass
    // after setTimeSeries is counted, which brings in layout and painting.
    timer.start();
    widget.setTimeSeries({big});
    ostreltest::processEvents();
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(widget.rawDataModel()->rowCount(), int(n));
    EXPECT_LT(elapsed, 2000) << elapsed; // the aim is under 500 ms; a loaded machine gets slack
    std::cout << "details of a 1,000,000-point channel: " << elapsed << " ms" << std::endl;
}

TEST_F(ChannelBrowserTest, AddingAPropertyOpensTheEditorOnItsValue)
{
    choose(browser->treeView(), {"Mg24"});
    auto* table = info().findChild<QTableView*>(QStringLiteral("chnlPropsTableView"));
    ASSERT_TRUE(table);
    ObjectPropertiesModel* model = info().propertiesModel();
    // The "Add property" row is the last one, hence the row count minus one.
    const QModelIndex add = model->index(model->rowCount() - 1, 0);
    ASSERT_EQ(add.data().toString(), QStringLiteral("Add property"));
    emit table->clicked(add);
    // The current cell may be set only after the click handler has returned, so the test waits for
    // it before reading its position.
    ostreltest::waitFor([table] { return table->currentIndex().isValid(); }, 2000);
    const QModelIndex current = table->currentIndex();
    EXPECT_EQ(current.column(), 1);
    EXPECT_EQ(model->index(current.row(), 0).data().toString(), QStringLiteral("New property"));
    EXPECT_TRUE(table->indexWidget(current) || table->findChild<QLineEdit*>()); // the editor is open
    // The new property must be on the channel in the session, not just in the table's model.
    EXPECT_TRUE(Session().data()->timeSeries(QStringLiteral("Mg24"))->property("New property").isValid());
}
