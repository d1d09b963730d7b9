// The conversion mode on a generated 100 MB Agilent export (40 channels x 250,000 rows): the whole
// conversion, and the import alone (the writing is the difference). conversion_floor.py times pandas
// writing the same arrays with "%g" and cat reading the output.
#include "batchmodes.h"

#include "importer/abstractimporter.h"
#include "plugins/pluginmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 40;
constexpr int kRows = 250000;

// The export in the instrument's layout: the data file's path, the kind line, the acquisition time,
// the column names, then one row per time with two decimals.
QString generatedExport()
{
    static QString path;
    if (!path.isEmpty()) return path;
    const QString dir = QDir::tempPath() + QStringLiteral("/ostrel-conversion-bench");
    QDir().mkpath(dir);
    path = dir + QStringLiteral("/Big-1.csv");
    if (QFileInfo(path).size() > 90 * 1000 * 1000) return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray header = "C:\\ICPMH\\1\\DATA\\bench.B\\Big-1.D\nIntensity Vs Time,CPS\n"
                        "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod bench.m\nTime [Sec]";
    for (int c = 0; c < kChannels; ++c) header += ",M" + QByteArray::number(c + 7);
    f.write(header + '\n');
    QByteArray row;
    char number[32];
    for (int i = 0; i < kRows; ++i) {
        row.clear();
        row += QByteArray::number(0.367 + i * 0.0357, 'f', 3);
        for (int c = 0; c < kChannels; ++c) {
            // Counts that look like a signal: a spread of magnitudes with two decimals.
            const unsigned v = (unsigned(i) * 2654435761u + unsigned(c) * 40503u) % 100000000u;
            const int n = std::snprintf(number, sizeof number, ",%.2f", v / (1.0 + (c % 7) * 13.0));
            row.append(number, n);
        }
        row += '\n';
        f.write(row);
    }
    return path;
}

void setUpImport()
{
    static bool done = false;
    if (done) return;
    done = true;
    Plugins().findPlugins();
    QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
    QSettings().setValue("firstAgilentLoad", true);
}

void BM_ConversionOfAHundredMegabytes(benchmark::State& state)
{
    setUpImport();
    const QString input = generatedExport();
    const QString output = QDir::tempPath() + QStringLiteral("/ostrel-conversion-bench/Big-1.converted.csv");
    for (auto _ : state) {
        Session().newSession();
        QCoreApplication::processEvents();
        if (runConversionMode(input, output) != 0) state.SkipWithError("conversion failed");
    }
    state.counters["input MB"] = QFileInfo(input).size() / 1e6;
    state.counters["output MB"] = QFileInfo(output).size() / 1e6;
}
BENCHMARK(BM_ConversionOfAHundredMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportOfAHundredMegabytes(benchmark::State& state)
{
    setUpImport();
    const QString input = generatedExport();
    for (auto _ : state) {
        Session().newSession();
        QCoreApplication::processEvents();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
        importer->setFileName(input);
        if (!importer->correctFormat()) state.SkipWithError("the importer refuses the file");
        importer->importData();
    }
}
BENCHMARK(BM_ImportOfAHundredMegabytes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
