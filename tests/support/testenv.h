#pragma once

#include <QString>

#include <functional>

namespace ostreltest {

// The temporary folder that stands in for the user's home during this test run.
QString homeDir();

// A path that cannot exist, for a test that needs a file or folder that is not there: it lies below a
// plain file of this run's home, so nothing can make it, not even a process running as root, and a
// test that tries writes nothing outside its home.
QString unreachablePath(const QString& name);

// The folder the pictures of this test run go to: OSTREL_SCREENSHOT_DIR when it is set (a folder to
// keep them in), else "screenshots" in this run's temporary home, removed with it at the end. The
// first call makes the folder and prints where it is.
QString screenshotDir();

// The source tree, for fixture files.
QString sourceDir();

// Spins the event loop until the condition holds or the time runs out; returns the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 2000);

// Delivers queued events and deferred deletions.
void processEvents();

} // namespace ostreltest
