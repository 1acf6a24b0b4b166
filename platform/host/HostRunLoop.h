// The application object's main run loop and its main-thread message port:
// work posted from any thread runs on the main thread, in posting order, on
// the next turn of the loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace qelhost {

class HostRunLoop {
public:
    using Task = std::function<void()>;

    // Any thread. Work posted after stop() is dropped.
    void post(Task task);
    // Runs the tasks queued before this turn began (tasks they post wait for
    // the next turn); returns how many ran. Main thread only.
    size_t runTurn();
    // Waits up to timeoutMs for posted work (0: do not wait).
    bool waitForWork(int timeoutMs);
    // Any thread: something the main thread waits on between frames (a
    // connection's socket) has news. Wakes coalesce until one is taken.
    void wake();
    // Main thread: waits up to timeoutMs (fractions count) for a wake; true
    // when one came, which is taken.
    bool waitForWake(double timeoutMs);
    void stop();
    bool stopped() const;
    size_t pending() const;

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopped_ = false;
    bool woken_ = false;
};

} // namespace qelhost
