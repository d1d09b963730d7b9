#pragma once

#include <QIconEngine>
#include <QString>
#include <QVariantMap>

#include <memory>

// Draws one glyph of the icon font at any size, coloured by the icon mode (see IconFont for the
// options it reads). The options given with the icon are laid over the font's default options as they
// are when the icon is drawn, so an icon made before a change of theme takes the new theme's colours.
class IconFontEngine : public QIconEngine
{
public:
    IconFontEngine(QString family, int codePoint, QVariantMap options,
                   std::shared_ptr<const QVariantMap> defaults = nullptr);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    int codePoint() const { return m_codePoint; }
    // The options in effect now: the font's defaults with the icon's own options over them.
    QVariantMap options() const;

private:
    QString m_family;
    int m_codePoint;
    QVariantMap m_options;
    std::shared_ptr<const QVariantMap> m_defaults;
};
