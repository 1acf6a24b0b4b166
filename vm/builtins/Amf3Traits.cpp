/*
 * Builds the description of a class that the AMF3 reader and writer share. For the writer, a
 * constructor takes the class's traits, looks up its alias and then either finds writeExternal or
 * walks the class and its bases for the names to send. For the reader, the other constructor only
 * stores what the stream gave, and the reader appends the names. The order of sealedNames matters
 * to both sides, because values travel without names and are matched by position.
 */
#include "vm/builtins/Amf3Traits.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/PoolObject.h"
#include "vm/QualifiedNameTable.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/TraitsMetadata.h"
#include "vm/VTable.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace skarvel {

namespace {

// Every binding of a class: its own table first, then each base's in turn.
class TraitsBindingsIterator {
public:
    explicit TraitsBindingsIterator(Traits* traits) : traits_(traits) { enter(); }

    // table->next gives a cursor that counts from one, with 0 for the end, hence the entry at
    // index_ - 1. A class without a table is passed over in the same way as one whose entries are
    // used up. The walk ends when there is no further base.
    bool next(String*& name, Namespace*& ns, Binding& binding) {
        while (tb_) {
            const QualifiedNameTable* table = tb_->table();
            index_ = table ? table->next(index_) : 0;
            if (index_) {
                const QualifiedNameTable::Entry& e = table->entryAt(index_ - 1);
                name = e.name;
                ns = e.ns;
                binding = Binding(e.value);
                return true;
            }
            traits_ = traits_->getBase();
            enter();
        }
        return false;
    }

private:
    // The cursor must restart at 0 for each class, since it belongs to one table only.
    void enter() {
        tb_ = traits_ ? traits_->getTraitsBindings() : nullptr;
        index_ = 0;
    }

    Traits* traits_;
    TraitsBindings* tb_ = nullptr;
    uint32_t index_ = 0;
};

// Whether a metadata index list (count, then indices) names Transient.
bool listHasTransient(PoolObject* pool, const uint8_t* pos) {
    if (!pool || !pos)
        return false;
    // readU30 moves pos forward, so the loop reads the indexes one after another.
    uint32_t n = PoolObject::readU30(pos);
    for (uint32_t i = 0; i < n; i++) {
        const uint8_t* md = pool->getMetadataInfoPos(PoolObject::readU30(pos));
        if (!md)
            continue;
        // The first number of a metadata record is the string index of its name.
        String* name = pool->getString(PoolObject::readU30(md));
        if (name && String::equalsLatin1(name, "Transient"))
            return true;
    }
    return false;
}

// Without metadata pos stays null, and the member counts as not transient.
bool methodIsTransient(TraitsMetadata* tm, uint32_t methodId) {
    PoolObject* pool = nullptr;
    const uint8_t* pos = tm ? tm->getMethodMetadataPos(methodId, pool) : nullptr;
    return listHasTransient(pool, pos);
}

bool slotIsTransient(TraitsMetadata* tm, uint32_t slotId) {
    PoolObject* pool = nullptr;
    const uint8_t* pos = tm ? tm->getSlotMetadataPos(slotId, pool) : nullptr;
    return listHasTransient(pool, pos);
}

} // namespace

Amf3Traits::Amf3Traits(Toplevel* tl, Traits* itraits)
    : sealedNames(QzGC::GC::GetGC(this), 64) {
    toplevel = tl;
    instanceTraits = itraits;
    dynamic = itraits->isDynamic();
    String* a = tl->getAliasFromTraits(itraits);
    alias = a ? a : tl->core()->kEmptyString;
    // An externalizable class writes its own contents, so no sealed names are gathered and its
    // sealedCount stays 0.
    if (implementsExternalizable(tl, itraits)) {
        // The reader finds the class by its alias alone, so without one nothing could call
        // readExternal.
        if (alias->length() == 0)
            tl->throwArgumentError(2004);
        externalBinding = publicMethodBinding(tl, itraits, "writeExternal");
        return;
    }
    collectSealedNames(itraits);
}

// The collector is found from the object's own address, so a descriptor has to be allocated with
// the class's own operator new.
Amf3Traits::Amf3Traits(Toplevel* tl, ClassClosure* c, String* a, bool dyn, Binding external)
    : sealedNames(QzGC::GC::GetGC(this), 128) {
    toplevel = tl;
    cls = c;
    alias = a;
    dynamic = dyn;
    externalBinding = external;
}

Amf3Traits::~Amf3Traits() = default;

// The object is allocated as exact, so a collected pointer field added later must be listed here
// as well. Null entries are normal: cls is unset in the writer's descriptors and instanceTraits in
// the reader's.
bool Amf3Traits::gcTrace(QzGC::GC* gc, size_t) {
    for (const void* p : {static_cast<const void*>(toplevel.value()), static_cast<const void*>(instanceTraits.value()),
                          static_cast<const void*>(alias.value()), static_cast<const void*>(cls.value())})
        if (p)
            gc->markExact(p);
    sealedNames.gcTraceStorage(gc);
    return false;
}

// Gives false when there are no traits or the interface class is not available.
bool Amf3Traits::implementsExternalizable(Toplevel* tl, Traits* traits) {
    ClassClosure* ext = tl->getBuiltinClass(kIExternalizableClassId);
    Traits* extTraits = ext ? ext->ivtable()->traits() : nullptr;
    return traits && extTraits && traits->subtypeof(extTraits);
}

// A variable or accessor of that name gives BIND_NONE, so a caller can turn any other result into
// a method id.
Binding Amf3Traits::publicMethodBinding(Toplevel* tl, Traits* traits, const char* name) {
    AvmCore* core = tl->core();
    Multiname mn(core->findPublicNamespace(), core->internConstantStringLatin1(name));
    Binding b = tl->getBinding(traits, &mn);
    return isMethodBinding(b) ? b : BIND_NONE;
}

// Public variables and read-write properties, unless marked Transient; a
// name met again further down the chain was overridden and counts once.
void Amf3Traits::collectSealedNames(Traits* traits) {
    AvmCore* core = toplevel->core();
    TraitsMetadata* tm = traits->getTraitsMetadata();
    std::unordered_set<const String*> seen;
    std::vector<String*> names;
    TraitsBindingsIterator it(traits);
    String* name;
    Namespace* ns;
    Binding b;
    while (it.next(name, ns, b)) {
        if (!name || !ns || !ns->isPublic() || !core->isVersionVisible(ns))
            continue;
        // Marked as seen before the member's kind is looked at, so a transient or read-only
        // override also hides the base's member of that name. Names are compared by address, which
        // relies on equal names being one string object.
        if (!seen.insert(name).second)
            continue;
        bool keep = false;
        // Constants and properties lacking a getter or a setter stay out, as do methods. An
        // accessor pair is dropped when either half is marked Transient.
        if (isVarBinding(b))
            keep = !slotIsTransient(tm, bindingToSlotId(b));
        else if (bindingKind(b) == BKIND_GETSET)
            keep = !methodIsTransient(tm, bindingToGetterId(b)) && !methodIsTransient(tm, bindingToSetterId(b));
        if (keep)
            names.push_back(name);
    }
    // The binding table's order follows the names' addresses; a stream must
    // not depend on where strings were allocated.
    std::stable_sort(names.begin(), names.end(),
                     [](String* a, String* b) { return String::compare(a, b) > 0; });
    for (String* n : names)
        sealedNames.add(n);
}

} // namespace skarvel
