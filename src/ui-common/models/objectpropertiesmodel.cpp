/*
 * Merges the properties of a set of objects into one editable table. Reads go from data() through
 * propertyAt() to a row's getter, which is asked object by object; edits go from setData() through
 * the row's setter back to the objects. The dynamic rows are a cache that rebuildDynamicRows()
 * draws afresh from the objects, for instance in setObjects() or when an object signals a change.
 * While the model adds, removes or renames properties it holds m_resetting, so that the signals
 * caused by its own writes do not reset the table halfway through.
 */
#include "models/objectpropertiesmodel.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "interpolators/interpolator.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "undo/propertyedit.h"
#include "undo/removepropertycommand.h"

#include <QApplication>
#include <QDateTime>
#include <QFont>
#include <QMessageBox>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QSet>
#include <QUndoStack>

#include <algorithm>

namespace {

// Opens both the name and the remove icon of a dynamic row to the user, as ReadOnly is not among
// the flags.
constexpr int kDynamicFlags = ObjectPropertiesModel::Removable | ObjectPropertiesModel::IsDynamic;

// The names of an object's dynamic properties (a selection's read under its lock).
QStringList dynamicNames(const QObject* object)
{
    // A null object counts as one without properties, so callers can pass list entries unchecked.
    if (!object) return {};
    if (const auto* selection = qobject_cast<const Selection*>(object)) return selection->properties().keys();
    QStringList names;
    for (const QByteArray& n : object->dynamicPropertyNames())
        names.append(QString::fromLocal8Bit(n));
    return names;
}

// Asks the object itself and not the rows, so a name hidden by the exclusion list still counts as
// taken.
bool hasDynamicProperty(const QObject* object, const QString& name)
{
    return dynamicNames(object).contains(name);
}

// Both functions hold their own copy of the name, so they go on working when the row is copied or
// the list rebuilt. A null object reads as an invalid value and ignores writes.
ObjectPropertiesModel::ObjectProperty dynamicRow(const QString& name)
{
    ObjectPropertiesModel::ObjectProperty p;
    p.name = name;
    p.getter = [name](QSharedPointer<QObject> o) { return o ? propertyedit::value(o.data(), name) : QVariant(); };
    p.setter = [name](QSharedPointer<QObject> o, QVariant v) {
        if (o) propertyedit::setValue(o.data(), name, v);
    };
    p.flags = kDynamicFlags;
    return p;
}

// The typed value of an edited text: a bool, an int, a double, or the text itself.
QVariant typedValue(const QVariant& value)
{
    const QString text = value.toString();
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int i = text.toInt(&ok);
    if (ok) return i;
    const double d = text.toDouble(&ok);
    if (ok) return d;
    return text;
}

} // namespace

ObjectPropertiesModel::ObjectPropertiesModel(bool flag, QObject* parent)
    : QAbstractTableModel(parent)
    , m_flag(flag)
{
}

// Picks the format by the type held in the variant. The two enum types are tested ahead of the
// switch because their type ids are assigned at run time and cannot be case labels.
QString ObjectPropertiesModel::displayText(const QVariant& value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<SelectionGroup::SelectionGroupType>()) {
        const QMetaEnum e = QMetaEnum::fromType<SelectionGroup::SelectionGroupType>();
        // Drops the first two characters of the key; a number that is no key of the enum gives an
        // empty text.
        return QString::fromLatin1(e.valueToKey(value.value<int>())).mid(2);
    }
    if (type == qMetaTypeId<Interpolator::InterpolatorType>()) {
        const QMetaEnum e = QMetaEnum::fromType<Interpolator::InterpolatorType>();
        return QString::fromLatin1(e.valueToKey(value.value<int>()));
    }
    switch (type) {
    case QMetaType::Double:
        // Six significant digits: 0.1234567 reads 0.123457 and 1234567.0 reads 1.23457e+06.
        return QString::number(value.toDouble(), 'g', 6);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
        return QString::number(value.toInt());
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case QMetaType::QStringList:
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QVariantList: {
        // Each element goes through this method again, so a list of 1, 2.5 and true reads "1, 2.5,
        // true"; nested lists run together without brackets.
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts.append(displayText(v));
        return parts.join(QStringLiteral(", "));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList parts;
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + QStringLiteral(": ") + displayText(it.value()));
        return parts.join(QStringLiteral(", "));
    }
    default:
        return value.toString();
    }
}

