// A day stored in the shared results database by a batch run that a signal meets at any moment of the
// run, then run again whenever the run did not end with 0, as a job queue's retry does: on every road
// (--template, a script's ostrel.pt template, the docs' day loop) and with the Database step in every
// place where it has results to store, the database ends with each day once. The signals come where the test puts them: a Python
// step that signals the run itself (and then stops, or takes the interruption and ends), or the
// Database step held at the database's lock, which the test keeps until the run has taken the signal.
#include "guitest.h"
#include "testenv.h"
#include "week.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using namespace week;

// A Python step that does nothing unless the file "stop-<n>" is in the folder the run works in: then it
// removes the file (the retry runs without it), signals its own process and waits for the
// interruption, which it lets end the step ("stops") or takes and ends ("finish" in the file).
QJsonObject stopStep(int n)
{
    const QString code = QStringLiteral("import os, signal, time\n"
                                        "if os.path.exists('stop-%1'):\n"
                                        "    finish = open('stop-%1').read() == 'finish'\n"
                                        "    os.remove('stop-%1')\n"
                                        "    os.kill(os.getpid(), signal.SIGTERM)\n"
                                        "    try:\n"
                                        "        while True:\n"
                                        "            time.sleep(0.01)\n"
                                        "    except KeyboardInterrupt:\n"
                                        "        if not finish:\n"
                                        "            raise\n")
                             .arg(n);
    const QString name = QStringLiteral("Stop %1").arg(n);
    return QJsonObject{{"Name", name}, {"Type", "Python"}, {"Settings", QJsonObject{{"Code Source", "Code"}, {"Code", code}}}};
}

// The day template with the Database step after the real step `place` (1: the import, 2: the spots,
// 3: the log, its last step), a Stop step after every real step but the last, and after the last
// one too when that is not the Database step.
QJsonArray dayTemplate(int place)
{
    QList<QJsonObject> real{importStep(), spotsStep(), logStep()};
    real.insert(place, databaseStep());
    QJsonArray steps;
    int stops = 0;
    for (int i = 0; i < real.size(); ++i) {
        steps.append(real.at(i));
        const bool last = i == real.size() - 1;
        if (!last || real.at(i).value("Type").toString() != QLatin1String("Database")) steps.append(stopStep(++stops));
    }
    return steps;
}

QString stepName(const QJsonValue& s)
{
    return s.toObject().value("Name").toString();
}

struct Finished
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits until the process's standard error holds `text` (false when it ended or the time ran out).
bool waitForError(QProcess& p, QByteArray& err, const QByteArray& text)
{
    QElapsedTimer clock;
    clock.start();
    while (!err.contains(text) && clock.elapsed() < 120000) {
        if (p.state() != QProcess::Running) {
            err += p.readAllStandardError();
            return err.contains(text);
        }
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    return err.contains(text);
}

// ostrel4 in `folder`. With `holdDatabase`, the database is held by another writer (Python's sqlite3)
// until the run's Database step has begun and the run has taken the SIGTERM sent then.
Finished runIn(const QString& folder, const QStringList& arguments, const QString& home, const QString& holdDatabase = QString())
{
    Finished f;
    QProcess holder;
    if (!holdDatabase.isEmpty()) {
        holder.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sqlite3, sys\n"
                                     "d = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                     "d.execute('BEGIN IMMEDIATE')\n"
                                     "print('held', flush=True)\n"
                                     "sys.stdin.readline()\n"
                                     "d.execute('ROLLBACK')\n"),
                      holdDatabase});
        if (!holder.waitForReadyRead(30000) || !holder.readAllStandardOutput().contains("held")) {
            ADD_FAILURE() << "the database could not be held: " << holder.readAllStandardError().toStdString();
            return f;
        }
    }
    QProcess p;
    p.setProcessEnvironment(guitest::privateEnvironment(home));
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(OSTREL4_PROGRAM),
            arguments + (holdDatabase.isEmpty() ? QStringList() : QStringList{QStringLiteral("--verbose")}));
    if (!p.waitForStarted(10000)) return f;
    if (!holdDatabase.isEmpty()) {
        // The step has begun (and waits for the lock); the signal is taken when the template is asked
        // to stop; only then may the step go on and write.
        EXPECT_TRUE(waitForError(p, f.err, "Running Database")) << f.err.toStdString();
        ::kill(pid_t(p.processId()), SIGTERM);
        EXPECT_TRUE(waitForError(p, f.err, "Interruption requested for action")) << f.err.toStdString();
        holder.write("\n");
        holder.closeWriteChannel();
        EXPECT_TRUE(holder.waitForFinished(30000));
    }
    f.finished = p.waitForFinished(240000);
    if (!f.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    f.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = p.readAllStandardOutput();
    f.err += p.readAllStandardError();
    return f;
}

