#include "plotting/ostrelcustomplot.h"
#include "plotting/plotstate.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <cmath>
#include <memory>

namespace {

// 20 graphs of 100,000 points each: noisy sine curves over the same keys.
std::unique_ptr<OstrelCustomPlot> manyGraphs(int graphs, int points)
{
    auto plot = std::make_unique<OstrelCustomPlot>(nullptr, OstrelCustomPlot::Tools(63));
    plot->resize(1000, 600);
    QVector<double> keys(points), values(points);
    for (int g = 0; g < graphs; ++g) {
        for (int i = 0; i < points; ++i) {
            keys[i] = i;
            values[i] = g * 3 + std::sin(i * 0.001 * (g + 1)) + 0.1 * std::sin(i * 1.7);
        }
        plot->addGraph()->setData(keys, values, true);
    }
    plot->rescaleAxes();
    plot->replot();
    return plot;
}

void BM_ProcessMouseMove(benchmark::State& state)
{
    auto plot = manyGraphs(20, 100000);
    int step = 0;
    for (auto _ : state) {
        const QPointF pos(100 + (step * 37) % 800, 50 + (step * 53) % 500);
        QMouseEvent e(QEvent::MouseMove, pos, plot->mapToGlobal(pos.toPoint()), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        plot->processMouseMove(&e);
        ++step;
    }
}
BENCHMARK(BM_ProcessMouseMove)->Unit(benchmark::kMillisecond);

void BM_StateWrite(benchmark::State& state)
{
    auto plot = manyGraphs(20, 100000);
    for (auto _ : state) benchmark::DoNotOptimize(plot->toVariantMap(OstrelCustomPlot::IOFeatures(255)));
}
BENCHMARK(BM_StateWrite)->Unit(benchmark::kMillisecond);

void BM_StateStream(benchmark::State& state)
{
    auto plot = manyGraphs(20, 100000);
    const QVariantMap map = plot->toVariantMap(OstrelCustomPlot::IOFeatures(255));
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        plotstate::writeToDevice(&buffer, map);
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_StateStream)->Unit(benchmark::kMillisecond);

void BM_StateReadAndRestore(benchmark::State& state)
{
    auto plot = manyGraphs(20, 100000);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    plotstate::writeToDevice(&buffer, plot->toVariantMap(OstrelCustomPlot::IOFeatures(255)));
    for (auto _ : state) {
        buffer.seek(0);
        const QVariantMap map = plotstate::readFromDevice(&buffer);
        OstrelCustomPlot fresh;
        fresh.resize(1000, 600);
        fresh.restoreFromMap(map);
        benchmark::DoNotOptimize(fresh.graphCount());
    }
}
BENCHMARK(BM_StateReadAndRestore)->Unit(benchmark::kMillisecond);

// The floor: the same 4,000,000 doubles written raw into a buffer.
void BM_RawDoubles(benchmark::State& state)
{
    auto plot = manyGraphs(20, 100000);
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QDataStream out(&buffer);
        for (int g = 0; g < plot->graphCount(); ++g)
            for (auto it = plot->graph(g)->data()->constBegin(); it != plot->graph(g)->data()->constEnd(); ++it)
                out << it->key << it->value;
        benchmark::DoNotOptimize(buffer.size());
    }
}
BENCHMARK(BM_RawDoubles)->Unit(benchmark::kMillisecond);

void BM_SaveData(benchmark::State& state)
{
    auto plot = manyGraphs(1, 1000000);
    QTemporaryDir dir;
    for (auto _ : state) plot->exportPlotDataTo(dir.filePath(QStringLiteral("data.xlsx")));
}
BENCHMARK(BM_SaveData)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: libxlsxwriter writing the same two columns of 1,000,000 numbers with their headers.
void BM_LibxlsxwriterAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("floor.xlsx")).toLocal8Bit();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(path.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
        worksheet_write_string(sheet, 0, 0, "Graph 1_X", nullptr);
        worksheet_write_string(sheet, 0, 1, "Graph 1_Y", nullptr);
        for (lxw_row_t i = 0; i < 1000000; ++i) {
            worksheet_write_number(sheet, i + 1, 0, double(i), nullptr);
            worksheet_write_number(sheet, i + 1, 1, std::sin(i * 0.001), nullptr);
        }
        workbook_close(book);
    }
}
BENCHMARK(BM_LibxlsxwriterAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
