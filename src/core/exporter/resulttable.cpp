/*
 * Builds the result table of an export as typed cells and rows, which differ in places between the
 * text and the workbook dialect. build() first decides which statistics each channel gets, then
 * writes the header, then adds the selection, group and reference rows, either group by group or
 * as one flat list. Header, selection rows and summary rows are made by separate methods that must
 * agree on the order and number of columns. regroupByStatistic() can afterwards reorder a finished
 * table from channel order to statistic order. Values that cannot be computed mostly become empty
 * cells with a log entry, so the export goes on.
 */
#include "exporter/resulttable.h"

#include "exporter/detectionlimitmask.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "records/epochtime.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "resultsmanager/resultsmanager.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

// Marks a reference value or uncertainty that could not be looked up.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fixed context is needed because free functions have no tr() of their own; translations of
// these texts are looked up under "ResultTableBuilder".
QString tr(const char* text)
{
    return QCoreApplication::translate("ResultTableBuilder", text);
}

// An exception may carry an empty text, which would leave the log message without a reason.
QString describe(const std::exception& e)
{
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? tr("Unknown exception") : what;
}

} // namespace

// ---- ResultCell

ResultCell ResultCell::ofText(const QString& text)
{
    ResultCell c;
    c.kind = Text;
    c.text = text;
    return c;
}

ResultCell ResultCell::ofNumber(double value)
{
    ResultCell c;
    c.kind = Number;
    c.number = value;
    return c;
}

// The count is kept in the same double as other numbers, which is exact up to 2^53; the kind tells
// a writer that it is a whole number.
ResultCell ResultCell::ofCount(qint64 count)
{
    ResultCell c;
    c.kind = Count;
    c.number = double(count);
    return c;
}

// An invalid time becomes an empty cell instead of a number without meaning. A valid one is held
// as milliseconds since the epoch, so one second after it is 1000.
ResultCell ResultCell::ofDateTime(const QDateTime& time)
{
    if (!time.isValid())
        return ResultCell();
    ResultCell c;
    c.kind = DateTime;
    c.number = double(time.toMSecsSinceEpoch());
    return c;
}

// The kind is tested first because the same field holds plain numbers and counts, which must not
// be read as milliseconds.
QDateTime ResultCell::dateTime() const
{
    return kind == DateTime ? epochtime::fromMilliseconds(number) : QDateTime();
}

// ---- ResultTable

int ResultTable::firstStatisticColumn() const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns.at(i).kind == ColumnKind::Statistic)
            return i;
    }
    // regroupByStatistic() takes -1 to mean that there is nothing to reorder.
    return -1;
}

// Stops at the spacer or, in the text dialect, which has no spacer, at the first associated
// column. Name, one mean, spacer and one associated result give 2; without associated results it
// is the number of all columns.
int ResultTable::columnsBeforeAssociated() const
{
    int n = 0;
    for (const Column& c : columns) {
        if (c.kind == ColumnKind::AssociatedSpacer || c.kind == ColumnKind::Associated)
            break;
        ++n;
    }
    return n;
}

// These endings do double duty: buildHeader() appends them to the channel name, and rank()
// recognises a column's statistic by finding them in the header. A changed ending therefore has to
// go through here for both to agree.
QString ResultTable::suffix(Statistic statistic, Dialect dialect)
{
    // The text and the workbook name the uncertainty columns alike, so that the two exports of one
    // session read the same.
    Q_UNUSED(dialect)
    switch (statistic) {
    case Statistic::Mean:
        return QStringLiteral("_mean");
    case Statistic::Median:
        return QStringLiteral("_median");
    case Statistic::Sum:
        return QStringLiteral("_sum");
    case Statistic::SEInternal:
        return QStringLiteral("_2SE(int)");
    case Statistic::SEPropagated:
        return QStringLiteral("_2SE(prop)");
    case Statistic::SERMInclusive:
        return QStringLiteral("_2SE(RMinc)");
    case Statistic::SD:
        return QStringLiteral("_2SD");
    case Statistic::Points:
        return QStringLiteral("_NoOfPoints");
    case Statistic::Outliers:
        return QStringLiteral("_NoOfOutliers");
    case Statistic::LODLongerich:
        return QStringLiteral("_LOD_Longerich");
    case Statistic::LODHowell:
        return QStringLiteral("_LOD_Howell");
    case Statistic::LODPettke:
        return QStringLiteral("_LOD_Pettke");
    }
    return QString();
}

