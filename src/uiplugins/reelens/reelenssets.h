#pragma once

#include "records/timeseriesdata.h"

#include <QSharedPointer>
#include <QString>
#include <QVariantMap>

// The stored collections of the rare-earth diagram and their defaults. An element list is a list of
// entries {"Label", "X", "Element", "PrefMass"}; a normalisation set maps element symbols to values.
namespace reelens {

inline const QString kElementsKey = QStringLiteral("Reelens/Elements");
inline const QString kNormsKey = QStringLiteral("Reelens/Norms");
inline const QString kLastElementsKey = QStringLiteral("Reelens/LastElements");
inline const QString kLastNormKey = QStringLiteral("Reelens/LastNorm");
inline const QString kGeometryKey = QStringLiteral("Reelens/Geometry");
inline const QString kLastSavePathKey = QStringLiteral("Reelens/LastSavePath");

// "REE by atomic number" and "REE by ionic radius": La to Lu without Pm.
QVariantMap defaultElementLists();
// "CI", "MORB" and "MUQ" from the element database: every element with a value, in ug/g.
QVariantMap defaultNormSets();

// The collections as stored, or the defaults while nothing is stored.
QVariantMap storedElementLists();
QVariantMap storedNormSets();

// The output channel drawn for an element: of the output channels whose "Element" is the symbol, the
// first whose "Mass" equals the preferred mass, else the first. Throws std::runtime_error
// "Couldn't find a channel matching element %1" when there is none.
QSharedPointer<TimeSeriesData> findElementChannel(const QString& element, int preferredMass);

} // namespace reelens
