// The Python console on the embedded interpreter: commands typed with QTest, output, input(), history
// across consoles, pasted blocks, output from elsewhere, the transcript, and the shipped plug-in.

#include "nicepyconsole.h"
#include "uitooltest.h"

#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace uitooltest;

namespace {

class ScriptconsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QSettings().setValue("PythonEnabled", true);
        open();
    }
    void TearDown() override { console.reset(); }

    void open()
    {
        console = std::make_unique<NicePyConsole>(nullptr, OvPy().mainModule());
        console->resize(560, 320);
        console->show();
        QApplication::setActiveWindow(console.get());
        console->setFocus();
    }
    void type(const QString& text) { QTest::keyClicks(console.get(), text); }
    void enter() { QTest::keyClick(console.get(), Qt::Key_Return); }
    void run(const QString& line)
    {
        type(line);
        enter();
    }
    QString text() const
    {
        console->flushOutput();
        return console->toPlainText();
    }
    // The transcript's lines (continuation lines split too).
    QStringList lines() const { return text().replace(QChar(0x2028), '\n').split('\n'); }

    std::unique_ptr<NicePyConsole> console;
};

} // namespace

TEST_F(ScriptconsoleTest, AnExpressionIsEchoedAndANewPromptFollows)
{
    EXPECT_EQ(text(), " > ");
    run("1+1");
    EXPECT_EQ(lines(), (QStringList{" > 1+1", "2", " > "}));
    EXPECT_EQ(console->state(), SimpleConsole::Command);
}

TEST_F(ScriptconsoleTest, AnUnfinishedBlockContinuesUntilAnEmptyLine)
{
    run("for i in range(3):");
    EXPECT_EQ(console->state(), SimpleConsole::Command) << "not run yet";
    run("    print(i * 10)");
    run("");
    EXPECT_EQ(lines(), (QStringList{" > for i in range(3):", "...    print(i * 10)", "...", "0", "10", "20", " > "}));
    EXPECT_EQ(console->history(), (QStringList{"for i in range(3):", "    print(i * 10)"}));
}

// A whole compound statement on one line runs at Enter, as an expression does; one that opens a
// block without its body goes on to a continuation line.
TEST_F(ScriptconsoleTest, ACompoundStatementOnOneLineRunsAtEnter)
{
    run("for i in range(3): print(i * 10)");
    EXPECT_EQ(lines(), (QStringList{" > for i in range(3): print(i * 10)", "0", "10", "20", " > "}));
    run("if True: x = 7");
    run("x");
    EXPECT_TRUE(text().endsWith(" > x\n7\n > ")) << text().toStdString();
    run("def twice(v): return 2 * v");
    run("twice(21)");
    EXPECT_TRUE(text().endsWith("42\n > ")) << text().toStdString();
    run("while x > 0:");
    EXPECT_TRUE(text().endsWith("...")) << "a block header alone waits for its body";
    run("    x -= 1");
    run("");
    run("x");
    EXPECT_TRUE(text().endsWith(" > x\n0\n > ")) << text().toStdString();
}

TEST_F(ScriptconsoleTest, InputIsAnsweredInTheConsoleAlsoInsideALoop)
{
    // Each time the code waits for a line, the answer is typed into the console.
    int answered = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        if (console->state() == SimpleConsole::ReadingInput) {
            QTest::keyClicks(console.get(), QString("w%1").arg(++answered));
            QTest::keyClick(console.get(), Qt::Key_Return);
        }
    });
    timer.start(10);
    run("names = [input('name? ') for _ in range(2)]");
    timer.stop();
    run("names");
    EXPECT_EQ(answered, 2);
    EXPECT_TRUE(text().contains("name? w1\nname? w2\n")) << text().toStdString();
    EXPECT_TRUE(text().contains("['w1', 'w2']")) << text().toStdString();
}

