// What is particular to each editor: hosted scheme and module panels, the QA/QC module kept on a
// load, lists that follow the session while keeping typed names, favourites found by name, the
// group and channel menus, method layouts, dialogs answered, and the calculator's table reaching
// the step at once. Fixed lists held alike by the widget editors and the headless ones that steps
// made on other threads get. Screenshots of every editor in its default state and each method layout.
#include "editortest.h"
#include "hangguard.h"

#include "actions/ptactions.h"
#include "editors/ptcalculatoractionwidget.h"
#include "editors/ptdrsactionwidget.h"
#include "editors/ptexportactionwidget.h"
#include "editors/ptqaqcactionwidget.h"
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "page/ptlistview.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"
#include "pteditor.h"

#include "records/autoselectcriterion.h"

#include "datamanager/datamanager.h"
#include "editors/calculatormodel.h"
#include "editors/calculatorwidget.h"
#include "delegates/itemdelegates.h"
#include "exporter/exportconfig.h"
#include "log/log.h"
#include "log/logentry.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "undo/removeexportconfigcommand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Looks up a descendant by object name and by type. A miss is recorded as a non-fatal failure and
// null is returned, so a caller that dereferences the result crashes right after the recorded
// name. The name must be Latin-1, and T must be the widget's real class or one of its bases.
template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Each test gets a fresh fixture object, and with it an empty dialog script, while the session
// data reached through Session() is shared by all of them. Anything a test puts into the session
// has to be undone, and TearDown does that for selection groups only; favourites and QSettings
// keys are cleaned up by the tests that write them.
class StepEditors : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    // Installed before a test makes its first step, since the tests cast what settingsWidget()
    // returns to the widget editors' own classes.
    void SetUp() override { PTWidgetEditors::install(); }
    void TearDown() override
    {
        // Groups left behind would show up in the lists of later tests. The link editor's test,
        // for one, expects exactly two items in its group box.
        DataManager* dm = Session().data();
        for (const auto& g : dm->selectionGroups()) dm->removeSelectionGroup(g);
    }
    // Runs on the test's own thread, so the step gets a widget editor; headlessStep() below is the
    // counterpart for the headless one. The name "step" matters to no check.
    static QSharedPointer<PTAction> make(int type) { return ProcessingTemplate::createAction(type, "step"); }
    // Answers are queued in it before the click that opens a dialog, and the requests it received
    // are read back afterwards. A file dialog opened with no answer queued counts as cancelled.
    tpltest::DialogScript dialogs;
};

// The hosted panels are watched through QPointer, which turns null once the widget is destroyed.
// No events are processed between a change of scheme and the checks, so the editor has to delete
// the old panel within the change itself; a deferred deletion would fail here.
TEST_F(StepEditors, ASchemeChangeLeavesOnlyTheNewSchemesPanel)
{
    const auto step = make(PTAction::RunDRS);
    auto* editor = static_cast<PTDRSActionWidget*>(step->settingsWidget());
    auto* box = child<QComboBox>(editor, "drsComboBox");
    EXPECT_EQ(box->currentText(), QString());
    // With no scheme chosen the editor already hosts something, and that first widget must go as
    // well when a real panel arrives.
    QPointer<QWidget> placeholder = editor->hostedWidget();
    box->setCurrentText("Scheme A");
    QPointer<QWidget> a = editor->hostedWidget();
    ASSERT_TRUE(a);
    EXPECT_FALSE(placeholder);
    EXPECT_TRUE(a->findChild<QLabel*>()->text().startsWith("Scheme A"));
    // Held as a plain pointer only to compare identity: choosing the same name again must keep
    // both this scheme object and its panel, or settings made in the panel would be lost.
    auto* schemeA = static_cast<PTDRSAction*>(step.data())->drs();
    // The same name again makes nothing new.
    box->setCurrentText("Scheme A");
    EXPECT_EQ(editor->hostedWidget(), a.data());
    EXPECT_EQ(static_cast<PTDRSAction*>(step.data())->drs(), schemeA);
    box->setCurrentText("Scheme B");
    EXPECT_FALSE(a);
    ASSERT_TRUE(editor->hostedWidget());
    EXPECT_TRUE(editor->hostedWidget()->findChild<QLabel*>()->text().startsWith("Scheme B"));
    // Counts the hosted panels among all descendants, so an old panel that was merely hidden or
    // taken out of the layout would still be found.
    EXPECT_EQ(editor->findChildren<QWidget*>("hostPanel").size(), 1);
    EXPECT_EQ(step->settings().value("DRSString").toString(), "Scheme B");
    editor->resize(500, 300);
    tpltest::screenshot(editor, "editor_scheme_hosted");
}

