// Laser-log import of a log of 1,000,000 rows: plain rows, and rows whose every comment opens a quote
// that the next row closes (each pair of rows one record, 500,000 quoted fields that run on over a row).
// Such a log once logged one warning per record (500,000) and took twice the plain log's time or more
// (48.6 s against about 7 s, on an idle machine); the aims are the plain log's pace and one warning.

#include "datamanager/datamanager.h"
#include "datamanager/importedlaserlogfile.h"
#include "log/log.h"
#include "sessionmanager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <utility>

namespace {

constexpr int kRows = 1000000;

// Resident memory at its peak, in kB, from /proc.
long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
    }
    return 0;
}

// A log of kRows rows 0.1 s apart, spots of ten rows; with runaway, every comment opens a quote.
QString writeLog(const QTemporaryDir& dir, bool runaway)
{
    const QString path = dir.filePath(runaway ? QStringLiteral("runaway.csv") : QStringLiteral("plain.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text =
        "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), Intended X(um), "
        "Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate (Hz), Spot Type, Spot Size (um), "
        "Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), Cell Pressure (kPa), Z(um)\n";
    const QDateTime start(QDate(2020, 5, 1), QTime(10, 0, 0));
    for (int i = 0; i < kRows; ++i) {
        const QByteArray stamp =
            start.addMSecs(qint64(i) * 100).toString(QStringLiteral("yyyy-MM-dd H:mm:ss.zzz")).toLatin1();
        const QByteArray comment = (runaway ? "\"spot " : "spot ") + QByteArray::number(i / 10);
        text += stamp + ",1,0,1," + comment + ",100,200,0,0,10," + (i % 10 == 0 || i % 10 == 9 ? "Off" : "On")
            + ",10,Spot,35,0,0.8,0.1,101.3,7\n";
        if (text.size() > (8 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    return path;
}

// Seconds of one import of the log, and the warnings it logged.
std::pair<double, unsigned long> importOnce(const QString& path)
{
    DataManager* dm = Session().data();
    dm->reset();
    dm->setIndexTime(QSharedPointer<OstrelArray>::create(arma::regspace<OstrelArray>(0, 1)));
    const unsigned long before = OvLog().messageCount();
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(dm->importLaserLog(path));
    const double seconds = clock.elapsed() / 1000.0;
    unsigned long warnings = 0;
    for (unsigned long i = before; i < OvLog().messageCount(); ++i)
        warnings += OvLog().entryAt(i)->type() == LogEntry::Warning ? 1 : 0;
    return {seconds, warnings};
}

void BM_LaserLogPlainMillionRows(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writeLog(dir, false);
    std::pair<double, unsigned long> run;
    for (auto _ : state)
        run = importOnce(path);
    state.counters["seconds"] = run.first;
    state.counters["warnings"] = double(run.second);
    state.counters["peak_MB"] = double(peakKilobytes()) / 1024.0;
}
BENCHMARK(BM_LaserLogPlainMillionRows)->Unit(benchmark::kSecond)->Iterations(1);

// The runaway log against the plain one imported just before it on the same machine: at most its time
// (a fifth more for the noise of a shared machine), and one warning.
void BM_LaserLogRunawayQuoteOnEveryRow(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString plain = writeLog(dir, false);
    const QString runaway = writeLog(dir, true);
    std::pair<double, unsigned long> run;
    double plainSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        plainSeconds = importOnce(plain).first;
        state.ResumeTiming();
        run = importOnce(runaway);
    }
    state.counters["seconds"] = run.first;
    state.counters["per_plain_log"] = run.first / plainSeconds;
    state.counters["per_plain_log_aim"] = 1.2;
    state.counters["warnings"] = double(run.second);
    state.counters["warnings_aim"] = 1.0;
    state.counters["peak_MB"] = double(peakKilobytes()) / 1024.0;
}
BENCHMARK(BM_LaserLogRunawayQuoteOnEveryRow)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
