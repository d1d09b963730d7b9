#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"

#include <QSharedPointer>
#include <QUndoCommand>

// Moves both ends of a selection (seconds since the epoch); undo puts back the ends it had when the
// command was made.
class OSTREL_UI_COMMON_EXPORT ChangeSelectionTimeCommand : public QUndoCommand
{
public:
    ChangeSelectionTimeCommand(QSharedPointer<Selection> selection, double start, double end,
                               QUndoCommand* parent = nullptr);
    ~ChangeSelectionTimeCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<Selection> m_selection;
    double m_start;
    double m_end;
    double m_oldStart;
    double m_oldEnd;
};
