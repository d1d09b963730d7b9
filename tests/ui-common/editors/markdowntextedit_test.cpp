/*
 * Drives a QMarkdownTextEdit as a user would, with keys, clicks, pasted data and menus, and
 * compares the text, cursor and selection that result. The tests share Notes, which puts the
 * editor on a document of its own, shows it and gives it the focus before any input is sent.
 * Exported files land in the test home folder and are read back by separate programs, Python for
 * HTML and pdftotext and pdftoppm for PDF, so the editor's own view of them is not relied on.
 * Clicked links are caught by OpenedUrls, which replaces the global opener for as long as it
 * lives.
 */
#include "editors/markdownhighlighter.h"
#include "editors/qmarkdowntextedit.h"
#include "editors/qtexteditsearchwidget.h"
#include "widgets/desktopservices.h"

#include "editortesthelpers.h"
#include "testenv.h"
#include "filedialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTimer>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTextBlock>
#include <QtTest>

#include <gtest/gtest.h>

namespace {

// The editor with its paste entry point reachable, on a document of its own.
class NotesEditor : public QMarkdownTextEdit
{
public:
    explicit NotesEditor(QTextDocument* document) : QMarkdownTextEdit(document) {}
    using QMarkdownTextEdit::canInsertFromMimeData;
    using QMarkdownTextEdit::insertFromMimeData;
};

struct Notes
{
    explicit Notes(const QString& text = QString())
    {
        editor = new NotesEditor(&document);
        editor->setPlainText(text);
        editor->resize(560, 380);
        editor->show();
        // isVisible() and keyboard focus depend on a shown window that is active. Running the
        // event loop afterwards lets the pending show and layout events arrive before a test sends
        // input or asks for cursor rectangles.
        QApplication::setActiveWindow(editor);
        editor->setFocus();
        ostreltest::processEvents();
    }
    // The destructor body runs before the members are destroyed, so the editor is gone before the
    // document it works on.
    ~Notes() { delete editor; }
    // Without an anchor the cursor is placed with no selection. With one, the text between the two
    // is selected and the cursor stands at position: cursorAt(5, 0) selects 0 to 5 with the cursor
    // at 5.
    void cursorAt(int position, int anchor = -1)
    {
        QTextCursor c = editor->textCursor();
        // The anchor is set first, then the cursor is moved with KeepAnchor. The order decides
        // which end of the selection is the moving one.
        c.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            c.setPosition(position, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the change takes effect only once it is handed back.
        editor->setTextCursor(c);
    }
    QString text() const { return editor->toPlainText(); }
    int position() const { return editor->textCursor().position(); }
    // Gives the lower end first whichever way the selection was made. Tests that care about the
    // direction compare anchor() and position() instead.
    QPair<int, int> selection() const
    {
        return {editor->textCursor().selectionStart(), editor->textCursor().selectionEnd()};
    }
    QTextDocument document;
    NotesEditor* editor = nullptr;
};

// Records what would be opened instead of starting a browser.
struct OpenedUrls
{
    OpenedUrls()
    {
        // The opener is global and captures this object's address, so the object must stay where
        // it is while the opener is installed. Returning true reports the link as opened.
        desktop::setUrlOpener([this](const QUrl& url) {
            urls << url.toString();
            return true;
        });
    }
    // Takes the lambda out again, since it would otherwise write into a list that no longer
    // exists.
    ~OpenedUrls() { desktop::setUrlOpener(nullptr); }
    QStringList urls;
};

// Runs a script and returns its output, followed by its error output, so that a traceback shows up
// in the message of a failing test. If the program does not start, the result is empty and the
// caller's contains() checks fail.
QString runPython(const QString& script, const QStringList& arguments)
{
    QProcess p;
    // With "-c" the arguments that follow the script are found from sys.argv[1] onwards.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{"-c", script} + arguments);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

} // namespace

TEST(MarkdownTextEditTest, ListAndIndentKeys)
{
    struct Case
    {
        const char* text;
        int anchor; // -1: no selection
        int position;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* result;
        // The order of the two numbers carries the direction: 8 and 0 after Tab mean a selection
        // whose anchor is at the end and whose cursor is at the start.
        int resultAnchor; // -1: no selection
        int resultPosition;
    };
    // Return at 7 in " - item" moves to 8 for the new line and to 11 after the repeated " - "; in
    // "* first" the marker has two characters, so the cursor stops at 10. Tab over "a\nb\nc" adds
    // one character to each of the three lines, so 5 becomes 8. When the selection starts inside a
    // line, as at 1 in "abc\ndef", the first tab goes in at that point and the next one at the
    // start of the second line.
    const Case cases[] = {
        // Return continues a bullet list, ends it on an empty item, leaves numbered items alone.
        {" - item", -1, 7, Qt::Key_Return, Qt::NoModifier, " - item\n - ", -1, 11},
        {"* first", -1, 7, Qt::Key_Return, Qt::NoModifier, "* first\n* ", -1, 10},
        {" - ", -1, 3, Qt::Key_Return, Qt::NoModifier, "", -1, 0},
        {"1. one", -1, 6, Qt::Key_Return, Qt::NoModifier, "1. one\n", -1, 7},
        // Tab and Backtab right after a marker indent and outdent it.
        {"- ", -1, 2, Qt::Key_Tab, Qt::NoModifier, "\t- ", -1, 3},
        {"\t- ", -1, 3, Qt::Key_Backtab, Qt::ShiftModifier, "- ", -1, 2},
        {"- ", -1, 2, Qt::Key_Backtab, Qt::ShiftModifier, "- ", -1, 2},
        // Whole lines selected: each line indented, the lines stay selected.
        {"a\nb\nc", 0, 5, Qt::Key_Tab, Qt::NoModifier, "\ta\n\tb\n\tc", 8, 0},
        {"\ta\n\tb\n\tc", 0, 8, Qt::Key_Backtab, Qt::ShiftModifier, "a\nb\nc", 5, 0},
        {"abc\ndef", 1, 7, Qt::Key_Tab, Qt::NoModifier, "a\tbc\n\tdef", 9, 1},
        // Backtab at the very start removes a blank after the cursor.
        {"\tx", -1, 0, Qt::Key_Backtab, Qt::ShiftModifier, "x", -1, 0},
        {"x", -1, 1, Qt::Key_Tab, Qt::NoModifier, "x\t", -1, 2},
        // Ctrl+Alt+Down duplicates the line (same column) or the selection (the copy selected).
        {"one\ntwo", -1, 2, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, "one\none\ntwo", -1, 6},
        {"abc", 0, 2, Qt::Key_Down, Qt::ControlModifier | Qt::AltModifier, "ababc", 2, 4},
        // Down on the last line goes to its end, Up on the first line to its start.
        {"a\nbcd", -1, 2, Qt::Key_Down, Qt::NoModifier, "a\nbcd", -1, 5},
        {"abc\nd", -1, 2, Qt::Key_Up, Qt::NoModifier, "abc\nd", -1, 0},
    };
    for (const Case& c : cases) {
        Notes n(QString::fromUtf8(c.text));
        // cursorAt() takes the position first and the anchor second, the reverse of the order in
        // the table.
        n.cursorAt(c.position, c.anchor);
        QTest::keyClick(n.editor, c.key, c.modifiers);
        EXPECT_EQ(n.text().toStdString(), c.result) << c.text << " key " << c.key;
        if (c.resultAnchor < 0) {
            EXPECT_FALSE(n.editor->textCursor().hasSelection()) << c.text;
            EXPECT_EQ(n.position(), c.resultPosition) << c.text << " key " << c.key;
        } else {
            EXPECT_EQ(n.editor->textCursor().anchor(), c.resultAnchor) << c.text;
            EXPECT_EQ(n.position(), c.resultPosition) << c.text;
        }
    }
}

TEST(MarkdownTextEditTest, SearchKeysOpenAndCloseTheBar)
{
    Notes n(QStringLiteral("alpha beta alpha"));
    QTextEditSearchWidget* bar = n.editor->searchWidget();
    QTest::keyClick(n.editor, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->form().replaceLineEdit->isVisible());
    // With the focus back in the editor, Escape tests that the bar can be closed from there and
    // not just from its own field.
    n.editor->setFocus();
    QTest::keyClick(n.editor, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());

    // Selects the first "alpha", which the replace bar is expected to take over as its search
    // text.
    n.cursorAt(5, 0);
    QTest::keyClick(n.editor, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->form().replaceLineEdit->isVisible());
    EXPECT_EQ(bar->form().searchLineEdit->text(), "alpha");
    n.editor->setFocus();
    QTest::keyClick(n.editor, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());

    // F3 searches with the bar hidden, Shift+F3 backwards.
    n.cursorAt(0);
    // The hidden bar still holds "alpha" from the step before. The first F3 finds the match at the
    // cursor itself, 0 to 5; the next goes on from there to 11 to 16, and Shift+F3 comes back.
    QTest::keyClick(n.editor, Qt::Key_F3);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(n.selection(), qMakePair(0, 5));
    QTest::keyClick(n.editor, Qt::Key_F3);
    EXPECT_EQ(n.selection(), qMakePair(11, 16));
    QTest::keyClick(n.editor, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(n.selection(), qMakePair(0, 5));

    n.editor->searchWidget()->activate();
    n.editor->hide();
    EXPECT_FALSE(bar->isVisible());
}

TEST(MarkdownTextEditTest, PairingAidsWorkOnlyWhenSwitchedOn)
{
    {
        // No options are set here, so the bracket stays alone: pairing is off by default.
        Notes n(QStringLiteral("text"));
        n.cursorAt(4);
        QTest::keyClicks(n.editor, "(");
        EXPECT_EQ(n.text(), "text(");
    }
    struct Case
    {
        const char* text;
        int position;
        const char* typed;
        const char* result;
        int resultPosition;
    };
    // At the end of "call" the bracket gets its partner and the cursor stays between them, at 5.
    // At position 2 a letter follows, so only the typed bracket goes in. In "say \"hi" a quote is
    // already open, so the typed one closes it and no second one is added.
    const Case cases[] = {
        {"call", 4, "(", "call()", 5},
        {"call", 2, "(", "ca(ll", 3},
        {"say \"hi", 7, "\"", "say \"hi\"", 8},
        {"list", 4, "[", "list[]", 5},
    };
    for (const Case& c : cases) {
        Notes n(QString::fromUtf8(c.text));
        n.editor->setAutoTextOptions(QMarkdownTextEdit::AutoPairs | QMarkdownTextEdit::PairRemoval);
        n.cursorAt(c.position);
        QTest::keyClicks(n.editor, QString::fromUtf8(c.typed));
        EXPECT_EQ(n.text().toStdString(), c.result) << c.text;
        EXPECT_EQ(n.position(), c.resultPosition) << c.text;
    }
    Notes n(QStringLiteral("(abc) x)"));
    // Removal is switched on without AutoPairs, which shows that the two options work
    // independently.
    n.editor->setAutoTextOptions(QMarkdownTextEdit::PairRemoval);
    n.cursorAt(1);
    QTest::keyClick(n.editor, Qt::Key_Backspace);
    // Backspace at 1 removes the opening bracket and its partner at 4. The last bracket belongs to
    // no pair and stays.
    EXPECT_EQ(n.text(), "abc x)");
}

TEST(MarkdownTextEditTest, ControlClickOnLinks)
{
    struct Case
    {
        const char* text;
        const char* clickOn;
        const char* url;
        bool opened;
    };
    // The signal is expected for all six rows, even with an empty URL where there is no link; what
    // differs is whether the URL is also opened. The reference link takes its target from the
    // definition two lines further down. The relative file link is reported in the signal but does
    // not reach the opener.
    const Case cases[] = {
        {"see [the site](http://example.org/a) now", "the site", "http://example.org/a", true},
        {"angled <http://example.org/b> link", "example", "http://example.org/b", true},
        {"bare http://example.org/c end", "example", "http://example.org/c", true},
        {"[the text][ref] here\n\n[ref]: http://example.org/d", "the text", "http://example.org/d", true},
        {"open [rel](file://../notes.txt) please", "rel", "file://../notes.txt", false},
        {"no link in here", "link", "", false},
    };
    for (const Case& c : cases) {
        Notes n(QString::fromUtf8(c.text));
        OpenedUrls opened;
        QSignalSpy clicked(n.editor, &QMarkdownTextEdit::urlClicked);
        QTextCursor at(n.editor->document());
        // Two characters in, the click lands inside the link text and not on its edge: "the site"
        // starts at 5, so the cursor is set to 7.
        at.setPosition(n.text().indexOf(QString::fromUtf8(c.clickOn)) + 2);
        // cursorRect() answers in viewport coordinates, so the click has to go to the viewport and
        // not to the editor.
        const QPoint point = n.editor->cursorRect(at).center();
        QTest::mouseClick(n.editor->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
        ASSERT_EQ(clicked.count(), 1) << c.text;
        EXPECT_EQ(clicked.at(0).at(0).toString().toStdString(), c.url) << c.text;
        EXPECT_EQ(opened.urls, c.opened ? QStringList{QString::fromUtf8(c.url)} : QStringList()) << c.text;

        // Control and Shift together is no link click.
        QTest::mouseClick(n.editor->viewport(), Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, point);
        EXPECT_EQ(clicked.count(), 1) << c.text;
    }
}

TEST(MarkdownTextEditTest, PastedPicturesBecomeInlinePngData)
{
    Notes n;
    // Small, of one colour and with sides of different length, so that swapped dimensions would
    // show. PNG is lossless, which allows an exact comparison of the colour below.
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 40));
    QMimeData image;
    image.setImageData(picture);
    EXPECT_TRUE(n.editor->canInsertFromMimeData(&image));
    n.editor->insertFromMimeData(&image);
    const QString html = n.editor->toHtml();
    const int start = html.indexOf("data:image/png;base64,");
    ASSERT_GE(start, 0);
    const int end = html.indexOf('"', start);
    // 22 is the length of "data:image/png;base64,". What lies between it and the closing quote is
    // the encoded picture.
    const QByteArray base64 = html.mid(start + 22, end - start - 22).toLatin1();
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(base64), "PNG");
    EXPECT_EQ(decoded.size(), QSize(6, 4));
    EXPECT_EQ(decoded.pixelColor(2, 2), QColor(200, 30, 40));

