#pragma once

// A disk that fills up, without root or mounts: with a limit on the size of the files a process may
// write (RLIMIT_FSIZE) and SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too
// large"), as a write onto a full disk fails with ENOSPC. Files already larger than the limit can
// still be read, renamed and shortened.

#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/resource.h>

namespace ostreltest {

// The reason the system gives for a write past the limit.
constexpr const char* kFileTooLarge = "File too large";

// The limit for this process while the object lives (its soft limit only, which it may raise again).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_before;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = SIG_DFL;
};

// The program and arguments that run `program` with its arguments in a child whose files may not grow
// beyond `bytes` (rounded down to the shell's 512-byte blocks), SIGXFSZ ignored: for QProcess.
inline QStringList limitedCommand(qint64 bytes, const QString& program, const QStringList& arguments)
{
    return QStringList{QStringLiteral("-c"),
                       QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$@\"").arg(bytes / 512),
                       QStringLiteral("sh"), program}
           + arguments;
}

} // namespace ostreltest
