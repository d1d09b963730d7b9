// Workbooks: sheet names, then every sheet's used range and the cells of its first rows and columns.
#include "fuzzsupport.h"

#include "io/xlsxdocument.h"

#include <algorithm>
#include <exception>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    ostrelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ostrelfuzz::writeInput(data, size, QStringLiteral(".xlsx"));
    try {
        XlsxDocument book(path);
        if (!book.isLoaded()) return 0;
        for (const QString& sheet : book.sheetNames()) {
            if (!book.selectSheet(sheet)) continue;
            const XlsxRange range = book.dimension();
            if (!range.isValid()) continue;
            for (int r = range.firstRow; r <= std::min(range.lastRow, range.firstRow + 20); ++r)
                for (int c = range.firstColumn; c <= std::min(range.lastColumn, range.firstColumn + 20); ++c) {
                    book.read(r, c);
                    qint64 ms = 0;
                    book.readEpochMSecs(r, c, &ms);
                }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
