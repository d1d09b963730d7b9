/*
 * Builds the record of a mass-spectrometer file and carries it to and from JSON. The date
 * constructor hands over to the one in seconds. read() fills the record field by field, turns
 * base64 LIBS lists into typed vectors with the decode helpers, and then replaces the dynamic
 * properties as a whole. write() leaves those lists out, so a read of its own output brings none
 * back.
 */
#include "datamanager/importedmsfile.h"

#include "records/epochtime.h"

#include <QByteArray>
#include <QDataStream>

namespace {

QString libsDataPaths()
{
    return QStringLiteral("LIBSDataPaths");
}

QString libsFileIndices()
{
    return QStringLiteral("LIBSFileIndices");
}

// The stored form of a LIBS list is base64 text of a big-endian Qt data stream: a 32-bit element count,
// then the elements. The count is checked against what is left of the stream before anything is
// allocated, so damaged text gives an empty list instead of a huge allocation.
template <typename T>
QVector<T> decodeNumbers(const QByteArray& bytes)
{
    // A stream over a byte array is read-only and starts at its first byte, so the count comes
    // first.
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 count = 0;
    in >> count;
    // The product is taken in 64 bits, so a large count cannot wrap round and pass. Three qint64
    // values need 24 bytes, which a 28-byte array has after its 4-byte count; a count of 4 would
    // need 32 and gives an empty list.
    if (in.status() != QDataStream::Ok || qint64(count) * qint64(sizeof(T)) > bytes.size() - 4)
        return {};
    QVector<T> values(static_cast<int>(count));
    for (T& v : values)
        in >> v;
    // A list is handed on whole or not at all: a read that fails part way must not leave trailing
    // zeros that look like data.
    return in.status() == QDataStream::Ok ? values : QVector<T>();
}

QVector<QString> decodeStrings(const QByteArray& bytes)
{
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::BigEndian);
    quint32 count = 0;
    in >> count;
    // Every string takes at least its 4-byte length.
    if (in.status() != QDataStream::Ok || qint64(count) * 4 > bytes.size() - 4)
        return {};
    QVector<QString> values;
    values.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        QString s;
        in >> s;
        // The count check only assumes empty strings, so longer ones can still run past the end;
        // the strings read so far are then dropped.
        if (in.status() != QDataStream::Ok)
            return {};
        values.append(s);
    }
    return values;
}

// The name decides the element type, because the bytes do not carry it. Names other than the two
// numeric ones are read as strings, so a new numeric list needs its own branch here.
QVariant decodeLibs(const QString& name, const QVariant& stored)
{
    const QByteArray bytes = QByteArray::fromBase64(stored.toString().toLatin1());
    if (name == libsDataPaths())
        return QVariant::fromValue(decodeNumbers<qint64>(bytes));
    if (name == libsFileIndices())
        return QVariant::fromValue(decodeNumbers<qint16>(bytes));
    return QVariant::fromValue(decodeStrings(bytes));
}

// read() splits at the same semicolon, so the separator has to change in both places or in
// neither.
QString joined(const QList<QString>& list)
{
    return QStringList(list).join(QLatin1Char(';'));
}

} // namespace

const QStringList& ImportedMassSpecFile::libsPropertyNames()
{
    static const QStringList names = {libsDataPaths(), QStringLiteral("LIBSGlimraDataPaths"),
                                      QStringLiteral("LIBSICCDDataPaths"), libsFileIndices()};
    return names;
}

ImportedMassSpecFile::ImportedMassSpecFile() = default;

// Dividing as double keeps the milliseconds: 1500 ms becomes 1.5 s.
ImportedMassSpecFile::ImportedMassSpecFile(const QDateTime& start, const QDateTime& end, const QDir& path,
                                           const QDateTime& timeLoaded, int numberOfDataPoints,
                                           const QList<QString>& isotopes)
    : ImportedMassSpecFile(double(start.toMSecsSinceEpoch()) / 1000.0, double(end.toMSecsSinceEpoch()) / 1000.0,
                           path, timeLoaded, numberOfDataPoints, isotopes)
{
}

ImportedMassSpecFile::ImportedMassSpecFile(double start, double end, const QDir& path, const QDateTime& timeLoaded,
                                           int numberOfDataPoints, const QList<QString>& isotopes)
    : OstrelImportedFile(start, end, path, MassSpec, timeLoaded, QString()), m_numberOfDataPoints(numberOfDataPoints),
      m_listOfIsotopes(isotopes)
{
}

ImportedMassSpecFile::~ImportedMassSpecFile() = default;

void ImportedMassSpecFile::read(const QJsonObject& json)
{
    setFileType(MassSpec);
    setFilePath(QDir(json.value(QStringLiteral("File Name")).toString()));
    // The file name set above serves as the path only for records without a "File Path".
    if (json.contains(QStringLiteral("File Path")))
        setFilePath(QDir(json.value(QStringLiteral("File Path")).toString()));
    setStartTimestamp(timestampFromJson(json.value(QStringLiteral("Start Time"))));
    setEndTimestamp(timestampFromJson(json.value(QStringLiteral("End Time"))));
    m_listOfSamples = json.value(QStringLiteral("Samples List")).toString().split(QLatin1Char(';'));
    m_listOfIsotopes = json.value(QStringLiteral("List of Isotopes")).toString().split(QLatin1Char(';'));
    m_numberOfDataPoints = json.value(QStringLiteral("Number of Data Points")).toInt(0);

    const QJsonValue importTime = json.value(QStringLiteral("Import Time"));
    QDateTime loaded = QDateTime::fromString(importTime.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    // The import time is accepted as text or as a number. A number gives no text, so the parse
    // fails and the value is taken as milliseconds, the form write() stores; a missing entry
    // counts as 0.
    if (!loaded.isValid())
        loaded = epochtime::fromMilliseconds(importTime.toDouble(0.0), Qt::LocalTime);
    setTimeLoaded(loaded);

    QVariantMap properties = json.value(QStringLiteral("Properties")).toObject().toVariantMap();
    // Only lists that are present are decoded, so an absent one stays absent instead of becoming
    // an empty property.
    for (const QString& name : libsPropertyNames())
        if (properties.contains(name))
            properties[name] = decodeLibs(name, properties.value(name));
    setProperties(properties);
}

void ImportedMassSpecFile::write(QJsonObject& json) const
{
    json[QStringLiteral("File Name")] = fileName();
    json[QStringLiteral("File Type")] = QStringLiteral("MassSpec");
    json[QStringLiteral("File Path")] = filePath().absolutePath();
    json[QStringLiteral("Start Time")] = startTimestamp();
    json[QStringLiteral("End Time")] = endTimestamp();
    json[QStringLiteral("Samples List")] = joined(m_listOfSamples);
    json[QStringLiteral("List of Isotopes")] = joined(m_listOfIsotopes);
    json[QStringLiteral("Number of Data Points")] = m_numberOfDataPoints;
    json[QStringLiteral("Import Time")] = double(timeLoaded().toMSecsSinceEpoch());
    QVariantMap properties = this->properties();
    // The lists are removed from a local copy; the record keeps its own.
    for (const QString& name : libsPropertyNames())
        properties.remove(name);
    json[QStringLiteral("Properties")] = QJsonObject::fromVariantMap(properties);
}
