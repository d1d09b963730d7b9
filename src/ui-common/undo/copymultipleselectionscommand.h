#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QUndoCommand>

class DataManager;

// Adds cropped copies of several selections to a group, as one step. A copy the crops leave without
// length (end not after start) is dropped when the command is made; the others carry their source's
// properties (and, copied into another group, its identifier).
class OSTREL_UI_COMMON_EXPORT CopyMultipleSelectionsCommand : public QUndoCommand
{
public:
    CopyMultipleSelectionsCommand(const QList<QSharedPointer<Selection>>& selections,
                                  QSharedPointer<SelectionGroup> target, double startCrop, double endCrop,
                                  QUndoCommand* parent = nullptr);
    ~CopyMultipleSelectionsCommand() override;

    void undo() override;
    void redo() override;

    QList<QSharedPointer<Selection>> copies() const { return m_copies; }

private:
    QPointer<DataManager> m_dataManager;
    QSharedPointer<SelectionGroup> m_target;
    double m_startCrop;
    double m_endCrop;
    QList<QSharedPointer<Selection>> m_copies;
};
