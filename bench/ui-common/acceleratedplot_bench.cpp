// Upload and paint of a 5,000,000-point channel in the OpenGL channel plot. Needs a display with
// OpenGL: run under xvfb-run with QT_QPA_PLATFORM=xcb and LIBGL_ALWAYS_SOFTWARE=1 (scripts/bench.sh
// does so when xvfb-run is there); without one each benchmark ends with an error that says so.

#include "plotting/acceleratedplot.h"

#include "records/timeseriesdata.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

constexpr arma::uword kPoints = 5000000;

// Whether the plot has an OpenGL context to draw with; if not, the benchmark says how to run it.
bool haveOpenGL(benchmark::State& state, const OstrelAcceleratedPlot& plot)
{
    if (plot.isValid() && plot.context())
        return true;
    state.SkipWithError("no OpenGL context (the offscreen platform has none): run under "
                        "QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a, or on a display with OpenGL");
    return false;
}

QSharedPointer<TimeSeriesData> bigChannel()
{
    auto t = QSharedPointer<OstrelArray>::create(arma::linspace(1.7e9, 1.7e9 + 3600, kPoints));
    auto v = QSharedPointer<OstrelArray>::create(1000 + 800 * arma::sin(arma::linspace(0, 600, kPoints)));
    return QSharedPointer<TimeSeriesData>::create(QStringLiteral("big"), TimeSeriesData::tsInput, t, v);
}

void BM_SetChannelAndUpload(benchmark::State& state)
{
    const auto channel = bigChannel();
    OstrelAcceleratedPlot plot;
    plot.resize(1000, 500);
    plot.show();
    QApplication::processEvents();
    if (!haveOpenGL(state, plot))
        return;
    for (auto _ : state) {
        plot.setChannel(channel);
        benchmark::DoNotOptimize(plot.uploaded());
    }
}

void BM_Paint(benchmark::State& state)
{
    OstrelAcceleratedPlot plot;
    plot.resize(1000, 500);
    plot.show();
    QApplication::processEvents();
    if (!haveOpenGL(state, plot))
        return;
    plot.setChannel(bigChannel());
    for (auto _ : state) {
        const QImage image = plot.grabFramebuffer();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_SetChannelAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
