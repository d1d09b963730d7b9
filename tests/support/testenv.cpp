/*
 * Gives tests their folders and lets them drive Qt's event loop by hand. Blocker file and default
 * picture folder lie in homeDir(), and both event functions send DeferredDelete events themselves,
 * because processEvents() alone does not deliver them.
 */
#include "testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QEvent>
#include <QThread>

#include <cstdio>

namespace ostreltest {

QString sourceDir()
{
    const QByteArray dir = qgetenv("OSTREL_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(OSTREL_TEST_SOURCE_DIR) : QString::fromLocal8Bit(dir);
}

QString unreachablePath(const QString& name)
{
    const QString blocker = QDir(homeDir()).filePath(QStringLiteral("not-a-folder"));
    // Written on the first call and reused afterwards. Its text does not matter, only that a plain
    // file holds the name.
    if (!QFile::exists(blocker)) {
        QFile file(blocker);
        if (file.open(QIODevice::WriteOnly)) file.write("a plain file: nothing can lie below it\n");
    }
    return blocker + QLatin1Char('/') + name;
}

QString screenshotDir()
{
    // The static's initialiser runs once, so the line is printed once and a later change of the
    // variable has no effect.
    static const QString folder = [] {
        const QString chosen = qEnvironmentVariable("OSTREL_SCREENSHOT_DIR");
        const QString dir = chosen.isEmpty() ? QDir(homeDir()).filePath(QStringLiteral("screenshots"))
                                             : QDir(chosen).absolutePath();
        QDir().mkpath(dir);
        std::printf("Screenshots of this run: %s%s\n", qPrintable(QDir::toNativeSeparators(dir)),
                    chosen.isEmpty() ? " (removed at the end of the run; OSTREL_SCREENSHOT_DIR=<folder> keeps them)" : "");
        std::fflush(stdout);
        return dir;
    }();
    return folder;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds gives true even with
    // a timeout of 0.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void processEvents()
{
    // A delivered event or a deletion can post further events, which the next pass picks up; a
    // chain longer than three passes stays queued.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace ostreltest
