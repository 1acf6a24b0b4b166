// The sampler's buffer: timer samples with their stacks and fake frames,
// allocation, new-object and freed-object samples, and its states.
#include "tests/vm/exec_fixture.h"

#include "vm/CallStackEntry.h"
#include "vm/Sampler.h"

#include <algorithm>
#include <map>

namespace {

using namespace execTest;

// Counted in microseconds. It is a global because testClock is handed over as a plain function
// that takes no context.
uint64_t fakeNow = 0;
uint64_t testClock() { return fakeNow; }

// Puts a sampler of its own on the fixture's core and drives it with a clock that stands still
// until a test moves it. A typical test links fake frames, starts sampling, advances fakeNow,
// calls tick() and decodes the buffer through samples().
class SamplerTest : public ExecFixture {
protected:
    void SetUp() override {
        ExecFixture::SetUp();
        // Reset here because the global would otherwise carry its value from one test into the
        // next.
        fakeNow = 1000000;
        // The fake clock goes in before the sampler is built and initialised, so no real time can
        // enter its timer state.
        Sampler::setClockForTesting(testClock);
        sampler = new Sampler(core);
        core->sampler = sampler;
        sampler->setOptions(true, false);
        sampler->setMaxBufferSize(1 << 20);
        sampler->init();
    }
    void TearDown() override {
        // The core lets go of the sampler before it is deleted, and the real clock comes back
        // before the base teardown, so neither can be reached in a half-dismantled state.
        core->sampler = nullptr;
        delete sampler;
        Sampler::setClockForTesting(nullptr);
        ExecFixture::TearDown();
    }
    std::vector<Sampler::Sample> samples() {
        uint32_t count = 0;
        // The records are packed one after another. readSample decodes one and returns the start
        // of the next, so they can only be walked in order from the front.
        const uint8_t* p = sampler->getSamples(count);
        std::vector<Sampler::Sample> out(count);
        for (uint32_t i = 0; i < count; i++)
            p = sampler->readSample(p, out[i]);
        return out;
    }
    // Frame 0 is the innermost one. A frame without a fake name gives an empty string, and the
    // cast to char suits the Latin-1 names used here.
    static std::string frameName(const Sampler::Sample& s, uint32_t i) {
        String* name = s.frames[i].fakeName();
        std::string r;
        for (int32_t k = 0; name && k < name->length(); k++)
            r.push_back(char(String::codeUnitAt(name, k)));
        return r;
    }
    // A timer tick followed by a sample point.
    void tick() {
        // The request merely marks a sample as due; the check that follows writes the records.
        // Without the second call the buffer would stay as it was.
        core->requestSample();
        core->sampleCheck();
    }
    Sampler* sampler = nullptr;
};

TEST_F(SamplerTest, FiveMillisecondsGiveFiveTimerSamplesOneMillisecondApart) {
    CallStackEntry outer, inner;
    outer.initFake(core, core->internStringLatin1("outer"));
    inner.initFake(core, core->internStringLatin1("inner"));
    sampler->startSampling();
    // 5300 microseconds hold five whole periods, and the odd 300 are carried over.
    fakeNow += 5000 + 300;
    tick();
    std::vector<Sampler::Sample> s = samples();
    ASSERT_EQ(s.size(), 5u);
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(s[k].kind, Sampler::kTimerSample);
        // Samples are dated back from the present: with fakeNow at 1005300, k = 0 expects 1001300
        // and k = 4 expects 1005300.
        EXPECT_EQ(s[k].time, fakeNow - (4 - k) * 1000);
        ASSERT_EQ(s[k].depth, 2u);
        EXPECT_EQ(frameName(s[k], 0), "inner");
        EXPECT_EQ(frameName(s[k], 1), "outer");
        EXPECT_EQ(s[k].frames[0].info(), nullptr);
    }
    // The grid stays on whole milliseconds: 0.7 ms later is one sample.
    fakeNow += 700;
    // The 300 microseconds carried over and these 700 make one full period, so the count goes from
    // 5 to 6. A timer restarted at the first tick would add nothing.
    tick();
    EXPECT_EQ(samples().size(), 6u);
    // Entries are unlinked innermost first, and before they go out of scope, because the core's
    // call stack points at these local objects.
    inner.exit();
    outer.exit();
}

TEST_F(SamplerTest, NoStackNoTimerSample) {
    sampler->startSampling();
    fakeNow += 3000;
    tick();
    EXPECT_EQ(sampler->sampleCount(), 0u);
    // The request is used up even though there was no stack to record.
    EXPECT_EQ(core->samplePending.load(), 0);
}

TEST_F(SamplerTest, CollectorPhasesAppearAsFakeFrames) {
    EXPECT_NE(sampler->fakeFunctionName("[mark]"), nullptr);
    EXPECT_NE(sampler->fakeFunctionName("[activation-object]"), nullptr);
    EXPECT_EQ(sampler->fakeFunctionName("[not-a-phase-name]"), nullptr);
    CallStackEntry script;
    script.initFake(core, core->internStringLatin1("script"));
    sampler->startSampling();
    QzGC::GCHooks* hooks = gc->hooks();
    hooks->fakeFrameBegin("[sweep]");
    fakeNow += 1000;
    core->requestSample();
    // Here the sample point is reached through the collector's hooks instead of the core, while
    // the phase frame is on top of the script frame.
    hooks->sampleCheck();
    hooks->fakeFrameEnd();
    std::vector<Sampler::Sample> s = samples();
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].depth, 2u);
    EXPECT_EQ(frameName(s[0], 0), "[sweep]");
    EXPECT_EQ(frameName(s[0], 1), "script");
    // Ending the phase must pop its frame and leave the script entry on top again.
    EXPECT_EQ(core->callStack, &script);
    script.exit();
}

