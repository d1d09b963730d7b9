// The database tool writing a day of 1,000 files' size: 8,200 selections with 68 results each
// (30 channels' values and 2SE, two detection limits of four), into a new file in one call;
// beside it, Python's sqlite3 executemany inserting the same rows (read back from the file the
// tool wrote) into a new file with the same tables in one transaction.
#include "databaseplugin.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

const char* const kExecutemany = R"(
import sqlite3, sys, time
src = sqlite3.connect(sys.argv[1])
tables = {t: (sql, src.execute('select * from %s' % t).fetchall()) for t, sql in
          src.execute("select name, sql from sqlite_master where type = 'table'")}
dst = sqlite3.connect(sys.argv[2])
for sql, _ in tables.values():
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

Day makeDay(int selections, int channels)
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
    day.sessions << QVariantMap{{"SessionID", session}, {"FileName", "day"}, {"ResultsCount", selections}};
    return day;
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
