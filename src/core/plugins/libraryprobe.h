#pragma once

#include "ostrelcore_global.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace OstrelPlugin {

// What a probe learnt of each library it loaded in a child process.
struct LibraryProbe
{
    // Libraries that must not be loaded here, each with the reason: its static initialisers ended the
    // child (an exception thrown while a library loads cannot be caught, it ends the program), did
    // not finish within the time allowed, or the dynamic linker refused it (a symbol that no loaded
    // library defines, not a shared library: the dynamic linker's own text).
    QHash<QString, QString> refused;
    // Those of refused that the dynamic linker would not load at all (nothing of them ran).
    QSet<QString> notLoadable;
    // Libraries that loaded in the child with every symbol resolved and whose initialisers finished:
    // the caller may load them lazily.
    QSet<QString> loadedCleanly;
};

// Loads the libraries one after the other in a child process, each with every symbol resolved, and
// reports what happened. Many libraries are split into a few lanes of consecutive libraries that run
// side by side; one child serves all the libraries of a lane, and after a library that ended it, a
// new child goes on with the rest of the lane. A library the probe could not tell about (no child
// processes on the platform, a pipe that failed) is in neither set.
OSTREL_CORE_EXPORT LibraryProbe probeLibraryLoads(const QStringList& paths, int timeoutMs = 10000);

} // namespace OstrelPlugin
