#include "platform/qel/app/BackgroundWorkManager.h"

#include <mutex>
#include <unordered_map>

#include "api/media/AppPlatformFile.h"
#include "platform/host/HostFiles.h"
#include "player/CorePlayer.h"
#include "player/MessageQueue.h"

namespace qelapp {

namespace {

constexpr int32_t kWorkerThreadKind = 98;

// The players' queues: a player has at most one, made by its first task.
std::mutex& queuesLock() {
    static std::mutex lock;
    return lock;
}
std::unordered_map<const coreplayer::CorePlayer*, BackgroundWorkManager*>& queues() {
    static std::unordered_map<const coreplayer::CorePlayer*, BackgroundWorkManager*> map;
    return map;
}

// A finished task on its way to its completion; destroying the message
// destroys the task, so a task whose queue closed meanwhile is destroyed
// without its completion.
class WorkerTaskDoneMessage : public coreplayer::NetworkASyncMessageImpl {
public:
    explicit WorkerTaskDoneMessage(BackgroundTask* task) : task_(task) {}
    ~WorkerTaskDoneMessage() override {
        if (task_) task_->destroy();
    }
    void deliver(coreplayer::NetworkASync* target) override {
        static_cast<BackgroundWorkManager*>(target)->onTaskDone(task_);
    }

private:
    BackgroundTask* task_;
};

class WorkerIdleMessage : public coreplayer::NetworkASyncMessageImpl {
public:
    void deliver(coreplayer::NetworkASync* target) override {
        static_cast<BackgroundWorkManager*>(target)->onIdleMessage();
    }
};

} // namespace

// ---- WorkerContext -----------------------------------------------------------------------------

WorkerContext::WorkerContext(BackgroundWorkManager& queue) : queue_(queue) {}

WorkerContext::~WorkerContext() = default;

qelhost::CTFileManager& WorkerContext::file() {
    if (!file_) {
        coreplayer::CorePlayer* player = queue_.player;
        file_ = std::make_unique<qelhost::CTFileManager>(player ? player->config().dataDirectory : std::string());
    }
    return *file_;
}

coreplayer::PlatformFile& WorkerContext::scriptFiles() {
    if (!scriptFiles_) scriptFiles_ = std::make_unique<coreplayer::PlatformFile>();
    return *scriptFiles_;
}

// ---- BackgroundWorkManager ---------------------------------------------------------------------

BackgroundWorkManager::BackgroundWorkManager(coreplayer::CorePlayer* owner, int32_t waitTimeoutMs)
    : NetworkASync(owner), waitTimeoutMs_(waitTimeoutMs), thread_(kWorkerThreadKind) {
    lock_.init();
    thread_.setName("background work");
}

BackgroundWorkManager::~BackgroundWorkManager() {
    forget();
    {
        // The worker is asked to stop before its thread is joined.
        ScopedLock<PlatformCriticalSection> g(lock_);
        stop_ = true;
        condition_.notifyAll();
    }
    thread_.join(2000);
    BackgroundTask* list = head_;
    head_ = tail_ = nullptr;
    while (BackgroundTask* t = list) {
        list = t->next;
        t->destroy();
        coreplayer::appFileWorkEnds();
    }
}

BackgroundWorkManager* BackgroundWorkManager::of(const coreplayer::CorePlayer* owner) {
    std::lock_guard<std::mutex> g(queuesLock());
    auto it = queues().find(owner);
    return it == queues().end() ? nullptr : it->second;
}

void BackgroundWorkManager::forget() {
    std::lock_guard<std::mutex> g(queuesLock());
    auto it = queues().find(player);
    if (it != queues().end() && it->second == this) queues().erase(it);
}

void BackgroundWorkManager::start() {
    {
        std::lock_guard<std::mutex> g(queuesLock());
        queues()[player] = this;
    }
    finished_ = false;
    thread_.start(&BackgroundWorkManager::threadBody, this, kStartNormal, nullptr);
    // A worker that never started has no loop to finish.
    if (!thread_.isRunning()) finished_ = true;
}

void BackgroundWorkManager::post(BackgroundTask* task) {
    coreplayer::appFileWorkBegins();
    ScopedLock<PlatformCriticalSection> g(lock_);
    task->next = nullptr;
    bool wasEmpty = head_ == nullptr;
    if (tail_) tail_->next = task;
    else head_ = task;
    tail_ = task;
    if (wasEmpty) condition_.notifyAll();
}

bool BackgroundWorkManager::isIdle() {
    ScopedLock<PlatformCriticalSection> g(lock_);
    return head_ == nullptr;
}

void BackgroundWorkManager::wake() {
    ScopedLock<PlatformCriticalSection> g(lock_);
    condition_.notifyAll();
}

int32_t BackgroundWorkManager::outstanding() {
    ScopedLock<PlatformCriticalSection> g(lock_);
    return outstanding_;
}

void BackgroundWorkManager::joinThread() {
    while (thread_.isRunning()) thread_.join(500000);
}

void BackgroundWorkManager::abort() {
    closed = true;
    shutdown();
}

void BackgroundWorkManager::shutdown() {
    // The next task of the player makes a new queue.
    forget();
    ScopedLock<PlatformCriticalSection> g(lock_);
    if (current_) current_->cancel();
    BackgroundTask* list = head_;
    head_ = tail_ = nullptr;
    while (BackgroundTask* t = list) {
        list = t->next;
        t->next = nullptr;
        t->cancel();
        t->destroy();
        coreplayer::appFileWorkEnds();
    }
    stop_ = true;
    condition_.notifyAll();
}

void BackgroundWorkManager::onClosed() {
    shutdown();
    // The player is going: a later sweep must not reach it through us.
    player = nullptr;
    // The worker leaves the heap's guarded entry on its way out; the heap
    // may go right after the player, so the thread ends first (a task that
    // ignores its cancellation is given up on after the same wait as the
    // destructor's).
    thread_.join(2000);
}

void BackgroundWorkManager::threadBody(void* self) {
    auto* queue = static_cast<BackgroundWorkManager*>(self);
    queue->runLoop();
    queue->finished_ = true;
}

void BackgroundWorkManager::postToPlayer(coreplayer::NetworkASyncMessageImpl* message) {
    coreplayer::MessageQueue::postToPlayer(this, message);
}

void BackgroundWorkManager::runLoop() {
    WorkerContext context(*this);
    for (;;) {
        lock_.lock();
        while (!head_) {
            if (stop_) {
                idle_ = false;
                lock_.unlock();
                loopEnded();
                return;
            }
            beforeWait();
            bool woken = condition_.waitWithTimeout(lock_, static_cast<uint32_t>(waitTimeoutMs_));
            idle_ = !woken;
            if (woken || head_) continue;
            // Nothing came for a whole wait: offer to retire, unless
            // completions are still on their way to the main thread.
            if (!stop_ && outstanding_ == 0) {
                ++idlePosted_;
                lock_.unlock();
                postToPlayer(new WorkerIdleMessage());
                lock_.lock();
            }
        }
        BackgroundTask* task = head_;
        idle_ = false;
        head_ = task->next;
        if (!head_) tail_ = nullptr;
        task->next = nullptr;
        current_ = task;
        lock_.unlock();

        task->run(context);

        lock_.lock();
        current_ = nullptr;
        ++outstanding_;
        lock_.unlock();
        postToPlayer(new WorkerTaskDoneMessage(task));
        // The completion waits in the player's queue now.
        coreplayer::appFileWorkEnds();
    }
}

void BackgroundWorkManager::onTaskDone(BackgroundTask* task) {
    {
        ScopedLock<PlatformCriticalSection> g(lock_);
        --outstanding_;
    }
    if (player) task->complete(*player);
}

void BackgroundWorkManager::onIdleMessage() {
    bool retire = false;
    {
        ScopedLock<PlatformCriticalSection> g(lock_);
        // A task posted since the idle message keeps the queue.
        retire = idle_ && head_ == nullptr;
    }
    if (retire) abort();
}

void queueBackgroundTask(BackgroundTask* task, coreplayer::CorePlayer& player) {
    BackgroundWorkManager* queue = BackgroundWorkManager::of(&player);
    if (!queue) {
        queue = new BackgroundWorkManager(&player);
        queue->start();
    }
    queue->post(task);
}

namespace {

// Script's work as a task of the queue.
class ScriptWorkTask final : public BackgroundTask {
public:
    explicit ScriptWorkTask(coreplayer::AppBackgroundWork* work) : work_(work) {}
    void run(WorkerContext& context) override { work_->run(context.scriptFiles()); }
    void complete(coreplayer::CorePlayer&) override { work_->complete(); }
    void cancel() override { work_->cancel(); }

private:
    std::unique_ptr<coreplayer::AppBackgroundWork> work_;
};

void queueScriptWork(coreplayer::AppBackgroundWork* work, coreplayer::CorePlayer& player) {
    queueBackgroundTask(new ScriptWorkTask(work), player);
}

} // namespace

void installScriptBackgroundQueue() { coreplayer::setAppBackgroundQueue(&queueScriptWork); }

} // namespace qelapp
