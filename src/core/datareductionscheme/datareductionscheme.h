#pragma once

#include "helpers/settingdeclaration.h"
#include "ostrelcore_global.h"
#include "ostreltypes.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

class DataManager;
class QWidget;
class ReferenceMaterialManager;
class ResultWarnings;

// What stopIfInterrupted() throws: the run was asked to stop (Stop, a batch run's signal) and ended
// there. A stop, not a failure of the scheme: it is reported without an error.
class OSTREL_CORE_EXPORT SchemeStopped : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Base of every data reduction scheme plug-in. The plug-in implements the run itself (runDRS());
// the base owns everything around it: the name and settings, the checks made before a run, the
// removal of the previous run's channels, the session task, the choice between the calling thread
// and the global thread pool ("Multithreading/DRS"), the report of an error that ended a run, and
// the reduction steps that schemes share.
//
// A scheme belongs to the session in which it was made: it keeps that session's data manager and
// reference-material manager. The caller starts no second run before finished(), and deletes a
// scheme that may still run on the pool through deleteLaterWhenDone().
class OSTREL_CORE_EXPORT DataReductionScheme : public QObject
{
    Q_OBJECT
public:
    explicit DataReductionScheme(const QString& name);
    ~DataReductionScheme() override;

    virtual QWidget* settingsWidget() = 0;
    virtual QWidget* PTsettingsWidget() = 0;
    // Whether the settings allow a run; an override that refuses sets the reason with setSettingsError().
    virtual bool settingsValid();
    // Where a scheme registers the results it derives per selection with the results manager.
    virtual void registerAssociatedResults();

    // Settings (datareductionscheme/drssettings.cpp)
    Q_INVOKABLE virtual QVariantMap settings();
    // Replaces the whole map; the session's copy is left as it is. A scheme that keeps settings outside
    // the map (channel exceptions, say) takes them out of the map here.
    Q_INVOKABLE virtual void restoreSettings(const QVariantMap& settings);
    // Stores one setting and hands the whole map to the session under the scheme's name.
    Q_INVOKABLE virtual void setSetting(QString name, QVariant value);
    // Gives the scheme a set of settings as a road hands them over (a script's setSettings, the settings
    // given to a template's scheme step): each takes the value given, a set of named entries as a whole
    // (where setSetting of one may add to the entries held), so that a run again reads what a fresh
    // scheme given the same set reads.
    void giveSettings(const QVariantMap& values);
    // Adds the setting only when the map has no entry of that name.
    Q_INVOKABLE void setDefaultSetting(QString name, QVariant value);
    // The settings map becomes the stored defaults ("DefaultSettings" in the scheme's settings group).
    void saveSettingsAsDefault();
    // Replaces the settings map with the stored defaults; false, with the map unchanged, when none
    // are stored.
    bool restoreDefaultSettings();
    void printSettingsToDebug();
    void read(const QJsonObject& json);
    void write(QJsonObject& json) const;
    // Per-channel and per-group values that schemes keep as properties of input channels and
    // selections, collected into one map ("ChannelSettings", "DefaultChannelSettings",
    // "SelectionSettings", "DefaultSelectionSettings") and written back from such a map.
    QVariantMap extraSettingsFromObjectProperties();
    void restoreExtraSettingsFromObjectProperties(const QVariantMap& settings);

    // Run
    // Starts a run: fn empty runs the scheme (runDRS()); a scheme passes a continuation of its own
    // run as fn, which runs under the same protocol but removes no channels. Returns when the run
    // ended (calling thread) or as soon as it was queued (thread pool).
    void runDRSAsync(std::function<void()> fn = std::function<void()>());
    bool isRunning() const { return m_future.isRunning(); }
    // Deferred deletion that waits for a pool run to end.
    void deleteLaterWhenDone();
    // Waits for a pool run to end (one not yet started is cancelled). Called by the destructor of
    // OstrelPlugin::Instance, while the whole scheme still exists.
    void waitForPoolRun();

