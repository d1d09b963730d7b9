// Template steps at scale: channel-criteria runs against the bare Armadillo passes, selection
// trimming, a hundred steps that do nothing, the database export, the log saved as text and as a
// workbook (against libxlsxwriter alone), and the Agilent-day template run on this thread and on the
// pool. The pandas and sqlite3 floors are printed by floors.py.
#include "actions/ptactions.h"
#include "processingtemplate.h"
#include "ptrunner.h"

#include "datamanager/datamanager.h"
#include "datamanager/importedmsfile.h"
#include "importer/abstractimporter.h"
#include "log/log.h"
#include "plugins/pluginmanager.h"
#include "records/samplemetadata.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <armadillo>
#include <memory>

namespace {

// A session of one file: n points a tenth of a second apart, channels c0…c(k-1) with values that
// rise and fall so criteria find runs.
void buildSession(arma::uword n, int channels)
{
    // Pending events are delivered before the new data go in, and the data manager is fetched only
    // after newSession(), so that it belongs to the session just begun.
    Session().newSession();
    QCoreApplication::processEvents();
    DataManager* dm = Session().data();
    const OstrelArray time = arma::regspace<OstrelArray>(0, double(n) - 1) * 0.1;
    // Sized once and not grown afterwards: the hash below keeps pointers to the elements, and a
    // reallocation would leave them dangling.
    std::vector<OstrelArray> store(channels);
    QHash<QString, OstrelArray*> data;
    QStringList names;
    for (int c = 0; c < channels; ++c) {
        // Values swing between 0 and 2000 with a period of 2π(5 + c) seconds, about 31 s for c0
        // and 38 s for c1, so the channels drift out of step and their criteria overlap in
        // changing ways.
        store[c] = 1000.0 * (1.0 + arma::sin(time / (5.0 + c)));
        names << QStringLiteral("c%1").arg(c);
        data.insert(names.last(), &store[c]);
    }
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(0);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000));
    dm->addRawDataToInputData("bench.csv", names, data, &time, from, to, int(n), "M");
    dm->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(from, to, QDir("bench.csv"),
                                                                          QDateTime::currentDateTime(), int(n), names));
    dm->calculateTotalBeam();
}

// Builds a step the way a template file does: the type text selects the class, then read() takes
// an object with the same Name, Type and Settings keys as an entry of the file. The type doubles
// as the step's name.
QSharedPointer<PTAction> fromSettings(const QString& type, const QJsonObject& settings)
{
    auto a = ProcessingTemplate::createAction(PTAction::stringAsType(type), type);
    a->read(QJsonObject{{"Name", type}, {"Type", type}, {"Settings", settings}});
    return a;
}

// The criteria name c0, c1 and c2, so the session needs at least three channels.
// BM_CriteriaBareArmadillo repeats the limits 500, 200 to 1900 and 0 by hand; a change here has to
// be made there too or the two times no longer compare.
QJsonObject threeCriteria()
{
    auto c = [](const QString& ch, const QString& cmp, double a, double b) {
        return QJsonObject{{"channel", ch}, {"comparator", cmp}, {"first value", a}, {"second value", b}, {"enabled", true}};
    };
    return {{"Criteria 1", c("c0", "GreaterThan", 500, 0)},
            {"Criteria 2", c("c1", "InRange", 200, 1900)},
            {"Criteria 3", c("c2", "NotEqualTo", 0, 0)}};
}

void BM_CriteriaRun(benchmark::State& state)
{
    const arma::uword n = arma::uword(state.range(0));
    buildSession(n, 3);
    auto step = fromSettings("CreateSelections", {{"Method", "From Channel Data"}, {"Group", "G"}, {"Existing", "Replace"},
                                                  {"Min duration", 0.5}, {"Max duration", 10000}, {"NoMatches", "Warning"},
                                                  {"Criteria", threeCriteria()}});
    for (auto _ : state) step->execute();
    // Read after the loop, so this is what the group holds once the last execution is over.
    state.counters["selections"] = Session().data()->selectionGroup("G")->count();
    // An item is a point of the time axis, not a selection, which makes the rate comparable with
    // the bare loop's.
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_CriteriaRun)->Arg(2000000)->Unit(benchmark::kMillisecond);

