#include "icapimporter.h"

#include "icapformat.h"
#include "io/importfailure.h"
#include "io/instrumentimport.h"
#include "log/log.h"
#include "records/timeseriesdata.h"

#include <QHash>
#include <QSettings>

namespace {

const QString instrument = QStringLiteral("iCAP");

} // namespace

ICAPImporter::ICAPImporter()
    : ShippedImporter({QStringLiteral("iCAP Importer"), QStringLiteral("Thermo iCAP importer"),
                       QStringLiteral("1.0"), QStringLiteral("iCAP Importer"), instrument,
                       QStringLiteral(".csv")})
{
}

bool ICAPImporter::correctFormat()
{
    return InstrumentImport::testFormat(fileName(), ICAPFormat::formatTestLines, OV_ORIGIN, ICAPFormat::hasSignature,
                                        ',');
}

void ICAPImporter::importData()
{
    InstrumentImport::Identity id;
    id.importSignature = QString::fromLatin1(Q_FUNC_INFO);
    id.defaultMachineName = instrument;
    id.taskTitle = QStringLiteral("iCAP importer");
    id.loadFailureText = QStringLiteral("iCAP load failed for %1");
    id.finishingMessage = QStringLiteral("Finished loading sample data");
    id.openFailureMessage = QStringLiteral("Couldn't open file");
    id.logLoaded = false;
    id.logElapsed = false;
    id.handOffSampleName = true;

    const QString origin = id.importSignature;
    // What the post-steps set on the registered channels, by channel name.
    QHash<QString, double> xcalFactors;
    QHash<QString, float> dwellByName;

    InstrumentImport run(this, id);
    run.runSamples(
        [&](InstrumentImport& r) {
            const QString file = r.fileName();
            const DelimitedTextReader& reader = r.reader();

            // The time stamp is written in universal time.
            const QString format =
                QSettings().value(QStringLiteral("iCAPDateFormat"), QStringLiteral("MM dd yyyy hh mm ss")).toString();
            // The first line names the sample and its time: a quote that encloses no field would stay in
            // the name.
            ImportTable::refuseStrayQuote(reader, 0, 0, file, origin);
            const ICAPFormat::Stamp stamp = ICAPFormat::stamp(reader);
            QDateTime start;
            if (stamp.matched) {
                const QDateTime local = AbstractImporter::convertTimeStamp(stamp.text, format);
                if (local.isValid())
                    start = QDateTime(local.date(), local.time(), Qt::UTC);
            }
            if (!start.isValid() || start.toMSecsSinceEpoch() < qint64(30000000) * 1000)
                throw ImportFailure(ImportFailure::Warning,
                                    QObject::tr("Could not load the file \"%1\" due to an impossible or invalid time "
                                                "stamp \"%2\" using the date/time format %3. Please check the data "
                                                "import locale in preferences or contact Ostrel support.")
                                            .arg(file, stamp.matched ? stamp.text : stamp.dateText.trimmed(), format)
                                        + QObject::tr(" (line 1, \"%1\")").arg(reader.lineText(0).simplified().left(80)),
                                    origin, QStringLiteral("A problem occurred. Check messages."));

            const int header = ICAPFormat::headerLine(reader);
            if (header < 0)
                throw ImportFailure(ImportFailure::Error,
                                    QObject::tr("Could not load the file \"%1\" because none of its lines 2 to 30 is a "
                                                "column header beginning with \"Time,\".")
                                            .arg(file)
                                        + ICAPFormat::missingHeaderNote(reader),
                                    origin);
            // The data rows run to the last non-empty line, which is read too when it is a row.
            const int last = ICAPFormat::lastLine(reader);
            const int end = last < 0 ? -1 : last + (ICAPFormat::isDataRow(reader.line(last)) ? 1 : 0);
            // A last line that is no row but begins as one (its cells quoted as one field) is a row the
            // file meant: refused rather than left unread.
            if (end == last && ImportTable::beginsLikeRow(reader.line(last)))
                throw ImportTable::strayLineFailure(reader, last, file, origin);
            // The dwell line and the rows follow the header, whose quoted names may hold line breaks.
            const int headerEnd = reader.recordEnd(header, ',');
            const int firstRow = headerEnd + 2;
            const auto noRows = [&] {
                return ImportFailure(ImportFailure::Warning,
                                     QObject::tr("Did not load file \"%1\" as it has 0 lines of data.").arg(file),
                                     origin);
            };
            if (end - firstRow < 1)
                throw noRows();
            int rows = 0;
            for (int i = firstRow; i < end; ++i) {
                const std::string_view line = reader.line(i);
                if (DelimitedTextReader::isBlank(line))
                    continue;
                if (DelimitedTextReader::isBlank(line.substr(0, line.find(','))))
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Could not load the file \"%1\" because line %2 has no time in its "
                                                    "first field.")
                                            .arg(file)
                                            .arg(i + 1),
                                        origin);
                ++rows;
            }
            // Blank lines before the footer are no rows: without a row there is nothing to hand over.
            if (rows == 0)
                throw noRows();
            // The header and the dwell line are read by their fields: a quote that closes nowhere or stands
            // inside a field would take a column's name or dwell time to another.
            ImportTable::refuseStrayQuote(reader, header, headerEnd, file, origin);
            ImportTable::refuseStrayQuote(reader, headerEnd + 1, headerEnd + 1, file, origin);

            InstrumentImport::Sample sample;
            sample.name = stamp.sampleName;
            sample.start = start;
            ImportTable& table = sample.table;
            ImportTable::RowLayout layout;
            int fields = 0;
            const std::vector<ICAPFormat::Column> columns = ICAPFormat::columns(reader, header, &fields);
            bool shifted = false;
            for (const ICAPFormat::Column& c : columns)
                shifted = shifted || !c.postShiftMass.isEmpty();
            bool everyDwell = true;
            for (const ICAPFormat::Column& c : columns) {
                if (c.name.isEmpty()) {
                    // The column is left out: said where the user sees it.
                    OvLog().warningWithOrigin(QObject::tr("Could not process the channel name %1 in file \"%2\"")
                                                  .arg(c.text.simplified(), file),
                                              origin);
                    continue;
                }
                QString name = c.name;
                if (table.hasChannel(name) && !c.postShiftMass.isEmpty())
                    name = ICAPFormat::shiftedName(name, c.postShiftMass);
                if (table.hasChannel(name))
                    throw ImportFailure(ImportFailure::Error,
                                        QObject::tr("Did not load file \"%1\" as it has a duplicate channel name (%2).")
                                            .arg(file, name),
                                        origin);
                table.addChannel(name);
                layout.valueColumns.push_back(c.field);
                // A column without a shift among shifted ones keeps its mass.
                if (shifted)
                    sample.massShifts << qMakePair(c.preShiftMass,
                                                   c.postShiftMass.isEmpty() ? c.preShiftMass : c.postShiftMass);
                xcalFactors.insert(name, c.xcalFactor);
                if (c.hasDwell) {
                    sample.dwellSeconds << c.dwellSeconds;
                    dwellByName.insert(name, c.dwellSeconds);
                } else {
                    everyDwell = false;
                }
            }
            if (table.channelCount() == 0)
                throw ImportFailure(ImportFailure::Error,
                                    QObject::tr("Could not load the file \"%1\" because its column header (line %2) "
                                                "names no channel.")
                                        .arg(file)
                                        .arg(header + 1),
                                    origin);
            // Dwell times go with the channels by position: a full list, or none and set by name later.
            if (everyDwell)
                dwellByName.clear();
            else
                sample.dwellSeconds.clear();

            table.allocate(rows + 1);
            layout.firstLine = firstRow;
            layout.maxRows = rows;
            layout.timeColumn = 0;
            layout.maxFields = fields;
            layout.headerLine = header;
            layout.stopAtEmptyFirstField = false;
            layout.timeOffset = double(start.toMSecsSinceEpoch()) / 1000.0;
            const int read = table.readRows(reader, layout, file);
            table.finish(read);
            // Said once the file has been read: a refused file needs no word about its time stamp.
            if (stamp.unreadableMarker)
                OvLog().warningWithOrigin(QObject::tr("The time stamp \"%1\" of the file \"%2\" has the unreadable "
                                                      "morning or afternoon mark \"??\"; it is read as AM.")
                                              .arg(stamp.dateText.trimmed(), file),
                                          origin);
            std::vector<InstrumentImport::Sample> samples;
            samples.push_back(std::move(sample));
            return samples;
        },
        [&](InstrumentImport& r) {
            const QString machine = machineName();
            for (const QString& name : r.channelNames()) {
                const auto channel = InstrumentImport::registeredChannel(name, machine);
                if (!channel)
                    continue;
                channel->setProperty("XCal Factor", xcalFactors.value(name));
                if (dwellByName.contains(name))
                    channel->setDwellTimeInMSecs(double(dwellByName.value(name)) * 1000.0);
            }
            OvLog().informationWithOrigin(QObject::tr("Loaded %1 samples from file \"%2\"")
                                              .arg(r.acceptedSamples().size())
                                              .arg(r.fileName()),
                                          QStringLiteral("iCAP importer"));
        });
}

#include "moc_icapimporter.cpp"
