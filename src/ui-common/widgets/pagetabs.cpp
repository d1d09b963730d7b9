#include "widgets/pagetabs.h"

#include "plotting/ostrelaction.h"
#include "widgets/ostrelbars.h"

#include <QPointer>
#include <QStackedWidget>

void addPageTab(QWidget* holder, OstrelTabBar* typeNavigation, QStackedWidget* stackedWidget, const QString& title,
                QWidget* page, bool checked, QString englishTitle)
{
    auto* action = new OstrelAction(title, holder, englishTitle);
    QPointer<QStackedWidget> stack(stackedWidget);
    QPointer<QWidget> shown(page);
    QObject::connect(action, &QAction::triggered, holder, [stack, shown] {
        if (stack && shown) stack->setCurrentWidget(shown);
    });
    action->setCheckable(true);
    action->setChecked(checked);
    typeNavigation->appendAction(action);
}
