#include "neomaimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importtable.h"
#include "io/instrumentimport.h"
#include "log/log.h"
#include "neomaformat.h"
#include "ostrellogging.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

const QString instrument = QStringLiteral("Neoma");
const QString problemText = QStringLiteral("There was a problem loading a Neoma file.");

// A refusal: the task message and the detail added to the log entry.
struct NeomaFailure : std::runtime_error {
    NeomaFailure(const QString& task, const QString& detail)
        : std::runtime_error(detail.toStdString()), taskMessage(task), detailText(detail)
    {
    }
    QString taskMessage;
    QString detailText;
};

// One column of the sheet: the header text of rows 1 and 2, and the values of the data rows by row.
struct Column {
    QString header;
    std::vector<std::pair<int, double>> numbers;
    std::vector<std::pair<int, QString>> texts;
};

// A "DateTime" cell: date and time with any number of fraction digits, as local time; NaN when it is
// none.
double dateTimeSeconds(const QString& text)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2})(?:\\.(\\d*))?$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::numeric_limits<double>::quiet_NaN();
    const QString fraction = (m.captured(2) + QStringLiteral("000")).left(3);
    const QDateTime dt = QDateTime::fromString(m.captured(1) + QLatin1Char('.') + fraction,
                                               QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
    return dt.isValid() ? double(dt.toMSecsSinceEpoch()) / 1000.0 : std::numeric_limits<double>::quiet_NaN();
}

int indexAttribute(const QXmlStreamAttributes& attributes, int fallback)
{
    bool ok = false;
    const int v = attributes.value(QLatin1String("ss:Index")).toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

} // namespace

NeomaImporter::NeomaImporter()
    : AbstractImporter(instrument)
    , OstrelPlugin::PluginInterface(OstrelPlugin::PluginMetaData(
          OstrelPlugin::Importer, QStringLiteral("Neoma Importer"), QStringLiteral("Neoma Importer"),
          QStringLiteral("1.0"), QStringLiteral("Ostrel developers"), QStringLiteral("support@ostrel.org"),
          QStringLiteral("None"), QString(), QString(), true, false, true))
{
    setProperty("task_title", QStringLiteral("Neoma Importer"));
}

QObject* NeomaImporter::create()
{
    return OstrelPlugin::newInstance<NeomaImporter>();
}

bool NeomaImporter::correctFormat()
{
    return InstrumentImport::testFormat(fileName(), 2, QStringLiteral("NeomaImporter::correctFormat"),
                                        [](const QByteArrayList& lines) {
                                            return lines.size() == 2 && lines.at(0).contains("xml") &&
                                                   lines.at(1).contains("Excel.Sheet");
                                        });
}

QString NeomaImporter::acceptedFileExtensions()
{
    return QStringLiteral(".xml");
}

