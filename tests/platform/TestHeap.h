// The page heap the platform tests need: thread bodies and the locks' abort
// registration only work while a heap exists.
#pragma once

#include "gc/GCHeap.h"

inline void ensureTestHeap() {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
}
