/*
 * Tests the Python editor together with its completer. Text is typed into a PythonEdit, Ctrl+Space
 * asks for completion, the completer hands the code before the cursor to a Python function and
 * shows the answer in a pop-up, and Return puts the chosen name in place of the word. The fixture
 * wraps that function so that lastSent() can tell what it received. Keys go to the pop-up while it
 * is open and to the editor otherwise. Two tests at the end do without the fixture and check
 * colours, font and screenshots.
 */
#include "editors/pythoncompleter.h"
#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "python/ostrelpython.h"

#include "editortesthelpers.h"
#include "testenv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// An editor with a completer whose context has numpy star-imported (and as np, and os), shown and
// focused so that its pop-up behaves as on a desktop. The completion function records what it is sent.
class PythonEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().setValue("PythonEnabled", true);
        context = OvPy().createUniqueModule();
        ASSERT_FALSE(context.isNull());
        context.evalScript(QStringLiteral("from numpy import *\nimport numpy as np\nimport os\n"));
        edit = new PythonEdit;
        highlighter = new PythonSyntaxHighlighter(edit->document());
        completer = new PythonCompleter(edit, context);
        edit->setCompleter(completer);
        // The original function is kept as _complete, and a function under the old name notes the
        // code before passing it on. This may run only once per module: a second run would make
        // _complete the wrapper itself, which would then call itself without end.
        completer->completionModule().evalScript(QStringLiteral(
            "_complete = autocompleteCode\nseen = []\n"
            "def autocompleteCode(code, context):\n    seen.append(code)\n    return _complete(code, context)\n"));
        edit->resize(520, 260);
        edit->show();
        QApplication::setActiveWindow(edit);
        edit->setFocus();
        // A failed assertion in SetUp() makes the test body be skipped. The pop-up needs an editor
        // that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(edit));
    }
    void TearDown() override { delete edit; }

    QAbstractItemView* popup() const { return completer->popup(); }
    // Reads the completer's source model and not the rows of the pop-up, so it also answers while
    // the list is hidden.
    QStringList listed() const
    {
        return qobject_cast<QStringListModel*>(completer->model())->stringList();
    }
    // Needs at least one earlier request, as the list is empty until then.
    QString lastSent() const { return completer->completionModule().evalScript("seen[-1]", 258).toString(); }
    // Keys go where the desktop sends them: to the list while it is open.
    QWidget* keyTarget() const { return popup()->isVisible() ? static_cast<QWidget*>(popup()) : edit; }
    // The receiver is chosen once for the whole string. A character that closes the list, such as
    // the dot, is therefore typed in a call of its own.
    void type(const QString& text) { QTest::keyClicks(keyTarget(), text); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(keyTarget(), k, m); }
    void complete() { key(Qt::Key_Space, Qt::ControlModifier); }

    OstrelPyObject context;
    PythonEdit* edit = nullptr;
    PythonSyntaxHighlighter* highlighter = nullptr;
    PythonCompleter* completer = nullptr;
};

} // namespace

TEST_F(PythonEditTest, DottedNameListsAttributesAndReturnInsertsWithoutNewline)
{
    type("np.ar");
    complete();
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_TRUE(listed().contains("arange"));
    EXPECT_TRUE(listed().contains("array"));
    EXPECT_EQ(lastSent(), "np.ar");
    EXPECT_EQ(edit->toPlainText(), "np.ar"); // Ctrl+Space inserts no space
    // The first row is preselected, so Return takes "arange" without any arrow key.
    EXPECT_EQ(popup()->currentIndex().row(), 0);
    key(Qt::Key_Return);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(edit->toPlainText(), "np.arange");
    // One block means that Return was used up by the list and did not also break the line.
    EXPECT_EQ(edit->document()->blockCount(), 1);
}

TEST_F(PythonEditTest, MidWordCompletionSendsTextUpToTheCursorAndReplacesTheWord)
{
    type("np.arxyz");
    // Three steps left put the cursor between "np.ar" and "xyz". Only the part before it is sent
    // and used as the prefix, but accepting replaces the whole word, so "xyz" does not stay behind
    // "arange".
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Left);
    complete();
    EXPECT_EQ(lastSent(), "np.ar");
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(completer->completionPrefix(), "ar");
    key(Qt::Key_Return);
    EXPECT_EQ(edit->toPlainText(), "np.arange");
}

