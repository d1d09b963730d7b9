// What is particular to each editor: hosted scheme and module panels, the QA/QC module kept on a
// load, lists that follow the session while keeping typed names, favourites found by name, the
// group and channel menus, method layouts, dialogs answered, and the calculator's table reaching
// the step at once. Screenshots of every editor in its default state and each method layout.
#include "editortest.h"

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
#include <QDoubleSpinBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

template <typename T>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

class StepEditors : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { tpltest::findPluginsOnce(); }
    void SetUp() override { PTWidgetEditors::install(); }
    void TearDown() override
    {
        DataManager* dm = Session().data();
        for (const auto& g : dm->selectionGroups()) dm->removeSelectionGroup(g);
    }
    static QSharedPointer<PTAction> make(int type) { return ProcessingTemplate::createAction(type, "step"); }
    tpltest::DialogScript dialogs;
};

TEST_F(StepEditors, ASchemeChangeLeavesOnlyTheNewSchemesPanel)
{
    const auto step = make(PTAction::RunDRS);
    auto* editor = static_cast<PTDRSActionWidget*>(step->settingsWidget());
    auto* box = child<QComboBox>(editor, "drsComboBox");
    EXPECT_EQ(box->currentText(), QString());
    QPointer<QWidget> placeholder = editor->hostedWidget();
    box->setCurrentText("Scheme A");
    QPointer<QWidget> a = editor->hostedWidget();
    ASSERT_TRUE(a);
    EXPECT_FALSE(placeholder);
    EXPECT_TRUE(a->findChild<QLabel*>()->text().startsWith("Scheme A"));
    auto* schemeA = static_cast<PTDRSAction*>(step.data())->drs();
    // The same name again makes nothing new.
    box->setCurrentText("Scheme A");
    EXPECT_EQ(editor->hostedWidget(), a.data());
    EXPECT_EQ(static_cast<PTDRSAction*>(step.data())->drs(), schemeA);
    box->setCurrentText("Scheme B");
    EXPECT_FALSE(a);
    ASSERT_TRUE(editor->hostedWidget());
    EXPECT_TRUE(editor->hostedWidget()->findChild<QLabel*>()->text().startsWith("Scheme B"));
    EXPECT_EQ(editor->findChildren<QWidget*>("hostPanel").size(), 1);
    EXPECT_EQ(step->settings().value("DRSString").toString(), "Scheme B");
    editor->resize(500, 300);
    tpltest::screenshot(editor, "editor_scheme_hosted");
}

TEST_F(StepEditors, ModulesABAGiveThreeModulesAndOnePanel)
{
    const auto step = make(PTAction::QAQC);
    auto* qaqc = static_cast<PTQAQCAction*>(step.data());
    auto* editor = static_cast<PTQAQCActionWidget*>(step->settingsWidget());
    auto* box = child<QComboBox>(editor, "moduleComboBox");
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_FALSE(child<QLineEdit>(editor, "fileSaveLineEdit")->isEnabled());
    QList<QPointer<QWidget>> panels;
    QList<QPointer<QAQCModule>> modules;
    for (const char* m : {"Module A", "Module B", "Module A"}) {
        box->setCurrentText(QString::fromLatin1(m));
        panels << editor->moduleWidget();
        modules << qaqc->module();
    }
    ostreltest::processEvents();
    EXPECT_FALSE(panels.at(0));
    EXPECT_FALSE(panels.at(1));
    ASSERT_TRUE(panels.at(2));
    EXPECT_EQ(editor->findChildren<QWidget*>("hostPanel").size(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(panels.at(2).data())->text(), "Module A panel, limit 1");
    EXPECT_NE(modules.at(0), modules.at(2));
    EXPECT_EQ(step->settings().value("ModuleString").toString(), "Module A");

    // Applying settings shows another module's name without switching the step's module.
    QAQCModule* kept = qaqc->module();
    step->setSettings({{"ModuleString", "Module B"}, {"SaveToFile", true}, {"ExportPath", "/r.html"}});
    EXPECT_EQ(box->currentText(), "Module B");
    EXPECT_EQ(qaqc->module(), kept);
    EXPECT_TRUE(child<QLineEdit>(editor, "fileSaveLineEdit")->isEnabled());

    // A run takes up the module the settings name, and its report shows in the editor.
    step->execute();
    ostreltest::processEvents();
    EXPECT_TRUE(child<QTextEdit>(editor, "outputTextEdit")->toPlainText().contains("Module B report"));
    editor->resize(600, 500);
    tpltest::screenshot(editor, "editor_qaqc_hosted");
}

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
    page.listView()->setCurrentIndex(page.model()->index(0, 0));
    dialogs.text("Check copy");
    page.copyAction();
    auto* copy = static_cast<PTQAQCAction*>(page.processingTemplate()->action(1).data());
    ASSERT_NE(copy->module(), nullptr);
    EXPECT_NE(copy->module(), static_cast<PTQAQCAction*>(page.processingTemplate()->action(0).data())->module());
    EXPECT_EQ(copy->module()->settings().value("Limit").toInt(), 3);
}

