#include "datareductionscheme/datareductionscheme.h"

#include "datamanager/datamanager.h"
#include "datamanager/selectioncheckreport.h"
#include "log/log.h"
#include "log/loggedproblems.h"
#include "log/resultwarnings.h"
#include "ostrellogging.h"
#include "plugins/pluginmanager.h"
#include "records/selection.h"
#include "resultsmanager/resultsmanager.h"
#include "sessionmanager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QtConcurrent>

#include <cmath>
#include <stdexcept>

DataReductionScheme::DataReductionScheme(const QString& name)
    : QObject(nullptr), m_data(Session().data()), m_RMs(Session().RMs()), m_drsName(name)
{
    SessionManager* session = &Session();
    const QPointer<DataReductionScheme> self(this);

    // Reports reach the session's task display; from a pool thread they are queued to it.
    connect(this, &DataReductionScheme::message, session, [session, self](const QString& text) {
        if (self) session->updateTaskMessage(text, self);
    });
    connect(this, &DataReductionScheme::progress, session, [session, self](double value) {
        if (self) session->updateTaskProgress(value, self);
    });
    // The end of a pool run. The calibration counts as current only after a run that succeeded.
    DataReductionScheme* raw = this;
    connect(
        &m_watcher, &QFutureWatcherBase::finished, session,
        [session, self, raw]() {
            session->clearTask(raw);
            if (self) self->logStopReport();
            if (self && self->finishedSuccessfully()) {
                // Results are read on the application's thread, as the pages read them.
                if (self->m_poolRunWarnings) self->warnResultsNotGiven(self->m_poolRunChannels, *self->m_poolRunWarnings);
                session->setCalibrationModified(false);
            }
            if (self) {
                self->m_poolRunChannels.clear();
                self->m_poolRunWarnings.reset();
            }
        },
        Qt::QueuedConnection);
    connect(this, &DataReductionScheme::finished, this, [this]() { Session().clearTask(this); });
    // Every end of a run, whatever its outcome, reaches the views through the data manager.
    connect(this, &DataReductionScheme::finished, m_data, &DataManager::drsFinishedSuccessfully);
    // A run on the calling thread keeps the interface responsive at every progress report.
    connect(
        this, &DataReductionScheme::progress, this, []() { QCoreApplication::processEvents(); },
        Qt::DirectConnection);
}

DataReductionScheme::~DataReductionScheme()
{
    if (m_future.isRunning()) {
        // Only a scheme made without OstrelPlugin::newInstance gets here during a run: its derived
        // part is already gone while the pool thread may still use it.
        qCWarning(lcData) << "Scheme" << m_drsName << "destroyed while its run goes on";
        OvLog().errorWithOrigin(tr("The %1 DRS was deleted while it ran; delete schemes with "
                                   "deleteLaterWhenDone().")
                                    .arg(m_drsName),
                                OV_ORIGIN);
        // A run that has not started yet must not be started here: the derived part is gone.
        m_future.cancel();
        if (m_future.isStarted()) m_future.waitForFinished();
    }
}

void DataReductionScheme::waitForPoolRun()
{
    if (!m_future.isRunning())
        return;
    m_future.cancel();
    m_future.waitForFinished();
}

bool DataReductionScheme::settingsValid()
{
    return true;
}

void DataReductionScheme::registerAssociatedResults()
{
    qCDebug(lcData) << "No associated results for drs" << m_drsName;
}

void DataReductionScheme::interrupt()
{
    qCDebug(lcData) << "Interrupt requested for" << m_drsName;
    m_interruptRequested = true;
}

void DataReductionScheme::stopIfInterrupted() const
{
    if (m_interruptRequested.load())
        throw SchemeStopped(tr("The %1 DRS was interrupted.").arg(m_drsName).toStdString());
}

void DataReductionScheme::reportStop(const QString& what)
{
    m_stoppedByRequest = true;
    m_finishedSuccessfully = false;
    emit message(tr("Stopped"));
    emit progress(100.0);
    std::lock_guard<std::mutex> lock(m_runErrorMutex);
    if (m_runError.isEmpty()) m_runError = what;
}

