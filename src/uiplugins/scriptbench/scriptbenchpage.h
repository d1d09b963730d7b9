#pragma once

#include "python/ostrelpyobject.h"

#include <QWidget>

#include <memory>

class OstrelPythonInterface;
class PythonCompleter;
class PythonObjectModel;
class PythonSyntaxHighlighter;
class QItemSelection;
class QLabel;
class QSplitter;
class QTabWidget;
class QTextEdit;
class QTreeView;
class WorkspaceEdit;

// One page of the Python workspace: a code editor, an output pane, the tree of the page's own Python
// module and two panes with the documentation and the value of the object chosen in the tree. The
// page never runs code itself: the window runs its text in its module and asks it to refresh the tree
// and mark the line of an error.
class ScriptbenchPage : public QWidget
{
    Q_OBJECT
public:
    explicit ScriptbenchPage(QWidget* parent = nullptr);
    ~ScriptbenchPage() override;

    QString code() const;
    void setCode(const QString& code);
    QString filePath() const { return m_filePath; }
    void setFilePath(const QString& path) { m_filePath = path; }
    // Whether the text changed since it was loaded, saved or the page was made.
    bool isModified() const;
    void setModified(bool modified);
    OstrelPyObject module() const { return m_module; }
    PythonObjectModel* model() const { return m_model; }
    QTextEdit* outputEdit() const { return m_outputEdit; }
    WorkspaceEdit* codeEdit() const { return m_codeEdit; }
    QTreeView* objectTree() const { return m_objectTree; }
    QTextEdit* helpTextEdit() const { return m_helpTextEdit; }
    QTextEdit* dataTextEdit() const { return m_dataTextEdit; }
    PythonCompleter* completer() const { return m_completer; }

    void clearOutput();
    // A fresh module (with "data" and "OvLog"); the tree and the completer follow it.
    void resetWorkspace();
    // The items of the tree's context menu at a point of its viewport: "Insert into code".
    void insertIntoCode(const QPoint& pos);

public slots:
    void highlightError(QString errorType, QString errorValue, QString errorTraceback);
    void displayObjectTreeContextMenu(const QPoint& pos);

private:
    void showObjectDetails(const QItemSelection& selected, const QItemSelection& deselected);
    void makeModule();
    void attachCompleter();

    WorkspaceEdit* m_codeEdit = nullptr;
    QTextEdit* m_outputEdit = nullptr;
    QTreeView* m_objectTree = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QTextEdit* m_helpTextEdit = nullptr;
    QTextEdit* m_dataTextEdit = nullptr;
    PythonSyntaxHighlighter* m_highlighter = nullptr;
    OstrelPyObject m_module;
    std::unique_ptr<OstrelPythonInterface> m_data;
    PythonObjectModel* m_model = nullptr;
    PythonCompleter* m_completer = nullptr;
    QString m_filePath;
};
