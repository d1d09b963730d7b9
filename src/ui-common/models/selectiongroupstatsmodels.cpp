/*
 * Fills two tables of selection group statistics, one row per group, by asking the session's
 * results manager for the figures each time a cell is drawn; the models keep no computed results.
 * What they keep is the set of choices: ticked groups, their names, colours, the three statistics
 * settings and the channels. Edits and setters change those choices first, announce the change to
 * the views, then call a hook that each table turns into its own signal. Groups and channels are
 * replaced while a session loads or a scheme runs, so refresh() matches the choices against the
 * data manager's present lists and must run after such a change.
 */
#include "models/selectiongroupstatsmodels.h"

#include "datamanager/datamanager.h"
#include "log/log.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace {

// A relative spread this small is the arithmetic's, not the measurement's.
constexpr double kRoundOff = 1e-7;

// Each statistics cell goes through here. A missing results manager, group or channel gives a
// default-constructed struct, so callers can format the result without checking first.
GroupStatsStruct statsOf(const QSharedPointer<SelectionGroup>& group, const QSharedPointer<TimeSeriesData>& channel,
                         const GroupStatsChoices& c, bool propagated)
{
    ResultsManager* results = Session().results();
    if (!results || !group || !channel) return GroupStatsStruct();
    try {
        return results->groupStats(group, channel, c.outliers, c.average, c.uncertainty, propagated);
    } catch (const std::exception&) {
        // data() is called from Qt's painting and event code, which exceptions must not pass
        // through, so a failed calculation ends here and costs one cell its value, not the whole
        // table.
        return GroupStatsStruct();
    }
}

QVariant averageText(const GroupStatsStruct& s)
{
    return std::isnan(s.mean) ? QStringLiteral("-") : s.tidyMean;
}

// The channel is calibrated on this group's material (the group is the primary for it): the
// calibration puts the group's mean on the material's value, so its spread is the arithmetic's
// round-off and says nothing of the measurement.
bool isPrimaryFor(const QSharedPointer<SelectionGroup>& group, const QSharedPointer<TimeSeriesData>& channel)
{
    if (!group || !channel || group->type() != SelectionGroup::sgReferenceMaterial) return false;
    const QString material = channel->property("Reference Material").toString();
    return !material.isEmpty() && material == group->name();
}

// A primary's average is the reference value it was calibrated on, written as such values are
// (six significant digits at most: "515.5", not "515.4999997388").
QString referenceText(double mean)
{
    // Format 'g' drops trailing zeros, so 515.4999997388 is rounded to 515.500 and written
    // "515.5".
    return QString::number(mean, 'g', 6);
}

// The number of results a statistic was formed from (finite, not rejected).
int usedResults(const GroupStatsStruct& s)
{
    // Twelve results with one rejected give 11. The floor at zero also matters to countText(),
    // which takes a negative Y count to mean that there is no second channel.
    return std::max(0, int(s.totalResults - s.outliers));
}

// What the count column says: the number of the group's selections while every one gave the
// statistics a result; otherwise how many of them did ("11 of 12 selections"), per channel when the
// two channels of an XY table differ.
QVariant countText(int selections, int used, int usedY = -1)
{
    // The summary table passes one count, which then stands for both. With 12 selections, counts
    // 12 and 12 return the plain number 12, 11 and 11 return "11 of 12 selections", and 11 and 12
    // return "X 11, Y 12 of 12 selections".
    if (usedY < 0) usedY = used;
    if (used == selections && usedY == selections) return selections;
    if (used == usedY) return SelectionGroupStatsModelBase::tr("%1 of %2 selections").arg(used).arg(selections);
    return SelectionGroupStatsModelBase::tr("X %1, Y %2 of %3 selections").arg(used).arg(usedY).arg(selections);
}

QVariant uncertaintyText(const GroupStatsStruct& s)
{
    return std::isnan(s.uncertainty) ? QStringLiteral("-") : s.tidyUncert;
}

