#pragma once

#include "ostrelui_global.h"

#include <QDockWidget>
#include <QPointer>
#include <QTextDocument>

class QMarkdownTextEdit;


// The dock titled "Notes" in which the user keeps free notes with the session, written in markdown.
// Every notes dock edits one shared document, whose HTML is the session's notes: each edit stores it
// in the session, and a restored or new session replaces it.
class OSTREL_UI_COMMON_EXPORT OstrelNotes : public QDockWidget
{
    Q_OBJECT
public:
    explicit OstrelNotes(QWidget* parent = nullptr);
    ~OstrelNotes() override;

    QMarkdownTextEdit* editor() const { return m_editor; }
    // The document every notes dock shows; made by the first dock, a child of the session object.
    static QTextDocument* sharedDocument() { return m_textDocument; }

public slots:
    void setNotes(const QString& html);

private:
    void showSessionNotes();

    static QPointer<QTextDocument> m_textDocument;
    QMarkdownTextEdit* m_editor = nullptr;
};
