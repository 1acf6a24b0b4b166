/*
 * Builds and prints namespace lists whose pointers sit directly behind the object in the same
 * allocation. create fills that tail and the flag bit before it hands the set out as const;
 * printing and tracing then walk the tail by the stored count.
 */
#include "vm/NamespaceSet.h"

#include "vm/Namespace.h"
#include "vm/PrintWriter.h"

#include <new>

namespace skarvel {

using QzGC::GC;

const NamespaceSet* NamespaceSet::create(GC* gc, Namespace* const* list, uint32_t count) {
    // The bound keeps count << 1 within 32 bits.
    if (count > kMaxCount)
        return nullptr;
    void* mem = gc->allocExtra(sizeof(NamespaceSet), size_t(count) * sizeof(Namespace*),
                               GC::kZero | GC::kContainsPointers | GC::kExact);
    NamespaceSet* set = ::new (mem) NamespaceSet(count);
    Namespace** slots = set->namespaces();
    bool anyPublic = false;
    for (uint32_t i = 0; i < count; i++) {
        Namespace* ns = list[i];
        // The slot stays null from the zeroed allocation, so positions still match the input list.
        if (!ns)
            continue;
        anyPublic = anyPublic || ns->isPublic();
        // The set has no finalizer, so its members stay counted for good:
        // that keeps them out of zero-count reaping while the set lives and
        // leaves their reclamation to the sweep.
        ns->incrementRef();
        GC::writeBarrierSlot(&slots[i], ns);
    }
    // Three namespaces with a public one among them give (3 << 1) | 1 = 7, from which count()
    // still reads 3.
    if (anyPublic)
        set->countAndPublic_ |= 1;
    return set;
}

const NamespaceSet* NamespaceSet::createSingle(GC* gc, Namespace* ns) { return create(gc, &ns, 1); }

void NamespaceSet::printList(PrintWriter& out) const {
    for (uint32_t i = 0, n = count(); i < n; i++) {
        if (i)
            out.writeChar(',');
        const Namespace* ns = nsAt(i);
        if (!ns || ns->isPublic())
            out.write("public");
        else
            ns->print(out);
    }
}

void NamespaceSet::print(PrintWriter& out) const {
    out.writeChar('{');
    printList(out);
    out.writeChar('}');
}

bool NamespaceSet::gcTrace(GC* gc, size_t) {
    Namespace* const* slots = namespaces();
    for (uint32_t i = 0, n = count(); i < n; i++)
        gc->markExact(slots[i]);
    return false;
}

} // namespace skarvel