// Replaces the whole set. The old objects are disconnected before the list is overwritten, since
// afterwards the model could no longer reach them and their signals would still reset the table.
void ObjectPropertiesModel::setObjects(const QList<QSharedPointer<QObject>>& objects)
{
    beginResetModel();
    for (const auto& o : qAsConst(m_objects))
        if (o) disconnect(o.data(), nullptr, this, nullptr);
    m_objects = objects;
    rebuildDynamicRows();

    // Found by its text signature, so updateProperties() has to remain a slot without parameters
    // under this name.
    const QMetaMethod update = metaObject()->method(metaObject()->indexOfSlot("updateProperties()"));
    for (const auto& o : qAsConst(m_objects)) {
        if (!o) continue;
        const QMetaObject* meta = o->metaObject();
        // The signals are looked up by name at run time because the objects may be of any QObject
        // class. An object with neither signal is still shown, but its changes do not refresh the
        // table; one with both is connected twice.
        for (const char* signature : {"propertyChanged()", "changed()"}) {
            const int index = meta->indexOfSignal(signature);
            if (index >= 0) connect(o.data(), meta->method(index), this, update, Qt::AutoConnection);
        }
    }
    endResetModel();
}

// Sends no notice to the views. While no objects are set the table has no rows, so special
// properties added then appear with the reset in setObjects().
void ObjectPropertiesModel::addSpecialProperty(const ObjectProperty& property)
{
    m_special.append(property);
}

// Takes away only the row: the objects are not written to and nothing goes onto the undo stack.
// Without objects the table is empty, so the call does nothing.
void ObjectPropertiesModel::removeSpecialProperty(int row)
{
    if (m_objects.isEmpty() || row < 0 || row >= m_special.size()) return;
    beginRemoveRows(QModelIndex(), row, row);
    m_special.removeAt(row);
    endRemoveRows();
}

void ObjectPropertiesModel::addDynamicProperty()
{
    if (m_objects.isEmpty()) return;
    // A name is taken as soon as one object carries it, so the new property cannot overwrite a
    // value on any of them.
    const auto taken = [this](const QString& name) {
        return std::any_of(m_objects.begin(), m_objects.end(),
                           [&](const QSharedPointer<QObject>& o) { return hasDynamicProperty(o.data(), name); });
    };
    QString name = tr("New property");
    const QString base = name;
    // Tries "New property", then "New property 1", "New property 2" and so on until no object has
    // the name.
    for (int counter = 1; taken(name); ++counter)
        name = base + QLatin1Char(' ') + QString::number(counter);

    beginResetModel();
    m_resetting = true;
    const auto objects = m_objects; // a notice may rebuild the model while we write
    for (const auto& o : objects)
        if (o) propertyedit::setValue(o.data(), name, QString());
    m_resetting = false;
    rebuildDynamicRows();
    endResetModel();
    // Sent after the reset has ended, so a listener finds the rebuilt rows when it looks for the
    // name.
    emit propertyAdded(name);
}

// The index counts dynamic rows only: with 2 special properties, index 1 is table row 3. Out of
// range it does nothing.
void ObjectPropertiesModel::removeDynamicProperty(int index)
{
    if (m_objects.isEmpty() || index < 0 || index >= m_dynamic.size()) return;
    const int row = m_special.size() + index;
    const QString name = m_dynamic.at(index).name;
    beginRemoveRows(QModelIndex(), row, row);
    // One parent command holds a child per object, so a single undo brings the property back on
    // all of them.
    auto* command = new QUndoCommand(tr("Remove property"));
    for (const auto& o : qAsConst(m_objects))
        if (o) new RemovePropertyCommand(o, name, command);
    m_resetting = true;
    // Pushing runs the commands at once. The guard keeps the objects' signals from starting a
    // reset between beginRemoveRows() and endRemoveRows(), which is why the row is taken out by
    // hand below.
    CUI().undoStack()->push(command);
    m_resetting = false;
    m_dynamic.removeAt(index);
    endRemoveRows();
}

void ObjectPropertiesModel::setDynamicPropertiesToExclude(const QStringList& names)
{
    m_excluded = names;
    updateProperties();
}

