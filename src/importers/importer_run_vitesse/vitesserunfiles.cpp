#include "vitesserunfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

class Reader
{
public:
    Reader(const QString& path, QString record) : m_path(path), m_record(std::move(record)) {}

    QJsonObject document(QByteArray text) const
    {
        if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            fail(QStringLiteral("it is not valid JSON (%1 at byte %2)")
                     .arg(error.errorString())
                     .arg(error.offset));
        if (!doc.isObject()) fail(QStringLiteral("it does not hold one JSON object"));
        return doc.object();
    }

    QJsonValue value(const QJsonObject& o, const char* key) const
    {
        const auto it = o.constFind(QLatin1String(key));
        if (it == o.constEnd())
            fail(QStringLiteral("the key \"%1\" of %2 is missing").arg(QLatin1String(key), m_record));
        return it.value();
    }

    qint64 integer(const QJsonValue& v, const char* key) const
    {
        if (v.isBool()) return v.toBool() ? 1 : 0;
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::fabs(v.toDouble()) > 9.0e18)
            wrong(key, "an integer", v);
        return qint64(v.toDouble());
    }
    qint64 integer(const QJsonObject& o, const char* key) const { return integer(value(o, key), key); }

    double number(const QJsonValue& v, const char* key) const
    {
        if (!v.isDouble()) wrong(key, "a number", v);
        return v.toDouble();
    }
    double number(const QJsonObject& o, const char* key) const { return number(value(o, key), key); }

    QString text(const QJsonObject& o, const char* key) const
    {
        const QJsonValue v = value(o, key);
        if (!v.isString()) wrong(key, "a text", v);
        return v.toString();
    }

    QJsonArray array(const QJsonObject& o, const char* key) const
    {
        const QJsonValue v = value(o, key);
        if (!v.isArray()) wrong(key, "an array", v);
        return v.toArray();
    }

    std::vector<double> numbers(const QJsonObject& o, const char* key) const
    {
        std::vector<double> values;
        for (const QJsonValue& v : array(o, key))
            values.push_back(number(v, key));
        return values;
    }

    void integers(const QJsonObject& o, const char* key) const
    {
        for (const QJsonValue& v : array(o, key))
            integer(v, key);
    }

    QList<QJsonObject> objects(const QJsonObject& o, const char* key) const
    {
        QList<QJsonObject> list;
        for (const QJsonValue& v : array(o, key)) {
            if (!v.isObject()) wrong(key, "an array of objects", v);
            list << v.toObject();
        }
        return list;
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw std::runtime_error(
            QStringLiteral("The Vitesse file %1 could not be read: %2").arg(m_path, why).toStdString());
    }

private:
    [[noreturn]] void wrong(const char* key, const char* wanted, const QJsonValue& found) const
    {
        static const char* kinds[] = {"null", "true or false", "a number", "a text", "an array", "an object"};
        const int kind = found.type() == QJsonValue::Null     ? 0
                         : found.type() == QJsonValue::Bool   ? 1
                         : found.type() == QJsonValue::Double ? 2
                         : found.type() == QJsonValue::String ? 3
                         : found.type() == QJsonValue::Array  ? 4
                                                              : 5;
        fail(QStringLiteral("the key \"%1\" of %2 holds %3, not %4")
                 .arg(QLatin1String(key), m_record, QLatin1String(kinds[kind]), QLatin1String(wanted)));
    }

    QString m_path;
    QString m_record;
};

qint32 int32At(const char* p)
{
    qint32 v;
    std::memcpy(&v, p, 4);
    return v;
}

