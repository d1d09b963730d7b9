#include "importbenchutil.h"

#include "writers/xlsxworkbook.h"

#include <QDateTime>

namespace {

constexpr int rows = 150000;
constexpr int channels = 25; // columns F to AD: 30 columns with A, D and E

// A Neoma workbook of 150,000 rows by 30 columns (about 30 MB), a sample marked every 300 rows,
// written once.
const QString& workbookFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.xlsx"));
        XlsxWorkbook wb(p);
        const int s = wb.addSheet(QStringLiteral("Raw Intensities"), XlsxWorkbook::Storage::Streamed);
        wb.writeText(s, 1, 1, QStringLiteral("Raw Intensities"));
        wb.writeText(s, 2, 1, QStringLiteral("Index"));
        wb.writeText(s, 2, 4, QStringLiteral("Label"));
        wb.writeText(s, 2, 5, QStringLiteral("TimeStamp"));
        for (int k = 0; k < channels; ++k)
            wb.writeText(s, 2, 6 + k, QStringLiteral("Static 1:%1Xx").arg(40 + k));
        wb.writeText(s, 3, 2, QStringLiteral("cycle"));
        const QDateTime t0(QDate(2024, 5, 6), QTime(9, 0));
        importbench::Counts counts;
        for (int r = 4; r < 4 + rows; ++r) {
            if ((r - 4) % 300 == 0) {
                wb.writeNumber(s, r, 1, double((r - 4) / 300 + 1));
                wb.writeText(s, r, 4, QStringLiteral("Sample %1").arg((r - 4) / 300 + 1));
            }
            wb.writeDateTime(s, r, 5, t0.addMSecs(qint64(r) * 131));
            for (int k = 0; k < channels; ++k)
                wb.writeNumber(s, r, 6 + k, std::round(counts.next(1e7)) / 100.0);
        }
        if (!wb.save())
            fprintf(stderr, "could not write the workbook: %s\n", qPrintable(wb.errorString()));
        return p;
    }();
    return path;
}

// One run of a command, in milliseconds.
double onceMilliseconds(const QString& command, const QStringList& arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(command, arguments);
    process.waitForFinished(-1);
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_NeomaWorkbookImport30MB(benchmark::State& state)
{
    const QString path = workbookFile();
    importbench::runImport(state, QStringLiteral("Neoma Excel Importer"), path, channels);
    state.counters["unzip_p_sheet_ms"] = importbench::commandMilliseconds(
        QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    // openpyxl's fastest reading: read-only mode, every value of every row.
    state.counters["openpyxl_read_only_ms"] = onceMilliseconds(
        QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                        "n = 0\nfor row in wb['Raw Intensities'].iter_rows(values_only=True):\n    n += len(row)\n"),
         path});
    // The format test reads the workbook part and the sheet's first rows only.
    std::unique_ptr<AbstractImporter> importer(Plugins().createImporter(QStringLiteral("Neoma Excel Importer")));
    importer->setFileName(path);
    QElapsedTimer timer;
    timer.start();
    const bool accepted = importer->correctFormat();
    state.counters["format_test_ms"] = double(timer.nsecsElapsed()) / 1e6;
    if (!accepted)
        state.SkipWithError("the format test refused the workbook");
}

} // namespace

BENCHMARK(BM_NeomaWorkbookImport30MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
