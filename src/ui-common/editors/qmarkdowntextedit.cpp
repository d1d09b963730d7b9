/*
 * Extends QTextEdit into a Markdown editor with list and bracket handling, clickable links,
 * embedded pictures, a search bar and export. Key presses and mouse releases pass through
 * eventFilter first, which hands them to small helpers; for keys, the helper's result decides
 * whether the event stops there (true) or goes on to QTextEdit (false). The helpers work on a copy
 * of the text cursor, so a new position or selection shows only after setTextCursor. Links are not
 * stored but searched for in the clicked paragraph, while export works on the whole document,
 * which other editors may share.
 */
#include "editors/qmarkdowntextedit.h"
#include "commonui/frontdialogs.h"
#include "editors/editorlogging.h"
#include "editors/markdownhighlighter.h"
#include "editors/qtexteditsearchwidget.h"
#include "log/log.h"
#include "widgets/desktopservices.h"
#include "writers/outputfile.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// QTextCursor::selectedText() puts this character between paragraphs where "\n" might be expected.
const QChar kParagraphSeparator(0x2029);

} // namespace

QMarkdownTextEdit::QMarkdownTextEdit(QTextDocument* document, QWidget* parent)
    : QTextEdit(parent)
{
    // Key events arrive at the editor itself and mouse events at its viewport, so the filter has
    // to sit on both.
    installEventFilter(this);
    viewport()->installEventFilter(this);
    // Without flags, closeBracket and handleBracketRemoval return at once, so typing is not
    // altered until AutoPairs or PairRemoval is set.
    autoTextFlags = None;
    // The two lists run in parallel: handleBracketRemoval finds an index in this one and uses it
    // in the next, so both need the same length and order.
    openingCharacters = QStringList{QStringLiteral("("), QStringLiteral("["), QStringLiteral("{"),
                         QStringLiteral("<"), QStringLiteral("*"), QStringLiteral("\"")};
    closingCharacters = QStringList{QStringLiteral(")"), QStringLiteral("]"), QStringLiteral("}"),
                         QStringLiteral(">"), QStringLiteral("*"), QStringLiteral("\"")};

    // This has to precede the highlighter, which attaches to the document current at that moment.
    // With null, the document QTextEdit made for itself stays.
    if (document)
        setDocument(document);
    highlighter = new MarkdownHighlighter(this->document());

    setTabStopDistance(4 * fontMetrics().horizontalAdvance(QLatin1Char(' ')));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes the free height and so pushes the search bar to the lower edge.
    layout->addStretch();
    m_searchWidget = new QTextEditSearchWidget(this);
    layout->addWidget(m_searchWidget);

    connect(this, &QTextEdit::textChanged, this, &QMarkdownTextEdit::adjustRightMargin);
    // The widget has no final size during construction, so the margin is worked out again a little
    // later. With this as the context object, the call is dropped if the editor is destroyed
    // first.
    QTimer::singleShot(300, this, &QMarkdownTextEdit::adjustRightMargin);

    // With this policy Qt emits a signal instead of opening the standard menu, whose actions
    // showContextMenu therefore adds itself.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &QMarkdownTextEdit::showContextMenu);
}

QMarkdownTextEdit::~QMarkdownTextEdit()
{
    // The highlighter belongs to the document, which may outlive this editor (the shared notes
    // document does): without this, every editor ever made on it would keep colouring it.
    delete highlighter;
}

// QTextEdit::setText is not virtual, so this version runs only when called through this class. The
// direct call updates the margin even while signals are blocked and textChanged does not arrive.
void QMarkdownTextEdit::setText(const QString& text)
{
    QTextEdit::setText(text);
    adjustRightMargin();
}

void QMarkdownTextEdit::setHtml(const QString& text)
{
    QTextEdit::setHtml(text);
    adjustRightMargin();
}

void QMarkdownTextEdit::setPlainText(const QString& text)
{
    QTextEdit::setPlainText(text);
    adjustRightMargin();
}

// A child hidden explicitly stays hidden when its parent is shown again, so the search bar does
// not come back with the editor.
void QMarkdownTextEdit::hide()
{
    m_searchWidget->hide();
    QTextEdit::hide();
}

