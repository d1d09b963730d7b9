// The fit page of the common-Pb U-Pb scheme: updateAndPlotFit on a ratio with 60 selection curves
// of 240 points, automatic and manual (an exponential typed in), with the queued redraws.

#include "kronviaucompbine.h"
#include "ucpbsettingswidget.h"

#include "datamanager/datamanager.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Page
{
    std::unique_ptr<KronviaUComPbine> scheme;
    std::unique_ptr<UCPbSettingsWidget> widget;
};

Page prepare(bool automatic)
{
    Session().newSession();
    Page page;
    page.scheme = std::make_unique<KronviaUComPbine>();
    page.scheme->setSetting(QStringLiteral("ReferenceMaterial"), QStringLiteral("Primary"));
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Primary"),
                                                        SelectionGroup::sgReferenceMaterial);
    const OstrelArray t = arma::regspace<OstrelArray>(0.125, 0.125, 30.0);
    KronviaFitRecord& record = page.scheme->fitRecords[KronviaUComPbine::Pb206_U238];
    for (int i = 0; i < 60; ++i) {
        group->addSelection(
            QSharedPointer<Selection>::create(group, 1.7e9 + 60.0 * i, 1.7e9 + 60.0 * i + 30.0));
        record.selectionProfiles.append(
            {t, 0.0537 * (1.0 + 0.08 * arma::exp(-t / 8.0)) * (1.0 + 0.001 * (i - 30))});
    }
    record.profileTime = t;
    record.profileValues = 0.0537 * (1.0 + 0.08 * arma::exp(-t / 8.0));
    record.autoFit = automatic;
    record.defaultFitFunction = false;
    record.fitFunction = KronviaUComPbine::Exponential;
    record.param1 = 0.0537;
    record.param2 = 0.0043;
    record.param3 = 0.125;
    page.scheme->downholeReady[KronviaUComPbine::Pb206_U238] = true;
    page.widget.reset(qobject_cast<UCPbSettingsWidget*>(page.scheme->settingsWidget()));
    page.widget->resize(1200, 900);
    page.widget->show();
    page.widget->setupDHFCPage(0);
    return page;
}

void run(benchmark::State& state, bool automatic)
{
    Page page = prepare(automatic);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        page.widget->updateAndPlotFit(0);
        QCoreApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_FitPageRedrawAutomatic(benchmark::State& state)
{
    run(state, true);
}
void BM_FitPageRedrawManual(benchmark::State& state)
{
    run(state, false);
}
BENCHMARK(BM_FitPageRedrawAutomatic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_FitPageRedrawManual)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
