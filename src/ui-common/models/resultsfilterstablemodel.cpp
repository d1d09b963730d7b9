/*
 * Presents a caller's list of filter records as an editable three-column table, and adds a small
 * helper that turns focus events into a signal. The model works on the list in place through a
 * pointer, so the list must outlive it and hold records created with new. Edits go through
 * setData(), and rows come and go through insertRows() and removeRows(), which announce themselves
 * to views. Code that changes the list directly has to call resetModel() afterwards.
 */
#include "models/resultsfilterstablemodel.h"

#include <QDebug>
#include <QEvent>
#include <QMetaEnum>

ResultsFiltersTableModel::ResultsFiltersTableModel(QList<ResultsWidget::Filter*>* filters, QObject* parent)
    : QAbstractTableModel(parent), m_filters(filters)
{
    // Makes the type known to Qt's meta-object system by name, as needed for example when it
    // travels through queued connections.
    qRegisterMetaType<ResultsWidget::FilterType>("ResultsWidget::FilterType");
}

int ResultsFiltersTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    if (!m_filters) {
        qDebug() << "Filters list is null?";
        return 0;
    }
    return m_filters->size();
}

int ResultsFiltersTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ResultsFiltersTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    switch (section) {
    case 0:
        return QStringLiteral("Type");
    case 1:
        return QStringLiteral("Filter");
    case 2:
        return QStringLiteral("Enabled");
    default:
        return {};
    }
}

// Shared lookup of data() and setData(): null stands for an invalid index, no list or a row
// outside it.
ResultsWidget::Filter* ResultsFiltersTableModel::recordAt(const QModelIndex& index) const
{
    if (!index.isValid() || !m_filters || index.row() < 0 || index.row() >= m_filters->size()) return nullptr;
    return m_filters->at(index.row());
}

QVariant ResultsFiltersTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (!m_filters) {
        qDebug() << "Filters list is null?";
        return {};
    }
    const ResultsWidget::Filter* f = recordAt(index);
    if (!f) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        // The type travels as the enum itself and not as text, so a delegate or view has to know
        // how to show it.
        if (index.column() == 0) return QVariant::fromValue(f->type);
        if (index.column() == 1) return f->expression;
    }
    if (role == Qt::CheckStateRole && index.column() == 2) return f->enabled ? Qt::Checked : Qt::Unchecked;
    return {};
}

Qt::ItemFlags ResultsFiltersTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index);
    // The check box column is toggled and not edited as text; columns 0 and 1 open an editor.
    return index.column() == 2 ? base | Qt::ItemIsUserCheckable : base | Qt::ItemIsEditable;
}

bool ResultsFiltersTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    ResultsWidget::Filter* f = index.model() == this ? recordAt(index) : nullptr;
    if (!f) return false;
    if (role == Qt::CheckStateRole) {
        if (index.column() != 2) return false;
        // The passed value is not read: a call with this role flips the flag.
        f->enabled = !f->enabled;
        emit dataChanged(index, index, {role});
        return true;
    }
    // An unchanged value counts as no edit, so views get no signal and the caller gets false.
    if (data(index, role) == value) return false;
    if (index.column() == 0) {
        if (value.userType() == qMetaTypeId<ResultsWidget::FilterType>()) {
            f->type = value.value<ResultsWidget::FilterType>();
        } else {
            // A key text ("ChannelFilter") or a number; anything else, or a number that names no type,
            // becomes a group filter.
            bool ok = false;
            // Numbers are tried first. "ChannelFilter" is no number, so it goes on to the lookup
            // by enumerator name.
            int number = value.toInt(&ok);
            if (!ok) {
                const QMetaEnum e = QMetaEnum::fromType<ResultsWidget::FilterType>();
                number = e.keyToValue(value.toString().toLatin1().constData(), &ok);
            }
            f->type = ok && number >= ResultsWidget::GroupFilter && number <= ResultsWidget::MetadataFilter
                          ? ResultsWidget::FilterType(number)
                          : ResultsWidget::GroupFilter;
        }
    } else if (index.column() == 1) {
        f->expression = value.toString();
    }
    emit dataChanged(index, index, {role});
    return true;
}

// The row may equal the list size, which appends. With 2 records, row 2 is accepted and row 3
// refused.
bool ResultsFiltersTableModel::insertRows(int row, int count, const QModelIndex& parent)
{
    if (!m_filters || parent.isValid() || count < 1 || row < 0 || row > m_filters->size()) return false;
    beginInsertRows(parent, row, row + count - 1);
    // Inserting at the same row each time pushes the earlier new records down, which does not
    // matter as they are all fresh.
    for (int i = 0; i < count; ++i) m_filters->insert(row, new ResultsWidget::Filter);
    endInsertRows();
    return true;
}

bool ResultsFiltersTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_filters || parent.isValid() || count < 1 || row < 0 || row + count > m_filters->size()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    // The same row is taken each time because later records move up: row 1 and count 2 delete the
    // records that were at 1 and 2.
    for (int i = 0; i < count; ++i) delete m_filters->takeAt(row);
    endRemoveRows();
    return true;
}

void ResultsFiltersTableModel::enableAllFilters(bool enable)
{
    // An empty list has no last row, so the index built for the signal below would be invalid.
    if (!m_filters || m_filters->isEmpty()) return;
    for (ResultsWidget::Filter* f : qAsConst(*m_filters))
        if (f) f->enabled = enable;
    emit dataChanged(index(0, 2), index(m_filters->size() - 1, 2));
}

// Tells views to read everything again after the list was changed without this model.
void ResultsFiltersTableModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

// The parent is also the watched object, so without a parent nothing is watched until a caller
// installs the filter.
FocusWatcher::FocusWatcher(QObject* parent) : QObject(parent)
{
    if (parent) parent->installEventFilter(this);
}

bool FocusWatcher::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched)
    if (event->type() == QEvent::FocusIn)
        emit focusChanged(true);
    else if (event->type() == QEvent::FocusOut)
        emit focusChanged(false);
    // False lets the event carry on to the watched object; true would swallow it.
    return false;
}
