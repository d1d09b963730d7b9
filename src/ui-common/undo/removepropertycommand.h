#pragma once

#include "ostrelui_global.h"

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

// Removes one dynamic property of any object; undo restores the value it had when the command was
// made. Both steps send the queued property notice.
class OSTREL_UI_COMMON_EXPORT RemovePropertyCommand : public QUndoCommand
{
public:
    RemovePropertyCommand(QSharedPointer<QObject> object, QString name, QUndoCommand* parent = nullptr);
    ~RemovePropertyCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<QObject> m_object;
    QString m_name;
    QVariant m_oldValue;
};
