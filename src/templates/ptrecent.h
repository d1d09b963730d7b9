#pragma once

#include "ptglobal.h"

#include <QString>

namespace ptrecent {
// Records a template path with the current time among the recent templates of the settings
// ("recentTemplates"), keeping the 15 newest.
OSTREL_PT_EXPORT void updateRecentTemplates(const QString& path);
} // namespace ptrecent
