#pragma once

#include "ostrelui_global.h"

#include <QColor>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QVariantMap>

class QCPAxis;
class TimeSeriesData;

// How the time-series view draws one channel: pen, side and scale of its own value axis, and
// whether it is plotted at all. A plain value, copied freely; `axis` is the channel's hidden value
// axis in the main plot's axis rectangle, owned by the plot.
struct OSTREL_UI_COMMON_EXPORT ChannelConfig
{
    QColor color;                 // invalid until the channel is first shown
    double weight = 1.0;          // pen width in pixels
    int style = Qt::SolidLine;    // Qt::PenStyle
    int axisType = 1;             // QCPAxis::atLeft (1) or QCPAxis::atRight (2)
    bool visible = false;
    bool logScale = false;
    QCPAxis* axis = nullptr;

    Qt::PenStyle penStyle() const { return Qt::PenStyle(style); }

    // The stored form used by presets and the view state: "color", "weight", "style", "visible",
    // "logScale", "axisType", and "rangeLower"/"rangeUpper" while the record has an axis.
    QVariantMap toVariantMap() const;
    // Reads the stored form; a missing or unconvertible key gives an invalid colour, weight 0,
    // no pen, false, false and axis side 0. The result has no axis.
    static ChannelConfig fromVariantMap(const QVariantMap& map);
};

using ChannelConfigMap = QMap<QSharedPointer<TimeSeriesData>, ChannelConfig>;
// The view's map handed to its channel model and proxy; they read it and never own it.
using ConfigPtr = ChannelConfigMap*;

Q_DECLARE_METATYPE(ChannelConfig)
Q_DECLARE_METATYPE(ConfigPtr)

// Registers "ChannelConfig" and "ConfigPtr" with the meta-type system (idempotent).
OSTREL_UI_COMMON_EXPORT void registerChannelConfigTypes();
