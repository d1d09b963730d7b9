/*
 * Lets a whole selection group be viewed and edited as if it were one object. Eight fixed rows
 * come first, then a row per property found in the group's selections, then a row for adding a
 * property; m_names holds the names behind them and is rebuilt when the group signals a change.
 * Reading condenses the values of the selections into one cell. Writing to selections collects a
 * child command per selection under one parent on the shared undo stack, so a single undo reverts
 * the edit, whereas the group's name, type and spline type are set on the group directly. A group
 * has to be given through setGroup before there is anything to show.
 */
#include "models/selectiongrouppropertiesmodel.h"

#include "commonui/commonui.h"
#include "commonui/frontdialogs.h"
#include "datamanager/datamanager.h"
#include "interpolators/interpolator.h"
#include "log/log.h"
#include "models/propertyrows.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "undo/addselectionpropertycommand.h"
#include "undo/changepropertycommand.h"
#include "undo/changepropertynamecommand.h"
#include "undo/changeselectiontimecommand.h"
#include "undo/removepropertycommand.h"

#include <QDebug>
#include <QMessageBox>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// The order is fixed by the row numbers used in data, summary and setData: row 4 is the duration,
// rows 5 to 7 the internal standard. The last three texts are also the property keys under which
// selections store these values.
const QStringList fixedNames{"Name",         "No. of Selections", "Group Type",     "Spline Type",
                             "Duration (s)", "Internal element",  "Internal units", "Internal value"};
// Must equal the length of fixedNames. Rows before it cannot be renamed or removed.
constexpr int firstPropertyRow = 8;

// The enumeration value a cell value names: the enumeration itself, its key text or its number, as
// long as the enumeration has it. False when it names none.
template <typename T> bool enumValue(const QVariant& value, T& out)
{
    const QMetaEnum e = QMetaEnum::fromType<T>();
    int number = 0;
    bool ok = false;
    if (value.userType() == qMetaTypeId<T>()) {
        number = int(value.value<T>());
        ok = true;
    } else {
        // A number is tried before the key text, so "1" is read as the value 1 and a text that is
        // no number is looked up as a key.
        number = value.toInt(&ok);
        if (!ok) number = e.keyToValue(value.toString().toLatin1().constData(), &ok);
    }
    // valueToKey returns null for a number without an enumerator, so the cast below yields only
    // values the enumeration has.
    if (!ok || !e.valueToKey(number)) return false;
    out = T(number);
    return true;
}

} // namespace

SelectionGroupPropertiesModel::SelectionGroupPropertiesModel(QObject* parent)
    : QAbstractTableModel(parent), m_data(Session().data()), m_rms(Session().RMs())
{
}

// The shared pointer keeps a group alive after it has left the data manager. This check then makes
// the cells blank and refuses edits, so a removed group is not changed through a table still open
// on it.
bool SelectionGroupPropertiesModel::registered() const
{
    DataManager* data = Session().data();
    return m_group && data && data->selectionGroups().contains(m_group);
}

// Collects the union of the selections' property keys: one selection with B and A and another with
// A and C give A, B, C after the fixed names. UUID and Comment are left out, so they can be
// neither renamed nor removed here.
QStringList SelectionGroupPropertiesModel::getPropertyNameList() const
{
    if (!m_group || !m_data || !m_data->selectionGroups().contains(m_group)) return {};
    QStringList keys;
    for (const auto& s : m_group->selections()) {
        if (!s) continue;
        for (const QString& key : s->properties().keys())
            if (key != QLatin1String("UUID") && key != QLatin1String("Comment") && !keys.contains(key)) keys << key;
    }
    std::sort(keys.begin(), keys.end());
    return fixedNames + keys;
}

int SelectionGroupPropertiesModel::rowCount(const QModelIndex& parent) const
{
    // The extra row is the one for adding a property: three properties make 8 + 3 + 1 = 12 rows.
    return parent.isValid() || !m_group ? 0 : m_names.size() + 1;
}

int SelectionGroupPropertiesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SelectionGroupPropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == 0) return QStringLiteral("Property");
    if (section == 1) return QStringLiteral("Value");
    return {};
}

