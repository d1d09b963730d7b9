#include "importbenchutil.h"

#include "io/importbatch.h"

#include <QDateTime>
#include <QSet>

namespace {

// A day's run as per-sample Agilent exports: 9 channels × 700 rows each, the acquisition moved on by
// 24 minutes per file, written once (as many as the largest run asks for).
constexpr int mostFiles = 5000;

const QStringList& sampleFiles()
{
    static QTemporaryDir dir;
    static const QStringList files = [] {
        QStringList list;
        const QDateTime first(QDate(2019, 3, 12), QTime(0, 0, 0));
        importbench::Counts counts;
        for (int k = 0; k < mostFiles; ++k) {
            const QString p = dir.filePath(QStringLiteral("%1.csv").arg(k, 4, 10, QLatin1Char('0')));
            int row = -1;
            importbench::writeFile(p, [&](std::string& line) {
                line.clear();
                if (row == -1) {
                    line = "D:\\Data\\Day.b\\" + std::to_string(k) + ".d\r\nIntensity Vs Time,CPS\r\nAcquired      : "
                        + first.addSecs(24 * 60 * k).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString()
                        + " using Batch Day.b\r\nTime [Sec],Mg24,Mg25,Al27,Ca43,Ca44,Mn55,Sr88,Ba137,Ba138\r\n";
                    row = 0;
                    return true;
                }
                if (row == 700) {
                    line = "\r\n\r\n          Printed:12/03/2019 10:20:00 PM\r\n";
                    ++row;
                    return true;
                }
                if (row > 700)
                    return false;
                importbench::appendNumber(line, 0.367 + 0.356 * row, 3);
                for (int j = 0; j < 9; ++j) {
                    line += ',';
                    importbench::appendNumber(line, counts.next(1e5), 2);
                }
                line += "\r\n";
                ++row;
                return true;
            });
            list << p;
        }
        return list;
    }();
    return files;
}

void importFiles(benchmark::State& state)
{
    Plugins().findPlugins();
    const QStringList files = sampleFiles().mid(0, int(state.range(0)));
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    const double residentBefore = importbench::peakResidentMB();
    int points = 0;
    double firstPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Session().newSession();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
        ImportBatch batch;
        batch.run(files, QStringLiteral("AgilentImporter"));
        state.PauseTiming();
        points = Session().data()->timeSeries(QStringLiteral("Mg24"))->length();
        // Later runs overlap the session the next one replaces; the first shows one batch alone.
        if (firstPeak == 0)
            firstPeak = importbench::peakResidentMB();
        state.ResumeTiming();
    }
    // What the session holds: every Input channel's values and each distinct time vector (channels of
    // the same files share theirs), the total beam's too, and the index time when it is none of them.
    QSet<const OstrelArray*> vectors;
    double heldBytes = 0;
    const auto count = [&](const QSharedPointer<OstrelArray>& v) {
        if (v && !vectors.contains(v.data())) {
            vectors.insert(v.data());
            heldBytes += double(v->n_elem) * sizeof(double);
        }
    };
    for (const auto& channel : Session().data()->timeSeriesList(TimeSeriesData::tsInput)) {
        count(channel->data());
        count(channel->time());
    }
    count(Session().data()->indexTime());
    state.counters["files_MB"] = double(bytes) / 1e6;
    state.counters["held_MB"] = heldBytes / 1e6;
    // The same channels each with its own time vector, as they were held before times were shared.
    state.counters["held_own_times_MB"] = (9.0 * 2 + 2) * points * sizeof(double) / 1e6;
    // The whole process at the first run's peak (its libraries and plug-ins too) over the data held.
    state.counters["peak_over_held"] = firstPeak / (heldBytes / 1e6);
    state.counters["RSS_before_MB"] = residentBefore;
    state.counters["peak_RSS_MB"] = importbench::peakResidentMB();
    state.counters["first_run_peak_MB"] = firstPeak;
    state.SetLabel(QStringLiteral("%1 points per channel").arg(points).toStdString());
}

} // namespace

BENCHMARK(importFiles)
    ->Name("BM_ImportBatch")
    ->Arg(200)
    ->Arg(1000)
    ->Arg(mostFiles)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
