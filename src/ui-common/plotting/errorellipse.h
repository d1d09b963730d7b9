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
