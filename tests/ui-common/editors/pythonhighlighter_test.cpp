#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"

#include "editortesthelpers.h"
#include "hangguard.h"

#include <QSettings>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

QString schemeColour(const QString& scheme, const QString& role)
{
    return colorSchemes.value(scheme).value(role).first.toLower();
}

// The role whose colour the character shows in the "Default" scheme ("default" for plain text). In
// that scheme only "string" and "string2" share a colour; the table below names "string" for both.
QString roleAt(const QTextBlock& block, int pos)
{
    const QString colour = edittest::formatAt(block, pos).foreground().color().name();
    for (const char* role : {"keyword", "operator", "brace", "defclass", "string", "comment", "self",
                                "numbers", "default"})
        if (schemeColour("Default", role) == colour)
            return QString::fromLatin1(role);
    return QStringLiteral("none");
}

struct Highlighted
{
    explicit Highlighted(const QString& text)
    {
        document.setPlainText(text);
        highlighter = new PythonSyntaxHighlighter(&document);
        highlighter->rehighlight();
    }
    QTextBlock block(int n) const { return document.findBlockByNumber(n); }
    QTextDocument document;
    PythonSyntaxHighlighter* highlighter = nullptr;
};

class PythonHighlighterTest : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().setValue("PythonEditor/ColorScheme", "Default"); }
    void TearDown() override { QSettings().remove("PythonEditor/ColorScheme"); }
};

} // namespace

TEST_F(PythonHighlighterTest, SchemesAreListedByNameAndKeepTheirNearEqualColours)
{
    EXPECT_EQ(colorSchemes.keys(),
              (QStringList{"Ayu Dark", "Ayu Light", "Default", "Dracula", "GitHub Dark", "GitHub Light", "Monokai",
                           "One Dark", "Palenight", "Solarized Dark", "Solarized Light"}));
    for (const ColorScheme& scheme : colorSchemes) {
        EXPECT_EQ(scheme.size(), 11);
        for (const ColorSchemeRole& role : scheme)
            EXPECT_TRUE(QColor(role.first).isValid()) << role.first.toStdString();
    }
    EXPECT_EQ(schemeColour("Dracula", "self"), "#bd93f9");
    EXPECT_EQ(schemeColour("Dracula", "numbers"), "#bd93f8");
    EXPECT_EQ(schemeColour("GitHub Light", "default"), "#31292f");
    EXPECT_EQ(schemeColour("GitHub Light", "brace"), "#24292f");
    EXPECT_EQ(colorSchemes.value("One Dark").value("keyword").second, "italic");
}

TEST_F(PythonHighlighterTest, LinesAreColouredByTheRules)
{
    struct Case
    {
        const char* line;
        const char* part; // the first occurrence of this text in the line
        const char* role; // of each of its characters
    };
    const Case cases[] = {
        {"import_data = 1", "import_data", "default"},
        {"print(x)", "print", "keyword"},
        {"exec(code)", "exec", "keyword"},
        {"def run(x):", "def", "keyword"},
        {"def run(x):", "run", "defclass"},
        {"class Foo(object):", "Foo", "defclass"},
        {"s = 'a # b'", "# b'", "comment"},
        {"s = \"value 12\"", "12", "numbers"},
        {"# if x is None", "if", "comment"},
        {"# step 42", "42", "numbers"},
        {"x1 = 2", "x1", "default"},
        {"y = x-5", "-5", "numbers"},
        {"y = x - 5", "-", "operator"},
        {"y = x - 5", "5", "numbers"},
        {"h = 0x1F", "0x1F", "numbers"},
        {"self.value = [1]", "self", "self"},
        {"self.value = [1]", "[", "brace"},
        {"d = {'k': 2.5e-3}", "2.5e-3", "numbers"},
        {"a = b ** 2", "**", "operator"},
        // Triple-quoted strings opened and closed on the line: coloured up to their closing quotes only.
        {"x = \"\"\"a\"\"\" + 1", "\"\"\"a\"\"\"", "string"},
        {"x = \"\"\"a\"\"\" + 1", "+", "operator"},
        {"'''a''' + '''b'''", "+", "operator"},
        {"'''a''' + '''b'''", "'''b'''", "string"},
    };
    for (const Case& c : cases) {
        Highlighted h(QString::fromUtf8(c.line));
        const QString line = QString::fromUtf8(c.line);
        const int start = line.indexOf(QString::fromUtf8(c.part));
        ASSERT_GE(start, 0) << c.line;
        for (int i = start; i < start + int(strlen(c.part)); ++i)
            EXPECT_EQ(roleAt(h.block(0), i).toStdString(), c.role) << c.line << " at " << i;
    }
}

