#include "outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRunnable>
#include <QSet>
#include <QThreadPool>
#include <QUuid>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const QString& what, const QString& reason)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(what, reason).toStdString());
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// Writes the file's data (and what is needed to read it back: its size) from the system's buffers to
// the disk. Empty when done, else the reason. A file system that cannot sync (EINVAL) has nothing
// held to lose.
QString syncData(int fd)
{
    if (::fdatasync(fd) != 0 && errno != EINVAL) return outputfile::systemReason(errno);
    return QString();
}

// Writes the folder's entries to the disk, so that names renamed into it survive a crash.
void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary files of the saves under way, so that a process ended at once (_exit, past every
// destructor) removes them first. A file is made and named here under one lock, so none is made
// unnamed; once the process is ending no new one is made.
struct TemporaryFiles
{
    std::mutex mutex;
    QSet<QByteArray> paths;
    bool ending = false;
};

TemporaryFiles& temporaryFiles()
{
    // Never destroyed: a save on another thread may still end while the program's statics go.
    static auto* files = new TemporaryFiles;
    return *files;
}

// Makes the new file (O_CREAT | O_EXCL added) and names it among the temporary files; -1 with errno
// set when it could not be made. The lock is never held over a call into the file system: a save
// stuck in a hung folder must not hold up a process that is ending at once.
int createTemporary(const QByteArray& path, int flags, mode_t mode)
{
    TemporaryFiles& files = temporaryFiles();
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        if (files.ending) {
            errno = ECANCELED;
            return -1;
        }
        // Named before it exists, so that an ending that comes during the open removes it.
        files.paths.insert(path);
    }
    const int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, mode);
    const int error = errno;
    bool ending = false;
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        ending = files.ending;
        if (fd < 0 || ending) files.paths.remove(path);
    }
    if (fd >= 0 && ending) {
        ::close(fd);
        ::unlink(path.constData());
        errno = ECANCELED;
        return -1;
    }
    errno = error;
    return fd;
}

// Removes a temporary file (remove) or forgets one that took its target's place.
void dropTemporary(const QByteArray& path, bool remove)
{
    if (remove) ::unlink(path.constData());
    TemporaryFiles& files = temporaryFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.paths.remove(path);
}

// The folders whose sync a batch of saves leaves to its end, each once.
class FolderSyncs
{
public:
    void add(const QString& folder)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_seen.contains(folder)) {
            m_seen.insert(folder);
            m_folders.append(folder);
        }
    }
    void syncAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const QString& folder : qAsConst(m_folders)) syncFolder(folder);
        m_folders.clear();
        m_seen.clear();
    }

private:
    std::mutex m_mutex;
    QSet<QString> m_seen;
    QStringList m_folders;
};

// The batch whose files this thread is saving: their folders are synced at its end instead of after
// each rename.
thread_local FolderSyncs* t_batchFolders = nullptr;

void syncFolderOf(const QString& file)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (t_batchFolders)
        t_batchFolders->add(folder);
    else
        syncFolder(folder);
}

// Every byte into the descriptor; empty when all went in, else the system's reason.
QString writeAllTo(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(qMin<qint64>(size, qint64(1) << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return outputfile::systemReason(errno);
        }
        if (n == 0) return QStringLiteral("the system took no more bytes");
        data += n;
        size -= n;
    }
    return QString();
}

// Copies a finished file's bytes into a device, a pipe or a terminal; empty when all went in.
QString copyInto(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) return in.errorString();
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) return outputfile::systemReason(errno);
    QString reason;
    for (;;) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty()) break;
        reason = writeAllTo(out, chunk.constData(), chunk.size());
        if (!reason.isEmpty()) break;
    }
    if (reason.isEmpty() && in.error() != QFileDevice::NoError) reason = in.errorString();
    if (::close(out) != 0 && reason.isEmpty() && errno != EINTR) reason = outputfile::systemReason(errno);
    return reason;
}

