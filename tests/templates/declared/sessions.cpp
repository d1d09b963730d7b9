// The sessions every plug-in runs on here, each registered by the file beside the fixtures of its own
// tests.
#include "declaredtables.h"

namespace declared {

void registerSessions()
{
    static bool done = false;
    if (done) return;
    done = true;
    registerTraceSessions();
    registerHfSessions();
    registerUPbSessions();
    registerKronviaSessions();
    registerCheckSessions();
}

} // namespace declared
