/*
 * Builds the search bar inside a text editor and runs its searches and replacements on that
 * editor. The direction buttons, Return, the arrow keys and edits of the search field lead to
 * findText, which reads its options from the controls at each call and moves the editor's own
 * cursor. That cursor holds the place of the search, and a match is simply the editor's selection.
 * doReplace overwrites the selection and searches on, while doReplaceAll alternates the two from
 * the top of the document. buildForm has to run first, since the other methods use the widgets it
 * creates.
 */
#include "editors/qtexteditsearchwidget.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExp>
#include <QSpacerItem>
#include <QTextEdit>

namespace {

QIcon barIcon(const QString& name)
{
    // The desktop's icon theme comes first; the compiled-in picture, for instance
    // ":/media/go-top.svg" for "go-top", is used when the theme has no such icon.
    return QIcon::fromTheme(name, QIcon(QStringLiteral(":/media/%1.svg").arg(name)));
}

QPushButton* iconButton(QWidget* parent, const char* objectName, const char* iconName, const QString& toolTip,
                        bool checkable)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setFlat(true);
    b->setCheckable(checkable);
    b->setIcon(barIcon(QString::fromLatin1(iconName)));
    b->setToolTip(toolTip);
    return b;
}

QLabel* rightLabel(QWidget* parent, const char* objectName, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(objectName));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// The bar starts hidden and appears through activate. The event filter sits on both line edits, to
// get their keys before they do, and on the bar itself, for keys its other children leave
// unhandled.
QTextEditSearchWidget::QTextEditSearchWidget(QTextEdit* parent)
    : QWidget(parent), m_form(new Form), m_editor(parent)
{
    buildForm();
    hide();
    connect(m_form->closeButton, &QPushButton::clicked, this, &QTextEditSearchWidget::deactivate);
    connect(m_form->searchLineEdit, &QLineEdit::textChanged, this,
            &QTextEditSearchWidget::searchLineEditTextChanged);
    connect(m_form->searchDownButton, &QPushButton::clicked, this, &QTextEditSearchWidget::doSearchDown);
    connect(m_form->searchUpButton, &QPushButton::clicked, this, &QTextEditSearchWidget::doSearchUp);
    connect(m_form->replaceToggleButton, &QPushButton::toggled, this, &QTextEditSearchWidget::setReplaceMode);
    // The lambda picks one of the doReplace overloads and fixes its argument, so that the checked
    // state carried by the clicked signal is not taken for forAll.
    connect(m_form->replaceButton, &QPushButton::clicked, this, [this] { doReplace(false); });
    connect(m_form->replaceAllButton, &QPushButton::clicked, this, &QTextEditSearchWidget::doReplaceAll);
    installEventFilter(this);
    m_form->searchLineEdit->installEventFilter(this);
    m_form->replaceLineEdit->installEventFilter(this);
}

// Frees only the struct of pointers; the widgets in it are children of the bar and go with it.
QTextEditSearchWidget::~QTextEditSearchWidget()
{
    delete m_form;
}

