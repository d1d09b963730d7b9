/*
 * Checks theming at three depths: text handed to the parser, files applied through the object
 * CUI() returns, and pixels of widgets drawn under each theme. The parser tests read their results
 * from a ThemeState of their own, so one case cannot colour the next. The CommonUIThemeTest cases
 * share the application's style, palette and style sheet and a stored setting, so the order of
 * their steps matters. Each of those tests finishes by applying dark.css again. Expected colours
 * are compared mostly as text, through one small formatting helper.
 */
#include "commonui/commonui.h"
#include "theme/themeparser.h"

#include "../uitesthelpers.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QStyleOptionButton>
#include <QTableView>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A failed open is recorded but does not stop the test: the function goes on and returns an empty
// string, so the caller's comparisons fail as well. The failure message carries the path.
QString readResource(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Leaves the header open on purpose: the caller's text has to bring its own HEADER END line if it
// wants a body. The grey has three equal components, so its saturation is zero and darker or
// lighter reduces to scaling the single number 66.
QString header(const QString& sections)
{
    return QStringLiteral("/* HEADER START\n#/ Style: Fusion\n#/ [Named Colors]\nostrelgrey: rgb(66, 66, 66)\n"
                          "ostrelred: rgb(175, 43, 59)\n#/ ![Named Colors]\n")
           + sections;
}

// Comparing this text checks the 8-bit red, green and blue and ignores alpha. QColor's own == also
// compares the 16-bit components, which darker() and lighter() may leave between two 8-bit steps.
// An invalid colour gets a word of its own, because its components would otherwise read as black.
QString rgb(const QColor& c)
{
    return c.isValid() ? QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue())
                       : QStringLiteral("invalid");
}

} // namespace

// Palette entries written in every form: the expected components are worked by hand from Qt's
// HSV arithmetic: darker by f scales the value 66 by 100/f, lighter by f scales it by f/100.
TEST(ThemeParserTest, PaletteEntryFormsGiveTheirColours)
{
    struct Case {
        const char* line;
        // Looked up exactly as given, so leading spaces in the line must be repeated here.
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Window: darker(ostrelgrey, 120)", "Window", "rgb(55, 55, 55)"},     // 66 * 100 / 120
        {"Base: darker(ostrelgrey,150)", "Base", "rgb(44, 44, 44)"},          // 66 * 100 / 150
        {"Dark: darker(ostrelgrey,200)", "Dark", "rgb(33, 33, 33)"},          // 66 / 2
        {"Mid: lighter(ostrelgrey, 50)", "Mid", "rgb(33, 33, 33)"},           // below 100: darker by 200
        {"Light: lighter(ostrelgrey, 1.5)", "Light", "rgb(66, 66, 66)"},      // "1.5" is no integer: 0
        {"Shadow: darker(ostrelgrey, 2.0)", "Shadow", "rgb(66, 66, 66)"},
        {"Text: rgb(300, 0, 0)", "Text", "invalid"},                          // component above 255
        {"Link: rgb(42, 130, 218) trailing words", "Link", "rgb(42, 130, 218)"},
        {"Highlight: named(ostrelred)", "Highlight", "rgb(175, 43, 59)"},
        {"Button: named(nosuchcolour)", "Button", "invalid"},
        {"  Indented: named(ostrelred)", "  Indented", "rgb(175, 43, 59)"},  // key kept as written
        {"Midlight: lighter(ostrelgrey, 150)", "Midlight", "rgb(99, 99, 99)"}, // 66 * 1.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new state for each case, since parsing adds to the maps: a name entered by one line
        // must not be known to the next.
        ThemeState state;
        theme::parseText(header(QStringLiteral("#/ [Palette]\n%1\n#/ ![Palette]\nHEADER END */\n").arg(c.line)), state);
        // Checked before the value is read: QMap::value() gives an invalid colour for an absent
        // key, so a dropped line would otherwise pass the two cases that expect "invalid".
        ASSERT_TRUE(state.paletteColors.contains(c.key));
        EXPECT_EQ(rgb(state.paletteColors.value(c.key)), c.expected);
    }
}

