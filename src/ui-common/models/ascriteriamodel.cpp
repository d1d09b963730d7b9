/*
 * Puts two lists of raw pointers on show as tables: criteria that can be edited, added and
 * removed, and found samples that can only be ticked. Both models hold a pointer to the list
 * rather than a copy, so edits to criteria reach the caller's objects at once. In return the
 * models get no word of changes made to a list from outside; resetModel has to follow them. The
 * criteria model writes through setData, insertRows and removeRows, while the matches model
 * changes nothing but its own m_ticked.
 */
#include "models/ascriteriamodel.h"

#include "records/samplemetadata.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// Marks a value that is not set. NaN is unequal even to itself, so test for it with std::isnan and
// not with ==.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

QString number(double v)
{
    // Thirteen significant digits hide binary rounding noise: 0.1 + 0.2 shows as 0.3, not
    // 0.30000000000000004.
    return QStringLiteral("%1").arg(v, 0, 'g', 13);
}

bool hasSecondValue(AutoselectCriterion::Comparator c)
{
    return c == AutoselectCriterion::InRange || c == AutoselectCriterion::NotInRange;
}

} // namespace

ASCriteriaModel::ASCriteriaModel(QList<AutoselectCriterion*>* criteria, QObject* parent)
    : QAbstractTableModel(parent), m_criteria(criteria)
{
    registerAutoselectCriterionTypes();
}

ASCriteriaModel::ASCriteriaModel(QObject* parent) : QAbstractTableModel(parent)
{
    registerAutoselectCriterionTypes();
    // The model owns this list and its criteria. m_ownList stays set when setCriteriaList later
    // points m_criteria elsewhere, so the destructor can still free it.
    m_ownList = new QList<AutoselectCriterion*>;
    m_criteria = m_ownList;
}

ASCriteriaModel::~ASCriteriaModel()
{
    // Only the model's own list is freed here; a list handed in by a caller stays with the caller,
    // criteria included.
    if (m_ownList) {
        qDeleteAll(*m_ownList);
        delete m_ownList;
    }
}

void ASCriteriaModel::setCriteriaList(QList<AutoselectCriterion*>* criteria)
{
    // The previous list is neither freed nor emptied. A null list is allowed and shows as an empty
    // table.
    beginResetModel();
    m_criteria = criteria;
    endResetModel();
}

void ASCriteriaModel::resetModel()
{
    beginResetModel();
    endResetModel();
}

AutoselectCriterion* ASCriteriaModel::criterionAt(const QModelIndex& index) const
{
    // The one gate from an index to a criterion: data and setData rely on null for an invalid
    // index, a missing list or a row past the end.
    if (!index.isValid() || !m_criteria || index.row() < 0 || index.row() >= m_criteria->size()) return nullptr;
    return m_criteria->at(index.row());
}

int ASCriteriaModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children; its rows belong to the root.
    return parent.isValid() || !m_criteria ? 0 : m_criteria->size();
}

int ASCriteriaModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ASCriteriaModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList headers{"Channel", "Comparator", "Value"};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

QVariant ASCriteriaModel::data(const QModelIndex& index, int role) const
{
    const AutoselectCriterion* c = criterionAt(index);
    if (!c) return {};
    if (role == Qt::CheckStateRole) return index.column() == 0 ? QVariant(c->isEnabled() ? Qt::Checked : Qt::Unchecked) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    switch (index.column()) {
    case 0: return c->channel();
    case 1:
        // Shown as words; edited (and stored) by key.
        return role == Qt::DisplayRole ? AutoselectCriterion::comparatorText(c->comparator())
                                       : AutoselectCriterion::comparatorKey(c->comparator());
    case 2:
        // The format can be read back by setData: 10 and 20 show as "10 to 20", which parses to
        // the same two numbers. Comparators without a range hide the second value even if one is
        // stored.
        if (hasSecondValue(c->comparator())) return QStringLiteral("%1 to %2").arg(number(c->firstValue()), number(c->secondValue()));
        return number(c->firstValue());
    default: return {};
    }
}

bool ASCriteriaModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    AutoselectCriterion* c = index.model() == this ? criterionAt(index) : nullptr;
    if (!c) return false;
    if (role == Qt::CheckStateRole) {
        // The check box flips the flag whatever value is passed, so setting the same state twice
        // returns to the start.
        c->setEnabled(!c->isEnabled());
        emit dataChanged(index, index, {role});
        return true;
    }
    // Handing back the unchanged text counts as no edit. This also protects precision: a stored
    // value with more than 13 digits is not overwritten by its rounded text when an editor closes
    // without a change.
    if (index.column() > 2 || data(index, role) == value) return false;
    switch (index.column()) {
    case 0:
        c->setChannel(value.toString());
        break;
    case 1: {
        int comparator = 0;
        // The comparator may arrive as the enum itself, as its number, as its key or as the
        // displayed words, and is tried in that order.
        if (value.userType() == qMetaTypeId<AutoselectCriterion::Comparator>()) {
            comparator = int(value.value<AutoselectCriterion::Comparator>());
        } else {
            bool ok = false;
            comparator = value.toInt(&ok);
            if (!ok) comparator = AutoselectCriterion::comparatorFromKey(value.toString());
            if (!ok && comparator < 0) comparator = AutoselectCriterion::comparatorFromText(value.toString());
            // A number outside the enum or a text that matches nothing has no key and falls back
            // to GreaterThan, so an unknown comparator is never stored.
            if (AutoselectCriterion::comparatorKey(comparator).isEmpty()) comparator = AutoselectCriterion::GreaterThan;
        }
        c->setComparator(AutoselectCriterion::Comparator(comparator));
        break;
    }
    case 2: {
        // Signed decimals with an optional exponent; the text between them is free.
        static const QRegularExpression numberPattern(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
        QList<double> numbers;
        auto it = numberPattern.globalMatch(value.toString());
        while (it.hasNext() && numbers.size() < 2) numbers << it.next().captured(0).toDouble();
        // Missing numbers become NaN, so a text without digits clears both values and "5" sets the
        // first and clears the second.
        c->setFirstValue(numbers.value(0, notANumber));
        c->setSecondValue(numbers.value(1, notANumber));
        break;
    }
    }
    emit dataChanged(index, index, {role});
    return true;
}

