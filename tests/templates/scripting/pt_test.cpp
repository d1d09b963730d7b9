// A template driven from a script through the "pt" package: reading, steps and their settings, runs
// that stop at a pause and go on, the errors a script sees.
#include "processingtemplate.h"
#include "ptpython.h"

#include "python/ostrelpython.h"
#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "testenv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the statements in the main module; the Python error text when they raise.
QString runScript(const QString& code)
{
    // An error left from an earlier run is cleared first, because the text returned below is read
    // back from the interpreter and must belong to this code alone.
    OvPy().clearError();
    // Success gives a null QString, so callers compare the result with QString() and a failing
    // comparison prints the Python error. The code runs in the main module, so the names it
    // assigns stay there for value() and for later scripts.
    if (OvPy().evalStringInline(code, OvPy().mainModule(), 257)) return QString();
    return OvPy().getError(OvPy().mainModule());
}

// Evaluates one expression in the module runScript() fills. The expression is evaluated at the
// time of the call, so something like step.status() asks the live object, while a plain name gives
// what the script stored earlier.
QVariant value(const QString& expression)
{
    return OvPy().mainModule().evalScript(expression, 258);
}

} // namespace

TEST(PtPackage, AScriptReadsChangesAndRunsATemplate)
{
    QSettings().setValue("PythonEnabled", true);
    // Done before the script's first import from ostrel.pt. Every test here repeats the setting
    // and the registration, so each can be run alone or in any order.
    registerProcessingTemplatesWithPython();
    QTemporaryDir dir;
    const QString file = dir.filePath("script.tpl");
    ProcessingTemplate t(Session().data());
    for (const char* name : {"first", "wait", "second"}) {
        auto step = ProcessingTemplate::createAction(QByteArray(name) == "wait" ? PTAction::Pause : PTAction::Python, name);
        // The count is kept on builtins, which all Python modules share, so the script can read it
        // whatever namespace a step's code runs in. The default of 0 lets the first step count
        // before the attribute exists.
        if (step->type() == PTAction::Python) step->setSettings({{"Code Source", "Code"}, {"Code", "import builtins\nbuiltins.ran = getattr(builtins, 'ran', 0) + 1"}});
        t.appendAction(step);
    }
    // The script opens the template by its path, so the file has to be complete before the script
    // starts. What the script changes is its own copy read from there, not t.
    t.write(file);

    // The doubled backslash in the setSetting line leaves \n for Python to turn into a line break,
    // so the step receives two lines of code. The handle s is taken before either run and is used
    // again after both.
    ASSERT_EQ(runScript(QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                       "t = PTPyInterface(%1)\n"
                                       "n = t.actionCount()\n"
                                       "kinds = [t.action(i).actionType() for i in range(n)]\n"
                                       "s = t.action(2)\n"
                                       "s.setSetting('Code', 'import builtins\\nbuiltins.ran += 10')\n"
                                       "paused = t.run()\n"
                                       "after_pause = __import__('builtins').ran\n"
                                       "ended = t.run()\n"
                                       "after_end = __import__('builtins').ran\n"
                                       "status = s.status()\n")
                            .arg(QStringLiteral("'%1'").arg(file))),
              QString());
    // The pause counts as a step of its own: two Python steps and one pause make 3.
    EXPECT_EQ(value("n").toInt(), 3);
    EXPECT_EQ(value("kinds").toStringList(), (QStringList{"Python", "Pause", "Python"}));
    // The first run stops at the pause, after the first step, and says that the rest did not run; the
    // second goes on with the changed third.
    EXPECT_EQ(value("after_pause").toInt(), 1);
    // A pause is no error for the script: run() returns normally, with a message naming the step
    // it stopped at and the one it will go on from.
    EXPECT_EQ(value("paused").toStringList(),
              (QStringList{"The run paused at the step \"wait\": the steps from \"second\" on did not run; run() again "
                           "goes on from there."}));
    // The first step left 1 and the changed third adds 10. The third step's code from the file
    // would have given 2, so 11 also shows that setSetting() reached the step that ran.
    EXPECT_EQ(value("after_end").toInt(), 11);
    // A run that reaches the end has nothing to report and returns an empty list.
    EXPECT_EQ(value("ended").toStringList(), QStringList());
    // The handle was fetched before the runs, so this also shows that it still speaks for the same
    // step afterwards.
    EXPECT_EQ(value("status").toInt(), int(PTAction::Done));
    EXPECT_EQ(value("s.settings()['Code']").toString(), "import builtins\nbuiltins.ran += 10");

    // What a script is told when it asks for what is not there.
    struct Case
    {
        // A QString, because the last case puts a path into its code at run time, while the
        // expected texts are fixed.
        QString code;
        const char* error;
    };
    // With three steps the last index is 2, so 3 is the first one past the end. A negative index
    // is refused too and does not count from the end as in a Python list.
    const Case cases[] = {
        {"t.action(3)", "Specified index is out of bounds"},
        {"t.action(-1)", "Specified index is out of bounds"},
        {QStringLiteral("PTPyInterface(r'%1')").arg(ostreltest::unreachablePath("file.tpl")), "couldn't open the specified file"},
    };
    // The cases use t and PTPyInterface as the script above left them in the main module.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QString error = runScript(c.code);
        // Only a part of the text is compared, so whatever Python puts around the message does not
        // matter.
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
    // Each good step leaves its own mark, so the final value tells how far the run came: 0 if no
    // step ran, 1 if it stopped at the broken one, 3 if it went on past it.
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

    // The mark is reset to 0 before the run, so a value from elsewhere cannot pass for a step's.
    // caught starts as None: if run() raised nothing, it would turn into an empty list below and
    // the size check would fail.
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
    // Fatal on purpose of the lines below, which index the list up to 3 and need all four entries.
    ASSERT_EQ(caught.size(), 4);
    EXPECT_EQ(caught.at(0).toString(), "broken");
    // The reason may hold more than the exception's own words, such as its type, so only the
    // message raised by the step is looked for.
    EXPECT_TRUE(caught.at(1).toString().contains("no channel U238")) << caught.at(1).toString().toStdString();
    // The full text is built from the reason just read, which pins how step and reason are joined
    // without pinning Python's wording.
    EXPECT_EQ(caught.at(2).toString(), "The step \"broken\" failed: " + caught.at(1).toString());
    // StepFailed derives from RuntimeError, so a script that catches only the general class
    // catches this too.
    EXPECT_TRUE(caught.at(3).toBool());
    // The run stopped at the failed step.
    EXPECT_EQ(value("reached").toInt(), 1);

    // Not caught, the error reaches the script's caller with the step's name.
    const QString error = runScript(QStringLiteral("PTPyInterface('%1').run()").arg(file));
    EXPECT_TRUE(error.contains("StepFailed")) << error.toStdString();
    EXPECT_TRUE(error.contains("The step \"broken\" failed")) << error.toStdString();
}

