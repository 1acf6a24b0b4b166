#include "player/DoActionsManager.h"

#include "player/CorePlayer.h"

#include "gc/GC.h"
#include "gc/GCEnterFrame.h"
#include "gc/GCHeap.h"

#include <chrono>
#include <exception>

namespace coreplayer {

void DoActionsManager::Event::signal() {
    std::lock_guard<std::mutex> hold(m_);
    set_ = true;
    cv_.notify_one();
}

void DoActionsManager::Event::wait() {
    std::unique_lock<std::mutex> hold(m_);
    cv_.wait(hold, [&] { return set_; });
    set_ = false;
}

bool DoActionsManager::Event::waitFor(int ms) {
    std::unique_lock<std::mutex> hold(m_);
    if (!cv_.wait_for(hold, std::chrono::milliseconds(ms), [&] { return set_; }))
        return false;
    set_ = false;
    return true;
}

DoActionsManager::DoActionsManager(CorePlayer& player) : player_(player) {}

DoActionsManager::~DoActionsManager() { stop(); }

bool DoActionsManager::start() {
    if (running())
        return false;
    thread_ = std::thread([this] { workerBody(); });
    workerId_.store(thread_.get_id());
    return true;
}

bool DoActionsManager::isOnWorkerThread() const {
    return onOwnThread_ && running() && std::this_thread::get_id() == workerId_.load();
}

void DoActionsManager::post(int code, intptr_t first, intptr_t second, std::function<void()> call) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        messages_.push_back({code, first, second, std::move(call)});
    }
    posted_.notify_one();
}

bool DoActionsManager::takeMessage(Message& out, int waitMs) {
    std::unique_lock<std::mutex> hold(lock_);
    // Woken by a post; the 2 ms bound keeps the loop polling as it always did.
    if (messages_.empty())
        posted_.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return !messages_.empty(); });
    if (messages_.empty())
        return false;
    out = std::move(messages_.front());
    messages_.pop_front();
    return true;
}

void DoActionsManager::workerBody() {
    for (;;) {
        Message m;
        if (!takeMessage(m, 2))
            continue;
        if (m.code == kRunActions) {
            runActionsJob(int(m.first));
        } else if (m.code == kCall) {
            runCallJob(m.call);
        } else if (m.code == kReply) {
            replyEvent_.signal();
        } else if (m.code == kQuit) {
            break;
        }
    }
    doneEvent_.signal();
}

void DoActionsManager::markActionsOnWorker(bool on) { player_.actionsOnWorker_ = on; }

void DoActionsManager::runActionsJob(int flag) {
    busy_ = true;
    // A player whose heap gave out is dropped by the main thread at its next
    // entry: destroying it here would pull it from under the waiting caller.
    if (!player_.shouldAbort()) {
        QzGC::guardedEntry([&] {
            QzGC::GCScopedEnter collector(player_.gc());
            markActionsOnWorker(true);
            if (PlayerDebuggerAgent* agent = player_.debuggerAgent()) {
                if (!agent->hasPendingStop())
                    agent->clearStopRequest();
            }
            player_.runActionPhase(flag);
            markActionsOnWorker(false);
        });
        markActionsOnWorker(false);
    }
    jobsRun_++;
    busy_ = false;
    replyEvent_.signal();
}

void DoActionsManager::runCallJob(const std::function<void()>& work) {
    busy_ = true;
    if (!player_.shouldAbort()) {
        QzGC::guardedEntry([&] {
            QzGC::GCScopedEnter collector(player_.gc());
            work();
        });
    }
    jobsRun_++;
    busy_ = false;
    replyEvent_.signal();
}

void DoActionsManager::postAndWait(int code, intptr_t first, intptr_t second, std::function<void()> work) {
    std::exception_ptr error;
    std::function<void()> guarded;
    if (work) {
        guarded = [&error, &work] {
            try {
                work();
            } catch (...) {
                // Script and C++ errors of the call come back to the caller;
                // an out-of-memory abort is the worker entry's to unwind.
                if (QzGC::GCHeap::getHeap() && QzGC::GCHeap::getHeap()->getStatus() == QzGC::kMemAbort)
                    throw;
                error = std::current_exception();
            }
        };
    }
    struct Wait {
        DoActionsManager* self;
        int code;
        intptr_t first, second;
        std::function<void()>* work;
    } wait{this, code, first, second, &guarded};
    auto body = [](void* p) {
        Wait* w = static_cast<Wait*>(p);
        w->self->post(w->code, w->first, w->second, w->work && *w->work ? *w->work : std::function<void()>());
        w->self->replyEvent_.wait();
    };
    QzGC::GC* gc = player_.gc();
    // The worker needs the collector: wait outside it, with this stack a root.
    if (gc && gc->heldByCurrentThread())
        gc->callUnlocked(body, &wait);
    else
        body(&wait);
    if (error)
        std::rethrow_exception(error);
}

void DoActionsManager::runActions(int flag) { postAndWait(kRunActions, flag, 0, nullptr); }

void DoActionsManager::reply(int flag, int reason) {
    if (onOwnThread_ && running() && !isOnWorkerThread()) {
        postAndWait(kReply, flag, reason, nullptr);
        return;
    }
    markActionsOnWorker(false);
}

bool DoActionsManager::waitForReply(int reason) {
    markActionsOnWorker(true);
    if (!onOwnThread_ || !isOnWorkerThread()) {
        if (PlayerDebuggerAgent* agent = player_.debuggerAgent())
            agent->processMessages();
        return true;
    }
    struct Wait {
        DoActionsManager* self;
        int reason;
        bool answer = false;
    } wait{this, reason};
    auto body = [](void* p) {
        Wait* w = static_cast<Wait*>(p);
        DoActionsManager* self = w->self;
        // The main thread waits for the worker's signal before it goes on.
        self->replyEvent_.signal();
        for (;;) {
            Message m;
            if (!self->takeMessage(m, 2))
                continue;
            if (m.code == kQuit) {
                self->post(kQuit); // for the worker loop
                w->answer = false;
                return;
            }
            if (m.code == kReply) {
                if (int(m.second) != w->reason) {
                    // Another reason's reply is taken; its sender goes on.
                    self->replyEvent_.signal();
                    continue;
                }
                w->answer = m.first != 0;
                self->replyEvent_.signal();
                return;
            }
            // Anything else is consumed while the worker waits.
            if (m.code == kRunActions || m.code == kCall)
                self->replyEvent_.signal();
        }
    };
    QzGC::GC* gc = player_.gc();
    if (gc && gc->heldByCurrentThread())
        gc->callUnlocked(body, &wait);
    else
        body(&wait);
    return wait.answer;
}

void DoActionsManager::stop() {
    // The worker cannot wait for itself; its owner stops it later.
    if (!running() || isOnWorkerThread())
        return;
    post(kQuit);
    // The worker uses this object to its last step: it is always joined (a
    // job still running ends within the script time limit).
    doneEvent_.wait();
    thread_.join();
    workerId_.store(std::thread::id());
    std::lock_guard<std::mutex> hold(lock_);
    messages_.clear();
}

} // namespace coreplayer
