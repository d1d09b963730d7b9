/*
 * Backs the calculator's table with a list of calculations, one per row, and turns each field into
 * what a cell shows or edits. Moves, insertions, removals and replacements change the list between
 * Qt's matching begin and end calls, so an attached view stays in step. An edit clears the row's
 * last result, and an evaluation puts a new one in by position. Nothing is evaluated here: the
 * caller takes the list, evaluates a copy and hands it back.
 */
#include "editors/calculatormodel.h"
#include "commonui/commonui.h"
#include "python/ostrelpythoninterface.h"

#include <QColor>
#include <QMetaEnum>

namespace {

// The order is the column order: the header texts, the count in columnCount() and the column
// numbers the widget uses must agree with it.
enum Column { NameColumn, ExpressionColumn, TypeColumn, StateColumn };

QString typeKey(qint32 type)
{
    // valueToKey() gives null for a number that is no key of the enumeration; the cell is then
    // empty.
    const char* key = QMetaEnum::fromType<OstrelPythonInterface::TimeSeriesDataType>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

QIcon glyph(int codePoint, const QColor& colour)
{
    return CUI().icon(codePoint, QVariantMap{{QStringLiteral("color"), colour}});
}

} // namespace

CalculatorModel::CalculatorModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

CalculatorModel::~CalculatorModel() = default;

int CalculatorModel::rowCount(const QModelIndex&) const
{
    return int(calculations.size());
}

int CalculatorModel::columnCount(const QModelIndex&) const
{
    return 4;
}

QVariant CalculatorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= calculations.size())
        return QVariant();
    const Calculation& c = calculations.at(index.row());
    // Both roles get the same value, so an editor opens with the text the cell shows.
    const bool text = role == Qt::DisplayRole || role == Qt::EditRole;
    switch (index.column()) {
    case NameColumn:
        // The placeholder is only shown: the stored name stays empty until the cell is edited.
        if (text)
            return c.name.isEmpty() ? QStringLiteral("Channel name") : c.name;
        break;
    case ExpressionColumn:
        if (text)
            return c.expression;
        break;
    case TypeColumn:
        if (text)
            return typeKey(c.type);
        if (role == Qt::DecorationRole && c.type == OstrelPythonInterface::Input)
            return glyph(0xF071, QColor(255, 165, 0));
        // An Input row's type cell puts a warning before the message; other types go on to the
        // plain message below.
        if (role == Qt::ToolTipRole && c.type == OstrelPythonInterface::Input)
            return QStringLiteral("Calculated results are not normally classified as Input channels\n\n") + c.message;
        break;
    case StateColumn:
        // The state shows as an icon alone; state 0 has none.
        if (text)
            return QString();
        if (role == Qt::DecorationRole) {
            if (c.state == 1)
                return glyph(0xF00C, QColor(0, 255, 0));
            if (c.state == 2)
                return glyph(0xF00D, QColor(255, 0, 0));
            return QVariant();
        }
        break;
    default:
        return QVariant();
    }
    // Columns without a tool-tip of their own end here; the message is empty unless the last
    // evaluation failed.
    if (role == Qt::ToolTipRole)
        return c.message;
    return QVariant();
}

bool CalculatorModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= calculations.size())
        return false;
    Calculation& c = calculations[index.row()];
    // The last result belongs to the old content of the row, so it goes with the edit.
    c.state = 0;
    c.message.clear();
    emit dataChanged(index, index.sibling(index.row(), StateColumn));
    switch (index.column()) {
    case NameColumn: c.name = value.toString(); break;
    case ExpressionColumn: c.expression = value.toString(); break;
    // Before "::" the name means the namespace, although the member list has the same name.
    case TypeColumn: c.type = calculations::typeFromVariant(value); break;
    default: return false;
    }
    // Sent once the value is stored, so a listener that reads the rows now gets the new one.
    emit dataChanged(index, index, {Qt::EditRole});
    return true;
}

QVariant CalculatorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    static const char* const headers[] = {"Name", "Expression", "Type", "State"};
    if (section < 0 || section > 3)
        return QVariant();
    return QString::fromLatin1(headers[section]);
}

// Here destinationChild is a final position, not Qt's "insert before" row: a block moved up starts
// there, a block moved down ends there. Moving row 1 down to 2 gives before = 3 and, once the row
// is taken out, insertAt = 3 - 1 = 2.
bool CalculatorModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                               const QModelIndex& destinationParent, int destinationChild)
{
    if (destinationChild > rowCount() - 1 || destinationChild < 0 || count < 1 || sourceRow < 0 ||
        sourceRow + count > rowCount())
        return false;
    // Qt counts a move downwards to the place before the row that follows the destination.
    const int before = destinationChild > sourceRow ? destinationChild + 1 : destinationChild;
    // Qt refuses a destination inside or next to the moved block, such as a row moved onto itself;
    // the list is then untouched.
    if (!beginMoveRows(sourceParent, sourceRow, sourceRow + count - 1, destinationParent, before))
        return false;
    const QList<Calculation> moved = calculations.mid(sourceRow, count);
    calculations.erase(calculations.begin() + sourceRow, calculations.begin() + sourceRow + count);
    const int insertAt = before > sourceRow ? before - count : before;
    for (int i = 0; i < moved.size(); ++i)
        calculations.insert(insertAt + i, moved.at(i));
    endMoveRows();
    return true;
}

Qt::ItemFlags CalculatorModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() <= TypeColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

void CalculatorModel::insertCalculation(int row)
{
    // A place outside the table is clamped: 9 in a table of three rows appends at 3.
    row = qBound(0, row, rowCount());
    beginInsertRows(QModelIndex(), row, row);
    calculations.insert(row, Calculation());
    endInsertRows();
}

void CalculatorModel::removeCalculation(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    calculations.removeAt(row);
    endRemoveRows();
}

void CalculatorModel::setCalculations(const QList<Calculation>& rows)
{
    beginResetModel();
    calculations = rows;
    endResetModel();
}

void CalculatorModel::applyEvaluation(const QList<Calculation>& evaluated)
{
    // Rows are paired by position and the shorter list ends the loop; name, expression and type
    // stay as they are.
    for (int i = 0; i < calculations.size() && i < evaluated.size(); ++i) {
        calculations[i].state = evaluated.at(i).state;
        calculations[i].message = evaluated.at(i).message;
        emit dataChanged(QModelIndex(), QModelIndex(), {});
    }
}
