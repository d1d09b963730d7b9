#pragma once

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QString>
#include <QTextCursor>

// The completion list of the Python editors (the editor, the workbench and the console): the key that
// asks for it, how keys are treated while it is open, and where it opens.
namespace completionlist {

// Ctrl+Space (or Meta+Space): asks for the completion list.
inline bool isCompletionChord(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Space &&
           (event->modifiers() == Qt::ControlModifier || event->modifiers() == Qt::MetaModifier);
}

// The keys the open list answers itself (choose or close): the editor leaves them to it.
inline bool belongsToOpenList(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter: return true;
    default: return false;
    }
}

// One typed character that may stand in a Python name: a letter, a digit or '_'.
inline bool isWordCharacter(const QString& text)
{
    return text.size() == 1 && (text.at(0).isLetterOrNumber() || text.at(0) == QLatin1Char('_'));
}

// Whether the key ends the word being completed, so the open list closes: a modifier other than
// Shift and Control, or a typed character that cannot stand in a name. Keys that type nothing
// (arrows, Shift alone) keep the list.
inline bool endsCompletedWord(const QKeyEvent* event)
{
    const QString text = event->text();
    return (event->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier)) ||
           (!text.isEmpty() && !isWordCharacter(text));
}

// Opens the list for the word that ends at the editor's cursor (the cursor given, moved to the start
// of that word with the word selected), under the word's start and as wide as its longest entry. A
// new word, or a list that was closed, starts at the first entry; the same word keeps the row chosen.
inline void openAtWord(QPlainTextEdit* editor, QCompleter* completer, const QTextCursor& word)
{
    QAbstractItemView* popup = completer->popup();
    const QString prefix = word.selectedText();
    if (prefix != completer->completionPrefix() || !popup->isVisible()) {
        completer->setCompletionPrefix(prefix);
        popup->setCurrentIndex(completer->completionModel()->index(0, 0));
    }
    QRect rect = editor->cursorRect(word);
    rect.setWidth(popup->sizeHintForColumn(0) + popup->verticalScrollBar()->sizeHint().width());
    completer->complete(rect);
}

} // namespace completionlist
