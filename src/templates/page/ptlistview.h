#pragma once

#include "../ptglobal.h"

#include <QListView>
#include <QPointer>

class QMenu;
class TemplateWidget;

// The step list of the Templates page: Delete and Backspace remove the selected step, and the
// context menu removes it or runs it alone or from it on, through the page.
class OSTREL_PT_EXPORT PTListView : public QListView
{
    Q_OBJECT
public:
    explicit PTListView(QWidget* parent = nullptr);
    void setTemplateWidgetRef(TemplateWidget* page);
    QMenu* contextMenu() const { return m_menu; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int firstSelectedRow() const;
    void runSelected(bool onlyOne);

    QPointer<TemplateWidget> m_page;
    QMenu* m_menu = nullptr;
};
