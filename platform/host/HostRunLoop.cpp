/*
 * Queued work and wakes share one mutex and one condition variable but are separate signals: a
 * turn takes the whole queue at once, while a wake is a single flag that its waiter clears.
 * Stopping drops the queue and ends waits for work, and nothing here undoes it.
 */
#include "platform/host/HostRunLoop.h"

#include <chrono>

namespace qelhost {

void HostRunLoop::post(Task task) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopped_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

size_t HostRunLoop::runTurn() {
    std::deque<Task> turn;
    {
        std::lock_guard<std::mutex> hold(lock_);
        turn.swap(tasks_);
    }
    // The lock is free while tasks run, so a task may itself post or stop; the batch already taken
    // still runs to its end.
    for (Task& t : turn) t();
    return turn.size();
}

bool HostRunLoop::waitForWork(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!tasks_.empty() || stopped_ || timeoutMs <= 0) return !tasks_.empty();
    wake_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return !tasks_.empty() || stopped_; });
    return !tasks_.empty();
}

void HostRunLoop::wake() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (woken_) return;
        woken_ = true;
    }
    wake_.notify_all();
}

bool HostRunLoop::waitForWake(double timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    if (!woken_ && timeoutMs > 0) {
        // Microseconds keep the fraction: 2.5 ms becomes 2500.
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::microseconds(static_cast<int64_t>(timeoutMs * 1000));
        wake_.wait_until(hold, until, [&] { return woken_; });
    }
    bool woke = woken_;
    woken_ = false;
    return woke;
}

void HostRunLoop::stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
}

bool HostRunLoop::stopped() const {
    std::lock_guard<std::mutex> hold(lock_);
    return stopped_;
}

size_t HostRunLoop::pending() const {
    std::lock_guard<std::mutex> hold(lock_);
    return tasks_.size();
}

} // namespace qelhost
