/*
 * Decides which rows and columns of a results table are shown and how its rows sort. Qt calls
 * filterAcceptsRow(), filterAcceptsColumn() and lessThan() for the source model. The two filter
 * methods collect the enabled records, recognise fixed switch texts by the kind of group or
 * channel, and try patterns through testFilter(). Channel records act on columns and the other
 * types on rows, and m_and says whether the records must all hold or just one. Values come from
 * the session's managers, and a failed lookup gives null or NaN.
 */
#include "models/resultsproxymodel.h"

#include "datamanager/datamanager.h"
#include "models/resultstablemodel.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Column headers that the "Metadata" switch keeps. They are compared as whole texts, so they must
// equal the headers of the source model.
const QStringList metadataLabels{QStringLiteral("Label"), QStringLiteral("Comment"), QStringLiteral("Components"),
                                 QStringLiteral("Shape"), QStringLiteral("Height"), QStringLiteral("Width"),
                                 QStringLiteral("Rep Rate"), QStringLiteral("Speed"), QStringLiteral("Angle")};

// Expressions that select by kind instead of by pattern. Records must hold exactly these texts,
// capitals included; any other expression is treated as a pattern.
const QString inputSwitch = QStringLiteral("Input Channels");
const QString intermediateSwitch = QStringLiteral("Intermediate Channels");
const QString outputSwitch = QStringLiteral("Output Channels");
const QString metadataSwitch = QStringLiteral("Metadata");
const QString baselineSwitch = QStringLiteral("Baselines");
const QString rmSwitch = QStringLiteral("Reference Materials");
const QString sampleSwitch = QStringLiteral("Samples");

// A switch text counts only together with its record type: "Metadata" in a group record is an
// ordinary pattern.
bool isChannelSwitch(const ResultsWidget::Filter* f)
{
    return f->type == ResultsWidget::ChannelFilter
           && (f->expression == inputSwitch || f->expression == intermediateSwitch || f->expression == outputSwitch
               || f->expression == metadataSwitch);
}

bool isGroupSwitch(const ResultsWidget::Filter* f)
{
    return f->type == ResultsWidget::GroupFilter
           && (f->expression == baselineSwitch || f->expression == rmSwitch || f->expression == sampleSwitch);
}

// Finds the pattern anywhere in the text and respects case, so "Al" matches "Al27" but not "al27".
// An invalid pattern, such as one half typed, matches nothing.
bool contains(const QString& text, const QString& pattern)
{
    const QRegularExpression re(pattern);
    return re.isValid() && re.match(text).hasMatch();
}

// Comparisons of a result or metadata record. "!=" holds when either side is not a number.
bool compare(const QString& op, double value, double threshold)
{
    if (op == QLatin1String(">")) return value > threshold;
    if (op == QLatin1String("<")) return value < threshold;
    if (op == QLatin1String("=")) return value == threshold;
    if (op == QLatin1String("!=")) return value != threshold || std::isnan(value) || std::isnan(threshold);
    if (op == QLatin1String(">=") || op == QLatin1String("=>")) return value >= threshold;
    if (op == QLatin1String("<=") || op == QLatin1String("=<")) return value <= threshold;
    return false;
}

// The last column whose header is exactly that text, or -1.
int lastColumnNamed(const QAbstractItemModel* model, const QString& header)
{
    for (int c = model->columnCount() - 1; c >= 0; --c)
        if (model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == header) return c;
    return -1;
}

// Looks a channel up by exact name among the time series of all types. Null covers no data
// manager, an unknown name and an exception, so that a paint or filter pass never has to handle a
// std::exception from here.
QSharedPointer<TimeSeriesData> channelNamed(const QString& name)
{
    DataManager* data = Session().data();
    if (!data) return {};
    try {
        if (!data->timeSeriesExists(name, TimeSeriesData::AllTimeSeriesTypes)) return {};
        return data->timeSeries(name, TimeSeriesData::AllTimeSeriesTypes);
    } catch (const std::exception&) {
        return {};
    }
}

// Looks up a selection group; no data manager or a thrown std::exception gives null.
QSharedPointer<SelectionGroup> groupNamed(const QString& name)
{
    DataManager* data = Session().data();
    if (!data) return {};
    try {
        return data->selectionGroup(name);
    } catch (const std::exception&) {
        return {};
    }
}