// Going from A to B and back to A must build a third module instead of bringing back the first
// one, and must leave a single panel. The second half separates two things that are easy to mix
// up: applying settings changes the name shown, whereas running the step changes the module.
TEST_F(StepEditors, ModulesABAGiveThreeModulesAndOnePanel)
{
    const auto step = make(PTAction::QAQC);
    auto* qaqc = static_cast<PTQAQCAction*>(step.data());
    auto* editor = static_cast<PTQAQCActionWidget*>(step->settingsWidget());
    auto* box = child<QComboBox>(editor, "moduleComboBox");
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_FALSE(child<QLineEdit>(editor, "fileSaveLineEdit")->isEnabled());
    // Guarded pointers, because the editor destroys these panels while the list still refers to
    // them.
    QList<QPointer<QWidget>> panels;
    QList<QPointer<QAQCModule>> modules;
    for (const char* m : {"Module A", "Module B", "Module A"}) {
        box->setCurrentText(QString::fromLatin1(m));
        panels << editor->moduleWidget();
        modules << qaqc->module();
    }
    // Panels released through a deferred deletion are destroyed only when events run, so the
    // checks on the first two panels wait for this.
    ostreltest::processEvents();
    EXPECT_FALSE(panels.at(0));
    EXPECT_FALSE(panels.at(1));
    ASSERT_TRUE(panels.at(2));
    EXPECT_EQ(editor->findChildren<QWidget*>("hostPanel").size(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(panels.at(2).data())->text(), "Module A panel, limit 1");
    // Comparing guarded pointers avoids a false match: had the first module been destroyed and its
    // address used again, its entry would read as null and still differ from the third.
    EXPECT_NE(modules.at(0), modules.at(2));
    EXPECT_EQ(step->settings().value("ModuleString").toString(), "Module A");

    // Applying settings shows another module's name without switching the step's module.
    QAQCModule* kept = qaqc->module();
    // The folder and the report in it are removed when this object goes out of scope, so the path
    // has to be used within this test.
    QTemporaryDir out;
    const QString report = out.filePath("r.html");
    step->setSettings({{"ModuleString", "Module B"}, {"SaveToFile", true}, {"ExportPath", report}});
    EXPECT_EQ(box->currentText(), "Module B");
    EXPECT_EQ(qaqc->module(), kept);
    EXPECT_TRUE(child<QLineEdit>(editor, "fileSaveLineEdit")->isEnabled());

    // A run takes up the module the settings name, and its report shows in the editor.
    step->execute();
    ostreltest::processEvents();
    EXPECT_TRUE(child<QTextEdit>(editor, "outputTextEdit")->toPlainText().contains("Module B report"));
    // The report is saved where the settings say, inside this test's folder.
    EXPECT_TRUE(QFileInfo::exists(report));
    editor->resize(600, 500);
    tpltest::screenshot(editor, "editor_qaqc_hosted");
}

// A scheme or module without a template panel leaves a place holder that the next panel replaces.
TEST_F(StepEditors, AMissingPanelLeavesASlotTheNextPanelTakes)
{
    PTDRSActionWidget scheme({});
    PTQAQCActionWidget module({});
    // Handing a widget to the editor passes ownership to it. The next call destroys the label,
    // which is why it is watched through a QPointer and not deleted here.
    QPointer<QWidget> first = new QLabel("first");
    scheme.setDRSSettingsWidget(first);
    // Null stands for a scheme that offers no panel. The old panel still has to go, and a
    // substitute widget has to take its place so that the layout keeps its slot.
    scheme.setDRSSettingsWidget(nullptr);
    EXPECT_FALSE(first);
    ASSERT_TRUE(scheme.hostedWidget());
    auto* second = new QLabel("second");
    scheme.setDRSSettingsWidget(second);
    EXPECT_EQ(scheme.hostedWidget(), second);
    // The index shows that the new panel landed in the slot of the old one. A panel added at the
    // end of the layout would also be hosted, but in the wrong place.
    EXPECT_EQ(scheme.layout()->indexOf(second), 2);

    QPointer<QWidget> panel = new QLabel("panel");
    module.setModuleWidget(panel);
    module.setModuleWidget(nullptr);
    // Unlike the scheme editor above, the module editor is given a turn of the event loop before
    // its old panel is expected to be gone.
    ostreltest::processEvents();
    EXPECT_FALSE(panel);
    ASSERT_TRUE(module.moduleWidget());
    auto* next = new QLabel("next");
    module.setModuleWidget(next);
    EXPECT_EQ(module.moduleWidget(), next);
    // The layout is reached through the panel's parent here, not through the editor, since the
    // panel need not be a direct child of the editor.
    EXPECT_EQ(next->parentWidget()->layout()->indexOf(next), 2);
}

// Covers two routes to a module: reading a template file, and copying a step on the page. Both
// must carry the stored state along (limit 3 in place of the limit 1 that a newly chosen Module A
// shows), and a copy must hold a module object of its own.
TEST_F(StepEditors, ALoadedStepKeepsItsModuleWithItsStoredStateAndACopyGetsItsOwn)
{
    ProcessingTemplate t(Session().data());
    t.read(tpltest::fixture("qaqc.tpl"));
    auto* step = static_cast<PTQAQCAction*>(t.action(0).data());
    auto* editor = static_cast<PTQAQCActionWidget*>(step->settingsWidget());
    ASSERT_NE(step->module(), nullptr);
    EXPECT_EQ(step->module()->name(), "Module A");
    EXPECT_EQ(child<QComboBox>(editor, "moduleComboBox")->currentText(), "Module A");
    ASSERT_TRUE(editor->moduleWidget());
    EXPECT_EQ(qobject_cast<QLabel*>(editor->moduleWidget())->text(), "Module A panel, limit 3");

    TemplateWidget page;
    page.loadTemplate(tpltest::fixture("qaqc.tpl"));
    // The page copies its current row, so a row has to be selected first.
    page.listView()->setCurrentIndex(page.model()->index(0, 0));
    // The copy asks for a name through a dialog, so the answer has to be queued before
    // copyAction() is called.
    dialogs.text("Check copy");
    page.copyAction();
    auto* copy = static_cast<PTQAQCAction*>(page.processingTemplate()->action(1).data());
    ASSERT_NE(copy->module(), nullptr);
    // Two steps sharing one module would change each other's settings. The objects must differ
    // although their state, checked next, is equal.
    EXPECT_NE(copy->module(), static_cast<PTQAQCAction*>(page.processingTemplate()->action(0).data())->module());
    EXPECT_EQ(copy->module()->settings().value("Limit").toInt(), 3);
}

// A step that names an unknown module must not stop the load: it is kept with the status
// SettingsIncomplete and a message naming the module, and the step after it is read too. The rest
// of its settings still reach the editor, as the checked box shows.
TEST_F(StepEditors, AModuleThatIsNotInstalledLoadsIncompleteNamingIt)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("missing.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The module's own state lies beside "Settings", under "Module settings". With no module there
    // to receive it, the step itself has to hold on to it until the next save.
    f.write(R"({"Actions": [{"Name": "Check", "Type": "QAQC", "Settings": {"ModuleString": "Not Here", "SaveToFile": true},
                "Module settings": {"Limit": 4}},
               {"Name": "After", "Type": "Pause", "Settings": {}}]})");
    f.close();
    ProcessingTemplate t(Session().data());
    t.read(f.fileName());
    ASSERT_EQ(t.n_actions(), 2);
    EXPECT_EQ(t.action(0)->status(), PTAction::SettingsIncomplete);
    EXPECT_TRUE(t.action(0)->statusMessage().contains("Not Here"));
    EXPECT_TRUE(child<QCheckBox>(t.action(0)->settingsWidget(), "fileSaveCheckBox")->isChecked());
    // Its module state is written back as it was read.
    QJsonObject json;
    t.action(0)->write(json);
    EXPECT_EQ(json.value("Module settings").toObject().value("Limit").toInt(), 4);
}

// Template files that shorten the words of a fixed item keep their meaning.
TEST_F(StepEditors, ShortMassSpectrometerItemsNameTheSameChoice)
{
    // Each word of the stored text is the beginning of the item's word at the same place. In "From
    // Ma Sp Sa", Ma begins Mass, Sp begins Spectrometer and Sa begins Sample, and no other item of
    // that list fits.
    const struct {
        int type;
        const char* key;
        const char* stored;
        const char* shown;
    } cases[] = {
        {PTAction::AutoSelections, "Source", "Mass Spectro Samples", "Mass Spectrometer Samples"},
        {PTAction::CreateSelections, "Method", "From Mass Spectro Sample", "From Mass Spectrometer Sample"},
        {PTAction::CreateSelections, "Method", "From Ma Sp Sa", "From Mass Spectrometer Sample"},
        {PTAction::CreateSelections, "Method", "From L L S", "From Laser Log Sample"},
    };
    for (const auto& c : cases) {
        const auto step = make(c.type);
        // Start from another item, so falling back to the current one would show.
        step->setSettings({{c.key, c.type == PTAction::AutoSelections ? "Laser Log Samples" : "From Channel Data"}});
        step->setSettings({{c.key, QString::fromLatin1(c.stored)}});
        const char* box = c.type == PTAction::AutoSelections ? "sourceComboBox" : "methodComboBox";
        EXPECT_EQ(PTEditorWidget::storedText(child<QComboBox>(step->settingsWidget(), box)), QString::fromLatin1(c.shown));
        // The step ends up with the full words, so a file with shortened ones is written out in
        // full on its next save.
        EXPECT_EQ(step->settings().value(c.key).toString(), QString::fromLatin1(c.shown)) << c.stored;
        // The headless editor reads them the same way.
        PTHeadlessEditor headless(PTEditors::layout(c.type), {{c.key, QString::fromLatin1(c.stored)}});
        EXPECT_EQ(headless.value(c.key).toString(), QString::fromLatin1(c.shown)) << c.stored;
    }
}

