#include "qaqcsecondaryexceptionstablemodel.h"

#include "commonui/commonui.h"

#include <QColor>
#include <QDebug>
#include <QFont>
#include <QIcon>

namespace {

constexpr int kPlusCircle = 0xF055;
constexpr int kMinusCircle = 0xF056;

QStringList texts(const QVariant& entry)
{
    QStringList list;
    for (const QVariant& item : entry.toList())
        list << item.toString();
    return list;
}

} // namespace

QAQCSecondaryExceptionsTableModel::QAQCSecondaryExceptionsTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int QAQCSecondaryExceptionsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_exceptions.size() + 1;
}

int QAQCSecondaryExceptionsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QVariant QAQCSecondaryExceptionsTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() > m_exceptions.size())
        return QVariant();
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        if (isAddRow(row) || column >= kRemoveColumn)
            return QVariant();
        const auto it = std::next(m_exceptions.cbegin(), row);
        if (column == 0)
            return it.key();
        const QStringList items = texts(it.value());
        return column - 1 < items.size() ? QVariant(items.at(column - 1)) : QVariant();
    }
    case Qt::DecorationRole:
        if (isAddRow(row) && column == 0)
            return CUI().icon(kPlusCircle, {{QStringLiteral("color"), QColor(0, 255, 0)}});
        if (!isAddRow(row) && column == kRemoveColumn)
            return CUI().icon(kMinusCircle, {{QStringLiteral("color"), QColor(255, 0, 0)}});
        return QVariant();
    case Qt::ToolTipRole:
        if (isAddRow(row) && column == 0)
            return tr("Add specific alarm and warning values for a particular channel");
        return QVariant();
    case Qt::FontRole:
        if (column == 0) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

bool QAQCSecondaryExceptionsTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() > m_exceptions.size())
        return false;
    if (isAddRow(index.row()) || index.column() >= kRemoveColumn) {
        qDebug() << "Last row clicked, so setData is returning false";
        return false;
    }
    if (role != Qt::EditRole)
        return false;
    const int row = index.row();
    const QString key = data(this->index(row, 0), Qt::EditRole).toString();
    QStringList items;
    for (int c = 1; c <= 4; ++c)
        items << data(this->index(row, c), Qt::EditRole).toString();
    if (index.column() == 0) {
        const QString renamed = value.toString();
        // The entry moves to the new channel; one already under that name gives way to the edited row.
        beginResetModel();
        m_exceptions.remove(key);
        m_exceptions.insert(renamed, items);
        endResetModel();
    } else {
        items[index.column() - 1] = value.toString();
        m_exceptions.insert(key, items);
    }
    emit dataChanged(this->index(row, 0), this->index(row, kRemoveColumn));
    return true;
}

QVariant QAQCSecondaryExceptionsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Channel");
    case 1:
        return tr("Accuracy Warning Level (%)");
    case 2:
        return tr("Accuracy Alarm Level(%)");
    case 3:
        return tr("Variation Warning Level(%)");
    case 4:
        return tr("Variation Alarm Level(%)");
    default:
        return QVariant();
    }
}

Qt::ItemFlags QAQCSecondaryExceptionsTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    Qt::ItemFlags f = QAbstractTableModel::flags(index) | Qt::ItemIsEnabled;
    if (!isAddRow(index.row()) && index.column() < kRemoveColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

void QAQCSecondaryExceptionsTableModel::setExceptions(const QVariantMap& exceptions)
{
    beginResetModel();
    m_exceptions = exceptions;
    endResetModel();
}

bool QAQCSecondaryExceptionsTableModel::addExceptionRow(int row, const QModelIndex& parent, const QString& channel)
{
    Q_UNUSED(row)
    Q_UNUSED(parent)
    beginResetModel();
    m_exceptions.insert(channel, QStringList{QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("25"),
                                             QStringLiteral("30")});
    endResetModel();
    return true;
}

bool QAQCSecondaryExceptionsTableModel::removeExceptionRow(int row, const QModelIndex& parent)
{
    Q_UNUSED(parent)
    const QString key = data(index(row, 0), Qt::EditRole).toString();
    beginResetModel();
    m_exceptions.remove(key);
    endResetModel();
    return true;
}
