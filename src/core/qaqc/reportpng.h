#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>

class QImage;

// A report figure as PNG bytes: 8-bit RGB, or RGBA when the image has an alpha channel, rows unfiltered
// and deflated at a low level, with the image's resolution. Report figures are plots, large areas of one
// colour, for which this is as small as an adaptive encoder's output and several times quicker to make,
// and it needs none of the image-format plug-ins. An image with text or an offset goes through Qt's
// writer, which keeps them. Empty for a null image or a failed encoding.
OSTREL_CORE_EXPORT QByteArray reportPng(const QImage& image);
