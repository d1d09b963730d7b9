// The whole program at lab scale: generated Agilent days of 5, 200, 1,000 and 5,000 exports in the
// layout of the five real exports (the same rows, the acquisition times shifted by 25 minutes a
// cycle of five files), run by `ostrel4 --template` as a child process with the Agilent-day template
// (folder import, automatic spot and baseline selections, reference materials by name, internal
// standard, the trace-element scheme, the secondary check, the workbook and CSV exports, the log, the
// session file and the database). Each size reports the run's time and peak memory, the exponent of
// time and memory against the size before, and, in the same run, cat reading the files and numpy,
// pandas and h5py reading, reducing and writing them (floor.py).
#include "../support/agilentday.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace agilentday;

double catSeconds(const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    QProcess cat;
    cat.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("cat \"%1\"/*.csv > /dev/null").arg(folder)});
    cat.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Previous
{
    int n = 0;
    double seconds = 0;
    double peakMB = 0;
};

void BM_AgilentDay(benchmark::State& state)
{
    static Previous previous;
    const int n = int(state.range(0));
    if (!QDir(kReal).exists()) {
        state.SkipWithError("no outside test data");
        return;
    }
    const QString folder = generatedDay(n);
    if (folder.isEmpty()) {
        state.SkipWithError("the exports could not be generated");
        return;
    }
    QTemporaryDir out;
    // OSTREL_BENCH_KEEP keeps the template, the outputs and the logs for a look (or a profile).
    if (qEnvironmentVariableIsSet("OSTREL_BENCH_KEEP")) {
        out.setAutoRemove(false);
        std::fprintf(stderr, "%d files: outputs kept in %s\n", n, qPrintable(out.path()));
    }
    const QString tpl = templateFor(folder, n, out.path());
    const QString settings = daySettings();
    ChildRun run;
    for (auto _ : state) {
        run = runChild({QStringLiteral(OSTREL4_PROGRAM), QStringLiteral("--template"), tpl, QStringLiteral("--settings"), settings},
                       out.filePath(QStringLiteral("run.log")));
        state.SetIterationTime(run.seconds);
        if (!run.ok) {
            QFile log(out.filePath(QStringLiteral("run.log")));
            log.open(QIODevice::ReadOnly);
            std::fprintf(stderr, "%s\n", log.readAll().right(2000).constData());
            state.SkipWithError("the template run failed");
            return;
        }
    }
    state.counters["files"] = n;
    state.counters["run_s"] = run.seconds;
    state.counters["peak_MB"] = run.peakMB;
    state.counters["session_MB"] = double(QFileInfo(out.filePath(QStringLiteral("session.ov4"))).size()) / 1e6;
    state.counters["input_MB"] = [&] {
        qint64 bytes = 0;
        for (const QFileInfo& i : QDir(folder).entryInfoList({QStringLiteral("*.csv")}, QDir::Files))
            bytes += i.size();
        return double(bytes) / 1e6;
    }();
    state.counters["cat_s"] = catSeconds(folder);

    // numpy, pandas and h5py on the same files, in a child of its own for its peak memory.
    const ChildRun floor = runChild({QStringLiteral(OSTREL_PYTHON), QStringLiteral(OSTREL_SOURCE_DIR "/bench/endtoend/floor.py"), folder,
                                     out.filePath(QStringLiteral("floor.h5"))},
                                    out.filePath(QStringLiteral("floor.log")));
    QFile floorLog(out.filePath(QStringLiteral("floor.log")));
    floorLog.open(QIODevice::ReadOnly);
    const QList<QByteArray> f = floorLog.readAll().simplified().split(' ');
    if (floor.ok && f.size() == 8) {
        state.counters["numpy_read_s"] = f[1].toDouble();
        state.counters["numpy_reduce_s"] = f[3].toDouble();
        state.counters["h5py_write_s"] = f[5].toDouble();
        state.counters["numpy_total_s"] = floor.seconds;
        state.counters["numpy_peak_MB"] = floor.peakMB;
        state.counters["run_per_numpy"] = run.seconds / floor.seconds;
    }
    if (previous.n > 0 && previous.n < n) {
        const double size = std::log(double(n) / previous.n);
        state.counters["time_exponent"] = std::log(run.seconds / previous.seconds) / size;
        state.counters["memory_exponent"] = std::log(run.peakMB / previous.peakMB) / size;
        state.counters["time_ratio"] = run.seconds / previous.seconds;
    }
    previous = {n, run.seconds, run.peakMB};
}

} // namespace

BENCHMARK(BM_AgilentDay)->Arg(5)->Arg(200)->Arg(1000)->Arg(5000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
