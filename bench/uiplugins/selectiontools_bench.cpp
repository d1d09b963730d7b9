// Times of the selection tools on sessions of the sizes users reach: the criteria evaluated again on
// every spin-box step (144,000 points, three criteria, 1,500 runs, with the replot; and 10^6 points),
// 1,500 matches added as selections with the results over 60 channels, the k-means features and
// clustering of 5,000 selections x 20 channels with k = 8, and the heat map rebuilt for 50 channels x
// 3,000 columns and 300 x 10,000.

#include "autoselectfrombeamwidget.h"
#include "kmeansclustering.h"
#include "mappickwidget.h"

#include "datamanager/datamanager.h"
#include "models/ascriteriamodel.h"
#include "plotting/ostrelcustomplot.h"
#include "records/samplemetadata.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr double kT0 = 1.7e9;

void newSession()
{
    Session().newSession();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void addChannel(const QString& name, TimeSeriesData::TimeSeriesType type, const arma::vec& values)
{
    const arma::vec time = kT0 + arma::regspace<arma::vec>(0, values.n_elem - 1) * 0.1;
    Session().data()->registerTimeSeries(
        type,
        QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                               QSharedPointer<OstrelArray>::create(values)),
        true);
}

// Points in `runs` blocks: the first 5/8 of each block high (ablation), the rest low.
arma::vec ablations(arma::uword points, arma::uword runs, double high)
{
    arma::vec v(points, arma::fill::value(10.0));
    const arma::uword period = points / runs;
    for (arma::uword r = 0; r < runs; ++r)
        v.subvec(r * period, r * period + period * 5 / 8 - 1).fill(high);
    return v + arma::regspace<arma::vec>(0, points - 1) * 1e-6;
}

void criteriaSession(arma::uword points, arma::uword runs)
{
    newSession();
    addChannel("Ca43", TimeSeriesData::tsInput, ablations(points, runs, 1e5));
    addChannel("Sr88", TimeSeriesData::tsInput, ablations(points, runs, 5e4));
    Session().data()->calculateTotalBeam();
}

std::unique_ptr<AutoselectFromBeamWidget> criteriaWindow()
{
    auto w = std::make_unique<AutoselectFromBeamWidget>(Session().data(), Session().RMs());
    w->resize(1112, 639);
    w->show();
    ASCriteriaModel* m = w->criteriaModel();
    const char* rows[][3] = {{"TotalBeam", "GreaterThan", "1e5"},
                             {"Ca43", "GreaterThan", "5e4"},
                             {"Sr88", "InRange", "1e4 to 1e6"}};
    for (auto& r : rows) {
        w->addCriterion();
        const int row = m->rowCount() - 1;
        m->setData(m->index(row, 0), r[0]);
        m->setData(m->index(row, 1), r[1]);
        m->setData(m->index(row, 2), r[2]);
    }
    w->findChild<QDoubleSpinBox*>("minDurationSpinBox")->setValue(1);
    return w;
}

void BM_CriteriaOnEveryStep(benchmark::State& state)
{
    criteriaSession(arma::uword(state.range(0)), arma::uword(state.range(1)));
    auto w = criteriaWindow();
    auto* crop = w->findChild<QDoubleSpinBox*>("cropStartSpinBox");
    double v = 0;
    for (auto _ : state) {
        v = v > 0 ? 0 : 0.1;
        crop->setValue(v); // evaluates and redraws
        w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["matches"] = double(w->matches().size());
    w.reset();
    newSession();
}
BENCHMARK(BM_CriteriaOnEveryStep)->Args({144000, 1500})->Args({1000000, 1500})->Unit(benchmark::kMillisecond);

void BM_AddSelectionsWithResults(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        criteriaSession(144000, 1500);
        for (int c = 0; c < 58; ++c)
            addChannel(QString("Ch%1").arg(c), TimeSeriesData::tsInput, ablations(144000, 1500, 100 + c));
        auto w = criteriaWindow();
        w->matchesModel()->selectAll();
        w->findChild<QComboBox*>("groupComboBox")->setEditText("Spots");
        auto* timer = new QTimer();
        QObject::connect(timer, &QTimer::timeout, [timer]() {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                box->accept();
                timer->deleteLater();
            }
        });
        timer->start(5);
        state.ResumeTiming();
        w->addSelections();
        state.PauseTiming();
        state.counters["selections"] = double(Session().data()->selectionGroup("Spots")->count());
        w.reset();
        newSession();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddSelectionsWithResults)->Iterations(1)->Unit(benchmark::kMillisecond);

void kmeansSession()
{
    newSession();
    const int selections = 5000, length = 10;
    const arma::uword points = arma::uword(selections * (length + 2));
    for (int c = 0; c < 20; ++c) {
        arma::vec v(points, arma::fill::zeros);
        for (int j = 0; j < selections; ++j)
            v.subvec(arma::uword(j * 12), arma::uword(j * 12 + 9)).fill(100.0 * (j % 8) + c + 0.01 * j);
        addChannel(QString("C%1").arg(c), TimeSeriesData::tsOutput, v);
    }
    auto g = Session().data()->createSelectionGroup("Spots", SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (int j = 0; j < selections; ++j)
        list << QSharedPointer<Selection>::create(g, kT0 + 0.1 * (j * 12) - 0.025,
                                                  kT0 + 0.1 * (j * 12 + 9) + 0.025);
    g->addSelections(list);
}

void BM_KMeansFeatures(benchmark::State& state)
{
    kmeansSession();
    const auto selections = Session().data()->selectionGroup("Spots")->selections();
    const auto channels = Session().data()->timeSeriesList(TimeSeriesData::tsOutput);
    for (auto _ : state)
        benchmark::DoNotOptimize(kmeansclustering::features(*Session().results(), selections, channels));
    newSession();
}
BENCHMARK(BM_KMeansFeatures)->Unit(benchmark::kMillisecond);

void BM_KMeansClustering(benchmark::State& state)
{
    arma::mat x(20, 5000);
    for (arma::uword j = 0; j < x.n_cols; ++j)
        for (arma::uword c = 0; c < x.n_rows; ++c)
            x(c, j) = 100.0 * double(j % 8) + double(c) + 0.01 * double(j);
    for (auto _ : state)
        benchmark::DoNotOptimize(kmeansclustering::cluster(x, 8, 2, 10, false));
}
BENCHMARK(BM_KMeansClustering)->Unit(benchmark::kMillisecond);

void BM_HeatmapRebuild(benchmark::State& state)
{
    newSession();
    const int channels = int(state.range(0));
    const arma::uword columns = arma::uword(state.range(1));
    const arma::uword points = columns + 200;
    for (int c = 0; c < channels; ++c)
        addChannel(QString("M%1").arg(c), TimeSeriesData::tsInput,
                   arma::sin(arma::regspace<arma::vec>(0, points - 1) / (10.0 + c)));
    Session().data()->calculateTotalBeam();
    Session().data()->appendSampleToSampleList(QSharedPointer<OstrelSampleMetaData>::create(
        "S", kT0 + 10, kT0 + 10 + 0.1 * double(columns), QDir("/x.csv")));
    auto w = std::make_unique<MappickWidget>();
    w->resize(1000, 800);
    w->show();
    w->gotoNext();
    for (auto _ : state) {
        w->updateHeatmap();
        w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["columns"] = double(w->colorMap()->data()->keySize());
    w.reset();
    newSession();
}
BENCHMARK(BM_HeatmapRebuild)->Args({50, 3000})->Args({300, 10000})->Unit(benchmark::kMillisecond);

} // namespace
