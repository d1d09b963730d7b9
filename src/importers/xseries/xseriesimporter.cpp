/*
 * Loads a comma-separated file of several runs into samples, all or nothing: an ImportFailure
 * thrown for one run leaves the sample callback, and the samples read before it go with it. The
 * first callback checks the run marks and the header, pairs start and end lines through
 * XSeriesFormat, refuses text outside the runs, then builds one table per run over a shared
 * channel list. Row times become seconds since the epoch, placed so that the last row falls on the
 * run's time stamp. The second callback logs the result and refreshes the channels' bounds. The
 * date stamp methods read the file on their own, before any import.
 */
#include "xseriesimporter.h"

#include "io/importfailure.h"
#include "io/instrumentimport.h"
#include "log/log.h"
#include "records/epochtime.h"
#include "records/timeseriesdata.h"
#include "xseriesformat.h"

#include <QFile>
#include <QSettings>

namespace {

// Serves both the constructor's description and the import's default machine name, so the two
// agree.
const QString instrument = QStringLiteral("X Series II");

} // namespace

XSeriesImporter::XSeriesImporter()
    : ShippedImporter({QStringLiteral("XSeriesImporter"), QStringLiteral("Thermo X Series II importer"),
                       QStringLiteral("1.0"), QStringLiteral("X Series Importer"), instrument,
                       QStringLiteral(".csv")})
{
}

bool XSeriesImporter::correctFormat()
{
    // The signature needs the column header within the first five lines and a complete run mark
    // within the head of 1 << 20 bytes (1048576); a header alone does not pass.
    return InstrumentImport::testFormatHead(fileName(), XSeriesFormat::runMarkHead, OV_ORIGIN,
                                            XSeriesFormat::hasSignature, ',');
}

QString XSeriesImporter::dateStampLine() const
{
    // Reads the raw bytes, not the text that clean rewrites, so a carriage return may still end
    // the line; trimmed() takes it off.
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly)) return QString();
    // The position is tested before a read, so a line that begins just below the limit is still
    // taken. The limit keeps a large file without marks from being read to its end.
    while (file.pos() < XSeriesFormat::runMarkHead && !file.atEnd()) {
        const QByteArray line = file.readLine(4096);
        if (line.contains("(Run: ")) return QString::fromUtf8(line).trimmed();
    }
    return QString();
}

QString XSeriesImporter::dateStamp() const
{
    // A line without a readable stamp gives a null text as well, so both cases look empty to the
    // caller.
    const QString line = dateStampLine();
    return line.isEmpty() ? QString() : XSeriesFormat::stampText(line);
}