TEST(ThemeParserTest, NamedColoursTakeRgbEntriesOnlyAndKeepTheirIndentation)
{
    ThemeState state;
    // Written out without header(), so the named colours come from these lines alone. The palette
    // asks for "grey", while the entry above it is stored with its two leading spaces.
    theme::parseText(QStringLiteral("#/ [Named Colors]\n  grey: rgb(1, 2, 3)\nalias: named(grey)\n#/ ![Named Colors]\n"
                                    "#/ [Palette]\nWindow: named(grey)\n#/ ![Palette]\nHEADER END */\n"),
                     state);
    EXPECT_EQ(rgb(state.namedColors.value(QStringLiteral("  grey"))), "rgb(1, 2, 3)");
    EXPECT_FALSE(state.namedColors.contains(QStringLiteral("alias")));
    // The unindented name is unknown: an invalid colour, and the name is entered as invalid.
    EXPECT_FALSE(state.paletteColors.value(QStringLiteral("Window")).isValid());
    // value() returns an invalid colour for an absent key too, so contains() is what proves that
    // the failed lookup entered the name.
    ASSERT_TRUE(state.namedColors.contains(QStringLiteral("grey")));
    EXPECT_FALSE(state.namedColors.value(QStringLiteral("grey")).isValid());
}

// A body line is rewritten when it holds one NamedColor, NamedDarker or NamedLighter call with a
// known name. With two calls on one line, as in the sixth case, both stay as written, and so does
// a call whose name is unknown. The header's own form, named(...), means nothing in the body.
TEST(ThemeParserTest, BodyFunctionsExpandOncePerLine)
{
    struct Case {
        const char* body;
        // Expanded colours have no spaces after the commas, unlike the text the rgb() helper
        // makes, so the style sheet is compared directly.
        const char* expected;
    };
    const Case cases[] = {
        {"background: NamedColor(ostrelred);", "background: rgb(175,43,59);"},
        {"background: NamedColor(AlternateBase);", "background: rgb(66,66,66);"}, // a palette key
        {"border: 1px solid NamedDarker(ostrelgrey,150);", "border: 1px solid rgb(44,44,44);"},
        {"background: NamedLighter(ostrelgrey, 125);", "background: rgb(82,82,82);"}, // 66 * 1.25 = 82.5
        {"background: NamedColor(unknown);", "background: NamedColor(unknown);"},
        {"color: NamedColor(ostrelred); background: NamedColor(ostrelgrey);",
         "color: NamedColor(ostrelred); background: NamedColor(ostrelgrey);"},
        {"color: rgb(1, 2, 3); background: named(ostrelred);", "color: rgb(1, 2, 3); background: named(ostrelred);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ThemeState state;
        theme::parseText(header(QStringLiteral("#/ [Palette]\nAlternateBase: named(ostrelgrey)\n#/ ![Palette]\nHEADER END */\n%1")
                                    .arg(c.body)),
                         state);
        // An exact match: the body has no final newline, and none may be added.
        EXPECT_EQ(state.styleSheet, c.expected);
    }
}

TEST(ThemeParserTest, HeaderAndLineEndEdgeCases)
{
    {
        SCOPED_TRACE("no header end: sections read, style sheet empty");
        ThemeState state;
        theme::parseText(header(QStringLiteral("#/ [Palette]\nWindow: named(ostrelgrey)\n#/ ![Palette]\nQWidget { color: red; }\n")),
                         state);
        // Without the end line the parser never gets to a body, so the QWidget rule is not taken
        // for one, although the style and the palette entry before it still count.
        EXPECT_TRUE(state.styleSheet.isEmpty());
        EXPECT_TRUE(state.paletteColors.contains(QStringLiteral("Window")));
        EXPECT_EQ(state.styleName, "Fusion");
    }
    {
        SCOPED_TRACE("trailing space belongs to the style name");
        ThemeState state;
        theme::parseText(QStringLiteral("#/ Style: Fusion \nheader end */\n"), state);
        // This has a consequence in the facade test below, where "Fusion " with its space matches
        // no available style.
        EXPECT_EQ(state.styleName, "Fusion ");
    }
    {
        SCOPED_TRACE("CRLF line ends: entries read, carriage returns kept in the body");
        ThemeState state;
        theme::parseText(QStringLiteral("#/ [Named Colors]\r\nred: rgb(200, 0, 0)\r\n#/ ![Named Colors]\r\n"
                                        "HEADER END */\r\nQWidget {\r\n color: NamedColor(red);\r\n}\r\n"),
                         state);
        EXPECT_EQ(rgb(state.namedColors.value(QStringLiteral("red"))), "rgb(200, 0, 0)");
        // The line break that ends the HEADER END line is not part of the body, which starts
        // straight at QWidget. The expanded line keeps its carriage return like its neighbours.
        EXPECT_EQ(state.styleSheet, "QWidget {\r\n color: rgb(200,0,0);\r\n}\r\n");
    }
    {
        SCOPED_TRACE("a section that is not one of the four opens nothing");
        ThemeState state;
        theme::parseText(QStringLiteral("#/ [Other]\nWindow: rgb(1, 2, 3)\n#/ ![Other]\nHEADER END */\n"), state);
        EXPECT_TRUE(state.paletteColors.isEmpty());
        EXPECT_TRUE(state.namedColors.isEmpty());
    }
    {
        SCOPED_TRACE("a parse adds to the maps and never empties them");
        ThemeState state;
        theme::parseText(QStringLiteral("#/ Style: Fusion\n#/ [Palette]\nLight: rgb(1, 2, 3)\n#/ ![Palette]\nHEADER END */\na"), state);
        // This second text has no Style line, so the name from the first parse must survive, while
        // the body is replaced: the result is "b", not "ab".
        theme::parseText(QStringLiteral("#/ [Palette]\nDark: rgb(4, 5, 6)\n#/ ![Palette]\nHEADER END */\nb"), state);
        // keys() comes back sorted, so Dark stands first although it was added second.
        EXPECT_EQ(state.paletteColors.keys(), (QStringList{"Dark", "Light"}));
        EXPECT_EQ(state.styleName, "Fusion");
        EXPECT_EQ(state.styleSheet, "b");
    }
}

TEST(ThemeParserTest, AMegabyteOfBodyParsesQuickly)
{
    QString text = header(QStringLiteral("HEADER END */\n"));
    const QString rule = QStringLiteral("QWidget { background: NamedColor(ostrelred); }\n");
    // The rule is 47 characters long, so about 22,300 lines are needed to pass 1,048,576
    // characters, each with one call to expand.
    while (text.size() < 1024 * 1024)
        text += rule;
    ThemeState state;
    QElapsedTimer timer;
    timer.start();
    theme::parseText(text, state);
    // elapsed() is in milliseconds. Five seconds is a wide limit that a slow machine can meet, but
    // work growing with the square of the line count would break it.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(state.styleSheet.startsWith(QStringLiteral("QWidget { background: rgb(175,43,59); }")));
    // The check above sees just the first rule; this one covers the whole body down to its last
    // line.
    EXPECT_FALSE(state.styleSheet.contains(QStringLiteral("NamedColor")));
}

// Each shipped theme holds exactly the entries of its tables.
TEST(ThemeParserTest, ShippedThemesParseToTheirTables)
{
    using Map = std::vector<std::pair<const char*, const char*>>;
    // Entries in these tables must stand in QMap's key order, because the key lists are compared
    // as they are. The order goes by character code: "Dark", then "Disabled/...", then
    // "Highlight", and "color" before "color-active".
    struct Theme {
        const char* file;
        Map named;
        Map palette;
        Map icons;
    };
    // Palette colours worked by hand: ostrelgrey 66 darker by 120/150/200/300/110 gives
    // 55/44/33/22/60; halfgrey 127 darker by 120 gives 105 (127 * 257 * 100 / 120 / 257 rounded).
    // altdark's rgb(35, 39, 46) and light's rgb(190, 190, 190) go through QColor's HSV arithmetic.
    auto hsvDarker = [](int r, int g, int b, int f) { return rgb(QColor(r, g, b).darker(f)); };
    auto hsvLighter = [](int r, int g, int b, int f) { return rgb(QColor(r, g, b).lighter(f)); };
    // The tables below keep c_str() pointers into these strings, so the strings must be named
    // locals that live until the loop is done. Using a temporary there would leave a dangling
    // pointer.
    const std::string alt120 = hsvDarker(35, 39, 46, 120).toStdString(), alt150 = hsvDarker(35, 39, 46, 150).toStdString(),
                      alt200 = hsvDarker(35, 39, 46, 200).toStdString(), alt300 = hsvDarker(35, 39, 46, 300).toStdString(),
                      alt110 = hsvDarker(35, 39, 46, 110).toStdString();
    // Lightening stops at full brightness: 190 * 1.5 = 285 and 190 * 3 = 570 both end at 255, so
    // l150 and l300 are the same white. 190 * 1.1 = 209 stays below the limit.
    const std::string l120 = hsvLighter(190, 190, 190, 120).toStdString(), l150 = hsvLighter(190, 190, 190, 150).toStdString(),
                      l300 = hsvLighter(190, 190, 190, 300).toStdString(), l110 = hsvLighter(190, 190, 190, 110).toStdString(),
                      h120 = hsvLighter(127, 127, 127, 120).toStdString(), h150 = hsvLighter(127, 127, 127, 150).toStdString();
    // Expected for both dark.css and altdark.css; a change to the icon colours of one of them
    // needs a table of its own.
    const Map darkIcons = {{"add", "rgb(170, 170, 170)"},          {"color", "rgb(190, 190, 190)"},
                           {"color-active", "rgb(170, 170, 170)"}, {"color-disabled", "rgb(115, 115, 115)"},
                           {"color-selected", "rgb(170, 170, 170)"}, {"messages", "rgb(60, 110, 191)"},
                           {"overlay", "rgb(190, 190, 190)"},      {"remove", "rgb(170, 170, 170)"},
                           {"sidebar", "rgb(170, 170, 170)"},      {"templates", "rgb(30, 191, 53)"}};
    // altdark.css has no "Light" entry, which the facade test below depends on. In light.css the
    // name white stands for rgb(0, 0, 0), and the entries for text are black with it.
    const Theme themes[] = {
        {":/themes/dark.css",
         {{"halfgrey", "rgb(127, 127, 127)"}, {"indicator", "rgb(170, 170, 170)"}, {"offwhite", "rgb(240, 240, 240)"},
          {"ostrelgrey", "rgb(66, 66, 66)"},
          {"ostrelred", "rgb(175, 43, 59)"}, {"white", "rgb(255, 255, 255)"}},
         {{"AlternateBase", "rgb(66, 66, 66)"}, {"Base", "rgb(44, 44, 44)"}, {"BrightText", "rgb(175, 43, 59)"},
          {"Button", "rgb(60, 60, 60)"}, {"ButtonText", "rgb(255, 255, 255)"}, {"Dark", "rgb(33, 33, 33)"},
          {"Disabled/ButtonText", "rgb(127, 127, 127)"}, {"Disabled/Highlight", "rgb(106, 106, 106)"},
          {"Disabled/HighlightedText", "rgb(127, 127, 127)"}, {"Disabled/Text", "rgb(127, 127, 127)"},
          {"Disabled/WindowText", "rgb(127, 127, 127)"}, {"Highlight", "rgb(175, 43, 59)"},
          {"HighlightedText", "rgb(255, 255, 255)"}, {"Light", "rgb(66, 66, 66)"}, {"Link", "rgb(42, 130, 218)"},
          {"Shadow", "rgb(22, 22, 22)"}, {"Text", "rgb(255, 255, 255)"}, {"ToolTipBase", "rgb(255, 255, 255)"},
          {"ToolTipText", "rgb(255, 255, 255)"}, {"Window", "rgb(55, 55, 55)"}, {"WindowText", "rgb(255, 255, 255)"}},
         darkIcons},
        {":/themes/altdark.css",
         {{"halfgrey", "rgb(127, 127, 127)"}, {"indicator", "rgb(160, 166, 176)"}, {"offwhite", "rgb(240, 240, 240)"},
          {"ostrelgrey", "rgb(35, 39, 46)"},
          {"ostrelred", "rgb(175, 43, 59)"}, {"white", "rgb(255, 255, 255)"}},
         {{"AlternateBase", "rgb(35, 39, 46)"}, {"Base", alt150.c_str()}, {"BrightText", "rgb(175, 43, 59)"},
          {"Button", alt110.c_str()}, {"ButtonText", "rgb(255, 255, 255)"}, {"Dark", alt200.c_str()},
          {"Disabled/ButtonText", "rgb(127, 127, 127)"}, {"Disabled/Highlight", "rgb(106, 106, 106)"},
          {"Disabled/HighlightedText", "rgb(127, 127, 127)"}, {"Disabled/Text", "rgb(127, 127, 127)"},
          {"Disabled/WindowText", "rgb(127, 127, 127)"}, {"Highlight", "rgb(175, 43, 59)"},
          {"HighlightedText", "rgb(255, 255, 255)"}, {"Link", "rgb(42, 130, 218)"}, {"Shadow", alt300.c_str()},
          {"Text", "rgb(255, 255, 255)"}, {"ToolTipBase", "rgb(255, 255, 255)"}, {"ToolTipText", "rgb(255, 255, 255)"},
          {"Window", alt120.c_str()}, {"WindowText", "rgb(255, 255, 255)"}},
         darkIcons},
        {":/themes/light.css",
         {{"halfgrey", "rgb(127, 127, 127)"}, {"indicator", "rgb(110, 110, 110)"}, {"offwhite", "rgb(20, 20, 20)"},
          {"ostrelgrey", "rgb(190, 190, 190)"},
          {"ostrelred", "rgb(215, 91, 91)"}, {"white", "rgb(0, 0, 0)"}},
         {{"AlternateBase", "rgb(190, 190, 190)"}, {"Base", l150.c_str()}, {"BrightText", "rgb(215, 91, 91)"},
          {"Button", l110.c_str()}, {"ButtonText", "rgb(0, 0, 0)"}, {"Dark", "rgb(127, 127, 127)"},
          {"Disabled/ButtonText", "rgb(127, 127, 127)"}, {"Disabled/Highlight", h120.c_str()},
          {"Disabled/HighlightedText", "rgb(127, 127, 127)"}, {"Disabled/Text", "rgb(127, 127, 127)"},
          {"Disabled/WindowText", "rgb(127, 127, 127)"}, {"Highlight", "rgb(215, 91, 91)"},
          {"HighlightedText", "rgb(0, 0, 0)"}, {"Light", h150.c_str()}, {"Link", "rgb(42, 130, 218)"},
          {"Shadow", l300.c_str()}, {"Text", "rgb(0, 0, 0)"}, {"ToolTipBase", "rgb(0, 0, 0)"},
          {"ToolTipText", "rgb(0, 0, 0)"}, {"Window", l120.c_str()}, {"WindowText", "rgb(0, 0, 0)"}},
         {{"add", "rgb(170, 170, 170)"}, {"color", "rgb(66, 66, 66)"}, {"color-active", "rgb(66, 66, 66)"},
          {"color-disabled", "rgb(115, 115, 115)"}, {"color-selected", "rgb(170, 170, 170)"},
          {"messages", "rgb(60, 110, 191)"}, {"overlay", "rgb(91, 91, 91)"}, {"remove", "rgb(170, 170, 170)"},
          {"sidebar", "rgb(66, 66, 66)"}, {"templates", "rgb(30, 191, 53)"}}},
    };
    for (const Theme& t : themes) {
        SCOPED_TRACE(t.file);
        ThemeState state;
        theme::parseText(readResource(QString::fromLatin1(t.file)), state);
        EXPECT_EQ(state.styleName, "Fusion");
        // Compares each wanted entry by value, then the two key lists. A missing key shows up in
        // both steps, first as "invalid"; an extra key in the parsed map is caught by the list
        // alone.
        auto check = [](const QMap<QString, QColor>& got, const Map& want) {
            QStringList keys;
            for (const auto& [k, v] : want) {
                keys.append(QString::fromLatin1(k));
                EXPECT_EQ(rgb(got.value(QString::fromLatin1(k))).toStdString(), v) << k;
            }
            EXPECT_EQ(got.keys(), keys);
        };
        check(state.namedColors, t.named);
        check(state.paletteColors, t.palette);
        // Icon options are stored as variants, so they are turned into colours first to go through
        // the same check. A variant that holds no colour becomes an invalid one and fails there.
        QMap<QString, QColor> icons;
        for (auto it = state.iconOptions.begin(); it != state.iconOptions.end(); ++it)
            icons.insert(it.key(), it.value().value<QColor>());
        check(icons, t.icons);
        QStringList md = state.markdownColors.keys();
        EXPECT_EQ(md, (QStringList{"bold", "code", "comment", "header", "image", "italic", "link", "list", "quote", "table"}));
        // Compared with the theme's own named colour rather than a number, so one line serves all
        // themes: 66 grey in dark.css, 190 grey in light.css.
        EXPECT_EQ(state.markdownColors.value(QStringLiteral("comment")), state.namedColors.value(QStringLiteral("ostrelgrey")));
        EXPECT_EQ(state.markdownColors.value(QStringLiteral("header")), state.namedColors.value(QStringLiteral("white")));
        // Every colour function of the body is expanded.
        EXPECT_FALSE(state.styleSheet.contains(QStringLiteral("Named"))) << state.styleSheet.toStdString();
        // An empty style sheet would pass the check above without proving anything; this one
        // requires a real body.
        EXPECT_TRUE(state.styleSheet.contains(QStringLiteral("OstrelSideBar")));
    }
}

// An entry without a group sets its role in the active and disabled groups alike, so it wipes out
// a "Disabled/" entry that sorts before it. "Text" comes after "Disabled/Text" and leaves 2 in
// both groups; "ButtonText" comes before "Disabled/ButtonText", so 4 stays in the disabled group
// and 3 in the active one.
TEST(ThemeParserTest, PaletteEntriesApplyInKeyOrder)
{
    QMap<QString, QColor> entries;
    entries.insert(QStringLiteral("Disabled/Text"), QColor(1, 1, 1));      // sorts before "Text": overwritten
    entries.insert(QStringLiteral("Text"), QColor(2, 2, 2));
    entries.insert(QStringLiteral("ButtonText"), QColor(3, 3, 3));
    entries.insert(QStringLiteral("Disabled/ButtonText"), QColor(4, 4, 4)); // sorts after: stays
    entries.insert(QStringLiteral("Inactive/Extra/Window"), QColor(5, 5, 5)); // first and last parts
    // A key of Qt's role enum, but it is the number of roles and not a role: there is no colour in
    // a palette to set for it.
    entries.insert(QStringLiteral("NColorRoles"), QColor(6, 6, 6));
    entries.insert(QStringLiteral("Nonsense"), QColor(7, 7, 7));
    entries.insert(QStringLiteral("Bogus/Text"), QColor(8, 8, 8));
    const QPalette base(QColor(100, 100, 100));
    const QPalette p = theme::applyPaletteEntries(base, entries);
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(2, 2, 2));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), QColor(2, 2, 2));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), QColor(4, 4, 4));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::ButtonText), QColor(3, 3, 3));
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Window), QColor(5, 5, 5));
    // The "Inactive/Extra/Window" entry must touch its own group alone, so the active window
    // colour is still the one the base palette had.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), base.color(QPalette::Active, QPalette::Window));
}

