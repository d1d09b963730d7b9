/*
 * Checks what a MarkdownHighlighter does to a QTextDocument: the character formats it lays on a
 * line, the state number it stores in a block and the margins it gives to headings. The suite
 * first loads a theme with ten distinct colours, so that a colour read back from the document
 * names the role behind it. A Highlighted then sets the text, attaches the highlighter and runs
 * the event loop, and the assertions read the finished result. Changes that reach back to the line
 * above an edit wait in a queue, which tests empty by calling tick() instead of waiting for the
 * timer.
 */
#include "commonui/commonui.h"
#include "editors/markdownhighlighter.h"

#include "editortesthelpers.h"
#include "testenv.h"

#include <QFile>
#include <QSignalSpy>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using MH = MarkdownHighlighter;

// A theme whose ten markdown roles have ten different colours, so every format can be told apart.
void useDistinctMarkdownColours()
{
    const QString path = ostreltest::homeDir() + "/markdown-test.css";
    QFile file(path);
    // ASSERT_TRUE returns from the enclosing function on failure, so this function has to return
    // void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("/* HEADER START\n#/ Style: Fusion\n#/ [Markdown]\n"
               "header: rgb(200, 0, 0)\nlist: rgb(0, 200, 0)\nlink: rgb(0, 0, 200)\nimage: rgb(200, 200, 0)\n"
               "code: rgb(0, 200, 200)\nitalic: rgb(200, 0, 200)\nbold: rgb(100, 0, 0)\n"
               "comment: rgb(0, 100, 0)\ntable: rgb(0, 0, 100)\nquote: rgb(100, 100, 0)\n"
               "#/ ![Markdown]\nHEADER END */\n");
    // QFile buffers what is written. Closing it puts the whole text on disk before parseStyle() is
    // given the path.
    file.close();
    CUI().parseStyle(path);
}

// The role of the colour at pos: one of the ten theme roles, "markup" for the grey markup characters,
// "rule" for a horizontal rule, "plain" for no colour.
std::string roleAt(const QTextBlock& block, int pos)
{
    const QTextCharFormat f = edittest::formatAt(block, pos);
    // An unset foreground has the NoBrush style, but its color() still answers black. The style
    // therefore has to be tested before the colour.
    if (f.foreground().style() == Qt::NoBrush)
        return "plain";
    const QColor c = f.foreground().color();
    // The two fixed greys cannot be mistaken for a theme role: the theme uses the channel values
    // 0, 100 and 200, while these are 204 and 128.
    if (c == QColor("#cccccc"))
        return "markup";
    if (c == QColor(Qt::darkGray))
        return "rule";
    // The map runs from role to colour, so the role is found by searching the values. This works
    // because no two roles share a colour; with a duplicate, the first key in map order would win.
    const QMap<QString, QColor> roles = CUI().markdownColors();
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
        if (it.value() == c)
            return it.key().toStdString();
    // The hex name of an unmatched colour ends up in the failure message of the comparing test.
    return "unknown " + c.name().toStdString();
}

struct Highlighted
{
    explicit Highlighted(const QString& text)
    {
        document.setPlainText(text);
        // A document reports its edits once it has a layout, as every shown document has.
        document.documentLayout();
        highlighter = new MarkdownHighlighter(&document);
        // The first colouring is delivered by the event loop; edits are coloured as they happen after it.
        ostreltest::processEvents();
    }
    // Counts from 0. The block is a handle into the document, so it is of use only while this
    // object lives.
    QTextBlock block(int n) const { return document.findBlockByNumber(n); }
    QList<int> states() const
    {
        QList<int> s;
        // next() after the last block gives an invalid block, which ends the walk.
        for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
            s << b.userState();
        return s;
    }
    // The slot is called by name through the meta-object, which does not look at C++ access. The
    // call is direct because both sides live in one thread, so the queue has been worked through
    // when it returns.
    void tick() { QMetaObject::invokeMethod(highlighter, "timerTick"); }
    QTextDocument document;
    MarkdownHighlighter* highlighter = nullptr;
};

class MarkdownHighlighterTest : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite. The colours go into the shared CUI() object
    // and so hold for the tests that follow.
    static void SetUpTestSuite() { useDistinctMarkdownColours(); }
};

} // namespace

