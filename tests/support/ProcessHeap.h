#pragma once
// The process's collector heap for a test or benchmark that runs players:
// made (without a limit) unless one exists, and destroyed with the object
// only when it made it.
#include "gc/GCHeap.h"

namespace qeltest {

struct ProcessHeap {
    ProcessHeap()
    {
        QzGC::GCHeap::initGlobalLock();
        if (!QzGC::GCHeap::getHeap()) {
            QzGC::GCHeapConfig c;
            c.initialSize = 64;
            c.heapLimit = QzGC::GCHeapConfig::kNoLimit;
            QzGC::GCHeap::init(c);
            owned = true;
        }
    }
    ~ProcessHeap()
    {
        if (owned)
            QzGC::GCHeap::destroy();
    }
    ProcessHeap(const ProcessHeap&) = delete;
    ProcessHeap& operator=(const ProcessHeap&) = delete;
    bool owned = false;
};

} // namespace qeltest
