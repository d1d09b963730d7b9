// The QA/QC modules on the hand-made outputs of the modules' tests (qaqctestsupport.h,
// upbagetestdata.h): the element checks on three selections of RMX with strontium and calcium near
// their accepted values, the age checks on zircons at 1000 Ma (concordia) or on the chord from 2000 to
// 500 Ma (discordia), the tests' Python check on the element session.
#include "declaredtables.h"

#include "upbagetestdata.h"

namespace {

void elementOutputs()
{
    declared::freshSession();
    qaqctest::addMaterial("RMX", {{"Sr", 100.0, 2.0, Result::ppm}, {"Ca", 10.0, 0.2, Result::wtpc}});
    qaqctest::addGroup("RMX", {"a", "b", "c"});
    qaqctest::addOutput("Sr88_ppm", "Sr", {101, 99, 100}, 3);
    qaqctest::addOutput("Ca43_ppm", "Ca", {100500, 99500, 100000}, 3);
    ostreltest::processEvents();
}

} // namespace

void declared::registerCheckSessions()
{
    addRunnable(Kind::Module, QStringLiteral("Secondary Check"), {elementOutputs, {{"RefMat", "RMX"}}});
    addRunnable(Kind::Module, QStringLiteral("Z Score"), {elementOutputs, {{"GroupName", "RMX"}, {"Warn", 2}, {"Alarm", 3}}});
    addRunnable(Kind::Module, QStringLiteral("Element Check"), {elementOutputs, {{"Element", "Sr88_ppm"}}});
    addRunnable(Kind::Module, QString::fromLatin1(kPythonModule), {elementOutputs, {}});
    addRunnable(Kind::Module, QStringLiteral("Concordia Age"),
                {[] {
                     freshSession();
                     qaqctest::addUPbGroup("Zircon", qaqctest::onConcordia(1000, 6));
                     qaqctest::addAgeMaterial("Zircon", 1000);
                     ostreltest::processEvents();
                 },
                 {{"GroupName", "Zircon"}}});
    addRunnable(Kind::Module, QStringLiteral("Discordia Age"),
                {[] {
                     freshSession();
                     qaqctest::addUPbGroup("Zircon", qaqctest::onChord(2000, 500, 5));
                     qaqctest::addAgeMaterial("Zircon", 2000);
                     ostreltest::processEvents();
                 },
                 {{"GroupName", "Zircon"}}});
}
