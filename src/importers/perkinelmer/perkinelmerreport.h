#pragma once

#include "io/delimitedtextreader.h"
#include "io/instrumentimport.h"

#include <QString>

#include <functional>
#include <vector>

// The report files (".REP") of PerkinElmer ICP-MS software: one block of lines per sample, the lines
// ended by carriage returns. The labelled report introduces each block by its sample date-and-time line
// and carries a sample ID, an analyte table, scan time stamps and the raw counts; the unlabelled report
// marks each block by a line holding "\DataSet\" and carries the date on its first line, the sample
// name on a fixed line, an element table and bare numeric sections. Every block is read before any is
// handed over: one bad block refuses the file.
class PerkinElmerReport
{
public:
    struct Context {
        QString fileName;
        QString origin; // the reading operation, for the warnings
        std::function<void(double percent, const QString& message)> progress;
    };

    // Whether the text is a labelled report.
    static bool isLabelled(const DelimitedTextReader& reader);

    static std::vector<InstrumentImport::Sample> readLabelled(const DelimitedTextReader& reader, const Context& context);
    static std::vector<InstrumentImport::Sample> readUnlabelled(const DelimitedTextReader& reader,
                                                                const Context& context);
};
