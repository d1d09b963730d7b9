#include "editors/markdownhighlighter.h"
#include "commonui/commonui.h"
#include "editors/editorfonts.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <utility>

namespace {

MarkdownHighlighter::MarkdownRule rule(const QString& pattern, MarkdownHighlighter::MarkdownState state,
                                       int captureGroup = 0, int markupGroup = 0)
{
    MarkdownHighlighter::MarkdownRule r;
    r.regex = QRegularExpression(pattern);
    r.state = state;
    r.captureGroup = captureGroup;
    r.markupGroup = markupGroup;
    return r;
}

const QRegularExpression& headingExpression()
{
    static const QRegularExpression e(QStringLiteral("^(#+)\\s*(.+?)$"));
    return e;
}
const QRegularExpression& level1Underline()
{
    static const QRegularExpression e(QStringLiteral("^=+$"));
    return e;
}
const QRegularExpression& level2Underline()
{
    static const QRegularExpression e(QStringLiteral("^-+$"));
    return e;
}
const QRegularExpression& fenceExpression()
{
    static const QRegularExpression e(QStringLiteral("^```\\w*?$"));
    return e;
}

} // namespace

MarkdownHighlighter::MarkdownHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MarkdownHighlighter::timerTick);
    timer->start(1000);
    buildRules();
    buildFormats(12);
}

MarkdownHighlighter::~MarkdownHighlighter() = default;

void MarkdownHighlighter::buildRules()
{
    using S = MarkdownState;
    preRules.append(rule(QStringLiteral("^\\[.+?\\]: .+://.+$"), S::Markup));
    MarkdownRule bullet = rule(QStringLiteral("^\\s*[-*+]\\s"), S::List);
    bullet.setsBlockState = true;
    preRules.append(bullet);
    MarkdownRule numbered = rule(QStringLiteral("^\\s*\\d\\.\\s"), S::List);
    numbered.setsBlockState = true;
    preRules.append(numbered);
    preRules.append(rule(QStringLiteral("^\\s*(>\\s*)+"), S::Quote));
    preRules.append(rule(QStringLiteral("<!\\-\\-(.+?)\\-\\->"), S::Comment, 1));
    preRules.append(rule(QStringLiteral("^([*\\-_]\\s?){3,}$"), S::HorizontalRule));

    postRules.append(rule(QStringLiteral("(^|[^\\*\\b])(\\*([^\\* ][^\\*]*?)\\*)([^\\*\\b]|$)"), S::Italic, 3, 2));
    postRules.append(rule(QStringLiteral("\\b_([^_]+)_\\b"), S::Italic, 1));
    postRules.append(rule(QStringLiteral("\\B\\*{2}(.+?)\\*{2}\\B"), S::Bold, 1));
    postRules.append(rule(QStringLiteral("\\b__(.+?)__\\b"), S::Bold, 1));
    postRules.append(rule(QStringLiteral("<([^\\s`][^`]*?[^\\s`])>"), S::Link, 1));
    postRules.append(rule(QStringLiteral("\\b\\w+?:\\/\\/[^\\s]+\\b"), S::Link));
    postRules.append(rule(QStringLiteral("\\[(.+?)\\]\\(.+?\\)"), S::Link, 1));
    postRules.append(rule(QStringLiteral("\\[\\]\\((.+?)\\)"), S::Link, 1));
    postRules.append(rule(QStringLiteral("<(.+?@.+?)>"), S::Link, 1));
    postRules.append(rule(QStringLiteral("\\[(.+?)\\]\\s?\\[.+?\\]"), S::Link, 1));
    postRules.append(rule(QStringLiteral("!\\[(.+?)\\]\\(.+?\\)"), S::Image, 1));
    postRules.append(rule(QStringLiteral("!\\[\\]\\((.+?)\\)"), S::Image, 1));
    postRules.append(rule(QStringLiteral("\\[!\\[(.+?)\\]\\(.+?\\)\\]\\(.+?\\)"), S::Link, 1));
    postRules.append(rule(QStringLiteral("\\[!\\[\\]\\(.+?\\)\\]\\((.+?)\\)"), S::Link, 1));
    postRules.append(rule(QStringLiteral("`(.+?)`"), S::InlineCode, 1));
    MarkdownRule indented = rule(QStringLiteral("^((\\t)|( {4,})).+$"), S::CodeBlock);
    indented.needsNoBlockState = true;
    postRules.append(indented);
    postRules.append(rule(QStringLiteral("^\\|.+?\\|$"), S::Table));
}

