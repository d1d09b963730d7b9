// The time-series page as built: its widget tree, menus, shortcuts and starting state.

#include "tsfixture.h"

#include "delegates/itemdelegates.h"
#include "records/samplemetadata.h"
#include "timeseries/channelgraph.h"
#include "widgets/popupwidget.h"
#include "widgets/presetsmanager.h"
#include "widgets/overlaybutton.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QPointer>
#include <QToolButton>

#include <functional>

using namespace tstest;

// Widgets are looked up by object name and compared with fixed texts. The comparison is exact,
// down to dots, capitals and trailing spaces, so a string changed in the page has to be changed in
// this table too.
TEST_F(TimeSeriesTest, WidgetTreeHasItsNamesTextsAndToolTips)
{
    struct Case { const char* name; const char* text; const char* toolTip; };
    const Case buttons[] = {
        {"visibleChannelsButton", "visible", "Limit to channels currently plotted..."},
        {"channelsButton", "...", ""},
        {"leftAxisButton", "Left", "Plot channel on graph using left axis"},
        {"noAxisButton", "None", "Remove channel from graph"},
        {"rightAxisButton", "Right", "Append channel to graph"},
        {"colorButton", "Colour", "Set channel colour"},
        {"styleButton", "Style", "Set trace line style"},
        {"weightButton", "Weight", "Set trace line weight"},
        {"scaleSmartButton", "Visible", "Scale vertical axis to min and max of data currently visible"},
        {"scaleAutoButton", "Auto", "Set vertical axis extents to min and max of channel data"},
        {"scaleManualButton", "Manual", "Manually set the vertical axis min and max"},
        {"scaleLogButton", "Log", "Switch between log and linear verical axis scaling"},
        {"scaleOutButton", "Out", "Zoom out"},
        {"scaleInButton", "In", "Zoom in"},
        {"groupsButton", "...", "Add new selection group..."},
        {"selectionsToolButton", "...", ""},
        {"toggleChannelsButton", "Channels", "Show/Hide channel settings "},
        {"toggleGroupsButton", "Groups", "Show/Hide selection groups"},
        {"toggleSelectionsButton", "Selections", "Show/Hide selection list for the currently highlighted selection group"},
    };
    for (const Case& c : buttons) {
        auto* b = child<QToolButton>(c.name);
        // ASSERT ends the test at a button that is not found, because the next lines dereference
        // it. The text checks use EXPECT, so one wrong string does not hide the others.
        ASSERT_TRUE(b) << c.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.toolTip)) << c.name;
    }
    // A property that was never set reads as an empty string, so a label that lost its style tag
    // fails here instead of passing unnoticed.
    for (const char* name : {"channelsLabel", "groupsLabel", "selectionsLabel"})
        EXPECT_EQ(child<QLabel>(name)->property("ostrel_type").toString(), "PanelTitle") << name;
    for (const char* name : {"filterChannelsLineEdit", "filterGroupsLineEdit", "filterSelectionsLineEdit"})
        EXPECT_EQ(child<QLineEdit>(name)->placeholderText(), "Search...") << name;
    EXPECT_EQ(child<QGroupBox>("axisGroupBox")->title(), "Axis");
    EXPECT_EQ(child<QGroupBox>("scaleGroupBox")->title(), "Scale");
    EXPECT_EQ(child<QGroupBox>("styleGroupBox")->title(), "Style");
    // The main plot is renamed, so the form's name finds nothing.
    EXPECT_EQ(plot()->objectName(), "TSW Main Plot");
    EXPECT_EQ(child<QWidget>("mainPlot"), nullptr);
    EXPECT_FALSE(plot()->toolEnabled(OstrelCustomPlot::Log));
    EXPECT_EQ(child<QSplitter>("mainSplitter")->property("ostrel_type").toString(), "PanelSplitter");
    EXPECT_EQ(child<QToolButton>("toggleChannelsButton")->property("ostrel_position").toString(), "Left");
    EXPECT_EQ(child<QToolButton>("toggleSelectionsButton")->property("ostrel_position").toString(), "Right");
}

