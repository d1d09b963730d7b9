#pragma once

#include "ostrelui_global.h"
#include "records/timeseriesdata.h"

#include <QSharedPointer>
#include <QUndoCommand>

// Removes a channel from the session's current data manager; undo registers it again, replacing a
// channel of its name and type registered meanwhile.
class OSTREL_UI_COMMON_EXPORT DeleteChannelCommand : public QUndoCommand
{
public:
    explicit DeleteChannelCommand(QSharedPointer<TimeSeriesData> channel, QUndoCommand* parent = nullptr);
    ~DeleteChannelCommand() override;

    void undo() override;
    void redo() override;

private:
    QSharedPointer<TimeSeriesData> m_channel;
};
