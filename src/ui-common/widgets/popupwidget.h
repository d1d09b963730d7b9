#pragma once

#include "ostrelui_global.h"

#include <QDialog>
#include <QPainterPath>

class QBoxLayout;

// A frameless pop-up with a speech-bubble arrow that points at a spot on the screen, for small
// editors shown next to what they edit. Opens above the point in the lower half of the screen and
// below it otherwise; Return accepts, a click outside or Escape rejects.
class OSTREL_UI_COMMON_EXPORT PopupWidget : public QDialog
{
    Q_OBJECT
public:
    enum ArrowType { HorizontalArrow = 0, VerticalArrow = 1 };

    explicit PopupWidget(QWidget* parent = nullptr, int width = 400, int height = 300,
                         ArrowType arrowType = VerticalArrow);

    void resize(const QSize& size);
    void resize(int width, int height);
    void setDeleteOnDismissed(bool on);
    bool deletesOnDismissed() const { return m_deleteOnDismissed; }

    QPainterPath outline() const { return m_outline; }
    QWidget* content() const { return m_content; }
    QWidget* spacer() const { return m_spacer; }

    int arrowWidth = 20;
    int arrowHeight = 30;

public slots:
    void pointTo(const QPoint& pos);
    void setWidget(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width;
    int m_height;
    ArrowType m_arrowType;
    QWidget* m_spacer;
    QWidget* m_content = nullptr;
    QBoxLayout* m_layout;
    QPainterPath m_outline;
    bool m_deleteOnDismissed = false;
    QMetaObject::Connection m_acceptedDelete;
    QMetaObject::Connection m_rejectedDelete;
};