TEST(ThemeParserTest, TabBackgroundColourByStyle)
{
    // The dark theme's Button rgb(60, 60, 60): lighter by 100 + (180 - 60) / 6 = 120 gives 72, then
    // lighter by 104 gives 74.88, which Qt's 16-bit value rounds to 75.
    QPalette fusion;
    fusion.setColor(QPalette::Button, QColor(60, 60, 60));
    EXPECT_EQ(rgb(theme::tabBackgroundColor(QStringLiteral("Fusion"), fusion)), "rgb(75, 75, 75)");
    // Window rgb(55, 55, 55): ceil((55 * 6.7403e-05 + 0.941693) * 55) = ceil(51.997) = 52.
    QPalette mac;
    mac.setColor(QPalette::Window, QColor(55, 55, 55));
    EXPECT_EQ(rgb(theme::tabBackgroundColor(QStringLiteral("Macintosh"), mac)), "rgb(52, 52, 52)");
    // Created before the call, so that it is in place when the message is logged. The colour is
    // the same as for Fusion, since the palette is the same.
    uitest::MessageCapture capture;
    EXPECT_EQ(rgb(theme::tabBackgroundColor(QStringLiteral("Windows"), fusion)), "rgb(75, 75, 75)");
    EXPECT_TRUE(capture.contains(QStringLiteral("*** FIX ME FOR WINDOWS")));
}

