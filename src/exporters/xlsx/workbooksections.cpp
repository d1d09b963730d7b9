#include "workbooksections.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "exporter/exportoptions.h"
#include "exporter/laserpositiontracks.h"
#include "exporter/resulttable.h"
#include "exporter/timeseriesexport.h"
#include "ostrellogging.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "writers/xlsxworkbook.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");

int addSheet(XlsxWorkbook& workbook, const QString& name)
{
    const int sheet = workbook.addSheet(name);
    if (sheet < 0)
        throw std::runtime_error(workbook.firstError().toStdString());
    return sheet;
}

void writeRow(XlsxWorkbook& workbook, int sheet, int row, const QStringList& texts, XlsxWorkbook::Format rowFormat)
{
    workbook.setRowFormat(sheet, row, rowFormat);
    for (int i = 0; i < texts.size(); ++i)
        workbook.writeText(sheet, row, i + 1, texts.at(i));
}

// Holds the data manager's imported-files lock for one scope.
class ImportedFilesLock
{
public:
    explicit ImportedFilesLock(DataManager* data) : m_data(data) { m_data->lockImportedFilesList(); }
    ~ImportedFilesLock() { m_data->unlockImportedFilesList(); }
    ImportedFilesLock(const ImportedFilesLock&) = delete;
    ImportedFilesLock& operator=(const ImportedFilesLock&) = delete;

private:
    DataManager* m_data;
};

// A setting as a cell value: lists joined, maps as indented JSON, everything else as it is.
QVariant settingValue(const QVariant& value)
{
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

int writeMetadata(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Metadata"));
    workbook.setColumnWidth(sheet, 1, 8, 23);
    writeRow(workbook, sheet, 1, {QStringLiteral("Mass Spectrometer Files")}, XlsxWorkbook::Bold);
    writeRow(workbook, sheet, 2,
             {QStringLiteral("File"), QStringLiteral("File start time"), QStringLiteral("File end time"),
              QStringLiteral("Time file loaded"), QStringLiteral("No of data points"), QStringLiteral("No of channels"),
              QStringLiteral("Channels"), QStringLiteral("Samples")},
             XlsxWorkbook::Bold);

    DataManager* data = Session().data();
    // Both lists are copied first: copying takes the same lock.
    const QList<QSharedPointer<ImportedMassSpecFile>> massSpecFiles = data->importedMassSpecFiles();
    const QList<QSharedPointer<ImportedLaserLogFile>> laserLogs = data->importedLaserLogFiles();

    int row = 3;
    {
        ImportedFilesLock lock(data);
        for (const QSharedPointer<ImportedMassSpecFile>& f : massSpecFiles) {
            workbook.writeText(sheet, row, 1, f->filePath().absolutePath());
            workbook.writeText(sheet, row, 2, f->startDateTime().toString(kTimeFormat));
            workbook.writeText(sheet, row, 3, f->endDateTime().toString(kTimeFormat));
            workbook.writeText(sheet, row, 4, f->timeLoaded().toString(kTimeFormat));
            workbook.writeNumber(sheet, row, 5, f->numberOfDataPoints());
            workbook.writeNumber(sheet, row, 6, f->numberOfChannels());
            workbook.writeText(sheet, row, 7, f->listOfIsotopes().join(QLatin1Char(',')));
            workbook.writeText(sheet, row, 8, f->listOfSamples().join(QLatin1Char(',')));
            ++row;
        }
    }

    row += 1;
    writeRow(workbook, sheet, row, {QStringLiteral("Laser Log Files")}, XlsxWorkbook::Bold);
    ++row;
    writeRow(workbook, sheet, row,
             {QStringLiteral("File"), QStringLiteral("File start time"), QStringLiteral("File end time"),
              QStringLiteral("Time file loaded"), QStringLiteral("Samples"), QStringLiteral("Offset (s)"),
              QStringLiteral("Widths")},
             XlsxWorkbook::Bold);
    ++row;
    {
        ImportedFilesLock lock(data);
        for (const QSharedPointer<ImportedLaserLogFile>& f : laserLogs) {
            workbook.writeText(sheet, row, 1, f->filePath().absolutePath());
            workbook.writeText(sheet, row, 2, f->startDateTime().toString(kTimeFormat));
            workbook.writeText(sheet, row, 3, f->endDateTime().toString(kTimeFormat));
            workbook.writeText(sheet, row, 4, f->timeLoaded().toString(kTimeFormat));
            workbook.writeText(sheet, row, 5, f->sampleNames().join(QLatin1Char(',')));
            workbook.writeNumber(sheet, row, 6, f->timeOffset());
            workbook.writeText(sheet, row, 7, f->spotWidths().join(QLatin1Char(',')));
            ++row;
        }
    }
    return sheet;
}

int writeDrsSettings(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("DRS Settings"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Data Reduction Scheme Settings")}, XlsxWorkbook::Bold);
    const QVariantMap schemes = Session().drsSettingsMap();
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

int writeReferenceMaterials(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Reference Material Values"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Reference Material Values")}, XlsxWorkbook::Bold);
    static const QStringList labels{QStringLiteral("Matrix"),   QStringLiteral("Description"),
                                    QStringLiteral("Data Source"), QStringLiteral("URL"),
                                    QStringLiteral("File Path"), QStringLiteral("Notes")};
    int row = 2;
    for (ReferenceMaterial* material : Session().RMs()->referenceMaterials()) {
        writeRow(workbook, sheet, row, {material->name()}, XlsxWorkbook::Bold);
        for (int i = 0; i < labels.size(); ++i) {
            workbook.writeText(sheet, row + 1 + i, 1, labels.at(i));
            workbook.writeValue(sheet, row + 1 + i, 2, material->property(labels.at(i)));
        }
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
        ++row;
    }
    workbook.setColumnWidth(sheet, 1, 1, 23);
    return sheet;
}