QString DataReductionScheme::stopReport() const
{
    const QVariantMap own{{QStringLiteral("DRS"), m_drsName}};
    const QList<QSharedPointer<TimeSeriesData>> outputs = m_data->timeSeriesList(TimeSeriesData::tsOutput, own);
    QStringList made;
    QSet<QString> reached;
    bool associated = false;
    for (const QSharedPointer<TimeSeriesData>& c : outputs) {
        made << c->name();
        const QString input = c->property("AssociatedInputChannel").toString();
        if (!input.isEmpty()) {
            associated = true;
            reached.insert(input);
        }
    }
    constexpr int kNamesShown = 12;
    const auto names = [](const QStringList& list) {
        QString text = QStringList(list.mid(0, kNamesShown)).join(QStringLiteral(", "));
        if (list.size() > kNamesShown) text += tr(" and %1 more").arg(list.size() - kNamesShown);
        return text;
    };
    QString text = tr("The %1 DRS was stopped before its end: ").arg(m_drsName);
    if (made.isEmpty())
        text += tr("it made no output channel");
    else
        text += tr("it made %1 output channel%2 (%3)")
                    .arg(made.size())
                    .arg(made.size() == 1 ? QString() : QStringLiteral("s"), names(made));
    // A scheme whose outputs name the input they come from tells the inputs it had not reached.
    QStringList notReached;
    if (associated)
        for (const QSharedPointer<TimeSeriesData>& c : m_data->timeSeriesList(TimeSeriesData::tsInput))
            if (c->name() != OstrelTotalBeamName && !reached.contains(c->name())) notReached << c->name();
    QStringList gone;
    for (const QString& name : m_earlierOutputs)
        if (!made.contains(name)) gone << name;
    if (!notReached.isEmpty()) text += tr("; without an output channel: %1").arg(names(notReached));
    if (!gone.isEmpty()) text += tr("; of its last run's channels, not made again: %1").arg(names(gone));
    if (notReached.isEmpty() && gone.isEmpty()) text += tr("; the rest of its run was not done");
    return text + QLatin1Char('.');
}

void DataReductionScheme::logStopReport()
{
    if (!m_stoppedByRequest.load()) return;
    OvLog().warning(stopReport());
}

