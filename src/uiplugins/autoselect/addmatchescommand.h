#pragma once

#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QUndoCommand>

class DataManager;

// Adds the selections made from automatic matches to a group in one undoable step: creates the group
// when it is new, empties it first when asked (undo gives the old selections back), makes it a
// baseline group with the automatic smoothing spline when asked (undo restores type and spline).
class AddMatchesCommand : public QUndoCommand
{
public:
    struct Options
    {
        bool replace = false;
        bool baseline = false;
    };

    // `group` is an existing group of the data manager, or a new one not yet registered (createGroup).
    AddMatchesCommand(DataManager* data, QSharedPointer<SelectionGroup> group, bool createGroup,
                      QList<QSharedPointer<Selection>> selections, Options options,
                      QUndoCommand* parent = nullptr);

    void redo() override;
    void undo() override;

    QSharedPointer<SelectionGroup> group() const { return m_group; }

private:
    QPointer<DataManager> m_data;
    QSharedPointer<SelectionGroup> m_group;
    bool m_createGroup;
    QList<QSharedPointer<Selection>> m_selections;
    Options m_options;
    QList<QSharedPointer<Selection>> m_replaced;
    SelectionGroup::SelectionGroupType m_oldType = SelectionGroup::sgSample;
    Interpolator::InterpolatorType m_oldSpline = Interpolator::InterpolatorType(0);
};
