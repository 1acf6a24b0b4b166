/*
 * Decodes trait records one after another from the ABC bytes, and turns a record's name index into
 * the one name and namespace it binds. The iterator holds a single cursor that each read moves on,
 * so a record's fields must be consumed in their encoded order, down to its metadata list, for the
 * next record to start at the right byte.
 */
#include "vm/TraitsIterator.h"

#include "vm/AvmCore.h"
#include "vm/Multiname.h"
#include "vm/NamespaceSet.h"
#include "vm/PoolObject.h"

namespace skarvel {

TraitsIterator::TraitsIterator(const uint8_t* pos) : pos_(pos) {
    if (pos_)
        count_ = PoolObject::readU30(pos_);
}

bool TraitsIterator::next(TraitRecord& t) {
    if (done_ >= count_)
        return false;
    done_++;
    const uint8_t*& p = pos_;
    t = TraitRecord();
    t.nameIndex = PoolObject::readU30(p);
    uint8_t kindByte = *p++;
    // The low four bits are the kind, the high four the attributes: 0x41 is a method (1) with
    // metadata (0x40).
    t.kind = kindByte & 0x0F;
    t.attrs = kindByte & 0xF0;
    switch (t.kind) {
    case TRAIT_Slot:
    case TRAIT_Const:
        t.id = PoolObject::readU30(p);
        t.typeIndex = PoolObject::readU30(p);
        t.valueIndex = PoolObject::readU30(p);
        if (t.valueIndex)
            t.valueKind = *p++;
        break;
    case TRAIT_Class:
        t.id = PoolObject::readU30(p);
        t.index = PoolObject::readU30(p);
        break;
    default: // method, getter, setter (the parser rejected every other kind)
        t.id = PoolObject::readU30(p);
        t.index = PoolObject::readU30(p);
        break;
    }
    if (t.attrs & ATTR_metadata) {
        // Keeps the start of the list, at its count, then steps over the indices to reach the next
        // record.
        t.metadataPos = p;
        uint32_t n = PoolObject::readU30(p);
        PoolObject::skipU30(p, int(n));
    }
    return true;
}

// The name and namespace a trait binds: a set's first member, re-versioned
// to the smallest API version among the members.
bool readTraitName(PoolObject* pool, uint32_t index, Toplevel* toplevel, String*& name, Namespace*& ns) {
    Multiname mn;
    if (!pool->parseMultinameChecked(index, mn, toplevel))
        return false;
    name = mn.getName();
    if (mn.isNsset()) {
        const NamespaceSet* set = mn.getNsset();
        ns = set->nsAt(0);
        // A private first namespace is kept as it is. Otherwise members with API versions 5, 3 and
        // 4 give the first namespace at version 3.
        if (ns && set->count() >= 2 && ns->getKind() != Namespace::kPrivate) {
            int32_t api = ns->getApi();
            for (uint32_t i = 1; i < set->count(); i++)
                if (Namespace* m = set->nsAt(i); m && m->getApi() < api)
                    api = m->getApi();
            ns = pool->core->getVersionedNamespace(ns, api);
        }
    } else {
        ns = mn.getNamespace();
    }
    return name && ns;
}

} // namespace skarvel