bool ASCriteriaModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // A row equal to the size is valid and appends; beyond it the insertion is refused before
    // views are told anything.
    if (!m_criteria || parent.isValid() || count < 1 || row < 0 || row > m_criteria->size()) return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // A new row needs a complete criterion at once, since views read it as soon as
        // endInsertRows is called.
        auto* c = new AutoselectCriterion;
        c->setChannel(QStringLiteral("TotalBeam"));
        c->setComparator(AutoselectCriterion::GreaterThan);
        c->setFirstValue(0);
        c->setSecondValue(notANumber);
        c->setEnabled(true);
        m_criteria->insert(row + i, c);
    }
    endInsertRows();
    return true;
}

bool ASCriteriaModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_criteria || parent.isValid() || count < 1 || row < 0 || row + count > m_criteria->size()) return false;
    beginRemoveRows(parent, row, row + count - 1);
    // Takes at the same row each time because the rest moves up: removing 2 rows at row 1 takes
    // the old rows 1 and 2. The criteria are deleted even when the list is a caller's, so no
    // pointer to them may be kept.
    for (int i = 0; i < count; ++i) delete m_criteria->takeAt(row);
    endRemoveRows();
    return true;
}

Qt::ItemFlags ASCriteriaModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsUserCheckable;
}

QVariantList ASCriteriaModel::criteriaAsVariantList()
{
    QVariantList list;
    if (!m_criteria) return list;
    for (const AutoselectCriterion* c : qAsConst(*m_criteria)) {
        // Null entries are skipped, so positions in the result can differ from table rows.
        if (!c) continue;
        list << QVariantMap{{"channel", c->channel()},
                            {"comparator", AutoselectCriterion::comparatorKey(c->comparator())},
                            {"firstvalue", c->firstValue()},
                            {"secondvalue", c->secondValue()},
                            {"enabled", c->isEnabled()}};
    }
    return list;
}

// ---------------------------------------------------------------------------------------------------

ASMatchesModel::ASMatchesModel(QList<OstrelSampleMetaData*>* matches, QObject* parent)
    : QAbstractTableModel(parent), m_matches(matches)
{
}

int ASMatchesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_matches ? 0 : m_matches->size();
}

int ASMatchesModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant ASMatchesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList headers{"Number", "Start", "End", "Duration", "File"};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

QVariant ASMatchesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_matches || index.row() >= m_matches->size()) return {};
    const OstrelSampleMetaData* sample = m_matches->at(index.row());
    if (!sample) return {};
    // Ticks are found by address; the cast is needed only because m_ticked holds pointers to
    // non-const samples.
    if (role == Qt::CheckStateRole)
        return index.column() == 0 ? QVariant(m_ticked.contains(const_cast<OstrelSampleMetaData*>(sample)) ? Qt::Checked : Qt::Unchecked)
                                   : QVariant();
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return index.row();
    case 1: return sample->startDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    case 2: return sample->endDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    case 3: return sample->duration();
    case 4: return QFileInfo(sample->sourceFileName()).fileName();
    default: return {};
    }
}

bool ASMatchesModel::setData(const QModelIndex& index, const QVariant&, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.model() != this || !m_matches || index.row() >= m_matches->size())
        return false;
    OstrelSampleMetaData* sample = m_matches->at(index.row());
    // Ticking appends, so m_ticked keeps the order of the clicks and not that of the rows.
    if (m_ticked.contains(sample))
        m_ticked.removeAll(sample);
    else
        m_ticked.append(sample);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ASMatchesModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return QAbstractTableModel::flags(index) | Qt::ItemIsUserCheckable;
}

void ASMatchesModel::resetModel()
{
    beginResetModel();
    // The ticks are dropped along with the old rows, since they may point to samples that have
    // left the list. Ticks to be kept must be set again with setSelectedMatches afterwards.
    m_ticked.clear();
    endResetModel();
}

void ASMatchesModel::selectAll()
{
    beginResetModel();
    // Copies the pointers, so samples added to the list later do not become ticked by themselves.
    m_ticked = m_matches ? *m_matches : QList<OstrelSampleMetaData*>();
    endResetModel();
    // A reset does not emit dataChanged, so listeners that follow ticks through that signal are
    // told separately. An empty table has no valid corner indexes and is left out.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void ASMatchesModel::setSelectedMatches(const QList<OstrelSampleMetaData*>& ticked)
{
    beginResetModel();
    m_ticked.clear();
    // Duplicates are dropped too: with A, B and C in the list, ticking C, A, C, X leaves C, A.
    for (OstrelSampleMetaData* match : ticked)
        if (m_matches && m_matches->contains(match) && !m_ticked.contains(match)) m_ticked.append(match);
    endResetModel();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}

void ASMatchesModel::selectNone()
{
    beginResetModel();
    m_ticked.clear();
    endResetModel();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
}
