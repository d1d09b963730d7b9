#pragma once

#include <QString>
#include <QStringList>

// Crash reports: a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT) or an exception that
// nothing caught writes "crash_report_<time>.log" into the report folder, with the program's name
// and version, the time, the fault's name, the stack frames of the faulting thread, the hardware
// summary and the log file; then a batch run's folder is removed (batchinterruption::removeRunFolder)
// and the signal ends the process as it would have without the handler.
// Everything the handler writes is prepared when it is installed, so the handler itself makes only
// async-signal-safe calls.

// Called from the handler with the report's path and whether the report file could be opened.
using CrashCallback = void (*)(const char* path, bool written);

// `folder` empty: the application-data folder.
void installCrashHandler(const QString& folder, CrashCallback callback);
// Appends the hardware summary and the log to the report and prints the farewell text.
void finishCrashReport(const char* path, bool written);

// The name of a fault: the signal's own name and, where its si_code tells, what kind of fault it was
// ("SIGFPE (integer divide by zero)"); a SIGSEGV at the stack's guard is a stack overflow.
const char* exceptionName(int signal, int code, bool stackOverflow);

// The reports left by earlier runs in the application-data folder.
QStringList crashReportFiles();
// At start-up: offers to send the reports. Without `interactive` (the batch modes) the reports are
// kept for the next graphical start and only a debug line is written.
void offerCrashReports(bool interactive);
// The details shown and sent: "File: <name>\n<content>\n\n" per report; a report larger than 1 MiB
// is shortened to its first MiB.
QString crashReportDetails(const QStringList& files);
