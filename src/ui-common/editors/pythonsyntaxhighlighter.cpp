/*
 * Turns a named colour scheme into text formats and paints a Python document with them, one line
 * at a time. The constructor reads the scheme, splits it into background, default and per-role
 * formats, and then builds a rule list holding copies of those formats, so that sequence is fixed.
 * For a line to colour, highlightBlock lays down the default format and runs the rules in list
 * order, later ones painting over earlier ones. It then hands the line to matchMultiline, which
 * carries an open triple-quoted string on to the next line through the block state.
 */
#include "editors/pythonsyntaxhighlighter.h"

#include <QFont>
#include <QSettings>
#include <QTextDocument>

namespace {

// One scheme from its eleven cells, in the order of the roles below.
ColorScheme scheme(std::initializer_list<ColorSchemeRole> cells)
{
    // Cells are paired with roles by position alone and the count is not checked, so each list
    // needs exactly eleven: a twelfth would read past this array, and a missing one would leave
    // "default" without an entry.
    static const char* const roles[] = {"background", "keyword", "operator", "brace",  "defclass", "string",
                                        "string2",    "comment", "self",     "numbers", "default"};
    ColorScheme s;
    int i = 0;
    for (const ColorSchemeRole& cell : cells)
        s.insert(QString::fromLatin1(roles[i++]), cell);
    return s;
}

// The style is later searched for "bold" and "italic"; "normal" contains neither, so such a cell
// sets colours only.
ColorSchemeRole c(const char* colour, const char* style = "normal")
{
    return {QString::fromLatin1(colour), QString::fromLatin1(style)};
}

// QMap keeps its keys sorted, so a walk through the schemes starts at "Ayu Dark" whatever the
// order of the inserts. The names double as values of the setting: after a rename, a stored old
// name finds no scheme.
QMap<QString, ColorScheme> buildColorSchemes()
{
    QMap<QString, ColorScheme> m;
    m.insert("Default", scheme({c("#2C2C2C"), c("#45C6D6"), c("#D6BB9A"), c("#BEC0C2"), c("#FF8080", "bold"),
                                c("#D69545"), c("#D69545"), c("#A8ABB0"), c("#9AA7D6", "italic"), c("#8A602C"),
                                c("#FFFFFF")}));
    m.insert("Solarized Dark", scheme({c("#002b36"), c("#6c9900"), c("#849900"), c("#769496"), c("#268bc8"),
                                       c("#2aa198"), c("#2aa198"), c("#657b83", "italic"), c("#839496"),
                                       c("#d33682"), c("#839496")}));
    m.insert("Solarized Light", scheme({c("#fdf6e3"), c("#26a5dc"), c("#859900"), c("#657b83"), c("#657b83"),
                                        c("#30a198"), c("#30a198"), c("#9ba1a1", "italic"), c("#657b83"),
                                        c("#d33682"), c("#657b83")}));
    m.insert("One Dark", scheme({c("#282c34"), c("#c678dd", "italic"), c("#56b6c2"), c("#abb2bf"), c("#61afef"),
                                 c("#98c379"), c("#98c379"), c("#7f848e"), c("#e5c07b"), c("#d19a66"),
                                 c("#abb2bf")}));
    m.insert("Ayu Dark", scheme({c("#0b0e14"), c("#ff8f40"), c("#f19668"), c("#bfbdb6"), c("#59c2ff"),
                                 c("#aad945"), c("#aad945"), c("#60676e", "italic"), c("#d1a5fe"), c("#d2a6ff"),
                                 c("#bfbdb6")}));
    m.insert("Ayu Light", scheme({c("#f8f9fa"), c("#fa8d3e"), c("#ed9366"), c("#5c6166"), c("#399ee6"),
                                  c("#86b300"), c("#86b300"), c("#acaeb1", "italic"), c("#a37acc"), c("#a37acc"),
                                  c("#656166")}));
    m.insert("Dracula", scheme({c("#282a36"), c("#ff79c6"), c("#ff79c6"), c("#f8f8f2"), c("#50fa7b"), c("#f1fa8c"),
                                c("#f1fa8c"), c("#6272a4"), c("#bd93f9", "italic"), c("#bd93f8"), c("#f8f8f2")}));
    m.insert("GitHub Dark", scheme({c("#0d1117"), c("#ff7b72"), c("#ff7b72"), c("#c9d1d9"), c("#d2a8ff"),
                                    c("#a5d6ff"), c("#a5d6ff"), c("#8b949e"), c("#c9d1d9"), c("#79c0ff"),
                                    c("#c9d1d9")}));
    m.insert("GitHub Light", scheme({c("#ffffff"), c("#cf222e"), c("#cf222e"), c("#24292f"), c("#953800"),
                                     c("#0a3069"), c("#0a3069"), c("#727781"), c("#24292f"), c("#0550ae"),
                                     c("#31292f")}));
    m.insert("Monokai", scheme({c("#2d2a2e"), c("#78cbd0", "italic"), c("#ff6188"), c("#939293"), c("#a9dc76"),
                                c("#ffd866"), c("#ffd866"), c("#727072", "italic"), c("#c1c0c0", "italic"),
                                c("#ab9df2"), c("#fcfcfa")}));
    m.insert("Palenight", scheme({c("#292d3e"), c("#c792ea"), c("#c792ea"), c("#bfc7d5"), c("#82aaff"),
                                  c("#c3e88d"), c("#c3e88d"), c("#697098", "italic"), c("#89ddff"), c("#f78c6c"),
                                  c("#bfc7d5")}));
    return m;
}

} // namespace

