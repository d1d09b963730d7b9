#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

namespace OstrelHelpers {
struct CorrelatedData2D;
}

// The chi-squared quantile for two degrees of freedom: -2 ln(1 - p), NaN outside [0, 1],
// 0 at 0 and +infinity at 1.
OSTREL_UI_COMMON_EXPORT double chiSquared2Quantile(double probability);

// Draws the confidence ellipse of a point (x, y) with one-sigma uncertainties sx, sy and error
// correlation rho as a closed curve of 100 points. Null axes mean the plot's xAxis and yAxis; a
// null layer leaves the curve on the plot's current layer. A failed decomposition gives an empty
// curve without pen, brush or layer. No replot.
OSTREL_UI_COMMON_EXPORT QCPCurve* drawErrorEllipse(QCustomPlot* plot, double x, double sx, double y, double sy,
                                                   double rho, const QBrush& brush, const QPen& pen,
                                                   QCPLayer* layer = nullptr, QCPAxis* keyAxis = nullptr,
                                                   QCPAxis* valueAxis = nullptr, double confidence = 0.95);

OSTREL_UI_COMMON_EXPORT QCPCurve* drawErrorEllipse(QCustomPlot* plot, const OstrelHelpers::CorrelatedData2D& data,
                                                   const QBrush& brush, const QPen& pen, QCPLayer* layer = nullptr,
                                                   QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr,
                                                   double confidence = 0.95);

// The least size, in pixels, of the marker at the centre of an analysis drawn as an ellipse.
inline constexpr double kAnalysisMarkerSize = 5.0;

// The layer "analyses", directly above the plot's "main" layer, made at the first call: analyses drawn
// there lie above the lines and curves drawn on the main layer (a fitted line, a concordia curve).
OSTREL_UI_COMMON_EXPORT QCPLayer* analysesLayer(QCustomPlot* plot);

// Marks the centres (x[i], y[i]) of analyses with filled discs of kAnalysisMarkerSize pixels in the
// colour: one graph without line, on the layer and axes (null as for drawErrorEllipse), in no legend.
// At a range many times an ellipse's size the ellipse is a pixel across; its marker keeps the analysis
// in sight at any range, and drawn before the ellipses it lies under them. Points that are not finite
// are left out.
OSTREL_UI_COMMON_EXPORT QCPGraph* markAnalyses(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                                               const QColor& colour, QCPLayer* layer = nullptr,
                                               QCPAxis* keyAxis = nullptr, QCPAxis* valueAxis = nullptr);
