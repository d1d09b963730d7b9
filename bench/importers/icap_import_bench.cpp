#include "importbenchutil.h"

namespace {

// An iCAP export of 40 channels and 250,000 rows (about 100 MB), made once.
const QString& icapFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.csv"));
        constexpr int channels = 40;
        constexpr int rows = 250000;
        int row = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (row == -1) {
                line = "Bench:11/18/2020 04:26:15 PM;\r\nSoftware:Name=Qtegra;\r\nConfiguration:Machine=iCAP RQ;\r\n\r\nTime";
                for (int j = 0; j < channels; ++j)
                    line += "," + std::to_string(101 + j) + "X";
                line += ",\r\n";
                for (int j = 0; j < channels; ++j)
                    line += ",dwell time=0.01;xcal factor=1.5";
                line += ",\r\n";
                row = 0;
                return true;
            }
            if (row == rows) {
                line = "\r\n";
                ++row;
                return true;
            }
            if (row > rows)
                return false;
            importbench::appendNumber(line, 0.016 * (row + 1), 5);
            for (int j = 0; j < channels; ++j) {
                line += ',';
                importbench::appendNumber(line, counts.next(1e6), 2);
            }
            line += ",\r\n";
            ++row;
            return true;
        });
        return p;
    }();
    return path;
}

void BM_ICAPImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("iCAP Importer"), icapFile(), 40);
}

} // namespace

BENCHMARK(BM_ICAPImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
