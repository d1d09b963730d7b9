#pragma once

#include "ostrelcore_global.h"
#include "qaqc/qaqcmodule.h"

#include <QList>
#include <QString>
#include <QStringList>

// A module's report HTML with its default cell colours (rgb(...)) in black, which print and read better
// than the program's themed colours; named colours stay.
OSTREL_CORE_EXPORT QString qaqcPrintableHtml(const QString& html);

// The outcome of a module's run in words, as the QA/QC page states it ("This QA/QC module has passed
// with an alert."); empty for a value that is no status. A module that does not judge (only shows
// values) says so instead of saying that it passed.
OSTREL_CORE_EXPORT QString qaqcVerdict(int status, bool judges = true);
// The verdict of the module's last run.
OSTREL_CORE_EXPORT QString qaqcVerdict(const QAQCModule& module);

// Whether a module's last run could not check what it was asked (no group, nothing finite to
// compare), as against a check that ran: its findings, whatever they are, are its outcome. A run that
// ended with an error could not check when it gave no finding at all, or error messages (their texts,
// in order and each once, go to reasons) without first saying what it measured (an information
// message); one that said what it measured and then gave findings (a value beyond what is allowed,
// at any level), or whose findings are warnings and alerts only, ran and failed on them.
OSTREL_CORE_EXPORT bool qaqcCouldNotCheck(const QAQCModule& module, QStringList* reasons = nullptr);

// What a run found: the texts of its warning, alert and error messages, in their order, each once.
OSTREL_CORE_EXPORT QStringList qaqcFindings(const QList<QAQCModule::QAQCMessage>& messages);

// The file form of a QA/QC module's report: the module's HTML (a head with its styles and a body, or a
// body alone) as one well-formed HTML5 document with a doctype, a UTF-8 charset and a title, every
// picture with a text alternative, and printable colours. A verdict, and the findings under it, open
// the body as text.
OSTREL_CORE_EXPORT QString qaqcReportDocument(const QString& title, const QString& html,
                                              const QString& verdict = QString(),
                                              const QStringList& findings = QStringList());

// The report file of a module's last run: its name as the title, its verdict and findings, its report.
OSTREL_CORE_EXPORT QString qaqcReportDocument(QAQCModule& module);
