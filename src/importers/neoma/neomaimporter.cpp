#include "neomaimporter.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "io/importtable.h"
#include "io/instrumentimport.h"
#include "io/localtimecache.h"
#include "io/xmlitemwalk.h"
#include "log/log.h"
#include "neomaformat.h"
#include "ostrellogging.h"
#include "records/epochtime.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTextCodec>

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

const QString instrument = QStringLiteral("Neoma");

// One column of the sheet: the header text of rows 1 and 2, and the values of the data rows by row.
struct Column {
    QString header;
    std::vector<std::pair<int, double>> numbers;
    std::vector<std::pair<int, QString>> texts;
};

// A "DateTime" cell, "yyyy-MM-ddThh:mm:ss" with any number of fraction digits, as local time; false
// when it is none.
bool dateTimeSeconds(std::string_view t, LocalTimeCache& local, double* seconds)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    const auto digits = [&t](size_t at, size_t n, int* v) {
        *v = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (i >= t.size() || t[i] < '0' || t[i] > '9')
                return false;
            *v = *v * 10 + (t[i] - '0');
        }
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
        !digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d) || !digits(11, 2, &h) || !digits(14, 2, &mi) ||
        !digits(17, 2, &sec))
        return false;
    int ms = 0;
    if (t.size() > 19) {
        if (t[19] != '.')
            return false;
        // Milliseconds from the first three fraction digits; the others are dropped.
        int scale = 100;
        for (size_t i = 20; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9')
                return false;
            ms += scale * (t[i] - '0');
            scale /= 10;
        }
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, sec, ms);
    if (!date.isValid() || !time.isValid())
        return false;
    *seconds = double(local.toMSecsSinceEpoch(date, time)) / 1000.0;
    return true;
}

int indexAttribute(const pugi::xml_node& node, int fallback)
{
    bool ok = false;
    const int v = QByteArray(node.attribute("ss:Index").value()).trimmed().toInt(&ok);
    return ok && v > 0 ? v : fallback;
}

std::string_view localName(const pugi::xml_node& node)
{
    return XmlItemWalk::localName(node.name());
}

double numberOf(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (ec == std::errc() && end == t.data() + t.size())
        return v;
    // Anything else as Qt reads numbers (a leading "+", for one); a text that is none is 0.
    return QString::fromUtf8(t.data(), int(t.size())).toDouble();
}

// The cells of every table of the sheet: header texts of rows 1 and 2, and the values of the data
// rows with the rows that hold them. The rows are parsed chunk by chunk as the file is read, so
// memory follows the values kept. A document that is no XML, or breaks off inside a table, is refused.
void readSheet(QFile& f, QMap<int, Column>& columns, std::vector<int>& dataRows)
{
    const auto refuse = [](const QString& why) {
        throw NeomaFailure(QStringLiteral("Could not open file"),
                           QObject::tr("The file is no readable XML spreadsheet (%1).").arg(why));
    };
    // The walk reads UTF-8; a document declared in another encoding is turned into it first.
    const QByteArray head = f.peek(512);
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']+)[\"']"));
    const QRegularExpressionMatch enc = declared.match(QString::fromLatin1(head));
    QByteArray converted;
    bool fromMemory = false;
    if (enc.hasMatch() && enc.captured(1).compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0) {
        QTextCodec* codec = QTextCodec::codecForName(enc.captured(1).toLatin1());
        if (!codec)
            refuse(QObject::tr("its encoding %1 is not known").arg(enc.captured(1)));
        converted = codec->toUnicode(f.readAll()).toUtf8();
        fromMemory = true;
    }
    if (!QByteArray(fromMemory ? converted.left(64) : head).trimmed().startsWith('<'))
        refuse(QObject::tr("it does not begin with markup"));

    int row = 0;
    int column = 0;
    int lastRow = -1;
    std::string text;
    LocalTimeCache local;
    XmlItemWalk walk;
    walk.container = "Table";
    walk.item = "Row";
    walk.everyContainer = true;
    walk.items = [&](char* data, size_t size) {
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed = doc.load_buffer_inplace(
            data, size, pugi::parse_default | pugi::parse_fragment | pugi::parse_ws_pcdata_single, pugi::encoding_utf8);
        if (!parsed)
            refuse(QString::fromUtf8(parsed.description()));
        for (const pugi::xml_node& rowNode : doc.children()) {
            if (localName(rowNode) != "Row")
                continue;
            row = indexAttribute(rowNode, row + 1);
            column = 0;
            for (const pugi::xml_node& cellNode : rowNode.children()) {
                if (localName(cellNode) != "Cell")
                    continue;
                column = indexAttribute(cellNode, column + 1);
                for (const pugi::xml_node& dataNode : cellNode.children()) {
                    if (localName(dataNode) != "Data")
                        continue;
                    text.clear();
                    for (const pugi::xml_node& chunk : dataNode.children()) {
                        if (chunk.type() == pugi::node_element)
                            refuse(QObject::tr("an element inside the data of row %1").arg(row));
                        if (chunk.type() == pugi::node_pcdata || chunk.type() == pugi::node_cdata)
                            text += chunk.value();
                    }
                    Column& c = columns[column];
                    if (row < 3) {
                        if (text != "Unit")
                            c.header += QString::fromStdString(text);
                        continue;
                    }
                    const std::string_view type = dataNode.attribute("ss:Type").value();
                    if (type == "String") {
                        c.texts.emplace_back(row, QString::fromStdString(text));
                    } else if (type == "Number") {
                        c.numbers.emplace_back(row, numberOf(text));
                    } else if (type == "DateTime") {
                        double seconds = 0.0;
                        if (!dateTimeSeconds(text, local, &seconds))
                            throw NeomaFailure(QStringLiteral("Could not find time column"),
                                               QObject::tr("Row %1 holds the date-time \"%2\", which is no date and time.")
                                                   .arg(row)
                                                   .arg(QString::fromStdString(text)));
                        c.numbers.emplace_back(row, seconds);
                    } else {
                        continue;
                    }
                    if (row != lastRow) {
                        dataRows.push_back(row);
                        lastRow = row;
                    }
                }
            }
        }
        return true;
    };
    try {
        if (fromMemory) {
            qint64 at = 0;
            walk.run(
                [&](char* buffer, qint64 max) {
                    const qint64 n = std::min(max, qint64(converted.size()) - at);
                    std::memcpy(buffer, converted.constData() + at, size_t(n));
                    at += n;
                    return n;
                },
                QObject::tr("The file"));
        } else {
            walk.run(
                [&f](char* buffer, qint64 max) {
                    const qint64 n = f.read(buffer, max);
                    if (n < 0)
                        throw std::runtime_error(f.errorString().toStdString());
                    return n;
                },
                QObject::tr("The file"));
        }
    } catch (const NeomaFailure&) {
        throw;
    } catch (const std::exception& e) {
        refuse(QString::fromUtf8(e.what()));
    }
}

} // namespace

