#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QPointer>
#include <QSharedPointer>
#include <QUndoCommand>

class DataManager;

// Adds a cropped copy of a selection to a group (a copy of any length, even none). The copy is made
// once, with the source's name, comment and properties; every redo and undo adds and removes that one
// object. Copied into another group it also takes the source's identifier.
class OSTREL_UI_COMMON_EXPORT CopySelectionCommand : public QUndoCommand
{
public:
    CopySelectionCommand(QSharedPointer<Selection> selection, QSharedPointer<SelectionGroup> target,
                         double startCrop, double endCrop, QUndoCommand* parent = nullptr);
    ~CopySelectionCommand() override;

    void undo() override;
    void redo() override;

    QSharedPointer<Selection> copy() const { return m_copy; }

private:
    QPointer<DataManager> m_dataManager;
    QSharedPointer<Selection> m_source;
    QSharedPointer<SelectionGroup> m_target;
    double m_startCrop;
    double m_endCrop;
    QSharedPointer<Selection> m_copy;
};