// Resets the whole table, since the connected signals carry no arguments that would tell which
// property changed.
void ObjectPropertiesModel::updateProperties()
{
    // A notice that arrives while this model writes to the objects is taken care of by the writer.
    if (m_resetting) return;
    beginResetModel();
    rebuildDynamicRows();
    endResetModel();
}

// Sends no model notices itself, so callers wrap it in beginResetModel() and endResetModel(). It
// invalidates the pointers that propertyAt() returned for dynamic rows.
void ObjectPropertiesModel::rebuildDynamicRows()
{
    m_dynamic.clear();
    if (m_objects.isEmpty()) return;
    // The set gives one row to a name that several objects share.
    QSet<QString> names;
    for (const auto& o : qAsConst(m_objects))
        for (const QString& n : dynamicNames(o.data()))
            names.insert(n);
    // A special property hides a dynamic one of the same name, so the name does not show up twice.
    for (const ObjectProperty& s : qAsConst(m_special))
        names.remove(s.name);
    for (const QString& n : qAsConst(names))
        if (!m_excluded.contains(n)) m_dynamic.append(dynamicRow(n));
    // A QSet has no fixed order, so sorting keeps rows in place between rebuilds. The comparison
    // is by character code: "Zeta" comes before "alpha".
    std::sort(m_dynamic.begin(), m_dynamic.end(),
              [](const ObjectProperty& a, const ObjectProperty& b) { return a.name < b.name; });
}

// Invalid values are left out of the comparison: 5, invalid and 5 give 5, while 5 and 7 give the
// "multiple values" text. If no value is valid, the result is invalid too.
QVariant ObjectPropertiesModel::objectsPropertyToVariant(const ObjectProperty& property) const
{
    if (!property.getter) return {};
    QList<QVariant> values;
    for (const auto& o : m_objects) {
        const QVariant v = property.getter(o);
        if (v.isValid()) values.append(v);
        // Stops after the first object even if its value was invalid; a later object does not
        // stand in for it.
        if (property.flags & FirstObjectOnly) break;
    }
    if (values.isEmpty()) return {};
    const QVariant first = values.first();
    for (const QVariant& v : qAsConst(values))
        if (!(v == first)) return tr("<multiple values>");
    return first;
}

bool ObjectPropertiesModel::isAddRow(int row) const
{
    return !m_objects.isEmpty() && row == m_special.size() + m_dynamic.size();
}

// With 2 special and 3 dynamic properties, rows 0 and 1 are special, 2 to 4 dynamic, and row 5,
// the add row, gives null. The pointer leads into the model's own lists, so it must not be kept
// across a rebuild or removal.
const ObjectPropertiesModel::ObjectProperty* ObjectPropertiesModel::propertyAt(int row) const
{
    if (m_objects.isEmpty() || row < 0) return nullptr;
    if (row < m_special.size()) return &m_special.at(row);
    row -= m_special.size();
    if (row < m_dynamic.size()) return &m_dynamic.at(row);
    return nullptr;
}

int ObjectPropertiesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || m_objects.isEmpty()) return 0;
    // The extra row is "Add property".
    return m_special.size() + m_dynamic.size() + 1;
}

int ObjectPropertiesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ObjectPropertiesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (isAddRow(index.row())) {
        if (index.column() != 0) return {};
        if (role == Qt::DisplayRole) return tr("Add property");
        if (role == Qt::DecorationRole) return CUI().icon(0xF055);
        return {};
    }
    const ObjectProperty* p = propertyAt(index.row());
    if (!p) return {};
    switch (index.column()) {
    case 0:
        if (role == Qt::BackgroundRole) return CUI().palette().brush(QPalette::Current, QPalette::AlternateBase);
        if (role == Qt::DisplayRole || role == Qt::EditRole) return p->name;
        if (role == Qt::FontRole) {
            QFont font;
            font.setWeight(75);
            return font;
        }
        return {};
    case 1:
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        if (m_objects.isEmpty() || !p->getter) return QString();
        // The editor gets the value in its own type, unrounded, where the display role gets the
        // formatted text.
        if (role == Qt::EditRole) return objectsPropertyToVariant(*p);
        return displayText(objectsPropertyToVariant(*p));
    case 2:
        if (role == Qt::DecorationRole && (p->flags & Removable) && !(p->flags & ReadOnly)) return CUI().icon(0xF056);
        return {};
    default:
        return {};
    }
}

