// The table view's CSV and workbook save of 10,000 x 100 cells against libxlsxwriter alone writing
// the same cells (pandas' to_csv is the other floor: tableimport_floor.py), and the post-import
// bounds of 300 channels on one thread and on eight, and the folder scan of 1,000 instrument files.

#include "commonui/importchain.h"
#include "datamanager/datamanager.h"
#include "plugins/pluginmanager.h"
#include "records/timeseriesdata.h"
#include "sessionmanager.h"
#include "widgets/ostreltableview.h"

#include <xlsxwriter.h>

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

// 10,000 rows of 100 numbers; cell (r, c) holds r * 100 + c + 0.5, as the floor script writes.
class NumbersModel : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 10000; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 100; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        return index.row() * 100.0 + index.column() + 0.5;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole) return {};
        return orientation == Qt::Horizontal ? QStringLiteral("C%1").arg(section) : QString::number(section + 1);
    }
};

void BM_TableViewSaveCsv10kx100(benchmark::State& state)
{
    NumbersModel model;
    OstrelTableView view;
    view.setModel(&model);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.csv"));
    for (auto _ : state)
        benchmark::DoNotOptimize(view.writeCsv(file, false));
}
BENCHMARK(BM_TableViewSaveCsv10kx100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TableViewSaveXlsx10kx100(benchmark::State& state)
{
    NumbersModel model;
    OstrelTableView view;
    view.setModel(&model);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.xlsx"));
    for (auto _ : state)
        benchmark::DoNotOptimize(view.writeXlsx(file, false));
}
BENCHMARK(BM_TableViewSaveXlsx10kx100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor: libxlsxwriter writing the same header and numbers, nothing else.
void BM_FloorXlsxwriter10kx100(benchmark::State& state)
{
    QTemporaryDir dir;
    const QByteArray file = dir.filePath(QStringLiteral("floor.xlsx")).toLocal8Bit();
    for (auto _ : state) {
        lxw_workbook* book = workbook_new(file.constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
        for (int c = 0; c < 100; ++c)
            worksheet_write_string(sheet, 0, lxw_col_t(c), QStringLiteral("C%1").arg(c).toUtf8().constData(), nullptr);
        for (int r = 0; r < 10000; ++r)
            for (int c = 0; c < 100; ++c)
                worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(c), r * 100.0 + c + 0.5, nullptr);
        benchmark::DoNotOptimize(workbook_close(book));
    }
}
BENCHMARK(BM_FloorXlsxwriter10kx100)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bounds of every input channel after an import: 300 channels of state.range(1) points, on
// state.range(0) pool threads (the step maps one task per channel over the global pool).
void BM_PostImportBounds300Channels(benchmark::State& state)
{
    Session().newSession();
    QCoreApplication::processEvents();
    DataManager* data = Session().data();
    const arma::uword points = arma::uword(state.range(1));
    auto time = QSharedPointer<OstrelArray>::create(arma::regspace(0.0, 0.01, 0.01 * double(points - 1)));
    for (int c = 0; c < 300; ++c) {
        auto values = QSharedPointer<OstrelArray>::create(OstrelArray(points, arma::fill::randu));
        data->registerTimeSeries(TimeSeriesData::tsInput,
                                 QSharedPointer<TimeSeriesData>::create(QStringLiteral("Ch%1").arg(c),
                                                                        TimeSeriesData::tsInput, time, values),
                                 false);
    }
    QCoreApplication::processEvents();
    const int before = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0)));
    for (auto _ : state)
        importchain::runPostImportStep();
    QThreadPool::globalInstance()->setMaxThreadCount(before);
    state.counters["points_per_s"] = benchmark::Counter(300.0 * double(points), benchmark::Counter::kIsIterationInvariantRate);
    Session().newSession();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PostImportBounds300Channels)
    ->Args({1, 200000})
    ->Args({8, 200000})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The scan an import of a folder starts with: every file under it offered to the importers until
// one accepts it. 1,000 copies of one Agilent export (the shared test data) in ten subfolders, with
// the importer plug-ins of the build loaded.
void BM_FolderScan1000Files(benchmark::State& state)
{
    const QString source = QStringLiteral(OSTREL_BENCH_SOURCE_DIR "/../shared/testdata/outside/agilent/csv-2015/STD-1.csv");
    if (!QFile::exists(source)) {
        state.SkipWithError("the shared instrument files are not reachable");
        return;
    }
    static const bool loaded = [] {
        Plugins().enablePluginTypes({QStringLiteral("Importer")});
        Plugins().findPlugins();
        return true;
    }();
    (void)loaded;
    QTemporaryDir dir;
    for (int f = 0; f < 1000; ++f) {
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(f / 100));
        QDir().mkpath(folder);
        QFile::copy(source, folder + QStringLiteral("/spot%1.csv").arg(f, 4, 10, QLatin1Char('0')));
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        bytes = importchain::scanFolder(dir.path());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["files_per_s"] = benchmark::Counter(1000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_FolderScan1000Files)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
