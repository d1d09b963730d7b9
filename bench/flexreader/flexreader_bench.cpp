// The general import wizard on large files: the whole-file read of 10^6 lines of 30 columns (the
// table alone, and the import into a session), and the preview redrawn after an option change on a
// file of 200 MB. Compare the whole-file figures with pandas.read_csv of the same file:
//   /usr/bin/time -v /usr/bin/python3 -c "import pandas; pandas.read_csv('<file>')"
// (the file is kept as $TMPDIR/flexreader-bench-1e6x30.csv while the program runs with
// FLEXREADER_BENCH_KEEP=1, and left there).

#include "flexreadertable.h"
#include "generalimportwidget.h"

#include "datamanager/datamanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

double peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Time in seconds and 29 channels of counts; written once per program.
QString table(int lines, int columns, const char* name)
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + QLatin1String(name);
    if (QFile::exists(path)) return path;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return QString();
    std::string header = "Time";
    for (int c = 1; c < columns; ++c)
        header += ",Ch" + std::to_string(c) + "_" + std::to_string(20 + c);
    header += '\n';
    f.write(header.data(), qint64(header.size()));
    std::string block;
    char cell[32];
    for (int i = 0; i < lines; ++i) {
        int n = std::snprintf(cell, sizeof cell, "%.3f", i * 0.1);
        block.append(cell, size_t(n));
        for (int c = 1; c < columns; ++c) {
            n = std::snprintf(cell, sizeof cell, ",%d", (i * 7 + c * 13) % 100000);
            block.append(cell, size_t(n));
        }
        block += '\n';
        if (block.size() > (1 << 22)) {
            f.write(block.data(), qint64(block.size()));
            block.clear();
        }
    }
    f.write(block.data(), qint64(block.size()));
    return path;
}

void BM_ReadTable_1e6x30(benchmark::State& state)
{
    const QString path = table(1000000, 30, "flexreader-bench-1e6x30.csv");
    flexreader::ImportOptions o;
    o.startTime = QDateTime::fromSecsSinceEpoch(1700000000);
    for (auto _ : state) {
        DelimitedTextReader reader;
        reader.readFile(path, nullptr, DelimitedTextReader::LineBreak::LineFeed);
        const flexreader::ImportTableResult r = flexreader::readTable(reader, o, QStringLiteral("bench.csv"));
        benchmark::DoNotOptimize(r.time.n_elem);
        if (!r.error.isEmpty()) state.SkipWithError(r.error.toStdString().c_str());
    }
    state.counters["peak_rss_MiB"] = peakRssMiB();
}
BENCHMARK(BM_ReadTable_1e6x30)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Import button's work: read, hand to a fresh session, channel metadata, records, total beam.
void BM_WizardImport_1e6x30(benchmark::State& state)
{
    const QString path = table(1000000, 30, "flexreader-bench-1e6x30.csv");
    for (auto _ : state) {
        state.PauseTiming();
        Session().newSession();
        QCoreApplication::processEvents();
        auto* w = new GeneralImportWidget();
        w->setFile(path);
        state.ResumeTiming();
        const QString problem = w->processWholeFile();
        state.PauseTiming();
        if (!problem.isEmpty()) state.SkipWithError(problem.toStdString().c_str());
        delete w;
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peakRssMiB();
    if (!qEnvironmentVariableIsSet("FLEXREADER_BENCH_KEEP")) QFile::remove(path);
}
BENCHMARK(BM_WizardImport_1e6x30)->Unit(benchmark::kMillisecond)->Iterations(3);

// One option change on a 200 MB file: only the previewed lines are read and parsed.
void BM_PreviewRedraw_200MB(benchmark::State& state)
{
    const QString path = table(700000, 50, "flexreader-bench-200mb.csv");
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
    GeneralImportWidget w;
    w.setFile(path);
    auto* lines = w.findChild<QSpinBox*>(QStringLiteral("linesPreviewSpinBox"));
    int n = 0;
    for (auto _ : state) {
        lines->setValue(20 + (++n % 2)); // each change redraws the preview
    }
    QFile::remove(path);
}
BENCHMARK(BM_PreviewRedraw_200MB)->Unit(benchmark::kMillisecond);

} // namespace