// The layouts of the widget tree: where each sits, its spacing and margins where the form sets them,
// what it holds in order, and the size policies of the frames.
TEST_F(TimeSeriesTest, LayoutsHoldTheirWidgetsWithTheirSpacingAndMargins)
{
    // Two fields switch checks off: a spacing of -1 is skipped, and margins are compared only
    // where marginsSet is true. The flag is needed because a default QMargins equals four zeros,
    // so {} alone could not be told from a layout that must have zero margins.
    struct Case {
        const char* layout;
        const char* on;  // the widget whose layout tree holds it
        int spacing;     // -1: the style's
        QMargins margins;
        bool marginsSet;
        QStringList holds;  // object names of the widgets it holds, in order
    };
    // QMargins takes left, top, right, bottom: row asks for 6 pixels at the sides and 3 above and
    // below, toggles for 3 above and below and none at the sides.
    const QMargins none(0, 0, 0, 0), row(6, 3, 6, 3), box(3, 3, 3, 3), toggles(0, 3, 0, 3);
    const Case cases[] = {
        {"verticalLayout_9", "TimeSeriesWidget", 0, none, true, {"mainSplitter"}},
        {"verticalLayout_3", "setupFrame", 0, none, true, {"setupSplitter", "buttonsFrame"}},
        {"verticalLayout", "channelsMainFrame", 0, {}, false, {"channelsFrame", "channelList", "frame"}},
        {"verticalLayout_5", "channelsFrame", 0, {}, false, {"channelsLabel"}},
        {"horizontalLayout", "channelsFrame", 6, row, true, {"filterChannelsLineEdit", "visibleChannelsButton", "channelsButton"}},
        {"verticalLayout_8", "frame", -1, {}, false, {"scaleGroupBox"}},
        {"horizontalLayout_3", "frame", -1, {}, false, {"axisGroupBox", "styleGroupBox"}},
        {"horizontalLayout_5", "axisGroupBox", 3, box, true, {"leftAxisButton", "noAxisButton", "rightAxisButton"}},
        {"horizontalLayout_8", "styleGroupBox", 3, box, true, {"colorButton", "styleButton", "weightButton"}},
        {"horizontalLayout_4", "scaleGroupBox", 3, box, true,
         {"scaleSmartButton", "scaleAutoButton", "scaleManualButton", "scaleLogButton", "scaleOutButton", "scaleInButton"}},
        {"verticalLayout_4", "groupsMainFrame", 0, {}, false, {"groupsFrame", "groupsTable"}},
        {"verticalLayout_6", "groupsFrame", 0, {}, false, {"groupsLabel"}},
        {"horizontalLayout_2", "groupsFrame", 6, row, true, {"filterGroupsLineEdit", "groupsButton"}},
        {"verticalLayout_2", "selectionsMainFrame", 0, {}, false, {"selectionsFrame", "selectionsList"}},
        {"verticalLayout_7", "selectionsFrame", 0, {}, false, {"selectionsLabel"}},
        {"horizontalLayout_6", "selectionsFrame", 6, row, true, {"filterSelectionsLineEdit", "selectionsToolButton"}},
        {"horizontalLayout_7", "buttonsFrame", 0, toggles, true,
         {"toggleChannelsButton", "toggleGroupsButton", "toggleSelectionsButton"}},
    };
    for (const Case& c : cases) {
        auto* layout = widget->findChild<QLayout*>(c.layout);
        ASSERT_TRUE(layout) << c.layout;
        // parentWidget() climbs from a nested layout to the widget that carries the layout tree.
        // That is why verticalLayout_5 and horizontalLayout can both name channelsFrame, although
        // a widget has just one top-level layout.
        EXPECT_EQ(layout->parentWidget()->objectName(), c.on) << c.layout;
        if (c.spacing >= 0) {
            EXPECT_EQ(layout->spacing(), c.spacing) << c.layout;
        }
        if (c.marginsSet) {
            EXPECT_EQ(layout->contentsMargins(), c.margins) << c.layout;
        }
        QStringList held;
        // widget() is null for spacers and nested layouts, so these are passed over. A layout that
        // holds a label and an inner layout is therefore listed with the label alone, and the
        // inner one has a row of its own.
        for (int i = 0; i < layout->count(); ++i)
            if (QWidget* w = layout->itemAt(i)->widget()) held << w->objectName();
        EXPECT_EQ(held, c.holds) << c.layout;
    }
    // The three panes, in order, in the panel's splitter.
    auto* panes = child<QSplitter>("setupSplitter");
    // ASSERT, because widget() returns null for an index past the last pane and the lines below
    // dereference the result.
    ASSERT_EQ(panes->count(), 3);
    EXPECT_EQ(panes->widget(0)->objectName(), "channelsMainFrame");
    EXPECT_EQ(panes->widget(1)->objectName(), "groupsMainFrame");
    EXPECT_EQ(panes->widget(2)->objectName(), "selectionsMainFrame");
    struct Policy { const char* name; QSizePolicy::Policy horizontal, vertical; };
    const Policy policies[] = {
        {"setupFrame", QSizePolicy::Minimum, QSizePolicy::Expanding},
        {"channelsMainFrame", QSizePolicy::Minimum, QSizePolicy::Preferred},
        {"groupsMainFrame", QSizePolicy::Minimum, QSizePolicy::Preferred},
        {"selectionsMainFrame", QSizePolicy::Minimum, QSizePolicy::Preferred},
        {"frame", QSizePolicy::Preferred, QSizePolicy::Preferred},
        {"axisGroupBox", QSizePolicy::Minimum, QSizePolicy::Minimum},
        {"buttonsFrame", QSizePolicy::Minimum, QSizePolicy::Preferred},
    };
    for (const Policy& p : policies) {
        const QSizePolicy policy = child<QWidget>(p.name)->sizePolicy();
        EXPECT_EQ(policy.horizontalPolicy(), p.horizontal) << p.name;
        EXPECT_EQ(policy.verticalPolicy(), p.vertical) << p.name;
    }
    for (const char* name : {"channelList", "groupsTable", "selectionsList"})
        EXPECT_EQ(child<QFrame>(name)->frameShape(), QFrame::NoFrame) << name;
}

