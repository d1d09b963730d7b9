#include "undo/addselectioncommand.h"

#include <QCoreApplication>

AddSelectionCommand::AddSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                                         QUndoCommand* parent)
    : QUndoCommand(parent), m_group(std::move(group)), m_selection(std::move(selection))
{
    setText(QCoreApplication::translate("AddSelectionCommand", "Add selection %1 to group %2")
                .arg(m_selection->name(), m_group->name()));
}

AddSelectionCommand::~AddSelectionCommand() = default;

void AddSelectionCommand::undo()
{
    m_group->removeSelection(m_selection, false);
}

void AddSelectionCommand::redo()
{
    m_group->addSelection(m_selection, false);
}