// Takes a QColor as it is and tries to convert anything else, such as a colour name from a script.
// What cannot be converted gives an invalid QColor.
QColor colorFrom(const QVariant& value)
{
    if (value.userType() == QMetaType::QColor) return value.value<QColor>();
    // convert() changes the variant in place, hence the copy of the const argument.
    QVariant copy = value;
    if (copy.isValid() && copy.convert(QMetaType::QColor)) return copy.value<QColor>();
    return QColor();
}

// The models hold the data manager in a QPointer that turns null when it is destroyed; the empty
// list lets their loops run on without a check of their own.
QList<QSharedPointer<SelectionGroup>> groupsOf(const DataManager* data)
{
    return data ? data->selectionGroups() : QList<QSharedPointer<SelectionGroup>>();
}

QList<QSharedPointer<TimeSeriesData>> channelsOf(const DataManager* data)
{
    return data ? data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes, QVariantMap())
                : QList<QSharedPointer<TimeSeriesData>>();
}

// The channel of that name, or null with a warning in the log.
QSharedPointer<TimeSeriesData> channelNamed(const DataManager* data, const QString& name, const char* origin)
{
    // Having no data manager is an ordinary state during shutdown, so it returns null without a
    // warning. An unknown name arrives as an exception and is logged under the caller's function
    // name.
    if (!data) return {};
    try {
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception& e) {
        OvLog().warningWithOrigin(QString::fromUtf8(e.what()), QString::fromLatin1(origin));
        return {};
    }
}

} // namespace

bool GroupStatsChoices::isTicked(const QSharedPointer<SelectionGroup>& g) const
{
    // Groups are compared by object, not by name, so two groups with the same name are ticked
    // separately.
    for (const auto& t : ticked)
        if (t.data() == g.data()) return true;
    return false;
}

// Keeps the ticked groups and the chosen names in step. The name has to go along with the tick: if
// it stayed, the next followGroups() would find the group by name and tick it again.
void GroupStatsChoices::toggle(const QSharedPointer<SelectionGroup>& g)
{
    if (isTicked(g)) {
        ticked.erase(std::remove_if(ticked.begin(), ticked.end(), [&](const auto& t) { return t.data() == g.data(); }),
                     ticked.end());
        if (g) names.removeAll(g->name());
    } else {
        ticked.append(g);
        if (g && !names.contains(g->name())) names.append(g->name());
    }
}

int GroupStatsChoices::followGroups(const QList<QSharedPointer<SelectionGroup>>& groups)
{
    int changed = 0;
    // Runs backwards because removeAt() shifts the later entries down. The names are left alone
    // here, which lets a replacement group of the same name be ticked below.
    for (int i = ticked.size() - 1; i >= 0; --i) {
        SelectionGroup* g = ticked.at(i).data();
        const bool present = std::any_of(groups.cbegin(), groups.cend(), [g](const auto& x) { return x.data() == g; });
        if (!present) {
            ticked.removeAt(i);
            // The colour is keyed by the group's address, which a later group may be given once
            // this one is freed; without the removal it could inherit the colour.
            colors.remove(g);
            ++changed;
        }
    }
    bool added = false;
    // Walks the names in ticking order, so groups that arrive together are appended in that order.
    // A group replaced by a new one of the same name counts twice in the result, once for the tick
    // lost and once for the tick gained.
    for (const QString& name : qAsConst(names)) {
        for (const auto& g : groups) {
            if (g && g->name() == name && !isTicked(g)) {
                ticked.append(g);
                added = true;
                ++changed;
            }
        }
    }
    // Groups that come one by one (a session being read) still stand in the order they were ticked.
    if (added)
        std::stable_sort(ticked.begin(), ticked.end(), [this](const auto& a, const auto& b) {
            // With names A and B, a session that delivers B first and A later builds the list B,
            // A; ranking by position in names turns it back into A, B. The stable sort leaves
            // groups that share a name in their present order.
            return names.indexOf(a ? a->name() : QString()) < names.indexOf(b ? b->name() : QString());
        });
    return changed;
}