// The floor: the same three masks and the walk over the runs in plain Armadillo.
void BM_CriteriaBareArmadillo(benchmark::State& state)
{
    const arma::uword n = arma::uword(state.range(0));
    const arma::vec t = arma::regspace<arma::vec>(0, double(n) - 1) * 0.1;
    // The divisors 5, 6 and 7 are buildSession's 5 + c for c0 to c2, so both benchmarks work on
    // the same curves.
    const arma::vec a = 1000.0 * (1.0 + arma::sin(t / 5.0));
    const arma::vec b = 1000.0 * (1.0 + arma::sin(t / 6.0));
    const arma::vec c = 1000.0 * (1.0 + arma::sin(t / 7.0));
    for (auto _ : state) {
        // Every point starts as kept and each pass clears those that fail, so the tests are the
        // opposites of the criteria: "greater than 500" clears a <= 500.
        arma::vec mask(n, arma::fill::ones);
        mask.elem(arma::find(a <= 500)).zeros();
        mask.elem(arma::find(b < 200 || b > 1900)).zeros();
        mask.elem(arma::find(c == 0)).zeros();
        // A NaN makes the comparisons above false and would stay in the mask, so values that are
        // not finite need passes of their own.
        mask.elem(arma::find_nonfinite(a)).zeros();
        mask.elem(arma::find_nonfinite(b)).zeros();
        mask.elem(arma::find_nonfinite(c)).zeros();
        int runs = 0;
        // A run is counted at its first kept point: a mask of 1 1 0 1 gives 2. Testing i == 0
        // first keeps mask[i - 1] from reading before the start. No duration limit applies here,
        // so a run of one point counts too.
        for (arma::uword i = 0; i < n; ++i)
            if (mask[i] == 1 && (i == 0 || mask[i - 1] == 0)) ++runs;
        benchmark::DoNotOptimize(runs);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n));
}
BENCHMARK(BM_CriteriaBareArmadillo)->Arg(2000000)->Unit(benchmark::kMillisecond);

