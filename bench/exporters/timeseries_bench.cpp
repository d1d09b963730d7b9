#include "syntheticsession.h"

#include "exporter/abstractexporter.h"
#include "plugins/pluginmanager.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <memory>

namespace {

// 200 selections of 1,000 samples, 50 channels: 10 million value cells in 200 sheets.
constexpr int kSelections = 200;
constexpr int kSamples = 1000;
constexpr int kChannels = 50;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void BM_TimeSeriesSheetsExport(benchmark::State& state, const char* plugin, const char* suffix)
{
    Plugins().findPlugins();
    Session().newSession();
    buildSyntheticSession(kChannels, kSelections, kSamples, 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("series") + QLatin1String(suffix));
    for (auto _ : state) {
        std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(QLatin1String(plugin)));
        ExportConfig config;
        config.config = QVariantMap{{QStringLiteral("timeseries"), true}};
        exporter->setConfig(config);
        exporter->setFileName(file);
        exporter->exportDataAsync();
        if (exporter->failed())
            state.SkipWithError("export failed");
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["file_MB"] = QFileInfo(file).size() / 1048576.0;
}
BENCHMARK_CAPTURE(BM_TimeSeriesSheetsExport, workbook, "ExcelExporter", ".xlsx")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// libxlsxwriter alone writing the same sheets: a time text, the elapsed time and 50 numbers a row,
// drawn like the session's values (random, so that they compress as badly).
void BM_LibraryAloneTimeSeries(benchmark::State& state)
{
    const bool constantMemory = state.range(0) != 0;
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("floor.xlsx")));
    for (auto _ : state) {
        lxw_workbook_options options{};
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
        arma::arma_rng::set_seed(1);
        for (int s = 0; s < kSelections; ++s) {
            lxw_worksheet* ws = workbook_add_worksheet(wb, QByteArray("S").append(QByteArray::number(s)).append(" time series data").constData());
            worksheet_write_string(ws, 0, 0, "name", nullptr);
            const arma::mat values = arma::randu<arma::mat>(kSamples, kChannels) * 1000.0 + 1.0;
            for (int r = 0; r < kSamples; ++r) {
                const QByteArray time = QByteArray("2020-09-13 12:26:40.").append(QByteArray::number(100 + r % 900));
                worksheet_write_string(ws, lxw_row_t(r + 2), 0, time.constData(), nullptr);
                worksheet_write_number(ws, lxw_row_t(r + 2), 1, r * 0.1, nullptr);
                for (int c = 0; c < kChannels; ++c)
                    worksheet_write_number(ws, lxw_row_t(r + 2), lxw_col_t(c + 2), values(r, c), nullptr);
            }
        }
        workbook_close(wb);
    }
    state.counters["peak_MB"] = peakMegabytes();
    state.counters["file_MB"] = QFileInfo(QFile::decodeName(file)).size() / 1048576.0;
}
BENCHMARK(BM_LibraryAloneTimeSeries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// The text export of the same session: one file per selection.
BENCHMARK_CAPTURE(BM_TimeSeriesSheetsExport, text, "TextExporter", ".csv")->Unit(benchmark::kMillisecond)->Iterations(1);

// The text export of a lab day's time series: one file per selection of 210 samples of 14 channels
// (the size of the real Agilent day's files), 720 and 3,600 selections (the days of 200 and 1,000
// exports) into one folder, beside the main file: 721 and 3,601 files, each replaced whole, into
// a folder that already holds them (the second and later runs). Wall time: the syncs wait for the disk
// (of the temporary folder: on a file system in memory they cost nothing).
void BM_ManyFileTextExport(benchmark::State& state)
{
    const int selections = int(state.range(0));
    // As ostrel4 does at its start: without TZ the C library looks at the zone file for every time
    // written, which would be most of what is measured.
    qputenv("TZ", ":/etc/localtime");
    Plugins().findPlugins();
    Session().newSession();
    buildSyntheticSession(14, selections, 210, 1);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("results.csv"));
    for (auto _ : state) {
        std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(QStringLiteral("TextExporter")));
        ExportConfig config;
        config.config = QVariantMap{{QStringLiteral("timeseries"), true}};
        exporter->setConfig(config);
        exporter->setFileName(file);
        exporter->exportDataAsync();
        if (exporter->failed())
            state.SkipWithError("export failed");
    }
    qint64 bytes = 0;
    int files = 0;
    for (const QFileInfo& f : QDir(dir.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QFileInfo& series : QDir(f.absoluteFilePath()).entryInfoList(QDir::Files)) {
            bytes += series.size();
            ++files;
        }
    state.counters["files"] = files + 1;
    state.counters["series_MB"] = bytes / 1048576.0;
}
BENCHMARK(BM_ManyFileTextExport)->Arg(720)->Arg(3600)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
