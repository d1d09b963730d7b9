#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>

namespace OstrelHelpers {

// How alike two texts are, compared byte by byte in UTF-8: 2 M / T with M the bytes in matching blocks
// and T the two lengths together (1 for two empty texts), plus 0.1 when b occurs in a. Not symmetric.
OSTREL_CORE_EXPORT double matchRatio(const QString& a, const QString& b);

// The candidate most like the name, both compared without their blanks (U+0020), or an empty text
// when no candidate scores above the threshold. Ties go to the earlier candidate.
OSTREL_CORE_EXPORT QString bestMatch(const QString& name, const QStringList& candidates, double threshold);

} // namespace OstrelHelpers
