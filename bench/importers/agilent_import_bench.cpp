#include "importbenchutil.h"

namespace {

// An Agilent export of 40 channels and 250,000 rows (about 100 MB), made once.
const QString& agilentFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.csv"));
        constexpr int channels = 40;
        constexpr int rows = 250000;
        int row = -4;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (row == -4) {
                line = "D:\\Data\\Bench.b\\001BENCH.d\r\nIntensity Vs Time,CPS\r\n"
                       "Acquired      : 12/03/2019 10:12:15 PM using Batch Bench.b\r\nTime [Sec]";
                for (int j = 0; j < channels; ++j)
                    line += ",X" + std::to_string(j + 1);
                line += "\r\n";
                row = 0;
                return true;
            }
            if (row == rows) {
                line = "\r\n\r\n          Printed:12/03/2019 11:20:00 PM\r\n";
                ++row;
                return true;
            }
            if (row > rows)
                return false;
            importbench::appendNumber(line, 0.1 + 0.016 * row, 4);
            for (int j = 0; j < channels; ++j) {
                line += ',';
                importbench::appendNumber(line, counts.next(1e6), 2);
            }
            line += "\r\n";
            ++row;
            return true;
        });
        return p;
    }();
    return path;
}

void BM_AgilentImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("AgilentImporter"), agilentFile(), 40);
}

} // namespace

BENCHMARK(BM_AgilentImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
