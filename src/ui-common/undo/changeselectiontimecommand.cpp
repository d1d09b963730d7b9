#include "undo/changeselectiontimecommand.h"

ChangeSelectionTimeCommand::ChangeSelectionTimeCommand(QSharedPointer<Selection> selection, double start, double end,
                                                       QUndoCommand* parent)
    : QUndoCommand(parent), m_selection(std::move(selection)), m_start(start), m_end(end)
{
    m_oldStart = m_selection->startTimestamp();
    m_oldEnd = m_selection->endTimestamp();
}

ChangeSelectionTimeCommand::~ChangeSelectionTimeCommand() = default;

void ChangeSelectionTimeCommand::undo()
{
    m_selection->setStartTimestamp(m_oldStart);
    m_selection->setEndTimestamp(m_oldEnd);
}

void ChangeSelectionTimeCommand::redo()
{
    m_selection->setStartTimestamp(m_start);
    m_selection->setEndTimestamp(m_end);
}
