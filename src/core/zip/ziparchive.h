#pragma once

#include "ostrelcore_global.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

// A zip archive opened read-only for the lifetime of the object: entries in archive order (directory
// entries included), looked up by their exact, case-sensitive names and read whole into memory.
// Nothing is ever written to disk under an entry's name, so names such as "../x" are harmless here.
//
// Reads are bounded before anything is allocated: an entry that declares 2 GiB or more, or one above
// 64 MiB that declares more than 1,000 times its compressed size, is refused with an error naming it;
// and no more than the declared size is ever kept (an entry that inflates to more, or to less, fails
// with an error instead of giving partial bytes).
//
// Failures throw std::runtime_error.
class OSTREL_CORE_EXPORT ZipArchive
{
public:
    struct Entry
    {
        QString name;
        quint64 size = 0;           // uncompressed, as the central directory declares it
        quint64 compressedSize = 0; // as stored
    };

    // Largest entry a read accepts: the most a QByteArray can hold, a little under 2 GiB.
    static constexpr quint64 kMaximumEntrySize = 0x7fffffffULL - 64;
    // Above this size an entry must not declare more than kMaximumRatio times its compressed size.
    static constexpr quint64 kRatioCheckedAbove = 64ULL * 1024 * 1024;
    static constexpr quint64 kMaximumRatio = 1000;

    // Opens the archive; throws "Could not open zip file for reading." when it cannot be opened as a
    // zip archive (missing, empty, not a zip, directory damaged).
    explicit ZipArchive(const QString& path);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    qint64 count() const;
    // Every entry name in archive order.
    QStringList names() const;
    // The index of the entry of exactly this name, -1 when there is none.
    qint64 indexOf(const QString& name) const;
    bool contains(const QString& name) const { return indexOf(name) >= 0; }
    Entry entry(qint64 index) const;
    // Throws "Could not locate the specified file: <name>" when there is no such entry.
    Entry entry(const QString& name) const;

    // The whole uncompressed content of an entry. Throws "Could not locate the specified file: <name>"
    // for a missing entry, a size refusal, or the zip library's error (with the entry's name) when the
    // data cannot be read.
    QByteArray read(const QString& name) const;
    QByteArray read(qint64 index) const;

    static QString notFoundMessage(const QString& name);

    // Whether the entry is marked as a symbolic link (Unix file type in its external attributes). Such
    // an entry is never written to disk as a link: extraction refuses it.
    bool isSymbolicLink(qint64 index) const;

    // One entry read piece by piece, for contents too large to hold whole: the same size refusals as
    // read() before anything is read, and never more than the declared size delivered (an entry that
    // inflates to more, or ends short of it, throws). The archive must outlive the stream.
    class OSTREL_CORE_EXPORT Stream
    {
    public:
        Stream(const ZipArchive& archive, const QString& name);
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        const Entry& entry() const { return m_entry; }
        // Up to max bytes into buffer; 0 once the whole entry has been read.
        qint64 read(char* buffer, qint64 max);
        bool atEnd() const { return m_atEnd; }

    private:
        Entry m_entry;
        zip_file_t* m_file = nullptr;
        quint64 m_total = 0;
        bool m_atEnd = false;
    };

private:
    qint64 requireIndex(const QString& name) const;

    zip_t* m_zip = nullptr;
};
