#pragma once

#include "ostrelui_global.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

// Sets one dynamic property of any object; undo restores the value it had when the command was
// made (removing the property when it had none). Both steps send the queued property notice.
class OSTREL_UI_COMMON_EXPORT ChangePropertyCommand : public QUndoCommand
{
public:
    ChangePropertyCommand(QSharedPointer<QObject> object, QString name, QVariant newValue,
                          QUndoCommand* parent = nullptr);
    ~ChangePropertyCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<QObject> m_object;
    QString m_name;
    QVariant m_newValue;
    QVariant m_oldValue;
};