// The order of steps matters. The untouched page is checked first, and the clicks at the end then
// change the panel and its panes, so checks of the starting state belong above them.
TEST_F(TimeSeriesTest, StartsWithPanelHiddenAndNothingPlotted)
{
    EXPECT_FALSE(child<QFrame>("setupFrame")->isVisible());
    EXPECT_FALSE(widget->setupButton()->isChecked());
    EXPECT_FALSE(widget->linkButton()->isVisible());
    EXPECT_TRUE(widget->channelConfigs().isEmpty());
    EXPECT_FALSE(widget->leftAxisChannel());
    EXPECT_EQ(widget->selectionFilter(), 4);
    EXPECT_FALSE(plot()->legend->visible());
    // The strip shows the total beam with its window over the whole session.
    ASSERT_EQ(widget->navPlot()->graphCount(), 1);
    EXPECT_TRUE(widget->navRect()->visible());
    EXPECT_DOUBLE_EQ(widget->navRect()->topLeft->coords().x(), kT0);
    EXPECT_DOUBLE_EQ(widget->navRect()->bottomRight->coords().x(), kT0 + 999);
    // Layers in order above the library's own.
    QStringList layers;
    for (int i = 0; i < plot()->layerCount(); ++i) layers << plot()->layer(i)->name();
    // The last five layers are compared in order because QCustomPlot draws later layers over
    // earlier ones: labels end up above links, links above selections, and channel traces lie
    // beneath the other four.
    EXPECT_EQ(layers.mid(layers.size() - 5), (QStringList{"channels", "splines", "selections", "links", "labels"}));
    // The Setup button shows and hides the panel; its panes follow their toggles.
    widget->setupButton()->click();
    EXPECT_TRUE(child<QFrame>("setupFrame")->isVisible());
    // isVisible() is also false when a parent is hidden. With the panel now open, this result
    // shows that the selections pane itself starts hidden, while the channels pane starts shown
    // and needs one click to go.
    EXPECT_FALSE(child<QFrame>("selectionsMainFrame")->isVisible());
    child<QToolButton>("toggleSelectionsButton")->click();
    EXPECT_TRUE(child<QFrame>("selectionsMainFrame")->isVisible());
    child<QToolButton>("toggleChannelsButton")->click();
    EXPECT_FALSE(child<QFrame>("channelsMainFrame")->isVisible());
}

