#include "ptcodeeditor.h"

#include "editors/pythoncompleter.h"
#include "editors/pythonedit.h"
#include "editors/pythonsyntaxhighlighter.h"
#include "python/ostrelpython.h"

void attachPythonTools(PythonEdit* edit)
{
    new PythonSyntaxHighlighter(edit->document());
    edit->setCompleter(new PythonCompleter(edit, OvPy().mainModule()));
}
