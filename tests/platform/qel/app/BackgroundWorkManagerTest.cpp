// The worker queue: tasks in order on one worker thread with their
// completions on the main thread, the idle worker's retirement, a task that
// arrives in time keeping the queue, and shutdown cancelling everything.
#include "platform/qel/app/BackgroundWorkManager.h"

#include "api/media/AppPlatformFile.h"
#include "platform/host/HostFiles.h"
#include "player/MessageQueue.h"
#include "tests/player/player_fixture.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace qelapp;
using coreplayer::CorePlayer;

// What happened to the tasks, in order, from either thread.
struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;
    void add(const std::string& e) {
        std::lock_guard<std::mutex> g(lock);
        entries.push_back(e);
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> g(lock);
        return entries;
    }
};

// A task that records each step; with a gate it runs until the gate opens
// or it is cancelled.
class Recorded : public BackgroundTask {
public:
    Recorded(Journal& j, std::string name, std::atomic<bool>* gate = nullptr) : journal_(j), name_(std::move(name)), gate_(gate) {}
    void run(WorkerContext& context) override {
        onWorker = std::this_thread::get_id();
        journal_.add("run " + name_);
        (void)context.file().documentsFolder();
        while (gate_ && !*gate_ && !cancelled_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void complete(CorePlayer&) override {
        completeThread = std::this_thread::get_id();
        journal_.add("complete " + name_ + (completeThread == mainThread ? " on main" : " elsewhere"));
    }
    void cancel() override {
        cancelled_ = true;
        journal_.add("cancel " + name_);
    }
    void destroy() override {
        journal_.add("destroy " + name_);
        delete this;
    }
    static inline std::thread::id mainThread;
    std::thread::id onWorker, completeThread;

private:
    Journal& journal_;
    std::string name_;
    std::atomic<bool>* gate_;
    std::atomic<bool> cancelled_{false};
};

class WorkerQueue : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        Recorded::mainThread = std::this_thread::get_id();
    }
    // Delivers the player's messages until `done` holds (5 s at most).
    bool deliverUntil(CorePlayer& player, const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            player.messages().deliver(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static bool has(const std::vector<std::string>& v, const std::string& e) {
        return std::find(v.begin(), v.end(), e) != v.end();
    }
    Journal journal;
};

TEST_F(WorkerQueue, TasksRunInOrderAndCompleteOnTheMainThread) {
    CorePlayer player(settings());
    EXPECT_EQ(BackgroundWorkManager::of(&player), nullptr);
    queueBackgroundTask(new Recorded(journal, "a"), player);
    BackgroundWorkManager* queue = BackgroundWorkManager::of(&player);
    ASSERT_NE(queue, nullptr);
    queueBackgroundTask(new Recorded(journal, "b"), player);
    queueBackgroundTask(new Recorded(journal, "c"), player);
    // One queue for the player, however many tasks.
    EXPECT_EQ(BackgroundWorkManager::of(&player), queue);
    ASSERT_TRUE(deliverUntil(player, [&] { return journal.get().size() == 9; })) << journal.get().size();
    std::vector<std::string> got = journal.get();
    // Runs in posting order; each completion (on the main thread) comes after
    // its run and before its destruction.
    std::vector<std::string> runs, completions;
    for (const auto& e : got) {
        if (e.rfind("run ", 0) == 0) runs.push_back(e);
        if (e.rfind("complete ", 0) == 0) completions.push_back(e);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"run a", "run b", "run c"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"complete a on main", "complete b on main", "complete c on main"}));
    for (const char* n : {"a", "b", "c"}) {
        auto at = [&](const std::string& e) { return std::find(got.begin(), got.end(), e) - got.begin(); };
        EXPECT_LT(at(std::string("run ") + n), at(std::string("complete ") + n + " on main"));
        EXPECT_LT(at(std::string("complete ") + n + " on main"), at(std::string("destroy ") + n));
    }
    EXPECT_EQ(queue->outstanding(), 0);
}

TEST_F(WorkerQueue, AnIdleWorkerRetiresAndTheNextTaskMakesAFreshQueue) {
    CorePlayer player(settings());
    auto* queue = new BackgroundWorkManager(&player, 30);
    queue->start();
    queue->post(new Recorded(journal, "a"));
    uint32_t firstId = queue->id;
    ASSERT_TRUE(deliverUntil(player, [&] { return has(journal.get(), "destroy a"); }));
    // Nothing more to do: after its time-out the worker offers to retire and
    // the main thread takes it up.
    ASSERT_TRUE(deliverUntil(player, [&] { return BackgroundWorkManager::of(&player) == nullptr; }));
    EXPECT_GE(queue->idleMessagesPosted(), 1);
    EXPECT_TRUE(queue->closed);
    ASSERT_TRUE(deliverUntil(player, [&] { return queue->finished(); }));

    queueBackgroundTask(new Recorded(journal, "b"), player);
    BackgroundWorkManager* fresh = BackgroundWorkManager::of(&player);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->id, firstId);
    ASSERT_TRUE(deliverUntil(player, [&] { return has(journal.get(), "complete b on main"); }));
}

TEST_F(WorkerQueue, ATaskPostedBeforeTheIdleMessageIsHandledKeepsTheQueue) {
    CorePlayer player(settings());
    auto* queue = new BackgroundWorkManager(&player, 30);
    queue->start();
    // Wait for the idle message to be posted, without delivering it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (queue->idleMessagesPosted() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(queue->idleMessagesPosted(), 1);
    std::atomic<bool> gate{false};
    queue->post(new Recorded(journal, "late", &gate));
    // The idle message finds work queued or running: the queue stays.
    player.messages().deliver(1000);
    EXPECT_EQ(BackgroundWorkManager::of(&player), queue);
    EXPECT_FALSE(queue->closed);
    gate = true;
    ASSERT_TRUE(deliverUntil(player, [&] { return has(journal.get(), "complete late on main"); }));
}

