#include "jsonobjectlayout.h"
#include "jsontextwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

QByteArray qtText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray qtText(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QString fromUnits(std::initializer_list<ushort> units)
{
    QString s;
    for (ushort u : units)
        s.append(QChar(u));
    return s;
}

// Doubles of every kind: whole and fractional, the edges of the 64-bit and 53-bit ranges, the
// extremes of the format, subnormals, signed zeros and the values JSON has no word for.
const double kNumbers[] = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.1,
                           -1.5,
                           1e-5,
                           1e-7,
                           0.0001,
                           123456.5,
                           123456789.123,
                           1e6,
                           1.5e6,
                           1e15 + 0.5,
                           4503599627370497.0,
                           9007199254740992.0,
                           9007199254740993.0,
                           1e16,
                           1e17,
                           9.2e18,
                           9223372036854775807.0,
                           -9.3e18,
                           1e19,
                           12345678901234567890.0,
                           18446744073709549568.0, // the largest double below 2^64
                           18446744073709551616.0, // 2^64
                           -18446744073709551616.0,
                           1e20,
                           1e21,
                           1e300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::lowest(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::epsilon(),
                           1.0 / 3.0,
                           2.0 / 3.0 * 1e-300,
                           std::nan(""),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};

} // namespace

// Every number as QJsonDocument writes it, one at a time so a mismatch names the value.
TEST(JsonTextWriter, WritesNumbersAsQJsonDocumentDoes)
{
    for (double number : kNumbers) {
        QJsonArray array;
        array.append(number);
        EXPECT_EQ(JsonTextWriter::document(array), qtText(array)) << "for " << number;
    }
}

// A few thousand random bit patterns (fixed seed), which reach exponents and mantissas the table
// does not, and random integers of every size.
TEST(JsonTextWriter, WritesRandomNumbersAsQJsonDocumentDoes)
{
    std::mt19937_64 random(60);
    QJsonArray bits;
    QJsonArray wholes;
    for (int i = 0; i < 4000; ++i) {
        const quint64 pattern = random();
        double d;
        std::memcpy(&d, &pattern, sizeof d);
        bits.append(d);
        wholes.append(double(qint64(random() >> (random() % 64))) * ((i & 1) ? -1 : 1));
    }
    EXPECT_EQ(JsonTextWriter::document(bits), qtText(bits));
    EXPECT_EQ(JsonTextWriter::document(wholes), qtText(wholes));
}

// Where the plain and the exponent form change places: one to seventeen digits at every decimal
// place from 10^-9 to 10^25, each sign, and the neighbouring doubles of each (random bit patterns
// seldom land near these).
TEST(JsonTextWriter, WritesNumbersNearTheChangeOfFormAsQJsonDocumentDoes)
{
    std::mt19937_64 random(61);
    QJsonArray numbers;
    for (int digits = 1; digits <= 17; ++digits) {
        for (int place = -9; place <= 25; ++place) {
            const double mantissa = std::floor(std::ldexp(double(random() >> 11), -53) * std::pow(10.0, digits));
            for (const double base : {mantissa, std::pow(10.0, digits - 1), std::pow(10.0, digits) - 1}) {
                const double value = base * std::pow(10.0, place - digits);
                for (const double near : {value, std::nextafter(value, 0.0), std::nextafter(value, 1e300)}) {
                    numbers.append(near);
                    numbers.append(-near);
                }
            }
        }
    }
    const QByteArray ours = JsonTextWriter::document(numbers);
    const QByteArray qts = qtText(numbers);
    ASSERT_EQ(ours.count('\n'), qts.count('\n'));
    const QList<QByteArray> ourLines = ours.split('\n');
    const QList<QByteArray> qtLines = qts.split('\n');
    for (int i = 0; i < ourLines.size(); ++i)
        EXPECT_EQ(ourLines.at(i), qtLines.at(i)) << "line " << i;
}

TEST(JsonTextWriter, WritesTextsAsQJsonDocumentDoes)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("\b\f\n\r\t"),
        fromUnits({0x0000, 0x0001, 0x001f, 0x0020, 0x007e, 0x007f}),
        QString::fromUtf8("é ü ß µ ± ² °"),      // two UTF-8 bytes
        QString::fromUtf8("€ ‰ ✓ \u2028 \u2029 \ufeff \uffff"), // three
        QString::fromUtf8("😀 𝛼 \U0010ffff"),    // surrogate pairs, four
        fromUnits({0xd800}),                     // surrogates without partners
        fromUnits({0xdc00, 0xd83d}),
        fromUnits({'a', 0xd83d, 'b', 0xde00, 0xd83d, 0xde00}),
        QString::fromUtf8("\xed\xa0\x80 \xff"), // bad UTF-8, read as replacement characters
    };
    for (const QString& text : texts) {
        QJsonArray array;
        array.append(text);
        EXPECT_EQ(JsonTextWriter::document(array), qtText(array)) << text.toStdString();
        // Keys are written the same way.
        QJsonObject object;
        object.insert(text, 1);
        EXPECT_EQ(JsonTextWriter::document(object), qtText(object)) << text.toStdString();
    }
}