NeomaImporter::NeomaImporter()
    : ShippedImporter({QStringLiteral("Neoma Importer"), QStringLiteral("Neoma Importer"),
                       QStringLiteral("1.0"), QStringLiteral("Neoma Importer"), instrument,
                       QStringLiteral(".xml")})
{
}

bool NeomaImporter::correctFormat()
{
    return InstrumentImport::testFormat(fileName(), 2, QStringLiteral("NeomaImporter::correctFormat"),
                                        [](const QByteArrayList& lines) {
                                            return lines.size() == 2 && lines.at(0).contains("xml") &&
                                                   lines.at(1).contains("Excel.Sheet");
                                        });
}

void NeomaImporter::importData()
{
    NeomaRun neoma(this, QString::fromLatin1(Q_FUNC_INFO), QStringLiteral("Neoma Importer"),
                   [this] { setFailed(); });
    const QString& signature = neoma.signature();
    const QString file = fileName();

    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        neoma.unopened(NeomaRun::problemText());
        return;
    }

    neoma.run([&] {
        QMap<int, Column> columns;
        std::vector<int> dataRows;
        readSheet(f, columns, dataRows);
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

        // The file row of the first data row a column leaves without a number.
        const auto firstMissingRow = [&](const std::vector<double>& v) {
            const auto it = std::find_if(v.begin(), v.end(), [](double x) { return std::isnan(x); });
            return dataRows[size_t(it - v.begin())];
        };

        // The time column must be the one the headers name, with a date-time in every data row.
        int missing = 0;
        // Rows without a number (none, empty ones, a footer's text) are no data rows.
        if (n == 0 || std::all_of(columns.cbegin(), columns.cend(), [](const Column& c) { return c.numbers.empty(); }))
            throw NeomaFailure(QStringLiteral("Could not find any data rows"),
                               QObject::tr("It holds no data row after its header rows."));
        if (timeColumn < 0)
            throw NeomaFailure(QStringLiteral("Could not find time column"), QObject::tr("No column holds the time stamps."));
        const std::vector<double> rowTimes = placed(columns[timeColumn], &missing);
        if (missing > 0)
            throw NeomaFailure(QStringLiteral("Could not find time column"),
                               QObject::tr("Row %1 has no time stamp.").arg(firstMissingRow(rowTimes)));
        if (!columns.contains(indexColumn) || columns[indexColumn].numbers.empty())
            throw NeomaFailure(QStringLiteral("Could not find Index column"), QObject::tr("No column holds the sample indices."));
        const std::vector<double> indices = placed(columns[indexColumn], &missing);
        if (missing > 0)
            throw NeomaFailure(QStringLiteral("Could not find Index column"),
                               QObject::tr("Row %1 has no sample index.").arg(firstMissingRow(indices)));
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

        for (size_t i = 1; i < time.size(); ++i) {
            if (time[i] < time[i - 1])
                throw NeomaFailure(QStringLiteral("Could not find time column"),
                                   QObject::tr("The time stamps go back in time."));
        }
        const auto at = [&rowTimes](int row) {
            return epochtime::toDateTime(rowTimes[size_t(row)]);
        };
        QList<NeomaFormat::Sample> samples;
        for (const NeomaFormat::Block& b : blocks)
            samples.append({labels[size_t(b.firstRow)], at(b.firstRow), at(b.lastRow)});
        const QString machine = machineName();
        if (!NeomaFormat::handOver(file, sorted, channelValues, time, at(0), at(int(n) - 1), machine, machine, pairs,
                                   samples))
            setFailed();
    });
}

#include "moc_neomaimporter.cpp"
