#pragma once

class QSettings;

namespace OstrelPlugin {

// The settings a plug-in scan reads for each library (whether it is switched off): one object for
// the whole scan, on the thread that scans, instead of one per library (0.1 ms each). Null outside
// a scan; settings objects of one process share what they hold, so it sees every change.
extern thread_local QSettings* t_scanSettings;

} // namespace OstrelPlugin
