#include "workspaceedit.h"

#include "commonui/commonui.h"
#include "editors/completionlist.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

LineNumberArea::LineNumberArea(WorkspaceEdit* editor)
    : QWidget(editor)
    , m_editor(editor)
{
}

QSize LineNumberArea::sizeHint() const
{
    return QSize(m_editor->lineNumberAreaWidth(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent* event)
{
    m_editor->lineNumberAreaPaintEvent(event);
}

WorkspaceEdit::WorkspaceEdit(QWidget* parent)
    : PythonEdit(parent)
{
    m_lineNumberArea = new LineNumberArea(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this, &WorkspaceEdit::updateLineNumberAreaWidth);
    connect(this, &QPlainTextEdit::updateRequest, this, &WorkspaceEdit::updateLineNumberArea);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &WorkspaceEdit::highlightCurrentLine);
    connect(this, &QPlainTextEdit::textChanged, this, [this]() {
        m_errorLine = -1;
        highlightErrorLine();
    });
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void WorkspaceEdit::setCompleter(QCompleter* completer)
{
    if (m_completer)
        disconnect(m_completer, nullptr, this, nullptr);
    PythonEdit::setCompleter(nullptr);
    m_completer = completer;
    if (!completer)
        return;
    completer->setWidget(this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    // The list belongs to this editor's window, not to the top-level windows: whoever deletes those
    // must not delete it under the completer.
    completer->popup()->setParent(this, Qt::Popup);
    connect(completer, QOverload<const QString&>::of(&QCompleter::activated), this, &WorkspaceEdit::insertCompletion);
}

int WorkspaceEdit::lineNumberAreaWidth() const
{
    int n = qMax(1, blockCount());
    int digits = 1;
    while (n >= 10) {
        n /= 10;
        ++digits;
    }
    return digits * fontMetrics().horizontalAdvance(QLatin1Char('9')) + 6;
}

void WorkspaceEdit::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void WorkspaceEdit::updateLineNumberArea(const QRect& rect, int dy)
{
    if (dy != 0)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void WorkspaceEdit::resizeEvent(QResizeEvent* event)
{
    PythonEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void WorkspaceEdit::lineNumberAreaPaintEvent(QPaintEvent* event)
{
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(Qt::darkGray);
    painter.drawLine(event->rect().topRight(), event->rect().bottomRight());
    painter.setPen(palette().color(QPalette::WindowText).darker(200));
    QFont light = font();
    light.setWeight(25);
    painter.setFont(light);

    QTextBlock block = firstVisibleBlock();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top())
            painter.drawText(0, top, m_lineNumberArea->width() - 3, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
    }
}

void WorkspaceEdit::highlightErrorLine()
{
    QList<QTextEdit::ExtraSelection> selections;
    if (!isReadOnly() && m_errorLine >= 0) {
        QTextEdit::ExtraSelection selection;
        // The theme's red; a theme without one gets a plain red rather than a black bar over the text.
        QColor red = CUI().namedColors().value(QStringLiteral("ostrelred"));
        if (!red.isValid())
            red = QColor(0xdc, 0x32, 0x2f);
        selection.format.setBackground(QBrush(red));
        selection.format.setProperty(QTextFormat::FullWidthSelection, true);
        const QTextBlock block = document()->findBlockByLineNumber(m_errorLine);
        QTextCursor cursor(document());
        cursor.setPosition(block.position());
        cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, block.text().size());
        cursor.clearSelection();
        selection.cursor = cursor;
        selections << selection;
    }
    setExtraSelections(selections);
}

void WorkspaceEdit::highlightCurrentLine()
{
    // The editor marks no current line; the extra selections hold the error mark only.
}

void WorkspaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_completer && m_completer->popup()->isVisible()) {
        if (completionlist::belongsToOpenList(event)) {
            event->ignore();
            return;
        }
        if (completionlist::endsCompletedWord(event))
            m_completer->popup()->hide();
    }
    if (completionlist::isCompletionChord(event)) {
        emit autocompletionRequested();
        requestCompletion();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void WorkspaceEdit::requestCompletion()
{
    if (!m_completer)
        return;
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    completionlist::openAtWord(this, m_completer, c);
}

void WorkspaceEdit::insertCompletion(const QString& word)
{
    PythonEdit::insertCompletion(word);
}
