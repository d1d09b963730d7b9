#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QList>
#include <QSharedPointer>
#include <QUndoCommand>

// Deletes a selection from its group, detaching it from the linked selection it belongs to; undo
// puts it back and links it again. A deleted selection stays alive in a process-wide list until
// deleteDeletedSelections() empties it, even after its command is gone.
class OSTREL_UI_COMMON_EXPORT DeleteSelectionCommand : public QUndoCommand
{
public:
    DeleteSelectionCommand(QSharedPointer<SelectionGroup> group, QSharedPointer<Selection> selection,
                           QUndoCommand* parent = nullptr);
    ~DeleteSelectionCommand() override;

    void undo() override;
    void redo() override;

    static void deleteDeletedSelections();
    static QList<QSharedPointer<Selection>> deletedSelections() { return m_deletedSelections; }

private:
    QSharedPointer<SelectionGroup> m_group;
    QSharedPointer<Selection> m_selection;
    QList<QSharedPointer<Selection>> m_linkedSelections;

    static QList<QSharedPointer<Selection>> m_deletedSelections;
};
