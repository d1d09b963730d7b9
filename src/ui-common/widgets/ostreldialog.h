#pragma once

#include "ostrelui_global.h"

#include <QWidget>

class QLayout;

// A small frameless pop-up around a layout. It deletes itself once the keyboard focus has left
// it and its fields (its own child widgets, and the children of a group box directly inside it).
class OSTREL_UI_COMMON_EXPORT OstrelDialog : public QWidget
{
    Q_OBJECT
public:
    // The caller places and shows it.
    explicit OstrelDialog(QLayout* layout = nullptr);

public slots:
    void focusOutEvent(QFocusEvent* event) override;
};