TEST_F(SamplerTest, EveryAllocationOfAPatternIsSampledAndItsFreeReusesTheId) {
    sampler->setRecordAllAllocations(true);
    sampler->startSampling();
    std::vector<void*> objects;
    // All ten blocks are alive together, so their addresses differ and idOf can reach ten entries.
    for (int i = 0; i < 10; i++)
        objects.push_back(gc->alloc(48, 0));
    for (void* o : objects)
        QzGC::GC::Free(o);
    std::map<uintptr_t, uint64_t> idOf;
    std::map<uint64_t, uint64_t> freedSize;
    for (const Sampler::Sample& s : samples()) {
        // The buffer may also hold allocations made elsewhere in the runtime, so samples are
        // matched against the addresses this test obtained.
        if (s.kind == Sampler::kNewObjectSample &&
            std::find(objects.begin(), objects.end(), reinterpret_cast<void*>(s.address)) != objects.end()) {
            EXPECT_EQ(s.size, 48u);
            EXPECT_EQ(s.type, Sampler::kUnknownType);
            idOf[s.address] = s.id;
        } else if (s.kind == Sampler::kDeletedObjectSample) {
            // A free is tied to its allocation by id, so the sizes are gathered under that key and
            // looked up below.
            freedSize[s.id] = s.size;
        }
    }
    ASSERT_EQ(idOf.size(), 10u);
    for (auto& [address, id] : idOf) {
        ASSERT_TRUE(freedSize.count(id)) << "no free sample for id " << id;
        EXPECT_EQ(freedSize[id], 48u);
    }
}

TEST_F(SamplerTest, WithoutAllAllocationsOnlyNewObjectsAreSampled) {
    sampler->startSampling();
    void* plain = gc->alloc(32, 0);
    void* object = gc->alloc(64, QzGC::GC::kFinalize);
    EXPECT_EQ(sampler->sampleCount(), 0u);
    // Neither allocation above left a record, whatever its flags. This explicit call writes one
    // and returns the id that the later free must carry.
    uint64_t id = sampler->recordNewObjectSample(object, 3);
    EXPECT_NE(id, 0u);
    std::vector<Sampler::Sample> s = samples();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].kind, Sampler::kNewTypedObjectSample);
    EXPECT_EQ(s[0].address, reinterpret_cast<uintptr_t>(object));
    EXPECT_EQ(s[0].id, id);
    EXPECT_EQ(s[0].size, 64u);
    EXPECT_EQ(s[0].type, 3u);
    QzGC::GC::Free(plain);
    // The plain block was not sampled, so freeing it adds nothing. This free adds the second and
    // last record.
    QzGC::GC::Free(object);
    s = samples();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].kind, Sampler::kDeletedObjectSample);
    EXPECT_EQ(s[1].id, id);
    EXPECT_EQ(s[1].size, 64u);
    // The dead object's sample no longer names it.
    EXPECT_EQ(s[0].address, 0u);
}

TEST_F(SamplerTest, StringAndNamespaceKindsCarryTheRunningToplevel) {
    sampler->startSampling();
    void* object = gc->alloc(32, QzGC::GC::kFinalize);
    sampler->recordNewObjectSample(object, 1);
    std::vector<Sampler::Sample> s = samples();
    ASSERT_EQ(s.size(), 1u);
    // No script code runs: toplevel 0 with the kind bits.
    EXPECT_EQ(s[0].type, 1u);
    QzGC::GC::Free(object);
}

TEST_F(SamplerTest, StartStopAndClear) {
    sampler->startSampling();
    ASSERT_TRUE(sampler->hasBuffer());
    uint32_t count;
    const uint8_t* first = sampler->getSamples(count);
    // Starting again while running must keep the buffer, which shows in the unchanged start
    // address.
    sampler->startSampling();
    EXPECT_EQ(sampler->getSamples(count), first);
    sampler->recordNewObjectSample(gc->alloc(16, QzGC::GC::kFinalize), 3);
    EXPECT_EQ(sampler->sampleCount(), 1u);
    // The generation rises by one when samples are discarded: once for the clear and once more for
    // the stop. Pausing leaves the buffer in place.
    uint64_t generation = sampler->generation();
    sampler->pauseSampling();
    EXPECT_FALSE(sampler->sampling());
    EXPECT_TRUE(sampler->hasBuffer());
    sampler->clearSamples();
    EXPECT_EQ(sampler->sampleCount(), 0u);
    EXPECT_EQ(sampler->generation(), generation + 1);
    sampler->stopSampling();
    EXPECT_FALSE(sampler->hasBuffer());
    EXPECT_EQ(sampler->generation(), generation + 2);
    sampler->startSampling();
    EXPECT_TRUE(sampler->sampling());
    EXPECT_EQ(sampler->sampleCount(), 0u);
}

TEST_F(SamplerTest, DisabledSamplerNeverStarts) {
    sampler->setOptions(false, false);
    sampler->startSampling();
    EXPECT_FALSE(sampler->sampling());
    EXPECT_FALSE(sampler->hasBuffer());
}

TEST_F(SamplerTest, AFullBufferWithoutCallbackStopsSampling) {
    // Set before sampling starts, because the buffer comes into being with the start.
    sampler->setMaxBufferSize(4096);
    CallStackEntry e;
    e.initFake(core, core->internStringLatin1("loop"));
    sampler->startSampling();
    // The bound of 1000 ends the loop even if sampling were never to stop, so a failure shows in
    // the expectations below and not as a hang.
    for (int i = 0; i < 1000 && sampler->sampling(); i++) {
        fakeNow += 1000;
        tick();
    }
    EXPECT_FALSE(sampler->sampling());
    EXPECT_FALSE(sampler->hasBuffer());
    e.exit();
}

} // namespace
