// The laser-log synchronisation window on a two-hour run sampled every 0.1 s with a log of 500
// samples: the whole-log alignment and the per-sample alignment.

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "records/samplemetadata.h"
#include "sessionmanager.h"
#include "timeseries/lasersyncwindow.h"

#include <QApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Makes a run whose misalignment is known, opens the synchronisation window on it and times the
// two alignments with a timer of its own. prepareRun() starts a new session, puts the signal into
// it and returns the matching log, so it has to run before the window is created. The offsets
// found are reported as counters, to be held against the shift built into the log.
constexpr double kStart = 1.6e9;
constexpr double kSpan = 7200.0;
constexpr double kStep = 0.1;
constexpr int kSamples = 500;
constexpr double kClockAhead = 37.25;

// One channel with a 1e5 pulse per sample over a baseline of 100, and a log of the same samples
// whose clock is 37.25 s ahead.
QSharedPointer<ImportedLaserLogFile> prepareRun()
{
    Session().newSession();
    DataManager* dm = Session().data();
    // 7200 / 0.1 + 1 = 72,001 points, so both ends of the run are included.
    const arma::uword n = arma::uword(kSpan / kStep) + 1;
    const OstrelArray time = kStart + arma::regspace<OstrelArray>(0, double(n) - 1) * kStep;
    OstrelArray signal(n);
    signal.fill(100.0);
    const double period = kSpan / kSamples;
    QList<QSharedPointer<LaserLogSample>> samples;
    OstrelArray laserTime(4 * kSamples);
    OstrelArray laserState(4 * kSamples);
    const QString path = QStringLiteral("/bench/run_log.csv");
    for (int i = 0; i < kSamples; ++i) {
        // Pulses start every 14.4 s and last 8.64 s, which leaves 5.76 s of baseline between them.
        // The last one ends 7196.24 s into the run, still inside its 7200 s.
        const double on = kStart + 2.0 + i * period;
        const double off = on + 0.6 * period;
        signal.elem(arma::find(time >= on && time <= off)).fill(1.0e5);
        const double a = on + kClockAhead;
        const double b = off + kClockAhead;
        samples.append(QSharedPointer<LaserLogSample>::create(QStringLiteral("S%1").arg(i), a, b, QDir(path)));
        // Each sample fills four rows, so sample 2 takes rows 8 to 11; both arrays are sized for
        // this.
        const arma::uword r = 4 * arma::uword(i);
        // The state is 0 one microsecond before and after the pulse and 1 at its two ends, which
        // gives steep edges. Doubles near 1.6e9 are about 0.24 microseconds apart, so the four
        // times stay distinct and in order.
        laserTime.subvec(r, r + 3) = OstrelArray{a - 1e-6, a, b, b + 1e-6};
        laserState.subvec(r, r + 3) = OstrelArray{0, 1, 1, 0};
    }
    // Holds a pointer to the local signal, so it may be used only while this function runs.
    const QHash<QString, OstrelArray*> data{{QStringLiteral("Mg24"), &signal}};
    dm->addRawDataToInputData(QStringLiteral("run.csv"), {QStringLiteral("Mg24")}, data, &time,
                              QDateTime::fromMSecsSinceEpoch(qint64(kStart * 1000)),
                              QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000)), int(n),
                              QStringLiteral("M"));
    dm->calculateTotalBeam();
    const QHash<QString, OstrelArray> columns{{QStringLiteral("laserLogTime"), laserTime},
                                              {QStringLiteral("LaserState"), laserState}};
    return QSharedPointer<ImportedLaserLogFile>::create(laserTime.front(), laserTime.back(), QDir(path),
                                                        QDateTime::currentDateTime(), samples, 0.0, columns);
}

void BM_WholeLogSync(benchmark::State& state)
{
    const auto log = prepareRun();
    auto window = std::make_unique<LaserSyncWindow>(nullptr, log, true);
    double offset = 0.0;
    for (auto _ : state) {
        // Put back to zero, so each pass searches from the same start and not from the offset
        // found by the last one.
        window->setTimeOffset(0.0);
        QElapsedTimer t;
        t.start();
        window->doSync(false);
        // With UseManualTime() this is the time that gets reported, so resetting the offset is
        // left out of it.
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        offset = window->globalOffset();
    }
    state.counters["offset_s"] = offset;
}
BENCHMARK(BM_WholeLogSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SampleSync(benchmark::State& state)
{
    const auto log = prepareRun();
    auto window = std::make_unique<LaserSyncWindow>(nullptr, log, true);
    // Starts with the clock difference already taken out, as after a perfect whole-log alignment,
    // so only what remains per sample is searched.
    window->setTimeOffset(-kClockAhead);
    // Samples 14.4 s apart: a range of 3 s keeps the neighbours out of each window.
    if (auto* range = window->findChild<QDoubleSpinBox*>(QStringLiteral("SampleSyncRangeBox"))) range->setValue(3.0);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        window->sampleSync();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    }
    // The largest shift in either direction after the last pass; one badly placed sample is enough
    // to show here.
    double largest = 0.0;
    for (const auto& sample : log->samples())
        largest = std::max(largest, std::abs(window->sampleOffset(sample)));
    state.counters["largest_offset_s"] = largest;
}
BENCHMARK(BM_SampleSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
