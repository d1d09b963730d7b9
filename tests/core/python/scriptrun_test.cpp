// A user's script run on a thread of its own: what each way of ending gives its caller, a time limit
// that stops Python code and abandons a script waiting in C, stop() from another thread, and a caller
// that keeps its events going (and holds the interpreter lock) while it waits.

#include "pythontestutil.h"

#include "python/ostrelpygil.h"
#include "python/pythonheaders.h"
#include "python/pythonscriptrun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <thread>

namespace {

using Outcome = PythonScriptRun::Outcome;

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Returned:
        return "Returned";
    case Outcome::Raised:
        return "Raised";
    case Outcome::Stopped:
        return "Stopped";
    case Outcome::Abandoned:
        return "Abandoned";
    case Outcome::NotRun:
        return "NotRun";
    }
    return "?";
}

class ScriptRunTest : public PythonTest
{
protected:
    // A script file of the test's folder.
    QString writeScript(const QByteArray& source)
    {
        const QString path = m_folder.filePath(QStringLiteral("script%1.py").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
        return path;
    }

    // A module of its own with the script file evaluated into it by the run.
    PythonScriptRun::Result runScript(const QByteArray& source, const QString& function, int limitMs, int graceMs,
                                      qint64* elapsedMs = nullptr)
    {
        PythonScriptRun run(OvPy().createUniqueModule(), writeScript(source), function);
        run.setTimeLimit(limitMs);
        run.setGraceTime(graceMs);
        QElapsedTimer timer;
        timer.start();
        const PythonScriptRun::Result result = run.run();
        if (elapsedMs)
            *elapsedMs = timer.elapsed();
        return result;
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

} // namespace

TEST_F(ScriptRunTest, EachWayAScriptEndsIsToldToItsCaller)
{
    struct Case
    {
        const char* what;
        QByteArray source;
        Outcome outcome;
        QVariant value;
        const char* error;  // start of the error text, for Raised
        bool inScriptFile;
        bool timedOut;
    };
    // A limit of 300 ms and a grace of 300 ms: every case ends well within two seconds.
    const Case cases[] = {
        {"returns a text", "def f():\n    return '.csv;.txt'\n", Outcome::Returned, QStringLiteral(".csv;.txt"), "", false, false},
        {"returns None", "def f():\n    pass\n", Outcome::Returned, QVariant(), "", false, false},
        {"raises in the function", "def f():\n    raise ValueError('bad data')\n", Outcome::Raised, QVariant(),
         "ValueError: bad data", false, false},
        {"raises at the top", "raise KeyError('top')\ndef f():\n    return 1\n", Outcome::Raised, QVariant(),
         "KeyError: 'top'", true, false},
        {"has no such function", "x = 1\n", Outcome::Raised, QVariant(), "NameError: name 'f' is not defined", false,
         false},
        {"loops in Python", "def f():\n    n = 0\n    while True:\n        n += 1\n", Outcome::Stopped, QVariant(), "",
         false, true},
        {"loops at the top", "while True:\n    pass\n", Outcome::Stopped, QVariant(), "", true, true},
        {"sleeps in C", "import time\ndef f():\n    time.sleep(30)\n", Outcome::Abandoned, QVariant(), "", false,
         true},
        // The usual "note the error and go on" does not catch the stop, which is a KeyboardInterrupt.
        {"loops, catching Exception", "def f():\n    while True:\n        try:\n            n = sum(range(1000))\n"
                                      "        except Exception:\n            pass\n",
         Outcome::Stopped, QVariant(), "", false, true},
        // Catches the request to stop itself and goes on (for five seconds, not to spin beside later tests).
        {"never returns: catches the stop", "import time\ndef f():\n    end = time.time() + 5\n"
                                            "    while time.time() < end:\n        try:\n"
                                            "            while time.time() < end:\n                pass\n"
                                            "        except KeyboardInterrupt:\n            pass\n",
         Outcome::Abandoned, QVariant(), "", false, true},
        {"ends itself with sys.exit()", "import sys\ndef f():\n    sys.exit()\n", Outcome::Returned, QVariant(), "",
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PythonSignals announced;
        qint64 elapsed = 0;
        const PythonScriptRun::Result r = runScript(c.source, QStringLiteral("f"), 300, 300, &elapsed);
        EXPECT_STREQ(outcomeName(r.outcome), outcomeName(c.outcome));
        EXPECT_EQ(r.value, c.value);
        if (*c.error)
            EXPECT_TRUE(r.error.startsWith(QLatin1String(c.error))) << r.error.toStdString();
        else
            EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_EQ(r.inScriptFile, c.inScriptFile);
        EXPECT_EQ(r.timedOut, c.timedOut);
        // Limit and grace, with room for a slow machine; nothing waits for the sleeping script.
        EXPECT_LT(elapsed, 5000);
        // Only a script's own error is logged as a Python error; the shared error flag stays clear.
        EXPECT_EQ(announced.errorTypes.size(), c.outcome == Outcome::Raised ? 1 : 0) << announced.errorTypes.join(' ').toStdString();
        EXPECT_FALSE(OvPy().hasError());
    }
}

TEST_F(ScriptRunTest, PythonSwitchedOffRunsNothing)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), false);
    const QString marker = m_folder.filePath(QStringLiteral("ran"));
    const PythonScriptRun::Result r = runScript(
        QStringLiteral("open(r'%1', 'w').close()\ndef f():\n    return 1\n").arg(marker).toUtf8(), QStringLiteral("f"), 0, 0);
    EXPECT_EQ(r.outcome, Outcome::NotRun);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(ScriptRunTest, StopFromAnotherThreadEndsARunWithoutALimit)
{
    const QString path = writeScript("def f():\n    while True:\n        pass\n");
    for (const bool beforeTheStart : {false, true}) {
        SCOPED_TRACE(beforeTheStart);
        PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
        if (beforeTheStart)
            run.stop();
        std::thread stopper([&run, beforeTheStart] {
            if (!beforeTheStart) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                run.stop();
            }
        });
        const PythonScriptRun::Result r = run.run();
        stopper.join();
        EXPECT_EQ(r.outcome, Outcome::Stopped);
        EXPECT_FALSE(r.timedOut);
    }
}

