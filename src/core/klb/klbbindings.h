#pragma once

namespace ostrelpy {

// KLBFile in the package "KLB", constructed and given its picture call through KLBDecorator
// (once, at the interpreter's start-up).
void installKlbBindings();

} // namespace ostrelpy
