// The container importers: a folder of many small Agilent exports through the folder importer, with every
// importer plug-in loaded and two Python importer scripts registered, against the import batch given
// the same files; and the extraction of a large zip archive against unzip.

#include "importbenchutil.h"

#include "io/importbatch.h"
#include "python/ostrelpython.h"
#include "zip/ziparchive.h"
#include "zip/zipextractor.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QSettings>

namespace {

// One small per-sample export: 9 channels × rows rows, its acquisition `minutes` after the first.
void writeAgilent(const QString& path, int k, int rows)
{
    static const QDateTime first(QDate(2019, 3, 12), QTime(0, 0, 0));
    importbench::Counts counts;
    int row = -1;
    importbench::writeFile(path, [&](std::string& line) {
        line.clear();
        if (row == -1) {
            line = "D:\\Data\\Day.b\\" + std::to_string(k) + ".d\r\nIntensity Vs Time,CPS\r\nAcquired      : " +
                   first.addSecs(5 * 60 * k).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")).toStdString() +
                   " using Batch Day.b\r\nTime [Sec],Mg24,Mg25,Al27,Ca43,Ca44,Mn55,Sr88,Ba137,Ba138\r\n";
            row = 0;
            return true;
        }
        if (row == rows) {
            line = "\r\n\r\n          Printed:12/03/2019 10:20:00 PM\r\n";
            ++row;
            return true;
        }
        if (row > rows) return false;
        importbench::appendNumber(line, 0.367 + 0.356 * row, 3);
        for (int j = 0; j < 9; ++j) {
            line += ',';
            importbench::appendNumber(line, counts.next(1e5), 2);
        }
        line += "\r\n";
        ++row;
        return true;
    });
}

// 2,000 files of 60 rows in one folder (a sub-folder per 500), written once.
struct SmallFolder
{
    QTemporaryDir dir;
    QStringList files;
    SmallFolder()
    {
        for (int k = 0; k < 2000; ++k) {
            const QString p = dir.filePath(QStringLiteral("part%1/%2.csv").arg(k / 500).arg(k, 4, 10, QLatin1Char('0')));
            QDir().mkpath(QFileInfo(p).absolutePath());
            writeAgilent(p, k, 60);
            files << p;
        }
    }
    // A folder of its own holding copies of the first n files.
    QString folderOf(int n)
    {
        const QString folder = dir.filePath(QStringLiteral("first%1").arg(n));
        if (!QDir(folder).exists()) {
            QDir().mkpath(folder);
            for (int k = 0; k < n; ++k)
                QFile::copy(files.at(k), folder + QLatin1Char('/') + QFileInfo(files.at(k)).fileName());
        }
        return folder;
    }
};

SmallFolder& smallFolder()
{
    static SmallFolder folder;
    return folder;
}

// Every plug-in, and two Python importer scripts that accept files of their own extensions only.
void setUpPlugins()
{
    static QTemporaryDir scripts;
    static bool done = false;
    if (done) return;
    done = true;
    QSettings settings;
    settings.setValue(QStringLiteral("PythonEnabled"), true);
    settings.setValue(QStringLiteral("Paths/ImportersPath"), scripts.path());
    settings.setValue(QStringLiteral("agilentDateFormat"), QStringLiteral("dd MM yyyy hh mm ss"));
    for (const char* name : {"First", "Second"}) {
        QFile f(scripts.filePath(QString::fromLatin1(name) + QStringLiteral(".py")));
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#/ Type: Importer\n#/ Name: Py%1\n#/ Description: bench\n#/ Version: 1.0\n"
                               "def accepted_files():\n    return '.py%1'\n"
                               "def correct_format():\n    return importer.fileName.endswith('.py%1')\n"
                               "def import_data():\n    importer.finished()\n")
                    .arg(QString::fromLatin1(name))
                    .toUtf8());
    }
    Plugins().findPlugins();
    // The interpreter starts and every library loads here, not in the first timed run.
    Plugins().getListOfImportFileTypes();
}

