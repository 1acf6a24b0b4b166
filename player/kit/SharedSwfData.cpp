/*
 * Frees a block's bytes and keeps the collector informed: reportTo() announces their length and
 * clear() takes it back.
 */
#include "player/kit/SharedSwfData.h"

#include "gc/GC.h"

namespace coreplayer {

void SharedSwfData::reportTo(QzGC::GC* gc) {
    // A block already reported is skipped, so its bytes count once.
    if (!owned || !gc || collector)
        return;
    collector = gc;
    if (length != kUnknownLength && length > 0)
        gc->reportExternalAlloc(size_t(length));
}

void SharedSwfData::clear() {
    if (owned) {
        delete[] data;
        if (collector && length != kUnknownLength && length > 0)
            collector->reportExternalFree(size_t(length));
    }
    data = nullptr;
    length = 0;
    owned = false;
    collector = nullptr;
    refCount = 0;
}

} // namespace coreplayer
