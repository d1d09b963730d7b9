#pragma once

#include "editors/pythonedit.h"

class QCompleter;
class WorkspaceEdit;

// The gutter of the workspace editor: line numbers.
class LineNumberArea : public QWidget
{
    Q_OBJECT
public:
    explicit LineNumberArea(WorkspaceEdit* editor);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceEdit* m_editor;
};

// The code editor of a workspace page: the Python editor with line numbers in a gutter, a full-width
// red mark on the line where the last run failed (gone at the next change of the text), and its own
// handling of the completion popup.
class WorkspaceEdit : public PythonEdit
{
    Q_OBJECT
public:
    explicit WorkspaceEdit(QWidget* parent = nullptr);

    void setCompleter(QCompleter* completer);
    QCompleter* workspaceCompleter() const { return m_completer; }
    void setErrorLine(int line) { m_errorLine = line; }
    int errorLine() const { return m_errorLine; }
    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent* event);
    LineNumberArea* lineNumberArea() const { return m_lineNumberArea; }

public slots:
    void insertCompletion(const QString& word);
    void updateLineNumberAreaWidth(int newBlockCount);
    void highlightCurrentLine();
    void highlightErrorLine();
    void updateLineNumberArea(const QRect& rect, int dy);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void requestCompletion();

    QCompleter* m_completer = nullptr;
    LineNumberArea* m_lineNumberArea = nullptr;
    int m_errorLine = -1;
};
