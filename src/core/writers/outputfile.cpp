#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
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

// Copies a finished file's bytes into a device, a pipe or a terminal; empty when all went in.
QString copyInto(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return out.errorString();
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) break;
        if (out.write(chunk) != chunk.size()) return out.errorString();
    }
    if (in.error() != QFileDevice::NoError) return in.errorString();
    return QString();
}

} // namespace

namespace outputfile {

Target resolve(const QString& path)
{
    if (path.isEmpty()) return {path, Kind::File};
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray name = QFile::encodeName(current);
        // What the name leads to: a stream is opened by the name itself, whatever links lead there
        // (/dev/stdout and /proc/self/fd/1 name "pipe:[…]" or a terminal, which are no paths).
        struct stat end;
        if (::stat(name.constData(), &end) == 0 && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode))
            return {current, Kind::Stream};
        struct stat st;
        if (::lstat(name.constData(), &st) != 0) return {current, Kind::File};
        if (S_ISLNK(st.st_mode)) {
            QByteArray link(PATH_MAX + 1, '\0');
            const ssize_t n = ::readlink(name.constData(), link.data(), size_t(link.size()));
            if (n <= 0 || n >= link.size()) return {current, Kind::Unresolved};
            link.truncate(int(n));
            const QString to = QFile::decodeName(link);
            current = QDir::isAbsolutePath(to) ? to : QFileInfo(current).absolutePath() + QLatin1Char('/') + to;
            continue;
        }
        if (S_ISREG(st.st_mode)) return {current, Kind::File};
        if (S_ISDIR(st.st_mode)) return {current, Kind::Folder};
        return {current, Kind::Stream};
    }
    return {QFileInfo(path).absoluteFilePath(), Kind::Unresolved};
}

QString fileOnlyRefusal(const QString& path, const QString& kindOfFile)
{
    switch (resolve(path).kind) {
    case Kind::File:
    case Kind::Folder:
        return QString();
    case Kind::Unresolved:
        return QStringLiteral("%1 is a chain of symbolic links that does not end").arg(path);
    case Kind::Stream:
        break;
    }
    return QStringLiteral("%1 is not a regular file (a device, a named pipe or a terminal): a %2 can only be written "
                          "to a regular file")
        .arg(path, kindOfFile);
}

QString temporaryNameFor(const QString& target)
{
    const Target resolved = resolve(target);
    const QString folder = resolved.kind == Kind::Stream ? QDir::tempPath() : QFileInfo(resolved.path).absolutePath();
    return QDir(folder).filePath(QStringLiteral(".%1.%2.part")
                                     .arg(QFileInfo(resolved.path).fileName(), QUuid::createUuid().toString(QUuid::Id128)));
}

QString place(const QString& finished, const QString& target)
{
    const Target resolved = resolve(target);
    switch (resolved.kind) {
    case Kind::Folder:
        return QStringLiteral("it is a folder");
    case Kind::Unresolved:
        return QStringLiteral("its chain of symbolic links does not end");
    case Kind::Stream: {
        const QString error = copyInto(finished, resolved.path);
        if (error.isEmpty()) QFile::remove(finished);
        return error;
    }
    case Kind::File:
        break;
    }
    if (!syncPath(finished, O_RDONLY)) return systemError();
    if (QFileInfo::exists(resolved.path)) QFile::setPermissions(finished, QFile::permissions(resolved.path));
    const QByteArray from = QFile::encodeName(finished);
    const QByteArray to = QFile::encodeName(resolved.path);
    // rename() replaces the target in one step: a reader sees the old file or the new one.
    if (std::rename(from.constData(), to.constData()) != 0) return systemError();
    // The new name itself lives in the folder: flushing it makes the replacement survive a crash.
    syncPath(QFileInfo(resolved.path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return QString();
}

} // namespace outputfile

ReplacementFile::ReplacementFile(QString target, Streams streams)
    : m_target(std::move(target))
    , m_streams(streams)
{}

ReplacementFile::~ReplacementFile()
{
    if (!m_committed) discard();
}

QString ReplacementFile::create()
{
    const QString what = QStringLiteral("Unable to create file %1").arg(m_target);
    if (m_target.isEmpty()) fail(what, QStringLiteral("no file name"));
    m_resolved = outputfile::resolve(m_target);
    switch (m_resolved.kind) {
    case outputfile::Kind::Folder:
        fail(what, QStringLiteral("it is a folder"));
    case outputfile::Kind::Unresolved:
        fail(what, QStringLiteral("its chain of symbolic links does not end"));
    case outputfile::Kind::Stream: {
        if (m_streams == Streams::Refuse)
            fail(what, QStringLiteral("it is not a regular file (a device, a pipe or a terminal), and this kind of file "
                                      "can only be written to a regular file"));
        if (!QFileInfo(m_resolved.path).isWritable()) fail(what, QStringLiteral("it may not be written"));
        // The whole file is made first, then its bytes go into the stream.
        QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("ostrel-output-XXXXXX")));
        file.setAutoRemove(false);
        if (!file.open()) fail(what, file.errorString());
        m_temporary = file.fileName();
        return m_temporary;
    }
    case outputfile::Kind::File:
        break;
    }
    // Read-only marks (no write permission for anyone) are honoured also where the system would let
    // this user write anyway.
    const auto writable = [](const QFileInfo& info) {
        const QFile::Permissions anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        return info.isWritable() && (info.permissions() & anyWrite);
    };
    const QFileInfo target(m_resolved.path);
    if (target.exists() && !writable(target)) fail(what, QStringLiteral("the file exists and may not be written"));
    const QDir folder = target.absoluteDir();
    if (!folder.exists()) fail(what, QStringLiteral("the folder %1 does not exist").arg(folder.path()));
    if (!writable(QFileInfo(folder.path()))) fail(what, QStringLiteral("the folder %1 may not be written").arg(folder.path()));

    // A hidden name in the same folder, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = folder.filePath(
            QStringLiteral(".%1.%2.tmp").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128).left(12)));
        QFile file(candidate);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            m_temporary = candidate;
            return m_temporary;
        }
        if (QFileInfo::exists(candidate)) continue;
        fail(what, file.errorString());
    }
    fail(what, QStringLiteral("no unused temporary name"));
}

