#include "batchinterruption.h"

#include "log/log.h"
#include "writers/outputfile.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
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
// The process that installed the handlers: a child made from it by fork() inherits them, and the
// pipe, but is not the run.
std::atomic<pid_t> g_owner{0};
// The thread that installed them, woken by wakeMainThread, and whether its wake signal has our handler.
pthread_t g_mainThread;
std::atomic<bool> g_wakeInstalled{false};
// The signal that wakes it: one whose default is to be ignored, so that one sent from outside
// changes nothing either.
constexpr int kWakeSignal = SIGURG;
// The run folder's path, read by signal handlers without a lock: each path set is a new string, never
// freed (a handler may be reading the one before).
std::atomic<const char*> g_folder{nullptr};
// How deep the run folder's own folders go: the settings of each organisation are a folder of files.
constexpr int kFolderDepth = 4;

// Removes what the open folder holds, its folders down to `depth` levels, with calls a signal handler
// may make. A listing read while its entries go may pass over some, so it is read again until a
// reading removes nothing.
void emptyFolder(int fd, int depth)
{
    alignas(dirent64) char buffer[2048];
    for (int reading = 0; reading < 64; ++reading) {
        if (::lseek(fd, 0, SEEK_SET) != 0)
            return;
        bool removed = false;
        ssize_t n = 0;
        while ((n = ::getdents64(fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                    continue;
                if (::unlinkat(fd, name, 0) == 0) {
                    removed = true;
                    continue;
                }
                if (errno != EISDIR || depth <= 0)
                    continue;
                const int inner = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (inner >= 0) {
                    emptyFolder(inner, depth - 1);
                    ::close(inner);
                }
                if (::unlinkat(fd, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!removed)
            return;
    }
}

// The default action of the signal, taken now: the process ends as it would have without the handler
// (once the handler returns, the signal being blocked while it runs).
void endAsWithoutUs(int signo)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    ::raise(signo);
}

// Every signal but SIGINT and SIGTERM whose default action ends the process (SIGKILL and SIGSTOP
// cannot be caught): the faults are the crash handler's once it is installed, which removes the
// folder itself.
void onEnding(int signo)
{
    const int saved = errno;
    removeRunFolder();
    endAsWithoutUs(signo);
    errno = saved;
}

// Does nothing: its coming, handled without restarting, ends the wait the thread is in.
void onWake(int)
{
}

void onSignal(int signo)
{
    const int saved = errno;
    // A child made by fork() (a library probe, a script's pool of processes) is not the run: it ends
    // as it would without us, and never writes into the run's pipe.
    if (::getpid() != g_owner.load()) {
        endAsWithoutUs(signo);
        errno = saved;
        return;
    }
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
    removeRunFolder();
    // The temporary files of the saves under way go too, within a time limit: an unlink in a hung
    // folder (a stalled network share) must not keep the process from ending.
    auto removed = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread([removed] {
            outputfile::removeTemporaryFilesAtEnd();
            *removed = true;
        }).detach();
        for (int waited = 0; waited < 200 && !*removed; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } catch (const std::system_error&) {
        // No thread to be had: the files stay where they are.
    }
    const QString where = g_whereNow ? g_whereNow() : QString();
    const std::string text = std::string("ostrel4: interrupted by ") + nameOf(signo) + "; " + why +
                             (where.isEmpty() ? std::string(".") : ": " + where.toStdString()) + "\n";
    const ssize_t written = ::write(2, text.data(), text.size());
    (void)written;
    // A thread still running may have written a setting meanwhile, which makes the folder again.
    removeRunFolder();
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
    g_owner = ::getpid();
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

    // The other endings. A signal ignored or handled already (nohup's SIGHUP, a SIGPIPE ignored) is
    // left as it is.
    struct sigaction ending = {};
    ending.sa_handler = onEnding;
    sigemptyset(&ending.sa_mask);
    ending.sa_flags = SA_RESTART | SA_ONSTACK;
    const auto takeOver = [&ending](int signo) {
        struct sigaction current = {};
        if (::sigaction(signo, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL)
            ::sigaction(signo, &ending, nullptr);
    };
    for (int signo : {SIGHUP, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
                      SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS})
        takeOver(signo);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo)
        takeOver(signo);
    // exit() from anywhere (a library, a script through ctypes) runs no destructor of the run's.
    std::atexit(removeRunFolder);

    g_mainThread = pthread_self();
    struct sigaction wake = {};
    wake.sa_handler = onWake;
    sigemptyset(&wake.sa_mask);
    struct sigaction current = {};
    if (::sigaction(kWakeSignal, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL &&
        ::sigaction(kWakeSignal, &wake, nullptr) == 0)
        g_wakeInstalled = true;
}

void wakeMainThread()
{
    if (g_wakeInstalled.load())
        ::pthread_kill(g_mainThread, kWakeSignal);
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

void setRunFolder(const QString& folder)
{
    if (folder.isEmpty()) {
        g_folder = nullptr;
        return;
    }
    const QByteArray path = QFile::encodeName(folder);
    char* kept = new char[size_t(path.size()) + 1];
    std::memcpy(kept, path.constData(), size_t(path.size()) + 1);
    g_folder = kept;
}

void removeRunFolder()
{
    const char* path = g_folder.load();
    if (!path || g_owner.load() != ::getpid())
        return;
    const int saved = errno;
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        emptyFolder(fd, kFolderDepth);
        ::close(fd);
        ::rmdir(path);
    }
    errno = saved;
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
