/*
 * Presents the steps of a template to a list view as rows and turns a drag inside that view into a
 * new step order. The template owns the list; setTemplate ties its before and after signals to the
 * model's begin and end calls, so additions and removals reach the view. A drag travels as text
 * from mimeData through canDropMimeData and dropMimeData to moveAction, where moveRows ends too.
 * While the template runs, locked() turns dragging, dropping and moving off.
 */
#include "processingtemplatelistmodel.h"

#include "../processingtemplate.h"

#include <QMimeData>

namespace {
const QString kMime = QStringLiteral("application/vnd.text.list");

// The dragged row numbers, or none when the text is not our payload.
bool sourceRow(const QMimeData* data, int* row)
{
    // The format only marks the data as ours. The row numbers travel in the text, and just the
    // first one counts: "3;5" gives 3.
    if (!data || !data->hasFormat(kMime)) return false;
    bool ok = false;
    const int r = data->text().split(';').value(0).trimmed().toInt(&ok);
    if (!ok) return false;
    *row = r;
    return true;
}
} // namespace

ProcessingTemplateListModel::ProcessingTemplateListModel(ProcessingTemplate* pt, QObject* parent)
    : QAbstractListModel(parent)
{
    setTemplate(pt);
}

void ProcessingTemplateListModel::setTemplate(ProcessingTemplate* pt)
{
    // The old connections go first, so a signal of the former template cannot open a row change on
    // a model that shows another one. A null template is allowed and leaves an empty list.
    for (const auto& c : m_connections) disconnect(c);
    m_connections.clear();
    beginResetModel();
    m_template = pt;
    if (pt) {
        m_connections << connect(pt, &ProcessingTemplate::aboutToAddAction, this,
                                 [this](int i) { beginInsertRows(QModelIndex(), i, i); });
        m_connections << connect(pt, &ProcessingTemplate::finishedAddingAction, this, [this] { endInsertRows(); });
        m_connections << connect(pt, &ProcessingTemplate::aboutToRemoveAction, this,
                                 [this](int i) { beginRemoveRows(QModelIndex(), i, i); });
        m_connections << connect(pt, &ProcessingTemplate::finishedRemovingAction, this, [this] { endRemoveRows(); });
    }
    endResetModel();
}

int ProcessingTemplateListModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_template) return 0;
    return m_template->n_actions();
}

QVariant ProcessingTemplateListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_template || index.row() < 0 || index.row() >= m_template->n_actions()) return QVariant();
    const QSharedPointer<PTAction> a = m_template->action(index.row());
    if (!a) return QVariant();
    // The display value is the step itself, not a text; PTActionDelegate takes it out of the
    // variant and lets it paint the row.
    if (role == Qt::DisplayRole) return QVariant::fromValue(a);
    if (role == Qt::ToolTipRole) return a->statusMessage();
    return QVariant();
}

Qt::ItemFlags ProcessingTemplateListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (index.isValid()) return locked() ? f : (f | Qt::ItemIsDragEnabled);
    // Only the invalid index, which stands for the space outside the rows, accepts a drop, so a
    // step lands before another one and not onto it.
    return locked() ? f : (f | Qt::ItemIsDropEnabled);
}

QVariant ProcessingTemplateListModel::headerData(int, Qt::Orientation, int role) const
{
    return role == Qt::DisplayRole ? QVariant(QStringLiteral("Actions")) : QVariant();
}

bool ProcessingTemplateListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (value == data(index, role)) return false;
    emit dataChanged(index, index, {role});
    return true;
}

QStringList ProcessingTemplateListModel::mimeTypes() const
{
    return {kMime};
}

QMimeData* ProcessingTemplateListModel::mimeData(const QModelIndexList& indexes) const
{
    QStringList rows;
    for (const QModelIndex& i : indexes) rows << QString::number(i.row());
    auto* data = new QMimeData;
    data->setText(rows.join(';'));
    data->setData(kMime, QByteArray());
    return data;
}

Qt::DropActions ProcessingTemplateListModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool ProcessingTemplateListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                                  const QModelIndex& parent) const
{
    int source = -1;
    // rowCount() is 0 without a template, so the last test refuses that case as well.
    return !parent.isValid() && !locked() && sourceRow(data, &source) && source >= 0 && source < rowCount();
}

bool ProcessingTemplateListModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                               const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    int source = -1;
    sourceRow(data, &source);
    // A drop on the empty space below the rows comes with row -1, which moveAction reads as the
    // end.
    return moveAction(source, row);
}

bool ProcessingTemplateListModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                                           const QModelIndex& destinationParent, int destinationChild)
{
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1) return false;
    return moveAction(sourceRow, destinationChild);
}

bool ProcessingTemplateListModel::moveAction(int source, int before)
{
    if (!m_template || locked()) return false;
    const int n = m_template->n_actions();
    if (source < 0 || source >= n) return false;
    if (before < 0 || before > n) before = n;
    // Onto itself or right behind itself: nothing moves.
    if (before == source || before == source + 1) return true;
    QList<QSharedPointer<PTAction>> list = m_template->actions();
    const QSharedPointer<PTAction> moved = list.takeAt(source);
    // before counts the rows as they stand ahead of the move, target counts them after takeAt.
    // With A B C D, source 0 and before 3, the list is B C D, target is 2 and the result is B C A
    // D. beginMoveRows wants the first kind of number, so it gets before.
    const int target = before > source ? before - 1 : before;
    if (!beginMoveRows(QModelIndex(), source, source, QModelIndex(), before)) return false;
    list.insert(target, moved);
    m_template->setActions(list);
    endMoveRows();
    return true;
}

bool ProcessingTemplateListModel::locked() const
{
    return m_template && m_template->isRunning();
}

void ProcessingTemplateListModel::refresh()
{
    beginResetModel();
    endResetModel();
}

void ProcessingTemplateListModel::updateAction(int actionIndex)
{
    const QModelIndex i = index(actionIndex, 0);
    // An empty role list tells the view that any role may have changed.
    emit dataChanged(i, i, {});
}