// Gives every group passed in a new colour, ticked or not, and overwrites colours picked by hand.
void GroupStatsChoices::randomize(const QList<QSharedPointer<SelectionGroup>>& groups)
{
    QRandomGenerator* random = QRandomGenerator::global();
    for (const auto& g : groups) {
        // Each component lies between 30 and 249, which leaves out near-black and pure white. A
        // random value of 1000 gives 1000 % 220 = 120, so 150.
        const int blue = 30 + int(random->generate() % 220);
        const int green = 30 + int(random->generate() % 220);
        const int red = 30 + int(random->generate() % 220);
        colors.insert(g.data(), QColor(red, green, blue, 255));
    }
}

QColor GroupStatsChoices::colorOf(const QSharedPointer<SelectionGroup>& g)
{
    // Stores the default on first request, unlike shownColor(), which has to work from the const
    // data() and just reads.
    if (!colors.contains(g.data())) colors.insert(g.data(), defaultColor());
    return colors.value(g.data());
}

bool GroupStatsChoices::edit(const QSharedPointer<SelectionGroup>& g, int column, int colorColumn,
                             const QVariant& value, int role)
{
    // A check-state edit flips the present tick; the value sent with it is not read. Returning
    // true tells the model to announce the change.
    if (role == Qt::CheckStateRole) {
        toggle(g);
        return true;
    }
    if (role == Qt::EditRole && column == colorColumn) {
        colors.insert(g.data(), colorFrom(value));
        return true;
    }
    return false;
}

// Adds to the flags the table already has. The editable flag is what lets a view open an editor on
// the colour cell and send its result back with the edit role.
Qt::ItemFlags GroupStatsChoices::flags(Qt::ItemFlags base, int column, int colorColumn)
{
    if (column == 0) base |= Qt::ItemIsUserCheckable;
    if (column == colorColumn) base |= Qt::ItemIsEditable;
    return base;
}

// ---------------------------------------------------------------------------------------------------

SelectionGroupStatsModelBase::SelectionGroupStatsModelBase(DataManager* dataManager, int colorColumn,
                                                           QObject* parent)
    : QAbstractTableModel(parent), m_data(dataManager), m_colorColumn(colorColumn)
{
    // Qt needs the type registered by name before a queued connection can carry it as a signal
    // argument.
    qRegisterMetaType<QSharedPointer<TimeSeriesData>>();
}

QSharedPointer<SelectionGroup> SelectionGroupStatsModelBase::groupAt(int row) const
{
    // A row number is a position in the data manager's current list, read anew on each call. It is
    // not a lasting handle on a group, since the same row can mean another group after the list
    // changes.
    const auto groups = groupsOf(m_data);
    return row >= 0 && row < groups.size() ? groups.at(row) : nullptr;
}

Qt::CheckState SelectionGroupStatsModelBase::tickState(const QSharedPointer<SelectionGroup>& group) const
{
    return m_choices.isTicked(group) ? Qt::Checked : Qt::Unchecked;
}

QColor SelectionGroupStatsModelBase::shownColor(const QSharedPointer<SelectionGroup>& group) const
{
    return m_choices.colors.value(group.data(), GroupStatsChoices::defaultColor());
}

int SelectionGroupStatsModelBase::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gives zero, as the Qt model rules require.
    return parent.isValid() || !m_data ? 0 : m_data->selectionGroups().size();
}

Qt::ItemFlags SelectionGroupStatsModelBase::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return GroupStatsChoices::flags(QAbstractTableModel::flags(index), index.column(), m_colorColumn);
}

bool SelectionGroupStatsModelBase::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // An index of another model, such as a proxy that sorts this table, may carry a row number
    // that means a different group here, so it is refused.
    const QSharedPointer<SelectionGroup> group =
        index.isValid() && index.model() == this ? groupAt(index.row()) : nullptr;
    if (!group || !m_choices.edit(group, index.column(), m_colorColumn, value, role)) return false;
    // The cell is announced before the hook runs, so whoever reacts to the hook finds the views
    // already told. The hook fires for ticks and colours alike.
    emit dataChanged(index, index, {role});
    groupsChosen();
    return true;
}

