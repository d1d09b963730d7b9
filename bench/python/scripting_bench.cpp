// Costs of the scripting object's heavier calls against what they are made of: frames against
// pandas alone and the cached result look-ups, raw input data against a copy of its arrays, laser
// data on the index time against numpy's interpolation, and the HDF5 helpers against h5py.

#include "datamanager/datamanager.h"
#include "python/ostrelpygil.h"
#include "python/ostrelpython.h"
#include "records/selectiongroup.h"
#include "resultsmanager/resultsmanager.h"
#include "results/result.h"
#include "sessionmanager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

void enablePython()
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    OvPy().setThreaded(false);
}

// Evaluates in the main module, so names defined by one script are still there for the next; the
// timed one-liners depend on this. A failing script ends the process through qFatal, so a broken
// call cannot pass for a fast one.
void run(const QString& code)
{
    if (!OvPy().evalStringInline(code, OvPy().mainModule(), 257))
        qFatal("benchmark script failed: %s", qPrintable(code));
}

// 1,000 selections over 30 channels of 100,000 points.
void frameSession()
{
    // The flag records only that the session was built once, not that it is still current.
    // Benchmarks that call newSession() must therefore run after the three that use this one,
    // which the order of registration below provides.
    static bool made = false;
    if (made)
        return;
    made = true;
    enablePython();
    Session().newSession();
    // Each channel covers 10,000 s in steps of 0.1 s. Selection i starts at 10i s and lasts 5 s,
    // about 50 points; the last one ends at 9,995 s, still inside the channels. The closing lines
    // build the frame once and keep its rows in d and its column names in c for the pandas
    // benchmark.
    run(QStringLiteral("import numpy as np, pandas as pd, datetime\n"
                       "t = np.arange(1.0e9, 1.0e9 + 10000.0, 0.1)\n"
                       "chans = [data.createTimeSeries('C%d' % i, data.Output, t, np.random.rand(len(t))) for i in range(30)]\n"
                       "g = data.createSelectionGroup('G', data.Sample)\n"
                       "ts = datetime.datetime.fromtimestamp\n"
                       "sels = data.createSelections(g, [ts(1.0e9 + 10 * i) for i in range(1000)],\n"
                       "    [ts(1.0e9 + 10 * i + 5) for i in range(1000)], ['s%d' % i for i in range(1000)])\n"
                       "stats = ['mean', 'int2se', 'npoints', 'sum']\n"
                       "f = data.frame(sels, [], chans, stats)\n"
                       "d = {k: list(v) for k, v in f.iterrows()}\n"
                       "c = list(f.columns)\n"));
}

void BM_Frame1000x30x4(benchmark::State& state)
{
    // The set-up has already requested this same frame, so no timed round is the first to ask for
    // these results.
    frameSession();
    for (auto _ : state)
        run(QStringLiteral("f = data.frame(sels, [], chans, stats)"));
}
BENCHMARK(BM_Frame1000x30x4)->Unit(benchmark::kMillisecond);

void BM_DataFrameFromDictAlone(benchmark::State& state)
{
    // d and c come from the real frame, so pandas assembles the same rows and columns here without
    // any gathering of results.
    frameSession();
    for (auto _ : state)
        run(QStringLiteral("f2 = pd.DataFrame.from_dict(d, orient='index', columns=c)"));
}
BENCHMARK(BM_DataFrameFromDictAlone)->Unit(benchmark::kMillisecond);

void BM_CachedResultLookupsAlone(benchmark::State& state)
{
    frameSession();
    const auto selections = Session().data()->selectionGroup(QStringLiteral("G"))->selections();
    // Ten hundred selections, 30 channels and 4 rounds give 120,000 look-ups per iteration, one
    // for each statistic in the frame. The counter k does not enter the call: the same result is
    // fetched four times.
    const auto channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput);
    for (auto _ : state)
        for (const auto& s : selections)
            for (const auto& c : channels)
                for (int k = 0; k < 4; ++k)
                    benchmark::DoNotOptimize(Session().results()->result(s, c).value());
}
BENCHMARK(BM_CachedResultLookupsAlone)->Unit(benchmark::kMillisecond);

void BM_AddManyDataToInput60x1M(benchmark::State& state)
{
    enablePython();
    // The arrays live in the Python main module and are made once, outside the timing; each round
    // passes the same 60 arrays again.
    run(QStringLiteral("import numpy as np\n"
                       "it = 1.0e9 + np.arange(1000000) * 0.01\n"
                       "arrays = [np.random.rand(1000000) for _ in range(60)]\n"
                       "names = ['Ch%d' % i for i in range(60)]\n"));
    for (auto _ : state) {
        // Every round has to begin with an empty session, since the one before added channels
        // under the same 60 names. Replacing the session is kept out of the time.
        state.PauseTiming();
        Session().newSession();
        state.ResumeTiming();
        run(QStringLiteral("assert data.addManyDataToInput(names, it, arrays, {})"));
    }
}
BENCHMARK(BM_AddManyDataToInput60x1M)->Unit(benchmark::kMillisecond);