void XSeriesImporter::importData()
{
    InstrumentImport::Identity id;
    id.importSignature = QString::fromLatin1(Q_FUNC_INFO);
    id.defaultMachineName = instrument;
    id.taskTitle = QStringLiteral("X-Series II Importer");
    id.loadFailureText = QStringLiteral("X Series load failed for %1");
    id.finishingMessage = QStringLiteral("Finished loading sample data");
    id.openFailureMessage = QStringLiteral("Couldn't load data. Check messages.");
    // The second callback writes its own log line, with the number of accepted samples.
    id.logLoaded = false;
    id.handOffSampleName = true;

    const QString origin = id.importSignature;
    // The layout must fit the text that stampText builds, with blanks between the parts, not the
    // stamp as the file writes it. "12/03/2010 10:15:30 (Run: 1)" becomes "12 03 2010 10 15 30",
    // which the default layout reads as 12 March.
    const QString format =
        QSettings().value(QStringLiteral("xSeriesDateFormat"), QStringLiteral("dd MM yyyy hh mm ss")).toString();

    InstrumentImport::FileText text;
    text.lineBreak = DelimitedTextReader::LineBreak::LineFeed;
    // "a\r\n\r\nb" becomes "a\nb", so files with either line ending suit the line feed chosen
    // above.
    text.rewrite = XSeriesFormat::clean;

    InstrumentImport run(this, id);
    run.runSamples(
        [&](InstrumentImport& r) {
            const QString file = r.fileName();
            const DelimitedTextReader& reader = r.reader();
            // Counts only marks with digits and a closing bracket: "(Run: 12)" counts, "(Run: )"
            // does not. The count is compared with the runs found once all of them are read.
            const int marks = XSeriesFormat::runMarks(reader.view());
            if (marks == 0)
                throw ImportFailure(ImportFailure::Error,
                                    QObject::tr("Could not load the file \"%1\" because it marks no run \"(Run: n)\".")
                                        .arg(file),
                                    origin);

            // The header is read by its fields: a quote that closes nowhere would make one name of the rest.
            ImportTable::refuseStrayQuote(reader, 0, reader.recordEnd(0, ','), file, origin);
            // A column whose name cannot be read is logged but kept as "ErrChannel", then
            // "ErrChannel_2". Dropping it would shift each later channel onto its neighbour's
            // values, as columns are matched by position.
            QStringList unnamed;
            const QStringList channels = XSeriesFormat::channelNames(reader, &unnamed);
            for (const QString& field : unnamed)
                OvLog().debugWithOrigin(
                    QObject::tr("Could not process the channel name %1 in file \"%2\"").arg(field, file), origin);
            // Names are compared after conversion, so two headers that differ only outside the
            // mass and element, such as "7Li" and "7Li x", both give Li7 and are refused.
            for (int i = 0; i < channels.size(); ++i) {
                if (channels.indexOf(channels.at(i), i + 1) > i)
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Could not load the file \"%1\" because its header names the "
                                                    "channel %2 twice.")
                                            .arg(file, channels.at(i)),
                                        origin);
            }
            if (channels.isEmpty())
                throw ImportFailure(ImportFailure::Error,
                                    QObject::tr("Could not load the file \"%1\" because its header (line 1) names no "
                                                "channel.")
                                        .arg(file),
                                    origin);

            const std::vector<XSeriesFormat::Run> runs = XSeriesFormat::runs(reader);
            // Every line is the header's, a run's (its start line, rows and end line) or blank: a line
            // between runs would be rows of a run whose start line cannot be read.
            {
                const auto refuseOutside = [&](int line) {
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Could not load the file \"%1\" because line %2 (\"%3\") stands "
                                                    "outside every run: it is no run's start line (a name and a time "
                                                    "stamp parted by four blanks), row or end line.")
                                            .arg(file)
                                            .arg(line + 1)
                                            .arg(reader.lineText(line).simplified().left(80)),
                                        origin);
                };
                int line = reader.recordEnd(0, ',') + 1;
                for (const XSeriesFormat::Run& run : runs) {
                    for (; line < run.start; ++line) {
                        if (!DelimitedTextReader::isBlank(reader.line(line)))
                            refuseOutside(line);
                    }
                    // The end line belongs to the run and is skipped with it. A run cut short by
                    // the next start line ends on that line, so the cursor already stands past the
                    // next start and the check above has nothing to do.
                    line = std::max(line, run.end + 1);
                }
                for (; line < reader.lineCount(); ++line) {
                    if (!DelimitedTextReader::isBlank(reader.line(line)))
                        refuseOutside(line);
                }
            }
            emit progress(15);
            emit message(QStringLiteral("Loading sample data..."));

            std::vector<InstrumentImport::Sample> samples;
            for (size_t s = 0; s < runs.size(); ++s) {
                const XSeriesFormat::Run& runLines = runs[s];
                const QString startLine = reader.lineText(runLines.start);
                // The start line is read by its fields: a quote that encloses no field would stay in the
                // sample's name or cut it.
                ImportTable::refuseStrayQuote(reader, runLines.start, runLines.start, file, origin);
                InstrumentImport::Sample sample;
                sample.name = XSeriesFormat::sampleName(startLine);
                // Runs share the span from 15 to 95: four runs report 15, 35, 55 and 75.
                emit progress(15 + 80.0 * double(s) / double(runs.size()));
                emit message(QStringLiteral("Loading sample %1").arg(sample.name));

                const QString stamp = XSeriesFormat::stampText(startLine);
                if (stamp.isNull())
                    throw ImportFailure(ImportFailure::Warning,
                                        QObject::tr("Could not load the file \"%1\" due to an unrecognised time stamp "
                                                    "\"%2\".")
                                            .arg(file, startLine),
                                        origin, QStringLiteral("Time stamp error. See messages for details."));
                const QDateTime stampTime = AbstractImporter::convertTimeStamp(stamp, format);
                // A wrong layout can still give a valid date, such as one in 1910, which is
                // negative here. The limit of 30000000 seconds lies about 347 days after the start
                // of 1970. The qint64 is needed because the product exceeds a 32-bit int.
                if (!stampTime.isValid() || stampTime.toMSecsSinceEpoch() < qint64(30000000) * 1000)
                    throw ImportFailure(ImportFailure::Warning,
                                        QObject::tr("Could not load the file \"%1\" due to an impossible or invalid "
                                                    "time stamp \"%2\" using the date/time format %3. Please check "
                                                    "the data import locale in preferences or contact Ostrel "
                                                    "support.")
                                            .arg(file, stamp, format),
                                        origin, QStringLiteral("A problem occurred. Check messages."));

                const int rows = runLines.end - runLines.start - 1;
                if (rows < 1)
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Could not load the file \"%1\" because its run %2 (\"%3\") has no "
                                                    "data row.")
                                            .arg(file)
                                            .arg(s + 1)
                                            .arg(sample.name),
                                        origin);
                ImportTable& table = sample.table;
                ImportTable::RowLayout layout;
                // Column 0 is the time, so the channels take columns 1, 2, 3 and so on in header
                // order.
                for (const QString& name : channels) {
                    table.addChannel(name);
                    layout.valueColumns.push_back(int(layout.valueColumns.size()) + 1);
                }
                table.allocate(rows + 1);
                layout.firstLine = runLines.start + 1;
                layout.maxRows = rows;
                layout.timeColumn = 0;
                // A row with more fields than the header has columns holds values of no channel: the
                // header lost a name.
                layout.maxFields = channels.size() + 1;
                layout.headerLine = 0;
                layout.stopAtEmptyFirstField = true;
                const int read = table.readRows(reader, layout, file);
                if (read < rows)
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Could not load the file \"%1\" because line %2 in its run %3 "
                                                    "(\"%4\") has no time in its first field.")
                                            .arg(file)
                                            .arg(layout.firstLine + read + 1)
                                            .arg(s + 1)
                                            .arg(sample.name),
                                        origin);

                // Row times are milliseconds; the run's time stamp marks its last row, and the start and
                // the end move with the rows.
                OstrelArray& time = table.time();
                // Rows at 250, 750 and 1250 ms with stamp T first become T+0.25, T+0.75 and T+1.25
                // s. The shift of 1250 ms then makes them T-1, T-0.5 and T, with their spacing
                // unchanged.
                const double stampSeconds = double(stampTime.toMSecsSinceEpoch()) / 1000.0;
                for (int i = 0; i < rows; ++i)
                    time[size_t(i)] = time[size_t(i)] / 1000.0 + stampSeconds;
                const QDateTime lastRow = epochtime::toDateTime(time[size_t(rows) - 1]);
                const qint64 shift = stampTime.msecsTo(lastRow);
                const double shiftSeconds = double(shift) / 1000.0;
                for (int i = 0; i < rows; ++i)
                    time[size_t(i)] -= shiftSeconds;
                // The start is the zero of the run's clock, not its first row: T-1.25 s for rows
                // that begin at 250 ms. The end comes out as the stamp itself.
                sample.start = stampTime.addMSecs(-shift);
                sample.end = lastRow.addMSecs(-shift);
                table.finish(rows);
                sample.filePoints = rows;
                // The references table and time point into this sample, so the move must come
                // after their last use.
                samples.push_back(std::move(sample));
            }
            // Said once every run has been read: a refused file needs no word about its marks.
            if (int(runs.size()) != marks)
                OvLog().warningWithOrigin(QObject::tr("The file \"%1\" marks %2 runs but holds %3 runs with a start "
                                                      "line; the %3 runs are loaded.")
                                              .arg(file)
                                              .arg(marks)
                                              .arg(runs.size()),
                                          origin);
            return samples;
        },
        [&](InstrumentImport& r) {
            OvLog().informationWithOrigin(QObject::tr("Loaded %1 samples from file \"%2\"")
                                              .arg(r.acceptedSamples().size())
                                              .arg(r.fileName()),
                                          QStringLiteral("X Series II importer"));
            const QString machine = machineName();
            // A name with no registered channel for this machine is passed over.
            for (const QString& name : r.channelNames()) {
                if (const auto channel = InstrumentImport::registeredChannel(name, machine)) {
                    channel->calculateDataBounds();
                    channel->calculateTimeBounds();
                }
            }
        },
        text);
}

#include "moc_xseriesimporter.cpp"