TEST_F(ScriptRunTest, StopAllReachesEveryRunUnderWay)
{
    const QString path = writeScript("def f():\n    while True:\n        pass\n");
    PythonScriptRun::Result inner;
    std::thread other([&inner, path] {
        PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
        inner = run.run();
    });
    PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
    QTimer::singleShot(300, [] { PythonScriptRun::stopAll(); });
    const PythonScriptRun::Result outer = run.run();
    other.join();
    EXPECT_EQ(outer.outcome, Outcome::Stopped);
    EXPECT_EQ(inner.outcome, Outcome::Stopped);
}

TEST_F(ScriptRunTest, StoppingTheRunsWaitedForHereLeavesThoseOfOtherThreads)
{
    // A console command stopped on the application's thread stops the scripts it waits for there; a
    // script another thread waits for runs on until its own time limit ends it.
    const QString path = writeScript("def f():\n    while True:\n        pass\n");
    PythonScriptRun::Result elsewhere;
    std::thread other([&elsewhere, path] {
        PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
        run.setTimeLimit(1500);
        elsewhere = run.run();
    });
    PythonScriptRun run(OvPy().createUniqueModule(), path, QStringLiteral("f"));
    run.setTimeLimit(30000);
    QTimer::singleShot(300, [] { PythonScriptRun::stopRunsWaitedForHere(); });
    const PythonScriptRun::Result here = run.run();
    other.join();
    EXPECT_EQ(here.outcome, Outcome::Stopped);
    EXPECT_FALSE(here.timedOut);
    EXPECT_EQ(elsewhere.outcome, Outcome::Stopped);
    EXPECT_TRUE(elsewhere.timedOut);
}

TEST_F(ScriptRunTest, TheApplicationThreadAnswersEventsWhileItWaits)
{
    // A timer of the application's thread keeps firing while the script sleeps for half a second.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(20);
    const PythonScriptRun::Result r = runScript("import time\ndef f():\n    time.sleep(0.5)\n    return 7\n",
                                                QStringLiteral("f"), 0, 0);
    EXPECT_EQ(r.outcome, Outcome::Returned);
    EXPECT_EQ(r.value, QVariant(7));
    // 500 ms at one tick per 20 ms is 25 ticks; a busy machine gives fewer, but never none.
    EXPECT_GE(ticks, 5);
}

TEST_F(ScriptRunTest, ACallerInsidePythonGivesTheLockUpWhileItWaits)
{
    // A script on the application's thread that runs another script this way (a script importing a
    // file with a Python importer) holds the interpreter lock, which the other one needs.
    const QString path = writeScript("def f():\n    return sum(range(10))\n");
    OstrelPyObject module = OvPy().createUniqueModule();
    PythonScriptRun::Result r;
    {
        OstrelPyGil gil;
        PythonScriptRun run(module, path, QStringLiteral("f"));
        run.setTimeLimit(5000);
        r = run.run();
        EXPECT_TRUE(PyGILState_Check());
    }
    EXPECT_EQ(r.outcome, Outcome::Returned);
    EXPECT_EQ(r.value, QVariant(45));
}
