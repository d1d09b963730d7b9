#pragma once

#include <QString>

#include <functional>

namespace ostreltest {

// The temporary folder that stands in for the user's home during this test run.
QString homeDir();

// The source tree, for fixture files.
QString sourceDir();

// Spins the event loop until the condition holds or the time runs out; returns the condition.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 2000);

// Delivers queued events and deferred deletions.
void processEvents();

} // namespace ostreltest
