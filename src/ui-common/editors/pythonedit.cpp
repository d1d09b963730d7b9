#include "editors/pythonedit.h"
#include "editors/completionlist.h"
#include "editors/editorfonts.h"
#include "editors/pythonsyntaxhighlighter.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>

using completionlist::isCompletionChord;

namespace {

QFont editorFont()
{
    const QFont fixed = editorfonts::fixedPitchFont();
    const QVariant stored = QSettings().value(QStringLiteral("PythonEditor/Font"), fixed);
    if (stored.userType() == QMetaType::QFont)
        return stored.value<QFont>();
    QFont font;
    if (stored.canConvert<QString>() && font.fromString(stored.toString()))
        return font;
    return QFont();
}

} // namespace

PythonEdit::PythonEdit(QWidget* parent)
    : QPlainTextEdit(parent)
{
    const QString schemeName =
        QSettings().value(QStringLiteral("PythonEditor/ColorScheme"), QStringLiteral("Default")).toString();
    const ColorScheme scheme = colorSchemes.value(schemeName);
    const QColor background(scheme.value(QStringLiteral("background")).first);
    const QColor text(scheme.value(QStringLiteral("default")).first);

    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Base, QBrush(background, Qt::SolidPattern));
    p.setBrush(QPalette::All, QPalette::Window, QBrush(background, Qt::SolidPattern));
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(text, Qt::SolidPattern));
    setPalette(p);
    setBackgroundVisible(true);

    const QFont font = editorFont();
    setFont(font);
    setTabStopDistance(4 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

PythonEdit::~PythonEdit() = default;

void PythonEdit::setCompleter(QCompleter* completer)
{
    if (m_completer)
        QObject::disconnect(m_completer, nullptr, this, nullptr);
    m_completer = completer;
    if (!m_completer)
        return;
    m_completer->setWidget(this);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_completer, QOverload<const QString&>::of(&QCompleter::activated), this,
            &PythonEdit::insertCompletion);
}

QString PythonEdit::currentCommand() const
{
    QString text = textCursor().block().text();
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    return text;
}

void PythonEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_completer && m_completer->popup()->isVisible()) {
        if (completionlist::belongsToOpenList(event)) {
            // The completer chooses or closes.
            event->ignore();
            return;
        }
        // The completion chord itself keeps the list (and its current row) open.
        if (!isCompletionChord(event) && completionlist::endsCompletedWord(event))
            m_completer->popup()->hide();
    }
    if (isCompletionChord(event)) {
        emit autocompletionRequested();
        requestAutoCompletion();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PythonEdit::insertCompletion(const QString& completion)
{
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::WordUnderCursor);
    cursor.insertText(completion);
    setTextCursor(cursor);
}

void PythonEdit::requestAutoCompletion()
{
    if (!m_completer)
        return;
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::StartOfWord, QTextCursor::KeepAnchor);
    completionlist::openAtWord(this, m_completer, cursor);
}
