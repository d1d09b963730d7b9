#include "records/channelconfig.h"

#include <qcustomplot.h>

void registerChannelConfigTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<ChannelConfig>("ChannelConfig");
        qRegisterMetaType<ConfigPtr>("ConfigPtr");
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {
// Registered when the library is loaded, so variants of either type work before any view exists.
const bool s_typesRegistered = (registerChannelConfigTypes(), true);
} // namespace

QVariantMap ChannelConfig::toVariantMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("color"), QVariant::fromValue(color));
    map.insert(QStringLiteral("weight"), weight);
    map.insert(QStringLiteral("style"), QVariant::fromValue(Qt::PenStyle(style)));
    map.insert(QStringLiteral("visible"), visible);
    map.insert(QStringLiteral("logScale"), logScale);
    map.insert(QStringLiteral("axisType"), axisType);
    if (axis) {
        map.insert(QStringLiteral("rangeLower"), axis->range().lower);
        map.insert(QStringLiteral("rangeUpper"), axis->range().upper);
    }
    return map;
}

ChannelConfig ChannelConfig::fromVariantMap(const QVariantMap& map)
{
    ChannelConfig c;
    const QVariant color = map.value(QStringLiteral("color"));
    c.color = color.userType() == QMetaType::QColor ? color.value<QColor>()
              : color.canConvert<QColor>()          ? color.value<QColor>()
                                                    : QColor();
    bool ok = false;
    c.weight = map.value(QStringLiteral("weight")).toDouble(&ok);
    if (!ok) c.weight = 0.0;
    const QVariant style = map.value(QStringLiteral("style"));
    if (style.userType() == qMetaTypeId<Qt::PenStyle>()) {
        c.style = int(style.value<Qt::PenStyle>());
    } else {
        const int number = style.toInt(&ok);
        c.style = ok && number >= Qt::NoPen && number <= Qt::CustomDashLine ? number : int(Qt::NoPen);
    }
    c.visible = map.value(QStringLiteral("visible")).toBool();
    c.logScale = map.value(QStringLiteral("logScale")).toBool();
    c.axisType = map.value(QStringLiteral("axisType")).toInt();
    c.axis = nullptr;
    return c;
}
