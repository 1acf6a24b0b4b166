// Notifications around sweeps and zero-count reaps.
#pragma once

namespace QzGC {

class GC;

class GCObserver {
public:
    // `perObject`: the observer is told of every object a reap destroys
    // (beforeReapObject); the others are left out of that loop.
    explicit GCObserver(GC* gc, bool perObject = false);
    virtual ~GCObserver();
    GCObserver(const GCObserver&) = delete;
    GCObserver& operator=(const GCObserver&) = delete;

    virtual void beforeSweep() {}
    virtual void afterSweep() {}
    virtual void beforeReap() {}
    virtual void afterReap() {}
    virtual void beforeReapObject(void* /*object*/) {}

    GC* gc() const { return gc_; }

private:
    friend class GC;
    friend class ZeroCountTable;
    GC* gc_;
    GCObserver* next_ = nullptr;
    GCObserver* prev_ = nullptr;
    bool perObject_;
};

} // namespace QzGC
