/*
 * Undoable removal of a selection group from the session's data manager, which is looked up afresh
 * at each step. The membership tests make a repeated undo or redo do nothing, so a group is not
 * registered twice.
 */
#include "undo/deleteselectiongroupcommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

DeleteSelectionGroupCommand::DeleteSelectionGroupCommand(QSharedPointer<SelectionGroup> group, QUndoCommand* parent)
    : QUndoCommand(parent), m_group(std::move(group))
{
}

DeleteSelectionGroupCommand::~DeleteSelectionGroupCommand() = default;

void DeleteSelectionGroupCommand::undo()
{
    DataManager* data = Session().data();
    if (!data->selectionGroups().contains(m_group)) data->addSelectionGroup(m_group);
}

void DeleteSelectionGroupCommand::redo()
{
    DataManager* data = Session().data();
    if (data->selectionGroups().contains(m_group)) data->removeSelectionGroup(m_group);
}
