/*
 * Turns timer ticks and allocation hooks into profiler records. A tick thread counts ticks and
 * asks the core for a sample; sample() then charges the ticks gathered so far to the current
 * script stack, and flush() writes the batch with its interval statistics. The state shared with
 * the tick thread is guarded by lock_, which is released before session writes and method naming,
 * since both may lead back into this code. The allocation tracer reuses the stack and method
 * numbering, and its writing_ flag keeps its own allocations out of the trace.
 */
#include "diagnostics/telemetry/TelemetrySampler.h"

#include "vm/SampleNewObject.h"

#include "diagnostics/telemetry/TelemetryRecords.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "vm/SampleNewObject.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/VTable.h"

#include <algorithm>
#include <chrono>

namespace qeldiag {

namespace {
const char* const kSampleMembers[] = {"time", "numticks", "ticktimes", "callstack"};
const TelemetryMetricDescriptor gSampleTraits("Sampler_sample", kSampleMembers, 4);

// One ".sampler.sample" value, built on the stack for its write.
class SamplerSample final : public AmfSerializable {
public:
    // Keeps references to both vectors, so the record they belong to must outlive this value.
    SamplerSample(uint64_t t, uint32_t n, const std::vector<double>& ticks, const std::vector<uint32_t>& stack)
        : time_(t), numTicks_(n), ticks_(ticks), stack_(stack) {}
    const AmfTraits& traits() const override { return gSampleTraits; }
    void writeSealed(AmfOutput& out) const override {
        out.writeUint64(time_);
        out.writeUint(numTicks_);
        // An empty vector goes out as null, so the member keeps its place.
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

// The ring gets its full size here and never grows, so any index taken modulo kMaxTickTimes is
// valid.
TelemetrySampler::TelemetrySampler(skarvel::AvmCore* core, Telemetry* session)
    : core_(core), session_(session), tickCore_(core), ring_(kMaxTickTimes, 0) {}

void TelemetrySampler::start() {
    if (running_) return;
    stopping_ = false;
    records_.reserve(64);
    {
        // A restart measures afresh: no statistics carry over from the last run.
        std::lock_guard<std::mutex> g(lock_);
        // stop(false) clears this pointer, so each start sets it again. The method numbering is
        // not reset: a method keeps its id over a restart.
        tickCore_ = core_;
        ringNext_ = 0;
        tickTotal_ = tickTotalAtFlush_ = 0;
        // Starting from the largest value lets the first interval replace it.
        smallest_ = UINT64_MAX;
        largest_ = 0;
        histogram_.fill(0);
        lastMedian_ = 0;
        // Ticks left uncollected by the last run must not be charged to the first stack of this
        // one.
        pendingTicks_ = 0;
        records_.clear();
        // Both clocks start now, so neither the first interval nor the first average includes idle
        // time.
        lastFlush_ = lastTick_ = session_->elapsedMicroseconds();
    }
    running_ = true;
    // The hook is in place before the thread starts, so the first tick's request already finds it.
    core_->setSampleHook(this);
    ticker_ = std::thread([this] { tickLoop(); });
}

// Passing false leaves the core untouched; unhooking a live core takes an earlier stop(true),
// after which this call returns at once.
TelemetrySampler::~TelemetrySampler() { TelemetrySampler::stop(false); }

void TelemetrySampler::stop(bool coreAlive) {
    if (!running_) return;
    running_ = false;
    {
        // A core that has gone is never touched again, not even by the last tick.
        std::lock_guard<std::mutex> g(lock_);
        // Ticks use the pointer under the same lock, so once the block ends no tick can still hold
        // the old one.
        if (!coreAlive) tickCore_ = nullptr;
    }
    // The lock must be free here: the thread may need it to finish a last tick, and joining while
    // holding it would deadlock.
    stopping_ = true;
    if (ticker_.joinable()) ticker_.join();
    // The hook is cleared only if it is still this sampler's, so one installed since stays.
    if (coreAlive && core_->sampleHook == this) core_->setSampleHook(nullptr);
}

void TelemetrySampler::tickLoop() {
    // Relaxed order is enough because the flag only ends the loop and the join does the
    // synchronizing. The test comes before the sleep, so one more tick can follow a stop request.
    while (!stopping_.load(std::memory_order_relaxed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> g(lock_);
        const uint64_t now = session_->elapsedMicroseconds();
        const uint64_t delta = now - lastTick_;
        lastTick_ = now;
        // ringNext_ is the slot to write next and, once the ring has filled, also the oldest tick.
        // After slot 9999 it returns to 0.
        ring_[ringNext_] = now;
        ringNext_ = (ringNext_ + 1) % kMaxTickTimes;
        ++tickTotal_;
        smallest_ = std::min(smallest_, delta);
        largest_ = std::max(largest_, delta);
        // One bucket per microsecond, the last taking everything longer: an interval of 1060
        // counts in bucket 1060, one of 7200 in bucket 4999.
        ++histogram_[delta < kBuckets ? delta : kBuckets - 1];
        // Counted before the flag is raised, so the sample it triggers finds at least this tick
        // unless an earlier one took it.
        pendingTicks_.fetch_add(1, std::memory_order_release);
        if (tickCore_) tickCore_->requestSample(); // the next sampling point calls sample()
    }
}

// Ids start at 1 and are given in order of first sight. The caller must not hold lock_, which is
// taken here twice and is not recursive.
uint32_t TelemetrySampler::methodId(skarvel::MethodInfo* method) {
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = methodIds_.find(method);
        if (it != methodIds_.end()) return it->second;
    }
    // A method seen first: its name is made without the lock held. Making
    // it allocates a string, which the allocation traces report with its
    // stack, and so may come back here.
    std::string text;
    if (skarvel::String* name = core_->methodName(method)) {
        skarvel::Utf8String utf8(name);
        text.assign(utf8.c_str(), size_t(utf8.length()));
    }
    std::lock_guard<std::mutex> g(lock_);
    auto [it, made] = methodIds_.emplace(method, nextMethodId_);
    // The nested call has also queued the name, so leaving here keeps it from being queued twice.
    if (!made) return it->second; // numbered meanwhile by that nested call
    ++nextMethodId_;
    // Names are queued in id order under the lock that gives out the id, one zero-ended entry per
    // id. A method without a name adds an empty entry, which keeps later names in step with their
    // ids.
    newNames_.append(text);
    newNames_.push_back('\0');
    return it->second;
}

void TelemetrySampler::fillStack(std::vector<uint32_t>& stack) {
    skarvel::MethodInfo* methods[kMaxDepth];
    int32_t depth = core_->noScriptOnStack() ? 0 : core_->collectStackMethods(methods, kMaxDepth);
    // collectStackMethods may report more frames than fit. At a depth of 200, 128 ids are kept and
    // the last is overwritten with the marker; at exactly 128 all ids stay real.
    const bool deeper = depth > kMaxDepth;
    depth = std::min(depth, kMaxDepth);
    stack.clear();
    for (int32_t i = 0; i < depth; ++i) stack.push_back(methodId(methods[i]));
    if (deeper) stack.back() = 0xFFFFFFFFu;
}

void TelemetrySampler::sendMethodNames() {
    std::string names;
    {
        std::lock_guard<std::mutex> g(lock_);
        // The swap empties the queue, so each name is taken once, and the write runs without the
        // lock because it may allocate and reach methodId again.
        names.swap(newNames_);
    }
    if (!names.empty() && session_->active())
        session_->writeBytes(".sampler.methodNameMap", reinterpret_cast<const uint8_t*>(names.data()), names.size());
}

void TelemetrySampler::sample() {
    // The flag is cleared before the ticks are taken. A tick landing between the two is either
    // counted now or raises the flag for another sample; in the opposite order its request could
    // be wiped out.
    core_->clearSamplePending();
    const uint32_t n = pendingTicks_.exchange(0, std::memory_order_acq_rel);
    // A count of zero means an earlier sample took the ticks. Ticks taken with no active session
    // or no script running are dropped, so that time is not charged to a later stack.
    if (!n || !session_->active() || core_->noScriptOnStack()) return;
    Record r;
    // Done before locking, since numbering the methods takes lock_ itself.
    fillStack(r.stack);
    r.ticks = n;
    r.time = session_->elapsedMicroseconds();
    {
        std::lock_guard<std::mutex> g(lock_);
        // Copies the last m tick times, oldest first. With 3 ticks and ringNext_ at 2 it reads
        // slots 9999, 0 and 1; adding kMaxTickTimes before subtracting keeps the unsigned index
        // from wrapping below zero.
        const size_t m = std::min<size_t>(n, std::min<size_t>(tickTotal_, kMaxTickTimes));
        for (size_t i = m; i > 0; --i)
            r.tickTimes.push_back(double(ring_[(ringNext_ + kMaxTickTimes - i) % kMaxTickTimes]));
        records_.push_back(std::move(r));
    }
    // Runs outside the lock because flush() takes it. The call is virtual, so a tracing sampler
    // writes its pending objects too.
    if (records_.size() >= kMaxRecords) flush();
}

void TelemetrySampler::flush() {
    std::vector<Record> records;
    std::string names;
    uint64_t median = 0, average = 0, largest;
    const uint64_t now = session_->elapsedMicroseconds();
    {
        std::lock_guard<std::mutex> g(lock_);
        // Returning before lastFlush_ and largest_ change lets the next batch cover this stretch
        // as well.
        if (records_.empty()) return;
        records.swap(records_);
        names.swap(newNames_);
        const uint64_t elapsed = now - lastFlush_;
        lastFlush_ = now;
        // Up to 100 ticks are too few for a median, so the nominal interval of 1000 microseconds
        // stands in.
        if (tickTotal_ <= 100) {
            median = 1000;
        } else {
            uint64_t sum = 0;
            // Buckets below the smallest interval are empty, so the walk starts there and stops
            // where half of all ticks are reached. With 90 ticks of 1050 and 110 of 1060, the sum
            // is 90, then 200, which passes 100, so the median is 1060. It covers the whole run.
            for (size_t b = smallest_ < kBuckets ? size_t(smallest_) : kBuckets - 1; b < size_t(kBuckets); ++b) {
                sum += histogram_[b];
                median = b;
                if (sum >= tickTotal_ / 2) break;
            }
        }
        // Average and maximum cover only the time since the last flush: 50000 microseconds over 40
        // ticks give 1250.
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
    // Sent only when it changes; start() resets lastMedian_ to 0, so the first nonzero median of a
    // run goes out.
    if (median && median != lastMedian_) {
        session_->writeUint64(".sampler.medianInterval", median);
        lastMedian_ = median;
    }
    session_->writeUint64(".sampler.averageInterval", average);
    session_->writeUint64(".sampler.maxInterval", largest);
}

// ---- Allocation traces ------------------------------------------------------------------------

namespace {
const char* const kObjectMembers[] = {"time", "id", "size", "allocstack", "type"};
const TelemetryMetricDescriptor gObjectTraits("Memory_objectAllocation", kObjectMembers, 5);
const char* const kAllocMembers[] = {"time", "id", "size", "allocstack"};
const TelemetryMetricDescriptor gAllocTraits("Memory_allocation", kAllocMembers, 4);
const char* const kFreeMembers[] = {"time", "id"};
const TelemetryMetricDescriptor gFreeTraits("Memory_deallocation", kFreeMembers, 2);

// ".memory.newObject", ".memory.newAlloc" and ".memory.deleteObject" values,
// built on the stack for their write. The id is the address (all 64 bits:
// the profiler pairs a delete with its allocation by it).
class MemoryRecord final : public AmfSerializable {
public:
    MemoryRecord(const AmfTraits& traits, uint64_t time, uint64_t id) : traits_(traits), time_(time), id_(id) {}
    const AmfTraits& traits() const override { return traits_; }
    void writeSealed(AmfOutput& out) const override {
        out.writeUint64(time_);
        out.writeUint64(id_);
        // The address of the traits object tells the record kinds apart: a delete ends after two
        // members, an allocation after four, an object after five with its type.
        if (&traits_ == &gFreeTraits) return;
        out.writeUint(size);
        if (!stack || stack->empty()) out.writeNull();
        else out.writeVectorUint(stack->data(), stack->size(), true);
        if (&traits_ == &gObjectTraits) out.writeString(type && !type->empty() ? type->c_str() : "[Unknown]");
    }
    uint32_t size = 0;
    const std::vector<uint32_t>* stack = nullptr;
    const std::string* type = nullptr;

private:
    const AmfTraits& traits_;
    uint64_t time_, id_;
};

std::string utf8(skarvel::String* s) {
    if (!s) return std::string();
    skarvel::Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

AllocationTraceSampler* gHeapHooks = nullptr; // the sampler holding the heap's allocation hooks
} // namespace

AllocationTraceSampler::AllocationTraceSampler(skarvel::AvmCore* core, Telemetry* session)
    : TelemetrySampler(core, session) {
    // An existing hook is left alone, and coreHooked_ remembers whether this sampler took the
    // place. Calls arriving before startAllocationTraces are ignored by newObject.
    if (!core_->allocationTraceHook) {
        core_->allocationTraceHook = this;
        coreHooked_ = true;
    }
}

// The base destructor can no longer reach this override, so the hooks are released here; its own
// stop then finds nothing running.
AllocationTraceSampler::~AllocationTraceSampler() { AllocationTraceSampler::stop(false); }

void AllocationTraceSampler::hookHeap() {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    // Hooks held by someone else are not replaced. heapHooked_ then stays false, so a later start
    // of traces tries again.
    if (heapHooked_ || !heap || heap->allocationHooks())
        return;
    heapHooked_ = true;
    gHeapHooks = this;
    heap->setAllocationHooks(
        [](void* ctx, const void* address, size_t size) {
            auto* s = static_cast<AllocationTraceSampler*>(ctx);
            // Only blocks handled while this core's collector is current are traced; the hooks
            // belong to the heap, not to one collector.
            if (QzGC::GC::GetCurrent() == s->core_->gc) s->newAlloc(address, size);
        },
        [](void* ctx, const void* address, size_t size) {
            auto* s = static_cast<AllocationTraceSampler*>(ctx);
            if (QzGC::GC::GetCurrent() == s->core_->gc) s->deleteObject(address, size);
        },
        this);
}

void AllocationTraceSampler::startAllocationTraces(bool all) {
    if (objectTraces_) return;
    objectTraces_ = true;
    all_ = all;
    objects_.reserve(kMaxObjectRecords);
    hookHeap(); // the frees of reported objects
}

void AllocationTraceSampler::startAllGCAllocationTraces(uint32_t threshold) {
    // Set before the early return, so a repeated call changes the threshold of a running trace; a
    // repeated startAllocationTraces changes nothing.
    threshold_ = threshold;
    if (allGCTraces_) return;
    allGCTraces_ = true;
    hookHeap();
}

void AllocationTraceSampler::stop(bool coreAlive) {
    // The base may return early when ticking was never started; the traces below are shut down
    // either way. Object records still pending are discarded, so flush() has to come first if they
    // are wanted.
    TelemetrySampler::stop(coreAlive);
    objectTraces_ = allGCTraces_ = false;
    objects_.clear();
    liveObjects_.clear();
    allocations_.clear();
    if (heapHooked_) {
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap(); heap && gHeapHooks == this)
            heap->setAllocationHooks(nullptr, nullptr, nullptr);
        gHeapHooks = nullptr;
        heapHooked_ = false;
    }
    if (coreHooked_ && coreAlive && core_->allocationTraceHook == this)
        core_->allocationTraceHook = nullptr;
    coreHooked_ = false;
}

std::string AllocationTraceSampler::typeName(uintptr_t typeWord) {
    // The low three bits: 0 a VTable, 1 a string, 2 a namespace.
    switch (typeWord & 7) {
    case skarvel::kSampledString: return "[class String]";
    case skarvel::kSampledNamespace: return "[class Namespace]";
    case 0: break;
    default: return std::string();
    }
    // Tag 0 leaves the pointer bits unchanged, and a zero word gives a null VTable. Traits named
    // Sprite yield [object Sprite]; an empty result is written as [Unknown] by MemoryRecord.
    auto* vt = reinterpret_cast<skarvel::VTable*>(typeWord);
    skarvel::Traits* traits = vt ? vt->traits() : nullptr;
    std::string name = traits ? utf8(traits->name()) : std::string();
    return name.empty() ? std::string() : "[object " + name + "]";
}

void AllocationTraceSampler::newObject(const void* object, uintptr_t typeWord) {
    if (!objectTraces_ || writing_) return;
    // Set before the stack is taken, since naming a method allocates and could re-enter this hook.
    writing_ = true;
    // Flushing before the new record is added keeps the pending list at 100 or fewer, within its
    // reserved capacity.
    if (objects_.size() >= kMaxObjectRecords) flushObjects();
    ObjectRecord r;
    fillStack(r.stack);
    // Only what script makes, unless every object is asked for.
    if (!r.stack.empty() || all_) {
        r.time = session_->elapsedMicroseconds();
        r.address = uint64_t(reinterpret_cast<uintptr_t>(object));
        // An address outside the collector's pages gets size 0; deleteObject fills in the size if
        // the record is still pending by then.
        r.size = core_->gc->isPointerToGCPage(object) ? uint32_t(QzGC::GC::Size(object)) : 0;
        r.type = typeName(typeWord);
        // The current size is the index the record is about to get. Assignment, not insertion,
        // makes a reused address point to its newest record.
        liveObjects_[r.address] = int32_t(objects_.size());
        objects_.push_back(std::move(r));
    }
    writing_ = false;
}

void AllocationTraceSampler::newAlloc(const void* address, size_t size) {
    if (!allGCTraces_ || writing_ || size < threshold_) return;
    writing_ = true;
    std::vector<uint32_t> stack;
    fillStack(stack);
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(address));
    if (session_->active()) {
        MemoryRecord m(gAllocTraits, session_->elapsedMicroseconds(), id);
        // Sizes are capped at the 32-bit maximum instead of wrapping to a small number.
        m.size = uint32_t(std::min<size_t>(size, UINT32_MAX));
        m.stack = &stack;
        session_->writeMetric(".memory.newAlloc", &m, false);
    }
    sendMethodNames();
    // Remembered so that the matching free is reported; unlike objects, raw allocations are
    // written at once and have no pending index.
    allocations_[id] = uint32_t(std::min<size_t>(size, UINT32_MAX));
    writing_ = false;
}

void AllocationTraceSampler::deleteObject(const void* object, size_t size) {
    const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(object));
    auto live = liveObjects_.find(id);
    auto alloc = allocations_.find(id);
    // The hook sees frees of blocks that were never reported, and those leave here.
    if (live == liveObjects_.end() && alloc == allocations_.end()) return;
    if (writing_) return;
    writing_ = true;
    if (live != liveObjects_.end()) {
        // An index of -1 means the record was already written, so there is no size left to update.
        if (live->second >= 0 && size_t(live->second) < objects_.size())
            objects_[size_t(live->second)].size = uint32_t(std::min<size_t>(size, UINT32_MAX));
        liveObjects_.erase(live);
    }
    // An address in both maps is removed from both and yields a single delete record.
    if (alloc != allocations_.end()) allocations_.erase(alloc);
    if (session_->active()) {
        // A pending record of the address goes out first, so that its
        // delete never precedes it in the stream.
        flushObjects();
        MemoryRecord m(gFreeTraits, session_->elapsedMicroseconds(), id);
        session_->writeMetric(".memory.deleteObject", &m, false);
    }
    writing_ = false;
}

void AllocationTraceSampler::flushObjects() {
    if (objects_.empty()) return;
    // newObject and deleteObject call this with writing_ already set and still need it afterwards,
    // so the old value is restored instead of false.
    const bool was = writing_;
    writing_ = true;
    std::vector<ObjectRecord> records;
    records.swap(objects_);
    objects_.reserve(kMaxObjectRecords);
    for (const ObjectRecord& r : records) {
        if (session_->active()) {
            MemoryRecord m(gObjectTraits, r.time, r.address);
            m.size = r.size;
            m.stack = &r.stack;
            m.type = &r.type;
            session_->writeMetric(".memory.newObject", &m, false);
        }
        // The indexes pointed into the list just swapped out. Without -1, a later free would put
        // its size into an unrelated new record at the same index.
        if (auto it = liveObjects_.find(r.address); it != liveObjects_.end()) it->second = -1;
    }
    sendMethodNames();
    writing_ = was;
}

void AllocationTraceSampler::flush() {
    TelemetrySampler::flush();
    // While a hook is recording, the pending objects wait for a later flush.
    if (!writing_) flushObjects();
}

} // namespace qeldiag
