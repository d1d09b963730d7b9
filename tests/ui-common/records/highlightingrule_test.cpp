// Highlighting rules: the pattern is compiled case-sensitively; a bad pattern is kept as text and
// matches nothing.

#include "records/highlightingrule.h"

#include <gtest/gtest.h>

TEST(HighlightingRuleTest, PatternIsCompiledCaseSensitively)
{
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    struct Case { const char* pattern; const char* text; int found; };
    const Case cases[] = {
        {"\\bdef\\b", "  def run():", 2},
        {"\\bdef\\b", "  DEF run():", -1},
        {"\\bdef\\b", "undefined", -1},
        {"#[^\n]*", "x = 1  # note", 7},
    };
    for (const Case& c : cases) {
        const HighlightingRule rule(QString::fromLatin1(c.pattern), 0, bold);
        EXPECT_TRUE(rule.expression.isValid());
        EXPECT_EQ(rule.expression.indexIn(QString::fromLatin1(c.text)), c.found) << c.pattern << " in " << c.text;
    }
}

TEST(HighlightingRuleTest, InvalidPatternIsKeptAndMatchesNothing)
{
    QTextCharFormat format;
    format.setForeground(Qt::red);
    const HighlightingRule rule(QStringLiteral("(unclosed"), 1, format);
    EXPECT_EQ(rule.pattern, QStringLiteral("(unclosed"));
    EXPECT_FALSE(rule.expression.isValid());
    EXPECT_EQ(rule.expression.indexIn(QStringLiteral("(unclosed")), -1);

    // A copy carries all four members.
    HighlightingRule copy = rule;
    EXPECT_EQ(copy.pattern, rule.pattern);
    EXPECT_EQ(copy.nth, 1);
    EXPECT_EQ(copy.format.foreground().color(), QColor(Qt::red));
}