void QTextEditSearchWidget::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QTextEditSearchWidget"));
    resize(836, 142);
    // The bar lies over the editor's text, which would show through without a filled background.
    setAutoFillBackground(true);
    Form& f = *m_form;
    f.gridLayout = new QGridLayout(this);
    f.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    f.gridLayout->setContentsMargins(0, 0, 0, 0);

    f.closeButton = iconButton(this, "closeButton", "window-close", tr("close search"), false);
    f.searchLabel = rightLabel(this, "searchLabel", tr("Find:"));
    f.searchLineEdit = new QLineEdit(this);
    f.searchLineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    f.searchLineEdit->setPlaceholderText(tr("find in text"));
    f.searchDownButton = iconButton(this, "searchDownButton", "go-bottom", tr("search forward"), false);
    f.searchUpButton = iconButton(this, "searchUpButton", "go-top", tr("search backward"), false);
    f.replaceToggleButton = iconButton(this, "replaceToggleButton", "edit-find-replace", tr("replace text"), true);
    f.replaceLabel = rightLabel(this, "replaceLabel", tr("Replace:"));
    f.replaceLineEdit = new QLineEdit(this);
    f.replaceLineEdit->setObjectName(QStringLiteral("replaceLineEdit"));
    f.replaceLineEdit->setPlaceholderText(tr("replace with"));
    f.matchCaseSensitiveButton =
        iconButton(this, "matchCaseSensitiveButton", "format-text-superscript", tr("Match case sensitive"), true);
    f.modeLabel = rightLabel(this, "modeLabel", tr("Mode:"));
    // The frame holds the search mode and the replace buttons together, so setReplaceMode shows or
    // hides them with one call.
    f.buttonFrame = new QFrame(this);
    f.buttonFrame->setObjectName(QStringLiteral("buttonFrame"));
    f.buttonFrame->setFrameShape(QFrame::NoFrame);
    f.horizontalLayout = new QHBoxLayout(f.buttonFrame);
    f.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    f.horizontalLayout->setContentsMargins(0, 0, 0, 9);
    f.modeComboBox = new QComboBox(f.buttonFrame);
    f.modeComboBox->setObjectName(QStringLiteral("modeComboBox"));
    // The order of the entries matters: findText takes index 1 for whole words and
    // regularExpressionMode takes index 2 for regular expressions.
    f.modeComboBox->addItems({tr("Plain text"), tr("Whole words"), tr("Regular expression")});
    f.replaceButton = new QPushButton(tr("Replace"), f.buttonFrame);
    f.replaceButton->setObjectName(QStringLiteral("replaceButton"));
    f.replaceAllButton = new QPushButton(tr("Replace All"), f.buttonFrame);
    f.replaceAllButton->setObjectName(QStringLiteral("replaceAllButton"));
    f.horizontalLayout->addWidget(f.modeComboBox);
    f.horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    f.horizontalLayout->addWidget(f.replaceButton);
    f.horizontalLayout->addWidget(f.replaceAllButton);

    f.gridLayout->addWidget(f.closeButton, 0, 0);
    f.gridLayout->addWidget(f.searchLabel, 0, 1);
    f.gridLayout->addWidget(f.searchLineEdit, 0, 3);
    f.gridLayout->addWidget(f.searchDownButton, 0, 4);
    f.gridLayout->addWidget(f.searchUpButton, 0, 5);
    f.gridLayout->addWidget(f.replaceToggleButton, 0, 6);
    f.gridLayout->addWidget(f.replaceLabel, 1, 0, 1, 2);
    f.gridLayout->addWidget(f.replaceLineEdit, 1, 3);
    f.gridLayout->addWidget(f.matchCaseSensitiveButton, 1, 4);
    f.gridLayout->addWidget(f.modeLabel, 2, 0, 1, 2);
    f.gridLayout->addWidget(f.buttonFrame, 2, 3);

    setTabOrder(f.searchLineEdit, f.replaceLineEdit);
    setTabOrder(f.replaceLineEdit, f.replaceButton);
    setTabOrder(f.replaceButton, f.replaceAllButton);
    setTabOrder(f.replaceAllButton, f.searchDownButton);
    setTabOrder(f.searchDownButton, f.searchUpButton);
    setTabOrder(f.searchUpButton, f.replaceToggleButton);
    setTabOrder(f.replaceToggleButton, f.closeButton);
}

bool QTextEditSearchWidget::regularExpressionMode() const
{
    return m_form->modeComboBox->currentIndex() == 2;
}

// Also the slot of the toggle button. A call from elsewhere that changes the button makes it emit
// toggled and enter here once more with the same value; that second setChecked changes nothing, so
// the recursion ends there. The case and mode controls keep their values while hidden, and
// findText goes on reading them.
void QTextEditSearchWidget::setReplaceMode(bool enabled)
{
    m_form->replaceToggleButton->setChecked(enabled);
    m_form->replaceLabel->setVisible(enabled);
    m_form->replaceLineEdit->setVisible(enabled);
    m_form->modeLabel->setVisible(enabled);
    m_form->buttonFrame->setVisible(enabled);
    m_form->matchCaseSensitiveButton->setVisible(enabled);
}

// Opens the bar in find mode. A selection in the editor becomes the search text only if the field
// is empty, so an earlier search term survives. The term is selected so that typing replaces it.
void QTextEditSearchWidget::activate()
{
    setReplaceMode(false);
    show();
    const QTextCursor cursor = m_editor->textCursor();
    if (cursor.hasSelection() && m_form->searchLineEdit->text().isEmpty())
        m_form->searchLineEdit->setText(cursor.selectedText());
    m_form->searchLineEdit->setFocus(Qt::OtherFocusReason);
    m_form->searchLineEdit->selectAll();
    findText(true, true);
}

// Unlike activate, takes over the editor's selection even when it is empty, which clears an
// earlier term. activate switches replace mode off, so it must be turned on after that call.
void QTextEditSearchWidget::activateReplace()
{
    if (m_editor->isReadOnly())
        return;
    m_form->searchLineEdit->setText(m_editor->textCursor().selectedText());
    m_form->searchLineEdit->selectAll();
    activate();
    setReplaceMode(true);
}

