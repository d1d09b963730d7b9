#pragma once

#include "ostrelui_global.h"

#include <QColor>
#include <QMap>
#include <QPalette>
#include <QString>
#include <QVariantMap>

// What a theme file says: the widget style, colours by name, palette entries, icon colours, colours
// of the notes highlighter and the style sheet with its colour functions expanded. A parse adds to
// and overwrites the maps; it never empties them.
struct OSTREL_UI_COMMON_EXPORT ThemeState
{
    QVariantMap iconOptions;
    QString styleName;
    QString styleSheet;
    QMap<QString, QColor> namedColors;
    QMap<QString, QColor> paletteColors;
    QMap<QString, QColor> markdownColors;
};

namespace theme {

// Reads a theme's text (header, then body) into the state. Lines end in "\n" or "\r\n". Without a
// header-end line every line is header and the style sheet comes out empty.
OSTREL_UI_COMMON_EXPORT void parseText(const QString& text, ThemeState& state);

// One header colour expression after the key's ":" ("rgb(1, 2, 3)", "named(x)", "lighter(x, 120)",
// "darker(x, 120)"); found = false when the line is no entry of the allowed forms. A name that is no
// named colour gives an invalid colour and is entered among the named colours as invalid.
OSTREL_UI_COMMON_EXPORT QColor parseEntry(const QString& line, QMap<QString, QColor>& namedColors, bool rgbOnly,
                                          QString* key, bool* found);

// Lighter or darker by a percentage with QColor's arithmetic; 0 leaves the colour as it is.
OSTREL_UI_COMMON_EXPORT int parseFactor(const QString& text);

// The palette entries laid over a palette in ascending key order: "Role" sets the role in every
// group, "Group/Role" in one group; unknown names and the count markers are skipped.
OSTREL_UI_COMMON_EXPORT QPalette applyPaletteEntries(QPalette palette, const QMap<QString, QColor>& entries);

// The background of plots and tab-like panels for a palette under the theme's style.
OSTREL_UI_COMMON_EXPORT QColor tabBackgroundColor(const QString& styleName, const QPalette& palette);

} // namespace theme