// Condenses the values of all selections into one cell for row 4 and the rows after it; data
// answers the first four rows itself. The caller must have made sure that there is a group and
// that the row lies within m_names.
QVariant SelectionGroupPropertiesModel::summary(int row) const
{
    const auto selections = m_group->selections();
    if (row == 4) {
        QList<double> durations;
        for (const auto& s : selections) {
            const double d = s ? s->duration() : 0.0;
            // Durations that are zero or negative do not count. The rest are compared exactly, so
            // 30 and 30.0001 are two values even though they look alike when rounded.
            if (d > 0 && !durations.contains(d)) durations << d;
        }
        if (durations.isEmpty()) return QStringLiteral("<no data>");
        return durations.size() == 1 ? QString::number(durations.first(), 'g', 6) : QStringLiteral("<multiple values>");
    }
    const QString name = m_names.at(row);
    // The internal standard rows compare their values as text and say so when no selection has
    // one.
    if (row < firstPropertyRow) {
        QStringList entries;
        for (const auto& s : selections) {
            const QString text = s ? s->property(name).toString() : QString();
            if (!text.isEmpty()) {
                if (!entries.contains(text)) entries << text;
            } else if (!entries.isEmpty() && !entries.contains(QStringLiteral("--"))) {
                entries << QStringLiteral("--");
            }
        }
        if (entries.isEmpty()) return QStringLiteral("<no values entered>");
        return entries.size() == 1 ? entries.first() : QStringLiteral("<multiple values>");
    }
    QVariantList values;
    for (const auto& s : selections) {
        if (!s) continue;
        const QVariant v = s->property(name);
        if (!values.contains(v)) values << v;
        // Two different values settle the answer, so the remaining selections need not be read.
        if (values.size() > 1) return QStringLiteral("<multiple values>");
    }
    // value(0) gives an invalid QVariant for an empty list, so a group without selections shows a
    // blank cell.
    return values.value(0);
}

QVariant SelectionGroupPropertiesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !registered()) return {};
    const int row = index.row();
    const int n = m_names.size();
    if (row > n) return {};
    const bool addRow = row == n;
    // With ten names, rows 8 and 9 are properties and row 10 is the one for adding.
    const bool propertyRow = row >= firstPropertyRow && row < n;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (addRow || index.column() > 1) return {};
        if (index.column() == 0) return m_names.at(row);
        switch (row) {
        case 0: return m_group->name();
        case 1: return m_group->count();
        // Types are handed out as enumeration values, not texts; enumValue accepts that form back
        // in setData.
        case 2: return QVariant::fromValue(m_group->type());
        case 3: return QVariant::fromValue(m_group->splineType());
        default: return summary(row);
        }
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::DecorationRole:
        return propertyrows::look(role, index.column(), addRow, propertyRow);
    case Qt::ToolTipRole:
        if (addRow && index.column() == 0) return tr("Add new property to all selections in this group...");
        if (propertyRow) return tr("Remove property for all selections in this group");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SelectionGroupPropertiesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const int row = index.row();
    const int column = index.column();
    const int n = m_names.size();
    // Not editable are the third column, the names of the fixed rows, the name cell of the adding
    // row and the number of selections, which is counted. The name cells of property rows stay
    // editable, as that is how a property is renamed.
    if (column == 2 || (column == 0 && row < firstPropertyRow) || (column == 0 && row == n) || (column == 1 && row == 1))
        return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool SelectionGroupPropertiesModel::rename(const QString& text)
{
    // The same checks as the group table: names are how groups are found again.
    if (text == m_group->name()) return false;
    if (text.isEmpty()) {
        frontdialogs::warning(nullptr, tr("Invalid name"), tr("Selection group names cannot be empty."), QMessageBox::Ok);
        return false;
    }
    DataManager* data = Session().data();
    if (data && data->selectionGroupNames().contains(text)) {
        frontdialogs::warning(nullptr, tr("Invalid name"), tr("Selection groups must have unique names."), QMessageBox::Ok);
        return false;
    }
    // A reference material group finds its certified values by its own name, see
    // pushInternalElement, so it may only take the name of a known material. This refusal shows no
    // message.
    if (m_group->type() == SelectionGroup::sgReferenceMaterial && !(m_rms && m_rms->referenceMaterialNames().contains(text)))
        return false;
    m_group->setName(text);
    return true;
}

