/*
 * Renders the icons that CUI() hands out and judges them by their pixels. Each icon is turned into
 * an image of a fixed format, from which the helpers read a colour or an amount of ink. On that
 * basis the tests compare lookup by name with lookup by code point, and check colours per mode and
 * theme as well as glyph size. The theme belongs to the shared facade, so a theme loaded in one
 * test stays loaded for those that run after it. The last test also writes a picture of many
 * glyphs to disk.
 */
#include "commonui/commonui.h"

#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// The pixmap is requested anew on each call, so an icon made earlier shows the colours in force
// now. One common pixel format lets two images be compared with == and keeps the colours free of
// premultiplied alpha.
QImage imageOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal, int size = 32)
{
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The most opaque pixel of the image: the body of the glyph.
QColor inkOf(const QImage& image)
{
    // Starts fully transparent, so a blank image yields alpha 0, and its rgb() then reads as
    // black.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Smoothed edge pixels have lower alpha and lose to the body. Among equals the first
            // pixel found stays, since the comparison is strict.
            if (c.alpha() > best.alpha()) best = c;
        }
    return best;
}

// Counts faint edge pixels as whole ones, so the result is slightly larger than the true area of
// the glyph.
int inkedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > 0) ++n;
    return n;
}

} // namespace

TEST(CommonUIIconsTest, NamesAndCodePointsGiveTheSameGlyph)
{
    // Code points from the font's style sheet: times f00d, rocket f135, sitemap f0e8,
    // life-ring f1cd, arrow-right f061.
    struct Case {
        const char* name;
        int codePoint;
    };
    const Case cases[] = {
        {"times", 0xF00D}, {"rocket", 0xF135}, {"sitemap", 0xF0E8}, {"lifering", 0xF1CD}, {"arrowright", 0xF061},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon byName = CUI().icon(QString::fromLatin1(c.name));
        const QIcon byCode = CUI().icon(c.codePoint);
        ASSERT_FALSE(byName.isNull());
        const QImage image = imageOf(byName);
        // Two blank images would be equal too, so some ink is required before the comparison means
        // anything.
        EXPECT_GT(inkedPixels(image), 20);
        EXPECT_EQ(image, imageOf(byCode));
    }
}

TEST(CommonUIIconsTest, GlyphsDifferFromEachOther)
{
    EXPECT_NE(imageOf(CUI().icon(0xF00D)), imageOf(CUI().icon(0xF135)));
}

TEST(CommonUIIconsTest, UnknownNamesAndCodePointsGiveNullIcons)
{
    // Names must match exactly: "lifering" is known but "life-ring" is not, and "Rocket" fails
    // where "rocket" works.
    for (const char* name : {"no-such-icon", "life-ring", "", "Rocket"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CUI().icon(QString::fromLatin1(name)).isNull());
    }
    // Being positive is not enough for a code point: 0x41 has no icon either.
    for (int code : {0, -5, 0x41, 0xF8FF})
        EXPECT_TRUE(CUI().icon(code).isNull()) << code;
}

TEST(CommonUIIconsTest, InvokingIconByNameGivesTheIconWithoutOptions)
{
    QIcon invoked;
    // The method is looked up by its name and argument types at run time. A changed signature
    // would still compile here, and only the false result would reveal it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&CUI(), "icon", Q_RETURN_ARG(QIcon, invoked),
                                          Q_ARG(QString, QStringLiteral("rocket"))));
    ASSERT_FALSE(invoked.isNull());
    EXPECT_EQ(imageOf(invoked), imageOf(CUI().icon(QStringLiteral("rocket"), QVariantMap())));

    QIcon withOptions;
    const QVariantMap red{{QStringLiteral("color"), QColor(Qt::red)}};
    // The same name with a second argument must reach the form that takes options. The expected
    // image below uses 0xF135, the code point of the rocket.
    ASSERT_TRUE(QMetaObject::invokeMethod(&CUI(), "icon", Q_RETURN_ARG(QIcon, withOptions),
                                          Q_ARG(QString, QStringLiteral("rocket")), Q_ARG(QVariantMap, red)));
    EXPECT_EQ(imageOf(withOptions), imageOf(CUI().icon(0xF135, red)));
}