// The extern declaration in the header gives this const object external linkage. It is filled
// during static initialisation, whose order across source files is not fixed, so a static object
// elsewhere must not read it from its own constructor.
const QMap<QString, ColorScheme> colorSchemes = buildColorSchemes();

PythonSyntaxHighlighter::PythonSyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
    // Plain words: initializeRules puts a word boundary on both sides, so "in" is not found inside
    // "print".
    keywords = QStringList{"and",  "assert", "break", "class", "continue", "def",   "del",    "elif",
                           "else", "except", "exec",  "finally", "for",    "from",  "global", "if",
                           "import", "in",   "is",    "lambda", "not",     "or",    "pass",   "print",
                           "raise", "return", "try",  "while",  "yield",   "None",  "True",   "False"};
    // These are used as patterns just as they stand, so a character with a meaning in regular
    // expressions is escaped. Overlaps such as "=" and "==" do no harm, because all operators
    // share one format.
    operators = QStringList{"=",    "==",   "!=", "<",    "<=",   ">",    ">=",   "\\+",  "-",
                            "\\*",  "/",    "//", "%",    "\\*\\*", "\\+=", "-=",   "\\*=", "/=",
                            "%=",   "\\^",  "\\|", "&",   "~",    ">>",   "<<"};
    braces = QStringList{"{", "}", "\\(", "\\)", "\\[", "]"};

    const QString schemeName =
        QSettings().value(QStringLiteral("PythonEditor/ColorScheme"), QStringLiteral("Default")).toString();
    // A copy: the table itself is never changed, also not for a name it does not hold.
    ColorScheme roles = colorSchemes.value(schemeName);
    // The background must be known first, because getTextCharFormat writes it into each format
    // made below. take() also removes the role, which keeps it out of styles. For an unknown
    // scheme name roles is empty, so backgroundColor stays invalid and the formats stay plain.
    if (roles.contains(QStringLiteral("background")))
        backgroundColor = QColor(roles.take(QStringLiteral("background")).first);
    if (roles.contains(QStringLiteral("default"))) {
        const ColorSchemeRole role = roles.take(QStringLiteral("default"));
        defaultFormat = getTextCharFormat(QColor(role.first), role.second);
    }
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
        styles.insert(it.key(), getTextCharFormat(QColor(it.value().first), it.value().second));

    tripleSingleQuote.setPattern(QStringLiteral("'''"));
    tripleDoubleQuote.setPattern(QStringLiteral("\"\"\""));
    // Last, because the rules receive copies of the formats: a change to styles after this call
    // would not reach them.
    initializeRules();
}

PythonSyntaxHighlighter::~PythonSyntaxHighlighter() = default;

// Appends the rules in painting order. A keyword inside quotes, as in "if not", first gets the
// keyword format and then the string format, which is why strings come later. A role missing from
// styles yields an empty format, so the number of rules does not depend on the scheme.
void PythonSyntaxHighlighter::initializeRules()
{
    for (const QString& keyword : keywords)
        rules.append(HighlightingRule(QStringLiteral("\\b%1\\b").arg(keyword), 0, styles.value("keyword")));
    for (const QString& op : operators)
        rules.append(HighlightingRule(op, 0, styles.value("operator")));
    for (const QString& brace : braces)
        rules.append(HighlightingRule(brace, 0, styles.value("brace")));
    rules.append(HighlightingRule(QStringLiteral("\\bself\\b"), 0, styles.value("self")));
    // An escaped quote does not end the string: in "a\"b" the first class takes a, the group takes
    // \" and b, and only then does the last quote match. A string with no closing quote on the
    // line is not matched.
    rules.append(HighlightingRule(QStringLiteral("\"[^\"\\\\]*(\\\\.[^\"\\\\]*)*\""), 0, styles.value("string")));
    rules.append(HighlightingRule(QStringLiteral("'[^'\\\\]*(\\\\.[^'\\\\]*)*'"), 0, styles.value("string")));
    // Group 1 is the name alone: in "def run(self)" this paints "run" and leaves "def" in its
    // keyword format.
    rules.append(HighlightingRule(QStringLiteral("\\bdef\\b\\s*(\\w+)"), 1, styles.value("defclass")));
    rules.append(HighlightingRule(QStringLiteral("\\bclass\\b\\s*(\\w+)"), 1, styles.value("defclass")));
    rules.append(HighlightingRule(QStringLiteral("#[^\\n]*"), 0, styles.value("comment")));
    rules.append(HighlightingRule(QStringLiteral("\\b[+-]?[0-9]+[lL]?\\b"), 0, styles.value("numbers")));
    rules.append(HighlightingRule(QStringLiteral("\\b[+-]?0[xX][0-9A-Fa-f]+[lL]?\\b"), 0, styles.value("numbers")));
    // In 1.5e-3 the first number rule finds only pieces, such as the 1; this one covers the point
    // and the exponent too.
    rules.append(HighlightingRule(QStringLiteral("\\b[+-]?[0-9]+(?:\\.[0-9]+)?(?:[eE][+-]?[0-9]+)?\\b"), 0,
                                  styles.value("numbers")));
}

