#include "undo/copyselectioncommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "undo/selectioncopy.h"

CopySelectionCommand::CopySelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> target,
                                           double startCrop, double endCrop, QUndoCommand* parent)
    : QUndoCommand(parent), m_dataManager(Session().data()), m_source(std::move(selection)),
      m_target(std::move(target)), m_startCrop(startCrop), m_endCrop(endCrop)
{
    m_copy = selectioncopy::croppedCopy(m_source, m_target, m_startCrop, m_endCrop);
    selectioncopy::takeProperties(m_copy, selectioncopy::propertiesForCopy(m_source, m_copy, m_target));
}

CopySelectionCommand::~CopySelectionCommand() = default;

void CopySelectionCommand::undo()
{
    m_target->removeSelection(m_copy, false);
    if (m_dataManager) emit m_dataManager->selectionGroupChanged(m_target);
}

void CopySelectionCommand::redo()
{
    m_target->addSelection(m_copy, false);
    if (m_dataManager) emit m_dataManager->selectionGroupChanged(m_target);
}
