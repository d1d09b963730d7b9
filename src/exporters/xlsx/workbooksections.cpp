/*
 * Fills the sheets of an export workbook from the session's data, the time series and the result
 * table. The functions share nothing but the workbook passed in: one adds its sheet
 * (writeResultTable gets a ready one), then walks down it with its own row counter, rows and
 * columns counted from 1. Headings and cells are matched by column number alone, so the two change
 * together. A sheet that cannot be added ends the function with std::runtime_error, while time
 * series that do not fit a sheet are logged and left out.
 */
#include "workbooksections.h"

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "exporter/exportoptions.h"
#include "exporter/resulttable.h"
#include "exporter/sessionsections.h"
#include "exporter/timeseriesexport.h"
#include "log/log.h"
#include "ostrellogging.h"
#include "qaqc/qaqcmodule.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "writers/xlsxworkbook.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {

// Times written with this are text cells. Year to millisecond stand in falling order at fixed
// width on the 24-hour clock, so sorting the text also sorts by time.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

// Turns the workbook's negative index into an exception that carries its first error, so the
// callers can use the index in their writes without testing it.
int addSheet(XlsxWorkbook& workbook, const QString& name)
{
    const int sheet = workbook.addSheet(name);
    if (sheet < 0)
        throw std::runtime_error(workbook.firstError().toStdString());
    return sheet;
}

// Sets the format of the whole row, then puts the texts into columns 1, 2, 3 and on. An empty list
// still formats the row but writes no cell.
void writeRow(XlsxWorkbook& workbook, int sheet, int row, const QStringList& texts, XlsxWorkbook::Format rowFormat)
{
    workbook.setRowFormat(sheet, row, rowFormat);
    for (int i = 0; i < texts.size(); ++i)
        workbook.writeText(sheet, row, i + 1, texts.at(i));
}

// A setting as a cell value: lists joined, maps as indented JSON, everything else as it is.
QVariant settingValue(const QVariant& value)
{
    // The stored type decides: a list of 1 and 2.5 becomes the text "1, 2.5", while a plain number
    // leaves here still a number, so that the caller can choose between a typed cell and text.
    switch (value.userType()) {
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return value.toStringList().join(QStringLiteral(", "));
    case QMetaType::QVariantMap:
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Indented));
    default:
        return value;
    }
}

} // namespace

