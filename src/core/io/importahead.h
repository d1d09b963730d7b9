#pragma once

#include "log/logrecorder.h"
#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class AbstractImporter;
class QThreadPool;

// What an import did ahead of its turn, to be done at its turn on the thread that hands the files
// over: the log entries it made and the signals its importer sent, in the order it made them, and the
// rest of the import (the hand-off to the data manager), which runs after them.
class OSTREL_CORE_EXPORT ImportJournal : public LogRecorder
{
public:
    void record(const QString& message, const QString& origin, LogEntry::LogEntryType type) override;
    void addSignal(std::function<void()> send);
    void setRest(std::function<void()> rest);

    // Logs the entries and sends the signals, in order, then runs the rest; the journal is empty after.
    void replay();

    // The journal recording on this thread, or null: while one records, an instrument import parses
    // its file and leaves its hand-off to the journal's rest.
    static ImportJournal* current();

    // Records what this thread logs and imports into the journal while it lives.
    class OSTREL_CORE_EXPORT Recording
    {
    public:
        explicit Recording(ImportJournal& journal);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        LogRecorder::Scope m_log;
        ImportJournal* m_previous;
    };

private:
    std::vector<std::function<void()>> m_steps;
    std::function<void()> m_rest;
};

// Reads and parses the files of a list on worker threads ahead of their turn, and hands each over at
// its turn on the calling thread, in list order: the data manager receives the same files in the same
// order, the log holds the same entries in the same order, and the importers send the same signals on
// the calling thread, as when every file is imported at its turn. The importer of each file is chosen
// on the calling thread a few files ahead of its turn (the choice's log entries wait for the turn too).
// Only importers that declare the class information "parsesAhead" are parsed ahead; the others import
// at their turn. At most a window of files (a few per thread, and a bounded number of bytes) waits
// parsed for its turn.
class OSTREL_CORE_EXPORT ImportAhead
{
public:
    struct Choice {
        QString importer;                           // the importer's name; empty when none was chosen
        std::unique_ptr<AbstractImporter> instance; // made for the file, its file name set; may be null
        QString failure;                            // why no importer could be made, when that was the case
    };
    // Chooses the importer of a file; runs on the calling thread. What it throws is thrown at the turn.
    using Choose = std::function<Choice(const QString& file)>;

    // threads < 0: one per core, at most 8; 0: every file is imported at its turn, as one after another.
    ImportAhead(const QStringList& files, Choose choose, int threads = -1);
    // Waits for the work in flight; what was parsed and not handed over is dropped.
    ~ImportAhead();
    ImportAhead(const ImportAhead&) = delete;
    ImportAhead& operator=(const ImportAhead&) = delete;

    // The turns run in ascending order of the files; each file is either imported or skipped.
    // File i's choice: what the choice logged is logged now, what it threw is thrown now.
    Choice& choice(int i);
    // Imports file i with its chosen importer: what its parse did ahead is logged and signalled now and
    // the file is handed over; an importer that is not parsed ahead imports now. What the import threw
    // is thrown now.
    void importData(int i);
    // File i is not imported: what was made of it is dropped unlogged.
    void skip(int i);

    // Whether an importer may run its parse off its turn (it declares "parsesAhead").
    static bool parsesAhead(const AbstractImporter* importer);

private:
    struct Job;
    void fill(int turn);
    void submit(int k);
    // Waits for file i's parse ahead and takes its importer back to this thread.
    void collect(Job& job);
    void release(int upTo);

    QStringList m_files;
    Choose m_choose;
    std::unique_ptr<QThreadPool> m_pool;
    std::vector<std::unique_ptr<Job>> m_jobs;
    int m_next = 0;      // the first file not chosen yet
    int m_released = 0;  // the files before it are dropped
    int m_window = 0;    // files chosen ahead of the turn at most
    qint64 m_aheadBytes = 0;
};
