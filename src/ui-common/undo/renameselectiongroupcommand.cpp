/*
 * Undoable renaming of a selection group: each step sets one of two stored names and then has the
 * group report the change.
 */
#include "undo/renameselectiongroupcommand.h"

#include <QCoreApplication>

RenameSelectionGroupCommand::RenameSelectionGroupCommand(QString newName, QSharedPointer<SelectionGroup> group,
                                                         QUndoCommand* parent)
    : QUndoCommand(parent), m_group(std::move(group)), m_newName(std::move(newName))
{
    m_oldName = m_group->name();
    // Both names go into one arg() call, so a "%1" inside the old name is not taken for a
    // placeholder.
    setText(QCoreApplication::translate("RenameSelectionGroupCommand", "Rename %1 to %2").arg(m_oldName, m_newName));
}

RenameSelectionGroupCommand::~RenameSelectionGroupCommand() = default;

void RenameSelectionGroupCommand::undo()
{
    m_group->setName(m_oldName);
    m_group->emitChanged();
}

void RenameSelectionGroupCommand::redo()
{
    m_group->setName(m_newName);
    m_group->emitChanged();
}