TEST_F(StepEditors, AModuleThatIsNotInstalledLoadsIncompleteNamingIt)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("missing.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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

TEST_F(StepEditors, TheLinkEditorKeepsATypedGroupWhenTheGroupsChange)
{
    DataManager* dm = Session().data();
    dm->createSelectionGroup("Alpha", SelectionGroup::sgSample);
    const auto step = make(PTAction::LinkSelections);
    QWidget* editor = step->settingsWidget();
    auto* box = child<QComboBox>(editor, "groupComboBox");
    EXPECT_EQ(box->currentText(), "Alpha");
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(editor, "maxGapSpinBox")->value(), 10);
    box->setEditText("Made later");
    dm->createSelectionGroup("Beta", SelectionGroup::sgSample);
    ostreltest::processEvents();
    EXPECT_EQ(box->currentText(), "Made later");
    EXPECT_EQ(step->settings().value("Group").toString(), "Made later");
    EXPECT_EQ(box->count(), 2);
    // Gaps beyond 99.99 s are held as they are.
    step->setSettings({{"Group", "Beta"}, {"MaxGap", 150}});
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(editor, "maxGapSpinBox")->value(), 150);
    EXPECT_DOUBLE_EQ(step->settings().value("MaxGap").toDouble(), 150);
}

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
    EXPECT_EQ(group->itemText(0), "_all_unknowns_");
    EXPECT_EQ(group->findText("Baseline"), -1);
    from->setEditText("Gone soon");
    group->setEditText("Typed");
    dm->removeSelectionGroup(dm->selectionGroup("Zircon"));
    ostreltest::processEvents();
    EXPECT_EQ(from->currentText(), "Gone soon");
    EXPECT_EQ(group->currentText(), "Typed");
    EXPECT_EQ(move->settings().value("FromGroup").toString(), "Gone soon");
    EXPECT_EQ(is->settings().value("Group").toString(), "Typed");
}

struct MethodLayout
{
    int type;
    const char* method;
    QStringList shown;
    QStringList hidden;
    const char* screenshot;
};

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
        editor->show();
        const char* key = l.type == PTAction::SaveSession ? "Mode" : "Method";
        if (l.type == PTAction::SaveSession) {
            auto* mode = child<QComboBox>(editor, "modeComboBox");
            mode->setCurrentText(QString::fromLatin1(l.method));
            // The mode reports only on a user's choice.
            QTest::keyClick(mode, Qt::Key_Up);
            QTest::keyClick(mode, Qt::Key_Down);
        } else {
            child<QComboBox>(editor, "methodComboBox")->setCurrentText(QString::fromLatin1(l.method));
        }
        EXPECT_EQ(step->settings().value(key).toString(), QString::fromLatin1(l.method)) << l.screenshot;
        for (const QString& n : l.shown) EXPECT_TRUE(child<QWidget>(editor, n.toLatin1())->isVisible()) << l.screenshot << " " << n.toStdString();
        for (const QString& n : l.hidden) EXPECT_FALSE(child<QWidget>(editor, n.toLatin1())->isVisible()) << l.screenshot << " " << n.toStdString();
        tpltest::screenshot(editor, QString::fromLatin1(l.screenshot));
    }
}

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
    EXPECT_FALSE(step->settings().value("RMs").toBool());
    tpltest::screenshot(e, "editor_is_group");
    method->setCurrentText("From file");
    EXPECT_TRUE(rms->isEnabled());
    EXPECT_FALSE(rms->isChecked());
    tpltest::screenshot(e, "editor_is_file");
}

TEST_F(StepEditors, AutoSyncForcesAZeroOffsetAndOffsetsAreClampedAndRounded)
{
    const auto step = make(PTAction::ImportLaserLog);
    QWidget* e = step->settingsWidget();
    auto* offset = child<QDoubleSpinBox>(e, "offsetSpinBox");
    step->setSettings({{"SyncMethod", "Specified offset"}, {"Offset", 20000000.0}});
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 10000000);
    step->setSettings({{"SyncMethod", "Specified offset"}, {"Offset", 1.23456}});
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 1.235);
    child<QComboBox>(e, "syncMethodComboBox")->setCurrentText("Auto sync");
    EXPECT_DOUBLE_EQ(offset->value(), 0);
    EXPECT_FALSE(offset->isEnabled());
    EXPECT_DOUBLE_EQ(step->settings().value("Offset").toDouble(), 0);
}

