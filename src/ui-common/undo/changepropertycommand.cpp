#include "undo/changepropertycommand.h"

#include "undo/propertyedit.h"

ChangePropertyCommand::ChangePropertyCommand(QSharedPointer<QObject> object, QString name, QVariant newValue,
                                             QUndoCommand* parent)
    : QUndoCommand(parent), m_object(std::move(object)), m_name(std::move(name)), m_newValue(std::move(newValue))
{
    m_oldValue = propertyedit::value(m_object.data(), m_name);
}

ChangePropertyCommand::~ChangePropertyCommand() = default;

void ChangePropertyCommand::undo()
{
    propertyedit::setValue(m_object.data(), m_name, m_oldValue);
    propertyedit::sendNotice(m_object.data());
}

void ChangePropertyCommand::redo()
{
    propertyedit::setValue(m_object.data(), m_name, m_newValue);
    propertyedit::sendNotice(m_object.data());
}
