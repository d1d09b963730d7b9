#pragma once

#include "ostrelcore_global.h"

#include <QString>
#include <QStringList>

class ZipArchive;

// Copies the entries of a zip archive into one folder on disk, for the importers that hand what an
// archive holds on to other importers (zip archives of instrument files, the data files of KLB
// archives, archives of line files). The one place where entry names become file names.
//
// Nothing is written outside the folder: an entry whose name is absolute, names a drive, climbs out with
// "..", or is marked as a symbolic link is refused with one warning text and never written; no link is
// ever made, and an existing file is never overwritten. Bombs are stopped before anything is written:
// the number of entries and the sum of the sizes the entries declare are checked against the limits and
// against the free space of the folder; each entry is then streamed through ZipArchive::Stream, which
// refuses a declared size above its bounds and never delivers more than the size declared.
//
// Failures of the whole extraction (a limit, no room, a file that cannot be written) throw
// std::runtime_error naming the archive and the limit or the file; a single entry that cannot be read
// (damaged data, a refused size) is refused like an unsafe name and the others go on.
// How much one extraction may write: entries, and bytes as the entries declare them.
struct ZipExtractionLimits
{
    qint64 maxEntries = 10000;
    quint64 maxTotalBytes = 4ULL * 1024 * 1024 * 1024;
};

class OSTREL_CORE_EXPORT ZipExtractor
{
public:
    using Limits = ZipExtractionLimits;

    struct Result
    {
        QStringList files;   // absolute paths of the files written, in archive order
        QStringList entries; // the entry name of each file
        QStringList refused; // one warning text for each entry not written
        QStringList refusedEntries; // the entry name of each of them
        quint64 bytes = 0;   // bytes written
    };

    // archivePath names the archive in messages; the folder must exist.
    ZipExtractor(const ZipArchive& archive, const QString& archivePath, const QString& folder,
                 Limits limits = Limits());

    // Every entry that may be written, keeping the archive's folder structure below the folder.
    Result extractAll();

    // One entry into the file fileName directly in the folder (a plain name, no separators), after the
    // same checks as extractAll for that one entry; returns the file's absolute path. Throws when the
    // entry is refused or cannot be read or written.
    QString extractEntry(const QString& entryName, const QString& fileName);

    // Why an entry of this name may not be written below a folder, or an empty text when it may. Both
    // "/" and "\" count as separators here.
    static QString unsafeNameReason(const QString& name);
    // The name with "." and empty components removed and "\" read as "/"; empty for the folder itself.
    static QString cleanedName(const QString& name);

    const Limits& limits() const { return m_limits; }

private:
    // The limits and the free space for entries declaring `total` bytes; throws when one is passed.
    void checkTotals(qint64 entries, quint64 total) const;
    // Streams the entry into the file, which must not exist yet; returns the bytes written.
    quint64 copyEntry(const QString& entryName, const QString& filePath);

    const ZipArchive& m_archive;
    QString m_archivePath;
    QString m_folder;
    Limits m_limits;
};