void SelectionGroupStatsModelBase::setChosenGroupNames(const QStringList& names)
{
    beginResetModel();
    // The names must be in place before followGroups(), which ticks by them. Names that match no
    // group yet are kept for a later refresh.
    m_choices.names = names;
    const int changed = m_choices.followGroups(groupsOf(m_data));
    endResetModel();
    // Called after the reset has ended, so listeners may read the model, and once however many
    // ticks changed.
    if (changed > 0) groupsChosen();
}

QColor SelectionGroupStatsModelBase::groupColor(QSharedPointer<SelectionGroup> group)
{
    return m_choices.colorOf(group);
}

void SelectionGroupStatsModelBase::setOutlierType(ResultsManager::OutlierRejectionType type)
{
    // Every statistic depends on this choice and is worked out in data(), so a reset is enough to
    // have the views ask for all cells again. The hook follows after the reset, as in the two
    // setters below.
    beginResetModel();
    m_choices.outliers = type;
    endResetModel();
    statsChosen();
}

void SelectionGroupStatsModelBase::setAverageType(ResultsManager::AverageType type)
{
    beginResetModel();
    m_choices.average = type;
    endResetModel();
    statsChosen();
}

void SelectionGroupStatsModelBase::setUncertaintyType(ResultsManager::UncertaintyType type)
{
    beginResetModel();
    m_choices.uncertainty = type;
    endResetModel();
    statsChosen();
}

void SelectionGroupStatsModelBase::randomizeGroupColors()
{
    m_choices.randomize(groupsOf(m_data));
    // An empty table has no last row, and index(-1, ...) would be invalid, so the signal is left
    // out then.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    groupsChosen();
}

// ---------------------------------------------------------------------------------------------------

SelectionGroupStatsTableModel::SelectionGroupStatsTableModel(DataManager* dataManager,
                                                             TimeSeriesData* channel, QObject* parent)
    : SelectionGroupStatsModelBase(dataManager, 6, parent)
{
    // The raw pointer serves as a search key for the shared pointer the data manager holds, so the
    // model shares ownership. A channel that is not in the list is ignored, and refresh() below
    // picks one.
    if (channel) {
        for (const auto& c : channelsOf(dataManager))
            if (c.data() == channel) {
                m_channel = c;
                m_chosenName = c->name();
            }
    }
    // QObject clears its QPointers before it emits destroyed, so this refresh already sees a null
    // m_data and empties the table.
    if (dataManager) connect(dataManager, &QObject::destroyed, this, &SelectionGroupStatsTableModel::refresh);
    refresh();
}

int SelectionGroupStatsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 7;
}

QVariant SelectionGroupStatsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // The order must match the cases in data(), and the colour column must stay at the index 6
    // given to the base constructor.
    static const QStringList headers{"Selection group", "Count", "Outliers rejected", "Average", "Uncertainty", "MSWD", "Colour"};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

QVariant SelectionGroupStatsTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_data || !m_channel || !index.isValid()) return {};
    const QSharedPointer<SelectionGroup> group = groupAt(index.row());
    if (!group) return {};
    if (role == Qt::CheckStateRole && index.column() == 0) return tickState(group);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0:
        return group->name();
    case 1:
        // The count column depends on the outlier choice too: a rejected result lowers the used
        // count, so a group of 12 with one rejected reads "11 of 12 selections".
        return countText(group->count(), usedResults(statsOf(group, m_channel, m_choices, true)));
    case 2: {
        const GroupStatsStruct s = statsOf(group, m_channel, m_choices, true);
        return s.outliers > 0 ? QStringLiteral("%1 of %2 results").arg(s.outliers).arg(s.totalResults) : QStringLiteral("None");
    }
    case 3: {
        const GroupStatsStruct s = statsOf(group, m_channel, m_choices, true);
        if (showsReferenceValue(group, s)) return tr("%1 (reference value)").arg(referenceText(s.mean));
        return averageText(s);
    }
    case 4: {
        const GroupStatsStruct s = statsOf(group, m_channel, m_choices, true);
        if (showsReferenceValue(group, s)) return QStringLiteral("-");
        return uncertaintyText(s);
    }
    case 5: {
        // The MSWD of a round-off spread means nothing, so this test comes before the figures are
        // formatted.
        if (showsReferenceValue(group, statsOf(group, m_channel, m_choices, true))) return QStringLiteral("-");
        const double internal = statsOf(group, m_channel, m_choices, false).MSWD;
        if (std::isnan(internal)) return QStringLiteral("-");
        const QString a = QString::number(internal, 'g', 3);
        const QString b = QString::number(statsOf(group, m_channel, m_choices, true).MSWD, 'g', 3);
        // The comparison is made on the rounded texts, so differences that would not be visible
        // are not shown: 1.234 and 1.2341 both read "1.23" and appear once, while 1.23 and 0.98
        // appear as "1.23 (int)/ 0.98 (prop)".
        return a == b ? a : QStringLiteral("%1 (int)/ %2 (prop)").arg(a, b);
    }
    case 6:
        return shownColor(group);
    default:
        return {};
    }
}

