#include "plugins/libraryprobe.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace OstrelPlugin {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PluginManager", text);
}

// Exit codes of the child.
constexpr int kCannotTell = 2; // the pipe failed
constexpr int kThrew = 3;      // an exception came out of loading a library

// Marks, in the child's report, a library the dynamic linker refused; the length of its text and the
// text follow.
constexpr int kRefusedMark = -2;
constexpr int kMaximumReasonBytes = 2048;

// Reads exactly size bytes from the pipe; false when the child is gone before.
bool readAll(int fd, void* data, size_t size)
{
    char* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

constexpr int kMaximumLanes = 4;
constexpr int kLibrariesPerLane = 8; // fewer libraries than this share one child

// The libraries of one lane, one after the other in a child, a new child after one that ended it.
LibraryProbe probeLane(const QStringList& paths, int timeoutMs)
{
    LibraryProbe probe;
    QHash<QString, QString>& refused = probe.refused;
#ifdef Q_OS_UNIX
    QVector<QByteArray> files;
    for (const QString& path : paths)
        files.append(QFile::encodeName(path));

    int first = 0;
    while (first < files.size()) {
        int fds[2];
        if (pipe(fds) != 0)
            return probe;
        const pid_t child = fork();
        if (child < 0) {
            close(fds[0]);
            close(fds[1]);
            return probe;
        }
        if (child == 0) {
            // Only the loading happens here: the index of each library goes to the parent before it
            // is loaded, the dynamic linker's text after one it refused (one write, below the size
            // the pipe writes whole), -1 after the last; nothing of the parent's state is run down on
            // the way out.
            // An exception that leaves a static initialiser may come out of dlopen here: the child must
            // never go on with the parent's work.
            close(fds[0]);
            try {
                for (int i = first; i < files.size(); ++i) {
                    if (write(fds[1], &i, sizeof i) != ssize_t(sizeof i))
                        _exit(kCannotTell);
                    if (dlopen(files.at(i).constData(), RTLD_NOW | RTLD_LOCAL))
                        continue;
                    const char* text = dlerror();
                    char report[2 * sizeof(int) + kMaximumReasonBytes];
                    const int length = text ? int(strnlen(text, kMaximumReasonBytes)) : 0;
                    const int mark = kRefusedMark;
                    memcpy(report, &mark, sizeof mark);
                    memcpy(report + sizeof mark, &length, sizeof length);
                    if (length > 0)
                        memcpy(report + 2 * sizeof(int), text, size_t(length));
                    const ssize_t size = ssize_t(2 * sizeof(int)) + length;
                    if (write(fds[1], report, size_t(size)) != size)
                        _exit(kCannotTell);
                }
            } catch (...) {
                _exit(kThrew);
            }
            const int end = -1;
            const bool told = write(fds[1], &end, sizeof end) == ssize_t(sizeof end);
            _exit(told ? 0 : kCannotTell);
        }
        close(fds[1]);

        int current = first - 1;
        bool currentRefused = false; // the dynamic linker refused the library at current
        bool finished = false;
        bool timedOut = false;
        // The library at current has loaded cleanly once the child goes on past it.
        const auto passed = [&] {
            if (current >= first && !currentRefused)
                probe.loadedCleanly.insert(paths.at(current));
        };
        for (;;) {
            pollfd p{fds[0], POLLIN, 0};
            const int ready = poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                timedOut = ready == 0;
                break;
            }
            int index = 0;
            const ssize_t n = read(fds[0], &index, sizeof index);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != ssize_t(sizeof index))
                break; // the child is gone
            if (index == kRefusedMark) {
                int length = 0;
                QByteArray text;
                if (!readAll(fds[0], &length, sizeof length) || length < 0 || length > kMaximumReasonBytes)
                    break;
                text.resize(length);
                if (!readAll(fds[0], text.data(), size_t(length)))
                    break;
                if (current >= first) {
                    currentRefused = true;
                    const QString reason = QString::fromLocal8Bit(text).trimmed();
                    refused.insert(paths.at(current),
                                   reason.isEmpty() ? tr("the dynamic linker refused it") : reason);
                    probe.notLoadable.insert(paths.at(current));
                }
                continue;
            }
            if (index < 0) {
                passed();
                finished = true;
                break;
            }
            if (index < first || index >= files.size())
                break; // not the child's protocol
            passed();
            current = index;
            currentRefused = false;
        }
        close(fds[0]);
        if (timedOut)
            kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (finished || current < first ||
            (WIFEXITED(status) && WEXITSTATUS(status) == kCannotTell))
            break; // all loaded, or the child could not report: nothing more to learn
        if (currentRefused) {
            // Refused by the dynamic linker, then the child ended: the rest of the lane goes on in a
            // new child.
            first = current + 1;
            continue;
        }
        const QString path = paths.at(current);
        if (WIFEXITED(status) && WEXITSTATUS(status) == kThrew)
            refused.insert(path, tr("it throws an exception while it loads (a static initialiser)"));
        else if (timedOut)
            refused.insert(path, tr("it did not finish loading within %1 s").arg(timeoutMs / 1000.0));
        else if (WIFSIGNALED(status))
            refused.insert(path, tr("it ends the program while it loads (signal %1: %2), for example through an "
                                    "exception thrown by a static initialiser")
                                     .arg(WTERMSIG(status))
                                     .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status)))));
        else
            refused.insert(path, tr("it ends the program while it loads (exit code %1)").arg(WEXITSTATUS(status)));
        first = current + 1;
    }
#else
    Q_UNUSED(paths)
    Q_UNUSED(timeoutMs)
#endif
    return probe;
}

} // namespace

LibraryProbe probeLibraryLoads(const QStringList& paths, int timeoutMs)
{
    // A few lanes of consecutive libraries, each with its own child, side by side: the loads (the
    // dynamic linker's symbol look-ups) take most of a scan of many plug-ins.
    const int lanes = std::max(1, std::min({kMaximumLanes, QThread::idealThreadCount(), int(paths.size()) / kLibrariesPerLane}));
    if (lanes == 1)
        return probeLane(paths, timeoutMs);
    std::vector<LibraryProbe> found(static_cast<size_t>(lanes));
    std::vector<std::thread> threads;
    const int per = (int(paths.size()) + lanes - 1) / lanes;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&, lane] { found[size_t(lane)] = probeLane(paths.mid(lane * per, per), timeoutMs); });
    for (std::thread& t : threads)
        t.join();
    LibraryProbe all;
    for (const LibraryProbe& lane : found) {
        for (auto it = lane.refused.constBegin(); it != lane.refused.constEnd(); ++it)
            all.refused.insert(it.key(), it.value());
        all.notLoadable.unite(lane.notLoadable);
        all.loadedCleanly.unite(lane.loadedCleanly);
    }
    return all;
}

} // namespace OstrelPlugin
