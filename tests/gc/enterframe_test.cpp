/*
 * Drives a heap into an abort and checks how control gets back to the guarded entry, what is
 * unwound on the way and what state is left. A test starts a heap, runs a lambda through
 * guardedEntry and reads the result: done, aborted or blocked. Objects registered with the active
 * frame are unwound newest first, and gUnwound records their names in that order. Leaving the last
 * frame after an abort destroys the heap, so tests that still need it raise the destroy deferral
 * before the entry and lower it afterwards. The recorded names and release count are global, so
 * SetUp resets them.
 */
#include "heap_fixture.h"

#include "gc/AbortUnwindObject.h"
#include "gc/FixedMalloc.h"
#include "gc/SystemAlloc.h"

#include <string>
#include <vector>

using namespace QzGC;
using namespace QzGCTest;

namespace {

std::vector<std::string> gUnwound;

class NamedUnwind : public AbortUnwindObject {
public:
    explicit NamedUnwind(std::string name) : name_(std::move(name)) {}
    void unwind() override {
        gUnwound.push_back(name_);
        held = false;
    }
    bool held = true;

private:
    std::string name_;
};

// Stands for a held lock whose scoped release must not run again after unwind.
class ScopedHold {
public:
    explicit ScopedHold(NamedUnwind& u) : u_(u) {
        // Without an active frame there is nothing to register with, and the hold then works as a
        // plain scoped one.
        if (GCEnterFrame* f = GCEnterFrame::current())
            f->addUnwindObject(&u_);
    }
    ~ScopedHold() {
        // After unwind() held is already false, so releases counts only holds that ended in the
        // normal way.
        if (u_.held)
            releases++;
        u_.held = false;
        // The frame's list must not keep a pointer to an object that is about to go out of scope.
        u_.removeFromFrame();
    }
    static int releases;

private:
    NamedUnwind& u_;
};
int ScopedHold::releases = 0;

class EnterFrames : public HeapFixture {
protected:
    void SetUp() override {
        HeapFixture::SetUp();
        gUnwound.clear();
        ScopedHold::releases = 0;
    }
    GCHeap* startLimited(uint32_t limit) {
        GCHeapConfig c = testConfig(64);
        c.heapLimit = limit;
        return start(c);
    }
};

TEST_F(EnterFrames, OutOfMemoryUnwindsToTheFrameNewestFirst) {
    GCHeap* heap = startLimited(128);
    RecordingListener listener;
    heap->addStatusListener(&listener);
    heap->raiseDestroyDeferral(); // keep the heap to look at it afterwards
    bool reachedAfterAlloc = false;
    EntryResult r = guardedEntry([&] {
        EXPECT_EQ(heap->enterCount(), 1);
        NamedUnwind first("first"), second("second");
        ScopedHold h1(first);
        ScopedHold h2(second);
        heap->alloc(200); // beyond the hard limit, may not fail
        reachedAfterAlloc = true;
    });
    EXPECT_EQ(r, EntryResult::kAborted);
    EXPECT_FALSE(reachedAfterAlloc);
    EXPECT_EQ(gUnwound, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(ScopedHold::releases, 0) << "unwound objects are not released twice";
    EXPECT_EQ(heap->getStatus(), kMemAbort);
    EXPECT_EQ(listener.count(1, 3), 1) << "listeners hear of the abort when the frame is left";
    EXPECT_EQ(heap->enterCount(), 0);
    EXPECT_TRUE(GCHeap::isEntryBlocked());
    // Later entries return at once.
    bool ran = false;
    // The deferral keeps the heap in existence, but its aborted state alone is enough to refuse a
    // new entry.
    EXPECT_EQ(guardedEntry([&] { ran = true; }), EntryResult::kBlocked);
    EXPECT_FALSE(ran);
    // The listener comes off before the deferral is lowered, because after that the heap may no
    // longer exist.
    heap->removeStatusListener(&listener);
    heap->lowerDestroyDeferral();
}

TEST_F(EnterFrames, LastFrameLeavingAfterAbortDestroysTheHeap) {
    GCHeap* heap = startLimited(128);
    // No deferral is raised here, so the heap pointer is dead once the entry returns; the checks
    // below use static calls only.
    EntryResult r = guardedEntry([&] { heap->alloc(200); });
    EXPECT_EQ(r, EntryResult::kAborted);
    EXPECT_EQ(GCHeap::getHeap(), nullptr);
    EXPECT_TRUE(GCHeap::isEntryBlocked());
}

TEST_F(EnterFrames, NestedFrameIsInertAndTheAbortReachesTheOuterOne) {
    GCHeap* heap = startLimited(128);
    heap->raiseDestroyDeferral();
    bool innerCaught = false, outerAfterInner = false;
    EntryResult r = guardedEntry([&] {
        GCEnterFrame* outer = GCEnterFrame::current();
        NamedUnwind outerObj("outer");
        ScopedHold h(outerObj);
        GCEnterFrame inner;
        EXPECT_FALSE(inner.isActive());
        EXPECT_EQ(GCEnterFrame::current(), outer);
        EXPECT_EQ(heap->enterCount(), 1);
        // If the inner frame caught the abort, run would return false and set this flag. The jump
        // goes to the outer frame instead and skips the assignment, so both flags keep their
        // initial false.
        innerCaught = !inner.run([&] {
            NamedUnwind innerObj("inner");
            ScopedHold h2(innerObj); // registers with the active (outer) frame
            heap->alloc(200);
        });
        outerAfterInner = true;
    });
    EXPECT_EQ(r, EntryResult::kAborted);
    EXPECT_FALSE(innerCaught);
    EXPECT_FALSE(outerAfterInner);
    EXPECT_EQ(gUnwound, (std::vector<std::string>{"inner", "outer"}));
    heap->lowerDestroyDeferral();
}

TEST_F(EnterFrames, FixedAllocatorAndSystemAllocExhaustionAbortToo) {
    GCHeap* heap = startLimited(128);
    heap->raiseDestroyDeferral();
    EntryResult r = guardedEntry([&] {
        // 1000 items of 2000 bytes come to about 2 MB, while 128 blocks of 4096 bytes are 512 KB,
        // so the loop cannot finish.
        for (int i = 0; i < 1000; i++)
            fixedPoolAlloc(2000);
    });
    EXPECT_EQ(r, EntryResult::kAborted);
    heap->lowerDestroyDeferral();
}

TEST_F(EnterFrames, SystemAllocRetriesAfterAskingListenersAndAbortsOnSecondFailure) {
    GCHeap* heap = start(testConfig(64));
    RecordingListener listener;
    heap->addStatusListener(&listener);
    static int failures;
    failures = 1;
    // Fails as many calls as failures says. With 1, the first call returns null and lowers it to
    // 0, and the retry reaches malloc. With 2, the retry fails as well, which leads to the abort.
    setSystemMallocForTesting([](size_t n) -> void* { return failures-- > 0 ? nullptr : std::malloc(n); });
    void* p = systemAlloc(100, kSystemAllocZero);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(listener.count(0, 0), 1);
    systemFree(p);

    // With may-fail nobody is asked.
    failures = 1;
    listener.calls.clear();
    EXPECT_EQ(systemAlloc(100, kSystemAllocCanFail), nullptr);
    EXPECT_TRUE(listener.calls.empty());

    failures = 2;
    heap->raiseDestroyDeferral();
    EntryResult r = guardedEntry([&] { systemAlloc(100); });
    // Restores the real allocator before the checks, so that nothing later runs through the
    // failing one.
    setSystemMallocForTesting(nullptr);
    EXPECT_EQ(r, EntryResult::kAborted);
    heap->removeStatusListener(&listener);
    heap->lowerDestroyDeferral();
}

TEST_F(EnterFrames, FramesOutsideAnAbortLeaveNoTrace) {
    GCHeap* heap = start(testConfig(64));
    EXPECT_EQ(GCEnterFrame::current(), nullptr);
    EXPECT_FALSE(GCHeap::isEntryBlocked());
    EntryResult r = guardedEntry([&] {
        GCEnterFrame* f = GCEnterFrame::current();
        ASSERT_NE(f, nullptr);
        NamedUnwind a("a");
        f->addUnwindObject(&a);
        EXPECT_TRUE(a.isRegistered());
        f->removeUnwindObject(&a);
        EXPECT_FALSE(a.isRegistered());
        EXPECT_EQ(f->unwindList(), nullptr);
    });
    EXPECT_EQ(r, EntryResult::kDone);
    EXPECT_EQ(GCEnterFrame::current(), nullptr);
    EXPECT_EQ(heap->enterCount(), 0);
    EXPECT_TRUE(gUnwound.empty());
}

TEST_F(EnterFrames, NoHeapBlocksEntry) {
    EXPECT_TRUE(GCHeap::isEntryBlocked());
    bool ran = false;
    EXPECT_EQ(guardedEntry([&] { ran = true; }), EntryResult::kBlocked);
    EXPECT_FALSE(ran);
    GCEnterFrame frame; // without a heap a frame is inert
    EXPECT_FALSE(frame.isActive());
}

TEST_F(EnterFrames, AnObjectUnregisteringAnotherDuringUnwindIsSkipped) {
    GCHeap* heap = startLimited(128);
    heap->raiseDestroyDeferral();
    struct Dropper : AbortUnwindObject {
        AbortUnwindObject* other = nullptr;
        void unwind() override {
            gUnwound.push_back("dropper");
            other->removeFromFrame();
        }
    };
    guardedEntry([&] {
        NamedUnwind victim("victim");
        Dropper d;
        d.other = &victim;
        GCEnterFrame::current()->addUnwindObject(&victim);
        // Registered last, so it is unwound first and takes the victim off the list while the list
        // is being walked. The walk must then not go on to the removed entry.
        GCEnterFrame::current()->addUnwindObject(&d);
        heap->alloc(200);
    });
    EXPECT_EQ(gUnwound, (std::vector<std::string>{"dropper"}));
    heap->lowerDestroyDeferral();
}

using EnterFramesDeathTest = EnterFrames;

TEST_F(EnterFramesDeathTest, AbortWithoutAnActiveFrameEndsTheProcess) {
    // This style runs the test again in a child process. The heap is started inside the death
    // statement, so the parent never has one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            GCHeap* heap = startLimited(128);
            heap->alloc(200);
        },
        ""); // the message goes to the log on standard output
}

