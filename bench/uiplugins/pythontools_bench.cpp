// The Python and utility tools at the sizes the bad-input list names: a command that prints 100,000
// lines in the console and a workspace script that does the same (with the event-loop turns taken
// meanwhile, which keep the window answering), the workspace object tree rebuilt after
// "import numpy as np" (with its item count), and the laser-log combiner on three logs of 50,000 rows.

#include "logmerger.h"
#include "nicepyconsole.h"
#include "pythonobjectmodel.h"
#include "scriptbenchpage.h"
#include "scriptbenchwidget.h"

#include "python/ostrelpython.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kPrint = QStringLiteral("for i in range(100000):\n    print('line', i)\n");

// Counts the event-loop turns while code runs on the interface thread.
struct TurnCounter
{
    QTimer timer;
    int turns = 0;
    TurnCounter()
    {
        QObject::connect(&timer, &QTimer::timeout, [this]() { ++turns; });
        timer.start(0);
    }
};

void BM_ConsolePrints100000Lines(benchmark::State& state)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    int turns = 0;
    for (auto _ : state) {
        auto console = std::make_unique<NicePyConsole>(nullptr, OvPy().mainModule());
        TurnCounter counter;
        QMetaObject::invokeMethod(console.get(), "executePythonCommand", Q_ARG(QString, kPrint));
        console->flushOutput();
        turns = counter.turns;
        benchmark::DoNotOptimize(console->document()->blockCount());
    }
    state.counters["loop_turns"] = turns;
}
BENCHMARK(BM_ConsolePrints100000Lines)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WorkspacePrints100000Lines(benchmark::State& state)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    int turns = 0;
    for (auto _ : state) {
        auto window = std::make_unique<ScriptbenchWidget>();
        window->currentPage()->setCode(kPrint);
        TurnCounter counter;
        window->runScript();
        turns = counter.turns;
        benchmark::DoNotOptimize(window->currentPage()->outputEdit()->document()->blockCount());
    }
    state.counters["loop_turns"] = turns;
}
BENCHMARK(BM_WorkspacePrints100000Lines)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ObjectTreeAfterImportingNumpy(benchmark::State& state)
{
    QSettings().setValue(QStringLiteral("PythonEnabled"), true);
    ScriptbenchPage page;
    OvPy().evalStringInline(QStringLiteral("import numpy as np\n"), page.module(), 257);
    for (auto _ : state)
        page.model()->refresh();
    state.counters["items"] = page.model()->itemCount();
}
BENCHMARK(BM_ObjectTreeAfterImportingNumpy)->Unit(benchmark::kMillisecond);

void BM_LogMerge3x50000Rows(benchmark::State& state)
{
    QTemporaryDir dir;
    QStringList inputs;
    for (int f = 0; f < 3; ++f) {
        QByteArray bytes = "Timestamp,Sequence Number,SubPoint Number,Comment,X,Y\n";
        for (int r = 0; r < 50000; ++r) {
            // Interleaved: file f holds every third 100 ms step.
            const qint64 ms = (qint64(r) * 3 + f) * 100;
            const QTime t = QTime(0, 0).addMSecs(int(ms % 86400000));
            bytes += QByteArray("2024-03-") + QByteArray::number(5 + int(ms / 86400000)) + ' ' +
                     t.toString(QStringLiteral("H:mm:ss.zzz")).toLatin1() + ",1," + QByteArray::number(r) +
                     ",spot,12.5,-3.25\n";
        }
        const QString path = dir.filePath(QStringLiteral("log%1.csv").arg(f));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        inputs << path;
    }
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    for (auto _ : state) {
        const LogMerger::Report report = LogMerger::merge(inputs, out);
        benchmark::DoNotOptimize(report.rows);
    }
}
BENCHMARK(BM_LogMerge3x50000Rows)->Unit(benchmark::kMillisecond);

} // namespace
