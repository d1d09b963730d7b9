#include "textsections.h"

#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "exporter/exportoptions.h"
#include "exporter/resulttable.h"
#include "exporter/sessionsections.h"
#include "exporter/timeseriesexport.h"
#include "log/log.h"
#include "qaqc/qaqcmodule.h"
#include "records/selectiongroup.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "writers/delimiteddatawriter.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <charconv>
#include <cmath>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kComma = QStringLiteral(",");

QString tr(const char* text)
{
    return QCoreApplication::translate("TextExporter", text);
}

// A cell as a field appended to `out`: most cells need no quotes and are appended as they are.
void appendField(QString& out, const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == ',' || u == '"' || u == '\n' || u == '\r') {
            out += TextSections::field(text);
            return;
        }
    }
    out += text;
}

// Cells each followed by a comma.
QString cellsWithCommas(const QStringList& cells)
{
    QString line;
    for (const QString& c : cells) {
        appendField(line, c);
        line += QLatin1Char(',');
    }
    return line;
}

void appendNumber(QString& out, double value)
{
    if (!std::isfinite(value)) {
        out += TextSections::number(value);
        return;
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out += QLatin1String(buffer, int(result.ptr - buffer));
}

// One result cell's text appended to `out` as a field.
void appendCell(QString& out, const ResultCell& cell)
{
    switch (cell.kind) {
    case ResultCell::Empty:
        return;
    case ResultCell::Text:
        appendField(out, cell.text);
        return;
    case ResultCell::Number:
        appendNumber(out, cell.number);
        return;
    case ResultCell::Count:
        out += QString::number(qint64(cell.number));
        return;
    case ResultCell::DateTime:
        out += TextSections::timeText(cell.dateTime());
        return;
    }
}

} // namespace

