#pragma once

#include <QIconEngine>
#include <QString>
#include <QVariantMap>

// Draws one glyph of the icon font at any size, coloured by the icon mode (see IconFont for the
// options it reads).
class IconFontEngine : public QIconEngine
{
public:
    IconFontEngine(QString family, int codePoint, QVariantMap options);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    int codePoint() const { return m_codePoint; }
    QVariantMap options() const { return m_options; }

private:
    QString m_family;
    int m_codePoint;
    QVariantMap m_options;
};
