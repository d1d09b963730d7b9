#pragma once

#include "ostrelcore_global.h"

#include "igor/igorfolder.h"

#include <string>

// An Igor Pro packed experiment (".pxp"), read whole at construction into a tree of data folders
// with their numeric and string variables and their text, 32-bit and 64-bit floating-point waves
// (binary-wave version 5). Everything else in the file is skipped. The file is little-endian.
//
// Every record is checked against its own length before it is used; a malformed file throws
// std::runtime_error naming the record's offset, and no object is made.
class OSTREL_CORE_EXPORT IgorExperiment
{
public:
    explicit IgorExperiment(const std::string& path);
    IgorExperiment(const IgorExperiment&) = delete;
    IgorExperiment& operator=(const IgorExperiment&) = delete;

    IgorFolder& root() { return m_root; }
    const IgorFolder& root() const { return m_root; }

    // The whole tree on standard output.
    void printStructure() const;
    static void printFolderStructure(const IgorFolder& folder, unsigned indent, bool recursive);

private:
    IgorFolder m_root{"root", "root", nullptr};
};
