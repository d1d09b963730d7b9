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

constexpr int kMaximumLanes = 4;
constexpr int kLibrariesPerLane = 8; // fewer libraries than this share one child

// The libraries of one lane, one after the other in a child, a new child after one that ended it.
QHash<QString, QString> probeLane(const QStringList& paths, int timeoutMs)
{
    QHash<QString, QString> refused;
#ifdef Q_OS_UNIX
    QVector<QByteArray> files;
    for (const QString& path : paths)
        files.append(QFile::encodeName(path));

    int first = 0;
    while (first < files.size()) {
        int fds[2];
        if (pipe(fds) != 0)
            return refused;
        const pid_t child = fork();
        if (child < 0) {
            close(fds[0]);
            close(fds[1]);
            return refused;
        }
        if (child == 0) {
            // Only the loading happens here: the index of each library goes to the parent before it
            // is loaded, -1 after the last; nothing of the parent's state is run down on the way out.
            // An exception that leaves a static initialiser may come out of dlopen here: the child must
            // never go on with the parent's work.
            close(fds[0]);
            try {
                for (int i = first; i < files.size(); ++i) {
                    if (write(fds[1], &i, sizeof i) != ssize_t(sizeof i))
                        _exit(kCannotTell);
                    dlopen(files.at(i).constData(), RTLD_NOW | RTLD_LOCAL);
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
        bool finished = false;
        bool timedOut = false;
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
            if (index < 0) {
                finished = true;
                break;
            }
            current = index;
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
    return refused;
}

} // namespace

QHash<QString, QString> probeLibraryLoads(const QStringList& paths, int timeoutMs)
{
    // A few lanes of consecutive libraries, each with its own child, side by side: the loads (the
    // dynamic linker's symbol look-ups) take most of a scan of many plug-ins.
    const int lanes = std::max(1, std::min({kMaximumLanes, QThread::idealThreadCount(), int(paths.size()) / kLibrariesPerLane}));
    if (lanes == 1)
        return probeLane(paths, timeoutMs);
    std::vector<QHash<QString, QString>> found(static_cast<size_t>(lanes));
    std::vector<std::thread> threads;
    const int per = (int(paths.size()) + lanes - 1) / lanes;
    for (int lane = 0; lane < lanes; ++lane)
        threads.emplace_back([&, lane] { found[size_t(lane)] = probeLane(paths.mid(lane * per, per), timeoutMs); });
    for (std::thread& t : threads)
        t.join();
    QHash<QString, QString> refused;
    for (const auto& lane : found)
        for (auto it = lane.constBegin(); it != lane.constEnd(); ++it)
            refused.insert(it.key(), it.value());
    return refused;
}

} // namespace OstrelPlugin
