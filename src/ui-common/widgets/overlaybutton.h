#pragma once

#include "ostrelui_global.h"

#include <QPoint>
#include <QRect>
#include <QToolButton>
#include <QWidget>

// A tool button that floats over its parent instead of taking part in its layout, pinned to a
// corner, the centre or a fixed point with offsets. It repositions on its own show and resize; an
// owner that wants it to follow the parent installs it as event filter on the parent.
class OSTREL_UI_COMMON_EXPORT OverlayButton : public QToolButton
{
    Q_OBJECT
public:
    enum OverlayAnchor { TopLeft, TopRight, BottomLeft, BottomRight, Centre, Coords };
    Q_ENUM(OverlayAnchor)

    OverlayButton(QWidget* parent, OverlayAnchor anchor, int x, int y);

    OverlayAnchor anchor() const { return m_anchor; }
    void setPadding(int x, int y);
    void setCoords(int x, int y) { setPadding(x, y); }
    void setCoords(const QPoint& p) { setPadding(p.x(), p.y()); }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Anchors inside the rectangle, or inside the parent's own rectangle when it is empty. A given
    // rectangle (a plot's data area) is kept for the button's own re-placing when it is shown or
    // resized, so a button that reappears lands where its owner put it, not in the parent's corner.
    void updatePosition(const QRect& parentRect = QRect());

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Anchors in the rectangle last given to updatePosition (the parent's when none was given).
    void placeAgain();

    OverlayAnchor m_anchor;
    int m_x;
    int m_y;
    QRect m_reference;
};

// The same anchoring for any widget.
class OSTREL_UI_COMMON_EXPORT OverlayWidget : public QWidget
{
    Q_OBJECT
public:
    enum OverlayAnchor { TopLeft, TopRight, BottomLeft, BottomRight, Centre, Coords };
    Q_ENUM(OverlayAnchor)

    OverlayWidget(QWidget* parent, OverlayAnchor anchor, int x, int y);

    void setPadding(int x, int y);
    void setCoords(int x, int y) { setPadding(x, y); }
    void setCoords(const QPoint& p) { setPadding(p.x(), p.y()); }

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void updatePosition(const QRect& parentRect = QRect());

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    OverlayAnchor m_anchor;
    int m_x;
    int m_y;
};

namespace overlay {
// The top-left corner of a w x h widget anchored in r with offsets x, y (anchor as in the enums).
OSTREL_UI_COMMON_EXPORT QPoint anchoredPosition(int anchor, const QRect& r, int w, int h, int x, int y);
} // namespace overlay
