#pragma once
// The statistical CPU profiler of the telemetry stream. A tick thread raises
// the script core's sample flag every millisecond; at the script's next
// sampling point the call stack is taken as small method ids.
// Samples go out in batches as ".sampler.sample" records with the names of
// newly numbered methods (".sampler.methodNameMap") and interval statistics.
#include "diagnostics/telemetry/Telemetry.h"
#include "vm/AvmCore.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qeldiag {

class TelemetrySampler : public skarvel::SampleHook {
public:
    static constexpr int kMaxDepth = 128;
    static constexpr size_t kMaxRecords = 1000;
    static constexpr size_t kMaxTickTimes = 10000;
    static constexpr int kBuckets = 5000;

    // Idle until start(). The core must outlive the sampler's use of it:
    // stop() before the core goes.
    TelemetrySampler(skarvel::AvmCore* core, Telemetry* session);
    ~TelemetrySampler() override;
    // Installs itself as the core's sample hook and starts ticking (once).
    void start();
    // Unhooks from the core (when `coreAlive`) and joins the tick thread.
    virtual void stop(bool coreAlive);
    void sample() override;
    virtual void flush();

protected:
    // The script stack as method ids, innermost first (at most 128; the
    // 128th is 0xFFFFFFFF when there are more).
    void fillStack(std::vector<uint32_t>& stack);
    // The names of methods numbered since the last call, each ending in a zero byte.
    void sendMethodNames();
    skarvel::AvmCore* core_;
    Telemetry* session_;

private:
    struct Record {
        std::vector<uint32_t> stack;
        uint32_t ticks;
        uint64_t time;
        std::vector<double> tickTimes;
    };
    void tickLoop();
    uint32_t methodId(skarvel::MethodInfo* method);

    skarvel::AvmCore* tickCore_; // what the tick thread raises the sample flag of; under lock_
    std::thread ticker_;
    std::atomic<bool> stopping_{false};
    std::atomic<uint32_t> pendingTicks_{0};
    std::mutex lock_; // the ring, the statistics and the records
    std::vector<uint64_t> ring_;
    size_t ringNext_ = 0;
    uint64_t lastTick_ = 0;
    uint64_t tickTotal_ = 0, tickTotalAtFlush_ = 0;
    uint64_t smallest_ = UINT64_MAX, largest_ = 0;
    std::array<uint64_t, kBuckets> histogram_{};
    std::vector<Record> records_;
    uint64_t lastFlush_ = 0, lastMedian_ = 0;
    std::unordered_map<skarvel::MethodInfo*, uint32_t> methodIds_;
    uint32_t nextMethodId_ = 1;
    std::string newNames_;
    bool running_ = false;
};

// The sampler with allocation traces: ".memory.newObject" for each script
// object made while script runs (every one in "all" mode), with its type;
// ".memory.newAlloc" for each collector allocation of at least the
// threshold; ".memory.deleteObject" when a reported object or allocation is
// freed. Each new-object and allocation record carries the allocating stack.
class AllocationTraceSampler final : public TelemetrySampler, private skarvel::AllocationTraceHook {
public:
    static constexpr size_t kMaxObjectRecords = 100;

    AllocationTraceSampler(skarvel::AvmCore* core, Telemetry* session);
    ~AllocationTraceSampler() override;
    void startAllocationTraces(bool all);
    void startAllGCAllocationTraces(uint32_t threshold);
    void stop(bool coreAlive) override;
    void flush() override;

private:
    struct ObjectRecord {
        uint64_t time;
        uint64_t address;
        uint32_t size;
        std::vector<uint32_t> stack;
        std::string type;
    };
    void newObject(const void* object, uintptr_t typeWord) override;
    void newAlloc(const void* address, size_t size);
    void deleteObject(const void* object, size_t size);
    void flushObjects();
    void hookHeap();
    std::string typeName(uintptr_t typeWord);

    bool objectTraces_ = false, all_ = false, allGCTraces_ = false;
    bool heapHooked_ = false;
    bool coreHooked_ = false;
    bool writing_ = false; // set while a hook records: what the session allocates is not traced
    uint32_t threshold_ = 1024;
    std::vector<ObjectRecord> objects_;
    // Address of each reported object: its pending record's index (or -1
    // once written); addresses of the reported raw allocations.
    std::unordered_map<uint64_t, int32_t> liveObjects_;
    std::unordered_map<uint64_t, uint32_t> allocations_;
};

} // namespace qeldiag
