#include "undo/addselectiongroupcommand.h"

#include "datamanager/datamanager.h"

#include <QCoreApplication>

AddSelectionGroupCommand::AddSelectionGroupCommand(QString name, DataManager* dataManager, QUndoCommand* parent)
    : QUndoCommand(parent), m_name(std::move(name)), m_dataManager(dataManager)
{
    setText(QCoreApplication::translate("AddSelectionGroupCommand", "Create group %1").arg(m_name));
}

AddSelectionGroupCommand::~AddSelectionGroupCommand() = default;

void AddSelectionGroupCommand::undo()
{
    if (m_dataManager && m_group) m_dataManager->removeSelectionGroup(m_group);
}

void AddSelectionGroupCommand::redo()
{
    if (!m_dataManager) return;
    if (!m_group) {
        m_dataManager->createSelectionGroup(m_name, SelectionGroup::sgSample);
        m_group = m_dataManager->selectionGroup(m_name);
        return;
    }
    m_dataManager->addSelectionGroup(m_group);
}
