#include "batchinterruption.h"

#include "log/log.h"

#include <QDateTime>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace batchinterruption {

namespace {

// The handler only writes the signal's number into the pipe (all a handler may safely do); a thread
// of its own reads it and does the rest.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_signal{0};
std::function<void()> g_stop;
std::function<QString()> g_whereNow;

void onSignal(int signo)
{
    const int saved = errno;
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
    const QString where = g_whereNow ? g_whereNow() : QString();
    const std::string text = std::string("ostrel4: interrupted by ") + nameOf(signo) + "; " + why +
                             (where.isEmpty() ? std::string(".") : ": " + where.toStdString()) + "\n";
    const ssize_t written = ::write(2, text.data(), text.size());
    (void)written;
    ::_exit(128 + signo);
}

void watch()
{
    pthread_setname_np(pthread_self(), "signal watch");
    int signo = 0;
    while (signo == 0)
        signo = nextSignal(-1);
    g_signal = signo;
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
    if (nextSignal(kGraceSeconds * 1000) != 0)
        endNow(signo, "a second signal ended the run at once");
    endNow(signo, "the run did not stop within " + std::to_string(kGraceSeconds) + " s and was ended");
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

int finish(const QString& what)
{
    const int signo = received();
    OvLog().errorWithOrigin(QStringLiteral("The run was interrupted by %1: %2").arg(QLatin1String(nameOf(signo)), what),
                            kBatchOrigin, QDateTime::currentDateTime());
    return 128 + signo;
}

void tooLate(const QString& what)
{
    OvLog().warningWithOrigin(QStringLiteral("%1 came too late to stop the run: %2").arg(QLatin1String(nameOf(received())), what),
                              kBatchOrigin, QDateTime::currentDateTime());
}

} // namespace batchinterruption
