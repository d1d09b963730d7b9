#include "undo/propertyedit.h"

#include "records/selection.h"

#include <QMetaMethod>

namespace propertyedit {

QVariant value(const QObject* object, const QString& name)
{
    // A selection's stored properties only (not the values it computes), read under its lock.
    if (const auto* selection = qobject_cast<const Selection*>(object)) return selection->properties().value(name);
    return object->property(name.toLocal8Bit().constData());
}

void setValue(QObject* object, const QString& name, const QVariant& value)
{
    // A selection guards its properties with its own lock, which its setter takes.
    if (auto* selection = qobject_cast<Selection*>(object)) {
        selection->setProperty(name, value);
        return;
    }
    object->setProperty(name.toLocal8Bit().constData(), value);
}

void sendNotice(QObject* object)
{
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfSignal(QMetaObject::normalizedSignature("propertyChanged()").constData());
    if (index < 0) return;
    meta->method(index).invoke(object, Qt::QueuedConnection);
}

} // namespace propertyedit
