/*
 * Loads a theme in two steps: parseStyle fills the facade's theme members from a file, and
 * applyStyleToApp later puts them on the application. The order matters, since applying uses
 * whatever the last parse left. The icon font is the exception: it gets its new defaults during
 * the parse.
 */
#include "commonui/commonui.h"

#include "theme/themeparser.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

void CommonUI::parseStyle(const QString& path, bool /*flag*/)
{
    QFile file(path);
    // A file that cannot be opened leaves the earlier theme state untouched.
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Error applying css file: " << path;
        return;
    }
    QString text = QString::fromUtf8(file.readAll());
    file.close();

    if (QSettings().value(QStringLiteral("UseColorblindStyleMods"), false).toBool()) {
        QString modsPath = path;
        // "dark.css" looks for "dark_cb_mods.css" beside it; a theme without such a file is used
        // as it is.
        modsPath.replace(QStringLiteral(".css"), QStringLiteral("_cb_mods.css"));
        QFile mods(modsPath);
        if (mods.exists()) {
            qDebug() << "Found colorblindness modifications for style...";
            if (mods.open(QIODevice::ReadOnly)) {
                // On a line of its own, so the theme's last rule and the first modification stay apart.
                if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
                text += QString::fromUtf8(mods.readAll());
            } else {
                qDebug() << "Error opening mods css file:" << modsPath;
            }
        } else {
            qDebug() << "No colorblindness modifcations for style...";
        }
    }

    // The parser starts from the present values, so what it does not set keeps its value from the
    // earlier theme.
    ThemeState state{m_iconOptions, m_styleName, m_styleSheet, m_namedColors, m_paletteColors, m_markdownColors};
    theme::parseText(text, state);
    m_iconOptions = state.iconOptions;
    m_styleName = state.styleName;
    m_styleSheet = state.styleSheet;
    m_namedColors = state.namedColors;
    m_paletteColors = state.paletteColors;
    m_markdownColors = state.markdownColors;

    for (auto it = m_iconOptions.constBegin(); it != m_iconOptions.constEnd(); ++it)
        m_iconFont.setDefaultOption(it.key(), it.value());
}

void CommonUI::applyStyleToApp()
{
    // Read before the style changes, so the theme's colours go onto the palette that was in force
    // until now.
    QPalette palette = QApplication::palette();
    const QStringList keys = QStyleFactory::keys();
    // The case must match: "fusion" is not found under the key "Fusion". The old style then stays,
    // while palette and style sheet are still applied.
    if (!m_styleName.isEmpty() && keys.contains(m_styleName, Qt::CaseSensitive)) {
        // The application takes ownership of the style.
        if (QStyle* style = QStyleFactory::create(m_styleName)) QApplication::setStyle(style);
    } else {
        qDebug() << "Couldn't set a style named: " << m_styleName << "available styles are:"
                 << QStringLiteral("(%1)").arg(keys.join(QStringLiteral(", ")));
    }
    palette = theme::applyPaletteEntries(palette, m_paletteColors);
    QApplication::setPalette(palette);
    m_palette = palette;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) app->setStyleSheet(m_styleSheet);
    m_styleApplied = true;
}

QColor CommonUI::tabBackgroundColor(const QPalette& palette) const
{
    // Goes by the parsed style name, even when that style could not be set.
    return theme::tabBackgroundColor(m_styleName, palette);
}
