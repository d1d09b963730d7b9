#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <memory>

// Every file the program writes goes through this one mechanism. A regular file (or a name where no
// file is yet) is written beside itself and renamed into its place when complete, so that a reader sees
// the old file or the new one. Anything else keeps what it is: a device, a named pipe, a socket or a
// terminal is written directly (renaming over /dev/null would replace it for every program of the
// machine), and a symbolic link is written through to what it names: the link stays a link, its
// target is replaced safely. A write, flush or close that fails (a full disk, a file that may not
// grow) fails the save with the system's reason, and a file target is then left exactly as it was.
namespace outputfile {

enum class Kind
{
    File,   // a regular file, or nothing yet
    Stream, // a device, a named pipe, a socket or a terminal
    Folder,
    Unresolved // a chain of links that does not end
};

struct Target
{
    QString path; // where the bytes go: the name given, with its links followed
    Kind kind = Kind::File;
};

// The end of `path`'s chain of symbolic links (a link to nothing names the file it would make) and
// what is there.
OSTREL_CORE_EXPORT Target resolve(const QString& path);

// The one rule of what may be written, for every output: why `path` may not be written ("it is a
// folder", "the file is marked read-only", "the folder … does not exist", ...), or an empty text when
// it may. Read-only marks (no write permission for anyone) are honoured also where the system would
// let this user write anyway (the super-user). Nothing is opened: a pipe without a reader is not
// waited for.
OSTREL_CORE_EXPORT QString writeRefusal(const QString& path);

// For a format that only a regular file can take (a database, written in place): the reason why
// `path` cannot be written, naming it ("… is not a regular file (a device, a named pipe or a terminal)");
// empty when the path is a regular file, a link to one, or nothing yet (a folder is left to the
// writer, whose own error names it).
OSTREL_CORE_EXPORT QString fileOnlyRefusal(const QString& path, const QString& kindOfFile);

// Writes `bytes` as the whole file at `path` through a SafeSaveFile: empty when the file is in its
// place, else the reason.
OSTREL_CORE_EXPORT QString saveFile(const QString& path, const QByteArray& bytes);

// The system's text for an error number ("No space left on device").
OSTREL_CORE_EXPORT QString systemReason(int error);

// Why `bytes` could not be written into a new file in `folder` now (the system's reason), or an empty
// text when they could. The file is removed again: for a writer that cannot tell why its own writes
// there failed.
OSTREL_CORE_EXPORT QString roomRefusal(const QString& folder, qint64 bytes);

// For a process that ends at once (_exit, past every destructor): removes the temporary files of the
// saves under way (a replacement's hidden file beside its target, a stream's copy in the temporary
// folder); from then on no save makes one (it fails: "Operation canceled"). Called on a thread, never
// in a signal handler (it takes a lock, though never one held over a call into the file system); an
// unlink in a hung folder can still wait, so a caller that must end gives it a time limit.
OSTREL_CORE_EXPORT void removeTemporaryFilesAtEnd();

} // namespace outputfile

