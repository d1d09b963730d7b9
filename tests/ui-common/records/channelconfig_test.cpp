// The channel display record and its stored form, as presets and the view state keep it.

#include "../uitesthelpers.h"

#include "records/channelconfig.h"

#include <qcustomplot.h>

#include <QDataStream>

#include <gtest/gtest.h>

TEST(ChannelConfig, NewRecordHasTheDocumentedDefaults)
{
    const ChannelConfig c;
    EXPECT_FALSE(c.color.isValid());
    EXPECT_DOUBLE_EQ(c.weight, 1.0);
    EXPECT_EQ(c.style, int(Qt::SolidLine));
    EXPECT_EQ(c.axisType, 1);
    EXPECT_FALSE(c.visible);
    EXPECT_FALSE(c.logScale);
    EXPECT_EQ(c.axis, nullptr);
}

TEST(ChannelConfig, WrittenWithoutAxisHasSixKeysAndReadsBack)
{
    ChannelConfig c;
    c.color = QColor(1, 2, 3);
    c.weight = 4.0;
    c.style = Qt::DashDotLine;
    c.axisType = 2;
    c.visible = true;
    c.logScale = true;
    const QVariantMap map = c.toVariantMap();
    EXPECT_EQ(map.keys(), (QStringList{"axisType", "color", "logScale", "style", "visible", "weight"}));
    EXPECT_EQ(map.value("style").userType(), qMetaTypeId<Qt::PenStyle>());
    const ChannelConfig back = ChannelConfig::fromVariantMap(map);
    EXPECT_EQ(back.color, QColor(1, 2, 3));
    EXPECT_DOUBLE_EQ(back.weight, 4.0);
    EXPECT_EQ(back.style, int(Qt::DashDotLine));
    EXPECT_EQ(back.axisType, 2);
    EXPECT_TRUE(back.visible);
    EXPECT_TRUE(back.logScale);
    EXPECT_EQ(back.axis, nullptr);
}

TEST(ChannelConfig, WrittenWithAxisAddsItsRange)
{
    QCustomPlot plot;
    auto* axis = new QCPAxis(plot.axisRect(), QCPAxis::atLeft);
    axis->setRange(-2.5, 7.0);
    ChannelConfig c;
    c.axis = axis;
    const QVariantMap map = c.toVariantMap();
    EXPECT_DOUBLE_EQ(map.value("rangeLower").toDouble(), -2.5);
    EXPECT_DOUBLE_EQ(map.value("rangeUpper").toDouble(), 7.0);
    delete axis;
}

TEST(ChannelConfig, DamagedEntriesReadAsTheMissingValues)
{
    struct Case { const char* what; QVariantMap map; QColor color; double weight; int style; int axisType; bool visible; };
    const Case cases[] = {
        {"empty", {}, QColor(), 0.0, int(Qt::NoPen), 0, false},
        {"style as a number", {{"style", 3}}, QColor(), 0.0, int(Qt::DotLine), 0, false},
        {"colour as a name", {{"color", "red"}, {"weight", "2.5"}}, QColor(Qt::red), 2.5, int(Qt::NoPen), 0, false},
        {"wrong types", {{"color", QVariantList{1}}, {"weight", "heavy"}, {"style", "x"}, {"axisType", "left"}},
         QColor(), 0.0, int(Qt::NoPen), 0, false},
        // A style far outside the enumeration would make a pen Qt cannot draw.
        {"style out of range", {{"style", 4000}, {"visible", true}}, QColor(), 0.0, int(Qt::NoPen), 0, true},
    };
    for (const Case& c : cases) {
        const ChannelConfig r = ChannelConfig::fromVariantMap(c.map);
        EXPECT_EQ(r.color.isValid(), c.color.isValid()) << c.what;
        if (c.color.isValid()) {
            EXPECT_EQ(r.color, c.color) << c.what;
        }
        EXPECT_DOUBLE_EQ(r.weight, c.weight) << c.what;
        EXPECT_EQ(r.style, c.style) << c.what;
        EXPECT_EQ(r.axisType, c.axisType) << c.what;
        EXPECT_EQ(r.visible, c.visible) << c.what;
        EXPECT_FALSE(r.logScale) << c.what;
    }
}

TEST(ChannelConfig, EntryKeepsDashedStyleAndUnsetColourThroughADataStream)
{
    CUI();  // registers the stream forms of the interface's value types
    ChannelConfig c;
    c.style = Qt::DashLine;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << QVariant(c.toVariantMap());
    }
    QDataStream in(bytes);
    QVariant back;
    in >> back;
    const ChannelConfig r = ChannelConfig::fromVariantMap(back.toMap());
    EXPECT_EQ(r.style, int(Qt::DashLine));
    EXPECT_FALSE(r.color.isValid());
}

TEST(ChannelConfig, MetaTypesAreRegisteredByName)
{
    EXPECT_EQ(QMetaType::type("ChannelConfig"), qMetaTypeId<ChannelConfig>());
    EXPECT_EQ(QMetaType::type("ConfigPtr"), qMetaTypeId<ConfigPtr>());
}
