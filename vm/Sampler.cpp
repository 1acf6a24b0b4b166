/*
 * Records timer ticks, allocations, typed objects and frees as packed records in one buffer that
 * ends at writePos_. The timer thread only raises a request; sample() later writes the stack on
 * the thread that polls it. Allocation hooks append records, and recordNewObjectSample rewrites
 * the latest allocation record with its type. Appending goes through makeRoom, which may run the
 * script callback or release the buffer, so buffer positions must be read after it. ids_ links
 * live objects to their records' ids, while types_ points into the buffer and is cleared whenever
 * the buffer is released or rewound.
 */
#include "vm/Sampler.h"

#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/PerformanceCounter.h"
#include "gc/ZCT.h"
#include "vm/AvmCore.h"
#include "vm/CallStackEntry.h"
#include "vm/CodeContext.h"
#include "vm/Domain.h"
#include "vm/Exception.h"
#include "vm/SampleNewObject.h"
#include "vm/SampleObjectIds.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"

#include <cstring>
#include <typeinfo>

namespace skarvel {

using QzGC::GC;

namespace {

constexpr const char* kFakeNames[] = {"XML",     "Array",    "Date",     "[mark]",    "[sweep]",
                                      "[reap]",  "[generate]", "[verify]", "[newclass]", "[activation-object]"};
constexpr size_t kFrameBytes = sizeof(Sampler::Frame);

// When set, it replaces the performance counter and startSampling creates no timer.
uint64_t (*testClock)() = nullptr;

// The heap reports allocations to one observer at a time.
Sampler* registeredObserver = nullptr;

template <class T>
void put(uint8_t*& p, T v) {
    std::memcpy(p, &v, sizeof(T));
    p += sizeof(T);
}

template <class T>
T get(const uint8_t*& p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
}

// True for a tag of 1 or 2 with a pointer above it. A bare 1 or 2, which typeWord yields when
// there is no toplevel, fails the test against 7.
bool isPointerType(uintptr_t type) {
    uintptr_t tag = type & 7;
    return type > 7 && (tag == 1 || tag == 2);
}

} // namespace

// Sets the core's sample request every millisecond (on the timer's thread).
class Sampler::Timer final : public IntervalTimerCallback {
public:
    // core_ is set before the timer starts, because timerFired can run on the other thread at
    // once.
    explicit Timer(AvmCore* core) : core_(core) { timer_ = startIntervalTimer(1000, this); }
    ~Timer() { stopIntervalTimer(timer_); }
    void timerFired() override { core_->requestSample(); }
    bool running() const { return timer_ != nullptr; }

private:
    AvmCore* core_;
    VMIntervalTimer* timer_;
};

// The collector's phases as fake frames, and its sample points.
class Sampler::CollectorHooks final : public QzGC::GCHooks {
public:
    explicit CollectorHooks(Sampler* sampler) : sampler_(sampler) {}
    void sampleCheck() override {
        if (sampler_->core_->samplePending.load(std::memory_order_relaxed))
            sampler_->sample();
    }
    // depth_ keeps counting past kMaxDepth so that begins and ends pair up: a ninth nested begin
    // fills no entry, and its end takes depth_ from 9 to 8 and exits none.
    void fakeFrameBegin(const char* name) override {
        if (depth_ < kMaxDepth)
            entries_[depth_].initFake(sampler_->core_, sampler_->fakeFunctionName(name));
        depth_++;
    }
    void fakeFrameEnd() override {
        if (depth_ == 0)
            return;
        depth_--;
        if (depth_ < kMaxDepth)
            entries_[depth_].exit();
    }

private:
    static constexpr int kMaxDepth = 8;
    Sampler* sampler_;
    CallStackEntry entries_[kMaxDepth];
    int depth_ = 0;
};

Sampler::Sampler(AvmCore* core)
    : GCRoot(core->gc, this, sizeof(Sampler)), core_(core), fakeNames_(core->gc, 128),
      ids_(new SampleObjectIds()) {
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    // Only one sampler gets the heap's reports; one created while hooks are installed does without
    // them.
    if (!heap->allocationHooks() && !registeredObserver) {
        registeredObserver = this;
        heap->setAllocationHooks(
            [](void* ctx, const void* address, size_t size) {
                auto* s = static_cast<Sampler*>(ctx);
                if (s->enabled_ && GC::GetCurrent() == s->core_->gc)
                    s->recordAllocationSample(address, size);
            },
            [](void* ctx, const void* address, size_t size) {
                // enabled_ is not tested here: an id recorded earlier must still leave the table
                // when its object is freed.
                auto* s = static_cast<Sampler*>(ctx);
                if (GC::GetCurrent() == s->core_->gc)
                    s->recordDeallocationSample(address, size);
            },
            this);
    }
    // Only the plain default hooks are replaced; a derived class already installed stays.
    if (typeid(*core->gc->hooks()) == typeid(QzGC::GCHooks)) {
        hooks_ = new CollectorHooks(this);
        core->gc->setHooks(hooks_);
    }
}

Sampler::~Sampler() {
    // The heap hooks go first, since the deallocation hook uses ids_ and the buffer, both freed
    // below.
    if (registeredObserver == this) {
        QzGC::GCHeap::getHeap()->setAllocationHooks(nullptr, nullptr, nullptr);
        registeredObserver = nullptr;
    }
    if (hooks_ && core_->gc->hooks() == hooks_)
        core_->gc->setHooks(nullptr);
    delete hooks_;
    hooks_ = nullptr;
    delete timer_;
    timer_ = nullptr;
    releaseBuffer();
    delete ids_;
    ids_ = nullptr;
    setCallback(nullptr);
}

void Sampler::init() {
    // fakeFunctionName only looks names up, so they are interned here, before sampling can start.
    for (const char* name : kFakeNames)
        fakeNames_.add(core_->internConstantStringLatin1(name));
    if (autoStart_)
        startSampling();
}

void Sampler::setOptions(bool enabled, bool autoStart) {
    enabled_ = enabled;
    autoStart_ = autoStart;
}

// The callback is held counted: the sampler lives outside the collector, and
// its conservative scan alone would not keep the function from being reaped.
void Sampler::setCallback(ScriptObject* callback) {
    // The new reference is taken before the old one is dropped, so setting the same callback again
    // cannot release it in between.
    if (callback)
        callback->incrementRef();
    ScriptObject* old = callback_;
    callback_ = callback;
    if (old)
        old->decrementRef();
}

void Sampler::setClockForTesting(uint64_t (*clock)()) { testClock = clock; }

uint64_t Sampler::nowMicros() {
    if (testClock)
        return testClock();
    // For example, 25000007 ticks at 10000000 per second give 2 * 1000000 from the whole seconds
    // and 500000 from the remainder, 2500000 in all.
    uint64_t ticks = QzGC::performanceCounter();
    uint64_t frequency = QzGC::performanceFrequency();
    // ticks * 1000000 / frequency without overflowing for large tick counts.
    return (ticks / frequency) * 1000000 + (ticks % frequency) * 1000000 / frequency;
}

void Sampler::addFakeName(const char* name) { fakeNames_.add(core_->internConstantStringLatin1(name)); }

String* Sampler::fakeFunctionName(const char* name) {
    String* s = core_->findInternedUTF8(name);
    // A pending sample is taken before the caller enters the fake frame, so the elapsed time is
    // charged to the stack as it was until now.
    if (s && core_->samplePending.load(std::memory_order_relaxed))
        sample();
    return s;
}

// ---- Writing --------------------------------------------------------------------------------

void Sampler::writeHeader(uint8_t*& p, uint64_t time, uint32_t kind) {
    put<uint64_t>(p, time);
    put<uint32_t>(p, kind);
}

void Sampler::writeStack(uint8_t*& p) {
    CallStackEntry* e = core_->callStack;
    uint32_t depth = e ? uint32_t(e->depth) : 0;
    put<uint32_t>(p, depth);
    // Exactly depth frames are written, zeroed ones if the list ends early, because readSample
    // skips the frames by that count.
    for (uint32_t i = 0; i < depth; i++, e = e ? e->next : nullptr) {
        Frame f = {0, 0, 0, 0};
        // A first word of 1 marks a frame described by its identity words; otherwise that word is
        // the method pointer.
        if (e && (e->identity[0] || e->identity[1]))
            f = {1, uintptr_t(e->lineNumber), e->identity[0], e->identity[1]};
        else if (e)
            f = {reinterpret_cast<uintptr_t>(e->method), uintptr_t(e->lineNumber),
                 reinterpret_cast<uintptr_t>(e->fakeName), reinterpret_cast<uintptr_t>(e->fileName)};
        put<Frame>(p, f);
    }
}

bool Sampler::makeRoom(bool timerSample) {
    if (!buffer_)
        return false;
    size_t depth = core_->callStack ? size_t(core_->callStack->depth) : 0;
    // Besides the frames, the largest record takes 48 bytes with 8-byte pointers: 16 for time,
    // kind and depth, 32 for id, address, type and size. The 64 covers that.
    size_t needed = kFrameBytes * depth + 64;
    size_t free = bufferSize_ - size_t(writePos_ - buffer_);
    // The callback runs while about a third of the buffer is still free: with a size of 300000 and
    // an empty stack, once free drops below 100064. Only timer samples trigger it, since the
    // others come from inside allocation or freeing, and it waits while the collector sweeps or
    // reaps.
    if (callback_ && timerSample && !inCallback_ && free < needed + bufferSize_ / 3 && !core_->gc->sweeping() &&
        !core_->gc->zct().reaping()) {
        // Pausing keeps the buffer, so the callback can read the records. inCallback_ prevents a
        // nested callback and keeps the allocation hooks from recording what the callback itself
        // does.
        pauseSampling();
        inCallback_ = true;
        bool keepGoing = false;
        ExceptionFrame ef;
        ef.beginTry(core_);
        ef.catchAction = ExceptionFrame::kCatchActionIgnore;
        try {
            Atom argv[1] = {nullObjectAtom};
            // Any result but false continues sampling; a script exception counts as false.
            keepGoing = callback_->call(0, argv) != falseAtom;
            ef.endTry();
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            keepGoing = false;
        }
        if (keepGoing)
            startSampling();
        else
            stopSampling();
        inCallback_ = false;
        // stopSampling may have released the buffer. If it is still there, the room is measured
        // again, because restarting does not rewind it and only cleared samples give space back.
        if (!buffer_)
            return false;
        free = bufferSize_ - size_t(writePos_ - buffer_);
    }
    // Without room sampling stops and the records are dropped with the buffer, so callers must
    // write nothing after a false result.
    if (free < needed) {
        stopSampling();
        return false;
    }
    return true;
}

void Sampler::sample() {
    if (!core_->samplePending.load(std::memory_order_relaxed))
        return;
    if (!sampling_) {
        core_->clearSamplePending();
        return;
    }
    uint64_t now = nowMicros();
    if (core_->callStack) {
        // Late polls are made up for with one sample per elapsed millisecond, all with the current
        // stack. With the last sample at 10000 and now at 13400, n is 3 and the times are 11400,
        // 12400 and 13400.
        uint64_t n = lastSampleTime_ ? (now - lastSampleTime_) / 1000 : 0;
        if (n < 1)
            n = 1;
        for (uint64_t k = n; k-- > 0;) {
            // Tested on each round, because makeRoom may run a callback that ends sampling.
            if (!sampling_ || !makeRoom(true))
                break;
            uint8_t* p = writePos_;
            writeHeader(p, now - k * 1000, kTimerSample);
            writeStack(p);
            writePos_ = p;
            sampleCount_++;
        }
    }
    core_->clearSamplePending();
    // The part below a millisecond carries over: in the example above this stores 13000, so the
    // 400 microseconds count towards the next sample.
    lastSampleTime_ = lastSampleTime_ ? now - (now - lastSampleTime_) % 1000 : now;
}

uint64_t Sampler::recordAllocationSample(const void* object, size_t size) {
    if (!sampling_ || inCallback_ || (!allAllocations_ && !forceAllocationSample_))
        return 0;
    if (!makeRoom(false))
        return 0;
    // Remembered so that recordNewObjectSample can rewrite this record once the type is known.
    lastSample_ = writePos_;
    uint8_t* p = writePos_;
    writeHeader(p, nowMicros(), kNewObjectSample);
    writeStack(p);
    uint64_t id = nextId_++;
    ids_->put(object, id);
    put<uint64_t>(p, id);
    put<uintptr_t>(p, reinterpret_cast<uintptr_t>(object));
    put<uintptr_t>(p, kUnknownType);
    put<uint64_t>(p, uint64_t(size));
    writePos_ = p;
    sampleCount_++;
    return id;
}

uintptr_t Sampler::typeWord(uintptr_t type) {
    uintptr_t tag = type & 7;
    if (tag != 1 && tag != 2)
        return type;
    // The bare tag of a string or namespace is joined with the current toplevel: tag 1 and a
    // toplevel at 0x7000 give 0x7001. Other type words pass unchanged.
    CodeContext* cc = core_->codeContext();
    DomainEnv* env = cc ? cc->domainEnv() : nullptr;
    Toplevel* toplevel = env ? env->toplevel() : nullptr;
    return reinterpret_cast<uintptr_t>(toplevel) | tag;
}

uint64_t Sampler::recordNewObjectSample(const void* object, uintptr_t type) {
    if (!sampling_ || inCallback_)
        return 0;
    auto isAllocationSampleOf = [&](const uint8_t* s) {
        if (!s || s >= writePos_)
            return false;
        Sample decoded;
        readSample(s, decoded);
        return decoded.kind == kNewObjectSample && decoded.address == reinterpret_cast<uintptr_t>(object);
    };
    // If the latest allocation record is not for this object, one is forced now, even when
    // allAllocations_ is off. The second test catches a recording that was refused or ran out of
    // room.
    if (!isAllocationSampleOf(lastSample_)) {
        forceAllocationSample_ = true;
        size_t size = core_->gc->isPointerToGCPage(object) ? GC::Size(object) : 0;
        recordAllocationSample(object, size);
        forceAllocationSample_ = false;
        if (!isAllocationSampleOf(lastSample_))
            return 0;
    }
    // Decoded before the rewrite below overwrites it, since the id, address and size carry over to
    // the typed record.
    Sample old;
    readSample(lastSample_, old);
    size_t depth = core_->callStack ? size_t(core_->callStack->depth) : 0;
    size_t needed = kFrameBytes * depth + 64;
    // The stack may be deeper now than when the allocation was recorded, so the room is checked
    // again from the record's start; if short, the untyped record stays.
    if (bufferSize_ - size_t(lastSample_ - buffer_) < needed)
        return old.id;
    uint8_t* p = lastSample_;
    writeHeader(p, nowMicros(), kNewTypedObjectSample);
    writeStack(p);
    put<uint64_t>(p, old.id);
    // types_ keeps the place of this word so that recordDeallocationSample can zero it in the
    // buffer.
    uint8_t* addressWord = p;
    put<uintptr_t>(p, old.address);
    put<uintptr_t>(p, typeWord(type));
    put<uint64_t>(p, old.size);
    writePos_ = p;
    types_.put(object, addressWord);
    return old.id;
}

void Sampler::recordDeallocationSample(const void* object, size_t size) {
    uint64_t id = 0;
    bool hasId = ids_->get(object, id);
    if (hasId && !inCallback_ && makeRoom(false)) {
        uint8_t* p = writePos_;
        writeHeader(p, nowMicros(), kDeletedObjectSample);
        // Stands where other records keep their stack depth; readSample skips it.
        put<uint32_t>(p, 0);
        put<uint64_t>(p, id);
        put<uint64_t>(p, uint64_t(size));
        writePos_ = p;
        sampleCount_++;
    }
    // Tested after makeRoom, which may have released the buffer and cleared types_. Zeroing the
    // address keeps a reader from taking a later object at the same place for this one.
    if (buffer_) {
        if (const void* addressWord = types_.get(object)) {
            uintptr_t zero = 0;
            std::memcpy(const_cast<void*>(addressWord), &zero, sizeof(zero));
            types_.remove(object);
        }
    }
    if (hasId)
        ids_->remove(object);
}

// ---- States ---------------------------------------------------------------------------------

void Sampler::startSampling() {
    if (!enabled_ || sampling_)
        return;
    if (!buffer_) {
        size_t size = callback_ ? kCallbackBuffer : maxBufferSize_;
        if (size > maxBufferSize_)
            size = maxBufferSize_;
        size_t floor = maxBufferSize_ < kMinBuffer ? maxBufferSize_ : kMinBuffer;
        // Halves the request until memory is found: if maxBufferSize_ were 1000 and kMinBuffer
        // 300, without a callback it would try 1000, then 500. The size > 0 test ends the loop
        // when the maximum is 0.
        for (; size >= floor && size > 0; size /= 2) {
            buffer_ = static_cast<uint8_t*>(vmMalloc(size));
            if (buffer_)
                break;
        }
        if (!buffer_) {
            enabled_ = autoStart_ = false;
            return;
        }
        bufferSize_ = size;
        writePos_ = buffer_;
        lastSample_ = nullptr;
    }
    sampling_ = true;
    // Restarting the clock keeps a pause from being counted as missed samples.
    lastSampleTime_ = nowMicros();
    // Under a test clock the test requests the samples itself.
    if (!timer_ && !testClock)
        timer_ = new Timer(core_);
}

void Sampler::pauseSampling() { sampling_ = false; }

void Sampler::releaseBuffer() {
    vmFree(buffer_);
    buffer_ = writePos_ = lastSample_ = nullptr;
    bufferSize_ = 0;
    // Its values point into the buffer just freed. ids_ is kept, as its objects may still be
    // alive.
    types_.clear();
}

void Sampler::stopSampling() {
    if (!enabled_)
        return;
    releaseBuffer();
    delete timer_;
    timer_ = nullptr;
    sampling_ = false;
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    generation_++;
}

// Rewinds the buffer without freeing it or changing whether sampling runs. With lastSampleTime_ at
// 0, the next timer request records one sample instead of a backlog.
void Sampler::clearSamples() {
    writePos_ = buffer_;
    lastSample_ = nullptr;
    types_.clear();
    sampleCount_ = 0;
    lastSampleTime_ = 0;
    generation_++;
}

void sampleNewObjectSlow(const void* object, uintptr_t kind) {
    auto* core = static_cast<AvmCore*>(GC::GetGC(object)->core());
    Sampler* s = core ? core->sampler : nullptr;
    if (s && s->enabled())
        s->recordNewObjectSample(object, kind);
    // Script objects tell the trace themselves, with their VTable.
    if (core && (kind == kSampledString || kind == kSampledNamespace))
        if (AllocationTraceHook* h = core->allocationTraceHook)
            h->newObject(object, kind);
}

// ---- Reading and the collector ----------------------------------------------------------------

bool Sampler::holdsObject(uintptr_t address, uint64_t id) const {
    uint64_t current = 0;
    // The id must match too, since an address can be reused: a record with id 5 no longer holds
    // its object once a newer one there has id 9.
    return address != 0 && ids_->get(reinterpret_cast<const void*>(address), current) && current == id;
}

// Returns the start of the next record, so the fields must be read in the order the record
// functions write them. out.frames points into the buffer and is valid only while that record
// stays there.
const uint8_t* Sampler::readSample(const uint8_t* p, Sample& out) const {
    out = Sample();
    out.time = get<uint64_t>(p);
    out.kind = get<uint32_t>(p);
    if (out.kind != kDeletedObjectSample) {
        out.depth = get<uint32_t>(p);
        out.frames = reinterpret_cast<const Frame*>(p);
        p += size_t(out.depth) * kFrameBytes;
    } else {
        p += sizeof(uint32_t);
    }
    if (out.kind == kTimerSample)
        return p;
    out.id = get<uint64_t>(p);
    if (out.kind == kDeletedObjectSample) {
        out.size = get<uint64_t>(p);
        return p;
    }
    out.address = get<uintptr_t>(p);
    out.type = get<uintptr_t>(p);
    out.size = get<uint64_t>(p);
    // Unless the tag is 3, an address that is no longer a finalizable collected object is reported
    // as 0; the buffer itself is not changed.
    if (out.address && (out.type & 7) != 3) {
        const void* object = reinterpret_cast<const void*>(out.address);
        if (!core_->gc->isPointerToGCPage(object) || !GC::IsFinalizable(object))
            out.address = 0;
    }
    return p;
}

void Sampler::presweep() {
    if (!buffer_)
        return;
    QzGC::GC* gc = core_->gc;
    for (const uint8_t* p = buffer_; p < writePos_;) {
        Sample s;
        p = readSample(p, s);
        // Only typed records with a tagged pointer refer to a collected type; it is marked here,
        // with the tag removed, so that the sweep does not free it while the record remains.
        if (s.kind != kNewTypedObjectSample || !isPointerType(s.type))
            continue;
        const void* type = reinterpret_cast<const void*>(s.type & ~uintptr_t(7));
        if (gc->isPointerToGCPage(type) && !GC::IsMarked(type))
            gc->markExact(type);
    }
    // After an overflow the marking may be incomplete, so sampling stops rather than keep records
    // whose types might be swept.
    if (gc->markStackOverflow())
        stopSampling();
}

} // namespace skarvel
