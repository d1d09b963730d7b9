#include "helpers/settingreader.h"

#include <QJsonDocument>
#include <QLocale>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

enum class Kind { YesNo, Number, AsGiven };

bool isNumberType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

Kind kindOf(const QVariant& own)
{
    if (own.userType() == QMetaType::Bool) return Kind::YesNo;
    if (isNumberType(own.userType())) return Kind::Number;
    return Kind::AsGiven;
}

} // namespace

bool SettingReader::yesNo(const QVariant& value, bool* ok)
{
    const auto answer = [ok](bool read, bool valid) {
        if (ok) *ok = valid;
        return read && valid;
    };
    if (value.userType() == QMetaType::Bool) return answer(value.toBool(), true);
    if (isNumberType(value.userType())) {
        const double x = value.toDouble();
        return answer(x == 1, x == 0 || x == 1);
    }
    if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        const QString word = value.toString().trimmed().toLower();
        static const QStringList yes{"true", "yes", "on", "1"};
        static const QStringList no{"false", "no", "off", "0"};
        if (yes.contains(word)) return answer(true, true);
        return answer(false, no.contains(word));
    }
    return answer(false, false);
}

QString SettingReader::yesNoWords()
{
    return QStringLiteral("true or false, yes or no, on or off, 1 or 0");
}

double SettingReader::number(const QVariant& value, bool* ok)
{
    bool read = false;
    double x = 0;
    if (isNumberType(value.userType())) {
        x = value.toDouble();
        read = true;
    } else if (value.userType() == QMetaType::QString || value.userType() == QMetaType::QByteArray) {
        // QString::toDouble reads the C locale's form only: "1,5" and "2 s" are no numbers.
        x = value.toString().trimmed().toDouble(&read);
    }
    // NaN and infinity are no value a measurement or a setting can have ("nan" and "inf" read as
    // texts too).
    if (!read || !std::isfinite(x)) {
        if (ok) *ok = false;
        return 0;
    }
    if (ok) *ok = true;
    return x;
}

QString SettingReader::shown(const QVariant& value)
{
    if (!value.isValid() || value.isNull() || value.userType() == QMetaType::Nullptr) {
        if (value.userType() == QMetaType::QString) return QString();
        return QStringLiteral("null");
    }
    if (value.userType() == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float)
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    // A list or a set is shown as JSON writes it, never as the text of its one entry.
    const int type = value.userType();
    if (type != QMetaType::QStringList && type != QMetaType::QVariantList && type != QMetaType::QVariantMap &&
        type != QMetaType::QVariantHash && value.canConvert<QString>())
        return value.toString();
    return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
}

namespace {

// The number of letters to add, drop or change, or of neighbours to swap, to make one text the other.
int editDistance(const QString& a, const QString& b)
{
    QVector<QVector<int>> d(a.size() + 1, QVector<int>(b.size() + 1));
    for (int i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (int j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (int i = 1; i <= a.size(); ++i)
        for (int j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace

QString SettingReader::keyMeant(const QString& key, const QStringList& keys)
{
    const auto plain = [](const QString& k) { return QString(k).remove(QLatin1Char(' ')).toLower(); };
    const QString given = plain(key);
    // The same but for case and blanks; else the key a slip away: of one or two letters (a letter
    // dropped, doubled or changed, two neighbours swapped) in a key of five letters or more, of one in
    // a shorter key, so that a short key is not taken for another short one. Of several, the one
    // nearest, when no other is as near.
    const int slips = given.size() >= 5 ? 2 : given.size() >= 2 ? 1 : 0;
    QStringList nearest;
    int best = slips + 1;
    for (const QString& k : keys) {
        if (k == key) return QString();
        if (plain(k) == given) return k;
        if (slips == 0) continue;
        const int d = editDistance(plain(k), given);
        if (d > slips) continue;
        if (d < best) {
            best = d;
            nearest = QStringList{k};
        } else if (d == best && !nearest.contains(k)) {
            nearest << k;
        }
    }
    return nearest.size() == 1 ? nearest.first() : QString();
}

QString SettingReader::likelyMeant(const QString& key, const QStringList& keys)
{
    const QString meant = keyMeant(key, keys);
    return meant.isEmpty() ? QString() : QStringLiteral(" (did you mean \"%1\"?)").arg(meant);
}

QString SettingReader::noYesNoClause(const QString& key, const QVariant& value)
{
    return QStringLiteral("the setting \"%1\" is \"%2\", which is no yes/no value (%3)")
        .arg(key, shown(value), yesNoWords());
}

QString SettingReader::noNumberClause(const QString& key, const QVariant& value)
{
    return QStringLiteral("the setting \"%1\" is \"%2\", which is no number").arg(key, shown(value));
}

SettingReader::Reading SettingReader::read(const QVariantMap& given, const QVariantMap& own, const QStringList& otherKeys,
                                           const QString& prefix)
{
    Reading reading;
    QStringList known;
    for (const QString& key : QStringList(own.keys()) + otherKeys) known << prefix + key;
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        const auto ownValue = own.constFind(it.key());
        if (ownValue == own.constEnd()) {
            if (!own.isEmpty() && !otherKeys.contains(it.key()))
                reading.unknown << QStringLiteral("\"%1\"%2").arg(prefix + it.key(), likelyMeant(prefix + it.key(), known));
            reading.values.insert(it.key(), it.value());
            continue;
        }
        bool ok = true;
        switch (kindOf(*ownValue)) {
        case Kind::YesNo: {
            const bool value = yesNo(it.value(), &ok);
            if (ok) reading.values.insert(it.key(), value);
            else reading.refusals << noYesNoClause(prefix + it.key(), it.value());
            break;
        }
        case Kind::Number: {
            const double value = number(it.value(), &ok);
            if (!ok) {
                reading.refusals << noNumberClause(prefix + it.key(), it.value());
                break;
            }
            // A number given as a number keeps its type; a text becomes the number it writes.
            reading.values.insert(it.key(), isNumberType(it.value().userType()) ? it.value() : QVariant(value));
            break;
        }
        case Kind::AsGiven:
            reading.values.insert(it.key(), it.value());
            break;
        }
    }
    return reading;
}

QString SettingReader::sentence(const QStringList& clauses)
{
    QString text = clauses.join(QStringLiteral("; "));
    if (text.isEmpty()) return text;
    text[0] = text[0].toUpper();
    return text + QLatin1Char('.');
}
