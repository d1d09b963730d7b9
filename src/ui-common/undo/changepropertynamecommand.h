#pragma once

#include "ostrelui_global.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

// Renames a dynamic property of an object, carrying its value over. Renaming a property to its own
// name does nothing.
class OSTREL_UI_COMMON_EXPORT ChangePropertyNameCommand : public QUndoCommand
{
public:
    ChangePropertyNameCommand(QSharedPointer<QObject> object, QString newName, QString oldName, QVariant value,
                              QUndoCommand* parent = nullptr);
    ~ChangePropertyNameCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<QObject> m_object;
    QString m_newName;
    QString m_oldName;
    QVariant m_value;
};
