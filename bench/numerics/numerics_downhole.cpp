#include "datamanager/datamanager.h"
#include "helpers/downhole.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// 500 ablations of 2,000 samples (0.02 s apart, 40 s each) with 10 s of gas blank between them,
// registered once in the session.
struct Ablations
{
    QSharedPointer<SelectionGroup> group;
    QSharedPointer<TimeSeriesData> channel;
};

const Ablations& ablations()
{
    static const Ablations made = [] {
        const int selections = 500;
        const arma::uword perSelection = 2000;
        const double dt = 0.02;
        const double gap = 10.0;
        const double length = double(perSelection) * dt;
        const auto samplesPerCycle = arma::uword(std::llround((length + gap) / dt));
        const arma::uword n = samplesPerCycle * arma::uword(selections);

        auto time = QSharedPointer<OstrelArray>::create(arma::regspace(0.0, dt, dt * double(n - 1)));
        auto beam = QSharedPointer<OstrelArray>::create(n, arma::fill::value(-1.0));
        auto values = QSharedPointer<OstrelArray>::create(n, arma::fill::zeros);
        arma::arma_rng::set_seed(7);
        for (arma::uword i = 0; i < n; ++i) {
            const arma::uword inCycle = i % samplesPerCycle;
            if (inCycle < perSelection) {
                (*beam)[i] = double(inCycle) * dt;
                (*values)[i] = 1000.0 * std::exp(-(*beam)[i] / 20.0) + 20.0 * arma::randn();
            }
        }
        Session().data()->registerTimeSeries(
            TimeSeriesData::tsIntermediate,
            QSharedPointer<TimeSeriesData>::create("BeamSeconds", TimeSeriesData::tsIntermediate, time, beam), true);

        Ablations a;
        a.channel = QSharedPointer<TimeSeriesData>::create("Pb206", TimeSeriesData::tsInput, time, values);
        a.group = Session().data()->createSelectionGroup(QStringLiteral("Zircon"), SelectionGroup::sgReferenceMaterial);
        QList<QSharedPointer<Selection>> list;
        for (int k = 0; k < selections; ++k) {
            const double start = (*time)[arma::uword(k) * samplesPerCycle];
            list << QSharedPointer<Selection>(new Selection(a.group, start, start + (double(perSelection) - 0.5) * dt));
        }
        a.group->addSelections(list, true);
        return a;
    }();
    return made;
}

void DownholeCompilation(benchmark::State& state)
{
    const Ablations& a = ablations();
    arma::uword bins = 0;
    for (auto _ : state) {
        const auto profile = OstrelHelpers::compileDownhole(a.group, a.channel, 90.0);
        bins = std::get<0>(profile).n_elem;
        benchmark::DoNotOptimize(bins);
    }
    state.counters["bins"] = double(bins);
    state.counters["selections"] = double(a.group->count());
    state.SetItemsProcessed(state.iterations() * 500 * 2000);
}
BENCHMARK(DownholeCompilation)->Unit(benchmark::kMillisecond);

} // namespace
