#pragma once

#include "log/logentry.h"
#include "ostrelui_global.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSharedPointer>
#include <QSortFilterProxyModel>
#include <QVector>

// Every entry of the program log as a table: 0 type (empty text; the type as int under the user
// role), 1 "Time", 2 "Origin", 3 "Message". Follows the log by itself: additions and a new log are
// taken on the GUI thread, gathered into one update per turn of the event loop.
class OSTREL_UI_COMMON_EXPORT LogTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // The entry's time in milliseconds since the epoch, for sorting.
    static constexpr int TimeRole = Qt::UserRole + 1;

    explicit LogTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Quick reads for the filter proxy (no variants, no locks): type and time of a row.
    int typeAt(int row) const { return m_types.at(row); }
    qint64 timeAt(int row) const { return m_times.at(row); }

public slots:
    // Resets the model, so every attached proxy filters again.
    void refresh();
    // Repaints every cell; the entry itself is not needed.
    void updateEntry(QSharedPointer<LogEntry> e);

private:
    void scheduleSync(bool reset);
    void sync();
    // Takes the rows from the given one on into the type and time caches.
    void cacheFrom(int first);

    QVector<QSharedPointer<LogEntry>> m_rows;
    QVector<int> m_types;
    QVector<qint64> m_times;
    bool m_syncPending = false;
    bool m_resetPending = false;
};

// The log page's filter: a row passes when the filter text (setFilterText) occurs, case-sensitively, in one of
// the key columns (an empty text always matches) and its type t satisfies t & mask == t, with t 0
// passing only an empty mask. With no key columns every row passes. setTypes does not re-filter:
// the caller resets the source model.
class OSTREL_UI_COMMON_EXPORT LogTableProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit LogTableProxyModel(QObject* parent = nullptr);

    void setFilterKeyColumns(const QList<int>& columns) { m_columns = columns; }
    // The fixed filter text. The rows are filtered and sorted again from scratch: Qt's incremental
    // re-filtering removes the rows that no longer pass range by range, which over 100,000 rows of
    // which one in ten stays costs seconds of memory moves.
    void setFilterText(const QString& text);
    QString filterText() const { return m_text; }
    void setTypes(QFlags<LogEntry::LogEntryType> types) { m_mask = int(types); }
    void setSourceModel(QAbstractItemModel* model) override;
    int types() const { return m_mask; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QList<int> m_columns;
    // The source as the log model when it is one: filtering and sorting read its caches directly.
    const LogTableModel* m_log = nullptr;
    QString m_text;
    int m_mask = 0;
};
