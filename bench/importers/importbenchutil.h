#pragma once

#include "datamanager/datamanager.h"
#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace importbench {

// Writes a file line by line through a small buffer, so that making it costs no memory.
inline void writeFile(const QString& path, const std::function<bool(std::string&)>& nextLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    std::string buffer;
    std::string line;
    while (nextLine(line)) {
        buffer += line;
        if (buffer.size() > (1 << 20)) {
            file.write(buffer.data(), qint64(buffer.size()));
            buffer.clear();
        }
    }
    file.write(buffer.data(), qint64(buffer.size()));
}

// Appends a number with the given decimals.
inline void appendNumber(std::string& s, double value, int decimals)
{
    char buffer[48];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
    s.append(buffer, size_t(end - buffer));
}

// Deterministic values of a counting instrument.
struct Counts {
    std::uint64_t state = 88172645463325252ull;
    double next(double scale)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state % 10'000'000) / 10'000'000.0 * scale;
    }
};

inline double peakResidentMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Wall time of a command reading the file, output discarded, the fastest of three, in milliseconds.
inline double commandMilliseconds(const QString& command, const QStringList& arguments)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(command, arguments);
        process.waitForFinished(-1);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// "cat file > /dev/null".
inline double catMilliseconds(const QString& path)
{
    return commandMilliseconds(QStringLiteral("cat"), {path});
}

// Imports the file into a new session with the named plug-in per iteration and reports, besides the
// time, the ratio to reading the file with cat, the peak resident memory and the memory of the
// session's channels (each channel's values and its own copy of the time).
inline void runImport(benchmark::State& state, const QString& plugin, const QString& path, int channels)
{
    Plugins().findPlugins();
    const double fileMB = double(QFileInfo(path).size()) / 1e6;
    const double cat = catMilliseconds(path);
    const double residentBefore = peakResidentMB();
    int points = 0;
    double importMs = 0;
    int imports = 0;
    QString progressTimes;
    for (auto _ : state) {
        state.PauseTiming();
        Session().newSession();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(plugin));
        importer->setFileName(path);
        QElapsedTimer timer;
        // When each progress value arrives, from the start of the import, for the last run.
        QStringList reports;
        QObject::connect(importer.get(), &AbstractImporter::progress, [&](double p) {
            reports << QStringLiteral("%1@%2").arg(p, 0, 'f', 0).arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 0);
        });
        state.ResumeTiming();
        timer.start();
        importer->importDataAsync();
        importMs += double(timer.nsecsElapsed()) / 1e6;
        ++imports;
        state.PauseTiming();
        const QStringList names = Session().data()->channelList(TimeSeriesData::tsInput);
        if (names.size() != channels) {
            state.SkipWithError("the import did not make the expected channels");
            break;
        }
        points = Session().data()->timeSeries(names.first())->length();
        progressTimes = reports.join(QLatin1Char(' '));
        state.ResumeTiming();
    }
    fprintf(stderr, "progress (percent@ms): %s\n", qPrintable(progressTimes));
    const double vectorsMB = double(channels) * points * 2 * sizeof(double) / 1e6;
    state.counters["file_MB"] = fileMB;
    state.counters["cat_ms"] = cat;
    state.counters["wc_l_ms"] = commandMilliseconds(QStringLiteral("wc"), {QStringLiteral("-l"), path});
    state.counters["ratio_to_cat"] = imports ? importMs / imports / cat : 0.0;
    state.counters["peak_RSS_MB"] = peakResidentMB();
    state.counters["RSS_before_MB"] = residentBefore;
    state.counters["channels_MB"] = vectorsMB;
    state.counters["limit_MB"] = 2 * vectorsMB + fileMB;
    state.SetLabel(QStringLiteral("%1 points per channel").arg(points).toStdString());
}

} // namespace importbench
