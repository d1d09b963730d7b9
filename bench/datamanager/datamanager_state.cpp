// The data manager's whole state in JSON and the record arrays in HDF5, at realistic sizes: 60 channels
// of 1,000,000 points with 1,000 selections, and the laser-log arrays of 100 files.

#include "datamanager/datamanager.h"
#include "hdf5/h5file.h"
#include "sessionmanager.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kChannels = 60;
constexpr int kPoints = 1000000;
constexpr int kSelections = 1000;
constexpr double kStep = 0.01; // 100 Hz
constexpr int kFiles = 100;
constexpr int kLogRows = 20000;

// The session's data manager holding one file of 60 channels, its total beam and 1,000 selections of
// 300 points in two groups.
DataManager& session()
{
    static DataManager* dm = [] {
        DataManager* d = Session().data();
        OstrelArray time = 1.6e9 + kStep * arma::regspace<OstrelArray>(0, kPoints - 1);
        std::vector<OstrelArray> columns(kChannels);
        QHash<QString, OstrelArray*> data;
        QStringList names;
        arma::arma_rng::set_seed(42);
        for (int c = 0; c < kChannels; ++c) {
            names << QStringLiteral("Ch%1_%2").arg(c).arg(10 + c);
            columns[size_t(c)] = arma::randu<OstrelArray>(kPoints) * 1000.0;
            data.insert(names.last(), &columns[size_t(c)]);
        }
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(time.front() * 1000.0));
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(time.back() * 1000.0));
        d->addRawDataToInputData("run1", names, data, &time, start, end, kPoints, "M");
        d->appendFileToFileList(QSharedPointer<ImportedMassSpecFile>::create(
            start, end, QDir("/data/run1"), QDateTime::currentDateTime(), kPoints, names));
        d->calculateTotalBeam();
        const auto baselines = d->createSelectionGroup("Baseline", SelectionGroup::sgBaseline);
        const auto spots = d->createSelectionGroup("Spots", SelectionGroup::sgSample);
        const double span = time.back() - time.front();
        QList<QSharedPointer<Selection>> b, s;
        for (int i = 0; i < kSelections; ++i) {
            const auto& g = i % 2 ? spots : baselines;
            const double from = time.front() + span * (i + 0.1) / kSelections;
            auto selection = QSharedPointer<Selection>::create(g, from, from + 300 * kStep);
            selection->setName(QStringLiteral("S%1").arg(i));
            (i % 2 ? s : b) << selection;
        }
        baselines->addSelections(b, true);
        spots->addSelections(s, true);
        return d;
    }();
    return *dm;
}

void BM_DataManagerWriteJson(benchmark::State& state)
{
    DataManager& dm = session();
    for (auto _ : state) {
        const QJsonObject json = dm.write();
        benchmark::DoNotOptimize(json.size());
    }
    state.counters["points"] = double(kChannels) * kPoints;
}
BENCHMARK(BM_DataManagerWriteJson)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DataManagerReadJson(benchmark::State& state)
{
    DataManager& dm = session();
    const QJsonObject json = dm.write();
    for (auto _ : state) {
        dm.read(json);
        benchmark::DoNotOptimize(dm.timeSeriesCount());
    }
    state.counters["selections"] = double(kSelections);
}
BENCHMARK(BM_DataManagerReadJson)->Unit(benchmark::kMillisecond)->Iterations(2);

// One laser-log record of 20,000 rows, shaped like a log: rising times, the laser on and off in
// stretches of 50 rows, the stage stepping every 100 rows, the spot and rate constant.
QSharedPointer<ImportedLaserLogFile> laserLog(int i)
{
    const OstrelArray rows = arma::regspace<OstrelArray>(0, kLogRows - 1);
    const OstrelArray constant(kLogRows, arma::fill::ones);
    QHash<QString, OstrelArray> columns;
    columns.insert("laserLogTime", 1.6e9 + 1e5 * i + 0.1 * rows + 1e-6 * arma::randu<OstrelArray>(kLogRows));
    columns.insert("LaserState", arma::floor(rows / 50) - 2 * arma::floor(rows / 100));
    columns.insert("X_um", 1000 + 10 * arma::floor(rows / 100));
    columns.insert("Y_um", 2000 + 0.5 * arma::floor(rows / 1000));
    columns.insert("Z_um", 5 * constant);
    columns.insert("SpotShape", constant);
    columns.insert("SpotHeight_um", 25 * constant);
    columns.insert("SpotWidth_um", 50 * constant);
    columns.insert("SpotAngle_deg", 0 * constant);
    columns.insert("LaserRepRate", 10 * constant);
    return QSharedPointer<ImportedLaserLogFile>::create(
        0.0, 1.0, QDir(QStringLiteral("/logs/%1.csv").arg(i)), QDateTime::currentDateTime(),
        QList<QSharedPointer<LaserLogSample>>(), 0.0, columns);
}

void BM_RecordArraysWriteHdf5(benchmark::State& state)
{
    QTemporaryDir dir;
    QList<QSharedPointer<ImportedLaserLogFile>> logs;
    for (int i = 0; i < kFiles; ++i)
        logs << laserLog(i);
    int run = 0;
    for (auto _ : state) {
        H5File file(dir.filePath(QStringLiteral("records%1.h5").arg(run++)), H5File::Truncate);
        H5Group files = file.root().createGroup("Files");
        for (int i = 0; i < kFiles; ++i) {
            H5DataSet dataset = files.writeText(QStringLiteral("File %1").arg(i + 1), QStringLiteral("{}"));
            logs.at(i)->hdfWrite(dataset, files);
        }
    }
    state.counters["values"] = double(kFiles) * 10 * kLogRows;
}
BENCHMARK(BM_RecordArraysWriteHdf5)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecordArraysReadHdf5(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("records.h5"));
    {
        H5File file(name, H5File::Truncate);
        H5Group files = file.root().createGroup("Files");
        for (int i = 0; i < kFiles; ++i) {
            H5DataSet dataset = files.writeText(QStringLiteral("File %1").arg(i + 1), QStringLiteral("{}"));
            laserLog(i)->hdfWrite(dataset, files);
        }
    }
    for (auto _ : state) {
        H5File file(name, H5File::ReadOnly);
        H5Group files = file.group("Files");
        double total = 0.0;
        for (int i = 0; i < kFiles; ++i) {
            H5DataSet dataset = files.dataSet(QStringLiteral("File %1").arg(i + 1));
            ImportedLaserLogFile log;
            log.hdfRead(dataset, files);
            total += log.laserLogTime()->n_elem;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["values"] = double(kFiles) * 10 * kLogRows;
}
BENCHMARK(BM_RecordArraysReadHdf5)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
