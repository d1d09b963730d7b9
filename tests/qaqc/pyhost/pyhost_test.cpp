// Scripts as QA/QC modules: what the host does with a script's functions, its errors and its widget,
// and what a script can and cannot reach through "qaqc".

#include "plugins/pluginmanager.h"
#include "python/ostrelpython.h"
#include "qaqc/qaqcmodule.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const kHeader = "#/ Type: QAQC\n#/ Name: %1\n#/ Description: a test module\n#/ Version: 1.0\n";

class PythonQAQCTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        QSettings().setValue(QStringLiteral("PythonEnabled"), true);
        QSettings().setValue(QStringLiteral("Paths/QAQCModulesPath"), m_folder.path());
        OvPy().setThreaded(false);
        OvPy().clearError();
    }

    void TearDown() override { ostreltest::waitFor([] { return !OvPy().isEvaluating(); }, 5000); }

    // Writes a script module named name into the folder, rescans and makes it through the manager.
    std::unique_ptr<QAQCModule> make(const QString& name, const QString& body)
    {
        QFile file(m_folder.filePath(name + QStringLiteral(".py")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QString::fromLatin1(kHeader).arg(name).toUtf8() + body.toUtf8());
        file.close();
        Plugins().findPlugins();
        EXPECT_TRUE(Plugins().qaqcMetaData().contains(name)) << name.toStdString();
        return std::unique_ptr<QAQCModule>(Plugins().createQAQCModule(name));
    }

    QTemporaryDir m_folder;
};

QString labelText(QWidget* w)
{
    auto* label = qobject_cast<QLabel*>(w);
    return label ? label->text() : QStringLiteral("<not a label>");
}

} // namespace

TEST_F(PythonQAQCTest, TheEditorExplainsWhatTheScriptDidNotDo)
{
    struct Case
    {
        const char* script;
        const char* label;
    };
    const Case cases[] = {
        {"def settingsWidget(:\n    pass\n", "There was an error evaluating this module. Check the messages."},
        {"def settingsWidget():\n    raise ValueError('no editor')\n",
         "There was an error evaluating settings_widget. Check the messages."},
        {"x = 1\n", "There was an error evaluating settings_widget. Check the messages."},
        {"def settingsWidget():\n    pass\n", "This module has not defined a settings widget..."},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        auto module = make(QStringLiteral("Editor%1").arg(i++), QString::fromLatin1(c.script));
        ASSERT_TRUE(module);
        std::unique_ptr<QWidget> editor(module->settingsWidget());
        EXPECT_EQ(labelText(editor.get()), QString::fromLatin1(c.label));
        EXPECT_EQ(editor->parent(), nullptr);
    }

    // A module made without a script forwards nothing.
    QAQCModule* bare = Plugins().createQAQCModule(QStringLiteral("Editor0"));
    ASSERT_TRUE(bare);
    bare->setProperty("pythonPath", QString());
    std::unique_ptr<QWidget> none(bare->settingsWidget());
    EXPECT_EQ(labelText(none.get()), "This module doesn't seem to have a python file associated with it...");
    QSignalSpy reports(bare, &QAQCModule::reportChanged);
    bare->run();
    bare->updateReport();
    EXPECT_EQ(reports.count(), 0);
    delete bare;
}

TEST_F(PythonQAQCTest, AHandedOverWidgetIsReturnedUntilItsUserDeletesIt)
{
    auto module = make(QStringLiteral("WithEditor"), QStringLiteral(
        "from PySide2 import QtWidgets\n"
        "made = globals().get('made', 0)\n"
        "def settingsWidget():\n"
        "    global made\n"
        "    if made == 0:\n"
        "        made = 1\n"
        "        w = QtWidgets.QLabel('threshold editor')\n"
        "        w.setObjectName('scriptEditor')\n"
        "        qaqc.setSettingsWidget(w)\n"));
    ASSERT_TRUE(module);
    QPointer<QWidget> editor = module->settingsWidget();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->objectName(), "scriptEditor");
    // The script's variable is gone, the widget lives on for its user.
    OvPy().evalString(QStringLiteral("import gc; gc.collect()"), OstrelPyObject(), 257);
    ASSERT_TRUE(editor);
    EXPECT_EQ(labelText(editor), "threshold editor");
    EXPECT_EQ(module->settingsWidget(), editor.data());

    delete editor.data();
    std::unique_ptr<QWidget> after(module->settingsWidget());
    EXPECT_EQ(labelText(after.get()), "This module has not defined a settings widget...");
}

TEST_F(PythonQAQCTest, ARunEvaluatesTwiceCallsRunThenUpdateAndKeepsTheScriptsStatus)
{
    auto module = make(QStringLiteral("Counting"), QStringLiteral(
        "evaluations = globals().get('evaluations', 0) + 1\n"
        "calls = globals().get('calls', [])\n"
        "def run():\n"
        "    calls.append('run')\n"
        "def update():\n"
        "    calls.append('update')\n"
        "    qaqc.clearReport()\n"
        "    qaqc.pushHtml('<p>%d evaluations, %s</p>' % (evaluations, ' '.join(calls)))\n"
        "    qaqc.finished.emit(qaqc.SuccessWithWarnings)\n"));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->name(), "PythonQAQC");
    QSignalSpy reports(module.get(), &QAQCModule::reportChanged);
    QSignalSpy finished(module.get(), &QAQCModule::finished);
    module->run();
    EXPECT_FALSE(OvPy().hasError());
    // The base announces its own report changes too; the host's announcement comes last.
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().at(0).toString(), "<p>2 evaluations, run update</p>");
    EXPECT_EQ(module->html(), "<p>2 evaluations, run update</p>");
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(module->status(), QAQCModule::SuccessWithWarnings);
    EXPECT_TRUE(module->messages().isEmpty());
}

