#include "plugins/libraryprobe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <memory>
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

// The libraries of one lane and the child that loads them now, if any.
struct Lane
{
    QStringList paths;
    QVector<QByteArray> files;
    int first = 0; // the first library the child serves
    pid_t child = -1;
    int fd = -1; // the reading end of the child's pipe
};

#ifdef Q_OS_UNIX
// Starts a child that loads the lane's libraries from first on; false when there is none to start
// (no pipe, no process).
bool startChild(Lane& lane)
{
    const QVector<QByteArray>& files = lane.files;
    const int first = lane.first;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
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
    lane.child = child;
    lane.fd = fds[0];
    return true;
}

// Ends the lane's child, if it still runs, and waits for it.
void stopChild(Lane& lane)
{
    if (lane.child < 0)
        return;
    close(lane.fd);
    kill(lane.child, SIGKILL);
    while (waitpid(lane.child, nullptr, 0) < 0 && errno == EINTR) {
    }
    lane.child = -1;
    lane.fd = -1;
}
#endif

Lane laneOf(const QStringList& paths)
{
    Lane lane;
    lane.paths = paths;
    for (const QString& path : paths)
        lane.files.append(QFile::encodeName(path));
    return lane;
}

// Reads what the children of a lane report, the child started already or one started here, a new
// child after one that ended it.
LibraryProbe collectLane(Lane& lane, int timeoutMs)
{
    LibraryProbe probe;
    QHash<QString, QString>& refused = probe.refused;
#ifdef Q_OS_UNIX
    const QStringList& paths = lane.paths;
    const QVector<QByteArray>& files = lane.files;
    int& first = lane.first;
    while (first < files.size()) {
        if (lane.child < 0 && !startChild(lane))
            return probe;
        const pid_t child = lane.child;
        const int fd = lane.fd;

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
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, timeoutMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                timedOut = ready == 0;
                break;
            }
            int index = 0;
            const ssize_t n = read(fd, &index, sizeof index);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != ssize_t(sizeof index))
                break; // the child is gone
            if (index == kRefusedMark) {
                int length = 0;
                QByteArray text;
                if (!readAll(fd, &length, sizeof length) || length < 0 || length > kMaximumReasonBytes)
                    break;
                text.resize(length);
                if (!readAll(fd, text.data(), size_t(length)))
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
        close(fd);
        lane.child = -1;
        lane.fd = -1;
        if (timedOut)
            kill(child, SIGKILL);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal sent to it from outside (Ctrl+C reaches the whole process group, as
        // a hang-up does) says nothing of the library it was loading.
        const bool stoppedFromOutside = WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM ||
                                                                WTERMSIG(status) == SIGHUP);
        if (finished || current < first || stoppedFromOutside ||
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
        else if (timedOut) {
            refused.insert(path, tr("it did not finish loading within %1 s").arg(timeoutMs / 1000.0));
            probe.timedOut.insert(path);
        }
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
    Q_UNUSED(lane)
    Q_UNUSED(timeoutMs)
#endif
    return probe;
}

// A few lanes of consecutive libraries, each with its own child, side by side: the loads (the dynamic
// linker's symbol look-ups) take most of a scan of many plug-ins.
std::vector<Lane> lanesOf(const QStringList& paths)
{
    const int lanes = std::max(1, std::min({kMaximumLanes, QThread::idealThreadCount(), int(paths.size()) / kLibrariesPerLane}));
    const int per = (int(paths.size()) + lanes - 1) / lanes;
    std::vector<Lane> all;
    for (int lane = 0; lane < lanes; ++lane)
        all.push_back(laneOf(lanes == 1 ? paths : QStringList(paths.mid(lane * per, per))));
    return all;
}

// Reads every lane's reports, the lanes side by side, and ends them all.
LibraryProbe collectLanes(std::vector<Lane>& lanes, int timeoutMs)
{
    if (lanes.size() == 1)
        return collectLane(lanes.front(), timeoutMs);
    std::vector<LibraryProbe> found(lanes.size());
    std::vector<std::thread> threads;
    for (size_t lane = 0; lane < lanes.size(); ++lane)
        threads.emplace_back([&, lane] { found[lane] = collectLane(lanes[lane], timeoutMs); });
    for (std::thread& t : threads)
        t.join();
    LibraryProbe all;
    for (const LibraryProbe& lane : found) {
        for (auto it = lane.refused.constBegin(); it != lane.refused.constEnd(); ++it)
            all.refused.insert(it.key(), it.value());
        all.notLoadable.unite(lane.notLoadable);
        all.timedOut.unite(lane.timedOut);
        all.loadedCleanly.unite(lane.loadedCleanly);
    }
    return all;
}

// What a library file was when it was probed: a file replaced since is not the one probed.
QVector<QPair<qint64, qint64>> fileStates(const QStringList& paths)
{
    QVector<QPair<qint64, qint64>> states;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        states.append({info.size(), info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1});
    }
    return states;
}

// The probe started ahead of the scan: its libraries, their files' states and its children, which
// run while the program goes on.
struct EarlyProbe
{
    QStringList paths;
    QVector<QPair<qint64, qint64>> states;
    std::vector<Lane> lanes;
    int timeoutMs = 0;

    ~EarlyProbe()
    {
#ifdef Q_OS_UNIX
        for (Lane& lane : lanes)
            stopChild(lane);
#endif
    }
};

std::unique_ptr<EarlyProbe>& earlyProbe()
{
    static std::unique_ptr<EarlyProbe> probe;
    return probe;
}

} // namespace

LibraryProbe probeLibraryLoads(const QStringList& paths, int timeoutMs)
{
    std::vector<Lane> lanes = lanesOf(paths);
    return collectLanes(lanes, timeoutMs);
}

bool startEarlyProbe(const QStringList& paths, int timeoutMs)
{
    earlyProbe().reset();
#ifdef Q_OS_UNIX
    auto probe = std::make_unique<EarlyProbe>();
    probe->paths = paths;
    probe->states = fileStates(paths);
    probe->timeoutMs = timeoutMs;
    probe->lanes = lanesOf(paths);
    // The children are made here, one after the other by this thread; a lane whose child could not
    // be made gets one when the answer is collected.
    for (Lane& lane : probe->lanes)
        if (!lane.files.isEmpty())
            startChild(lane);
    earlyProbe() = std::move(probe);
    return true;
#else
    Q_UNUSED(paths)
    Q_UNUSED(timeoutMs)
    return false;
#endif
}

std::optional<LibraryProbe> takeEarlyProbe(const QStringList& paths)
{
    std::unique_ptr<EarlyProbe> probe = std::move(earlyProbe());
    if (!probe || probe->paths != paths || probe->states != fileStates(paths))
        return std::nullopt; // its children are ended as it goes
    return collectLanes(probe->lanes, probe->timeoutMs);
}

void dropEarlyProbe()
{
    earlyProbe().reset();
}

bool processHasOneThread()
{
#ifdef Q_OS_LINUX
    // Every thread of the process has a folder here.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
#else
    return false;
#endif
}

} // namespace OstrelPlugin
