// When the collector works and how much: allocation budgets, increment length,
// load factor and the timing behind the statistics.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {

class GC;
class GCHeap;

// Collector settings passed to GC::GC.
struct GCConfig {
    enum Mode : int32_t { kDisabled = 1, kGreedy = 2, kIncremental = 3, kNonIncremental = 4 };

    uint32_t initialSize = 256;        // pages; lower limit of a cycle's allocation volume
    bool drc = true;                   // deferred reference counting
    bool incrementalValidation = false; // 1 ms mark increments
    int32_t mode = kIncremental;
};

class GCPolicyManager {
public:
    enum PolicyEvent {
        kStartStartIncrementalMark = 1,
        kEndStartIncrementalMark,
        kStartIncrementalMark,
        kEndIncrementalMark,
        kStartFinalRootAndStackScan,
        kEndFinalRootAndStackScan,
        kStartFinalizeAndSweep,
        kEndFinalizeAndSweep,
        kEndFinalizeAndSweepNoShrink,
        kStartReapZCT,
        kEndReapZCT,
    };
    static constexpr int kNumEvents = 12;

    GCPolicyManager(GC* gc, GCHeap* heap, const GCConfig& config);

    void signal(PolicyEvent event);

    // Length of the next mark increment in milliseconds.
    double incrementMillis() const;
    // Marking should finish: the cycle's allocation volume is used up.
    bool queryEndOfCollectionCycle() const { return majorRemaining <= 0; }
    // The used share of the cycle, 0..1.
    double usedShareOfCycle() const;

    void setLowerLimitCollectionThreshold(uint32_t pages);
    uint32_t lowerLimitCollectionThreshold() const { return lowerLimit; }

    // Page and volume counters, kept up to date by the collector.
    void signalBlockAllocation(size_t pages);
    void signalBlockDeallocation(size_t pages);
    size_t pagesOwned() const { return pagesOwned_; }
    size_t maxPagesOwned() const { return maxPagesOwned_; }
    void signalExternalAllocation(size_t bytes) { externalBytes += bytes; }
    void signalExternalDeallocation(size_t bytes) { externalBytes = bytes > externalBytes ? 0 : externalBytes - bytes; }

    // Marking statistics of the current increment / cycle.
    void signalMarkWork(size_t bytes) { objectsMarked_++; bytesMarked_ += bytes; }
    uint64_t objectsMarkedInCycle() const { return objectsMarked_; }
    uint64_t bytesMarkedInCycle() const { return bytesMarked_; }
    uint64_t bytesMarkedTotal() const { return bytesMarkedTotal_ + bytesMarked_; }
    // Ticks spent in mark starts, increments and final scans over the collector's life.
    uint64_t markTicksTotal() const { return markTicksTotal_; }

    // Per-event statistics.
    uint64_t eventCount(PolicyEvent e) const { return count_[e]; }
    uint64_t eventTotalTicks(PolicyEvent e) const { return totalTicks_[e]; }
    uint64_t eventMaxTicks(PolicyEvent e) const { return maxTicks_[e]; }   // over the collector's life
    uint64_t cycleMaxTicks(PolicyEvent e) const { return cycleMaxTicks_[e]; } // this cycle
    uint64_t lastFinalScanStart() const { return finalScanStart_; }
    uint64_t collections() const { return collections_; }

    // Called when an abort resets the collector mid-phase.
    void resetPhase() { phaseStart_ = 0; }

    // Policy state (read by the collector and the tests).
    uint32_t lowerLimit;     // pages
    double P;                // mark increment length, seconds
    double R;                // mark rate, bytes/second
    double L;                // current load factor
    double T;                // 1 - 1/L of the initial L
    double gcWorkFraction;
    double loadCeiling;
    double majorBudget;
    double majorRemaining;
    int64_t minorBudget;
    // The collector's allocation budget: every allocation subtracts its size and
    // collection work runs when it goes negative.
    int64_t minorRemaining;
    double liveEstimate = 0;
    size_t externalBytes = 0;
    bool collectionRequested = false;

private:
    void setMinorSlice();
    void updateMarkRate();
    void adjustAfterSweep(bool noShrink);

    GC* gc_;
    GCHeap* heap_;
    bool greedy_;
    bool incremental_;
    size_t pagesOwned_ = 0;
    size_t maxPagesOwned_ = 0;

    uint64_t phaseStart_ = 0;
    uint64_t cycleStart_ = 0;
    uint64_t cycleCollectorTicks_ = 0;
    uint64_t cycleWallTicks_ = 0;
    uint64_t finalScanStart_ = 0;
    uint64_t count_[kNumEvents] = {};
    uint64_t totalTicks_[kNumEvents] = {};
    uint64_t maxTicks_[kNumEvents] = {};
    uint64_t cycleMaxTicks_[kNumEvents] = {};
    uint64_t markTicksTotal_ = 0;
    uint64_t objectsMarked_ = 0;
    uint64_t bytesMarked_ = 0;
    uint64_t objectsMarkedTotal_ = 0;
    uint64_t bytesMarkedTotal_ = 0;
    uint64_t collections_ = 0;
    bool reapTotalsStale_ = false;
    uint64_t reapsInCollection_ = 0;
};

} // namespace QzGC
