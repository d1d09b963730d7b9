// Costs of the export and QA/QC pages: building the export page over 1,000 stored favourites
// (against reading the same list into the favourites model alone), and restoring 20 QA/QC modules
// on the QA/QC page (against creating and running the 20 modules without windows).

#include "exporter/exportconfig.h"
#include "models/exportfavoritesmodel.h"
#include "plugins/pluginmanager.h"
#include "qaqc/qaqcmodule.h"
#include "sessionmanager.h"
#include "widgets/export/exportwidget.h"
#include "widgets/qaqc/qaqcwidget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Goes through the settings for the favourites and through the plugin manager for the QA/QC
// modules. storeFavorites() writes the list as JSON, and both the export page and the bare model
// are built after it. This name is the key looked up in the plugin metadata, the name in the state
// handed to the page and the argument for creating a module directly, so all three have to agree.
// Both QA/QC benchmarks end with an error if the plugin is not found.
const QString kModule = QStringLiteral("Element Check");

// Replaces the stored list, so runs with different counts do not add up; a count of 0 stores an
// empty array.
void storeFavorites(int count)
{
    QJsonArray list;
    // Each favourite is last used one second after the one before, so no two tie: number 999 gets
    // 01/01/2024 00:16:39.
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0));
    for (int i = 0; i < count; ++i) {
        QJsonObject config{{"excel", true}, {"stats", true}, {"groups", "Zircon;"}, {"errorType", "Basic"}};
        list.append(QJsonObject{{"name", QStringLiteral("Favourite %1").arg(i)},
                                {"lastUsed", start.addSecs(i).toString("dd/MM/yyyy hh:mm:ss")},
                                {"created", start.toString("dd/MM/yyyy hh:mm:ss")},
                                {"type", 1},
                                {"config", config}});
    }
    QSettings().setValue("export/favorites", QJsonDocument(list).toJson());
}

void BM_ExportPageWithFavorites(benchmark::State& state)
{
    for (auto _ : state) {
        // The list is written again before each page, so every pass starts from the same settings
        // whatever the last page stored.
        state.PauseTiming();
        storeFavorites(int(state.range(0)));
        state.ResumeTiming();
        auto page = std::make_unique<ExportWidget>();
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        // The page is deleted and its queued events are handled while the clock stands still;
        // otherwise they would fall into the next pass.
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// The run with 0 gives the cost of the page itself, and the difference to 1000 is what the
// favourites add.
BENCHMARK(BM_ExportPageWithFavorites)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor: the model reading the same stored list.
void BM_FavoritesModelAlone(benchmark::State& state)
{
    storeFavorites(int(state.range(0)));
    for (auto _ : state) {
        ExportFavoritesModel model;
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FavoritesModelAlone)->Arg(1000)->Unit(benchmark::kMillisecond);

QVariantList moduleState(int count)
{
    QVariantList list;
    for (int i = 0; i < count; ++i) list << QVariantMap{{"name", kModule}, {"settings", QVariantMap()}};
    return list;
}

void BM_RestoreQAQCModules(benchmark::State& state)
{
    // Has to come before the metadata is asked, which the check below relies on.
    Plugins().findPlugins();
    if (!Plugins().qaqcMetaData().contains(kModule)) {
        state.SkipWithError("the QA/QC module is not built");
        return;
    }
    QAQCWidget page;
    page.resize(1300, 800);
    page.show();
    const QVariantList modules = moduleState(int(state.range(0)));
    for (auto _ : state) {
        page.restoreState(modules);
        QCoreApplication::processEvents();
        state.PauseTiming();
        page.reset();
        // Two rounds, so that events queued while the first is handled are also done before the
        // clock runs again.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreQAQCModules)->Arg(20)->Unit(benchmark::kMillisecond);

// The floor: the same modules made and run without windows.
void BM_RunQAQCModulesAlone(benchmark::State& state)
{
    Plugins().findPlugins();
    if (!Plugins().qaqcMetaData().contains(kModule)) {
        state.SkipWithError("the QA/QC module is not built");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            // The pointer owns the module and deletes it at the end of each turn, so creation, run
            // and deletion are all in the time.
            std::unique_ptr<QAQCModule> module(Plugins().createQAQCModule(kModule));
            module->setSettings(QVariantMap());
            module->run();
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RunQAQCModulesAlone)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace
