/*
 * Drives the embedded Python interpreter through OvPy() and checks what comes back: signals,
 * flags, log entries and values read from modules. A test typically attaches a PythonSignals
 * recorder, evaluates code as a single statement (256), a file (257) or an expression (258), and
 * compares the recorder with the bridge's own state. Threaded runs finish through the event loop,
 * so their tests wait for the done count before reading results. The interpreter, its main module,
 * the log and the settings are shared by the tests of a process, which is why many use a unique
 * module or compare counts before and after.
 */
#include "pythontestutil.h"

#include "log/log.h"
#include "python/ostrelpygil.h"
#include "python/pythonbindings.h"
#include "python/pythonheaders.h"
#include "python/pythoninstallation.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

namespace {

// Counts over the whole log, which may hold entries of earlier tests. Callers therefore take a
// count first and expect it to grow by one. The text match is case-sensitive.
int logEntriesContaining(const QString& text, LogEntry::LogEntryType type)
{
    int n = 0;
    for (const auto& e : OvLog().entries())
        if (e->type() == type && e->message().contains(text))
            ++n;
    return n;
}

struct EvalCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    const char* code;
    // Python's start symbol: 256 is Py_single_input, 257 is Py_file_input and 258 is
    // Py_eval_input.
    int mode;
    const char* stdOut;   // what pythonStdOut carries in all
    const char* errorType; // empty: no error
};

// Joins the Python fixture with the table's parameter; it needs no set-up of its own.
class EvalStringCases : public PythonTest, public ::testing::WithParamInterface<EvalCase>
{
};

} // namespace

// The three start symbols: one statement echoes an expression's value like the interactive prompt,
// a file echoes nothing, an expression hands its value over as the result.
TEST_P(EvalStringCases, OutputAndErrorsFollowTheMode)
{
    const EvalCase c = GetParam();
    PythonSignals s;
    OvPy().evalString(QString::fromUtf8(c.code), OstrelPyObject(), c.mode);
    EXPECT_EQ(s.out.toStdString(), c.stdOut);
    // One start and one completion are due in failing cases too, including code that does not even
    // compile.
    EXPECT_EQ(s.about, 1);
    EXPECT_EQ(s.done, 1);
    EXPECT_FALSE(OvPy().isEvaluating());
    // Looks at the first character: an empty string starts with the terminating zero and means
    // that no error is expected.
    if (*c.errorType) {
        EXPECT_TRUE(OvPy().hasError());
        ASSERT_EQ(s.errorTypes.size(), 1);
        EXPECT_TRUE(s.errorTypes.first().contains(QString::fromUtf8(c.errorType))) << s.errorTypes.first().toStdString();
    } else {
        EXPECT_FALSE(OvPy().hasError()) << s.err.toStdString();
        EXPECT_TRUE(s.errorTypes.isEmpty());
    }
}

// The same 1 + 1 prints "2" and a newline in mode 256 and nothing in mode 257, while 6 * 7 in mode
// 258 gives "42" without a newline. sys.exit(3) counts as an error, but sys.exit() without a code
// counts as a normal end.
INSTANTIATE_TEST_SUITE_P(
    Modes, EvalStringCases,
    ::testing::Values(EvalCase{"single_echoes_value", "1 + 1", 256, "2\n", ""},
                      EvalCase{"single_statement_silent", "x = 5", 256, "", ""},
                      EvalCase{"file_silent", "1 + 1", 257, "", ""},
                      EvalCase{"file_prints", "print('a')\nprint('b')", 257, "a\nb\n", ""},
                      EvalCase{"expression_result", "6 * 7", 258, "42", ""},
                      EvalCase{"expression_none_silent", "None", 258, "", ""},
                      EvalCase{"value_error", "raise ValueError('bad value')", 257, "", "ValueError"},
                      EvalCase{"syntax_error", "def (:", 257, "", "SyntaxError"},
                      EvalCase{"name_error", "undefined_name_xyz", 256, "", "NameError"},
                      EvalCase{"exit_nonzero", "import sys\nsys.exit(3)", 257, "", "SystemExit"},
                      EvalCase{"exit_zero_is_no_error", "import sys\nsys.exit()", 257, "", ""}),
    [](const ::testing::TestParamInfo<EvalCase>& info) { return std::string(info.param.name); });

