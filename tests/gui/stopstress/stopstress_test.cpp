// A batch run signalled at a random moment of any of its steps ends cleanly: stopped (143) or, when the
// signal came during its last step or after, with its own status (0), never with a crash. The threads
// that stop a run and the run's own thread meet with the window between them widened (the program
// sleeps a random while wherever the two touch the same state, OSTREL_RACE_WINDOW_US), over a
// template of Python steps, stoppable scheme steps and log steps, run by --template and by a script's
// ostrel.pt. OSTREL_STOP_TRIALS sets the number of runs of each road (more by hand).
#include "guitest.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

QJsonObject step(const QString& name, const char* type, const QJsonObject& settings)
{
    return QJsonObject{{"Name", name}, {"Type", QLatin1String(type)}, {"Settings", settings}};
}

QJsonObject pythonStep(const QString& name, const QString& code)
{
    return step(name, "Python", {{"Code Source", "Code"}, {"Code", code}});
}

QJsonObject schemeStep(const QString& name)
{
    return step(name, "RunDRS", {{"DRSString", "Spin"}, {"DRS settings", QJsonObject()}});
}

QJsonObject logStep(const QString& name, const QString& path)
{
    return step(name, "SaveLog", {{"SaveFilePath", path}, {"saveCSVFile", true}});
}

// One trial's folder: the template, whose first step marks that the run has begun, and the folder its
// logs go to.
struct Trial
{
    QString folder;
    QString marker;
    QString tpl;
};

Trial makeTrial(const QString& root, int n)
{
    Trial t;
    t.folder = root + QStringLiteral("/trial-%1").arg(n);
    t.marker = t.folder + QStringLiteral("/started");
    t.tpl = t.folder + QStringLiteral("/run.tpl");
    const QJsonArray steps{pythonStep(QStringLiteral("Mark"), QStringLiteral("open(r'%1', 'w').close()\n").arg(t.marker)),
                           schemeStep(QStringLiteral("Reduce")),
                           logStep(QStringLiteral("Log"), t.folder + QStringLiteral("/out/first")),
                           pythonStep(QStringLiteral("Wait"), QStringLiteral("import time\nfor i in range(4):\n    time.sleep(0.01)\n")),
                           schemeStep(QStringLiteral("Reduce again")),
                           logStep(QStringLiteral("Last log"), t.folder + QStringLiteral("/out/last"))};
    EXPECT_TRUE(guitest::writeFile(t.tpl, QJsonDocument(QJsonObject{{"Actions", steps}}).toJson()));
    return t;
}

struct Outcome
{
    bool started = false;
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    int delayMs = 0;
    // From the first step's mark to the end.
    qint64 runMs = 0;
    QByteArray err;
};

// Starts the run, waits for its first step, sends SIGTERM `delayMs` later (none when negative) and
// waits for the end.
Outcome signalRun(const QStringList& arguments, const QProcessEnvironment& environment, const Trial& trial, int delayMs)
{
    Outcome o;
    o.delayMs = delayMs;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OSTREL4_PROGRAM), arguments);
    if (!process.waitForStarted(10000))
        return o;
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(trial.marker) && clock.elapsed() < 60000 && process.state() == QProcess::Running)
        process.waitForFinished(5);
    o.started = QFileInfo::exists(trial.marker);
    clock.restart();
    if (o.started && delayMs > 0) process.waitForFinished(delayMs);
    if (process.state() == QProcess::Running && delayMs >= 0) ::kill(pid_t(process.processId()), SIGTERM);
    // A run that ended in one of the waits above is finished already.
    o.finished = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
    if (!o.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    o.runMs = clock.elapsed();
    o.crashed = process.exitStatus() == QProcess::CrashExit;
    o.exitCode = process.exitCode();
    o.err = process.readAllStandardError();
    return o;
}

int trialsPerRoad()
{
    const int asked = qEnvironmentVariableIntValue("OSTREL_STOP_TRIALS");
    return asked > 0 ? asked : 120;
}

