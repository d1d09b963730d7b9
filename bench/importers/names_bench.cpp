#include "importbenchutil.h"

namespace {

// Agilent exports whose header is the hard part: 100,000 distinct names, or one name 1,000 times, each
// with two rows; and ordinary files of about the same sizes (40 and 10 channels, more rows).
QString agilentFile(const QString& name, int channels, int rows, const std::function<std::string(int)>& channelName)
{
    static QTemporaryDir dir;
    const QString p = dir.filePath(name);
    int row = -1;
    importbench::Counts counts;
    importbench::writeFile(p, [&](std::string& line) {
        line.clear();
        if (row == -1) {
            line = "D:\\Data\\Bench.b\\001BENCH.d\r\nIntensity Vs Time,CPS\r\n"
                   "Acquired      : 12/03/2019 10:12:15 PM using Batch Bench.b\r\nTime [Sec]";
            for (int j = 0; j < channels; ++j)
                line += "," + channelName(j);
            line += "\r\n";
            row = 0;
            return true;
        }
        if (row >= rows)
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
}

std::string distinct(int j)
{
    return "X" + std::to_string(j + 1);
}

std::string repeated(int)
{
    return "Mg24";
}

void BM_DistinctNames100k(benchmark::State& state)
{
    static const QString file = agilentFile("distinct.csv", 100000, 2, distinct);
    importbench::runImport(state, QStringLiteral("AgilentImporter"), file, 100000);
}

void BM_OrdinaryFileOfTheDistinctNamesSize(benchmark::State& state)
{
    static const QString file = agilentFile("ordinary-large.csv", 40, 5800, distinct);
    importbench::runImport(state, QStringLiteral("AgilentImporter"), file, 40);
}

void BM_RepeatedName1000(benchmark::State& state)
{
    static const QString file = agilentFile("repeated.csv", 1000, 2, repeated);
    importbench::runImport(state, QStringLiteral("AgilentImporter"), file, 1000);
}

void BM_OrdinaryFileOfTheRepeatedNameSize(benchmark::State& state)
{
    static const QString file = agilentFile("ordinary-small.csv", 10, 110, distinct);
    importbench::runImport(state, QStringLiteral("AgilentImporter"), file, 10);
}

} // namespace

BENCHMARK(BM_DistinctNames100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrdinaryFileOfTheDistinctNamesSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RepeatedName1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OrdinaryFileOfTheRepeatedNameSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