// Sets the internal element and, where they can be found, the units and value that go with it, as
// one undo step. Reference material groups take them from the certified values, other groups from
// each selection's own properties.
void SelectionGroupPropertiesModel::pushInternalElement(const QVariant& value)
{
    auto* collecting = new QUndoCommand(QStringLiteral("change Internal elements for ") + m_group->name());
    // Takes the first run of up to three letters as the element, so "Ca43" and "43Ca" both give
    // "Ca". Without a letter only the element property is changed.
    static const QRegularExpression letters(QStringLiteral("([A-Za-z]{1,3})"));
    for (const auto& s : m_group->selections()) {
        if (!s) continue;
        new ChangePropertyCommand(s, QStringLiteral("Internal element"), value, collecting);
        const QRegularExpressionMatch m = letters.match(value.toString());
        if (!m.hasMatch()) continue;
        const QString element = m.captured(1);
        // Null strings unless a branch below finds something, so the units and value of the
        // previous element do not stay beside the new one.
        QVariant units = QString();
        QVariant standard = QString();
        if (m_group->type() == SelectionGroup::sgReferenceMaterial) {
            try {
                if (!m_rms) throw std::runtime_error("no reference materials");
                // Throws when the value cannot be had. The handler logs it and skips units and
                // value for this selection, but its element change is already among the collected
                // commands and still takes effect.
                const Result certified = m_rms->referenceMaterial(m_group->name())->resultCopy(element);
                standard = certified.value();
                units = certified.unitsAsString();
            } catch (const std::exception& e) {
                OvLog().error(QStringLiteral("Could not set Internal Element for %1 due to error: %2")
                                  .arg(m_group->name(), QString::fromUtf8(e.what())));
                continue;
            }
        } else if (s->properties().contains(element)) {
            standard = s->property(element);
            units = QStringLiteral("wtpc");
        }
        new ChangePropertyCommand(s, QStringLiteral("Internal units"), units, collecting);
        new ChangePropertyCommand(s, QStringLiteral("Internal value"), standard, collecting);
    }
    // push takes ownership and runs the children in the order they were made, so the commands have
    // to be complete by now.
    CUI().undoStack()->push(collecting);
}

// Refuses indexes of other models, since the row would then mean something else. Column 0 renames
// a property, column 1 changes a value.
bool SelectionGroupPropertiesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.model() != this || !registered()) return false;
    const int row = index.row();
    const int n = m_names.size();
    if (row > n) return false;
    const auto selections = m_group->selections();

    // Renames the property across the group. The name cells of the fixed rows never get here.
    if (index.column() == 0 && row >= firstPropertyRow && row < n) {
        const QString oldName = m_names.at(row);
        const QString newName = value.toString();
        if (newName.isEmpty() || newName == oldName) return false;
        auto* collecting = new QUndoCommand(QStringLiteral("change group property name"));
        qDebug() << "Old property Name: " << oldName;
        qDebug() << "New Property Name: " << newName;
        for (const auto& s : selections) {
            if (!s) continue;
            if (s->properties().contains(oldName)) {
                auto* child = new ChangePropertyNameCommand(s, newName, oldName, s->property(oldName), collecting);
                child->setText(QStringLiteral("change selection ") + oldName);
            } else {
                // A selection without the old property receives the new one with a placeholder
                // value, so the whole group has the property afterwards.
                new AddSelectionPropertyCommand(s, newName, QStringLiteral("MyPropertyValue"), collecting);
            }
        }
        CUI().undoStack()->push(collecting);
        // The rename can add or merge rows: announced as a reset.
        updateProperties();
        return true;
    }

    if (index.column() == 1) {
        switch (row) {
        case 0:
            // False also covers an unchanged name, and no change is announced then.
            if (!rename(value.toString())) return false;
            break;
        case 2: {
            SelectionGroup::SelectionGroupType type;
            if (!enumValue(value, type)) return false;
            m_group->setType(type);
            break;
        }
        case 3: {
            Interpolator::InterpolatorType type;
            if (!enumValue(value, type)) return false;
            m_group->setSplineType(type);
            break;
        }
        case 4: {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // Refuses text that is no number as well as infinite, zero and negative durations,
            // which would put the end at or before the start.
            if (!ok || !std::isfinite(seconds) || seconds <= 0) return false;
            // Each selection keeps its start and only its end moves: a start of 100 and a duration
            // of 30 give an end of 130.
            auto* collecting = new QUndoCommand(QStringLiteral("change selection durations"));
            for (const auto& s : selections)
                if (s) new ChangeSelectionTimeCommand(s, s->startTimestamp(), s->startTimestamp() + seconds, collecting);
            CUI().undoStack()->push(collecting);
            break;
        }
        case 5:
            pushInternalElement(value);
            break;
        case 6:
        case 7: {
            // Rows 6 and 7 differ in the stored type: units are kept as given, the value is
            // converted to a double. The property key is the row's name.
            const bool units = row == 6;
            auto* collecting = new QUndoCommand((units ? QStringLiteral("change Internal units for ") : QStringLiteral("change Internal values for "))
                                                + m_group->name());
            const QVariant stored = units ? value : QVariant(value.toDouble());
            for (const auto& s : selections)
                if (s) new ChangePropertyCommand(s, m_names.at(row), stored, collecting);
            CUI().undoStack()->push(collecting);
            break;
        }
        default:
            if (row < n) {
                auto* collecting = new QUndoCommand;
                for (const auto& s : selections)
                    if (s) new ChangePropertyCommand(s, m_names.at(row), value, collecting);
                CUI().undoStack()->push(collecting);
            }
            break;
        }
    }
    // Pushing runs the commands at once, and the group's signals may rebuild m_names meanwhile, so
    // the row is checked against the current count. The empty role list tells views that any role
    // may have changed.
    if (row < rowCount()) emit dataChanged(index.sibling(row, 0), index.sibling(row, 1), {});
    return true;
}

