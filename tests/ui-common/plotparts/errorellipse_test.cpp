#include "plotting/errorellipse.h"

#include "python/ages.h"

#include "../uitesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// -2 ln(0.05), the 95 % quantile of chi-squared with two degrees of freedom (scipy.stats.chi2.ppf).
constexpr double kQ95 = 5.991464547107979;

QVector<QPointF> points(const QCPCurve* curve)
{
    QVector<QPointF> result;
    for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
        result.append(QPointF(it->key, it->value));
    return result;
}

// (p - c)' C^-1 (p - c) for the 2 x 2 covariance of sx, sy and rho, inverted by hand.
double mahalanobis(QPointF p, QPointF c, double sx, double sy, double rho)
{
    const double a = sx * sx, b = sx * sy * rho, d = sy * sy;
    const double det = a * d - b * b;
    const double dx = p.x() - c.x(), dy = p.y() - c.y();
    return (d * dx * dx - 2 * b * dx * dy + a * dy * dy) / det;
}

} // namespace

TEST(ChiSquaredQuantileTest, EdgeValues)
{
    struct Case {
        double p;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{0.95, kQ95}, {0.0, 0.0}, {1.0, inf}, {0.5, 1.3862943611198906} /* 2 ln 2 */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_DOUBLE_EQ(chiSquared2Quantile(c.p), c.expected);
    }
    for (double bad : {-0.1, 1.1, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_TRUE(std::isnan(chiSquared2Quantile(bad))) << bad;
}

TEST(ErrorEllipseTest, EllipsesLieOnTheirConfidenceContour)
{
    // Every point of a proper ellipse is at Mahalanobis distance q from the centre; the contour is
    // closed by repeating its first point.
    struct Case {
        double sx, sy, rho;
    };
    const Case cases[] = {{1.5, 1.5, 0.0}, {2.0, 1.0, 0.5}, {1.0, 2.0, 0.5}, {0.3, 4.0, -0.9}, {1e-3, 2e-3, 0.2}};
    QCustomPlot plot;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " " << c.sy << " " << c.rho);
        QCPCurve* curve = drawErrorEllipse(&plot, 10.0, c.sx, -3.0, c.sy, c.rho, QBrush(Qt::red), QPen(Qt::blue));
        ASSERT_NE(curve, nullptr);
        const auto pts = points(curve);
        ASSERT_EQ(pts.size(), 100);
        EXPECT_NEAR(pts.first().x(), pts.last().x(), 1e-12);
        EXPECT_NEAR(pts.first().y(), pts.last().y(), 1e-12);
        for (const QPointF& p : pts)
            EXPECT_NEAR(mahalanobis(p, {10.0, -3.0}, c.sx, c.sy, c.rho), kQ95, 1e-9);
        EXPECT_EQ(curve->pen().color(), QColor(Qt::blue));
        EXPECT_EQ(curve->brush().color(), QColor(Qt::red));
        EXPECT_EQ(curve->lineStyle(), QCPCurve::lsLine);
        EXPECT_EQ(curve->keyAxis(), plot.xAxis);
        EXPECT_EQ(curve->valueAxis(), plot.yAxis);
    }
}

TEST(ErrorEllipseTest, CircleRadiusAndSwappedUncertainties)
{
    QCustomPlot plot;
    // sx = sy, rho = 0: a circle of radius sqrt(q) * sx = 2.4477 sx.
    QCPCurve* circle = drawErrorEllipse(&plot, 1.0, 2.0, 2.0, 2.0, 0.0, Qt::NoBrush, QPen());
    for (const QPointF& p : points(circle))
        EXPECT_NEAR(std::hypot(p.x() - 1.0, p.y() - 2.0), 2.0 * 2.447746830680816, 1e-9);

    // Swapping sx and sy turns the ellipse by 90 degrees: its extent in x becomes its extent in y.
    const auto extent = [](const QVector<QPointF>& pts) {
        double w = 0, h = 0;
        for (const QPointF& p : pts) {
            w = std::max(w, std::abs(p.x()));
            h = std::max(h, std::abs(p.y()));
        }
        return QPointF(w, h);
    };
    const QPointF wide = extent(points(drawErrorEllipse(&plot, 0, 3.0, 0, 1.0, 0.0, Qt::NoBrush, QPen())));
    const QPointF tall = extent(points(drawErrorEllipse(&plot, 0, 1.0, 0, 3.0, 0.0, Qt::NoBrush, QPen())));
    EXPECT_NEAR(wide.x(), tall.y(), 1e-9);
    EXPECT_NEAR(wide.y(), tall.x(), 1e-9);
    // The widest point falls between two of the 100 samples (steps of 2 pi / 99): within 0.05 %.
    EXPECT_NEAR(wide.x(), 3.0 * 2.447746830680816, 3.0 * 2.447746830680816 * 5e-4);
}

