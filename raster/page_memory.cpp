#include "page_memory.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)

static const std::size_t huge_page_bytes = std::size_t{2} << 20;

static std::size_t mapped_length(std::size_t n)
{
    const auto page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (n + page_bytes - 1) / page_bytes * page_bytes;
}

// Maps length bytes from a 2 MiB boundary, so that the kernel can back them
// with huge pages: a 2 MiB larger reservation, trimmed at both ends so that
// no more than the page stays mapped.  Null when there is no room for the
// reservation.
static unsigned char *map_aligned(std::size_t length)
{
    const std::size_t reserved = length + huge_page_bytes;
    void *start = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return nullptr;
    auto *base = static_cast<unsigned char *>(start);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t head = (huge_page_bytes - address % huge_page_bytes) % huge_page_bytes;
    if (head > 0)
        munmap(base, head);
    if (reserved - head > length)
        munmap(base + head + length, reserved - head - length);
    return base + head;
}

unsigned char *allocate_page_bytes(std::size_t n)
{
    if (n < huge_page_bytes)
        return static_cast<unsigned char *>(std::calloc(n > 0 ? n : 1, 1));
    // Anonymous memory comes zeroed: the page starts white.  Without room
    // to align, any place will do; without huge pages, small ones will.
    const std::size_t length = mapped_length(n);
    unsigned char *bytes = map_aligned(length);
    if (bytes == nullptr) {
        void *start = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            return nullptr;
        bytes = static_cast<unsigned char *>(start);
    }
    madvise(bytes, length, MADV_HUGEPAGE);
    return bytes;
}

void release_page_bytes(unsigned char *bytes, std::size_t n)
{
    if (n < huge_page_bytes)
        std::free(bytes);
    else
        munmap(bytes, mapped_length(n));
}

#else

unsigned char *allocate_page_bytes(std::size_t n)
{
    return static_cast<unsigned char *>(std::calloc(n > 0 ? n : 1, 1));
}

void release_page_bytes(unsigned char *bytes, std::size_t)
{
    std::free(bytes);
}

#endif
