// Start-up costs of the user-interface library and the log page's filters on a long log.

#include "commonui/commonui.h"
#include "log/log.h"
#include "models/logtablemodel.h"
#include "widgets/logwidget.h"
#include "widgets/welcomewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

namespace {

// The second call delivers what handlers posted during the first, to every receiver and of every
// event type.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, 0);
}

// The facade's first construction starts the interpreter: measured once.
void BM_FacadeConstruction(benchmark::State& state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchmark::DoNotOptimize(&CUI());
        // Manual time is given in seconds: 250,000,000 ns becomes 0.25 and is reported as 250 ms.
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_FacadeConstruction)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParseAndApplyDarkTheme(benchmark::State& state)
{
    for (auto _ : state) {
        CUI().parseStyle(QStringLiteral(":/themes/dark.css"));
        CUI().applyStyleToApp();
    }
}
BENCHMARK(BM_ParseAndApplyDarkTheme)->Unit(benchmark::kMillisecond);

// The page is built and destroyed inside the loop, so both count in the time; grab() renders it at
// once, without waiting for a paint event.
void BM_WelcomePageFirstPaint(benchmark::State& state)
{
    for (auto _ : state) {
        WelcomeWidget page;
        page.show();
        benchmark::DoNotOptimize(page.grab());
    }
}
BENCHMARK(BM_WelcomePageFirstPaint)->Unit(benchmark::kMillisecond);

// With n = 100,000 this gives 10,000 warnings and 90,000 infos; every warning has an even index,
// so all of them come from "Scheme".
void fillLog(int n)
{
    OvLog().clear();
    for (int i = 0; i < n; ++i)
        OvLog().newEntryWithOrigin(QStringLiteral("entry %1").arg(i),
                                   i % 2 ? QStringLiteral("Importer") : QStringLiteral("Scheme"),
                                   i % 10 == 0 ? LogEntry::Warning : LogEntry::Info);
    processEvents();
}

void BM_LogPageTypeToggle(benchmark::State& state)
{
    fillLog(100000);
    LogWidget page;
    page.show();
    processEvents();
    auto* info = page.findChild<QToolButton*>(QStringLiteral("infoButton"));
    for (auto _ : state) {
        // Each iteration flips the button, so the ten runs are five toggles each way and the
        // reported time averages both.
        info->toggle();
        processEvents();
    }
}
BENCHMARK(BM_LogPageTypeToggle)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LogPageSearchKeystroke(benchmark::State& state)
{
    fillLog(100000);
    LogWidget page;
    page.show();
    processEvents();
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("searchLineEdit"));
    int i = 0;
    for (auto _ : state) {
        // Alternates between an empty text and "9", since setText with an unchanged text emits no
        // textChanged. Of the 100,000 messages, 40,951 contain a 9.
        search->setText(i++ % 2 ? QStringLiteral("9") : QString());
        processEvents();
    }
}
BENCHMARK(BM_LogPageSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

// 1,000 entries from four worker threads while the page lists them; the time until every one is
// on the page.
void BM_LogPageThousandEntriesFromThreads(benchmark::State& state)
{
    fillLog(100000);
    LogWidget page;
    page.show();
    processEvents();
    for (auto _ : state) {
        // Read anew in each iteration, as the log is not cleared in between: from 100,000 rows the
        // first target is 101,000, the next 102,000.
        const int target = page.model()->rowCount() + 1000;
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([] {
                for (int i = 0; i < 250; ++i)
                    OvLog().warning(QStringLiteral("worker entry"));
            });
        // Joined before the vector goes, since destroying a joinable std::thread terminates the
        // process.
        for (auto& t : workers)
            t.join();
        // Ends only when the model has gained all 4 x 250 rows, so the page must not filter out
        // warnings here.
        while (page.model()->rowCount() < target)
            processEvents();
    }
}
BENCHMARK(BM_LogPageThousandEntriesFromThreads)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