// Finds the statistic from the header text, not from Column::statistic. The suffixes are tried in
// the order of allStatistics() and the first one contained in the header decides; -1 means none
// was found.
int ResultTable::rank(const QString& header, Dialect dialect)
{
    for (const Statistic s : allStatistics()) {
        if (header.contains(suffix(s, dialect)))
            return int(s);
    }
    return -1;
}

// Moves the statistic columns from channel order to statistic order, together with the cells below
// them. With mean ranked before 2SD, the columns A_mean, A_2SD, B_mean, B_2SD become A_mean,
// B_mean, A_2SD, B_2SD. Columns before and after the statistics keep their places.
void ResultTable::regroupByStatistic()
{
    const int first = firstStatisticColumn();
    if (first < 0)
        return;
    // Takes the unbroken run of statistic columns; buildHeader() adds them one after another, so
    // the run holds all of them.
    int last = first;
    while (last + 1 < columns.size() && columns.at(last + 1).kind == ColumnKind::Statistic)
        ++last;
    QVector<int> order;
    for (int i = first; i <= last; ++i)
        order.append(i);
    // Indexed by column number, as the entries of order are, so the comparison can look ranks up
    // directly. Columns outside the run keep -1 and are never compared.
    QVector<int> ranks(columns.size(), -1);
    for (int i = first; i <= last; ++i)
        ranks[i] = rank(columns.at(i).header, dialect);
    // Stable, so that within one statistic the channels keep the order they were given in.
    std::stable_sort(order.begin(), order.end(), [&ranks](int a, int b) { return ranks[a] < ranks[b]; });

    // Reading from a copy is necessary: writing in place would overwrite columns that are still to
    // be moved.
    const QVector<Column> oldColumns = columns;
    for (int k = 0; k < order.size(); ++k)
        columns[first + k] = oldColumns.at(order.at(k));
    for (Row& row : rows) {
        // Titles, blank rows and reference rows cut short end before the first statistic column
        // and have nothing to move.
        if (row.cells.size() <= first)
            continue;
        const QVector<ResultCell> old = row.cells;
        for (int k = 0; k < order.size(); ++k) {
            // A row cut short keeps what it has; cells it lacks stay lacking.
            if (first + k < old.size() && order.at(k) < old.size())
                row.cells[first + k] = old.at(order.at(k));
            else if (first + k < old.size())
                row.cells[first + k] = ResultCell();
        }
    }
}

// The order of this list is the order in which rank() tries the suffixes. A statistic missing here
// would get rank -1 and move to the front when the table is regrouped.
const QVector<ResultTable::Statistic>& ResultTable::allStatistics()
{
    static const QVector<Statistic> all{Statistic::Mean,         Statistic::Median,       Statistic::Sum,
                                        Statistic::SEInternal,   Statistic::SEPropagated, Statistic::SERMInclusive,
                                        Statistic::SD,           Statistic::Points,       Statistic::Outliers,
                                        Statistic::LODLongerich, Statistic::LODHowell,    Statistic::LODPettke};
    return all;
}

// ---- ResultTableBuilder

ResultTableBuilder::Placement::~Placement() = default;

ResultTableBuilder::ResultTableBuilder(const ExportOptions& options, ResultTable::Dialect dialect)
    : m_options(options), m_dialect(dialect)
{
}

// Both texts are used for log entries here, and no cell depends on them.
void ResultTableBuilder::setExporter(const QString& name, const QString& origin)
{
    m_exporterName = name;
    m_origin = origin;
}

