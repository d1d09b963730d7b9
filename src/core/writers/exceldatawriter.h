#pragma once

#include "writers/datawriter.h"

// Writes the grid as a workbook with one page. The page name is made valid for the format; numbers
// go in as numbers (a NaN as an empty text, an infinity as the text "inf"), texts as texts.
class OSTREL_CORE_EXPORT ExcelDataWriter : public DataWriter
{
public:
    ExcelDataWriter(const QString& fileName, const QString& pageName);
    ExcelDataWriter(const ExcelDataWriter&) = default;
    ExcelDataWriter& operator=(const ExcelDataWriter&) = default;
    ExcelDataWriter(ExcelDataWriter&&) = default;
    ExcelDataWriter& operator=(ExcelDataWriter&&) = default;

    QString pageName() const { return m_pageName; }
    void write() override;

protected:
    int maxRows() const override;
    int maxColumns() const override;

private:
    QString m_pageName;
};
