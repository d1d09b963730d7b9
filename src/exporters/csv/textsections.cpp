#include "textsections.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "datamanager/importedmsfile.h"
#include "exporter/exportoptions.h"
#include "exporter/laserpositiontracks.h"
#include "exporter/resulttable.h"
#include "exporter/timeseriesexport.h"
#include "log/log.h"
#include "qaqc/qaqcmodule.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "referencematerialmanager/referencematerial.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "sessionmanager.h"
#include "writers/delimiteddatawriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <charconv>
#include <cmath>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
const QString kComma = QStringLiteral(",");

QString tr(const char* text)
{
    return QCoreApplication::translate("TextExporter", text);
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

// Cells each followed by a comma.
QString cellsWithCommas(const QStringList& cells)
{
    QString line;
    for (const QString& c : cells)
        line += TextSections::field(c) + kComma;
    return line;
}

QString cellText(const ResultCell& cell)
{
    switch (cell.kind) {
    case ResultCell::Empty:
        return QString();
    case ResultCell::Text:
        return cell.text;
    case ResultCell::Number:
        return TextSections::number(cell.number);
    case ResultCell::Count:
        return QString::number(qint64(cell.number));
    case ResultCell::DateTime:
        return cell.dateTime().toString(kTimeFormat);
    }
    return QString();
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

QString resultTable(const ResultTable& table)
{
    using Kind = ResultTable::RowKind;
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
            QStringList cells;
            for (int i = 0; i < row.cells.size(); ++i) {
                const ResultCell& cell = row.cells.at(i);
                // The grouped orders leave a 2SE cell of a selection empty when it is no number.
                const ResultTable::Column column = table.columns.value(i);
                const bool se = column.kind == ResultTable::ColumnKind::Statistic &&
                                (column.statistic == ResultTable::Statistic::SEInternal ||
                                 column.statistic == ResultTable::Statistic::SEPropagated ||
                                 column.statistic == ResultTable::Statistic::SERMInclusive);
                if (table.grouped && row.kind == Kind::Selection && se && cell.kind == ResultCell::Number &&
                    std::isnan(cell.number))
                    cells << QString();
                else
                    cells << cellText(cell);
            }
            out += cellsWithCommas(cells);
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
    DataManager* data = Session().data();
    const QList<QSharedPointer<ImportedMassSpecFile>> msFiles = data->importedMassSpecFiles();
    const QList<QSharedPointer<ImportedLaserLogFile>> logs = data->importedLaserLogFiles();
    out += QStringLiteral("Mass Spectrometer Files\n");
    out += QStringLiteral("File,File start time,File end time,Time file loaded,No of data points,No of channels,"
                          "Channels,Samples\n");
    {
        ImportedFilesLock lock(data);
        for (const auto& f : msFiles) {
            out += cellsWithCommas({f->filePath().absolutePath(), f->startDateTime().toString(kTimeFormat),
                                    f->endDateTime().toString(kTimeFormat), f->timeLoaded().toString(kTimeFormat),
                                    QString::number(f->numberOfDataPoints()), QString::number(f->numberOfChannels()),
                                    f->listOfIsotopes().join(QLatin1Char(';')),
                                    f->listOfSamples().join(QLatin1Char(';'))});
            out += QLatin1Char('\n');
        }
    }
    out += QStringLiteral("Laser Log Files\n");
    out += QStringLiteral("File,File start time,File end time,Time file loaded,Samples,Offset (s),Widths\n");
    {
        ImportedFilesLock lock(data);
        for (const auto& f : logs) {
            const QStringList cells{f->filePath().absolutePath(), f->startDateTime().toString(kTimeFormat),
                                    f->endDateTime().toString(kTimeFormat), f->timeLoaded().toString(kTimeFormat),
                                    f->sampleNames().join(QLatin1Char(';')), number(f->timeOffset()),
                                    f->spotWidths().join(QLatin1Char(';'))};
            QStringList quoted;
            for (const QString& c : cells)
                quoted << field(c);
            out += quoted.join(kComma) + QLatin1Char('\n');
        }
    }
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
    static const QStringList labels{QStringLiteral("Matrix"),   QStringLiteral("Description"),
                                    QStringLiteral("Data Source"), QStringLiteral("URL"),
                                    QStringLiteral("File Path"), QStringLiteral("Notes")};
    for (ReferenceMaterial* material : Session().RMs()->referenceMaterials()) {
        out += field(material->name()) + QLatin1Char('\n');
        for (const QString& label : labels)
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
    static const QHash<int, QString> words{{1, QStringLiteral("Information")}, {2, QStringLiteral("Debug")},
                                           {4, QStringLiteral("Warning")},     {8, QStringLiteral("Error")},
                                           {16, QStringLiteral("Critical Error")}, {32, QStringLiteral("Other")},
                                           {64, QStringLiteral("Default")}};
    QString out = QStringLiteral("Processing Log\nTime,Message Type,Message Origin,Message\n");
    QJsonObject json;
    OvLog().write(json);
    for (const QJsonValue& value : json.value(QStringLiteral("Log Entries")).toArray()) {
        const QJsonObject e = value.toObject();
        out += field(e.value(QStringLiteral("Time")).toString()) + kComma;
        const int type = e.value(QStringLiteral("Type")).toInt();
        if (words.contains(type))
            out += words.value(type) + kComma;
        out += field(e.value(QStringLiteral("Origin")).toString()) + kComma;
        QString message = e.value(QStringLiteral("Message")).toString();
        message.remove(QLatin1Char(',')).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        out += field(message) + QLatin1Char('\n');
    }
    return out + QStringLiteral("\n\n");
}

QString qaqcResults(const QString& exportFile, const QVector<QList<QByteArray>>& figures)
{
    static const QRegularExpression rowPattern(QStringLiteral("<tr>(.*?)</tr>"));
    static const QRegularExpression headerPattern(QStringLiteral("<th><b>(.*?)</b></th>"));
    static const QRegularExpression cellPattern(QStringLiteral("<td ?.*?>(.*?)</td>"));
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
        QString html = module->html();
        html.remove(QLatin1Char('\n'));
        QRegularExpressionMatchIterator rows = rowPattern.globalMatch(html);
        while (rows.hasNext()) {
            const QString rowText = rows.next().captured(1);
            QRegularExpressionMatchIterator headers = headerPattern.globalMatch(rowText);
            if (headers.hasNext()) {
                while (headers.hasNext())
                    out += field(headers.next().captured(1)) + kComma;
                out += QLatin1Char('\n');
            }
            QRegularExpressionMatchIterator cells = cellPattern.globalMatch(rowText);
            while (cells.hasNext()) {
                const QString text = cells.next().captured(1);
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
    QSet<QString> citations = Session().thingsToCite();
    citations.insert(SessionManager::references.value(SessionManager::Ostrel));
    QString out = QStringLiteral("Things to cite:\n");
    for (const QString& c : citations)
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool writeNewFile(const QString& path, const QByteArray& bytes, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written)
        *error = file.errorString();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        if (written)
            *error = file.errorString();
        file.remove();
        return false;
    }
    return true;
}

bool writeTimeSeries(const QString& exportFile, const QList<QSharedPointer<SelectionGroup>>& groups,
                     const QList<QSharedPointer<TimeSeriesData>>& channels, const LaserPositionTracks* tracks,
                     const ExportOptions& options, const QString& origin)
{
    QSharedPointer<OstrelArray> index;
    try {
        index = Session().data()->indexTime();
    } catch (const std::exception&) {
        index.reset();
    }
    if (!index || index->is_empty()) {
        OvLog().error(QStringLiteral("While exporting time series data, the Text Export module could not find Index "
                                     "Time. No time series data have been exported."));
        return true;
    }
    const bool positions = options.spotxy && tracks && tracks->isReady();
    const bool withZ = positions && options.spotz;
    QVector<TimeSeriesExport::ChannelSampler> samplers;
    QString header = QStringLiteral("Absolute Time,Elapsed Time,");
    if (positions)
        header += QStringLiteral("X,Y,");
    if (withZ)
        header += QStringLiteral("Z,");
    for (const QSharedPointer<TimeSeriesData>& c : channels) {
        samplers.append(TimeSeriesExport::ChannelSampler(c, index));
        header += field(c->name()) + kComma;
    }
    header += QLatin1Char('\n');

    const QString folder = QFileInfo(exportFile).absolutePath();
    TimeSeriesExport::UniqueNames names;
    const auto fit = [](const QString& n) { return TimeSeriesExport::safeFileName(n, QStringLiteral(".csv")); };
    bool allWritten = true;
    for (const QSharedPointer<SelectionGroup>& group : groups) {
        const QString groupFolder =
            folder + QLatin1Char('/') + TimeSeriesExport::safeFileName(group->name() + QStringLiteral("_TimeSeries"));
        QDir().mkpath(groupFolder);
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
            const QString fileName = names.take(base, fit);
            ++n;
            QString text = field(base) + QLatin1Char('\n') + header;
            const double t0 = (*index)(ranges.first().first);
            for (const auto& r : ranges) {
                for (arma::uword i = r.first; i <= r.second; ++i) {
                    const double t = (*index)(i);
                    text += QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(t * 1000.0))).toString(kTimeFormat) +
                            kComma + number(t - t0) + kComma;
                    if (positions) {
                        text += number(tracks->x()(i)) + kComma + number(tracks->y()(i)) + kComma;
                        if (withZ)
                            text += number(tracks->z()(i)) + kComma;
                    }
                    for (const TimeSeriesExport::ChannelSampler& sampler : samplers) {
                        const double v = sampler.at(i);
                        if (!std::isnan(v))
                            text += number(v);
                        text += kComma;
                    }
                    text += QLatin1Char('\n');
                }
            }
            const QString path = groupFolder + QLatin1Char('/') + fileName;
            QString error;
            if (!writeNewFile(path, text.toUtf8(), &error)) {
                OvLog().errorWithOrigin(QStringLiteral("Could not export data to the file \"%1\", with the following "
                                                       "error message: %2")
                                            .arg(path, error),
                                        origin);
                allWritten = false;
            }
        }
    }
    return allWritten;
}

} // namespace TextSections
