// The worker queue of a player: work that may block (file operations of
// script, encoding) runs on one background thread per player, strictly one
// task at a time in the order posted, and each finished task is handed back
// to the main thread as a message of the player for its completion step. An
// idle worker retires itself once it has had nothing to do for its wait
// time-out; the next task makes a fresh queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/base/PlatformCondition.h"
#include "platform/base/PlatformCriticalSection.h"
#include "platform/base/TSafeThread.h"
#include "player/ASyncManager.h"

namespace coreplayer {
class CorePlayer;
class NetworkASyncMessageImpl;
class PlatformFile;
} // namespace coreplayer

namespace qelhost {
class CTFileManager;
} // namespace qelhost

namespace qelapp {

class BackgroundWorkManager;

// What the worker hands every task it runs: its queue, and a file manager
// for the player's file-system context, made on first request and deleted
// when the loop ends.
class WorkerContext {
public:
    explicit WorkerContext(BackgroundWorkManager& queue);
    virtual ~WorkerContext();
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

    BackgroundWorkManager& queue() { return queue_; }
    virtual qelhost::CTFileManager& file();
    // The worker's manager of script's file operations: one for every task
    // the worker runs.
    coreplayer::PlatformFile& scriptFiles();

private:
    BackgroundWorkManager& queue_;
    std::unique_ptr<qelhost::CTFileManager> file_;
    std::unique_ptr<coreplayer::PlatformFile> scriptFiles_;
};

// One piece of work. The queue owns a task from post until it is destroyed:
// after its completion, or at once when the queue shuts down first.
class BackgroundTask {
public:
    virtual ~BackgroundTask() = default;
    virtual void destroy() { delete this; }
    // The work, on the worker thread.
    virtual void run(WorkerContext& context) = 0;
    // On the main thread, after run.
    virtual void complete(coreplayer::CorePlayer& player) = 0;
    // On the main thread when the queue shuts down while the task waits or
    // runs: a running task should return early.
    virtual void cancel() {}

    BackgroundTask* next = nullptr;
};

class BackgroundWorkManager : public coreplayer::NetworkASync {
public:
    static constexpr int32_t kWaitTimeoutMs = 10000;

    explicit BackgroundWorkManager(coreplayer::CorePlayer* player, int32_t waitTimeoutMs = kWaitTimeoutMs);
    // Joins the worker (up to 2000 ms) and destroys the tasks still queued.
    ~BackgroundWorkManager() override;

    // The player's queue, or null when it has none.
    static BackgroundWorkManager* of(const coreplayer::CorePlayer* player);

    // Starts the worker thread and makes this the player's queue.
    void start();
    // Appends a task (any thread); the first task into an empty queue wakes
    // the worker.
    void post(BackgroundTask* task);
    bool isIdle();
    void wake();
    // Waits until the worker thread has ended; at once when it never ran.
    void joinThread();
    // Closed, then shut down: completions still under way are dropped.
    virtual void abort();
    // The player forgets the queue; the running task and the queued ones are
    // cancelled, the queued ones destroyed; the worker leaves its loop.
    virtual void shutdown();

    // Main thread: a finished task's completion, and the worker's report that
    // it timed out with nothing to do.
    void onTaskDone(BackgroundTask* task);
    void onIdleMessage();

    // The registry deletes the queue once its loop has returned and it is closed.
    bool isRemovable() const override { return finished_ && closed; }
    // The player shuts down: so does its queue.
    void onClosed() override;

    bool finished() const { return finished_; }
    int32_t outstanding();
    // Idle messages the worker posted (for the time-out's tests).
    int32_t idleMessagesPosted() const { return idlePosted_; }

protected:
    // Hooks of subclasses: before each wait, and when the loop ends.
    virtual void beforeWait() {}
    virtual void loopEnded() {}

private:
    static void threadBody(void* self);
    void runLoop();
    void postToPlayer(coreplayer::NetworkASyncMessageImpl* message);
    void forget();

    int32_t waitTimeoutMs_;
    OwningCriticalSection lock_;
    PlatformCondition condition_;
    BackgroundTask* head_ = nullptr;
    BackgroundTask* tail_ = nullptr;
    BackgroundTask* current_ = nullptr;
    bool stop_ = false;
    bool idle_ = false;
    int32_t outstanding_ = 0;
    std::atomic<bool> finished_{true};
    std::atomic<int32_t> idlePosted_{0};
    TSafeThread thread_;
};

// Hands a task to the player's queue, making and starting the queue first
// when the player has none. The queue owns the task from here. A task counts
// as background work in flight, which the virtual clock waits for, from here
// until its completion is on its way to the main thread (or it is destroyed
// unrun).
void queueBackgroundTask(BackgroundTask* task, coreplayer::CorePlayer& player);

// Script's background work (File's asynchronous operations) goes to the
// player's queue from now on.
void installScriptBackgroundQueue();

} // namespace qelapp
