#include "undo/deletechannelcommand.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

DeleteChannelCommand::DeleteChannelCommand(QSharedPointer<TimeSeriesData> channel, QUndoCommand* parent)
    : QUndoCommand(parent), m_channel(std::move(channel))
{
}

DeleteChannelCommand::~DeleteChannelCommand() = default;

void DeleteChannelCommand::undo()
{
    Session().data()->registerTimeSeries(m_channel->type(), m_channel, true);
}

void DeleteChannelCommand::redo()
{
    Session().data()->removeTimeSeries(m_channel);
}