// One road to the days: the folder a run starts in, its arguments, and the days it stores.
struct Road
{
    const char* what;
    // The folder of the run, in the week.
    std::function<QString(const QString& week)> folder;
    QStringList arguments;
    QStringList days;
};

// Where the signal meets the run: the Stop step armed (and whether it ends when interrupted), or the
// Database step; in which day.
struct Moment
{
    int stop = 0;
    bool finishes = true;
    bool inDatabase = false;
    int day = 0;
    std::string name() const
    {
        return (inDatabase ? std::string("in the Database step") : "in Stop " + std::to_string(stop) + (finishes ? ", which ends" : ", which stops")) +
               " of day " + std::to_string(day + 1);
    }
};

// The clean run's rows of one day.
struct DayRows
{
    int channels = 0;
    int selections = 0;
    int results = 0;
};

class Retries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDir(dayExports()).exists()) GTEST_SKIP() << "no instrument exports";
    }

    // One week per place of the Database step and moment: the run meets the signal, and then, while
    // it ends with another status than 0, runs again. The status and message of the signalled run
    // are as said; the database holds each day once, with the rows of a run that no signal met.
    void sweep(const Road& road, const QList<Moment>& moments)
    {
        const DayRows clean = cleanDay(road);
        // After the spots or after the log: a Database step right after the import has no results to
        // store and ends with a warning on every run (nothingtostore_test).
        for (int place = 2; place <= 3; ++place) {
            const QJsonArray steps = dayTemplate(place);
            for (const Moment& m : moments) {
                // The moment names a Stop step of the template, or its Database step.
                int stops = 0;
                for (const QJsonValue& s : steps) stops += stepName(s).startsWith(QStringLiteral("Stop ")) ? 1 : 0;
                if (!m.inDatabase && m.stop > stops) continue;
                SCOPED_TRACE(std::string(road.what) + ", Database after step " + std::to_string(place) + ", signal " + m.name());
                meet(road, steps, m, clean);
            }
        }
    }

    DayRows cleanDay(const Road& road)
    {
        const QString week = m_work.filePath(QStringLiteral("clean"));
        makeWeek(week, dayTemplate(2));
        const Finished f = runIn(road.folder(week), road.arguments, m_work.filePath(QStringLiteral("home")));
        EXPECT_EQ(f.exitCode, 0) << f.err.toStdString();
        const Stored s = stored(week + QStringLiteral("/week.sqlite"));
        EXPECT_EQ(s.sessions.size(), road.days.size());
        const QJsonObject first = s.sessions.at(0).toObject();
        DayRows rows{first.value("channels").toInt(), first.value("selections").toInt(), first.value("results").toInt()};
        EXPECT_GT(rows.selections, 0);
        EXPECT_GT(rows.results, rows.selections);
        return rows;
    }

    void meet(const Road& road, const QJsonArray& steps, const Moment& m, const DayRows& clean)
    {
        const QString week = m_work.filePath(QStringLiteral("week-%1").arg(++m_weeks));
        makeWeek(week, steps);
        const QString day = week + QLatin1Char('/') + road.days.at(m.day);
        if (!m.inDatabase) {
            ASSERT_TRUE(writeFile(day + QStringLiteral("/stop-%1").arg(m.stop), m.finishes ? "finish" : "stop"));
        }
        const QString home = m_work.filePath(QStringLiteral("home"));
        // The signalled run. A last step that cannot stop (the Database step) and ran to its end leaves
        // nothing undone: the template says the signal came too late. A Python step that caught the stop
        // raised in it and went on was stopped all the same.
        const QString lastStep = stepName(steps.last());
        const QString metStep = m.inDatabase ? QStringLiteral("Database") : QStringLiteral("Stop %1").arg(m.stop);
        const bool inLastStep = metStep == lastStep && m.inDatabase;
        const Finished first =
            runIn(road.folder(week), road.arguments, home, m.inDatabase ? week + QStringLiteral("/week.sqlite") : QString());
        ASSERT_TRUE(first.finished);
        const QString file = week + QStringLiteral("/day.tpl");
        if (inLastStep) {
            // A --template run went on to its end; a script's template did, but the script is stopped.
            const QString stopped = road.what == std::string("--template") ? QStringLiteral("the run") : QStringLiteral("the template");
            EXPECT_TRUE(first.err.contains(QStringLiteral("SIGTERM came too late to stop %3: every step of the processing "
                                                          "template %1 ended (the last, \"%2\", ran to its end).")
                                               .arg(file, lastStep, stopped)
                                               .toUtf8()))
                << first.err.toStdString();
        } else {
            EXPECT_EQ(first.exitCode, 143) << first.err.toStdString();
            EXPECT_TRUE(first.err.contains(QStringLiteral("processing template %1 stopped ").arg(file).toUtf8()) ||
                        first.err.contains(QStringLiteral("processing template %1 ran to its end (the last step, \"%2\", ended), "
                                                          "but it was stopped in the step \"%2\", whose Python code caught the stop")
                                               .arg(file, metStep)
                                               .toUtf8()))
                << first.err.toStdString();
            EXPECT_TRUE(first.err.contains(QStringLiteral("\"%1\"").arg(metStep).toUtf8())) << first.err.toStdString();
        }
        // A --template run that took the signal in its last step, which then ended, went to its end; a
        // script that ran the template is stopped after it all the same.
        const bool templateRoad = road.what == std::string("--template");
        if (inLastStep && templateRoad) {
            EXPECT_EQ(first.exitCode, 0) << first.err.toStdString();
            EXPECT_FALSE(first.err.contains("interrupted")) << first.err.toStdString();
        } else {
            EXPECT_EQ(first.exitCode, 143) << first.err.toStdString();
        }
        int runs = 1;
        Finished last = first;
        while (last.exitCode != 0 && runs < 3) {
            last = runIn(road.folder(week), road.arguments, home);
            ++runs;
        }
        EXPECT_EQ(last.exitCode, 0) << last.err.toStdString();
        EXPECT_EQ(runs, first.exitCode == 0 ? 1 : 2);

        const Stored s = stored(week + QStringLiteral("/week.sqlite"));
        EXPECT_EQ(s.orphans, 0);
        ASSERT_EQ(s.sessions.size(), road.days.size()) << QJsonDocument(s.sessions).toJson().toStdString();
        for (int d = 0; d < road.days.size(); ++d) {
            SCOPED_TRACE(road.days.at(d).toStdString());
            const QJsonObject session = s.sessions.at(d).toObject();
            QJsonArray files;
            for (const QString& f : kDayFiles) files.append(road.days.at(d) + QLatin1Char('/') + f);
            EXPECT_EQ(session.value("files").toArray(), files);
            EXPECT_EQ(session.value("channels").toInt(), clean.channels);
            EXPECT_EQ(session.value("selections").toInt(), clean.selections);
            EXPECT_EQ(session.value("results").toInt(), clean.results);
        }
    }

    QTemporaryDir m_work;
    int m_weeks = 0;
};

