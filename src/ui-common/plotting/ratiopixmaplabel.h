#pragma once

#include "ostrelui_global.h"

#include <QLabel>
#include <QPixmap>

// A label that shows an image scaled to its size, keeping the image's width-to-height ratio, and
// scales again from the unscaled image on every resize so repeated resizing never blurs it.
class OSTREL_UI_COMMON_EXPORT AspectRatioPixmapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit AspectRatioPixmapLabel(QWidget* parent = nullptr);

    QPixmap scaledPixmap() const;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

public slots:
    void setPixmap(const QPixmap& pixmap);
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap m_source;
};