int writeProcessingLog(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Processing Log"));
    writeRow(workbook, sheet, 1, {QStringLiteral("Processing Log")}, XlsxWorkbook::Bold);
    writeRow(workbook, sheet, 2,
             {QStringLiteral("Time"), QStringLiteral("Message Type"), QStringLiteral("Message Origin"),
              QStringLiteral("Message")},
             XlsxWorkbook::Bold);
    static const QHash<int, QString> words{{1, QStringLiteral("Information")}, {2, QStringLiteral("Debug")},
                                           {4, QStringLiteral("Warning")},     {8, QStringLiteral("Error")},
                                           {16, QStringLiteral("Critical Error")}, {32, QStringLiteral("Other")},
                                           {64, QStringLiteral("Default")}};
    QJsonObject json;
    OvLog().write(json);
    const QJsonArray entries = json.value(QStringLiteral("Log Entries")).toArray();
    int row = 3;
    for (const QJsonValue& value : entries) {
        const QJsonObject e = value.toObject();
        workbook.writeText(sheet, row, 1, e.value(QStringLiteral("Time")).toString());
        workbook.writeText(sheet, row, 2, words.value(e.value(QStringLiteral("Type")).toInt()));
        workbook.writeText(sheet, row, 3, e.value(QStringLiteral("Origin")).toString());
        workbook.writeText(sheet, row, 4, e.value(QStringLiteral("Message")).toString());
        ++row;
    }
    return sheet;
}

int writeThingsToCite(XlsxWorkbook& workbook)
{
    const int sheet = addSheet(workbook, QStringLiteral("Things to cite"));
    QSet<QString> citations = Session().thingsToCite();
    citations.insert(SessionManager::references.value(SessionManager::Ostrel));
    int row = 1;
    for (const QString& c : citations)
        workbook.writeText(sheet, row++, 1, c);
    return sheet;
}