namespace TextSections {

QString number(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // The shortest text that reads back as the same double: no digit of the workbook's value is lost.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString field(const QString& text)
{
    return DelimitedDataWriter::field(text, QLatin1Char(','));
}

QString timeText(const QDateTime& time)
{
    const QDate date = time.date();
    const int year = date.year();
    // Years of four digits by hand, digit for digit what the format gives; the rest (and invalid
    // times, which give an empty text) through the format itself.
    if (!time.isValid() || year < 1000 || year > 9999)
        return time.toString(kTimeFormat);
    const QTime clock = time.time();
    char text[24];
    const auto two = [&text](int at, int v) {
        text[at] = char('0' + v / 10);
        text[at + 1] = char('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    text[4] = '-';
    two(5, date.month());
    text[7] = '-';
    two(8, date.day());
    text[10] = ' ';
    two(11, clock.hour());
    text[13] = ':';
    two(14, clock.minute());
    text[16] = ':';
    two(17, clock.second());
    text[19] = '.';
    const int ms = clock.msec();
    text[20] = char('0' + ms / 100);
    two(21, ms % 100);
    return QString::fromLatin1(text, 23);
}

QString resultTable(const ResultTable& table)
{
    using Kind = ResultTable::RowKind;
    // Which columns hold a 2SE statistic, read once for every row.
    QVector<bool> seColumn;
    seColumn.reserve(table.columns.size());
    for (const ResultTable::Column& column : table.columns)
        seColumn.append(column.kind == ResultTable::ColumnKind::Statistic &&
                        (column.statistic == ResultTable::Statistic::SEInternal ||
                         column.statistic == ResultTable::Statistic::SEPropagated ||
                         column.statistic == ResultTable::Statistic::SERMInclusive));
    QString out;
    for (const ResultTable::Row& row : table.rows) {
        switch (row.kind) {
        case Kind::GroupTitle:
            out += field(row.cells.value(0).text);
            break;
        case Kind::BlockTitle: {
            const QString title = row.cells.value(0).text;
            // "Group Stats" stands alone, "Reference Values" is followed by its comma.
            out += title == QLatin1String("Group Stats") ? title : title + kComma;
            break;
        }
        case Kind::Blank:
            break;
        default: {
            for (int i = 0; i < row.cells.size(); ++i) {
                const ResultCell& cell = row.cells.at(i);
                // The grouped orders leave a 2SE cell of a selection empty when it is no number.
                const bool blank = table.grouped && row.kind == Kind::Selection && i < seColumn.size() &&
                                   seColumn.at(i) && cell.kind == ResultCell::Number && std::isnan(cell.number);
                if (!blank)
                    appendCell(out, cell);
                out += QLatin1Char(',');
            }
            break;
        }
        }
        out += QLatin1Char('\n');
    }
    return out;
}

namespace {

QString fileTables()
{
    QString out;
    out += QStringLiteral("Mass Spectrometer Files\n");
    out += SessionSections::massSpecFileHeader().join(kComma) + QLatin1Char('\n');
    SessionSections::forEachMassSpecFile([&out](const ImportedMassSpecFile& f) {
        out += cellsWithCommas(
            {f.filePath().absolutePath(), TextSections::timeText(f.startDateTime()),
             TextSections::timeText(f.endDateTime()), TextSections::timeText(f.timeLoaded()),
             QString::number(f.numberOfDataPoints()), QString::number(f.numberOfChannels()),
             f.listOfIsotopes().join(QLatin1Char(';')), f.listOfSamples().join(QLatin1Char(';'))});
        out += QLatin1Char('\n');
    });
    out += QStringLiteral("Laser Log Files\n");
    out += SessionSections::laserLogFileHeader().join(kComma) + QLatin1Char('\n');
    SessionSections::forEachLaserLogFile([&out](const ImportedLaserLogFile& f) {
        const QStringList cells{f.filePath().absolutePath(),
                                f.startDateTime().toString(kTimeFormat),
                                f.endDateTime().toString(kTimeFormat),
                                f.timeLoaded().toString(kTimeFormat),
                                f.sampleNames().join(QLatin1Char(';')),
                                number(f.timeOffset()),
                                f.spotWidths().join(QLatin1Char(';'))};
        QStringList quoted;
        for (const QString& c : cells)
            quoted << field(c);
        out += quoted.join(kComma) + QLatin1Char('\n');
    });
    out += QStringLiteral("\n\n");
    return out;
}

QString drsSettings()
{
    QString out = QStringLiteral("DRS Settings\n");
    const QVariantMap schemes = Session().drsSettingsMap();
    if (schemes.isEmpty())
        return out + QStringLiteral("DRS settings not available.\n\n");
    for (auto scheme = schemes.cbegin(); scheme != schemes.cend(); ++scheme) {
        out += field(scheme.key()) + QLatin1Char('\n');
        const QVariantMap settings = scheme.value().toMap();
        for (auto s = settings.cbegin(); s != settings.cend(); ++s) {
            // As the value converts to bytes: numbers and truth values as text, lists and maps as
            // nothing.
            const QString value = QString::fromUtf8(s.value().toByteArray());
            out += field(s.key()) + kComma + field(value) + QLatin1Char('\n');
        }
        out += QStringLiteral("\n\n");
    }
    return out;
}

QString referenceMaterials()
{
    QString out = QStringLiteral("Reference Material Values\n");
    for (ReferenceMaterial* material : Session().RMs()->referenceMaterials()) {
        out += field(material->name()) + QLatin1Char('\n');
        for (const QString& label : SessionSections::referenceMaterialLabels())
            out += label + kComma + field(material->property(label).toString()) + QLatin1Char('\n');
        out += QLatin1Char('\n');
        for (const Result* r : *material->results())
            out += field(r->name()) + kComma + field(r->unitsAsString()) + kComma + number(r->value()) + kComma +
                   number(r->uncertainty()) + QLatin1Char('\n');
        out += QStringLiteral("\n\n");
    }
    return out;
}

QString processingLog()
{
    QString out = QStringLiteral("Processing Log\nTime,Message Type,Message Origin,Message\n");
    for (const SessionSections::LogRow& e : SessionSections::logRows()) {
        out += field(e.time) + kComma;
        if (!e.type.isEmpty()) out += e.type + kComma;
        out += field(e.origin) + kComma;
        QString message = e.message;
        message.remove(QLatin1Char(',')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        out += field(message) + QLatin1Char('\n');
    }
    return out + QStringLiteral("\n\n");
}

QString qaqcResults(const QString& exportFile, const QVector<QList<QByteArray>>& figures)
{
    QString out = QStringLiteral("QAQC Results\n\n");
    const QString folder = QFileInfo(exportFile).absolutePath();
    const QList<QAQCModule*> modules = Session().qaqcModules();
    for (int m = 0; m < modules.size(); ++m) {
        QAQCModule* module = modules.at(m);
        out += field(module->name()) + QLatin1Char('\n');
        const QVariantMap settings = module->settings();
        for (auto it = settings.cbegin(); it != settings.cend(); ++it) {
            QString value;
            if (it.value().userType() == QMetaType::QStringList || it.value().userType() == QMetaType::QVariantList) {
                value = it.value().toStringList().join(QLatin1Char(';'));
            } else if (it.value().userType() == QMetaType::QVariantMap) {
                value = QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(it.value().toMap())).toJson(QJsonDocument::Indented));
                value.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\t'), QLatin1Char(' '));
            } else {
                value = it.value().toString();
            }
            out += field(it.key()) + kComma + field(value) + QLatin1Char('\n');
        }
        for (const SessionSections::ReportRow& row : SessionSections::reportRows(module->html())) {
            if (!row.headers.isEmpty()) {
                for (const QString& header : row.headers)
                    out += field(header) + kComma;
                out += QLatin1Char('\n');
            }
            for (const QString& text : row.cells) {
                bool ok = false;
                const double v = QLocale::c().toDouble(text, &ok);
                out += (ok ? number(v) : field(text)) + kComma;
            }
            out += QLatin1Char('\n');
        }
        const QList<QByteArray> pngs = figures.value(m);
        for (int f = 0; f < pngs.size(); ++f) {
            const QString name = TimeSeriesExport::safeFileName(
                QStringLiteral("QAQC_%1_Image%2").arg(module->name()).arg(f + 1), QStringLiteral(".png"));
            const QString path = folder + QLatin1Char('/') + name;
            QString error;
            if (writeFile(path, pngs.at(f), &error))
                OvLog().information(QStringLiteral("Saved QAQC image to: ") + path);
            else
                OvLog().error(tr("Could not save the QAQC image to \"%1\": %2").arg(path, error));
        }
        out += QLatin1Char('\n');
    }
    return out + QStringLiteral("\n\n");
}

QString thingsToCite()
{
    QString out = QStringLiteral("Things to cite:\n");
    for (const QString& c : SessionSections::citations())
        out += field(c) + QLatin1Char('\n');
    return out;
}

} // namespace

QString sections(const ExportOptions& options, const QString& exportFile, const QVector<QList<QByteArray>>& figures,
                 const QString& origin)
{
    Q_UNUSED(origin)
    QString out = fileTables();
    out += drsSettings();
    if (options.reportRMVals)
        out += referenceMaterials();
    if (options.log)
        out += processingLog();
    if (options.qaqc)
        out += qaqcResults(exportFile, figures);
    out += thingsToCite();
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error)
{
    *error = outputfile::saveFile(path, bytes);
    return error->isEmpty();
}

bool writeTimeSeries(const QString& exportFile, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin)
{
    const TimeSeriesExport::SelectionTables tables(channels, tracks, options);
    if (!tables.hasIndexTime()) {
        OvLog().error(QStringLiteral("While exporting time series data, the Text Export module could not find Index "
                                     "Time. No time series data have been exported."));
        return true;
    }
    QString header;
    for (const QString& name : tables.header())
        header += field(name) + kComma;
    header += QLatin1Char('\n');

    const QString folder = QFileInfo(exportFile).absolutePath();
    const auto groupFolder = [&folder](const SelectionGroup& group) {
        return folder + QLatin1Char('/') +
               TimeSeriesExport::safeFileName(group.name() + QStringLiteral("_TimeSeries"));
    };
    // Every group has its folder, also one none of whose selections could be written.
    for (const QSharedPointer<SelectionGroup>& group : groups)
        QDir().mkpath(groupFolder(*group));
    TimeSeriesExport::UniqueNames names;
    const auto fit = [](const QString& n) { return TimeSeriesExport::safeFileName(n, QStringLiteral(".csv")); };
    SaveBatch batch;
    tables.forEachTable(groups, origin, [&](const TimeSeriesExport::SelectionTables::Table& table) {
        const QString fileName = names.take(table.name, fit);
        QString text = field(table.name) + QLatin1Char('\n') + header;
        tables.forEachRow(table, [&text](const TimeSeriesExport::SelectionTables::Row& row) {
            text += row.absoluteTime + kComma + number(row.elapsed) + kComma;
            for (const double p : row.position)
                text += number(p) + kComma;
            for (const double v : row.values) {
                if (!std::isnan(v)) text += number(v);
                text += kComma;
            }
            text += QLatin1Char('\n');
        });
        batch.save(groupFolder(*table.group) + QLatin1Char('/') + fileName, text.toUtf8());
        return true;
    });
    const QList<SaveBatch::Failure> failures = batch.finish();
    for (const SaveBatch::Failure& failure : failures)
        OvLog().errorWithOrigin(QStringLiteral("Could not export data to the file \"%1\", with the following "
                                               "error message: %2")
                                    .arg(failure.path, failure.reason),
                                origin);
    return failures.isEmpty();
}

} // namespace TextSections