void MarkdownHighlighter::buildFormats(int baseSize)
{
    const auto colour = [](const char* role) {
        return QBrush(CUI().markdownColors().value(QString::fromLatin1(role)), Qt::SolidPattern);
    };
    const QFont fixed = editorfonts::fixedPitchFont();
    const auto fixedPitch = [&fixed](QTextCharFormat& f) {
        f.setFontFamily(fixed.family());
        f.setFontFixedPitch(true);
        f.setFontStyleHint(QFont::TypeWriter);
    };

    formats.clear();
    const double headingScale[] = {1.6, 1.3, 1.1, 1.0, 1.0, 1.0};
    for (int level = 0; level < 6; ++level) {
        QTextCharFormat f;
        f.setForeground(colour("header"));
        f.setFontWeight(QFont::Bold);
        f.setFontPointSize(baseSize * headingScale[level]);
        formats.insert(MarkdownState(Heading1 + level), f);
    }
    QTextCharFormat rule;
    rule.setForeground(QBrush(Qt::darkGray, Qt::SolidPattern));
    rule.setBackground(QBrush(Qt::lightGray, Qt::SolidPattern));
    formats.insert(HorizontalRule, rule);

    const auto plain = [&](MarkdownState state, const char* role) {
        QTextCharFormat f;
        f.setForeground(colour(role));
        formats.insert(state, f);
        return f;
    };
    plain(List, "list");
    plain(Link, "link");
    plain(Image, "image");
    for (MarkdownState state : {CodeBlock, InlineCode}) {
        QTextCharFormat f;
        f.setForeground(colour("code"));
        fixedPitch(f);
        formats.insert(state, f);
    }
    QTextCharFormat italic;
    italic.setForeground(colour("italic"));
    italic.setFontItalic(true);
    formats.insert(Italic, italic);
    QTextCharFormat bold;
    bold.setForeground(colour("bold"));
    bold.setFontWeight(QFont::Bold);
    formats.insert(Bold, bold);
    plain(Comment, "comment");
    QTextCharFormat markup;
    markup.setForeground(QBrush(QColor(QStringLiteral("#cccccc")), Qt::SolidPattern));
    formats.insert(Markup, markup);
    QTextCharFormat table;
    table.setForeground(colour("table"));
    fixedPitch(table);
    formats.insert(Table, table);
    plain(Quote, "quote");
}

void MarkdownHighlighter::highlightBlock(const QString& text)
{
    setCurrentBlockState(Unset);
    runHighlighting(text);
    highlightPending = true;
}

void MarkdownHighlighter::runHighlighting(const QString& text)
{
    if (!text.isEmpty()) {
        applyRules(preRules, text);
        highlightHeading(text);
        applyRules(postRules, text);
    }
    highlightCommentLines(text);
    highlightFencedCode(text);
}

void MarkdownHighlighter::applyRules(const QVector<MarkdownRule>& rules, const QString& text)
{
    for (const MarkdownRule& r : rules) {
        if (r.needsNoBlockState && currentBlockState() != Unset)
            continue;
        QRegularExpressionMatchIterator it = r.regex.globalMatch(text);
        if (!it.hasNext())
            continue;
        const QTextCharFormat format = formats[r.state];
        if (r.setsBlockState)
            setCurrentBlockState(r.state);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (r.captureGroup > 0) {
                setMarkupSize(format.fontPointSize());
                setFormat(m.capturedStart(r.markupGroup), m.capturedLength(r.markupGroup), formats[Markup]);
            }
            setFormat(m.capturedStart(r.captureGroup), m.capturedLength(r.captureGroup), format);
        }
    }
}

void MarkdownHighlighter::setMarkupSize(qreal pointSize)
{
    // No size leaves markup characters at the size of the text around them.
    if (pointSize > 0)
        formats[Markup].setFontPointSize(pointSize);
    else
        formats[Markup].clearProperty(QTextFormat::FontPointSize);
}

