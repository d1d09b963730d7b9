#include "widgets/ostrelnotes.h"
#include "editors/qmarkdowntextedit.h"
#include "sessionmanager.h"

#include <QTextDocument>
#include <QThread>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

QPointer<QTextDocument> OstrelNotes::m_textDocument;

OstrelNotes::OstrelNotes(QWidget* parent)
    : QDockWidget(parent)
{
    setWindowTitle(tr("Notes"));
    setObjectName(QStringLiteral("Notes"));

    if (!m_textDocument) {
        // A child of the session object where that object lives on this thread; otherwise kept
        // without a parent for the life of the program.
        QObject* owner = Session().thread() == QThread::currentThread() ? &Session() : nullptr;
        m_textDocument = new QTextDocument(owner);
    }

    auto* container = new QWidget(this);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new QMarkdownTextEdit(m_textDocument, container);
    m_editor->setMinimumWidth(250);
    m_editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_editor);
    setWidget(container);

    // A text change (not a change of colours) stores the notes; the same text is not stored twice.
    connect(m_textDocument, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed <= 0 && added <= 0)
            return;
        const QString html = m_editor->toHtml();
        // A change that leaves the text as the session has it (a new dock, a restore, the
        // editor's own formatting) is no edit and does not mark the session as changed.
        const QString stored = Session().notes();
        if (html == stored)
            return;
        const bool sameText = m_editor->toPlainText() == QTextDocumentFragment::fromHtml(stored).toPlainText();
        const bool wasModified = Session().sessionModified();
        Session().setNotes(html);
        if (sameText)
            Session().setSessionModified(wasModified);
    });
    connect(&Session(), &SessionManager::notesRestored, this, &OstrelNotes::showSessionNotes, Qt::QueuedConnection);

    showSessionNotes();
}

OstrelNotes::~OstrelNotes() = default;

void OstrelNotes::setNotes(const QString& html)
{
    m_editor->setHtml(html);
}

void OstrelNotes::showSessionNotes()
{
    // Another dock on the same document may have shown these notes already.
    const QString notes = Session().notes();
    if (m_textDocument->toHtml() != notes && m_editor->toPlainText() != notes)
        m_textDocument->setHtml(notes);
}