// The expected table is matched against the end of the menu, so entries that come before these
// eleven do not matter, but an entry appended after them shifts the match and fails the test.
TEST_F(TimeSeriesTest, ContextMenuEntriesInOrder)
{
    const QList<QAction*> actions = plot()->contextMenu()->actions();
    struct Entry { const char* text; const char* name; bool checkable; };
    const Entry expected[] = {
        {"", "", false},
        {"Show file labels", "FileLabelsAction", true},
        {"Show data sample labels", "FileSampleLabelsAction", true},
        {"Show log sample labels", "LogSampleLabelsAction", true},
        {"Show selection names", "SelectionNamesAction", true},
        {"", "", false},
        {"Show legend", "LegendAction", true},
        {"Unified y-axis", "UnifiedYAction", true},
        {"Move selection", "", false},
        {"Copy selection", "", false},
        {"Delete selection", "", false},
    };
    const int n = int(std::size(expected));
    // Guards the subtraction below: a menu of 5 actions would give mid() a start of 5 - 11 = -6
    // and make at(i) run past the end.
    ASSERT_GE(actions.size(), n);
    const QList<QAction*> ours = actions.mid(actions.size() - n);
    for (int i = 0; i < n; ++i) {
        // An empty text in the table stands for a separator, so one column gives both the expected
        // kind and the expected text.
        EXPECT_EQ(ours.at(i)->isSeparator(), QString::fromUtf8(expected[i].text).isEmpty()) << i;
        EXPECT_EQ(ours.at(i)->text(), QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(ours.at(i)->objectName(), QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(ours.at(i)->isCheckable(), expected[i].checkable) << i;
        EXPECT_FALSE(ours.at(i)->isChecked()) << i;
    }
    // The selection entries wait for an active selection.
    for (int i = n - 3; i < n; ++i) EXPECT_FALSE(ours.at(i)->isVisible());
    auto g = makeGroup("G", SelectionGroup::sgSample, {{10, 20}});
    Session().data()->setActiveSelectionGroup(g);
    Session().data()->setActiveSelection(g->selection(0));
    for (int i = n - 3; i < n; ++i) EXPECT_TRUE(ours.at(i)->isVisible());
    // A null selection clears the active one. The loop after it shows that the entries follow the
    // session both ways and do not stay visible once shown.
    Session().data()->setActiveSelection({});
    for (int i = n - 3; i < n; ++i) EXPECT_FALSE(ours.at(i)->isVisible());
}

TEST_F(TimeSeriesTest, ButtonMenusHoldStylesWeightsTypesAndPresets)
{
    // Separators become "|", so texts, order and dividing lines can be compared in one list.
    auto texts = [](QMenu* m) {
        QStringList out;
        for (QAction* a : m->actions()) out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    };
    EXPECT_EQ(texts(child<QToolButton>("styleButton")->menu()), (QStringList{"SolidLine", "DashLine", "DotLine", "DashDotLine"}));
    // The action carries the pen style as data. The channel tests pick entries by position, so
    // index 1 must stay the dashed line and index 2 the dotted one.
    EXPECT_EQ(child<QToolButton>("styleButton")->menu()->actions().at(1)->data().value<Qt::PenStyle>(), Qt::DashLine);
    // The position counts here as well: index 5 is the entry "10", which the style and weight test
    // triggers to get a pen 10 wide.
    EXPECT_EQ(texts(child<QToolButton>("weightButton")->menu()), (QStringList{"1", "2", "3", "4", "5", "10"}));
    QMenu* selections = child<QToolButton>("selectionsToolButton")->menu();
    ASSERT_EQ(selections->actions().size(), 2);
    QMenu* type = selections->actions().at(0)->menu();
    ASSERT_TRUE(type);
    EXPECT_EQ(type->title(), "Type");
    EXPECT_EQ(texts(type), (QStringList{"All", "Has Error", "Has Warning", "Normal", "Linked"}));
    EXPECT_TRUE(type->actions().at(0)->isChecked());
    QAction* zoom = selections->actions().at(1);
    EXPECT_EQ(zoom->text(), "Zoom to original extent");
    EXPECT_TRUE(zoom->isChecked());
    // Toggled twice because a missing setting also reads as false: the first check alone could not
    // tell a stored false from nothing stored. The second toggle proves that the value is written
    // and leaves the entry checked again.
    zoom->toggle();
    EXPECT_FALSE(QSettings().value("TimeSeriesWidget/ZoomToOriginalExtent").toBool());
    zoom->toggle();
    EXPECT_TRUE(QSettings().value("TimeSeriesWidget/ZoomToOriginalExtent").toBool());
    // Presets: three fixed entries, then one a stored preset, never doubled.
    QMenu* presets = child<QToolButton>("channelsButton")->menu();
    // The signal is emitted by hand so that the menu refreshes its entries without being opened on
    // screen.
    emit presets->aboutToShow();
    EXPECT_EQ(texts(presets), (QStringList{"Save preset", "Manage presets", "|"}));
    // An empty map is enough for the menu, which needs the key's name and not its content. The two
    // emits that follow show that refreshing again does not add the name twice.
    QSettings().setValue("TimeSeriesWidget/Presets/Mine", QVariantMap());
    emit presets->aboutToShow();
    emit presets->aboutToShow();
    EXPECT_EQ(texts(presets), (QStringList{"Save preset", "Manage presets", "|", "Mine"}));
    // Choosing the entry loads that preset: here Sr88 alone, on the right.
    doubleClickChannel("Mg24");
    // The stored map is replaced after the menu was filled and the menu is not refreshed. That
    // Sr88 still appears with weight 3 shows that a preset is read when it is chosen, not when its
    // entry is made.
    QSettings().setValue("TimeSeriesWidget/Presets/Mine",
                         QVariantMap{{"Sr88", QVariantMap{{"visible", true}, {"axisType", 2}, {"weight", 3.0}}}});
    presets->actions().at(3)->trigger();
    // Mg24 was plotted just before and is absent from the preset. Its record has to be gone, not
    // merely hidden: loading replaces the channel records instead of adding to them.
    EXPECT_FALSE(widget->channelConfigs().contains(mgChannel));
    ASSERT_TRUE(widget->graphOf(srChannel));
    EXPECT_EQ(widget->channelConfigs().value(srChannel).axisType, int(QCPAxis::atRight));
    EXPECT_DOUBLE_EQ(widget->graphOf(srChannel)->pen().widthF(), 3.0);
    // Settings outlive the page object, so the preset is removed here to keep it out of the menus
    // of later tests.
    QSettings().remove("TimeSeriesWidget/Presets");
}

// The keys are compared in the order the shortcuts appear among the page's children, which is the
// order they were created in. Creating them in another order fails the test even if the set of
// keys is the same.
TEST_F(TimeSeriesTest, FifteenWindowShortcuts)
{
    QStringList keys;
    // Direct children only, so that shortcuts belonging to widgets inside the page do not enter
    // the list.
    for (QShortcut* s : widget->findChildren<QShortcut*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
        keys << s->key().toString(QKeySequence::PortableText);
    }
    // Qt writes Meta before Ctrl in its portable form.
    const QStringList expected{"Meta+X", "Meta+Shift+X", "Meta+Y", "Meta+Shift+Y", "Meta+Ctrl+1", "Meta+Ctrl+2",
                               "Meta+Ctrl+3", "Meta+Ctrl+`", "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+L",
                               "Right", "Left", "Alt+Up", "Alt+Down"};
    // Both lists are joined into one string, so a failure prints the full sequences side by side
    // and a missing or swapped key can be seen at once.
    EXPECT_EQ(keys.join(" | ").toStdString(), expected.join(" | ").toStdString());
}

// Each Meta shortcut pressed on the page: the tool or pane it toggles flips, with the check mark of
// the button that shows it, and a second press puts both back.
TEST_F(TimeSeriesTest, MetaShortcutsToggleToolsAndPanesWhenPressed)
{
    showPanel();
    // Shortcuts with window context fire only in the active window. Without this wait the key
    // presses below could go unanswered and look like broken toggles.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
    using Probe = std::function<bool()>;
    // What the shortcut switches, and the check mark of the button that shows it.
    using Probes = std::pair<Probe, Probe>;
    struct Case {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Probes probes;
    };
    // The probes run later, inside the loop, so the tool is captured by value: a reference to the
    // parameter would dangle once this lambda has returned.
    auto tool = [this](OstrelCustomPlot::Tool t) -> Probes {
        return {[this, t] { return plot()->toolEnabled(t); }, [this, t] { return plot()->buttonForTool(t)->isChecked(); }};
    };
    // The probe uses isHidden(), which reports the pane's own state. isVisible() would also depend
    // on whether the panel around it is open.
    auto pane = [this](const char* frame, const char* button) -> Probes {
        return {[this, frame] { return !child<QWidget>(frame)->isHidden(); },
                [this, button] { return child<QToolButton>(button)->isChecked(); }};
    };
    const Qt::KeyboardModifiers meta = Qt::MetaModifier, metaShift = Qt::MetaModifier | Qt::ShiftModifier,
                                ctrlMeta = Qt::ControlModifier | Qt::MetaModifier;
    const Probes setup{[this] { return !child<QWidget>("setupFrame")->isHidden(); },
                       [this] { return widget->setupButton()->isChecked(); }};
    const Case table[] = {
        {"Meta+X", Qt::Key_X, meta, tool(OstrelCustomPlot::XZoom)},
        {"Meta+Shift+X", Qt::Key_X, metaShift, tool(OstrelCustomPlot::XDrag)},
        {"Meta+Y", Qt::Key_Y, meta, tool(OstrelCustomPlot::YZoom)},
        {"Meta+Shift+Y", Qt::Key_Y, metaShift, tool(OstrelCustomPlot::YDrag)},
        {"Ctrl+Meta+1", Qt::Key_1, ctrlMeta, pane("channelsMainFrame", "toggleChannelsButton")},
        {"Ctrl+Meta+2", Qt::Key_2, ctrlMeta, pane("groupsMainFrame", "toggleGroupsButton")},
        {"Ctrl+Meta+3", Qt::Key_3, ctrlMeta, pane("selectionsMainFrame", "toggleSelectionsButton")},
        {"Ctrl+Meta+`", Qt::Key_QuoteLeft, ctrlMeta, setup},
    };
    for (const auto& c : table) {
        const Probe& on = c.probes.first;
        const Probe& checked = c.probes.second;
        // The starting state is read rather than assumed, since it differs from row to row: the
        // channels pane starts shown, the selections pane hidden. The button must agree with it
        // before any key is pressed.
        const bool before = on();
        ASSERT_EQ(checked(), before) << c.keys;
        // If a pane starts hidden, before is false and the two presses must give true, then false.
        // Ending where it began keeps one row from affecting the next.
        for (const bool expected : {!before, before}) {
            QTest::keyClick(widget.get(), c.key, c.modifiers);
            ostreltest::processEvents();
            EXPECT_EQ(on(), expected) << c.keys;
            EXPECT_EQ(checked(), expected) << c.keys;
        }
    }
}

TEST_F(TimeSeriesTest, SplitterSizesComeFromTheSettingsAndAreStoredOnMove)
{
    auto* splitter = child<QSplitter>("mainSplitter");
    showPanel();
    // A position wider than the panel's rows of buttons need, so the splitter takes it as it is.
    const int pos = child<QFrame>("setupFrame")->minimumWidth() + 40;
    // The signal is emitted without moving the handle, so what gets stored is the position passed
    // here together with the page's current width.
    emit splitter->splitterMoved(pos, 1);
    EXPECT_EQ(QSettings().value("TimeSeriesWidget/SplitterPos").toInt(), pos);
    EXPECT_EQ(QSettings().value("TimeSeriesWidget/Width").toInt(), widget->width());
    // The stored width is set to the 1000 pixels the second page is given below. With both widths
    // equal, the panel can be expected at pos itself.
    QSettings().setValue("TimeSeriesWidget/Width", 1000);
    TimeSeriesWidget second;
    second.resize(1000, 800);
    // The panel has to be opened before the sizes are read, because a splitter reports 0 for a
    // hidden pane.
    second.setupButton()->click();
    second.show();
    ostreltest::processEvents();
    auto* secondSplitter = second.findChild<QSplitter*>("mainSplitter");
    // The stored position of 1000 pixels, give or take the handle and the rounding of the layout.
    EXPECT_NEAR(secondSplitter->sizes().value(0), pos, 5);
    QSettings().remove("TimeSeriesWidget");
}

// The side panel's buttons at the default splitter position and narrower stored ones: the panel opens
// as wide as its rows need, so every button gets its full width and no text is cut.
TEST_F(TimeSeriesTest, PanelButtonsKeepTheirWholeTextsAtTheDefaultWidth)
{
    const char* buttons[] = {"scaleSmartButton", "scaleAutoButton", "scaleManualButton", "scaleLogButton",
                             "scaleOutButton", "scaleInButton", "styleButton", "weightButton",
                             "toggleChannelsButton", "toggleGroupsButton", "toggleSelectionsButton"};
    // No stored position (the default 175), then positions narrower than the rows need; the last
    // case then gives the page a font half as large again, which the panel follows.
    struct Case { int stored; double fontScale; };
    // In these rows 0 means that no position is stored. The last row also starts from no stored
    // position, so the larger font is the one thing in which it differs from the first.
    const Case cases[] = {{0, 1.0}, {120, 1.0}, {100, 1.0}, {0, 1.5}};
    for (const Case& c : cases) {
        const int stored = c.stored;
        // Clearing at the start of each round keeps the previous row out: without it the last
        // case, which stores nothing, would open with the position 100 left by the row before.
        QSettings().remove("TimeSeriesWidget");
        if (stored) {
            QSettings().setValue("TimeSeriesWidget/SplitterPos", stored);
            QSettings().setValue("TimeSeriesWidget/Width", 800);
        }
        // A new page is built for each row, after the settings are written, so that it starts from
        // the values of its own row and not from the state of an earlier page.
        TimeSeriesWidget page;  // at the size of its form
        page.show();
        page.setupButton()->click();
        ostreltest::processEvents();
        // The font grows while the page is already on screen, so this case tests that an open
        // panel adapts, not just that it opens wide enough. A 9 point font becomes 13.5 points,
        // hence the floating-point size.
        if (c.fontScale != 1.0) {
            QFont larger = page.font();
            larger.setPointSizeF(larger.pointSizeF() * c.fontScale);
            page.setFont(larger);
            ostreltest::processEvents();
        }
        for (const char* name : buttons) {
            auto* b = page.findChild<QToolButton*>(name);
            ASSERT_TRUE(b) << name;
            // Two measures of the same thing: the size hint includes the style's padding around
            // the text, while the second check compares with the bare text width and would still
            // catch cut text if the hint were too small.
            EXPECT_GE(b->width(), b->sizeHint().width()) << name << " at stored position " << stored << ", font x" << c.fontScale;
            EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text()))
                << name << " at stored position " << stored << ", font x" << c.fontScale;
        }
        // The last scale button ends inside its box: the row is not pushed out past the panel.
        auto* scaleBox = page.findChild<QGroupBox*>("scaleGroupBox");
        // geometry() is relative to the parent, here the scale box, and contentsRect() uses the
        // box's own coordinates, so the two right edges can be compared directly.
        EXPECT_LE(page.findChild<QToolButton*>("scaleInButton")->geometry().right(), scaleBox->contentsRect().right());
        // The size and the picture belong to the default page, so they are taken in the first row
        // alone, where neither a stored position nor a larger font plays a part.
        if (!stored && c.fontScale == 1.0) {
            EXPECT_EQ(page.size(), QSize(1417, 1033));
            uitest::saveScreenshot(&page, "timeseries_page_default_size");
        }
    }
    QSettings().remove("TimeSeriesWidget");
}