namespace WorkbookSections {

// Puts two tables below each other on one sheet. Both callbacks capture the row counter by
// reference, so the laser logs begin wherever the mass spectrometer files end.
int writeMetadata(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Metadata"));
    workbook.setColumnWidth(sheet, 1, 8, 23);
    writeRow(workbook, sheet, 1, {QStringLiteral("Mass Spectrometer Files")}, XlsxWorkbook::Bold);
    writeRow(workbook, sheet, 2, SessionSections::massSpecFileHeader(), XlsxWorkbook::Bold);

    int row = 3;
    SessionSections::forEachMassSpecFile([&](const ImportedMassSpecFile& f) {
        // These eight columns must keep the order of massSpecFileHeader(), as the seven of the
        // second table must keep that of laserLogFileHeader().
        workbook.writeText(sheet, row, 1, f.filePath().absolutePath());
        workbook.writeText(sheet, row, 2, f.startDateTime().toString(kTimeFormat));
        workbook.writeText(sheet, row, 3, f.endDateTime().toString(kTimeFormat));
        workbook.writeText(sheet, row, 4, f.timeLoaded().toString(kTimeFormat));
        workbook.writeNumber(sheet, row, 5, f.numberOfDataPoints());
        workbook.writeNumber(sheet, row, 6, f.numberOfChannels());
        workbook.writeText(sheet, row, 7, f.listOfIsotopes().join(QLatin1Char(',')));
        workbook.writeText(sheet, row, 8, f.listOfSamples().join(QLatin1Char(',')));
        ++row;
    });

    // Leaves one row blank between the tables. With two files in rows 3 and 4, row is 5 here, the
    // next title goes to 6, its headings to 7 and the first laser log to 8.
    row += 1;
    writeRow(workbook, sheet, row, {QStringLiteral("Laser Log Files")}, XlsxWorkbook::Bold);
    ++row;
    writeRow(workbook, sheet, row, SessionSections::laserLogFileHeader(), XlsxWorkbook::Bold);
    ++row;
    SessionSections::forEachLaserLogFile([&](const ImportedLaserLogFile& f) {
        workbook.writeText(sheet, row, 1, f.filePath().absolutePath());
        workbook.writeText(sheet, row, 2, f.startDateTime().toString(kTimeFormat));
        workbook.writeText(sheet, row, 3, f.endDateTime().toString(kTimeFormat));
        workbook.writeText(sheet, row, 4, f.timeLoaded().toString(kTimeFormat));
        workbook.writeText(sheet, row, 5, f.sampleNames().join(QLatin1Char(',')));
        workbook.writeNumber(sheet, row, 6, f.timeOffset());
        workbook.writeText(sheet, row, 7, f.spotWidths().join(QLatin1Char(',')));
        ++row;
    });
    return sheet;
}

// Schemes and their settings come out sorted by key, the order a QVariantMap keeps. A scheme whose
// value does not convert to a map gets its bold name and no rows below it.
int writeDrsSettings(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("DRS Settings"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Data Reduction Scheme Settings")}, XlsxWorkbook::Bold);
    const QVariantMap schemes = Session().drsSettingsMap();
    // Without any scheme the sheet still exists, with a note in place of the settings.
    if (schemes.isEmpty()) {
        workbook.writeText(sheet, 3, 1, QStringLiteral("DRS settings not available."));
        return sheet;
    }
    int row = 3;
    for (auto scheme = schemes.cbegin(); scheme != schemes.cend(); ++scheme) {
        workbook.writeText(sheet, row, 1, scheme.key(), XlsxWorkbook::Bold);
        ++row;
        const QVariantMap settings = scheme.value().toMap();
        for (auto s = settings.cbegin(); s != settings.cend(); ++s) {
            workbook.writeText(sheet, row, 1, s.key());
            workbook.writeValue(sheet, row, 2, settingValue(s.value()));
            ++row;
        }
    }
    return sheet;
}

// Stacks one block per material: its name, the labelled properties, a table of its results and a
// blank row.
int writeReferenceMaterials(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Reference Material Values"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Reference Material Values")}, XlsxWorkbook::Bold);
    const QStringList& labels = SessionSections::referenceMaterialLabels();
    int row = 2;
    for (ReferenceMaterial* material : Session().RMs()->referenceMaterials()) {
        writeRow(workbook, sheet, row, {material->name()}, XlsxWorkbook::Bold);
        for (int i = 0; i < labels.size(); ++i) {
            workbook.writeText(sheet, row + 1 + i, 1, labels.at(i));
            // The label is also the key the property is looked up by, so rewording a label changes
            // which value is found.
            workbook.writeValue(sheet, row + 1 + i, 2, material->property(labels.at(i)));
        }
        // A fixed step with room for the name and six labels. For the first material the name is
        // in row 2, the labels start in 3, the measurement headings are in 9 and the results start
        // in 10. A seventh label would land in the headings' row, so a longer list needs a larger
        // step.
        row += 7;
        writeRow(workbook, sheet, row,
                 {QStringLiteral("Measurement"), QStringLiteral("Units"), QStringLiteral("Value"),
                  QStringLiteral("Uncertainty")},
                 XlsxWorkbook::Plain);
        ++row;
        for (const Result* r : *material->results()) {
            workbook.writeText(sheet, row, 1, r->name());
            workbook.writeText(sheet, row, 2, r->unitsAsString());
            workbook.writeNumber(sheet, row, 3, r->value());
            workbook.writeNumber(sheet, row, 4, r->uncertainty());
            ++row;
        }
        // Keeps a blank row before the next material: four results in rows 10 to 13 leave 14 empty
        // and put the next name in 15.
        ++row;
    }
    workbook.setColumnWidth(sheet, 1, 1, 23);
    return sheet;
}

