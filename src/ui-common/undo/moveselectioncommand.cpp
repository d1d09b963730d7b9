/*
 * Moves a selection by replacing it with a cropped copy. The copy is built once in the
 * constructor, so repeated redo and undo swap the same two objects in and out of their groups, and
 * announce() then reports both groups as changed.
 */
#include "undo/moveselectioncommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "undo/selectioncopy.h"

MoveSelectionCommand::MoveSelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> target,
                                           double startCrop, double endCrop, QUndoCommand* parent)
    : QUndoCommand(parent), m_dataManager(Session().data()), m_source(std::move(selection)),
      m_target(std::move(target)), m_startCrop(startCrop), m_endCrop(endCrop)
{
    // Kept for undo(); a source without a group is allowed and skips that side of the move.
    m_sourceGroup = m_source->group();
    m_copy = selectioncopy::croppedCopy(m_source, m_target, m_startCrop, m_endCrop);
    m_copy->setName(m_source->name());
    m_copy->setComment(m_source->comment());
    // The source leaves its group, so the copy may carry its identifier even within that group.
    selectioncopy::takeProperties(m_copy, m_source->properties());
}

MoveSelectionCommand::~MoveSelectionCommand() = default;

void MoveSelectionCommand::undo()
{
    if (m_sourceGroup) m_sourceGroup->addSelection(m_source, false);
    m_target->removeSelection(m_copy, false);
    announce();
}

void MoveSelectionCommand::redo()
{
    m_target->addSelection(m_copy, false);
    if (m_sourceGroup) m_sourceGroup->removeSelection(m_source, false);
    announce();
}

void MoveSelectionCommand::announce()
{
    // The QPointer is null once the data manager is destroyed; the groups still change, without a
    // notice.
    if (!m_dataManager) return;
    emit m_dataManager->selectionGroupChanged(m_target);
    if (m_sourceGroup) emit m_dataManager->selectionGroupChanged(m_sourceGroup);
}
