// The automatic-selection table for 2,000 samples (refilled at each change of the cut-off), against
// the name matching alone; one search keystroke over 10,000 laser-log samples; the details of a
// channel of 1,000,000 points.

#include "datamanager/datamanager.h"
#include "helpers/namematching.h"
#include "records/samplemetadata.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/databrowser/channelinfowidget.h"
#include "widgets/databrowser/samplesbrowser.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

#include <benchmark/benchmark.h>

#include <random>

namespace {

const QStringList kReferenceMaterials{"NIST610", "NIST612", "NIST614", "BCR-2G", "BHVO-2G", "GSD-1G",
                                      "91500",   "Plesovice", "Temora", "GJ1", "MudTank", "ATHO-G"};

// 2,000 sample names over `distinct` base names of eight random letters, each with a run number, so
// unlike names rarely pass the cut-off and each new one joins the candidates.
QStringList sampleNames(int distinct)
{
    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter(0, 25);
    QStringList bases;
    for (int i = 0; i < distinct; ++i) {
        QString base;
        for (int k = 0; k < 8; ++k) base += QChar('A' + letter(random));
        bases << base;
    }
    QStringList names;
    for (int i = 0; i < 2000; ++i) names << QStringLiteral("%1_%2").arg(bases.at(i % distinct)).arg(i / distinct + 1);
    return names;
}

void BM_AutoSelectionTable(benchmark::State& state)
{
    const QStringList names = sampleNames(int(state.range(0)));
    QTableWidget table;
    table.setColumnCount(2);
    // The first fill also loads the icon font; it is left out of the figures.
    SamplesBrowser::fillGroupTable(&table, {{"x", "NIST610", true}});
    double cutoff = 0.5;
    for (auto _ : state) {
        cutoff = cutoff == 0.5 ? 0.6 : 0.5;
        SamplesBrowser::fillGroupTable(&table, SamplesBrowser::groupProposals(names, kReferenceMaterials, cutoff, true));
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_AutoSelectionTable)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same sequence of matches with nothing else: the candidates grow as names find no match.
void BM_BestMatchAlone(benchmark::State& state)
{
    QStringList cleaned;
    for (const QString& n : sampleNames(int(state.range(0)))) cleaned << SamplesBrowser::withoutRunNumber(n);
    double cutoff = 0.5;
    for (auto _ : state) {
        cutoff = cutoff == 0.5 ? 0.6 : 0.5;
        QStringList candidates = kReferenceMaterials;
        for (const QString& text : cleaned) {
            const QString match = OstrelHelpers::bestMatch(text, candidates, cutoff);
            if (match.isEmpty()) candidates << text;
            benchmark::DoNotOptimize(match);
        }
    }
}
BENCHMARK(BM_BestMatchAlone)->Arg(100)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SampleSearchKeystroke(benchmark::State& state)
{
    Session().newSession();
    DataManager* data = Session().data();
    for (int i = 0; i < 10000; ++i)
        data->appendLogSampleToLogSampleList(QSharedPointer<LaserLogSample>(new LaserLogSample(
            QStringLiteral("Spot%1_%2").arg(i % 300).arg(i), 1.4e9 + 10.0 * i, 1.4e9 + 10.0 * i + 5, QDir("/logs/run.csv"))));
    emit data->logsChanged();
    SamplesBrowser browser(data, Session().RMs());
    auto* search = browser.findChild<QLineEdit*>(QStringLiteral("searchLineEdit"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->setText(longer ? QStringLiteral("Spot12") : QStringLiteral("Spot1"));
        QCoreApplication::processEvents();
    }
    state.counters["shown"] = browser.logSamplesView()->model()->rowCount();
}
BENCHMARK(BM_SampleSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ChannelDetails(benchmark::State& state)
{
    const arma::uword n = 1000000;
    QSharedPointer<OstrelArray> t(new OstrelArray(arma::linspace(1.4e9, 1.4e9 + 1e5, n)));
    QSharedPointer<OstrelArray> v(new OstrelArray(arma::randu(n)));
    QSharedPointer<TimeSeriesData> big(new TimeSeriesData(QStringLiteral("Big"), TimeSeriesData::tsInput, t, v));
    ChannelInfoWidget widget;
    widget.resize(800, 500);
    widget.show();
    for (auto _ : state) {
        widget.setTimeSeries({big});
        QCoreApplication::processEvents();
        state.PauseTiming();
        widget.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChannelDetails)->Unit(benchmark::kMillisecond);

} // namespace