TEST_F(PythonTest, PythonErrorIsSignalledLoggedAndReadableAsText)
{
    PythonSignals s;
    const int before = logEntriesContaining(QStringLiteral("Error Value: bad value"), LogEntry::Warning);
    OvPy().evalString(QStringLiteral("def f():\n    raise ValueError('bad value')\nf()"), OstrelPyObject(), 257);
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_EQ(s.errorTypes.first(), QStringLiteral("<class 'ValueError'>"));
    EXPECT_EQ(s.errorValues.first(), QStringLiteral("bad value"));
    EXPECT_TRUE(s.errorTracebacks.first().contains(QStringLiteral("File \"<string>\", line 3")));
    EXPECT_TRUE(s.err.contains(QStringLiteral("ValueError: bad value"))); // printed to Python's stderr
    EXPECT_EQ(logEntriesContaining(QStringLiteral("Error Value: bad value"), LogEntry::Warning), before + 1);

    // clearError drops the flag but not the text: getError still returns type and value
    // afterwards, and reading them does not raise the flag again.
    OvPy().clearError();
    const QString text = OvPy().getError();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<class 'ValueError'>: bad value\n"))) << text.toStdString();
    EXPECT_FALSE(OvPy().hasError()); // getError changes no flag
}

TEST_F(PythonTest, SyntaxErrorWithoutTracebackGivesEmptyTraceback)
{
    PythonSignals s;
    // The bracket is never closed, so compilation fails before any frame runs and there is no
    // traceback to report. The signal still comes, with an empty third part.
    OvPy().evalString(QStringLiteral("x = ("), OstrelPyObject(), 257);
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_TRUE(s.errorTypes.first().contains(QStringLiteral("SyntaxError")));
    EXPECT_TRUE(s.errorTracebacks.first().isEmpty());
}

TEST_F(PythonTest, SystemExitLeavesTheApplicationRunning)
{
    run(QStringLiteral("import sys"));
    // Python's own error printing ends the process on SystemExit, so the bridge has to treat it as
    // an ordinary error. If it did not, the test program would stop here.
    OvPy().evalString(QStringLiteral("sys.exit(1)"), OstrelPyObject(), 257);
    EXPECT_TRUE(OvPy().hasError());
    // Still here, and Python still works.
    EXPECT_EQ(eval(QStringLiteral("40 + 2")).toInt(), 42);
}

TEST_F(PythonTest, ErrorFlagClearedByTheNextEvaluation)
{
    OvPy().evalString(QStringLiteral("raise RuntimeError('x')"), OstrelPyObject(), 257);
    EXPECT_TRUE(OvPy().hasError());
    // The flag describes the latest evaluation: a run that succeeds resets it without a call to
    // clearError.
    OvPy().evalString(QStringLiteral("y = 1"), OstrelPyObject(), 257);
    EXPECT_FALSE(OvPy().hasError());
}

TEST_F(PythonTest, DisabledPythonRunsNothingAndSaysNothing)
{
    // The invalid QVariant stands for a missing setting, which must count as switched off just
    // like an explicit false.
    for (const QVariant& setting : {QVariant(), QVariant(false)}) {
        if (setting.isValid())
            QSettings().setValue(QStringLiteral("PythonEnabled"), setting);
        else
            QSettings().remove(QStringLiteral("PythonEnabled"));
        PythonSignals s;
        OvPy().evalString(QStringLiteral("disabled_marker = 1"), OstrelPyObject(), 257);
        OvPy().evalFile(QStringLiteral(":/site-packages/ostrel_helpers.py"));
        // formatResult is one of the helpers, so the invalid result comes from the switch and not
        // from an unknown name.
        EXPECT_FALSE(OvPy().call(QStringLiteral("formatResult"), OstrelPyObject(), {1.0, 0.1}).isValid());
        EXPECT_EQ(s.about, 0);
        EXPECT_EQ(s.done, 0);
        EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("disabled_marker")).isValid());
    }
}

TEST_F(PythonTest, EmptyCodeAndNamelessCallAreRefusedWithADebugEntry)
{
    PythonSignals s;
    const int emptyBefore = logEntriesContaining(QStringLiteral("Python evaluate requested, but script is empty."),
                                                 LogEntry::Debug);
    const int callBefore = logEntriesContaining(QStringLiteral("Python call requested without a name."), LogEntry::Debug);
    // The refusal comes before the evaluation is announced, so the about count stays at 0. The
    // debug entry is the trace that remains.
    OvPy().evalString(QString());
    EXPECT_FALSE(OvPy().call(QString()).isValid());
    EXPECT_EQ(s.about, 0);
    EXPECT_EQ(logEntriesContaining(QStringLiteral("Python evaluate requested, but script is empty."), LogEntry::Debug),
              emptyBefore + 1);
    EXPECT_EQ(logEntriesContaining(QStringLiteral("Python call requested without a name."), LogEntry::Debug),
              callBefore + 1);
}

TEST_F(PythonTest, CallPassesArgumentsAndReturnsTheResult)
{
    run(QStringLiteral("def combine(a, b, sep='-'):\n    return '%s%s%s' % (a, sep, b)\n"));
    // The list gives the positional arguments and the map the keyword ones. The integer 3 is
    // formatted by %s, and sep replaces its default, so the result is x+3 and not x-3.
    const QVariant r = OvPy().call(QStringLiteral("combine"), OstrelPyObject(), {QStringLiteral("x"), 3},
                                   {{QStringLiteral("sep"), QStringLiteral("+")}});
    EXPECT_EQ(r.toString(), QStringLiteral("x+3"));
    PythonSignals s;
    // An unknown name is reported as a Python NameError with flag and signal, unlike the empty
    // name, which is refused without a run.
    EXPECT_FALSE(OvPy().call(QStringLiteral("no_such_function")).isValid());
    EXPECT_TRUE(OvPy().hasError());
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_TRUE(s.errorTypes.first().contains(QStringLiteral("NameError")));
}

