#pragma once

#include "ostrelui_global.h"
#include "commonui/uimetatypes.h"

#include <armadillo>
#include <qcustomplot.h>

#include <QColor>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVector>

// How the transfer curve of a colour map runs between its control points.
enum PointInterpolationMode { pimLinear = 0, pimSpline = 1 };

// A user-defined colour map: colour stops along positions 0 to 1, how colours blend between them,
// and the control points of a transfer curve that bends data positions onto gradient positions.
struct OSTREL_UI_COMMON_EXPORT ColorMap
{
    QString name;
    QMap<double, QColor> stops;
    QVector<QPointF> controlPoints;
    PointInterpolationMode pi = pimLinear;
    QCPColorGradient::ColorInterpolation ci = QCPColorGradient::ciRGB;

    // One colour per value: each value is first carried through the transfer curve (the control
    // points with (0, 0) and (1, 1) added, read from each point's y to its x; a monotone spline when
    // pi is set, straight lines otherwise), then coloured from the stops. Control points that cannot
    // shape a curve (not finite, outside 0 to 1, or repeating a y already used) are left out and the
    // rest taken in order of y. A value that is not a number gives a transparent colour.
    QVector<QColor> colors(const arma::Col<double>& values) const;

    // The gradient of the plotting library with this map's stops and colour interpolation.
    QCPColorGradient gradient() const;

    bool operator==(const ColorMap& other) const;
    bool operator!=(const ColorMap& other) const { return !(*this == other); }
};

using ColorMapsList = QList<ColorMap>;

Q_DECLARE_METATYPE(ColorMap)
Q_DECLARE_METATYPE(PointInterpolationMode)

// One map as a variant map with the keys "name", "stops", "controlPoints", "pi" and "ci".
OSTREL_UI_COMMON_EXPORT QDataStream& operator<<(QDataStream& stream, const ColorMap& map);
// Missing or unconvertible keys give the field's default.
OSTREL_UI_COMMON_EXPORT QDataStream& operator>>(QDataStream& stream, ColorMap& map);
// The number of maps as a 32-bit integer, then each map.
OSTREL_UI_COMMON_EXPORT QDataStream& operator<<(QDataStream& stream, const ColorMapsList& list);
// Stops at the first stream error; a count that the remaining bytes cannot hold (each map takes at
// least four) marks the stream corrupt and reads nothing.
OSTREL_UI_COMMON_EXPORT QDataStream& operator>>(QDataStream& stream, ColorMapsList& list);

// Registers "ColorMap", "ColorMapsList", "PointInterpolationMode" and
// "QCPColorGradient::ColorInterpolation" (with the stream forms the settings store uses). Called by
// the facade with the other value types of the user interface.
OSTREL_UI_COMMON_EXPORT void registerColorMapMetaTypes();
