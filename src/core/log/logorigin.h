#pragma once

#include "ostrelcore_global.h"

#include <QString>

// An entry's origin taken apart: the name a user reads (the class or plug-in that reported, or the
// free text a caller gave) and, when the text named one, the place in the source ("file:line
// function", as OV_ORIGIN makes it). The file is given from the source tree's top ("src/…"), never
// with the folders of the machine the program was built on.
struct LogOrigin
{
    QString name;
    QString file;
    int line = 0;
};

// Splits "file:line function", a compiler's function signature ("void ExcelExporter::run(QString&)"
// gives "ExcelExporter") or free text (kept as it is).
OSTREL_CORE_EXPORT LogOrigin splitLogOrigin(const QString& origin);

// The readable name of a function signature or qualified name: its class (or namespace), else the
// function itself; free text comes back trimmed. A "[step]" note after the parameters is kept.
OSTREL_CORE_EXPORT QString readableOriginName(const QString& function);

// A source file's path from the top of the source tree.
OSTREL_CORE_EXPORT QString sourceTreePath(const QString& file);