TEST_F(TimeSeriesTest, SetupButtonSitsJustInsideThePlotAreasCorner)
{
    plot()->replot();
    ostreltest::processEvents();
    const QRect area = plot()->axisRect()->rect();
    // The offset is counted from the axis rect, not from the plot's edge: an area starting at (60,
    // 15) puts the button at (65, 20).
    EXPECT_EQ(widget->setupButton()->pos(), area.topLeft() + QPoint(5, 5));
    EXPECT_EQ(widget->setupButton()->size(), QSize(30, 30));
    // Wider axis labels move the area; the button follows after the next replot.
    plot()->yAxis->setLabel("A much longer label\\nover two lines");
    plot()->yAxis->setTickLabels(true);
    // A range up to 1e9 together with visible tick labels makes the left margin change, so the
    // plot area really moves and the button has something to follow.
    plot()->yAxis->setRange(0, 1e9);
    plot()->replot();
    ostreltest::processEvents();
    // The rect is read again because area is a copy from before the change; comparing with it
    // would demand the old place.
    EXPECT_EQ(widget->setupButton()->pos(), plot()->axisRect()->rect().topLeft() + QPoint(5, 5));
}

TEST_F(TimeSeriesTest, LabelEntriesDrawUprightLabelsAtTheStarts)
{
    // A laser log sample gives one label at its start when its entry is on.
    auto sample = QSharedPointer<LaserLogSample>::create();
    sample->setSampleName("Spot 1");
    sample->setStartTimestamp(kT0 + 100);
    sample->setEndTimestamp(kT0 + 150);
    Session().data()->appendLogSampleToLogSampleList(sample);
    // Each comparison yields 0 or 1, so the sum is the number of items on the labels layer. Items
    // on other layers do not count.
    auto count = [&] {
        int n = 0;
        for (int i = 0; i < plot()->itemCount(); ++i) n += plot()->item(i)->layer()->name() == "labels";
        return n;
    };
    QAction* logLabels = plot()->contextMenu()->findChild<QAction*>("LogSampleLabelsAction");
    logLabels->trigger();
    // Exactly one label is required before the search below, which keeps the last match: with a
    // count of 1 that match is the label meant.
    ASSERT_EQ(count(), 1);
    QCPItemText* label = nullptr;
    for (int i = 0; i < plot()->itemCount(); ++i)
        if (plot()->item(i)->layer()->name() == "labels") label = qobject_cast<QCPItemText*>(plot()->item(i));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Spot 1");
    // Qt turns clockwise for positive angles, so -90 makes the text read from bottom to top.
    EXPECT_DOUBLE_EQ(label->rotation(), -90);
    // The sample runs from 100 to 150 seconds after kT0, so a label placed at its middle or its
    // end would give a different x.
    EXPECT_DOUBLE_EQ(label->position->coords().x(), kT0 + 100);
    // Missing keys in the nested maps read as false, so this passes only if the saved state holds
    // the switch under exactly this path.
    EXPECT_TRUE(widget->state().value("show").toMap().value("log_sample_labels").toBool());
    logLabels->trigger();
    EXPECT_EQ(count(), 0);
}

