#pragma once

#include "ostrelui_global.h"
#include "ostreltypes.h"

#include <qcustomplot.h>

#include <QString>
#include <QStringList>

class TimeSeriesData;

// Operations the program adds beside the plotting library (whose header stays as it comes).

// Replaces the graph's points by the pairs (keys[i], values[i]), up to the shorter of the two
// vectors; sorted by key unless alreadySorted.
OSTREL_UI_COMMON_EXPORT void setGraphData(QCPGraph* graph, const arma::Col<double>& keys,
                                          const arma::Col<double>& values, bool alreadySorted = false);
// The channel's times as keys and its values, divided by their largest number when normalise is
// set (an empty channel then throws the numeric library's "no elements" error).
OSTREL_UI_COMMON_EXPORT void setGraphData(QCPGraph* graph, const TimeSeriesData& series, bool normalise = false,
                                          bool alreadySorted = false);
// The values of the points of a graph made from (keys, values) in the order the graph keeps them,
// sorted by key (stable, so equal keys keep their order): element i belongs to the point with the
// i-th smallest key. Colour data and error bars picked beside a graph's keys are put in its order
// with this. Throws std::runtime_error for a NaN key or fewer values than keys; extra values are
// left out.
OSTREL_UI_COMMON_EXPORT arma::Col<double> valuesInKeyOrder(const arma::Col<double>& keys, const arma::Col<double>& values);
// Replaces the bars by the first min(keys, values) pairs, sorted by key.
OSTREL_UI_COMMON_EXPORT void setBarsData(QCPBars* bars, const arma::Col<double>& keys,
                                         const arma::Col<double>& values);

// Adds a graph as QCustomPlot::addGraph does and gives it the dynamic property "GraphID", a fresh
// identifier by which error bars find their data graph again. Null axes mean xAxis and yAxis.
OSTREL_UI_COMMON_EXPORT QCPGraph* addIdentifiedGraph(QCustomPlot* plot, QCPAxis* keyAxis = nullptr,
                                                     QCPAxis* valueAxis = nullptr);

// Writes the plot as an SVG document of width x height (0 for the widget's size) with a view box of
// the same size. The background is painted only when it is a visible colour other than white.
OSTREL_UI_COMMON_EXPORT bool saveSvg(QCustomPlot* plot, const QString& fileName, int width = 0, int height = 0,
                                     QCP::ExportPen exportPen = QCP::epAllowCosmetic,
                                     const QString& svgCreator = QString(), const QString& svgTitle = QString());

// The gradient presets of the program: the library's twelve (0 gpGrayscale ... 11 gpHues) and
// 12 gpViridis, 13 gpBatlow, which the program builds itself. One table serves every lookup.
namespace gradientpresets {
constexpr int gpViridis = 12;
constexpr int gpBatlow = 13;
constexpr int count = 14;
// The keys in value order, "gpGrayscale" to "gpBatlow".
OSTREL_UI_COMMON_EXPORT const QStringList& keys();
// The key of a value, empty outside 0..13.
OSTREL_UI_COMMON_EXPORT QString key(int preset);
// The value of a key (exact match), -1 when no preset has it.
OSTREL_UI_COMMON_EXPORT int value(const QString& key);
// The gradient of a preset; a value outside 0..13 gives the library's default gradient.
OSTREL_UI_COMMON_EXPORT QCPColorGradient gradient(int preset);
} // namespace gradientpresets