void BM_MemcpyOf60x1M(benchmark::State& state)
{
    // Sixty vectors of 1,000,000 doubles make 480 MB copied per iteration, the same amount of
    // channel data as the scripted benchmark passes in. Sources and destinations are allocated
    // beforehand.
    std::vector<arma::vec> from(60, arma::vec(1000000, arma::fill::randu));
    std::vector<arma::vec> to(60, arma::vec(1000000));
    for (auto _ : state)
        for (size_t i = 0; i < 60; ++i) {
            std::memcpy(to[i].memptr(), from[i].memptr(), 1000000 * sizeof(double));
            benchmark::DoNotOptimize(to[i].memptr());
        }
}
BENCHMARK(BM_MemcpyOf60x1M)->Unit(benchmark::kMillisecond);

void laserSession()
{
    enablePython();
    Session().newSession();
    // The index time has 1,000,000 points 0.01 s apart, from 1.0e9 to 1.0e9 + 9,999.99. The 10,000
    // log entries below start one second apart and last 0.5 s, so they span nearly the whole of
    // it. The script's grid repeats these times, giving numpy the same target points.
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(1.0e9 + arma::regspace<OstrelArray>(0, 999999) * 0.01));
    run(QStringLiteral("import numpy as np, datetime\n"
                       "ts = datetime.datetime.fromtimestamp\n"
                       "data.createLaserLog('/bench/log.csv', [{'name': 's%d' % i, 'startTime': ts(1.0e9 + i), "
                       "'endTime': ts(1.0e9 + i + 0.5), 'startX': i, 'endX': i + 1} for i in range(10000)])\n"
                       "index = data.laserData()['/bench/log.csv']['x']\n"
                       "lt = index.time(); lx = index.data()\n"
                       "grid = np.asarray(1.0e9 + np.arange(1000000) * 0.01)\n"));
}

void BM_LaserDataOnIndexTime40kTo1M(benchmark::State& state)
{
    laserSession();
    for (auto _ : state)
        run(QStringLiteral("on = data.laserData(True)"));
}
BENCHMARK(BM_LaserDataOnIndexTime40kTo1M)->Unit(benchmark::kMillisecond);

void BM_NumpyInterpNineArrays40kTo1M(benchmark::State& state)
{
    laserSession();
    // Setting left and right to NaN marks grid points outside the laser times, where np.interp
    // would otherwise repeat the end values. All nine passes use the same array.
    for (auto _ : state)
        run(QStringLiteral("r = [np.interp(grid, lt, lx, left=np.nan, right=np.nan) for _ in range(9)]"));
}
BENCHMARK(BM_NumpyInterpNineArrays40kTo1M)->Unit(benchmark::kMillisecond);

void BM_CreateH5Array1MCreate100OverwritesRead(benchmark::State& state)
{
    enablePython();
    // The folder must outlive the loop; it is deleted with its contents when dir goes out of
    // scope.
    QTemporaryDir dir;
    run(QStringLiteral("import numpy as np, os\nv = np.random.rand(1000000)\nfolder = r'%1'").arg(dir.path()));
    // Removing the file first makes each round start alike: of the 101 calls the first creates the
    // dataset and the other 100 meet an existing one. The read back is timed too.
    for (auto _ : state)
        run(QStringLiteral("f = os.path.join(folder, 'o.h5')\n"
                           "if os.path.exists(f): os.remove(f)\n"
                           "for _ in range(101): data.createH5Array(f, '/g/x', v)\n"
                           "back = data.getH5Array(f, '/g/x')\n"));
}
BENCHMARK(BM_CreateH5Array1MCreate100OverwritesRead)->Unit(benchmark::kMillisecond);

void BM_H5pyCreate100OverwritesRead(benchmark::State& state)
{
    enablePython();
    QTemporaryDir dir;
    run(QStringLiteral("import numpy as np, os, h5py\nv = np.random.rand(1000000)\nfolder = r'%1'").arg(dir.path()));
    // Mirrors the helper benchmark with one creation and 100 overwrites, reopening the file for
    // each. Assigning to [...] writes into the existing dataset, and [()] reads the whole array
    // into memory before the file is closed.
    for (auto _ : state)
        run(QStringLiteral("f = os.path.join(folder, 'h.h5')\n"
                           "if os.path.exists(f): os.remove(f)\n"
                           "with h5py.File(f, 'a') as h: h.create_dataset('g/x', data=v)\n"
                           "for _ in range(100):\n"
                           "    with h5py.File(f, 'a') as h: h['g/x'][...] = v\n"
                           "with h5py.File(f, 'r') as h: back = h['g/x'][()]\n"));
}
BENCHMARK(BM_H5pyCreate100OverwritesRead)->Unit(benchmark::kMillisecond);

} // namespace
