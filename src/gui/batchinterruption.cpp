#include "batchinterruption.h"

#include "log/log.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace batchinterruption {

namespace {

// The handler only notes the first signal and writes the number into the pipe (all a handler may
// safely do); a thread of its own reads it and does the rest.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::function<void()> g_stop;
std::function<QString()> g_whereNow;
// Where the run is: under way, its work over (runEnded), or being ended at once by the watch thread.
enum RunState { Running, Ended, EndingNow };
std::atomic<int> g_state{Running};
// The byte that wakes the watch thread when the run has ended; no signal has this number.
constexpr unsigned char kWake = 0xff;
std::mutex g_folderMutex;
std::string g_folder;

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

void onSignal(int signo)
{
    const int saved = errno;
    // Known at once (a lock-free store is safe here), so that a run asking just after it gets it.
    int none = 0;
    g_signal.compare_exchange_strong(none, signo);
    const unsigned char byte = static_cast<unsigned char>(signo);
    const ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = saved;
}

const char* nameOf(int signo)
{
    switch (signo) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

// Reads one signal number from the pipe; 0 when none came within timeoutMs (-1: wait for ever).
int nextSignal(int timeoutMs)
{
    pollfd ready{g_pipe[0], POLLIN, 0};
    int n = 0;
    do {
        n = ::poll(&ready, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0)
        return 0;
    unsigned char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(g_pipe[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? int(byte) : 0;
}

// Ends the process at once: the run did not stop. Says how far it got, since the step under way may
// have written part of its work. Written with write(2): other threads may hold the locks of the C
// library's streams.
[[noreturn]] void endNow(int signo, const std::string& why)
{
    g_state = EndingNow;
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_folder.empty())
            ::nftw(g_folder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    const QString where = g_whereNow ? g_whereNow() : QString();
    const std::string text = std::string("ostrel4: interrupted by ") + nameOf(signo) + "; " + why +
                             (where.isEmpty() ? std::string(".") : ": " + where.toStdString()) + "\n";
    const ssize_t written = ::write(2, text.data(), text.size());
    (void)written;
    ::_exit(128 + signo);
}

bool isSignal(int byte)
{
    return byte != 0 && byte != kWake;
}

void watch()
{
    pthread_setname_np(pthread_self(), "signal watch");
    int signo = 0;
    while (!isSignal(signo))
        signo = nextSignal(-1);
    // A run whose work is over has nothing left to stop.
    if (g_state.load() == Running) {
        try {
            // The stop may need the interpreter lock, which a script in a long C call holds: the grace
            // time below runs whatever it does.
            std::thread([] {
                pthread_setname_np(pthread_self(), "batch stop");
                if (g_stop)
                    g_stop();
            }).detach();
        } catch (const std::system_error&) {
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kGraceSeconds);
    for (;;) {
        int waitMs = -1;
        if (g_state.load() == Running)
            waitMs = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
        const int next = nextSignal(waitMs);
        if (isSignal(next))
            endNow(signo, "a second signal ended the run at once");
        if (next == kWake)
            continue;
        // The grace time is over: the run is ended unless its work ended first.
        int running = Running;
        if (g_state.compare_exchange_strong(running, EndingNow))
            endNow(signo, "the run did not stop within " + std::to_string(kGraceSeconds) + " s and was ended");
    }
}

} // namespace

void install(std::function<void()> stop, std::function<QString()> whereNow)
{
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC) != 0)
        return;
    g_stop = std::move(stop);
    g_whereNow = std::move(whereNow);
    try {
        std::thread(watch).detach();
    } catch (const std::system_error&) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int received()
{
    return g_signal.load();
}

int runEnded()
{
    int running = Running;
    if (g_state.compare_exchange_strong(running, Ended)) {
        const int signo = g_signal.load();
        if (g_pipe[1] >= 0) {
            const ssize_t written = ::write(g_pipe[1], &kWake, 1);
            (void)written;
        }
        return signo;
    }
    if (running == EndingNow)
        for (;;)
            ::pause();
    return g_signal.load();
}

void removeWhenEndedAtOnce(const QString& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_folder = QFile::encodeName(folder).toStdString();
}

int finish(const QString& what)
{
    const int signo = received();
    OvLog().errorWithOrigin(QStringLiteral("The run was interrupted by %1: %2").arg(QLatin1String(nameOf(signo)), what),
                            kBatchOrigin, QDateTime::currentDateTime());
    return 128 + signo;
}

void tooLate(const QString& what, const QString& stopped)
{
    OvLog().warningWithOrigin(QStringLiteral("%1 came too late to stop %2: %3").arg(QLatin1String(nameOf(received())), stopped, what),
                              kBatchOrigin, QDateTime::currentDateTime());
}

} // namespace batchinterruption
