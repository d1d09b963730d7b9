#pragma once

#include <QString>

namespace OstrelPlugin {

// Loads the library once in a child process and reports how that went: an empty text when the child
// loaded it or failed to load it cleanly (the caller then loads it and hears the reason itself), else
// why the library must not be loaded here: its static initialisers ended the child (an exception
// thrown while a library loads cannot be caught, it ends the program) or did not finish in time.
// Without child processes on the platform, always an empty text.
QString probeLibraryLoad(const QString& path, int timeoutMs = 10000);

} // namespace OstrelPlugin
