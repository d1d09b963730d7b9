/*
 * Lays out the results page as a tab bar over a stack of three pages and switches the page when a
 * tab is triggered. A tab is tied to its page by the pointer its handler keeps, not by an index.
 * After a language change the tabs get their texts anew from the English titles they carry.
 */
#include "widgets/resultswidget.h"

#include "plotting/ostrelaction.h"
#include "widgets/ostrelbars.h"
#include "widgets/results/resultsdatatablewidget.h"
#include "widgets/results/resultsxyplotwidget.h"
#include "widgets/results/summarystatswidget.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// One checkable tab of the bar that shows its page in the stack when triggered.
OstrelAction* addPageTab(OstrelTabBar* bar, QStackedWidget* stack, const QString& title, QWidget* page, bool checked,
                         const QString& englishTitle)
{
    auto* action = new OstrelAction(title, bar, englishTitle);
    action->setCheckable(true);
    action->setChecked(checked);
    bar->appendAction(action);
    // The stack is the context object, so the connection ends with it. The page is first looked up
    // in the stack, and one that is no longer there is not made current.
    QObject::connect(action, &QAction::triggered, stack, [stack, page] {
        if (stack->indexOf(page) >= 0) stack->setCurrentWidget(page);
    });
    return action;
}

} // namespace

ResultsWidget::ResultsWidget(QWidget* parent) : QWidget(parent)
{
    // Registers the enum under its scoped name, so that the meta-type system, and with it queued
    // connections, can find it by that name.
    qRegisterMetaType<ResultsWidget::FilterType>("ResultsWidget::FilterType");
    setObjectName(QStringLiteral("ResultsWidget"));
    resize(791, 464);
    setWindowTitle(tr("Form"));

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tabBar = new OstrelTabBar(this);
    m_tabBar->setObjectName(QStringLiteral("resultsTabBar"));
    layout->addWidget(m_tabBar);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    layout->addWidget(m_stack);

    m_summary = new SummaryStatsWidget(this);
    m_xy = new ResultsXYPlotWidget(this);
    m_table = new ResultsDataTableWidget(this);
    m_stack->addWidget(m_summary);
    m_stack->addWidget(m_xy);
    m_stack->addWidget(m_table);
    addPageTab(m_tabBar, m_stack, tr("Summary Stats"), m_summary, true, QStringLiteral("Summary Stats"));
    addPageTab(m_tabBar, m_stack, tr("XY Plot"), m_xy, false, QStringLiteral("XY Plot"));
    addPageTab(m_tabBar, m_stack, tr("Data Table"), m_table, false, QStringLiteral("Data Table"));
    m_stack->setCurrentWidget(m_summary);
}

ResultsWidget::~ResultsWidget() = default;

void ResultsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Form"));
        if (m_tabBar) {
            for (QAction* action : m_tabBar->actions()) {
                auto* tab = qobject_cast<OstrelAction*>(action);
                // The English title is the lookup key, in the same context as the constructor's tr
                // calls, so it finds the same translations. An action without such a title keeps
                // its text.
                if (tab && !tab->englishTitle().isNull())
                    tab->setText(QCoreApplication::translate("ResultsWidget", tab->englishTitle().toUtf8().constData()));
            }
        }
    }
    QWidget::changeEvent(event);
}
