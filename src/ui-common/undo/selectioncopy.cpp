/*
 * Builds the cropped copy of a selection and settles which properties it takes over, the
 * identifier being the one that depends on the target group.
 */
#include "undo/selectioncopy.h"

namespace selectioncopy {

QSharedPointer<Selection> croppedCopy(const QSharedPointer<Selection>& source,
                                      const QSharedPointer<SelectionGroup>& target, double startCrop,
                                      double endCrop)
{
    QSharedPointer<Selection> copy(new Selection(target, false));
    // A source from 10 to 20 with crops 2 and 3 gives a copy from 12 to 17; a negative crop
    // lengthens it.
    copy->setStartTimestamp(source->startTimestamp() + startCrop);
    copy->setEndTimestamp(source->endTimestamp() - endCrop);
    return copy;
}

QVariantMap propertiesForCopy(const QSharedPointer<Selection>& source, const QSharedPointer<Selection>& copy,
                              const QSharedPointer<SelectionGroup>& target)
{
    QVariantMap properties = source->properties();
    const QString uuid = QStringLiteral("UUID");
    // The entry is overwritten, not dropped, so takeProperties() writes the copy its own
    // identifier again.
    if (source->group() == target && properties.contains(uuid))
        properties.insert(uuid, copy->property(uuid));
    return properties;
}

void takeProperties(const QSharedPointer<Selection>& copy, const QVariantMap& properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it)
        copy->setProperty(it.key(), it.value());
}

} // namespace selectioncopy
