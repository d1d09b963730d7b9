// The docs' day loop written with the usual handler that notes a failed day and goes on (`except
// Exception`), and with a bare `except:` that notes the day and raises again, signalled at a random
// moment of its run: a run that the signal stopped in any part ends with 130 or 143, never with 0 (a run
// that ends with 0 has stored every day); run again while it ends with another status than 0, as a job
// queue's retry does, the week's database holds each day once, as a run that no signal met leaves it.
// OSTREL_STOP_TRIALS sets the number of signalled runs of each handler.
#include "guitest.h"
#include "testenv.h"
#include "week.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace week;

// The docs' loop with its handler of a failed step replaced by `handler`.
QString loopWith(const QString& handler)
{
    const QString docs = docsDayLoop();
    const QString own = QStringLiteral("    except StepFailed as e:\n"
                                       "        print(folder, \"stopped at\", e.step, \"because\", e.reason)\n");
    EXPECT_TRUE(docs.contains(own)) << docs.toStdString();
    QString loop = docs;
    return loop.replace(own, handler);
}

QJsonArray dayOfTheLoop()
{
    return QJsonArray{importStep(), spotsStep(), databaseStep(), logStep()};
}

struct LoopRun
{
    bool finished = false;
    int exitCode = -1;
    // Ended by the signal itself, before the program had its handlers (a shell reports 128 + its number).
    bool killed = false;
    // The signal was sent while the run was still going.
    bool signalled = false;
    QByteArray out;
    QByteArray err;
};

// The loop in `week`, signalled with `signo` `delayMs` after its start (not at all when negative).
LoopRun runLoop(const QString& week, const QString& home, int delayMs, int signo)
{
    LoopRun r;
    QProcess p;
    p.setProcessEnvironment(guitest::privateEnvironment(home));
    p.setWorkingDirectory(week);
    p.start(QStringLiteral(OSTREL4_PROGRAM), {QStringLiteral("--allow-template-code"), QStringLiteral("--settings"), kAgilentSettings,
                                              QStringLiteral("--python"), QStringLiteral("exec(open('days.py').read())")});
    if (!p.waitForStarted(10000)) return r;
    if (delayMs >= 0) {
        p.waitForFinished(delayMs);
        if (p.state() == QProcess::Running) r.signalled = ::kill(pid_t(p.processId()), signo) == 0;
    }
    // A run that ended in the wait above is finished already.
    r.finished = p.state() == QProcess::NotRunning || p.waitForFinished(240000);
    if (!r.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    r.killed = r.finished && p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Whether the database holds each day of the week once, with a clean run's rows.
void expectEachDayOnce(const Stored& s, const Stored& clean)
{
    EXPECT_EQ(s.orphans, 0);
    ASSERT_EQ(s.sessions.size(), kDays.size()) << QJsonDocument(s.sessions).toJson().toStdString();
    EXPECT_EQ(s.sessions, clean.sessions);
}

int trials()
{
    const int asked = qEnvironmentVariableIntValue("OSTREL_STOP_TRIALS");
    return asked > 0 ? asked : 12;
}

class DaysLoopStress : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!QDir(dayExports()).exists()) GTEST_SKIP() << "no instrument exports";
    }
};