// Whether a file or folder whose status is `st` may be written: marked writable for someone, and
// by the system's rule.
bool markedWritable(const QByteArray& name, const struct stat& st, int access, QString* reason)
{
    if (!(st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) {
        *reason = QStringLiteral("it is marked read-only");
        return false;
    }
    if (::access(name.constData(), access) != 0) {
        *reason = outputfile::systemReason(errno);
        return false;
    }
    return true;
}

bool markedWritable(const QString& path, int access, QString* reason)
{
    const QByteArray name = encoded(path);
    struct stat st;
    if (::stat(name.constData(), &st) != 0) {
        *reason = outputfile::systemReason(errno);
        return false;
    }
    return markedWritable(name, st, access, reason);
}

// What a path leads to, with the status of a regular file found there (its mode and owner are what
// a replacement takes over).
struct Resolved
{
    outputfile::Target target;
    bool exists = false; // a regular file is there
    struct stat st{};
};

// Follows the path's chain of symbolic links to its end. A plain name costs one lstat.
Resolved resolveTarget(const QString& path)
{
    Resolved r;
    if (path.isEmpty()) {
        r.target = {path, outputfile::Kind::File};
        return r;
    }
    QString current = QFileInfo(path).absoluteFilePath();
    // As many links as the system itself follows in one path.
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray name = encoded(current);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0) {
            r.target = {current, outputfile::Kind::File};
            return r;
        }
        if (S_ISLNK(st.st_mode)) {
            // What the link leads to: a stream is opened by the name itself, whatever links lead there
            // (/dev/stdout and /proc/self/fd/1 name "pipe:[…]" or a terminal, which are no paths).
            struct stat end;
            if (::stat(name.constData(), &end) == 0 && !S_ISREG(end.st_mode) && !S_ISDIR(end.st_mode)) {
                r.target = {current, outputfile::Kind::Stream};
                return r;
            }
            QByteArray link(PATH_MAX + 1, '\0');
            const ssize_t n = ::readlink(name.constData(), link.data(), size_t(link.size()));
            if (n <= 0 || n >= link.size()) {
                r.target = {current, outputfile::Kind::Unresolved};
                return r;
            }
            link.truncate(int(n));
            const QString to = QFile::decodeName(link);
            current = QDir::isAbsolutePath(to) ? to : QFileInfo(current).absolutePath() + QLatin1Char('/') + to;
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            r.target = {current, outputfile::Kind::File};
            r.exists = true;
            r.st = st;
        } else if (S_ISDIR(st.st_mode)) {
            r.target = {current, outputfile::Kind::Folder};
        } else {
            r.target = {current, outputfile::Kind::Stream};
        }
        return r;
    }
    r.target = {QFileInfo(path).absoluteFilePath(), outputfile::Kind::Unresolved};
    return r;
}

