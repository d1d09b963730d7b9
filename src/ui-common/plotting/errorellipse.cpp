#include "plotting/errorellipse.h"

#include "python/ages.h"

#include <armadillo>

#include <QDebug>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

double chiSquared2Quantile(double probability)
{
    if (std::isnan(probability) || probability < 0.0 || probability > 1.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (probability == 0.0) return 0.0;
    if (probability == 1.0) return std::numeric_limits<double>::infinity();
    // The chi-squared distribution of two degrees of freedom is exponential with mean 2.
    return -2.0 * std::log1p(-probability);
}

namespace {

struct Axes
{
    double a = 0.0; // semi-axis along phi (smaller eigenvalue)
    double b = 0.0; // semi-axis across it
    double phi = 0.0;
};

Axes ellipseAxes(double sx, double sy, double rho, double confidence)
{
    const double c = sx * rho * sy;
    const arma::mat cov = {{sx * sx, c}, {c, sy * sy}};
    if (!cov.is_finite()) throw std::runtime_error("The was a problem plotting an ellipse.");
    arma::vec values;
    arma::mat vectors;
    if (!arma::eig_sym(values, vectors, cov, "dc")) throw std::runtime_error("The was a problem plotting an ellipse.");
    if (values.has_nan()) throw std::runtime_error("The was a problem plotting an ellipse.");
    const arma::uvec order = arma::sort_index(values, "ascend");
    values = values(order);
    vectors = vectors.cols(order);
    // A perfectly correlated pair has one eigenvalue 0, which rounding may push just below it;
    // keep that a segment. Clearly negative ones (|rho| > 1) stay and give NaN points.
    const double scale = arma::abs(values).max();
    for (double& v : values)
        if (v < 0.0 && -v <= 64.0 * std::numeric_limits<double>::epsilon() * scale) v = 0.0;

    Axes axes;
    axes.phi = std::atan2(vectors(1, 0), vectors(0, 0));
    const double q = chiSquared2Quantile(confidence);
    axes.a = std::sqrt(q) * std::sqrt(values(0));
    axes.b = std::sqrt(q) * std::sqrt(values(1));
    return axes;
}

} // namespace

QCPCurve* drawErrorEllipse(QCustomPlot* plot, double x, double sx, double y, double sy, double rho,
                           const QBrush& brush, const QPen& pen, QCPLayer* layer, QCPAxis* keyAxis,
                           QCPAxis* valueAxis, double confidence)
{
    if (!plot) return nullptr;
    if (!keyAxis) keyAxis = plot->xAxis;
    if (!valueAxis) valueAxis = plot->yAxis;

    Axes axes;
    try {
        axes = ellipseAxes(sx, sy, rho, confidence);
    } catch (const std::exception& e) {
        qDebug() << Q_FUNC_INFO << e.what();
        return new QCPCurve(keyAxis, valueAxis);
    }

    constexpr int kPoints = 100;
    const double step = 2.0 * M_PI / (kPoints - 1);
    const double cosPhi = std::cos(axes.phi);
    const double sinPhi = std::sin(axes.phi);
    QVector<double> xs(kPoints), ys(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const double t = i == kPoints - 1 ? 2.0 * M_PI : i * step;
        const double ct = std::cos(t);
        const double st = std::sin(t);
        xs[i] = x + axes.a * cosPhi * ct - axes.b * sinPhi * st;
        ys[i] = y + axes.a * sinPhi * ct + axes.b * cosPhi * st;
    }

    auto* curve = new QCPCurve(keyAxis, valueAxis);
    curve->setData(xs, ys);
    if (layer) curve->setLayer(layer);
    curve->setPen(pen);
    curve->setBrush(brush);
    curve->setLineStyle(QCPCurve::lsLine);
    return curve;
}

QCPCurve* drawErrorEllipse(QCustomPlot* plot, const OstrelHelpers::CorrelatedData2D& data, const QBrush& brush,
                           const QPen& pen, QCPLayer* layer, QCPAxis* keyAxis, QCPAxis* valueAxis, double confidence)
{
    return drawErrorEllipse(plot, data.x, data.sx, data.y, data.sy, data.rho, brush, pen, layer, keyAxis, valueAxis,
                            confidence);
}

QCPLayer* analysesLayer(QCustomPlot* plot)
{
    if (!plot) return nullptr;
    const QString name = QStringLiteral("analyses");
    if (QCPLayer* existing = plot->layer(name)) return existing;
    QCPLayer* main = plot->layer(QStringLiteral("main"));
    if (!plot->addLayer(name, main ? main : plot->currentLayer(), QCustomPlot::limAbove)) return nullptr;
    return plot->layer(name);
}

QCPGraph* markAnalyses(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y, const QColor& colour,
                       QCPLayer* layer, QCPAxis* keyAxis, QCPAxis* valueAxis)
{
    if (!plot) return nullptr;
    if (!keyAxis) keyAxis = plot->xAxis;
    if (!valueAxis) valueAxis = plot->yAxis;
    QVector<double> keys, values;
    const int n = std::min(x.size(), y.size());
    keys.reserve(n);
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        keys << x[i];
        values << y[i];
    }
    auto* graph = new QCPGraph(keyAxis, valueAxis);
    graph->removeFromLegend();
    if (layer) graph->setLayer(layer);
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, kAnalysisMarkerSize));
    graph->setSelectable(QCP::stNone);
    graph->setData(keys, values);
    return graph;
}