TEST(CommonUIIconsTest, ColoursFollowTheIconModeAndCallOptionsWin)
{
    const QVariantMap options{{QStringLiteral("color"), QColor(200, 0, 0)},
                              {QStringLiteral("color-disabled"), QColor(0, 200, 0)},
                              {QStringLiteral("color-active"), QColor(0, 0, 200)},
                              {QStringLiteral("color-selected"), QColor(200, 200, 0)}};
    const QIcon icon = CUI().icon(0xF111, options); // circle: a solid disc
    struct Case {
        QIcon::Mode mode;
        QColor expected;
    };
    const Case cases[] = {{QIcon::Normal, QColor(200, 0, 0)},
                          {QIcon::Disabled, QColor(0, 200, 0)},
                          {QIcon::Active, QColor(0, 0, 200)},
                          {QIcon::Selected, QColor(200, 200, 0)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const QColor ink = inkOf(imageOf(icon, c.mode));
        // A fully opaque pixel carries the pure colour without blending. Alpha is checked
        // separately because rgb() leaves it out of the next comparison.
        EXPECT_EQ(ink.alpha(), 255);
        EXPECT_EQ(ink.rgb(), c.expected.rgb());
    }
}

TEST(CommonUIIconsTest, IconsMadeBeforeAThemeChangeTakeTheNewThemesColours)
{
    // Colours from the themes' icon tables: "color" rgb(190, 190, 190) in the dark theme and
    // rgb(66, 66, 66) in the light one; "overlay" rgb(190, 190, 190) and rgb(91, 91, 91).
    CUI().parseStyle(QStringLiteral(":/themes/dark.css"), true);
    // These four icons are made once, under the dark theme, and never rebuilt. Whatever changes in
    // the loop therefore comes from the theme and not from a new icon.
    const QIcon plain = CUI().icon(0xF111);
    const QIcon overlay = CUI().icon(0xF111, {{QStringLiteral("theme-color"), QStringLiteral("overlay")}});
    const QIcon own = CUI().icon(0xF111, {{QStringLiteral("color"), QColor(10, 200, 30)}});
    const QIcon unknownRole = CUI().icon(0xF111, {{QStringLiteral("theme-color"), QStringLiteral("no such colour")}});
    struct Case {
        const char* theme;
        QColor plain, overlay;
    };
    // The light theme comes first, so its row already differs from the theme the icons were made
    // under. It is also the only row that tells plain from overlay, as both are 190 in the dark
    // theme. Ending on dark leaves that theme loaded.
    const Case cases[] = {{"light", QColor(66, 66, 66), QColor(91, 91, 91)}, {"dark", QColor(190, 190, 190), QColor(190, 190, 190)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        CUI().parseStyle(QStringLiteral(":/themes/%1.css").arg(QString::fromLatin1(c.theme)), true);
        EXPECT_EQ(inkOf(imageOf(plain)).rgb(), c.plain.rgb());
        EXPECT_EQ(inkOf(imageOf(overlay)).rgb(), c.overlay.rgb());
        // A colour given with the icon stays; an unknown theme colour leaves the theme's own.
        EXPECT_EQ(inkOf(imageOf(own)).rgb(), QColor(10, 200, 30).rgb());
        EXPECT_EQ(inkOf(imageOf(unknownRole)).rgb(), c.plain.rgb());
    }
}

TEST(CommonUIIconsTest, TheScaleFactorSetsTheGlyphSize)
{
    const auto inked = [](double scale) {
        return inkedPixels(imageOf(CUI().icon(0xF111, {{QStringLiteral("scale-factor"), scale}}), QIcon::Normal, 64));
    };
    // A disc's area grows with the square of its diameter: half the scale, about a quarter the ink.
    const int full = inked(0.9);
    const int half = inked(0.45);
    // The ideal ratio is (0.9 / 0.45) squared, which is 4. The bounds of 3 and 5 leave room for
    // edge pixels, whose number grows with the diameter and not with the area.
    EXPECT_GT(full, 3 * half);
    EXPECT_LT(full, 5 * half);
}

TEST(CommonUIIconsTest, SheetOfTheGlyphsTheProgramUses)
{
    // Every glyph the screens of the program name, for the developer to look at.
    const int codes[] = {0xF00C, 0xF00D, 0xF019, 0xF03A, 0xF044, 0xF059, 0xF05A, 0xF060, 0xF061, 0xF06A,
                         0xF071, 0xF07C, 0xF093, 0xF0C7, 0xF0E8, 0xF100, 0xF101, 0xF111, 0xF120, 0xF135,
                         0xF14A, 0xF15B, 0xF1AB, 0xF1CD, 0xF1F8, 0xF246};
    const int cell = 56;
    const int columns = 6;
    const int count = int(sizeof(codes) / sizeof(codes[0]));
    // The row count is rounded up so that a partly filled last row still fits: 26 glyphs in 6
    // columns give (26 + 5) / 6 = 5 rows, a sheet of 336 by 280 pixels.
    QImage sheet(columns * cell, ((count + columns - 1) / columns) * cell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont label;
    label.setPixelSize(10);
    painter.setFont(label);
    for (int i = 0; i < count; ++i) {
        // Cells fill row by row: glyph 8 lands in column 2 of row 1, with its corner at (112, 56).
        const QRect box((i % columns) * cell, (i / columns) * cell, cell, cell);
        const QIcon icon = CUI().icon(codes[i]);
        ASSERT_FALSE(icon.isNull()) << std::hex << codes[i];
        // The margins leave 32 by 36 pixels for the glyph and keep it clear of the label, which
        // takes the lowest 14 pixels of the cell.
        icon.paint(&painter, box.adjusted(12, 4, -12, -16));
        painter.setPen(Qt::darkGray);
        painter.drawText(box.adjusted(0, cell - 14, 0, 0), Qt::AlignHCenter, QString::number(codes[i], 16));
    }
    painter.end();
    const QString folder = ostreltest::screenshotDir();
    // Saving does not create folders, so the path has to exist first.
    QDir().mkpath(folder);
    EXPECT_TRUE(sheet.save(folder + QStringLiteral("/icon_glyphs.png")));
}
