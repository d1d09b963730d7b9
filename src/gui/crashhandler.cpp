#include "crashhandler.h"

void installCrashHandler(const QString&, CrashCallback) {}
void finishCrashReport(const char*, bool) {}
const char* exceptionName(int, int, bool) { return "Unrecognized Exception"; }
QStringList crashReportFiles() { return {}; }
void offerCrashReports(bool) {}
QString crashReportDetails(const QStringList&) { return {}; }
