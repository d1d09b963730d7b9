#pragma once

#include "updateframework.h"

#include <QString>

// The first run's copies of the shipped resources into the user's folder.
void deployShippedResources(const QString& folder);
// After a version change: compares the user's copies with the released versions' checksums.
void checkResourceUpdates(bool interactive);