TEST_F(PythonTest, ModulesAreSeparateNamespacesWithTheDefaultObjects)
{
    auto* marker = new QObject;
    marker->setObjectName(QStringLiteral("marker"));
    OvPy().addDefaultObject(QStringLiteral("defaultMarker"), marker);
    // The bridge becomes the parent and so owns the marker; the test must not delete it.
    EXPECT_EQ(marker->parent(), &OvPy());

    OstrelPyObject a = OvPy().createNamedModule(QStringLiteral("scripting_a"));
    OstrelPyObject b = OvPy().createUniqueModule();
    OvPy().evalString(QStringLiteral("value = 'a'"), a, 257);
    OvPy().evalString(QStringLiteral("value = 'b'"), b, 257);
    EXPECT_EQ(a.getVariable(QStringLiteral("value")).toString(), QStringLiteral("a"));
    EXPECT_EQ(b.getVariable(QStringLiteral("value")).toString(), QStringLiteral("b"));
    // Asking for a module by name finds the one already made, and asking for an unknown name
    // returns a null handle.
    EXPECT_EQ(OvPy().namedModule(QStringLiteral("scripting_a")), a);
    EXPECT_TRUE(OvPy().namedModule(QStringLiteral("never_made")).isNull());
    EXPECT_EQ(a.evalScript(QStringLiteral("defaultMarker.objectName"), 258).toString(), QStringLiteral("marker"));
    EXPECT_EQ(b.evalScript(QStringLiteral("defaultMarker.objectName"), 258).toString(), QStringLiteral("marker"));
    // Named modules can be imported by their name.
    run(QStringLiteral("import scripting_a\nassert scripting_a.value == 'a'"));
    // A module named like a standard one is a new module, not the standard one.
    OstrelPyObject json = OvPy().createNamedModule(QStringLiteral("json_lookalike"));
    EXPECT_FALSE(json.getVariable(QStringLiteral("dumps")).isValid());
}

TEST_F(PythonTest, HandleOperationsPlaceAndReadValues)
{
    OstrelPyObject m = OvPy().createUniqueModule();
    m.addVariable(QStringLiteral("numbers"), QVariantList{1, 2.5, QStringLiteral("three")});
    m.addVariable(QStringLiteral("table"), QVariantMap{{QStringLiteral("k"), 7}});
    // With 2.5 at index 1 and 7 under k this is 2.5 * 2 + 7 = 12, so a double and a nested map
    // value both have to cross intact.
    EXPECT_EQ(m.evalScript(QStringLiteral("numbers[1] * 2 + table['k']"), 258).toDouble(), 12.0);
    EXPECT_EQ(m.evalScript(QStringLiteral("type(numbers[2]).__name__"), 258).toString(), QStringLiteral("str"));
    const QVariantMap back = m.evalScript(QStringLiteral("{'a': [1, None], 'b': True}"), 258).toMap();
    EXPECT_EQ(back.value(QStringLiteral("a")).toList().value(0).toInt(), 1);
    // None comes back as an invalid QVariant that keeps its place in the list.
    EXPECT_FALSE(back.value(QStringLiteral("a")).toList().value(1).isValid());
    // In Python bool is a subclass of int, so a conversion that tested for int first would return
    // a number here.
    EXPECT_EQ(back.value(QStringLiteral("b")).userType(), int(QMetaType::Bool));
    m.removeVariable(QStringLiteral("numbers"));
    EXPECT_FALSE(m.getVariable(QStringLiteral("numbers")).isValid());
}

TEST_F(PythonTest, DateTimesCrossAsLocalDateTimes)
{
    OstrelPyObject m = OvPy().createUniqueModule();
    // 999 milliseconds show the difference between cutting and rounding: 999,999 microseconds must
    // come back as 999 ms, where rounding would move on to second 16.
    const QDateTime t(QDate(2020, 5, 1), QTime(12, 30, 15, 999), Qt::LocalTime);
    m.addVariable(QStringLiteral("t"), t);
    EXPECT_EQ(m.evalScript(QStringLiteral("(t.year, t.month, t.microsecond)"), 258).toList(),
              (QVariantList{2020, 5, 999000}));
    // Microseconds are cut to whole milliseconds; an aware date-time's zone is ignored.
    const QDateTime back = m.evalScript(
                                QStringLiteral("__import__('datetime').datetime(2020, 5, 1, 12, 30, 15, 999999, "
                                               "tzinfo=__import__('datetime').timezone.utc)"),
                                258)
                               .toDateTime();
    // The clock reading is kept, not the instant: 12:30:15 UTC is read as 12:30:15 local time.
    EXPECT_EQ(back, t);
}

