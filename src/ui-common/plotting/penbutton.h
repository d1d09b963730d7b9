#pragma once

#include "ostrelui_global.h"

#include <QPen>
#include <QToolButton>

// A tool button that shows a pen as a short horizontal line across its face.
class OSTREL_UI_COMMON_EXPORT PenButton : public QToolButton
{
    Q_OBJECT
public:
    explicit PenButton(QWidget* parent = nullptr);
    explicit PenButton(const QPen& pen, QWidget* parent = nullptr);

    void setPen(const QPen& pen);
    QPen pen() const { return m_pen; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPen m_pen;
};
