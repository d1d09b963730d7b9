#include "plotting/dynamicproperty.h"

#include "widgets/ostreltableview.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QMetaProperty>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

int declaredIndex(const QObject* object, const QByteArray& name)
{
    return object ? object->metaObject()->indexOfProperty(name.constData()) : -1;
}

QString listText(const QStringList& items)
{
    return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

DynamicPropertyModel::Row DynamicPropertyModel::makeRow(const QSharedPointer<QObject>& handle)
{
    return Row{handle, QPointer<QObject>(handle.data())};
}

DynamicPropertyModel::DynamicPropertyModel(const QList<QSharedPointer<QObject>>& objects,
                                           const QList<QByteArray>& propertyNames, const QStringList& toolTips,
                                           QObject* parent)
    : QAbstractTableModel(parent)
{
    qRegisterMetaType<QSharedPointer<QObject>>("QSharedPointer<QObject>");
    for (const auto& o : objects)
        m_rows.append(makeRow(o));

    if (!propertyNames.isEmpty()) {
        m_names = propertyNames;
    } else {
        // Declared properties of each class (and its bases), then dynamic ones whose name is not
        // collected yet in any letter case.
        QList<QByteArray> names;
        const auto collectedIgnoringCase = [&names](const QByteArray& n) {
            return std::any_of(names.begin(), names.end(),
                               [&](const QByteArray& c) { return qstricmp(c.constData(), n.constData()) == 0; });
        };
        for (const Row& row : qAsConst(m_rows)) {
            const QObject* o = row.object.data();
            if (!o) continue;
            const QMetaObject* meta = o->metaObject();
            for (int i = 0; i < meta->propertyCount(); ++i)
                names.append(QByteArray(meta->property(i).name()));
            for (const QByteArray& n : o->dynamicPropertyNames())
                if (!collectedIgnoringCase(n)) names.append(n);
        }
        std::sort(names.begin(), names.end(),
                  [](const QByteArray& a, const QByteArray& b) { return qstrcmp(a, b) < 0; });
        names.erase(std::unique(names.begin(), names.end()), names.end());
        m_names = names;
    }
    if (!toolTips.isEmpty() && toolTips.size() == m_names.size()) m_toolTips = toolTips;

    QStringList nameTexts;
    for (const QByteArray& n : qAsConst(m_names))
        nameTexts.append(QString::fromLocal8Bit(n));
    qDebug() << "Property names" << listText(nameTexts) << "tool tips" << listText(m_toolTips);
}

QObject* DynamicPropertyModel::objectAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).object.data() : nullptr;
}

int DynamicPropertyModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int DynamicPropertyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_names.size();
}

QVariant DynamicPropertyModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_names.size()) return {};
    if (role == Qt::UserRole) {
        // A row whose object is gone hands out no handle to it.
        if (!m_rows.at(index.row()).object) return QVariant::fromValue(QSharedPointer<QObject>());
        return QVariant::fromValue(m_rows.at(index.row()).handle);
    }
    if (role != Qt::DisplayRole) return {};
    const QObject* o = objectAt(index.row());
    if (!o) return {};
    const QByteArray& name = m_names.at(index.column());
    const int declared = declaredIndex(o, name);
    if (declared >= 0) return o->metaObject()->property(declared).read(o);
    if (o->dynamicPropertyNames().contains(name)) return o->property(name.constData());
    return {};
}

Qt::ItemFlags DynamicPropertyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags defaults = QAbstractTableModel::flags(index);
    const QObject* o = objectAt(index.row());
    if (!o || index.column() >= m_names.size()) return defaults;
    const QByteArray& name = m_names.at(index.column());
    if (m_notEditable.contains(QString::fromLocal8Bit(name))) return defaults;
    const int declared = declaredIndex(o, name);
    if (declared < 0 || o->metaObject()->property(declared).isWritable()) return defaults | Qt::ItemIsEditable;
    return defaults;
}

bool DynamicPropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    Q_UNUSED(role)
    QObject* o = index.isValid() ? objectAt(index.row()) : nullptr;
    // Nothing to write to once the object is gone.
    if (!o || index.column() >= m_names.size()) return false;
    const QByteArray& name = m_names.at(index.column());
    const int declared = declaredIndex(o, name);
    if (declared >= 0) {
        bool isNumber = false;
        const double number = value.toDouble(&isNumber);
        o->metaObject()->property(declared).write(o, isNumber ? QVariant(number) : value);
    } else {
        o->setProperty(name.constData(), value);
    }
    return true;
}

QVariant DynamicPropertyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_names.size()) return {};
    if (role == Qt::DisplayRole) return QString::fromLocal8Bit(m_names.at(section));
    if (role == Qt::ToolTipRole && section < m_toolTips.size()) return m_toolTips.at(section);
    return {};
}

void DynamicPropertyModel::appendObject(QSharedPointer<QObject> obj)
{
    const int row = m_rows.size();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.append(makeRow(obj));
    endInsertRows();
}

void DynamicPropertyModel::disableEditingForProperty(QString propName)
{
    if (!m_notEditable.contains(propName)) m_notEditable.append(propName);
}

DynamicPropertyEditor::DynamicPropertyEditor(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new OstrelTableView(this);
    layout->addWidget(m_view);
}

void DynamicPropertyEditor::setModel(QAbstractTableModel* model)
{
    m_view->setModel(model);
}

QModelIndexList DynamicPropertyEditor::selectedIndexes()
{
    QItemSelectionModel* selection = m_view->selectionModel();
    return selection ? selection->selectedIndexes() : QModelIndexList();
}
