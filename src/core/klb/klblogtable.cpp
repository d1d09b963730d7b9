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
    size_t count = 0;
    auto next = [&cells, &count]() -> std::string& {
        if (count == cells.size())
            cells.emplace_back();
        std::string& cell = cells[count++];
        cell.clear();
        return cell;
    };
    std::string* cell = &next();
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\r')
            continue;
        if (quoted) {
            if (c != '"')
                cell->push_back(c);
            else if (i + 1 < line.size() && line[i + 1] == '"')
                cell->push_back(line[++i]);
            else
                quoted = false;
        } else if (c == ',') {
            if (limit > 0 && count == size_t(limit))
                break;
            cell = &next();
        } else if (c == '"') {
            quoted = true;
        } else {
            cell->push_back(c);
        }
    }
    cells.resize(count);
}
