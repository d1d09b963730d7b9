/*
 * Counts the data rows of a log once, at construction, and splits rows on demand into strings that
 * the caller holds. readRow steps over the header line, splitCells cuts and cleans the fields, and
 * cell fetches one of them with a bounds check.
 */
#include "klb/klblogtable.h"

#include <algorithm>
#include <stdexcept>

KLBLogTable::KLBLogTable(QByteArray text)
    : m_reader(std::move(text), DelimitedTextReader::LineBreak::LineFeed)
{
    int lines = m_reader.lineCount();
    // A final line break ends the last row; it does not start another.
    if (lines > 0) {
        const std::string_view last = m_reader.rawLine(lines - 1);
        // all_of holds for an empty range, so an empty last line is dropped like one of bare
        // carriage returns.
        if (std::all_of(last.begin(), last.end(), [](char c) { return c == '\r'; }))
            --lines;
    }
    m_rows = qMax(0, lines - 1);
}

void KLBLogTable::readRow(int row, std::vector<std::string>& cells, int limit) const
{
    splitCells(m_reader.rawLine(row + 1), cells, limit);
}

const std::string& KLBLogTable::cell(const std::vector<std::string>& cells, int column, int row)
{
    if (column < 0 || size_t(column) >= cells.size())
        throw std::out_of_range("column " + std::to_string(column) + " is out of range on data row " +
                                std::to_string(row) + ", which has " + std::to_string(cells.size()) + " cells");
    return cells[size_t(column)];
}

void KLBLogTable::splitCells(std::string_view line, std::vector<std::string>& cells, int limit)
{
    // Scratch space kept per thread to save allocations. The fields are views, so they are copied
    // into cells before the next split reuses the buffers.
    thread_local std::vector<std::string_view> fields;
    thread_local std::string unquoted;
    DelimitedTextReader::splitFields(line, ',', fields, unquoted);
    const size_t count = limit > 0 ? std::min(fields.size(), size_t(limit)) : fields.size();
    cells.resize(count);
    for (size_t i = 0; i < count; ++i) {
        std::string& cell = cells[i];
        cell.clear();
        for (const char c : fields[i])
            if (c != '\r')
                cell.push_back(c);
    }
}
