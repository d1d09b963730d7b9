#pragma once

#include "ostrelui_global.h"
#include "records/selectiongroup.h"

#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>

// Renames a group; undo gives it back the name it had when the command was made.
class OSTREL_UI_COMMON_EXPORT RenameSelectionGroupCommand : public QUndoCommand
{
public:
    RenameSelectionGroupCommand(QString newName, QSharedPointer<SelectionGroup> group,
                                QUndoCommand* parent = nullptr);
    ~RenameSelectionGroupCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<SelectionGroup> m_group;
    QString m_newName;
    QString m_oldName;
};
