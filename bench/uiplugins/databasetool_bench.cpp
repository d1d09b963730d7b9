// The database tool writing a day of 1,000 files' size: 8,200 selections with 68 results each
// (30 channels' values and 2SE, two detection limits of four), into a new file in one call;
// beside it, Python's sqlite3 executemany inserting the same rows (read back from the file the
// tool wrote) into a new file with the same tables and indexes in one transaction. And a lab's
// database filled day by day: a hundred days of 200 files stored one after another into one file,
// each day's store timed, with the aim that the last days cost what an early day does.
#include "databaseplugin.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const char* const kExecutemany = R"(
import sqlite3, sys, time
src = sqlite3.connect(sys.argv[1])
tables = {t: (sql, src.execute('select * from %s' % t).fetchall()) for t, sql in
          src.execute("select name, sql from sqlite_master where type = 'table'")}
indexes = [sql for (sql,) in src.execute("select sql from sqlite_master where type = 'index' and sql is not null")]
dst = sqlite3.connect(sys.argv[2])
for sql in [sql for sql, _ in tables.values()] + indexes:
    dst.execute(sql)
dst.commit()
start = time.perf_counter()
with dst:
    for t, (_, rows) in tables.items():
        if rows:
            dst.executemany('insert into %s values (%s)' % (t, ', '.join('?' * len(rows[0]))), rows)
print(time.perf_counter() - start, sum(len(r) for _, r in tables.values()))
)";

struct Day
{
    QList<QVariantMap> channels, selections, sessions;
};

// A day of `selections` selections and `channels` output channels; with `folder`, imported from
// `files` data files in that folder, as the template's step names them.
Day makeDay(int selections, int channels, const QString& folder = QString(), int files = 0)
{
    Day day;
    const QUuid session = QUuid::createUuid();
    QStringList names;
    for (int c = 0; c < channels; ++c) {
        names << QStringLiteral("El%1_ppm").arg(c + 7);
        day.channels << QVariantMap{{"Name", names.last()}, {"Type", "Output"}, {"DRS", "Trace Elements"}, {"SessionID", session}};
    }
    for (int s = 0; s < selections; ++s) {
        QVariantMap results;
        for (int c = 0; c < channels; ++c) {
            const double v = 1.0 + s * 0.001 + c;
            results.insert(names[c], v);
            results.insert(names[c] + " Int2SE", v * 0.05);
            if (c < 4) {
                results.insert(names[c] + "_LOD_Longerich", v * 0.01);
                results.insert(names[c] + "_LOD_Howell", v * 0.011);
            }
        }
        const QString id = QUuid::createUuid().toString();
        day.selections << QVariantMap{{"SelectionID", id}, {"UUID", id}, {"SessionID", session.toString()},
                                      {"Name", QStringLiteral("Spots_%1").arg(s)}, {"Comment", QString()},
                                      {"StartTime", "2015-10-29 15:06:01.250"}, {"EndTime", "2015-10-29 15:06:31.250"},
                                      {"Spot Width", 0.0}, {"Spot Height", 0.0}, {"Spot Shape", QString()}, {"Rep Rate", 0.0},
                                      {"Group Name", "Spots"}, {"Group Type", "Sample"}, {"Session Name", "day"},
                                      {"Selection Link Status", QString()}, {"Results", results}};
    }
    QStringList dataFiles;
    for (int f = 0; f < files; ++f) dataFiles << QStringLiteral("%1/data/Spot-%2.csv").arg(folder).arg(f + 1, 4, 10, QLatin1Char('0'));
    day.sessions << QVariantMap{{"SessionID", session}, {"FileName", "day"}, {"ResultsCount", selections}, {"DataFiles", dataFiles}};
    return day;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_InsertDay(benchmark::State& state)
{
    const Day day = makeDay(int(state.range(0)), 30);
    QTemporaryDir dir;
    DatabasePlugin tool;
    int run = 0;
    QString last;
    for (auto _ : state) {
        last = dir.filePath(QStringLiteral("day%1.db").arg(run++));
        tool.createDatabase(last);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(last);
            db.open();
            QElapsedTimer timer;
            timer.start();
            if (!tool.insertData(db, day.channels, day.selections, day.sessions, false))
                state.SkipWithError(qPrintable(tool.lastError()));
            state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kExecutemany), last,
                                                      dir.filePath(QStringLiteral("python.db"))});
    python.waitForFinished(-1);
    const QList<QByteArray> out = python.readAllStandardOutput().simplified().split(' ');
    if (out.size() == 2) {
        state.counters["python_executemany_s"] = out[0].toDouble();
        state.counters["rows"] = out[1].toDouble();
    }
}

} // namespace

