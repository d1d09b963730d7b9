// Reading every number of a worksheet's XML (rows of ten numeric cells): the workbook reader's way,
// XmlItemWalk handing groups of whole rows to pugixml, against QXmlStreamReader reading the same
// bytes token by token. Both sum the cell values, so that neither can skip the work.

#include "io/xmlitemwalk.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstring>

namespace {

QByteArray sheetXml(int rows)
{
    QByteArray xml("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                   "<dimension ref=\"A1:J1\"/><sheetData>");
    for (int r = 1; r <= rows; ++r) {
        xml += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < 10; ++c)
            xml += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r) + "\"><v>"
                   + QByteArray::number(r * 0.25 + c, 'g', 12) + "</v></c>";
        xml += "</row>";
    }
    xml += "</sheetData></worksheet>";
    return xml;
}

double toNumber(const char* text)
{
    double v = 0.0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
}

void BM_XmlItemWalkWithPugixml(benchmark::State& state)
{
    const QByteArray xml = sheetXml(int(state.range(0)));
    for (auto _ : state) {
        qint64 at = 0;
        double sum = 0.0;
        XmlItemWalk walk;
        walk.container = "sheetData";
        walk.item = "row";
        walk.items = [&sum](char* data, size_t size) {
            pugi::xml_document doc;
            doc.load_buffer_inplace(data, size, pugi::parse_default | pugi::parse_fragment);
            for (const pugi::xml_node& row : doc.children("row"))
                for (const pugi::xml_node& cell : row.children("c"))
                    sum += toNumber(cell.child_value("v"));
            return true;
        };
        walk.run(
            [&](char* buffer, qint64 max) {
                const qint64 n = std::min<qint64>(max, xml.size() - at);
                std::memcpy(buffer, xml.constData() + at, size_t(n));
                at += n;
                return n;
            },
            QStringLiteral("the sheet"));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}

void BM_QXmlStreamReader(benchmark::State& state)
{
    const QByteArray xml = sheetXml(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        QXmlStreamReader reader(xml);
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("v"))
                sum += reader.readElementText().toDouble();
        }
        if (reader.hasError()) state.SkipWithError("the stream reader failed");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}

} // namespace

BENCHMARK(BM_XmlItemWalkWithPugixml)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReader)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