TEST_F(StepEditors, ImportPathsFromTheDialogAreJoinedAndFolderModeAsksForOneFolder)
{
    const auto step = make(PTAction::ImportMS);
    QWidget* e = step->settingsWidget();
    dialogs.files << QStringList{"/d/a.csv", "/d/b.csv", "/d/c.csv"};
    QTest::mouseClick(child<QToolButton>(e, "pathButton"), Qt::LeftButton);
    EXPECT_EQ(step->settings().value("Path").toString(), "/d/a.csv;/d/b.csv;/d/c.csv");
    EXPECT_EQ(dialogs.fileRequests.last().kind, PTFileRequest::OpenFiles);
    child<QComboBox>(e, "importType")->setCurrentText("Folder");
    QTest::mouseClick(child<QToolButton>(e, "pathButton"), Qt::LeftButton); // cancelled
    EXPECT_EQ(dialogs.fileRequests.last().kind, PTFileRequest::Folder);
    EXPECT_EQ(step->settings().value("Path").toString(), "/d/a.csv;/d/b.csv;/d/c.csv");
    // The LIBS button shows its preset row and reports either way.
    QTest::mouseClick(child<QToolButton>(e, "libsButton"), Qt::LeftButton);
    EXPECT_TRUE(step->settings().value("LIBS").toBool());
    EXPECT_TRUE(step->settings().contains("LIBSPreset"));
    e->show();
    EXPECT_TRUE(child<QWidget>(e, "libsFrame")->isVisible());
}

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
        if (c.type == PTAction::QAQC) child<QCheckBox>(e, "fileSaveCheckBox")->setChecked(true);
        dialogs.files << QStringList{QString::fromLatin1(c.answer)};
        QTest::mouseClick(child<QToolButton>(e, c.button), Qt::LeftButton);
        EXPECT_EQ(child<QLineEdit>(e, c.edit)->text(), QString::fromLatin1(c.stored)) << c.answer;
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

TEST_F(StepEditors, TheGroupAndChannelMenusEditWholeEntries)
{
    Session().data()->createSelectionGroup("Zircon", SelectionGroup::sgSample);
    const auto step = make(PTAction::Export);
    auto* editor = static_cast<PTExportActionWidget*>(step->settingsWidget());
    auto entry = [](QToolButton* b, const QString& text) -> QAction* {
        for (QAction* a : b->menu()->actions())
            if (a->text() == text) return a;
        return nullptr;
    };
    auto* groups = child<QLineEdit>(editor, "groupsLineEdit");
    auto* groupsButton = child<QToolButton>(editor, "groupsToolButton");
    ASSERT_NE(entry(groupsButton, "Zircon"), nullptr);
    groups->setText("Samples;Zircon;");
    entry(groupsButton, "Samples")->setChecked(true);
    EXPECT_EQ(groups->text(), "Zircon;Samples;");
    entry(groupsButton, "Zircon")->setChecked(true);
    entry(groupsButton, "Zircon")->setChecked(false);
    EXPECT_EQ(groups->text(), "Samples;");
    EXPECT_EQ(step->settings().value("groups").toString(), "Samples;");

    auto* channels = child<QLineEdit>(editor, "channelsLineEdit");
    auto* channelsButton = child<QToolButton>(editor, "channelsToolButton");
    // A menu entry named like the end of another entry removes only itself.
    channels->setText("All Outputs;Outputs;");
    entry(channelsButton, "Outputs")->setChecked(true);
    entry(channelsButton, "Outputs")->setChecked(false);
    EXPECT_EQ(channels->text(), "All Outputs;");
}

