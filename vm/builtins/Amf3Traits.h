// The AMF3 description of one class, as a writer or reader sees it: the alias
// it travels under, whether it is dynamic or externalizable, and the names of
// its sealed members in the order their values are written. A writer builds
// one per class it meets; a reader one per inline traits record.
#pragma once

#include "gc/GCMember.h"
#include "gc/GCObject.h"
#include "vm/Binding.h"
#include "vm/List.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class Amf3Traits : public QzGC::GCFinalizedObject {
public:
    static void* operator new(size_t size, QzGC::GC* gc) {
        return gc->alloc(size, QzGC::GC::kFinalize | QzGC::GC::kContainsPointers | QzGC::GC::kExact |
                                   QzGC::GC::kZero);
    }
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*) { QzGC::GC::Free(p); }

    // The writer's descriptor of a class. An externalizable class without an
    // alias raises ArgumentError 2004.
    Amf3Traits(Toplevel* toplevel, Traits* instanceTraits);
    // The reader's descriptor; the sealed names are appended by the reader.
    Amf3Traits(Toplevel* toplevel, ClassClosure* cls, String* alias, bool dynamic, Binding externalBinding);
    ~Amf3Traits() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    bool isExternalizable() const { return externalBinding != BIND_NONE; }
    uint32_t sealedCount() const { return sealedNames.length(); }
    String* sealedName(uint32_t i) const { return sealedNames.get(i); }

    // Whether `traits` implements tevix.utils.IExternalizable.
    static bool implementsExternalizable(Toplevel* toplevel, Traits* traits);
    // The public method `name` of `traits` (0 when there is none).
    static Binding publicMethodBinding(Toplevel* toplevel, Traits* traits, const char* name);

    QzGC::GCMember<Toplevel> toplevel;
    QzGC::GCMember<Traits> instanceTraits; // writer only
    QzGC::GCMember<String> alias;          // interned, possibly empty
    QzGC::GCMember<ClassClosure> cls;      // reader only
    bool dynamic = false;
    // writeExternal (writer) or readExternal (reader); none when not externalizable.
    Binding externalBinding = BIND_NONE;
    RCList<String> sealedNames;

private:
    void collectSealedNames(Traits* traits);
};

} // namespace skarvel