// The facade: reading files, the colour-blind modifications, applying to the application.
TEST(CommonUIThemeTest, ParseAndApplyThroughTheFacade)
{
    // Settings are stored outside this test, so an earlier value could still be on. It must be off
    // here, or dark.css would be parsed together with its modifications.
    QSettings().setValue(QStringLiteral("UseColorblindStyleMods"), false);
    {
        SCOPED_TRACE("a missing file changes nothing");
        const QString before = CUI().styleSheet();
        uitest::MessageCapture capture;
        CUI().parseStyle(QStringLiteral(":/themes/nosuch.css"));
        EXPECT_TRUE(capture.contains(QStringLiteral("Error applying css file: ")));
        EXPECT_EQ(CUI().styleSheet(), before);
    }
    CUI().parseStyle(QStringLiteral(":/themes/dark.css"));
    EXPECT_EQ(CUI().namedColors().value(QStringLiteral("ostrelred")), QColor(175, 43, 59));
    EXPECT_EQ(CUI().iconOptions().value(QStringLiteral("overlay")).value<QColor>(), QColor(190, 190, 190));
    EXPECT_EQ(CUI().markdownColors().value(QStringLiteral("comment")), QColor(66, 66, 66));
    // Parsing fills the maps and the style sheet that the getters return, but the flag stays false
    // until applyStyleToApp() hands them to the application.
    EXPECT_FALSE(CUI().styleIsGlobal());

    CUI().applyStyleToApp();
    EXPECT_TRUE(CUI().styleIsGlobal());
    EXPECT_EQ(CUI().palette().color(QPalette::Active, QPalette::Window), QColor(55, 55, 55));
    EXPECT_EQ(CUI().palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 255, 255)); // "Text" wins
    EXPECT_EQ(CUI().palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(127, 127, 127));
    EXPECT_EQ(qApp->styleSheet(), CUI().styleSheet());
    EXPECT_EQ(rgb(CUI().palette().color(QPalette::Button)), "rgb(60, 60, 60)");
    EXPECT_EQ(rgb(CUI().tabBackgroundColor(CUI().palette())), "rgb(75, 75, 75)");

    {
        SCOPED_TRACE("a second theme keeps the keys it lacks");
        CUI().parseStyle(QStringLiteral(":/themes/altdark.css"));
        // Light comes from dark.css, parsed before; altdark.css has no such key, so the old value
        // shows through. Parsing the two in the other order would prove nothing.
        EXPECT_EQ(CUI().paletteColors().value(QStringLiteral("Light")), QColor(66, 66, 66));
        EXPECT_EQ(CUI().namedColors().value(QStringLiteral("ostrelgrey")), QColor(35, 39, 46));
    }
    {
        SCOPED_TRACE("an unknown style name keeps the style and applies the rest");
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/odd.css");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The space after Fusion is the point of this file: the parser keeps it in the name, so no
        // style can be found for it.
        f.write("#/ Style: Fusion \n#/ [Palette]\nWindow: rgb(10, 20, 30)\n#/ ![Palette]\nHEADER END */\nQLabel { }\n");
        // Closed before parsing, so that the written text has reached the file when it is read
        // back.
        f.close();
        CUI().parseStyle(path);
        uitest::MessageCapture capture;
        CUI().applyStyleToApp();
        EXPECT_TRUE(capture.contains(QStringLiteral("Couldn't set a style named: ")));
        EXPECT_TRUE(capture.contains(QStringLiteral("available styles are:")));
        EXPECT_EQ(CUI().palette().color(QPalette::Window), QColor(10, 20, 30));
        EXPECT_EQ(qApp->styleSheet(), "QLabel { }\n");
    }
    {
        SCOPED_TRACE("colour-blind modifications");
        // Set before parseStyle(), because the modifications are joined in when the file is
        // parsed, not when the theme is applied.
        QSettings().setValue(QStringLiteral("UseColorblindStyleMods"), true);
        uitest::MessageCapture capture;
        CUI().parseStyle(QStringLiteral(":/themes/dark.css"));
        EXPECT_TRUE(capture.contains(QStringLiteral("Found colorblindness modifications for style...")));
        // dark_cb_mods.css: NamedLighter(ostrelgrey, 150) = 66 * 1.5 = 99; lighter 200 = 132.
        EXPECT_TRUE(CUI().styleSheet().contains(QStringLiteral("background: rgb(99,99,99);")));
        EXPECT_TRUE(CUI().styleSheet().contains(QStringLiteral("background: rgb(132,132,132);")));
        EXPECT_TRUE(CUI().styleSheet().trimmed().endsWith(QStringLiteral("}")));
        // Drops the messages from dark.css, so what is found next was logged for light.css.
        capture.clear();
        CUI().parseStyle(QStringLiteral(":/themes/light.css"));
        // The text must match the logged message letter for letter.
        EXPECT_TRUE(capture.contains(QStringLiteral("No colorblindness modifcations for style...")));
        EXPECT_FALSE(CUI().styleSheet().contains(QStringLiteral("rgb(132,132,132)")));
        EXPECT_EQ(CUI().namedColors().value(QStringLiteral("white")), QColor(0, 0, 0));
        QSettings().setValue(QStringLiteral("UseColorblindStyleMods"), false);
    }
    {
        SCOPED_TRACE("the style named by the theme is set; a theme without body leaves no style sheet");
        QTemporaryDir dir;
        // Fusion comes last, so the application is back on the style the shipped themes name.
        for (const char* style : {"Windows", "Fusion"}) {
            const QString path = dir.path() + QStringLiteral("/%1.css").arg(QLatin1String(style));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#/ Style: ") + style + "\nHEADER END */");
            f.close();
            CUI().parseStyle(path);
            CUI().applyStyleToApp();
            // With an application style sheet set, Qt wraps the style in one of its own and the
            // class name would be that of the wrapper. The files here end at the header, so the
            // sheet is empty and the named style itself is seen.
            EXPECT_EQ(QString::fromLatin1(QApplication::style()->metaObject()->className()),
                      QStringLiteral("Q%1Style").arg(QLatin1String(style)));
        }
    }
    EXPECT_TRUE(CUI().icon(QStringLiteral("nosuchiconname")).isNull());
    EXPECT_FALSE(CUI().icon(QStringLiteral("rocket")).isNull());
    // Leave the dark theme in place for any later case.
    CUI().parseStyle(QStringLiteral(":/themes/dark.css"));
    CUI().applyStyleToApp();
}

