// The LIBS reader on large files: the shot tables of both layouts, the spectra of every part of a
// layout-3 file and their backgrounds, each beside h5py doing the same reads.

#include "libs/libsfile.h"
#include "libs/spectrum.h"

#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

namespace {

QString script()
{
    return QStringLiteral(OSTREL_BENCH_SOURCE_DIR) + QStringLiteral("/libs/libs_bench_files.py");
}

QString run(const QString& command, const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {script(), command, path});
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        throw std::runtime_error(python.readAllStandardError().toStdString());
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& layout3()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("layout3.h5"));
        run(QStringLiteral("write3"), p);
        return p;
    }();
    return path;
}

const QString& layout2()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("layout2.h5"));
        run(QStringLiteral("write2"), p);
        return p;
    }();
    return path;
}

QSharedPointer<LIBS::LIBSFile> processed(const QString& path)
{
    QSharedPointer<LIBS::LIBSFile> file = LIBS::LIBSFile::fromPath(path);
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    file->processShots();
    std::cout.rdbuf(old);
    return file;
}

void BM_ProcessShotsLayout3(benchmark::State& state)
{
    const QString path = layout3();
    for (auto _ : state)
        benchmark::DoNotOptimize(processed(path));
}
BENCHMARK(BM_ProcessShotsLayout3)->Unit(benchmark::kMillisecond);

void BM_ReadSpectraLayout3(benchmark::State& state)
{
    const QSharedPointer<LIBS::LIBSFile> file = processed(layout3());
    for (auto _ : state) {
        for (const auto& pattern : file->patterns()) {
            for (const auto& part : pattern->parts) {
                part->readSpectra(file.data());
                part->clearSpectra();
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(20) * 10 * 2 * 300 * 2048 * 2);
}
BENCHMARK(BM_ReadSpectraLayout3)->Unit(benchmark::kMillisecond)->Iterations(2);

// h5py reading every "ShotSpectra" dataset whole: the floor of readSpectra.
void BM_H5pyReadsLayout3(benchmark::State& state)
{
    const QString path = layout3();
    for (auto _ : state)
        state.SetIterationTime(run(QStringLiteral("read3"), path).toDouble());
    state.SetBytesProcessed(state.iterations() * int64_t(20) * 10 * 2 * 300 * 2048 * 2);
}
BENCHMARK(BM_H5pyReadsLayout3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_Background20Layout3(benchmark::State& state)
{
    const QSharedPointer<LIBS::LIBSFile> file = processed(layout3());
    int64_t spectra = 0;
    for (auto _ : state) {
        for (const auto& pattern : file->patterns()) {
            for (const auto& part : pattern->parts) {
                part->readSpectra(file.data());
                for (const auto* list : {&part->glimraSpectra, &part->iccdSpectra}) {
                    for (const auto& s : *list) {
                        benchmark::DoNotOptimize(s->background(20));
                        s->clearData();
                        ++spectra;
                    }
                }
                part->clearSpectra();
            }
        }
    }
    state.counters["spectra"] = double(spectra);
}
BENCHMARK(BM_Background20Layout3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProcessShotsLayout2(benchmark::State& state)
{
    const QString path = layout2();
    for (auto _ : state)
        benchmark::DoNotOptimize(processed(path));
}
BENCHMARK(BM_ProcessShotsLayout2)->Unit(benchmark::kMillisecond)->Iterations(2);

// h5py visiting the same 30,000 datasets: the floor of the group scan.
void BM_H5pyVisitsLayout2(benchmark::State& state)
{
    const QString path = layout2();
    for (auto _ : state)
        state.SetIterationTime(run(QStringLiteral("visit2"), path).toDouble());
}
BENCHMARK(BM_H5pyVisitsLayout2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
