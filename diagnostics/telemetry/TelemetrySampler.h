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

class TelemetrySampler final : public skarvel::SampleHook {
public:
    static constexpr int kMaxDepth = 128;
    static constexpr size_t kMaxRecords = 1000;
    static constexpr size_t kMaxTickTimes = 10000;
    static constexpr int kBuckets = 5000;

    // Installs itself as the core's sample hook and starts ticking. The core
    // must outlive the sampler's use of it: stop() before the core goes.
    TelemetrySampler(skarvel::AvmCore* core, Telemetry* session);
    ~TelemetrySampler() override;
    // Unhooks from the core (when `coreAlive`) and joins the tick thread.
    void stop(bool coreAlive);
    void sample() override;
    void flush();

private:
    struct Record {
        std::vector<uint32_t> stack;
        uint32_t ticks;
        uint64_t time;
        std::vector<double> tickTimes;
    };
    void tickLoop();
    uint32_t methodId(skarvel::MethodInfo* method);

    skarvel::AvmCore* core_;
    skarvel::AvmCore* tickCore_; // what the tick thread raises the sample flag of; under lock_
    Telemetry* session_;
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

} // namespace qeldiag
