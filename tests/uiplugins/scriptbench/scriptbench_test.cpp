// The Python workspace on the embedded interpreter: runs with their reports and error marks, the
// object tree, pages and their modules, script files and recent scripts, stopping a run, and the
// shipped plug-in.

#include "pythonobjectmodel.h"
#include "scriptbenchpage.h"
#include "scriptbenchwidget.h"
#include "uitooltest.h"
#include "workspaceedit.h"

#include "editors/pythoncompleter.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"
#include "python/ostrelpython.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace uitooltest;

namespace {

// Drives a real, visible workspace window through its buttons. File choosers and the question on
// closing are replaced by prepared answers, so no modal dialog waits for a user.
class ScriptbenchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared first so that recent scripts from an earlier test do not show up; PythonEnabled
        // has to be set after that or it would be lost.
        QSettings().clear();
        QSettings().setValue("PythonEnabled", true);
        // One function serves both directions: the save flag picks the prepared path. The answers
        // are read at the time of the call, so a test can change them between clicks.
        ScriptbenchWidget::setFileChooser([this](QWidget*, const QString&, const QString&, const QString&, bool save) {
            ++asked;
            return save ? saveAnswer : openAnswer;
        });
        ScriptbenchWidget::setCloseQuestion([this](QWidget*, const QString&) {
            ++asked;
            return closeAnswer;
        });
        window = std::make_unique<ScriptbenchWidget>();
        window->resize(1100, 700);
        window->show();
    }
    void TearDown() override { window.reset(); }

    // Looks up the current page on each call, so after a tab switch the helpers below work on the
    // other page.
    ScriptbenchPage* page() const { return window->currentPage(); }
    // The click returns when the script has ended, which is why tests can read output and tree
    // straight afterwards. Events are still handled during the run, so a timer started before it
    // can act on the window.
    void run(const QString& code)
    {
        page()->setCode(code);
        window->button("runButton")->click();
    }
    QString output() const { return page()->outputEdit()->toPlainText(); }
    QStringList topLevel() const
    {
        QStringList names;
        PythonObjectModel* m = page()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString();
        return names;
    }
    // Searches the direct children of one parent and gives an invalid index when the name is
    // absent. An invalid parent means the root, so passing on a failed lookup would search the top
    // level; tests check nested parents with isValid() where that matters.
    QModelIndex find(const QString& name, const QModelIndex& parent = QModelIndex()) const
    {
        PythonObjectModel* m = page()->model();
        for (int r = 0; r < m->rowCount(parent); ++r)
            if (m->index(r, 0, parent).data().toString() == name)
                return m->index(r, 0, parent);
        return QModelIndex();
    }
    // Takes the cell of another column in the same row, under the same parent: column 0 is the
    // name, 1 the type, 2 the size.
    QString cell(const QModelIndex& index, int column) const
    {
        return page()->model()->index(index.row(), column, index.parent()).data().toString();
    }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    QString openAnswer;
    QString saveAnswer;
    // With Cancel as the default, a question no test prepared for leaves the page open.
    int closeAnswer = QMessageBox::Cancel;
    // File choosers and close questions share this counter.
    int asked = 0;
    std::unique_ptr<ScriptbenchWidget> window;
};

} // namespace

TEST_F(ScriptbenchTest, AFreshWindowHasOneUnsavedPageAndNewLeavesTheCurrentTab)
{
    ASSERT_EQ(window->tabWidget()->count(), 1);
    EXPECT_EQ(window->tabWidget()->tabText(0), "Unsaved");
    EXPECT_EQ(window->currentPage(), window->pages().value(0));
    EXPECT_EQ(topLevel(), (QStringList{"OvLog", "data"}));
    window->button("newButton")->click();
    EXPECT_EQ(window->tabWidget()->count(), 2);
    EXPECT_EQ(window->tabWidget()->tabText(1), "Unsaved");
    // A new page is added behind the current one without being selected, so tests that want it
    // must switch to its tab.
    EXPECT_EQ(window->currentPage(), window->pages().value(0));
    // Closing the only (unmodified) tab leaves one new page.
    ASSERT_TRUE(window->closeTab(1));
    // Tab 1 is already gone, so this closes the last one. The count stays at 1 because a fresh
    // page takes its place, and no question is asked since nothing was modified.
    ASSERT_TRUE(window->closeTab(0));
    EXPECT_EQ(window->tabWidget()->count(), 1);
    EXPECT_EQ(asked, 0);
}

