#pragma once

#include "editors/markdownhighlighter.h"
#include "ostrelui_global.h"

#include <QPointer>
#include <QStringList>
#include <QTextEdit>

class QPrinter;
class QTextEditSearchWidget;

// The notes editor: a rich-text editor whose document is coloured as markdown, with a find and
// replace bar along its bottom edge, list aids on Return, Tab and Backtab, line duplication
// (Ctrl+Alt+Down), Control-click on links, pictures pasted as inline PNG data, and export of the notes
// as HTML or PDF from the context menu. The editor shows the document it is given and does not own it.
class OSTREL_UI_COMMON_EXPORT QMarkdownTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    enum AutoTextOption { None = 0, AutoPairs = 1, PairRemoval = 2 };
    Q_DECLARE_FLAGS(AutoTextOptions, AutoTextOption)

    QMarkdownTextEdit(QTextDocument* document, QWidget* parent = nullptr);
    ~QMarkdownTextEdit() override;

    MarkdownHighlighter* markdownHighlighter() const { return highlighter; }
    QTextEditSearchWidget* searchWidget() const { return m_searchWidget; }

    AutoTextOptions autoTextOptions() const { return autoTextFlags; }
    void setAutoTextOptions(AutoTextOptions options) { autoTextFlags = options; }
    QStringList ignoredUrlSchemeList() const { return ignoredUrlSchemes; }
    void setIgnoredUrlSchemes(const QStringList& schemes) { ignoredUrlSchemes = schemes; }

    // Writes the notes; false, with an error in the session log, when the file cannot be written.
    // A name without the extension gets ".html" or ".pdf".
    bool exportHtml(QString fileName);
    bool exportPdf(QString fileName);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void urlClicked(QString url);

public slots:
    void duplicateText();
    void setText(const QString& text);
    void setHtml(const QString& text);
    void setPlainText(const QString& text);
    void adjustRightMargin();
    void hide();
    bool openLinkAtCursorPosition();
    bool handleBracketRemoval();
    void showContextMenu(QPoint pos);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Opens the address with the desktop's handler for its scheme.
    virtual void openUrl(const QString& url);

private:
    bool closeBracket(const QString& opening, QString closing);
    bool continueList();
    bool indentListItem(bool reverse);
    bool indentSelection(bool reverse);
    QString linkAtPosition(const QString& text, int position) const;
    QMap<QString, QString> linksInText(const QString& text) const;
    void printWithBlackText(QPrinter* printer);

    QPointer<MarkdownHighlighter> highlighter;
    QStringList ignoredUrlSchemes;
    QTextEditSearchWidget* m_searchWidget = nullptr;
    AutoTextOptions autoTextFlags;
    QStringList openingCharacters;
    QStringList closingCharacters;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(QMarkdownTextEdit::AutoTextOptions)
