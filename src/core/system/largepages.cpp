#include "system/largepages.h"

#include <cstdint>

#include <sys/mman.h>

void preferLargePages(void* begin, std::size_t bytes)
{
    constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;
    if (!begin || bytes < 2 * largePage)
        return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + largePage - 1) & ~(largePage - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(largePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), std::size_t(to - from), MADV_HUGEPAGE);
}

void prefaultPages(void* begin, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t page = 4096;
    if (!begin || bytes < 16 * page)
        return;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    // Older kernels refuse the advice (EINVAL): the pages then fault in as they are written.
    if (to > from)
        madvise(reinterpret_cast<void*>(from), std::size_t(to - from), MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}
