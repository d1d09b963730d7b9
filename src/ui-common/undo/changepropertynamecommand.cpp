#include "undo/changepropertynamecommand.h"

#include "undo/propertyedit.h"

ChangePropertyNameCommand::ChangePropertyNameCommand(QSharedPointer<QObject> object, QString newName,
                                                     QString oldName, QVariant value, QUndoCommand* parent)
    : QUndoCommand(parent), m_object(std::move(object)), m_newName(std::move(newName)), m_oldName(std::move(oldName)),
      m_value(std::move(value))
{
}

ChangePropertyNameCommand::~ChangePropertyNameCommand() = default;

void ChangePropertyNameCommand::undo()
{
    if (m_newName == m_oldName) return;
    // A later redo carries the value over as it is now.
    m_value = propertyedit::value(m_object.data(), m_newName);
    propertyedit::setValue(m_object.data(), m_oldName, m_value);
    propertyedit::setValue(m_object.data(), m_newName, QVariant());
    propertyedit::sendNotice(m_object.data());
}

void ChangePropertyNameCommand::redo()
{
    if (m_newName == m_oldName) return;
    propertyedit::setValue(m_object.data(), m_newName, m_value);
    propertyedit::setValue(m_object.data(), m_oldName, QVariant());
    propertyedit::sendNotice(m_object.data());
}
