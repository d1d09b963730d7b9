#pragma once

#include "exporter/exportconfig.h"
#include "ostrelcore_global.h"
#include "records/selection.h"
#include "records/selectiongroup.h"
#include "records/timeseriesdata.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

struct ExportOptions;

// Base of every exporter plug-in: the output file, the export configuration, the channels, groups
// and selections it names, the sorting of selections, and the run on the calling thread or the pool
// as a task of the session.
class OSTREL_CORE_EXPORT AbstractExporter : public QObject
{
    Q_OBJECT
public:
    enum SortOption { SortByGroup = 0, SortByTime = 1, SortByLabel = 2 };

    AbstractExporter();
    ~AbstractExporter() override;

    QString fileName() const { return m_fileName; }
    void setFileName(const QString& fileName) { m_fileName = fileName; }
    ExportConfig config() const { return m_config; }
    void setConfig(const ExportConfig& config) { m_config = config; }

    QList<QSharedPointer<TimeSeriesData>> listOfChannelsToExport();
    QList<QSharedPointer<SelectionGroup>> listOfGroupsToExport();
    QList<QSharedPointer<Selection>> listOfSelectionsToExport();
    // The names the option "channels" or "groups" of a configuration gives that are neither a
    // category word nor a channel (or group) of the session, in their order; *named is how many names
    // it gives (empty ones not counted; none means every channel or group).
    static QStringList unmatchedNames(const ExportConfig& config, const QString& key, int* named = nullptr);
    // What the configuration names of "groups" and "channels" that the session lacks, one text per
    // key ("the session has no channel \"X\" (named in \"channels\")"). *nothingLeft is set when a
    // key names only such ones, so that the export would hold nothing.
    static QStringList missingNames(const ExportConfig& config, bool* nothingLeft);
    // What an export of the configuration holds nothing of, one clause each: only the table of
    // imported files when no section of results, time series, statistics, values, reports or log
    // is asked for; a group named in "groups" that has no selections; no selection at all among the
    // groups exported, where results, time series or group statistics are asked for. Empty when
    // every part asked for has something to hold.
    static QStringList emptyParts(const ExportConfig& config);
    // Stable sorts, one per option in the order given: the last option is the primary key.
    QList<QSharedPointer<Selection>> sortSelections(const QList<AbstractExporter::SortOption>& options);

    // True once an export has failed; whoever started it reads it after finished().
    bool failed() const { return m_failed; }
    // True while exportData() runs on the pool.
    bool isRunning() const { return m_future.isRunning(); }
    // Deferred deletion that waits for a pool run to return (finished() is emitted inside the run).
    void deleteLaterWhenDone();
    // Waits for a pool run to return (one not yet started is cancelled). Called by the destructor of
    // OstrelPlugin::Instance, while the whole exporter still exists.
    void waitForPoolRun();

public slots:
    virtual void exportData() = 0;
    void exportDataAsync();

signals:
    void finished();
    void task(QString title);
    void progress(int percent);
    void message(QString message);

protected:
    void setFailed(bool failed = true) { m_failed = failed; }
    // Called by exportDataAsync() on the calling thread just before the run starts there or on the
    // pool: the place for what may only be read on that thread (pixmaps of the session's reports).
    virtual void prepareRun() {}
    // One run on this thread: registers the task with the session when this is the session's thread
    // and nobody has, clears failed() and calls run. An exception from run, or failed() set by it,
    // ends the export with failed() and one finished(); an exception is logged with failureText (%1
    // the file, %2 the step under way, %3 the reason) at origin with the step.
    void runGuarded(const std::function<void(QString& step)>& run, const QString& failureText, const QString& origin);
    // Leaves the laser positions out of this run, in the options and in the configuration.
    void leaveOutPositions(ExportOptions& options);

    QString m_fileName;
    ExportConfig m_config;
    QFuture<void> m_future;
    QFutureWatcher<void> m_watcher;

private:
    // exportData() on a pool thread: an exception ends the export as a logged failure with
    // finished(), so that nobody waits for ever.
    void runOnPool();
    // The items of a ";"-separated choice option, and whether one of them is a category word (in
    // the interface language or in English, so that saved configurations survive a language change).
    QStringList choiceItems(const QString& key) const;
    static QStringList choiceItems(const ExportConfig& config, const QString& key);
    static bool hasCategory(const QStringList& items, const char* word);
    static QList<QSharedPointer<SelectionGroup>> groupsToExport(const ExportConfig& config);

    bool m_failed = false;
};
