#pragma once

#include "ostreltypes.h"
#include "records/timeseriesdata.h"

#include <QSharedPointer>
#include <QString>

class DataManager;
class H5DataSet;
class H5Group;

// Rebuilds the channels of one channel-type group of a session file and registers them with the
// data manager, sharing the index time where they did. Every dataset is checked before anything is
// allocated for it: one dimension, the channel's length, values the file can hold. A required
// channel that cannot be read throws (its name in the text); of an optional group (splines,
// temporary channels) a listed channel without data is passed over with one warning for the group.
class ChannelRestore
{
public:
    ChannelRestore(DataManager* data, quint64 fileSize) : m_data(data), m_fileSize(fileSize) {}

    void restoreGroup(const H5Group& group, TimeSeriesData::TimeSeriesType type, const QString& names,
                      const QSharedPointer<OstrelArray>& indexTime, bool optional);

    // The values of a one-dimensional dataset of numbers, after the checks above; what names it in
    // messages ("the index time", "the time of channel Cu63"). expected < 0: any length.
    static QSharedPointer<OstrelArray> readVector(const H5DataSet& dataset, qint64 expected, quint64 fileSize,
                                                  const QString& what);
    // The dimension of a one-dimensional dataset of numbers; throws otherwise.
    static quint64 checkedLength(const H5DataSet& dataset, const QString& what);

private:
    void applyProperties(TimeSeriesData& channel, const QString& text);

    DataManager* m_data;
    quint64 m_fileSize;
};
