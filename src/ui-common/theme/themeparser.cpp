/*
 * Turns a theme's text into colours, a style name and a style sheet, and derives palettes and a
 * background colour from such data. parseText walks the header line by line, sends entries through
 * parseEntry into the map of the open section, and stops at the header's end. Only then does it
 * expand the colour functions of the body, so a body line can use any colour the header gave. The
 * named colours are the shared state: header entries look names up there and add the ones they
 * miss. applyPaletteEntries and tabBackgroundColor work from their arguments alone.
 */
#include "theme/themeparser.h"

#include <QDebug>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

// This accessor and those after it keep their pattern in a function-local static, so it is built
// on the first call and then shared by reference.
const QRegularExpression& styleLine()
{
    static const QRegularExpression re(QStringLiteral("#/ [Ss][Tt][Yy][Ll][Ee]:\\s+(.*)\\s?"));
    return re;
}
const QRegularExpression& sectionStart()
{
    static const QRegularExpression re(QStringLiteral("#/ \\[(.*)\\]"));
    return re;
}
// The "!" before the bracket is what tells an end from a start: "#/ ![x]" cannot match
// sectionStart, which needs the bracket straight after "#/ ".
const QRegularExpression& sectionEnd()
{
    static const QRegularExpression re(QStringLiteral("#/ !\\[(.*)\\]"));
    return re;
}
const QRegularExpression& headerEnd()
{
    static const QRegularExpression re(
        QStringLiteral("\\s*[Hh][Ee][Aa][Dd][Ee][Rr] [Ee][Nn][Dd]\\s*\\*/\\s*"));
    return re;
}
// For "Base: rgb(1, 2, 3)" the captures are "Base", "1", "2" and "3". The key is the whole text
// before the colon, leading blanks included, and text after the closing bracket does not stop a
// match.
const QRegularExpression& rgbEntry()
{
    static const QRegularExpression re(
        QStringLiteral("^(.*):\\s*rgb\\(([0-9]+),\\s*([0-9]+),\\s*([0-9]+)\\)\\s*"));
    return re;
}
// The referenced name may hold letters only: "named(blue2)" is no entry, even if a colour of that
// name was defined.
const QRegularExpression& namedEntry()
{
    static const QRegularExpression re(QStringLiteral("^(.*):\\s*named\\(([A-Za-z]+)\\)\\s*"));
    return re;
}
const QRegularExpression& lighterEntry()
{
    static const QRegularExpression re(
        QStringLiteral("^(.*):\\s*lighter\\(([A-Za-z]+),\\s*(\\d+\\.*\\d*)\\)\\s*"));
    return re;
}
const QRegularExpression& darkerEntry()
{
    static const QRegularExpression re(
        QStringLiteral("^(.*):\\s*darker\\(([A-Za-z]+),\\s*(\\d+\\.*\\d*)\\)\\s*"));
    return re;
}

enum class Section { None, Named, Palette, Icon, Markdown };

// The section a "[...]" name opens or closes: the text between the first "[" and the last "]".
Section sectionOf(const QString& line)
{
    // The "#/ " and "!" before the bracket play no part here, so start and end markers give the
    // same section. The name is compared in lower case and by its beginning: "[Palette colours]"
    // is Palette.
    const int open = line.indexOf(QLatin1Char('['));
    const int close = line.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close <= open) return Section::None;
    const QString name = line.mid(open + 1, close - open - 1).toLower();
    if (name.startsWith(QLatin1String("named"))) return Section::Named;
    if (name.startsWith(QLatin1String("palette"))) return Section::Palette;
    if (name.startsWith(QLatin1String("icon"))) return Section::Icon;
    if (name.startsWith(QLatin1String("markdown"))) return Section::Markdown;
    return Section::None;
}

// A component above 255 (or too long to be a number) makes the colour invalid.
QColor rgbColor(const QString& r, const QString& g, const QString& b)
{
    bool okR = false, okG = false, okB = false;
    const int red = r.toInt(&okR), green = g.toInt(&okG), blue = b.toInt(&okB);
    // Negative numbers need no test, since rgbEntry admits digits only.
    if (!okR || !okG || !okB || red > 255 || green > 255 || blue > 255) return QColor();
    return QColor(red, green, blue);
}

// An unknown name is recorded as invalid, and a later rgb entry in the named section overwrites
// it. Entries already resolved do not follow: with "Window: named(blue)" read before "blue: rgb(0,
// 0, 255)", Window stays invalid.
QColor namedColor(const QString& name, QMap<QString, QColor>& namedColors)
{
    auto it = namedColors.constFind(name);
    if (it != namedColors.constEnd()) return it.value();
    namedColors.insert(name, QColor());
    return QColor();
}

// An invalid colour passes through unchanged, so an unknown name is still recognisable after the
// adjustment.
QColor lighterBy(const QColor& c, int factor)
{
    return c.isValid() ? c.lighter(factor) : c;
}
QColor darkerBy(const QColor& c, int factor)
{
    return c.isValid() ? c.darker(factor) : c;
}