    // Data that is no picture gives an empty one, and nothing breaks.
    QMimeData broken;
    broken.setImageData(QVariant(QStringLiteral("not a picture")));
    n.editor->insertFromMimeData(&broken);
    // The quote directly after the comma means that the picture data is empty.
    EXPECT_TRUE(n.editor->toHtml().contains("data:image/png;base64,\""));

    QMimeData html2;
    html2.setHtml(QStringLiteral("<b>bold</b> words"));
    n.editor->insertFromMimeData(&html2);
    // The plain text holds the words of the pasted HTML without its tags.
    EXPECT_TRUE(n.text().endsWith("bold words"));
}

TEST(MarkdownTextEditTest, HtmlExportKeepsEveryCharacter)
{
    Notes n(QStringLiteral("# Plešovice zircon\n\n²⁰⁶Pb/²³⁸U ages — see <notes>"));
    // The name has no extension; the export is expected to add ".html".
    const QString base = ostreltest::homeDir() + "/export-notes";
    ASSERT_TRUE(n.editor->exportHtml(base));
    ASSERT_TRUE(QFile::exists(base + ".html"));
    // The parser turns entities such as &lt; back into characters, so the comparison is made on
    // what a reader sees, however the file is escaped. The pieces are joined with spaces, so a
    // phrase split over several elements could gain extra ones and no longer match. Reading and
    // writing name UTF-8 explicitly, which keeps the locale out of the result.
    const QString text = runPython(QStringLiteral(R"PY(
import sys
from html.parser import HTMLParser
class Text(HTMLParser):
    def __init__(self):
        super().__init__()
        self.parts = []
    def handle_data(self, data):
        self.parts.append(data)
p = Text()
with open(sys.argv[1], encoding="utf-8") as f:
    p.feed(f.read())
sys.stdout.buffer.write(" ".join(p.parts).encode("utf-8"))
)PY"),
                                   {base + ".html"});
    EXPECT_TRUE(text.contains(QStringLiteral("Plešovice zircon"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("²⁰⁶Pb/²³⁸U ages — see <notes>"))) << text.toStdString();

    // A name that already ends in "html" (any case) keeps it.
    ASSERT_TRUE(n.editor->exportHtml(ostreltest::homeDir() + "/UPPER.HTML"));
    EXPECT_TRUE(QFile::exists(ostreltest::homeDir() + "/UPPER.HTML"));
    EXPECT_FALSE(QFile::exists(ostreltest::homeDir() + "/UPPER.HTML.html"));

    // The folder does not exist, so nothing can be written there. Both exports must return false,
    // and the HTML one must also leave an error in the log.
    const QString missing = ostreltest::homeDir() + "/no/such/folder/notes";
    EXPECT_FALSE(n.editor->exportHtml(missing));
    EXPECT_TRUE(edittest::logHasError(missing));
    EXPECT_FALSE(n.editor->exportPdf(missing));
    EXPECT_FALSE(QFile::exists(missing + ".pdf"));
}

TEST(MarkdownTextEditTest, PdfExportPrintsTheTextInBlack)
{
    // Markdown colours that are far from black.
    const QString theme = ostreltest::homeDir() + "/bright.css";
    QFile file(theme);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("/* HEADER START\n#/ [Markdown]\nheader: rgb(230, 20, 20)\nbold: rgb(20, 200, 20)\n"
               "list: rgb(20, 20, 230)\n#/ ![Markdown]\nHEADER END */\n");
    file.close();
    // The theme is loaded before the editor is made, so the bright colours are in use when the
    // export starts.
    CUI().parseStyle(theme);

    Notes n(QStringLiteral("# Heading of the notes\n\nSome **bold words** here.\n\n- a list item"));
    const QString pdf = ostreltest::homeDir() + "/notes";
    ASSERT_TRUE(n.editor->exportPdf(pdf));
    ASSERT_TRUE(QFile::exists(pdf + ".pdf"));

    QProcess text;
    // "-" sends the extracted text to standard output. Finding the words shows that the PDF holds
    // real text and not just a picture of it.
    text.start("pdftotext", {pdf + ".pdf", "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString words = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(words.contains("Heading of the notes")) << words.toStdString();
    EXPECT_TRUE(words.contains("bold words")) << words.toStdString();

    QProcess pixels;
    // Draws page 1 at 60 dots per inch. The program adds the page number to the given prefix, so a
    // document of one page gives "notes-1.png".
    pixels.start("pdftoppm", {"-r", "60", "-png", "-f", "1", "-l", "1", pdf + ".pdf", pdf});
    ASSERT_TRUE(pixels.waitForFinished(30000));
    QImage page(pdf + "-1.png");
    ASSERT_FALSE(page.isNull());
    int dark = 0, coloured = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // value() is the largest of the three channels, so a pixel counts as dark only when
            // red, green and blue are all below 100.
            if (c.value() < 100)
                ++dark;
            // The distance between the strongest and the weakest channel measures colour. Black
            // text with grey edges stays near 0, while the theme's header red of 230, 20, 20 gives
            // 210, well above 60.
            if (qMax(c.red(), qMax(c.green(), c.blue())) - qMin(c.red(), qMin(c.green(), c.blue())) > 60)
                ++coloured;
        }
    // Proves that something was printed, as an empty page would pass the check for colour as well.
    EXPECT_GT(dark, 50);
    EXPECT_EQ(coloured, 0);

    // The colours are back after printing.
    EXPECT_EQ(edittest::formatAt(n.document.firstBlock(), 3).foreground().color(), QColor(230, 20, 20));
}

TEST(MarkdownTextEditTest, ScreenshotsOfANoteAndTheBar)
{
    uitest::applyTheme(QStringLiteral("dark"));
    // No desktop icon theme: the bar shows the library's own drawings on every machine.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    // The sample mixes headings of both styles, a nested list, a fence, a table, a quote, a link,
    // a comment and inline code, so one picture shows many formats together.
    Notes n(QStringLiteral("Session notes\n=============\n\n## Standards\n\n- **91500** zircon, *primary*\n"
                           "- Plešovice, secondary\n\t- second spot\n\n```python\nratio = Pb206 / U238\n```\n\n"
                           "| spot | age |\n|------|-----|\n\n> checked on the second day\n\n"
                           "See [the manual](http://example.org/manual) and <!-- private --> `code`."));
    n.editor->resize(620, 520);
    // "Session notes" is a heading only through the line below it, and that is applied on the
    // tick. Running it by hand puts it in the picture without waiting for the timer.
    QMetaObject::invokeMethod(n.editor->markdownHighlighter(), "timerTick");
    ostreltest::processEvents();
    uitest::saveScreenshot(n.editor, "notes_editor");

    n.cursorAt(0);
    n.editor->searchWidget()->activate();
    // "zircon" occurs in the note, so the field turns to its colour for a hit; "basalt" further
    // down does not occur and gives the other colour.
    n.editor->searchWidget()->form().searchLineEdit->setText("zircon");
    ostreltest::processEvents();
    EXPECT_TRUE(n.editor->searchWidget()->form().searchLineEdit->styleSheet().contains("#D5FAE2"));
    uitest::saveScreenshot(n.editor, "notes_editor_find_green");

    n.editor->searchWidget()->activateReplace();
    n.editor->searchWidget()->form().searchLineEdit->setText("basalt");
    n.editor->searchWidget()->form().replaceLineEdit->setText("zircon");
    ostreltest::processEvents();
    EXPECT_TRUE(n.editor->searchWidget()->form().searchLineEdit->styleSheet().contains("#FAE9EB"));
    uitest::saveScreenshot(n.editor, "notes_editor_replace_red");
}

TEST(MarkdownTextEditTest, ContextMenuExportsThroughTheSaveDialog)
{
    Notes n(QStringLiteral("# Menu export\n\nwith ²⁰⁶Pb"));
    const QString target = ostreltest::homeDir() + "/from-menu";
    // The menu opens first: its first entry is "Export HTML".
    QTimer::singleShot(200, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            EXPECT_EQ(menu->actions().value(0)->text(), "Export HTML");
            EXPECT_EQ(menu->actions().value(1)->text(), "Export PDF");
            // A freshly opened menu has no current entry. Down moves to the first one, "Export
            // HTML", and Return triggers it.
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    uitest::onNextModal([target](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Export Notes");
        ostreltest::typeIntoFileDialog(dialog, target);
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    n.editor->showContextMenu(QPoint(10, 10));
    // The file is there as soon as showContextMenu() returns, which means that the export ran
    // inside that call. The ".html" was added to the typed name.
    ASSERT_TRUE(QFile::exists(target + ".html"));
    QFile f(target + ".html");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("²⁰⁶Pb")));
}

TEST(MarkdownTextEditTest, PointerShowsAHandWhileControlIsHeld)
{
    Notes n(QStringLiteral("see http://example.org"));
    // The event carries the Control modifier itself, so no real key or pointer is needed. It goes
    // to the viewport, whose cursor shape is the one compared.
    QHoverEvent hover(QEvent::HoverMove, QPointF(20, 10), QPointF(19, 10), Qt::ControlModifier);
    QApplication::sendEvent(n.editor->viewport(), &hover);
    EXPECT_EQ(n.editor->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Once Control is released the event no longer lists it as a modifier, hence NoModifier.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(n.editor, &release);
    EXPECT_EQ(n.editor->viewport()->cursor().shape(), Qt::IBeamCursor);
    // A key typed with Control held shows the hand as well.
    QTest::keyPress(n.editor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(n.editor->viewport()->cursor().shape(), Qt::PointingHandCursor);
}
