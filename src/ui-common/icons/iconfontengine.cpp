#include "icons/iconfontengine.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

#include <utility>

IconFontEngine::IconFontEngine(QString family, int codePoint, QVariantMap options)
    : m_family(std::move(family)), m_codePoint(codePoint), m_options(std::move(options))
{
}

void IconFontEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const char* key = "color";
    switch (mode) {
    case QIcon::Disabled:
        key = "color-disabled";
        break;
    case QIcon::Active:
        key = "color-active";
        break;
    case QIcon::Selected:
        key = "color-selected";
        break;
    case QIcon::Normal:
        break;
    }
    QColor color = m_options.value(QString::fromLatin1(key)).value<QColor>();
    if (!color.isValid()) color = m_options.value(QStringLiteral("color")).value<QColor>();
    if (!color.isValid()) color = Qt::black;

    bool ok = false;
    double scale = m_options.value(QStringLiteral("scale-factor")).toDouble(&ok);
    if (!ok || scale <= 0.0) scale = 0.9;
    const int pixelSize = qRound(rect.height() * scale);
    if (pixelSize <= 0) return;

    QFont font(m_family);
    font.setPixelSize(pixelSize);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(color);
    painter->setFont(font);
    const uint code = uint(m_codePoint);
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter->restore();
}

QPixmap IconFontEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    if (size.isEmpty()) return pixmap;
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine* IconFontEngine::clone() const
{
    return new IconFontEngine(m_family, m_codePoint, m_options);
}
