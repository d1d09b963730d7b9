#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QPointer>
#include <QSharedPointer>
#include <QUndoCommand>

class DataManager;

// Moves a selection to another group: a cropped copy with the source's name, comment, properties and
// identifier takes its place there, and the source leaves its group. Undo brings the source back.
class OSTREL_UI_COMMON_EXPORT MoveSelectionCommand : public QUndoCommand
{
public:
    MoveSelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> target,
                         double startCrop, double endCrop, QUndoCommand* parent = nullptr);
    ~MoveSelectionCommand() override;

    void undo() override;
    void redo() override;

    QSharedPointer<Selection> copy() const { return m_copy; }

private:
    void announce();

    QPointer<DataManager> m_dataManager;
    QSharedPointer<Selection> m_source;
    QSharedPointer<SelectionGroup> m_sourceGroup;
    QSharedPointer<SelectionGroup> m_target;
    double m_startCrop;
    double m_endCrop;
    QSharedPointer<Selection> m_copy;
};