void QTextEditSearchWidget::deactivate()
{
    hide();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void QTextEditSearchWidget::doSearchDown()
{
    findText(true, true);
}

void QTextEditSearchWidget::doSearchUp()
{
    findText(false, true);
}

// Searches while the user types, and also when activate or activateReplace fills the field. The
// argument is not needed because findText reads the field itself.
void QTextEditSearchWidget::searchLineEditTextChanged(const QString& text)
{
    Q_UNUSED(text)
    findText(true, true);
}

// A forward step starts behind the current selection and a backward step before it, so repeated
// calls walk from match to match.
bool QTextEditSearchWidget::findText(bool downwards, bool wrapAround)
{
    const QString text = m_form->searchLineEdit->text();
    // With nothing to look for, the found or not-found colour is removed and the editor's cursor
    // stays where it is.
    if (text.isEmpty()) {
        m_form->searchLineEdit->setStyleSheet(QStringLiteral("* { background: none; }"));
        return false;
    }
    QTextDocument::FindFlags flags;
    if (!downwards)
        flags |= QTextDocument::FindBackward;
    if (m_form->modeComboBox->currentIndex() == 1)
        flags |= QTextDocument::FindWholeWords;
    if (m_form->matchCaseSensitiveButton->isChecked())
        flags |= QTextDocument::FindCaseSensitively;

    const bool regularExpression = regularExpressionMode();
    const auto search = [&] {
        if (regularExpression)
            return m_editor->find(QRegExp(text, Qt::CaseSensitive), flags);
        return m_editor->find(text, flags);
    };
    bool found = search();
    if (!found && wrapAround) {
        // The second try starts from the far end of the document. If it fails too, the cursor
        // remains at that end and the old selection is gone; a caller that needs the old place
        // must restore it, as doReplace does.
        m_editor->moveCursor(downwards ? QTextCursor::Start : QTextCursor::End);
        found = search();
    }

    // Lift the bar above a match that would lie under it.
    if (QLayout* layout = m_editor->layout()) {
        const QRect rect = m_editor->cursorRect();
        QMargins margins = layout->contentsMargins();
        // In an editor 400 pixels high with a bar of 100, a cursor whose top is at 320 lies below
        // 300 and gives a margin of 110; at 250 the margin returns to 0.
        const int bottom = rect.top() > m_editor->height() - height() ? height() + 10 : 0;
        if (margins.bottom() != bottom) {
            margins.setBottom(bottom);
            layout->setContentsMargins(margins);
        }
    }

    // Dark text on the pale colours, also under a dark theme whose text is light.
    m_form->searchLineEdit->setStyleSheet(QStringLiteral("* { background: %1; color: black; }")
                                              .arg(found ? QStringLiteral("#D5FAE2") : QStringLiteral("#FAE9EB")));
    return found;
}

// Replaces one selection per call. forAll does not mean that everything is replaced: it marks a
// step of doReplaceAll, which lets an empty match through and leaves the next search to the
// caller.
bool QTextEditSearchWidget::doReplace(bool forAll)
{
    if (m_editor->isReadOnly())
        return false;
    QTextCursor cursor = m_editor->textCursor();
    if (!forAll && !cursor.hasSelection())
        return false;
    if (regularExpressionMode()) {
        QString selected = cursor.selectedText();
        const QString pattern = m_form->searchLineEdit->text();
        QRegExp expression(pattern, Qt::CaseSensitive);
        // A selection that is one whole match is replaced once; replacing every match inside it would
        // also replace the empty match that a pattern such as "a*" finds at its end.
        if (expression.exactMatch(selected))
            expression.setPattern(QStringLiteral("^(?:%1)$").arg(pattern));
        // The replacement may refer to captured groups, such as \1. The wrapper set above uses a
        // non-capturing group, which keeps their numbers and holds alternatives like "a|b"
        // together between the anchors.
        selected.replace(expression, m_form->replaceLineEdit->text());
        cursor.insertText(selected);
    } else {
        cursor.insertText(m_form->replaceLineEdit->text());
    }
    // textCursor() handed out a copy, so it is set back to put the editor's cursor behind the
    // inserted text, where the next search starts.
    m_editor->setTextCursor(cursor);
    if (forAll)
        return true;

    const int after = cursor.position();
    // When no further match exists, the wrapped search has left the cursor at the start of the
    // document; it is returned to the end of the replacement.
    if (!findText(true, true)) {
        QTextCursor back = m_editor->textCursor();
        back.setPosition(after);
        m_editor->setTextCursor(back);
    }
    return true;
}

// Searches without wrapping, which is what ends the loop: replacing "a" with "aa" would otherwise
// find its own output forever. As each search starts behind the last insertion, "aa" becomes
// "aaaa" and no inserted text is searched again.
void QTextEditSearchWidget::doReplaceAll()
{
    if (m_editor->isReadOnly())
        return;
    m_editor->moveCursor(QTextCursor::Start);
    while (findText(true, false)) {
        // Must be read before doReplace, which leaves no selection behind in either case.
        const bool emptyMatch = !m_editor->textCursor().hasSelection();
        doReplace(true);
        if (emptyMatch) {
            // An empty match would be found again at the same place: go on one character later,
            // and stop at the end of the document.
            QTextCursor cursor = m_editor->textCursor();
            if (cursor.atEnd())
                break;
            cursor.movePosition(QTextCursor::NextCharacter);
            m_editor->setTextCursor(cursor);
        }
    }
}

// Returning true keeps a handled key from the line edit. Return and F3 search forward, or backward
// with Shift; Up and Down have fixed directions.
bool QTextEditSearchWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers().testFlag(Qt::ShiftModifier);
    switch (key->key()) {
    case Qt::Key_Escape:
        hide();
        m_editor->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        findText(!shift, true);
        return true;
    case Qt::Key_Up:
        findText(false, true);
        return true;
    case Qt::Key_Down:
        findText(true, true);
        return true;
    case Qt::Key_F3:
        findText(!shift, true);
        return true;
    default:
        // Other keys pass on to the watched widget, so ordinary typing works.
        return false;
    }
}