// Gives the full-precision result of a selection for a channel. NaN stands for a missing manager,
// selection or channel, or a failed calculation; in compare() it fails each operator but "!=".
double resultValue(const QSharedPointer<Selection>& s, const QSharedPointer<TimeSeriesData>& channel)
{
    ResultsManager* results = Session().results();
    if (!results || !s || !channel) return std::numeric_limits<double>::quiet_NaN();
    try {
        return results->result(s, channel).value();
    } catch (const std::exception&) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

} // namespace

ResultsProxyModel::ResultsProxyModel(QList<ResultsWidget::Filter*>* filters, QObject* parent)
    : QSortFilterProxyModel(parent), m_filters(filters)
{
}

// invalidate() makes Qt filter rows and columns and sort again, as the mode affects both filters.
void ResultsProxyModel::setFiltersCombineUsingAND(bool useAnd)
{
    m_and = useAnd;
    invalidate();
}

// Group order comes before time and value order in lessThan(), so both switches can be on
// together.
void ResultsProxyModel::setSortByGroup(bool byGroup)
{
    m_sortByGroup = byGroup;
    invalidate();
}

void ResultsProxyModel::setSortByTime(bool byTime)
{
    m_sortByTime = byTime;
    invalidate();
}

// Skips null and disabled records. The pointers still belong to the shared list, so the result is
// for use within one call.
QList<ResultsWidget::Filter*> ResultsProxyModel::enabledRecords() const
{
    QList<ResultsWidget::Filter*> list;
    if (!m_filters) return list;
    for (ResultsWidget::Filter* f : *m_filters)
        if (f && f->enabled) list << f;
    return list;
}

// Tests one record against one row or column. Channel records read only the column and the others
// only the row, so callers pass 0 for the unused one. A disabled record, no source model or an
// expression that does not parse gives false.
bool ResultsProxyModel::testFilter(ResultsWidget::Filter* record, const QModelIndex& parent, int row, int column) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!record || !record->enabled || !source) return false;
    switch (record->type) {
    case ResultsWidget::ChannelFilter:
        return contains(source->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), record->expression);
    case ResultsWidget::GroupFilter:
        return contains(source->headerData(row, Qt::Vertical, Qt::DisplayRole).toString(), record->expression);
    case ResultsWidget::SelectionFilter:
        // Column 0 of the source holds the text that selection patterns are matched against.
        return contains(source->index(row, 0, parent).data(Qt::DisplayRole).toString(), record->expression);
    case ResultsWidget::ResultFilter: {
        // A signed threshold, optionally in E notation.
        static const QRegularExpression pattern(QStringLiteral(
            "^(?<channel>[A-Za-z0-9_/ ]+) (?<comparator>[><=!]{1,2}) (?<value>[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)$"));
        // "Al27_ppm >= 1.5e2" splits into the channel "Al27_ppm", the comparator ">=" and the
        // threshold 150. Single spaces around the comparator are required.
        const QRegularExpressionMatch m = pattern.match(record->expression);
        if (!m.hasMatch()) return false;
        const double threshold = m.captured(QStringLiteral("value")).toDouble();
        if (source->columnCount(parent) == 0) return false;
        // The column is looked up by header in the source model, so a result record also works
        // when that column is filtered out of view.
        const int target = lastColumnNamed(source, m.captured(QStringLiteral("channel")));
        if (target < 0) return false;
        const QModelIndex cell = source->index(row, target, parent);
        const QString text = cell.data(Qt::DisplayRole).toString();
        // Cells without a usable number fail the record whatever the comparator, "!=" included.
        if (text == QLatin1String("-") || text.startsWith(QLatin1String("below LOD"))) return false;
        double value = std::numeric_limits<double>::quiet_NaN();
        const auto channel = cell.data(ResultsTableModel::channelRole).value<QSharedPointer<TimeSeriesData>>();
        if (channel) {
            // The value the cell shows, before rounding, as the sort compares it.
            value = resultValue(cell.data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>(), channel);
        } else {
            static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
            // Cells without a channel are compared by the first number in their text: "12.5 (3)"
            // counts as 12.5.
            const QRegularExpressionMatch n = number.match(text);
            if (!n.hasMatch()) return false;
            value = n.captured(0).toDouble();
        }
        return compare(m.captured(QStringLiteral("comparator")), value, threshold);
    }
    case ResultsWidget::MetadataFilter: {
        static const QRegularExpression pattern(
            QStringLiteral("^(?<metachannel>[A-Za-z]+) (?<comparator>[><=!]{1,2}) (?<value>[\\w.]+)$"));
        // "Height >= 30" splits into the column "Height", the comparator ">=" and the value "30".
        const QRegularExpressionMatch m = pattern.match(record->expression);
        if (!m.hasMatch()) return false;
        const QString meta = m.captured(QStringLiteral("metachannel"));
        const int target = lastColumnNamed(source, meta);
        if (target < 0) return false;
        const QVariant cell = source->index(row, target, parent).data(Qt::DisplayRole);
        const QString text = cell.toString();
        if (text == QLatin1String("-")) return false;
        const QString op = m.captured(QStringLiteral("comparator"));
        const QString value = m.captured(QStringLiteral("value"));
        // These three columns hold text, so they accept only "=", which here means that the cell
        // contains the value. "Comment = bad" matches "a bad spot".
        if (meta == QLatin1String("Comment") || meta == QLatin1String("Components") || meta == QLatin1String("Shape"))
            return op == QLatin1String("=") && text.contains(value);
        return compare(op, cell.toDouble(), value.toDouble());
    }
    }
    return false;
}

