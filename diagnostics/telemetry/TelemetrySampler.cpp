#include "diagnostics/telemetry/TelemetrySampler.h"

#include "vm/String.h"
#include "vm/Utf8String.h"

#include <algorithm>
#include <chrono>

namespace qeldiag {

namespace {
const char* const kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const TelemetryMetricDescriptor gSampleTraits("Sampler_sample", kSampleMembers, 4);

// One ".sampler.sample" value, built on the stack for its write.
class SamplerSample final : public AmfSerializable {
public:
    SamplerSample(uint64_t t, uint32_t n, const std::vector<double>& ticks, const std::vector<uint32_t>& stack)
        : time_(t), numTicks_(n), ticks_(ticks), stack_(stack) {}
    const AmfTraits& traits() const override { return gSampleTraits; }
    void writeSealed(AmfOutput& out) const override {
        out.writeUint64(time_);
        out.writeUint(numTicks_);
        if (ticks_.empty()) out.writeNull();
        else out.writeVectorDouble(ticks_.data(), ticks_.size(), true);
        if (stack_.empty()) out.writeNull();
        else out.writeVectorUint(stack_.data(), stack_.size(), true);
    }

private:
    uint64_t time_;
    uint32_t numTicks_;
    const std::vector<double>& ticks_;
    const std::vector<uint32_t>& stack_;
};
} // namespace

TelemetrySampler::TelemetrySampler(skarvel::AvmCore* core, Telemetry* session)
    : core_(core), tickCore_(core), session_(session), ring_(kMaxTickTimes, 0) {
    records_.reserve(64);
    lastFlush_ = lastTick_ = session_->elapsedMicroseconds();
    running_ = true;
    core_->setSampleHook(this);
    ticker_ = std::thread([this] { tickLoop(); });
}

TelemetrySampler::~TelemetrySampler() { stop(false); }

void TelemetrySampler::stop(bool coreAlive) {
    if (!running_) return;
    running_ = false;
    {
        // A core that has gone is never touched again, not even by the last tick.
        std::lock_guard<std::mutex> g(lock_);
        if (!coreAlive) tickCore_ = nullptr;
    }
    stopping_ = true;
    if (ticker_.joinable()) ticker_.join();
    if (coreAlive && core_->sampleHook == this) core_->setSampleHook(nullptr);
}

void TelemetrySampler::tickLoop() {
    while (!stopping_.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> g(lock_);
        const uint64_t now = session_->elapsedMicroseconds();
        const uint64_t delta = now - lastTick_;
        lastTick_ = now;
        ring_[ringNext_] = now;
        ringNext_ = (ringNext_ + 1) % kMaxTickTimes;
        ++tickTotal_;
        smallest_ = std::min(smallest_, delta);
        largest_ = std::max(largest_, delta);
        ++histogram_[delta < kBuckets ? delta : kBuckets - 1];
        pendingTicks_.fetch_add(1, std::memory_order_release);
        if (tickCore_) tickCore_->requestSample(); // the next sampling point calls sample()
    }
}

uint32_t TelemetrySampler::methodId(skarvel::MethodInfo* method) {
    auto it = methodIds_.find(method);
    if (it != methodIds_.end()) return it->second;
    const uint32_t id = nextMethodId_++;
    methodIds_.emplace(method, id);
    skarvel::String* name = core_->methodName(method);
    if (name) {
        skarvel::Utf8String utf8(name);
        newNames_.append(utf8.c_str(), size_t(utf8.length()));
    }
    newNames_.push_back('\0');
    return id;
}

void TelemetrySampler::sample() {
    core_->clearSamplePending();
    const uint32_t n = pendingTicks_.exchange(0, std::memory_order_acq_rel);
    if (!n || !session_->active() || core_->noScriptOnStack()) return;
    skarvel::MethodInfo* methods[kMaxDepth];
    int32_t depth = core_->collectStackMethods(methods, kMaxDepth);
    const bool deeper = depth > kMaxDepth;
    depth = std::min(depth, kMaxDepth);
    Record r;
    r.ticks = n;
    r.time = session_->elapsedMicroseconds();
    {
        std::lock_guard<std::mutex> g(lock_);
        for (int32_t i = 0; i < depth; ++i) r.stack.push_back(methodId(methods[i]));
        if (deeper) r.stack.back() = 0xFFFFFFFFu;
        const size_t m = std::min<size_t>(n, std::min<size_t>(tickTotal_, kMaxTickTimes));
        for (size_t i = m; i > 0; --i)
            r.tickTimes.push_back(double(ring_[(ringNext_ + kMaxTickTimes - i) % kMaxTickTimes]));
        records_.push_back(std::move(r));
    }
    if (records_.size() >= kMaxRecords) flush();
}

void TelemetrySampler::flush() {
    std::vector<Record> records;
    std::string names;
    uint64_t median = 0, average = 0, largest;
    const uint64_t now = session_->elapsedMicroseconds();
    {
        std::lock_guard<std::mutex> g(lock_);
        if (records_.empty()) return;
        records.swap(records_);
        names.swap(newNames_);
        const uint64_t elapsed = now - lastFlush_;
        lastFlush_ = now;
        if (tickTotal_ <= 100) {
            median = 1000;
        } else {
            uint64_t sum = 0;
            for (size_t b = smallest_ < kBuckets ? size_t(smallest_) : kBuckets - 1; b < size_t(kBuckets); ++b) {
                sum += histogram_[b];
                median = b;
                if (sum >= tickTotal_ / 2) break;
            }
        }
        const uint64_t ticks = tickTotal_ - tickTotalAtFlush_;
        average = ticks ? elapsed / ticks : 0;
        tickTotalAtFlush_ = tickTotal_;
        largest = largest_;
        largest_ = 0;
    }
    if (!session_->active()) return;
    for (const Record& r : records) {
        SamplerSample s(r.time, r.ticks, r.tickTimes, r.stack);
        session_->writeMetric(".sampler.sample", &s, false);
    }
    if (!names.empty())
        session_->writeBytes(".sampler.methodNameMap", reinterpret_cast<const uint8_t*>(names.data()), names.size());
    if (median && median != lastMedian_) {
        session_->writeUint64(".sampler.medianInterval", median);
        lastMedian_ = median;
    }
    session_->writeUint64(".sampler.averageInterval", average);
    session_->writeUint64(".sampler.maxInterval", largest);
}

} // namespace qeldiag