TEST_F(PythonTest, ThreadedEvaluationRunsOnThePoolAndCompletesOnce)
{
    PythonSignals s;
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("import threading\nthreaded_name = threading.current_thread().name\n21 * 2"));
    // Busy from the moment evalString returns, whether or not the pool thread has begun, so the
    // second request below is refused reliably.
    EXPECT_TRUE(OvPy().isEvaluating());
    // A second threaded run while the first one is under way is refused.
    OvPy().evalString(QStringLiteral("second_run = 1"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done >= 1; }, 5000));
    // Events are processed once more after the wait, so that a second completion arriving late
    // would be counted and fail the next check.
    ostreltest::processEvents();
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.about, 1);
    EXPECT_FALSE(OvPy().isEvaluating());
    // A file evaluation gives no value; the threaded form still announces its (empty) output once.
    EXPECT_EQ(s.out, QString());
    OvPy().setThreaded(false);
    // The name was taken inside the run. Python gives a thread it did not start itself a dummy
    // name, so anything but MainThread shows that the pool did the work.
    EXPECT_NE(eval(QStringLiteral("threaded_name")).toString(), QStringLiteral("MainThread"));
    EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("second_run")).isValid());

    // The next threaded run has a completion of its own, exactly once.
    OvPy().setThreaded(true);
    OvPy().evalString(QStringLiteral("raise KeyError('k')"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done >= 2; }, 5000));
    ostreltest::processEvents();
    EXPECT_EQ(s.done, 2);
    EXPECT_TRUE(OvPy().hasError());
    // The recorder has listened since the first run, so a single entry also shows that the first
    // run reported no error.
    EXPECT_EQ(s.errorTypes, QStringList{QStringLiteral("<class 'KeyError'>")});
}

TEST_F(PythonTest, InlineFormsRunOnTheCallingThreadEvenWhenThreadedAndReturnTheOutcome)
{
    PythonSignals s;
    OvPy().setThreaded(true);
    OstrelPyObject module = OvPy().createUniqueModule();
    EXPECT_TRUE(OvPy().evalStringInline(QStringLiteral("import threading\nwhere = threading.current_thread().name"), module));
    EXPECT_FALSE(OvPy().isEvaluating());
    EXPECT_EQ(module.getVariable(QStringLiteral("where")).toString(), QStringLiteral("MainThread"));
    // A failure reaches the caller in three ways at once: the false return, the error flag and the
    // signal.
    EXPECT_FALSE(OvPy().evalStringInline(QStringLiteral("1/0"), module));
    EXPECT_TRUE(OvPy().hasError());
    EXPECT_EQ(s.errorTypes, QStringList{QStringLiteral("<class 'ZeroDivisionError'>")});
    // Empty code runs nothing and fails nothing.
    EXPECT_TRUE(OvPy().evalStringInline(QString(), module));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("f.py")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from_file = 7\n");
    file.close();
    EXPECT_TRUE(OvPy().evalFileInline(file.fileName(), module));
    EXPECT_EQ(module.getVariable(QStringLiteral("from_file")).toInt(), 7);
    // A file that cannot be read counts as a failure, whereas empty code above does not.
    EXPECT_FALSE(OvPy().evalFileInline(dir.filePath(QStringLiteral("missing.py")), module));
    // Starts and completions stay paired through success, error, empty code and a missing file, so
    // a listener that shows a busy state does not get stuck.
    EXPECT_EQ(s.about, s.done);

    // Switched off, nothing runs (and nothing counts as failed).
    QSettings().setValue(QStringLiteral("PythonEnabled"), false);
    EXPECT_FALSE(OvPy().isEnabled());
    // True means that nothing failed, not that something ran. A caller who needs to know the
    // difference has to ask isEnabled.
    EXPECT_TRUE(OvPy().evalStringInline(QStringLiteral("never = 1"), module));
    EXPECT_FALSE(module.getVariable(QStringLiteral("never")).isValid());
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
}

TEST_F(PythonTest, ThreadedCallReturnsZeroAtOnce)
{
    run(QStringLiteral("def slow_value():\n    return 5"));
    PythonSignals s;
    OvPy().setThreaded(true);
    const QVariant r = OvPy().call(QStringLiteral("slow_value"));
    // The call cannot wait for the function, so it returns 0 although slow_value gives 5. The end
    // of the run is announced by the done signal.
    EXPECT_EQ(r, QVariant(0));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 1; }, 5000));
    EXPECT_FALSE(OvPy().hasError());
}

