// The trace-element schemes, the baseline subtraction and the tests' Python scheme run on the
// hand-made session of the trace-element tests (tracefixture.h), Ca43 as index channel.
#include "declaredtables.h"

#include "tracefixture.h"

void declared::registerTraceSessions()
{
    const Runnable trace{[] {
                             freshSession();
                             tracetest::buildHandSession();
                         },
                         {{"IndexChannel", "Ca43"}}};
    for (const char* scheme : {"Trace Elements", "Trace Elements Next", "Baseline Subtract"})
        addRunnable(Kind::Scheme, QString::fromLatin1(scheme), trace);
    addRunnable(Kind::Scheme, QString::fromLatin1(kPythonScheme), {trace.build, {}});
}
