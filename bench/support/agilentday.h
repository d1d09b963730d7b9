#pragma once

// The generated Agilent lab day of the whole-program benchmarks: n exports in the layout of the five
// real ones (the same rows, the acquisition times shifted by 25 minutes a cycle of five files), the
// Agilent-day template for them (folder import, automatic spot and baseline selections, reference
// materials by name, internal standard, the trace-element scheme, the secondary check, the workbook
// and CSV exports, the log, the session file and the database), and a child run of the program.
// OSTREL_SOURCE_DIR names the source tree.

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <map>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace agilentday {

// The real exports: beside the sources, or where OSTREL_OUTSIDE_DATA names the outside-data folder.
inline const QString kReal = qEnvironmentVariable("OSTREL_OUTSIDE_DATA", QStringLiteral(OSTREL_SOURCE_DIR "/../shared/testdata/outside")) +
                      QStringLiteral("/agilent/csv-2015");

// The real exports in the order of their acquisition times.
inline const char* const kOrder[] = {"STD-1.csv", "Sample-1.csv", "Sample-2.csv", "Sample-3.csv", "STD-2.csv"};

// The folder of n generated exports (n a multiple of five), made once and kept between runs.
inline QString generatedDay(int n)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/ostrel-endtoend-bench/%1").arg(n);
    if (QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files).size() == n)
        return folder;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QLocale c = QLocale::c();
    for (int k = 0; k < n; ++k) {
        QFile in(kReal + QLatin1Char('/') + QLatin1String(kOrder[k % 5]));
        if (!in.open(QIODevice::ReadOnly))
            return QString();
        QList<QByteArray> lines = in.readAll().split('\n');
        // "Acquired      : Oct 29 2015  03:06:01 pm using AcqMethod OB102915.m"
        const QByteArray acquired = lines.value(2);
        const int colon = acquired.indexOf(':');
        const int using_ = acquired.indexOf(" using");
        const QDateTime start = c.toDateTime(QString::fromLatin1(acquired.mid(colon + 2, using_ - colon - 2)).simplified(),
                                             QStringLiteral("MMM d yyyy hh:mm:ss ap"));
        if (!start.isValid())
            return QString();
        const QDateTime shifted = start.addSecs(qint64(k / 5) * 25 * 60);
        lines[2] = acquired.left(colon + 2) + c.toString(shifted, QStringLiteral("MMM dd yyyy  hh:mm:ss ap")).toLatin1() +
                   acquired.mid(using_);
        QFile out(QStringLiteral("%1/%2-%3").arg(folder).arg(k, 5, 10, QLatin1Char('0')).arg(QLatin1String(kOrder[k % 5])));
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write(lines.join('\n'));
    }
    return folder;
}

// "^Spots_(a|b|...)$" for the spots at the given places (1-based) of every cycle of 18 spots.
inline QString spotsAt(int cycles, std::initializer_list<int> places)
{
    QStringList numbers;
    for (int cycle = 0; cycle < cycles; ++cycle)
        for (int p : places)
            numbers << QString::number(cycle * 18 + p);
    return QStringLiteral("^Spots_(%1)$").arg(numbers.join(QLatin1Char('|')));
}

// The Agilent-day template for the folder, its outputs in `out`.
inline QString templateFor(const QString& folder, int n, const QString& out)
{
    QFile f(QStringLiteral(OSTREL_SOURCE_DIR "/tests/templates/data/agilent-csv2015.tpl"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject root = QJsonDocument::fromJson(f.readAll()).object();
    QJsonArray actions = root.value(QStringLiteral("Actions")).toArray();
    const int cycles = n / 5;
    const std::map<QString, std::pair<QString, QString>> settings{
        {QStringLiteral("Import"), {QStringLiteral("Path"), folder}},
        {QStringLiteral("Label NIST610"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {1, 16})}},
        {QStringLiteral("Label NIST612"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {2, 17})}},
        {QStringLiteral("Label NIST614"), {QStringLiteral("SelMatchText"), spotsAt(cycles, {3, 18})}},
        {QStringLiteral("Secondary Check"), {QStringLiteral("ExportPath"), out + QStringLiteral("/qaqc.html")}},
        {QStringLiteral("Export"), {QStringLiteral("exportpath"), out + QStringLiteral("/results.xlsx")}},
        {QStringLiteral("Export csv"), {QStringLiteral("exportpath"), out + QStringLiteral("/results.csv")}},
        {QStringLiteral("Log"), {QStringLiteral("SaveFilePath"), out + QStringLiteral("/log")}},
        {QStringLiteral("Session"), {QStringLiteral("Path"), out + QStringLiteral("/session.ov4")}},
        {QStringLiteral("Database"), {QStringLiteral("dbpath"), out + QStringLiteral("/results.sqlite")}}};
    for (int i = 0; i < actions.size(); ++i) {
        QJsonObject action = actions[i].toObject();
        const auto it = settings.find(action.value(QStringLiteral("Name")).toString());
        if (it == settings.end())
            continue;
        QJsonObject s = action.value(QStringLiteral("Settings")).toObject();
        s.insert(it->second.first, it->second.second);
        action.insert(QStringLiteral("Settings"), s);
        actions[i] = action;
    }
    root.insert(QStringLiteral("Actions"), actions);
    const QString path = out + QStringLiteral("/day.tpl");
    QFile t(path);
    if (!t.open(QIODevice::WriteOnly))
        return QString();
    t.write(QJsonDocument(root).toJson());
    return path;
}

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double peakMB = 0;
};

// Runs the program (argv[0] a path) with its output to `log`; the wall time and the child's peak
// resident memory from wait4.
inline ChildRun runChild(const QStringList& arguments, const QString& log)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_addopen(&files, 1, logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    ChildRun run;
    if (posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&files);
        return run;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&files);
    return run;
}

// The settings every run of the day's template is given.
inline QString daySettings()
{
    return QStringLiteral("agilentDateFormat:MMM dd yyyy hh mm ss;;firstAgilentLoad:true;;"
                          "Paths/ReferenceMaterialPath:" OSTREL_SOURCE_DIR "/src/resources/ReferenceMaterials");
}

} // namespace agilentday
