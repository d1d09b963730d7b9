/*
 * The tab bar gets two expanding fillers at construction, and appendAction keeps its actions
 * between them, so they stay centred. Both bars take the theme once, when built, and turn their
 * size hint with the orientation. The side bar finds its actions by their text.
 */
#include "widgets/ostrelbars.h"

#include "commonui/commonui.h"

#include <QAction>
#include <QActionGroup>
#include <QLayout>

#include <stdexcept>

namespace {
// Bars built before the theme is applied to the whole application carry its rules themselves.
void takeTheme(QWidget* bar)
{
    if (!CUI().styleIsGlobal()) bar->setStyleSheet(CUI().styleSheet());
}

QWidget* filler(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return w;
}
} // namespace

OstrelSideBar::OstrelSideBar(QWidget* parent) : QToolBar(parent), m_group(new QActionGroup(this))
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    takeTheme(this);
}

// The text must match exactly, and among actions with the same text the last one wins. An unknown
// text throws, so the result is not null.
QAction* OstrelSideBar::actionForText(const QString& text) const
{
    QAction* found = nullptr;
    for (QAction* action : actions())
        if (action->text() == text) found = action;
    if (!found)
        throw std::runtime_error(
            QStringLiteral("The specified action %1 does not exist in the ostrel side bar.").arg(text).toStdString());
    return found;
}

QSize OstrelSideBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(75, 500) : QSize(500, 75);
}

OstrelTabBar::OstrelTabBar(QWidget* parent) : QToolBar(parent), m_group(new QActionGroup(this))
{
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    m_leading = filler(this);
    m_trailing = filler(this);
    m_leadingAction = addWidget(m_leading);
    m_trailingAction = addWidget(m_trailing);
    takeTheme(this);
}

void OstrelTabBar::appendAction(QAction* action)
{
    if (!action) return;
    // Taking the trailing filler out and adding it back keeps it last: filler, A, filler becomes
    // filler, A, B, filler.
    removeAction(m_trailingAction);
    m_group->addAction(action);
    addAction(action);
    // Re-adding the filler's own action keeps the widget it stands for.
    addAction(m_trailingAction);
}

QSize OstrelTabBar::sizeHint() const
{
    return orientation() == Qt::Vertical ? QSize(30, 500) : QSize(500, 30);
}
