/*
 * Serves the internal-standards table straight from the selections: elements, value and units are
 * properties of each selection, and the model keeps no copy. Edits arrive in setData. New elements
 * go on to writeDerived, which asks the subclass for a value in the row's units and stores value
 * and units together; such an edit outside the reference-material groups also fills
 * reference-material rows that have no elements. Units are stored as keys and become names only
 * for display, and both forms are accepted on input. rederive and the filling bypass setData and
 * so emit dataChanged themselves.
 */
#include "quantificationmodelbase.h"

#include "traceschemecommon.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include "log/log.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// The property names that tie a row to its selection. Reading and writing share them, so a changed
// text would leave whatever was stored under the old one unread.
const QString kElement = QStringLiteral("Internal element");
const QString kValue = QStringLiteral("Internal value");
const QString kUnits = QStringLiteral("Internal units");

// The key of a units text: a shown name ("wt%", as a copied row carries it) becomes its key.
QString unitsKeyOf(const QString& text)
{
    if (text == QLatin1String("wt%")) return QStringLiteral("wtpc");
    if (text == QLatin1String("wt% oxide")) return QStringLiteral("wtpc_oxide");
    // A key, or a text that names no units, passes unchanged; unitsOf then finds out which of the
    // two it is.
    return text;
}

// The units named by a text; false when the text names none.
bool unitsOf(const QString& text, Result::Units* units)
{
    bool ok = false;
    *units = TraceSchemeCommon::unitsFromKey(unitsKeyOf(text), &ok);
    // The output is assigned in either case, so only this result tells whether it means anything.
    return ok;
}

// The largest concentration a unit can express: all of the material.
double unitsLimit(Result::Units units)
{
    switch (units) {
    case Result::wtpc:
    case Result::wtpc_oxide: return 100.0;
    case Result::ppm: return 1e6;
    case Result::ppb: return 1e9;
    case Result::ppt: return 1e12;
    // Units without a ceiling of their own leave withinUnits with the lower bound alone.
    default: return std::numeric_limits<double>::infinity();
    }
}

// Takes keys and shown names alike: "wt%" and "wtpc" both give 100, and a text that names no units
// gives infinity.
double limitOfKey(const QString& key)
{
    Result::Units units = Result::unknown;
    return unitsOf(key, &units) ? unitsLimit(units) : std::numeric_limits<double>::infinity();
}

} // namespace

QString QuantificationModelBase::unitsName(const QString& key)
{
    if (key == QLatin1String("wtpc")) return QStringLiteral("wt%");
    if (key == QLatin1String("wtpc_oxide")) return QStringLiteral("wt% oxide");
    return key;
}

bool QuantificationModelBase::withinUnits(double value, const QString& key)
{
    // NaN fails both comparisons and is refused even where the limit is infinite.
    return value >= 0.0 && value <= limitOfKey(key);
}

QuantificationModelBase::QuantificationModelBase(DataManager* dataManager, QObject* parent)
    : QAbstractTableModel(parent), m_data(dataManager), m_rms(Session().RMs())
{
    // Registered under its name so that Qt can also find the type from the text, as queued signal
    // arguments need.
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
}

QuantificationModelBase::~QuantificationModelBase() = default;

// Takes the first match only: "Ca43" and "43Ca" both give "Ca", while "TotalBeam" gives "Tot". An
// item without letters gives an empty text, which the summing methods skip.
QString QuantificationModelBase::elementOfItem(const QString& item)
{
    static const QRegularExpression letters(QStringLiteral("([A-Za-z]{1,3})"));
    return letters.match(item).captured(1);
}

int QuantificationModelBase::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant QuantificationModelBase::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return QVariant();
    // The selection itself is handed out only by a subclass that opts in through
    // answersSelectionRole.
    if (role != Qt::DisplayRole && role != Qt::EditRole && !(role == Qt::UserRole && answersSelectionRole()))
        return QVariant();
    const QSharedPointer<Selection> s = selectionAt(index.row());
    if (!s) return QVariant();
    if (role == Qt::UserRole) return QVariant::fromValue(s);
    switch (index.column()) {
    case 0: return s->group() ? s->group()->name() : QString();
    case 1: return s->name();
    case 2: return s->property(kElement);
    case 3: {
        // Shown to the six significant digits reference values carry, not to the last digit of a
        // unit conversion; edited and stored whole.
        const QVariant value = s->property(kValue);
        bool numeric = false;
        // 1234.5678 is shown as 1234.57; an empty or unset value is not numeric and is returned as
        // it is.
        const double v = value.toDouble(&numeric);
        if (role == Qt::DisplayRole && numeric && std::isfinite(v)) return QString::number(v, 'g', 6);
        return value;
    }
    // Shown by name ("wt%"); edited, stored and compared as the key ("wtpc").
    case 4:
        return role == Qt::DisplayRole && s->property(kUnits).isValid()
                   ? QVariant(unitsName(s->property(kUnits).toString()))
                   : s->property(kUnits);
    default: return QVariant();
    }
}