BENCHMARK(BM_InsertDay)->Arg(1640)->Arg(8200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

namespace {

// Stores the day through a connection of its own; the milliseconds the tool's call took, or a
// negative number (with the reason in `error`) when it failed.
double timedStore(DatabasePlugin& tool, const QString& file, const Day& day, QString* error)
{
    double ms = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(file);
        if (db.open()) {
            QElapsedTimer timer;
            timer.start();
            const bool ok = tool.insertData(db, day.channels, day.selections, day.sessions, false);
            ms = double(timer.nsecsElapsed()) / 1e6;
            if (!ok) {
                *error = tool.lastError();
                ms = -1;
            }
            db.close();
        } else {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return ms;
}

// A day of 200 files (1,640 selections, some 111,000 results rows), in its own folder.
Day labDay(int n)
{
    return makeDay(1640, 30, QStringLiteral("/lab/day-%1").arg(n, 3, 10, QLatin1Char('0')), 200);
}

// A hundred days of 200 files stored one after another into one file, as a lab's database fills:
// day N goes into a file of N - 1 days, and each day's store (the tool's call: looking for the same
// day, removing a session's earlier rows, writing) is timed. The aim: the last days cost at most 1.2
// times what an early day costs, on every run of a shared machine, whose load drifts over the minutes
// of the fill and jumps from one store to the next. So the figure is a median of paired ratios: each
// of the last 15 days (86 to 100) is paired with an early day stored right beside it (before it in
// one pair, after it in the next) into a second file, which holds five days before the first pair
// (so the early days are days 6 to 20 of that file); the aim is on the median of the 15 ratios. The
// medians of the two sides, the fill's own first days and its slowest day are given too, and the last
// day stored again (a retry, which takes the place of its rows).
void BM_FillDatabaseDayByDay(benchmark::State& state)
{
    const int days = int(state.range(0));
    constexpr int kPairs = 15;
    constexpr int kEarlyDays = 5;
    std::vector<double> fill, early, late, ratios;
    double againMs = 0;
    qint64 bytes = 0;
    QString why;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("lab.sqlite"));
        const QString earlyFile = dir.filePath(QStringLiteral("early.sqlite"));
        DatabasePlugin tool;
        tool.createDatabase(file);
        tool.createDatabase(earlyFile);
        fill.clear();
        early.clear();
        late.clear();
        ratios.clear();
        for (int d = 1; d <= kEarlyDays && why.isEmpty(); ++d) timedStore(tool, earlyFile, labDay(1000 + d), &why);
        Day day;
        for (int d = 1; d <= days && why.isEmpty(); ++d) {
            day = labDay(d);
            const int pair = d - (days - kPairs) - 1;
            if (pair < 0) {
                fill.push_back(timedStore(tool, file, day, &why));
                continue;
            }
            // The early store first in even pairs, second in odd ones.
            const Day earlyDay = labDay(1000 + kEarlyDays + 1 + pair);
            double earlyMs = -1, lateMs = -1;
            for (int side = 0; side < 2 && why.isEmpty(); ++side) {
                if ((side == 0) == (pair % 2 == 0))
                    earlyMs = timedStore(tool, earlyFile, earlyDay, &why);
                else
                    lateMs = timedStore(tool, file, day, &why);
            }
            if (!why.isEmpty()) break;
            fill.push_back(lateMs);
            early.push_back(earlyMs);
            late.push_back(lateMs);
            ratios.push_back(lateMs / earlyMs);
        }
        // The last day again, under a new session as a retry's run makes it.
        day.sessions.first().insert("SessionID", QUuid::createUuid());
        if (why.isEmpty()) againMs = timedStore(tool, file, day, &why);
        if (!why.isEmpty()) {
            state.SkipWithError(qPrintable(why));
            break;
        }
        bytes = QFileInfo(file).size();
        double total = 0;
        for (double m : fill) total += m;
        state.SetIterationTime(total / 1e3);
    }
    if (int(ratios.size()) < kPairs || int(fill.size()) < 9) return;
    state.counters["first_days_ms"] = median(early);
    state.counters["last_days_ms"] = median(late);
    state.counters["last_per_first"] = median(ratios);
    state.counters["last_per_first_aim"] = 1.2;
    state.counters["fill_first_days_ms"] = median(std::vector<double>(fill.begin(), fill.begin() + 9));
    state.counters["slowest_day_ms"] = *std::max_element(fill.begin(), fill.end());
    state.counters["day_again_ms"] = againMs;
    state.counters["file_MB"] = double(bytes) / 1e6;
}

} // namespace

BENCHMARK(BM_FillDatabaseDayByDay)->Arg(100)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