// The one rule of what may be written, on the path as resolved.
QString refusalOf(const QString& path, const Resolved& r)
{
    if (path.isEmpty()) return QStringLiteral("no file name was given");
    QString reason;
    switch (r.target.kind) {
    case outputfile::Kind::Folder:
        return QStringLiteral("it is a folder");
    case outputfile::Kind::Unresolved:
        return QStringLiteral("its chain of symbolic links does not end");
    case outputfile::Kind::Stream:
        if (!markedWritable(r.target.path, W_OK, &reason)) return QStringLiteral("it may not be written: %1").arg(reason);
        return QString();
    case outputfile::Kind::File:
        break;
    }
    if (r.exists && !markedWritable(encoded(r.target.path), r.st, W_OK, &reason))
        return QStringLiteral("the file may not be written: %1").arg(reason);
    const QString folder = QFileInfo(r.target.path).absolutePath();
    const QByteArray folderName = encoded(folder);
    struct stat st;
    if (::stat(folderName.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("the folder %1 does not exist").arg(folder);
    // The new file is made beside the old one and renamed over it: the folder is written.
    if (!markedWritable(folderName, st, W_OK | X_OK, &reason))
        return QStringLiteral("the folder %1 may not be written: %2").arg(folder, reason);
    return QString();
}

// Puts the finished file in the place of the file at `to` (a regular file when `old` is given, else
// nothing): its permissions and owner taken over, its data on the disk (synced here unless the
// writer synced them on its own descriptor), renamed over it. The data are on the disk before the
// new name is, so a crash leaves the old file or the whole new one: one data sync, none for the
// permissions, which need not be on the disk before the name.
QString replaceFile(const QString& finished, const QString& to, const struct stat* old, bool dataSynced)
{
    const QByteArray from = encoded(finished);
    const QByteArray target = encoded(to);
    if (old) {
        // The owner only where the system allows it (the super-user); a group the user is in also
        // otherwise. Failures leave the new file this user's, as a new file would be.
        [[maybe_unused]] const bool owned = ::chown(from.constData(), old->st_uid, old->st_gid) == 0 ||
                                            ::chown(from.constData(), uid_t(-1), old->st_gid) == 0;
        if (::chmod(from.constData(), old->st_mode & 07777) != 0) return outputfile::systemReason(errno);
    }
    if (!dataSynced) {
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return outputfile::systemReason(errno);
        const QString unsynced = syncData(fd);
        ::close(fd);
        if (!unsynced.isEmpty()) return unsynced;
    }
    // rename() replaces the target in one step: a reader sees the old file or the new one.
    if (std::rename(from.constData(), target.constData()) != 0) return outputfile::systemReason(errno);
    // The new name itself lives in the folder: flushing it makes the replacement survive a crash.
    syncFolderOf(to);
    return QString();
}

} // namespace

namespace outputfile {

QString saveFile(const QString& path, const QByteArray& bytes)
{
    SafeSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return QString();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString roomRefusal(const QString& folder, qint64 bytes)
{
    const QString path = QDir(folder).filePath(QStringLiteral(".ostrel-room.%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128)));
    const int fd = createTemporary(encoded(path), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return systemReason(errno);
    // Gone at once: its blocks are released with the descriptor, whatever happens.
    dropTemporary(encoded(path), true);
    const QByteArray zeros(1 << 20, '\0');
    QString reason;
    for (qint64 left = bytes; left > 0 && reason.isEmpty(); left -= zeros.size())
        reason = writeAllTo(fd, zeros.constData(), qMin<qint64>(left, zeros.size()));
    if (reason.isEmpty() && ::fsync(fd) != 0 && errno != EINVAL) reason = systemReason(errno);
    ::close(fd);
    return reason;
}

void removeTemporaryFilesAtEnd()
{
    TemporaryFiles& files = temporaryFiles();
    QSet<QByteArray> paths;
    {
        std::lock_guard<std::mutex> lock(files.mutex);
        files.ending = true;
        paths.swap(files.paths);
    }
    for (const QByteArray& path : qAsConst(paths)) ::unlink(path.constData());
}

Target resolve(const QString& path)
{
    return resolveTarget(path).target;
}

QString writeRefusal(const QString& path)
{
    return refusalOf(path, resolveTarget(path));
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
    const QString reason = reserve();
    if (!reason.isEmpty()) fail(QStringLiteral("Unable to create file %1").arg(m_target), reason);
    return m_temporary;
}

QString ReplacementFile::reserve()
{
    discard();
    const Resolved target = resolveTarget(m_target);
    const QString refusal = refusalOf(m_target, target);
    if (!refusal.isEmpty()) return refusal;
    return reserveAt(target.target, nullptr);
}

QString ReplacementFile::reserveAt(const outputfile::Target& resolved, int* descriptor)
{
    m_resolved = resolved;
    const bool stream = m_resolved.kind == outputfile::Kind::Stream;
    if (stream && m_streams == Streams::Refuse)
        return QStringLiteral("it is not a regular file (a device, a pipe or a terminal), and this kind of file can only "
                              "be written to a regular file");
    // A hidden name beside the target, so that the rename stays on one file system; the whole file
    // for a stream is made in the temporary folder first, then its bytes go into the stream.
    const QString folder = stream ? QDir::tempPath() : QFileInfo(m_resolved.path).absolutePath();
    QString base = stream ? QStringLiteral("ostrel-output") : QFileInfo(m_resolved.path).fileName();
    // Within the longest name a file may have (255 bytes): the hidden name adds 18 to a long name's cut.
    while (encoded(base).size() > 255 - 18) {
        base.chop(1);
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate()) base.chop(1);
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp").arg(base, QUuid::createUuid().toString(QUuid::Id128).left(12)));
        const int fd = createTemporary(encoded(candidate), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            // A writer of our own keeps the descriptor; a library opens the file by its name.
            if (descriptor)
                *descriptor = fd;
            else
                ::close(fd);
            m_temporary = candidate;
            return QString();
        }
        if (errno != EEXIST) return outputfile::systemReason(errno);
    }
    return QStringLiteral("no unused temporary name");
}

void ReplacementFile::commit()
{
    const QString reason = replaceTarget();
    if (!reason.isEmpty())
        fail((targetIsStream() ? QStringLiteral("Unable to write to %1") : QStringLiteral("Unable to replace file %1")).arg(m_target),
             reason);
}

QString ReplacementFile::replaceTarget()
{
    return placeFile(false);
}

QString ReplacementFile::placeFile(bool dataSynced)
{
    if (m_temporary.isEmpty()) return QStringLiteral("nothing was written");
    // What is at the target now decides (it may have changed since the file was reserved).
    const Resolved now = resolveTarget(m_target);
    QString reason;
    switch (now.target.kind) {
    case outputfile::Kind::Folder:
        return QStringLiteral("it is a folder");
    case outputfile::Kind::Unresolved:
        return QStringLiteral("its chain of symbolic links does not end");
    case outputfile::Kind::Stream:
        reason = copyInto(m_temporary, now.target.path);
        break;
    case outputfile::Kind::File:
        reason = replaceFile(m_temporary, now.target.path, now.exists ? &now.st : nullptr, dataSynced);
        break;
    }
    if (!reason.isEmpty()) return reason;
    // A stream's copy is removed; a file's has become the target.
    dropTemporary(encoded(m_temporary), now.target.kind == outputfile::Kind::Stream);
    m_committed = true;
    m_temporary.clear();
    return QString();
}

void ReplacementFile::discard()
{
    if (m_temporary.isEmpty()) return;
    dropTemporary(encoded(m_temporary), true);
    m_temporary.clear();
}

SafeSaveFile::SafeSaveFile(const QString& name, QObject* parent)
    : QIODevice(parent)
    , m_name(name)
{}

SafeSaveFile::~SafeSaveFile()
{
    // Never committed: a file target stays as it was, the temporary file goes.
    if (m_descriptor >= 0) ::close(m_descriptor);
    m_replacement.reset();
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
    m_held.clear();
    // The target is looked at once: what may be written, and where.
    const Resolved target = resolveTarget(m_name);
    const QString refusal = refusalOf(m_name, target);
    if (!refusal.isEmpty()) {
        setErrorString(refusal);
        return false;
    }
    if (target.target.kind == outputfile::Kind::Stream) {
        m_stream = true;
        m_descriptor = ::open(encoded(target.target.path).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_descriptor < 0) {
            setErrorString(outputfile::systemReason(errno));
            return false;
        }
    } else {
        m_replacement = std::make_unique<ReplacementFile>(m_name);
        const QString reason = m_replacement->reserveAt(target.target, &m_descriptor);
        if (!reason.isEmpty()) {
            m_replacement.reset();
            m_descriptor = -1;
            setErrorString(reason);
            return false;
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
    if (m_descriptor < 0 || m_failed) return -1;
    // A stream gets the bytes as they come; a file's small writes are gathered.
    constexpr qint64 kHeld = qint64(1) << 16;
    if (!m_stream && m_held.size() + size <= kHeld) {
        m_held.append(data, int(size));
        return size;
    }
    if (!flushHeld()) return -1;
    return writeAll(data, size) ? size : -1;
}

bool SafeSaveFile::writeAll(const char* data, qint64 size)
{
    const QString reason = writeAllTo(m_descriptor, data, size);
    if (reason.isEmpty()) return true;
    failWith(reason);
    return false;
}

bool SafeSaveFile::flushHeld()
{
    if (m_held.isEmpty()) return true;
    const bool ok = writeAll(m_held.constData(), m_held.size());
    m_held.clear();
    return ok;
}

void SafeSaveFile::failWith(const QString& reason)
{
    m_failed = true;
    setErrorString(reason);
}

bool SafeSaveFile::endWriting()
{
    bool ok = !m_failed && flushHeld();
    // A disk reports some failures only when the bytes go from the system's buffers to it: the file's
    // data are synced on its own descriptor, which is told of them (the one sync of a replacement).
    if (ok && !m_stream) {
        const QString unsynced = syncData(m_descriptor);
        if (!unsynced.isEmpty()) {
            failWith(unsynced);
            ok = false;
        }
    }
    if (::close(m_descriptor) != 0 && ok && errno != EINTR) {
        failWith(outputfile::systemReason(errno));
        ok = false;
    }
    m_descriptor = -1;
    return ok;
}

bool SafeSaveFile::commit()
{
    if (!isOpen() || m_descriptor < 0) {
        setErrorString(QStringLiteral("the file is not open"));
        return false;
    }
    QIODevice::close();
    bool ok = endWriting();
    if (m_replacement) {
        if (ok) {
            const QString reason = m_replacement->placeFile(true);
            if (!reason.isEmpty()) {
                failWith(reason);
                ok = false;
            }
        }
        m_replacement.reset();
    }
    return ok;
}

void SafeSaveFile::cancelWriting()
{
    if (!isOpen()) return;
    if (!m_failed) failWith(QStringLiteral("the writing was abandoned"));
    m_held.clear();
}

void SafeSaveFile::close()
{
    // Closing without commit() abandons the writing, as QSaveFile does not allow.
    cancelWriting();
    commit();
}

namespace {

// The files of a batch are written, synced and renamed into place on threads of its own, several at
// the same time (the file system joins their syncs into few commits, where one after another each
// waits for the disk), while the next files are made.
constexpr int kBatchThreads = 8;
// Bytes given to a batch and not yet written, beyond which save() waits.
constexpr qint64 kBatchQueuedBytes = qint64(64) << 20;

} // namespace

struct SaveBatch::State
{
    struct Entry
    {
        QString path;
        QByteArray bytes; // until written
        QString reason;   // set on a thread of the pool
    };

    QThreadPool pool;
    FolderSyncs folders;
    std::vector<std::unique_ptr<Entry>> entries; // in the order given
    std::mutex mutex;
    std::condition_variable written;
    qint64 queuedBytes = 0;
    QSet<QString> unplaced; // the targets (resolved) of the files handed to the pool since it was last idle

    void save(Entry* entry)
    {
        FolderSyncs* const previous = t_batchFolders;
        t_batchFolders = &folders;
        QString reason;
        try {
            reason = outputfile::saveFile(entry->path, entry->bytes);
        } catch (const std::exception& e) {
            reason = QString::fromLocal8Bit(e.what());
        }
        t_batchFolders = previous;
        std::lock_guard<std::mutex> lock(mutex);
        queuedBytes -= entry->bytes.size();
        entry->bytes.clear();
        entry->reason = reason;
        written.notify_all();
    }
};

SaveBatch::SaveBatch()
    : m_state(std::make_unique<State>())
{
    m_state->pool.setMaxThreadCount(kBatchThreads);
}

SaveBatch::~SaveBatch()
{
    finish();
}

void SaveBatch::save(const QString& path, const QByteArray& bytes)
{
    State& state = *m_state;
    // A file given again is replaced after the one given for it before is in its place.
    const QString target = outputfile::resolve(path).path;
    if (state.unplaced.contains(target)) {
        state.pool.waitForDone();
        state.unplaced.clear();
    }
    state.unplaced.insert(target);
    state.entries.push_back(std::make_unique<State::Entry>());
    State::Entry* const entry = state.entries.back().get();
    entry->path = path;
    entry->bytes = bytes;
    {
        // A file larger than the whole allowance still goes, alone.
        std::unique_lock<std::mutex> lock(state.mutex);
        state.written.wait(lock, [&] { return state.queuedBytes == 0 || state.queuedBytes + bytes.size() <= kBatchQueuedBytes; });
        state.queuedBytes += bytes.size();
    }
    state.pool.start(QRunnable::create([&state, entry]() { state.save(entry); }));
}

QList<SaveBatch::Failure> SaveBatch::finish()
{
    State& state = *m_state;
    state.pool.waitForDone();
    state.unplaced.clear();
    state.folders.syncAll();
    QList<Failure> failures;
    for (const auto& entry : state.entries)
        if (!entry->reason.isEmpty()) failures.append({entry->path, entry->reason});
    state.entries.clear();
    return failures;
}