TEST_F(WorkerQueue, AbortCancelsTheRunningTaskAndDestroysTheQueuedOnesUncompleted) {
    CorePlayer player(settings());
    std::atomic<bool> gate{false};
    queueBackgroundTask(new Recorded(journal, "running", &gate), player);
    BackgroundWorkManager* queue = BackgroundWorkManager::of(&player);
    ASSERT_NE(queue, nullptr);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!has(journal.get(), "run running") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const char* n : {"q1", "q2", "q3"}) queue->post(new Recorded(journal, n));
    queue->abort();
    EXPECT_EQ(BackgroundWorkManager::of(&player), nullptr);
    ASSERT_TRUE(deliverUntil(player, [&] { return queue->finished() && has(journal.get(), "destroy running"); }));
    std::vector<std::string> expected = {"run running", "cancel running", "cancel q1", "destroy q1", "cancel q2",
                                         "destroy q2", "cancel q3", "destroy q3", "destroy running"};
    EXPECT_EQ(journal.get(), expected);
}

TEST_F(WorkerQueue, JoiningAQueueThatNeverStartedReturnsAtOnce) {
    CorePlayer player(settings());
    auto* queue = new BackgroundWorkManager(&player);
    auto start = std::chrono::steady_clock::now();
    queue->joinThread();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(queue->finished());
    queue->abort();
}

TEST_F(WorkerQueue, ThePlayersShutdownEndsItsQueue) {
    std::atomic<bool> gate{false};
    {
        CorePlayer player(settings());
        queueBackgroundTask(new Recorded(journal, "a", &gate), player);
        queueBackgroundTask(new Recorded(journal, "b"), player);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!has(journal.get(), "run a") && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        player.shutdown();
        EXPECT_EQ(BackgroundWorkManager::of(&player), nullptr);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!has(journal.get(), "destroy a") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<std::string> got = journal.get();
    EXPECT_TRUE(has(got, "cancel a"));
    EXPECT_TRUE(has(got, "destroy b"));
    EXPECT_FALSE(has(got, "run b"));
    for (const auto& e : got) EXPECT_EQ(e.rfind("complete", 0), std::string::npos) << e;
}

// Script's work (File's asynchronous operations) reaches the player's queue:
// it runs on the worker with the worker's one file manager, completes on the
// main thread, and counts as work in flight (which the virtual clock waits
// for) until its completion waits in the player's messages.
class ScriptWork : public coreplayer::AppBackgroundWork {
public:
    ScriptWork(Journal& j, std::string name, std::atomic<bool>* gate = nullptr) : journal_(j), name_(std::move(name)), gate_(gate) {}
    ~ScriptWork() override { journal_.add("gone " + name_); }
    void run(coreplayer::PlatformFile& files) override {
        while (gate_ && !*gate_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        journal_.add("run " + name_ + (std::this_thread::get_id() == Recorded::mainThread ? " on main" : " on worker"));
        std::lock_guard<std::mutex> g(managersLock);
        managers.push_back(&files);
    }
    void complete() override {
        journal_.add("complete " + name_ + (std::this_thread::get_id() == Recorded::mainThread ? " on main" : " elsewhere"));
    }
    static inline std::mutex managersLock;
    static inline std::vector<coreplayer::PlatformFile*> managers;

private:
    Journal& journal_;
    std::string name_;
    std::atomic<bool>* gate_;
};

TEST_F(WorkerQueue, ScriptWorkRunsOnThePlayersQueue) {
    installScriptBackgroundQueue();
    ScriptWork::managers.clear();
    CorePlayer player(settings());
    const int before = coreplayer::appFileWorkInFlight();
    std::atomic<bool> gate{false};
    coreplayer::queueAppBackgroundWork(new ScriptWork(journal, "a", &gate), &player);
    coreplayer::queueAppBackgroundWork(new ScriptWork(journal, "b"), &player);
    ASSERT_NE(BackgroundWorkManager::of(&player), nullptr);
    // Both are in flight while the first waits at its gate.
    EXPECT_EQ(coreplayer::appFileWorkInFlight(), before + 2);
    gate = true;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (coreplayer::appFileWorkInFlight() != before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(coreplayer::appFileWorkInFlight(), before);
    // Nothing completes until the main thread delivers the player's messages.
    for (const auto& e : journal.get()) EXPECT_EQ(e.rfind("complete", 0), std::string::npos) << e;
    ASSERT_TRUE(deliverUntil(player, [&] { return has(journal.get(), "gone b"); }));
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"run a on worker", "run b on worker", "complete a on main",
                                                       "gone a", "complete b on main", "gone b"}));
    ASSERT_EQ(ScriptWork::managers.size(), 2u);
    EXPECT_EQ(ScriptWork::managers[0], ScriptWork::managers[1]);
    player.shutdown();
    // Without a player the work runs and completes at once, here.
    coreplayer::queueAppBackgroundWork(new ScriptWork(journal, "c"), nullptr);
    std::vector<std::string> got = journal.get();
    EXPECT_EQ(std::vector<std::string>(got.end() - 3, got.end()),
              (std::vector<std::string>{"run c on main", "complete c on main", "gone c"}));
}

} // namespace
