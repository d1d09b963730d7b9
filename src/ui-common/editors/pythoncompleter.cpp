#include "editors/pythoncompleter.h"
#include "editors/pythoncompleterpopup.h"
#include "editors/pythonedit.h"
#include "python/ostrelpython.h"

#include <QStringListModel>
#include <QTextCursor>

namespace {

// Python finds the completion module and its helper in the library's resources.
void addCompletionPath()
{
    static const bool added = [] {
        OvPy().addSysPath(QStringLiteral(":/lib"));
        return true;
    }();
    Q_UNUSED(added)
}

} // namespace

PythonCompleter::PythonCompleter(PythonEdit* editor, OstrelPyObject context)
    : QCompleter(editor)
{
    qRegisterMetaType<OstrelPyObject>("OstrelPyObject");
    addCompletionPath();
    module = OvPy().createUniqueModule();
    this->context = std::move(context);
    if (module)
        module.evalFile(QStringLiteral(":/lib/PythonCompleter.py"));

    m_model = new QStringListModel(this);
    setModel(m_model);
    auto* popup = new PythonCompleterPopup;
    setPopup(popup);

    connect(popup, &PythonCompleterPopup::aboutToShow, this, &PythonCompleter::popupAboutToShow);
    connect(popup, &PythonCompleterPopup::aboutToHide, this, &PythonCompleter::popupAboutToHide);
    if (editor)
        connect(editor, &PythonEdit::autocompletionRequested, this, &PythonCompleter::updateCompletions);
}

PythonCompleter::~PythonCompleter() = default;

PythonEdit* PythonCompleter::editor() const
{
    return qobject_cast<PythonEdit*>(parent());
}

void PythonCompleter::updateCompletions()
{
    PythonEdit* edit = editor();
    if (!edit)
        return;
    const QString code = edit->currentCommand().left(edit->textCursor().positionInBlock());

    const bool wasConnected =
        disconnect(edit, &PythonEdit::cursorPositionChanged, this, &PythonCompleter::updateCompletions);
    QVariant result;
    if (module)
        result = module.call(QStringLiteral("autocompleteCode"), {code, QVariant::fromValue(context)});
    if (wasConnected)
        connect(edit, &PythonEdit::cursorPositionChanged, this, &PythonCompleter::updateCompletions);

    QStringList entries;
    if (result.userType() == QMetaType::QVariantList || result.userType() == QMetaType::QStringList)
        entries = result.toStringList();
    // An unchanged list keeps the list's current row.
    if (entries != m_model->stringList())
        m_model->setStringList(entries);
}

void PythonCompleter::popupAboutToShow()
{
    if (PythonEdit* edit = editor())
        connect(edit, &PythonEdit::cursorPositionChanged, this, &PythonCompleter::updateCompletions,
                Qt::UniqueConnection);
}

void PythonCompleter::popupAboutToHide()
{
    if (PythonEdit* edit = editor())
        disconnect(edit, &PythonEdit::cursorPositionChanged, this, &PythonCompleter::updateCompletions);
}
