#include "importbenchutil.h"

namespace {

// A count-rate export of 40 channels and 250,000 rows with a blank line after each (about 100 MB) and
// its time-stamps file, made once.
const QString& countRateFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.xl"));
        constexpr int channels = 40;
        constexpr int rows = 250000;
        int row = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (row == -1) {
                line = "Intensity Vs Time, Counts Per Second\r\nTime in Seconds ";
                for (int j = 0; j < channels; ++j)
                    line += ",X" + std::to_string(j + 1);
                line += "\r\n";
                row = 0;
                return true;
            }
            if (row >= rows)
                return false;
            importbench::appendNumber(line, 0.016 * (row + 1), 4);
            for (int j = 0; j < channels; ++j) {
                line += ',';
                importbench::appendNumber(line, counts.next(1e6), 2);
            }
            line += "\r\n\r\n";
            ++row;
            return true;
        });
        QFile stamps(dir.filePath(QStringLiteral("bench.pex")));
        if (stamps.open(QIODevice::WriteOnly))
            stamps.write("Sample Information\r\nSample ID:,Bench\r\nSample Date/Time:,Friday, March 05, 2021 14:02:33\r\n"
                         "Operator:,bench\r\nData File:,C:\\Data\\bench.xl\r\n");
        return p;
    }();
    return path;
}

// A labelled report of 1,000 blocks of 10 channels and 100 scans each, made once.
const QString& reportFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.REP"));
        constexpr int blocks = 1000;
        constexpr int channels = 10;
        constexpr int scans = 100;
        int block = 0;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& text) {
            text.clear();
            if (block >= blocks)
                return false;
            const int minute = block % 60;
            const int hour = block / 60;
            text = "Sample Information\r\nSample Date/Time:,Friday, March 05, 2021 " + std::string(hour < 10 ? "0" : "")
                + std::to_string(hour) + (minute < 10 ? ":0" : ":") + std::to_string(minute) + ":00\r\n"
                + "Sample ID:,Block " + std::to_string(block + 1) + "\r\nMethod File:,C:\\bench.mth\r\n"
                + "Analyte,Mass,Dwell Time\r\n";
            for (int j = 0; j < channels; ++j)
                text += "X," + std::to_string(101 + j) + ",50\r\n";
            text += "Scan Time Stamps\r\nScan,Seconds\r\n";
            for (int s = 0; s < scans; ++s) {
                importbench::appendNumber(text, 0.1 + 0.5 * s, 3);
                text += s + 1 < scans ? "\r\n\r\n" : "\r\n";
            }
            text += "Raw Data\r\n";
            for (int s = 0; s < scans; ++s) {
                text += "Mass,Dual Counts\r\n";
                for (int j = 0; j < channels; ++j) {
                    text += std::to_string(101 + j) + ",";
                    importbench::appendNumber(text, counts.next(1e6), 0);
                    text += "\r\n";
                }
                text += "\r\n";
            }
            ++block;
            return true;
        });
        return p;
    }();
    return path;
}

void BM_PerkinElmerCountRateImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("PerkinElmerImporter"), countRateFile(), 40);
}

void BM_PerkinElmerReportImport1000Blocks(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("PerkinElmerImporter"), reportFile(), 10);
}

} // namespace

BENCHMARK(BM_PerkinElmerCountRateImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PerkinElmerReportImport1000Blocks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
