#include "text/engine/EngineHost.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "text/engine/SystemFonts.h"

namespace qel::textengine {

namespace {

struct BusyFlag {
    std::mutex mutex;
    std::condition_variable idle;
    bool busy = false;
    std::thread::id owner; // the holder's thread while busy
};

BusyFlag& busyFlag() {
    static BusyFlag* flag = new BusyFlag();  // lives as long as the process: scopes may close at exit
    return *flag;
}

} // namespace

bool TextEngineLock::acquire(bool tryOnly) {
    BusyFlag& f = busyFlag();
    std::unique_lock<std::mutex> g(f.mutex);
    held_ = false;
    // A scope on the holder's own thread would wait for ever: it is not
    // held, and the holder's scope goes on serialising.
    if (f.busy && (tryOnly || f.owner == std::this_thread::get_id())) return false;
    f.idle.wait(g, [&] { return !f.busy; });
    f.busy = true;
    f.owner = std::this_thread::get_id();
    held_ = true;
    return true;
}

void TextEngineLock::release() {
    if (!held_) return;
    BusyFlag& f = busyFlag();
    {
        std::lock_guard<std::mutex> g(f.mutex);
        f.busy = false;
        f.owner = std::thread::id();
        held_ = false;
    }
    f.idle.notify_one();
}

void EngineMemoryListener::memoryStatusChange(QzGC::MemoryStatus, QzGC::MemoryStatus newStatus) {
    if (newStatus != QzGC::kMemFreeRequest || !cache_) return;
    TextEngineLock lock(true);
    if (!lock.held()) return;
    cache_->flushFonts();
    ++purges_;
}

} // namespace qel::textengine
