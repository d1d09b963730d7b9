#include "simpleconsole.h"

#include "editors/completionlist.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDebug>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

namespace {

const QChar kLineSeparator(0x2028);
// Output is put into the document at least this often while code prints (milliseconds).
constexpr int kFlushInterval = 100;

} // namespace

SimpleConsole::SimpleConsole(QWidget* parent)
    : PythonEdit(parent)
    , m_prompt(QStringLiteral(" > "))
    , m_prompt2(QStringLiteral("..."))
{
    document()->setUndoRedoEnabled(false);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SimpleConsole::updateLastValidCursor);
    resize(500, 200);
    m_sinceFlush.start();
}

SimpleConsole::~SimpleConsole()
{
    // Code waiting for a line gets none: its loop ends, and it must not touch this console again.
    if (m_inputLoop)
        m_inputLoop->exit(1);
}

void SimpleConsole::setMaximumHistorySize(int size)
{
    m_maximumHistorySize = qMax(0, size);
    while (m_history.size() > m_maximumHistorySize)
        m_history.removeFirst();
    m_historyIndex = m_history.size();
}

void SimpleConsole::setHistory(const QStringList& history)
{
    m_history = history;
    while (m_history.size() > m_maximumHistorySize)
        m_history.removeFirst();
    m_historyIndex = m_history.size();
}

void SimpleConsole::setCompleter(QCompleter* completer)
{
    if (m_completer)
        disconnect(m_completer, nullptr, this, nullptr);
    m_completer = completer;
    PythonEdit::setCompleter(nullptr);
    if (!completer)
        return;
    completer->setWidget(this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // The list belongs to this editor's window, not to the top-level windows: whoever deletes those
    // must not delete it under the completer.
    completer->popup()->setParent(this, Qt::Popup);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this, &SimpleConsole::insertCompletion);
}

bool SimpleConsole::setState(ConsoleState to)
{
    const bool allowed = (to == Command && m_state != ReadingInput) ||
                         (to == ReadingInput && (m_state == Running || m_state == ReadingInput)) ||
                         (to == Running && m_state != Startup);
    if (!allowed) {
        qDebug() << "SimpleConsole: refused state change from" << int(m_state) << "to" << int(to);
        return false;
    }
    m_state = to;
    return true;
}

int SimpleConsole::editableStart() const
{
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::StartOfLine);
    c.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, m_promptLength);
    return c.position();
}

bool SimpleConsole::inEditableArea(const QTextCursor& cursor) const
{
    if (m_state != Command && m_state != ReadingInput)
        return false;
    const int limit = editableStart();
    return cursor.position() >= limit && cursor.anchor() >= limit;
}

void SimpleConsole::updateLastValidCursor()
{
    if (inEditableArea(textCursor())) {
        m_lastValidCursor = textCursor();
        setReadOnly(false);
    } else {
        setReadOnly(true);
    }
}

QString SimpleConsole::currentLine() const
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfLine);
    c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    return c.selectedText().mid(m_promptLength);
}

void SimpleConsole::replaceCurrentLine(const QString& text)
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfLine);
    c.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    const QString kept = c.selectedText().left(m_promptLength);
    c.insertText(kept + text);
    setTextCursor(c);
}

QString SimpleConsole::commandText() const
{
    const QStringList segments = textCursor().block().text().split(kLineSeparator);
    QStringList lines;
    for (int i = 0; i < segments.size(); ++i)
        lines << segments.at(i).mid(i == 0 ? m_prompt.size() : m_prompt2.size());
    return lines.join(QLatin1Char('\n'));
}

void SimpleConsole::addToHistory(const QString& line)
{
    if (line.isEmpty())
        return;
    if (m_history.isEmpty() || m_history.last() != line)
        m_history.append(line);
    while (m_history.size() > m_maximumHistorySize)
        m_history.removeFirst();
    m_historyIndex = m_history.size();
}

void SimpleConsole::insertPrompt(bool newBlock)
{
    if (!setState(Command))
        return;
    flushOutput();
    m_outputLineOpen = false;
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    if (newBlock) {
        if (!c.block().text().isEmpty())
            c.insertBlock();
        c.insertText(m_prompt);
        m_promptLength = m_prompt.size();
    } else {
        c.beginEditBlock();
        c.insertHtml(QStringLiteral("<br>") + m_prompt2.toHtmlEscaped());
        c.endEditBlock();
        m_promptLength = m_prompt2.size();
    }
    setTextCursor(c);
    ensureCursorVisible();
    updateLastValidCursor();
}

bool SimpleConsole::isCompleteCommand(const QString&) const
{
    return true;
}

void SimpleConsole::submit()
{
    if (!isCompleteCommand(commandText())) {
        continueCommand();
        return;
    }
    setState(Running);
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    addToHistory(currentLine());
    const QString command = commandText();
    c.insertBlock();
    setTextCursor(c);
    setReadOnly(true);
    QPointer<SimpleConsole> self(this);
    emit execute(command);
    // The command may have removed the console (a session reset from Python, or while it read input).
    if (!self)
        return;
    flushOutput();
    insertPrompt(true);
}