TEST_F(TimeSeriesTest, ManagePresetsOpensFreeStandingManagersThatDeleteThemselves)
{
    QMenu* presets = child<QToolButton>("channelsButton")->menu();
    QAction* manage = presets->actions().at(1);
    ASSERT_EQ(manage->text(), "Manage presets");
    manage->trigger();
    // A second trigger can run straight away because the first returns without waiting for its
    // window to be closed. A modal manager would block the test here.
    manage->trigger();
    ostreltest::processEvents();
    QList<PresetsManager*> open;
    // The list of top-level widgets also holds hidden windows, so the visibility check is needed
    // to count just the managers that are open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<PresetsManager*>(w))
            if (m->isVisible()) open << m;
    ASSERT_EQ(open.size(), 2) << "several can be open at once";
    EXPECT_EQ(open.first()->parent(), nullptr);
    // QPointer turns null when its object is destroyed. A plain pointer would dangle after the
    // close and could not show that the deletion took place.
    QPointer<PresetsManager> first = open.first();
    first->close();
    // Deferred deletions are posted events that a plain processEvents() call may leave waiting
    // outside a running event loop, so they are delivered explicitly before the pointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    open.last()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The editor's group box is filled when the group list changes, not at construction.
TEST_F(TimeSeriesTest, EditorGroupBoxFillsOnTheFirstChangeOfTheGroupList)
{
    // This group exists before the page does. The empty box below therefore shows that
    // construction does not fill it, not that there was nothing to list.
    Session().data()->createSelectionGroup("First", SelectionGroup::sgSample);
    // Pending events are handled before the page is built, so that a late notice about the first
    // group cannot reach it and fill the box early.
    ostreltest::processEvents();
    TimeSeriesWidget page;
    auto* box = page.selectionEditor()->findChild<QComboBox*>();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->count(), 0);
    Session().data()->createSelectionGroup("Second", SelectionGroup::sgBaseline);
    ostreltest::processEvents();
    QStringList names;
    for (int i = 0; i < box->count(); ++i) names << box->itemText(i);
    // The change brings in the whole list in the session's order, so the group made before the
    // page appears along with the new one.
    EXPECT_EQ(names, Session().data()->selectionGroupNames());
    EXPECT_TRUE(names.contains("First") && names.contains("Second"));
}

