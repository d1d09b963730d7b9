#include "undo/addselectionpropertycommand.h"

#include "undo/propertyedit.h"

AddSelectionPropertyCommand::AddSelectionPropertyCommand(QSharedPointer<Selection> selection, QString name,
                                                         QVariant value, QUndoCommand* parent)
    : QUndoCommand(parent), m_selection(std::move(selection)), m_name(std::move(name)), m_value(std::move(value))
{
    m_oldValue = propertyedit::value(m_selection.data(), m_name);
}

AddSelectionPropertyCommand::~AddSelectionPropertyCommand() = default;

void AddSelectionPropertyCommand::undo()
{
    if (m_oldValue.isValid())
        m_selection->setProperty(m_name, m_oldValue);
    else
        m_selection->removeProperty(m_name);
}

void AddSelectionPropertyCommand::redo()
{
    m_selection->setProperty(m_name, m_value);
}
