/*
 * Renders a font glyph as an icon, working out colour and size anew at each paint. pixmap prepares
 * a transparent surface and passes it to paint, which asks options for the merged settings. The
 * defaults map is shared, not copied, so later changes to it show at the next paint.
 */
#include "icons/iconfontengine.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPixmap>

#include <utility>

IconFontEngine::IconFontEngine(QString family, int codePoint, QVariantMap options,
                               std::shared_ptr<const QVariantMap> defaults)
    : m_family(std::move(family)), m_codePoint(codePoint), m_options(std::move(options)), m_defaults(std::move(defaults))
{
}

// An icon's own "scale-factor" of 0.5 beats a default of 0.9. A theme role beats even the icon's
// own "color", but only if it names a valid colour.
QVariantMap IconFontEngine::options() const
{
    QVariantMap merged = m_defaults ? *m_defaults : QVariantMap();
    for (auto it = m_options.cbegin(); it != m_options.cend(); ++it)
        merged.insert(it.key(), it.value());
    // "theme-color" and its mode variants name an option of the theme (a default such as "sidebar"),
    // looked up now, so that the icon follows a change of theme.
    for (const char* mode : {"color", "color-disabled", "color-active", "color-selected"}) {
        const QString key = QString::fromLatin1(mode);
        const QString role = m_options.value(QStringLiteral("theme-") + key).toString();
        if (!role.isEmpty() && merged.value(role).value<QColor>().isValid()) merged.insert(key, merged.value(role));
    }
    return merged;
}

void IconFontEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const QVariantMap options = this->options();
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
    QColor color = options.value(QString::fromLatin1(key)).value<QColor>();
    // A mode without a valid colour falls back to the normal one, then to black.
    if (!color.isValid()) color = options.value(QStringLiteral("color")).value<QColor>();
    if (!color.isValid()) color = Qt::black;

    bool ok = false;
    double scale = options.value(QStringLiteral("scale-factor")).toDouble(&ok);
    if (!ok || scale <= 0.0) scale = 0.9;
    // A height of 20 at scale 0.9 gives 18 pixels. Zero is turned away because a font's pixel size
    // must be positive.
    const int pixelSize = qRound(rect.height() * scale);
    if (pixelSize <= 0) return;

    QFont font(m_family);
    font.setPixelSize(pixelSize);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(color);
    painter->setFont(font);
    const uint code = uint(m_codePoint);
    // fromUcs4 also handles code points above 0xFFFF, which need two QChars.
    painter->drawText(rect, Qt::AlignCenter, QString::fromUcs4(&code, 1));
    painter->restore();
}

QPixmap IconFontEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    // A painter cannot be opened on an empty pixmap.
    if (size.isEmpty()) return pixmap;
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

// The copy shares the defaults map, so it follows later changes too.
QIconEngine* IconFontEngine::clone() const
{
    return new IconFontEngine(m_family, m_codePoint, m_options, m_defaults);
}