// Keeps a strip free at the right of the search bar while the text is taller than the viewport:
// 500 against 300 gives 24, while 300 against 300 gives 0.
void QMarkdownTextEdit::adjustRightMargin()
{
    QLayout* l = layout();
    if (!l)
        return;
    QMargins margins = l->contentsMargins();
    const int right = document()->size().height() > viewport()->height() ? 24 : 0;
    // This runs on each text change; setting equal margins would only cause needless layout work.
    if (margins.right() != right) {
        margins.setRight(right);
        l->setContentsMargins(margins);
    }
}

// Returning true stops an event; returning false lets the watched widget handle it as usual. A
// helper that has already made the whole change must therefore return true, or the key would act a
// second time.
bool QMarkdownTextEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverMove: {
        const auto* hover = static_cast<QHoverEvent*>(event);
        viewport()->setCursor(hover->modifiers().testFlag(Qt::ControlModifier) ? Qt::PointingHandCursor
                                                                                : Qt::IBeamCursor);
        return QTextEdit::eventFilter(watched, event);
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        if (control)
            viewport()->setCursor(Qt::PointingHandCursor);
        // A key that a focused child, such as the search bar, leaves unhandled is passed up to its
        // parent. Stopping it here keeps it from editing the text.
        if (!hasFocus())
            return true;
        if (!control)
            viewport()->setCursor(Qt::IBeamCursor);

        switch (key->key()) {
        case Qt::Key_Escape:
            if (m_searchWidget->isVisible()) {
                m_searchWidget->deactivate();
                return true;
            }
            // With the search bar closed, Escape is left to the normal handling.
            return false;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return indentListItem(key->key() == Qt::Key_Backtab);
        case Qt::Key_F:
            if (control) {
                m_searchWidget->activate();
                return true;
            }
            return false;
        case Qt::Key_R:
            if (control) {
                m_searchWidget->activateReplace();
                return true;
            }
            return false;
        case Qt::Key_Backspace:
            // The helper deletes just the partner and returns false, so the normal Backspace still
            // removes the character before the cursor.
            return handleBracketRemoval();
        case Qt::Key_Asterisk:
            return closeBracket(QStringLiteral("*"), QString());
        case Qt::Key_QuoteDbl:
            return closeBracket(QStringLiteral("\""), QString());
        case Qt::Key_ParenLeft:
            return closeBracket(QStringLiteral("("), QStringLiteral(")"));
        case Qt::Key_BraceLeft:
            return closeBracket(QStringLiteral("{"), QStringLiteral("}"));
        case Qt::Key_BracketLeft:
            return closeBracket(QStringLiteral("["), QStringLiteral("]"));
        case Qt::Key_Less:
            return closeBracket(QStringLiteral("<"), QStringLiteral(">"));
        case Qt::Key_Down:
            if (control && modifiers.testFlag(Qt::AltModifier)) {
                duplicateText();
                return true;
            }
            if (modifiers == Qt::NoModifier) {
                QTextCursor cursor = textCursor();
                // In the last paragraph there is no next one to go to, so Down first moves the
                // cursor to the end of its line.
                if (cursor.block() == document()->lastBlock()) {
                    cursor.movePosition(QTextCursor::EndOfLine);
                    setTextCursor(cursor);
                }
            }
            return false;
        case Qt::Key_Up:
            if (modifiers == Qt::NoModifier) {
                QTextCursor cursor = textCursor();
                const QTextBlock first = document()->firstBlock();
                // The block length counts the paragraph separator: for "abc" it is 4, so position
                // 4, the start of the second paragraph, passes too. The cursor is already at a
                // line start there, and Up goes on as usual.
                if (cursor.position() <= first.position() + first.length()) {
                    cursor.movePosition(QTextCursor::StartOfLine);
                    setTextCursor(cursor);
                }
            }
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return continueList();
        case Qt::Key_F3:
            m_searchWidget->findText(!modifiers.testFlag(Qt::ShiftModifier), true);
            return true;
        default:
            return false;
        }
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control)
            viewport()->setCursor(Qt::IBeamCursor);
        return false;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Ctrl must be the only modifier. The press before this release has already placed the
        // text cursor, so the cursor position stands for the clicked spot. The release is stopped
        // even when no link is found.
        if (watched == viewport() && mouse->button() == Qt::LeftButton &&
            QGuiApplication::keyboardModifiers() == Qt::ControlModifier) {
            openLinkAtCursorPosition();
            return true;
        }
        return QTextEdit::eventFilter(watched, event);
    }
    default:
        return QTextEdit::eventFilter(watched, event);
    }
}

