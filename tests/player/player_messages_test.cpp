// Asynchronous messages: wake-ups, delivery within the budget, messages for
// objects that went away, nested delivery, and the bound-object registry.
#include "player_fixture.h"

#include "player/ASyncManager.h"
#include "player/MessageQueue.h"

#include <thread>

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Test target that keeps the tags it is handed in the order they come. The tests never delete one:
// ASyncManager's sweep does, once the object is closed.
class Bound : public NetworkASync {
public:
    using NetworkASync::NetworkASync;
    std::vector<int> received;
};

// Costs `costMs` of virtual time when delivered; counts deliveries and frees.
struct Costly : NetworkASyncMessageImpl {
    Costly(VirtualClock& c, double cost, int tag, int& destroyed) : clock(c), costMs(cost), tag(tag), destroyed(destroyed) {}
    void deliver(NetworkASync* target) override {
        // The cast is unchecked, so a Costly may only reach a Bound. The tests keep to this by
        // posting it to Bound objects, or under an id that nobody holds.
        static_cast<Bound*>(target)->received.push_back(tag);
        // This is the only thing that makes delivery take time. The clock is virtual, so a cost of
        // 3 moves it by exactly 3 ms and the budget sums come out the same on each run.
        clock.advance(costMs);
        // An empty std::function reads as false; calling it would throw.
        if (nested)
            nested();
    }
    void destroy() override {
        // Counts first, because the members are gone after `delete this`. Since a message frees
        // itself, it has to come from new and can't be touched once the queue has disposed of it.
        destroyed++;
        delete this;
    }
    VirtualClock& clock;
    double costMs;
    int tag;
    int& destroyed;
    std::function<void()> nested;
};

class Messages : public PlayerFixture {
protected:
    Bound* bound(CorePlayer& p) { return new Bound(&p); }
};

TEST_F(Messages, DeliveryStopsOnceTheBudgetIsExceeded) {
    // The elapsed time is compared with the budget before each message, not after. In the last row
    // the first message goes at 0 ms, then 20 > 13 keeps the other two queued.
    struct Case {
        double budgetMs;
        double costMs;
        int queued;
        int delivered;
    } cases[] = {
        {0, 0, 5, 5},    // nothing elapses: an elapsed time equal to the budget delivers
        {0, 0.5, 5, 1},  // the first always goes; then 0.5 > 0
        {0, 1, 5, 1},
        {10, 3, 10, 4},  // 0, 3, 6, 9 <= 10; 12 > 10
        {10, 5, 10, 3},  // 0, 5, 10 <= 10
        {13, 1, 3, 3},   // the queue empties first
        {13, 20, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "budget " << c.budgetMs << " cost " << c.costMs);
        // A new player for each row, so no message or wake request carries over from the row
        // before.
        CorePlayer player(settings());
        Bound* target = bound(player);
        int destroyed = 0;
        for (int i = 0; i < c.queued; i++)
            MessageQueue::postToPlayer(target, new Costly(clock, c.costMs, i, destroyed));
        // Read after the posts, because the first post into an empty queue asks for a wake-up
        // itself. The difference taken below then holds only what deliver() asked for.
        int wakesBefore = player.wakeRequests();
        player.messages().deliver(c.budgetMs);
        EXPECT_EQ(int(target->received.size()), c.delivered);
        EXPECT_EQ(destroyed, c.delivered);
        // What was not delivered has to stay queued, neither lost nor freed: a budget of 10 at
        // cost 3 delivers 4 of 10 and leaves 6.
        EXPECT_EQ(player.messages().size(), c.queued - c.delivered);
        // Over budget with a live bound object: the main thread is asked back.
        EXPECT_EQ(player.wakeRequests() - wakesBefore, c.delivered < c.queued ? 1 : 0);
        // The tags are the posting positions, so this loop checks first in, first out.
        for (int i = 0; i < c.delivered; i++)
            EXPECT_EQ(target->received[i], i);
    }
}

TEST_F(Messages, OnlyTheFirstMessageIntoAnEmptyQueueWakesTheMainThread) {
    CorePlayer player(settings());
    Bound* target = bound(player);
    int destroyed = 0;
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 1, destroyed));
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 2, destroyed));
    // The second post found a message waiting, so the wake-up already asked for serves both.
    EXPECT_EQ(player.wakeRequests(), 1);
    // Empties the queue, which makes the next post a first one again and takes the count from 1 to
    // 2.
    player.messages().deliver(100);
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 3, destroyed));
    EXPECT_EQ(player.wakeRequests(), 2);
    player.messages().deliver(100);
    EXPECT_EQ(target->received, (std::vector<int>{1, 2, 3}));
}

TEST_F(Messages, MessagesForClosedOrUnknownTargetsAreDestroyedUnread) {
    CorePlayer player(settings());
    Bound* target = bound(player);
    int destroyed = 0;
    // A closed target drops the message at posting.
    target->closed = true;
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 1, destroyed));
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(player.messages().size(), 0);
    // An id nobody holds: no wake-up, destroyed at delivery.
    auto* stray = new Costly(clock, 0, 2, destroyed);
    // Registry ids are handed out in rising order, so one this close to the 32-bit limit belongs
    // to no object. The message goes in through post(), since there is no target object to name.
    stray->targetId = 0xFFFFFFF0u;
    player.messages().post(stray);
    // Covers both messages: neither the one dropped at posting nor the stray one may ask for the
    // main thread.
    EXPECT_EQ(player.wakeRequests(), 0);
    player.messages().deliver(100);
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(target->received.empty());
}

