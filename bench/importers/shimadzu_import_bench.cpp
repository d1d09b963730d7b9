#include "importbenchutil.h"

namespace {

// A Shimadzu export of 40 channels and 250,000 rows (about 100 MB), made once.
const QString& shimadzuFile()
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
                line = "[Header]\r\nSoftware:Name=Shimadzu LabSolutions;Version=1.0;\r\nSample:Name=Bench;Number=1;\r\n"
                       "Acquired:2021-05-04 13:02:07:250;\r\n";
                for (int j = 0; j < channels; ++j)
                    line += "Channel:Name=X" + std::to_string(j + 1) + ";Dwell Time=0.01;Integration Mode=Pulse;\r\n";
                line += "\r\nTime";
                for (int j = 0; j < channels; ++j)
                    line += ",X" + std::to_string(j + 1);
                line += "\r\n";
                row = 0;
                return true;
            }
            if (row == rows) {
                line = "\r\n[Footer]\r\nEnd:Name=done;\r\n";
                ++row;
                return true;
            }
            if (row > rows)
                return false;
            importbench::appendNumber(line, 0.016 * (row + 1), 3);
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

void BM_ShimadzuImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("ShimadzuImporter"), shimadzuFile(), 40);
}

} // namespace

BENCHMARK(BM_ShimadzuImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
