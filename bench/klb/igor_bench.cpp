// Loading a large Igor packed experiment: 2,000 double waves of 20,000 points (about 320 MB)
// against reading the file with cat.

#include "igor/igorexperiment.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr int kWaves = 2000;
constexpr int kPoints = 20000;

void put(std::string& b, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        b.push_back(char((v >> (8 * i)) & 0xff));
}

// The file, written once wave record by wave record.
const std::string& experimentFile()
{
    static QTemporaryDir dir;
    static const std::string path = [] {
        const std::string p = dir.filePath("large.pxp").toStdString();
        std::ofstream out(p, std::ios::binary);
        std::string record;
        for (int w = 0; w < kWaves; ++w) {
            record.clear();
            const int64_t dataBytes = int64_t(kPoints) * 8;
            put(record, 3, 2);                         // wave record
            put(record, 0, 2);
            put(record, uint32_t(384 + dataBytes), 4); // record data length
            put(record, 5, 2);                         // binary-wave version 5
            put(record, 0, 2);
            put(record, uint32_t(320 + dataBytes), 4); // wave size
            record.append(56, '\0');                   // the other size fields
            std::string header(320, '\0');
            std::string h;
            put(h, kPoints, 4);
            header.replace(12, 4, h);
            h.clear();
            put(h, 4, 2); // doubles
            header.replace(16, 2, h);
            const std::string name = "wave" + std::to_string(w);
            header.replace(28, name.size(), name);
            h.clear();
            put(h, kPoints, 4);
            header.replace(68, 4, h);
            record += header;
            for (int i = 0; i < kPoints; ++i) {
                const double v = w + i * 1e-3;
                uint64_t bits;
                std::memcpy(&bits, &v, 8);
                put(record, bits, 8);
            }
            out.write(record.data(), std::streamsize(record.size()));
        }
        return p;
    }();
    return path;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_LoadExperiment(benchmark::State& state)
{
    const std::string& path = experimentFile();
    for (auto _ : state) {
        IgorExperiment e(path);
        if (e.root().waves.size() != size_t(kWaves))
            state.SkipWithError("waves missing");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(kWaves) * (392 + int64_t(kPoints) * 8)));
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_LoadExperiment)->Unit(benchmark::kMillisecond);

void BM_CatFile(benchmark::State& state)
{
    const QString path = QString::fromStdString(experimentFile());
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(QProcess::nullDevice());
        cat.start("cat", {path});
        cat.waitForFinished(120000);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t(kWaves) * (392 + int64_t(kPoints) * 8)));
}
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
