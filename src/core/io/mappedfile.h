#pragma once

#include "ostrelcore_global.h"

#include <QString>

#include <memory>

// A file's bytes mapped read-only into memory: the system's cached pages of the file themselves,
// without a buffer of fresh pages that the system would first have to clear and a copy into it.
//
// A mapped file that another program shortens while it is mapped would end the program (SIGBUS) at
// the first read past its new end. Here such a read finds zeros instead: the pages past the end are
// replaced by empty ones, and the mapping remembers that it was cut short (cutShort()), so that the
// reader can refuse what it read.
class OSTREL_CORE_EXPORT MappedFile
{
public:
    // Maps the whole file (its size now); null when it cannot be mapped (not a regular file, empty,
    // larger than the system maps, no place left to watch it), and the caller reads it instead.
    static std::shared_ptr<const MappedFile> map(const QString& fileName);

    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* data() const { return m_data; }
    qint64 size() const { return m_size; }
    // Whether a read met the end of a file that had become shorter: some of the bytes read as zeros.
    bool cutShort() const;

private:
    MappedFile(const char* data, qint64 size, int slot);

    const char* m_data;
    qint64 m_size;
    int m_slot;
};
