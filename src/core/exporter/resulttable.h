#pragma once

#include "exporter/exportoptions.h"
#include "ostrelcore_global.h"

#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

class ReferenceMaterialManager;
class ResultsManager;
class Selection;
class SelectionGroup;
class TimeSeriesData;

// One cell of the result table: empty, a text, a number, a count or a date and time. Numbers are
// kept as they are (NaN and infinities included); each writer turns them into its own cells.
struct OSTREL_CORE_EXPORT ResultCell
{
    enum Kind : quint8 { Empty = 0, Text, Number, Count, DateTime };

    Kind kind = Empty;
    double number = 0.0; // Number, Count, and DateTime as milliseconds since the epoch
    QString text;

    static ResultCell ofText(const QString& text);
    static ResultCell ofNumber(double value);
    static ResultCell ofCount(qint64 count);
    static ResultCell ofDateTime(const QDateTime& time);
    QDateTime dateTime() const;
    bool isEmpty() const { return kind == Empty; }
};

// The per-selection result table that the exporters write: a header row, then one row per exported
// selection with its fixed cells and, for every exported channel, one cell per chosen statistic,
// with group-statistics and reference-value rows among them. Built once per export by
// ResultTableBuilder; the workbook and the text exporter only choose how to write its cells.
class OSTREL_CORE_EXPORT ResultTable
{
public:
    // The two spellings of the table: the workbook's and the delimited text's (headers of the 2SE
    // and spot-size columns, the empty column before the associated results, masking, summary rows).
    enum class Dialect { Workbook, Text };

    // The statistic columns of a channel, in header order; the value is the rank used when the
    // columns are regrouped by statistic.
    enum class Statistic : qint8 {
        Mean = 0,
        Median,
        Sum,
        SEInternal,
        SEPropagated,
        SERMInclusive,
        SD,
        Points,
        Outliers,
        LODLongerich,
        LODHowell,
        LODPettke
    };

    enum class ColumnKind : quint8 {
        Name,
        Comment,
        StartTime,
        EndTime,
        Duration,
        SpotSize,
        Position, // one text, or one of the separate start and end coordinates
        Statistic,
        AssociatedSpacer,
        Associated
    };

    enum class RowKind : quint8 {
        Header,
        GroupTitle,      // grouped arrangements: the group's name
        Selection,
        GroupStats,
        ReferenceValues,
        BlockTitle,      // flat arrangements: "Group Stats" or "Reference Values" above their block
        Blank
    };

    struct Column
    {
        ColumnKind kind = ColumnKind::Name;
        QString header;
        Statistic statistic = Statistic::Mean;
        int channel = -1; // index into channelNames for statistic columns
    };

    struct Row
    {
        RowKind kind = RowKind::Blank;
        // Only the cells the row has: a title row one, a summary row up to its last channel column,
        // a reference-value row that failed part-way the cells written until then.
        QVector<ResultCell> cells;
        QSharedPointer<SelectionGroup> group;
        QSharedPointer<Selection> selection;
        // A summary row whose remaining cells could not be made.
        bool cutShort = false;
    };

    Dialect dialect = Dialect::Workbook;
    bool grouped = true;
    QVector<Column> columns;
    QVector<Row> rows; // the header row first
    QStringList channelNames;

    // Index of the first statistic column, or -1 when there is none.
    int firstStatisticColumn() const;
    // The number of statistic and fixed columns, without the associated results.
    int columnsBeforeAssociated() const;

    // Rearranges the statistic columns by statistic (every mean column in channel order, then every
    // median column, ...) instead of by channel. The rank of a column is that of the first suffix, in
    // statistic order, found anywhere in its header text; columns move by position, so two columns
    // with one header stay two. The fixed and associated-result columns keep their places, and every
    // row's cells move with their columns.
    void regroupByStatistic();

    static QString suffix(Statistic statistic, Dialect dialect);
    // The rank of a header text in the given spelling, -1 when it holds no statistic suffix.
    static int rank(const QString& header, Dialect dialect);
    static const QVector<Statistic>& allStatistics();
};

// Builds the result table of one export from the session's results.
class OSTREL_CORE_EXPORT ResultTableBuilder
{
public:
    // The spot-size and position cells of a selection, from the laser logs of the run. Either may
    // throw: the builder then leaves the cells empty and reports it.
    class Placement
    {
    public:
        virtual ~Placement();
        virtual QString spotSize(const QSharedPointer<Selection>& selection) = 0;
        // One text, or the separate start and end coordinates, as the options ask.
        virtual QVector<ResultCell> positions(const QSharedPointer<Selection>& selection) = 0;
    };

    ResultTableBuilder(const ExportOptions& options, ResultTable::Dialect dialect);

    // The exporter named in messages ("ExcelExporter didn't understand…") and the origin of its
    // log entries.
    void setExporter(const QString& name, const QString& origin);
    // Without placement there are no spot-size and position columns, whatever the options say.
    void setPlacement(Placement* placement) { m_placement = placement; }

    ResultTable build(const QList<QSharedPointer<SelectionGroup>>& groups,
                      const QList<QSharedPointer<TimeSeriesData>>& channels, ResultsManager* results,
                      ReferenceMaterialManager* referenceMaterials);

    // Whether a channel name carries detection limits: it contains "ppm" or ends with "wtpc".
    static bool isConcentration(const QString& channelName);

private:
    // What the table needs of one exported channel, found once per run.
    struct ChannelColumns
    {
        QSharedPointer<TimeSeriesData> channel;
        QString name;
        QVector<ResultTable::Statistic> statistics;
        bool concentration = false;
        bool internalStandard = false;
        bool needsResult = false;
        bool medianWarned = false;
    };

    void buildHeader(ResultTable& table, const QStringList& associated);
    ResultTable::Row selectionRow(const QSharedPointer<Selection>& selection, const QStringList& associated,
                                  bool grouped);
    ResultTable::Row groupStatsRow(const QSharedPointer<SelectionGroup>& group, const QString& firstCell,
                                   bool grouped);
    ResultTable::Row referenceValuesRow(const QSharedPointer<SelectionGroup>& group, const QString& firstCell);
    int fixedColumnCount() const;
    QList<QSharedPointer<Selection>> rowSelections(const QList<QSharedPointer<Selection>>& selections) const;

    ExportOptions m_options;
    ResultTable::Dialect m_dialect;
    QString m_exporterName;
    QString m_origin;
    Placement* m_placement = nullptr;
    QVector<ChannelColumns> m_channels;
    ResultsManager* m_results = nullptr;
    ReferenceMaterialManager* m_referenceMaterials = nullptr;
};