TEST_F(MarkdownHighlighterTest, LinesAreColouredByTheirMarkup)
{
    struct Case
    {
        const char* line;
        const char* part; // its first occurrence
        const char* role; // of each character of it
    };
    // Several lines appear twice, once for the text and once for the markup around it, because the
    // two must get different roles. "#Title" shows that a number sign without a space after it
    // still makes a heading.
    const Case cases[] = {
        {"some **strong** words", "strong", "bold"},
        {"some **strong** words", "**", "markup"},
        {"an *aside* here", "aside", "italic"},
        {"an *aside* here", "*", "markup"},
        {"a _quiet_ word", "quiet", "italic"},
        {"see [the site](http://example.org) now", "the site", "link"},
        {"see [the site](http://example.org) now", "(http://example.org)", "markup"},
        {"bare http://example.org/page link", "http://example.org/page", "link"},
        {"mail <someone@example.org>", "someone@example.org", "link"},
        {"![a picture](pic.png)", "a picture", "image"},
        {"- item one", "- ", "list"},
        {"3. third", "3. ", "list"},
        {"> quoted words", "> ", "quote"},
        {"use `x = 1` here", "x = 1", "code"},
        {"use `x = 1` here", "`", "markup"},
        {"    indented code", "indented code", "code"},
        {"\tindented code", "indented code", "code"},
        {"| a | b |", "| a | b |", "table"},
        {"<!-- a note -->", " a note ", "comment"},
        {"***", "***", "rule"},
        {"- - -", "- - -", "rule"},
        {"#Title", "Title", "header"},
        {"#Title", "#", "markup"},
        {"### Third", "### ", "markup"},
        {"[x]: http://example.org/ref", "[x]: ", "markup"},
    };
    for (const Case& c : cases) {
        Highlighted h(QString::fromUtf8(c.line));
        const QString line = QString::fromUtf8(c.line);
        // For "**" in "some **strong** words" this gives 5, so positions 5 and 6 are checked;
        // "strong" starts at 7 and is checked up to 12. The parts are plain ASCII, which is why
        // strlen() agrees with the positions in the QString.
        const int start = line.indexOf(QString::fromUtf8(c.part));
        ASSERT_GE(start, 0) << c.line;
        for (int i = start; i < start + int(strlen(c.part)); ++i)
            EXPECT_EQ(roleAt(h.block(0), i), c.role) << c.line << " at " << i;
    }
}

TEST_F(MarkdownHighlighterTest, HeadingLevelsSizesAndMargins)
{
    struct Case
    {
        const char* line;
        int state;
        double pointSize;
        int bottomMargin;
    };
    // Sizes: 12 points times 1.6, 1.3, 1.1, then 12.
    const Case cases[] = {{"# One", MH::Heading1, 19.2, 5},       {"## Two", MH::Heading2, 15.6, 3},
                          {"### Three", MH::Heading3, 13.2, 3},   {"#### Four", MH::Heading4, 12, 3},
                          {"####### Seven", MH::Heading6, 12, 3}, {"#Tight", MH::Heading1, 19.2, 5}};
    for (const Case& c : cases) {
        Highlighted h(QString::fromUtf8(c.line));
        EXPECT_EQ(h.block(0).userState(), c.state) << c.line;
        // The last character belongs to the title and position 0 to the number signs, so the two
        // samples cover both formats of the line.
        const int last = h.block(0).text().size() - 1;
        EXPECT_DOUBLE_EQ(edittest::formatAt(h.block(0), last).fontPointSize(), c.pointSize) << c.line;
        EXPECT_EQ(edittest::formatAt(h.block(0), last).fontWeight(), QFont::Bold) << c.line;
        // The number signs are greyed at the heading's size.
        EXPECT_DOUBLE_EQ(edittest::formatAt(h.block(0), 0).fontPointSize(), c.pointSize) << c.line;
        // Margins belong to the block format, not to the character formats. They can be read here
        // because the constructor of Highlighted has already run the event loop.
        EXPECT_EQ(h.block(0).blockFormat().topMargin(), 2) << c.line;
        EXPECT_EQ(h.block(0).blockFormat().bottomMargin(), c.bottomMargin) << c.line;
    }
}

TEST_F(MarkdownHighlighterTest, BlockStatesFollowFencesCommentsAndUnderlines)
{
    struct Case
    {
        QStringList lines;
        QList<int> states; // after one timer tick
    };
    // Inside a fence even "# not a heading" stays CodeBlock, and the closing fence has a state of
    // its own, after which "after" is Unset again. "=====" turns the line above into Heading1 and
    // "---" into Heading2, but "---" stays Unset below an empty line or below a line that is
    // already a heading.
    const QList<Case> cases = {
        {{"text", "```python", "x = 1", "# not a heading", "```", "after"},
         {MH::Unset, MH::CodeBlock, MH::CodeBlock, MH::CodeBlock, MH::CodeFenceEnd, MH::Unset}},
        {{"<!-- opens", "inside", "", "closes -->", "plain"},
         {MH::Comment, MH::Comment, MH::Comment, MH::Unset, MH::Unset}},
        // A line that opens and closes a comment still leaves the comment state.
        {{"<!-- one line -->", "next"}, {MH::Comment, MH::Comment}},
        {{"Title", "=====", "para"}, {MH::Heading1, MH::HeadingUnderline, MH::Unset}},
        {{"Sub", "---"}, {MH::Heading2, MH::HeadingUnderline}},
        {{"", "---"}, {MH::Unset, MH::Unset}},
        {{"# Hashed", "---"}, {MH::Heading1, MH::Unset}},
        {{"- item", "    - nested"}, {MH::List, MH::List}},
    };
    for (const Case& c : cases) {
        Highlighted h(c.lines.join('\n'));
        // The line above an underline gets its heading state on the tick, so states read earlier
        // would still show "Title" as ordinary text.
        h.tick();
        EXPECT_EQ(h.states(), c.states) << c.lines.join(" | ").toStdString();
    }

    Highlighted fence(QStringLiteral("```\n# not a heading\n```\nafter"));
    // "# not a heading" has 15 characters, so the loop also covers the number sign, which must not
    // turn into heading markup.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(roleAt(fence.block(1), i), "code") << i;
    EXPECT_EQ(roleAt(fence.block(0), 0), "markup");
    EXPECT_EQ(roleAt(fence.block(2), 0), "markup");
    EXPECT_EQ(roleAt(fence.block(3), 0), "plain");

    Highlighted nested(QStringLiteral("- item\n    - nested item"));
    // Position 10 lies inside the word "nested". Four leading spaces would make the line indented
    // code on its own, but not below a list item.
    EXPECT_NE(roleAt(nested.block(1), 10), "code");

    // With an empty line above there is nothing to underline, so the dashes are a horizontal rule.
    Highlighted rule(QStringLiteral("\n---"));
    EXPECT_EQ(roleAt(rule.block(1), 0), "rule");
}

