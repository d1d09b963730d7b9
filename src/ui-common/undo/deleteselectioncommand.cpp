/*
 * Undoable deletion of one selection. The constructor notes which selections it is linked to; redo
 * takes it out of the group, unlinks it and parks it in a static list, and undo walks back with
 * the help of the noted links. The list is shared by the commands of this class, so emptying it
 * concerns more than one of them.
 */
#include "undo/deleteselectioncommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

QList<QSharedPointer<Selection>> DeleteSelectionCommand::m_deletedSelections;

DeleteSelectionCommand::DeleteSelectionCommand(QSharedPointer<SelectionGroup> group,
                                               QSharedPointer<Selection> selection, QUndoCommand* parent)
    : QUndoCommand(parent), m_group(std::move(group)), m_selection(std::move(selection))
{
    // Read before redo() unlinks the selection, since undo() finds a partner to link to in this
    // list.
    m_linkedSelections = m_selection->linkedSelections();
}

DeleteSelectionCommand::~DeleteSelectionCommand() = default;

void DeleteSelectionCommand::redo()
{
    DataManager* data = Session().data();
    if (!data->selectionGroups().contains(m_group)) data->addSelectionGroup(m_group);
    if (!m_group->selections().contains(m_selection)) return;
    m_group->removeSelection(m_selection, false);
    // The components share one link list: one of them detaches the selection from all.
    for (const QSharedPointer<Selection>& other : m_linkedSelections) {
        if (other == m_selection) continue;
        other->unlink(m_selection);
        break;
    }
    m_deletedSelections.append(m_selection);
}

void DeleteSelectionCommand::undo()
{
    // Already back in the group: links and the static list stay as they are.
    if (m_group->selections().contains(m_selection)) return;
    m_group->addSelection(m_selection, false);
    for (const QSharedPointer<Selection>& other : m_linkedSelections) {
        if (other == m_selection) continue;
        other->link(m_selection, false);
        break;
    }
    m_deletedSelections.removeOne(m_selection);
}

void DeleteSelectionCommand::deleteDeletedSelections()
{
    // Released after the list is empty, so a selection's destruction never sees itself listed.
    QList<QSharedPointer<Selection>> released;
    released.swap(m_deletedSelections);
}