namespace {

// WCAG 2 contrast ratio of two colours (relative luminance of sRGB), as the side bar's test has it.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve for one channel given from 0 to 1: a straight line near black, a
        // power above it.
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Results run
    // from 1 for equal colours to 1.05 / 0.05 = 21 for black on white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has against `behind`.
double strongest(const QImage& image, const QRect& area, const QColor& behind)
{
    // 1 is the lowest ratio there is, so an area that lies wholly outside the image returns 1 and
    // fails a check for 3.
    double best = 1;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y)) best = std::max(best, contrast(image.pixelColor(x, y), behind));
    return best;
}

} // namespace

// A check box must be seen, ticked or not, on the page and in a table: its frame or tick at 3:1 or
// more against what lies behind it (WCAG 2.1, 1.4.11), in every shipped theme.
TEST(CommonUIThemeTest, CheckBoxesStandOutInEveryTheme)
{
    for (const char* theme : {"light", "dark", "altdark"}) {
        SCOPED_TRACE(theme);
        uitest::applyTheme(QString::fromLatin1(theme));
        // Parent of the boxes and the table, so the widgets of one theme are gone before the next
        // theme is applied.
        QWidget page;
        auto* row = new QHBoxLayout(&page);
        auto* empty = new QCheckBox(QStringLiteral("Replace existing?"), &page);
        auto* ticked = new QCheckBox(QStringLiteral("Baseline group?"), &page);
        ticked->setChecked(true);
        auto* table = new QTableView(&page);
        QStandardItemModel model(2, 1);
        for (int r = 0; r < 2; ++r) {
            auto* item = new QStandardItem(QStringLiteral("Group %1").arg(r));
            item->setCheckable(true);
            // Row 0 is left empty and row 1 ticked, to cover both states in the table as the two
            // boxes do on the page.
            item->setCheckState(r == 0 ? Qt::Unchecked : Qt::Checked);
            model.setItem(r, 0, item);
        }
        table->setModel(&model);
        row->addWidget(empty);
        row->addWidget(ticked);
        row->addWidget(table);
        page.resize(520, 120);
        page.show();
        // Lets the layout and the first paint happen; the rectangles and grabs below depend on the
        // final sizes.
        ostreltest::processEvents();
        uitest::saveScreenshot(&page, QStringLiteral("theme_checkboxes_%1").arg(QString::fromLatin1(theme)));
        const QColor window = CUI().palette().color(QPalette::Active, QPalette::Window);
        const QColor base = CUI().palette().color(QPalette::Active, QPalette::Base);
        for (QCheckBox* box : {empty, ticked}) {
            QStyleOptionButton option;
            option.initFrom(box);
            // Asks the style in use where it puts the indicator, so the label's text stays out of
            // the measured area. The rectangle and the grab below both start at the box's top left
            // corner.
            const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QImage face = box->grab().toImage();
            EXPECT_GE(strongest(face, indicator, window), 3.0) << box->text().toStdString();
        }
        // The viewport is grabbed, not the table, because visualRect() is in viewport coordinates;
        // the table's headers would shift the cells.
        const QImage cells = table->viewport()->grab().toImage();
        for (int r = 0; r < 2; ++r) {
            const QRect cell = table->visualRect(model.index(r, 0));
            // The indicator sits at the cell's start, before the text (which begins some 22 px in).
            const QRect indicator(cell.left(), cell.top(), 19, cell.height());
            // Odd rows lie on AlternateBase when the table alternates its row colours; otherwise
            // both rows lie on Base.
            const QColor behind = r % 2 && table->alternatingRowColors()
                                      ? CUI().palette().color(QPalette::Active, QPalette::AlternateBase)
                                      : base;
            EXPECT_GE(strongest(cells, indicator, behind), 3.0) << "table row " << r;
        }
    }
    CUI().parseStyle(QStringLiteral(":/themes/dark.css"));
    CUI().applyStyleToApp();
}
