#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace OstrelPlugin {

// Loads the libraries one after the other in a child process and reports those that must not be
// loaded here, each with the reason: its static initialisers ended the child (an exception thrown
// while a library loads cannot be caught, it ends the program) or did not finish within timeoutMs.
// A library that fails to load cleanly (a missing symbol) is not reported: the caller loads it and
// hears the reason itself. Many libraries are split into a few lanes of consecutive libraries that
// run side by side; one child serves all the libraries of a lane, and after a library that ended
// it, a new child goes on with the rest of the lane. Without child processes on the platform,
// nothing is reported.
QHash<QString, QString> probeLibraryLoads(const QStringList& paths, int timeoutMs = 10000);

} // namespace OstrelPlugin
