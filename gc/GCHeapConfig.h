// Settings of the page heap, copied into the heap when it is initialised.
#pragma once

#include <cstdint>

namespace QzGC {

struct GCHeapConfig {
    static constexpr int kNumLoadFactors = 7;

    // Defaults, then the limits from "QZGC_HEAP_LIMIT" and "QZGC_HEAP_SOFT_LIMIT"
    // (pages, decimal). A malformed value is reported on stderr and ignored.
    GCHeapConfig();

    uint32_t initialSize;        // pages reserved at start-up; decommit floor
    uint32_t heapLimit;          // hard limit in pages; 0xFFFFFFFF = none
    uint32_t heapSoftLimit;      // soft limit in pages; 0 = none
    int32_t outOfMemoryExitCode; // non-zero: an abort exits the process with it
    // Called once just before such an exit (the program's own files to
    // remove, say); it must touch nothing the collectors hold.
    void (*beforeOutOfMemoryExit)();
    bool useVirtualMemory;       // reserve and commit separately
    bool trimVirtualMemory;      // release whole free regions when over half is free
    bool mergeContiguousRegions; // extend the last region in place when possible
    bool recommitWhole;          // recommit a merged run in one call
    bool verbose;                // region/decommit logging and heap maps
    bool returnMemory;           // decommit free pages back to the system
    // Back the arena with transparent huge pages where the system offers them
    // (one fault and one TLB entry per 2 MB); commits are then not faulted in
    // ahead. Memory is then taken 2 MB at a time.
    bool hugePages;
    bool gcstats;                // collectors print "[mem]" lines
    bool autoGCStats;
    bool eagerSweeping;
    double loadFactors[kNumLoadFactors];
    double loadThresholds[kNumLoadFactors]; // megabytes; upper bound of each band
    double loadCeiling;
    double gcWorkFraction;

    static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;

    // Reads one page-count environment variable into `out`; leaves it alone and
    // reports on stderr when the value is not a decimal count that fits 32 bits.
    static bool readPagesFromEnv(const char* name, uint32_t& out);
    // Parses a decimal page count ("4096"); false when malformed or out of range.
    static bool parsePages(const char* text, uint32_t& out);
};

} // namespace QzGC
