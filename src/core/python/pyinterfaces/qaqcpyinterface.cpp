#include "python/pyinterfaces/qaqcpyinterface.h"

#include "helpers/settingreader.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "qaqc/qaqcmodule.h"
#include "qaqc/qaqcreportdocument.h"

#include <stdexcept>

QAQCPyInterface::QAQCPyInterface(QAQCModule* module)
    : QObject(nullptr)
    , m_d(module)
{
    if (m_d)
        m_d->setPTAction(true);
}

QAQCModule* QAQCPyInterface::module() const
{
    if (!m_d)
        throw std::runtime_error("This QA/QC wrapper holds no module: the plug-in made no instance.");
    return m_d.data();
}

QVariantMap QAQCPyInterface::settings() const
{
    return module()->settings();
}

void QAQCPyInterface::setSettings(const QVariantMap& settings)
{
    QAQCModule* m = module();
    // Read as a template's "Module settings" are: a value refused sets nothing of the dict.
    const SettingReading reading = m->settingDeclarations().read(settings);
    if (!reading.refusals.isEmpty())
        throw std::invalid_argument(QStringLiteral("The settings given to the QA/QC module \"%1\" are refused: %2")
                                        .arg(m->name(), SettingReader::sentence(reading.refusals))
                                        .toStdString());
    if (!reading.unknown.isEmpty() || !reading.heldOnly.isEmpty())
        OvLog().warning(QStringLiteral("The QA/QC module \"%1\" reads no setting %2: set, but not used.")
                            .arg(m->name(), QStringList(reading.unknown + reading.heldOnly).join(QStringLiteral(", "))));
    // A key it does not declare is kept as given (a script of the plug-in's own may read it) and named.
    for (auto it = reading.unknownValues.constBegin(); it != reading.unknownValues.constEnd(); ++it)
        m->setSetting(it.key(), it.value());
    for (auto it = reading.values.constBegin(); it != reading.values.constEnd(); ++it)
        m->setSetting(it.key(), it.value());
}

void QAQCPyInterface::setSetting(const QString& name, const QVariant& value)
{
    setSettings({{name, value}});
}

void QAQCPyInterface::run()
{
    QAQCModule* m = module();
    LoggedProblems logged;
    {
        // Why the check could not run reaches the script in what run() raises, not twice.
        const LogConsoleSilence quiet(LogEntry::Error | LogEntry::CriticalError);
        m->run();
    }
    // A check that ran and failed on what it found raises nothing: status() and messages() tell it.
    QStringList why;
    if (!qaqcCouldNotCheck(*m, &why)) return;
    // A module that only logged why it could not check is read from the log.
    if (why.isEmpty()) why = logged.errors().mid(0, 1);
    const QString reason = why.isEmpty() ? QStringLiteral("the module gave no reason") : why.join(QStringLiteral("; "));
    throw std::runtime_error(QStringLiteral("The QA/QC module \"%1\" failed: %2").arg(m->name(), reason).toStdString());
}

void QAQCPyInterface::updateReport()
{
    module()->updateReport();
}

QString QAQCPyInterface::status() const
{
    switch (module()->status()) {
    case QAQCModule::NotRun:
        return QStringLiteral("NotRun");
    case QAQCModule::Success:
        return QStringLiteral("Success");
    case QAQCModule::SuccessWithWarnings:
        return QStringLiteral("SuccessWithWarnings");
    case QAQCModule::SuccessWithAlerts:
        return QStringLiteral("SuccessWithAlerts");
    case QAQCModule::Error:
        return QStringLiteral("Error");
    }
    return QStringLiteral("Invalid");
}

QVariantList QAQCPyInterface::messages() const
{
    QVariantList list;
    const QString none = QStringLiteral("None");
    for (const QAQCModule::QAQCMessage& m : module()->messages()) {
        QVariantMap entry;
        entry.insert(QStringLiteral("channel"), m.channel ? m.channel->name() : none);
        entry.insert(QStringLiteral("selection"),
                     m.selection ? m.selection->property(QStringLiteral("UUID")).toString() : none);
        entry.insert(QStringLiteral("group"), m.group ? m.group->name() : none);
        entry.insert(QStringLiteral("message"), m.text);
        entry.insert(QStringLiteral("time"), m.time);
        switch (m.level) {
        case QAQCModule::InformationMessage:
            entry.insert(QStringLiteral("level"), QStringLiteral("Information"));
            break;
        case QAQCModule::WarningMessage:
            entry.insert(QStringLiteral("level"), QStringLiteral("Warning"));
            break;
        case QAQCModule::AlertMessage:
            entry.insert(QStringLiteral("level"), QStringLiteral("Alert"));
            break;
        case QAQCModule::ErrorMessage:
            entry.insert(QStringLiteral("level"), QStringLiteral("Error"));
            break;
        }
        list << entry;
    }
    return list;
}

QList<QPixmap> QAQCPyInterface::figures() const
{
    return module()->figures();
}

QString QAQCPyInterface::html() const
{
    return module()->html();
}
