/*
 * Turns heap size and measured time into the allocation budgets that pace the collector. Phases
 * are reported through signal(): the end of a mark increment hands out the next slice,
 * minorRemaining, from the cycle's majorRemaining, and the end of a sweep recomputes the load
 * factor and the whole cycle's budget. Phases share one start time, so one begun inside another
 * spoils the outer measurement.
 */
#include "gc/GCPolicyManager.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/PerformanceCounter.h"

#include <algorithm>

namespace QzGC {

namespace {
constexpr double kMinMarkRate = 10485760.0; // 10 MB/s
constexpr int64_t kGreedyBudget = -1073741823;
} // namespace

GCPolicyManager::GCPolicyManager(GC* gc, GCHeap* heap, const GCConfig& config)
    : lowerLimit(config.initialSize),
      P(0.005),
      R(104857600.0),
      L(heap->config().loadFactors[0]),
      T(1.0 - 1.0 / heap->config().loadFactors[0]),
      gcWorkFraction(heap->config().gcWorkFraction),
      loadCeiling(heap->config().loadCeiling),
      gc_(gc),
      heap_(heap),
      greedy_(config.mode == GCConfig::kGreedy),
      incremental_(config.mode == GCConfig::kIncremental) {
    majorBudget = majorRemaining = double(lowerLimit) * 4096.0;
    setMinorSlice();
}

// The slice leaves majorRemaining as soon as it is handed out. With a budget of 1048576 and T at
// 0.5 an incremental slice is 524288 bytes, and as much remains.
void GCPolicyManager::setMinorSlice() {
    if (incremental_)
        minorBudget = std::max<int64_t>(1, int64_t(majorBudget * T));
    else
        minorBudget = int64_t(majorBudget);
    minorRemaining = minorBudget;
    majorRemaining -= double(minorBudget);
    if (greedy_)
        minorRemaining = kGreedyBudget;
}

// Takes effect at the end of the next sweep; the current cycle keeps its budget.
void GCPolicyManager::setLowerLimitCollectionThreshold(uint32_t pages) { lowerLimit = pages; }

void GCPolicyManager::signalBlockAllocation(size_t pages) {
    pagesOwned_ += pages;
    maxPagesOwned_ = std::max(maxPagesOwned_, pagesOwned_);
}

void GCPolicyManager::signalBlockDeallocation(size_t pages) {
    pagesOwned_ = pages > pagesOwned_ ? 0 : pagesOwned_ - pages;
}

double GCPolicyManager::incrementMillis() const {
    if (gc_->incrementalValidation())
        return 1.0;
    if (minorBudget <= 0)
        return P * 1000.0;
    // With P at 0.005 a slice that is just used up gives 5 ms; one of 1000 bytes overdrawn by 200
    // gives 6 ms.
    return P * 1000.0 * double(minorBudget - minorRemaining) / double(minorBudget);
}

double GCPolicyManager::usedShareOfCycle() const {
    if (majorBudget <= 0)
        return 1.0;
    // The slice was already taken out of majorRemaining, so the two are added: 300 and 200 left of
    // 1000 make a used share of 0.5.
    double left = (majorRemaining + double(minorRemaining)) / majorBudget;
    return 1.0 - std::clamp(left, 0.0, 1.0);
}

void GCPolicyManager::updateMarkRate() {
    // Without a completed cycle there is nothing to measure yet; keep the rate.
    if (bytesMarkedTotal_ == 0 || markTicksTotal_ == 0)
        return;
    double seconds = double(markTicksTotal_) / double(performanceFrequency());
    R = std::max(kMinMarkRate, double(bytesMarkedTotal_) / seconds);
}

void GCPolicyManager::signal(PolicyEvent event) {
    uint64_t now = performanceCounter();
    count_[event]++;
    auto endPhase = [&](bool collectorTime) {
        // A missing start time, as after resetPhase(), counts as zero ticks.
        uint64_t d = phaseStart_ && now > phaseStart_ ? now - phaseStart_ : 0;
        totalTicks_[event] += d;
        maxTicks_[event] = std::max(maxTicks_[event], d);
        cycleMaxTicks_[event] = std::max(cycleMaxTicks_[event], d);
        if (collectorTime)
            cycleCollectorTicks_ += d;
        phaseStart_ = 0;
        return d;
    };
    switch (event) {
    case kStartStartIncrementalMark:
        phaseStart_ = now;
        cycleStart_ = now;
        cycleCollectorTicks_ = 0;
        for (uint64_t& m : cycleMaxTicks_)
            m = 0;
        objectsMarkedTotal_ += objectsMarked_;
        bytesMarkedTotal_ += bytesMarked_;
        objectsMarked_ = bytesMarked_ = 0;
        break;
    case kStartIncrementalMark:
    case kStartFinalizeAndSweep:
        phaseStart_ = now;
        break;
    case kStartFinalRootAndStackScan:
        phaseStart_ = now;
        finalScanStart_ = now;
        break;
    case kStartReapZCT:
        if (reapTotalsStale_) {
            totalTicks_[kEndReapZCT] = 0;
            reapsInCollection_ = 0;
            reapTotalsStale_ = false;
        }
        reapsInCollection_++;
        phaseStart_ = now;
        break;
    case kEndStartIncrementalMark:
    case kEndFinalRootAndStackScan:
        markTicksTotal_ += endPhase(true);
        updateMarkRate();
        break;
    case kEndIncrementalMark: {
        markTicksTotal_ += endPhase(true);
        updateMarkRate();
        // An overdrawn slice is charged to the cycle before the new slice overwrites the balance.
        if (minorRemaining < 0) {
            majorRemaining += double(minorRemaining);
            minorRemaining = 0;
        }
        // P * R is the volume one increment can mark. At 0.005 s and 104857600 bytes/s that is
        // 524288 bytes; with T at 0.5 and L at 2 the slice is a quarter of it, 131072.
        double b = P * R * (1.0 - T) * (L - 1.0) / L;
        b = std::clamp(b, 1.0, 2147483647.0);
        minorBudget = minorRemaining = int64_t(b);
        majorRemaining -= b;
        if (greedy_)
            minorRemaining = kGreedyBudget;
        break;
    }
    case kEndFinalizeAndSweep:
    case kEndFinalizeAndSweepNoShrink:
        endPhase(true);
        cycleWallTicks_ = now > cycleStart_ ? now - cycleStart_ : 0;
        collections_++;
        reapTotalsStale_ = true;
        adjustAfterSweep(event == kEndFinalizeAndSweepNoShrink);
        break;
    case kEndReapZCT:
        // Reaps do not count as collector time, so they have no part in the load factor decision
        // after a sweep.
        endPhase(false);
        break;
    }
}

void GCPolicyManager::adjustAfterSweep(bool noShrink) {
    const GCHeapConfig& hc = heap_->config();
    double H = double(gc_->getBytesInUse()) + double(externalBytes);
    if (noShrink && H < liveEstimate)
        H = liveEstimate;
    liveEstimate = H;

    int band = GCHeapConfig::kNumLoadFactors - 1;
    for (int i = 0; i < GCHeapConfig::kNumLoadFactors; i++) {
        if (H / 1048576.0 < hc.loadThresholds[i]) {
            band = i;
            break;
        }
    }
    double F = hc.loadFactors[band];
    // Too large a collector share of the cycle raises L by at most 1, limited to loadCeiling * F
    // unless loadCeiling is 0. Otherwise L moves halfway to the band's factor: from 3 towards 2 it
    // becomes 2.5.
    if (cycleWallTicks_ > 0 && double(cycleCollectorTicks_) > gcWorkFraction * double(cycleWallTicks_)) {
        double k = double(1 + cycleCollectorTicks_ / cycleWallTicks_);
        L = L + std::min((L - 1.0) * k, 1.0);
        if (loadCeiling != 0)
            L = std::min(L, loadCeiling * F);
    } else {
        L = (L + F) / 2.0;
    }
    // A small heap may grow up to the lower limit: with 256 pages, L at 2 and 256 KB live, the
    // budget is 768 KB instead of 256 KB.
    majorBudget = std::max(H * (L - 1.0), double(lowerLimit) * 4096.0 - H);
    majorRemaining = majorBudget;
    setMinorSlice();
}

} // namespace QzGC
