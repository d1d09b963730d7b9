#include "undo/copymultipleselectionscommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"
#include "undo/selectioncopy.h"

CopyMultipleSelectionsCommand::CopyMultipleSelectionsCommand(const QList<QSharedPointer<Selection>>& selections,
                                                             QSharedPointer<SelectionGroup> target, double startCrop,
                                                             double endCrop, QUndoCommand* parent)
    : QUndoCommand(parent), m_dataManager(Session().data()), m_target(std::move(target)), m_startCrop(startCrop),
      m_endCrop(endCrop)
{
    for (const QSharedPointer<Selection>& source : selections) {
        const QSharedPointer<Selection> copy = selectioncopy::croppedCopy(source, m_target, m_startCrop, m_endCrop);
        if (copy->duration() <= 0.0) continue;
        const QVariantMap properties = selectioncopy::propertiesForCopy(source, copy, m_target);
        selectioncopy::takeProperties(copy, properties);
        copy->setPropertiesSilent(properties);
        m_copies.append(copy);
    }
}

CopyMultipleSelectionsCommand::~CopyMultipleSelectionsCommand() = default;

void CopyMultipleSelectionsCommand::undo()
{
    m_target->removeSelections(m_copies);
    if (m_dataManager) emit m_dataManager->selectionGroupChanged(m_target);
}

void CopyMultipleSelectionsCommand::redo()
{
    m_target->addSelections(m_copies, false);
    if (m_dataManager) emit m_dataManager->selectionGroupChanged(m_target);
}