// A body colour: the named colours first, then the palette entries by their key.
bool bodyColor(const QString& name, const ThemeState& state, QColor* color)
{
    // A named colour recorded as invalid still counts as found and hides a palette entry with the
    // same key.
    auto named = state.namedColors.constFind(name);
    if (named != state.namedColors.constEnd()) {
        *color = named.value();
        return true;
    }
    auto palette = state.paletteColors.constFind(name);
    if (palette != state.paletteColors.constEnd()) {
        *color = palette.value();
        return true;
    }
    return false;
}

QString rgbText(const QColor& c)
{
    return QStringLiteral("rgb(%1,%2,%3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Expands at most one colour function of a body line; a line naming no known colour stays as it is.
QString expandBodyLine(const QString& line, const ThemeState& state)
{
    // The call patterns capture the arguments; the span patterns mark the text to replace. The
    // greedy ".*" runs to the last fitting ")" on the line, so a second call or a later bracket
    // becomes part of the captured name.
    static const QRegularExpression colorCall(QStringLiteral("NamedColor\\((.*)\\)"));
    static const QRegularExpression lighterCall(QStringLiteral("NamedLighter\\((.*),\\s*(\\d+\\.*\\d*)\\)"));
    static const QRegularExpression darkerCall(QStringLiteral("NamedDarker\\((.*),\\s*(\\d+\\.*\\d*)\\)"));
    static const QRegularExpression colorSpan(QStringLiteral("NamedColor\\(.*\\)"));
    static const QRegularExpression lighterSpan(QStringLiteral("NamedLighter\\(.*\\)"));
    static const QRegularExpression darkerSpan(QStringLiteral("NamedDarker\\(.*\\)"));

    QColor color;
    const QRegularExpression* span = nullptr;
    QRegularExpressionMatch m = colorCall.match(line);
    if (m.hasMatch()) {
        if (!bodyColor(m.captured(1), state, &color)) return line;
        span = &colorSpan;
    } else if ((m = lighterCall.match(line)).hasMatch()) {
        if (!bodyColor(m.captured(1), state, &color)) return line;
        color = lighterBy(color, theme::parseFactor(m.captured(2)));
        span = &lighterSpan;
    } else if ((m = darkerCall.match(line)).hasMatch()) {
        if (!bodyColor(m.captured(1), state, &color)) return line;
        color = darkerBy(color, theme::parseFactor(m.captured(2)));
        span = &darkerSpan;
    } else {
        return line;
    }
    // The name was known but its colour never became valid, so the call is left in the text.
    if (!color.isValid()) return line;
    QString expanded = line;
    const QRegularExpressionMatch s = span->match(line);
    // With blue as (0, 0, 255), "color: NamedColor(blue);" becomes "color: rgb(0,0,255);".
    expanded.replace(s.capturedStart(), s.capturedLength(), rgbText(color));
    return expanded;
}

} // namespace

namespace theme {

int parseFactor(const QString& text)
{
    // Only whole numbers convert: "120" gives 120, while "1.5" matches the entry patterns but
    // gives 0.
    bool ok = false;
    const int f = text.toInt(&ok);
    return ok ? f : 0;
}

QColor parseEntry(const QString& line, QMap<QString, QColor>& namedColors, bool rgbOnly, QString* key,
                  bool* found)
{
    *found = false;
    // An rgb form with a component out of range still counts as found, so the caller stores its
    // key with an invalid colour.
    QRegularExpressionMatch m = rgbEntry().match(line);
    if (m.hasMatch()) {
        *found = true;
        *key = m.captured(1);
        return rgbColor(m.captured(2), m.captured(3), m.captured(4));
    }
    // Named colours are defined by literal values only, so they cannot refer to one another.
    if (rgbOnly) return QColor();
    if ((m = namedEntry().match(line)).hasMatch()) {
        *found = true;
        *key = m.captured(1);
        return namedColor(m.captured(2), namedColors);
    }
    if ((m = lighterEntry().match(line)).hasMatch()) {
        *found = true;
        *key = m.captured(1);
        return lighterBy(namedColor(m.captured(2), namedColors), parseFactor(m.captured(3)));
    }
    if ((m = darkerEntry().match(line)).hasMatch()) {
        *found = true;
        *key = m.captured(1);
        return darkerBy(namedColor(m.captured(2), namedColors), parseFactor(m.captured(3)));
    }
    return QColor();
}

void parseText(const QString& text, ThemeState& state)
{
    // Each section has its own flag, so several can be open at once. A line goes to the first open
    // section that accepts it, in the order palette, icon, markdown, named.
    bool named = false, palette = false, icon = false, markdown = false;
    int linesRead = 0;
    bool sawHeaderEnd = false;

    // The stream needs a pointer to a non-const string, hence the copy.
    QString source = text;
    QTextStream stream(&source, QIODevice::ReadOnly);
    QString line;
    while (stream.readLineInto(&line)) {
        ++linesRead;
        QString key;
        bool found = false;
        if (palette) {
            const QColor c = parseEntry(line, state.namedColors, false, &key, &found);
            if (found) {
                state.paletteColors.insert(key, c);
                continue;
            }
        }
        if (icon) {
            const QColor c = parseEntry(line, state.namedColors, false, &key, &found);
            if (found) {
                state.iconOptions.insert(key, c);
                continue;
            }
        }
        if (markdown) {
            const QColor c = parseEntry(line, state.namedColors, false, &key, &found);
            if (found) {
                state.markdownColors.insert(key, c);
                continue;
            }
        }
        if (named) {
            const QColor c = parseEntry(line, state.namedColors, true, &key, &found);
            if (found) {
                state.namedColors.insert(key, c);
                continue;
            }
        }

        // Reached when no open section took the line as an entry.
        QRegularExpressionMatch m = styleLine().match(line);
        if (m.hasMatch()) {
            state.styleName = m.captured(1);
            continue;
        }
        const bool opens = sectionStart().match(line).hasMatch();
        const bool closes = !opens && sectionEnd().match(line).hasMatch();
        if (opens || closes) {
            switch (sectionOf(line)) {
            case Section::Named: named = opens; break;
            case Section::Palette: palette = opens; break;
            case Section::Icon: icon = opens; break;
            case Section::Markdown: markdown = opens; break;
            case Section::None: break;
            }
            continue;
        }
        // This line is already counted in linesRead, so the body starts on the line after it.
        if (headerEnd().match(line).hasMatch()) {
            sawHeaderEnd = true;
            break;
        }
    }

    QStringList body;
    if (sawHeaderEnd) {
        // The index carries over because both ways of reading break lines at "\n": with the
        // header's end on the third line, linesRead is 3 and parts.at(3) is the first body line.
        // With "\r\n" endings the "\r" stays on the body lines.
        const QStringList parts = text.split(QLatin1Char('\n'));
        body.reserve(std::max(0, int(parts.size()) - linesRead));
        for (int i = linesRead; i < parts.size(); ++i)
            body.append(expandBodyLine(parts.at(i), state));
    }
    // The style sheet is replaced on every parse, whereas styleName keeps its earlier value if the
    // header has no style line.
    state.styleSheet = body.join(QLatin1Char('\n'));
}

QPalette applyPaletteEntries(QPalette palette, const QMap<QString, QColor>& entries)
{
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    const QMetaEnum groups = QMetaEnum::fromType<QPalette::ColorGroup>();
    // Where two keys touch the same role and group, the later one wins: "Base" sorts before
    // "Disabled/Base", so the disabled group keeps its own colour.
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QString& key = it.key();
        bool roleOk = false;
        if (!key.contains(QLatin1Char('/'))) {
            const int role = roles.keyToValue(key.toLatin1().constData(), &roleOk);
            if (!roleOk || role == QPalette::NColorRoles) continue;
            palette.setBrush(QPalette::All, QPalette::ColorRole(role), QBrush(it.value()));
            continue;
        }
        const QString groupName = key.section(QLatin1Char('/'), 0, 0);
        const QString roleName = key.section(QLatin1Char('/'), -1, -1);
        bool groupOk = false;
        const int group = groups.keyToValue(groupName.toLatin1().constData(), &groupOk);
        const int role = roles.keyToValue(roleName.toLatin1().constData(), &roleOk);
        // The count markers are valid enum names, so keyToValue accepts them, but they stand for
        // no group or role and must be refused separately.
        if (!groupOk || !roleOk || role == QPalette::NColorRoles || group == QPalette::NColorGroups) continue;
        palette.setBrush(QPalette::ColorGroup(group), QPalette::ColorRole(role), QBrush(it.value()));
    }
    return palette;
}

QColor tabBackgroundColor(const QString& styleName, const QPalette& palette)
{
    if (styleName == QLatin1String("Macintosh")) {
        const QColor window = palette.color(palette.currentColorGroup(), QPalette::Window);
        const int g = qGray(window.rgb());
        // A window grey of 236 gives about 225.99, rounded up to 226. Hue is kept and saturation
        // cut to three quarters.
        const int value = int(std::ceil((g * 6.740331491712701e-05 + 0.941692817679558) * g));
        QColor c;
        c.setHsv(window.hsvHue(), int(window.hsvSaturation() * 0.75), std::min(255, value), 255);
        return c.toRgb();
    }
    if (styleName != QLatin1String("Fusion")) qDebug() << "*** FIX ME FOR WINDOWS";
    const QColor button = palette.color(palette.currentColorGroup(), QPalette::Button);
    const int g = qGray(button.rgb());
    // Darker buttons are lightened more: grey 60 gives (180 - 60) / 6 = 20, so a factor of 120.
    // From grey 169 upwards the minimum of 1 applies, a factor of 101.
    QColor c = button.lighter(100 + std::max(1, (180 - g) / 6));
    c.setHsv(c.hsvHue(), int(c.hsvSaturation() * 0.75), c.value(), 255);
    return c.lighter(104).toRgb();
}

} // namespace theme
