// Places the heap on huge pages as a program's first step, as the desktop program does, then
// fills 3 MiB of small blocks: they must lie in the span the kernel was asked to back with huge
// pages, every 2 MiB of the span they reach must be a huge page where the kernel makes them on
// request, and every block must keep what was written to it. Exits 77 (skipped) where there is
// nothing to place (a sanitizer's heap, a kernel without huge pages).
#include "core/base/HugePageHeap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Mapping {
    bool found = false;
    std::uintptr_t from = 0;
    bool askedForHugePages = false;  // "hg" among its flags
    long anonHugeKiB = 0;
};

// The mapping of /proc/self/smaps that holds address.
Mapping mappingOf(const void* address)
{
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    Mapping m;
    bool inside = false;
    std::string line;
    while (std::getline(smaps, line)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2) {
            if (inside) break;
            inside = a >= from && a < to;
            if (inside) m.found = true, m.from = from;
        } else if (inside && line.rfind("AnonHugePages:", 0) == 0) {
            m.anonHugeKiB = std::strtol(line.c_str() + 14, nullptr, 10);
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            std::string flag;
            while (flags >> flag) m.askedForHugePages = m.askedForHugePages || flag == "hg";
        }
    }
    return m;
}

std::string hugePageMode()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string all;
    std::getline(f, all);
    const auto open = all.find('['), close = all.find(']');
    return open == std::string::npos || close == std::string::npos ? std::string()
                                                                   : all.substr(open + 1, close - open - 1);
}

}  // namespace

int main()
{
    const std::string mode = hugePageMode();
    if (!heapCanBePlaced()) {
        std::printf("this heap is not glibc's over pages of 4 KiB\n");
        return 77;
    }
    const bool placed = placeHeapOnHugePages();
    if (!placed) {
        std::printf("nothing placed (huge pages: \"%s\")\n", mode.c_str());
        return mode.empty() || mode == "never" ? 77 : 1;
    }
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3 * 1024; ++i) {
        auto* block = static_cast<unsigned char*>(std::malloc(1000));
        std::memset(block, i & 0xff, 1000);
        blocks.push_back(block);
    }
    // The newest block lies in the span, and every huge page's worth of the span up to it is one.
    const Mapping span = mappingOf(blocks.back());
    if (!span.found || !span.askedForHugePages) {
        std::printf("the blocks lie outside the span asked for huge pages\n");
        return 1;
    }
    const auto reached = reinterpret_cast<std::uintptr_t>(blocks.back()) - span.from;
    const long hugeKiBNeeded = long(reached / (2u << 20) + 1) * 2048;
    if (mode != "never" && span.anonHugeKiB < hugeKiBNeeded) {
        std::printf("the span holds %ld KiB of huge pages where its first %ld KiB are used (a part touched "
                    "before the kernel was asked?)\n",
                    span.anonHugeKiB, hugeKiBNeeded);
        return 1;
    }
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (int k = 0; k < 1000; ++k)
            if (std::size_t(blocks[i][k]) != (i & 0xff)) {
                std::printf("block %zu lost what was written to it\n", i);
                return 1;
            }
    for (unsigned char* block : blocks) std::free(block);
    return 0;
}
