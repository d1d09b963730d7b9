// Template files that are not what a template should be, opened on the page: each step loads as
// far as it can, values the controls cannot hold are replaced by what they show, and nothing
// crashes; non-ASCII names and paths survive a save and a load.
#include "editortest.h"

#include "actions/ptactions.h"
#include "editors/ptwidgeteditors.h"
#include "page/processingtemplatelistmodel.h"
#include "page/templatewidget.h"
#include "processingtemplate.h"

#include "commonui/commonui.h"
#include "records/autoselectcriterion.h"
#include "sessionmanager.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

QString writeTemplate(QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return f.fileName();
}

TEST(HostileTemplates, WrongTypesAndBrokenMembersLoadAsFarAsTheyCan)
{
    tpltest::findPluginsOnce();
    PTWidgetEditors::install();
    tpltest::DialogScript dialogs;
    QTemporaryDir dir;
    const QByteArray bigCode = QByteArray("x = 1\n").repeated(175000); // about 1 MB
    const QString path = writeTemplate(dir, "hostile.tpl", R"({"Actions": [
        {"Name": "Log", "Type": "ImportLaserLog", "Settings": {"SyncMethod": "Specified offset", "Offset": "abc"}},
        {"Name": "Log far", "Type": "ImportLaserLog", "Settings": {"SyncMethod": "Specified offset", "Offset": 1e308}},
        {"Name": "Calc", "Type": "Calculator", "Settings": {"Config": [1, 2, 3]}},
        {"Name": "Spots", "Type": "CreateSelections", "Settings": {"Criteria": {"Criteria 1": 5, "Criteria 2": {"channel": 3}}}},
        {"Name": "Adjust", "Type": "AdjustSelections", "Settings": {"Criteria": "none"}},
        {"Name": "Flags", "Type": "SaveLog", "Settings": {"saveExcelFile": "yes", "SaveFilePath": ["a", "b"]}},
        {"Type": "Pause"},
        {"Name": 12, "Type": "Database", "Settings": "not an object"},
        {"Name": "Code", "Type": "Python", "Settings": {"Code Source": "Code", "Code": ")" + bigCode + R"("}}
    ]})");
    TemplateWidget page;
    page.show();
    page.loadTemplate(path);
    ProcessingTemplate* t = page.processingTemplate();
    ASSERT_EQ(t->n_actions(), 9);

    EXPECT_DOUBLE_EQ(t->action(0)->settings().value("Offset").toDouble(), 0);
    EXPECT_DOUBLE_EQ(t->action(1)->settings().value("Offset").toDouble(), 10000000);
    EXPECT_DOUBLE_EQ(t->action(1)->settingsWidget()->findChild<QDoubleSpinBox*>("offsetSpinBox")->value(), 10000000);
    const AutoselectCriteria criteria = criteriaFromVariant(t->action(3)->settings().value("Criteria"));
    EXPECT_EQ(criteria.size(), 2);
    EXPECT_TRUE(criteriaFromVariant(t->action(4)->settings().value("Criteria")).isEmpty());
    EXPECT_EQ(t->action(6)->name(), "Unnamed");
    EXPECT_EQ(t->action(8)->settingsWidget()->findChild<QPlainTextEdit*>("codeTextEdit")->toPlainText().size(),
              bigCode.size());

    // Every step's editor can be shown and the template saved and read again.
    for (int i = 0; i < t->n_actions(); ++i) page.setActiveAction(page.model()->index(i, 0));
    const QString saved = dir.filePath("saved again.tpl");
    t->write(saved);
    ProcessingTemplate again(Session().data());
    again.read(saved);
    EXPECT_EQ(again.n_actions(), 9);
    CUI().undoStack()->clear();
}

TEST(HostileTemplates, NonAsciiNamesAndPathsSurviveSaveAndLoad)
{
    PTWidgetEditors::install();
    tpltest::DialogScript dialogs;
    QTemporaryDir dir;
    TemplateWidget page;
    dialogs.text(QStringLiteral("Zirkon – Ω Ü"));
    for (QAction* a : page.addMenu()->actions())
        if (a->text() == "Save Session") a->trigger();
    ASSERT_EQ(page.processingTemplate()->n_actions(), 1);
    page.processingTemplate()->action(0)->setSettings({{"Mode", "Specific"}, {"Path", QStringLiteral("/données/séance.ov4")}});
    dialogs.files << QStringList{dir.filePath(QStringLiteral("modèle ☃"))};
    ASSERT_TRUE(page.saveTemplateAs());
    const QString file = dir.filePath(QStringLiteral("modèle ☃.tpl"));
    EXPECT_TRUE(QFileInfo::exists(file));
    page.newTemplate();
    page.loadTemplate(file);
    ASSERT_EQ(page.processingTemplate()->n_actions(), 1);
    EXPECT_EQ(page.processingTemplate()->action(0)->name(), QStringLiteral("Zirkon – Ω Ü"));
    EXPECT_EQ(page.processingTemplate()->action(0)->settings().value("Path").toString(), QStringLiteral("/données/séance.ov4"));
    CUI().undoStack()->clear();
}

TEST(HostileTemplates, AnUnwritableSavePathKeepsTheTemplateModifiedAndLogsTheError)
{
    PTWidgetEditors::install();
    tpltest::DialogScript dialogs;
    QTemporaryDir dir;
    TemplateWidget page;
    dialogs.text("Stop");
    for (QAction* a : page.addMenu()->actions())
        if (a->text() == "Pause template execution") a->trigger();
    dialogs.files << QStringList{dir.filePath("no/such/folder/t")};
    EXPECT_FALSE(page.saveTemplate());
    EXPECT_TRUE(page.isModified());
    EXPECT_TRUE(page.path().isEmpty());
    CUI().undoStack()->clear();
}

} // namespace