// Inserts a pair and returns true, or returns false to let the typed character go in alone. An
// empty closing means that the same character opens and closes.
bool QMarkdownTextEdit::closeBracket(const QString& opening, QString closing)
{
    if (!autoTextFlags.testFlag(AutoPairs))
        return false;
    QTextCursor cursor = textCursor();
    const QString text = cursor.block().text();
    const int position = cursor.positionInBlock();
    const bool star = opening == QLatin1String("*");
    // Pairs are made only at the end of the paragraph. A star may also have one character after
    // it, the closing star of a pair inserted before.
    if (!(position == text.length() || (star && position == text.length() - 1)))
        return false;
    if (closing.isEmpty())
        closing = opening;
    int parity = 1;
    int stepBack = 1;
    if (star) {
        // The typed star is still to come: with the cursor after "*", the text becomes "***" with
        // the cursor at 1, and returning false lets the star in, giving "****" with the cursor in
        // the middle.
        if (text == QLatin1String("*")) {
            cursor.insertText(QStringLiteral("**"));
            cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 2);
            setTextCursor(cursor);
            return false;
        }
        // The bullet is a star too but opens nothing. In "* " the count is 1, so with parity 1 a
        // new star would wrongly pass for a closing one.
        if (text.startsWith(QLatin1String("* ")))
            parity = 0;
        // A star at the start of a paragraph may be a list bullet, so it gets no partner.
        if (position == 0)
            return false;
        // An open bold run is closed by both stars at once: "**bold" becomes "**bold**", and with
        // no step back the cursor stays behind them.
        if (text.startsWith(QLatin1String("**")) && text.count(QLatin1String("**")) == 1)
            stepBack = 0;
    }
    // An odd count means that one is still open: after say "hi the typed quote is the closing one
    // and goes in alone, while after say a pair is inserted.
    if (opening == closing) {
        // Overlapping occurrences count (QString::count counts them so).
        if (text.count(opening) % 2 == parity)
            return false;
    }
    cursor.insertText(opening + closing);
    cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, stepBack);
    setTextCursor(cursor);
    return true;
}

// Runs before the character left of the cursor is deleted and removes its partner. With the cursor
// at 1 in "(a)", the partner at 2 goes first, leaving "(a", and the normal Backspace then leaves
// "a".
bool QMarkdownTextEdit::handleBracketRemoval()
{
    if (!autoTextFlags.testFlag(PairRemoval))
        return false;
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || cursor.atBlockStart())
        return false;
    const QString text = cursor.block().text();
    const int position = cursor.positionInBlock();
    const int index = openingCharacters.indexOf(text.mid(position - 1, 1));
    if (index < 0)
        return false;
    // The search covers the rest of this paragraph only and takes the nearest closing character.
    const int partner = text.indexOf(closingCharacters.at(index), position);
    if (partner < 0)
        return false;
    // The partner lies at or after the cursor, so deleting it does not shift the saved position.
    const int saved = cursor.position();
    cursor.setPosition(cursor.block().position() + partner);
    cursor.deleteChar();
    cursor.setPosition(saved);
    setTextCursor(cursor);
    return false;
}

// Returns true when Enter has been dealt with as part of a list, and false for a normal line
// break.
bool QMarkdownTextEdit::continueList()
{
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    const QString before = cursor.selectedText();

    static const QRegularExpression emptyItem(QStringLiteral("^\\s*[+\\-\\*]\\s*$"));
    // Enter on an item without text ends the list by removing its marker. This check comes first
    // because the pattern below would match such an item too and add another.
    if (emptyItem.match(before).hasMatch()) {
        cursor.removeSelectedText();
        return true;
    }
    static const QRegularExpression item(QStringLiteral("^(\\s*)([+\\-\\*])(\\s?)"));
    const QRegularExpressionMatch m = item.match(before);
    if (m.hasMatch()) {
        QTextCursor insert = textCursor();
        // Setting the position drops any selection, so the selected text is not replaced. After "
        // - milk" the new line starts with "  - ", and text behind the cursor moves into it.
        insert.setPosition(at);
        insert.insertText(QLatin1Char('\n') + m.captured(1) + m.captured(2) + m.captured(3));
        setTextCursor(insert);
        ensureCursorVisible();
        return true;
    }
    return false;
}

