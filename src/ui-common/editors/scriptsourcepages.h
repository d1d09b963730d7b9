#pragma once

#include "ostrelui_global.h"

class PythonEdit;
class QFormLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QWidget;

// The two pages where a script comes from, a file or code typed in: a stack whose first page is a
// form with the file's row (its path, the buttons that choose and open it) and whose second page is
// the code editor; the first page is current. Built under the object names the editors and their
// tests find the controls by; connects nothing and sets no texts, which each user words itself.
struct OSTREL_UI_COMMON_EXPORT ScriptSourcePages
{
    explicit ScriptSourcePages(QWidget* parent);

    QStackedWidget* stack = nullptr;
    QFormLayout* fileForm = nullptr;
    QHBoxLayout* fileRow = nullptr;
    QLabel* fileLabel = nullptr;
    QLineEdit* fileEdit = nullptr;
    QToolButton* fileButton = nullptr;
    QToolButton* editButton = nullptr;
    PythonEdit* codeEdit = nullptr;
};