TEST(ErrorEllipseTest, DegenerateAndImpossibleInput)
{
    QCustomPlot plot;
    // rho = 1 with sx = 1, sy = 2: a segment along (1, 2) of half-length sqrt(5 q) about the centre.
    const auto segment = points(drawErrorEllipse(&plot, 5.0, 1.0, 5.0, 2.0, 1.0, Qt::NoBrush, QPen()));
    ASSERT_EQ(segment.size(), 100);
    double longest = 0;
    for (const QPointF& p : segment) {
        EXPECT_NEAR(p.y() - 5.0, 2.0 * (p.x() - 5.0), 1e-9);
        longest = std::max(longest, std::hypot(p.x() - 5.0, p.y() - 5.0));
    }
    EXPECT_NEAR(longest, std::sqrt(5.0 * kQ95), std::sqrt(5.0 * kQ95) * 5e-4); // sampled, as above

    // Confidence 0 collapses to the centre.
    for (const QPointF& p : points(drawErrorEllipse(&plot, 4.0, 1.0, 7.0, 2.0, 0.3, Qt::NoBrush, QPen(), nullptr,
                                                    nullptr, nullptr, 0.0)))
        EXPECT_EQ(p, QPointF(4.0, 7.0));

    // |rho| > 1, confidence 1 or NaN: a curve is still returned, its points are not drawable.
    struct Case {
        double rho, confidence;
    };
    for (const Case& c : {Case{1.5, 0.95}, Case{-2.0, 0.95}, Case{0.5, 1.0}, Case{0.5, std::nan("")}}) {
        SCOPED_TRACE(testing::Message() << c.rho << " " << c.confidence);
        QCPCurve* curve = drawErrorEllipse(&plot, 0, 1.0, 0, 1.0, c.rho, Qt::NoBrush, QPen(Qt::green), nullptr,
                                           nullptr, nullptr, c.confidence);
        ASSERT_NE(curve, nullptr);
        bool anyUnusable = false;
        for (const QPointF& p : points(curve))
            anyUnusable |= !std::isfinite(p.x()) || !std::isfinite(p.y());
        EXPECT_TRUE(anyUnusable);
        EXPECT_EQ(curve->pen().color(), QColor(Qt::green));
    }

    // A covariance that cannot be decomposed: an empty curve, no pen, brush or layer of ours.
    plot.addLayer(QStringLiteral("ellipses"));
    uitest::MessageCapture capture;
    QCPCurve* failed = drawErrorEllipse(&plot, 0, std::nan(""), 0, 1.0, 0.0, QBrush(Qt::red), QPen(Qt::red),
                                        plot.layer(QStringLiteral("ellipses")));
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->data()->isEmpty());
    EXPECT_NE(failed->pen().color(), QColor(Qt::red));
    EXPECT_NE(failed->layer()->name(), QStringLiteral("ellipses"));
    EXPECT_TRUE(capture.contains(QStringLiteral("problem plotting an ellipse")));
}

