/*
 * Builds the heap's settings: the constructor sets every default first, then lets two environment
 * variables replace the page limits. The order matters because a variable that is absent or
 * malformed leaves its field untouched, so the default stays in force.
 */
#include "gc/GCHeapConfig.h"

#include "gc/VMPI.h"

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>

namespace QzGC {

GCHeapConfig::GCHeapConfig()
    : initialSize(512),
      heapLimit(kNoLimit),
      heapSoftLimit(0),
      outOfMemoryExitCode(0),
      beforeOutOfMemoryExit(nullptr),
      // Linux reserves and commits separately on every release we run on.
      useVirtualMemory(true),
      trimVirtualMemory(true),
      mergeContiguousRegions(true),
      recommitWhole(true),
      verbose(false),
      returnMemory(true),
      hugePages(false),
      gcstats(false),
      autoGCStats(false),
      eagerSweeping(false),
      loadFactors{2.5, 2.0, 1.75, 1.5, 1.25, 1.2, 1.125},
      loadThresholds{10, 25, 50, 75, 150, 300, DBL_MAX},
      loadCeiling(1.15),
      gcWorkFraction(0.25) {
    readPagesFromEnv("QZGC_HEAP_LIMIT", heapLimit);
    readPagesFromEnv("QZGC_HEAP_SOFT_LIMIT", heapSoftLimit);
}

bool GCHeapConfig::parsePages(const char* text, uint32_t& out) {
    if (!text)
        return false;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        p++;
    // Without this test strtoull would accept a minus sign and wrap the result, so
    // "-18446744073709551615" would come out as 1.
    if (*p < '0' || *p > '9')
        return false; // no sign, no empty value
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale error would reject a good
    // value.
    errno = 0;
    unsigned long long v = std::strtoull(p, &end, 10);
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        end++;
    // Trailing blanks were skipped above, so "4096 " passes while "4096k" stops at the k and
    // fails. 4294967295 is accepted and equals kNoLimit.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    out = uint32_t(v);
    return true;
}

bool GCHeapConfig::readPagesFromEnv(const char* name, uint32_t& out) {
    const char* value = std::getenv(name);
    if (!value)
        return false;
    uint32_t pages = 0;
    if (!parsePages(value, pages)) {
        std::fprintf(stderr, "%s: ignoring malformed value \"%s\" (expected a decimal page count below 4294967296)\n",
                     name, value);
        return false;
    }
    out = pages;
    return true;
}

} // namespace QzGC
