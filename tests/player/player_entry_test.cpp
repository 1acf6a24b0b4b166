// The guarded entry under an out-of-memory abort: the work stops where the
// heap gave out, every unwind object runs, every held lock is released, and
// the next entry destroys the player exactly once.
#include "player_fixture.h"

#include "player/ASyncManager.h"
#include "player/MessageQueue.h"

#include "gc/AbortUnwindObject.h"
#include "gc/GCEnterFrame.h"
#include "platform/base/PlatformCriticalSection.h"

#include <string>
#include <vector>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

std::vector<std::string> gUnwound;

class NamedUnwind : public QzGC::AbortUnwindObject {
public:
    explicit NamedUnwind(std::string name) : name_(std::move(name)) {
        if (QzGC::GCEnterFrame* f = QzGC::GCEnterFrame::current())
            f->addUnwindObject(this);
    }
    ~NamedUnwind() override { removeFromFrame(); }
    void unwind() override { gUnwound.push_back(name_); }

private:
    std::string name_;
};

// What an abort must leave behind, filled by the work that runs out of memory.
struct AbortScene {
    PlatformCriticalSection lock;
    bool reachedAfterAlloc = false;
    int destructorsRun = 0;
    void exhaustHeap() {
        struct Local {
            int& count;
            ~Local() { count++; }
        } local{destructorsRun};
        NamedUnwind first("first"), second("second");
        ScopedLock<PlatformCriticalSection> held(lock);
        QzGC::GCHeap::getHeap()->alloc(1 << 20); // far beyond the limit: may not fail
        reachedAfterAlloc = true;
    }
};

int gDestroyed = 0;
int gNestedWorkRan = 0;
bool gNestedEntryRefused = false;

class CountedPlayer : public CorePlayer {
public:
    CountedPlayer(const PlayerSettings& s, AbortScene& scene) : CorePlayer(s), scene_(scene) {}
    ~CountedPlayer() override {
        gDestroyed++;
        // A nested entry during the teardown neither aborts again nor runs.
        gNestedEntryRefused = !enter([] { gNestedWorkRan++; });
    }
    void frameHook() override {
        if (exhaustInFrame)
            scene_.exhaustHeap();
        framesSeen++;
    }
    bool exhaustInFrame = false;
    int framesSeen = 0;

private:
    AbortScene& scene_;
};

class ExhaustingObject : public NetworkASync {
public:
    using NetworkASync::NetworkASync;
};

class ExhaustingMessage : public NetworkASyncMessageImpl {
public:
    explicit ExhaustingMessage(AbortScene& s) : scene(s) {}
    void deliver(NetworkASync*) override { scene.exhaustHeap(); }
    AbortScene& scene;
};

class GuardedEntry : public PlayerFixture {
protected:
    uint32_t heapLimit() const override { return 4096; }
    void SetUp() override {
        PlayerFixture::SetUp();
        gUnwound.clear();
        gDestroyed = 0;
        gNestedWorkRan = 0;
        gNestedEntryRefused = false;
        scene.lock.init();
        // Keep the heap after the abort to look at it.
        QzGC::GCHeap::getHeap()->raiseDestroyDeferral();
    }
    void TearDown() override {
        scene.lock.destroy();
        if (QzGC::GCHeap* heap = QzGC::GCHeap::getHeap())
            heap->lowerDestroyDeferral();
        PlayerFixture::TearDown();
    }
    AbortScene scene;
};

TEST_F(GuardedEntry, AnAbortUnwindsEverythingAndTheNextEntryDestroysThePlayerOnce) {
    enum Path { kFrameTick, kMessageDelivery };
    for (Path path : {kFrameTick, kMessageDelivery}) {
        SCOPED_TRACE(path == kFrameTick ? "abort in a frame" : "abort in a message");
        if (!QzGC::GCHeap::getHeap()) {
            // The previous case's abort left the heap aborted: start a fresh one.
            TearDown();
            SetUp();
        }
        auto* player = new CountedPlayer(settings(), scene);
        ASSERT_TRUE(player->loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
        clock.setMs(clock.nowMs() + 50);
        player->doPlay();
        ASSERT_EQ(player->framesSeen, 1);

        uint32_t targetId = 0;
        if (path == kFrameTick) {
            player->exhaustInFrame = true;
            clock.setMs(clock.nowMs() + 50);
            player->doPlay();
        } else {
            auto* target = new ExhaustingObject(player);
            targetId = target->id;
            MessageQueue::postToPlayer(target, new ExhaustingMessage(scene));
            player->messages().deliverIfIdle(1000);
        }
        QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
        ASSERT_NE(heap, nullptr);
        EXPECT_EQ(heap->getStatus(), QzGC::kMemAbort);
        EXPECT_FALSE(scene.reachedAfterAlloc);
        EXPECT_EQ(gUnwound, (std::vector<std::string>{"second", "first"}));
        EXPECT_EQ(scene.destructorsRun, 1);
        EXPECT_FALSE(scene.lock.isHeldByCurrentThread());
        EXPECT_EQ(scene.lock.nestingCount(), 0u);
        EXPECT_TRUE(player->contentInvalid());
        EXPECT_EQ(gDestroyed, 0) << "the player lives until its next entry";

        // The next entry from the host finds the heap aborted outside any frame.
        player->doPlay();
        EXPECT_EQ(gDestroyed, 1);
        EXPECT_TRUE(gNestedEntryRefused);
        EXPECT_EQ(gNestedWorkRan, 0);
        // The player's shutdown closed and swept its bound objects.
        if (targetId) {
            EXPECT_EQ(ASyncManager::shared().findLive(targetId), nullptr);
        }
        gUnwound.clear();
        gDestroyed = 0;
        scene.destructorsRun = 0;
        scene.reachedAfterAlloc = false;
        heap->lowerDestroyDeferral();
        QzGC::GCHeap::destroy();
        heap = nullptr;
    }
}

TEST_F(GuardedEntry, EntriesRunTheirWorkWhileTheHeapIsSound) {
    CorePlayer player(settings());
    int ran = 0;
    EXPECT_TRUE(player.enter([&] {
        ran++;
        // Nested entries on the same thread run too (their frame stays inert).
        EXPECT_TRUE(player.enter([&] { ran++; }));
    }));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(player.shouldAbort());
}

TEST_F(GuardedEntry, AFreeMemoryRequestMarksARunningPlayerForPurgeOnly) {
    struct Probe : CorePlayer {
        using CorePlayer::CorePlayer;
        bool purge() const { return purgePending(); }
    };
    Probe running(settings());
    ASSERT_TRUE(running.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    Probe paused(settings());
    ASSERT_TRUE(paused.loadRootMovie(writeMovie("n.swf", 10, 24 << 8)).ok);
    paused.pause();
    running.memoryStatusChange(QzGC::kMemNormal, QzGC::kMemFreeRequest);
    paused.memoryStatusChange(QzGC::kMemNormal, QzGC::kMemFreeRequest);
    EXPECT_TRUE(running.purge());
    EXPECT_FALSE(paused.purge());
    EXPECT_FALSE(running.contentInvalid());
}

} // namespace
