// The Hf scheme on the hand-made session of its tests (hffixture.h): Plešovice (the group named as the
// shipped material the scheme takes by default), 91500 and a zircon, twice over.
#include "declaredtables.h"

#include "hffixture.h"

void declared::registerHfSessions()
{
    addRunnable(Kind::Scheme, QStringLiteral("Hf Isotopes"),
                {[] {
                     freshSession();
                     hftest::Options o;
                     for (int i = 0; i < 2; ++i)
                         o.blocks << hftest::Block{QStringLiteral("Plešovice"), hftest::kPlesovice176, 0.01, 0.0}
                                  << hftest::Block{"Z_91500", hftest::kR91500, 0.01, 0.0}
                                  << hftest::Block{"Zircon", 0.2825, 0.02, 0.0};
                     hftest::buildSession(o);
                     hftest::addMaterials();
                     ostreltest::processEvents();
                 },
                 {{"PropErrors", false}}});
}