// Durations, trims and gaps up to 10000 s are held as given, by the widget and the headless
// editors alike; beyond that they stop at 10000 s.
TEST_F(StepEditors, SecondsBoxesHoldUpToTenThousandSeconds)
{
    // Each row pairs a given value with the one expected to be held: 9999.5 passes unchanged,
    // 20000 stops at the upper limit of 10000, and -5 is raised to 0.
    const struct {
        int type;
        const char* key;
        double given;
        double held;
    } cases[] = {
        {PTAction::LinkSelections, "MaxGap", 150, 150},          {PTAction::AutoSelections, "StartTrim", 150, 150},
        {PTAction::AutoSelections, "EndTrim", 9999.5, 9999.5},   {PTAction::CreateSelections, "Duration", 120, 120},
        {PTAction::CreateSelections, "Duration", 20000, 10000},  {PTAction::LinkSelections, "MaxGap", -5, 0},
    };
    for (const auto& c : cases) {
        const auto step = make(c.type);
        step->setSettings({{c.key, c.given}});
        EXPECT_DOUBLE_EQ(step->settings().value(c.key).toDouble(), c.held) << c.key << " " << c.given;
        // The headless editor takes its settings in the constructor and needs no step, so only the
        // limits in the field layout are at work here.
        PTHeadlessEditor headless(PTEditors::layout(c.type), {{c.key, c.given}});
        EXPECT_DOUBLE_EQ(headless.value(c.key).toDouble(), c.held) << c.key << " " << c.given;
    }
}

// The editor's widgets belong to this thread, so settings applied from a worker have to be carried
// over to it. By the time setSettings() returns to the worker, the widgets and the step's stored
// settings must both hold the new values.
TEST_F(StepEditors, SettingsSetFromAWorkerThreadReachTheEditorOnItsThread)
{
    const auto step = make(PTAction::SaveLog);
    auto* path = child<QLineEdit>(step->settingsWidget(), "saveFileLineEdit");
    // Its limit is twice that of the wait below, so a stalled call is first reported by the wait.
    // The guard then covers the join, which would otherwise block for good if the worker were
    // stuck.
    ostreltest::HangGuard guard(20000, "settings set from a worker thread");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        step->setSettings({{"SaveFilePath", "/from/worker"}, {"saveCSVFile", true}});
        // Set only after setSettings() has returned, so seeing it true means that the call is
        // complete and not merely started.
        done = true;
    });
    // The wait has to come before the join. If the worker's call depends on this thread to fill
    // the editor, joining at once would leave each thread waiting for the other.
    EXPECT_TRUE(ostreltest::waitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(path->text(), "/from/worker");
    EXPECT_TRUE(child<QCheckBox>(step->settingsWidget(), "csvCheckBox")->isChecked());
    EXPECT_EQ(step->settings().value("SaveFilePath").toString(), "/from/worker");
}

// Eleven is enough to tell number order from text order. A QJsonObject sorts its keys as text,
// which puts "Criteria 10" and "Criteria 11" ahead of "Criteria 2"; reading them in key order
// would give C1, C10, C11, C2 and so on.
TEST_F(StepEditors, ElevenCriteriaKeepTheirOrderThroughSaveAndLoad)
{
    QJsonObject criteria;
    for (int i = 1; i <= 11; ++i)
        criteria.insert(QStringLiteral("Criteria %1").arg(i),
                        QJsonObject{{"channel", QStringLiteral("C%1").arg(i)}, {"comparator", "GreaterThan"},
                                    {"first value", i}, {"second value", 0}, {"enabled", true}});
    const QJsonObject step{{"Name", "Many"}, {"Type", "AdjustSelections"}, {"Settings", QJsonObject{{"Criteria", criteria}}}};
    QTemporaryDir dir;
    QFile f(dir.filePath("many.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{step}}}).toJson());
    f.close();
    // The first pass reads the file made above and writes it back; the second reads what the first
    // wrote. An order lost in writing therefore shows as a failure marked with pass 1.
    for (int pass = 0; pass < 2; ++pass) {
        ProcessingTemplate t(Session().data());
        t.read(f.fileName());
        QStringList channels;
        for (const AutoselectCriterion* c : criteriaFromVariant(t.action(0)->settings().value("Criteria"))) channels << c->channel();
        EXPECT_EQ(channels, (QStringList{"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11"})) << pass;
        auto* table = child<QTableView>(t.action(0)->settingsWidget(), "criteriaTable");
        // Row 9 is the tenth criterion. In text order it would be C8, so the table is checked for
        // the order as well as the settings.
        EXPECT_EQ(table->model()->index(9, 0).data().toString(), "C10");
        t.write(f.fileName());
    }
}

// The group box is filled from the session and filled again when its groups change. A typed name
// that matches no group must survive that, because the group may only come into being when an
// earlier step of the template runs.
TEST_F(StepEditors, TheLinkEditorKeepsATypedGroupWhenTheGroupsChange)
{
    DataManager* dm = Session().data();
    dm->createSelectionGroup("Alpha", SelectionGroup::sgSample);
    const auto step = make(PTAction::LinkSelections);
    QWidget* editor = step->settingsWidget();
    auto* box = child<QComboBox>(editor, "groupComboBox");
    EXPECT_EQ(box->currentText(), "Alpha");
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(editor, "maxGapSpinBox")->value(), 10);
    // Typed before the second group appears, so a refill that falls back to the first item would
    // show "Alpha" here.
    box->setEditText("Made later");
    dm->createSelectionGroup("Beta", SelectionGroup::sgSample);
    ostreltest::processEvents();
    EXPECT_EQ(box->currentText(), "Made later");
    EXPECT_EQ(step->settings().value("Group").toString(), "Made later");
    // Alpha and Beta only: the typed text stays in the edit field and is not added as an item.
    EXPECT_EQ(box->count(), 2);
    // Gaps beyond 99.99 s are held as they are.
    step->setSettings({{"Group", "Beta"}, {"MaxGap", 150}});
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(editor, "maxGapSpinBox")->value(), 150);
    EXPECT_DOUBLE_EQ(step->settings().value("MaxGap").toDouble(), 150);
}

