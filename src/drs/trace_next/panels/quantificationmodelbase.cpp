#include "quantificationmodelbase.h"

#include "traceschemecommon.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"

#include <QRegularExpression>

#include <cmath>
#include <exception>

namespace {

const QString kElement = QStringLiteral("Internal element");
const QString kValue = QStringLiteral("Internal value");
const QString kUnits = QStringLiteral("Internal units");

// The units named by a text; false when the text names none.
bool unitsOf(const QString& text, Result::Units* units)
{
    bool ok = false;
    *units = TraceSchemeCommon::unitsFromKey(text, &ok);
    return ok;
}

} // namespace

QuantificationModelBase::QuantificationModelBase(DataManager* dataManager, QObject* parent)
    : QAbstractTableModel(parent), m_data(dataManager), m_rms(Session().RMs())
{
    qRegisterMetaType<QSharedPointer<Selection>>("QSharedPointer<Selection>");
}

QuantificationModelBase::~QuantificationModelBase() = default;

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
    if (role != Qt::DisplayRole && role != Qt::EditRole && !(role == Qt::UserRole && answersSelectionRole()))
        return QVariant();
    const QSharedPointer<Selection> s = selectionAt(index.row());
    if (!s) return QVariant();
    if (role == Qt::UserRole) return QVariant::fromValue(s);
    switch (index.column()) {
    case 0: return s->group() ? s->group()->name() : QString();
    case 1: return s->name();
    case 2: return s->property(kElement);
    case 3: return s->property(kValue);
    case 4: return s->property(kUnits);
    default: return QVariant();
    }
}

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
        if (ok) sum += v * Result::unitConversionFactor(Result::wtpc, units, element);
    }
    return sum;
}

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
    if (!index.isValid() || value == data(index, role)) return false;
    const QSharedPointer<Selection> s = selectionAt(index.row());
    // A row past the list (selections removed since the views last read the model) is refused.
    if (!s) return false;

    switch (index.column()) {
    case 2:
        s->setProperty(kElement, value);
        writeDerived(s, value.toString());
        emit dataChanged(index, index.sibling(index.row(), 4), {role});
        return true;
    case 3: {
        // A number (from the editor or a pasted text) or an empty text, which clears the value; any
        // other text is no concentration and is refused.
        const QString text = value.toString().trimmed();
        if (value.userType() == QMetaType::QString && !text.isEmpty()) {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok) return false;
            s->setProperty(kValue, v);
        } else {
            s->setProperty(kValue, value.userType() == QMetaType::QString ? QVariant(QString()) : value);
        }
        break;
    }
    case 4: {
        bool numeric = false;
        const double current = s->property(kValue).toDouble(&numeric);
        Result::Units from = Result::unknown;
        Result::Units to = Result::unknown;
        // Converted only between two known units: clearing or mistyping the units keeps the number.
        if (numeric && s->property(kUnits).isValid() && unitsOf(data(index, Qt::DisplayRole).toString(), &from) &&
            unitsOf(value.toString(), &to)) {
            const double factor = Result::unitConversionFactor(from, to, s->property(kElement).toString());
            s->setProperty(kValue, current * factor);
            const QModelIndex valueIndex = index.sibling(index.row(), 3);
            emit dataChanged(valueIndex, valueIndex, {role});
        }
        // Kept as the key text, whatever form the value came in.
        s->setProperty(kUnits, value.toString());
        break;
    }
    default:
        return false;
    }
    emit dataChanged(index, index, {role});
    return true;
}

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
    beginResetModel();
    endResetModel();
}