TEST_F(Messages, ANestedDeliveryReturnsAtOnce) {
    CorePlayer player(settings());
    Bound* target = bound(player);
    int destroyed = 0;
    auto* first = new Costly(clock, 0, 1, destroyed);
    // Set before the message is posted. The call runs while the outer deliver() is still inside
    // message 1 and message 2 is waiting in the same queue.
    first->nested = [&] { player.messages().deliver(100); };
    MessageQueue::postToPlayer(target, first);
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 2, destroyed));
    player.messages().deliver(100);
    // The nested call delivered nothing of its own: the order stays 1, 2.
    EXPECT_EQ(target->received, (std::vector<int>{1, 2}));
}

TEST_F(Messages, DeliveryAskedForDuringATickWaitsForTheTicksOwnDelivery) {
    // Gives the test a place inside a running tick: frameHook() is called from within doPlay().
    struct Probe : CorePlayer {
        using CorePlayer::CorePlayer;
        void frameHook() override {
            if (hook)
                hook();
        }
        std::function<void()> hook;
    } player(settings());
    // The rate is 8.8 fixed point: 24 << 8 is 24.0 frames a second, or about 41.67 ms a frame. The
    // 50 ms set below is therefore past the first frame interval.
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    Bound* target = bound(player);
    int destroyed = 0;
    // Starts at a value no queue size can have, so the check for 1 also fails if the hook never
    // ran.
    int queuedDuringHook = -1;
    player.hook = [&] {
        MessageQueue::postToPlayer(target, new Costly(clock, 0, 7, destroyed));
        player.messages().deliverIfIdle(1000); // a tick is under way: nothing
        queuedDuringHook = player.messages().size();
    };
    clock.setMs(50);
    player.doPlay();
    EXPECT_EQ(queuedDuringHook, 1);
    EXPECT_TRUE(target->received.empty());
    // Without this the second doPlay() would run the hook again and post another message.
    player.hook = nullptr;
    clock.setMs(60);
    player.doPlay(); // the enter-frame work delivers it
    EXPECT_EQ(target->received, std::vector<int>{7});
}

TEST_F(Messages, WorkerThreadsPostAndTheMainThreadDeliversInOrder) {
    CorePlayer player(settings());
    Bound* target = bound(player);
    std::atomic<int> destroyed{0};
    // A plain int is enough: destroy() changes it only during deliver(), which runs on this thread
    // after the workers are joined.
    int destroyedPlain = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; w++)
        workers.emplace_back([&, w] {
            // The tag carries producer and position: worker 2's message 37 is 2037, and 2037 /
            // 1000 gives 2, 2037 % 1000 gives 37. This holds while a worker posts fewer than 1000
            // messages.
            for (int i = 0; i < 250; i++)
                MessageQueue::postToPlayer(target, new Costly(clock, 0, w * 1000 + i, destroyedPlain));
            destroyed++;
        });
    // All posts must be done before the single delivery, or the count of 1000 below would depend
    // on timing.
    for (auto& t : workers)
        t.join();
    player.messages().deliver(1e9);
    ASSERT_EQ(target->received.size(), 1000u);
    // Each producer's messages arrive in the order it posted them.
    std::vector<int> last(4, -1);
    for (int tag : target->received) {
        // Only the order within one producer is checked, as the workers may interleave in any way.
        // Starting from -1 lets position 0 pass as the first.
        EXPECT_GT(tag % 1000, last[tag / 1000]);
        last[tag / 1000] = tag % 1000;
    }
}

TEST_F(Messages, RegistryIdsAreNeverReusedAndClosedObjectsAreFoundOnlyAsClosed) {
    CorePlayer player(settings());
    Bound* a = bound(player);
    // Copied because the sweep below deletes the object while its id is still looked up.
    uint32_t aId = a->id;
    Bound* b = bound(player);
    EXPECT_GT(b->id, aId);
    EXPECT_EQ(ASyncManager::shared().findLive(aId), a);
    a->closed = true;
    EXPECT_EQ(ASyncManager::shared().findLive(aId), nullptr);
    EXPECT_EQ(ASyncManager::shared().findClosed(aId), a);
    // The two lookups exclude each other: b is still open, so it is not found as closed.
    EXPECT_EQ(ASyncManager::shared().findClosed(b->id), nullptr);
    ASyncManager::shared().sweep(&player); // deletes a
    EXPECT_EQ(ASyncManager::shared().findClosed(aId), nullptr);
    Bound* c = bound(player);
    // Growing past b shows that the id freed with a was not handed out again.
    EXPECT_GT(c->id, b->id);
}

TEST_F(Messages, ShutdownClosesTheBoundObjectsAndDropsTheirMessages) {
    auto player = std::make_unique<CorePlayer>(settings());
    Bound* target = bound(*player);
    // Kept aside for the lookups after shutdown(), when the target itself no longer exists.
    uint32_t id = target->id;
    int destroyed = 0;
    MessageQueue::postToPlayer(target, new Costly(clock, 0, 1, destroyed));
    player->shutdown();
    // The message is freed without having been delivered, as no deliver() was called.
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ASyncManager::shared().findLive(id), nullptr);
    EXPECT_EQ(ASyncManager::shared().findClosed(id), nullptr); // swept
}

} // namespace
