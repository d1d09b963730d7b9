#include "io/mappedfile.h"

#include <QFile>

#include <atomic>
#include <cstdint>
#include <mutex>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// The mappings the bus-error handler looks after: address ranges, each with its cut mark. The handler
// reads them without a lock, so a slot is filled end first and emptied begin first.
struct Watched
{
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};
constexpr int kSlots = 256;
Watched g_watched[kSlots];

std::mutex g_installMutex;
struct sigaction g_previous;
std::uintptr_t g_pageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context)
{
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    for (Watched& w : g_watched) {
        const std::uintptr_t begin = w.begin.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= w.end.load(std::memory_order_acquire))
            continue;
        // A page past the shortened file's end: an empty page takes its place, and the read goes on.
        void* page = reinterpret_cast<void*>(at & ~(g_pageSize - 1));
        if (mmap(page, g_pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            w.cut.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // Not a page of ours: what was there before (the crash report, or the end of the program).
    if ((g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_sigaction) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(g_previous.sa_flags & SA_SIGINFO) && g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr); // the fault repeats on return and ends the program
}

// Puts the handler in place, keeping what was there to pass other faults on; again when a handler
// installed later (a crash handler) took its place.
void installHandler()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    struct sigaction current;
    if (sigaction(SIGBUS, nullptr, &current) != 0)
        return;
    if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &onBusError)
        return;
    g_pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
    struct sigaction ours;
    std::memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = &onBusError;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    g_previous = current;
    sigaction(SIGBUS, &ours, nullptr);
}

int watch(const char* data, qint64 size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    for (int i = 0; i < kSlots; ++i) {
        std::uintptr_t expected = 0;
        // The end is claimed first: a slot whose end is set belongs to someone.
        if (!g_watched[i].end.compare_exchange_strong(expected, begin + std::uintptr_t(size)))
            continue;
        g_watched[i].cut.store(false);
        g_watched[i].begin.store(begin, std::memory_order_release);
        return i;
    }
    return -1;
}

#endif

} // namespace

std::shared_ptr<const MappedFile> MappedFile::map(const QString& fileName)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        ::close(fd);
        return nullptr;
    }
    const qint64 size = qint64(status.st_size);
    void* data = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED)
        return nullptr;
    installHandler();
    const int slot = watch(static_cast<const char*>(data), size);
    if (slot < 0) {
        munmap(data, size_t(size));
        return nullptr;
    }
    // The whole file is read at once, by several threads in turn.
    madvise(data, size_t(size), MADV_WILLNEED);
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const char*>(data), size, slot));
#else
    Q_UNUSED(fileName)
    return nullptr;
#endif
}

MappedFile::MappedFile(const char* data, qint64 size, int slot)
    : m_data(data)
    , m_size(size)
    , m_slot(slot)
{
}

MappedFile::~MappedFile()
{
#ifdef Q_OS_UNIX
    Watched& w = g_watched[m_slot];
    w.begin.store(0, std::memory_order_release);
    munmap(const_cast<char*>(m_data), size_t(m_size));
    w.end.store(0, std::memory_order_release);
#endif
}

bool MappedFile::cutShort() const
{
#ifdef Q_OS_UNIX
    return g_watched[m_slot].cut.load(std::memory_order_acquire);
#else
    return false;
#endif
}
