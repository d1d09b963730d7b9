#pragma once

#include "ostrelui_global.h"

#include <QStringList>
#include <QWidget>

// An element picker laid out as the periodic table: one toggle button per element, coloured by
// block; the lanthanides and actinides sit in their series' rows below period 7. Reports the
// checked symbols in the order they were checked.
class OSTREL_UI_COMMON_EXPORT PeriodicTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PeriodicTableWidget(QWidget* parent = nullptr);

    QStringList elements() const { return m_checked; }

signals:
    void changed();

private:
    QStringList m_checked;
};