// The row asked for is ignored, because the names are sorted and the new property lands where its
// name puts it. It gets a fixed name and value that the user can then edit.
bool SelectionGroupPropertiesModel::insertRow(int, const QModelIndex& parent)
{
    if (parent.isValid()) return false;
    if (m_group && m_data && m_data->selectionGroups().contains(m_group)) {
        auto* collecting = new QUndoCommand(QStringLiteral("add group property"));
        for (const auto& s : m_group->selections())
            if (s) new AddSelectionPropertyCommand(s, QStringLiteral("My New Property"), QStringLiteral("New Property Value"), collecting);
        CUI().undoStack()->push(collecting);
    }
    // The property may already have been there: the rows are announced as a whole, after the change.
    updateProperties();
    return true;
}

bool SelectionGroupPropertiesModel::removeRow(int row, const QModelIndex& parent)
{
    // Only property rows can be removed; the fixed rows and the adding row are refused before the
    // user is asked.
    if (parent.isValid() || !m_group || row < firstPropertyRow || row >= m_names.size()) return false;
    if (!propertyrows::confirmRemoval(tr("Are you sure you want to delete this property?"))) return false;
    // Copied before the push, since a rebuild of m_names would leave the row pointing at another
    // name or past the end.
    const QString name = m_names.at(row);
    auto* collecting = new QUndoCommand(QStringLiteral("remove group property \"%1\"").arg(name));
    for (const auto& s : m_group->selections())
        if (s) new RemovePropertyCommand(s, name, collecting);
    CUI().undoStack()->push(collecting);
    updateProperties();
    return true;
}

void SelectionGroupPropertiesModel::setGroup(QSharedPointer<SelectionGroup> group)
{
    // Cuts the connections to the previous group, whose changes would otherwise keep resetting
    // this table. It also prevents double connections when the same group is set again.
    if (m_group) QObject::disconnect(m_group.data(), nullptr, this, nullptr);
    if (!group) return;
    m_group = group;
    connect(group.data(), &SelectionGroup::selectionChanged, this, &SelectionGroupPropertiesModel::updateProperties);
    connect(group.data(), &SelectionGroup::selectionPropertiesChanged, this, &SelectionGroupPropertiesModel::updateProperties);
    m_names = getPropertyNameList();
}

// A change in the selections can add, drop or reorder names, so the rows are announced as a reset
// and not one by one. The names are read between the two calls, as Qt requires of a model reset.
void SelectionGroupPropertiesModel::updateProperties()
{
    beginResetModel();
    m_names = getPropertyNameList();
    endResetModel();
}