TEST_F(PythonTest, InterruptStopsAThreadedLoop)
{
    PythonSignals s;
    OvPy().setThreaded(true);
    // The marker is set before the loop, so the test can wait until the script is really running
    // and interrupt it there.
    OvPy().evalString(QStringLiteral("loop_started = True\nwhile True:\n    pass\n"));
    // eval runs on this thread while the pool thread loops; the interpreter switches between the
    // two, so the marker can be read in the middle of the run.
    ASSERT_TRUE(ostreltest::waitFor([&] { return eval(QStringLiteral("globals().get('loop_started', False)")).toBool(); },
                                    5000));
    OvPy().interruptPython(QStringLiteral("Interrupted by user."));
    // Busy until the completion step has run, so no second threaded run can start on the same watcher.
    EXPECT_TRUE(OvPy().isEvaluating());
    OvPy().evalString(QStringLiteral("second_threaded_run = 1"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 1; }, 5000));
    ostreltest::processEvents();
    // One completion for two requests: the refused run adds none of its own.
    EXPECT_EQ(s.done, 1);
    EXPECT_FALSE(OvPy().isEvaluating());
    EXPECT_FALSE(eval(QStringLiteral("'second_threaded_run' in globals()")).toBool());
    EXPECT_TRUE(OvPy().hasError());
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_TRUE(s.errorTypes.first().contains(QStringLiteral("ostrel.Interrupted"))) << s.errorTypes.first().toStdString();
}

TEST_F(PythonTest, InterruptAskedBeforeThePoolThreadStartsIsNotLost)
{
    PythonSignals s;
    OvPy().setThreaded(true);
    // Asked at once, before the pool thread can have registered: the loop must still stop (a lost
    // interruption lets it run until the guard below gives up).
    OvPy().evalString(QStringLiteral("while True:\n    pass\n"));
    OvPy().interruptPython(QStringLiteral("Interrupted by user."));
    const bool stopped = ostreltest::waitFor([&] { return s.done == 1; }, 5000);
    // An endless loop left on the pool would keep the process from ending, so the loop is stopped
    // before the assertion below leaves the test.
    if (!stopped) { // stop the loop all the same, so the program can end
        OvPy().interruptPython();
        ostreltest::waitFor([&] { return s.done == 1; }, 5000);
    }
    ASSERT_TRUE(stopped) << "the interruption was lost";
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_TRUE(s.errorTypes.first().contains(QStringLiteral("ostrel.Interrupted"))) << s.errorTypes.first().toStdString();
    // Dropped at completion: the next threaded run is not hit.
    OvPy().clearError();
    // A request left over from the first run would hit this script, set the error flag and keep
    // the variable from appearing.
    OvPy().evalString(QStringLiteral("after_interrupt = 1"));
    ASSERT_TRUE(ostreltest::waitFor([&] { return s.done == 2; }, 5000));
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_TRUE(eval(QStringLiteral("'after_interrupt' in globals()")).toBool());
}

TEST_F(PythonTest, InterruptWithNothingRunningDoesNotHitTheNextScript)
{
    int brackets = 0;
    // doneInterrupting is emitted even when there is nothing to stop, so whoever waits for it is
    // not left waiting.
    auto c = QObject::connect(&OvPy(), &OstrelPython::doneInterrupting, [&] { ++brackets; });
    OvPy().interruptPython(QStringLiteral("Interrupted by user."));
    // The lambda writes to a local variable, so the connection must end before this test returns.
    QObject::disconnect(c);
    EXPECT_EQ(brackets, 1);
    run(QStringLiteral("total = 0\nfor i in range(100000):\n    total += i"));
    // The sum of 0 to 99,999 is 99,999 * 100,000 / 2 = 4,999,950,000, too large for a 32-bit int.
    // The long loop gives a leftover interruption plenty of chances to strike.
    EXPECT_EQ(eval(QStringLiteral("total")).toLongLong(), 4999950000LL);
}

TEST_F(PythonTest, InterruptFromAnInlineEvaluationThatProcessesEvents)
{
    // The script hands control to the event loop, where the interruption arrives, like a progress
    // indicator lets the user interrupt a long inline script. The script's "log the error and go on"
    // handler does not swallow it: the stop is a KeyboardInterrupt, as Python's Ctrl+C is.
    addPythonBindings(QStringLiteral("testsupport"), [](PyObject* package) {
        // The binder receives a plain pointer that it does not own; borrowing adds a reference of
        // its own and leaves the caller's alone.
        pybind11::reinterpret_borrow<pybind11::module_>(package).def("processEvents",
                                                                    [] { QCoreApplication::processEvents(); });
    });
    OstrelPyObject m = OvPy().createUniqueModule();
    // The timer can fire only while events are processed, which here happens inside the script's
    // loop. The interruption thus arrives on the thread that is evaluating, nested in its own run.
    QTimer::singleShot(50, [] { OvPy().interruptPython(QStringLiteral("Interrupted by user.")); });
    PythonSignals s;
    // The five-second deadline ends the loop if the stop is lost, so the test fails instead of
    // hanging.
    OvPy().evalString(QStringLiteral("import time\n"
                                     "from ostrel.testsupport import processEvents\n"
                                     "deadline = time.time() + 5\n"
                                     "caught = []\n"
                                     "while time.time() < deadline:\n"
                                     "    try:\n"
                                     "        processEvents()\n"
                                     "    except Exception as e:\n"
                                     "        caught.append(e)\n"),
                      m, 257);
    // KeyboardInterrupt derives from BaseException and not from Exception, so the handler must not
    // have collected it.
    EXPECT_EQ(m.evalScript(QStringLiteral("len(caught)"), 258).toInt(), 0);
    // Time left before the deadline shows that the interruption ended the loop and not the clock.
    EXPECT_TRUE(m.evalScript(QStringLiteral("time.time() < deadline"), 258).toBool()) << "the stop was swallowed";
    ASSERT_EQ(s.errorTypes.size(), 1);
    EXPECT_TRUE(s.errorTypes.first().contains(QStringLiteral("ostrel.Interrupted"))) << s.errorTypes.first().toStdString();
}