void MarkdownHighlighter::highlightHeading(const QString& text)
{
    const QRegularExpressionMatch m = headingExpression().match(text);
    if (m.hasMatch()) {
        const int level = qMin(m.capturedLength(1), 6);
        const MarkdownState state = MarkdownState(Heading1 + level - 1);
        setMarkupSize(formats[state].fontPointSize());
        setFormat(m.capturedStart(0), m.capturedLength(0), formats[Markup]);
        setFormat(m.capturedStart(2), m.capturedLength(2), formats[state]);
        setHeadingMargins(state);
        setCurrentBlockState(state);
        return;
    }

    QTextBlock previous = currentBlock().previous();
    const QString previousText = previous.text();
    const auto underline = [&](MarkdownState level) {
        const int previousState = previous.isValid() ? previous.userState() : int(Unset);
        if ((previousState == level || previousState == Unset) && !previousText.isEmpty()) {
            setMarkupSize(formats[level].fontPointSize());
            setFormat(0, text.length(), formats[Markup]);
            setCurrentBlockState(HeadingUnderline);
            previous.setUserState(level);
            setHeadingMargins(level);
            queueBlock(previous);
        }
    };
    if (level1Underline().match(text).hasMatch()) {
        underline(Heading1);
        return;
    }
    if (level2Underline().match(text).hasMatch()) {
        underline(Heading2);
        return;
    }

    const QString nextText = currentBlock().next().text();
    const bool level1 = level1Underline().match(nextText).hasMatch();
    const bool level2 = level2Underline().match(nextText).hasMatch();
    if (level1 || level2) {
        setFormat(0, text.length(), formats[Heading1]);
        setCurrentBlockState(Heading1);
        if (level2) {
            setFormat(0, text.length(), formats[Heading2]);
            setCurrentBlockState(Heading2);
        }
    }
}

void MarkdownHighlighter::setHeadingMargins(MarkdownState state)
{
    if (state < Heading1 || state > Heading6)
        return;
    const QTextBlock block = currentBlock();
    const qreal bottom = state == Heading1 ? 5 : 3;
    const QTextBlockFormat format = block.blockFormat();
    if (format.topMargin() == 2 && format.bottomMargin() == bottom)
        return;
    // The paragraph format is an edit of the document, and each edit lays the text out again: the
    // margins of all headings found in one pass are written together, in one edit, right after it.
    pendingMargins.append({QTextCursor(block), bottom});
    if (!marginsScheduled) {
        marginsScheduled = true;
        QMetaObject::invokeMethod(this, &MarkdownHighlighter::applyHeadingMargins, Qt::QueuedConnection);
    }
}

void MarkdownHighlighter::applyHeadingMargins()
{
    marginsScheduled = false;
    const QVector<QPair<QTextCursor, qreal>> pending = std::exchange(pendingMargins, {});
    if (pending.isEmpty() || !document())
        return;
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (const auto& entry : pending) {
        QTextCursor cursor = entry.first;
        QTextBlockFormat format = cursor.block().blockFormat();
        if (format.topMargin() == 2 && format.bottomMargin() == entry.second)
            continue;
        format.setTopMargin(2);
        format.setBottomMargin(entry.second);
        cursor.setBlockFormat(format);
    }
    edit.endEditBlock();
}

void MarkdownHighlighter::highlightCommentLines(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(QLatin1String("<!--")) ||
        (!trimmed.endsWith(QLatin1String("-->")) && previousBlockState() == Comment)) {
        setCurrentBlockState(Comment);
        setFormat(0, trimmed.length(), formats[Comment]);
    } else if (trimmed.endsWith(QLatin1String("-->"))) {
        setFormat(0, trimmed.length(), formats[Comment]);
    }
}

void MarkdownHighlighter::highlightFencedCode(const QString& text)
{
    if (fenceExpression().match(text).hasMatch()) {
        setCurrentBlockState(previousBlockState() == CodeBlock ? CodeFenceEnd : CodeBlock);
        setMarkupSize(formats[CodeBlock].fontPointSize());
        setFormat(0, text.length(), formats[Markup]);
    } else if (previousBlockState() == CodeBlock) {
        setCurrentBlockState(CodeBlock);
        setFormat(0, text.length(), formats[CodeBlock]);
    }
}

void MarkdownHighlighter::queueBlock(const QTextBlock& block)
{
    if (!block.isValid())
        return;
    for (const QTextCursor& queued : qAsConst(pendingBlocks))
        if (queued.block() == block)
            return;
    pendingBlocks.append(QTextCursor(block));
}

void MarkdownHighlighter::timerTick()
{
    while (!pendingBlocks.isEmpty()) {
        const QTextBlock block = pendingBlocks.first().block();
        if (block.isValid())
            rehighlightBlock(block);
        pendingBlocks.removeFirst();
    }
    if (highlightPending) {
        highlightPending = false;
        emit highlightingFinished();
    }
}