// An exception from the material lookup or from one element ends the sum with false. The output is
// assigned only after the last item, so a failure part way leaves the caller's number alone.
bool QuantificationModelBase::sumReferenceMaterialValues(const QString& material, const QStringList& items,
                                                         Result::Units units, double* value) const
{
    try {
        ReferenceMaterial* rm = m_rms->referenceMaterial(material);
        double sum = 0.0;
        for (const QString& item : items) {
            const QString element = elementOfItem(item);
            if (element.isEmpty()) continue;
            sum += rm->result(element)->valueInUnits(units);
        }
        *value = sum;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

double QuantificationModelBase::sumSelectionElementValues(const QSharedPointer<Selection>& selection,
                                                          const QStringList& items, Result::Units units)
{
    double sum = 0.0;
    for (const QString& item : items) {
        const QString element = elementOfItem(item);
        if (element.isEmpty()) continue;
        bool ok = false;
        const double v = selection->property(element).toDouble(&ok);
        // Each item is converted on its own because the factor is asked for its element; adding
        // first and converting once could not do that.
        if (ok) sum += v * Result::unitConversionFactor(Result::wtpc, units, element);
    }
    return sum;
}

// Stores nothing when the derivation fails, so the old value and units stay together. A row
// without units is derived in wt% and has that key written with the number. Signals are left to
// the callers.
bool QuantificationModelBase::writeDerived(const QSharedPointer<Selection>& selection, const QString& elements)
{
    QString unitsText = selection->property(kUnits).toString();
    if (unitsText.isEmpty()) unitsText = QStringLiteral("wtpc");
    Result::Units units = Result::unknown;
    unitsOf(unitsText, &units);
    double value = 0.0;
    if (!deriveValue(selection, elements, units, &value)) return false;
    selection->setProperty(kValue, value);
    selection->setProperty(kUnits, unitsText);
    return true;
}

bool QuantificationModelBase::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An unchanged value is refused here, which is why rederive goes round this method to compute
    // a value again for the same elements.
    if (!index.isValid() || value == data(index, role)) return false;
    const QSharedPointer<Selection> s = selectionAt(index.row());
    // A row past the list (selections removed since the views last read the model) is refused.
    if (!s) return false;

    switch (index.column()) {
    case 2:
        s->setProperty(kElement, value);
        // The elements are kept even if no value follows from them; the row then keeps its former
        // value. The signal below spans columns 2 to 4 because value and units may have changed
        // too.
        writeDerived(s, value.toString());
        emit dataChanged(index, index.sibling(index.row(), 4), {role});
        // The filling writes properties directly rather than through this method, so it cannot
        // start another round of filling.
        if (!s->group() || s->group()->type() != SelectionGroup::sgReferenceMaterial)
            fillReferenceMaterialRows(value.toString());
        return true;
    case 3: {
        // A number (from the editor or a pasted text) or an empty text, which clears the value; any
        // other text is no concentration and is refused.
        const QString text = value.toString().trimmed();
        // Text is read with a decimal point whatever the locale: " 12.5 " becomes 12.5, while
        // "12,5" is not numeric and is refused below.
        bool numeric = false;
        const double typed = value.userType() == QMetaType::QString ? text.toDouble(&numeric) : value.toDouble(&numeric);
        // A concentration the units cannot hold (above all of the material) is refused with a word.
        const QString unitsKey = s->property(kUnits).toString();
        if (numeric && !withinUnits(typed, unitsKey)) {
            OvLog().warning(tr("The internal standard value %1 of %2 was not taken: %3 allows values from 0 to %4.")
                                .arg(typed)
                                .arg(s->name(), unitsName(unitsKey))
                                .arg(limitOfKey(unitsKey)),
                            QDateTime::currentDateTime());
            return false;
        }
        if (value.userType() == QMetaType::QString && !text.isEmpty()) {
            if (!numeric) return false;
            s->setProperty(kValue, typed);
        } else {
            s->setProperty(kValue, value.userType() == QMetaType::QString ? QVariant(QString()) : value);
        }
        break;
    }
    case 4: {
        bool numeric = false;
        // Everything the conversion needs, the old units above all, is read before the units
        // property is overwritten at the end of this case.
        const double current = s->property(kValue).toDouble(&numeric);
        Result::Units from = Result::unknown;
        Result::Units to = Result::unknown;
        // Converted only between two known units: clearing or mistyping the units keeps the number.
        if (numeric && s->property(kUnits).isValid() && unitsOf(data(index, Qt::EditRole).toString(), &from) &&
            unitsOf(value.toString(), &to)) {
            // From wtpc to ppm, for example, 5 becomes 50000.
            const double factor = Result::unitConversionFactor(from, to, s->property(kElement).toString());
            s->setProperty(kValue, current * factor);
            // The conversion is kept; a value the new units cannot hold (it was too large before) is told.
            if (!withinUnits(current * factor, unitsKeyOf(value.toString())))
                OvLog().warning(tr("The internal standard value of %1 is %2 %3, more than %3 can hold: please check "
                                   "the value and its units.")
                                    .arg(s->name())
                                    .arg(current * factor)
                                    .arg(unitsName(unitsKeyOf(value.toString()))),
                                QDateTime::currentDateTime());
            // The signal after the switch covers the units cell alone, so the converted value has
            // to announce its own change.
            const QModelIndex valueIndex = index.sibling(index.row(), 3);
            emit dataChanged(valueIndex, valueIndex, {role});
        }
        // Kept as the key text, whatever form the value came in.
        s->setProperty(kUnits, unitsKeyOf(value.toString()));
        break;
    }
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

void QuantificationModelBase::fillReferenceMaterialRows(const QString& elements)
{
    if (elements.isEmpty()) return;
    QStringList unvalued;
    for (const int row : referenceMaterialRows()) {
        const QSharedPointer<Selection> rm = selectionAt(row);
        // The group is checked again here, so a row list older than the selections cannot give
        // elements to a sample.
        if (!rm || !rm->group() || rm->group()->type() != SelectionGroup::sgReferenceMaterial) continue;
        if (!rm->property(kElement).toString().isEmpty()) continue;
        rm->setProperty(kElement, elements);
        // The derivation stands first in the condition so that it runs for each row filled; placed
        // second, it would be skipped for further rows of a material already listed.
        if (!writeDerived(rm, elements) && !unvalued.contains(rm->group()->name())) unvalued << rm->group()->name();
        emit dataChanged(index(row, 2), index(row, 4), {Qt::DisplayRole, Qt::EditRole});
    }
    // A material without the element leaves its selections without a value: say so where the user looks.
    for (const QString& material : qAsConst(unvalued))
        OvLog().warning(tr("The reference material %1 has no accepted value for %2: its selections have no "
                           "internal standard value. Enter one, or choose another element.")
                            .arg(material, elements),
                        QDateTime::currentDateTime());
}

// Takes a row of this model, not of a proxy over it, and emits nothing when the derivation fails.
bool QuantificationModelBase::rederive(int row)
{
    const QSharedPointer<Selection> s = selectionAt(row);
    if (!s) return false;
    if (!writeDerived(s, s->property(kElement).toString())) return false;
    emit dataChanged(index(row, 2), index(row, 4), {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant QuantificationModelBase::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    switch (section) {
    case 0: return tr("Group");
    case 1: return tr("Selection");
    case 2: return elementsHeader();
    case 3: return tr("Value");
    case 4: return tr("Units");
    default: return QVariant();
    }
}

Qt::ItemFlags QuantificationModelBase::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags base = QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
    return index.column() >= 2 && index.column() <= 4 ? base | Qt::ItemIsEditable : base;
}

void QuantificationModelBase::reset()
{
    // Nothing is rebuilt between the two calls, as this class keeps no rows; views read the cells
    // again and drop their selection.
    beginResetModel();
    endResetModel();
}