TEST_F(PythonTest, ResetForgetsVariablesAndModulesAndInstallsANewDataObject)
{
    // old_data is a second name for the data object, so the reset has to clear script variables as
    // well as its own data name.
    run(QStringLiteral("leftover = 12\nold_data = data\ndef kept_function():\n    return 1"));
    OvPy().createNamedModule(QStringLiteral("before_reset"));
    ASSERT_FALSE(OvPy().namedModule(QStringLiteral("before_reset")).isNull());
    // The QPointer turns null when the object is destroyed, which lets the test check the deletion
    // without touching freed memory.
    QPointer<OstrelPythonInterface> old = OvPy().scriptingObject();

    // Called by name through the meta-object; the assertion fails if no such invokable method
    // exists.
    ASSERT_TRUE(QMetaObject::invokeMethod(&OvPy(), "resetForNewSession"));
    ostreltest::processEvents();

    EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("leftover")).isValid());
    EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("old_data")).isValid());
    EXPECT_TRUE(OvPy().namedModule(QStringLiteral("before_reset")).isNull());
    EXPECT_TRUE(old.isNull());
    EXPECT_NE(OvPy().scriptingObject(), nullptr);
    // Functions survive where values do not: leftover and old_data are gone, while kept_function
    // still returns 1. The data object, the log and the helpers are in place again.
    run(QStringLiteral("assert data.Output == 4\nassert OvLog is not None\nassert callable(formatResult)\n"
                       "assert kept_function() == 1"));
}

TEST_F(PythonTest, ReplacedDataObjectGivesAPythonErrorNotACrash)
{
    run(QStringLiteral("held_data = data"));
    OstrelPyObject m = OvPy().createUniqueModule();
    // The held object moves into a module of its own because the reset empties the main module,
    // and the name has to outlive it.
    m.addVariable(QStringLiteral("held"), OvPy().mainModule().getVariable(QStringLiteral("held_data")));
    ASSERT_TRUE(QMetaObject::invokeMethod(&OvPy(), "resetForNewSession"));
    ostreltest::processEvents();
    PythonSignals s;
    // The object behind held is gone by now, so even looking up its signal has to end in an error
    // that names the reset.
    OvPy().evalString(QStringLiteral("held.channelCreated.connect(print)"), m, 257);
    ASSERT_EQ(s.errorValues.size(), 1);
    EXPECT_TRUE(s.errorValues.first().contains(QStringLiteral("session was reset")));
}

TEST_F(PythonTest, HelperModuleComesFromTheResources)
{
    // The leading colon marks a Qt resource path, so the module was loaded from the program's
    // resources and not from a folder on disk.
    run(QStringLiteral("import ostrel_helpers\nassert ostrel_helpers.__file__ == ':/site-packages/ostrel_helpers.py'"));
    // The names are looked up without a prefix, so they have to be present in the main module
    // itself.
    for (const char* name : {"formatResult", "fitLine", "weightedMean", "weightedMean2D", "intersection",
                             "concordiaIntercepts", "concordiaAge", "discordiaAge", "MSWD", "excessUncertainty"})
        EXPECT_TRUE(eval(QStringLiteral("callable(%1)").arg(QLatin1String(name))).toBool()) << name;
    // evalFile reads resource paths too.
    OstrelPyObject m = OvPy().createUniqueModule();
    OvPy().evalFile(QStringLiteral(":/site-packages/ostrel_helpers.py"), m);
    EXPECT_FALSE(OvPy().hasError());
    EXPECT_TRUE(m.evalScript(QStringLiteral("callable(concordiaAge)"), 258).toBool());
}

