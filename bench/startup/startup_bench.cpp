// Fixed costs of a start, each whole-program run paired with its reference in the same minutes (five
// pairs, medians; wall-clock seconds), and the ratio against its aim:
//  - BM_ImportCheckOneSmallFile: `ostrel_importcheck` of one real Agilent export against the same
//    program, copied beside a plug-in folder holding only the Agilent importer (the scan of every other
//    library skipped). Aim: within 1.3 times.
//  - BM_TemplateOneImport: `ostrel4 --template` of a template that imports that file, against the same
//    run of a copy beside the importer libraries only. Aim: within 1.3 times.
//  - BM_PythonFromFreshHome: `ostrel4 --python "pass"` with a home of its own for every run, against
//    Debian's `python3 -c "import numpy"`. Aim: within 2 times.
//  - BM_LargeAgilentImport: `ostrel_importcheck` of an 88 MB Agilent export against `cat` of it to
//    /dev/null, the file in the system's cache for both. Aim: within 8 times.
// The plug-in scans of the program runs find what earlier scans learnt (a first run before the pairs
// fills the cache of the benchmark's home), as every start after the first does.
#include "../support/agilentday.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPairs = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

QTemporaryDir& scratch()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrel-startup-bench-XXXXXX"));
    return dir;
}

QString realExport()
{
    return agilentday::kReal + QStringLiteral("/STD-1.csv");
}

// A copy of the program beside a plug-in folder holding only the named libraries of the build's own
// plug-in folder (links to them): the same program with the scan of every other library skipped.
QString programWithOnly(const QString& program, const QString& name, const std::function<bool(const QString&)>& keep)
{
    const QString folder = scratch().filePath(name);
    const QString copy = folder + QLatin1Char('/') + QFileInfo(program).fileName();
    if (QFileInfo::exists(copy))
        return copy;
    const QString plugins = QFileInfo(program).absolutePath() + QStringLiteral("/plugins");
    QDir().mkpath(folder + QStringLiteral("/plugins"));
    if (!QFile::copy(program, copy))
        return QString();
    QFile::setPermissions(copy, QFile::permissions(program));
    for (const QString& library : QDir(plugins).entryList({QStringLiteral("*.so")}, QDir::Files))
        if (keep(library))
            QFile::link(plugins + QLatin1Char('/') + library, folder + QStringLiteral("/plugins/") + library);
    return copy;
}

struct Pair
{
    double program = 0;
    double reference = 0;
};

// Runs the program and its reference one after the other kPairs times (after one run of each that
// fills the caches); false when a run failed.
bool runPairs(const std::function<agilentday::ChildRun()>& program, const std::function<agilentday::ChildRun()>& reference,
              Pair* medians, QString* failed)
{
    if (!program().ok) {
        *failed = QStringLiteral("the program");
        return false;
    }
    if (!reference().ok) {
        *failed = QStringLiteral("the reference");
        return false;
    }
    std::vector<double> programs, references;
    for (int i = 0; i < kPairs; ++i) {
        const agilentday::ChildRun p = program();
        const agilentday::ChildRun r = reference();
        if (!p.ok || !r.ok) {
            *failed = p.ok ? QStringLiteral("the reference") : QStringLiteral("the program");
            return false;
        }
        programs.push_back(p.seconds);
        references.push_back(r.seconds);
    }
    medians->program = median(programs);
    medians->reference = median(references);
    return true;
}

void report(benchmark::State& state, const Pair& medians, const char* ratioName, double aim)
{
    state.counters["program_s"] = medians.program;
    state.counters["reference_s"] = medians.reference;
    state.counters[ratioName] = medians.program / medians.reference;
    state.counters[std::string(ratioName) + "_aim"] = aim;
}

// Keeps the logs of the runs for a look at what failed.
void fail(benchmark::State& state, const QString& which)
{
    scratch().setAutoRemove(false);
    state.SkipWithError(QStringLiteral("%1 failed (see the logs in %2)").arg(which, scratch().path()).toUtf8().constData());
}

QString logFile(const char* name)
{
    return scratch().filePath(QString::fromLatin1(name) + QStringLiteral(".log"));
}

QStringList importCheckArguments(const QString& program, const QString& file)
{
    return {program, QStringLiteral("--set"), QStringLiteral("agilentDateFormat=MMM dd yyyy hh mm ss"),
            QStringLiteral("--set"), QStringLiteral("firstAgilentLoad=true"), file};
}

#ifdef IMPORTCHECK_PROGRAM
void BM_ImportCheckOneSmallFile(benchmark::State& state)
{
    const QString program = QStringLiteral(IMPORTCHECK_PROGRAM);
    const QString alone = programWithOnly(program, QStringLiteral("importcheck-agilent-only"),
                                          [](const QString& library) { return library == QLatin1String("importer_csv_agilent.so"); });
    if (alone.isEmpty()) {
        state.SkipWithError("the program could not be copied beside a plug-in folder of its own");
        return;
    }
    for (auto _ : state) {
        Pair medians;
        QString failed;
        if (!runPairs([&] { return agilentday::runChild(importCheckArguments(program, realExport()), logFile("importcheck")); },
                      [&] { return agilentday::runChild(importCheckArguments(alone, realExport()), logFile("importcheck-alone")); },
                      &medians, &failed)) {
            fail(state, failed);
            return;
        }
        report(state, medians, "per_scan_skipped", 1.3);
    }
}
BENCHMARK(BM_ImportCheckOneSmallFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A template that imports the folder holding the one export.
QString oneImportTemplate()
{
    const QString folder = scratch().filePath(QStringLiteral("one-export"));
    const QString tpl = scratch().filePath(QStringLiteral("one-import.tpl"));
    if (QFileInfo::exists(tpl))
        return tpl;
    QDir().mkpath(folder);
    if (!QFile::copy(realExport(), folder + QStringLiteral("/STD-1.csv")))
        return QString();
    QFile f(tpl);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QStringLiteral(R"({"Actions": [{"Name": "Import", "Type": "ImportMS", "Settings": {"Import Type": "Folder",
        "Path": "%1", "Machine": "", "AlreadyLoaded": "Warn", "LIBSPreset": "", "LIBS": false}}]})")
                .arg(folder)
                .toUtf8());
    return tpl;
}

