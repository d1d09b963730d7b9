/*
 * Keeps the unscaled image in m_source and gives QLabel a copy fitted to the current size, both
 * when the image is set and on resize.
 */
#include "plotting/ratiopixmaplabel.h"

AspectRatioPixmapLabel::AspectRatioPixmapLabel(QWidget* parent)
    : QLabel(parent)
{
    // An explicit minimum lets layouts shrink the label below its pixmap's size.
    setMinimumSize(1, 1);
    setScaledContents(false);
}

void AspectRatioPixmapLabel::setPixmap(const QPixmap& pixmap)
{
    m_source = pixmap;
    QLabel::setPixmap(scaledPixmap());
}

QPixmap AspectRatioPixmapLabel::scaledPixmap() const
{
    if (m_source.isNull()) return m_source;
    return m_source.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int AspectRatioPixmapLabel::heightForWidth(int width) const
{
    // A 400 x 200 image at width 100 gives 50; without an image the present height stands.
    if (m_source.isNull() || m_source.width() == 0) return height();
    return int(double(m_source.height()) * width / m_source.width());
}

QSize AspectRatioPixmapLabel::sizeHint() const
{
    const int w = width();
    return QSize(w, heightForWidth(w));
}

void AspectRatioPixmapLabel::resizeEvent(QResizeEvent*)
{
    if (!m_source.isNull()) QLabel::setPixmap(scaledPixmap());
}
