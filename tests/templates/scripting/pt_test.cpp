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
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"t.action(3)", "Specified index is out of bounds"},
        {"t.action(-1)", "Specified index is out of bounds"},
        {"PTPyInterface('/no/such/file.tpl')", "couldn't open the specified file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const QString error = runScript(QString::fromLatin1(c.code));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
    }
}
