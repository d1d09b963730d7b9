#pragma once

#include "ostrelcore_global.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <mutex>

class DataManager;
class ReferenceMaterialManager;
class ResultsManager;
class SplineManager;

// The one object that holds a working session: its data manager and, as they arrive, the other
// managers and the session's records.
class OSTREL_CORE_EXPORT SessionManager : public QObject
{
    Q_OBJECT
public:
    SessionManager();
    ~SessionManager() override;

    Q_INVOKABLE DataManager* data() const { return m_data; }
    Q_INVOKABLE ReferenceMaterialManager* RMs() const { return m_rms; }
    Q_INVOKABLE ResultsManager* results() const { return m_results; }
    Q_INVOKABLE SplineManager* splines() const { return m_splines; }

    // Taken by the data manager before any of its own list mutexes; never the other way round.
    std::mutex& sessionDataMutex() { return m_sessionDataMutex; }
    std::mutex& splineCacheMutex() { return m_splineCacheMutex; }
    std::mutex& resultsCacheMutex() { return m_resultsCacheMutex; }

    QString sessionFileName() const { return m_sessionFileName; }
    bool sessionModified() const { return m_sessionModified; }
    void setSessionModified(bool modified) { m_sessionModified = modified; }
    bool calibrationModified() const { return m_calibrationModified; }
    void setCalibrationModified(bool modified) { m_calibrationModified = modified; }
    QUuid uuid() const { return m_uuid; }
    void setUuid(const QUuid& uuid) { m_uuid = uuid; }

private:
    std::mutex m_sessionDataMutex;
    std::mutex m_splineCacheMutex;
    std::mutex m_resultsCacheMutex;
    QString m_sessionFileName = QStringLiteral("");
    std::atomic<bool> m_sessionModified{false};
    std::atomic<bool> m_calibrationModified{false};
    QString m_notes;
    DataManager* m_data = nullptr;
    ReferenceMaterialManager* m_rms = nullptr;
    ResultsManager* m_results = nullptr;
    SplineManager* m_splines = nullptr;
    QUuid m_uuid;
};

OSTREL_CORE_EXPORT SessionManager& Session();
