#pragma once

#include "ostrelui_global.h"
#include "plotting/ostrelcustomplot.h"

#include <qcustomplot.h>

#include <QVariantMap>

class QIODevice;

Q_DECLARE_METATYPE(QCPErrorBars::ErrorType)

// The steps of the plot state (OstrelCustomPlot::toVariantMap and restoreFromMap): one writer and
// one reader per kind of object, and the encodings of the values they share. Readers never fail:
// absent or unusable values read as the defaults of their kind.
namespace plotstate {

using Features = OstrelCustomPlot::IOFeatures;

// Layers.
OSTREL_UI_COMMON_EXPORT QVariantMap layerToMap(const OstrelCustomPlot* plot, Features features, QCPLayer* layer);

// Axes.
OSTREL_UI_COMMON_EXPORT QVariantMap axisToMap(Features features, QCPAxis* axis);
OSTREL_UI_COMMON_EXPORT void restoreAxis(QVariantMap entry, QCPAxis* axis);

// Graphs and gradient graphs.
OSTREL_UI_COMMON_EXPORT QVariantMap graphToMap(const QCustomPlot* plot, Features features, QCPGraph* graph);
OSTREL_UI_COMMON_EXPORT void restoreGraph(OstrelCustomPlot* plot, QVariantMap entry, QCPGraph* graph);

// Text items (plain and rich).
OSTREL_UI_COMMON_EXPORT QVariantMap textItemToMap(QCPItemText* item);
OSTREL_UI_COMMON_EXPORT void restoreTextItem(QVariantMap entry, QCPItemText* item);

// Line and rectangle items.
OSTREL_UI_COMMON_EXPORT QVariantMap lineItemToMap(QCPItemLine* item);
OSTREL_UI_COMMON_EXPORT void restoreLineItem(QVariantMap entry, QCPItemLine* item);
OSTREL_UI_COMMON_EXPORT QVariantMap rectItemToMap(QCPItemRect* item);
OSTREL_UI_COMMON_EXPORT void restoreRectItem(QVariantMap entry, QCPItemRect* item);

// Error bars.
OSTREL_UI_COMMON_EXPORT QVariantMap errorBarsToMap(const QCustomPlot* plot, Features features, QCPErrorBars* bars);
OSTREL_UI_COMMON_EXPORT void restoreErrorBars(OstrelCustomPlot* plot, QVariantMap entry, QCPErrorBars* bars);

// Curves.
OSTREL_UI_COMMON_EXPORT QVariantMap curveToMap(const QCustomPlot* plot, Features features, QCPCurve* curve);
OSTREL_UI_COMMON_EXPORT void restoreCurve(QVariantMap entry, QCPCurve* curve);

// The state as a file: a QDataStream of the map. Reading gives an empty map and false when the
// stream is cut short or does not hold a state; counts beyond the data are refused before anything
// is allocated for them.
OSTREL_UI_COMMON_EXPORT bool writeToDevice(QIODevice* device, const QVariantMap& state);
OSTREL_UI_COMMON_EXPORT QVariantMap readFromDevice(QIODevice* device, bool* ok = nullptr);

// How many layer entries a restore applies at most; a state claiming more is cut there.
constexpr int maxLayerEntries = 1000;
// Widget sizes a restore accepts, in pixels.
constexpr int minimumSize = 1;
constexpr int maximumSize = 8192;

} // namespace plotstate
