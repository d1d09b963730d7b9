#pragma once

#include "editors/pythonedit.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTextCursor>

class QCompleter;
class QEventLoop;
class QMimeData;

// A line console on the Python editor: the document is the transcript, only the text after the prompt
// of the last line can be edited. A finished command leaves through execute(); running code hands its
// output to output() and asks for a typed line with readInput(). Lines of one command are kept in one
// block, separated by line separators (U+2028), so a continued or pasted command stays one input.
class SimpleConsole : public PythonEdit
{
    Q_OBJECT
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt)
    Q_PROPERTY(QString prompt2 READ prompt2 WRITE setPrompt2)
    Q_PROPERTY(int maximumHistorySize READ maximumHistorySize WRITE setMaximumHistorySize)
    Q_PROPERTY(QStringList history READ history WRITE setHistory)
public:
    enum ConsoleState { Startup = 0, Command = 1, Running = 2, ReadingInput = 3 };
    Q_ENUM(ConsoleState)

    explicit SimpleConsole(QWidget* parent = nullptr);
    ~SimpleConsole() override;

    QString prompt() const { return m_prompt; }
    void setPrompt(const QString& p) { m_prompt = p; }
    QString prompt2() const { return m_prompt2; }
    void setPrompt2(const QString& p) { m_prompt2 = p; }
    int maximumHistorySize() const { return m_maximumHistorySize; }
    void setMaximumHistorySize(int size);
    QStringList history() const { return m_history; }
    void setHistory(const QStringList& history);
    int historyIndex() const { return m_historyIndex; }
    ConsoleState state() const { return m_state; }
    int promptLength() const { return m_promptLength; }

    void setCompleter(QCompleter* completer);
    // Hands one typed line to executing code (a nested event loop runs until Enter); empty when no
    // command is running.
    QString readInput();
    // Whether the cursor (position and anchor) lies in the editable area.
    bool inEditableArea(const QTextCursor& cursor) const;
    // Text written by output() that has not been put into the document yet goes there now.
    void flushOutput();
    // True while printed text goes into the document (a highlighter leaves it plain).
    bool isInsertingOutput() const { return m_insertingOutput; }

signals:
    void execute(QString command);
    // Ctrl+C or Stop while a command runs: the command is to be interrupted.
    void interruptRequested();

public slots:
    void output(const QString& s);
    void htmlOutput(const QString& s);
    // Asks for the running command to be interrupted (a command waiting for a typed line gets an empty
    // one); nothing when no command runs.
    void stopCommand();

protected slots:
    void insertPrompt(bool newBlock);
    void updateLastValidCursor();
    void insertCompletion(const QString& word);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    // Whether the command is finished; an unfinished one is continued on Enter. Every command is
    // finished here; the Python console asks the interpreter.
    virtual bool isCompleteCommand(const QString& command) const;

    QString commandText() const;

private:
    bool setState(ConsoleState to);
    int editableStart() const;
    QString currentLine() const;
    void replaceCurrentLine(const QString& text);
    void addToHistory(const QString& line);
    void submit();
    void continueCommand();
    void updateCompletion();
    void deleteWith(QTextCursor cursor, QKeyEvent* event);

    QStringList m_history;
    int m_historyIndex = 0;
    QString m_prompt;
    QString m_prompt2;
    int m_promptLength = 0;
    int m_maximumHistorySize = 1000;
    QTextCursor m_lastValidCursor;
    QCompleter* m_completer = nullptr;
    ConsoleState m_state = Startup;
    // The nested loop of readInput() while it runs (it lives on readInput's stack).
    QEventLoop* m_inputLoop = nullptr;
    // Output waiting to be inserted, and when it was last put into the document: a command that
    // prints many lines costs one insertion per event-loop turn, not one per write.
    QString m_pending;
    QElapsedTimer m_sinceFlush;
    bool m_insertingOutput = false;
    // Output from elsewhere shown above the prompt ended without a line break: the next such output
    // goes on that line, so text written in chunks reads as it was written.
    bool m_outputLineOpen = false;
};
