#pragma once

#include "ostrelui_global.h"
#include "records/selectiongroup.h"

#include <QSharedPointer>
#include <QUndoCommand>

// Removes a group from the session's current data manager when it is registered there; undo
// registers it again when it is not.
class OSTREL_UI_COMMON_EXPORT DeleteSelectionGroupCommand : public QUndoCommand
{
public:
    explicit DeleteSelectionGroupCommand(QSharedPointer<SelectionGroup> group, QUndoCommand* parent = nullptr);
    ~DeleteSelectionGroupCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<SelectionGroup> m_group;
};