// Lists the messages in the order logRows() gives them, below a title and a heading row; an empty
// log leaves just those two rows.
int writeProcessingLog(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Processing Log"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Processing Log")}, XlsxWorkbook::Bold);
    writeRow(workbook, sheet, 2,
             {QStringLiteral("Time"), QStringLiteral("Message Type"), QStringLiteral("Message Origin"),
              QStringLiteral("Message")},
             XlsxWorkbook::Bold);
    int row = 3;
    for (const SessionSections::LogRow& e : SessionSections::logRows()) {
        workbook.writeText(sheet, row, 1, e.time);
        workbook.writeText(sheet, row, 2, e.type);
        workbook.writeText(sheet, row, 3, e.origin);
        workbook.writeText(sheet, row, 4, e.message);
        ++row;
    }
    return sheet;
}

// There is no title here: the citations start in row 1, one to a row.
int writeThingsToCite(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Things to cite"));
    int row = 1;
    for (const QString& c : SessionSections::citations())
        workbook.writeText(sheet, row++, 1, c);
    return sheet;
}

// Checks first what concerns all selections, the index time and the column count, and returns
// before any sheet is added if either fails. After that a selection with too many samples is
// skipped on its own and the others are still written.
void writeTimeSeries(XlsxWorkbook& workbook, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin)
{
    const TimeSeriesExport::SelectionTables tables(channels, tracks, options);
    if (!tables.hasIndexTime()) {
        OvLog().error(QStringLiteral("While exporting time series data, the Excel Export module could not find Index "
                                     "Time. No time series data have been exported."));
        return;
    }
    const QStringList& header = tables.header();
    if (header.size() > XlsxWorkbook::kMaxColumns) {
        OvLog().errorWithOrigin(QCoreApplication::translate("ExcelExporter",
                                                            "The time series have %1 columns, more than the %2 of a "
                                                            "sheet. No time series data have been exported.")
                                    .arg(header.size())
                                    .arg(XlsxWorkbook::kMaxColumns),
                                origin);
        return;
    }

    // A sheet name is the base name and a suffix of 17 characters within the format's 31.
    const QString suffix = QStringLiteral(" time series data");
    // The suffix leaves 31 - 17 = 14 characters for the base name. The name register lives outside
    // the callback because sheet names must differ within a workbook, and long selection names may
    // become equal once cut to 14.
    const int baseLength = XlsxWorkbook::kMaxSheetNameLength - suffix.size();
    TimeSeriesExport::UniqueNames names;
    // The characters are adapted to sheet names before the cut, so the length limit applies to the
    // adapted text.
    const auto fit = [baseLength](const QString& n) {
        return TimeSeriesExport::UniqueNames::fitted(XlsxWorkbook::sheetNameCharacters(n), baseLength);
    };
    // Two rows of each sheet go to the selection's name and the column headings.
    constexpr int maxSamples = XlsxWorkbook::kMaxRows - 2;
    tables.forEachTable(groups, origin, [&](const TimeSeriesExport::SelectionTables::Table& table) {
        const qint64 samples = table.sampleCount();
        if (samples > maxSamples) {
            OvLog().errorWithOrigin(QCoreApplication::translate(
                                        "ExcelExporter", "The selection \"%1\" in group \"%2\" has %3 "
                                                         "samples, more than the %4 rows a sheet holds. No "
                                                         "time-series data for this selection exported.")
                                        .arg(table.name, table.group->name())
                                        .arg(samples)
                                        .arg(maxSamples),
                                    origin);
            // Leaves before a name is taken or a sheet added, so a skipped selection uses up
            // neither.
            return false;
        }
        const QString name = names.take(table.name, fit);
        qCDebug(lcExport) << "Adding sheet name" << name;
        const int sheet = workbook.addSheet(name + suffix, XlsxWorkbook::Storage::Streamed);
        if (sheet < 0) throw std::runtime_error(workbook.firstError().toStdString());
        // The sheet name may be shortened or altered, so the first row keeps the selection's name
        // as it is.
        writeRow(workbook, sheet, 1, {table.name}, XlsxWorkbook::Bold);
        writeRow(workbook, sheet, 2, header, XlsxWorkbook::Bold);
        int row = 3;
        tables.forEachRow(table, [&](const TimeSeriesExport::SelectionTables::Row& r) {
            workbook.writeText(sheet, row, 1, r.absoluteTime);
            workbook.writeNumber(sheet, row, 2, r.elapsed);
            // Positions follow the two time columns and push the channels to the right: with X and
            // Y the channels start in column 5, without positions in column 3. The headings from
            // tables.header() have to follow the same layout.
            int column = 3;
            for (const double p : r.position)
                workbook.writeNumber(sheet, row, column++, p);
            for (const double v : r.values)
                workbook.writeNumber(sheet, row, column++, v);
            ++row;
        });
        return true;
    });
}