TEST(JsonTextWriter, WritesNestingAndEmptyContainersAsQJsonDocumentDoes)
{
    QJsonObject nested;
    nested.insert(QStringLiteral("empty object"), QJsonObject());
    nested.insert(QStringLiteral("empty array"), QJsonArray());
    nested.insert(QStringLiteral("true"), true);
    nested.insert(QStringLiteral("false"), false);
    nested.insert(QStringLiteral("null"), QJsonValue::Null);
    nested.insert(QStringLiteral("deep"),
                  QJsonArray{QJsonArray{QJsonArray{}}, QJsonObject{{"a", QJsonObject{}}}, QJsonArray{1, "x", QJsonValue::Null}});
    QJsonObject top;
    top.insert(QStringLiteral("nested"), nested);
    top.insert(QStringLiteral("list"), QJsonArray{QJsonObject(), QJsonArray(), 2.5, false});

    const QJsonObject objects[] = {QJsonObject(), nested, top};
    for (const QJsonObject& object : objects)
        EXPECT_EQ(JsonTextWriter::document(object), qtText(object));
    const QJsonArray arrays[] = {QJsonArray(), QJsonArray{top}, QJsonArray{QJsonArray(), QJsonObject(), 0}};
    for (const QJsonArray& array : arrays)
        EXPECT_EQ(JsonTextWriter::document(array), qtText(array));
}

// Objects drawn from one key list come out as the QJsonObject that inserting the present slots in
// the list's order gives: sorted (capitals before small letters, keys outside ASCII last, by UTF-16
// units), absent slots left out, of repeated keys the last present slot kept.
TEST(JsonObjectLayout, WritesWhatInsertingTheSlotsInOrderGives)
{
    const QStringList keys = {QStringLiteral("b"),
                              QStringLiteral("B"),
                              QStringLiteral("a"),
                              QString::fromUtf8("é"),
                              QString::fromUtf8("😀"),
                              QString::fromUtf8("\uffff"),
                              QStringLiteral("b"),
                              QStringLiteral("Zr90 Int2SE"),
                              QStringLiteral("Zr90"),
                              QString(),
                              QStringLiteral("a"),
                              QStringLiteral("Zr90_LOD_Pettke"),
                              QStringLiteral("b"),
                              QStringLiteral("quote\"")};
    const QJsonValue absent(QJsonValue::Undefined);
    const QJsonValue null(QJsonValue::Null);
    const QJsonValue object = QJsonObject{{"x", 1}};
    const std::vector<std::vector<QJsonValue>> cases = {
        {},                                                                   // nothing present
        {1, 2, null, 3, 4, 5, 6, 7.5, 8.25, 9, object, std::nan(""), 10, "q"}, // every slot
        {1, 2, null, 3, 4, 5, absent, 7.5, 8.25, 9, absent, 1e300, absent},   // later slots of a key absent
        {absent, 2, null, absent, 4, absent, 6, absent, -0.0, absent, object, absent, absent, "q"},
        {1, absent, absent},                                                   // shorter than the list
    };
    const JsonObjectLayout layout(keys);
    ASSERT_EQ(layout.size(), keys.size());
    for (size_t c = 0; c < cases.size(); ++c) {
        QJsonObject expected;
        for (size_t slot = 0; slot < cases[c].size(); ++slot)
            if (cases[c][slot].type() != QJsonValue::Undefined) expected.insert(keys.at(int(slot)), cases[c][slot]);
        JsonTextWriter writer;
        layout.write(writer, cases[c]);
        EXPECT_EQ(writer.take(), qtText(expected)) << "case " << c;
    }
    // Inside another object, as a record's results are written.
    JsonTextWriter writer;
    writer.beginObject();
    writer.key(QStringLiteral("Results"));
    layout.write(writer, cases[1]);
    writer.endObject();
    QJsonObject expected;
    for (size_t slot = 0; slot < cases[1].size(); ++slot)
        expected.insert(keys.at(int(slot)), cases[1][slot]);
    EXPECT_EQ(writer.take(), qtText(QJsonObject{{"Results", expected}}));
}

// A writer closing an object inside a document the caller builds member by member.
TEST(JsonTextWriter, BuildsADocumentMemberByMember)
{
    JsonTextWriter writer;
    writer.beginObject();
    writer.key(QStringLiteral("Name"));
    writer.text(QStringLiteral("NIST612_1"));
    writer.key(QStringLiteral("Results"));
    writer.beginObject();
    writer.key(QStringLiteral("Pb208"));
    writer.number(12.5);
    writer.key(QStringLiteral("Pb208 Int2SE"));
    writer.null();
    writer.endObject();
    writer.key(QStringLiteral("SpotSize"));
    writer.number(40);
    writer.endObject();
    // Written by hand as QJsonDocument::Indented lays it out.
    EXPECT_EQ(writer.take(), QByteArray("{\n"
                                        "    \"Name\": \"NIST612_1\",\n"
                                        "    \"Results\": {\n"
                                        "        \"Pb208\": 12.5,\n"
                                        "        \"Pb208 Int2SE\": null\n"
                                        "    },\n"
                                        "    \"SpotSize\": 40\n"
                                        "}\n"));
    // The writer starts over after take().
    writer.array(QJsonArray());
    EXPECT_EQ(writer.take(), QByteArray("[\n]\n"));
}
