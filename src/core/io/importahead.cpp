#include "io/importahead.h"

#include "importer/abstractimporter.h"
#include "io/importsettings.h"
#include "log/log.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <future>

namespace {

thread_local ImportJournal* t_journal = nullptr;

// Files parsed ahead hold their text and their vectors until their turn: past this many bytes of files
// waiting, no further file is started before the turn reaches them.
constexpr qint64 maxAheadBytes = qint64(256) << 20;
constexpr int filesPerThread = 4;
constexpr int maxThreads = 8;

} // namespace

void ImportJournal::record(const QString& message, const QString& origin, LogEntry::LogEntryType type)
{
    m_steps.emplace_back([message, origin, type] { OvLog().newEntryWithOrigin(message, origin, type); });
}

void ImportJournal::addSignal(std::function<void()> send)
{
    m_steps.push_back(std::move(send));
}

void ImportJournal::setRest(std::function<void()> rest)
{
    m_rest = std::move(rest);
}

void ImportJournal::replay()
{
    std::vector<std::function<void()>> steps;
    steps.swap(m_steps);
    std::function<void()> rest;
    rest.swap(m_rest);
    for (const auto& step : steps)
        step();
    if (rest)
        rest();
}

ImportJournal* ImportJournal::current()
{
    return t_journal;
}

ImportJournal::Recording::Recording(ImportJournal& journal) : m_log(&journal), m_previous(t_journal)
{
    t_journal = &journal;
}

ImportJournal::Recording::~Recording()
{
    t_journal = m_previous;
}

// One file of the list. The choice is declared first so that it ends last: the rest of a parse ahead
// refers to the importer it holds.
struct ImportAhead::Job {
    Choice choice;
    std::exception_ptr choiceError;
    ImportJournal chosen;
    ImportJournal parsed;
    std::exception_ptr importError;
    bool ahead = false;     // its importData() was given to a worker
    bool collected = false; // the worker is done with it and its importer is back on the calling thread
    bool choiceShown = false;
    qint64 bytes = 0;
    std::promise<void> done;
};

ImportAhead::ImportAhead(const QStringList& files, Choose choose, int threads)
    : m_files(files), m_choose(std::move(choose))
{
    m_jobs.resize(size_t(m_files.size()));
    if (threads < 0)
        threads = std::clamp(QThread::idealThreadCount(), 1, maxThreads);
    // One file has nothing to be parsed ahead of.
    if (threads > 0 && m_files.size() > 1) {
        m_pool = std::make_unique<QThreadPool>();
        m_pool->setMaxThreadCount(threads);
        m_window = threads * filesPerThread;
    }
}

ImportAhead::~ImportAhead()
{
    if (m_pool) {
        // Files not started are not parsed at all; those being parsed are waited for.
        m_pool->clear();
        m_pool->waitForDone();
    }
    for (auto& job : m_jobs) {
        if (job && job->ahead && !job->collected && job->choice.instance)
            job->choice.instance->moveToThread(QThread::currentThread());
    }
    m_jobs.clear();
}

bool ImportAhead::parsesAhead(const AbstractImporter* importer)
{
    return importer && importer->metaObject()->indexOfClassInfo("parsesAhead") >= 0;
}

void ImportAhead::fill(int turn)
{
    const int count = int(m_files.size());
    while (m_next < count
           && (m_next <= turn || (m_next - turn <= m_window && m_aheadBytes < maxAheadBytes)))
        submit(m_next++);
}

void ImportAhead::submit(int k)
{
    auto job = std::make_unique<Job>();
    Job* j = job.get();
    m_jobs[size_t(k)] = std::move(job);
    const QString& file = m_files.at(k);
    {
        // Without workers the choice is made at the turn and logs as it goes.
        std::unique_ptr<ImportJournal::Recording> recording;
        if (m_pool)
            recording = std::make_unique<ImportJournal::Recording>(j->chosen);
        try {
            j->choice = m_choose(file);
        } catch (...) {
            j->choiceError = std::current_exception();
        }
    }
    if (!m_pool || !parsesAhead(j->choice.instance.get()))
        return;
    j->ahead = true;
    j->bytes = QFileInfo(file).size();
    m_aheadBytes += j->bytes;
    AbstractImporter* importer = j->choice.instance.get();
    // The worker takes the importer (with whatever it makes as its children) to its thread, and
    // leaves it without a thread for the calling thread to take back.
    importer->moveToThread(nullptr);
    m_pool->start(QRunnable::create([j, importer] {
        importer->moveToThread(QThread::currentThread());
        {
            const ImportSettings::Scope settings;
            const ImportJournal::Recording recording(j->parsed);
            try {
                importer->importData();
            } catch (...) {
                j->importError = std::current_exception();
            }
        }
        importer->moveToThread(nullptr);
        j->done.set_value();
    }));
}

void ImportAhead::collect(Job& job)
{
    if (!job.ahead || job.collected)
        return;
    job.done.get_future().wait();
    job.choice.instance->moveToThread(QThread::currentThread());
    job.collected = true;
    m_aheadBytes -= job.bytes;
}

void ImportAhead::release(int upTo)
{
    for (; m_released < upTo && m_released < int(m_jobs.size()); ++m_released) {
        auto& job = m_jobs[size_t(m_released)];
        if (!job)
            continue;
        collect(*job);
        job.reset();
    }
}

ImportAhead::Choice& ImportAhead::choice(int i)
{
    release(i);
    fill(i);
    Job& job = *m_jobs[size_t(i)];
    if (!job.choiceShown) {
        job.choiceShown = true;
        job.chosen.replay();
        if (job.choiceError)
            std::rethrow_exception(job.choiceError);
    }
    return job.choice;
}

void ImportAhead::importData(int i)
{
    choice(i);
    Job& job = *m_jobs[size_t(i)];
    if (!job.ahead) {
        if (job.choice.instance)
            job.choice.instance->importData();
        return;
    }
    collect(job);
    job.parsed.replay();
    if (job.importError)
        std::rethrow_exception(job.importError);
}

void ImportAhead::skip(int i)
{
    release(i);
    // A file not chosen yet is not chosen at all.
    if (i >= m_next)
        m_next = i + 1;
    auto& job = m_jobs[size_t(i)];
    if (job)
        collect(*job);
    job.reset();
    m_released = std::max(m_released, i + 1);
}