void writeTimeSeries(XlsxWorkbook& workbook, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin)
{
    QSharedPointer<OstrelArray> index;
    try {
        index = Session().data()->indexTime();
    } catch (const std::exception&) {
        index.reset();
    }
    // A cleared index time is an empty one.
    if (!index || index->is_empty()) {
        OvLog().error(QStringLiteral("While exporting time series data, the Excel Export module could not find Index "
                                     "Time. No time series data have been exported."));
        return;
    }
    const bool positions = options.spotxy && tracks && tracks->isReady();
    const bool withZ = positions && options.spotz;
    QVector<TimeSeriesExport::ChannelSampler> samplers;
    QStringList header{QStringLiteral("Absolute Time"), QStringLiteral("Elapsed Time")};
    if (positions)
        header << QStringLiteral("X") << QStringLiteral("Y");
    if (withZ)
        header << QStringLiteral("Z");
    for (const QSharedPointer<TimeSeriesData>& c : channels) {
        samplers.append(TimeSeriesExport::ChannelSampler(c, index));
        header << c->name();
    }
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
    const int baseLength = XlsxWorkbook::kMaxSheetNameLength - suffix.size();
    TimeSeriesExport::UniqueNames names;
    const auto fit = [baseLength](const QString& n) {
        return TimeSeriesExport::UniqueNames::fitted(XlsxWorkbook::sheetNameCharacters(n), baseLength);
    };
    constexpr int maxSamples = XlsxWorkbook::kMaxRows - 2;
    for (const QSharedPointer<SelectionGroup>& group : groups) {
        int n = 1;
        for (const QSharedPointer<Selection>& s : group->selections()) {
            const QString base = s->name().isEmpty() ? QStringLiteral("%1_%2").arg(group->name()).arg(n) : s->name();
            QVector<QPair<arma::uword, arma::uword>> ranges;
            try {
                ranges = TimeSeriesExport::sampleRanges(s, *index);
            } catch (const std::exception&) {
                OvLog().errorWithOrigin(
                    QStringLiteral("Could not export selection \"%1\" in group \"%2\" due to an error with its start "
                                   "(%3) or end time (%4). No time-series data for this selection exported.")
                        .arg(base, group->name(), s->startDateTime().toString(kTimeFormat),
                             s->endDateTime().toString(kTimeFormat)),
                    origin);
                continue;
            }
            qint64 samples = 0;
            for (const auto& r : ranges)
                samples += qint64(r.second - r.first) + 1;
            if (samples > maxSamples) {
                OvLog().errorWithOrigin(QCoreApplication::translate("ExcelExporter",
                                                                    "The selection \"%1\" in group \"%2\" has %3 "
                                                                    "samples, more than the %4 rows a sheet holds. No "
                                                                    "time-series data for this selection exported.")
                                            .arg(base, group->name())
                                            .arg(samples)
                                            .arg(maxSamples),
                                        origin);
                continue;
            }
            const QString name = names.take(base, fit);
            ++n;
            qCDebug(lcExport) << "Adding sheet name" << name;
            const int sheet = workbook.addSheet(name + suffix, XlsxWorkbook::Storage::Streamed);
            if (sheet < 0)
                throw std::runtime_error(workbook.firstError().toStdString());
            writeRow(workbook, sheet, 1, {base}, XlsxWorkbook::Bold);
            writeRow(workbook, sheet, 2, header, XlsxWorkbook::Bold);
            const double t0 = (*index)(ranges.first().first);
            int row = 3;
            for (const auto& r : ranges) {
                for (arma::uword i = r.first; i <= r.second; ++i, ++row) {
                    const double t = (*index)(i);
                    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(t * 1000.0)));
                    workbook.writeText(sheet, row, 1, when.toString(kTimeFormat));
                    workbook.writeNumber(sheet, row, 2, t - t0);
                    int column = 3;
                    if (positions) {
                        workbook.writeNumber(sheet, row, column++, tracks->x()(i));
                        workbook.writeNumber(sheet, row, column++, tracks->y()(i));
                        if (withZ)
                            workbook.writeNumber(sheet, row, column++, tracks->z()(i));
                    }
                    for (const TimeSeriesExport::ChannelSampler& sampler : samplers)
                        workbook.writeNumber(sheet, row, column++, sampler.at(i));
                }
            }
        }
    }
}

int writeQaqc(XlsxWorkbook& workbook, const QVector<QList<QByteArray>>& figures)
{
    const int sheet = addSheet(workbook, QStringLiteral("QAQC"));
    static const QRegularExpression rowPattern(QStringLiteral("<tr>(.*?)</tr>"));
    static const QRegularExpression headerPattern(QStringLiteral("<th><b>(.*?)</b></th>"));
    static const QRegularExpression cellPattern(QStringLiteral("<td ?.*?>(.*?)</td>"));
    const QList<QAQCModule*> modules = Session().qaqcModules();
    int j = 1;
    for (int m = 0; m < modules.size(); ++m) {
        QAQCModule* module = modules.at(m);
        workbook.writeText(sheet, j, 1, module->name(), XlsxWorkbook::Bold);
        ++j;
        const int figureRow = j;
        const QVariantMap settings = module->settings();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            workbook.writeText(sheet, j, 1, it.key());
            workbook.writeText(sheet, j, 2, settingValue(it.value()).toString());
            ++j;
        }
        QString html = module->html();
        html.remove(QLatin1Char('\n'));
        int c = 1;
        QRegularExpressionMatchIterator rows = rowPattern.globalMatch(html);
        while (rows.hasNext()) {
            const QString rowText = rows.next().captured(1);
            qCDebug(lcExport) << "row #" << j << rowText;
            c = 1;
            QRegularExpressionMatchIterator headers = headerPattern.globalMatch(rowText);
            while (headers.hasNext())
                workbook.writeText(sheet, j, c++, headers.next().captured(1));
            QRegularExpressionMatchIterator cells = cellPattern.globalMatch(rowText);
            while (cells.hasNext()) {
                const QString text = cells.next().captured(1);
                qCDebug(lcExport) << "item #" << c << text;
                bool ok = false;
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
        for (const QByteArray& png : figures.value(m))
            workbook.insertImage(sheet, figureRow, c, png);
        j += 2;
    }
    return sheet;
}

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
