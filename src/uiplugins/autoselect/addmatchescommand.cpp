#include "addmatchescommand.h"

#include "datamanager/datamanager.h"

#include <QCoreApplication>

AddMatchesCommand::AddMatchesCommand(DataManager* data, QSharedPointer<SelectionGroup> group,
                                     bool createGroup, QList<QSharedPointer<Selection>> selections,
                                     Options options, QUndoCommand* parent)
    : QUndoCommand(parent), m_data(data), m_group(std::move(group)), m_createGroup(createGroup),
      m_selections(std::move(selections)), m_options(options)
{
    const int n = m_selections.size();
    setText(n == 1 ? QCoreApplication::translate("AddMatchesCommand", "Add 1 selection to group %1").arg(m_group->name())
                   : QCoreApplication::translate("AddMatchesCommand", "Add %1 selections to group %2")
                         .arg(n)
                         .arg(m_group->name()));
}

void AddMatchesCommand::redo()
{
    if (!m_data) return;
    if (m_createGroup) m_data->addSelectionGroup(m_group);
    if (m_options.replace) {
        m_replaced = m_group->selections();
        m_group->clearSelections();
    }
    if (m_options.baseline) {
        m_oldType = m_group->type();
        m_oldSpline = m_group->splineType();
        m_group->setType(SelectionGroup::sgBaseline);
        m_group->setSplineType(Interpolator::Spline_AutoSmooth);
    }
    m_group->addSelections(m_selections);
}

void AddMatchesCommand::undo()
{
    if (!m_data) return;
    m_group->removeSelections(m_selections);
    if (m_options.baseline) {
        m_group->setType(m_oldType);
        m_group->setSplineType(m_oldSpline);
    }
    if (m_options.replace) {
        m_group->addSelections(m_replaced);
        m_replaced.clear();
    }
    if (m_createGroup) m_data->removeSelectionGroup(m_group);
}
