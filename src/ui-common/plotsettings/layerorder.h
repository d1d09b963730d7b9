#pragma once

#include "ostrelui_global.h"

#include <qcustomplot.h>

// Changes to a layer's drawing order (its child list) through the library's public API only: the
// library re-appends a layerable to its layer's list whenever its layer is set, even to the layer
// it is on, and announces a layer change only when the layer differs. The layerables' own layer
// references stay as they are; nothing is replotted.

// Takes the child at from out of the list and puts it back at to, counted in the list without it:
// 0 or less puts it first, at or past the end last. A from outside the list does nothing.
OSTREL_UI_COMMON_EXPORT void moveLayerChild(QCPLayer* layer, int from, int to);

// Puts the layer's children in the given order; the list must hold exactly the layer's children.
// Only the children from the first that differs onwards are touched.
OSTREL_UI_COMMON_EXPORT void setLayerChildOrder(QCPLayer* layer, const QList<QCPLayerable*>& order);
