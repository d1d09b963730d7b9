#pragma once

#include "ostrelui_global.h"

#include <QPlainTextEdit>

class QCompleter;

// The plain-text editor of every Python field: fixed-pitch font and the colours of the user's scheme
// (settings "PythonEditor/Font" and "PythonEditor/ColorScheme", read at construction), no line
// wrapping, and completion on Ctrl+Space when a completer is attached.
class OSTREL_UI_COMMON_EXPORT PythonEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PythonEdit(QWidget* parent = nullptr);
    ~PythonEdit() override;

    // Detaches the previous completer (it is not deleted) and attaches this one; null detaches.
    void setCompleter(QCompleter* completer);
    QCompleter* completer() const { return m_completer; }

    // The paragraph that holds the cursor, soft line breaks (Shift+Return) as "\n".
    QString currentCommand() const;

signals:
    void autocompletionRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

protected slots:
    void insertCompletion(const QString& completion);

private:
    void requestAutoCompletion();

    QCompleter* m_completer = nullptr;
};