void freshSession()
{
    Session().newSession();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void folderImport(benchmark::State& state)
{
    setUpPlugins();
    const int n = int(state.range(0));
    const QString folder = smallFolder().folderOf(n);
    int loaded = 0;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshSession();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("FolderImporter")));
        importer->setFileName(folder);
        importer->importData();
        // The import batch computes the total beam once at its end; so does the import action.
        Session().data()->calculateTotalBeam();
        ms += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        loaded = Session().data()->importedMassSpecFiles().size();
        state.ResumeTiming();
    }
    state.counters["files"] = loaded;
    state.counters["ms_per_file"] = ms / double(state.iterations()) / n;
    state.counters["importers"] = Plugins().importerMetaData().size();
    state.counters["peak_RSS_MB"] = importbench::peakResidentMB();
}

void batchImport(benchmark::State& state)
{
    setUpPlugins();
    const int n = int(state.range(0));
    const QString folder = smallFolder().folderOf(n);
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.csv")}, QDir::Files);
    while (it.hasNext())
        files << it.next();
    int loaded = 0;
    double ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        freshSession();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        ImportBatch batch;
        batch.run(files);
        ms += clock.nsecsElapsed() / 1e6;
        state.PauseTiming();
        loaded = Session().data()->importedMassSpecFiles().size();
        state.ResumeTiming();
    }
    state.counters["files"] = loaded;
    state.counters["ms_per_file"] = ms / double(state.iterations()) / n;
    state.counters["peak_RSS_MB"] = importbench::peakResidentMB();
}

// 500 exports of about 2 MB each (1 GB of text), zipped once with deflate by Python's zipfile.
QString largeZip()
{
    static QTemporaryDir dir;
    static QString archive;
    if (!archive.isEmpty()) return archive;
    const QString source = dir.filePath(QStringLiteral("src"));
    QDir().mkpath(source);
    for (int k = 0; k < 500; ++k)
        writeAgilent(source + QStringLiteral("/%1.csv").arg(k, 3, 10, QLatin1Char('0')), k, 21000);
    archive = dir.filePath(QStringLiteral("large.zip"));
    QProcess zip;
    zip.start(QStringLiteral("/usr/bin/python3"),
              {QStringLiteral("-c"),
               QStringLiteral("import os, sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
                              "    for f in sorted(os.listdir(sys.argv[1])):\n"
                              "        z.write(os.path.join(sys.argv[1], f), f)\n"),
               source, archive});
    zip.waitForFinished(-1);
    QDir(source).removeRecursively();
    return archive;
}

qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += it.fileInfo().size();
    }
    return total;
}

void extractZip(benchmark::State& state)
{
    const QString archive = largeZip();
    quint64 bytes = 0;
    qint64 peakDisk = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        const ZipArchive zip(archive);
        ZipExtractor extractor(zip, archive, target.path());
        bytes = extractor.extractAll().bytes;
        state.PauseTiming();
        peakDisk = QFileInfo(archive).size() + folderBytes(target.path());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(qint64(bytes) * state.iterations());
    state.counters["zip_MB"] = QFileInfo(archive).size() / 1e6;
    state.counters["extracted_MB"] = double(bytes) / 1e6;
    state.counters["peak_disk_MB"] = peakDisk / 1e6;
    state.counters["peak_RSS_MB"] = importbench::peakResidentMB();
}

void unzipZip(benchmark::State& state)
{
    const QString archive = largeZip();
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir target;
        state.ResumeTiming();
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), target.path()});
        unzip.waitForFinished(-1);
        state.PauseTiming();
        bytes = folderBytes(target.path());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(bytes * state.iterations());
}

} // namespace

BENCHMARK(folderImport)->Name("BM_FolderImport")->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(batchImport)->Name("BM_ImportBatchSameFiles")->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(extractZip)->Name("BM_ZipExtractor")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(unzipZip)->Name("BM_UnzipCommand")->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