// The style is searched for its parts, so "bold italic" would set both, and an empty style sets
// neither.
QTextCharFormat PythonSyntaxHighlighter::getTextCharFormat(const QColor& colour, const QString& style) const
{
    QTextCharFormat format;
    format.setForeground(QBrush(colour, Qt::SolidPattern));
    format.setBackground(QBrush(backgroundColor, Qt::SolidPattern));
    if (style.contains(QLatin1String("bold"), Qt::CaseInsensitive))
        format.setFontWeight(QFont::Bold);
    if (style.contains(QLatin1String("italic"), Qt::CaseInsensitive))
        format.setFontItalic(true);
    return format;
}

QTextCharFormat PythonSyntaxHighlighter::getTextCharFormat(const QString& colourName, const QString& style) const
{
    return getTextCharFormat(QColor(colourName), style);
}

// Qt calls this for a changed block, and goes on to the following block when the state set here
// differs from the earlier one.
void PythonSyntaxHighlighter::highlightBlock(const QString& text)
{
    setFormat(0, text.length(), defaultFormat);
    for (HighlightingRule& rule : rules) {
        // indexIn leaves its result in the expression itself; pos, cap and matchedLength below
        // describe that latest search.
        QRegExp& expression = rule.expression;
        int index = expression.indexIn(text, 0);
        while (index >= 0) {
            int start = expression.pos(rule.nth);
            int length = expression.cap(rule.nth).length();
            if (start < 0) {
                // The group took no part in the match: go on after the whole match.
                start = index;
                length = 0;
            } else {
                setFormat(start, length, rule.format);
            }
            // The search resumes after the painted span: for "def run" the group starts at 4 and
            // is 3 long, so it goes on at 7.
            int next = start + length;
            // An empty span would find itself again.
            if (next <= index)
                next = index + qMax(1, expression.matchedLength());
            index = expression.indexIn(text, next);
        }
    }
    // A block keeps its state from the previous pass. Without this reset, a line whose triple
    // quotes were deleted would still count as open.
    setCurrentBlockState(0);
    const QTextCharFormat string2 = styles.value(QStringLiteral("string2"));
    // If the first call leaves the line open in state 1, the second is skipped, so it cannot
    // replace that state with 2.
    if (!matchMultiline(text, tripleSingleQuote, 1, string2))
        matchMultiline(text, tripleDoubleQuote, 2, string2);
}

// Paints the strings that use this delimiter and returns true when the line ends inside one.
bool PythonSyntaxHighlighter::matchMultiline(const QString& text, QRegExp& delimiter, int inState,
                                             const QTextCharFormat& style)
{
    int start = 0;
    int skip = 0;
    // The string was opened on an earlier line, so it runs from column 0 and there are no opening
    // quotes to step over: a delimiter at column 0 closes it.
    if (previousBlockState() == inState) {
        start = 0;
        skip = 0;
    } else {
        start = delimiter.indexIn(text);
        if (start < 0)
            return currentBlockState() == inState;
        // Without this skip the search for the end would find the opening quotes again.
        skip = delimiter.matchedLength();
    }
    while (start >= 0) {
        // For x = '''a''' the start is 4 and the search begins at 7; it finds the end at 8, so the
        // length is 8 + 3 - 4 = 7.
        const int end = delimiter.indexIn(text, start + skip);
        int length = 0;
        if (end >= 0) {
            // Up to and including the closing quotes.
            length = end + delimiter.matchedLength() - start;
            setCurrentBlockState(0);
        } else {
            // The next line reads this value as its previous state and continues the string. The
            // search below then starts at the end of the text, finds nothing and ends the loop.
            setCurrentBlockState(inState);
            length = text.length() - start;
        }
        setFormat(start, length, style);
        start = delimiter.indexIn(text, start + length);
        // Every later string on the line starts with its own opening quotes.
        skip = delimiter.matchedLength();
    }
    return currentBlockState() == inState;
}
