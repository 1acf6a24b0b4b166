/*
 * Registers an observer with its collector on construction and unregisters it on destruction; a
 * null collector skips both.
 */
#include "gc/GCObserver.h"

#include "gc/GC.h"

namespace QzGC {

GCObserver::GCObserver(GC* gc, bool perObject) : gc_(gc), perObject_(perObject) {
    if (gc_)
        gc_->addObserver(this);
}

GCObserver::~GCObserver() {
    if (gc_)
        gc_->removeObserver(this);
    gc_ = nullptr;
}

} // namespace QzGC
