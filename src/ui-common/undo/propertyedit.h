#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// What the property commands share: setting one dynamic property of any object (an invalid value
// removes it) and the queued "propertyChanged()" notice to the objects whose class declares it.
namespace propertyedit {

QVariant value(const QObject* object, const QString& name);
void setValue(QObject* object, const QString& name, const QVariant& value);
void sendNotice(QObject* object);

} // namespace propertyedit
