// The sampler: one flat buffer of timed stack samples (one per elapsed
// millisecond while sampling), new-object samples and freed-object samples.
// Activities that are not script code show up as fake frames ("[mark]").
//
// Buffer layout (native byte order, each sample 8-byte aligned): time (u64,
// microseconds), kind (u32); except for freed objects the depth (u32) and one
// frame of four pointer-sized words per call-stack entry, innermost first
// (method or 1, line, fake name or identity word, file name or identity
// word); then for new objects id (u64), address, type word (pointer-sized)
// and size (u64), for freed objects id and size.
#pragma once

#include "gc/GCPointerMap.h"
#include "gc/GCRoot.h"
#include "vm/List.h"
#include "vm/VMPlatformShims.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class CallStackEntry;
class SampleObjectIds;

class Sampler : public QzGC::GCRoot {
public:
    enum Kind : uint32_t {
        kTimerSample = 0x55555555u,
        kNewObjectSample = 0xEEEEEEEEu,
        kNewTypedObjectSample = 0xAAAAAAAAu,
        kDeletedObjectSample = 0xDDDDDDDDu,
    };
    // The type word of a sample whose type is not known yet.
    static constexpr uintptr_t kUnknownType = 3;

    struct Frame {
        uintptr_t method;
        uintptr_t line;
        uintptr_t name;
        uintptr_t file;
        MethodInfo* info() const { return method == 1 ? nullptr : reinterpret_cast<MethodInfo*>(method); }
        String* fakeName() const { return method == 1 ? nullptr : reinterpret_cast<String*>(name); }
        String* fileName() const { return method == 1 ? nullptr : reinterpret_cast<String*>(file); }
    };
    struct Sample {
        uint64_t time = 0;
        uint32_t kind = 0;
        uint32_t depth = 0;
        const Frame* frames = nullptr;
        uint64_t id = 0;
        uintptr_t address = 0;
        uintptr_t type = 0;
        uint64_t size = 0;
    };

    explicit Sampler(AvmCore* core);
    ~Sampler() override;

    // Once, after creation: the fake names, and sampling when auto start is set.
    void init();
    void startup() { init(); }
    void setOptions(bool enabled, bool autoStart);
    void setRecordAllAllocations(bool all) { allAllocations_ = all; }
    // The full-buffer callback (a script function) or null.
    void setCallback(ScriptObject* callback);

    // One more activity name for fake frames (a host's own), interned and
    // kept with the others.
    void addFakeName(const char* name);
    // The interned fake-frame name, or null; takes a pending sample first.
    String* fakeFunctionName(const char* name);
    // Takes the pending timer samples.
    void sample();

    virtual uint64_t recordAllocationSample(const void* object, size_t size);
    virtual void recordDeallocationSample(const void* object, size_t size);
    virtual uint64_t recordNewObjectSample(const void* object, uintptr_t type);
    virtual void startSampling();
    virtual void stopSampling();
    virtual void clearSamples();
    virtual void pauseSampling();

    void presweep();
    void postsweep() {}

    // Start of the samples and their count.
    const uint8_t* getSamples(uint32_t& count) const {
        count = sampleCount_;
        return buffer_;
    }
    // Decodes the sample at `position`; returns the position of the next one.
    const uint8_t* readSample(const uint8_t* position, Sample& out) const;

    // Whether the object of a sample's id still lives at the address.
    bool holdsObject(uintptr_t address, uint64_t id) const;
    bool sampling() const { return sampling_; }
    bool enabled() const { return enabled_; }
    uint64_t generation() const { return generation_; }
    uint32_t sampleCount() const { return sampleCount_; }
    size_t bufferSize() const { return bufferSize_; }
    bool hasBuffer() const { return buffer_ != nullptr; }
    // The largest buffer tried first (256 MB; 16 MB with a callback). Tests
    // lower it.
    void setMaxBufferSize(size_t bytes) { maxBufferSize_ = bytes; }
    // Replaces the microsecond clock (null: the performance counter).
    static void setClockForTesting(uint64_t (*clock)());

private:
    class Timer;
    class CollectorHooks;
    static constexpr size_t kDefaultBuffer = size_t(256) << 20;
    static constexpr size_t kCallbackBuffer = size_t(16) << 20;
    static constexpr size_t kMinBuffer = size_t(1) << 20;

    bool makeRoom(bool timerSample);
    void writeStack(uint8_t*& p);
    void writeHeader(uint8_t*& p, uint64_t time, uint32_t kind);
    static uint64_t nowMicros();
    uintptr_t typeWord(uintptr_t type);
    void releaseBuffer();

    AvmCore* core_;
    RCList<String> fakeNames_;
    uint64_t nextId_ = 1;
    uint64_t generation_ = 0;
    uint8_t* buffer_ = nullptr;
    uint8_t* writePos_ = nullptr;
    uint8_t* lastSample_ = nullptr;
    uint64_t lastSampleTime_ = 0;
    ScriptObject* callback_ = nullptr;
    Timer* timer_ = nullptr;
    SampleObjectIds* ids_;
    QzGC::GCPointerMap types_;
    CollectorHooks* hooks_ = nullptr;
    uint32_t sampleCount_ = 0;
    size_t bufferSize_ = 0;
    size_t maxBufferSize_ = kDefaultBuffer;
    bool sampling_ = false;
    bool allAllocations_ = false;
    bool inCallback_ = false;
    bool autoStart_ = false;
    bool enabled_ = false;
    bool forceAllocationSample_ = false;
};

} // namespace skarvel