void SimpleConsole::continueCommand()
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    addToHistory(currentLine());
    insertPrompt(false);
}

QString SimpleConsole::readInput()
{
    if (!setState(ReadingInput))
        return QString();
    flushOutput();
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    QTextCursor lineStart = c;
    lineStart.movePosition(QTextCursor::StartOfLine);
    m_promptLength = c.position() - lineStart.position();
    updateLastValidCursor();
    ensureCursorVisible();
    setFocus();
    // The loop lives on the stack: the console may be deleted while the code waits (a session reset
    // removes the dock), and the loop must outlive that.
    QPointer<SimpleConsole> self(this);
    QEventLoop loop;
    m_inputLoop = &loop;
    loop.exec();
    if (!self)
        return QString();
    m_inputLoop = nullptr;
    c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
    const QString result = currentLine();
    setState(Running);
    c.insertHtml(QStringLiteral("<br>"));
    setTextCursor(c);
    setReadOnly(true);
    return result;
}

void SimpleConsole::output(const QString& s)
{
    if (s.isEmpty())
        return;
    const bool wasEmpty = m_pending.isEmpty();
    m_pending += s;
    if (m_sinceFlush.elapsed() >= kFlushInterval) {
        flushOutput();
        // Paint what arrived; keys are not taken while code runs.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceFlush.restart();
    } else if (wasEmpty) {
        QTimer::singleShot(0, this, &SimpleConsole::flushOutput);
    }
}

void SimpleConsole::flushOutput()
{
    m_sinceFlush.restart();
    if (m_pending.isEmpty())
        return;
    const QString text = m_pending;
    m_pending.clear();
    m_insertingOutput = true;
    struct Done
    {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_insertingOutput};
    QTextCursor c(document());
    if (m_state == Command) {
        // Text that arrives while the user types (from other tools) goes above the prompt line, never
        // into the command being typed. A line it left open is continued, not broken: print("a", 1)
        // writes "a", " ", "1" and "\n" in turns of their own.
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::StartOfBlock);
        const bool ends = text.endsWith(QLatin1Char('\n'));
        if (m_outputLineOpen && c.blockNumber() > 0) {
            // The open line is the block above the prompt; its line break is the one added below.
            c.movePosition(QTextCursor::PreviousBlock);
            c.movePosition(QTextCursor::EndOfBlock);
            c.insertText(ends ? text.left(text.size() - 1) : text);
        } else {
            c.insertText(ends ? text : text + QLatin1Char('\n'));
        }
        m_outputLineOpen = !ends;
        ensureCursorVisible();
        return;
    }
    m_outputLineOpen = false;
    c.movePosition(QTextCursor::End);
    c.insertText(text);
    setTextCursor(c);
    ensureCursorVisible();
}

void SimpleConsole::htmlOutput(const QString& s)
{
    flushOutput();
    QTextCursor c = textCursor();
    c.insertHtml(s);
    setTextCursor(c);
}

void SimpleConsole::insertCompletion(const QString& word)
{
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfWord);
    c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
    if (inEditableArea(c)) {
        c.insertText(word);
        setTextCursor(c);
    }
}

void SimpleConsole::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    if (!inEditableArea(textCursor()))
        setTextCursor(m_lastValidCursor);
    if (!inEditableArea(textCursor()))
        return;
    QString text = source->text();
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    // Pasted lines stay one input: each further line continues the command under a continuation
    // prompt, inside the same block.
    QTextCursor c = textCursor();
    c.beginEditBlock();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            addToHistory(currentLine());
            c.insertText(QString(kLineSeparator) + m_prompt2);
            m_promptLength = m_prompt2.size();
        }
        c.insertText(lines.at(i));
        setTextCursor(c);
    }
    c.endEditBlock();
    setTextCursor(c);
    updateLastValidCursor();
}

void SimpleConsole::deleteWith(QTextCursor cursor, QKeyEvent* event)
{
    if (inEditableArea(cursor))
        PythonEdit::QPlainTextEdit::keyPressEvent(event);
}

void SimpleConsole::updateCompletion()
{
    if (!m_completer)
        return;
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    if (!inEditableArea(c)) {
        m_completer->popup()->hide();
        return;
    }
    completionlist::openAtWord(this, m_completer, c);
}

void SimpleConsole::stopCommand()
{
    if (m_state != Running && m_state != ReadingInput)
        return;
    emit interruptRequested();
    if (m_state == ReadingInput && m_inputLoop)
        m_inputLoop->exit(0);
}

