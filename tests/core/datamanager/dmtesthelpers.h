#pragma once

#include "datamanager/datamanager.h"
#include "records/timeseriesdata.h"

#include <QObject>
#include <QSharedPointer>
#include <QStringList>

#include <initializer_list>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace dmtest {

inline QSharedPointer<OstrelArray> vec(std::initializer_list<double> values)
{
    return QSharedPointer<OstrelArray>::create(std::vector<double>(values));
}

inline QSharedPointer<OstrelArray> vec(const OstrelArray& values)
{
    return QSharedPointer<OstrelArray>::create(values);
}

inline QSharedPointer<TimeSeriesData> channel(const QString& name, const OstrelArray& time, const OstrelArray& data,
                                              TimeSeriesData::TimeSeriesType type = TimeSeriesData::tsInput)
{
    return QSharedPointer<TimeSeriesData>::create(name, type, vec(time), vec(data));
}

// Records the data manager's channel and group signals as "signal:argument" texts, in emission order.
class SignalLog
{
public:
    explicit SignalLog(DataManager& dm)
    {
        QObject::connect(&dm, &DataManager::channelCreated, &m_context, [this](const QString& n) { add("created", n); });
        QObject::connect(&dm, &DataManager::channelDeleted, &m_context, [this](const QString& n) { add("deleted", n); });
        QObject::connect(&dm, &DataManager::dataChanged, &m_context, [this] { add("dataChanged"); });
        QObject::connect(&dm, &DataManager::selectionGroupsChanged, &m_context, [this] { add("groupsChanged"); });
        QObject::connect(&dm, &DataManager::selectionGroupChanged, &m_context,
                         [this](const QSharedPointer<SelectionGroup>& g) { add("groupChanged", g ? g->name() : "null"); });
        QObject::connect(&dm, &DataManager::selectionGroupDeleted, &m_context,
                         [this](const QString& n) { add("groupDeleted", n); });
        QObject::connect(&dm, &DataManager::activeSelectionChanged, &m_context, [this] { add("activeSelection"); });
        QObject::connect(&dm, &DataManager::activeSelectionGroupChanged, &m_context, [this] { add("activeGroup"); });
        QObject::connect(&dm, &DataManager::selectionsChanged, &m_context, [this] { add("selectionsChanged"); });
        QObject::connect(&dm, &DataManager::dataFileAdded, &m_context,
                         [this](const QSharedPointer<OstrelImportedFile>&, int i) { add("dataFileAdded", QString::number(i)); });
        QObject::connect(&dm, &DataManager::logFileAdded, &m_context,
                         [this](const QSharedPointer<OstrelImportedFile>&, int i) { add("logFileAdded", QString::number(i)); });
    }

    QStringList entries() const { return m_entries; }
    // Only the entries of the given signals.
    QStringList only(const QStringList& signalNames) const
    {
        QStringList kept;
        for (const QString& e : m_entries)
            if (signalNames.contains(e.section(':', 0, 0)))
                kept << e;
        return kept;
    }
    void clear() { m_entries.clear(); }

private:
    void add(const char* what, const QString& arg = QString())
    {
        m_entries << (arg.isNull() ? QString::fromLatin1(what) : QString::fromLatin1(what) + ':' + arg);
    }

    QObject m_context;
    QStringList m_entries;
};

} // namespace dmtest