TEST_F(PythonEditTest, TheCursorsBlockIsSentAndSoftBreaksArriveAsNewlines)
{
    edit->setPlainText("first = 1\nsecond = np.li\nthird = 3");
    // The cursor goes to the end of the middle line; neither the line before nor the one after may
    // appear in what is sent.
    QTextCursor c(edit->document()->findBlockByNumber(1));
    c.movePosition(QTextCursor::EndOfBlock);
    edit->setTextCursor(c);
    complete();
    EXPECT_EQ(lastSent(), "second = np.li");
    EXPECT_TRUE(listed().contains("linspace"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(popup()->isVisible());

    edit->clear();
    type("x = 1");
    // Shift+Return puts a line separator character into the same block, so the block count stays
    // at 1. Python does not end a line at that character, so it has to arrive as "\n".
    key(Qt::Key_Return, Qt::ShiftModifier); // a soft line break inside the paragraph
    type("np.ar");
    EXPECT_EQ(edit->document()->blockCount(), 1);
    complete();
    EXPECT_EQ(lastSent(), "x = 1\nnp.ar");
    EXPECT_EQ(edit->currentCommand(), "x = 1\nnp.ar");
    EXPECT_TRUE(listed().contains("arange"));
}

TEST_F(PythonEditTest, DotClosesTheListAndTheNextRequestListsAttributes)
{
    type("np");
    complete();
    ASSERT_TRUE(popup()->isVisible());
    // The dot ends the word, so the list for "np" no longer fits. The key was sent to the list but
    // must still reach the text.
    type(".");
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(edit->toPlainText(), "np.");
    complete();
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_TRUE(listed().contains("linalg"));
    EXPECT_FALSE(listed().contains("_NoValue")); // private names only for a word that starts with "_"
}

TEST_F(PythonEditTest, RepeatedRequestKeepsTheRowUntilTheWordChanges)
{
    type("np.a");
    complete();
    ASSERT_TRUE(popup()->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(popup()->currentIndex().row(), 1);
    // The word is unchanged since the last request, so the row chosen with Down stays selected.
    complete();
    EXPECT_EQ(popup()->currentIndex().row(), 1);
    type("r"); // keeps the list open and follows the text
    EXPECT_TRUE(popup()->isVisible());
    // Typing in the open list sends a new request by itself, without another Ctrl+Space.
    EXPECT_EQ(lastSent(), "np.ar");
    complete();
    EXPECT_EQ(popup()->currentIndex().row(), 0);
}

TEST_F(PythonEditTest, OnlyControlOrMetaWithSpaceRequestsCompletion)
{
    QSignalSpy requested(edit, &PythonEdit::autocompletionRequested);
    struct Case
    {
        Qt::KeyboardModifiers modifiers;
        bool request;
    };
    // The modifiers must match exactly: Control together with Shift or Alt asks for nothing.
    const Case cases[] = {{Qt::ShiftModifier, false}, {Qt::ControlModifier | Qt::ShiftModifier, false},
                          {Qt::ControlModifier | Qt::AltModifier, false}, {Qt::ControlModifier, true},
                          {Qt::MetaModifier, true}};
    for (const Case& c : cases) {
        // The spy keeps counting over the whole loop, so the difference is compared.
        const int before = requested.count();
        QTest::keyClick(edit, Qt::Key_Space, c.modifiers);
        EXPECT_EQ(requested.count() - before, c.request ? 1 : 0) << int(c.modifiers);
        // A list left open by one case would change how the next one behaves.
        popup()->hide();
    }
    // The cases above may have left text behind, and the check below expects a single space.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(edit->toPlainText(), " ");
}

TEST_F(PythonEditTest, CompletionAfterACallRunsNothing)
{
    const QString target = ostreltest::homeDir() + "/pwned";
    // If completion ran the code before the dot to find its attributes, the command would create
    // the file. The list must stay empty instead, also once a partial name follows the call.
    type(QStringLiteral("os.system(\"touch %1\").").arg(target));
    complete();
    EXPECT_TRUE(listed().isEmpty());
    type("ge");
    complete();
    EXPECT_FALSE(QFile::exists(target));
    // A dotted name is resolved by lookup: the module's own attributes are offered.
    edit->clear();
    type("os.pa");
    complete();
    EXPECT_TRUE(listed().contains("path"));
}

TEST_F(PythonEditTest, ImportLinesCompleteModuleNames)
{
    type("import nu");
    complete();
    EXPECT_TRUE(listed().contains("numpy"));
    // With the list closed, the next text goes to the editor again.
    key(Qt::Key_Escape);
    edit->clear();
    type("from numpy import lin");
    complete();
    EXPECT_TRUE(listed().contains("linspace"));
    // After "from numpy import" both functions and submodules are offered.
    EXPECT_TRUE(listed().contains("linalg"));
}

TEST_F(PythonEditTest, WithoutACompleterTheChordOnlySignals)
{
    // The completer object still exists, so its pop-up can be asked whether it stayed hidden.
    // Without it the chord still emits the signal and types no space.
    edit->setCompleter(nullptr);
    QSignalSpy requested(edit, &PythonEdit::autocompletionRequested);
    type("np.ar");
    QTest::keyClick(edit, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(edit->toPlainText(), "np.ar");
}

TEST(PythonEditLookTest, EditorTakesSchemeColoursFontAndTabWidth)
{
    QFont font(QStringLiteral("DejaVu Sans Mono"), 13);
    // The settings are written before the editor is created, as its look is checked straight after
    // construction.
    QSettings().setValue("PythonEditor/Font", font);
    QSettings().setValue("PythonEditor/ColorScheme", "GitHub Light");
    PythonEdit edit;
    EXPECT_EQ(edit.palette().color(QPalette::Base).name(), "#ffffff");
    EXPECT_EQ(edit.palette().color(QPalette::Window).name(), "#ffffff");
    EXPECT_EQ(edit.palette().color(QPalette::WindowText).name(), "#31292f");
    EXPECT_EQ(edit.font().pointSize(), 13);
    EXPECT_EQ(edit.lineWrapMode(), QPlainTextEdit::NoWrap);
    // A tab is as wide as four spaces in the font in use. The floating-point metrics keep
    // fractions of a pixel that rounding would lose.
    EXPECT_DOUBLE_EQ(edit.tabStopDistance(), 4 * QFontMetricsF(edit.font()).horizontalAdvance(' '));
    // A map cannot be turned into a QFont, so the editor has to fall back on the application's
    // font family.
    QSettings().setValue("PythonEditor/Font", QVariantMap{{"not", "a font"}});
    PythonEdit fallback;
    EXPECT_EQ(fallback.font().family(), QFont().family());
    // Settings outlast the editors, so they are removed to give later tests the defaults.
    QSettings().remove("PythonEditor/Font");
    QSettings().remove("PythonEditor/ColorScheme");
}

TEST(PythonEditScreenshotTest, EditorWithItsListInTwoSchemes)
{
    QSettings().setValue("PythonEnabled", true);
    OstrelPyObject context = OvPy().createUniqueModule();
    context.evalScript(QStringLiteral("from numpy import *\nimport numpy as np\n"));
    for (const char* scheme : {"Default", "GitHub Light"}) {
        QSettings().setValue("PythonEditor/ColorScheme", scheme);
        PythonEdit edit;
        new PythonSyntaxHighlighter(edit.document());
        auto* completer = new PythonCompleter(&edit, context);
        edit.setCompleter(completer);
        // The sample holds a string over two lines, a hexadecimal and an exponent number, and
        // quotes inside a comment. It ends in "np.ar", so the request has something to complete.
        edit.setPlainText(QStringLiteral(
            "import numpy as np\n\n"
            "class Ratio(object):\n"
            "    '''Two channels divided,\n    point by point.'''\n"
            "    def run(self, a, b=0x1F):\n"
            "        # keep the sign\n"
            "        return np.where(b != 0, a / b, -1.5e3)  # \"safe\"\n\n"
            "values = np.ar"));
        // setPlainText() leaves the cursor at the start. The request needs it right behind
        // "np.ar".
        edit.moveCursor(QTextCursor::End);
        edit.resize(640, 330);
        edit.show();
        QApplication::setActiveWindow(&edit);
        edit.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        QTest::keyClick(&edit, Qt::Key_Space, Qt::ControlModifier);
        ASSERT_TRUE(completer->popup()->isVisible());
        // The list is a window of its own and would be missing from a picture of the editor alone,
        // so both are passed on. Spaces in the scheme name become underscores: "GitHub Light"
        // gives "python_editor_GitHub_Light".
        edittest::saveWithPopup(&edit, completer->popup(),
                                QStringLiteral("python_editor_%1").arg(QString::fromLatin1(scheme).replace(' ', '_')));
        completer->popup()->hide();
    }
    QSettings().remove("PythonEditor/ColorScheme");
}
