// A template driven from a script through the "pt" package: reading, steps and their settings, runs
// that stop at a pause and go on, the errors a script sees.
#include "processingtemplate.h"
#include "ptpython.h"

#include "python/ostrelpython.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the statements in the main module; the Python error text when they raise.
QString runScript(const QString& code)
{
    OvPy().clearError();
    if (OvPy().evalStringInline(code, OvPy().mainModule(), 257)) return QString();
    return OvPy().getError(OvPy().mainModule());
}

QVariant value(const QString& expression)
{
    return OvPy().mainModule().evalScript(expression, 258);
}

} // namespace

TEST(PtPackage, AScriptReadsChangesAndRunsATemplate)
{
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    QTemporaryDir dir;
    const QString file = dir.filePath("script.tpl");
    ProcessingTemplate t(Session().data());
    for (const char* name : {"first", "wait", "second"}) {
        auto step = ProcessingTemplate::createAction(QByteArray(name) == "wait" ? PTAction::Pause : PTAction::Python, name);
        if (step->type() == PTAction::Python) step->setSettings({{"Code Source", "Code"}, {"Code", "import builtins\nbuiltins.ran = getattr(builtins, 'ran', 0) + 1"}});
        t.appendAction(step);
    }
    t.write(file);

    ASSERT_EQ(runScript(QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                       "t = PTPyInterface(%1)\n"
                                       "n = t.actionCount()\n"
                                       "kinds = [t.action(i).actionType() for i in range(n)]\n"
                                       "s = t.action(2)\n"
                                       "s.setSetting('Code', 'import builtins\\nbuiltins.ran += 10')\n"
                                       "t.run()\n"
                                       "after_pause = __import__('builtins').ran\n"
                                       "t.run()\n"
                                       "after_end = __import__('builtins').ran\n"
                                       "status = s.status()\n")
                            .arg(QStringLiteral("'%1'").arg(file))),
              QString());
    EXPECT_EQ(value("n").toInt(), 3);
    EXPECT_EQ(value("kinds").toStringList(), (QStringList{"Python", "Pause", "Python"}));
    // The first run stops at the pause, after the first step; the second goes on with the changed third.
    EXPECT_EQ(value("after_pause").toInt(), 1);
    EXPECT_EQ(value("after_end").toInt(), 11);
    EXPECT_EQ(value("status").toInt(), int(PTAction::Done));
    EXPECT_EQ(value("s.settings()['Code']").toString(), "import builtins\nbuiltins.ran += 10");

    // What a script is told when it asks for what is not there.
    struct Case
    {
        QString code;
        const char* error;
    };
    const Case cases[] = {
        {"t.action(3)", "Specified index is out of bounds"},
        {"t.action(-1)", "Specified index is out of bounds"},
        {QStringLiteral("PTPyInterface(r'%1')").arg(ostreltest::unreachablePath("file.tpl")), "couldn't open the specified file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QString error = runScript(c.code);
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}

TEST(PtPackage, ARunStoppedByAFailedStepRaisesWithTheStepAndTheReason)
{
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    QTemporaryDir dir;
    const QString file = dir.filePath("failing.tpl");
    ProcessingTemplate t(Session().data());
    const std::pair<const char*, const char*> steps[] = {
        {"first", "import builtins\nbuiltins.reached = 1"},
        {"broken", "raise ValueError('no channel U238')"},
        {"after", "import builtins\nbuiltins.reached = 3"},
    };
    for (const auto& [name, code] : steps) {
        auto step = ProcessingTemplate::createAction(PTAction::Python, name);
        step->setSettings({{"Code Source", "Code"}, {"Code", code}});
        t.appendAction(step);
    }
    t.write(file);

    ASSERT_EQ(runScript(QStringLiteral("from ostrel.pt import PTPyInterface, StepFailed\n"
                                       "import builtins\n"
                                       "builtins.reached = 0\n"
                                       "t = PTPyInterface('%1')\n"
                                       "caught = None\n"
                                       "try:\n"
                                       "    t.run()\n"
                                       "except StepFailed as e:\n"
                                       "    caught = [e.step, e.reason, str(e), isinstance(e, RuntimeError)]\n"
                                       "reached = builtins.reached\n")
                            .arg(file)),
              QString());
    const QVariantList caught = value("caught").toList();
    ASSERT_EQ(caught.size(), 4);
    EXPECT_EQ(caught.at(0).toString(), "broken");
    EXPECT_TRUE(caught.at(1).toString().contains("no channel U238")) << caught.at(1).toString().toStdString();
    EXPECT_EQ(caught.at(2).toString(), "The step \"broken\" failed: " + caught.at(1).toString());
    EXPECT_TRUE(caught.at(3).toBool());
    // The run stopped at the failed step.
    EXPECT_EQ(value("reached").toInt(), 1);

    // Not caught, the error reaches the script's caller with the step's name.
    const QString error = runScript(QStringLiteral("PTPyInterface('%1').run()").arg(file));
    EXPECT_TRUE(error.contains("StepFailed")) << error.toStdString();
    EXPECT_TRUE(error.contains("The step \"broken\" failed")) << error.toStdString();
}

TEST(PtPackage, ThePackageAndEveryCallAreDescribedWithNamedArguments)
{
    // The checks that the core's classes pass (tests/core/python/scripts/docs_check.py), on the package
    // of templates: its own description, each call's beside its signature, every argument named.
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    ASSERT_EQ(runScript(QStringLiteral("import sys\n"
                                       "sys.path.insert(0, r'%1/tests/core/python/scripts')\n"
                                       "from docs_check import undocumented, unnamed\n"
                                       "import ostrel.pt as pt\n"
                                       "assert pt.__doc__ and 'PTPyInterface' in pt.__doc__, pt.__doc__\n"
                                       "classes = (pt.PTPyInterface, pt.PTAction)\n"
                                       "for cls in classes + (pt.StepFailed,):\n"
                                       "    assert cls.__doc__ and cls.__doc__.strip(), cls\n"
                                       "assert not undocumented(classes), undocumented(classes)\n"
                                       "assert not unnamed(classes), unnamed(classes)\n"
                                       "assert 'filePath' in pt.PTPyInterface.__init__.__doc__\n")
                            .arg(ostreltest::sourceDir())),
              QString());
}
