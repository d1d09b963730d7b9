#pragma once

#include "ostrelcore_global.h"

#include <QString>

// A module's report HTML with its default cell colours (rgb(...)) in black, which print and read better
// than the program's themed colours; named colours stay.
OSTREL_CORE_EXPORT QString qaqcPrintableHtml(const QString& html);

// The file form of a QA/QC module's report: the module's HTML (a head with its styles and a body, or a
// body alone) as one well-formed HTML5 document with a doctype, a UTF-8 charset and a title, every
// picture with a text alternative, and printable colours.
OSTREL_CORE_EXPORT QString qaqcReportDocument(const QString& title, const QString& html);