TEST_F(PythonHighlighterTest, TripleQuotedStringsCarryTheirStateAcrossLines)
{
    struct Case
    {
        QStringList lines;
        QList<int> states;
    };
    const QList<Case> cases = {
        {{"a = '''start", "middle 1", "end''' + b", "c = 2"}, {1, 1, 0, 0}},
        {{"a = \"\"\"start", "inside", "done\"\"\""}, {2, 2, 0}},
        // Inside ''' the block is not examined for """.
        {{"t = '''a \"\"\"", "b"}, {1, 1}},
        // Inside """ a line that opens ''' switches to that kind of string.
        {{"t = \"\"\"", "it is ''' here"}, {2, 1}},
        {{"'''one''' and '''two'''", "x"}, {0, 0}},
    };
    for (const Case& c : cases) {
        Highlighted h(c.lines.join('\n'));
        for (int i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(h.block(i).userState(), c.states[i]) << c.lines.join(" | ").toStdString() << " line " << i;
    }

    Highlighted h(QStringLiteral("a = '''start\nmiddle 1\nend''' + b"));
    EXPECT_EQ(roleAt(h.block(1), 0), "string");
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(roleAt(h.block(2), i), "string") << i;
    EXPECT_EQ(roleAt(h.block(2), 7), "operator");
    EXPECT_EQ(roleAt(h.block(2), 9), "default");
}

TEST_F(PythonHighlighterTest, FormatsCarryStyleAndSchemeBackground)
{
    Highlighted h(QStringLiteral("def run(self): return None"));
    const QTextBlock b = h.block(0);
    const QTextCharFormat defclass = edittest::formatAt(b, 4);
    const QTextCharFormat self = edittest::formatAt(b, 8);
    const QTextCharFormat keyword = edittest::formatAt(b, 0);
    EXPECT_EQ(defclass.fontWeight(), QFont::Bold);
    EXPECT_FALSE(defclass.fontItalic());
    EXPECT_TRUE(self.fontItalic());
    EXPECT_NE(self.fontWeight(), QFont::Bold);
    EXPECT_FALSE(keyword.fontItalic());
    EXPECT_NE(keyword.fontWeight(), QFont::Bold);
    for (int i = 0; i < b.text().size(); ++i)
        EXPECT_EQ(edittest::formatAt(b, i).background().color().name(), "#2c2c2c") << i;
    EXPECT_EQ(h.highlighter->ruleCount(), 72);
}

TEST_F(PythonHighlighterTest, StaleSchemeNameLeavesTextUncolouredAndTheTableAsItWas)
{
    QSettings().setValue("PythonEditor/ColorScheme", "No Such Scheme");
    Highlighted h(QStringLiteral("def run(x): return 1"));
    EXPECT_EQ(edittest::formatAt(h.block(0), 0).foreground().style(), Qt::NoBrush);
    EXPECT_EQ(edittest::formatAt(h.block(0), 4).foreground().style(), Qt::NoBrush);
    EXPECT_EQ(colorSchemes.size(), 11);
    EXPECT_FALSE(colorSchemes.contains("No Such Scheme"));

    PythonEdit edit;
    EXPECT_FALSE(edit.palette().brush(QPalette::Base).color().isValid());
    EXPECT_EQ(colorSchemes.size(), 11);
}

TEST_F(PythonHighlighterTest, LongAndUnclosedInputEndsQuickly)
{
    QStringList lines{QStringLiteral("s = '''never closed")};
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("line %1 with 'quotes' and # marks").arg(i);
    ostreltest::HangGuard guard(20000, "unclosed triple quote over 10,000 lines");
    Highlighted h(lines.join('\n'));
    EXPECT_EQ(h.block(10000).userState(), 1);
    EXPECT_EQ(roleAt(h.block(10000), 0), "string");

    Highlighted wide(QString(100000, QLatin1Char('x')) + QStringLiteral(" = 1"));
    EXPECT_EQ(roleAt(wide.block(0), 100003), "numbers");
}