// Runs `count` trials of one road, a few at once; `arguments` gives the road's command line for a trial.
// The delays are drawn over the length of a run from its first step to its end, as one run without a
// signal takes it, and a tenth beyond.
// `ownStatus` is the status of that run without a signal.
std::vector<Outcome> runTrials(const QString& root, int count, const std::function<QStringList(const Trial&)>& arguments,
                               const QProcessEnvironment& environment, int* ownStatus)
{
    const Trial measured = makeTrial(root, -1);
    const Outcome whole = signalRun(arguments(measured), environment, measured, -1);
    EXPECT_TRUE(whole.started && whole.finished && !whole.crashed) << whole.err.toStdString();
    *ownStatus = whole.exitCode;
    const int longest = int(std::max<qint64>(20, whole.runMs * 11 / 10));
    std::printf("A run takes %lld ms from its first step to its end.\n", static_cast<long long>(whole.runMs));
    std::vector<Trial> trials;
    for (int n = 0; n < count; ++n) trials.push_back(makeTrial(root, n));
    std::vector<Outcome> outcomes(static_cast<size_t>(count));
    std::atomic<int> next{0};
    const int workers = std::max(2, std::min(4, QThread::idealThreadCount() / 2));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            std::minstd_rand random(std::random_device{}() + unsigned(w));
            std::uniform_int_distribution<int> delay(0, longest);
            for (int n = next++; n < count; n = next++)
                outcomes[size_t(n)] = signalRun(arguments(trials[size_t(n)]), environment, trials[size_t(n)], delay(random));
        });
    for (std::thread& t : threads) t.join();
    return outcomes;
}

class StopStress : public ::testing::TestWithParam<const char*>
{
};

TEST_P(StopStress, ASignalAtAnyMomentOfAnyStepEndsTheRunWithoutACrash)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString schemes = root.path() + QStringLiteral("/schemes");
    // A scheme that spins for 40 ms in Python: a step that stops where it is when asked.
    ASSERT_TRUE(guitest::writeFile(schemes + QStringLiteral("/Spin.py"),
                                   "#/ Type: DRS\n#/ Name: Spin\nimport time\ndef runDRS():\n"
                                   "    end = time.time() + 0.04\n    while time.time() < end:\n        pass\n"));
    QProcessEnvironment environment = guitest::privateEnvironment(root.path() + QStringLiteral("/home"));
    environment.insert(QStringLiteral("OSTREL_RACE_WINDOW_US"), QStringLiteral("2000"));
    const QStringList settings{QStringLiteral("--allow-template-code"), QStringLiteral("--settings"),
                               QStringLiteral("Paths/DataReductionSchemesPath:%1").arg(schemes)};
    const QString road = QString::fromLatin1(GetParam());
    const auto arguments = [&](const Trial& t) {
        if (road == QLatin1String("template")) return QStringList{QStringLiteral("--template"), t.tpl} + settings;
        return QStringList{QStringLiteral("--python"),
                           QStringLiteral("from ostrel.pt import PTPyInterface\nPTPyInterface(r'%1').run()\n").arg(t.tpl)} +
               settings;
    };
    QElapsedTimer clock;
    clock.start();
    int ownStatus = -1;
    const std::vector<Outcome> outcomes = runTrials(root.path(), trialsPerRoad(), arguments, environment, &ownStatus);
    // The scheme makes no channel, so its steps end with warnings: a template run ends with 2, a script
    // that ran the template with its own 0.
    EXPECT_EQ(ownStatus, road == QLatin1String("template") ? 2 : 0);
    int stopped = 0;
    int ended = 0;
    for (size_t n = 0; n < outcomes.size(); ++n) {
        const Outcome& o = outcomes[n];
        SCOPED_TRACE(QStringLiteral("trial %1, signalled %2 ms into the run").arg(n).arg(o.delayMs).toStdString());
        ASSERT_TRUE(o.started) << o.err.toStdString();
        ASSERT_TRUE(o.finished);
        EXPECT_FALSE(o.crashed) << o.err.toStdString();
        EXPECT_FALSE(o.err.contains("has crashed")) << o.err.toStdString();
        // Stopped by the signal, or through its last step before the stop could tell (its own status,
        // and the script that ran it is stopped all the same).
        if (o.exitCode == 143) {
            ++stopped;
            EXPECT_TRUE(o.err.contains("The run was interrupted by SIGTERM")) << o.err.toStdString();
        } else {
            ++ended;
            EXPECT_EQ(o.exitCode, ownStatus) << o.err.toStdString();
        }
    }
    // The delays fall over every step: many runs are stopped, some end first.
    EXPECT_GT(stopped, int(outcomes.size()) / 4);
    std::printf("%s: %d runs, %d stopped, %d ended, in %lld ms\n", GetParam(), int(outcomes.size()), stopped, ended,
                static_cast<long long>(clock.elapsed()));
}

INSTANTIATE_TEST_SUITE_P(Roads, StopStress, ::testing::Values("template", "script"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