    QString drsName() const { return m_drsName; }
    // The data of the session the scheme was made in.
    DataManager* dataManager() const { return m_data; }
    void setDRSName(const QString& name) { m_drsName = name; }
    Q_INVOKABLE bool isPTAction() const { return m_isPTAction; }
    void setPTAction(bool isPTAction) { m_isPTAction = isPTAction; }
    // True after a run that was accepted and ended without error; false after a rejected or failed run.
    bool finishedSuccessfully() const { return m_finishedSuccessfully; }
    void setFinishedSuccessfully(bool success) { m_finishedSuccessfully = success; }
    // Declared settings (datareductionscheme/settingaccess.cpp).
    // Every setting the scheme reads, declared once where the scheme is made (its own and those of the
    // shared steps it runs): its kind, its choices or range and unit, and its default. Every road that
    // gives the scheme settings reads them through these, and the scheme reads its map through them.
    // A scheme that learns its settings late (a script's) makes them known when they are asked for.
    virtual SettingDeclarations settingDeclarations();
    // Why the settings as held cannot be used, one clause per refused value; empty when they can. A
    // run is refused before it starts while there are any.
    QStringList settingRefusals();
    // The settings as the scheme reads them, each through its declaration; an absent key reads as its
    // default. A value its declaration refuses throws SettingRefused naming the scheme, the key and the
    // value; so does a read of a key the scheme does not declare (which no shipped code may make).
    bool yesNoSetting(const QString& key);
    double numberSetting(const QString& key);
    int wholeNumberSetting(const QString& key);
    // A choice, a name or a text.
    QString textSetting(const QString& key);
    QVariantList listSetting(const QString& key);
    // A record or a dictionary.
    QVariantMap recordSetting(const QString& key);
    QVariant declaredSetting(const QString& key);
    // The channel or selection group a name setting names; throws SettingRefused naming the setting
    // and the name when the session holds none of that name (or the setting is empty).
    QSharedPointer<TimeSeriesData> channelSetting(const QString& key);
    QSharedPointer<SelectionGroup> groupSetting(const QString& key);
    // The shared steps' settings, declared by each scheme that runs the step, with its own defaults.
    static SettingDeclaration indexChannelDeclaration(const QString& byDefault);
    static SettingDeclarations maskDeclarations(bool maskResults, const QString& method, const QString& channel,
                                                double cutoff, double trim);
    static SettingDeclarations beamSecondsDeclarations(const QString& method, double sensitivity, double trim);
    static SettingDeclaration masterExternalDeclaration();
    static const QStringList& maskMethods();
    static const QStringList& beamSecondsMethods();
    // Why settingsValid() refused the settings; emptied at the start of every run.
    QString settingsError() const { return m_settingsError; }
    void setSettingsError(const QString& error) { m_settingsError = error; }
    // Why the last run failed, as it was reported (the error that ended it, or why it was refused);
    // emptied when a run starts. Callers that run runDRS() themselves empty it first.
    QString runError() const;
    void clearRunError();

    // Whether interrupt() asked the run to stop. runDRSAsync forgets an earlier request as its run
    // begins; a caller of runDirect() forgets it (clearInterruption) before interrupt() can reach the run.
    bool interruptionRequested() const { return m_interruptRequested.load(); }
    void clearInterruption() { m_interruptRequested = false; }
    // Whether the last run ended at a stop asked for (it reported SchemeStopped), not at an error.
    bool stoppedByRequest() const { return m_stoppedByRequest.load(); }
    // What a run that a stop ended left, as it is logged (a warning) at the run's end: "The <scheme>
    // DRS was stopped before its end: it made N output channels (…); without an output channel: …;
    // of its last run's channels, not made again: …."
    QString stopReport() const;

    // How a run made on the caller's thread ended, for a caller that reports it in its own words (a
    // template's scheme step, a script's run()).
    struct DirectRun
    {
        bool succeeded = false;
        // Why it failed: the error that ended it, then the other errors it logged, each once (the
        // first five, and how many more the log holds); from a run that logged no error, the
        // warnings it gave.
        QString error;
        // Whether the run ended with an error or logged one (else it failed giving warnings only).
        bool errorLogged = false;
        // The warnings that explain results it could not give (ResultWarnings), each once, in order.
        QStringList warnings;
    };
    // Runs runDRS() on the calling thread: no checks, no task, no thread pool. It starts as a run
    // from the scheme page starts: this scheme's channels of an earlier run removed (and with
    // "DRS/ClearBeforeCrunch" every scheme's), the results cache emptied. A run that logged an error has failed, whatever the scheme's flag says; a run that succeeded names
    // what it gave no result for (see warnResultsNotGiven). With errorsQuiet the errors skip the
    // console copy: the caller says them in its own report.
    DirectRun runDirect(bool errorsQuiet);

