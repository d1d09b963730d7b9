/*
 * Puts numeric vectors into QCustomPlot graphs and bars, exports a plot as SVG and keeps the table
 * of gradient presets. The channel overload of setGraphData reads and optionally scales the
 * series, then hands over to the vector overload, which replaces the graph's points.
 * valuesInKeyOrder applies the key order to a companion vector, so that colours or error bars
 * still line up with sorted points. The gradient functions share one list whose index is the
 * preset number.
 */
#include "plotting/qcpadditions.h"

#include "records/timeseriesdata.h"

#include <QSvgGenerator>
#include <QUuid>

#include <limits>

namespace {

// Reaches the plot's protected background brush and draw routine, which the SVG export needs as the
// library's own PDF export does. Pointers to members taken through a derived class are legal access.
struct PlotInternals : QCustomPlot
{
    using QCustomPlot::draw;
    using QCustomPlot::mBackgroundBrush;
};

// Copies the first n elements; n must not exceed v.n_elem, since the range is taken from the
// iterators unchecked.
QVector<double> toQVector(const arma::Col<double>& v, arma::uword n)
{
    QVector<double> out(static_cast<int>(n));
    std::copy(v.begin(), v.begin() + n, out.begin());
    return out;
}

} // namespace

void setGraphData(QCPGraph* graph, const arma::Col<double>& keys, const arma::Col<double>& values,
                  bool alreadySorted)
{
    if (!graph) return;
    const QVector<double> k = toQVector(keys, keys.n_elem);
    const QVector<double> v = toQVector(values, values.n_elem);
    // addData appends, so the old points have to go first. With alreadySorted set the library
    // skips its sort and trusts the caller's key order.
    graph->data()->clear();
    graph->addData(k, v, alreadySorted);
}

void setGraphData(QCPGraph* graph, const TimeSeriesData& series, bool normalise, bool alreadySorted)
{
    if (!graph) return;
    const OstrelArrayPtr time = series.time();
    const OstrelArrayPtr data = series.data();
    const arma::vec keys = time ? *time : arma::vec();
    // A copy, so that scaling below leaves the channel's own numbers alone. A missing array counts
    // as an empty one.
    arma::vec values = data ? *data : arma::vec();
    if (normalise) {
        if (values.is_empty()) {
            const double none = values.max(); // throws the numeric library's "no elements" error
            Q_UNUSED(none)
        }
        // NaN entries take no part in the search: {2, NaN, 4} has 4 as its largest and becomes
        // {0.5, NaN, 1}.
        double largest = -std::numeric_limits<double>::infinity();
        for (double x : values)
            if (!std::isnan(x) && x > largest) largest = x;
        values /= largest;
    }
    setGraphData(graph, keys, values, alreadySorted);
}

void setBarsData(QCPBars* bars, const arma::Col<double>& keys, const arma::Col<double>& values)
{
    if (!bars) return;
    const arma::uword n = std::min(keys.n_elem, values.n_elem);
    bars->data()->clear();
    bars->addData(toQVector(keys, n), toQVector(values, n), false);
}

QCPGraph* addIdentifiedGraph(QCustomPlot* plot, QCPAxis* keyAxis, QCPAxis* valueAxis)
{
    if (!plot) return nullptr;
    QCPGraph* graph = plot->addGraph(keyAxis, valueAxis);
    if (graph) graph->setProperty("GraphID", QUuid::createUuid());
    return graph;
}

