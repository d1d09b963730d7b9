#pragma once

#include "ostrelui_global.h"

#include <QColorDialog>
#include <QPen>

class QComboBox;
class QSpinBox;

// The colour dialog with a line width and a line style above the colour picker.
class OSTREL_UI_COMMON_EXPORT PenDialog : public QColorDialog
{
    Q_OBJECT
public:
    explicit PenDialog(const QPen& pen, QWidget* parent = nullptr);

    // A new pen of the chosen width, style and colour.
    QPen selectedPen() const;

private:
    int m_width = 1;
    Qt::PenStyle m_style = Qt::SolidLine;
    QSpinBox* m_widthBox = nullptr;
    QComboBox* m_styleBox = nullptr;
};