// Baseline groups are not offered as a source to move from nor as a target for internal standard
// values. The test then removes a listed group while other names are typed in, which forces both
// lists to be filled again around the typed texts.
TEST_F(StepEditors, MoveAndInternalStandardListsLeaveOutBaselineAndKeepTheirTexts)
{
    DataManager* dm = Session().data();
    dm->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
    dm->createSelectionGroup("Zircon", SelectionGroup::sgSample);
    const auto move = make(PTAction::MoveSelections);
    const auto is = make(PTAction::LoadISValues);
    auto* from = child<QComboBox>(move->settingsWidget(), "fromComboBox");
    auto* group = child<QComboBox>(is->settingsWidget(), "groupComboBox");
    EXPECT_EQ(from->findText("Baseline"), -1);
    EXPECT_NE(from->findText("Zircon"), -1);
    // A fixed entry stands ahead of the session's groups, so a group's row in this list is not its
    // index in the session.
    EXPECT_EQ(group->itemText(0), "_all_unknowns_");
    EXPECT_EQ(group->findText("Baseline"), -1);
    from->setEditText("Gone soon");
    group->setEditText("Typed");
    // Removing the one listed sample group is the harder case for the refill: the list shrinks,
    // and the typed names match nothing that is left.
    dm->removeSelectionGroup(dm->selectionGroup("Zircon"));
    ostreltest::processEvents();
    EXPECT_EQ(from->currentText(), "Gone soon");
    EXPECT_EQ(group->currentText(), "Typed");
    EXPECT_EQ(move->settings().value("FromGroup").toString(), "Gone soon");
    EXPECT_EQ(is->settings().value("Group").toString(), "Typed");
    // Loading settings without the names and the flag empties and unchecks them; an unknown method
    // leaves the shown one, which the step then stores.
    child<QCheckBox>(move->settingsWidget(), "preserveCheckBox")->setChecked(true);
    move->setSettings({{"Method", "Teleport"}});
    EXPECT_EQ(from->currentText(), QString());
    EXPECT_EQ(child<QComboBox>(move->settingsWidget(), "toComboBox")->currentText(), QString());
    EXPECT_FALSE(child<QCheckBox>(move->settingsWidget(), "preserveCheckBox")->isChecked());
    EXPECT_EQ(move->settings().value("Method").toString(), "Channel Value");
    EXPECT_FALSE(move->settings().value("Preserve").toBool());
}

// One row of the table below. The two lists hold object names of widgets inside the editor, and
// the screenshot name also labels the failure messages of its row.
struct MethodLayout
{
    int type;
    const char* method;
    QStringList shown;
    QStringList hidden;
    const char* screenshot;
};

// Picks each method as a user would, then checks three things together: the step stored the
// choice, the controls the method needs are visible, and those of the other methods are not.
TEST_F(StepEditors, EachMethodShowsItsOwnControls)
{
    const MethodLayout layouts[] = {
        {PTAction::CreateSelections, "From Channel Data", {"criteriaTable", "addCriteriaButton", "minDurationSpinBox", "regexButton"},
         {"matchLineEdit", "ignoreSelsBeforeAfterCheckBox"}, "editor_create_channel"},
        {PTAction::CreateSelections, "From Laser Log Sample", {"matchLineEdit", "ignoreSelsBeforeAfterCheckBox", "maxDurationSpinBox", "pathsButton"},
         {"criteriaTable", "removeCriteriaButton"}, "editor_create_laserlog"},
        {PTAction::CreateSelections, "From Mass Spectrometer Sample", {"matchLineEdit"}, {"criteriaTable"}, "editor_create_massspectrometer"},
        {PTAction::MoveSelections, "Channel 2SE", {"channelComboBox", "logicComboBox"}, {"propertyLineEdit", "propertyLogicComboBox"},
         "editor_move_channel"},
        {PTAction::MoveSelections, "Property Value", {"propertyLineEdit", "propertyLogicComboBox"}, {"channelComboBox", "logicComboBox"},
         "editor_move_property"},
        {PTAction::MoveSelections, "Duration", {"propertyLogicComboBox"}, {"propertyLineEdit", "channelComboBox"}, "editor_move_duration"},
        {PTAction::AddSelectionProperties, "Set property for selections", {"selLabelMatchLineEdit", "excludeBaselinesCheckBox"},
         {"groupNameLineEdit"}, "editor_properties_selections"},
        {PTAction::SaveSession, "Previously saved", {"modeComboBox"}, {"pathLineEdit", "toolButton"}, "editor_session_previous"},
        {PTAction::SaveSession, "From imported logs", {"pathLineEdit", "toolButton"}, {}, "editor_session_logs"},
    };
    for (const MethodLayout& l : layouts) {
        const auto step = make(l.type);
        QWidget* editor = step->settingsWidget();
        // Without this isVisible() would be false for every child, since a widget counts as
        // visible only when its ancestors are shown too. The lists of visible controls would fail,
        // and the hidden ones would pass without proving anything.
        editor->show();
        const char* key = l.type == PTAction::SaveSession ? "Mode" : "Method";
        if (l.type == PTAction::SaveSession) {
            auto* mode = child<QComboBox>(editor, "modeComboBox");
            mode->setCurrentText(QString::fromLatin1(l.method));
            // The mode reports only on a user's choice.
            QTest::keyClick(mode, Qt::Key_Up);
            // Up and then Down returns to the item chosen above, provided it is not the first in
            // the list. At the top, Up would do nothing and Down would move on to the second item,
            // so a row for the first mode would need the keys the other way round.
            QTest::keyClick(mode, Qt::Key_Down);
        } else {
            child<QComboBox>(editor, "methodComboBox")->setCurrentText(QString::fromLatin1(l.method));
        }
        EXPECT_EQ(step->settings().value(key).toString(), QString::fromLatin1(l.method)) << l.screenshot;
        // The byte array made by toLatin1() lives until the end of the full expression, which
        // covers the lookup that uses it as a C string.
        for (const QString& n : l.shown) EXPECT_TRUE(child<QWidget>(editor, n.toLatin1())->isVisible()) << l.screenshot << " " << n.toStdString();
        for (const QString& n : l.hidden) EXPECT_FALSE(child<QWidget>(editor, n.toLatin1())->isVisible()) << l.screenshot << " " << n.toStdString();
        tpltest::screenshot(editor, QString::fromLatin1(l.screenshot));
    }
}

// The order of the methods matters here. The check box starts checked, loses its mark under the
// selection group method, and is then seen to be enabled but still unchecked under the file
// method: switching back does not restore the mark.
TEST_F(StepEditors, InternalStandardMethodsEnableTheirControls)
{
    const auto step = make(PTAction::LoadISValues);
    QWidget* e = step->settingsWidget();
    e->show();
    auto* method = child<QComboBox>(e, "methodComboBox");
    auto* rms = child<QCheckBox>(e, "applyToRMsCheckBox");
    EXPECT_TRUE(rms->isChecked());
    method->setCurrentText("Single value, entire session");
    EXPECT_FALSE(child<QLineEdit>(e, "fileLineEdit")->isEnabled());
    EXPECT_FALSE(child<QComboBox>(e, "groupComboBox")->isEnabled());
    EXPECT_FALSE(child<QCheckBox>(e, "importRMISvalsCheckBox")->isEnabled());
    tpltest::screenshot(e, "editor_is_session");
    method->setCurrentText("Single value, selection group");
    EXPECT_TRUE(child<QComboBox>(e, "groupComboBox")->isEnabled());
    EXPECT_FALSE(rms->isEnabled());
    EXPECT_FALSE(rms->isChecked());
    // The forced change of the check box has to reach the step too. Otherwise the run would use a
    // flag that the editor shows as off.
    EXPECT_FALSE(step->settings().value("RMs").toBool());
    tpltest::screenshot(e, "editor_is_group");
    method->setCurrentText("From file");
    EXPECT_TRUE(rms->isEnabled());
    EXPECT_FALSE(rms->isChecked());
    tpltest::screenshot(e, "editor_is_file");
}