TEST_F(ScriptbenchTest, ARunIsReportedWithItsOutputAndDuration)
{
    run("print('hello')\nfor i in range(3):\n    print(i, end=' ')\n");
    const QString text = output();
    // The loop prints "0 1 2 " without a line end, yet "Finished at" is expected on a line of its
    // own, so the report has to supply the missing break. Times carry milliseconds; their values
    // are left open.
    EXPECT_TRUE(text.contains(QRegularExpression("Running: Unsaved\nEvaluated at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\n"
                                                 "hello\n0 1 2 \nFinished at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                                                 "-- \\d+ ms duration")))
        << text.toStdString();
    EXPECT_FALSE(window->isRunning());
    EXPECT_TRUE(window->button("runButton")->isEnabled());
    EXPECT_FALSE(window->button("stopButton")->isEnabled());
}

TEST_F(ScriptbenchTest, AFailureMarksItsLineRedAndTheTreeShowsWhatWasDefinedBefore)
{
    run("a = 1\nb = 'two'\nc = 1 / 0\nd = 4\n");
    EXPECT_TRUE(output().contains("ZeroDivisionError")) << output().toStdString();
    EXPECT_TRUE(output().contains("Finished at"));
    // Lines are counted from 0, so the division on the third line is number 2.
    EXPECT_EQ(page()->codeEdit()->errorLine(), 2);
    const QList<QTextEdit::ExtraSelection> marks = page()->codeEdit()->extraSelections();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first().cursor.block().blockNumber(), 2);
    EXPECT_TRUE(marks.first().format.property(QTextFormat::FullWidthSelection).toBool());
    // c is missing because its value was never computed, and d because the run stopped before it.
    // The names bound earlier remain.
    EXPECT_EQ(topLevel(), (QStringList{"OvLog", "a", "b", "data"}));
    saveScreenshot(window.get(), "scriptbench_error_line");
    // Any change of the text takes the mark away.
    page()->codeEdit()->setFocus();
    QTest::keyClick(page()->codeEdit(), Qt::Key_X);
    EXPECT_TRUE(page()->codeEdit()->extraSelections().isEmpty());
    // A syntax error names its line in the error value.
    run("x = 1\ny = (\n");
    // The open bracket is on the second line, which is number 1.
    EXPECT_EQ(page()->codeEdit()->errorLine(), 1) << output().toStdString();
}

TEST_F(ScriptbenchTest, TheTreeListsNamesWithTypeAndSize)
{
    // Covers each kind of size: an array shows its shape, a list its length, and a plain number an
    // empty cell. It also has names with one and two leading underscores, of which only the latter
    // are hidden.
    run("import numpy as np\narr = np.zeros(100)\nitems = [1, 2, 3]\nn = 5\n__hidden = 1\n_single = 2\n"
        "class Local:\n    size = 3\n    class Inner:\n        x = 1\n    def method(self):\n        pass\n");
    const QStringList names = topLevel();
    EXPECT_TRUE(names.contains("np") && names.contains("_single") && names.contains("Local"));
    EXPECT_FALSE(names.contains("__hidden"));
    EXPECT_EQ(cell(find("np"), 1), "module");
    EXPECT_EQ(cell(find("arr"), 1), "numpy.ndarray");
    EXPECT_EQ(cell(find("arr"), 2), "(100,)");
    EXPECT_EQ(cell(find("items"), 2), "3");
    EXPECT_EQ(cell(find("n"), 1), "int");
    EXPECT_EQ(cell(find("n"), 2), "");
    const QModelIndex local = find("Local");
    EXPECT_TRUE(find("method", local).isValid());
    EXPECT_TRUE(find("size", local).isValid());
    const QModelIndex inner = find("Inner", local);
    ASSERT_TRUE(inner.isValid());
    // Inner does have a member x, so the zero comes from the depth rule for classes and not from
    // an empty class.
    EXPECT_EQ(page()->model()->rowCount(inner), 0) << "nothing inside a class is expanded";
    // Modules expand down to the fourth level below the root, whose items have no children.
    int deepest = 0;
    // Visits the whole subtree and remembers the deepest level reached. It ends only because the
    // model limits the depth, as modules can refer to each other in circles. std::function is
    // needed for the lambda to call itself.
    std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int level) {
        deepest = std::max(deepest, level);
        for (int r = 0; r < page()->model()->rowCount(parent); ++r)
            walk(page()->model()->index(r, 0, parent), level + 1);
    };
    // Starting np at level 1, the walk may go through its members at 2 and theirs at 3 to those at
    // 4, where rowCount() has to be 0.
    walk(find("np"), 1);
    EXPECT_EQ(deepest, 4) << "np is level 1; the items of level 4 have no children";
    EXPECT_FALSE(page()->model()->headerData(0, Qt::Vertical).isValid());
    EXPECT_EQ(page()->model()->headerData(2, Qt::Horizontal).toString(), "Size");
    page()->findChild<QSplitter*>("mainSplitter")->setSizes({500, 600});
    page()->objectTree()->setColumnWidth(0, 150);
    page()->objectTree()->expand(find("Local"));
    page()->objectTree()->setCurrentIndex(find("arr"));
    saveScreenshot(window.get(), "scriptbench_object_tree");
}

TEST_F(ScriptbenchTest, ANameThatCannotBeLookedUpHasNoChildrenAndEmptyCells)
{
    // The module lists a name it does not have: the item's object is null.
    run("import types\nghostly = types.ModuleType('ghostly')\nghostly.__dir__ = lambda: ['ghost']\n");
    const QModelIndex ghostly = find("ghostly");
    ASSERT_TRUE(ghostly.isValid());
    ASSERT_EQ(page()->model()->rowCount(ghostly), 1);
    const QModelIndex ghost = page()->model()->index(0, 0, ghostly);
    EXPECT_EQ(ghost.data().toString(), "ghost");
    EXPECT_EQ(page()->model()->rowCount(ghost), 0) << "never the whole module again";
    EXPECT_EQ(cell(ghost, 1), "");
    EXPECT_EQ(cell(ghost, 2), "");
    // Selecting the item must also cope with the missing object and leave the value field empty.
    page()->objectTree()->setCurrentIndex(ghost);
    EXPECT_EQ(page()->dataTextEdit()->toPlainText(), "");
}

TEST_F(ScriptbenchTest, DetailsShowFixedDocumentationAndTheValue)
{
    run("class Plain:\n    pass\nthing = Plain()\nvalue = [1, 2]\n");
    QTreeView* tree = page()->objectTree();
    tree->setCurrentIndex(find("data"));
    EXPECT_EQ(page()->helpTextEdit()->toPlainText(), "This is the documentation for OstrelPythonInterface.");
    tree->setCurrentIndex(find("value"));
    EXPECT_EQ(page()->dataTextEdit()->toPlainText(), "[1, 2]");
    // Neither the class nor the instance has a doc string, so the panel shows its own sentence
    // instead.
    tree->setCurrentIndex(find("thing"));
    EXPECT_EQ(page()->helpTextEdit()->toPlainText(), "The selected object has no documentation.");
    // clearSelection() leaves the view's current index as it is, so the prompt appears only if the
    // panel follows the selection rather than the current item.
    tree->clearSelection();
    EXPECT_EQ(page()->helpTextEdit()->toPlainText(),
              "Select an item in the object tree to display its Python doc string.");
}

TEST_F(ScriptbenchTest, PagesHaveTheirOwnModulesAndAResetStartsAnEmptyOne)
{
    run("only_here = 1");
    ScriptbenchPage* first = page();
    window->newPage();
    window->tabWidget()->setCurrentIndex(1);
    ASSERT_NE(page(), first);
    // Checks both halves at once: False shows that the first page's name does not leak into this
    // one, True that data is provided in each page's module.
    run("print('only_here' in globals(), data is not None)");
    EXPECT_TRUE(output().contains("False True")) << output().toStdString();
    window->tabWidget()->setCurrentIndex(0);
    ASSERT_EQ(page(), first);
    const OstrelPyObject before = page()->module();
    window->button("resetWorkspaceButton")->click();
    EXPECT_EQ(topLevel(), (QStringList{"OvLog", "data"}));
    // The reset must give a new module object, not the old one with its names removed. Whoever
    // keeps a reference to the module, such as the completer, therefore has to be given the new
    // one.
    EXPECT_NE(page()->module(), before);
    EXPECT_EQ(page()->completer()->completionContext(), page()->module()) << "completion follows the new module";
    EXPECT_TRUE(page()->helpTextEdit()->toPlainText().isEmpty());
}

TEST_F(ScriptbenchTest, ScriptsRoundTripAsUtf8AndTheRecentMenuKeepsTenNewestFirst)
{
    // Characters outside Latin-1 would be damaged by a save or load in a local 8-bit encoding, so
    // they show whether UTF-8 is used both ways.
    const QString text = QString::fromUtf8("# \u03b1\u03b2\u03b3 \u2192 \u00e9\nprint('\u03a9')\n");
    page()->setCode(text);
    saveAnswer = dir.filePath("greek.py");
    window->button("saveButton")->click();
    EXPECT_EQ(asked, 1) << "Save without a path asks for one";
    EXPECT_EQ(window->tabWidget()->tabText(0), "greek.py");
    QFile f(saveAnswer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Compares raw bytes, so a byte order mark or converted line ends would fail as well.
    EXPECT_EQ(f.readAll(), text.toUtf8());
    window->newPage();
    window->tabWidget()->setCurrentIndex(1);
    // The new page is empty, so it is filled instead of a third tab being opened, even though the
    // same file is already open in tab 0.
    ASSERT_TRUE(window->openFile(saveAnswer));
    EXPECT_EQ(page()->code(), text);
    EXPECT_EQ(window->tabWidget()->count(), 2) << "an empty page takes the file";

    // With greek.py from above, this makes 12 different scripts: greek.py, then s0 to s10. Ten are
    // kept, so greek.py and s0 drop out and s1 is the oldest left.
    for (int i = 0; i < 11; ++i)
        window->openFile(write(QString("s%1.py").arg(i), "x = 1\n"));
    // Opening the newest script again must not list it twice. The second entry is still s9.py, and
    // the count stays at ten.
    window->openFile(dir.filePath("s10.py"));
    QList<QAction*> entries = window->button("recentButton")->menu()->actions();
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first()->text(), "s10.py");
    EXPECT_EQ(entries.at(1)->text(), "s9.py");
    EXPECT_EQ(entries.last()->text(), "s1.py");
}

TEST_F(ScriptbenchTest, AFailedSaveIsReportedAndChangesNothing)
{
    page()->setCode("keep = 1\n");
    // The parent folders do not exist, so the file cannot be created.
    saveAnswer = dir.filePath("no/such/folder/x.py");
    QString message;
    // Has to be set up before the call that fails: the message box comes up inside saveAs(), and
    // its text is stored in the variable from there.
    readNextMessage(&message);
    EXPECT_FALSE(window->saveAs());
    EXPECT_TRUE(message.contains("could not be saved")) << message.toStdString();
    EXPECT_EQ(window->tabWidget()->tabText(0), "Unsaved");
    EXPECT_TRUE(page()->filePath().isEmpty());
    EXPECT_TRUE(QSettings().value("Scriptbench/Recents").toList().isEmpty());
}

TEST_F(ScriptbenchTest, FilesThatAreNotUtf8TextAreNotOpened)
{
    // The first text has a lone Latin-1 byte, which is malformed UTF-8. The bytes of the second
    // are each below 0x80 and would decode, so it must be refused for its control characters. Its
    // size of 8 keeps the zero bytes, and the literal is split because the E after \x7f would be
    // read as another hex digit.
    for (const QByteArray& bytes : {QByteArray("x = '\xe9'\n"), QByteArray("\x7f" "ELF\0\0\x01\x02", 8)}) {
        QString message;
        readNextMessage(&message);
        EXPECT_FALSE(window->openFile(write("bad.py", bytes)));
        EXPECT_TRUE(message.contains("not a UTF-8 text file")) << message.toStdString();
        EXPECT_TRUE(page()->code().isEmpty());
    }
    QString message;
    readNextMessage(&message);
    EXPECT_FALSE(window->openFile(dir.filePath("missing.py")));
    // Neither the refused files nor the missing one may enter the recent list.
    EXPECT_TRUE(QSettings().value("Scriptbench/Recents").toList().isEmpty());
}

TEST_F(ScriptbenchTest, ModifiedPagesAreClosedOnlyAfterAQuestion)
{
    page()->setCode("precious = 1\n");
    closeAnswer = QMessageBox::Cancel;
    EXPECT_FALSE(window->closeTab(0));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(page()->code(), "precious = 1\n");
    // Save, with the Save As dialog answered.
    closeAnswer = QMessageBox::Save;
    saveAnswer = dir.filePath("precious.py");
    EXPECT_TRUE(window->closeTab(0));
    EXPECT_TRUE(QFile::exists(saveAnswer));
    // This was the last tab, so page() is now the fresh page that replaced it.
    EXPECT_TRUE(page()->code().isEmpty());
    page()->setCode("scratch\n");
    // Discard closes the page without saving, even though its text has changed.
    closeAnswer = QMessageBox::Discard;
    EXPECT_TRUE(window->closeTab(0));
}

TEST_F(ScriptbenchTest, StopInterruptsARunningScriptAndOutputStreams)
{
    // The timer is started before run() because that call blocks. It fires while the script loops,
    // and the checks inside it see the window in the middle of a run.
    QTimer::singleShot(300, [this]() {
        EXPECT_TRUE(window->isRunning());
        EXPECT_TRUE(output().contains("started")) << "output shows while the script runs";
        window->button("stopButton")->click();
    });
    QElapsedTimer elapsed;
    elapsed.start();
    run("print('started')\nwhile True:\n    pass\n");
    // The script never ends by itself, so returning at all means the stop worked; the limit is
    // generous to allow for slow machines.
    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_TRUE(output().contains("ostrel.Interrupted")) << output().toStdString();
    // The interrupt can hit the while line or the pass line, numbers 1 and 2 counted from 0, so no
    // exact line is expected.
    EXPECT_GE(page()->codeEdit()->errorLine(), 1) << "the loop is marked";
    // The stop request must not carry over: the next script has to run to its end.
    run("print('again')");
    EXPECT_TRUE(output().contains("again"));
}

TEST_F(ScriptbenchTest, ThePluginGivesTheWorkspaceAsASideBarPage)
{
    Plugins().enablePluginTypes({"UI"});
    Plugins().findPlugins();
    UIPlugin* plugin = Plugins().uiPluginInstances().value("Python Workspace");
    ASSERT_TRUE(plugin);
    const UIElements elements = plugin->createUIElements();
    ASSERT_TRUE(elements.action && elements.widget);
    EXPECT_EQ(elements.action->text(), "Python\nWorkspace");
    EXPECT_FALSE(elements.action->icon().isNull());
    EXPECT_EQ(elements.widget->objectName(), "ScriptbenchWidget");
    // A QPointer turns null when its object is deleted. Checking it right after the uninstall,
    // with no event loop between, shows that the widget is deleted at once and not by
    // deleteLater().
    QPointer<QWidget> widget = elements.widget;
    plugin->uninstallUIHooks();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(ScriptbenchTest, TheGutterWidensAtTheTenthLineAndInsertPutsANameAtTheCursor)
{
    WorkspaceEdit* edit = page()->codeEdit();
    const int nineDigit = edit->fontMetrics().horizontalAdvance('9');
    edit->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    // The width is the number of digits in the last line number times the width of a 9, plus 6
    // pixels: one digit for nine lines, two from the tenth.
    EXPECT_EQ(edit->lineNumberAreaWidth(), nineDigit + 6);
    edit->appendPlainText("10");
    EXPECT_EQ(edit->lineNumberAreaWidth(), 2 * nineDigit + 6);

    run("value = 3\ndef helper():\n    pass\n");
    // The run has filled the tree with value and helper. Replacing the code afterwards leaves the
    // tree as it is, so both can still be picked.
    page()->setCode("x = OLD + 1");
    QTextCursor cursor = edit->textCursor();
    // Positions 4 to 7 of "x = OLD + 1" select OLD, so the first insertion has to replace the
    // selection.
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    QTreeView* tree = page()->objectTree();
    // The tree needs a size and has to be visible for visualRect() to give positions of items. At
    // 400 pixels high, the point at y = 390 used below lies under the last row.
    tree->resize(400, 400);
    tree->show();
    const QPoint valueAt = tree->visualRect(find("value")).center();
    page()->insertIntoCode(valueAt);
    EXPECT_EQ(page()->code(), "x = value + 1");
    // The cursor stands right after the inserted "value", so the next name follows without a
    // space. A callable also gets an opening bracket, ready for its arguments.
    page()->insertIntoCode(tree->visualRect(find("helper")).center());
    EXPECT_EQ(page()->code(), "x = valuehelper( + 1");
    page()->insertIntoCode(QPoint(5, 390)); // below every item: nothing
    EXPECT_EQ(page()->code(), "x = valuehelper( + 1");
}

TEST_F(ScriptbenchTest, CompletionIsAskedForTheWordAtTheCursorAndReplacesIt)
{
    WorkspaceEdit* edit = page()->codeEdit();
    page()->setCode("x = me + 1");
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(6); // just after "me"
    edit->setTextCursor(cursor);
    // Ctrl+Space asks for completion. The prefix is the word to the left of the cursor: positions
    // 4 and 5 hold "me".
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(edit->workspaceCompleter()->completionPrefix(), "me");
    EXPECT_EQ(page()->code(), "x = me + 1") << "the chord types nothing";
    // The popup is closed so that it does not stay open over the editor for the rest of the test.
    edit->workspaceCompleter()->popup()->hide();

    // The whole word replaces the typed prefix instead of being added to it, which would give
    // "memean". The cursor ends after it: start 4 plus 4 letters is 8.
    edit->insertCompletion("mean");
    EXPECT_EQ(page()->code(), "x = mean + 1");
    EXPECT_EQ(edit->textCursor().position(), 8);
}

TEST_F(ScriptbenchTest, AWindowDeletedDuringARunLeavesTheRunSafely)
{
    // As a session reset removing the side-bar page would, while the script still runs.
    QTimer::singleShot(200, [this]() { window.reset(); });
    page()->setCode("import time\nfor i in range(40):\n    print(i)\n    time.sleep(0.02)\n");
    window->button("runButton")->click();
    // A null pointer here proves that the timer fired before the click came back.
    EXPECT_FALSE(window);
    // A new window has to be able to run scripts, so the abandoned run must not leave the
    // interpreter marked as busy.
    window = std::make_unique<ScriptbenchWidget>();
    run("print('fine')");
    EXPECT_TRUE(output().contains("fine"));
}
