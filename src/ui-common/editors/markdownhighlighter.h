#pragma once

#include "ostrelui_global.h"

#include <QHash>
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QPair>
#include <QVector>

class QTextDocument;
class QTimer;

// Colours markdown while it is typed, one paragraph at a time: rules for lists, quotes, links,
// images, emphasis, code and tables, and passes for headings (also headings underlined by a "==="
// or "---" line), HTML comments over several lines and fenced code. Colours are the theme's markdown
// colours, sizes from a base of 12 points. An underline re-colours the heading above it on the next
// tick of a one-second timer.
class OSTREL_UI_COMMON_EXPORT MarkdownHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    // Block states, and keys of the format table.
    enum MarkdownState {
        Unset = -1,
        Link = 0,
        Image = 3,
        CodeBlock = 4,
        Italic = 7,
        Bold = 8,
        List = 9,
        Comment = 11,
        Heading1 = 12,
        Heading2 = 13,
        Heading3 = 14,
        Heading4 = 15,
        Heading5 = 16,
        Heading6 = 17,
        Quote = 18,
        HorizontalRule = 21,
        Table = 22,
        InlineCode = 23,
        Markup = 24,
        CodeFenceEnd = 100,
        HeadingUnderline = 101
    };
    Q_ENUM(MarkdownState)

    struct MarkdownRule
    {
        QRegularExpression regex;
        MarkdownState state = Link;
        int captureGroup = 0;
        // Drawn in the markup format first, when captureGroup is above 0.
        int markupGroup = 0;
        bool setsBlockState = false;
        // Skipped once an earlier rule or pass has set the block state.
        bool needsNoBlockState = false;
    };

    explicit MarkdownHighlighter(QTextDocument* document);
    ~MarkdownHighlighter() override;

    QHash<MarkdownState, QTextCharFormat> currentFormats() const { return formats; }
    // Replaces the format table; the caller re-highlights.
    void setFormats(const QHash<MarkdownState, QTextCharFormat>& newFormats) { formats = newFormats; }

    int pendingBlockCount() const { return pendingBlocks.size(); }

signals:
    void highlightingFinished();

protected:
    void highlightBlock(const QString& text) override;

protected slots:
    void timerTick();

private:
    void buildRules();
    void buildFormats(int baseSize);
    void runHighlighting(const QString& text);
    void applyRules(const QVector<MarkdownRule>& rules, const QString& text);
    void highlightHeading(const QString& text);
    void setMarkupSize(qreal pointSize);
    void setHeadingMargins(MarkdownState state);
    void highlightCommentLines(const QString& text);
    void highlightFencedCode(const QString& text);
    void queueBlock(const QTextBlock& block);
    void applyHeadingMargins();

    QVector<MarkdownRule> preRules;
    QVector<MarkdownRule> postRules;
    // Blocks waiting to be re-coloured, oldest first, each once. Held as cursors, which follow the
    // edits made meanwhile, so a block deleted before the tick is never touched.
    QVector<QTextCursor> pendingBlocks;
    QHash<MarkdownState, QTextCharFormat> formats;
    QTimer* timer = nullptr;
    bool highlightPending = false;
    // Heading paragraphs whose margins are written after the pass that found them.
    QVector<QPair<QTextCursor, qreal>> pendingMargins;
    bool marginsScheduled = false;
};
