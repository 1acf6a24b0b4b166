#pragma once
// The player's own thread for its action phase. Inline (the default) every
// call runs on the calling thread. Started, the worker takes the action
// phase of each frame and any call marshalled to it: the main thread posts a
// job and waits for its reply outside the collector, so the worker can enter
// the collector and run script while the main thread stays responsive to
// what the worker hands back (prompts, view holds).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace coreplayer {

class CorePlayer;

class DoActionsManager {
public:
    enum : int { kRunActions = 1026, kReply = 1027, kQuit = 1028, kCall = 1029 };
    // Reasons of a reply.
    enum : int { kReasonNone = 0, kReasonViewHold = 1, kReasonSecurityPrompt = 2 };

    explicit DoActionsManager(CorePlayer& player);
    ~DoActionsManager();
    DoActionsManager(const DoActionsManager&) = delete;
    DoActionsManager& operator=(const DoActionsManager&) = delete;

    // Starts the worker thread; false when it runs already.
    bool start();
    bool running() const { return thread_.joinable(); }
    // Player work goes to the worker (while it runs).
    bool onOwnThread() const { return onOwnThread_; }
    void setOnOwnThread(bool on) { onOwnThread_ = on; }
    bool isOnWorkerThread() const;
    // True while the worker runs an actions job.
    bool busy() const { return busy_.load(); }

    void post(int code, intptr_t first = 0, intptr_t second = 0, std::function<void()> call = nullptr);
    // The action phase on the worker; the caller waits for it.
    void runActions(int flag);
    // Runs `work` on the player's thread (inline when there is no worker, or
    // when called on it) and answers its result.
    template <typename F>
    auto call(F&& work) -> decltype(work());
    // Main thread: answers a wait of the worker (flag, reason) and waits
    // until it is taken. Without a worker: marks that actions left it.
    void reply(int flag, int reason);
    void release() { reply(1, kReasonNone); }
    // Worker: waits for a reply of `reason`; other messages are taken and
    // dropped, a quit ends the wait with false (and the worker loop after).
    bool waitForReply(int reason);
    // Posts quit and joins the worker.
    void stop();

    int jobsRun() const { return jobsRun_; }

private:
    struct Message {
        int code = 0;
        intptr_t first = 0, second = 0;
        std::function<void()> call;
    };
    // An auto-reset event.
    class Event {
    public:
        void signal();
        void wait();
        bool waitFor(int ms);

    private:
        std::mutex m_;
        std::condition_variable cv_;
        bool set_ = false;
    };

    void workerBody();
    bool takeMessage(Message& out, int waitMs);
    void runActionsJob(int flag);
    void runCallJob(const std::function<void()>& work);
    // Waits on the reply event with the caller's collector released.
    void postAndWait(int code, intptr_t first, intptr_t second, std::function<void()> work);
    void markActionsOnWorker(bool on);

    CorePlayer& player_;
    std::mutex lock_; // guards messages_
    std::condition_variable posted_;
    std::deque<Message> messages_;
    std::atomic<bool> busy_{false};
    bool onOwnThread_ = true;
    std::thread thread_;
    std::atomic<std::thread::id> workerId_{};
    Event doneEvent_, replyEvent_;
    int jobsRun_ = 0;
};

template <typename F>
auto DoActionsManager::call(F&& work) -> decltype(work()) {
    using R = decltype(work());
    if (!running() || !onOwnThread_ || isOnWorkerThread())
        return work();
    if constexpr (std::is_void_v<R>) {
        postAndWait(kCall, 0, 0, [&] { work(); });
    } else {
        R result{};
        postAndWait(kCall, 0, 0, [&] { result = work(); });
        return result;
    }
}

} // namespace coreplayer