    // Shared reduction steps, called by schemes from their run.

    // Registers per input channel an intermediate channel "<name>_CPS": the channel on the index time
    // with the baseline spline through the baseline group subtracted and the mask applied (mask null:
    // none). A null group means the session's first baseline group. Progress runs from
    // startProgress to endProgress. Throws when a channel cannot be made; nothing is registered then.
    void baselineSubtract(QSharedPointer<SelectionGroup> baselineGroup,
                          QList<QSharedPointer<TimeSeriesData>> inputsList, QSharedPointer<OstrelArray> mask,
                          int startProgress, int endProgress);

    // Series conditioning (datareductionscheme/seriesconditioning.cpp)
    // Moving average over window points, centred (an even window takes one point more after than
    // before); points beyond the ends count as 0. Window 0 gives zeros; a negative window throws and
    // leaves the vector unchanged.
    static void smooth(QSharedPointer<OstrelArray> data, int window);
    // The mean of the successive differences; throws for fewer than two elements.
    static double meanDifference(QSharedPointer<OstrelArray> data);
    // Replaces each non-finite value by the mean of the originally finite values fewer than window
    // points away. Throws at the first value without such a neighbour; values before it stay filled.
    static void replaceNaNs(QSharedPointer<OstrelArray> data, int window);

    // Masks (datareductionscheme/masks.cpp)
    // The mask on the index time (1 keep, NaN drop) by the method of the settings, stored in the
    // intermediate channel "Mask"; all ones when "MaskResults" is off.
    QSharedPointer<OstrelArray> createMask();
    // 1 where the channel exceeds the cutoff, trimmed by trim seconds at both ends of each run
    // (trim <= 0 or not finite: no trim), on the index time. Throws when the mask cannot be made.
    QSharedPointer<OstrelArray> createMaskFromCutoff(QSharedPointer<TimeSeriesData> channel, double cutoff,
                                                     double trim);
    // 1 on the index-time points inside the laser-log samples, trimmed (trim <= 0: no trim).
    QSharedPointer<OstrelArray> createMaskFromLaserLog(double trim);
    // Multiplies each channel's data in place by the "Mask" channel (made first when missing).
    void applyMask(QList<QSharedPointer<TimeSeriesData>> channels);

    // Beam seconds and the index channel (datareductionscheme/beamseconds.cpp)
    // The data of the intermediate channel "BeamSeconds", made by the method of the settings.
    QSharedPointer<OstrelArray> createBeamSeconds();
    // Each registers the intermediate channel "BeamSeconds" (replacing one of that name) made by its
    // method on the index time.
    static void createBeamSecondsFromCutoff(QSharedPointer<TimeSeriesData> indexChannel, double cutoff);
    static void createBeamSecondsFromJump(QSharedPointer<TimeSeriesData> indexChannel, double threshold);
    static void createBeamSecondsFromLaserLog(double trim);
    static void createBeamSecondsFromSamples(double trim);
    // The same channels made and handed back without being registered, for a view that draws with
    // them and must leave the session as it was. They throw what the registering ones throw.
    static QSharedPointer<TimeSeriesData> beamSecondsFromCutoff(QSharedPointer<TimeSeriesData> indexChannel,
                                                                double cutoff);
    static QSharedPointer<TimeSeriesData> beamSecondsFromJump(QSharedPointer<TimeSeriesData> indexChannel,
                                                              double threshold);
    static QSharedPointer<TimeSeriesData> beamSecondsFromLaserLog(double trim);
    static QSharedPointer<TimeSeriesData> beamSecondsFromSamples(double trim);
    // Makes the time of the channel named by "IndexChannel" the index time and returns it.
    QSharedPointer<OstrelArray> setupIndexChannel();
    void setIndexChannel(TimeSeriesData* channel);

    // Selection properties and required channels (datareductionscheme/selectionproperties.cpp)
    // Removes from every selection the dynamic properties whose names the pattern matches (an
    // unanchored search); a selection's "Name", "Comment" and "UUID" are never removed this way.
    Q_INVOKABLE void clearSelectionProperties(const QRegularExpression& propNames);
    Q_INVOKABLE void clearSelectionProperties(QStringList propNames);
    // Throws "Required channel not found: %1" for the first listed name that no channel has.
    void abortIfMissingChannels(QStringList names);

