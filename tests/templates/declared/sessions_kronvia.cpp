// The common-Pb U-Pb scheme on the generated zircon session of its tests (kronviasession.h): beam
// seconds and mask by a cutoff on U238, 91500 as the primary.
#include "declaredtables.h"

#include "kronviasession.h"

void declared::registerKronviaSessions()
{
    addRunnable(Kind::Scheme, QStringLiteral("Kronvia UComPbine"),
                {[] {
                     freshSession();
                     kronviatest::buildSession();
                 },
                 {{"ReferenceMaterial", QString::fromUtf8(kronviatest::k91500.group)},
                  {"BeamSecondsMethod", "Cutoff threshold"},
                  {"BeamSecondsSensitivity", 10000},
                  {"MaskMethod", "Cutoff"},
                  {"MaskCutoff", 10000}}});
}
