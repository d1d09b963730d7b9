// The U-Pb scheme on the synthetic zircon session of its tests (upbsession.h): beam seconds and mask
// by a cutoff on U238, Plešovice as the primary.
#include "declaredtables.h"

#include "upbsession.h"

void declared::registerUPbSessions()
{
    addRunnable(Kind::Scheme, QStringLiteral("U-Pb Geochronology"),
                {[] {
                     freshSession();
                     upbtest::buildSession();
                 },
                 {{"ReferenceMaterial", QString::fromUtf8(upbtest::kPlesovice.group)},
                  {"BeamSecondsMethod", "Cutoff threshold"},
                  {"BeamSecondsSensitivity", 10000},
                  {"MaskMethod", "Cutoff"},
                  {"MaskCutoff", 10000}}});
}