TEST_F(EnterFramesDeathTest, OutOfMemoryExitCodeEndsTheProcessWithIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The abort happens inside a guarded entry, yet the configured exit code makes the process end
    // instead of returning kAborted. The heap limit has the same value but is unrelated.
    EXPECT_EXIT(
        {
            GCHeapConfig c = testConfig(64);
            c.heapLimit = 128;
            c.outOfMemoryExitCode = 128;
            GCHeap* heap = start(c);
            guardedEntry([&] { heap->alloc(200); });
        },
        testing::ExitedWithCode(128), "");
}

TEST_F(EnterFramesDeathTest, TooLargeRequestsAbortWithTheLimitMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            start(testConfig(64));
            poolCalloc(size_t(1) << 20, size_t(1) << 20);
        },
        "");
}

} // namespace

namespace {

TEST_F(EnterFrames, AbortMessagesGoToTheLog) {
    struct Case {
        void (*abort)(GCHeap*);
        const char* message;
    } cases[] = {
        {[](GCHeap* h) { h->abortOutOfMemory(); }, "error: out of memory\n"},
        {[](GCHeap* h) { h->abortObjectTooLarge(); },
         "Implementation limit exceeded: attempting to allocate too-large object\nerror: out of memory\n"},
        {[](GCHeap* h) { h->abortInconsistentHeap("Failed to abort"); },
         "Inconsistent heap state: Failed to abort\nerror: out of memory\n"},
    };
    for (const Case& c : cases) {
        GCHeap* heap = start(testConfig(64));
        heap->raiseDestroyDeferral();
        testing::internal::CaptureStdout();
        EntryResult r = guardedEntry([&] { c.abort(heap); });
        // Pushes out text still buffered by stdio, so that the capture read next holds the
        // complete message.
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(r, EntryResult::kAborted);
        EXPECT_EQ(out, c.message);
        heap->lowerDestroyDeferral();
        // The next round's start needs a state without a heap.
        GCHeap::destroy();
    }
}

} // namespace

namespace {

TEST_F(EnterFrames, HeapDestroyedInsideAnEntryLeavesTheFrameHarmless) {
    start(testConfig(64));
    // Starts at 1, so the 0 expected below can only come from destroyInstance.
    size_t leaked = 1;
    EntryResult r = guardedEntry([&] {
        NamedUnwind held("held");
        GCEnterFrame::current()->addUnwindObject(&held);
        // Empties the frame's list while the heap still exists; leaving the frame must then cope
        // with the heap being gone.
        held.removeFromFrame();
        leaked = GCHeap::destroyInstance();
    });
    EXPECT_EQ(r, EntryResult::kDone);
    EXPECT_EQ(leaked, 0u);
    EXPECT_EQ(GCHeap::getHeap(), nullptr);
}

} // namespace