void ReplacementFile::commit()
{
    if (m_temporary.isEmpty()) fail(QStringLiteral("Unable to replace file %1").arg(m_target), QStringLiteral("nothing was written"));
    const QString error = outputfile::place(m_temporary, m_target);
    if (!error.isEmpty())
        fail((m_resolved.kind == outputfile::Kind::Stream ? QStringLiteral("Unable to write to %1")
                                                          : QStringLiteral("Unable to replace file %1"))
                 .arg(m_target),
             error);
    m_committed = true;
    m_temporary.clear();
}

void ReplacementFile::discard()
{
    if (m_temporary.isEmpty()) return;
    QFile::remove(m_temporary);
    m_temporary.clear();
}

SafeSaveFile::SafeSaveFile(const QString& name, QObject* parent)
    : QIODevice(parent)
    , m_name(name)
{}

SafeSaveFile::~SafeSaveFile()
{
    // Never committed: a file target stays as it was (QSaveFile removes its temporary file).
    if (m_device && !m_stream) static_cast<QSaveFile*>(m_device.get())->cancelWriting();
    m_device.reset();
}

bool SafeSaveFile::open(OpenMode mode)
{
    if (isOpen() || !(mode & WriteOnly) || (mode & Append)) {
        setErrorString(isOpen() ? QStringLiteral("the file is already open")
                                : QStringLiteral("a file is saved whole: it opens for writing only"));
        return false;
    }
    m_failed = false;
    m_stream = false;
    const outputfile::Target target = outputfile::resolve(m_name);
    const OpenMode inner = WriteOnly | (mode & Text);
    switch (target.kind) {
    case outputfile::Kind::Folder:
        setErrorString(QStringLiteral("\"%1\" is a folder").arg(m_name));
        return false;
    case outputfile::Kind::Unresolved:
        setErrorString(QStringLiteral("the chain of symbolic links of \"%1\" does not end").arg(m_name));
        return false;
    case outputfile::Kind::Stream: {
        auto file = std::make_unique<QFile>(target.path);
        if (!file->open(inner | Unbuffered)) {
            setErrorString(file->errorString());
            return false;
        }
        m_device = std::move(file);
        m_stream = true;
        break;
    }
    case outputfile::Kind::File: {
        auto file = std::make_unique<QSaveFile>(target.path);
        if (!file->open(inner)) {
            setErrorString(file->errorString());
            return false;
        }
        m_device = std::move(file);
        break;
    }
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 SafeSaveFile::readData(char*, qint64)
{
    return -1;
}

qint64 SafeSaveFile::writeData(const char* data, qint64 size)
{
    if (!m_device || m_failed) return -1;
    const qint64 written = m_device->write(data, size);
    if (written != size) {
        m_failed = true;
        setErrorString(m_device->errorString());
        return -1;
    }
    return written;
}

bool SafeSaveFile::commit()
{
    if (!isOpen() || !m_device) {
        setErrorString(QStringLiteral("the file is not open"));
        return false;
    }
    QIODevice::close();
    bool ok = !m_failed;
    if (m_stream) {
        auto* file = static_cast<QFile*>(m_device.get());
        ok = ok && file->flush() && file->error() == QFileDevice::NoError;
        if (!ok && !m_failed) setErrorString(file->errorString());
        file->close();
    } else {
        auto* file = static_cast<QSaveFile*>(m_device.get());
        if (!ok) file->cancelWriting();
        const bool committed = file->commit();
        if (ok && !committed) setErrorString(file->errorString());
        ok = ok && committed;
    }
    m_device.reset();
    return ok;
}

void SafeSaveFile::cancelWriting()
{
    if (!isOpen()) return;
    m_failed = true;
    setErrorString(QStringLiteral("the writing was abandoned"));
    if (m_device && !m_stream) static_cast<QSaveFile*>(m_device.get())->cancelWriting();
}

void SafeSaveFile::close()
{
    // Closing without commit() abandons the writing, as QSaveFile does not allow.
    cancelWriting();
    commit();
}