bool saveSvg(QCustomPlot* plot, const QString& fileName, int width, int height, QCP::ExportPen exportPen,
             const QString& svgCreator, const QString& svgTitle)
{
    Q_UNUSED(svgCreator)
    if (!plot) return false;
    // One zero replaces both sizes: 800 x 0 exports at the widget's width and height, not at 800.
    if (width == 0 || height == 0) {
        width = plot->width();
        height = plot->height();
    }
    if (width <= 0 || height <= 0) return false;

    QSvgGenerator generator;
    generator.setFileName(fileName);
    generator.setTitle(svgTitle);
    generator.setSize(QSize(width, height));
    generator.setViewBox(QRect(0, 0, width, height));

    // The export lays out the live plot at the new size, so the on-screen rectangle is kept here
    // and put back below, also when the painter could not begin.
    const QRect oldViewport = plot->viewport();
    // setViewport also gives the plot layout the new outer rectangle.
    plot->setViewport(QRect(0, 0, width, height));
    bool success = false;
    QCPPainter painter;
    if (painter.begin(&generator)) {
        success = true;
        // The modes add up: shapes stay vectors, cached pixmaps are bypassed, and epNoCosmetic
        // turns zero-width pens into pens of real width.
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        painter.setMode(QCPPainter::pmNonCosmetic, exportPen == QCP::epNoCosmetic);
        painter.setWindow(plot->viewport());
        const QBrush& background = plot->*(&PlotInternals::mBackgroundBrush);
        const QColor colour = background.color();
        if (background.style() != Qt::NoBrush && colour != QColor(Qt::white) && colour != QColor(Qt::transparent)
            && colour.alpha() > 0)
            painter.fillRect(plot->viewport(), background);
        (plot->*(&PlotInternals::draw))(&painter);
        // Ending the painter is what completes the SVG document.
        painter.end();
    }
    plot->setViewport(oldViewport);
    return success;
}

namespace gradientpresets {

namespace {
const unsigned char viridisTable[256][3] = {
#include "viridis.inc"
};
} // namespace

const QStringList& keys()
{
    // The position in this list is the preset number. The first twelve must follow the order of
    // QCPColorGradient::GradientPreset, because gradient() casts the number straight to it; a new
    // entry also needs count raised.
    static const QStringList table{
        QStringLiteral("gpGrayscale"), QStringLiteral("gpHot"),      QStringLiteral("gpCold"),
        QStringLiteral("gpNight"),     QStringLiteral("gpCandy"),    QStringLiteral("gpGeography"),
        QStringLiteral("gpIon"),       QStringLiteral("gpThermal"),  QStringLiteral("gpPolar"),
        QStringLiteral("gpSpectrum"),  QStringLiteral("gpJet"),      QStringLiteral("gpHues"),
        QStringLiteral("gpViridis"),   QStringLiteral("gpBatlow")};
    return table;
}

QString key(int preset)
{
    return preset >= 0 && preset < count ? keys().at(preset) : QString();
}

int value(const QString& name)
{
    return keys().indexOf(name);
}

QCPColorGradient gradient(int preset)
{
    if (preset >= 0 && preset < gpViridis) return QCPColorGradient(QCPColorGradient::GradientPreset(preset));
    QCPColorGradient g;
    if (preset == gpViridis) {
        QMap<double, QColor> stops;
        // Row i sits at i / 256, so row 128 is at 0.5 and the last row at 255/256; beyond that the
        // last colour holds.
        for (int i = 0; i < 256; ++i)
            stops.insert(i / 256.0, QColor(viridisTable[i][0], viridisTable[i][1], viridisTable[i][2]));
        g.setColorInterpolation(QCPColorGradient::ciRGB);
        g.setColorStops(stops);
    } else if (preset == gpBatlow) {
        // Only the two end colours of the published map are known here; the gradient runs between them.
        QMap<double, QColor> stops;
        stops.insert(0.0, QColor(1, 25, 89));
        stops.insert(255.0 / 256.0, QColor(251, 204, 251));
        g.setColorInterpolation(QCPColorGradient::ciRGB);
        g.setColorStops(stops);
    }
    return g;
}

} // namespace gradientpresets

arma::Col<double> valuesInKeyOrder(const arma::Col<double>& keys, const arma::Col<double>& values)
{
    if (keys.has_nan()) throw std::runtime_error("The X values hold a NaN, so the points have no order.");
    if (values.n_elem < keys.n_elem)
        throw std::runtime_error(QStringLiteral("%1 values were given for %2 points.")
                                     .arg(values.n_elem)
                                     .arg(keys.n_elem)
                                     .toStdString());
    // For keys {3, 1, 2} the order is {1, 2, 0}, so values {30, 10, 20} come out as {10, 20, 30}.
    const arma::uvec order = arma::stable_sort_index(keys, "ascend");
    arma::Col<double> ordered(keys.n_elem);
    for (arma::uword i = 0; i < order.n_elem; ++i) ordered[i] = values[order[i]];
    return ordered;
}