TEST_F(PythonQAQCTest, ScriptErrorsEndTheRunWithError)
{
    struct Case
    {
        const char* name;
        const char* script;
    };
    // Each script succeeds once (a stale success a template step could read), then fails.
    const Case cases[] = {
        {"RaisesInRun", "def run():\n    raise RuntimeError('bad data')\ndef update():\n    pass\n"},
        {"RaisesInUpdate", "def run():\n    pass\ndef update():\n    raise KeyError('Ca_ppm')\n"},
        {"NoUpdate", "def run():\n    pass\n"},
        // The report update after a failed run does not turn it into a pass.
        {"RaisesInRunThenPasses",
         "def run():\n    raise RuntimeError('bad data')\ndef update():\n    qaqc.finished.emit(qaqc.Success)\n"},
        // A script that logged an error has not checked what it was run for.
        {"LogsAnError", "def run():\n    OvLog.error('no strontium')\ndef update():\n    qaqc.finished.emit(qaqc.Success)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = make(QString::fromLatin1(c.name), QString::fromLatin1(c.script));
        ASSERT_TRUE(module);
        emit module->finished(QAQCModule::Success);
        ASSERT_EQ(module->status(), QAQCModule::Success);
        QSignalSpy finished(module.get(), &QAQCModule::finished);
        QSignalSpy reports(module.get(), &QAQCModule::reportChanged);
        module->run();
        EXPECT_EQ(module->status(), QAQCModule::Error);
        ASSERT_GE(finished.count(), 1);
        EXPECT_EQ(finished.last().at(0).value<QAQCModule::Status>(), QAQCModule::Error);
        ASSERT_FALSE(module->messages().isEmpty());
        EXPECT_EQ(module->messages().last().level, QAQCModule::ErrorMessage);
        // The report update still happens after a failing run.
        EXPECT_GE(reports.count(), 1);
    }
}

TEST_F(PythonQAQCTest, ScriptsNameTheModuleAndReachItsSettings)
{
    auto module = make(QStringLiteral("Named"), QStringLiteral(
        "def run():\n"
        "    qaqc.setName('Carbonate check')\n"
        "    qaqc.setDefaultSetting('Threshold', 5)\n"
        "    qaqc.setSetting('RefMat', 'NIST612')\n"
        "def update():\n"
        "    s = qaqc.settings()\n"
        "    qaqc.clearReport()\n"
        "    qaqc.pushText('<b>%s</b> %s' % (s['RefMat'], s['Threshold']))\n"
        "    qaqc.finished.emit(qaqc.Success)\n"));
    ASSERT_TRUE(module);
    module->run();
    EXPECT_EQ(module->name(), "Carbonate check");
    EXPECT_EQ(module->property("name").toString(), "Carbonate check");
    EXPECT_EQ(module->settings().value("RefMat").toString(), "NIST612");
    EXPECT_EQ(module->settings().value("Threshold").toInt(), 5);
    EXPECT_TRUE(module->html().contains("&lt;b&gt;NIST612&lt;/b&gt; 5")) << module->html().toStdString();
    EXPECT_EQ(module->status(), QAQCModule::Success);
}

TEST_F(PythonQAQCTest, AHandleKeptPastTheModuleRaisesInsteadOfCrashing)
{
    auto module = make(QStringLiteral("Keeper"), QStringLiteral(
        "import builtins\n"
        "builtins._kept_qaqc = qaqc\n"
        "def run():\n    pass\n"
        "def update():\n    pass\n"));
    ASSERT_TRUE(module);
    module->run();
    module.reset();
    OvPy().clearError();
    OstrelPyObject probe = OvPy().createUniqueModule();
    OvPy().evalString(QStringLiteral(
                          "try:\n"
                          "    _kept_qaqc.html()\n"
                          "    outcome = 'reached'\n"
                          "except RuntimeError as e:\n"
                          "    outcome = str(e)\n"),
                      probe, 257);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(probe.getVariable(QStringLiteral("outcome")).toString(), "This QA/QC module no longer exists.");
}

// A run that reports no status leaves the module without one, never with an earlier run's pass.
TEST_F(PythonQAQCTest, ARunThatReportsNoStatusLeavesNoneBehind)
{
    auto module = make(QStringLiteral("Silent"), QStringLiteral("def run():\n    pass\ndef update():\n    pass\n"));
    ASSERT_TRUE(module);
    emit module->finished(QAQCModule::Success);
    ASSERT_EQ(module->status(), QAQCModule::Success);
    module->run();
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_EQ(module->status(), QAQCModule::NotRun);
    EXPECT_TRUE(module->messages().isEmpty());
}
