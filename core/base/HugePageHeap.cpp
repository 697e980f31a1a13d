#include "core/base/HugePageHeap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// A sanitizer brings an allocator of its own.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define LUCEBOX_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUCEBOX_OWN_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(LUCEBOX_OWN_ALLOCATOR)
constexpr bool kGlibcAllocator = true;
#else
constexpr bool kGlibcAllocator = false;
#endif

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr int kSpan = 8 << 20;
constexpr int kDefaultTopPad = 128 << 10;  // glibc's own
constexpr std::size_t kBlock = 2048;
constexpr int kMostBlocks = 1024;

std::uintptr_t programBreak() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

}  // namespace

bool heapCanBePlaced() { return kGlibcAllocator && ::sysconf(_SC_PAGESIZE) == long(kPage); }

bool placeHeapOnHugePages()
{
    if (!heapCanBePlaced()) return false;
    // Memory freed stays at the top of the heap (giving it back would give back huge pages), and
    // the heap's next growth takes the whole span at once.
    ::mallopt(M_TRIM_THRESHOLD, 2 * kSpan);
    ::mallopt(M_TOP_PAD, kSpan);
    // The break moves up to one page short of a huge-page boundary. malloc takes over a break
    // moved by someone else: its next growth starts there, and what it writes of it at once (its
    // bookkeeping, the first small block) stays in that page, so the span above is untouched when
    // the kernel is asked; a huge page is only made for a span not yet touched.
    const std::uintptr_t start = programBreak();
    const std::uintptr_t boundary = (start + kPage + kHugePage - 1) & ~(kHugePage - 1);
    bool placed = false;
    if (::sbrk(std::intptr_t(boundary - kPage - start)) != reinterpret_cast<void*>(-1)) {
        // Small blocks until malloc has used what it had and grown (a few dozen at the start of
        // a program).
        std::array<void*, kMostBlocks> blocks{};
        int taken = 0;
        while (taken < kMostBlocks && programBreak() < boundary) blocks[taken++] = std::malloc(kBlock);
        const std::uintptr_t end = programBreak() & ~(kHugePage - 1);
        if (programBreak() > boundary && end > boundary)
            placed = ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE) == 0;
        for (int i = 0; i < taken; ++i) std::free(blocks[i]);
    }
    ::mallopt(M_TOP_PAD, kDefaultTopPad);
    return placed;
}
