/*
 * Times four small operations beneath a session: adding a log entry, converting a result's units,
 * formatting a result as text and reloading the reference materials. Each benchmark prepares its
 * objects before its loop, so that only the operation itself is measured. The log is shared by the
 * whole program, so the two benchmarks that clear it do so after their loops.
 */
#include "elements/periodictabledb.h"
#include "log/log.h"
#include "referencematerialmanager/referencematerialmanager.h"
#include "results/result.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// One entry: kept in memory and appended to the log file (one open per entry).
static void BM_LogEntry(benchmark::State& state)
{
    // With an empty set of types, no console output is counted in the time.
    OvLog().setConsoleLogging(LogEntry::LogEntryTypes());
    for (auto _ : state)
        OvLog().information(QStringLiteral("an entry of typical length for the messages page"));
    state.SetItemsProcessed(state.iterations());
    OvLog().clear();
}
BENCHMARK(BM_LogEntry);

static void BM_OxideConversion(benchmark::State& state)
{
    Result r(1.5, 0.1);
    r.setName(QStringLiteral("Si29"));
    r.setUnits(Result::wtpc_oxide);
    // Called once ahead of the loop, so that anything set up on first use stays out of the timing.
    PeriodicTable();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.valueInUnits(Result::ppm));
}
BENCHMARK(BM_OxideConversion);

static void BM_TidyResultString(benchmark::State& state)
{
    Result r(523.0, 345.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(r.tidyResultString());
}
BENCHMARK(BM_TidyResultString);

// A reload of the shipped reference materials.
static void BM_LoadShippedReferenceMaterials(benchmark::State& state)
{
    QTemporaryDir dir;
    // The build copies the shipped files beside the programs.
    QDirIterator it(QCoreApplication::applicationDirPath() + QStringLiteral("/ReferenceMaterials"),
                    {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile::copy(it.filePath(), dir.path() + QLatin1Char('/') + it.fileName());
    }
    // The setting is written before the manager is created, and names the temporary copies instead
    // of the shipped folder.
    QSettings().setValue(QStringLiteral("Paths/ReferenceMaterialPath"), dir.path());
    ReferenceMaterialManager rms;
    rms.setWatching(false);
    for (auto _ : state)
        rms.loadReferenceMaterials();
    state.SetItemsProcessed(state.iterations() * rms.referenceMaterials().size());
    OvLog().clear();
}
BENCHMARK(BM_LoadShippedReferenceMaterials);