// The "$" binds to "wtpc" alone: "ppm" counts anywhere in the name, "wtpc" only at its end.
// "Sr_ppm_m88" and "Si_wtpc" match, "Si_wtpc_m29" does not. The match is case-sensitive. The
// answer decides whether a channel gets detection limit columns and, in the grouped workbook,
// whether its means are masked.
bool ResultTableBuilder::isConcentration(const QString& channelName)
{
    static const QRegularExpression pattern(QStringLiteral("ppm|wtpc$"));
    return pattern.match(channelName).hasMatch();
}

// Counts the columns in front of the first statistic, so that the summary rows can skip them. It
// must follow buildHeader() and selectionRow(): a column added there and not here would shift the
// summary rows against the header.
int ResultTableBuilder::fixedColumnCount() const
{
    // Starts at 1 for the name; each switch then adds 0 or 1. Comment, duration, spot size and
    // separate position columns with z give 1 + 2 + 1 + 6 = 10.
    int n = 1;
    n += m_options.comment + m_options.startTime + m_options.endTime + m_options.duration;
    // Without a placement the spot and position columns do not exist, whatever the options say.
    if (m_placement) {
        n += m_options.spotsize;
        if (m_options.spotxy)
            n += m_options.spotxyzCols ? (m_options.spotz ? 6 : 4) : 1;
    }
    return n;
}

// Lays down the columns in the order in which selectionRow() appends its cells, then writes the
// header row from them. m_channels must be filled before, since the statistic columns come from
// it.
void ResultTableBuilder::buildHeader(ResultTable& table, const QStringList& associated)
{
    using Kind = ResultTable::ColumnKind;
    const auto add = [&table](Kind kind, const QString& header) {
        ResultTable::Column c;
        c.kind = kind;
        c.header = header;
        table.columns.append(c);
    };
    add(Kind::Name, QString());
    if (m_options.comment)
        add(Kind::Comment, QStringLiteral("Comment"));
    if (m_options.startTime)
        add(Kind::StartTime, QStringLiteral("Start time"));
    if (m_options.endTime)
        add(Kind::EndTime, QStringLiteral("End time"));
    if (m_options.duration)
        add(Kind::Duration, QStringLiteral("Duration (s)"));
    if (m_placement && m_options.spotsize)
        add(Kind::SpotSize, m_dialect == ResultTable::Dialect::Text ? QString::fromUtf8("Spot size (µm)")
                                                                    : QString::fromUtf8("Spot Size (µm)"));
    if (m_placement && m_options.spotxy) {
        if (m_options.spotxyzCols) {
            QStringList names{QStringLiteral("Start X"), QStringLiteral("End X"), QStringLiteral("Start Y"),
                              QStringLiteral("End Y")};
            if (m_options.spotz)
                names << QStringLiteral("Start Z") << QStringLiteral("End Z");
            for (const QString& n : names)
                add(Kind::Position, n);
        } else {
            add(Kind::Position, m_options.spotz ? QStringLiteral("Position (x y z)") : QStringLiteral("Position (x y)"));
        }
    }
    for (int i = 0; i < m_channels.size(); ++i) {
        // The channels' blocks follow one another, each with its own statistics, so two channels
        // may differ in their number of columns. c.channel is the position in m_channels and also
        // in table.channelNames.
        for (const ResultTable::Statistic s : m_channels.at(i).statistics) {
            ResultTable::Column c;
            c.kind = Kind::Statistic;
            c.statistic = s;
            c.channel = i;
            c.header = m_channels.at(i).name + ResultTable::suffix(s, m_dialect);
            table.columns.append(c);
        }
    }
    // selectionRow() adds an empty cell under the same condition; the two have to change together.
    if (!associated.isEmpty() && m_dialect == ResultTable::Dialect::Workbook)
        add(Kind::AssociatedSpacer, QString());
    for (const QString& name : associated)
        add(Kind::Associated, name);

    ResultTable::Row header;
    header.kind = ResultTable::RowKind::Header;
    header.cells.reserve(table.columns.size());
    // The name column and the spacer have no header text and get an empty cell, which keeps the
    // header row as long as the column list.
    for (const ResultTable::Column& c : table.columns)
        header.cells.append(c.header.isEmpty() ? ResultCell() : ResultCell::ofText(c.header));
    table.rows.append(header);
}

