#include "plugins/libraryprobe.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace OstrelPlugin {

QString probeLibraryLoad(const QString& path, int timeoutMs)
{
#ifdef Q_OS_UNIX
    const QByteArray file = QFile::encodeName(path);
    const pid_t child = fork();
    if (child < 0)
        return QString(); // no child: the library is loaded as it is
    if (child == 0) {
        // Only the loading happens here; nothing of the parent's state is run down on the way out.
        void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
        _exit(handle ? 0 : 1);
    }
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (done < 0 && errno != EINTR)
            return QString();
        if (timer.elapsed() > timeoutMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return QCoreApplication::translate("PluginManager", "it did not finish loading within %1 s")
                .arg(timeoutMs / 1000.0);
        }
        QThread::usleep(500);
    }
    if (WIFSIGNALED(status))
        return QCoreApplication::translate("PluginManager",
                                           "it ends the program while it loads (signal %1: %2), for example "
                                           "through an exception thrown by a static initialiser")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))));
    return QString();
#else
    Q_UNUSED(path)
    Q_UNUSED(timeoutMs)
    return QString();
#endif
}

} // namespace OstrelPlugin
