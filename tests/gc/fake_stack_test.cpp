// The stack scan in sanitized builds: with use-after-return detection the
// locals of instrumented functions live in fake frames outside the thread's
// stack, and both the reap's pins and the mark must still find them. The
// tests run in every build; the sanitized build also runs them with the
// detection on (the gc.fakeStackFrames CTest entry).
#include "collector_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define FAKE_STACK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FAKE_STACK_TEST_ASAN 1
#endif
#endif
#if FAKE_STACK_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace QzGCTest {
namespace {

class FakeStackTest : public CollectorFixture {
protected:
    void SetUp() override {
        CollectorFixture::SetUp();
        startCollector();
    }
};

// True when the word lies in a live fake frame of this thread.
bool inFakeFrame(const void* p) {
#if FAKE_STACK_TEST_ASAN
    void* fake = __asan_get_current_fake_stack();
    return fake && __asan_addr_is_in_fake_stack(fake, const_cast<void*>(p), nullptr, nullptr);
#else
    (void)p;
    return false;
#endif
}

// Keeps the compiler from proving the array dead or unescaped.
__attribute__((noinline)) void escape(volatile uintptr_t* words) { asm volatile("" : : "r"(words) : "memory"); }

__attribute__((noinline)) Counted* makeCountedHidden(GC* gc, int id, uintptr_t* out) {
    Counted* c = new (gc) Counted(id);
    *out = reinterpret_cast<uintptr_t>(c) ^ 0x5a5a;
    return nullptr;
}

__attribute__((noinline)) Finalized* makeFinalizedHidden(GC* gc, int id, uintptr_t* out) {
    Finalized* f = new (gc) Finalized(id);
    *out = reinterpret_cast<uintptr_t>(f) ^ 0x5a5a;
    return nullptr;
}

// Runs the collector's step a few calls deeper, each call with a frame of
// its own (fake ones when the detection is on).
__attribute__((noinline)) void deeper(GC* gc, int depth, void (*step)(GC*)) {
    volatile uintptr_t pad[8] = {};
    escape(pad);
    if (depth > 0)
        deeper(gc, depth - 1, step);
    else
        step(gc);
}

void reapDeeper(GC* gc, int depth) {
    deeper(gc, depth, [](GC* g) { g->reapZCT(true); });
}

void collectDeeper(GC* gc, int depth) {
    deeper(gc, depth, [](GC* g) { g->Collect(true); });
}

// The only reference sits in a local array (placed in a fake frame when the
// detection is on), several calls above the reap.
TEST_F(FakeStackTest, ALocalInAFakeFramePinsACountedObject) {
    uintptr_t hidden = 0;
    makeCountedHidden(gc, 1, &hidden);
    for (int i = 2; i < 6; i++) {
        uintptr_t other = 0;
        makeCountedHidden(gc, i, &other);
    }
    volatile uintptr_t words[4] = {0, hidden ^ 0x5a5a, 0, 0};
    escape(words);
    hidden = 0;
    RecordProperty("fakeFrame", inFakeFrame(const_cast<uintptr_t*>(&words[0])) ? "yes" : "no");
    clearStack();
    reapDeeper(gc, 4);
    EXPECT_EQ(deathLog()[1], 0) << "held by a local";
    EXPECT_GE(deathLog()[2] + deathLog()[3] + deathLog()[4] + deathLog()[5], 1) << "objects nobody holds are reaped";
    words[1] = 0;
    gc->reapZCT(false);
    EXPECT_EQ(deathLog()[1], 1);
}

TEST_F(FakeStackTest, ALocalInAFakeFrameKeepsAnObjectThroughACollection) {
    uintptr_t hidden = 0;
    makeFinalizedHidden(gc, 7, &hidden);
    volatile uintptr_t words[4] = {hidden ^ 0x5a5a, 0, 0, 0};
    escape(words);
    hidden = 0;
    clearStack();
    collectDeeper(gc, 4);
    EXPECT_EQ(deathLog()[7], 0) << "held by a local";
    reinterpret_cast<Finalized*>(words[0])->words[0] = 42; // still usable memory
    words[0] = 0;
    clearStack();
    gc->Collect(false);
    EXPECT_EQ(deathLog()[7], 1);
}

// With the detection on, the arrays above do live in fake frames: the
// tests would prove nothing otherwise.
TEST_F(FakeStackTest, DetectionPutsLocalsInFakeFrames) {
#if FAKE_STACK_TEST_ASAN
    if (!__asan_get_current_fake_stack())
        GTEST_SKIP() << "use-after-return detection is off";
    volatile uintptr_t words[4] = {};
    escape(words);
    EXPECT_TRUE(inFakeFrame(const_cast<uintptr_t*>(&words[0])));
#else
    GTEST_SKIP() << "not a sanitized build";
#endif
}

} // namespace
} // namespace QzGCTest