// The limits are applied on the way in, so the step stores what the box holds and not what was
// given: 20000000 becomes 10000000, and 1.23456 is rounded to three decimals as 1.235.
TEST_F(StepEditors, AutoSyncForcesAZeroOffsetAndOffsetsAreClampedAndRounded)
{
    const auto step = make(PTAction::ImportLaserLog);
    QWidget* e = step->settingsWidget();
    auto* offset = child<QDoubleSpinBox>(e, "offsetSpinBox");
    step->setSettings({{"SyncMethod", "Specified offset"}, {"Offset", 20000000.0}});
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 10000000);
    step->setSettings({{"SyncMethod", "Specified offset"}, {"Offset", 1.23456}});
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 1.235);
    // The box still holds 1.235 at this point, so the zero that follows can only come from the
    // change of method.
    child<QComboBox>(e, "syncMethodComboBox")->setCurrentText("Auto sync");
    EXPECT_DOUBLE_EQ(offset->value(), 0);
    EXPECT_FALSE(offset->isEnabled());
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 0);
}

TEST_F(StepEditors, ImportPathsFromTheDialogAreJoinedAndFolderModeAsksForOneFolder)
{
    const auto step = make(PTAction::ImportMS);
    QWidget* e = step->settingsWidget();
    // This is one answer made of three files, not three answers: each dialog takes one list from
    // the queue.
    dialogs.files << QStringList{"/d/a.csv", "/d/b.csv", "/d/c.csv"};
    QTest::mouseClick(child<QToolButton>(e, "pathButton"), Qt::LeftButton);
    EXPECT_EQ(step->settings().value("Path").toString(), "/d/a.csv;/d/b.csv;/d/c.csv");
    // The import type decides which kind of dialog opens: several files here, a single folder
    // after the switch below.
    EXPECT_EQ(dialogs.fileRequests.last().kind, PTFileRequest::OpenFiles);
    child<QComboBox>(e, "importType")->setCurrentText("Folder");
    QTest::mouseClick(child<QToolButton>(e, "pathButton"), Qt::LeftButton); // cancelled
    EXPECT_EQ(dialogs.fileRequests.last().kind, PTFileRequest::Folder);
    // Neither the switch to folders nor the cancelled dialog may touch the path, so the three
    // joined files are still there.
    EXPECT_EQ(step->settings().value("Path").toString(), "/d/a.csv;/d/b.csv;/d/c.csv");
    // The LIBS button shows its preset row and reports either way.
    QTest::mouseClick(child<QToolButton>(e, "libsButton"), Qt::LeftButton);
    EXPECT_TRUE(step->settings().value("LIBS").toBool());
    EXPECT_TRUE(step->settings().contains("LIBSPreset"));
    e->show();
    EXPECT_TRUE(child<QWidget>(e, "libsFrame")->isVisible());
}

