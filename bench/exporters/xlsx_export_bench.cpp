#include "syntheticsession.h"

#include "exporter/abstractexporter.h"
#include "plugins/pluginmanager.h"
#include "resultsmanager/resultsmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <memory>

namespace {

constexpr int kSelections = 2000;
constexpr int kChannels = 60;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Every statistic, detection limits and an arithmetic mask, as a full export asks.
QVariantMap fullConfig()
{
    QVariantMap m;
    for (const char* key : {"stats", "comment", "startTime", "endTime", "duration", "mean", "median", "sum", "se",
                            "basic2SE", "prop2SE", "seFallback", "rmInc2SE", "sd", "points", "outliers", "longerich",
                            "howell", "pettke", "maskLODs", "groupstats"})
        m.insert(QLatin1String(key), true);
    m.insert(QStringLiteral("maskLODString"), QStringLiteral("[LOD]/2"));
    m.insert(QStringLiteral("sorting"), QStringLiteral("by time"));
    return m;
}

void prepareSession()
{
    static bool ready = false;
    if (ready)
        return;
    Plugins().findPlugins();
    Session().newSession();
    buildSyntheticSession(kChannels, kSelections, 20, 1);
    ready = true;
}

void runExport(const QString& file)
{
    std::unique_ptr<AbstractExporter> exporter(Plugins().createExporter(QStringLiteral("ExcelExporter")));
    ExportConfig config;
    config.config = fullConfig();
    exporter->setConfig(config);
    exporter->setFileName(file);
    exporter->exportDataAsync();
    if (exporter->failed())
        throw std::runtime_error("export failed");
}

// Each iteration clears the results cache first, so that every result is computed again.
void BM_WorkbookExportResultsComputed(benchmark::State& state)
{
    prepareSession();
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        Session().results()->clear();
        state.ResumeTiming();
        runExport(dir.filePath(QStringLiteral("export.xlsx")));
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_WorkbookExportResultsComputed)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WorkbookExportResultsCached(benchmark::State& state)
{
    prepareSession();
    QTemporaryDir dir;
    runExport(dir.filePath(QStringLiteral("warm.xlsx")));
    for (auto _ : state)
        runExport(dir.filePath(QStringLiteral("export.xlsx")));
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_WorkbookExportResultsCached)->Unit(benchmark::kMillisecond)->Iterations(2);

// The floor: libxlsxwriter alone writing the same cells (2,001 rows of 575 columns: a header of
// texts, a name and dates, then numbers) in its default mode.
void BM_LibraryAloneSameCells(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("floor.xlsx")));
    constexpr int columns = 575;
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(file.constData());
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* date = workbook_add_format(wb);
        format_set_num_format(date, "yyyy-mm-dd hh:MM:ss.000");
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
        for (int c = 1; c < columns; ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), QByteArray("El").append(QByteArray::number(c)).append("_mean").constData(), bold);
        for (int r = 1; r <= kSelections; ++r) {
            worksheet_write_string(ws, lxw_row_t(r), 0, QByteArray("Spot ").append(QByteArray::number(r)).constData(), nullptr);
            lxw_datetime dt{2020, 9, 13, 12, 26, 40.0 + r * 0.001};
            worksheet_write_datetime(ws, lxw_row_t(r), 1, &dt, date);
            worksheet_write_datetime(ws, lxw_row_t(r), 2, &dt, date);
            for (int c = 3; c < columns; ++c)
                worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), r * 1000.0 + c / 7.0, nullptr);
        }
        workbook_close(wb);
    }
    state.counters["cells"] = double(columns) * (kSelections + 1);
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LibraryAloneSameCells)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
