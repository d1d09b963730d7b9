#include "writers/datawriter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <new>

namespace {

// Cells held in memory at most (a variant is 16 bytes): a corner far out would otherwise ask for
// more memory than the machine has.
constexpr qint64 kMaxCells = qint64(64) * 1024 * 1024;

template <typename T>
QVariant numberCell(T value)
{
    if (std::isnan(value))
        return QVariant(QString(QLatin1String("")));
    return QVariant(value);
}

} // namespace

DataWriter::DataWriter(const QString& fileName) : m_fileName(fileName) {}

DataWriter::~DataWriter() = default;

int DataWriter::maxRows() const
{
    return std::numeric_limits<int>::max();
}

int DataWriter::maxColumns() const
{
    return std::numeric_limits<int>::max();
}

QVariant DataWriter::data(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return QVariant();
    return m_grid.at(row).at(column);
}

bool DataWriter::fits(qint64 lastRow, qint64 lastColumn) const
{
    if (lastRow < 0 || lastColumn < 0 || lastRow >= maxRows() || lastColumn >= maxColumns())
        return false;
    const qint64 rows = std::max<qint64>(lastRow + 1, rowCount());
    const qint64 columns = std::max<qint64>(lastColumn + 1, columnCount());
    return rows * columns <= kMaxCells;
}

bool DataWriter::adjustSize(int row, int column)
{
    if (!fits(row, column))
        return false;
    const int rows = std::max(row + 1, rowCount());
    const int width = std::max(column + 1, columnCount());
    if (rows == rowCount() && width == columnCount())
        return true;
    const int oldRows = rowCount();
    const int oldWidth = columnCount();
    try {
        m_grid.resize(rows);
        // Only new rows need cells unless the grid widens.
        for (int i = width > oldWidth ? 0 : oldRows; i < rows; ++i)
            m_grid[i].resize(width);
    } catch (const std::bad_alloc&) {
        // Back to the grid as it was, so that it stays rectangular.
        m_grid.resize(oldRows);
        for (QVector<QVariant>& r : m_grid)
            r.resize(oldWidth);
        return false;
    }
    return true;
}

bool DataWriter::setData(const QVariant& value, int row, int column)
{
    if (!adjustSize(row, column))
        return false;
    m_grid[row][column] = value;
    return true;
}

bool DataWriter::setData(const QVector<QVariant>& values, int row, int column)
{
    if (values.isEmpty())
        return row >= 0 && column >= 0;
    if (!adjustSize(row, int(std::min<qint64>(qint64(column) + values.size() - 1, std::numeric_limits<int>::max()))))
        return false;
    QVector<QVariant>& r = m_grid[row];
    for (int j = 0; j < values.size(); ++j)
        r[column + j] = values.at(j);
    return true;
}

bool DataWriter::setData(const QVector<QVector<QVariant>>& block, int row, int column)
{
    if (block.isEmpty() || block.first().isEmpty())
        return row >= 0 && column >= 0;
    int longest = 0;
    for (const QVector<QVariant>& r : block)
        longest = std::max(longest, r.size());
    const qint64 lastRow = qint64(row) + block.size() - 1;
    const qint64 lastColumn = qint64(column) + longest - 1;
    if (!fits(lastRow, lastColumn) || !adjustSize(int(lastRow), int(lastColumn)))
        return false;
    for (int i = 0; i < block.size(); ++i) {
        QVector<QVariant>& r = m_grid[row + i];
        for (int j = 0; j < block.at(i).size(); ++j)
            r[column + j] = block.at(i).at(j);
    }
    return true;
}

bool DataWriter::setData(const arma::Col<double>& values, int row, int column)
{
    if (values.is_empty())
        return row >= 0 && column >= 0;
    const qint64 lastRow = qint64(row) + qint64(values.n_elem) - 1;
    if (!fits(lastRow, column) || !adjustSize(int(lastRow), column))
        return false;
    for (arma::uword i = 0; i < values.n_elem; ++i)
        m_grid[row + int(i)][column] = numberCell(values(i));
    return true;
}

bool DataWriter::setData(const arma::Row<double>& values, int row, int column)
{
    if (values.is_empty())
        return row >= 0 && column >= 0;
    const qint64 lastColumn = qint64(column) + qint64(values.n_elem) - 1;
    if (!fits(row, lastColumn) || !adjustSize(row, int(lastColumn)))
        return false;
    QVector<QVariant>& r = m_grid[row];
    for (arma::uword j = 0; j < values.n_elem; ++j)
        r[column + int(j)] = numberCell(values(j));
    return true;
}

namespace {

template <typename T>
bool fillMatrix(const arma::Mat<T>& m, int row, int column,
                const std::function<bool(qint64, qint64)>& grow, QVector<QVector<QVariant>>& grid)
{
    if (m.is_empty())
        return row >= 0 && column >= 0;
    const qint64 lastRow = qint64(row) + qint64(m.n_rows) - 1;
    const qint64 lastColumn = qint64(column) + qint64(m.n_cols) - 1;
    if (!grow(lastRow, lastColumn))
        return false;
    for (arma::uword i = 0; i < m.n_rows; ++i) {
        QVector<QVariant>& r = grid[row + int(i)];
        for (arma::uword j = 0; j < m.n_cols; ++j)
            r[column + int(j)] = numberCell(m(i, j));
    }
    return true;
}

} // namespace

bool DataWriter::setData(const arma::Mat<double>& m, int row, int column)
{
    return fillMatrix<double>(
        m, row, column,
        [this](qint64 r, qint64 c) { return fits(r, c) && adjustSize(int(r), int(c)); }, m_grid);
}

bool DataWriter::setData(const arma::Mat<float>& m, int row, int column)
{
    return fillMatrix<float>(
        m, row, column,
        [this](qint64 r, qint64 c) { return fits(r, c) && adjustSize(int(r), int(c)); }, m_grid);
}
