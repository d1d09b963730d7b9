// The channel picker: its menu in both modes, the search, the order of the announced channels, the
// pruning of deleted channels, and the combo box's face.

#include "commonui/commonui.h"
#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "testenv.h"
#include "widgets/channelsmenu.h"
#include "../uitesthelpers.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

// Fixture with seven channels: four inputs, one intermediate and two outputs, registered out of
// mass order. "Ca43" and "ca44" differ in case for the search, and TotalBeam is the one without a
// mass, which brings the ordering by name into play.
class ChannelPicker : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(Session().newSession());
        ostreltest::processEvents();
        data = Session().data();
        u = add("U238", TimeSeriesData::tsInput, 238);
        pb = add("Pb206", TimeSeriesData::tsInput, 206);
        ca = add("Ca43", TimeSeriesData::tsInput, 43);
        add("ca44", TimeSeriesData::tsInput, 44);
        total = add("TotalBeam", TimeSeriesData::tsIntermediate, -1);
        add("Ca43_ppm", TimeSeriesData::tsOutput, 43);
        add("U_ppm", TimeSeriesData::tsOutput, 238);
    }
    QSharedPointer<TimeSeriesData> add(const QString& name, TimeSeriesData::TimeSeriesType type, double mass)
    {
        auto c = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}),
                                                        QSharedPointer<OstrelArray>::create(OstrelArray{1, 2}));
        // Zero or less means no mass: TotalBeam passes -1 and gets no "Mass" property at all,
        // rather than a negative one.
        if (mass > 0) c->setProperty("Mass", mass);
        data->registerTimeSeries(type, c, true);
        return c;
    }
    static QMenu* submenu(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }
    // Returns the parent menu's action, not the submenu: whether a type is hidden by the search
    // shows in that action's visibility.
    static QAction* submenuAction(QMenu& menu, const QString& title)
    {
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == title) return a;
        return nullptr;
    }
    static QCheckBox* box(QMenu* sub, const QString& name)
    {
        // With multiple choice a channel is a check box inside a QWidgetAction. Actions without a
        // widget, or whose widget is something else, fail a cast and are passed over, so null
        // means no box of that name.
        for (QAction* a : sub->actions())
            if (auto* w = qobject_cast<QWidgetAction*>(a))
                if (auto* b = qobject_cast<QCheckBox*>(w->defaultWidget()); b && b->text() == name) return b;
        return nullptr;
    }
    static QStringList names(const QList<QSharedPointer<TimeSeriesData>>& list)
    {
        QStringList n;
        for (const auto& c : list) n << c->name();
        return n;
    }
    static QLineEdit* searchField(QMenu& menu) { return menu.findChild<QLineEdit*>(); }
    // Compares the action's own text, which holds the channel's name in both modes, so it also
    // finds the widget actions that box() unwraps.
    static QAction* entry(QMenu* sub, const QString& name)
    {
        for (QAction* a : sub->actions())
            if (a->text() == name) return a;
        return nullptr;
    }
    static QToolButton* button(QMenu& menu, const QString& text)
    {
        for (QToolButton* b : menu.findChildren<QToolButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    DataManager* data = nullptr;
    QSharedPointer<TimeSeriesData> u, pb, ca, total;
};

TEST_F(ChannelPicker, SingleChoiceByDefault)
{
    ChannelsMenu menu(data);
    EXPECT_TRUE(menu.isExclusive());
    EXPECT_EQ(menu.timeSeriesTypes(), (QList<TimeSeriesData::TimeSeriesType>{TimeSeriesData::tsInput, TimeSeriesData::tsIntermediate,
                                                                            TimeSeriesData::tsOutput}));
    EXPECT_TRUE(menu.actions().isEmpty()) << "empty until built";
    menu.updateMenu();
    ASSERT_NE(submenu(menu, "Input"), nullptr);
    ASSERT_NE(submenu(menu, "Output"), nullptr);
    EXPECT_EQ(searchField(menu)->placeholderText(), "Search...");
    EXPECT_EQ(button(menu, "Toggle all"), nullptr);
    EXPECT_EQ(button(menu, "Clear"), nullptr);

    QSignalSpy spy(&menu, &ChannelsMenu::channelsChanged);
    QAction* uEntry = nullptr;
    QAction* pbEntry = nullptr;
    for (QAction* a : submenu(menu, "Input")->actions()) {
        if (a->text() == "U238") uEntry = a;
        if (a->text() == "Pb206") pbEntry = a;
    }
    ASSERT_TRUE(uEntry && pbEntry);
    uEntry->trigger();
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(names(spy.last()[0].value<QList<QSharedPointer<TimeSeriesData>>>()), QStringList{"U238"});
    // The second pick replaces the first: the list is Pb206 alone, not U238 and Pb206.
    pbEntry->trigger();
    EXPECT_EQ(names(spy.last()[0].value<QList<QSharedPointer<TimeSeriesData>>>()), QStringList{"Pb206"}) << "one at a time";
    EXPECT_EQ(menu.channelsString(), "Pb206");

    // Single choice (the results page's channel box): the search filters the entries as it does the
    // boxes, and a type left without a match is hidden.
    menu.setTimeSeriesTypes(TimeSeriesData::tsInput | TimeSeriesData::tsSpline);
    // Rebuilds for the two types just set, so the checks below look the entries up again by name.
    // No spline channel is registered, yet the Spline action has to exist for its visibility to be
    // read.
    menu.updateMenu();
    // Only the signal is sent, the field's text stays empty, so the filter has to work from the
    // signal's argument.
    emit searchField(menu)->textEdited("U2");
    EXPECT_TRUE(submenuAction(menu, "Input")->isVisible());
    EXPECT_TRUE(entry(submenu(menu, "Input"), "U238")->isVisible());
    EXPECT_FALSE(entry(submenu(menu, "Input"), "Pb206")->isVisible());
    EXPECT_FALSE(submenuAction(menu, "Spline")->isVisible());
    emit searchField(menu)->textEdited("zzz");
    EXPECT_FALSE(submenuAction(menu, "Input")->isVisible()) << "no matching channel";
    emit searchField(menu)->textEdited("");
    EXPECT_TRUE(entry(submenu(menu, "Input"), "Pb206")->isVisible());
}

TEST_F(ChannelPicker, MultipleChoiceSearchToggleAllAndOrder)
{
    ChannelsMenu menu(data);
    menu.setExclusive(false);
    QSignalSpy spy(&menu, &ChannelsMenu::channelsChanged);
    // No updateMenu() call here: opening the menu has to build it, or the lookup of "Input" fails.
    menu.popup(QPoint(0, 0));
    QMenu* input = submenu(menu, "Input");
    ASSERT_NE(input, nullptr);
    // The submenu must be on screen too. A check box counts as visible only while its ancestors
    // are shown, so on a closed submenu the check that U238's box is hidden would pass for the
    // wrong reason.
    input->popup(QPoint(200, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(input));

    // Both lines are needed: setText() puts the text in the picture but does not emit textEdited,
    // which is what runs the filter.
    searchField(menu)->setText("Ca");
    emit searchField(menu)->textEdited("Ca");
    EXPECT_TRUE(entry(input, "Ca43")->isVisible());
    EXPECT_FALSE(entry(input, "ca44")->isVisible()) << "case-sensitive";
    EXPECT_FALSE(entry(input, "U238")->isVisible());
    EXPECT_FALSE(box(input, "U238")->isVisible());
    EXPECT_FALSE(submenuAction(menu, "Intermediate")->isVisible()) << "no matching channel";
    EXPECT_TRUE(submenuAction(menu, "Output")->isVisible());
    uitest::saveScreenshot(&menu, "channels_menu_multiple_search_Ca");
    uitest::saveScreenshot(input, "channels_menu_multiple_search_Ca_input");

    QToolButton* toggle = button(*input, "Toggle all");
    ASSERT_NE(toggle, nullptr);
    spy.clear();
    toggle->click();
    EXPECT_EQ(spy.size(), 1) << "one recompute";
    EXPECT_EQ(menu.channelsString(), "Ca43") << "only the visible box flipped";

    // The order of the announcement: by mass where both have one, else by name.
    emit searchField(menu)->textEdited("");
    // Undoes what "Toggle all" set, so the three picks that follow are the whole choice.
    box(input, "Ca43")->setChecked(false);
    box(input, "U238")->setChecked(true);
    box(submenu(menu, "Intermediate"), "TotalBeam")->setChecked(true);
    box(input, "Pb206")->setChecked(true);
    // Pb206 comes before U238 by mass, 206 against 238. TotalBeam has no mass, so it is compared
    // by name and falls between them: P, T, U. The string on the next line keeps the order of
    // picking instead.
    EXPECT_EQ(names(spy.last()[0].value<QList<QSharedPointer<TimeSeriesData>>>()), (QStringList{"Pb206", "TotalBeam", "U238"}));
    EXPECT_EQ(menu.channelsString(), "U238;TotalBeam;Pb206");

    QToolButton* clear = nullptr;
    for (QToolButton* b : menu.findChildren<QToolButton*>())
        if (b->text() == "Clear") clear = b;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_TRUE(menu.channelsString().isEmpty());
    EXPECT_TRUE(spy.last()[0].value<QList<QSharedPointer<TimeSeriesData>>>().isEmpty());
    input->hide();
    menu.hide();
}

TEST_F(ChannelPicker, DeletedAndVanishedChannelsLeaveTheChoice)
{
    ChannelsMenu menu(data);
    menu.setExclusive(false);
    menu.selectChannels({"U238", "Nope", "Pb206", "U238"});
    EXPECT_EQ(menu.channelsString(), "U238;Pb206;U238") << "names that are channels, duplicates kept";
    menu.selectChannels({});
    EXPECT_TRUE(menu.channelsString().isEmpty());

    menu.selectChannels({"U238", "Pb206"});
    QSignalSpy spy(&menu, &ChannelsMenu::channelsChanged);
    // Registered again under the same name: the old one is announced as deleted, queued.
    add("U238", TimeSeriesData::tsInput, 238);
    // The deletion notice arrives only when events run. The new U238 has the old one's name but
    // does not take over its place in the choice.
    ostreltest::processEvents();
    EXPECT_EQ(menu.channelsString(), "Pb206");
    EXPECT_TRUE(spy.isEmpty()) << "the choice is not announced again";

    // A chosen channel removed before the notice arrives: the next change drops it and announces the rest.
    menu.selectChannels({"Pb206", "Ca43"});
    // Builds the boxes while Ca43 is still registered; its removal then happens without the menu
    // being rebuilt.
    menu.updateMenu();
    data->removeTimeSeries(ca);
    box(submenu(menu, "Input"), "U238")->setChecked(true);
    ASSERT_FALSE(spy.isEmpty());
    // Ca43 would lead the list with mass 43 had it been kept; 206 and 238 remain.
    EXPECT_EQ(names(spy.last()[0].value<QList<QSharedPointer<TimeSeriesData>>>()), (QStringList{"Pb206", "U238"}));
    EXPECT_EQ(menu.channelsString(), "Pb206;U238");
    // Lets the late notice about Ca43 arrive, which must not disturb a choice that has already
    // lost it.
    ostreltest::processEvents();

    menu.deselectChannels({"Pb206"});
    EXPECT_EQ(menu.channelsString(), "U238");
}

TEST_F(ChannelPicker, ComboBoxFaceAndToolTip)
{
    // Takes no data manager, yet the picks below find the fixture's channels, so it has to use the
    // current session's.
    ChannelsComboBox combo;
    combo.resize(140, 30);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    // Empty before the first change, while clearing the choice later gives "No channels
    // selected.", so the two states without a channel can be told apart.
    EXPECT_TRUE(combo.toolTip().isEmpty());
    EXPECT_TRUE(combo.channelsString().isEmpty());
    uitest::saveScreenshot(&combo, "channels_combo_empty");

    QSignalSpy spy(&combo, &ChannelsComboBox::channelsChanged);
    QSignalSpy activated(&combo, &QComboBox::textActivated);
    combo.setExclusive(false);
    combo.menu()->updateMenu();
    QMenu* input = submenu(*combo.menu(), "Input");
    box(input, "U238")->setChecked(true);
    box(input, "Pb206")->setChecked(true);
    box(input, "Ca43")->setChecked(true);
    box(submenu(*combo.menu(), "Output"), "Ca43_ppm")->setChecked(true);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(combo.toolTip(), "U238;Pb206;Ca43;Ca43_ppm");
    // The picks have masses 238, 206, 43 and 43. The signal carries Ca43, picked third, while the
    // tool tip above keeps the order of picking.
    EXPECT_EQ(activated.last()[0].toString(), "Ca43") << "the lightest chosen channel";
    combo.repaint();
    uitest::saveScreenshot(&combo, "channels_combo_elided");

    QToolButton* clear = nullptr;
    for (QToolButton* b : combo.menu()->findChildren<QToolButton*>())
        if (b->text() == "Clear") clear = b;
    ASSERT_NE(clear, nullptr);
    clear->click();
    EXPECT_EQ(combo.toolTip(), "No channels selected.");

    // The slots are reachable by name, as scripts call them.
    ASSERT_TRUE(QMetaObject::invokeMethod(&combo, "selectChannels", Q_ARG(QStringList, QStringList{"Pb206"})));
    QString text;
    // invokeMethod() returns false when no invokable method has this name and signature, so the
    // check also fails if the slot is renamed or no longer declared as one.
    ASSERT_TRUE(QMetaObject::invokeMethod(&combo, "channelsString", Q_RETURN_ARG(QString, text)));
    EXPECT_EQ(text, "Pb206");
}

TEST_F(ChannelPicker, SingleChoiceMenuScreenshot)
{
    ChannelsMenu menu(data);
    menu.updateMenu();
    menu.popup(QPoint(0, 0));
    QMenu* input = submenu(menu, "Input");
    input->popup(QPoint(200, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(input));
    searchField(menu)->setText("Ca");
    emit searchField(menu)->textEdited("Ca");
    uitest::saveScreenshot(&menu, "channels_menu_single_search_Ca");
    uitest::saveScreenshot(input, "channels_menu_single_search_Ca_input");
    input->hide();
    menu.hide();
}

} // namespace
