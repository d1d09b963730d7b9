#pragma once

#include "ostrelui_global.h"

#include <QToolBar>

class QAction;
class QActionGroup;

// The main window's vertical bar of large page buttons (text under icon), one exclusive choice.
class OSTREL_UI_COMMON_EXPORT OstrelSideBar : public QToolBar
{
    Q_OBJECT
public:
    explicit OstrelSideBar(QWidget* parent = nullptr);

    // The owner puts each page action into the group and onto the bar.
    QActionGroup* actionGroup() const { return m_group; }
    // The bar's last action of exactly that text; throws std::runtime_error when there is none.
    QAction* actionForText(const QString& text) const;

    QSize sizeHint() const override;

private:
    QActionGroup* m_group;
};

// A thin bar of tab-like checkable actions, kept centred between two stretching fillers.
class OSTREL_UI_COMMON_EXPORT OstrelTabBar : public QToolBar
{
    Q_OBJECT
public:
    explicit OstrelTabBar(QWidget* parent = nullptr);

    QActionGroup* actionGroup() const { return m_group; }
    // Adds the action to the group and to the bar, before the trailing filler. The caller makes it
    // checkable.
    void appendAction(QAction* action);

    QSize sizeHint() const override;

private:
    QActionGroup* m_group;
    QWidget* m_leading;
    QAction* m_leadingAction;
    QWidget* m_trailing;
    QAction* m_trailingAction;
};