// A file written whole and put in its target's place only when complete, for writers that need a real
// file to write to (HDF5, libxlsxwriter, a printer): until commit() the target (if any) stays as it
// was, and a replacement that is abandoned leaves nothing behind. For a target that is a device, a
// pipe or a terminal the file is made in the system's temporary folder and its bytes are copied into
// the target on commit(), or the target is refused by name (Streams::Refuse: a format that a stream
// cannot take).
class OSTREL_CORE_EXPORT ReplacementFile
{
public:
    enum class Streams
    {
        Copy,
        Refuse
    };
    explicit ReplacementFile(QString target, Streams streams = Streams::Copy);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    QString target() const { return m_target; }
    bool targetIsStream() const { return m_resolved.kind == outputfile::Kind::Stream; }
    // Reserves a new, empty temporary file and returns its path. Throws std::runtime_error
    // "Unable to create file <target>: <reason>" when the target may not be written
    // (outputfile::writeRefusal), is a stream that this kind of file cannot go to, or when the
    // temporary file cannot be made.
    QString create();
    // The same without the exception: empty when the temporary file was made, else the reason.
    QString reserve();
    QString temporaryPath() const { return m_temporary; }
    // Flushes the written file's data to the disk and renames it over the target (one atomic step),
    // giving it the target's permissions (and owner, where allowed) when there was a target; or copies
    // its bytes into the stream. Throws std::runtime_error "Unable to replace file <target>: <reason>"
    // on failure, after which a file target is unchanged.
    void commit();
    // The same without the exception: empty when done, else the reason.
    QString replaceTarget();
    // Removes the temporary file now.
    void discard();

private:
    friend class SafeSaveFile;
    // Reserves the temporary file for a target already resolved and allowed; keeps its descriptor
    // open in `descriptor` when that is given.
    QString reserveAt(const outputfile::Target& resolved, int* descriptor);
    // commit() of a file whose data its writer already synced (true) or not.
    QString placeFile(bool dataSynced);

    QString m_target;
    outputfile::Target m_resolved;
    Streams m_streams;
    QString m_temporary;
    bool m_committed = false;
};

// The form of QSaveFile for writers that write bytes: open(), write (or a QTextStream on it), commit().
// A regular file is replaced when commit() succeeds and stays as it was when it does not; a stream is
// written as the bytes come; a link is written through. Every write, the final flush to the disk and
// the close are checked: errorString() then holds the system's reason ("No space left on device").
class OSTREL_CORE_EXPORT SafeSaveFile : public QIODevice
{
    Q_OBJECT
public:
    explicit SafeSaveFile(const QString& name, QObject* parent = nullptr);
    ~SafeSaveFile() override;

    QString fileName() const { return m_name; }
    // Opens for writing (QIODevice::WriteOnly, with Text where wanted); false with errorString() set
    // when the target may not be written (outputfile::writeRefusal) or cannot be opened.
    bool open(OpenMode mode) override;
    // Ends the writing: the file takes its target's place. False (errorString() set) when a write,
    // the flush or the close failed or the replacement could not be made; the target is then
    // unchanged.
    bool commit();
    // Abandons the writing; commit() then fails and the target stays as it was. An error already
    // met is kept as the reason.
    void cancelWriting();
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    void close() override;
    // Hands the held bytes to the system; false (the writing failed) when it refused them.
    bool flushHeld();
    bool writeAll(const char* data, qint64 size);
    void failWith(const QString& reason);
    bool endWriting();

    QString m_name;
    std::unique_ptr<ReplacementFile> m_replacement; // for a file target
    int m_descriptor = -1;
    bool m_stream = false;
    bool m_failed = false;
    QByteArray m_held;
};

// Many files saved together (the files of one export): each written whole and put in its place as
// SafeSaveFile does, with a data sync of its own before its rename, on threads of the batch, several
// at the same time (their syncs overlap, where one after another each would wait for the disk) while
// the caller makes the next files; each folder the files went into is synced once, at finish(),
// instead of after every file. A file is in its place (or named among the failures) once finish()
// returned. The files are given from one thread.
class OSTREL_CORE_EXPORT SaveBatch
{
public:
    SaveBatch();
    // Finishes the batch when finish() was not called.
    ~SaveBatch();
    SaveBatch(const SaveBatch&) = delete;
    SaveBatch& operator=(const SaveBatch&) = delete;

    // Hands the bytes of the file at `path` to the batch's threads; waits while many bytes (64 MB)
    // are not yet written. A file given again ends with the bytes given last.
    void save(const QString& path, const QByteArray& bytes);

    struct Failure
    {
        QString path;
        QString reason; // the system's reason, or what the target is
    };
    // Waits until every file is in its place or failed, then syncs each of their folders once. The
    // files that could not be saved, in the order they were given.
    QList<Failure> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