TEST_F(StepEditors, AStoredFavouriteIsFoundByNameAndKeptWhenNoneMatches)
{
    ExportConfig first;
    first.name = "Trace elements";
    first.type = 1;
    ExportConfig second;
    second.name = "Ages";
    second.type = 1;
    second.config = {{"csv", true}};
    RemoveExportConfigCommand::writeFavorites(
        {RemoveExportConfigCommand::favoriteToJson(first), RemoveExportConfigCommand::favoriteToJson(second)});

    const auto step = make(PTAction::Export);
    auto* view = child<QListView>(step->settingsWidget(), "favoritesView");
    ASSERT_EQ(view->model()->rowCount(), 2);
    const int ages = view->model()->index(0, 0).data().value<ExportConfig>().name == "Ages" ? 0 : 1;
    // The stored row points at the other favourite; the stored configuration names "Ages".
    step->setSettings({{"method", "Favorite"}, {"favorite", 1 - ages},
                       {"favoriteConfig", QVariantMap{{"name", "Ages"}, {"type", 1}}}});
    EXPECT_EQ(view->currentIndex().row(), ages);
    EXPECT_EQ(step->settings().value("favorite").toInt(), ages);
    EXPECT_EQ(step->settings().value("favoriteConfig").value<ExportConfig>().name, "Ages");

    const int before = OvLog().entries().size();
    const QVariantMap missing{{"name", "Deleted favourite"}, {"type", 1}, {"config", QVariantMap{{"excel", true}}}};
    step->setSettings({{"method", "Favorite"}, {"favorite", 0}, {"favoriteConfig", missing}});
    EXPECT_FALSE(view->currentIndex().isValid());
    EXPECT_EQ(step->settings().value("favoriteConfig").toMap(), missing);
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
    const char* pages[] = {"favouritesPage", "exportToFilePage", "scriptPage", "ostrelOnlinePage"};
    for (int i = 0; i < 4; ++i) {
        method->setCurrentIndex(i);
        EXPECT_EQ(stack->currentWidget()->objectName(), QString::fromLatin1(pages[i]));
        EXPECT_EQ(step->settings().size(), 38);
        tpltest::screenshot(e, QStringLiteral("editor_export_%1").arg(QString::fromLatin1(pages[i])));
    }
    method->setCurrentIndex(2);
    child<QComboBox>(e, "sourceComboBox")->setCurrentText("Code");
    EXPECT_TRUE(child<QWidget>(e, "scriptTextEdit")->isVisible());
    EXPECT_FALSE(child<QWidget>(e, "scriptFileLineEdit")->isVisible());
    QTest::keyClicks(child<QWidget>(e, "scriptTextEdit"), "x");
    EXPECT_EQ(step->settings().value("pythonCode").toString(), "x");
    tpltest::screenshot(e, "editor_export_script_code");
}

TEST_F(StepEditors, EveryCalculatorTableChangeReachesTheStepAtOnce)
{
    const auto step = make(PTAction::Calculator);
    auto* editor = static_cast<PTCalculatorActionWidget*>(step->settingsWidget());
    const CalculatorWidget::Form& form = editor->calculator()->form();
    EXPECT_FALSE(form.calculateButton->isVisibleTo(editor));
    auto rows = [&] { return step->settings().value("Config").toMap().value("calculations").toList(); };
    QTest::mouseClick(form.addButton, Qt::LeftButton);
    QTest::mouseClick(form.addButton, Qt::LeftButton);
    ASSERT_EQ(rows().size(), 2);
    editor->calculator()->model()->setData(editor->calculator()->model()->index(0, 0), "First");
    EXPECT_EQ(rows().at(0).toMap().value("name").toString(), "First");
    form.tableView->selectRow(0);
    QTest::mouseClick(form.downButton, Qt::LeftButton);
    EXPECT_EQ(rows().at(1).toMap().value("name").toString(), "First");
    form.tableView->selectRow(1);
    QTest::mouseClick(form.removeButton, Qt::LeftButton);
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows().at(0).toMap().value("name").toString(), "Channel name");

    // A calculation file loaded into the table is the step's configuration.
    QTemporaryDir dir;
    QFile file(dir.filePath("calc.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"calculations": [{"name": "Sum", "expression": "A + B", "type": 3}, {"name": "Twice", "expression": "A * 2"}]})");
    file.close();
    editor->calculator()->loadCalculation(file.fileName());
    ASSERT_EQ(rows().size(), 2);
    EXPECT_EQ(rows().at(0).toMap().value("expression").toString(), "A + B");
    EXPECT_EQ(rows().at(1).toMap().value("name").toString(), "Twice");
    // Loading settings without a configuration empties the table and writes nothing back.
    step->setSettings({});
    EXPECT_EQ(editor->calculator()->model()->rowCount(), 0);
    EXPECT_FALSE(step->settings().contains("Config"));
}

TEST_F(StepEditors, EveryEditorInItsDefaultState)
{
    for (int type : PTAction::typeDescriptions().keys()) {
        const auto step = make(type);
        QWidget* e = step->settingsWidget();
        ASSERT_NE(e, nullptr) << type;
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
    for (const auto& entry : {std::pair<int, const char*>{PTAction::ImportMS, "Import"},
                              {PTAction::CreateSelections, "Spots"},
                              {PTAction::Export, "Export"}})
        page.processingTemplate()->appendAction(ProcessingTemplate::createAction(entry.first, entry.second));
    page.processingTemplate()->action(0)->setStatus(PTAction::Done);
    page.processingTemplate()->action(2)->setStatus(PTAction::Failed, "No export path");
    page.listView()->setCurrentIndex(page.model()->index(1, 0));
    EXPECT_EQ(page.activeEditor(), page.processingTemplate()->action(1)->settingsWidget());
    tpltest::screenshot(&page, "templatepage_selected_editor");
}

} // namespace