// Writes one block per module, with j as the next free row throughout. Figures are matched to
// modules by index alone, so the list must have been made from the modules in the same order.
int writeQaqc(XlsxWorkbook& workbook, const QVector<QList<QByteArray>>& figures)
{
    const int sheet = addSheet(workbook, QStringLiteral("QAQC"));
    const QList<QAQCModule*> modules = Session().qaqcModules();
    int j = 1;
    for (int m = 0; m < modules.size(); ++m) {
        QAQCModule* module = modules.at(m);
        workbook.writeText(sheet, j, 1, module->name(), XlsxWorkbook::Bold);
        ++j;
        // Remembers the row below the module's name, since j moves on through settings and report
        // rows before the figures are placed.
        const int figureRow = j;
        const QVariantMap settings = module->settings();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            workbook.writeText(sheet, j, 1, it.key());
            // Settings are written as text here, numbers too, unlike on the DRS sheet.
            workbook.writeText(sheet, j, 2, settingValue(it.value()).toString());
            ++j;
        }
        // Declared outside the row loop because the figures need its last value: the first column
        // to the right of the last report row. A last row of three cells gives 4; a report without
        // rows leaves 1.
        int c = 1;
        for (const SessionSections::ReportRow& reportRow : SessionSections::reportRows(module->html())) {
            qCDebug(lcExport) << "row #" << j << reportRow.headers << reportRow.cells;
            c = 1;
            for (const QString& header : reportRow.headers)
                workbook.writeText(sheet, j, c++, header);
            for (const QString& text : reportRow.cells) {
                qCDebug(lcExport) << "item #" << c << text;
                bool ok = false;
                // The C locale reads "1.5" as a number whatever the system's language is. The
                // whole text must be numeric: "1.5 ppm" fails and stays text.
                const double v = QLocale::c().toDouble(text, &ok);
                // A number by the cell rule: "nan" and "inf" read as numbers, and become an empty
                // cell and "inf".
                if (ok)
                    workbook.writeNumber(sheet, j, c, v);
                else
                    workbook.writeText(sheet, j, c, text);
                ++c;
            }
            ++j;
        }
        // value() gives an empty list for an index past the end, so a module without an entry
        // simply gets no figures.
        for (const QByteArray& png : figures.value(m))
            workbook.insertImage(sheet, figureRow, c, png);
        // Leaves two blank rows: a name in row 1, three settings in 2 to 4 and two report rows in
        // 5 and 6 make j 7, and the next module starts in 9.
        j += 2;
    }
    return sheet;
}

// Copies the table position by position, entry i to row i + 1 and cell c to column c + 1. The kind
// of row chooses the format, the kind of cell the type written.
void writeResultTable(XlsxWorkbook& workbook, int sheet, const ResultTable& table)
{
    using Kind = ResultTable::RowKind;
    for (int i = 0; i < table.rows.size(); ++i) {
        const ResultTable::Row& r = table.rows.at(i);
        const int row = i + 1;
        switch (r.kind) {
        case Kind::Header:
        case Kind::GroupTitle:
            workbook.setRowFormat(sheet, row, XlsxWorkbook::Bold);
            break;
        case Kind::GroupStats:
        case Kind::ReferenceValues:
            workbook.setRowFormat(sheet, row, XlsxWorkbook::Italic);
            break;
        default:
            break;
        }
        for (int c = 0; c < r.cells.size(); ++c) {
            const ResultCell& cell = r.cells.at(c);
            switch (cell.kind) {
            // Nothing is written, but the column still counts, so the cells after it stay under
            // their headings.
            case ResultCell::Empty:
                break;
            case ResultCell::Text:
                workbook.writeText(sheet, row, c + 1, cell.text);
                break;
            case ResultCell::Number:
            case ResultCell::Count:
                workbook.writeNumber(sheet, row, c + 1, cell.number);
                break;
            case ResultCell::DateTime:
                workbook.writeDateTime(sheet, row, c + 1, cell.dateTime());
                break;
            }
        }
    }
}

} // namespace WorkbookSections