// Each search field filters its own pane's view as the user types.
TEST_F(TimeSeriesTest, SearchFieldsFilterTheirPanes)
{
    // Three selections, of which two are named "Spot", let the filter leave 2 of 3 rows. The
    // second group gives the groups table a row that "Stand" must remove.
    auto standards = makeGroup("Standards", SelectionGroup::sgReferenceMaterial, {{100, 110}, {200, 210}, {300, 310}});
    makeGroup("Unknowns", SelectionGroup::sgSample, {{400, 410}});
    standards->selection(0)->setName("Spot A");
    standards->selection(1)->setName("Spot B");
    standards->selection(2)->setName("Other");
    // The selections pane lists the active group, so this group must be active for the third case
    // to have rows to filter.
    Session().data()->setActiveSelectionGroup(standards);
    ostreltest::processEvents();
    showPanel();
    struct Case { const char* field; const char* view; const char* text; int rows; };
    const Case cases[] = {
        {"filterChannelsLineEdit", "channelList", "Sr", 1},
        {"filterGroupsLineEdit", "groupsTable", "Stand", 1},
        {"filterSelectionsLineEdit", "selectionsList", "Spot", 2},
    };
    for (const Case& c : cases) {
        QAbstractItemModel* model = child<QAbstractItemView>(c.view)->model();
        const int all = model->rowCount();
        // Without more rows than expected to begin with, a filter that does nothing would pass the
        // count check after typing.
        ASSERT_GT(all, c.rows) << c.view;
        auto* field = child<QLineEdit>(c.field);
        QTest::keyClicks(field, c.text);
        EXPECT_EQ(model->rowCount(), c.rows) << c.field;
        // Clearing the field must bring the rows back, which shows that the filter hides them and
        // does not remove them.
        field->clear();
        EXPECT_EQ(model->rowCount(), all) << c.field;
    }
}

