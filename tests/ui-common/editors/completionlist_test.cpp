// The key rules the three Python editors share while their completion list is open: which keys the
// list answers itself, which close it, and the chord that asks for it.

#include "editors/completionlist.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

struct KeyCase
{
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
    bool listAnswers;
    bool endsWord;
    bool chord;
};

TEST(CompletionList, EachKeyIsTheListsTheEditorsOrEndsTheWord)
{
    // Expected by the rule: the list takes Escape, Tab, Backtab, Return and Enter; a word goes on with
    // letters, digits and '_' typed with Shift or Control at most; anything else typed, or any Alt or
    // Meta, ends it; Control or Meta with Space alone is the chord.
    const KeyCase cases[] = {
        {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", true, true, false},
        {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", true, true, false},
        {"backtab", Qt::Key_Backtab, Qt::ShiftModifier, "", true, false, false},
        {"return", Qt::Key_Return, Qt::NoModifier, "\r", true, true, false},
        {"enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", true, true, false},
        {"letter", Qt::Key_A, Qt::NoModifier, "a", false, false, false},
        {"capital", Qt::Key_A, Qt::ShiftModifier, "A", false, false, false},
        {"digit", Qt::Key_7, Qt::NoModifier, "7", false, false, false},
        {"underscore", Qt::Key_Underscore, Qt::ShiftModifier, "_", false, false, false},
        {"accented letter", Qt::Key_Eacute, Qt::NoModifier, "\xc3\xa9", false, false, false},
        {"dot", Qt::Key_Period, Qt::NoModifier, ".", false, true, false},
        {"bracket", Qt::Key_ParenLeft, Qt::ShiftModifier, "(", false, true, false},
        {"space", Qt::Key_Space, Qt::NoModifier, " ", false, true, false},
        {"arrow", Qt::Key_Left, Qt::NoModifier, "", false, false, false},
        {"shift alone", Qt::Key_Shift, Qt::ShiftModifier, "", false, false, false},
        {"control letter", Qt::Key_B, Qt::ControlModifier, "\x02", false, true, false},
        {"alt letter", Qt::Key_B, Qt::AltModifier, "b", false, true, false},
        // Qt reports a modifier key's press without its own modifier: Alt alone types nothing.
        {"alt alone", Qt::Key_Alt, Qt::AltModifier, "", false, false, false},
        {"alt held, letter", Qt::Key_C, Qt::AltModifier | Qt::ShiftModifier, "C", false, true, false},
        {"control space", Qt::Key_Space, Qt::ControlModifier, " ", false, true, true},
        {"meta space", Qt::Key_Space, Qt::MetaModifier, " ", false, true, true},
        {"control shift space", Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier, " ", false, true, false},
        {"control alt space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ", false, true, false},
    };
    for (const KeyCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromUtf8(c.text));
        EXPECT_EQ(completionlist::belongsToOpenList(&event), c.listAnswers) << c.what;
        EXPECT_EQ(completionlist::endsCompletedWord(&event), c.endsWord) << c.what;
        EXPECT_EQ(completionlist::isCompletionChord(&event), c.chord) << c.what;
    }
}

TEST(CompletionList, OnlyOneCharacterOfANameIsAWordCharacter)
{
    const struct
    {
        const char* text;
        bool word;
    } cases[] = {{"x", true}, {"Z", true}, {"0", true}, {"_", true}, {"\xc3\xa9", true}, {"", false},
                 {"ab", false}, {"-", false}, {" ", false}, {"$", false}};
    for (const auto& c : cases)
        EXPECT_EQ(completionlist::isWordCharacter(QString::fromUtf8(c.text)), c.word) << c.text;
}

// The word at the end of the editor's text, selected from the cursor back to its start.
QTextCursor wordBeforeCursor(QPlainTextEdit* edit)
{
    QTextCursor c = edit->textCursor();
    c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    return c;
}

TEST(CompletionList, OpensForTheWordAndKeepsTheChosenRowWhileTheWordStays)
{
    QPlainTextEdit edit;
    QStringListModel words({QStringLiteral("mean"), QStringLiteral("median"), QStringLiteral("min")});
    QCompleter completer(&words);
    completer.setWidget(&edit);
    completer.setCompletionMode(QCompleter::PopupCompletion);
    edit.resize(400, 200);
    edit.show();
    edit.setPlainText(QStringLiteral("x = me"));
    edit.moveCursor(QTextCursor::End);

    completionlist::openAtWord(&edit, &completer, wordBeforeCursor(&edit));
    QAbstractItemView* popup = completer.popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(completer.completionPrefix(), QStringLiteral("me"));
    // "mean" and "median" start with "me".
    EXPECT_EQ(completer.completionCount(), 2);
    EXPECT_EQ(popup->currentIndex().row(), 0);
    EXPECT_GT(popup->width(), 0);

    // Asking again for the same word keeps the row the user went to.
    popup->setCurrentIndex(completer.completionModel()->index(1, 0));
    completionlist::openAtWord(&edit, &completer, wordBeforeCursor(&edit));
    EXPECT_EQ(popup->currentIndex().row(), 1);

    // A longer word starts again at the first entry, and so does a list that was closed.
    edit.insertPlainText(QStringLiteral("d"));
    completionlist::openAtWord(&edit, &completer, wordBeforeCursor(&edit));
    EXPECT_EQ(completer.completionPrefix(), QStringLiteral("med"));
    EXPECT_EQ(completer.completionCount(), 1);
    EXPECT_EQ(popup->currentIndex().row(), 0);
    popup->hide();
    edit.setPlainText(QStringLiteral("m"));
    edit.moveCursor(QTextCursor::End);
    completionlist::openAtWord(&edit, &completer, wordBeforeCursor(&edit));
    popup->setCurrentIndex(completer.completionModel()->index(2, 0));
    popup->hide();
    completionlist::openAtWord(&edit, &completer, wordBeforeCursor(&edit));
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->currentIndex().row(), 0);
}

} // namespace
