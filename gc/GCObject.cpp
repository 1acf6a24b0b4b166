/*
 * Takes a counted object out of the zero-count table when it is destroyed, and holds the
 * out-of-line table steps of the inline counts.
 */
#include "gc/GCObject.h"

namespace QzGC {

RCObject::~RCObject() {
    uint32_t c = composite_;
    if (c & kQueued) {
        GC::GetGC(this)->zct().remove(this);
    } else if (c & kPinned) {
        ZeroCountTable& zct = GC::GetGC(this)->zct();
        if (zct.reaping())
            zct.removePinned(this);
    }
    composite_ = 0;
}

void RCObject::enterZCT(RCObject* object) { GC::GetGC(object)->zct().add(object); }

void RCObject::leaveZCT(RCObject* object) { GC::GetGC(object)->zct().remove(object); }

} // namespace QzGC
