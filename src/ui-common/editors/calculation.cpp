/*
 * Converts calculation rows to and from the variant map they are kept in, and declares the
 * matching setting. fromMap and toMap use the same keys as the declaration, so a key renamed in
 * one must be renamed in the others. Reading is lenient: bad types become 0 and malformed rows
 * become blank ones instead of failing.
 */
#include "editors/calculation.h"
#include "python/ostrelpythoninterface.h"

#include <QMetaEnum>

#include <cmath>

Calculation::Calculation() = default;
Calculation::Calculation(const Calculation& other) = default;
Calculation::Calculation(Calculation&& other) noexcept = default;
Calculation& Calculation::operator=(const Calculation& other) = default;
Calculation& Calculation::operator=(Calculation&& other) noexcept = default;
Calculation::~Calculation() = default;

namespace calculations {

qint32 typeFromVariant(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // The range is checked before rounding because the result must fit 32 bits. 2.6 becomes 3,
        // while 3000000000, infinity and NaN become 0.
        if (!std::isfinite(number) || std::abs(number) > 2147483647.0)
            return 0;
        return qint32(std::lround(number));
    }
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        const QMetaEnum e = QMetaEnum::fromType<OstrelPythonInterface::TimeSeriesDataType>();
        bool ok = false;
        // The text must be a key of the enumeration; digits such as "2" are not a key and give 0.
        const int v = e.keyToValue(value.toString().toUtf8().constData(), &ok);
        return ok ? v : 0;
    }
    default:
        return 0;
    }
}

QList<Calculation> fromMap(const QVariantMap& map)
{
    QList<Calculation> rows;
    const QVariant list = map.value(QStringLiteral("calculations"));
    // A string list is accepted too, but its entries are not maps, so each becomes a blank row.
    if (list.userType() != QMetaType::QVariantList && list.userType() != QMetaType::QStringList)
        return rows;
    for (const QVariant& entry : list.toList()) {
        Calculation row;
        if (entry.userType() != QMetaType::QVariantMap) {
            // A blank row keeps the following rows at their stored positions. The fields are
            // cleared explicitly so that the result does not depend on the defaults of a new
            // Calculation.
            row.name.clear();
            row.expression.clear();
            row.type = 0;
            rows.append(row);
            continue;
        }
        const QVariantMap m = entry.toMap();
        const auto text = [&m](const char* key) { return m.value(QString::fromLatin1(key)).toString(); };
        // A missing key reads as an empty text, and a missing type as 0.
        row.name = text("name");
        row.expression = text("expression");
        row.type = typeFromVariant(m.value(QStringLiteral("type")));
        rows.append(row);
    }
    return rows;
}

SettingDeclaration declaration(const QString& key)
{
    // A default-made row supplies the defaults for name and expression, so they follow the class.
    const Calculation made;
    // The codes 1, 2 and 4 are listed in the order of the three choice names, so the two lists
    // must be changed together.
    const SettingDeclaration row = SettingDeclaration::record(
        QStringLiteral("calculation"),
        {SettingDeclaration::text(QStringLiteral("name"), made.name),
         SettingDeclaration::text(QStringLiteral("expression"), made.expression),
         SettingDeclaration::choice(QStringLiteral("type"),
                                    {QStringLiteral("Input"), QStringLiteral("Intermediate"), QStringLiteral("Output")},
                                    QStringLiteral("Intermediate"))
             .withCodes({1, 2, 4})});
    return SettingDeclaration::record(key, {SettingDeclaration::list(QStringLiteral("calculations"), row)});
}

QVariantMap toMap(const QList<Calculation>& rows)
{
    // No rows still give a map with an empty list, which fromMap reads back as no rows.
    QVariantList list;
    for (const Calculation& row : rows)
        list.append(QVariantMap{{QStringLiteral("name"), row.name},
                                {QStringLiteral("expression"), row.expression},
                                {QStringLiteral("type"), row.type}});
    return {{QStringLiteral("calculations"), list}};
}

} // namespace calculations
