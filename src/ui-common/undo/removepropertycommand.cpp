/*
 * Undoable removal of a property, with reading and writing left to the propertyedit helpers.
 */
#include "undo/removepropertycommand.h"

#include "undo/propertyedit.h"

RemovePropertyCommand::RemovePropertyCommand(QSharedPointer<QObject> object, QString name, QUndoCommand* parent)
    : QUndoCommand(parent), m_object(std::move(object)), m_name(std::move(name))
{
    // Invalid when the object has no such property; undo() then writes an invalid value, which
    // leaves it absent.
    m_oldValue = propertyedit::value(m_object.data(), m_name);
}

RemovePropertyCommand::~RemovePropertyCommand() = default;

void RemovePropertyCommand::undo()
{
    propertyedit::setValue(m_object.data(), m_name, m_oldValue);
    propertyedit::sendNotice(m_object.data());
}

void RemovePropertyCommand::redo()
{
    propertyedit::setValue(m_object.data(), m_name, QVariant());
    propertyedit::sendNotice(m_object.data());
}
