#pragma once

#include "records/selection.h"
#include "records/selectiongroup.h"

#include <QSharedPointer>

// The copies the copying and moving commands add to their target group: a new ordinary selection of
// the target, cropped at both ends (seconds; positive crops shorten it) and carrying the source's
// properties.
namespace selectioncopy {

QSharedPointer<Selection> croppedCopy(const QSharedPointer<Selection>& source,
                                      const QSharedPointer<SelectionGroup>& target, double startCrop,
                                      double endCrop);

// The source's properties as the copy takes them. A copy into the source's own group keeps its own
// fresh identifier: two selections of one group with one identifier would make lookups and links by
// identifier pick either.
QVariantMap propertiesForCopy(const QSharedPointer<Selection>& source, const QSharedPointer<Selection>& copy,
                              const QSharedPointer<SelectionGroup>& target);

// Every property of the map on the copy, in key order.
void takeProperties(const QSharedPointer<Selection>& copy, const QVariantMap& properties);

} // namespace selectioncopy