// A remembered folder may have been removed since it was stored, in which case the dialog falls
// back to the home folder. The three editors find their starting folder differently: import from
// the stored setting, laser log from its path field, internal standards from the folder of the
// chosen file.
TEST_F(StepEditors, FileDialogsStartInAFolderThatExists)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("raw"));
    const QString home = QDir::homePath();
    const struct {
        const char* what;
        QString lastRaw;
        QString expected;
    } cases[] = {
        {"an existing raw-data folder", dir.filePath("raw"), dir.filePath("raw")},
        {"a raw-data folder that has gone", dir.filePath("gone"), home},
    };
    for (const auto& c : cases) {
        // Written before the step is made, so the value is in place whether the editor reads it
        // when it is built or when the button is clicked.
        QSettings().setValue("paths/lastrawdatapath", c.lastRaw);
        const auto step = make(PTAction::ImportMS);
        QTest::mouseClick(child<QToolButton>(step->settingsWidget(), "pathButton"), Qt::LeftButton);
        // Stops here if the click opened no dialog, because last() must not be called on an empty
        // list.
        ASSERT_FALSE(dialogs.fileRequests.isEmpty());
        EXPECT_EQ(dialogs.fileRequests.last().folder, c.expected) << c.what;
        EXPECT_TRUE(dialogs.fileRequests.last().filter.startsWith("Data (")) << c.what;
    }
    // The laser-log dialog starts in the path's folder only when the path is a folder.
    const auto log = make(PTAction::ImportLaserLog);
    auto* path = child<QLineEdit>(log->settingsWidget(), "pathLineEdit");
    path->setText(dir.filePath("raw"));
    QTest::mouseClick(child<QToolButton>(log->settingsWidget(), "pathButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequests.last().folder, dir.filePath("raw"));
    EXPECT_EQ(dialogs.fileRequests.last().filter, "Laser log (*.csv)");
    // The same field now names a file inside that folder. The laser log editor does not go up to
    // the containing folder but starts at home, whereas the internal standard editor below does
    // use the containing folder.
    path->setText(dir.filePath("raw/log.csv"));
    QTest::mouseClick(child<QToolButton>(log->settingsWidget(), "pathButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequests.last().folder, home);
    // The internal-standard dialog starts beside the chosen file.
    const auto is = make(PTAction::LoadISValues);
    child<QLineEdit>(is->settingsWidget(), "fileLineEdit")->setText(dir.filePath("raw/values.csv"));
    QTest::mouseClick(child<QToolButton>(is->settingsWidget(), "fileButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequests.last().folder, dir.filePath("raw"));
    EXPECT_EQ(dialogs.fileRequests.last().filter, "IS file (*.txt *.csv)");
    // QSettings outlives the test, so the key is removed to keep later dialogs from starting in a
    // temporary folder that no longer exists.
    QSettings().remove("paths/lastrawdatapath");
}

TEST_F(StepEditors, SessionFoldersAndCancelledDialogsReportAsTheyShould)
{
    // A "From imported" mode asks for a folder and stores it with the mode.
    const auto session = make(PTAction::SaveSession);
    QWidget* e = session->settingsWidget();
    auto* mode = child<QComboBox>(e, "modeComboBox");
    mode->setCurrentText("From imported files");
    // Queued before the click; the dialog would count as cancelled otherwise.
    dialogs.files << QStringList{"/sessions/here"};
    QTest::mouseClick(child<QToolButton>(e, "toolButton"), Qt::LeftButton);
    EXPECT_EQ(dialogs.fileRequests.last().kind, PTFileRequest::Folder);
    EXPECT_EQ(session->settings().value("Path").toString(), "/sessions/here");
    EXPECT_EQ(session->settings().value("Mode").toString(), "From imported files");
    // Loading "Previously saved" hides the path row and reports nothing.
    e->show();
    // Attached only now, so the reports caused by the mode and folder choices above are not
    // counted and the list holds just what the load sends.
    tpltest::Reports reports(e);
    session->setSettings({{"Mode", "Previously saved"}, {"Path", "/kept"}});
    EXPECT_FALSE(child<QLineEdit>(e, "pathLineEdit")->isVisible());
    EXPECT_TRUE(reports.all.isEmpty());

    // A cancelled internal-standard file dialog keeps the text and still reports all eight keys.
    const auto is = make(PTAction::LoadISValues);
    child<QLineEdit>(is->settingsWidget(), "fileLineEdit")->setText("/v.csv");
    tpltest::Reports isReports(is->settingsWidget());
    QTest::mouseClick(child<QToolButton>(is->settingsWidget(), "fileButton"), Qt::LeftButton);
    EXPECT_EQ(isReports.keys(), qobject_cast<PTEditorWidget*>(is->settingsWidget())->reportedKeys());
    EXPECT_EQ(is->settings().value("File").toString(), "/v.csv");
}

// Only the QA/QC editor completes a file name. Its test for the ending is case-sensitive, so
// "/r/report" becomes "/r/report.html", "/r/report.html" stays, and "/r/report.HTML" gains a
// second ending. The other editors store the answer as it comes.
TEST_F(StepEditors, ReportFileNamesGetTheirExtensionOnlyWhereTheEditorAddsOne)
{
    const struct {
        int type;
        const char* button;
        const char* edit;
        const char* answer;
        const char* stored;
    } cases[] = {
        {PTAction::QAQC, "fileSaveButton", "fileSaveLineEdit", "/r/report", "/r/report.html"},
        {PTAction::QAQC, "fileSaveButton", "fileSaveLineEdit", "/r/report.html", "/r/report.html"},
        {PTAction::QAQC, "fileSaveButton", "fileSaveLineEdit", "/r/report.HTML", "/r/report.HTML.html"},
        {PTAction::SaveLog, "saveFileToolButton", "saveFileLineEdit", "/r/log.txt", "/r/log.txt"},
        {PTAction::SaveSession, "toolButton", "pathLineEdit", "/r/session", "/r/session"},
        {PTAction::Database, "pathButton", "dbPathLineEdit", "/r/ostrel.db", "/r/ostrel.db"},
    };
    for (const auto& c : cases) {
        const auto step = make(c.type);
        QWidget* e = step->settingsWidget();
        // The report's path field is disabled until this box is checked, so the box comes first.
        if (c.type == PTAction::QAQC) child<QCheckBox>(e, "fileSaveCheckBox")->setChecked(true);
        dialogs.files << QStringList{QString::fromLatin1(c.answer)};
        QTest::mouseClick(child<QToolButton>(e, c.button), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(e, c.edit)->text(), QString::fromLatin1(c.stored)) << c.answer;
        // The editors keep their path under different keys. ExportPath is recognised by its
        // presence in the settings; the others are told apart by step type, with the database step
        // as the last case.
        const QString key = step->settings().keys().contains("ExportPath") ? "ExportPath"
                            : c.type == PTAction::SaveLog                  ? "SaveFilePath"
                            : c.type == PTAction::SaveSession              ? "Path"
                                                                           : "dbpath";
        EXPECT_EQ(step->settings().value(key).toString(), QString::fromLatin1(c.stored)) << c.answer;
        // A cancelled dialog changes nothing.
        QTest::mouseClick(child<QToolButton>(e, c.button), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(e, c.edit)->text(), QString::fromLatin1(c.stored)) << c.answer;
    }
}

// The field is a list in which each entry ends with a semicolon, and the menus must add and remove
// whole entries. Checking an entry that is already in the text moves it to the end and makes no
// duplicate.
TEST_F(StepEditors, TheGroupAndChannelMenusEditWholeEntries)
{
    Session().data()->createSelectionGroup("Zircon", SelectionGroup::sgSample);
    const auto step = make(PTAction::Export);
    auto* editor = static_cast<PTExportActionWidget*>(step->settingsWidget());
    // Finds a menu entry by its text and gives null if there is none. "Zircon" is therefore
    // asserted before it is used, as it comes from the session and not from a fixed list.
    auto entry = [](QToolButton* b, const QString& text) -> QAction* {
        for (QAction* a : b->menu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    auto* groups = child<QLineEdit>(editor, "groupsLineEdit");
    auto* groupsButton = child<QToolButton>(editor, "groupsToolButton");
    ASSERT_NE(entry(groupsButton, "Zircon"), nullptr);
    groups->setText("Samples;Zircon;");
    // "Samples" already stands first in the text, so checking it takes it out and appends it:
    // "Samples;Zircon;" becomes "Zircon;Samples;".
    entry(groupsButton, "Samples")->setChecked(true);
    EXPECT_EQ(groups->text(), "Zircon;Samples;");
    // An action signals only a change of its state, so the entry has to be checked before
    // unchecking it can have an effect. The text goes from "Zircon;Samples;" to "Samples;Zircon;"
    // and then to "Samples;".
    entry(groupsButton, "Zircon")->setChecked(true);
    entry(groupsButton, "Zircon")->setChecked(false);
    EXPECT_EQ(groups->text(), "Samples;");
    EXPECT_EQ(step->settings().value("groups").toString(), "Samples;");

    auto* channels = child<QLineEdit>(editor, "channelsLineEdit");
    auto* channelsButton = child<QToolButton>(editor, "channelsToolButton");
    // A menu entry named like the end of another entry removes only itself.
    channels->setText("All Outputs;Outputs;");
    // Cutting the bare text "Outputs;" out of the field would also match the end of "All Outputs;"
    // and leave "All " behind. The entries have to be compared whole.
    entry(channelsButton, "Outputs")->setChecked(true);
    entry(channelsButton, "Outputs")->setChecked(false);
    EXPECT_EQ(channels->text(), "All Outputs;");
}

// A stored row number goes stale as soon as favourites are added, removed or reordered, so the
// name in the stored configuration decides. If no favourite has that name, nothing is selected,
// the configuration is kept for the run and the next save, and a warning is logged.
TEST_F(StepEditors, AStoredFavouriteIsFoundByNameAndKeptWhenNoneMatches)
{
    ExportConfig first;
    first.name = "Trace elements";
    first.type = 1;
    ExportConfig second;
    second.name = "Ages";
    second.type = 1;
    second.config = {{"csv", true}};
    // Favourites are kept outside the session and have to be written before the step is made, so
    // that its editor lists both of them.
    RemoveExportConfigCommand::writeFavorites(
        {RemoveExportConfigCommand::favoriteToJson(first), RemoveExportConfigCommand::favoriteToJson(second)});

    const auto step = make(PTAction::Export);
    auto* view = child<QListView>(step->settingsWidget(), "favoritesView");
    ASSERT_EQ(view->model()->rowCount(), 2);
    // The order in which the view lists the favourites is not taken for granted: the row of "Ages"
    // is read from the model, and 1 - ages is then the row of the other one.
    const int ages = view->model()->index(0, 0).data().value<ExportConfig>().name == "Ages" ? 0 : 1;
    // The stored row points at the other favourite; the stored configuration names "Ages".
    step->setSettings({{"method", "Favorite"}, {"favorite", 1 - ages},
                       {"favoriteConfig", QVariantMap{{"name", "Ages"}, {"type", 1}}}});
    EXPECT_EQ(view->currentIndex().row(), ages);
    EXPECT_EQ(step->settings().value("favorite").toInt(), ages);
    EXPECT_EQ(step->settings().value("favoriteConfig").value<ExportConfig>().name, "Ages");

    // The log already holds entries from earlier work, so only those from this index on are
    // searched for the warning.
    const int before = OvLog().entries().size();
    const QVariantMap missing{{"name", "Deleted favourite"}, {"type", 1}, {"config", QVariantMap{{"excel", true}}}};
    // Row 0 exists in the list, yet it must not be picked: the name matches no favourite, and
    // running an unrelated one would export the wrong things without notice.
    step->setSettings({{"method", "Favorite"}, {"favorite", 0}, {"favoriteConfig", missing}});
    EXPECT_FALSE(view->currentIndex().isValid());
    EXPECT_EQ(step->settings().value("favoriteConfig").toMap(), missing);
    // With no row selected the stored row becomes -1, so the row given above cannot point at some
    // other favourite later.
    EXPECT_EQ(step->settings().value("favorite").toInt(), -1);
    bool warned = false;
    const auto entries = OvLog().entries();
    for (int i = before; i < entries.size(); ++i)
        warned = warned || (entries.at(i)->type() == LogEntry::Warning && entries.at(i)->message().contains("Deleted favourite"));
    EXPECT_TRUE(warned);
    // The kept configuration is what a save writes.
    QJsonObject json;
    step->write(json);
    EXPECT_EQ(json.value("Settings").toObject().value("favoriteConfig").toObject().value("name").toString(), "Deleted favourite");
    // Emptied again, since the favourites outlive the test and the fixture does not clear them.
    RemoveExportConfigCommand::writeFavorites({});
}

TEST_F(StepEditors, TheExportPagesFollowTheMethodAndTheSourceSwapsFileRowAndCode)
{
    const auto step = make(PTAction::Export);
    QWidget* e = step->settingsWidget();
    e->resize(744, 774);
    e->show();
    auto* method = child<QComboBox>(e, "methodComboBox");
    auto* stack = child<QStackedWidget>(e, "stackedWidget");
    // In the order of the method box: the index chosen in the loop is also the index into this
    // list, so a new or moved method has to be entered here at the same place.
    const char* pages[] = {"favouritesPage", "exportToFilePage", "scriptPage", "ostrelOnlinePage"};
    for (int i = 0; i < 4; ++i) {
        method->setCurrentIndex(i);
        EXPECT_EQ(stack->currentWidget()->objectName(), QString::fromLatin1(pages[i]));
        // The number of stored keys is the same on each page, so the settings of a hidden page are
        // not dropped when the method changes. A key added to the export editor changes this
        // number.
        EXPECT_EQ(step->settings().size(), 38);
        tpltest::screenshot(e, QStringLiteral("editor_export_%1").arg(QString::fromLatin1(pages[i])));
    }
    method->setCurrentIndex(2);
    child<QComboBox>(e, "sourceComboBox")->setCurrentText("Code");
    EXPECT_TRUE(child<QWidget>(e, "scriptTextEdit")->isVisible());
    EXPECT_FALSE(child<QWidget>(e, "scriptFileLineEdit")->isVisible());
    // Typed as key presses, so the text takes the route of a user's edit, from the editor to the
    // step.
    QTest::keyClicks(child<QWidget>(e, "scriptTextEdit"), "x");
    EXPECT_EQ(step->settings().value("pythonCode").toString(), "x");
    tpltest::screenshot(e, "editor_export_script_code");
    // A file's online method shows the online page and stays online.
    step->setSettings({{"method", QStringLiteral("Ostrel Online™")}});
    EXPECT_EQ(stack->currentWidget()->objectName(), "ostrelOnlinePage");
    EXPECT_EQ(step->settings().value("method").toString(), QStringLiteral("Ostrel Online™"));
}

// The calculator has its own table and model, and each change made there has to arrive in the step
// without a further action by the user. The button that would calculate at once is hidden here,
// since the calculation belongs to the step's run.
TEST_F(StepEditors, EveryCalculatorTableChangeReachesTheStepAtOnce)
{
    const auto step = make(PTAction::Calculator);
    auto* editor = static_cast<PTCalculatorActionWidget*>(step->settingsWidget());
    const CalculatorWidget::Form& form = editor->calculator()->form();
    // isVisibleTo() tells whether the button would be visible if the editor were shown, so the
    // check works although the editor is not on screen.
    EXPECT_FALSE(form.calculateButton->isVisibleTo(editor));
    // Reads the step's settings afresh at each call and not the table, so a change that stayed in
    // the table would be seen as missing.
    auto rows = [&] { return step->settings().value("Config").toMap().value("calculations").toList(); };
    QTest::mouseClick(form.addButton, Qt::LeftButton);
    QTest::mouseClick(form.addButton, Qt::LeftButton);
    ASSERT_EQ(rows().size(), 2);
    editor->calculator()->model()->setData(editor->calculator()->model()->index(0, 0), "First");
    EXPECT_EQ(rows().at(0).toMap().value("name").toString(), "First");
    // The move and remove buttons work on the selected row, so a row is selected before each
    // click. After "First" has moved down it is row 1, which is then selected and removed.
    form.tableView->selectRow(0);
    QTest::mouseClick(form.downButton, Qt::LeftButton);
    EXPECT_EQ(rows().at(1).toMap().value("name").toString(), "First");
    form.tableView->selectRow(1);
    QTest::mouseClick(form.removeButton, Qt::LeftButton);
    ASSERT_EQ(rows().size(), 1);
    // The row left over is the second one added, which still carries the name a new calculation
    // starts with.
    EXPECT_EQ(rows().at(0).toMap().value("name").toString(), "Channel name");

    // A calculation file loaded into the table is the step's configuration.
    QTemporaryDir dir;
    QFile file(dir.filePath("calc.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"calculations": [{"name": "Sum", "expression": "A + B", "type": 3}, {"name": "Twice", "expression": "A * 2"}]})");
    file.close();
    // Loading replaces the table and does not add to it: one row was left before, and exactly the
    // two from the file are there afterwards.
    editor->calculator()->loadCalculation(file.fileName());
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().at(0).toMap().value("expression").toString(), "A + B");
    EXPECT_EQ(rows().at(1).toMap().value("name").toString(), "Twice");
    // Loading settings without a configuration empties the table and writes nothing back.
    step->setSettings({});
    // Emptying the table is a change of its model too, but one caused by a load. If it were
    // reported like a user's edit, the step would gain an empty "Config" that its settings did not
    // have.
    EXPECT_EQ(editor->calculator()->model()->rowCount(), 0);
    EXPECT_FALSE(step->settings().contains("Config"));
}

// Goes through the described step types, so a new type is covered as soon as it has a description.
// It checks that each one has an editor and takes its picture.
TEST_F(StepEditors, EveryEditorInItsDefaultState)
{
    for (int type : PTAction::typeDescriptions().keys()) {
        const auto step = make(type);
        QWidget* e = step->settingsWidget();
        ASSERT_NE(e, nullptr) << type;
        // A lower limit for each side only: an editor that is already larger keeps its size, so
        // its controls are not squeezed in the picture.
        e->resize(e->size().expandedTo(QSize(520, 360)));
        e->show();
        tpltest::screenshot(e, QStringLiteral("editor_default_%1").arg(PTAction::typeAsString(type)));
    }
}

TEST_F(StepEditors, APageWithARowSelectedShowsItsEditorAndTheModifiedMark)
{
    TemplateWidget page;
    page.resize(1000, 620);
    page.show();
    // Three steps give each row a state of its own: the first is marked done, the third failed
    // with a message, and the middle one is left alone to be the selected row.
    for (const auto& entry : {std::pair<int, const char*>{PTAction::ImportMS, "Import"},
                              {PTAction::CreateSelections, "Spots"},
                              {PTAction::Export, "Export"}})
        page.processingTemplate()->appendAction(ProcessingTemplate::createAction(entry.first, entry.second));
    page.processingTemplate()->action(0)->setStatus(PTAction::Done);
    page.processingTemplate()->action(2)->setStatus(PTAction::Failed, "No export path");
    page.listView()->setCurrentIndex(page.model()->index(1, 0));
    // The page must host the step's own editor widget and not a second one, as edits made in
    // another widget would not belong to the step.
    EXPECT_EQ(page.activeEditor(), page.processingTemplate()->action(1)->settingsWidget());
    tpltest::screenshot(&page, "templatepage_selected_editor");
}

// A step made on another thread, which gets the headless editor, then brought to this thread
// (its editor lives here already), so that it is filled as a step of this thread is.
QSharedPointer<PTAction> headlessStep(int type)
{
    // Written by the maker thread and read here only after join(), which orders the two accesses,
    // so no lock is needed.
    QSharedPointer<PTAction> step;
    std::thread maker([&] {
        step = ProcessingTemplate::createAction(type, "headless");
        // Has to run on the maker thread: a QObject can be pushed to another thread only from the
        // one it lives in. The result may be null for a type that cannot be created, hence the
        // test.
        if (step) step->moveToThread(QCoreApplication::instance()->thread());
    });
    maker.join();
    return step;
}

// What the step's editor shows under key: the headless editor's value, or what the widget editor
// reports for it.
QVariant shown(const QSharedPointer<PTAction>& step, const QString& key)
{
    if (auto* headless = qobject_cast<PTHeadlessEditor*>(step->editor())) return headless->value(key);
    // The collector is attached before the report is asked for, and the direct connection makes
    // the report arrive within the call, so last() already holds it. The result is what the
    // widgets show, which can differ from what the step has stored.
    tpltest::Reports reports(step->editor());
    QMetaObject::invokeMethod(step->editor(), "emitSettings", Qt::DirectConnection);
    return reports.last().value(key);
}

// Every fixed list with items starts on the same item in both editors: a step made by a script off
// the application's thread runs with what the same step shows in the application.
TEST_F(StepEditors, ANewStepStartsOnTheSameItemInBothEditors)
{
    // Keeps the test from passing on nothing: types without a step and fields without fixed items
    // are skipped, so the total shows that the expected lists were really compared. It has to be
    // raised when a fixed list is added to a layout.
    int compared = 0;
    for (int type = 0; type < PTAction::Undefined; ++type) {
        const auto widget = make(type);
        const auto headless = headlessStep(type);
        if (!widget || !headless) continue;
        // Makes sure that the two steps really have different kinds of editor; with the same kind
        // on both sides the comparison below would hold trivially.
        ASSERT_NE(qobject_cast<PTEditorWidget*>(widget->editor()), nullptr) << type;
        ASSERT_NE(qobject_cast<PTHeadlessEditor*>(headless->editor()), nullptr) << type;
        for (const PTEditorField& f : PTEditors::layout(type).fields) {
            // Lists without items in the layout, such as those filled from the session, have no
            // fixed starting item to compare.
            if (f.kind != PTEditorField::FixedList || f.items.isEmpty()) continue;
            EXPECT_EQ(shown(widget, f.key).toString().toStdString(), shown(headless, f.key).toString().toStdString())
                << PTAction::typeAsString(type).toStdString() << " " << f.key.toStdString();
            // Counts comparisons made, not ones that agreed, so a differing item fails at its own
            // line without upsetting the total.
            ++compared;
        }
    }
    // Import, laser log, export (3), auto selections, create (4) and move (3) selections, selection
    // properties, internal standards (2), Python and the session's naming mode.
    EXPECT_EQ(compared, 21);
}

// The current item is chosen first; then the step gets a map whose text for that list names no
// item (an unknown word, a shortening that fits several items, an empty text). The editor stays on
// the current item. The step keeps the stored text, except where the editor reports every key at
// the end of each filling (create and auto selections, selection properties): there it stores the
// item it shows. Either way, never an item other than the current one.
TEST_F(StepEditors, AStoredTextThatNamesNoItemLeavesTheCurrentItem)
{
    // For each row, current is a real item chosen first and stored is the text that matches none.
    // The flag tells which of the two the step holds afterwards: with false "mol/g" stays stored
    // while the editor shows "ppm", with true "Merge" is replaced by the shown "Replace".
    const struct {
        int type;
        const char* key;
        const char* current;
        const char* stored;
        bool editorReportsAtEnd;
    } cases[] = {
        {PTAction::ImportMS, "Import Type", "Folder", "Archive", false},
        {PTAction::ImportMS, "AlreadyLoaded", "Fail", "", false},
        {PTAction::ImportLaserLog, "SyncMethod", "Auto sync", "Timestamp match", false},
        {PTAction::ImportLaserLog, "PathMethod", "Look in import folder", "Ask", false},
        {PTAction::Export, "pythonSource", "Code", "Notebook", false},
        {PTAction::Export, "sorting", "by time", "by colour", false},
        {PTAction::Python, "Code Source", "Code", "Notebook", false},
        {PTAction::Python, "Code Source", "File", "", false},
        {PTAction::MoveSelections, "Logic", "is less than", "is about", false},
        // "Chan 2" begins four items word for word: it names none of them.
        {PTAction::MoveSelections, "Method", "Channel 2SE", "Chan 2", false},
        {PTAction::LoadISValues, "Units", "ppm", "mol/g", false},
        {PTAction::SaveSession, "Mode", "From imported logs", "Random", false},
        {PTAction::CreateSelections, "Existing", "Replace", "Merge", true},
        {PTAction::CreateSelections, "Method", "From Channel Data", "From Sample", true},
        {PTAction::AutoSelections, "Source", "Laser Log Samples", "Camera", true},
        {PTAction::AddSelectionProperties, "Method", "Set property for selections", "Guess", true},
    };
    for (const auto& c : cases) {
        for (const bool headless : {false, true}) {
            // The same checks run for many rows and both kinds of editor, so the key, the stored
            // text and the kind are added to each failure message.
            SCOPED_TRACE(std::string(c.key) + " <- \"" + c.stored + "\"" + (headless ? " (headless)" : " (widget)"));
            const auto step = headless ? headlessStep(c.type) : make(c.type);
            ASSERT_TRUE(step);
            ASSERT_EQ(qobject_cast<PTHeadlessEditor*>(step->editor()) != nullptr, headless);
            step->setSettings({{c.key, QString::fromUtf8(c.current)}});
            // Stops the test if the starting item was not taken up, since staying on the current
            // item would then say nothing about the unmatched text.
            ASSERT_EQ(shown(step, c.key).toString().toStdString(), c.current);
            step->setSettings({{c.key, QString::fromUtf8(c.stored)}});
            EXPECT_EQ(step->settings().value(c.key).toString().toStdString(),
                      c.editorReportsAtEnd ? c.current : c.stored);
            // Checked apart from the stored text, because the two may differ by design: the run
            // follows the item shown, while the file keeps the word it came with.
            EXPECT_EQ(shown(step, c.key).toString().toStdString(), c.current);
        }
    }
}

} // namespace
