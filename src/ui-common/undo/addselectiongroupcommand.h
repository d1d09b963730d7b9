#pragma once

#include "ostrelui_global.h"
#include "records/selectiongroup.h"

#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>

class DataManager;

// Creates a sample group of a name; the group made by the first redo is the one every later redo
// registers again. Pushing it for a name already taken throws the data manager's error.
class OSTREL_UI_COMMON_EXPORT AddSelectionGroupCommand : public QUndoCommand
{
public:
    AddSelectionGroupCommand(QString name, DataManager* dataManager, QUndoCommand* parent = nullptr);
    ~AddSelectionGroupCommand() override;

    void undo() override;
    void redo() override;

    QSharedPointer<SelectionGroup> group() const { return m_group; }

private:
    QString m_name;
    QPointer<DataManager> m_dataManager;
    QSharedPointer<SelectionGroup> m_group;
};
