#pragma once

#include "ostrelui_global.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class QIODevice;

// The stored plot settings: one QDataStream (format of Qt 5.6, double precision, big-endian) that
// holds nothing but the plot-state map of all features, without header.
namespace plotsettingsfile {

// The keys a stored map always holds at its top level.
OSTREL_UI_COMMON_EXPORT const QStringList& requiredKeys();

OSTREL_UI_COMMON_EXPORT bool write(QIODevice* device, const QVariantMap& state);
// Writes through a temporary file renamed over the target, so a failed write leaves the old file.
OSTREL_UI_COMMON_EXPORT bool store(const QString& fileName, const QVariantMap& state, QString* error);

// Reads the whole map; true only when the stream read without error, ended with the map and the
// map holds every required key. Allocation failures from counts the stream claims are caught.
OSTREL_UI_COMMON_EXPORT bool read(QIODevice* device, QVariantMap* state, QString* error);
OSTREL_UI_COMMON_EXPORT bool load(const QString& fileName, QVariantMap* state, QString* error);

} // namespace plotsettingsfile
