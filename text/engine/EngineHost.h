// The engine-wide lock that serialises text-engine work, and the hook by
// which the heap's free-memory request reaches the system fonts' cached
// table data.
#pragma once

#include "gc/GCHeap.h"

namespace qel::textengine {

class SystemFontCache;

// A scope over the engine's busy flag (a flag under a mutex, waited for on
// a condition). Not re-entrant: a scope opened on the thread that holds the
// flag is not held (it does not wait for itself), nor is a try scope that
// finds the engine busy; neither changes anything.
class TextEngineLock {
public:
    explicit TextEngineLock(bool tryOnly = false) { acquire(tryOnly); }
    ~TextEngineLock() { release(); }
    TextEngineLock(const TextEngineLock&) = delete;
    TextEngineLock& operator=(const TextEngineLock&) = delete;

    bool acquire(bool tryOnly);
    void release();
    bool held() const { return held_; }

private:
    bool held_ = false;
};

// Told of the heap's status changes: on its free-memory request (new
// status 0) the cache's fonts drop their cached table data, unless the
// engine is busy (the listener never waits for it); any other change is
// ignored.
class EngineMemoryListener final : public QzGC::HeapStatusListener {
public:
    explicit EngineMemoryListener(SystemFontCache* cache) : cache_(cache) {}
    void memoryStatusChange(QzGC::MemoryStatus oldStatus, QzGC::MemoryStatus newStatus) override;
    // Requests that purged the fonts (for tests).
    int purges() const { return purges_; }

private:
    SystemFontCache* cache_;
    int purges_ = 0;
};

} // namespace qel::textengine