// A create-selections step's criteria as a script reads and writes them: the template file's own form
// (a dict of "Criteria 1", ... with channel, comparator, values and enabled), never the objects behind
// them. What a script sets in that form is what the step runs on and what the file stores.
TEST(PtPackage, CriteriaAreReadAndWrittenInTheTemplateFilesForm)
{
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    // A new session, so the channel and the group examined below come from this test alone.
    ASSERT_TRUE(Session().newSession());
    // Sr88 at 5000 counts from 20 s to 40 s and from 60 s to 70 s of a 100 s run, 100 elsewhere.
    DataManager* dm = Session().data();
    const double start = 1.6e9;
    // Times are absolute seconds since the epoch. regspace includes both ends, so 0 to 99 gives
    // 100 points one second apart, as many as the channel has values.
    const OstrelArray time = start + arma::regspace<OstrelArray>(0, 99);
    OstrelArray sr(100);
    sr.fill(100.0);
    // subvec includes both ends as well: 20 to 40 is 21 points, and the next line raises 11.
    sr.subvec(20, 40).fill(5000.0);
    sr.subvec(60, 70).fill(5000.0);
    // The hash holds pointers to local arrays, so sr has to stay alive until the data has been
    // added.
    const QHash<QString, OstrelArray*> channels{{"Sr88", &sr}};
    ASSERT_TRUE(dm->addRawDataToInputData("run.csv", {"Sr88"}, channels, &time, QDateTime::fromSecsSinceEpoch(qint64(start)),
                                          QDateTime::fromSecsSinceEpoch(qint64(start) + 99), 100, "M"));
    dm->calculateTotalBeam();

    QTemporaryDir dir;
    const QString file = dir.filePath("criteria.tpl");
    // The file asks for values below 1000, the opposite of what the script sets later. If the
    // change did not reach the step, the run would find the three low stretches, 0 to 19, 41 to 59
    // and 71 to 99 s, instead of the two plateaus.
    const QJsonObject stored{{"Criteria 1", QJsonObject{{"channel", "Sr88"}, {"comparator", "LessThan"}, {"first value", 1000},
                                                       {"second value", 0}, {"enabled", true}}}};
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The JSON is built by hand and not by ProcessingTemplate::write(), so the form the script
    // reads is compared with a text the template code had no part in.
    f.write(QJsonDocument(QJsonObject{{"Actions", QJsonArray{QJsonObject{
                                           {"Name", "Spots"},
                                           {"Type", "CreateSelections"},
                                           {"Settings", QJsonObject{{"Method", "From Channel Data"}, {"Group", "Spots"},
                                                                    {"Min duration", 1}, {"Max duration", 100},
                                                                    {"Criteria", stored}}}}}}})
                .toJson());
    // Closing flushes the text to disk before the script opens the same path.
    f.close();

    // The criteria are read by both routes, setting() and settings(), before being replaced. The
    // two bad values differ in kind: the first is a proper dict with an unknown comparator, the
    // second no dict at all. The run comes last, so it works on whatever the refusals left behind.
    ASSERT_EQ(runScript(QStringLiteral(
                  "from ostrel.pt import PTPyInterface\n"
                  "t = PTPyInterface(r'%1')\n"
                  "step = t.action(0)\n"
                  "read = step.setting('Criteria')\n"
                  "in_settings = step.settings()['Criteria']\n"
                  "wanted = {'Criteria 1': {'channel': 'Sr88', 'comparator': 'GreaterThan', 'first value': 1000.0,\n"
                  "                         'second value': 0.0, 'enabled': True}}\n"
                  "step.setSetting('Criteria', wanted)\n"
                  "back = step.setting('Criteria')\n"
                  "errors = []\n"
                  "for bad in [{'Criteria 1': {'channel': 'Sr88', 'comparator': 'Bigger'}}, 'Sr88 > 1000']:\n"
                  "    try:\n"
                  "        step.setSetting('Criteria', bad)\n"
                  "    except (TypeError, ValueError) as e:\n"
                  "        errors.append([type(e).__name__, str(e)])\n"
                  "t.run()\n")
                  .arg(file)),
              QString());
    const QVariantMap fileForm = stored.toVariantMap();
    EXPECT_EQ(value("read").toMap(), fileForm);
    EXPECT_EQ(value("in_settings").toMap(), fileForm);
    // What was set comes back unchanged, key for key, in the same form it was given.
    EXPECT_EQ(value("back").toMap(), value("wanted").toMap());
    const QVariantList errors = value("errors").toList();
    ASSERT_EQ(errors.size(), 2);
    // The right kind of value with unknown content is a ValueError; a value of the wrong kind,
    // below, is a TypeError.
    EXPECT_EQ(errors.at(0).toList().value(0).toString(), "ValueError");
    EXPECT_TRUE(errors.at(0).toList().value(1).toString().contains("\"Bigger\"")) << errors.at(0).toList().value(1).toString().toStdString();
    EXPECT_EQ(errors.at(1).toList().value(0).toString(), "TypeError");
    // A refused value leaves the criteria the script set: the two plateaus above 1000 counts.
    EXPECT_EQ(value("back").toMap(), value("step.setting('Criteria')").toMap());
    EXPECT_EQ(value("step.status()").toInt(), int(PTAction::Done)) << value("step.statusMessage()").toString().toStdString();
    const auto spots = dm->selectionGroup("Spots")->selections();
    // Fatal, because the next lines take the selections at 0 and 1.
    ASSERT_EQ(spots.size(), 2);
    // The tolerance is one sampling interval, so an edge may fall a point to either side of the
    // step in the data.
    EXPECT_NEAR(spots.at(0)->startTimestamp(), start + 20, 1.0);
    EXPECT_NEAR(spots.at(1)->endTimestamp(), start + 70, 1.0);
}

