#pragma once

#include "ostrelui_global.h"

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// Icons drawn from the Font Awesome 4.7 font compiled into the library. A glyph is named by its code
// point or by its name in the font's style sheet without hyphens ("lifering", "arrowright"). Options
// steer the drawing: "color", "color-disabled", "color-active" and "color-selected" (the colour in each
// icon mode) and "scale-factor" (glyph height over icon height); "theme-color" (and "theme-color-active"
// and so on) names a default option whose colour the icon takes in that mode ("sidebar", "overlay").
// Options given with one icon are laid over the font's default options as they are when it is drawn.
class OSTREL_UI_COMMON_EXPORT IconFont
{
public:
    IconFont();

    // Loads the font into the application's font database (once per process); false when it cannot
    // be loaded, after which every icon is null. Needs the GUI application object.
    bool initFontAwesome();
    bool isInitialised() const { return !m_family.isEmpty(); }
    QString fontFamily() const { return m_family; }

    // A changed default reaches every icon already made that does not set that option itself.
    void setDefaultOption(const QString& name, const QVariant& value);
    QVariant defaultOption(const QString& name) const { return m_defaults->value(name); }
    QVariantMap defaultOptions() const { return *m_defaults; }

    // Null for a code point of no glyph or a name the font does not know.
    QIcon icon(int codePoint, const QVariantMap& options = QVariantMap()) const;
    QIcon icon(const QString& name, const QVariantMap& options = QVariantMap()) const;

    // The code point of a name, or -1.
    static int codePoint(const QString& name);
    // Every known name, sorted.
    static QStringList names();

private:
    QString m_family;
    // Shared with the icons' engines, which read it when they draw.
    std::shared_ptr<QVariantMap> m_defaults;
};
