/*
 * Shows one selection as a table of properties and turns edits into undo commands. Fixed rows come
 * first, then one row per remaining property, then a last row for adding a new one; rowCount,
 * nameOfRow and valueOfRow all rely on this layout. The property keys are read from the selection
 * on each call, so updateProperties only has to reset the model, and the selection's change
 * signals lead there. Edits of cells go through the undo stack, whereas insertRow and removeRow
 * change the selection directly.
 */
#include "models/selectionpropertiesmodel.h"

#include "commonui/commonui.h"
#include "models/propertyrows.h"
#include "records/selection.h"
#include "undo/changepropertycommand.h"
#include "undo/changepropertynamecommand.h"
#include "undo/changeselectiontimecommand.h"

#include <QDateTime>
#include <QDebug>
#include <QPointF>
#include <QUndoStack>

#include <cmath>

namespace {

// The position of a name is its row number, and valueOfRow, flags and setData test these numbers
// directly. A change of order or length must be carried into them and into firstPropertyRow, which
// has to equal the number of names.
const QStringList fixedNames{"Name",         "Comment",          "Components",     "Start time",    "End time",
                             "Duration (s)", "Internal element", "Internal units", "Internal value"};
constexpr int firstPropertyRow = 9;

// One point (1,2) becomes "1,2"; two points (1,2) and (3,4) become "(1,2) (3, 4)". A list of any
// other length, or a value that is no point list, is returned unchanged.
QVariant coordsText(const QVariant& value)
{
    if (!value.canConvert<QList<QPointF>>()) return value;
    const QList<QPointF> points = value.value<QList<QPointF>>();
    if (points.size() == 1) return QStringLiteral("%1,%2").arg(points[0].x()).arg(points[0].y());
    if (points.size() == 2)
        return QStringLiteral("(%1,%2)").arg(points[0].x()).arg(points[0].y())
               + QStringLiteral(" (%1, %2)").arg(points[1].x()).arg(points[1].y());
    return value;
}

} // namespace

SelectionPropertiesModel::SelectionPropertiesModel(QObject* parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<QList<QPointF>>();
}

QStringList SelectionPropertiesModel::cleanedPropertyKeys() const
{
    if (!m_selection) return {};
    // Apart from UUID, which is not shown at all, these names already have a fixed row and would
    // otherwise appear twice.
    static const QStringList hidden{"Name", "Comment", "UUID", "Internal element", "Internal units", "Internal value"};
    QStringList keys;
    for (const QString& key : m_selection->properties().keys())
        if (!hidden.contains(key)) keys << key;
    return keys;
}

int SelectionPropertiesModel::rowCount(const QModelIndex& parent) const
{
    // With 2 remaining properties this gives 2 + 9 + 1 = 12 rows: 0 to 8 are fixed, 9 and 10 hold
    // the properties and 11 is the row for adding.
    return parent.isValid() || !m_selection ? 0 : cleanedPropertyKeys().size() + firstPropertyRow + 1;
}

int SelectionPropertiesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant SelectionPropertiesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case 0: return QStringLiteral("Property");
    case 1: return QStringLiteral("Value");
    case 2: return QString();
    default: return {};
    }
}

QString SelectionPropertiesModel::nameOfRow(int row) const
{
    // value() returns an empty string for a position outside the list, so the add row has an empty
    // name instead of causing an access past the end.
    if (row < firstPropertyRow) return fixedNames.value(row);
    return cleanedPropertyKeys().value(row - firstPropertyRow);
}

QVariant SelectionPropertiesModel::valueOfRow(int row) const
{
    // Dereferenced without a test, so callers must make sure that a selection is set, as data
    // does.
    const Selection& s = *m_selection;
    switch (row) {
    case 0: return s.name();
    case 1: return s.comment();
    case 2: {
        if (!s.isLinked()) return QStringLiteral("-");
        QStringList names;
        // A linked selection without a name is listed by its UUID, so that it does not leave a gap
        // between the separators.
        for (const auto& c : s.linkedSelections())
            if (c) names << (c->name().isEmpty() ? c->property(QStringLiteral("UUID")).toString() : c->name());
        return names.join(QStringLiteral("; "));
    }
    case 3: return s.startDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    case 4: return s.endDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // Six significant digits are shown, so 12.3456789 reads 12.3457. The edit role gives the same
    // rounded text.
    case 5: return QString::number(s.duration(), 'g', 6);
    default: {
        // Reached by the internal rows 6 to 8 and by the remaining properties, all of which are
        // read by the name in their first column.
        const QString name = nameOfRow(row);
        const QVariant value = s.property(name);
        return name == QLatin1String("Coords") ? coordsText(value) : value;
    }
    }
}

QVariant SelectionPropertiesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_selection) return {};
    const int row = index.row();
    // The add row is the last one. Comparing with it also turns away an index left over from a
    // time when there were more rows.
    const int addRow = rowCount() - 1;
    if (row > addRow) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (row == addRow || index.column() > 1) return {};
        return index.column() == 0 ? QVariant(nameOfRow(row)) : valueOfRow(row);
    case Qt::FontRole:
    case Qt::BackgroundRole:
    case Qt::DecorationRole:
        return propertyrows::look(role, index.column(), row == addRow,
                                  row >= firstPropertyRow && row < addRow);
    case Qt::ToolTipRole:
        if (row == addRow && index.column() == 0) return tr("Add new property...");
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SelectionPropertiesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const int row = index.row();
    const int addRow = rowCount() - 1;
    // Values can be edited in every row but the components and the add row, names only from row 9
    // on. Cells that fail the test are merely enabled, so they cannot be selected either.
    const bool editable = index.column() != 2 && row != 2 && row != addRow && (index.column() == 1 || row >= firstPropertyRow);
    return editable ? QAbstractTableModel::flags(index) | Qt::ItemIsEditable : Qt::ItemIsEnabled;
}