void SimpleConsole::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C stops a command that runs, as in a terminal; while a command reads a line it copies a
    // selection, and stops the command when nothing is selected.
    const bool ctrlC = event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier;
    if (ctrlC && (m_state == Running || (m_state == ReadingInput && !textCursor().hasSelection()))) {
        stopCommand();
        event->accept();
        return;
    }
    if (m_state == Startup || m_state == Running) {
        event->accept();
        return;
    }
    bool completing = false;
    if (m_state == Command && m_completer && m_completer->popup()->isVisible()) {
        if (completionlist::belongsToOpenList(event)) {
            event->ignore();
            return;
        }
        if (completionlist::endsCompletedWord(event))
            m_completer->popup()->hide();
        else
            completing = true;
    }
    if (!inEditableArea(textCursor()) && event->modifiers() == Qt::NoModifier) {
        setTextCursor(m_lastValidCursor);
        setReadOnly(false);
    }
    const bool lineSeparator = event->matches(QKeySequence::InsertLineSeparator);
    if (!completing && (lineSeparator || event->matches(QKeySequence::InsertParagraphSeparator))) {
        if (m_state == ReadingInput) {
            if (m_inputLoop)
                m_inputLoop->exit(0);
        }
        else if (lineSeparator)
            continueCommand();
        else
            submit();
        event->accept();
        return;
    }
    if (m_state == Command && !completing &&
        (event->matches(QKeySequence::MoveToPreviousLine) || event->matches(QKeySequence::MoveToNextLine))) {
        if (event->matches(QKeySequence::MoveToPreviousLine)) {
            if (m_historyIndex > 0) {
                --m_historyIndex;
                replaceCurrentLine(m_history.value(m_historyIndex));
            }
        } else if (m_historyIndex + 1 < m_history.size()) {
            ++m_historyIndex;
            replaceCurrentLine(m_history.value(m_historyIndex));
        }
        event->accept();
        return;
    }
    QTextCursor c = textCursor();
    if (event->key() == Qt::Key_Backspace && (event->modifiers() & ~Qt::ShiftModifier) == 0) {
        if (!c.hasSelection())
            c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        deleteWith(c, event);
    } else if (event->matches(QKeySequence::Delete)) {
        if (!c.hasSelection())
            c.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor);
        deleteWith(c, event);
    } else if (event->matches(QKeySequence::DeleteEndOfWord) || event->matches(QKeySequence::DeleteEndOfLine) ||
               event->matches(QKeySequence::DeleteStartOfWord)) {
        if (event->matches(QKeySequence::DeleteStartOfWord))
            c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
        deleteWith(c, event);
    } else if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && m_state == Command) {
        emit autocompletionRequested();
        updateCompletion();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Undo)) {
        undo();
    } else if (event->matches(QKeySequence::Redo)) {
        redo();
    } else if (event->text().size() == 1 && event->text().at(0).isPrint()) {
        PythonEdit::QPlainTextEdit::keyPressEvent(event);
    } else {
        struct Move
        {
            QKeySequence::StandardKey key;
            QTextCursor::MoveOperation op;
            bool select;
            bool afterPrompt;
        };
        static const Move moves[] = {
            {QKeySequence::MoveToEndOfLine, QTextCursor::EndOfLine, false, false},
            {QKeySequence::MoveToNextWord, QTextCursor::NextWord, false, false},
            {QKeySequence::MoveToNextChar, QTextCursor::NextCharacter, false, false},
            {QKeySequence::SelectEndOfLine, QTextCursor::EndOfLine, true, false},
            {QKeySequence::SelectNextWord, QTextCursor::NextWord, true, false},
            {QKeySequence::SelectNextChar, QTextCursor::NextCharacter, true, false},
            {QKeySequence::MoveToPreviousWord, QTextCursor::PreviousWord, false, false},
            {QKeySequence::MoveToPreviousChar, QTextCursor::PreviousCharacter, false, false},
            {QKeySequence::SelectPreviousWord, QTextCursor::PreviousWord, true, false},
            {QKeySequence::SelectPreviousChar, QTextCursor::PreviousCharacter, true, false},
            {QKeySequence::MoveToStartOfLine, QTextCursor::StartOfLine, false, true},
            {QKeySequence::SelectStartOfLine, QTextCursor::StartOfLine, true, true},
        };
        const Move* found = nullptr;
        for (const Move& m : moves)
            if (event->matches(m.key))
                found = &m;
        if (!found) {
            event->ignore();
            return;
        }
        const int before = c.position();
        const QTextCursor::MoveMode mode = found->select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
        c.movePosition(found->op, mode);
        if (found->afterPrompt)
            c.movePosition(QTextCursor::Right, mode, m_prompt.size());
        if (inEditableArea(c))
            setTextCursor(c);
        if (completing) {
            QTextCursor word(document());
            word.setPosition(before);
            word.movePosition(QTextCursor::StartOfWord);
            const int start = word.position();
            word.movePosition(QTextCursor::EndOfWord);
            if (textCursor().position() < start || textCursor().position() > word.position()) {
                m_completer->popup()->hide();
                completing = false;
            }
        }
    }
    ensureCursorVisible();
    if (completing)
        updateCompletion();
    event->accept();
}

void SimpleConsole::contextMenuEvent(QContextMenuEvent* event)
{
    auto* menu = new QMenu(this);
    if (inEditableArea(textCursor())) {
        menu->addAction(tr("Cut"), this, &QPlainTextEdit::cut);
        menu->addAction(tr("Copy"), this, &QPlainTextEdit::copy);
        menu->addAction(tr("Paste"), this, &QPlainTextEdit::paste);
    } else {
        menu->addAction(tr("Copy"), this, &QPlainTextEdit::copy);
    }
    menu->exec(event->globalPos());
    delete menu;
}
