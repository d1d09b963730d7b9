#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// The figures of the session's QA/QC modules as PNG images, one list per module in the session's
// order. Pixmaps may only be read on the application's thread: call it there (the exporters do so
// before a run leaves for the pool). Figures that cannot be encoded are left out.
OSTREL_CORE_EXPORT QVector<QList<QByteArray>> qaqcFiguresAsPng();