    // Per-selection values for detection limits (datareductionscheme/yield.cpp,
    // datareductionscheme/externalsensitivities.cpp)
    // Stores on each reference-material and sample selection "External Sensitivity <channel>".
    Q_INVOKABLE void storeExternalSensitivities();
    // Registers "RelativeYield": internal-standard sensitivity per selection relative to the master
    // external standard's; 1 outside selections.
    Q_INVOKABLE void calculateYield();
    // The distinct external standards that the input channels name.
    Q_INVOKABLE QStringList externalsInUse() const;

public slots:
    virtual void runDRS() = 0;
    // Asks a running scheme to stop, from any thread: the run stops at its next stopIfInterrupted(),
    // which the shared reduction steps call for every channel, and the scheme between its stages.
    virtual void interrupt();

signals:
    void progress(double percent);
    void message(QString message);
    void finished();
    void settingsChanged();

protected:
    // Reports the exception held by e, if any (schemes call it at the end of their run): the
    // message "Error: ...", progress 100 and an error entry in the log. An exception that is not a
    // std::exception is rethrown to the caller. Emits no finished() and leaves the success flag.
    // A SchemeStopped is a stop: the message "Stopped", no error entry (the end of the run logs what
    // the stop left, stopReport()), and the run's reason is the stop's text.
    void checkExceptions(std::exception_ptr e);
    // Throws SchemeStopped "The <scheme> DRS was interrupted." when interrupt() asked the run to stop.
    void stopIfInterrupted() const;
    // For a scheme that ends its run at a stop without stopIfInterrupted() (a hosted script that was
    // stopped): reported as checkExceptions reports a SchemeStopped.
    void reportStop(const QString& what);

    DataManager* m_data = nullptr;
    ReferenceMaterialManager* m_RMs = nullptr;
    QVariantMap m_settings;
    QString m_drsName;
    std::atomic<bool> m_finishedSuccessfully{true};
    QString m_settingsError;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;
    bool m_isPTAction = false;

    // Declares settings: each is added to the declarations (one of the same key replaced) and its
    // default to the map where the map lacks the key, so the settings as made hold every default.
    void declareSettings(const SettingDeclarations& declarations);
    // What the declarations of the scheme made so far are (settingDeclarations() adds those learnt late).
    SettingDeclarations m_declarations;

private:
    // Removes the intermediate and output channels this scheme made (with clearAll, those of every
    // scheme) and empties the results cache: the state every run starts from.
    void clearEarlierRun(bool clearAll);
    // "the scheme "…"", as the messages about its settings name it.
    QString settingsOwner() const;
    // Refuses a run whose settings cannot be used: logs why and returns the reason (empty: none).
    QString refuseUnusableSettings();
    // The run on a pool thread: an exception that escapes it ends the run as failed, reported like
    // a caught one, with finished().
    void runOnPool(const std::function<void()>& fn);
    void logRunError(const QString& what);
    void setRunError(const QString& error);
    // A run that a stop ended logs what it left (stopReport()) as a warning, once.
    void logStopReport();
    // Every channel of the session, held weakly: what a run makes is what is not among them afterwards.
    QList<QWeakPointer<TimeSeriesData>> channelsNow() const;
    // After a run that succeeded: names, as result warnings, the selections of the sample and
    // reference-material groups that have no finite result in any channel the run made (but those
    // that a warning of the run, collected by `warned`, named already), and the channels it made
    // that have no finite result in any selection. The channels looked at are the output channels the
    // run made, or, for a scheme that makes none, its baseline-subtracted ones.
    void warnResultsNotGiven(const QList<QWeakPointer<TimeSeriesData>>& before, const ResultWarnings& warned);
    // A run that logged an error has failed: the flag is cleared and the first error kept as the reason.
    void failOnLoggedErrors(const QStringList& errors);

    std::atomic<bool> m_interruptRequested{false};
    std::atomic<bool> m_stoppedByRequest{false};
    // The names of this scheme's output channels that the start of the current run removed.
    QStringList m_earlierOutputs;
    mutable std::mutex m_runErrorMutex;
    QString m_runError;
    // The channels as a run on the pool started and the warnings it gives, for the look at its
    // results when it has ended.
    QList<QWeakPointer<TimeSeriesData>> m_poolRunChannels;
    std::unique_ptr<ResultWarnings> m_poolRunWarnings;
};