TEST(ErrorEllipseTest, AxesLayerAndCorrelatedRecord)
{
    QCustomPlot plot;
    plot.addLayer(QStringLiteral("ellipses"));
    QCPLayer* layer = plot.layer(QStringLiteral("ellipses"));
    OstrelHelpers::CorrelatedData2D d;
    d.x = 0.5;
    d.y = 0.08;
    d.sx = 0.01;
    d.sy = 0.002;
    d.rho = 0.7;
    QCPCurve* curve = drawErrorEllipse(&plot, d, Qt::NoBrush, QPen(), layer, plot.xAxis2, plot.yAxis2);
    EXPECT_EQ(curve->layer(), layer);
    EXPECT_EQ(curve->keyAxis(), plot.xAxis2);
    EXPECT_EQ(curve->valueAxis(), plot.yAxis2);
    for (const QPointF& p : points(curve))
        EXPECT_NEAR(mahalanobis(p, {d.x, d.y}, d.sx, d.sy, d.rho), kQ95, 1e-6);
}

TEST(ErrorEllipseTest, Screenshot)
{
    QCustomPlot plot;
    plot.resize(500, 400);
    drawErrorEllipse(&plot, 0, 1.0, 0, 1.0, 0.0, QBrush(QColor(0, 0, 255, 40)), QPen(Qt::blue, 2));
    drawErrorEllipse(&plot, 5, 2.0, 2, 1.0, 0.6, QBrush(QColor(255, 0, 0, 40)), QPen(Qt::red, 2));
    drawErrorEllipse(&plot, -4, 1.0, 4, 2.0, 1.0, Qt::NoBrush, QPen(Qt::darkGreen, 2));
    plot.rescaleAxes();
    plot.xAxis->scaleRange(1.2);
    plot.yAxis->scaleRange(1.2);
    plot.replot();
    uitest::saveScreenshot(&plot, QStringLiteral("plotparts_error_ellipses"));
}

// Analyses whose ellipses are far below a pixel at the range, under a thick line drawn after them on the
// main layer: each keeps its marker, whole and on top, at its centre; points that are not finite are
// left out, and the marks join no legend.
TEST(ErrorEllipseTest, MarkedAnalysesStayInSightAboveALineAtAnyRange)
{
    QCustomPlot plot;
    plot.setAutoAddPlottableToLegend(true);
    QCPLayer* layer = analysesLayer(&plot);
    ASSERT_TRUE(layer);
    EXPECT_EQ(analysesLayer(&plot), layer);
    EXPECT_EQ(layer->index(), plot.layer("main")->index() + 1);

    const QVector<double> xs{1, 2, 3, std::nan(""), 4};
    const QVector<double> ys{1, 2, 3, 5, std::numeric_limits<double>::infinity()};
    QCPGraph* marks = markAnalyses(&plot, xs, ys, Qt::blue, layer);
    EXPECT_EQ(marks->layer(), layer);
    EXPECT_EQ(marks->dataCount(), 3);
    EXPECT_EQ(marks->scatterStyle().size(), kAnalysisMarkerSize);
    EXPECT_FALSE(plot.legend->hasItemWithPlottable(marks));
    for (int i = 0; i < 3; ++i)
        drawErrorEllipse(&plot, xs[i], 1e-6, ys[i], 1e-6, 0.0, QBrush(QColor(0, 0, 255, 20)), QPen(Qt::blue), layer);
    auto* line = new QCPItemStraightLine(&plot);
    line->point1->setCoords(0, 0);
    line->point2->setCoords(1, 1);
    line->setPen(QPen(Qt::red, 7));
    plot.xAxis->setRange(0, 4);
    plot.yAxis->setRange(0, 4);

    // Laid out at the picture's size, so that the axes give the picture's pixels.
    plot.resize(400, 400);
    plot.setViewport(QRect(0, 0, 400, 400));
    plot.replot();
    const QImage image = plot.toPixmap(400, 400, 1.0).toImage();
    uitest::saveScreenshot(&plot, QStringLiteral("plotparts_marked_analyses"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int px = int(std::lround(plot.xAxis->coordToPixel(xs[i])));
        const int py = int(std::lround(plot.yAxis->coordToPixel(ys[i])));
        // The marker's core, a pixel off the centre each way, is the marker's blue, not the line's red.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const QColor c = image.pixelColor(px + dx, py + dy);
                EXPECT_TRUE(c.blue() > 200 && c.red() < 60 && c.green() < 60) << c.name().toStdString();
            }
    }
}