void BM_TemplateOneImport(benchmark::State& state)
{
    const QString program = QStringLiteral(OSTREL4_PROGRAM);
    const QString tpl = oneImportTemplate();
    const QString importersOnly = programWithOnly(program, QStringLiteral("ostrel4-importers-only"),
                                                  [](const QString& library) { return library.startsWith(QLatin1String("importer_")); });
    if (tpl.isEmpty() || importersOnly.isEmpty()) {
        state.SkipWithError("the template or the program's copy could not be made");
        return;
    }
    const auto run = [&](const QString& which, const char* log) {
        return agilentday::runChild({which, QStringLiteral("--template"), tpl, QStringLiteral("--settings"), agilentday::daySettings()},
                                    logFile(log));
    };
    for (auto _ : state) {
        Pair medians;
        QString failed;
        if (!runPairs([&] { return run(program, "template"); }, [&] { return run(importersOnly, "template-importers-only"); },
                      &medians, &failed)) {
            fail(state, failed);
            return;
        }
        report(state, medians, "per_scan_skipped", 1.3);
    }
}
BENCHMARK(BM_TemplateOneImport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PythonFromFreshHome(benchmark::State& state)
{
    const QByteArray benchHome = qgetenv("HOME");
    int homes = 0;
    const auto fresh = [&] {
        // A home no run has used: no compiled modules, settings or caches of earlier runs.
        const QByteArray home = QFile::encodeName(scratch().filePath(QStringLiteral("home-%1").arg(++homes)));
        QDir().mkpath(QString::fromLocal8Bit(home));
        setenv("HOME", home.constData(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
        const agilentday::ChildRun run =
            agilentday::runChild({QStringLiteral(OSTREL4_PROGRAM), QStringLiteral("--python"), QStringLiteral("pass")}, logFile("python"));
        setenv("HOME", benchHome.constData(), 1);
        setenv("XDG_CONFIG_HOME", (benchHome + "/.config").constData(), 1);
        setenv("XDG_DATA_HOME", (benchHome + "/.local/share").constData(), 1);
        unsetenv("XDG_CACHE_HOME");
        return run;
    };
    const auto numpy = [] {
        return agilentday::runChild({QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QStringLiteral("import numpy")},
                                    logFile("numpy"));
    };
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (auto _ : state) {
        Pair medians;
        QString failed;
        if (!runPairs(fresh, numpy, &medians, &failed)) {
            fail(state, failed);
            return;
        }
        report(state, medians, "per_python_numpy", 2.0);
    }
}
BENCHMARK(BM_PythonFromFreshHome)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef IMPORTCHECK_PROGRAM
// An Agilent export of 88 MB: the real export's header and rows, its rows repeated with the time
// running on; made once and kept in the temporary folder.
QString largeAgilentExport()
{
    const QString path = QDir::tempPath() + QStringLiteral("/ostrel-startup-bench/agilent-88MB.csv");
    constexpr qint64 kSize = 88ll << 20;
    if (QFileInfo(path).size() >= kSize)
        return path;
    QFile in(realExport());
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    const QList<QByteArray> lines = in.readAll().split('\n');
    // The header is four lines; the rows run until the first blank line.
    QList<QByteArray> rows;
    for (int i = 4; i < lines.size() && !lines.at(i).trimmed().isEmpty(); ++i)
        rows << lines.at(i).trimmed();
    if (rows.size() < 2)
        return QString();
    const double step = rows.at(1).left(rows.at(1).indexOf(',')).toDouble() - rows.at(0).left(rows.at(0).indexOf(',')).toDouble();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile out(path + QStringLiteral(".part"));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QByteArray text;
    for (int i = 0; i < 4; ++i)
        text += lines.at(i).trimmed() + "\r\n";
    qint64 written = 0;
    for (qint64 k = 0; written + text.size() < kSize; ++k) {
        const QByteArray& row = rows.at(int(k % rows.size()));
        text += QByteArray::number(0.367 + step * double(k), 'f', 3) + row.mid(row.indexOf(',')) + "\r\n";
        if (text.size() > (1 << 20)) {
            written += out.write(text);
            text.clear();
        }
    }
    text += "\r\n          Printed:10/29/2015 04:00:00 PM\r\n";
    out.write(text);
    out.close();
    QFile::remove(path);
    return out.rename(path) ? path : QString();
}

void BM_LargeAgilentImport(benchmark::State& state)
{
    const QString file = largeAgilentExport();
    if (file.isEmpty()) {
        state.SkipWithError("the large export could not be made");
        return;
    }
    const QString program = QStringLiteral(IMPORTCHECK_PROGRAM);
    const auto cat = [&] {
        return agilentday::runChild({QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("cat \"$0\" > /dev/null"), file},
                                    logFile("cat"));
    };
    for (auto _ : state) {
        Pair medians;
        QString failed;
        if (!runPairs([&] { return agilentday::runChild(importCheckArguments(program, file), logFile("large")); }, cat, &medians,
                      &failed)) {
            fail(state, failed);
            return;
        }
        report(state, medians, "per_cat", 8.0);
        state.counters["file_MB"] = double(QFileInfo(file).size()) / 1e6;
    }
}
BENCHMARK(BM_LargeAgilentImport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