// The groups pane's "+" asks for a name and the new group appears in the table.
TEST_F(TimeSeriesTest, AddGroupButtonMakesAGroupThatTheTableLists)
{
    showPanel();
    auto* table = child<QTableView>("groupsTable");
    // The count is taken before the click and compared as a difference, so the test does not
    // depend on which groups are already there.
    const int before = table->model()->rowCount();
    child<QToolButton>("groupsButton")->click();
    ostreltest::processEvents();
    QWidget* popup = nullptr;
    // The popup is a window of its own and not a child of the page, so it is searched for by name
    // among the visible top-level widgets.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "NewGroupPopup" && w->isVisible()) popup = w;
    ASSERT_TRUE(popup);
    popup->findChild<QLineEdit*>("GroupName")->setText("Fresh");
    popup->findChild<QToolButton*>("AddGroup")->click();
    ostreltest::processEvents();
    // The group is checked in the session and then in the table, so a failure tells whether it was
    // not created or merely not listed.
    EXPECT_TRUE(Session().data()->isSelectionGroup("Fresh"));
    ASSERT_EQ(table->model()->rowCount(), before + 1);
    QStringList names;
    for (int r = 0; r < table->model()->rowCount(); ++r) names << table->model()->index(r, 0).data().toString();
    EXPECT_TRUE(names.contains("Fresh")) << names.join(",").toStdString();
}

// The groups table as the page sets it up: whole rows, no grid or headers, the name stretching,
// the spline column 150 px wide and edited with the interpolator types; the selection list drags.
TEST_F(TimeSeriesTest, GroupsTableAndSelectionListAreSetUpForTheirUse)
{
    auto* table = child<QTableView>("groupsTable");
    EXPECT_FALSE(table->showGrid());
    EXPECT_TRUE(table->horizontalHeader()->isHidden());
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(table->columnWidth(1), 150);
    // The cast gives null both for a missing delegate and for one of another type, so a single
    // check covers the two cases.
    EXPECT_TRUE(qobject_cast<EnumDelegate*>(table->itemDelegateForColumn(1)));
    EXPECT_TRUE(table->acceptDrops());
    EXPECT_TRUE(table->showDropIndicator());
    // With this policy the view emits a signal for a right click instead of handling a menu
    // itself. The page needs that signal to show its own menu.
    EXPECT_EQ(table->contextMenuPolicy(), Qt::CustomContextMenu);
    auto* list = child<QListView>("selectionsList");
    // Dragging has to be enabled on the list and dropping accepted by the table above; with either
    // switched off, a selection could not be dragged onto a group.
    EXPECT_TRUE(list->dragEnabled());
    EXPECT_EQ(list->iconSize(), QSize(16, 16));
    // Extended selection lets several channels be picked with Ctrl or Shift, which the axis
    // buttons rely on when they plot more than one channel at once.
    EXPECT_EQ(child<QListView>("channelList")->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(child<QListView>("channelList")->contextMenuPolicy(), Qt::CustomContextMenu);
}
