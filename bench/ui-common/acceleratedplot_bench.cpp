// Upload and paint of a 5,000,000-point channel in the OpenGL channel plot. Needs a display with
// OpenGL: run under xvfb-run with QT_QPA_PLATFORM=xcb and LIBGL_ALWAYS_SOFTWARE=1.

#include "plotting/acceleratedplot.h"

#include "records/timeseriesdata.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

constexpr arma::uword kPoints = 5000000;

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
    plot.setChannel(bigChannel());
    for (auto _ : state) {
        const QImage image = plot.grabFramebuffer();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCHMARK(BM_SetChannelAndUpload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