// Affects the selection rows only: groupStatsRow() passes the whole group to the results manager,
// so linked selections dropped here are not taken out of that request. The filter also drops null
// entries, which the unfiltered list would keep.
QList<QSharedPointer<Selection>>
ResultTableBuilder::rowSelections(const QList<QSharedPointer<Selection>>& selections) const
{
    if (!m_options.excludeCompSels)
        return selections;
    QList<QSharedPointer<Selection>> kept;
    for (const QSharedPointer<Selection>& s : selections) {
        if (s && !s->hasLinks())
            kept.append(s);
    }
    return kept;
}

// Starts afresh on each call: channels first, because the header and all rows are laid out from
// them, then the header, then the rows. results and referenceMaterials may be null; the results
// manager's values are then not asked for and reference rows are cut short.
ResultTable ResultTableBuilder::build(const QList<QSharedPointer<SelectionGroup>>& groups,
                                      const QList<QSharedPointer<TimeSeriesData>>& channels,
                                      ResultsManager* results, ReferenceMaterialManager* referenceMaterials)
{
    using Stat = ResultTable::Statistic;
    m_results = results;
    m_referenceMaterials = referenceMaterials;
    // Clearing also forgets medianWarned, so a new run warns again.
    m_channels.clear();
    for (const QSharedPointer<TimeSeriesData>& channel : channels) {
        if (!channel)
            continue;
        ChannelColumns c;
        c.channel = channel;
        c.name = channel->name();
        c.concentration = isConcentration(c.name);
        // Such a channel is exempt from masking: its mean is written even below the limit.
        c.internalStandard = c.name.contains(QLatin1String("InternalStandard"));
        const bool propagated = channel->properties().contains(QStringLiteral("Excess error %1s"));
        const ExportOptions& o = m_options;
        if (o.mean)
            c.statistics << Stat::Mean;
        if (o.median)
            c.statistics << Stat::Median;
        if (o.sum)
            c.statistics << Stat::Sum;
        // Chooses between internal and propagated errors channel by channel. With se and prop2SE
        // on and basic2SE off, a channel that has the excess error property gets the propagated
        // column; one that lacks it gets the internal column if seFallback is on, otherwise
        // neither. With basic2SE on as well, a channel with the property gets both.
        if (o.se && (o.basic2SE || (o.prop2SE && !propagated && o.seFallback)))
            c.statistics << Stat::SEInternal;
        if (o.se && o.prop2SE && propagated)
            c.statistics << Stat::SEPropagated;
        if (o.se && o.rmInc2SE)
            c.statistics << Stat::SERMInclusive;
        if (o.sd)
            c.statistics << Stat::SD;
        if (o.points)
            c.statistics << Stat::Points;
        if (o.outliers)
            c.statistics << Stat::Outliers;
        // The detection limit columns are limited to concentration channels; other channels get
        // none even when a method is chosen.
        if (o.longerich && c.concentration)
            c.statistics << Stat::LODLongerich;
        if (o.howell && c.concentration)
            c.statistics << Stat::LODHowell;
        if (o.pettke && c.concentration)
            c.statistics << Stat::LODPettke;
        // The median comes from the channel itself, so a channel that shows nothing else, or
        // nothing at all, saves the lookup of a result for each selection.
        c.needsResult = std::any_of(c.statistics.begin(), c.statistics.end(),
                                    [](Stat s) { return s != Stat::Median; });
        m_channels.append(c);
    }

    ResultTable table;
    table.dialect = m_dialect;
    for (const ChannelColumns& c : m_channels)
        table.channelNames << c.name;
    // Without a results manager the list is empty. selectionRow() relies on that, because it uses
    // the manager untested when there are associated names.
    const QStringList associated = results ? results->associatedResultNames() : QStringList();
    buildHeader(table, associated);

    const ExportOptions::Sorting sorting = m_options.sortingOption();
    table.grouped = sorting == ExportOptions::Sorting::GroupThenTime ||
                    sorting == ExportOptions::Sorting::GroupThenLabelThenTime;
    const bool text = m_dialect == ResultTable::Dialect::Text;

    const auto blank = [&table]() {
        ResultTable::Row r;
        r.kind = ResultTable::RowKind::Blank;
        table.rows.append(r);
    };

    if (table.grouped) {
        for (const QSharedPointer<SelectionGroup>& group : groups) {
            ResultTable::Row title;
            title.kind = ResultTable::RowKind::GroupTitle;
            title.group = group;
            title.cells.append(ResultCell::ofText(group->name()));
            table.rows.append(title);

            QList<QSharedPointer<Selection>> selections = rowSelections(group->selections());
            // Sorts the local list, which leaves the group's own order unchanged. In the other
            // grouped order the rows follow the group as it stands.
            if (sorting == ExportOptions::Sorting::GroupThenLabelThenTime)
                std::stable_sort(selections.begin(), selections.end(), Selection::lessThanForSortByNameThenByTime);
            for (const QSharedPointer<Selection>& s : selections)
                table.rows.append(selectionRow(s, associated, true));

            // Here the group is named by its title row, so the first cell says what the row holds.
            // In the flat layout below it is the other way round: the block title says it and the
            // first cell names the group.
            if (m_options.groupstats)
                table.rows.append(groupStatsRow(group, QStringLiteral("Group Stats"), true));
            bool referenceRowComplete = false;
            if (m_options.rmvalues && group->type() == SelectionGroup::sgReferenceMaterial) {
                table.rows.append(referenceValuesRow(group, QStringLiteral("Reference Values")));
                // Read from the row just added, because the reference row is appended even when it
                // could not be completed.
                referenceRowComplete = !table.rows.last().cutShort;
            }
            // The workbook leaves an empty row after every group; the text only after a
            // complete reference-value row.
            if (!text || referenceRowComplete)
                blank();
        }
        return table;
    }

    // In the flat layout the groups' selections are joined in group order; the stable sorts below
    // keep that order for selections that compare equal.
    QList<QSharedPointer<Selection>> selections;
    for (const QSharedPointer<SelectionGroup>& group : groups)
        selections.append(rowSelections(group->selections()));
    switch (sorting) {
    case ExportOptions::Sorting::LabelThenTime:
        std::stable_sort(selections.begin(), selections.end(), Selection::lessThanForSortByNameThenByTime);
        break;
    case ExportOptions::Sorting::Time:
        std::stable_sort(selections.begin(), selections.end(), Selection::lessThanForSortByStart);
        break;
    // The grouped orders have returned above, so what arrives here is a sorting text that was not
    // recognised. The rows are still written, in group order, and the log names the text.
    default:
        OvLog().errorWithOrigin(QStringLiteral("%1 didn't understand the selection sorting option \"%2\"")
                                    .arg(m_exporterName, m_options.sorting),
                                m_origin);
        break;
    }
    for (const QSharedPointer<Selection>& s : selections)
        table.rows.append(selectionRow(s, associated, false));

    const auto blockTitle = [&table](const QString& title) {
        ResultTable::Row r;
        r.kind = ResultTable::RowKind::BlockTitle;
        r.cells.append(ResultCell::ofText(title));
        table.rows.append(r);
    };
    if (m_options.groupstats) {
        // Only the text sets the block apart with an empty row; in the workbook its title follows
        // the last selection directly.
        if (text)
            blank();
        blockTitle(QStringLiteral("Group Stats"));
        for (const QSharedPointer<SelectionGroup>& group : groups)
            table.rows.append(groupStatsRow(group, group->name(), false));
    }
    if (m_options.rmvalues) {
        // The title is written even when none of the groups is a reference material.
        blockTitle(QStringLiteral("Reference Values"));
        for (const QSharedPointer<SelectionGroup>& group : groups) {
            if (group->type() == SelectionGroup::sgReferenceMaterial)
                table.rows.append(referenceValuesRow(group, group->name()));
        }
    }
    return table;
}