bool SelectionGroupStatsTableModel::showsReferenceValue(const QSharedPointer<SelectionGroup>& group,
                                                        const GroupStatsStruct& stats) const
{
    // Only a spread at the level of round-off: a primary that scatters (a smoothed calibration,
    // drift between its spots) shows its measured average and uncertainty.
    if (!isPrimaryFor(group, m_channel) || !std::isfinite(stats.mean)) return false;
    // For a mean of 515.5 the limit is about 0.00005: an uncertainty of 0.000001 counts as
    // round-off, one of 0.8 is shown as measured. An uncertainty that is not a number counts as
    // round-off as well.
    const double spread = std::fabs(stats.uncertainty);
    return std::isnan(stats.uncertainty) || spread <= kRoundOff * std::fabs(stats.mean);
}

void SelectionGroupStatsTableModel::setTimeSeries(QSharedPointer<TimeSeriesData> tsd)
{
    m_channel = tsd;
    // A null channel blanks the cells but leaves the chosen name, so the next refresh() can find
    // the channel again.
    if (tsd) m_chosenName = tsd->name();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    emit timeSeriesChanged();
}

void SelectionGroupStatsTableModel::setTimeSeries(QString tsdName)
{
    // Looked up before the reset begins, so an unknown name leaves the table, the choice and the
    // listeners untouched.
    const QSharedPointer<TimeSeriesData> channel = channelNamed(m_data, tsdName, Q_FUNC_INFO);
    if (!channel) return;
    beginResetModel();
    m_channel = channel;
    m_chosenName = channel->name();
    endResetModel();
    emit timeSeriesChanged();
}

void SelectionGroupStatsTableModel::setChosenChannelName(const QString& name)
{
    // The name is kept even when no channel carries it yet; refresh() switches to the channel once
    // it appears.
    m_chosenName = name;
    refresh();
}

void SelectionGroupStatsTableModel::refresh()
{
    beginResetModel();
    const int changed = m_choices.followGroups(groupsOf(m_data));
    const auto channels = channelsOf(m_data);
    // Holding the old channel keeps its address from being reused, so the comparison at the end
    // tells a replacement from the same object even when both have the same name.
    const QSharedPointer<TimeSeriesData> before = m_channel;
    // The chosen channel by name (a scheme run replaces its outputs with new channels of the same
    // names); while there is none of that name, the first channel, and the choice is kept.
    QSharedPointer<TimeSeriesData> named;
    for (const auto& c : channels)
        if (c && c->name() == m_chosenName) {
            named = c;
            break;
        }
    // A channel found by name comes first. Without one, the channel shown stays as long as it is
    // still listed, so the table does not jump to the first channel while it waits for the chosen
    // name.
    if (channels.isEmpty())
        m_channel.reset();
    else if (named)
        m_channel = named;
    else if (!m_channel || !channels.contains(m_channel))
        m_channel = channels.first();
    endResetModel();
    // Sent once per changed tick, after the reset, so listeners must expect several signals from
    // one refresh.
    for (int i = 0; i < changed; ++i) emit selectedGroupsChanged();
    if (m_channel != before) emit timeSeriesChanged();
}

