// The archive reader on a large experiment: listing, data files, laser logs and merging; and the
// assembly of a tiled picture against decoding its tiles alone.

#include "klb/klbfile.h"
#include "plugins/pluginmanager.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <zip.h>

#include <list>
#include <stdexcept>

namespace {

constexpr int kLogs = 20;
constexpr int kLogRows = 50000;
constexpr int kEntries = 500;
constexpr int kGrid = 8;
constexpr int kTileSize = 1024;

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Writes an archive of named entries with libzip (deflated); the bytes live until it is closed.
void writeArchive(const QString& path, const std::list<std::pair<QString, QByteArray>>& entries)
{
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("cannot create the benchmark archive");
    for (const auto& [name, bytes] : entries) {
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source || zip_file_add(zip, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add to the benchmark archive");
    }
    if (zip_close(zip) != 0)
        throw std::runtime_error("cannot write the benchmark archive");
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// 500 entries: the index, 20 laser logs of 50,000 rows (about 5 MB each) and data files of 24
// patterns.
struct Experiment
{
    QString path;
    qint64 logBytes = 0;
};

const Experiment& experiment()
{
    static const Experiment e = [] {
        Experiment made;
        made.path = folder().filePath("experiment.klb");
        std::list<std::pair<QString, QByteArray>> entries;
        QString index = "<Experiment><Drawings>";
        for (int p = 0; p < 24; ++p)
            index += QStringLiteral("<D><Name>Spot %1</Name><PatternId>id-%1</PatternId><OstrelMetaData>"
                                    "<I><SampleName>Size</SampleName><SampleValue>35</SampleValue></I>"
                                    "</OstrelMetaData></D>")
                         .arg(p);
        index += "</Drawings></Experiment>";
        entries.emplace_back("Experiment.xml", index.toUtf8());
        const QDateTime start(QDate(2021, 3, 4), QTime(9, 0));
        for (int l = 0; l < kLogs; ++l) {
            QByteArray log = "Timestamp, Sequence Number, SubPoint Number, Vertex Number, Comment, X(um), Y(um), "
                             "Intended X(um), Intended Y(um), Scan Velocity (um/s), Laser State, Laser Rep. Rate "
                             "(Hz), Spot Type, Spot Size (um), Spot Angle (deg), MFC1 (mL/min), MFC2 (mL/min), "
                             "Cell Pressure (kPa), Z(um)\n";
            for (int r = 0; r < kLogRows; ++r) {
                const QDateTime t = start.addMSecs(qint64(l) * kLogRows * 100 + qint64(r) * 100);
                log += t.toString("yyyy-MM-dd hh:mm:ss.zzz").toLatin1() + ",1,0,1," +
                       (r % 50 == 0 ? QByteArray("Spot ") + QByteArray::number(r / 50 % 24) : QByteArray()) +
                       ",1000,2000,0,0,10," + (r % 50 < 40 ? "On" : "Off") + ",10,Spot,35,0,0.8,0.1,101.3,5\n";
            }
            made.logBytes += log.size();
            entries.emplace_back(QStringLiteral("AlmanacData/LaserLog/log_%1.csv").arg(l, 2, 10, QChar('0')), log);
        }
        for (int d = 0; int(entries.size()) < kEntries; ++d) {
            QByteArray data = "Cycle,Time Stamp,Ax - 206\n";
            for (int r = 0; r < 100; ++r)
                data += QByteArray::number(r) + "," + QByteArray::number(r * 0.1) + "," + QByteArray::number(r * 7 % 101) + "\n";
            entries.emplace_back(QStringLiteral("ScanData/id-%1/run_%2.csv").arg(d % 24).arg(d), data);
        }
        writeArchive(made.path, entries);
        Plugins().findPlugins();
        return made;
    }();
    return e;
}

void BM_AllNames(benchmark::State& state)
{
    KLBFile klb(experiment().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(klb.allNames());
}
BENCHMARK(BM_AllNames)->Unit(benchmark::kMillisecond);

void BM_DataFiles(benchmark::State& state)
{
    KLBFile klb(experiment().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(klb.dataFiles());
}
BENCHMARK(BM_DataFiles)->Unit(benchmark::kMillisecond);

// The share of dataFiles spent making and deleting every importer for its file types.
void BM_ImporterFileTypes(benchmark::State& state)
{
    experiment();
    for (auto _ : state)
        benchmark::DoNotOptimize(Plugins().getListOfImportFileTypes());
}
BENCHMARK(BM_ImporterFileTypes)->Unit(benchmark::kMillisecond);

void BM_LogFiles(benchmark::State& state)
{
    KLBFile klb(experiment().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(klb.logFiles());
    state.SetBytesProcessed(state.iterations() * experiment().logBytes);
}
BENCHMARK(BM_LogFiles)->Unit(benchmark::kMillisecond);

// The same entries inflated by the zip tool, to nowhere: the floor of reading them.
void BM_UnzipLogsToNull(benchmark::State& state)
{
    const QString path = experiment().path;
    for (auto _ : state) {
        QProcess unzip;
        unzip.setStandardOutputFile(QProcess::nullDevice());
        unzip.start("unzip", {"-p", path, "AlmanacData/LaserLog/*"});
        if (!unzip.waitForFinished(120000) || unzip.exitCode() != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * experiment().logBytes);
}
BENCHMARK(BM_UnzipLogsToNull)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeLogs(benchmark::State& state)
{
    KLBFile klb(experiment().path);
    const QList<KLBLogFile> logs = klb.logFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(klb.mergeLogFilesIntoTemporaryFile(logs));
    state.SetBytesProcessed(state.iterations() * experiment().logBytes);
}
BENCHMARK(BM_MergeLogs)->Unit(benchmark::kMillisecond);

// An 8 x 8 grid of 1024 x 1024 PNG tiles of a busy pattern.
struct Picture
{
    QString path;
    QList<QByteArray> tiles;
};

const Picture& picture()
{
    static const Picture p = [] {
        Picture made;
        made.path = folder().filePath("picture.klb");
        std::list<std::pair<QString, QByteArray>> entries;
        QString layers;
        for (int row = 0; row < kGrid; ++row) {
            for (int column = 0; column < kGrid; ++column) {
                QImage tile(kTileSize, kTileSize, QImage::Format_RGB32);
                for (int y = 0; y < kTileSize; ++y) {
                    auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
                    for (int x = 0; x < kTileSize; ++x)
                        line[x] = qRgb((x ^ y) & 0xff, (x + row * 31) & 0xff, (y + column * 17) & 0xff);
                }
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                tile.save(&buffer, "PNG");
                const QString name = QStringLiteral("Images/tile_%1_%2.png").arg(row).arg(column);
                made.tiles << png;
                entries.emplace_back(name, png);
                layers += QStringLiteral("<T><Row>%1</Row><Column>%2</Column><thumbInfoList><R><DecodeWidth>1024"
                                         "</DecodeWidth><SavedPath>Experiment\\Images\\tile_%1_%2.png</SavedPath></R>"
                                         "</thumbInfoList></T>")
                              .arg(row)
                              .arg(column);
            }
        }
        const QString index = "<Experiment><ImportedImages><P><SampleName>Overview</SampleName><NoOfXsegment>8"
                              "</NoOfXsegment><NoOfYsegment>8</NoOfYsegment><LayerdImages>" +
                              layers +
                              "</LayerdImages><Point1X>0</Point1X><Point1Y>0</Point1Y><Point2X>8</Point2X>"
                              "<Point2Y>0</Point2Y><Point3X>8</Point3X><Point3Y>8</Point3Y><Point4X>0</Point4X>"
                              "<Point4Y>8</Point4Y></P></ImportedImages></Experiment>";
        entries.emplace_front("Experiment.xml", index.toUtf8());
        writeArchive(made.path, entries);
        return made;
    }();
    return p;
}

void BM_AssemblePicture(benchmark::State& state)
{
    KLBFile klb(picture().path);
    for (auto _ : state) {
        const KLBImage image = klb.getImportedImage("Overview", -1);
        if (image.pixmap.width() != kGrid * kTileSize)
            state.SkipWithError("wrong picture size");
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_AssemblePicture)->Unit(benchmark::kMillisecond);

void BM_DecodeTilesAlone(benchmark::State& state)
{
    const QList<QByteArray>& tiles = picture().tiles;
    for (auto _ : state) {
        for (const QByteArray& t : tiles)
            benchmark::DoNotOptimize(QImage::fromData(t));
    }
    state.counters["peak_MB"] = peakMegabytes();
}
BENCHMARK(BM_DecodeTilesAlone)->Unit(benchmark::kMillisecond);

} // namespace
