#include "importbenchutil.h"

namespace {

// A Thermo Element export of 100 channels (about 50 MB), made once.
const QString& thermoFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.FIN2"));
        constexpr int channels = 100;
        constexpr int rows = 62500;
        int row = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (row == -1) {
                line = "Finnigan MAT ELEMENT Raw Data\nTuesday, March 5, 2019 9:30:07.25\nELEMENT XR\nTime";
                // Masses 101 to 200 of a symbol-first name: all distinct.
                for (int j = 0; j < channels; ++j)
                    line += ",X" + std::to_string(101 + j);
                line += "\n";
                row = 0;
                return true;
            }
            if (row >= rows)
                return false;
            importbench::appendNumber(line, 0.105 * (row + 1), 3);
            for (int j = 0; j < channels; ++j) {
                line += ',';
                importbench::appendNumber(line, counts.next(1e5), 1);
            }
            line += "\n";
            ++row;
            return true;
        });
        return p;
    }();
    return path;
}

void BM_ThermoImport50MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("ThermoElementImporter"), thermoFile(), 100);
}

} // namespace

BENCHMARK(BM_ThermoImport50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
