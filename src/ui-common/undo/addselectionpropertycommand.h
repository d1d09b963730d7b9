#pragma once

#include "ostrelui_global.h"
#include "records/selection.h"

#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>
#include <QVariant>

// Sets one property of a selection. Undo gives the property back the value it had when the command
// was made, or removes it when it had none.
class OSTREL_UI_COMMON_EXPORT AddSelectionPropertyCommand : public QUndoCommand
{
public:
    AddSelectionPropertyCommand(QSharedPointer<Selection> selection, QString name, QVariant value,
                                QUndoCommand* parent = nullptr);
    ~AddSelectionPropertyCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<Selection> m_selection;
    QString m_name;
    QVariant m_value;
    QVariant m_oldValue;
};
