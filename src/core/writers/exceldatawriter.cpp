/*
 * Copies the grid into the one sheet of an XlsxWorkbook held in a local variable, then saves it,
 * turning a failed save into an exception. The row and column limits come from the workbook class,
 * so the base class refuses cells the format cannot hold.
 */
#include "writers/exceldatawriter.h"

#include "writers/xlsxworkbook.h"

#include <QCoreApplication>

#include <cmath>
#include <stdexcept>

ExcelDataWriter::ExcelDataWriter(const QString& fileName, const QString& pageName)
    : DataWriter(fileName), m_pageName(pageName)
{
}

int ExcelDataWriter::maxRows() const
{
    return XlsxWorkbook::kMaxRows;
}

int ExcelDataWriter::maxColumns() const
{
    return XlsxWorkbook::kMaxColumns;
}

void ExcelDataWriter::write()
{
    XlsxWorkbook workbook(fileName());
    const int page = workbook.addSheet(XlsxWorkbook::validSheetName(m_pageName));
    const QVector<QVector<QVariant>>& cells = grid();
    for (int r = 0; r < cells.size(); ++r) {
        const QVector<QVariant>& row = cells.at(r);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& v = row.at(c);
            // Skipped cells leave nothing in the sheet, whereas a NaN below leaves an empty text.
            if (!v.isValid())
                continue;
            bool ok = false;
            const double d = v.toDouble(&ok);
            // The workbook counts from 1, so grid cell (0, 2) goes to row 1, column 3.
            if (ok && std::isnan(d))
                workbook.writeText(page, r + 1, c + 1, QString());
            else
                workbook.writeValue(page, r + 1, c + 1, v);
        }
    }
    if (!workbook.save())
        throw std::runtime_error(QCoreApplication::translate("ExcelDataWriter", "Could not write \"%1\": %2")
                                     .arg(fileName(), workbook.errorString())
                                     .toStdString());
}
