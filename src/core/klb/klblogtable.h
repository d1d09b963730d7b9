#pragma once

#include "io/delimitedtextreader.h"
#include "ostrelcore_global.h"

#include <QByteArray>

#include <string>
#include <string_view>
#include <vector>

// A laser-log table of an archive: comma-separated, the column names on the first line, every later
// line one data row (empty lines and lines starting with "#" included; the empty text after a final
// line break is none). Cells are split as DelimitedTextReader splits fields: a quoted cell may hold
// commas, its quotes are removed ("" inside them is one quote); a line break always ends the row,
// quoted or not. Carriage returns are dropped and cells are not trimmed.
class OSTREL_CORE_EXPORT KLBLogTable
{
public:
    explicit KLBLogTable(QByteArray text);

    int rowCount() const { return m_rows; }
    // Splits data row `row` (from 0) into cells, at most `limit` of them when it is positive (the
    // rest of the row is not looked at); the vector is reused from call to call.
    void readRow(int row, std::vector<std::string>& cells, int limit = 0) const;

    // Cell `column` of a row split by readRow; a row without that column throws std::out_of_range
    // naming the column and the row.
    static const std::string& cell(const std::vector<std::string>& cells, int column, int row);

    static void splitCells(std::string_view line, std::vector<std::string>& cells, int limit = 0);

private:
    DelimitedTextReader m_reader;
    int m_rows = 0;
};
