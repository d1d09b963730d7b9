#pragma once

#include "ostrelcore_global.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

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
    // Those of refused that did not finish within the time allowed: refused for now, but a busy
    // machine may be the reason, so the verdict is not kept for later starts.
    QSet<QString> timedOut;
    // Libraries that loaded in the child with every symbol resolved and whose initialisers finished:
    // the caller may load them lazily.
    QSet<QString> loadedCleanly;
};

// Loads the libraries one after the other in a child process, each with every symbol resolved, and
// reports what happened. Many libraries are split into a few lanes of consecutive libraries that run
// side by side; one child serves all the libraries of a lane, and after a library that ended it, a
// new child goes on with the rest of the lane. A library the probe could not tell about (no child
// processes on the platform, a pipe that failed, a child ended by SIGINT, SIGTERM or SIGHUP sent to it
// from outside) is in neither set.
OSTREL_CORE_EXPORT LibraryProbe probeLibraryLoads(const QStringList& paths, int timeoutMs = 10000);

// Starts the same probe now and leaves its children running, so that their loads overlap the rest of
// the start; the answer is collected by takeEarlyProbe. Replaces an early probe not yet taken. The
// children are made by the calling thread: call it only while the process has no other thread (a
// lock another thread held when the child was made would stay held in the child). False where the
// platform has no child processes.
OSTREL_CORE_EXPORT bool startEarlyProbe(const QStringList& paths, int timeoutMs = 10000);
// The early probe's answer when it probed exactly these libraries, in this order, and their files
// are as they were when it started; nothing otherwise (the caller probes itself). The early probe is
// used up either way: its children are waited for or ended.
OSTREL_CORE_EXPORT std::optional<LibraryProbe> takeEarlyProbe(const QStringList& paths);
// Ends an early probe not taken, if any.
OSTREL_CORE_EXPORT void dropEarlyProbe();
// Starts the early probe of the libraries the plug-in scan loads from the plug-in folder: those of the
// kinds named (case ignored), of every kind when kindNames is null. Only while the process has a
// single thread; false when it was not started.
OSTREL_CORE_EXPORT bool startEarlyScanProbe(const QStringList* kindNames);
// Whether the process runs a single thread now (false where that cannot be told).
OSTREL_CORE_EXPORT bool processHasOneThread();

} // namespace OstrelPlugin
