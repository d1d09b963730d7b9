#pragma once

#include "ostrelcore_global.h"

#include <armadillo>

#include <QString>
#include <QVariant>
#include <QVector>

// A rectangular grid of cells, filled in any order and written to a file in one go. Rows and
// columns count from 0; the grid grows to the cells that are filled and never shrinks. A cell that
// was never filled is an empty (invalid) variant.
//
// A cell that cannot exist in the output (a negative index, one past the writer's limits, or a
// grid too large to hold in memory) is refused: setData returns false and the grid is unchanged.
class OSTREL_CORE_EXPORT DataWriter
{
public:
    explicit DataWriter(const QString& fileName);
    DataWriter(const DataWriter&) = default;
    DataWriter& operator=(const DataWriter&) = default;
    DataWriter(DataWriter&&) = default;
    DataWriter& operator=(DataWriter&&) = default;
    virtual ~DataWriter();

    QString fileName() const { return m_fileName; }
    int rowCount() const { return m_grid.size(); }
    int columnCount() const { return m_grid.isEmpty() ? 0 : m_grid.first().size(); }
    QVariant data(int row, int column) const;

    bool setData(const QVariant& value, int row, int column);
    // Along the row, from the column on.
    bool setData(const QVector<QVariant>& values, int row, int column);
    // block[i][j] goes to (row + i, column + j); a row longer than the first widens the grid.
    bool setData(const QVector<QVector<QVariant>>& block, int row, int column);
    // Numbers: down the column, along the row, or as a block; a NaN is stored as an empty text.
    bool setData(const arma::Col<double>& values, int row, int column);
    bool setData(const arma::Row<double>& values, int row, int column);
    bool setData(const arma::Mat<double>& m, int row, int column);
    bool setData(const arma::Mat<float>& m, int row, int column);

    // Writes the whole grid; throws std::runtime_error naming the file and the reason when it
    // cannot be written, leaving no partial file behind.
    virtual void write() = 0;

protected:
    // Grows the grid so that the cell (row, column) exists; false when the cell is refused.
    bool adjustSize(int row, int column);
    // Largest number of rows and columns the output holds.
    virtual int maxRows() const;
    virtual int maxColumns() const;

    const QVector<QVector<QVariant>>& grid() const { return m_grid; }

private:
    bool fits(qint64 lastRow, qint64 lastColumn) const;

    QString m_fileName;
    QVector<QVector<QVariant>> m_grid;
};
