#include "importbenchutil.h"

#include <QXmlStreamReader>

namespace {

constexpr int channels = 40;

// A Neoma XML spreadsheet of 100,000 rows by 40 channels in 500 samples (about 200 MB), made once.
const QString& neomaFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.xml"));
        constexpr int rows = 100000;
        int row = -2;
        importbench::Counts counts;
        const QDateTime t0(QDate(2024, 5, 6), QTime(9, 0));
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            const auto cell = [&line](int column, const char* type, const std::string& text) {
                line += "<Cell ss:Index=\"" + std::to_string(column) + "\"><Data ss:Type=\"" + type + "\">" + text +
                        "</Data></Cell>";
            };
            if (row == -2) {
                line = "<?xml version=\"1.0\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                       "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                       "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n <Worksheet ss:Name=\"Run\">\n  <Table>\n";
                for (int header = 1; header <= 2; ++header) {
                    line += "   <Row ss:Index=\"" + std::to_string(header) + "\">";
                    cell(1, "String", header == 1 ? "Index" : "Unit");
                    cell(2, "String", header == 1 ? "Label" : "Unit");
                    cell(3, "String", header == 1 ? "Timestamp" : "Unit");
                    for (int k = 0; k < channels; ++k)
                        cell(4 + k, "String", header == 1 ? "H" + std::to_string(k) + ":" + std::to_string(40 + k) + "Xx" : "Value");
                    line += "</Row>\n";
                }
                row = 0;
                return true;
            }
            if (row == rows) {
                line = "  </Table>\n </Worksheet>\n</Workbook>\n";
                ++row;
                return true;
            }
            if (row > rows)
                return false;
            line += "   <Row ss:Index=\"" + std::to_string(row + 3) + "\">";
            cell(1, "Number", std::to_string(row / 200 + 1));
            cell(2, "String", "Sample " + std::to_string(row / 200 + 1));
            cell(3, "DateTime", t0.addMSecs(qint64(row) * 131).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")).toStdString());
            for (int k = 0; k < channels; ++k) {
                std::string v;
                importbench::appendNumber(v, counts.next(1e6), 2);
                cell(4 + k, "Number", v);
            }
            line += "</Row>\n";
            ++row;
            return true;
        });
        return p;
    }();
    return path;
}

// A bare pass of Qt's stream reader over the file: every token, nothing kept.
double bareXmlMilliseconds(const QString& path)
{
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 0.0;
        QXmlStreamReader xml(&f);
        qint64 elements = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement)
                ++elements;
        }
        benchmark::DoNotOptimize(elements);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// An Attom export of 40 channels and 300,000 cycles (about 100 MB) with its analysis file.
const QString& attomFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.csv"));
        QString analysis = QStringLiteral("Num. Sweeps: 10\n");
        for (int k = 0; k < channels; ++k)
            analysis += QStringLiteral("Item: \tXx(%1)\nMass: %1.01\nDwellTime: 500\nEND\n").arg(40 + k);
        QFile a(dir.filePath(QStringLiteral("bench_analysis.csv")));
        if (a.open(QIODevice::WriteOnly))
            a.write(analysis.toUtf8());
        constexpr int rows = 300000;
        int row = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (row == -1) {
                line = "Sample ID: \"Bench\"\nAnalysis Filename: \"C:\\Data\\bench_analysis.csv\"\nDate: \"14:05 21/03/2022\"\n"
                       "Servo Integration Time: \"1\"\nCycle,Timestamp";
                for (int k = 0; k < channels; ++k)
                    line += ",Xx(" + std::to_string(40 + k) + ")";
                line += ",\nCycle,s";
                for (int k = 0; k < channels; ++k)
                    line += ",cps";
                line += ",\n";
                row = 0;
                return true;
            }
            if (row >= rows)
                return false;
            line = std::to_string(row + 1) + ",";
            importbench::appendNumber(line, 0.05 * row, 2);
            for (int k = 0; k < channels; ++k) {
                line += ',';
                importbench::appendNumber(line, counts.next(1e6), 1);
            }
            line += ",\n";
            ++row;
            return true;
        });
        return p;
    }();
    return path;
}

// An Analytik Jena export of 50 blocks of 40 channels, 6,000 scans each (about 100 MB).
const QString& analytikJenaFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench.prn"));
        constexpr int blocks = 50;
        constexpr int rows = 6000;
        int block = 0;
        int row = -1;
        importbench::Counts counts;
        importbench::writeFile(p, [&](std::string& line) {
            line.clear();
            if (block >= blocks)
                return false;
            if (row == -1) {
                const QDateTime start = QDateTime(QDate(2021, 3, 4), QTime(10, 0)).addSecs(block * 600);
                line = (block ? "\n" : "") + std::string("Processed Time/Date;Sample;Info\n\"Sample ") +
                       std::to_string(block + 1) + "\";\"" +
                       start.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString() + "\";x\n\"Scan\";\"Time(sec)\"";
                for (int k = 0; k < channels; ++k)
                    line += ";\"Xx" + std::to_string(40 + k) + "\"";
                line += "\n";
                row = 0;
                return true;
            }
            line = std::to_string(row + 1) + ";";
            importbench::appendNumber(line, 0.05 * row, 2);
            for (int k = 0; k < channels; ++k) {
                line += ';';
                importbench::appendNumber(line, counts.next(1e6), 1);
            }
            line += "\n";
            if (++row == rows) {
                row = -1;
                ++block;
            }
            return true;
        });
        return p;
    }();
    return path;
}

void BM_NeomaXmlImport200MB(benchmark::State& state)
{
    const QString path = neomaFile();
    importbench::runImport(state, QStringLiteral("Neoma Importer"), path, channels);
    state.counters["bare_QXmlStreamReader_ms"] = bareXmlMilliseconds(path);
}

void BM_AttomImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("AttomImporter"), attomFile(), channels);
}

void BM_AnalytikJenaImport100MB(benchmark::State& state)
{
    importbench::runImport(state, QStringLiteral("AnalytikJenaImporter"), analytikJenaFile(), channels);
}

} // namespace

BENCHMARK(BM_NeomaXmlImport200MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AttomImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnalytikJenaImport100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