void DataReductionScheme::deleteLaterWhenDone()
{
    if (m_future.isRunning())
        connect(&m_watcher, &QFutureWatcherBase::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        deleteLater();
}

void DataReductionScheme::runDRSAsync(std::function<void()> fn)
{
    m_settingsError.clear();
    clearRunError();
    clearInterruption();
    m_stoppedByRequest = false;
    const QString unusable = refuseUnusableSettings();
    if (!unusable.isEmpty()) {
        setRunError(unusable);
        m_finishedSuccessfully = false;
        emit finished();
        return;
    }
    if (!settingsValid()) {
        OvLog().error(tr("Settings for data reduction scheme '%1' are invalid: %2").arg(m_drsName, m_settingsError));
        m_finishedSuccessfully = false;
        emit finished();
        return;
    }

    QSettings settings;
    if (settings.value(QStringLiteral("DRS/CheckSelectionsBeforeCrunch"), true).toBool()) {
        const Selection::SelectionErrorStatus status = m_data->checkSelections({});
        if (status == Selection::sesERROR) {
            OvLog().error(selectionCheckReport(*m_data, status));
            m_finishedSuccessfully = false;
            emit finished();
            return;
        }
        if (status == Selection::sesWARNING)
            OvLog().warning(selectionCheckReport(*m_data, status));
    }

    // The run is accepted: whatever an earlier run left in the flag no longer applies.
    m_finishedSuccessfully = true;
    // The results rest on the scheme's method: its published work is cited in the exports (a scheme
    // whose method has none cites nothing).
    Session().appendCitation(Plugins().drsMetaData().value(m_drsName).references);

    const bool multithreaded = settings.value(QStringLiteral("Multithreading/DRS"), false).toBool();
    const bool clearAll = settings.value(QStringLiteral("DRS/ClearBeforeCrunch"), true).toBool();
    Session().registerTask(this);
    // A continuation goes on with the channels its first part made.
    if (fn)
        Session().results()->clear();
    else
        clearEarlierRun(clearAll);

    if (multithreaded) {
        // The run on the pool only reads the settings (through the declarations, a key left out as
        // its default), so the interface may copy the map while it goes on.
        m_poolRunChannels = channelsNow();
        m_poolRunWarnings = std::make_unique<ResultWarnings>();
        m_future = QtConcurrent::run(QThreadPool::globalInstance(), [this, fn]() { runOnPool(fn); });
        m_watcher.setFuture(m_future);
        return;
    }

    const QList<QWeakPointer<TimeSeriesData>> before = channelsNow();
    const ResultWarnings warned;
    {
        const LoggedProblems logged;
        try {
            if (fn)
                fn();
            else
                runDRS();
        } catch (const SchemeStopped& stop) {
            // A stop that the scheme left to the caller ends the run as the scheme would have.
            reportStop(QString::fromUtf8(stop.what()));
            logStopReport();
            emit finished();
            return;
        } catch (...) {
            // The scheme will not emit finished() now: leave no task behind, and tell the caller.
            m_finishedSuccessfully = false;
            Session().clearTask(this);
            throw;
        }
        failOnLoggedErrors(logged.errors());
    }
    logStopReport();
    if (m_finishedSuccessfully) {
        warnResultsNotGiven(before, warned);
        Session().setCalibrationModified(false);
    }
}

void DataReductionScheme::clearEarlierRun(bool clearAll)
{
    // What an earlier run made would otherwise stay beside this run's channels, or stand in for the
    // ones this run does not make again (an input removed since, a setting that now gives nothing).
    const QVariantMap own{{QStringLiteral("DRS"), m_drsName}};
    m_earlierOutputs.clear();
    for (const QSharedPointer<TimeSeriesData>& channel :
         m_data->timeSeriesList(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput, own)) {
        if (channel->type() == TimeSeriesData::tsOutput) m_earlierOutputs << channel->name();
        m_data->removeTimeSeries(channel);
    }
    if (clearAll) m_data->removeTimeSeriesByType(TimeSeriesData::tsIntermediate | TimeSeriesData::tsOutput);
    // Results cached for a channel that this run fills anew would be read as this run's.
    Session().results()->clear();
}

DataReductionScheme::DirectRun DataReductionScheme::runDirect(bool errorsQuiet)
{
    // The outcome of this run only.
    m_finishedSuccessfully = true;
    m_stoppedByRequest = false;
    clearRunError();
    // Settings that cannot be used are refused before anything of the session changes.
    {
        const LogConsoleSilence quiet(errorsQuiet ? LogEntry::LogEntryTypes(LogEntry::Error | LogEntry::CriticalError)
                                                  : LogEntry::LogEntryTypes());
        const QString unusable = refuseUnusableSettings();
        if (!unusable.isEmpty()) {
            m_finishedSuccessfully = false;
            setRunError(unusable);
            DirectRun refused;
            refused.errorLogged = true;
            refused.error = unusable;
            return refused;
        }
    }
    // The same start as a run from the scheme page.
    clearEarlierRun(QSettings().value(QStringLiteral("DRS/ClearBeforeCrunch"), true).toBool());
    const QList<QWeakPointer<TimeSeriesData>> before = channelsNow();
    const ResultWarnings warned;
    QStringList errors;
    QStringList problems;
    {
        const LoggedProblems logged;
        {
            const LogConsoleSilence quiet(errorsQuiet ? LogEntry::LogEntryTypes(LogEntry::Error | LogEntry::CriticalError)
                                                      : LogEntry::LogEntryTypes());
            try {
                runDRS();
            } catch (const SchemeStopped& stop) {
                reportStop(QString::fromUtf8(stop.what()));
            }
        }
        errors = logged.errors();
        problems = logged.messages();
        failOnLoggedErrors(errors);
        if (m_finishedSuccessfully) warnResultsNotGiven(before, warned);
    }
    DirectRun outcome;
    outcome.succeeded = m_finishedSuccessfully;
    outcome.warnings = warned.messages();
    if (outcome.succeeded) return outcome;
    // A run that a stop ended failed at no error: the reason is what the stop left, logged once.
    if (m_stoppedByRequest && errors.isEmpty()) {
        outcome.error = stopReport();
        OvLog().warning(outcome.error);
        return outcome;
    }
    logStopReport();
    // The error that ended the run first, then every other error it logged (the report of the ending
    // error restates it, and is left out).
    const QString ending = runError();
    QStringList why;
    if (!ending.isEmpty()) why << ending;
    for (const QString& e : qAsConst(errors))
        if (!why.contains(e) && (ending.isEmpty() || !e.contains(ending))) why << e;
    outcome.errorLogged = !why.isEmpty();
    // A scheme that gave up with warnings only (it could not make what it is run for) is read from them.
    if (why.isEmpty()) problems.removeDuplicates();
    if (why.isEmpty()) why = problems;
    // A run that logged one error per channel says the first few; the log holds them all.
    constexpr int kReasonsShown = 5;
    outcome.error = why.isEmpty() ? tr("the scheme gave no reason") : QStringList(why.mid(0, kReasonsShown)).join(QStringLiteral("; "));
    if (why.size() > kReasonsShown) outcome.error += tr(" (and %1 more in the log)").arg(why.size() - kReasonsShown);
    return outcome;
}

void DataReductionScheme::failOnLoggedErrors(const QStringList& errors)
{
    if (errors.isEmpty() || !m_finishedSuccessfully) return;
    m_finishedSuccessfully = false;
    std::lock_guard<std::mutex> lock(m_runErrorMutex);
    if (m_runError.isEmpty()) m_runError = errors.first();
}

QList<QWeakPointer<TimeSeriesData>> DataReductionScheme::channelsNow() const
{
    QList<QWeakPointer<TimeSeriesData>> channels;
    for (const QSharedPointer<TimeSeriesData>& c : m_data->timeSeriesList(TimeSeriesData::AllTimeSeriesTypes))
        channels << c.toWeakRef();
    return channels;
}

void DataReductionScheme::warnResultsNotGiven(const QList<QWeakPointer<TimeSeriesData>>& before,
                                              const ResultWarnings& warned)
{
    // A channel still alive from before the run is not the run's; one that went may have left its
    // address to a new one, so only the living are compared.
    QSet<const TimeSeriesData*> old;
    for (const QWeakPointer<TimeSeriesData>& w : before)
        if (const QSharedPointer<TimeSeriesData> c = w.toStrongRef()) old.insert(c.data());
    const auto made = [this, &old](TimeSeriesData::TimeSeriesType type, const QVariantMap& filter) {
        QList<QSharedPointer<TimeSeriesData>> list;
        for (const QSharedPointer<TimeSeriesData>& c : m_data->timeSeriesList(type, filter))
            if (!old.contains(c.data())) list << c;
        return list;
    };
    QList<QSharedPointer<TimeSeriesData>> channels = made(TimeSeriesData::tsOutput, QVariantMap());
    if (channels.isEmpty())
        channels = made(TimeSeriesData::tsIntermediate, {{QStringLiteral("DRSType"), QStringLiteral("BaselineSubtracted")}});
    if (channels.isEmpty()) return;

    ResultsManager* results = Session().results();
    QVector<bool> channelHasResult(channels.size(), false);
    bool anyResult = false;
    for (const QSharedPointer<SelectionGroup>& group :
         m_data->selectionGroups(SelectionGroup::sgSample | SelectionGroup::sgReferenceMaterial)) {
        QStringList without;
        for (const QSharedPointer<Selection>& s : group->selections()) {
            // A linked selection's results are its partner's.
            if (s->isLinked()) continue;
            bool has = false;
            for (int i = 0; i < channels.size(); ++i) {
                if (!std::isfinite(results->result(s, channels.at(i)).value())) continue;
                has = true;
                channelHasResult[i] = true;
            }
            anyResult = anyResult || has;
            if (!has && !warned.named(group->name(), s->name())) without << s->name();
        }
        if (!without.isEmpty())
            ResultWarnings::warnAboutSelections(group->name(), without, tr("has no result in any channel the scheme made"),
                                                tr("have no result in any channel the scheme made"));
    }
    // A channel empty everywhere is named only beside selections that have results: where none has
    // any, the selections' warnings say it all.
    if (!anyResult) return;
    QStringList empty;
    for (int i = 0; i < channels.size(); ++i)
        if (!channelHasResult.at(i)) empty << channels.at(i)->name();
    if (!empty.isEmpty())
        ResultWarnings::warn(tr("No selection has a result of %1").arg(empty.join(QStringLiteral(", "))));
}

void DataReductionScheme::runOnPool(const std::function<void()>& fn)
{
    std::exception_ptr error;
    try {
        const LoggedProblems logged;
        if (fn)
            fn();
        else
            runDRS();
        failOnLoggedErrors(logged.errors());
        return;
    } catch (...) {
        error = std::current_exception();
    }
    m_finishedSuccessfully = false;
    try {
        checkExceptions(error);
    } catch (...) {
        logRunError(tr("unknown error"));
    }
    emit finished();
}

void DataReductionScheme::checkExceptions(std::exception_ptr e)
{
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const SchemeStopped& stop) {
        reportStop(QString::fromUtf8(stop.what()));
    } catch (const std::exception& ex) {
        logRunError(QString::fromUtf8(ex.what()));
    }
}

void DataReductionScheme::logRunError(const QString& what)
{
    emit message(tr("Error: %1").arg(what));
    emit progress(100.0);
    qCDebug(lcData) << "Caught exception" << what;
    OvLog().error(tr("The %1 DRS ended with the following error message: %2").arg(m_drsName, what));
    // The first error of a run is the one that ended it.
    std::lock_guard<std::mutex> lock(m_runErrorMutex);
    if (m_runError.isEmpty()) m_runError = what;
}

void DataReductionScheme::setRunError(const QString& error)
{
    std::lock_guard<std::mutex> lock(m_runErrorMutex);
    m_runError = error;
}

QString DataReductionScheme::runError() const
{
    std::lock_guard<std::mutex> lock(m_runErrorMutex);
    return m_runError;
}

void DataReductionScheme::clearRunError()
{
    setRunError(QString());
}

#include "moc_datareductionscheme.cpp"
