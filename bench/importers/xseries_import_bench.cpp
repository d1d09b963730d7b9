#include "importbenchutil.h"

namespace {

// An X Series export of 100 runs of 2,500 rows and 40 channels (about 100 MB), made once.
const QString& xseriesFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.csv"));
        constexpr int channels = 40;
        constexpr int runs = 100;
        constexpr int rows = 2500;
        int run = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& text) {
            text.clear();
            if (run == -1) {
                text = "Time";
                for (int j = 0; j < channels; ++j)
                    text += "," + std::to_string(101 + j) + "X";
                text += "\r\n";
                run = 0;
                return true;
            }
            if (run >= runs)
                return false;
            // Runs a minute apart from 12 May 2021 08:00.
            const int hour = 8 + run / 60;
            const int minute = run % 60;
            text = ",Run" + std::to_string(run + 1) + "    12/05/2021 " + (hour < 10 ? "0" : "") + std::to_string(hour)
                + (minute < 10 ? ":0" : ":") + std::to_string(minute) + ":00    (Run: " + std::to_string(run + 1)
                + ")\r\n";
            for (int r = 0; r < rows; ++r) {
                importbench::appendNumber(text, 16.0 * r, 0);
                for (int j = 0; j < channels; ++j) {
                    text += ',';
                    importbench::appendNumber(text, counts.next(1e6), 2);
                }
                text += "\r\n";
            }
            text += std::string(size_t(channels), ',') + "\r\n";
            ++run;
            return true;
        });
        return p;
    }();
    return path;
}

void BM_XSeriesImport100Runs100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("XSeriesImporter"), xseriesFile(), 40);
}

} // namespace

BENCHMARK(BM_XSeriesImport100Runs100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