// Keeps a row according to the records that are not channel records. An empty list, or one with no
// enabled record for rows, keeps every row.
bool ResultsProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!m_filters || m_filters->isEmpty()) return true;
    const QList<ResultsWidget::Filter*> records = enabledRecords();

    const QAbstractItemModel* source = sourceModel();
    QSharedPointer<SelectionGroup> group;
    if (source) {
        const auto s = source->index(sourceRow, 0, sourceParent).data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>();
        group = s ? s->group() : nullptr;
        // A row without a selection, or whose selection has no group, is assigned to a group
        // through its vertical header.
        if (!group) group = groupNamed(source->headerData(sourceRow, Qt::Vertical, Qt::DisplayRole).toString());
    }
    bool baselines = false, rms = false, samples = false;
    for (const ResultsWidget::Filter* f : records) {
        if (f->type != ResultsWidget::GroupFilter) continue;
        baselines |= f->expression == baselineSwitch;
        rms |= f->expression == rmSwitch;
        samples |= f->expression == sampleSwitch;
    }
    // Several switches widen the choice: with "Baselines" and "Samples" on, a row of either kind
    // matches and a reference material row does not.
    const bool switchMatches = group
                               && ((baselines && group->type() == SelectionGroup::sgBaseline)
                                   || (rms && group->type() == SelectionGroup::sgReferenceMaterial)
                                   || (samples && group->type() == SelectionGroup::sgSample));

    if (m_and) {
        // Even when all records must hold, the switches count as one condition, since a group has
        // one type and could not satisfy two of them.
        if ((baselines || rms || samples) && !switchMatches) return false;
        for (ResultsWidget::Filter* f : records) {
            // Channel records belong to the column filter, and the switches were settled above;
            // tested as patterns they would reject rows whose header lacks the switch text.
            if (f->type == ResultsWidget::ChannelFilter || isGroupSwitch(f)) continue;
            if (!testFilter(f, sourceParent, sourceRow, 0)) return false;
        }
        return true;
    }

    if (switchMatches) return true;
    // Tells "no record concerns rows", which keeps the row, from "records were tried and none
    // matched", which hides it.
    bool any = false;
    for (ResultsWidget::Filter* f : records) {
        if (f->type == ResultsWidget::ChannelFilter) continue;
        any = true;
        if (testFilter(f, sourceParent, sourceRow, 0)) return true;
    }
    return !any;
}