// Appends one cell for each column in the order of buildHeader(). Whatever fails must still leave
// its cell, empty, or all later values would stand under the wrong header.
ResultTable::Row ResultTableBuilder::selectionRow(const QSharedPointer<Selection>& selection,
                                                  const QStringList& associated, bool grouped)
{
    using Stat = ResultTable::Statistic;
    ResultTable::Row row;
    row.kind = ResultTable::RowKind::Selection;
    row.selection = selection;
    row.group = selection->group();
    QVector<ResultCell>& cells = row.cells;

    cells.append(ResultCell::ofText(selection->name()));
    if (m_options.comment)
        cells.append(ResultCell::ofText(selection->comment()));
    if (m_options.startTime)
        cells.append(ResultCell::ofDateTime(selection->startDateTime()));
    if (m_options.endTime)
        cells.append(ResultCell::ofDateTime(selection->endDateTime()));
    if (m_options.duration)
        cells.append(ResultCell::ofNumber(selection->duration()));
    if (m_placement && m_options.spotsize) {
        try {
            cells.append(ResultCell::ofText(m_placement->spotSize(selection)));
        } catch (const std::exception& e) {
            cells.append(ResultCell());
            const QString message = QStringLiteral("There was an error reporting the spot size/shape of selection %1: %2")
                                        .arg(selection->name(), describe(e));
            // The text export reports it as an error, the workbook as a debug entry.
            if (m_dialect == ResultTable::Dialect::Text) {
                OvLog().errorWithOrigin(message, m_origin);
                qCDebug(lcExport) << describe(e);
            } else {
                OvLog().debugWithOrigin(message, m_origin);
            }
        }
    }
    if (m_placement && m_options.spotxy) {
        const int n = m_options.spotxyzCols ? (m_options.spotz ? 6 : 4) : 1;
        QVector<ResultCell> positions;
        try {
            positions = m_placement->positions(selection);
        } catch (const std::exception& e) {
            positions.clear();
            OvLog().debugWithOrigin(QStringLiteral("There was an error reporting the x,y position of selection %1: %2")
                                        .arg(selection->name(), describe(e)),
                                    m_origin);
        }
        // Makes the number of cells match the header whatever the placement returned. After an
        // exception the list is empty, and this fills it with 1, 4 or 6 empty cells.
        positions.resize(n);
        cells += positions;
    }

    // One limit method serves all channels of the run, whether or not its own column is shown.
    const ExportOptions::MaskLimit maskLimit = m_options.maskLimit();
    const DetectionLimitMask mask(m_options.maskLODString);
    // Taken by reference, because medianWarned is set on the entry and has to last for the rows
    // that follow.
    for (ChannelColumns& c : m_channels) {
        Result r;
        // One result serves all statistics of the channel in this row. When it is not fetched, r
        // stays as default-constructed.
        if (c.needsResult && m_results)
            r = m_results->result(selection, c.channel);
        for (const Stat s : c.statistics) {
            switch (s) {
            case Stat::Mean: {
                const double value = r.value();
                const double limit = maskLimit == ExportOptions::MaskLimit::Longerich ? r.LOD_Longerich()
                                     : maskLimit == ExportOptions::MaskLimit::Howell  ? r.LOD_Howell()
                                                                                      : r.LOD_Pettke();
                // The workbook masks only concentrations in the grouped orders; the text masks
                // every channel.
                const bool tested = m_dialect == ResultTable::Dialect::Text || !grouped || c.concentration;
                // An infinite limit is one that could not be computed: it masks nothing.
                if (m_options.maskLODs && tested && value < limit && std::isfinite(limit) && !c.internalStandard) {
                    // The mask settles what replaces the value, a number or a text, and the cell
                    // takes the matching kind so that a number stays a number in the workbook.
                    const DetectionLimitMask::Cell masked = mask.apply(value, limit);
                    cells.append(masked.isNumber ? ResultCell::ofNumber(masked.number)
                                                 : ResultCell::ofText(masked.text));
                } else {
                    cells.append(ResultCell::ofNumber(value));
                }
                break;
            }
            case Stat::Median:
                try {
                    cells.append(ResultCell::ofNumber(
                        c.channel->stats(selection, TimeSeriesData::smMedianMAD3SDOutlierRejection).mean));
                } catch (const std::exception& e) {
                    // A channel that does not reach the selection (it came with a later file) has
                    // no median there; one warning per channel and run.
                    cells.append(ResultCell());
                    if (!c.medianWarned) {
                        c.medianWarned = true;
                        OvLog().warningWithOrigin(
                            tr("The median of %1 could not be computed for the selection %2 (%3); its median cells "
                               "are left empty wherever this happens.")
                                .arg(c.name, selection->name(), describe(e)),
                            m_origin);
                    }
                }
                break;
            case Stat::Sum:
                cells.append(ResultCell::ofNumber(r.sum()));
                break;
            case Stat::SEInternal:
                cells.append(ResultCell::ofNumber(r.uncertainty(Result::Basic, Result::AbsTwoSE)));
                break;
            case Stat::SEPropagated:
                cells.append(ResultCell::ofNumber(r.uncertainty(Result::Propagated, Result::AbsTwoSE)));
                break;
            case Stat::SERMInclusive:
                cells.append(ResultCell::ofNumber(r.uncertainty(Result::RMinclusive, Result::AbsTwoSE)));
                break;
            case Stat::SD:
                cells.append(ResultCell::ofNumber(r.uncertainty()));
                break;
            case Stat::Points:
                cells.append(ResultCell::ofCount(r.numFinitePoints()));
                break;
            case Stat::Outliers:
                cells.append(ResultCell::ofCount(r.noOfOutliers()));
                break;
            case Stat::LODLongerich:
                cells.append(ResultCell::ofNumber(r.LOD_Longerich()));
                break;
            case Stat::LODHowell:
                cells.append(ResultCell::ofNumber(r.LOD_Howell()));
                break;
            case Stat::LODPettke:
                cells.append(ResultCell::ofNumber(r.LOD_Pettke()));
                break;
            }
        }
    }

    if (!associated.isEmpty()) {
        if (m_dialect == ResultTable::Dialect::Workbook)
            cells.append(ResultCell());
        // m_results cannot be null here, since the names came from it in build().
        for (const QString& name : associated)
            cells.append(ResultCell::ofNumber(m_results->associatedResult(selection, name).value()));
    }
    return row;
}