void NeomaImporter::importData()
{
    const QString signature = QString::fromLatin1(Q_FUNC_INFO);
    emit task(QStringLiteral("Neoma Importer"));
    QElapsedTimer timer;
    timer.start();
    const QString file = fileName();

    const auto end = [&](const QString& taskMessage) {
        emit progress(100);
        emit message(taskMessage);
        emit finished();
        OvLog().debug(QStringLiteral("%1 ended after %2 ms").arg(signature).arg(timer.elapsed()));
    };

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        OvLog().error(problemText);
        setFailed();
        end(QStringLiteral("Could not open file"));
        return;
    }

    try {
        // The sheet's cells by column; rows and cells without "ss:Index" follow the one before.
        QMap<int, Column> columns;
        std::vector<int> dataRows;
        {
            QXmlStreamReader xml(&f);
            int row = 0;
            int column = 0;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const QStringRef name = xml.name();
                if (name == QLatin1String("Row")) {
                    row = indexAttribute(xml.attributes(), row + 1);
                    column = 0;
                } else if (name == QLatin1String("Cell")) {
                    column = indexAttribute(xml.attributes(), column + 1);
                } else if (name == QLatin1String("Data")) {
                    const QString type = xml.attributes().value(QLatin1String("ss:Type")).toString();
                    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
                    if (xml.hasError())
                        break;
                    Column& c = columns[column];
                    if (row < 3) {
                        if (text != QLatin1String("Unit"))
                            c.header += text;
                        continue;
                    }
                    if (type == QLatin1String("String")) {
                        c.texts.emplace_back(row, text);
                    } else if (type == QLatin1String("Number")) {
                        c.numbers.emplace_back(row, text.toDouble());
                    } else if (type == QLatin1String("DateTime")) {
                        const double seconds = dateTimeSeconds(text);
                        if (std::isnan(seconds))
                            throw NeomaFailure(QStringLiteral("Could not find time column"),
                                               QObject::tr("Row %1 holds the date-time \"%2\", which is no date and time.")
                                                   .arg(row)
                                                   .arg(text));
                        c.numbers.emplace_back(row, seconds);
                    } else {
                        continue;
                    }
                    dataRows.push_back(row);
                }
            }
            if (xml.hasError())
                throw NeomaFailure(QStringLiteral("Could not open file"),
                                   QObject::tr("The file is no readable XML spreadsheet (line %1: %2).")
                                       .arg(xml.lineNumber())
                                       .arg(xml.errorString()));
        }
        f.close();
        std::sort(dataRows.begin(), dataRows.end());
        dataRows.erase(std::unique(dataRows.begin(), dataRows.end()), dataRows.end());
        const size_t n = dataRows.size();
        const auto position = [&](int row) {
            return size_t(std::lower_bound(dataRows.begin(), dataRows.end(), row) - dataRows.begin());
        };
        // A column's numbers placed at their rows, NaN where a row has none; missing counts them.
        const auto placed = [&](const Column& c, int* missing) {
            std::vector<double> v(n, std::numeric_limits<double>::quiet_NaN());
            for (const auto& [row, value] : c.numbers)
                v[position(row)] = value;
            if (missing)
                *missing = int(std::count_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }));
            return v;
        };

        // Channels and the time column from the numeric columns' headers.
        QStringList channelNames;
        QList<int> channelColumns;
        NameRegister names;
        int timeColumn = -1;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            if (it->numbers.empty())
                continue;
            QString name;
            switch (NeomaFormat::classify(it->header, &name)) {
            case NeomaFormat::Role::Channel: {
                const QString unique = names.claim(name, NameRegister::withLetter);
                if (unique != name)
                    OvLog().warningWithOrigin(NameRegister::duplicateWarning(name, unique), signature);
                channelNames << unique;
                channelColumns << it.key();
                break;
            }
            case NeomaFormat::Role::Time:
                if (timeColumn < 0)
                    timeColumn = it.key();
                break;
            case NeomaFormat::Role::None:
                qCDebug(lcData) << "Couldn't match header" << it->header;
                break;
            }
        }
        const auto find = [&](const QString& text, int fallback) {
            for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
                if (it->header.contains(text))
                    return it.key();
            }
            qCDebug(lcData) << "Couldn't find" << text << "using default of" << fallback;
            return fallback;
        };
        const int indexColumn = find(QStringLiteral("Index"), 1);
        const int labelColumn = find(QStringLiteral("Label"), 4);
        qCDebug(lcData) << "Got indices" << indexColumn << timeColumn << labelColumn;

        // The time column must be the one the headers name, with a date-time in every data row.
        int missing = 0;
        if (timeColumn < 0 || n == 0)
            throw NeomaFailure(QStringLiteral("Could not find time column"), QObject::tr("No column holds the time stamps."));
        const std::vector<double> rowTimes = placed(columns[timeColumn], &missing);
        if (missing > 0) {
            const auto it = std::find_if(rowTimes.begin(), rowTimes.end(), [](double x) { return std::isnan(x); });
            throw NeomaFailure(QStringLiteral("Could not find time column"),
                               QObject::tr("Row %1 has no time stamp.").arg(dataRows[size_t(it - rowTimes.begin())]));
        }
        if (!columns.contains(indexColumn) || columns[indexColumn].numbers.empty())
            throw NeomaFailure(QStringLiteral("Could not find Index column"), QObject::tr("No column holds the sample indices."));
        const std::vector<double> indices = placed(columns[indexColumn], &missing);
        if (missing > 0) {
            const auto it = std::find_if(indices.begin(), indices.end(), [](double x) { return std::isnan(x); });
            throw NeomaFailure(QStringLiteral("Could not find Index column"),
                               QObject::tr("Row %1 has no sample index.").arg(dataRows[size_t(it - indices.begin())]));
        }
        const std::vector<NeomaFormat::Block> blocks = NeomaFormat::blocks(indices);
        if (blocks.empty())
            throw NeomaFailure(QStringLiteral("Could not find Index column"),
                               QObject::tr("Every sample index is 0: the file holds no sample."));
        if (channelNames.isEmpty())
            throw NeomaFailure(QStringLiteral("Error processing mass pairs."), QObject::tr("No column holds a mass."));

        // Labels by row.
        std::vector<QString> labels(n);
        if (columns.contains(labelColumn)) {
            for (const auto& [row, text] : columns[labelColumn].texts)
                labels[position(row)] = text;
        }

        // Vectors in mass order, with a separator point after every sample.
        const QStringList sorted = NeomaFormat::sortedByMass(channelNames);
        std::vector<std::vector<double>> channelValues;
        for (const QString& name : sorted)
            channelValues.push_back(placed(columns[channelColumns.at(channelNames.indexOf(name))], nullptr));
        std::vector<double> time = rowTimes;
        NeomaFormat::insertSeparators(blocks, time, channelValues);

        QList<QPair<QString, QString>> pairs;
        for (const QString& name : sorted) {
            QPair<QString, QString> pair;
            if (NeomaFormat::massPair(name, &pair))
                pairs << pair;
        }
        if (!pairs.isEmpty() && pairs.size() != sorted.size())
            throw NeomaFailure(QStringLiteral("Error processing mass pairs."),
                               QObject::tr("Mass pairs did not match channel count."));

        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(rowTimes.front() * 1000.0));
        const QDateTime last = QDateTime::fromMSecsSinceEpoch(qint64(rowTimes.back() * 1000.0));
        std::vector<OstrelArray> arrays;
        arrays.reserve(channelValues.size());
        QHash<QString, OstrelArray*> hash;
        for (size_t k = 0; k < channelValues.size(); ++k) {
            arrays.emplace_back(channelValues[k]);
            hash.insert(sorted.at(int(k)), &arrays.back());
        }
        const OstrelArray timeArray(time);
        for (size_t i = 1; i < time.size(); ++i) {
            if (time[i] < time[i - 1])
                throw NeomaFailure(QStringLiteral("Could not find time column"),
                                   QObject::tr("The time stamps go back in time."));
        }
        const int points = int(time.size());
        const QString machine = machineName();
        DataManager* data = Session().data();
        const bool taken = data->addRawDataToInputData(QFileInfo(file).baseName(), sorted, hash, &timeArray, start,
                                                       last, points, machine, QList<float>(), pairs, QStringList());
        if (taken) {
            QStringList sampleNames;
            for (const NeomaFormat::Block& b : blocks) {
                const QString label = labels[size_t(b.firstRow)];
                data->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
                    label, QDateTime::fromMSecsSinceEpoch(qint64(rowTimes[size_t(b.firstRow)] * 1000.0)),
                    QDateTime::fromMSecsSinceEpoch(qint64(rowTimes[size_t(b.lastRow)] * 1000.0)), QDir(file)));
                sampleNames << label;
            }
            auto record = QSharedPointer<ImportedMassSpecFile>::create(start, last, QDir(file),
                                                                       QDateTime::currentDateTime(), points, sorted);
            record->setListOfSamples(sampleNames);
            record->setMachineName(machine);
            data->appendFileToFileList(record);
            OvLog().informationWithOrigin(QStringLiteral("Loaded file \"%1\"").arg(file), QStringLiteral("Neoma importer"));
            for (const QString& name : sorted) {
                if (const auto channel = InstrumentImport::registeredChannel(name, machine)) {
                    channel->calculateDataBounds();
                    channel->calculateTimeBounds();
                }
            }
        } else {
            setFailed();
        }
    } catch (const NeomaFailure& failure) {
        OvLog().errorWithOrigin(problemText + QLatin1Char(' ') + failure.detailText, signature);
        setFailed();
        end(failure.taskMessage);
        return;
    } catch (const std::exception& e) {
        OvLog().errorWithOrigin(problemText + QLatin1Char(' ') + QString::fromUtf8(e.what()), signature);
        setFailed();
        end(QStringLiteral("A problem occurred. Check messages."));
        return;
    }
    end(QStringLiteral("Finished loading sample data"));
}

#include "moc_neomaimporter.cpp"
