// The time-of-flight importers on large files:
// - icpTOF, optimized layout, PeakData 100 × 2000 × 1 × 1000 floats (800 MB, chunked): 20 channels,
//   then all 1000, against h5py reading the same hyperslabs; peak RSS against the doubles kept.
// - icpTOF, unoptimized layout (20 × 1000 × 4 × 500): the per-point reads of one spectrum at a time
//   against the block reads the importer makes, with a checksum of both.
// - Vitesse ".vit" of 400 lines × 1,500 cycles × 250 columns (50 channels chosen): one thread against
//   all cores, against pandas reading the same members.
// The files are written once per run by h5py and Python's zipfile into a temporary folder.

#include "importbenchutil.h"

#include "hdf5/h5file.h"
#include "hdf5/h5parts.h"

#include <QSettings>
#include <QThreadPool>

#include <cmath>
#include <cstdio>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

void python(const QString& script, const QStringList& args = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    p.waitForFinished(-1);
}

// Milliseconds a Python script takes (the fastest of two).
double pythonMilliseconds(const QString& script, const QStringList& args)
{
    double best = 1e30;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer t;
        t.start();
        python(script, args);
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
    }
    return best;
}

const char* const kWriteTof = R"(
import sys, h5py, numpy as np
path, d0, d1, d2, d3, optimized = sys.argv[1], *map(int, sys.argv[2:7])
with h5py.File(path, 'w') as f:
    f.attrs['NbrBlocks'] = np.int32(1); f.attrs['NbrMemories'] = np.int32(1)
    f.attrs['NbrSegments'] = np.int32(d2); f.attrs['NbrWaveforms'] = np.int32(1)
    if optimized: f.attrs['OstrelOptimized'] = np.int32(1)
    g = f.create_group('TimingData'); g.attrs['TofPeriod'] = np.int32(46000)
    g.create_dataset('BufTimes', data=(np.arange(d0 * d1, dtype=np.float64) * 0.001 * max(d2, 1)).reshape(d0, d1))
    log = np.zeros(1, dtype=[('timestamp', '<u8'), ('timestring', 'S20'), ('logtext', 'S256')])
    log[0] = (132000000000000000, b'', b'')
    f.create_dataset('AcquisitionLog/Log', data=log)
    t = np.zeros(d3, dtype=[('label', 'S64'), ('mass', '<f4'), ('lower integration limit', '<f4'), ('upper integration limit', '<f4')])
    t['label'] = [('[%dX]+' % i).encode() for i in range(d3)]
    f.create_dataset('PeakData/PeakTable', data=t)
    ds = f.create_dataset('PeakData/PeakData', shape=(d0, d1, d2, d3), dtype='<f4', chunks=(1, min(d1, 100), d2, d3))
    rng = np.random.default_rng(1)
    for w in range(d0):
        ds[w] = rng.random((d1, d2, d3), dtype=np.float32) * 1000
)";

QString tofFile(const QString& name, int d0, int d1, int d2, int d3, bool optimized)
{
    const QString path = folder().filePath(name);
    if (!QFile::exists(path))
        python(QLatin1String(kWriteTof),
               {path, QString::number(d0), QString::number(d1), QString::number(d2), QString::number(d3),
                optimized ? QStringLiteral("1") : QStringLiteral("0")});
    return path;
}

// The icpTOF import of the first `channels` channels (0: all) of the large optimized file.
void BM_IcpTofOptimized(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const QString path = tofFile(QStringLiteral("optimized.h5"), 100, 2000, 1, 1000, true);
    QStringList chosen;
    for (int i = 0; i < channels; ++i)
        chosen << QStringLiteral("X%1").arg(i * 50);
    QSettings().setValue(QStringLiteral("icpTOF/Channels"), chosen);
    const int expected = channels == 0 ? 1000 : channels;
    importbench::runImport(state, QStringLiteral("ICPTOFImporter"), path, expected);
    // h5py reading the same hyperslabs (one channel at a time, or all at once).
    const QString script = channels == 0 ? QStringLiteral("import sys, h5py\n"
                                                          "with h5py.File(sys.argv[1], 'r') as f:\n"
                                                          "    a = f['PeakData/PeakData'][:, :, 0, :]\n")
                                         : QStringLiteral("import sys, h5py\n"
                                                          "with h5py.File(sys.argv[1], 'r') as f:\n"
                                                          "    d = f['PeakData/PeakData']\n"
                                                          "    for i in range(%1):\n"
                                                          "        a = d[:, :, 0, i * 50]\n")
                                               .arg(channels);
    state.counters["h5py_ms"] = pythonMilliseconds(script, {path});
    state.counters["doubles_kept_MB"] = double(expected) * 200001 * 8 / 1e6;
    QSettings().remove(QStringLiteral("icpTOF/Channels"));
}
BENCHMARK(BM_IcpTofOptimized)->Arg(20)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

