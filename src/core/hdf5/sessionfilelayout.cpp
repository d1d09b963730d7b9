#include "hdf5/sessionfilelayout.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRegularExpression>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace SessionFileLayout {

namespace {

// The most a zlib stream can grow when inflated (its format's limit is about 1032 to 1).
constexpr quint64 kMaxInflation = 1100;

QString recordName(const char* prefix, int n)
{
    return QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(n);
}

} // namespace

QString storedName(const QString& name)
{
    QString stored = name;
    return stored.replace(QLatin1Char('/'), QLatin1Char('|'));
}

QString restoredName(const QString& stored)
{
    QString name = stored;
    return name.replace(QLatin1Char('|'), QLatin1Char('/'));
}

QString fileRecordName(int n)
{
    return recordName("File", n);
}

QString sampleRecordName(int n)
{
    return recordName("Sample", n);
}

int recordNumber(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix + QLatin1Char(' '))) return 0;
    const QString digits = name.mid(prefix.size() + 1);
    if (digits.isEmpty() || digits.startsWith(QLatin1Char('0'))) return 0;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : 0;
}

QStringList inRecordOrder(const QStringList& names, const QString& prefix)
{
    QStringList ordered = names;
    std::stable_sort(ordered.begin(), ordered.end(), [&prefix](const QString& a, const QString& b) {
        const int na = recordNumber(a, prefix);
        const int nb = recordNumber(b, prefix);
        if (na == 0 || nb == 0) return na != 0 && nb == 0;
        return na < nb;
    });
    return ordered;
}

QString dateTimeText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

QString jsonText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

QString jsonText(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

namespace {

QJsonDocument parse(const QString& text, const QString& what)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw FormatError(QStringLiteral("%1 is not valid JSON (%2 at offset %3)")
                              .arg(what, error.errorString())
                              .arg(error.offset));
    return document;
}

} // namespace

QJsonObject parseObject(const QString& text, const QString& what)
{
    const QJsonDocument document = parse(text, what);
    if (!document.isObject()) throw FormatError(QStringLiteral("%1 is not a JSON object").arg(what));
    return document.object();
}

QJsonArray parseArray(const QString& text, const QString& what)
{
    const QJsonDocument document = parse(text, what);
    if (!document.isArray()) throw FormatError(QStringLiteral("%1 is not a JSON array").arg(what));
    return document.array();
}

QString packVector(const double* values, quint64 n)
{
    QByteArray bytes(int(4 + 8 * n), Qt::Uninitialized);
    uchar* out = reinterpret_cast<uchar*>(bytes.data());
    qToBigEndian<qint32>(qint32(n), out);
    for (quint64 i = 0; i < n; ++i) {
        quint64 bits = 0;
        std::memcpy(&bits, values + i, sizeof bits);
        qToBigEndian<quint64>(bits, out + 4 + 8 * i);
    }
    return QString::fromLatin1(qCompress(bytes).toBase64());
}

OstrelArray unpackVector(const QString& text)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw FormatError(QStringLiteral("the packed vector is not Base64 text"));
    const QByteArray& packed = decoded.decoded;
    if (packed.size() < 4) throw FormatError(QStringLiteral("the packed vector is too short"));
    const quint64 stated = qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(packed.constData()));
    if (stated < 4 || (stated - 4) % 8 != 0 || stated > quint64(packed.size() - 4) * kMaxInflation + 64)
        throw FormatError(QStringLiteral("the packed vector states an impossible length of %1 bytes").arg(stated));
    const QByteArray bytes = qUncompress(packed);
    if (quint64(bytes.size()) != stated)
        throw FormatError(QStringLiteral("the packed vector does not decompress to its stated length"));
    const uchar* in = reinterpret_cast<const uchar*>(bytes.constData());
    const qint32 count = qFromBigEndian<qint32>(in);
    if (count < 0 || quint64(count) * 8 + 4 != stated)
        throw FormatError(QStringLiteral("the packed vector's count %1 does not match its %2 bytes")
                              .arg(count)
                              .arg(stated));
    OstrelArray values(static_cast<arma::uword>(count));
    for (qint32 i = 0; i < count; ++i) {
        const quint64 bits = qFromBigEndian<quint64>(in + 4 + 8 * quint64(i));
        std::memcpy(values.memptr() + i, &bits, sizeof bits);
    }
    return values;
}

QJsonObject channelProperties(TimeSeriesData& channel)
{
    QJsonObject json;
    const QMap<QString, QVariant> properties = channel.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it.value().userType() == qMetaTypeId<QVector<double>>()) {
            const QVector<double> values = it.value().value<QVector<double>>();
            json.insert(it.key() + kPackedSuffix, packVector(values.constData(), quint64(values.size())));
        } else {
            json.insert(it.key(), QJsonValue::fromVariant(it.value()));
        }
    }
    for (const QString& name : channel.arrayPropertyNames()) {
        const OstrelArray values = channel.arrayProperty(name);
        json.insert(name + kPackedSuffix, packVector(values.memptr(), values.n_elem));
    }
    return json;
}

} // namespace SessionFileLayout
