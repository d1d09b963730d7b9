// Replot of 1,000,000 coloured points in a gradient graph against a plain graph of the same data,
// over the whole span and over a tenth of it.

#include "plotting/gradientgraph.h"
#include "plotting/qcpadditions.h"

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Draws a slow sine with a small fast ripple through one of two graph classes and times an
// immediate replot. Both benchmarks share replot(), so data, scatter style and axes are the same
// and only the graph class and its colouring differ.
constexpr int kPoints = 1000000;

void replot(benchmark::State& state, bool coloured)
{
    // The argument is a percentage: 10 gives 0.1, so the x axis shows 0 to 100,000 while the graph
    // still holds all points.
    const double span = state.range(0) / 100.0;
    QCustomPlot plot;
    plot.resize(1000, 600);
    QCPGraph* graph = coloured ? new GradientGraph(plot.xAxis, plot.yAxis) : new QCPGraph(plot.xAxis, plot.yAxis);
    QVector<double> x(kPoints), y(kPoints);
    auto colours = QSharedPointer<arma::vec>::create(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = i;
        y[i] = std::sin(i * 1e-4) + 0.1 * std::sin(i * 0.37);
        (*colours)(i) = std::cos(i * 3e-5);
    }
    graph->setData(x, y, true);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    // Null for the plain graph, which therefore skips the colours.
    if (auto* g = qobject_cast<GradientGraph*>(graph)) {
        g->setGradient(QCPColorGradient::GradientPreset(gradientpresets::gpViridis));
        g->setGradientData(colours, QCPRange(-1, 1));
    }
    plot.yAxis->setRange(-1.2, 1.2);
    plot.xAxis->setRange(0, kPoints * span);
    for (auto _ : state)
        plot.replot(QCustomPlot::rpImmediateRefresh);
    // Counts all points held, even when only a tenth is in view.
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PlainGraph(benchmark::State& state) { replot(state, false); }
void BM_GradientGraph(benchmark::State& state) { replot(state, true); }

} // namespace

BENCHMARK(BM_PlainGraph)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradientGraph)->Arg(100)->Arg(10)->Unit(benchmark::kMillisecond);