TEST_F(ScriptconsoleTest, ErrorsShowTheirTracebackAndTheConsoleGoesOn)
{
    run("1/0");
    EXPECT_TRUE(text().contains("ZeroDivisionError: division by zero")) << text().toStdString();
    EXPECT_FALSE(text().contains("consolehelpers")) << "the console's own frames are not shown";
    run("def f(:");
    EXPECT_TRUE(text().contains("SyntaxError")) << text().toStdString();
    run("import sys; sys.exit(3)");
    run("40+2");
    EXPECT_TRUE(text().endsWith("42\n > ")) << text().toStdString();
    saveScreenshot(console.get(), "scriptconsole_traceback");
}

TEST_F(ScriptconsoleTest, PastedLinesRunAsOneInputStatementByStatement)
{
    QApplication::clipboard()->setText("a = 5\nb = a * 2\nb\nprint(a + b)\n");
    QTest::keyClick(console.get(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(console->state(), SimpleConsole::Command);
    enter();
    EXPECT_TRUE(text().endsWith("...print(a + b)\n10\n15\n > ")) << text().toStdString();
    // Two statements entered through Shift+Enter run too.
    type("c = 1");
    QTest::keyClick(console.get(), Qt::Key_Return, Qt::ShiftModifier);
    type("c + 1");
    enter();
    EXPECT_TRUE(text().endsWith("...c + 1\n2\n > ")) << text().toStdString();
}

TEST_F(ScriptconsoleTest, OutputFromElsewhereGoesAboveThePromptNotIntoTheCommand)
{
    type("6*7");
    OvPy().evalStringInline("print('from a script')", OvPy().createUniqueModule());
    EXPECT_EQ(lines(), (QStringList{"from a script", " > 6*7"}));
    enter();
    EXPECT_EQ(lines(), (QStringList{"from a script", " > 6*7", "42", " > "}));
}

// print("hello", 6*7) from another tool reaches the console as "hello", " ", "42" and "\n", each
// perhaps shown in a turn of its own: they make one line above the prompt, as printed.
TEST_F(ScriptconsoleTest, OutputFromElsewhereWrittenInPiecesKeepsItsLines)
{
    type("6*7");
    for (const char* chunk : {"hello", " ", "42", "\n", "an open line", ", still open: "}) {
        console->output(QString::fromLatin1(chunk));
        console->flushOutput();
    }
    EXPECT_EQ(lines(), (QStringList{"hello 42", "an open line, still open: ", " > 6*7"}));
    // The interpreter's own writes, shown as they come, continue the open line as a terminal would.
    OvPy().evalStringInline("print('hello', 6*7)", OvPy().createUniqueModule());
    ostreltest::processEvents();
    EXPECT_EQ(lines(), (QStringList{"hello 42", "an open line, still open: hello 42", " > 6*7"}));
    enter();
    EXPECT_EQ(lines().mid(2), (QStringList{" > 6*7", "42", " > "}));
}

TEST_F(ScriptconsoleTest, HistoryIsKeptAcrossConsolesAndRecalledWithUpAndDown)
{
    run("x = 1");
    run("x = 1");
    run("");
    run("x + 2");
    EXPECT_EQ(console->history(), (QStringList{"x = 1", "x + 2"}));
    console.reset();
    EXPECT_EQ(QSettings().value("Scriptconsole/History").toStringList(), (QStringList{"x = 1", "x + 2"}));
    open();
    EXPECT_EQ(console->history(), (QStringList{"x = 1", "x + 2"}));
    QTest::keyClick(console.get(), Qt::Key_Up);
    QTest::keyClick(console.get(), Qt::Key_Up);
    QTest::keyClick(console.get(), Qt::Key_Up); // at the oldest entry: nothing more
    EXPECT_TRUE(text().endsWith(" > x = 1"));
    QTest::keyClick(console.get(), Qt::Key_Down);
    QTest::keyClick(console.get(), Qt::Key_Down); // at the newest entry: unchanged
    EXPECT_TRUE(text().endsWith(" > x + 2"));
}

TEST_F(ScriptconsoleTest, ThePromptCannotBeDeletedAndHomeGoesBehindIt)
{
    type("ab");
    QTest::keyClick(console.get(), Qt::Key_Home);
    QTest::keyClick(console.get(), Qt::Key_Backspace);
    EXPECT_EQ(text(), " > ab");
    type("c");
    EXPECT_EQ(text(), " > cab");
    // A click into the transcript makes it read-only; the next key goes back to the command line.
    QTextCursor start(console->document());
    console->setTextCursor(start);
    EXPECT_TRUE(console->isReadOnly());
    type("d");
    EXPECT_EQ(text(), " > cdab");
}

TEST_F(ScriptconsoleTest, TheTranscriptIsSavedAsUtf8AndAFailedSaveIsLogged)
{
    run("print('\\u03b1\\u03b2 \\u2192 ok')"); // Python's escapes: QTest types ASCII only
    ASSERT_TRUE(console->toPlainText().contains(QString::fromUtf8("\u03b1\u03b2 \u2192 ok")));
    QTemporaryDir dir;
    const QString path = dir.filePath("console.txt");
    ASSERT_TRUE(console->saveTranscript(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), console->toPlainText());
    const QString before = console->toPlainText();
    EXPECT_FALSE(console->saveTranscript(dir.filePath("missing/folder/console.txt")));
    EXPECT_EQ(console->toPlainText(), before);
    saveScreenshot(console.get(), "scriptconsole_console");
}

TEST_F(ScriptconsoleTest, ThePluginGivesADockWithItsToggleActionInTools)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Python Console");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    ASSERT_TRUE(elements.dock && elements.action);
    EXPECT_EQ(elements.menuPath, QStringList{"Tools"});
    EXPECT_EQ(elements.dock->windowTitle(), "Python Console");
    EXPECT_EQ(elements.dock->objectName(), "Scriptconsole");
    EXPECT_EQ(elements.action, elements.dock->toggleViewAction());
    EXPECT_EQ(elements.action->shortcut(), QKeySequence("Ctrl+Shift+P"));
    EXPECT_EQ(plugin->installedObjects().size(), 2);
    QPointer<QDockWidget> dock = elements.dock;
    plugin->uninstallUIHooks();
    EXPECT_TRUE(dock.isNull());
}

TEST_F(ScriptconsoleTest, AConsoleDeletedWhileCodeWaitsForInputEndsTheWaitSafely)
{
    // As a session reset removing the dock would: the console goes while input() waits.
    QTimer::singleShot(100, [this]() {
        ASSERT_EQ(console->state(), SimpleConsole::ReadingInput);
        console.reset();
    });
    type("answer = input('? ')");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(console.get(), &press);
    EXPECT_FALSE(console);
    EXPECT_EQ(OvPy().mainModule().getVariable("answer").toString(), "") << "the waiting code read an empty line";
    open();
    run("1+2");
    EXPECT_TRUE(text().contains("\n3\n")) << text().toStdString();
}

TEST_F(ScriptconsoleTest, ACommandThatNeverEndsIsStoppedWithCtrlCOrStopWhileTheWindowAnswers)
{
    // Outside a command there is nothing to stop.
    {
        std::unique_ptr<QMenu> menu(console->createContextMenu());
        QAction* stop = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Stop") stop = a;
        ASSERT_TRUE(stop);
        EXPECT_FALSE(stop->isEnabled());
    }
    int stops = 0;
    for (const bool withKey : {true, false}) {
        SCOPED_TRACE(withKey ? "Ctrl+C" : "Stop in the menu");
        // A timer of the window keeps firing while the command runs; at its tenth tick the picture of
        // the running console is taken and the command is stopped.
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            if (++ticks != 10) return;
            EXPECT_EQ(console->state(), SimpleConsole::Running);
            saveScreenshot(console.get(), withKey ? "scriptconsole_running" : "scriptconsole_running_menu");
            if (withKey) {
                QTest::keyClick(console.get(), Qt::Key_C, Qt::ControlModifier);
                return;
            }
            std::unique_ptr<QMenu> menu(console->createContextMenu());
            for (QAction* a : menu->actions())
                if (a->text() == "Stop") {
                    EXPECT_TRUE(a->isEnabled());
                    a->trigger();
                }
        });
        timer.start(20);
        run("n = 0");
        QElapsedTimer clock;
        clock.start();
        // One line: it runs at Enter.
        run("while True: n += 1");
        timer.stop();
        EXPECT_GE(ticks, 10);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(console->state(), SimpleConsole::Command);
        EXPECT_EQ(text().count("ostrel.Interrupted"), ++stops) << text().toStdString();
        // The traceback says what stopped the command.
        EXPECT_EQ(text().count("ostrel.Interrupted: stopped in the console (Ctrl+C or Stop)\n"), stops)
            << text().toStdString();
        run("n > 0");
        EXPECT_TRUE(text().endsWith("True\n > ")) << text().toStdString();
        saveScreenshot(console.get(), withKey ? "scriptconsole_stopped" : "scriptconsole_stopped_menu");
    }
}

