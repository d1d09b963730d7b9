/*
 * Checks that the value types used in settings and variants are known to Qt by name and keep their
 * value when stored. One test sends a sample of each type through an INI file, and another pins
 * the exact bytes written for flags and enumerations. The tests call CUI() first and drop its
 * result, so that the facade exists before type names are looked up.
 */
#include "commonui/commonui.h"
#include "commonui/uimetatypes.h"

#include "testenv.h"

#include <QColor>
#include <QMap>
#include <QMargins>
#include <QPointF>
#include <QSettings>
#include <QVector>

#include <gtest/gtest.h>

namespace {

// Writes the value through an INI settings file, reads it back in a fresh settings object.
QVariant throughIniFile(const QString& key, const QVariant& value)
{
    const QString path = ostreltest::homeDir() + QStringLiteral("/metatypes.ini");
    {
        QSettings out(path, QSettings::IniFormat);
        out.setValue(key, value);
        // Writes the file now, so that status() on the next line can report a failed write.
        out.sync();
        EXPECT_EQ(out.status(), QSettings::NoError);
    }
    QSettings in(path, QSettings::IniFormat);
    return in.value(key);
}

} // namespace

TEST(UIMetaTypesTest, EachRegisteredTypeSurvivesAnIniSettingsRoundTrip)
{
    CUI();
    QMap<double, QColor> stops;
    stops.insert(0.0, QColor(0, 0, 255));
    // The partial alpha of 128 shows whether transparency is stored along with the colour.
    stops.insert(0.5, QColor(10, 200, 30, 128));
    stops.insert(1.0, QColor(255, 0, 0));

    struct Case {
        const char* typeName;
        QVariant value;
    };
    // The samples include awkward values: 1e300 would not fit in a float, and the alignment
    // combines two flags.
    const Case cases[] = {
        {"QVector<double>", QVariant::fromValue(QVector<double>{1.5, -2.25, 1e300})},
        {"Qt::Alignment", QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter))},
        {"QMargins", QVariant::fromValue(QMargins(1, 2, 3, 4))},
        {"QCPItemPosition::PositionType", QVariant::fromValue(QCPItemPosition::ptPlotCoords)},
        {"QMap<double,QColor>", QVariant::fromValue(stops)},
        {"QVector<QPointF>", QVariant::fromValue(QVector<QPointF>{{0.5, 1.0}, {-3.0, 2.5}})},
        {"Qt::PenStyle", QVariant::fromValue(Qt::DashDotLine)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(QMetaType::type(c.typeName), c.value.userType());
        // Gives each type its own key in the one shared file, such as Qt__PenStyle for
        // Qt::PenStyle.
        const QString key = QString::fromLatin1(c.typeName).replace(QLatin1Char(':'), QLatin1Char('_'));
        const QVariant back = throughIniFile(key, c.value);
        // The type is checked apart from the value, because variants of different types can
        // compare equal after conversion.
        EXPECT_EQ(back.userType(), c.value.userType());
        EXPECT_EQ(back, c.value);
    }
}

TEST(UIMetaTypesTest, RangesTravelInVariantsByName)
{
    CUI();
    // Looked up before fromValue is used, since fromValue registers the type itself and would hide
    // a missing registration.
    const int id = QMetaType::type("QCPRange");
    ASSERT_NE(id, QMetaType::UnknownType);
    const QVariant v = QVariant::fromValue(QCPRange(-1.0, 4.0));
    EXPECT_EQ(v.userType(), id);
    EXPECT_EQ(v.value<QCPRange>(), QCPRange(-1.0, 4.0));
}

TEST(UIMetaTypesTest, FlagsAndEnumerationsAreStoredAsOne32BitInteger)
{
    CUI();
    // Stream form: four bytes, big-endian, the flag value (AlignRight 0x2 | AlignVCenter 0x80).
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        const Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
        // The value is passed as an untyped pointer, so the compiler cannot check that the
        // variable matches the type looked up by name.
        ASSERT_TRUE(QMetaType::save(out, QMetaType::type("Qt::Alignment"), &alignment));
    }
    EXPECT_EQ(bytes, QByteArray::fromHex("00000082"));
    bytes.clear();
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        const Qt::PenStyle style = Qt::DotLine; // 3
        ASSERT_TRUE(QMetaType::save(out, QMetaType::type("Qt::PenStyle"), &style));
    }
    EXPECT_EQ(bytes, QByteArray::fromHex("00000003"));
}