// Criteria a script gives that are not of their kind are refused, naming the criterion, the key, the
// value and what is wanted, instead of becoming 0, false or an empty channel; the step keeps what it had.
TEST(PtPackage, CriteriaOfTheWrongKindAreRefusedByName)
{
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    ASSERT_TRUE(Session().newSession());
    QTemporaryDir dir;
    const QString file = dir.filePath("criteria.tpl");
    ProcessingTemplate t(Session().data());
    // The step is given no settings, so its criteria are whatever a new step has. The script reads
    // them as "before" in each case, and no particular default is assumed.
    t.appendAction(ProcessingTemplate::createAction(PTAction::CreateSelections, "Spots"));
    t.write(file);
    struct Case
    {
        // In this text %1 stands for the valid keys in good, and a row without it gives its
        // criterion in full.
        const char* given;
        const char* error;
        QStringList said;
    };
    // Everything a criterion needs except the first value, which the rows add in a wrong form or
    // under a wrong key. The bad part is then the only thing that can be refused.
    const QString good = "'channel': 'TotalBeam', 'comparator': 'GreaterThan', 'second value': 0, 'enabled': True";
    // A wrong kind of value is a TypeError and an unknown key a ValueError. '1e5' is refused
    // although it could be read as a number, and "First Value" although it differs from the real
    // key only in case.
    const Case cases[] = {
        {"{'Criteria 1': {%1, 'first value': '1e5'}}", "TypeError", {"\"Criteria 1\"", "\"first value\": \"1e5\"", "a number"}},
        {"{'Criteria 1': {%1, 'first value': 'abc'}}", "TypeError", {"\"first value\": \"abc\"", "a number"}},
        {"{'Criteria 1': {%1, 'First Value': 1e5}}", "ValueError", {"\"Criteria 1\"", "unknown key \"First Value\""}},
        {"{'Criteria 1': {'channel': 'TotalBeam', 'enabled': 'yes'}}", "TypeError", {"\"enabled\": \"yes\"", "true or false"}},
        {"{'Criteria 1': {'channel': 5}}", "TypeError", {"\"channel\": 5", "the channel's name"}},
        {"{'Criteria 1': 5}", "TypeError", {"\"Criteria 1\" is 5", "a criterion"}},
        {"None", "TypeError", {"the criteria are null"}},
    };
    for (const Case& c : cases) {
        // The keys are filled in before the criteria go into the script, where %1 already means
        // the file path.
        const QString given = QString::fromLatin1(c.given).replace(QLatin1String("%1"), good);
        SCOPED_TRACE(given.toStdString());
        // Each case opens the file anew, so no case sees another's step. The bad criteria are
        // given twice, alone and within a full copy of the step's settings, since both calls must
        // refuse them. The starting value 'nothing' makes a call that raises no error fail the
        // comparison of names below.
        ASSERT_EQ(runScript(QStringLiteral("from ostrel.pt import PTPyInterface\n"
                                           "t = PTPyInterface(r'%1')\n"
                                           "step = t.action(0)\n"
                                           "before = step.setting('Criteria')\n"
                                           "raised = ['nothing', '']\n"
                                           "try:\n"
                                           "    step.setSetting('Criteria', %2)\n"
                                           "except (TypeError, ValueError) as e:\n"
                                           "    raised = [type(e).__name__, str(e)]\n"
                                           "try:\n"
                                           "    step.setSettings(dict(step.settings(), Criteria=%2))\n"
                                           "    raised_too = 'nothing'\n"
                                           "except (TypeError, ValueError) as e:\n"
                                           "    raised_too = type(e).__name__\n")
                                .arg(file, given)),
                  QString());
        const QStringList raised = value("raised").toStringList();
        ASSERT_EQ(raised.size(), 2);
        EXPECT_EQ(raised.at(0), c.error);
        EXPECT_TRUE(raised.at(1).startsWith("The criteria given to the step \"Spots\" are refused: ")) << raised.at(1).toStdString();
        // The message must hold all the parts: where the value stands, the value as given, and
        // what was wanted.
        for (const QString& part : c.said)
            EXPECT_TRUE(raised.at(1).contains(part)) << raised.at(1).toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(value("raised_too").toString(), c.error);
        // Read after both refused calls, so it covers setSetting() and setSettings() together.
        EXPECT_EQ(value("step.setting('Criteria')").toMap(), value("before").toMap());
    }
}

