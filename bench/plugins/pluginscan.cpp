// Scanning the plug-in folder: load, check and unload every library, then make the live UI
// plug-in instances; and building the import dialog's patterns from every importer.
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "plugins/uiplugin.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_ScanPluginFolder(benchmark::State& state)
{
    OvLog().setConsoleLogging({});
    PluginManager manager;
    for (auto _ : state) {
        manager.findPlugins();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["libraries"] = manager.allMetaData().size();
    qDeleteAll(manager.uiPluginInstances());
}
BENCHMARK(BM_ScanPluginFolder)->Unit(benchmark::kMillisecond);

void BM_ImportFilePatterns(benchmark::State& state)
{
    OvLog().setConsoleLogging({});
    PluginManager manager;
    manager.findPlugins();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.getListOfImportFileTypes());
    qDeleteAll(manager.uiPluginInstances());
}
BENCHMARK(BM_ImportFilePatterns)->Unit(benchmark::kMillisecond);

} // namespace