// The column counterpart of filterAcceptsRow(): only channel records count, so a list of nothing
// but row records leaves all columns visible.
bool ResultsProxyModel::filterAcceptsColumn(int sourceColumn, const QModelIndex& sourceParent) const
{
    if (!m_filters || m_filters->isEmpty()) return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source) return true;
    const QList<ResultsWidget::Filter*> records = enabledRecords();
    const QString header = source->headerData(sourceColumn, Qt::Horizontal, Qt::DisplayRole).toString();

    bool inputs = false, intermediates = false, outputs = false, metadata = false;
    for (const ResultsWidget::Filter* f : records) {
        if (f->type != ResultsWidget::ChannelFilter) continue;
        inputs |= f->expression == inputSwitch;
        intermediates |= f->expression == intermediateSwitch;
        outputs |= f->expression == outputSwitch;
        metadata |= f->expression == metadataSwitch;
    }
    bool switchMatches = metadata && metadataLabels.contains(header);
    // The channel lookup goes to the data manager, so it runs only when a channel kind is asked
    // for and the metadata switch has not already decided.
    if (!switchMatches && (inputs || intermediates || outputs)) {
        QString name = header;
        // Error and LOD columns follow their channel: "Al27 Error" and "Al27 LOD" both become
        // "Al27", so the three show or hide together.
        name.remove(QStringLiteral(" Error"));
        name.remove(QStringLiteral(" LOD"));
        if (const QSharedPointer<TimeSeriesData> channel = channelNamed(name)) {
            const TimeSeriesData::TimeSeriesType type = channel->type();
            switchMatches = (inputs && type == TimeSeriesData::tsInput) || (intermediates && type == TimeSeriesData::tsIntermediate)
                            || (outputs && type == TimeSeriesData::tsOutput);
        }
    }

    if (m_and) {
        // As for rows, the switches form one condition: with inputs and outputs both on, a column
        // of either kind passes.
        if ((inputs || intermediates || outputs || metadata) && !switchMatches) return false;
        for (ResultsWidget::Filter* f : records) {
            if (f->type != ResultsWidget::ChannelFilter || isChannelSwitch(f)) continue;
            // Each pattern has to match the header here: "Al" and "ppm" together keep "Al27_ppm"
            // but not "Al27_CPS".
            if (!testFilter(f, sourceParent, 0, sourceColumn)) return false;
        }
        return true;
    }

    if (switchMatches) return true;
    // Stays false when no channel record is enabled, and the column is then kept.
    bool any = false;
    for (ResultsWidget::Filter* f : records) {
        if (f->type != ResultsWidget::ChannelFilter) continue;
        any = true;
        if (testFilter(f, sourceParent, 0, sourceColumn)) return true;
    }
    return !any;
}

// Orders two source cells by the first rule that applies: group name, start time, channel result,
// number, then text. Group and time order need a selection on both sides; without one the
// comparison falls through to the later rules.
bool ResultsProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const auto l = left.data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>();
    const auto r = right.data(ResultsTableModel::selectionRole).value<QSharedPointer<Selection>>();
    if (m_sortByGroup && l && r) {
        const QSharedPointer<SelectionGroup> lg = l->group();
        const QSharedPointer<SelectionGroup> rg = r->group();
        const QString ln = lg ? lg->name() : QString();
        const QString rn = rg ? rg->name() : QString();
        // Rows of the same group go on to the next rule, which orders them inside the group.
        if (ln != rn) return ln < rn;
    }
    // Decides finally when it applies, so cell values play no part while time order is on.
    if (m_sortByTime && l && r) return l->startTimestamp() < r->startTimestamp();

    const auto lc = left.data(ResultsTableModel::channelRole).value<QSharedPointer<TimeSeriesData>>();
    const auto rc = right.data(ResultsTableModel::channelRole).value<QSharedPointer<TimeSeriesData>>();
    // Compares the results themselves and not the cell texts, so rounding for display cannot make
    // different values look equal.
    if (lc && rc) return resultValue(l, lc) < resultValue(r, rc);

    const QVariant lv = left.data(Qt::DisplayRole);
    const QVariant rv = right.data(Qt::DisplayRole);
    bool lok = false, rok = false;
    const double ld = lv.toDouble(&lok);
    const double rd = rv.toDouble(&rok);
    // Both sides must be numbers. As numbers 9 comes before 10, while as text "10" would come
    // before "9".
    if (lok && rok) return ld < rd;
    return lv.toString() < rv.toString();
}