// Summarises one group under the same columns as its selections. The row ends with the last
// statistic and has no cells for the associated results, so it can be shorter than the header.
ResultTable::Row ResultTableBuilder::groupStatsRow(const QSharedPointer<SelectionGroup>& group,
                                                   const QString& firstCell, bool grouped)
{
    using Stat = ResultTable::Statistic;
    ResultTable::Row row;
    row.kind = ResultTable::RowKind::GroupStats;
    row.group = group;
    row.cells.append(ResultCell::ofText(firstCell));
    // Fills the columns between the first cell and the statistics with empty cells; with 10 fixed
    // columns the first cell is followed by 9 empty ones.
    row.cells.resize(fixedColumnCount());
    for (const ChannelColumns& c : m_channels) {
        GroupStatsStruct g;
        // Asks for the spread as an absolute 2SD, which the standard error below and the SD column
        // both build on.
        if (m_results && !c.statistics.isEmpty())
            g = m_results->groupStats(group, c.channel, ResultsManager::None, ResultsManager::Mean,
                                      ResultsManager::TwoSDabsolute, true);
        // The standard error is the spread divided by the root of the number of results left after
        // outliers. An uncertainty of 0.6 from 10 results with 1 outlier gives 0.6 / 3 = 0.2.
        const double se = g.uncertainty / std::sqrt(double(g.totalResults - g.outliers));
        for (const Stat s : c.statistics) {
            switch (s) {
            case Stat::Mean:
                // Only the grouped workbook gets the mean as a number; the text and the flat
                // workbook take the ready-made text of the group statistics.
                row.cells.append(grouped && m_dialect == ResultTable::Dialect::Workbook
                                     ? ResultCell::ofNumber(g.mean)
                                     : ResultCell::ofText(g.tidyMean));
                break;
            case Stat::Median:
                row.cells.append(ResultCell::ofNumber(g.median));
                break;
            // The group has a single standard error, so the internal, propagated and RM-inclusive
            // columns all show the same value.
            case Stat::SEInternal:
            case Stat::SEPropagated:
            case Stat::SERMInclusive:
                row.cells.append(ResultCell::ofNumber(se));
                break;
            case Stat::SD:
                row.cells.append(ResultCell::ofNumber(g.uncertainty));
                break;
            // Sum, point count, outlier count and detection limits have no group value here, but
            // their cells must exist to keep later columns in place.
            default:
                row.cells.append(ResultCell());
                break;
            }
        }
    }
    return row;
}