void BM_AdjustSelections(benchmark::State& state)
{
    const int count = int(state.range(0));
    // A hundred points at 0.1 s give each selection a stretch of 10 s; 2,000 selections need
    // 200,000 points.
    buildSession(arma::uword(count) * 100, 3);
    for (auto _ : state) {
        // The step alters the selections it is given, so each iteration puts the full set back
        // with the clock stopped. The group itself is created in the first iteration and found
        // again in later ones.
        state.PauseTiming();
        auto g = Session().data()->isSelectionGroup("G") ? Session().data()->selectionGroup("G")
                                                          : Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
        g->clearSelections();
        QList<QSharedPointer<Selection>> list;
        // Selection i covers 10i + 1 to 10i + 9 seconds: 1 to 9, 11 to 19 and so on, with 2 s
        // between neighbours.
        for (int i = 0; i < count; ++i) list << QSharedPointer<Selection>::create(g, i * 10.0 + 1, i * 10.0 + 9);
        g->addSelections(list, false);
        auto step = fromSettings("AdjustSelections", {{"Group", "G"}, {"MinDuration", 0.5}, {"Criteria", threeCriteria()}});
        state.ResumeTiming();
        step->execute();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AdjustSelections)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_HundredNoOpSteps(benchmark::State& state)
{
    ProcessingTemplate t(Session().data());
    for (int i = 0; i < 100; ++i) t.appendAction(ProcessingTemplate::createAction(PTAction::Calculator, QString::number(i)));
    for (auto _ : state) t.run();
    // Counting 100 items per run turns the rate into steps per second, the overhead of one step
    // that has no settings.
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_HundredNoOpSteps)->Unit(benchmark::kMicrosecond);

void BM_DatabaseExport(benchmark::State& state)
{
    const int selections = int(state.range(0));
    const int channels = int(state.range(1));
    // The database tool beside the program.
    static const bool scanned = (Plugins().findPlugins(), true);
    // The initialiser of the static runs findPlugins() on the first entry only, however often the
    // library calls this function; the comma operator then supplies the bool, which nothing else
    // reads.
    Q_UNUSED(scanned);
    buildSession(arma::uword(selections) * 10, channels);
    auto g = Session().data()->createSelectionGroup("G", SelectionGroup::sgSample);
    QList<QSharedPointer<Selection>> list;
    // Ten points make one second per selection, and selection i takes the part from i + 0.1 to i +
    // 0.8, so neighbours do not touch.
    for (int i = 0; i < selections; ++i) list << QSharedPointer<Selection>::create(g, i * 1.0 + 0.1, i * 1.0 + 0.8);
    g->addSelections(list, false);
    QTemporaryDir dir;
    int k = 0;
    for (auto _ : state) {
        // The counter gives each iteration a file name of its own, so no export meets the tables
        // of the one before. It ends one past the last file, hence k - 1 below.
        auto step = fromSettings("Database", {{"dbpath", dir.filePath(QStringLiteral("r%1.sqlite").arg(k++))}});
        step->execute();
        if (step->status() != PTAction::Done) state.SkipWithError("database step failed");
    }
    // The rows the tool wrote into the last file.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-count");
        db.setDatabaseName(dir.filePath(QStringLiteral("r%1.sqlite").arg(k - 1)));
        if (db.open()) {
            QSqlQuery q("SELECT count(*) FROM results", db);
            if (q.next()) state.counters["result rows"] = q.value(0).toDouble();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery object left on a connection when it is removed; the
    // block above has destroyed both by now. Removal also frees the name for another call.
    QSqlDatabase::removeDatabase("bench-count");
}
BENCHMARK(BM_DatabaseExport)->Args({1000, 150})->Unit(benchmark::kMillisecond)->Iterations(2);

void fillLog(int entries)
{
    // The log outlives a single benchmark, and BM_SaveLog is entered for both formats. Without the
    // flag each entry would add another 100,000 lines; as it stands, the first call fixes the
    // number and later arguments have no effect.
    static bool filled = false;
    if (filled) return;
    filled = true;
    // The comma and the quotes in each message make the text format deal with its own separators
    // and quoting.
    for (int i = 0; i < entries; ++i)
        OvLog().informationWithOrigin(QStringLiteral("Entry %1, with a comma and \"quotes\"").arg(i), QStringLiteral("void f(int, double)"));
}

void BM_SaveLog(benchmark::State& state)
{
    fillLog(100000);
    QTemporaryDir dir;
    const bool excel = state.range(0) == 1;
    for (auto _ : state) {
        // Exactly one of the two formats is switched on, so the times of argument 0 (csv) and
        // argument 1 (xlsx) do not mix.
        auto step = fromSettings("SaveLog", {{"SaveFilePath", dir.filePath("log")}, {"saveExcelFile", excel}, {"saveCSVFile", !excel}});
        step->execute();
    }
    state.SetLabel(excel ? "xlsx" : "csv");
    // Has to match the number passed to fillLog() above, or the rate is wrong.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_SaveLog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the workbook: libxlsxwriter writing 100,000 rows of four texts.
void BM_XlsxWriterAlone(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath("alone.xlsx"));
    for (auto _ : state) {
        lxw_workbook* wb = workbook_new(path.constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Processing Log");
        for (int n = 0; n < 100000; ++n) {
            // The same message text as in fillLog(). The local variable keeps the bytes alive
            // until the write call below has used the pointer.
            const QByteArray message = QStringLiteral("Entry %1, with a comma and \"quotes\"").arg(n).toUtf8();
            // Row numbers start at 0, so n + 2 leaves two rows free at the top and entry 0 lands
            // in the third row of the sheet.
            worksheet_write_string(ws, lxw_row_t(n + 2), 0, "2026-01-01 10:00:00.000", nullptr);
            worksheet_write_string(ws, lxw_row_t(n + 2), 1, "Information", nullptr);
            worksheet_write_string(ws, lxw_row_t(n + 2), 2, "void f(int, double)", nullptr);
            worksheet_write_string(ws, lxw_row_t(n + 2), 3, message.constData(), nullptr);
        }
        // Closing is what assembles and writes the file, so it belongs in the measured time; it
        // also frees the workbook, after which wb and ws must not be used.
        workbook_close(wb);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_XlsxWriterAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peak resident memory of the process so far (kB), from /proc.
double peakKilobytes()
{
    // VmHWM is a high-water mark: it does not drop when memory is freed, so a larger benchmark run
    // earlier in the same process can hide what a later one needs.
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// Ten calculator rows over 200 channels of 1,000,000 points; the numpy floor is in floors.py.
void BM_CalculatorTenRowsOn200Channels(benchmark::State& state)
{
    QSettings().setValue("PythonEnabled", true);
    buildSession(1000000, 200);
    // Taken once the channels are in place, so the gap to the later reading comes from the
    // calculator, as far as it exceeds the earlier peak.
    const double before = peakKilobytes();
    QVariantList rows;
    // Row r reads channels r, r + 10, r + 20 and r + 30, so the ten rows use c0 to c39 without
    // repeating one. Row 3 is c3 * 2 + log10(c13 + 1) - c23 / (c33 + 1); as the values are not
    // negative, the added 1 keeps the logarithm and the division defined.
    for (int r = 0; r < 10; ++r)
        rows << QVariantMap{{"name", QStringLiteral("calc%1").arg(r)},
                            {"expression", QStringLiteral("c%1 * 2 + log10(c%2 + 1) - c%3 / (c%4 + 1)").arg(r).arg(r + 10).arg(r + 20).arg(r + 30)},
                            {"type", 4}};
    auto step = fromSettings("Calculator", {{"Config", QJsonObject::fromVariantMap(QVariantMap{{"calculations", rows}})}});
    for (auto _ : state) {
        step->execute();
        if (step->status() != PTAction::Done) state.SkipWithError(step->statusMessage().toUtf8().constData());
    }
    state.counters["peak MB before"] = before / 1024;
    state.counters["peak MB after"] = peakKilobytes() / 1024;
    // Both peaks are recorded by now; a new session keeps the 200 long channels from being carried
    // into the next benchmark.
    Session().newSession();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_CalculatorTenRowsOn200Channels)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,500 sample names (fifty materials, thirty spots each, with repeat suffixes) made into groups by
// their best match.
void BM_AutoSelectionsOf1500Names(benchmark::State& state)
{
    QSettings().setValue("Paths/ReferenceMaterialPath", QStringLiteral(OSTREL_SOURCE_DIR) + "/src/resources/ReferenceMaterials");
    // 20,000 points span 2,000 s, enough for the 1,500 samples that start one second apart.
    buildSession(20000, 1);
    DataManager* dm = Session().data();
    for (int i = 0; i < 1500; ++i) {
        // The material changes with every sample and the spot number after each fifty: 0 gives
        // Material0_1, 51 gives Material1_2 and 1499 gives Material49_30.
        const QString name = QStringLiteral("Material%1_%2").arg(i % 50).arg(i / 50 + 1);
        const QDateTime from = QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000);
        // Each sample lasts 800 ms of its second, so no two overlap.
        dm->appendSampleToSampleList(
            QSharedPointer<OstrelSampleMetaData>::create(name, from, from.addMSecs(800), QDir("bench.csv")));
    }
    auto step = fromSettings("AutoSelections", {{"Source", "Mass Spectrometer Samples"}, {"Replace", true}, {"RemoveDupNum", true},
                                                {"MatchCutoff", 1.0}, {"AutoBaseline", false}});
    for (auto _ : state) step->execute();
    state.counters["groups"] = dm->selectionGroups().size();
    state.SetItemsProcessed(state.iterations() * 1500);
}
BENCHMARK(BM_AutoSelectionsOf1500Names)->Unit(benchmark::kMillisecond)->Iterations(3);

// 300 small exports in the instrument's layout, ten a day over thirty days, in one folder.
QString generatedFolder()
{
    static QString folder;
    if (!folder.isEmpty()) return folder;
    folder = QDir::tempPath() + QStringLiteral("/ostrel-folder-bench");
    QDir().mkpath(folder);
    for (int k = 0; k < 300; ++k) {
        // Padding to three digits makes name order equal run order: Run-007 sorts before Run-010.
        const QString path = QStringLiteral("%1/Run-%2.csv").arg(folder).arg(k, 3, 10, QLatin1Char('0'));
        // The folder lies in the system's temporary directory and is not removed here, so files of
        // an earlier run are used as they are. After a change to the text below, delete the folder
        // or the old contents are still measured.
        if (QFileInfo::exists(path)) continue;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Run k gets day k / 10 + 1 and hour k % 10 + 1: run 123 is acquired on Oct 13 at 04:00:01
        // am. Hours stay within 1 to 10, so all 300 start times differ.
        QByteArray text = QStringLiteral("C:\\ICPMH\\1\\DATA\\bench.B\\Run-%1.D\nIntensity Vs Time,CPS\n"
                                         "Acquired      : Oct %2 2015  %3:00:01 am using AcqMethod bench.m\n"
                                         "Time [Sec],Mg24,Al27,Ca43,Sr88,Ba138\n")
                              .arg(k)
                              .arg(k / 10 + 1, 2, 10, QLatin1Char('0'))
                              .arg(k % 10 + 1, 2, 10, QLatin1Char('0'))
                              .toUtf8();
        // Only the Sr88 column varies, between 100 and 999 by row and run; row 1 of run 0 holds
        // 137.00. The times go from 0.367 to 35.710 s.
        for (int i = 0; i < 100; ++i)
            text += QByteArray::number(0.367 + i * 0.357, 'f', 3) + ",200.00,2200.14,366.67," +
                    QByteArray::number(100 + (i * 37 + k) % 900) + ".00,12.50\n";
        f.write(text);
    }
    return folder;
}

void setUpAgilent()
{
    // This flag is separate from the ones in other benchmarks, so one process may scan for plugins
    // once for each of them.
    static const bool scanned = (Plugins().findPlugins(), true);
    Q_UNUSED(scanned);
    QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
    QSettings().setValue("firstAgilentLoad", true);
}

void BM_FolderImportOf300Files(benchmark::State& state)
{
    setUpAgilent();
    // The files are written before the loop, outside the measured time.
    const QString folder = generatedFolder();
    for (auto _ : state) {
        // Each iteration starts with a new session, so no file counts as already loaded. The
        // direct import below pays for the same reset inside its time.
        Session().newSession();
        QCoreApplication::processEvents();
        auto step = fromSettings("ImportMS", {{"Import Type", "Folder"}, {"Path", folder}, {"AlreadyLoaded", "Ignore"}});
        step->execute();
        if (step->status() != PTAction::Done) state.SkipWithError("the folder import did not end Done");
        state.counters["files"] = Session().data()->importedMassSpecFiles().size();
    }
}
BENCHMARK(BM_FolderImportOf300Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: the importer called on each file by hand, then the total beam once.
void BM_DirectImportsOf300Files(benchmark::State& state)
{
    setUpAgilent();
    // Listed once and sorted by name, which for these padded names is the order of acquisition.
    const QStringList files = QDir(generatedFolder()).entryList({"*.csv"}, QDir::Files, QDir::Name);
    for (auto _ : state) {
        Session().newSession();
        QCoreApplication::processEvents();
        for (const QString& name : files) {
            std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("AgilentImporter")));
            importer->setFileName(generatedFolder() + '/' + name);
            importer->importData();
        }
        // Called after the last file rather than per file, so the total is worked out once for all
        // 300.
        Session().data()->calculateTotalBeam();
    }
}
BENCHMARK(BM_DirectImportsOf300Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Agilent-day template from the import to the database, as the command line runs it (0) and
// as the application runs it on the pool (1).
void BM_AgilentDayTemplate(benchmark::State& state)
{
    const QString root = QStringLiteral(OSTREL_SOURCE_DIR);
    const QString data = QDir::cleanPath(root + "/../shared/testdata/outside/agilent/csv-2015");
    // The data lie beside the source tree and may be absent; leaving here happens before any
    // setting is written.
    if (!QDir(data).exists()) {
        state.SkipWithError("no outside test data");
        return;
    }
    static const bool scanned = (Plugins().findPlugins(), true);
    Q_UNUSED(scanned);
    QSettings().setValue("Paths/ReferenceMaterialPath", root + "/src/resources/ReferenceMaterials");
    QSettings().setValue("agilentDateFormat", "MMM dd yyyy hh mm ss");
    QSettings().setValue("firstAgilentLoad", true);
    const bool pool = state.range(0) == 1;
    QSettings().setValue("Multithreading/ProcessingTemplate", pool);
    for (auto _ : state) {
        QTemporaryDir out;
        Session().newSession();
        QCoreApplication::processEvents();
        // The outer key is a step's name in the template, the inner one a setting to replace. All
        // output goes to a directory that is deleted when the iteration ends.
        const QMap<QString, QVariantMap> overrides{{"Import", {{"Path", data}}},
                                                   {"Export", {{"exportpath", out.filePath("r.xlsx")}}},
                                                   {"Export csv", {{"exportpath", out.filePath("r.csv")}}},
                                                   {"Secondary Check", {{"ExportPath", out.filePath("q.html")}}},
                                                   {"Log", {{"SaveFilePath", out.filePath("log")}}},
                                                   {"Session", {{"Path", out.filePath("s.ov4")}}},
                                                   {"Database", {{"dbpath", out.filePath("r.sqlite")}}}};
        const QString file = root + "/tests/templates/data/agilent-csv2015.tpl";
        if (!pool) {
            QString error;
            if (!ptrunner::runTemplateFile(file, overrides, &error)) state.SkipWithError(error.toUtf8().constData());
            continue;
        }
        ProcessingTemplate t(Session().data());
        t.read(file);
        for (const auto& a : t.actions()) {
            // The step's own settings are the base and the overrides replace single keys, so the
            // rest of the template's values survive. A step whose name is not listed gets an empty
            // map and keeps its settings.
            QVariantMap s = a->settings();
            const QVariantMap o = overrides.value(a->name());
            for (auto it = o.constBegin(); it != o.constEnd(); ++it) s.insert(it.key(), it.value());
            a->setSettings(s);
        }
        t.runAsync();
        // The wait has to come before the end of the iteration, which destroys both the template
        // and the output directory the steps write to.
        t.waitForAsync();
    }
    // Takes the key out again so that the choice made for this benchmark does not stay in the
    // stored settings.
    QSettings().remove("Multithreading/ProcessingTemplate");
    state.SetLabel(pool ? "runAsync on the pool" : "command-line runner");
}
BENCHMARK(BM_AgilentDayTemplate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
