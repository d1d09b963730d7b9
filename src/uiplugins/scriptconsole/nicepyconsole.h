#pragma once

#include "simpleconsole.h"

#include "python/ostrelpyobject.h"

class PythonCompleter;
class PythonSyntaxHighlighter;

// The console bound to the embedded interpreter: commands run in the given module (the main module)
// and are compiled as Python's own interactive console compiles them (an unfinished block continues
// on Enter, an expression's value is echoed, several statements of one input run one after another);
// the interpreter's output and error streams are shown; input() reads a line typed here; the history
// is kept in the setting "Scriptconsole/History". While a command runs the window keeps answering, and
// Ctrl+C or the menu's "Stop" interrupts it (its ostrel.Interrupted says what stopped it). A whole
// compound statement on one line runs at Enter.
class NicePyConsole : public SimpleConsole
{
    Q_OBJECT
public:
    NicePyConsole(QWidget* parent, OstrelPyObject module);
    ~NicePyConsole() override;

    // Saves the transcript as UTF-8 text; false (and an error in the log) when the file cannot be
    // written.
    bool saveTranscript(const QString& fileName);
    // The console's context menu: the editor's standard entries, "Stop" (while a command runs),
    // "Clear" and "Save".
    QMenu* createContextMenu();

protected slots:
    int executePythonCommand(QString cmd);

protected:
    bool isCompleteCommand(const QString& command) const override;

private:
    void installInput();
    void restoreInput();
    // What stopped the command that runs, for its ostrel.Interrupted; `replace` false keeps a reason
    // already given.
    void setStopReason(const QString& reason, bool replace);

    OstrelPyObject m_module;
    PythonSyntaxHighlighter* m_highlighter = nullptr;
    PythonCompleter* m_pythonCompleter = nullptr;
    // The console's helper functions (compilation, running, the input stream) and the standard input
    // it replaced.
    OstrelPyObject m_helpers;
    OstrelPyObject m_previousStdin;
};
