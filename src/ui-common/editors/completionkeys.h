#pragma once

#include <QKeyEvent>
#include <QString>

// How the Python editors (the editor, the workbench and the console) treat keys while their
// completion list is open, and the key that asks for completion.
namespace completionkeys {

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

} // namespace completionkeys
