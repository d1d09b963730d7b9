#pragma once

#include "ostrelui_global.h"

#include "commonui/uimetatypes.h"

#include <qcustomplot.h>

#include <QComboBox>
#include <QImage>
#include <QStyledItemDelegate>

// Paints each entry of the gradient chooser's list as a swatch of its gradient, with its name on
// top only while highlighted.
class OSTREL_UI_COMMON_EXPORT GradientDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A combo box of colour gradients: the program's presets, then the custom gradients of the
// settings ("Imaging/CustomGradientPresets", name to list of colours), then the user's colour maps
// ("Imaging/CustomColorMapsList"). Closed, it shows the
// entry's name with a thin strip of the current gradient along its bottom edge.
class OSTREL_UI_COMMON_EXPORT ColorGradientComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ColorGradientComboBox(QWidget* parent = nullptr);

    // Selects the first entry with exactly the same colour stops, if any, and shows the gradient.
    void setCurrentGradient(QCPColorGradient gradient);
    QCPColorGradient currentGradient() const { return m_current; }

    // One row per colour level, repeated down the height: the picture of a gradient.
    static QImage gradientImage(QCPColorGradient gradient, int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeEntryGradient(int index);

    QCPColorGradient m_current;
};
