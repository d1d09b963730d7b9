/*
 * Turns keys and context menu choices on the step list into calls on the page set by
 * setTemplateWidgetRef, which does the actual removing and running.
 */
#include "ptlistview.h"

#include "templatewidget.h"

#include <QDebug>
#include <QKeyEvent>
#include <QMenu>

PTListView::PTListView(QWidget* parent)
    : QListView(parent)
{
    m_menu = new QMenu(this);
    // This entry has to stay the first: TemplateWidget::setRunning finds it by position 0 to
    // disable it during a run.
    connect(m_menu->addAction(QStringLiteral("Remove action")), &QAction::triggered, this, [this] {
        if (m_page) m_page->removeAction();
    });
    connect(m_menu->addAction(QStringLiteral("Run this action")), &QAction::triggered, this,
            [this] { runSelected(true); });
    connect(m_menu->addAction(QStringLiteral("Run actions from here")), &QAction::triggered, this,
            [this] { runSelected(false); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this point in the coordinates of its viewport, so the viewport has to
    // map it.
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { m_menu->popup(viewport()->mapToGlobal(p)); });
}

void PTListView::setTemplateWidgetRef(TemplateWidget* page)
{
    m_page = page;
}

int PTListView::firstSelectedRow() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PTListView::runSelected(bool onlyOne)
{
    const int row = firstSelectedRow();
    // A row of 0 or more also means that a selection model, and with it a model, exists for the
    // call below.
    if (!m_page || row < 0) return;
    m_page->runAction(model()->index(row, 0), onlyOne);
}

void PTListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (m_page) {
            qDebug() << "Removing PT list item due to backspace or delete being pressed...";
            m_page->removeAction();
        } else {
            qDebug() << "No template set for PTListView. This is a bug...";
        }
        return;
    }
    // Plain widget handling: arrows and paging do not move the current step.
    QWidget::keyPressEvent(event);
}
