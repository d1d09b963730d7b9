#pragma once

#include "ostrelui_global.h"
#include "python/ostrelpyobject.h"

#include <QCompleter>

class PythonEdit;
class QStringListModel;

// Completion for a Python editor: the list comes from the function "autocompleteCode" of the
// completion module (":/lib/PythonCompleter.py"), loaded into a module of this completer's own and
// run against the namespace of the context object. While the list is open it follows every cursor
// movement.
class OSTREL_UI_COMMON_EXPORT PythonCompleter : public QCompleter
{
    Q_OBJECT
public:
    // The editor becomes the parent; the caller attaches the completer with setCompleter.
    PythonCompleter(PythonEdit* editor, OstrelPyObject context);
    ~PythonCompleter() override;

    OstrelPyObject completionModule() const { return module; }
    OstrelPyObject completionContext() const { return context; }

protected slots:
    void updateCompletions();
    void popupAboutToShow();
    void popupAboutToHide();

private:
    PythonEdit* editor() const;

    OstrelPyObject module;
    OstrelPyObject context;
    QStringListModel* m_model = nullptr;
};
