// Redraw times of the visualisation tools on sessions of the sizes users reach: the rare-earth
// diagram rebuilt with 500 selections x 14 elements (results cached), the hover statistics refreshed
// over a group of 1,000 selections, the stacked plot of 300 selections x 600 points in both
// arrangements with the time-resolved mean. Each iteration includes the plot's redraw.

#include "layerplotwidget.h"
#include "peekstatswidget.h"
#include "reelenswidget.h"

#include "datamanager/datamanager.h"
#include "plotting/ostrelcustomplot.h"
#include "sessionmanager.h"
#include "widgets/channelsmenu.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QTabWidget>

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

QSharedPointer<TimeSeriesData> addChannel(const QString& name, TimeSeriesData::TimeSeriesType type, const arma::vec& values,
                                          const QVariantMap& properties = {})
{
    const arma::vec time = kT0 + arma::regspace<arma::vec>(0, values.n_elem - 1) * 0.1;
    auto channel = QSharedPointer<TimeSeriesData>::create(name, type, QSharedPointer<OstrelArray>::create(time),
                                                          QSharedPointer<OstrelArray>::create(values));
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        channel->setProperty(it.key().toUtf8().constData(), it.value());
    Session().data()->registerTimeSeries(type, channel, true);
    return channel;
}

// `selections` selections of `length` points each (0.1 s apart), 20 points between them.
QSharedPointer<SelectionGroup> group(int selections, int length)
{
    auto g = Session().data()->createSelectionGroup(QStringLiteral("Spots"), SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    for (int j = 0; j < selections; ++j) {
        const double start = kT0 + 0.1 * (20 + j * (length + 20));
        list << QSharedPointer<Selection>::create(g, start - 0.025, start + 0.1 * (length - 1) + 0.025);
    }
    g->addSelections(list);
    Session().data()->setActiveSelectionGroup(g);
    Session().data()->setActiveSelection(list.value(list.size() / 2));
    return g;
}

arma::vec signal(int selections, int length, double scale)
{
    arma::vec v(20 + selections * (length + 20) + 20, arma::fill::randu);
    return v * scale + scale;
}

void BM_ReelensRebuild(benchmark::State& state)
{
    newSession();
    const char* symbols[] = {"La", "Ce", "Pr", "Nd", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu"};
    const int masses[] = {139, 140, 141, 146, 147, 153, 157, 159, 163, 165, 166, 169, 172, 175};
    for (int i = 0; i < 14; ++i)
        addChannel(QString::fromLatin1(symbols[i]) + "_ppm", TimeSeriesData::tsOutput, signal(500, 10, 1.0 + i),
                   {{"Element", symbols[i]}, {"Mass", masses[i]}});
    group(500, 10);
    auto w = std::make_unique<ReelensWidget>();
    w->resize(800, 500);
    w->updatePlot(true); // fills the results cache
    for (auto _ : state) {
        w->updatePlot(true);
        w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["graphs"] = w->graphCount();
    w.reset();
    newSession();
}
BENCHMARK(BM_ReelensRebuild)->Unit(benchmark::kMillisecond);

void BM_HoverRefresh1000(benchmark::State& state)
{
    newSession();
    addChannel("Sr88_ppm", TimeSeriesData::tsOutput, signal(1000, 10, 100.0));
    auto g = group(1000, 10);
    auto w = std::make_unique<PeekstatsWidget>();
    w->resize(360, 420);
    w->channelChooser()->selectChannels({"Sr88_ppm"});
    w->refresh();
    int k = 0;
    for (auto _ : state) {
        // Dragging a selection: each change refreshes the window.
        Session().data()->setActiveSelection(g->selection(k++ % 1000));
        w->statsPlot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    w.reset();
    newSession();
}
BENCHMARK(BM_HoverRefresh1000)->Unit(benchmark::kMillisecond);

void BM_StackedPlot(benchmark::State& state)
{
    newSession();
    const int selections = 300, length = 600;
    const arma::vec values = signal(selections, length, 1000.0);
    arma::vec bs(values.n_elem, arma::fill::zeros);
    for (int j = 0; j < selections; ++j)
        bs.subvec(20 + j * (length + 20), 20 + j * (length + 20) + length - 1) = arma::regspace<arma::vec>(0, length - 1) * 0.1;
    addChannel("Ca43", TimeSeriesData::tsInput, values);
    addChannel("BeamSeconds", TimeSeriesData::tsIntermediate, bs);
    Session().data()->setIndexTime(QSharedPointer<OstrelArray>::create(kT0 + arma::regspace<arma::vec>(0, values.n_elem - 1) * 0.1));
    group(selections, length);
    auto w = std::make_unique<LayerplotWidget>();
    w->channelComboBox()->selectChannels({"Ca43"});
    w->groupComboBox()->setCurrentText("Spots");
    w->meanCheckBox()->setChecked(true);
    w->tabWidget()->setCurrentIndex(int(state.range(0)));
    for (auto _ : state) {
        w->updatePlot();
        w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    state.counters["graphs"] = w->plot()->graphCount();
    w.reset();
    newSession();
}
BENCHMARK(BM_StackedPlot)->Arg(0)->Arg(1)->ArgNames({"bySelection"})->Unit(benchmark::kMillisecond);

} // namespace
