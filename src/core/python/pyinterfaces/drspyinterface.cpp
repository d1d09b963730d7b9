#include "python/pyinterfaces/drspyinterface.h"

#include "datareductionscheme/datareductionscheme.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "log/resultwarnings.h"

#include <stdexcept>

DRSPyInterface::DRSPyInterface(DataReductionScheme* scheme) : QObject(nullptr), m_d(scheme)
{
    if (m_d)
        m_d->setPTAction(true);
}

DataReductionScheme* DRSPyInterface::scheme() const
{
    if (!m_d)
        throw std::runtime_error("This scheme wrapper holds no scheme: the plug-in made no instance.");
    return m_d.data();
}

QVariantMap DRSPyInterface::settings() const
{
    return scheme()->settings();
}

void DRSPyInterface::setSettings(const QVariantMap& settings)
{
    DataReductionScheme* s = scheme();
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
        s->setSetting(it.key(), it.value());
}

void DRSPyInterface::setSetting(const QString& name, const QVariant& value)
{
    scheme()->setSetting(name, value);
}

QStringList DRSPyInterface::run()
{
    DataReductionScheme* s = scheme();
    // The outcome of this run only.
    s->setFinishedSuccessfully(true);
    s->clearRunError();
    LoggedProblems logged;
    ResultWarnings warned;
    {
        // The error that ends the run reaches the script in what run() raises, not twice.
        const LogConsoleSilence quiet(LogEntry::Error | LogEntry::CriticalError);
        s->runDRS();
    }
    if (s->finishedSuccessfully()) return warned.messages();
    // The error that ended the run; a scheme that only logged why it gave up is read from the log.
    QString reason = s->runError();
    if (reason.isEmpty()) reason = logged.errors().value(0);
    if (reason.isEmpty()) reason = logged.messages().join(QStringLiteral("; "));
    if (reason.isEmpty()) reason = QStringLiteral("the scheme gave no reason");
    throw std::runtime_error(
        QStringLiteral("The scheme \"%1\" failed: %2").arg(s->drsName(), reason).toStdString());
}
