#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QSharedPointer>
#include <QUndoCommand>

// Adds a selection to a group; undo takes it out again.
class OSTREL_UI_COMMON_EXPORT AddSelectionCommand : public QUndoCommand
{
public:
    AddSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                        QUndoCommand* parent = nullptr);
    ~AddSelectionCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<Selection> m_selection;
};