TEST_F(PythonTest, ModulePathIsTheConfiguredOneThenTheHelpersThenSitePackages)
{
    const QStringList path = eval(QStringLiteral("sys.path")).toStringList();
    QStringList configured = QSettings().value(QStringLiteral("Paths/PythonPath"), defaultPythonPath()).toString().split(QLatin1Char(';'));
    // Empty entries would stand for the current folder, from which modules are never imported.
    configured.removeAll(QString());
    EXPECT_FALSE(path.contains(QString())) << path.join(';').toStdString();
    // With this flag Python does not put the script's folder or the current one in front of the
    // path by itself.
    EXPECT_TRUE(eval(QStringLiteral("sys.flags.safe_path")).toBool());
    // Needed before the checks below, which read the entry right after the configured ones.
    ASSERT_GE(path.size(), configured.size() + 1);
    EXPECT_EQ(path.mid(0, configured.size()), configured);
    EXPECT_EQ(path.at(configured.size()), QStringLiteral(":/site-packages"));
    EXPECT_TRUE(eval(QStringLiteral("'/usr/lib/python3/dist-packages' in sys.path")).toBool());
    run(QStringLiteral("import numpy, scipy"));
}


// The interpreter starts with its first use, which may come from a worker of the pool (a template
// step or a plug-in run there): the bridge and its scripting object still belong to the application's
// thread, so a session reset reaches them and replaces the scripting object.
TEST(PythonFirstUse, AWorkerStartsItAndTheBridgeStaysWithTheApplicationThread)
{
    // The start happens once per process, so the test can show something only when it is the first
    // to use Python.
    if (OstrelPython::isStarted())
        GTEST_SKIP() << "another test of this process started Python first";
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    QThread* worker = nullptr;
    // result() blocks the application's thread until the task is done. The start must therefore
    // not wait for that thread's event loop, and writing to worker by reference is sound.
    const bool ok = QtConcurrent::run([&worker] {
                        worker = QThread::currentThread();
                        return OvPy().evalStringInline(QStringLiteral("first_use = 6 * 7"), OvPy().mainModule());
                    }).result();
    ASSERT_TRUE(ok);
    // The checks that follow prove something only if the code really ran on another thread.
    ASSERT_NE(worker, QCoreApplication::instance()->thread());
    EXPECT_TRUE(OstrelPython::isStarted());
    // A QObject belongs to the thread that creates it, which would be the worker here. Pool
    // threads run no event loop, so calls queued to the bridge would not be carried out there.
    EXPECT_EQ(OvPy().thread(), QCoreApplication::instance()->thread());
    ASSERT_NE(OvPy().scriptingObject(), nullptr);
    EXPECT_EQ(OvPy().scriptingObject()->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(OvPy().mainModule().evalScript(QStringLiteral("first_use"), 258).toInt(), 42);

    QPointer<OstrelPythonInterface> old = OvPy().scriptingObject();
    ASSERT_TRUE(Session().newSession());
    ostreltest::processEvents();
    // The old scripting object is deleted and a new one stands in its place, which shows that the
    // reset reached the bridge.
    EXPECT_TRUE(old.isNull());
    EXPECT_NE(OvPy().scriptingObject(), nullptr);
    EXPECT_FALSE(OvPy().mainModule().getVariable(QStringLiteral("first_use")).isValid());
}

namespace {

// A file that is missing or cannot be opened gives an empty array, just like an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file closes when the function returns, so Python finds the complete content afterwards. A
// short write counts as a failure.
bool writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// A module of the user's folders is compiled once into the program's cache folder, never beside it,
// and compiled again when its source changes or its compiled form is damaged. The installation's
// modules are read with the compiled files it ships: no cache prefix sends them to be compiled anew
// in every new home.
TEST_F(PythonTest, UserModulesAreCompiledIntoTheCacheFolderAndTheInstallationsAreNot)
{
    // A prefix would redirect the compiled files of the whole interpreter, the standard library
    // included.
    EXPECT_TRUE(OvPy().mainModule().evalScript(QStringLiteral("__import__('sys').pycache_prefix is None"), 258).toBool());
    EXPECT_FALSE(qEnvironmentVariableIsSet("PYTHONPYCACHEPREFIX"));
    const QString stdlibCompiled =
        OvPy().mainModule().evalScript(QStringLiteral("__import__('json').__cached__"), 258).toString();
    EXPECT_TRUE(stdlibCompiled.startsWith(QLatin1String("/usr/lib/python3"))) << stdlibCompiled.toStdString();
    EXPECT_TRUE(QFile::exists(stdlibCompiled)) << stdlibCompiled.toStdString();

    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    const QString source = user.filePath(QStringLiteral("ostrel_cached_module.py"));
    ASSERT_TRUE(writeFileBytes(source, "VALUE = 1\n"));
    const QString cacheFolder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/python");
    // Where the compiled form goes: the source's folder inside the cache folder.
    const QString compiled =
        cacheFolder + QFileInfo(source).absolutePath() + QStringLiteral("/ostrel_cached_module.") +
        OvPy().mainModule().evalScript(QStringLiteral("__import__('sys').implementation.cache_tag"), 258).toString() +
        QStringLiteral(".pyc");
    // The environment of a test run may switch writing compiled files off; this test needs it on.
    run(QStringLiteral("import sys, importlib\n_was = sys.dont_write_bytecode\nsys.dont_write_bytecode = False\n"
                       "sys.path.insert(0, %1)\n")
            .arg(QStringLiteral("r'%1'").arg(user.path())));
    // Forces a real import. The tuple is evaluated from left to right: the loaded module is
    // forgotten, the finders drop their folder listings, the module is imported, and [2] picks its
    // VALUE. Without the first step Python would return the module already in memory.
    const auto importedValue = [] {
        return OvPy().mainModule()
            .evalScript(QStringLiteral("(sys.modules.pop('ostrel_cached_module', None), importlib.invalidate_caches(), "
                                       "importlib.import_module('ostrel_cached_module').VALUE)[2]"),
                        258)
            .toInt();
    };
    EXPECT_EQ(importedValue(), 1);
    ASSERT_TRUE(QFile::exists(compiled)) << compiled.toStdString();
    EXPECT_FALSE(QDir(user.filePath(QStringLiteral("__pycache__"))).exists());

    struct Case
    {
        const char* name;
        QByteArray newSource;   // empty: the source stays
        QByteArray newCompiled; // empty: the compiled form stays
        int value;
        // Whether the import must leave other bytes in the compiled file than it found there.
        bool compiledAgain;
    };
    // The rows build on one another: the second changes the source to 22, so the last two expect
    // 22 as well. The damaged text is longer than the 16-byte header of a compiled file but starts
    // wrongly; the single byte is shorter than the header.
    const Case cases[] = {
        {"nothing changed: the compiled form is read", {}, {}, 1, false},
        {"the source changed", "VALUE = 22\n", {}, 22, true},
        {"the compiled form is damaged", {}, "not a compiled module", 22, true},
        {"the compiled form is cut short", {}, "\x01", 22, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.newSource.isEmpty()) {
            ASSERT_TRUE(writeFileBytes(source, c.newSource));
            QFile touched(source);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            // A compiled file records its source's time in whole seconds, so a rewrite within the
            // same second would not show. Moving the time 60 seconds ahead makes the change
            // certain.
            ASSERT_TRUE(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
        }
        if (!c.newCompiled.isEmpty()) {
            ASSERT_TRUE(writeFileBytes(compiled, c.newCompiled));
        }
        // Taken after the damage is written. Compiling an unchanged source may give the same bytes
        // as before the damage, so an earlier copy could hide that the file was written anew.
        const QByteArray before = fileBytes(compiled);
        EXPECT_EQ(importedValue(), c.value);
        EXPECT_EQ(fileBytes(compiled) != before, c.compiledAgain);
        EXPECT_FALSE(QDir(user.filePath(QStringLiteral("__pycache__"))).exists());
    }
    // Puts the path, the bytecode switch and the module table back, because later tests use the
    // same interpreter.
    run(QStringLiteral("sys.path.remove(%1)\nsys.dont_write_bytecode = _was\nsys.modules.pop('ostrel_cached_module', None)")
            .arg(QStringLiteral("r'%1'").arg(user.path())));
}

namespace {

// A type of this test's own, since pybind11 keeps its registrations by C++ type and a shared one
// would collide with other bindings.
struct RegisteredOnce
{
    int value = 7;
};

} // namespace

// A binder that meets a class already registered (pybind11 refuses it with a C++ exception) leaves
// its package without what it would add; the program goes on and later binders are applied. (The
// exception ended the program.)
TEST_F(PythonTest, ABinderThatRegistersAClassTwiceEndsNothing)
{
    const auto binder = [](PyObject* package) {
        pybind11::class_<RegisteredOnce>(pybind11::reinterpret_borrow<pybind11::module_>(package), "RegisteredOnce")
            .def(pybind11::init<>())
            .def_readonly("value", &RegisteredOnce::value);
    };
    addPythonBindings(QStringLiteral("testtwice"), binder);
    // The second registration throws inside the binder; addPythonBindings has to contain the
    // exception instead of passing it on.
    EXPECT_NO_THROW(addPythonBindings(QStringLiteral("testtwice"), binder));
    addPythonBindings(QStringLiteral("testtwice"), [](PyObject* package) {
        pybind11::reinterpret_borrow<pybind11::module_>(package).attr("after") = 3;
    });
    // __import__ with a dotted name returns the top package, hence the further step to testtwice.
    // Reading 7 shows that the first registration still works, and the 3 below that a binder added
    // after the failure was applied.
    EXPECT_EQ(eval(QStringLiteral("__import__('ostrel.testtwice').testtwice.RegisteredOnce().value")).toInt(), 7);
    EXPECT_EQ(eval(QStringLiteral("__import__('ostrel.testtwice').testtwice.after")).toInt(), 3);
}