bool ObjectPropertiesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (m_objects.isEmpty() || role != Qt::EditRole || !index.isValid()) return false;
    // An edit equal to the shown text is dropped. Leaving "<multiple values>" as it is therefore
    // keeps each object's own value, and an unchanged name does not reach the "already exists"
    // warning.
    if (value == data(index, Qt::DisplayRole)) return false;
    const ObjectProperty* found = propertyAt(index.row());
    if (!found || (found->flags & ReadOnly)) return false;
    // Copies: a notice from an object may rebuild the rows while we write.
    const ObjectProperty property = *found;
    const auto objects = m_objects;
    const int row = index.row();
    const int column = index.column();

    if (column == 1) {
        const QVariant typed = typedValue(value);
        if (property.setter)
            for (const auto& o : objects)
                property.setter(o, typed);
        // The setters run without the m_resetting guard, so the table may have shrunk by now; a
        // row that is gone is not announced.
        if (row < rowCount()) emit dataChanged(this->index(row, column), this->index(row, column));
        return true;
    }
    if (column == 0 && (property.flags & IsDynamic)) {
        const QString newName = value.toString();
        QWidget* parent = QApplication::activeWindow();
        if (newName.isEmpty()) {
            frontdialogs::warning(parent, tr("Invalid property name"), tr("Property name cannot be empty."));
            return false;
        }
        // Checked on all objects before the first write, so a refused rename leaves every one of
        // them as it was.
        const bool exists = std::any_of(objects.begin(), objects.end(), [&](const QSharedPointer<QObject>& o) {
            return hasDynamicProperty(o.data(), newName);
        });
        if (exists) {
            frontdialogs::warning(parent, tr("Invalid property name"), tr("Property name already exists."));
            return false;
        }
        // A rename takes two writes per object; without the guard a signal could rebuild the rows
        // while both names, or only some objects, are done.
        m_resetting = true;
        for (const auto& o : objects) {
            if (!o) continue;
            const QVariant old = propertyedit::value(o.data(), property.name);
            propertyedit::setValue(o.data(), newName, old);
            propertyedit::setValue(o.data(), property.name, QVariant());
        }
        // Has to be cleared before updateProperties(), which otherwise returns at once and leaves
        // the old name in the table.
        m_resetting = false;
        updateProperties();
        return true;
    }
    return false;
}

QVariant ObjectPropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0:
        return tr("Property");
    case 1:
        return tr("Value");
    case 2:
        return QString();
    default:
        return {};
    }
}

// Offers editing where setData() accepts it: the value of a row that is not read-only, and the
// name if the property is also dynamic. The add row has no property and keeps the base flags.
Qt::ItemFlags ObjectPropertiesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const ObjectProperty* p = propertyAt(index.row());
    if (!p || (p->flags & ReadOnly)) return f;
    if (index.column() == 1 || (index.column() == 0 && (p->flags & IsDynamic))) f |= Qt::ItemIsEditable;
    return f;
}

// Turns a click on a cell into an action: column 0 of the last row adds a property, column 2 of a
// removable row removes it after a question. Other cells do nothing.
void ObjectPropertiesModel::doActionForIndex(const QModelIndex& index)
{
    if (!index.isValid()) return;
    if (isAddRow(index.row())) {
        if (index.column() == 0) addDynamicProperty();
        return;
    }
    const ObjectProperty* p = propertyAt(index.row());
    if (!p || index.column() != 2 || !(p->flags & Removable) || (p->flags & ReadOnly)) return;
    // Copied because the question runs an event loop, during which a rebuild could leave p
    // dangling.
    const QString name = p->name;
    const int row = index.row();
    const auto answer = frontdialogs::question(QApplication::activeWindow(), tr("Remove property"),
                                              tr("Are you sure you want to remove the property \"%1\"?").arg(name),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // The table may have changed while the question was open: find the row again by its name.
    const int dynamicIndex = row - m_special.size();
    if (dynamicIndex >= 0 && dynamicIndex < m_dynamic.size() && m_dynamic.at(dynamicIndex).name == name)
        removeDynamicProperty(dynamicIndex);
    else if (row < m_special.size() && m_special.at(row).name == name)
        removeSpecialProperty(row);
}