TEST_P(DaysLoopStress, ASignalAtAnyMomentEndsWith130Or143UnlessEveryDayWasStoredAndARetryStoresEachDayOnce)
{
    const QString handler = QString::fromLatin1(GetParam()) == QLatin1String("except Exception")
                                ? QStringLiteral("    except Exception as e:\n        print(folder, \"failed:\", e)\n")
                                : QStringLiteral("    except:\n        print(folder, \"failed\")\n        raise\n");
    const QString loop = loopWith(handler);
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString home = work.filePath(QStringLiteral("home"));
    const auto newWeek = [&](const QString& name) {
        const QString week = work.filePath(name);
        makeWeek(week, dayOfTheLoop());
        EXPECT_TRUE(writeFile(week + QStringLiteral("/days.py"), loop.toUtf8()));
        return week;
    };

    // A run no signal meets: its time, and the rows it stores.
    const QString cleanWeek = newWeek(QStringLiteral("clean"));
    QElapsedTimer clock;
    clock.start();
    const LoopRun whole = runLoop(cleanWeek, home, -1, 0);
    const qint64 runMs = clock.elapsed();
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    EXPECT_FALSE(whole.out.contains("failed")) << whole.out.toStdString();
    const Stored clean = stored(cleanWeek + QStringLiteral("/week.sqlite"));
    ASSERT_EQ(clean.sessions.size(), kDays.size());
    std::printf("A run of the loop takes %lld ms.\n", static_cast<long long>(runMs));

    const int count = trials();
    std::vector<QString> weeks;
    for (int n = 0; n < count; ++n) weeks.push_back(newWeek(QStringLiteral("week-%1").arg(n)));
    std::mutex report;
    std::atomic<int> next{0};
    std::atomic<int> stopped{0};
    std::atomic<int> tooLate{0};
    std::atomic<int> signalled{0};
    const int longest = int(runMs * 11 / 10);
    std::vector<std::thread> workers;
    for (int w = 0; w < std::max(2, std::min(4, QThread::idealThreadCount() / 2)); ++w)
        workers.emplace_back([&, w] {
            std::minstd_rand random(std::random_device{}() + unsigned(w));
            std::uniform_int_distribution<int> delay(0, longest);
            for (int n = next++; n < count; n = next++) {
                const QString& week = weeks[size_t(n)];
                const int signo = n % 2 ? SIGINT : SIGTERM;
                const int at = delay(random);
                const LoopRun first = runLoop(week, home, at, signo);
                if (first.signalled) ++signalled;
                // What a run that ended with 0 left, before any retry.
                const Stored left = first.exitCode == 0 ? stored(week + QStringLiteral("/week.sqlite")) : Stored();
                int runs = 1;
                LoopRun last = first;
                while (last.exitCode != 0 && runs < 4) {
                    last = runLoop(week, home, -1, 0);
                    ++runs;
                }
                const Stored after = stored(week + QStringLiteral("/week.sqlite"));
                std::lock_guard<std::mutex> lock(report);
                SCOPED_TRACE(QStringLiteral("run %1, signal %2 at %3 ms").arg(n).arg(signo).arg(at).toStdString());
                ASSERT_TRUE(first.finished);
                if (first.exitCode == 0) {
                    // Nothing was stopped: the signal came too late, or once the run's work was over (it
                    // says nothing then), and every day is stored.
                    if (first.err.contains("came too late")) ++tooLate;
                    EXPECT_FALSE(first.err.contains("interrupted")) << first.err.toStdString();
                    expectEachDayOnce(left, clean);
                } else if (first.killed) {
                    // Signalled as the program started, before it could take signals itself.
                    ++stopped;
                    EXPECT_TRUE(first.signalled);
                    EXPECT_FALSE(first.err.contains("has crashed")) << first.err.toStdString();
                } else {
                    ++stopped;
                    EXPECT_TRUE(first.signalled);
                    EXPECT_EQ(first.exitCode, 128 + signo) << first.err.toStdString();
                    EXPECT_TRUE(first.err.contains("The run was interrupted by")) << first.err.toStdString();
                    EXPECT_FALSE(first.err.contains("came too late to stop the run")) << first.err.toStdString();
                }
                // The handler never took the stop for a failed day.
                EXPECT_FALSE(first.out.contains("failed:")) << first.out.toStdString();
                EXPECT_EQ(last.exitCode, 0) << last.err.toStdString();
                expectEachDayOnce(after, clean);
            }
        });
    for (std::thread& t : workers) t.join();
    // The moments fall over the whole run, its start and end too: many of the runs signalled while they
    // ran are stopped (a loaded machine may end some before their moment, or take long to end them).
    EXPECT_GT(signalled.load(), 0);
    EXPECT_GT(stopped.load(), signalled.load() / 4);
    std::printf("%s: %d runs, %d signalled while they ran, %d stopped, %d signalled too late\n", GetParam(), count,
                signalled.load(), stopped.load(), tooLate.load());
}

INSTANTIATE_TEST_SUITE_P(Handlers, DaysLoopStress, ::testing::Values("except Exception", "bare except and raise"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param[0] == 'e' ? "ExceptException" : "BareExceptAndRaise");
                         });

} // namespace
