#pragma once

#include "hdf5/h5group.h"
#include "ostrelcore_global.h"

#include <QString>

#include <memory>

namespace H5 {
class H5File;
}
namespace h5output {
struct Outcome;
}

// An open HDF5 file; closed when the object goes. Not copied: holders share it through a pointer.
class OSTREL_CORE_EXPORT H5File
{
public:
    enum OpenMode {
        ReadOnly,
        ReadWrite,
        // A new, empty file; an existing one is overwritten.
        Truncate,
        // A new, empty file; an existing one is an error.
        CreateNew
    };

    // Throws std::runtime_error when the file cannot be opened or created.
    H5File(const QString& fileName, OpenMode mode);
    H5File(const H5File&) = delete;
    H5File& operator=(const H5File&) = delete;
    ~H5File();

    QString fileName() const;
    OpenMode mode() const { return m_mode; }
    H5Group root() const;
    // A group by its path from the root; throws std::runtime_error when there is none.
    H5Group group(const QString& path) const;
    // Writes what the library buffers for this file.
    void flush();
    // Asks the system to start writing to the disk what the library has handed it of this file so far,
    // without waiting for it, so that a later sync has less left to wait for. Nothing is promised:
    // failures are ignored, and where the system or the library's file driver offers no such request
    // it does nothing.
    void startWriteback();
    // For a file that is being given up (its writing failed, it will be deleted): nothing more is
    // written to it, so that closing it cannot fail.
    void abandon();
    // Why writing the file failed (the system's reason, "No space left on device"), or an empty text
    // while every write went in. A file opened for writing only.
    QString writeFailure() const;
    // Closes the file now; the library keeps it open until the last object of it is released too
    // (see openObjectCount()). Nothing may be asked of the file afterwards. For a file opened for
    // writing, throws H5Error naming the file and the system's reason when a write of its own records,
    // the sync (a file made with Truncate, which is to replace another) or the close failed. The close
    // itself always completes.
    void close();
    // Open objects of the file, the file itself included (1 when only the file is open).
    int openObjectCount() const;
    // Bytes of the file as the library sees it.
    quint64 fileSize() const;

    // Throws H5Error naming the file when the end of its data recorded in the file lies beyond the
    // file's end: the library checks its reads against that record.
    void requireIntact() const;

    // Whether the file is an HDF5 file (false also when it cannot be read).
    static bool isHdf5(const QString& fileName);

    // The library's own object, for code that calls the library itself under H5Lock.
    H5::H5File& h5();
    const H5::H5File& h5() const;

private:
    std::unique_ptr<H5::H5File> m_file;
    OpenMode m_mode;
    QString m_name;
    // What became of the writes, for a file opened for writing.
    std::shared_ptr<h5output::Outcome> m_outcome;
};
