#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>

class LaserPositionTracks;
class ResultTable;
class SelectionGroup;
class TimeSeriesData;
struct ExportOptions;

// The parts of the delimited-text export. Cells holding a comma, a double quote, CR or LF are quoted
// (RFC 4180); everything else is written as it is. Numbers take the shortest C-locale form that reads
// back as the same double (no digit lost), non-finite ones as nan, inf and -inf.
namespace TextSections {

QString number(double value);
// One cell: quoted when it would otherwise split the line.
QString field(const QString& text);
// A time as "yyyy-MM-dd hh:mm:ss.zzz" in the time's own zone; empty for an invalid time.
QString timeText(const QDateTime& time);

// The result table, line by line.
QString resultTable(const ResultTable& table);
// Everything after the result table: the file tables, scheme settings, reference materials (when
// asked), log, QA/QC reports and citations. Figures are saved beside `exportFile`.
QString sections(const ExportOptions& options, const QString& exportFile, const QVector<QList<QByteArray>>& figures,
                 const QString& origin);

// One file per selection in a folder per group beside the export file, saved together (each group
// folder synced once); false when one of them could not be written (each failure is logged).
bool writeTimeSeries(const QString& exportFile, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin);

// Writes the bytes through a temporary file that replaces `path` only when complete (synced to
// disk); the reason in `error` when it could not be written.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error);

} // namespace TextSections
