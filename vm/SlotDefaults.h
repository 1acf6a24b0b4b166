// The declared default values of a type's slots that differ from the zero
// words of a fresh object, read once from the type's ABC traits; every
// construction stores them into the new instance.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class SlotDefaults : public QzGC::GCTraceableObject {
public:
    struct Entry {
        uint32_t slot;
        // The slot's byte offset when the value is stored as it is: an
        // untyped slot and a value that is no pointer (undefined, an int, a
        // boolean), which over a fresh slot's zero word needs no barrier and
        // no count; 0 otherwise.
        uint32_t place;
        Atom value;
    };

    // The defaults of `t`, or null when its traits are not available yet.
    static SlotDefaults* build(Toplevel* toplevel, Traits* t);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Stores the values into `obj`, each converted to its slot's type.
    void apply(ScriptObject* obj) const;
    uint32_t count() const { return count_; }

private:
    explicit SlotDefaults(uint32_t capacity) : capacity_(capacity) {}
    Entry* entries() const { return reinterpret_cast<Entry*>(const_cast<SlotDefaults*>(this) + 1); }

    uint32_t capacity_;
    uint32_t count_ = 0;
};

} // namespace skarvel
