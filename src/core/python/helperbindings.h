#pragma once

namespace ostrelpy {

// The numerical helpers scripts call as functions of the module "ostrel" (once, at the
// interpreter's start-up).
void installHelperBindings();

} // namespace ostrelpy
