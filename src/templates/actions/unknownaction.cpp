// The stand-in for a step whose kind this program cannot make.
#include "ptactions.h"

#include "log/log.h"

#include <QJsonDocument>
#include <QMetaObject>
#include <QThread>

PTUnknownAction::PTUnknownAction(const QString& name)
    : PTAction(name)
{
    setType(Undefined);
    attachEditor(QVariantMap());
}

QString PTUnknownAction::kindText() const
{
    const QJsonValue type = originalJson().value("Type");
    if (type.isString()) return QStringLiteral("\"%1\"").arg(type.toString());
    if (type.isDouble()) return QString::number(type.toDouble(), 'g', 17);
    if (type.isUndefined()) return QStringLiteral("(none)");
    return QStringLiteral("(not a text)");
}

QString PTUnknownAction::unknownKindMessage() const
{
    return QStringLiteral("unknown step kind %1").arg(kindText());
}

void PTUnknownAction::read(const QJsonObject& json)
{
    setOriginalJson(json);
    readBase(json);
    // The kind's own number when the file names a kind without a class ("JavaScript"), -1 otherwise.
    setTypeRaw(stringAsType(json.value("Type").toString()));
    updateEditor(settings(), true);
    m_readName = name();
    m_readSettings = settings();
    const QString description =
        QStringLiteral("%1: this program cannot run it (a step of an older version, or of a plug-in that is not "
                       "installed). It is kept as the template file holds it and saved back unchanged; a run stops "
                       "here. Remove the step, or install what makes it, to run the template.")
            .arg(unknownKindMessage());
    if (QObject* e = editor()) {
        const bool sameThread = e->thread() == QThread::currentThread();
        QMetaObject::invokeMethod(e, "setReportText", sameThread ? Qt::DirectConnection : Qt::QueuedConnection,
                                  Q_ARG(QString, description));
    }
    OvLog().warningWithOrigin(QStringLiteral("The step \"%1\" has the %2; it is kept unchanged, and a run stops at it.")
                                  .arg(name(), unknownKindMessage()),
                              QString::fromLatin1(Q_FUNC_INFO));
    emit changed();
}

void PTUnknownAction::write(QJsonObject& json) const
{
    json = originalJson();
    const QString current = name();
    if (current != m_readName) json.insert("Name", current);
    const QVariantMap now = settings();
    if (now != m_readSettings) json.insert("Settings", QJsonObject::fromVariantMap(now));
}

void PTUnknownAction::execute()
{
    const QString reason = QStringLiteral("%1: this program cannot run this step; remove it, or install what makes "
                                          "it, to run the template")
                               .arg(unknownKindMessage());
    OvLog().errorWithOrigin(QStringLiteral("The step \"%1\" did not run: %2.").arg(name(), reason),
                            QString::fromLatin1(Q_FUNC_INFO));
    finish(Failed, reason);
}