QStringList batchArguments()
{
    return {QStringLiteral("--allow-template-code"), QStringLiteral("--settings"), kAgilentSettings};
}

QString firstDay(const QString& week)
{
    return week + QLatin1Char('/') + kDays.first();
}

} // namespace

TEST_F(Retries, ATemplateRunStoresEachDayOnceWhereverTheSignalCame)
{
    const Road road{"--template", firstDay, QStringList{QStringLiteral("--template"), QStringLiteral("../day.tpl")} + batchArguments(),
                    {kDays.first()}};
    QList<Moment> moments;
    for (int stop = 1; stop <= 4; ++stop) moments << Moment{stop, true, false, 0};
    moments << Moment{2, false, false, 0} << Moment{0, true, true, 0};
    sweep(road, moments);
}

TEST_F(Retries, AScriptsTemplateRunStoresEachDayOnceWhereverTheSignalCame)
{
    const Road road{"a script's template", firstDay,
                    batchArguments() + QStringList{QStringLiteral("--python"),
                                                   QStringLiteral("from ostrel.pt import PTPyInterface\nPTPyInterface('../day.tpl').run()\n")},
                    {kDays.first()}};
    QList<Moment> moments;
    for (int stop = 1; stop <= 4; ++stop) moments << Moment{stop, true, false, 0};
    moments << Moment{2, false, false, 0} << Moment{0, true, true, 0};
    sweep(road, moments);
}

TEST_F(Retries, TheDocsDayLoopStoresEachDayOnceWhereverTheSignalCame)
{
    const QString loop = docsDayLoop();
    ASSERT_TRUE(loop.contains("PTPyInterface(\"../day.tpl\")")) << loop.toStdString();
    for (const QString& day : kDays) ASSERT_TRUE(loop.contains(QLatin1Char('"') + day + QLatin1Char('"'))) << loop.toStdString();
    const Road road{"the docs' day loop",
                    [loop](const QString& week) {
                        writeFile(week + QStringLiteral("/days.py"), loop.toUtf8());
                        return week;
                    },
                    batchArguments() + QStringList{QStringLiteral("--python"), QStringLiteral("exec(open('days.py').read())")}, kDays};
    // In the second day, after the first was stored; in the first day's Database step, and in its
    // last step.
    QList<Moment> moments;
    for (int stop = 1; stop <= 4; ++stop) moments << Moment{stop, true, false, 1};
    moments << Moment{2, false, false, 1} << Moment{0, true, true, 0} << Moment{4, true, false, 0};
    sweep(road, moments);
}