// The unoptimized layout read spectrum by spectrum (one hyperslab a point) and in blocks of whole
// spectra, 20 channels kept; both must give the same values (checksum).
double checksum(const H5DataSet& data, bool perPoint, const std::vector<quint64>& peaks)
{
    const QVector<quint64> dims = data.dimensions();
    const quint64 d0 = dims[0], d1 = dims[1], d2 = dims[2], d3 = dims[3];
    double sum = 0;
    if (perPoint) {
        std::vector<float> row(d3);
        for (quint64 m = 0; m < d0 * d1 * d2; ++m) {
            h5parts::readBlock(data, {m / (d2 * d1), (m / d2) % d1, m % d2, 0}, {1, 1, 1, d3}, row.data(),
                               d3);
            for (size_t c = 0; c < peaks.size(); ++c)
                sum += double(row[peaks[c]]) * double(c + 1);
        }
    } else {
        std::vector<float> block(d1 * d2 * d3);
        for (quint64 w = 0; w < d0; ++w) {
            h5parts::readBlock(data, {w, 0, 0, 0}, {1, d1, d2, d3}, block.data(), block.size());
            for (quint64 m = 0; m < d1 * d2; ++m)
                for (size_t c = 0; c < peaks.size(); ++c)
                    sum += double(block[m * d3 + peaks[c]]) * double(c + 1);
        }
    }
    return sum;
}

void BM_IcpTofUnoptimizedReads(benchmark::State& state)
{
    const bool perPoint = state.range(0) == 1;
    const QString path = tofFile(QStringLiteral("unoptimized.h5"), 20, 1000, 4, 500, false);
    const H5File file(path, H5File::ReadOnly);
    const H5DataSet data =
        h5parts::openWithChunkCache(file.root(), QStringLiteral("PeakData/PeakData"), 64 << 20);
    std::vector<quint64> peaks;
    for (quint64 i = 0; i < 20; ++i)
        peaks.push_back(i * 25);
    double sum = 0;
    for (auto _ : state)
        sum = checksum(data, perPoint, peaks);
    state.counters["checksum"] = sum;
    state.SetLabel(QStringLiteral("%1, checksum %2")
                       .arg(perPoint ? "per point" : "blocks")
                       .arg(sum, 0, 'g', 17)
                       .toStdString());
}
BENCHMARK(BM_IcpTofUnoptimizedReads)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

const char* const kWriteVit = R"(
import sys, zipfile
import numpy as np
path, members, cycles, columns = sys.argv[1], *map(int, sys.argv[2:5])
rng = np.random.default_rng(2)
header = 'Cycle time [ms],x [um],y [um],' + ','.join('%dX [cps]' % (i + 1) for i in range(columns - 3))
rows = []
for c in range(cycles):
    vals = rng.random(columns - 3) * 1000
    rows.append('%d,%d,5,' % (c * 100, 10 + c) + ','.join('%.3f' % v for v in vals))
table = header + '\n' + '\n'.join(rows) + '\n'
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    for m in reversed(range(members)):
        h, mi = divmod(m * 160, 3600)
        head = ('Timestamp:, 2024-03-01T%02d:%02d:%02d.000\nLaser line number:, %d\nLaser line name:, Line %d\n'
                'Laser image name:, Image\nStarting X:, 10\nStarting Y:, 5\nStarting Z:, 0\nSpot size:, 5\n'
                'Spot spacing:, 5\nNumber of shots:, 1\nDirection of ablation:, 1\nLaser rep rate:, 20\n') % (
                    h, mi // 60, mi % 60, m + 1, m + 1)
        z.writestr('image/line%03d.csv' % m, head + table)
)";

QString vitFile()
{
    const QString path = folder().filePath(QStringLiteral("image.vit"));
    if (!QFile::exists(path))
        python(QLatin1String(kWriteVit),
               {path, QStringLiteral("400"), QStringLiteral("1500"), QStringLiteral("250")});
    return path;
}

void BM_VitesseArchive(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const QString path = vitFile();
    QStringList chosen;
    for (int i = 1; i <= 50; ++i)
        chosen << QStringLiteral("X%1").arg(i);
    QSettings().setValue(QStringLiteral("Vitesse/Channels"), chosen);
    const int before = QThreadPool::globalInstance()->maxThreadCount();
    if (threads > 0) QThreadPool::globalInstance()->setMaxThreadCount(threads);
    importbench::runImport(state, QStringLiteral("VitesseText"), path, 52);
    QThreadPool::globalInstance()->setMaxThreadCount(before);
    state.counters["threads"] = threads > 0 ? threads : before;
    state.counters["pandas_ms"] = pythonMilliseconds(
        QStringLiteral(
            "import sys, zipfile, io\nimport pandas as pd\n"
            "cols = ['Cycle time [ms]', 'x [um]', 'y [um]'] + ['%dX [cps]' % i for i in range(1, 51)]\n"
            "with zipfile.ZipFile(sys.argv[1]) as z:\n"
            "    for n in z.namelist():\n"
            "        pd.read_csv(io.BytesIO(z.read(n)), skiprows=12, usecols=cols, engine='c')\n"),
        {path});
    QSettings().remove(QStringLiteral("Vitesse/Channels"));
}
BENCHMARK(BM_VitesseArchive)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
