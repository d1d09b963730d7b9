/*
 * Reserves an empty temporary file beside the target, leaves the writing to the caller and renames
 * the file over the target on commit(). create() has to come first, and the caller must have
 * handed all its data to the system before commit(), which syncs the file by its path and cannot
 * see buffers still held in the process. A non-empty m_temporary means that a file is reserved;
 * failures are thrown as std::runtime_error, and the destructor then removes what was not
 * committed.
 */
#include "replacementfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes what the system buffers for the path to the disk.
bool syncPath(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

ReplacementFile::ReplacementFile(QString target) : m_target(std::move(target)) {}

ReplacementFile::~ReplacementFile()
{
    if (!m_committed) discard();
}

QString ReplacementFile::create()
{
    const QString what = QStringLiteral("Unable to create file %1").arg(m_target);
    if (m_target.isEmpty()) fail(what, QStringLiteral("no file name"));
    // Read-only marks (no write permission for anyone) are honoured also where the system would let
    // this user write anyway.
    const auto writable = [](const QFileInfo& info) {
        const QFile::Permissions anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        return info.isWritable() && (info.permissions() & anyWrite);
    };
    const QFileInfo target(m_target);
    if (target.exists()) {
        if (target.isDir()) fail(what, QStringLiteral("it is a folder"));
        if (!writable(target)) fail(what, QStringLiteral("the file exists and may not be written"));
    }
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) fail(what, QStringLiteral("the folder %1 does not exist").arg(folder.path()));
    // Creating and renaming a file change its folder, so the folder's permission matters as well
    // as the target's.
    if (!writable(QFileInfo(folder.path()))) fail(what, QStringLiteral("the folder %1 may not be written").arg(folder.path()));

    // A hidden name in the same folder, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // For a target run.h5 the name is .run.h5. followed by 12 random hex digits and .tmp.
        const QString candidate = folder.filePath(
            QStringLiteral(".%1.%2.tmp").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
        QFile file(candidate);
        // NewOnly fails when the name is taken, so an existing file is never opened or emptied
        // here.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            m_temporary = candidate;
            return m_temporary;
        }
        // Only a taken name is worth another try; any other error ends the loop at once.
        if (QFileInfo::exists(candidate)) continue;
        fail(what, file.errorString());
    }
    fail(what, QStringLiteral("no unused temporary name"));
}

void ReplacementFile::commit()
{
    const QString what = QStringLiteral("Unable to replace file %1").arg(m_target);
    if (m_temporary.isEmpty()) fail(what, QStringLiteral("nothing was written"));
    // The contents must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (!syncPath(m_temporary, O_RDONLY)) fail(what, systemError());
    // Set before the rename, so that the target's name does not appear with the temporary file's
    // permissions first.
    if (QFileInfo::exists(m_target)) QFile::setPermissions(m_temporary, QFile::permissions(m_target));
    const QByteArray from = QFile::encodeName(m_temporary);
    const QByteArray to = QFile::encodeName(m_target);
    // The system's rename replaces an existing target, which QFile::rename would refuse to do.
    if (std::rename(from.constData(), to.constData()) != 0) fail(what, systemError());
    m_committed = true;
    // With the path cleared, a later discard() does nothing and a second commit() throws.
    m_temporary.clear();
    // The new name itself lives in the folder: flushing it makes the replacement survive a crash.
    syncPath(QFileInfo(m_target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void ReplacementFile::discard()
{
    if (m_temporary.isEmpty()) return;
    QFile::remove(m_temporary);
    m_temporary.clear();
}