// Moves a list item one level when just its marker stands between the line start and the cursor;
// other cases go to indentSelection.
bool QMarkdownTextEdit::indentListItem(bool reverse)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return indentSelection(reverse);
    cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
    static const QRegularExpression marker(QStringLiteral("^(\\s*)([+\\-\\*])(\\s?)$"));
    const QRegularExpressionMatch m = marker.match(cursor.selectedText());
    if (m.hasMatch()) {
        // "- " becomes a tab followed by "- "; in reverse one leading blank goes, and chop() on an
        // empty indentation changes nothing.
        QString indentation = m.captured(1);
        if (reverse)
            indentation.chop(1);
        else
            indentation.append(QLatin1Char('\t'));
        // The cursor still selects the text from the line start, so this insertion replaces it.
        cursor.insertText(indentation + m.captured(2) + m.captured(3));
        setTextCursor(cursor);
        return true;
    }
    return indentSelection(reverse);
}

// Shifts the selected lines by one character. Without a selection, Tab returns false and QTextEdit
// inserts the tab itself.
bool QMarkdownTextEdit::indentSelection(bool reverse)
{
    QTextCursor cursor = textCursor();
    QString selected = cursor.selectedText();
    if (!selected.isEmpty()) {
        QString replacement;
        if (!reverse) {
            // The first selected line has no separator before it, so its tab is added separately:
            // a and b on two lines become "\ta\n\tb".
            replacement = QLatin1Char('\t') + selected.replace(kParagraphSeparator, QStringLiteral("\n\t"));
            // A selection that ends at the start of a line does not indent that line.
            if (replacement.endsWith(QLatin1String("\n\t")))
                replacement.chop(1);
        } else {
            static const QRegularExpression indentedLine(QStringLiteral("\u2029[\\t ]"));
            // One blank after each separator is removed, so a line indented by two tabs keeps one.
            // The first line is again handled on its own below.
            replacement = selected.replace(indentedLine, QStringLiteral("\n"));
            if (replacement.startsWith(QLatin1Char('\t')) || replacement.startsWith(QLatin1Char(' ')))
                replacement.remove(0, 1);
        }
        cursor.insertText(replacement);
        const int end = cursor.position();
        // The new text is selected again, so that the key can be pressed repeatedly. Each "\n"
        // becomes one separator in the document, which makes the string length match the inserted
        // length.
        cursor.setPosition(end);
        cursor.setPosition(end - replacement.length(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return true;
    }
    if (reverse) {
        const QString text = cursor.block().text();
        const int p = cursor.positionInBlock();
        const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c == QLatin1Char(' '); };
        // The blank before the cursor is preferred to the one after it. Shift+Tab counts as
        // handled even when there is neither.
        if (p > 0 && blank(text.at(p - 1)))
            cursor.deletePreviousChar();
        else if (p < text.length() && blank(text.at(p)))
            cursor.deleteChar();
        setTextCursor(cursor);
        return true;
    }
    return false;
}

void QMarkdownTextEdit::duplicateText()
{
    QTextCursor cursor = textCursor();
    const QString selected = cursor.selectedText();
    if (!selected.isEmpty()) {
        const int end = cursor.selectionEnd();
        // Moving to the end clears the selection, so the insertion adds a copy instead of
        // replacing the original. The copy is then selected.
        cursor.setPosition(end);
        cursor.insertText(selected);
        cursor.setPosition(end);
        cursor.setPosition(end + selected.length(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    QTextCursor line = cursor;
    line.movePosition(QTextCursor::StartOfLine);
    const int lineStart = line.position();
    line.movePosition(QTextCursor::EndOfLine, QTextCursor::KeepAnchor);
    const QString text = line.selectedText();
    // Taken before the insertion, because a cursor at the end of the line would be moved by it.
    const int column = cursor.position() - lineStart;
    line.setPosition(line.selectionEnd());
    line.insertText(QLatin1Char('\n') + text);
    // For "abc" at the document start with column 1, the insertion ends at 7, and 7 - 3 + 1 = 5 is
    // the same column in the copy.
    cursor.setPosition(line.position() - text.length() + column);
    setTextCursor(cursor);
}

// Maps pieces of the text to their targets; a later find with the same key replaces the earlier
// one. The keys must occur literally in the text, because linkAtPosition searches for them there.
QMap<QString, QString> QMarkdownTextEdit::linksInText(const QString& text) const
{
    QMap<QString, QString> links;
    static const QRegularExpression angled(QStringLiteral("(<(.+?)>)"));
    static const QRegularExpression inlineLink(QStringLiteral("(\\[.*?\\]\\((.+?)\\))"));
    static const QRegularExpression bare(QStringLiteral("(\\b\\w+?:\\/\\/[^\\s>]+\\b)"));
    static const QRegularExpression reference(QStringLiteral("\\[(.*?)\\]\\s?\\[(.+?)\\]"));

    for (const QRegularExpression* e : {&angled, &inlineLink}) {
        auto it = e->globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            links.insert(m.captured(1), m.captured(2));
        }
    }
    auto it = bare.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        links.insert(m.captured(1), m.captured(1));
    }
    it = reference.globalMatch(text);
    // The definition of a reference may stand anywhere in the document, so the whole text is
    // searched and not just the given paragraph.
    const QString all = toPlainText();
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // The name is escaped because it may hold pattern characters, and the multiline option
        // lets $ match at the end of each line. A reference without a definition adds no entry.
        const QRegularExpression definition(
            QStringLiteral("\\[%1\\]: (.+)$").arg(QRegularExpression::escape(m.captured(2))),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch d = definition.match(all);
        if (d.hasMatch())
            links.insert(m.captured(1), d.captured(1));
    }
    return links;
}

QString QMarkdownTextEdit::linkAtPosition(const QString& text, int position) const
{
    QString url;
    const QMap<QString, QString> links = linksInText(text);
    for (auto it = links.constBegin(); it != links.constEnd(); ++it) {
        const int start = text.indexOf(it.key());
        // Both ends count: a key of 10 characters at 5 covers the positions 5 to 15. If several
        // keys cover the position, the last in key order decides.
        if (start >= 0 && start <= position && position <= start + it.key().length())
            url = it.value();
    }
    return url;
}

bool QMarkdownTextEdit::openLinkAtCursorPosition()
{
    const QTextCursor cursor = textCursor();
    const QString url = linkAtPosition(cursor.block().text(), cursor.positionInBlock());
    qCDebug(lcEditors) << "openLinkAtCursorPosition"
                       << " - 'emit urlClicked( urlString )': " << url;
    // Sent before the checks below, so receivers also get links that are not opened here, and an
    // empty string when the cursor is on no link.
    emit urlClicked(url);

    static const QRegularExpression withScheme(QStringLiteral("^\\w+:\\/\\/.+"));
    const bool relativeFile = url.startsWith(QLatin1String("file://.."));
    if ((QUrl(url).isValid() && withScheme.match(url).hasMatch()) || relativeFile) {
        // Relative file links and ignored schemes are not opened here but still return true, since
        // a link was found.
        if (!relativeFile && !ignoredUrlSchemes.contains(QUrl(url).scheme()))
            openUrl(url);
        return true;
    }
    return false;
}

void QMarkdownTextEdit::openUrl(const QString& url)
{
    qCDebug(lcEditors) << "QMarkdownTextEdit " << "openUrl" << " - 'urlString': " << url;
    desktop::showUrl(QUrl(url, QUrl::TolerantMode), this);
}

// Qt asks this before a paste or drop, so it has to accept the pictures that insertFromMimeData
// handles.
bool QMarkdownTextEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || QTextEdit::canInsertFromMimeData(source);
}

void QMarkdownTextEdit::insertFromMimeData(const QMimeData* source)
{
    // The picture is tested first: data offering both a picture and HTML is inserted as a picture.
    // It is embedded as base64 PNG, so the text needs no separate image file.
    if (source->hasImage()) {
        // Data that is no picture gives an empty one.
        const QImage image = qvariant_cast<QImage>(source->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull())
            image.save(&buffer, "PNG");
        textCursor().insertHtml(QStringLiteral("<img src=\"data:image/png;base64,%1\"/>")
                                    .arg(QString::fromLatin1(png.toBase64())));
        return;
    }
    if (source->hasHtml()) {
        textCursor().insertHtml(source->html());
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void QMarkdownTextEdit::showContextMenu(QPoint pos)
{
    QMenu menu(this);
    QAction* html = menu.addAction(tr("Export HTML"));
    menu.addAction(tr("Export PDF"));
    menu.addSeparator();
    // The caller owns this menu, and the menu owns its actions; adding them to the other menu does
    // not change that.
    QMenu* standard = createStandardContextMenu();
    for (QAction* a : standard->actions())
        menu.addAction(a);
    QAction* chosen = menu.exec(mapToGlobal(pos));
    // The chosen action may belong to the standard menu, so its text is read before that menu is
    // deleted. A dismissed menu gives null.
    const bool exporting = chosen && chosen->text().contains(QLatin1String("Export"));
    const bool toHtml = chosen == html;
    delete standard;
    if (!exporting)
        return;
    const QString fileName = frontdialogs::getSaveFileName(this, tr("Export Notes"), QDir::homePath());
    if (fileName.isEmpty())
        return;
    if (toHtml)
        exportHtml(fileName);
    else
        exportPdf(fileName);
}

bool QMarkdownTextEdit::exportHtml(QString fileName)
{
    // "notes" becomes "notes.html", while "NOTES.HTML" stays as it is.
    if (!fileName.endsWith(QLatin1String("html"), Qt::CaseInsensitive))
        fileName += QLatin1String(".html");
    // Written as UTF-8 and declared so: names such as "Plešovice" or "²⁰⁶Pb" stay intact.
    SafeSaveFile file(fileName);
    // Success needs all three steps; the first one that fails skips the rest.
    if (!file.open(QIODevice::WriteOnly) || file.write(document()->toHtml("utf-8").toUtf8()) < 0 || !file.commit()) {
        OvLog().error(QStringLiteral("Could not export the notes to %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    return true;
}

bool QMarkdownTextEdit::exportPdf(QString fileName)
{
    if (!fileName.endsWith(QLatin1String("pdf"), Qt::CaseInsensitive))
        fileName += QLatin1String(".pdf");
    {
        // The printing system does not say when it cannot write; ask the file first.
        QFile probe(fileName);
        // Opening for writing creates the file or empties an existing one. The enclosing block
        // closes it again before the printer uses the same name.
        if (!probe.open(QIODevice::WriteOnly)) {
            OvLog().error(QStringLiteral("Could not export the notes to %1: %2").arg(fileName, probe.errorString()));
            return false;
        }
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setColorMode(QPrinter::Color);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    printWithBlackText(&printer);
    if (printer.printerState() == QPrinter::Error) {
        OvLog().error(QStringLiteral("Could not export the notes to %1").arg(fileName));
        return false;
    }
    return true;
}

void QMarkdownTextEdit::printWithBlackText(QPrinter* printer)
{
    // Every highlighter of the document (one per editor showing it) prints in black, so none re-colours
    // the text while it is printed.
    const QList<MarkdownHighlighter*> highlighters = document()->findChildren<MarkdownHighlighter*>();
    QList<QHash<MarkdownHighlighter::MarkdownState, QTextCharFormat>> saved;
    for (MarkdownHighlighter* h : highlighters) {
        saved.append(h->currentFormats());
        // A copy, so that the saved entry keeps its colours; only the foreground is changed.
        auto black = saved.last();
        for (auto it = black.begin(); it != black.end(); ++it)
            it.value().setForeground(QBrush(Qt::black, Qt::SolidPattern));
        h->setFormats(black);
    }
    // The new formats are set in all highlighters before the first one runs again, so none paints
    // with its old colours in this pass.
    for (MarkdownHighlighter* h : highlighters)
        h->rehighlight();
    document()->print(printer);
    // The two lists share their order, so each highlighter gets its own formats back; the second
    // pass then restores the colours on screen.
    for (int i = 0; i < highlighters.size(); ++i)
        highlighters[i]->setFormats(saved[i]);
    for (MarkdownHighlighter* h : highlighters)
        h->rehighlight();
}
