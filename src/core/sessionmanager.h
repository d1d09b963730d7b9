#pragma once

#include "ostrelcore_global.h"
#include "task.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <mutex>

class DataManager;
class DataReductionScheme;
class QAQCModule;
class ReferenceMaterialManager;
class ResultsManager;
class SplineManager;

// The one object that holds a working session: its data, reference-material, results and spline
// managers, the current data reduction scheme, the registry of running tasks and the small records
// saved with a session (scheme settings, QA/QC modules and state, view state, notes, citations).
// A new session replaces all of these; holders of a manager pointer fetch it again after
// endSessionReset().
class OSTREL_CORE_EXPORT SessionManager : public QObject
{
    Q_OBJECT
public:
    // Works that the session's results may have to cite.
    enum Reference {
        Ostrel = 0,
        TraceElements,
        UPbDownHole,
        HfIsotope,
        SrIsotope_REE,
        SrIsotope_CaAr,
        Zonaria,
        Vistrum,
        Kronvia,
        UCPb,
        ThreeDTE
    };
    Q_ENUM(Reference)
    static const QHash<Reference, QString> references;

    SessionManager();
    ~SessionManager() override;

    Q_INVOKABLE DataManager* data() const { return m_data; }
    Q_INVOKABLE ReferenceMaterialManager* RMs() const { return m_rms; }
    Q_INVOKABLE ResultsManager* results() const { return m_results; }
    Q_INVOKABLE SplineManager* splines() const { return m_splines; }

    // The scheme made current by the scheme page; the session deletes it at the next reset.
    DataReductionScheme* currentDRS() const { return m_currentDRSObject ? m_currentDRS : nullptr; }
    template <typename Scheme>
    void setCurrentDRS(Scheme* drs)
    {
        m_currentDRS = drs;
        m_currentDRSObject = drs;
    }

    // Taken by the data manager before any of its own list mutexes; never the other way round.
    std::mutex& sessionDataMutex() { return m_sessionDataMutex; }
    std::mutex& splineCacheMutex() { return m_splineCacheMutex; }
    std::mutex& resultsCacheMutex() { return m_resultsCacheMutex; }
    // Held by the results page's plots around each group-statistics call only, so that two plots
    // never form group statistics at once; unrelated to the session data mutex.
    std::mutex& statsMutex() { return m_statsMutex; }

    QString sessionFileName() const { return m_sessionFileName; }
    bool sessionModified() const { return m_sessionModified; }
    void setSessionModified(bool modified) { m_sessionModified = modified; }
    bool calibrationModified() const { return m_calibrationModified; }
    void setCalibrationModified(bool modified) { m_calibrationModified = modified; }
    bool ioInProgress() const { return m_ioInProgress; }
    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid& uuid) { m_uuid = uuid; }

    void connectToDataManager();

    // Task registry
    Task* task(QObject* obj);
    Q_INVOKABLE QList<Task> tasksList() const;
    Q_INVOKABLE QMap<QObject*, Task> tasksMap() const { return m_tasks; }

    // Session records
    QVariantMap drsSettings(const QString& drsName) const { return m_drsSettings.value(drsName); }
    QVariantMap drsSettingsMap() const;
    Q_INVOKABLE void addQAQCModule(QAQCModule* module);
    void removeQAQCModule(QAQCModule* module) { m_qaqcModules.removeAll(module); }
    void clearQAQCModules() { m_qaqcModules.clear(); }
    Q_INVOKABLE QList<QAQCModule*> qaqcModules() const { return m_qaqcModules; }
    void setQAQCState(const QVariantList& state) { m_qaqcState = state; }
    QVariantList qaqcState() const { return m_qaqcState; }
    void setTimeSeriesState(const QVariantMap& state) { m_timeSeriesState = state; }
    QVariantMap timeSeriesState() const { return m_timeSeriesState; }
    QString notes() const { return m_notes; }
    // A blank text (a work with no published reference) is not cited.
    void appendCitation(const QString& citation);
    QSet<QString> thingsToCite() const { return m_thingsToCite; }

public slots:
    // Starts a new, empty session. Refused (false, with a warning in the log) while tasks are
    // registered: a running import, export or scheme may still hold the old managers.
    bool newSession();
    // Session files, through the session-file plug-ins; both return once the plug-in has started.
    void saveSession(QString fileName = QString());
    void loadSession(QString fileName);

    void registerTask(QObject* obj);
    void clearTask(QObject* obj);
    void updateTaskMessage(QString message, QObject* taskObject = nullptr);
    void updateTaskProgress(double progress, QObject* taskObject = nullptr);

    void setNotes(QString notes);
    void setDRSSettings(QString drsName, QVariantMap settings) { m_drsSettings.insert(drsName, settings); }
    void checkIncomingRMData();

signals:
    void settingsChanged();
    void notesChanged(QString notes);
    void notesRestored();
    void taskRegistered(QObject* obj);
    void taskChanged(QObject* obj);
    void taskCleared(QObject* obj);
    void aboutToInterruptPython();
    void finishedInterruptingPython();
    void sessionFileNameChanged(QString sessionFileName);
    void beginSessionReset();
    void endSessionReset();
    void finishedSessionExport();
    void beginSessionImport();
    void finishedSessionImport();
    void exportConfigsChanged();
    void timeSeriesStateRestored(QVariantMap s);
    void qaqcStateRestored(QVariantList s);
    void differentRMDataImported(QVariantMap m, QStringList names);

private slots:
    void markSessionModified() { m_sessionModified = true; }

private:
    // The program's own reference alone (none while it has no published one).
    void resetCitations();

    std::mutex m_sessionDataMutex;
    std::mutex m_splineCacheMutex;
    std::mutex m_resultsCacheMutex;
    std::mutex m_statsMutex;
    QString m_sessionFileName = QStringLiteral("");
    std::atomic<bool> m_sessionModified{false};
    std::atomic<bool> m_calibrationModified{false};
    QString m_notes;
    DataManager* m_data = nullptr;
    ReferenceMaterialManager* m_rms = nullptr;
    ResultsManager* m_results = nullptr;
    SplineManager* m_splines = nullptr;
    DataReductionScheme* m_currentDRS = nullptr;
    QPointer<QObject> m_currentDRSObject; // the same object, for its deletion
    QList<QAQCModule*> m_qaqcModules;
    QMap<QObject*, Task> m_tasks;
    QMap<QString, QVariantMap> m_drsSettings;
    QVariantMap m_timeSeriesState;
    QVariantList m_qaqcState;
    QSet<QString> m_thingsToCite;
    QUuid m_uuid;
    bool m_ioInProgress = false;
};

OSTREL_CORE_EXPORT SessionManager& Session();
