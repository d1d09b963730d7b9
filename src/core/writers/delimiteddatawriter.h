#pragma once

#include "writers/datawriter.h"

#include <QChar>

// Writes the grid as delimited text, one line per row, in the locale's encoding. A cell that holds
// the delimiter, a double quote or a line break is quoted (doubled quotes inside), so that it stays
// one field; every other cell is written as it is.
class OSTREL_CORE_EXPORT DelimitedDataWriter : public DataWriter
{
public:
    DelimitedDataWriter(QChar delimiter, const QString& fileName);
    DelimitedDataWriter(const DelimitedDataWriter&) = default;
    DelimitedDataWriter& operator=(const DelimitedDataWriter&) = default;
    DelimitedDataWriter(DelimitedDataWriter&&) = default;
    DelimitedDataWriter& operator=(DelimitedDataWriter&&) = default;

    QChar delimiter() const { return m_delimiter; }
    void write() override;

    // One field: the text quoted when it holds the delimiter, a quote, CR or LF.
    static QString field(const QString& text, QChar delimiter);

private:
    QChar m_delimiter;
};
