#pragma once

#include "ostrelui_global.h"

#include <QListView>

// The list of a Python completer; says when the program opens or closes it.
class OSTREL_UI_COMMON_EXPORT PythonCompleterPopup : public QListView
{
    Q_OBJECT
public:
    explicit PythonCompleterPopup(QWidget* parent = nullptr);
    ~PythonCompleterPopup() override;

signals:
    void aboutToShow();
    void aboutToHide();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