float floatAt(const char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

namespace vitesseraw {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The Vitesse file %1 could not be opened: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    return file.readAll();
}

VitesseRunInfo parseRunInfo(QByteArray text, const QString& path, bool nullLaserImageName)
{
    if (nullLaserImageName) text.replace("\"LaserImageName\":null", "\"LaserImageName\":\"\"");
    const Reader r(path, QStringLiteral("the run description"));
    const QJsonObject o = r.document(text);
    VitesseRunInfo info;
    r.integer(o, "FileVer");
    r.text(o, "RunId");
    info.analysisDateTime = r.text(o, "AnalysisDateTime");
    info.sampleName = r.text(o, "SampleName");
    info.laserImageName = r.text(o, "LaserImageName");
    for (const char* key : {"FirstLaserLineNumber", "CyclesWritten", "TotalAcquisitions",
                            "MethodRecordLength", "ActualRecordLength", "PeakDetectThreshold",
                            "AcquisitionMode", "DiscriminatorDelay", "BlankerUsed"})
        r.integer(o, key);
    r.text(o, "MethodFile");
    r.text(o, "Username");
    info.numAccumulations1 = r.integer(o, "NumAccumulations1");
    info.numAccumulations2 = r.integer(o, "NumAccumulations2");
    r.number(o, "AverageSingleIonArea");
    info.massCalCoefficients = r.numbers(o, "MassCalCoefficients");
    r.numbers(o, "BlMassCalStartCoef");
    r.numbers(o, "BlMassCalEndCoef");
    const Reader sr(path, QStringLiteral("a segment"));
    for (const QJsonObject& s : r.objects(o, "SegmentInfo")) {
        VitesseSegment segment;
        const QJsonValue label = sr.value(s, "Label");
        if (label.isNull())
            segment.label = QStringLiteral("null");
        else
            segment.label = sr.text(s, "Label");
        segment.acquisitionPeriodNs = sr.number(s, "AcquisitionPeriodNs");
        segment.acquisitionCount = sr.integer(s, "AcquisitionCount");
        segment.acquisitionTriggerDelayNs = sr.number(s, "AcquisitionTriggerDelayNs");
        sr.integer(s, "Attenuation");
        sr.numbers(s, "Blanker1EdgeTimesNs");
        sr.number(s, "Blanker1DelayNs");
        sr.numbers(s, "Blanker2EdgeTimesNs");
        sr.number(s, "Blanker2DelayNs");
        info.segments << segment;
    }
    const Reader ir(path, QStringLiteral("an integration region"));
    for (const QJsonObject& region : r.objects(o, "IntegrationRegions")) {
        for (const char* key :
             {"Start", "End", "Baseline1Start", "Baseline1End", "Baseline2Start", "Baseline2End"})
            ir.number(region, key);
        ++info.integrationRegions;
    }
    r.integers(o, "ResultFileVersions");
    if (info.massCalCoefficients.size() < 2)
        r.fail(QStringLiteral("its mass calibration has fewer than two coefficients"));
    if (info.segments.isEmpty()) r.fail(QStringLiteral("it describes no segment"));
    return info;
}

VitesseLaserInfo parseLaserInfo(const QByteArray& text, const QString& path)
{
    const Reader r(path, QStringLiteral("the laser description"));
    const QJsonObject o = r.document(text);
    VitesseLaserInfo info;
    info.acquisitionLineGroupSize = r.integer(o, "AcquisitionLineGroupSize");
    const Reader lr(path, QStringLiteral("a laser line"));
    for (const QJsonObject& line : r.objects(o, "LaserLineInfo")) {
        lr.integer(line, "ln");
        lr.text(line, "na");
        lr.text(line, "imna");
        for (const char* key : {"sx", "sy", "sz", "sp", "ss"})
            lr.number(line, key);
        lr.integer(line, "lt");
        lr.integer(line, "ns");
        ++info.laserLines;
    }
    return info;
}

VitesseTriggerCorrections parseTriggerCorrections(const QByteArray& text, const QString& path)
{
    const Reader r(path, QStringLiteral("the trigger corrections"));
    const QJsonObject o = r.document(text);
    VitesseTriggerCorrections c;
    c.correctionMode = r.integer(o, "CorrectionMode");
    for (const char* key : {"Trigger1Time", "Trigger2Time", "Transit1Time", "Transit2Time"})
        r.number(o, key);
    return c;
}

std::vector<IntegRecord> parseInteg(const QByteArray& bytes)
{
    std::vector<IntegRecord> records;
    const char* p = bytes.constData();
    qint64 left = bytes.size();
    while (left >= 16) {
        const qint32 segment = int32At(p + 4);
        const qint32 count = int32At(p + 12);
        p += 16;
        left -= 16;
        for (qint32 i = 0; i < count; ++i) {
            if (left < 13) return records;
            records.push_back({segment, floatAt(p), floatAt(p + 4)});
            p += 13;
            left -= 13;
        }
    }
    return records;
}

bool integFileLessThan(const QString& a, const QString& b)
{
    return a.section(QLatin1Char('.'), 0, 0).toLongLong() < b.section(QLatin1Char('.'), 0, 0).toLongLong();
}

bool channelNameLessThan(const QString& a, const QString& b)
{
    static const QRegularExpression nonDigits(QStringLiteral("\\D+"));
    return a.split(nonDigits).last().toLongLong() < b.split(nonDigits).last().toLongLong();
}

} // namespace vitesseraw
