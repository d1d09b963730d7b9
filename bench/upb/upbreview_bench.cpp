// The fit page of the U-Pb review: updateFitPlot on a ratio with 60 selection graphs of 240 points,
// automatic and manual (an exponential typed in).

#include "upbgeochronology.h"
#include "upbsettingswidget.h"

#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"
#include "datamanager/datamanager.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

struct Review {
    std::unique_ptr<UPbGeochronology> scheme;
    std::unique_ptr<UPbSettingsWidget> page;
};

Review prepare(bool automatic)
{
    Session().newSession();
    Review review;
    review.scheme = std::make_unique<UPbGeochronology>();
    auto group = Session().data()->createSelectionGroup(QStringLiteral("Primary"), SelectionGroup::sgReferenceMaterial);
    const OstrelArray t = arma::regspace<OstrelArray>(0.125, 0.125, 30.0); // 240 beam seconds
    FitRecord& record = review.scheme->fitRecords[UPbGeochronology::Pb206_U238];
    for (int i = 0; i < 60; ++i) {
        auto s = QSharedPointer<Selection>::create(group, 1.7e9 + 60.0 * i, 1.7e9 + 60.0 * i + 30.0);
        group->addSelection(s);
        record.setSelectionData(s, t, 0.0537 * (1.0 + 0.08 * arma::exp(-t / 8.0)) * (1.0 + 0.001 * (i - 30)));
    }
    record.meanTimes = t;
    record.meanValues = 0.0537 * (1.0 + 0.08 * arma::exp(-t / 8.0));
    record.autoFit = automatic;
    record.defaultFitFunction = false;
    record.fitFunction = DownholeFit::Exponential;
    record.param1 = 0.0537;
    record.param2 = 0.0043;
    record.param3 = 0.125;
    review.scheme->downholeCompiled[UPbGeochronology::Pb206_U238] = true;
    review.page.reset(qobject_cast<UPbSettingsWidget*>(review.scheme->settingsWidget()));
    review.page->resize(1200, 900);
    review.page->show();
    review.page->showFitPage(0);
    return review;
}

void run(benchmark::State& state, bool automatic)
{
    Review review = prepare(automatic);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        review.page->updateFitPlot(0);
        // The queued redraws are part of what the user waits for.
        QCoreApplication::processEvents();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
}

void BM_UpdateFitPlotAutomatic(benchmark::State& state) { run(state, true); }
void BM_UpdateFitPlotManual(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_UpdateFitPlotAutomatic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_UpdateFitPlotManual)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
