#pragma once

#include "ostrelui_global.h"

#include <QWidget>

class QLabel;

// The place of a future export to the online service; the export page does not show it yet.
class OSTREL_UI_COMMON_EXPORT ExportOstrelOnlineWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExportOstrelOnlineWidget(QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_label = nullptr;
};
