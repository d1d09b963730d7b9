/*
 * Presents shared numeric vectors as table columns. Each column is a name paired with a pointer,
 * and data() reads the vector at the moment a view asks, so no values are stored here. Adding and
 * removing reset the whole model, because either can change the number of rows as well as the
 * columns. Position decides the format, so the order in which columns are appended matters.
 */
#include "models/ostrelarraytablemodel.h"

#include "records/epochtime.h"
#include "records/timeseriesdata.h"

#include <QDateTime>

#include <cmath>
#include <stdexcept>

OstrelArrayTableModel::OstrelArrayTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void OstrelArrayTableModel::appendArray(QString name, QSharedPointer<OstrelArray> array)
{
    beginResetModel();
    m_columns.append({name, array});
    endResetModel();
}

void OstrelArrayTableModel::appendArrays(QStringList names, QList<QSharedPointer<OstrelArray>> arrays)
{
    // Tested before beginResetModel(), so the exception cannot leave the views in an unfinished
    // reset.
    if (names.size() != arrays.size()) throw std::runtime_error("There was a problem appending arrays to the channels data table");
    beginResetModel();
    for (int i = 0; i < names.size(); ++i) m_columns.append({names.at(i), arrays.at(i)});
    endResetModel();
}

// Time goes first, so that with an even number of columns already present it lands on an even
// position and data() shows it as dates. Two channels fill columns 0 to 3, with times at 0 and 2.
void OstrelArrayTableModel::appendTimeSeries(TimeSeriesData* channel)
{
    if (!channel) return;
    beginResetModel();
    m_columns.append({channel->name() + QStringLiteral("_time"), channel->time()});
    m_columns.append({channel->name(), channel->data()});
    endResetModel();
}

void OstrelArrayTableModel::clear()
{
    beginResetModel();
    m_columns.clear();
    endResetModel();
}

void OstrelArrayTableModel::removeArray(QSharedPointer<OstrelArray> array)
{
    removeArrays({array});
}

// Matches by pointer, not by name or content, so a vector that stands in several columns loses
// them all. Later columns move left; an odd shift swaps which of them read as dates.
void OstrelArrayTableModel::removeArrays(QList<QSharedPointer<OstrelArray>> arrays)
{
    beginResetModel();
    for (const auto& array : arrays)
        m_columns.erase(std::remove_if(m_columns.begin(), m_columns.end(), [&](const auto& c) { return c.second == array; }),
                        m_columns.end());
    endResetModel();
}

int OstrelArrayTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    arma::uword longest = 0;
    for (const auto& c : m_columns)
        if (c.second) longest = std::max(longest, c.second->n_elem);
    // Armadillo counts in an unsigned type that may be wider than int, so the length is capped
    // before the cast.
    return int(std::min<arma::uword>(longest, arma::uword(std::numeric_limits<int>::max())));
}

int OstrelArrayTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant OstrelArrayTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_columns.size()) return {};
    return m_columns.at(section).first;
}

Qt::ItemFlags OstrelArrayTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? QAbstractTableModel::flags(index) : Qt::NoItemFlags;
}

QVariant OstrelArrayTableModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.column() >= m_columns.size()) return {};
    const QSharedPointer<OstrelArray>& array = m_columns.at(index.column()).second;
    // Shorter columns end in blank cells: beside a vector of 5 values, one of 3 is empty in rows 3
    // and 4.
    if (!array || arma::uword(index.row()) >= array->n_elem) return {};
    const double x = (*array)[arma::uword(index.row())];
    // A column standing alone is shown as plain numbers although its position, 0, is even.
    if (m_columns.size() > 1 && index.column() % 2 == 0) {
        // Empty for a time that is no date (NaN, or beyond the year 9999).
        return epochtime::toDateTime(x).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }
    return x;
}
