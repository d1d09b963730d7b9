#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace ostreltest {

// Reads a named pipe until its writer closes it, on a thread of its own.
class PipeReader
{
public:
    explicit PipeReader(const QString& path)
        : m_path(QFile::encodeName(path))
        , m_thread([this] {
            const int fd = ::open(m_path.constData(), O_RDONLY);
            if (fd < 0) return;
            char buffer[65536];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) m_bytes.append(buffer, int(n));
            ::close(fd);
        })
    {}
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader()
    {
        if (m_thread.joinable()) finish();
    }
    // The bytes read; a writer that never came is stood in for by an empty one, so the thread ends.
    QByteArray finish()
    {
        const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        m_thread.join();
        return m_bytes;
    }

private:
    QByteArray m_path;
    QByteArray m_bytes;
    std::thread m_thread;
};

} // namespace ostreltest