// Writes the accepted values of the reference material that bears the group's name. There are two
// levels of failure: a problem with one channel leaves NaN in that channel and goes on, while one
// outside the channel lookup gives up the row, which then holds its first cell alone and is marked
// cutShort.
ResultTable::Row ResultTableBuilder::referenceValuesRow(const QSharedPointer<SelectionGroup>& group,
                                                        const QString& firstCell)
{
    using Stat = ResultTable::Statistic;
    ResultTable::Row row;
    row.kind = ResultTable::RowKind::ReferenceValues;
    row.group = group;
    row.cells.append(ResultCell::ofText(firstCell));
    try {
        if (!m_referenceMaterials)
            throw std::runtime_error("no reference materials");
        ReferenceMaterial* material = m_referenceMaterials->referenceMaterial(group->name());
        // One less than the fixed columns, because the first cell is already in the row.
        // Collecting in a separate list means a failure halfway leaves no partial values behind.
        QVector<ResultCell> cells(fixedColumnCount() - 1);
        for (const ChannelColumns& c : m_channels) {
            double v = kNaN;
            double u = kNaN;
            if (!c.statistics.isEmpty()) {
                try {
                    const QString element = c.channel->properties().value(QStringLiteral("Element")).toString();
                    const Result* accepted = material->result(element);
                    v = accepted->valueInUnits(Result::ppm);
                    // Carries the relative uncertainty over to ppm. An accepted value of 2 with
                    // uncertainty 0.1 that reads 20000 in ppm gives 20000 * 0.1 / 2 = 1000.
                    u = v * accepted->uncertainty() / accepted->value();
                } catch (const std::exception&) {
                    qCDebug(lcExport) << "Couldn't get rm data for" << group->name() << c.name;
                    // Both are set back because the exception may come after v was already
                    // assigned; a value without its uncertainty is not written.
                    v = kNaN;
                    u = kNaN;
                }
            }
            for (const Stat s : c.statistics) {
                // An accepted value has no separate mean and median, nor several kinds of error,
                // so v fills both of the former and u each uncertainty column.
                switch (s) {
                case Stat::Mean:
                case Stat::Median:
                    cells.append(ResultCell::ofNumber(v));
                    break;
                case Stat::SEInternal:
                case Stat::SEPropagated:
                case Stat::SERMInclusive:
                case Stat::SD:
                    cells.append(ResultCell::ofNumber(u));
                    break;
                default:
                    cells.append(ResultCell());
                    break;
                }
            }
        }
        row.cells += cells;
    } catch (const std::exception& e) {
        qCDebug(lcExport).noquote() << "There was a problem writing reference material data for" << group->name()
                                    << ":" << describe(e);
        // build() reads this flag in the grouped layout: the text then leaves out the empty row
        // after the group.
        row.cutShort = true;
    }
    return row;
}
