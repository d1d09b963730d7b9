#include "models/logtablemodel.h"

#include "log/log.h"

#include <QTimer>

LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent)
{
    m_rows = OvLog().entries();
    cacheFrom(0);
    Log* log = &OvLog();
    connect(log, &Log::endAddEntry, this, [this] { scheduleSync(false); }, Qt::QueuedConnection);
    connect(log, &Log::newLogCreated, this, [this] { scheduleSync(true); }, Qt::QueuedConnection);
}

int LogTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return QVariant();
    const LogEntry& e = *m_rows.at(index.row());
    if (role == Qt::UserRole) return int(e.type());
    if (role == TimeRole) return e.time().toMSecsSinceEpoch();
    if (role != Qt::DisplayRole) return QVariant();
    switch (index.column()) {
    case 0: return QString();
    case 1: return e.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case 2: return e.origin();
    case 3: return e.message();
    default: return QVariant();
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0: return QString();
    case 1: return tr("Time");
    case 2: return tr("Origin");
    case 3: return tr("Message");
    default: return QVariant();
    }
}

void LogTableModel::cacheFrom(int first)
{
    m_types.resize(m_rows.size());
    m_times.resize(m_rows.size());
    for (int i = first; i < m_rows.size(); ++i) {
        m_types[i] = int(m_rows.at(i)->type());
        m_times[i] = m_rows.at(i)->time().toMSecsSinceEpoch();
    }
}

void LogTableModel::refresh()
{
    beginResetModel();
    const QVector<QSharedPointer<LogEntry>> entries = OvLog().entries();
    // Entries already cached keep their times: converting a local time costs a look at the time
    // zone each, which over 100,000 rows is most of a reset.
    int same = 0;
    while (same < m_rows.size() && same < entries.size() && m_rows.at(same) == entries.at(same))
        ++same;
    m_rows = entries;
    cacheFrom(same);
    for (int i = 0; i < same; ++i)
        m_types[i] = int(m_rows.at(i)->type());
    endResetModel();
}

void LogTableModel::updateEntry(QSharedPointer<LogEntry>)
{
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void LogTableModel::scheduleSync(bool reset)
{
    m_resetPending = m_resetPending || reset;
    if (m_syncPending) return;
    m_syncPending = true;
    QTimer::singleShot(0, this, [this] { sync(); });
}

void LogTableModel::sync()
{
    m_syncPending = false;
    const QVector<QSharedPointer<LogEntry>> entries = OvLog().entries();
    // A cleared (and perhaps refilled) log no longer starts with the rows shown: start again.
    const bool replaced = m_resetPending || entries.size() < m_rows.size() ||
                          (!m_rows.isEmpty() && entries.first() != m_rows.first());
    m_resetPending = false;
    if (replaced) {
        beginResetModel();
        m_rows = entries;
        cacheFrom(0);
        endResetModel();
        return;
    }
    if (entries.size() == m_rows.size()) return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, int(entries.size()) - 1);
    m_rows = entries;
    cacheFrom(first);
    endInsertRows();
}

LogTableProxyModel::LogTableProxyModel(QObject* parent) : QSortFilterProxyModel(parent)
{
}

void LogTableProxyModel::setSourceModel(QAbstractItemModel* model)
{
    m_log = qobject_cast<const LogTableModel*>(model);
    QSortFilterProxyModel::setSourceModel(model);
}

void LogTableProxyModel::setFilterText(const QString& text)
{
    if (text == m_text) return;
    m_text = text;
    invalidate();
}

bool LogTableProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (m_columns.isEmpty()) return true;
    const QAbstractItemModel* model = sourceModel();
    const LogTableModel* log = m_log;
    const QString& text = m_text;
    // The type test is cheap: it goes first.
    const int type = log ? log->typeAt(sourceRow)
                         : model->index(sourceRow, m_columns.last(), sourceParent).data(Qt::UserRole).toInt();
    if ((type & m_mask) != type || (type == 0 && m_mask != 0)) return false;
    if (text.isEmpty()) return true;
    for (int column : m_columns) {
        const QModelIndex cell = model->index(sourceRow, column, sourceParent);
        if (cell.data(Qt::DisplayRole).toString().contains(text, Qt::CaseSensitive)) return true;
    }
    return false;
}

bool LogTableProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (left.column() == 1) {
        if (m_log) return m_log->timeAt(left.row()) < m_log->timeAt(right.row());
        return left.data(LogTableModel::TimeRole).toLongLong() < right.data(LogTableModel::TimeRole).toLongLong();
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