// A command that waits in time.sleep(30) leaves the window answering: its timers fire and it paints,
// and Ctrl+C stops the command within a second instead of after the 30 s. Once the console has gone,
// time.sleep is the interpreter's own again.
// The main window's Stop Running Work (Ctrl+.) interrupts Python as such; the command's traceback
// names it.
TEST_F(ScriptconsoleTest, ACommandStoppedByTheWindowSaysWhatStoppedIt)
{
    run("import time");
    QTimer::singleShot(300, [] { OvPy().interruptPython(QStringLiteral("Interrupted by user.")); });
    QElapsedTimer clock;
    clock.start();
    run("time.sleep(20)");
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(text().contains("ostrel.Interrupted: stopped by Stop Running Work (Ctrl+.)\n")) << text().toStdString();
    // The next command starts without a reason of its own: a stop it raises itself keeps its text.
    run("import ostrel");
    run("raise ostrel.Interrupted");
    EXPECT_TRUE(text().endsWith("ostrel.Interrupted\n > ")) << text().toStdString();
}

TEST_F(ScriptconsoleTest, ACommandSleepingThirtySecondsIsStoppedWithinASecondWhileTheWindowPaints)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    console->viewport()->installEventFilter(&counter);
    int ticks = 0;
    int paintsBeforeStop = 0;
    QElapsedTimer sinceStop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        ++ticks;
        console->viewport()->update();
        if (ticks != 25) return;
        EXPECT_EQ(console->state(), SimpleConsole::Running);
        paintsBeforeStop = counter.paints;
        saveScreenshot(console.get(), "scriptconsole_sleeping");
        sinceStop.start();
        QTest::keyClick(console.get(), Qt::Key_C, Qt::ControlModifier);
    });
    run("import time");
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    run("time.sleep(30)");
    const qint64 afterStop = sinceStop.isValid() ? sinceStop.elapsed() : -1;
    timer.stop();
    ASSERT_GE(ticks, 25);
    EXPECT_GE(afterStop, 0);
    EXPECT_LT(afterStop, 1000);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_GE(paintsBeforeStop, 5) << "the window painted while the command slept";
    EXPECT_EQ(console->state(), SimpleConsole::Command);
    EXPECT_TRUE(text().contains("ostrel.Interrupted")) << text().toStdString();
    // A short sleep still sleeps its time (slices add up).
    clock.restart();
    run("time.sleep(0.25)");
    EXPECT_GE(clock.elapsed(), 240);
    console.reset();
    EXPECT_FALSE(OvPy().mainModule().evalScript(QStringLiteral("hasattr(__import__('time').sleep, 'ostrel_real_sleep')"), 258).toBool());
    open();
}
