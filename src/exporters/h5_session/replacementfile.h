#pragma once

#include <QString>

// A file written beside its target and put in the target's place only when it is complete: until
// commit() the target (if any) stays as it was, byte for byte, and a replacement that is abandoned
// leaves nothing behind.
class ReplacementFile
{
public:
    explicit ReplacementFile(QString target);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();

    QString target() const { return m_target; }
    // Reserves a new, empty temporary file in the target's folder and returns its path. Throws
    // std::runtime_error "Unable to create file <target>: <reason>" when the folder is missing or not
    // writable, or when the target exists and may not be written.
    QString create();
    QString temporaryPath() const { return m_temporary; }
    // Flushes the written file to the disk and renames it over the target (one atomic step), giving
    // it the target's permissions when there was a target. Throws std::runtime_error on failure, after
    // which the target is unchanged.
    void commit();
    // Removes the temporary file now.
    void discard();

private:
    QString m_target;
    QString m_temporary;
    bool m_committed = false;
};