bool SelectionPropertiesModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !m_selection || !index.isValid() || index.model() != this) return false;
    const int row = index.row();
    const int addRow = rowCount() - 1;
    if (row >= addRow || index.column() > 1) return false;

    if (index.column() == 0) {
        if (row < 6) return false;
        const QString oldName = nameOfRow(row);
        const QString newName = value.toString();
        if (newName.isEmpty() || newName == oldName) return false;
        qDebug() << "Old property Name: " << oldName;
        // The command is given the property's present value along with both names, so the value
        // has to be read before push carries out the rename.
        auto* command = new ChangePropertyNameCommand(m_selection, newName, oldName, m_selection->property(oldName));
        command->setText(QStringLiteral("change selection ") + oldName);
        CUI().undoStack()->push(command);
        // A rename onto an existing name merges two rows: announced as a reset.
        updateProperties();
        return true;
    } else if (row >= 3 && row <= 5) {
        // Both ends are held in milliseconds and start from the present times, so the end that was
        // not edited keeps its value.
        const qint64 startMs = m_selection->startDateTime().toMSecsSinceEpoch();
        const qint64 endMs = m_selection->endDateTime().toMSecsSinceEpoch();
        qint64 newStart = startMs;
        qint64 newEnd = endMs;
        if (row == 3 || row == 4) {
            const QDateTime typed = value.toDateTime();
            if (!typed.isValid()) return false;
            (row == 3 ? newStart : newEnd) = typed.toMSecsSinceEpoch();
        } else {
            bool ok = false;
            const double seconds = value.toDouble(&ok);
            // The limit keeps the conversion below within range: 1e12 seconds are 1e15
            // milliseconds, far less than a qint64 can hold. NaN and infinity have no integer
            // value and are refused too.
            if (!ok || !std::isfinite(seconds) || std::abs(seconds) > 1e12) return false;
            // A new duration moves the end and leaves the start alone: with a start at 10000 ms,
            // typing 2.5 gives an end of 12500 ms. Fractions of a millisecond are cut off.
            newEnd = startMs + qint64(seconds * 1000.0);
        }
        // Without this test, confirming an unchanged time would put an empty step on the undo
        // stack.
        if (newStart == startMs && newEnd == endMs) return false;
        // A selection ends after it starts.
        if (newEnd <= newStart) return false;
        // The command takes seconds, hence the division; dividing by 1000.0 rather than 1000 keeps
        // the milliseconds.
        auto* command = new ChangeSelectionTimeCommand(m_selection, newStart / 1000.0, newEnd / 1000.0);
        command->setText(QStringLiteral("selection time change"));
        CUI().undoStack()->push(command);
    } else {
        // The components row is worked out from the links; it is not a property.
        if (row == 2) return false;
        const QString name = nameOfRow(row);
        auto* command = new ChangePropertyCommand(m_selection, name, value);
        command->setText(QStringLiteral("change selection ") + name);
        CUI().undoStack()->push(command);
    }
    // The command has already run inside push and may have changed the number of rows, so the row
    // is checked again. The empty role list tells views that all roles may have changed.
    if (row < rowCount()) emit dataChanged(index.sibling(row, 0), index.sibling(row, 1), {});
    return true;
}

// The requested position is ignored, because a property's row follows from its place among the
// selection's keys.
bool SelectionPropertiesModel::insertRow(int, const QModelIndex& parent)
{
    if (parent.isValid() || !m_selection) return false;
    // The property may be there already; the rows are announced as a whole after the change.
    m_selection->setProperty(QStringLiteral("New Property Name"), QStringLiteral("New Property Value"));
    updateProperties();
    return true;
}

bool SelectionPropertiesModel::removeRow(int row, const QModelIndex& parent)
{
    // Only rows between the fixed ones and the add row can be removed. The test comes before the
    // question, so the user is not asked about a row that cannot go.
    if (parent.isValid() || !m_selection || row < firstPropertyRow || row >= rowCount() - 1) return false;
    if (!propertyrows::confirmRemoval(tr("Are you sure you want to delete this property?"))) return false;
    m_selection->removeProperty(nameOfRow(row));
    updateProperties();
    return true;
}

void SelectionPropertiesModel::setSelection(QSharedPointer<Selection> selection)
{
    // Changes to the former selection must no longer reset this model. It also keeps the signals
    // from being connected twice when the same selection is set again.
    if (m_selection) QObject::disconnect(m_selection.data(), nullptr, this, nullptr);
    if (!selection) return;
    m_selection = selection;
    connect(selection.data(), &Selection::changed, this, &SelectionPropertiesModel::updateProperties);
    connect(selection.data(), &Selection::propertyChanged, this, &SelectionPropertiesModel::updateProperties);
}

void SelectionPropertiesModel::updateProperties()
{
    beginResetModel();
    endResetModel();
}