// None is no number, as a file's null: a second value "greater than" does not use may be None and the
// step runs; a first value it uses may not, and the step fails when it runs, naming the criterion.
TEST(PtPackage, NoneIsNoNumberAndOnlyAValueTheComparatorUsesMustBeOne)
{
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    ASSERT_TRUE(Session().newSession());
    DataManager* dm = Session().data();
    const double start = 1.7e9;
    OstrelArray time = arma::regspace<arma::vec>(0, 99) + start;
    OstrelArray sr(100);
    sr.fill(100.0);
    // One plateau this time, 21 points, so a correct run makes exactly one selection.
    sr.subvec(20, 40).fill(5000.0);
    const QHash<QString, OstrelArray*> channels{{"Sr88", &sr}};
    ASSERT_TRUE(dm->addRawDataToInputData("run.csv", {"Sr88"}, channels, &time, QDateTime::fromSecsSinceEpoch(qint64(start)),
                                          QDateTime::fromSecsSinceEpoch(qint64(start) + 99), 100, "M"));
    dm->calculateTotalBeam();
    QTemporaryDir dir;
    const QString file = dir.filePath("criteria.tpl");
    ProcessingTemplate t(Session().data());
    auto step = ProcessingTemplate::createAction(PTAction::CreateSelections, "Spots");
    // No criteria are stored here; the script sets them for each run.
    step->setSettings({{"Method", "From Channel Data"}, {"Group", "Spots"}, {"Min duration", 1}, {"Max duration", 100}});
    t.appendAction(step);
    t.write(file);
    // The template is read again for each pair, so the second run starts with a step that has not
    // run. Both runs work on the same session, so what the first made is still there when the
    // second fails.
    ASSERT_EQ(runScript(QStringLiteral("from ostrel.pt import PTPyInterface, StepFailed\n"
                                       "outcomes = []\n"
                                       "for first, second in [(1000, None), (None, 0)]:\n"
                                       "    t = PTPyInterface(r'%1')\n"
                                       "    t.action(0).setSetting('Criteria', {'Criteria 1': {'channel': 'Sr88', 'comparator': "
                                       "'GreaterThan', 'first value': first, 'second value': second, 'enabled': True}})\n"
                                       "    try:\n"
                                       "        t.run()\n"
                                       "        outcomes.append('done')\n"
                                       "    except StepFailed as e:\n"
                                       "        outcomes.append(e.reason)\n")
                            .arg(file)),
              QString());
    EXPECT_EQ(value("outcomes").toStringList(),
              (QStringList{"done", "Its criteria are refused: \"Criteria 1\" (Sr88 GreaterThan) has no first value, which "
                                   "its comparator uses: a number is wanted."}));
    // The plateau of 5000 counts, 20 to 40 s.
    const auto spots = dm->selectionGroup("Spots")->selections();
    // Still one after the second run: the failed step added nothing. Had None been taken as 0, all
    // 100 points would have passed "greater than" and changed the count or the start checked
    // below.
    ASSERT_EQ(spots.size(), 1);
    EXPECT_NEAR(spots.at(0)->startTimestamp(), start + 20, 1.0);
}

TEST(PtPackage, ThePackageAndEveryCallAreDescribedWithNamedArguments)
{
    // The checks that the core's classes pass (tests/core/python/scripts/docs_check.py), on the package
    // of templates: its own description, each call's beside its signature, every argument named.
    QSettings().setValue("PythonEnabled", true);
    registerProcessingTemplatesWithPython();
    // The asserts run in Python, and their messages list the offending calls, which runScript()
    // returns as the error text. StepFailed is only asked for a description, being left out of the
    // two classes whose calls are checked.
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
