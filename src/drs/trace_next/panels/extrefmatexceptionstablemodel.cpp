#include "extrefmatexceptionstablemodel.h"

#include "commonui/commonui.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QColor>

ExtRefMatExceptionsTableModel::ExtRefMatExceptionsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

ExtRefMatExceptionsTableModel::~ExtRefMatExceptionsTableModel() = default;

QString ExtRefMatExceptionsTableModel::placeholderKey()
{
    return QStringLiteral("<channel name>");
}

int ExtRefMatExceptionsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_exceptions ? 0 : m_exceptions->size();
}

int ExtRefMatExceptionsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ExtRefMatExceptionsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_exceptions || index.row() < 0 || index.row() >= m_exceptions->size())
        return QVariant();
    const auto it = std::next(m_exceptions->constBegin(), index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        if (index.column() == 0) return it.key();
        if (index.column() == 1) return it.value();
        return QVariant();
    }
    if (role == Qt::DecorationRole && index.column() == 2)
        return CUI().icon(0xF056, {{QStringLiteral("color"), QColor(255, 0, 0)}});
    return QVariant();
}

bool ExtRefMatExceptionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !m_exceptions || index.row() < 0 || index.row() >= m_exceptions->size()) return false;
    if (value == data(index, role)) return false;
    const QString key = data(index.sibling(index.row(), 0), Qt::DisplayRole).toString();
    if (index.column() == 0) {
        // A rename onto another row's name merges the two: the row count drops, so the views are
        // told to read the whole table again.
        const QString oldValue = m_exceptions->value(key).toString();
        const QString newKey = value.toString();
        const bool merges = m_exceptions->contains(newKey);
        if (merges) beginResetModel();
        m_exceptions->remove(key);
        m_exceptions->insert(newKey, oldValue);
        if (merges) {
            endResetModel();
            return true;
        }
        // The new key may sort elsewhere: every row from the old to the new place changed.
        emit dataChanged(this->index(0, 0), this->index(rowCount() - 1, 1), {role});
        return true;
    }
    if (index.column() == 1) m_exceptions->insert(key, value.toString());
    emit dataChanged(index, index, {role});
    return true;
}

QVariant ExtRefMatExceptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    if (section == 0) return tr("Channel Name");
    if (section == 1) return tr("Ref Mat");
    return QVariant();
}

bool ExtRefMatExceptionsTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (!m_exceptions || m_exceptions->contains(placeholderKey())) return false;
    // The new entry takes its place in key order; the announcement names that place.
    QVariantMap after = *m_exceptions;
    after.insert(placeholderKey(), QString());
    const int at = int(std::distance(after.begin(), after.find(placeholderKey())));
    Q_UNUSED(row);
    Q_UNUSED(count);
    beginInsertRows(parent, at, at);
    // An empty list of materials gives an empty text, never the first of nothing.
    const QStringList names = Session().RMs() ? Session().RMs()->referenceMaterialNames() : QStringList();
    m_exceptions->insert(placeholderKey(), names.isEmpty() ? QString() : names.first());
    endInsertRows();
    return true;
}

bool ExtRefMatExceptionsTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_exceptions || count < 1 || row < 0 || row + count > m_exceptions->size()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) m_exceptions->remove(std::next(m_exceptions->begin(), row).key());
    endRemoveRows();
    return true;
}

Qt::ItemFlags ExtRefMatExceptionsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    return index.column() < 2 ? base | Qt::ItemIsEditable : base;
}