// ---------------------------------------------------------------------------------------------------

SelectionGroupXYTableModel::SelectionGroupXYTableModel(DataManager* dataManager, QObject* parent)
    : SelectionGroupStatsModelBase(dataManager, 10, parent)
{
    if (dataManager) connect(dataManager, &QObject::destroyed, this, &SelectionGroupXYTableModel::refresh);
    refresh();
}

int SelectionGroupXYTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 11;
}

QVariant SelectionGroupXYTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    static const QStringList headers{"Selection group", "Count", "X Average", "X Uncertainty", "X Outliers", "X MSWD",
                                     "Y Average", "Y Uncertainty", "Y Outliers", "Y MSWD", "Color"};
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

QVariant SelectionGroupXYTableModel::data(const QModelIndex& index, int role) const
{
    // Both channels are needed: while either is missing, every cell is empty, the group names
    // included.
    if (!m_data || !m_x || !m_y || !index.isValid()) return {};
    const QSharedPointer<SelectionGroup> group = groupAt(index.row());
    if (!group) return {};
    if (role == Qt::CheckStateRole && index.column() == 0) return tickState(group);
    if (role != Qt::DisplayRole) return {};
    const int column = index.column();
    if (column == 0) return group->name();
    if (column == 1)
        return countText(group->count(), usedResults(statsOf(group, m_x, m_choices, true)),
                         usedResults(statsOf(group, m_y, m_choices, true)));
    if (column == 10) return shownColor(group);
    if (column < 2 || column > 9) return {};
    // Columns 2 to 5 describe X and 6 to 9 describe Y in the same order, so one switch serves
    // both. Column 7 gives (7 - 2) % 4 = 1, the uncertainty, taken from the Y channel.
    const bool x = column < 6;
    const GroupStatsStruct s = statsOf(group, x ? m_x : m_y, m_choices, true);
    switch ((column - 2) % 4) {
    case 0:
        return averageText(s);
    case 1:
        return uncertaintyText(s);
    case 2:
        return s.outliers;
    default:
        // Three significant figures for X, three decimals for Y, as the two tabs have always shown them.
        if (std::isnan(s.MSWD)) return QStringLiteral("-");
        return x ? QString::number(s.MSWD, 'g', 3) : QString::number(s.MSWD, 'f', 3);
    }
}

// The target is a reference to m_x or m_y, so one routine serves both slots. The lookup precedes
// the reset, and a failed one changes nothing. The signal carries both channels, and the other may
// still be null.
bool SelectionGroupXYTableModel::setChannel(QSharedPointer<TimeSeriesData>& target, const QString& name)
{
    const QSharedPointer<TimeSeriesData> channel = channelNamed(m_data, name, Q_FUNC_INFO);
    if (!channel) return false;
    beginResetModel();
    target = channel;
    endResetModel();
    emit timeSeriesChanged(m_x, m_y);
    return true;
}

void SelectionGroupXYTableModel::setXTimeSeries(QString tsdName)
{
    setChannel(m_x, tsdName);
}

void SelectionGroupXYTableModel::setYTimeSeries(QString tsdName)
{
    setChannel(m_y, tsdName);
}

// Channels are matched here by object, not by name as in the summary table: the pair stays as it
// is while both objects are still in the data manager's list.
void SelectionGroupXYTableModel::refresh()
{
    beginResetModel();
    const int changed = m_choices.followGroups(groupsOf(m_data));
    const auto channels = channelsOf(m_data);
    if (channels.isEmpty()) {
        // Dropping both pointers releases the model's share in channels that are gone and makes
        // data() return empty cells.
        m_x.reset();
        m_y.reset();
    } else if (!(m_x && m_y && channels.contains(m_x) && channels.contains(m_y))) {
        // One channel alone is not chosen; the X channel needs two, the Y channel three.
        if (channels.size() > 1) m_x = channels.at(0);
        if (channels.size() > 2) m_y = channels.at(1);
    }
    endResetModel();
    for (int i = 0; i < changed; ++i) emit selectedGroupsChanged();
}