TEST_F(MarkdownHighlighterTest, UnderlineRecoloursTheLineAboveOnTheNextTick)
{
    Highlighted h(QStringLiteral("Title\nplain"));
    // The spy is attached after the first colouring, so that pass is not counted.
    QSignalSpy finished(h.highlighter, &MarkdownHighlighter::highlightingFinished);
    EXPECT_EQ(roleAt(h.block(0), 0), "plain");
    QTextCursor cursor(h.block(1));
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    // The selected word "plain" is replaced in a single edit, which makes the second line an
    // underline in one step.
    cursor.insertText(QStringLiteral("==="));
    ASSERT_EQ(h.block(1).text(), "===");
    EXPECT_EQ(h.block(1).userState(), MH::HeadingUnderline);
    ostreltest::processEvents(); // the paragraph spacing is written right after the pass
    EXPECT_EQ(h.block(1).blockFormat().bottomMargin(), 5);
    EXPECT_EQ(h.highlighter->pendingBlockCount(), 1);
    EXPECT_EQ(roleAt(h.block(0), 0), "plain"); // not before the tick

    h.tick();
    EXPECT_EQ(h.highlighter->pendingBlockCount(), 0);
    EXPECT_EQ(roleAt(h.block(0), 0), "header");
    EXPECT_DOUBLE_EQ(edittest::formatAt(h.block(0), 0).fontPointSize(), 19.2);
    EXPECT_EQ(h.block(0).userState(), MH::Heading1);
    EXPECT_EQ(finished.count(), 1);
    h.tick();
    // A tick that finds nothing new emits no signal, so the count stays at 1.
    EXPECT_EQ(finished.count(), 1); // nothing highlighted since

    // A queued block that is deleted before the tick is skipped.
    h.document.setPlainText(QStringLiteral("Head\nx"));
    // setPlainText() has replaced the old content, so the line is looked up afresh.
    QTextCursor again(h.document.findBlockByNumber(1));
    again.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    again.insertText(QStringLiteral("---"));
    EXPECT_EQ(h.highlighter->pendingBlockCount(), 1);
    // "Head" is still queued at this point. The tick has to drop its entry without touching the
    // removed block.
    h.document.clear();
    h.tick();
    EXPECT_EQ(h.highlighter->pendingBlockCount(), 0);
}

TEST_F(MarkdownHighlighterTest, FormatsCanBeSwappedAndRestored)
{
    Highlighted h(QStringLiteral("**bold** and [link](http://x.org)"));
    // This is a copy. Changing black below leaves it alone, so it can bring the theme's colours
    // back at the end.
    const auto saved = h.highlighter->currentFormats();
    EXPECT_EQ(saved.size(), 18);
    auto black = saved;
    // Only the foreground is replaced. Weight and size stay as they were, which the check for bold
    // relies on.
    for (auto it = black.begin(); it != black.end(); ++it)
        it.value().setForeground(QBrush(Qt::black, Qt::SolidPattern));
    h.highlighter->setFormats(black);
    // New formats are put on existing text by running the highlighter over the whole document
    // again. Position 2 is the "b" of "bold", just after the two asterisks.
    h.highlighter->rehighlight();
    EXPECT_EQ(edittest::formatAt(h.block(0), 2).foreground().color(), QColor(Qt::black));
    EXPECT_EQ(edittest::formatAt(h.block(0), 2).fontWeight(), QFont::Bold);
    h.highlighter->setFormats(saved);
    h.highlighter->rehighlight();
    EXPECT_EQ(roleAt(h.block(0), 2), "bold");
}
