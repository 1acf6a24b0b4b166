/*
 * Builds and serves the runtime description of a script type: its supertypes, instance layout,
 * names and initializer. The constructor fixes the primary array and the secondary list that
 * subtypeof() tests against. resolve() then takes the base first, builds the bindings, computes
 * the sizes and the map of reference slots, and sets the resolved flag last. destroyInstance() and
 * traceSlots() read that map for an object, so it means something only after resolution. Bindings
 * and metadata hang on weak references and are built again when a lookup finds them gone.
 */
#include "vm/Traits.h"

#include "vm/AvmCore.h"
#include "vm/Domain.h"
#include "vm/InlineHashtable.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScriptObject.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/TraitsBindings.h"
#include "vm/TraitsIterator.h"
#include "vm/TraitsMetadata.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace skarvel {

using QzGC::GC;

namespace {

constexpr int32_t kIllegalOverrideError = 1053;

// The shared secondary-supertype list of types that have none. Outside the
// collected heap, so tracing it does nothing.
Traits* kEmptySupertypes[1] = {nullptr};

// The body of a generated initializer: max_stack 2, local_count 1,
// init_scope_depth 1, max_scope_depth 1, code_length 1, returnvoid, no
// exception handlers, no traits.
const uint8_t kGeneratedInitBody[] = {2, 1, 1, 1, 1, 0x47, 0, 0};

constexpr uint32_t roundUp8(uint32_t n) { return (n + 7) & ~uint32_t(7); }

// The three 32-bit kinds pack into four bytes. Every other kind takes a full 8-byte word, the unit
// in which buildSlotDestroyInfo() counts.
uint32_t slotSize(SlotStorageType sst) {
    switch (sst) {
    case SST_int32:
    case SST_uint32:
    case SST_bool32:
        return 4;
    default:
        return 8;
    }
}

// Whether a slot's default differs from the zeroed memory of a new object.
bool isNonZeroDefault(const Traits* type, Atom value) {
    // A null type stands for the untyped slot, so it takes the same path as BUILTIN_any.
    uint8_t bt = type ? type->getBuiltinType() : uint8_t(BUILTIN_any);
    switch (bt) {
    case BUILTIN_any:
    case BUILTIN_object:
        // Undefined must be stored; a zeroed word already reads as null.
        return !isNull(value);
    case BUILTIN_boolean:
        return value != falseAtom;
    case BUILTIN_int:
    case BUILTIN_uint:
        if (isInteger(value))
            return atomInt(value) != 0;
        // A zero may also arrive as a double atom. It counts as zeroed memory even when it is
        // -0.0, since an int slot has no signed zero.
        return !(isDouble(value) && atomDouble(value) == 0);
    case BUILTIN_number: {
        if (isInteger(value))
            return atomInt(value) != 0;
        if (!isDouble(value))
            return true;
        // -0.0 compares equal to 0 but has its sign bit set, so zeroed memory would read back as
        // +0.0 and the default must be stored. NaN fails the comparison and is stored too.
        double d = atomDouble(value);
        return !(d == 0 && !std::signbit(d));
    }
    default:
        // In a slot of any other type, undefined counts as null, and null is already the zeroed
        // word.
        return !isNullOrUndefined(value);
    }
}

} // namespace

// ---- Construction ---------------------------------------------------------------------

Traits::Traits(PoolObject* pool_, Traits* base_, uint16_t sizeofInstance, uint16_t offsetofSlots,
               const uint8_t* traitsPos, TraitsPosType posType_)
    : core(pool_->core), pool(pool_), m_traitsPos(traitsPos), m_sizeofInstance(sizeofInstance),
      m_offsetofSlots(offsetofSlots), posType(posType_) {
    GC* gc = core->gc;
    base = base_;
    // Both references start as the collector's empty one rather than null, because
    // getTraitsBindings() peeks through m_tbref without a null test.
    m_tbref = gc->emptyWeakRef();
    m_tmref = gc->emptyWeakRef();
    // Provisional: computeTotalSize() replaces it with the size that includes slots and property
    // table.
    m_totalSize = sizeofInstance;

    // A type copies its base's row and adds itself one place further, so the ancestor at depth d
    // sits at index d in every primary descendant. That is what lets subtypeof() answer with one
    // load and one compare.
    if (base_) {
        for (uint32_t i = 0; i < MAX_PRIMARY_SUPERTYPE; i++)
            storeTraits(&m_primary_supertypes[i], base_->m_primary_supertypes[i]);
        if (base_->m_supertype_offset < MAX_PRIMARY_SUPERTYPE - 1) {
            m_supertype_offset = uint8_t(base_->m_supertype_offset + 1);
            storeTraits(&m_primary_supertypes[m_supertype_offset], this);
        } else {
            // The row has 8 places. A root takes index 0 and a type seven levels below it takes
            // index 7; a type eight or more levels below gets offset 8 and is found through the
            // secondary list instead.
            m_supertype_offset = kSecondaryOffset;
        }
    } else if (posType_ == TRAITSTYPE_INTERFACE) {
        // An interface can be reached from unrelated class chains at different depths, so it has
        // no fixed place in the row and is tested as a secondary type.
        m_supertype_offset = kSecondaryOffset;
    } else {
        m_supertype_offset = 0;
        storeTraits(&m_primary_supertypes[0], this);
    }
    // Must come last: it reads base, and the base's own secondary list was completed by the base's
    // constructor.
    buildSecondarySupertypes();
}

Traits* Traits::newTraits(PoolObject* pool, Traits* base, uint16_t sizeofInstance, uint16_t offsetofSlots,
                          const uint8_t* traitsPos, TraitsPosType posType) {
    return new (pool->core->gc, GC::kExact | GC::kContainsPointers) Traits(pool, base, sizeofInstance, offsetofSlots, traitsPos, posType);
}

Traits* Traits::newCatchTraits(Toplevel* toplevel, PoolObject* pool, const uint8_t* traitsPos, String* name,
                               Namespace* ns) {
    // Serves as both instance size and slot offset, so the catch variable's slot begins right
    // after the ScriptObject part.
    constexpr uint16_t kCatchSize = uint16_t(sizeof(ScriptObject));
    Traits* t = newTraits(pool, nullptr, kCatchSize, kCatchSize, traitsPos, TRAITSTYPE_CATCH);
    t->setFinal();
    // The names go in before the bindings are built, because the trait name of a catch scope is
    // the name of its one variable.
    t->setNames(ns, name);
    TraitsBindings::build(t, toplevel, false);
    t->resolve(toplevel);
    return t;
}

// The result has no trait list of its own and is not resolved here. The template's dynamic flag
// has to be copied before resolution, because computeTotalSize() uses it to decide on a property
// table.
Traits* Traits::newParameterizedTraits(Traits* templateTraits, String* name, Namespace* ns, Traits* base,
                                       Traits* paramTraits) {
    Traits* t = newTraits(templateTraits->pool, base, templateTraits->m_sizeofInstance,
                          templateTraits->m_offsetofSlots, nullptr, TRAITSTYPE_RT);
    t->setNames(ns, name);
    t->m_paramTraits = paramTraits;
    t->setDynamic(templateTraits->isDynamic());
    return t;
}

Traits::~Traits() {
    // The list and the bit array are dropped, not freed: the list may be shared with the base or
    // with subclasses. The value 1 is the in-place form with no references, so nothing follows a
    // stale array pointer.
    m_secondary_supertypes = nullptr;
    m_secondary_cache = nullptr;
    m_slotDestroyInfo = 1;
}

// The weak reference objects are marked, not the tables behind them, so bindings and metadata can
// be collected while the type lives. m_negative_cache is a biased number and is not marked either:
// the type last refuted may die.
bool Traits::gcTrace(GC* gc, size_t) {
    gc->markExact(base);
    gc->markExact(m_paramTraits);
    gc->markExact(m_secondary_cache);
    for (Traits* t : m_primary_supertypes)
        gc->markExact(t);
    gc->markExact(m_secondary_supertypes);
    gc->markExact(pool);
    gc->markExact(itraits);
    gc->markExact(m_ns);
    gc->markExact(m_name);
    gc->markExact(protectedNamespace);
    gc->markExact(init);
    // Bit 0 tells the two forms apart: an in-place map is odd, while an array pointer is aligned
    // and therefore even. Marking an in-place value would treat a bit pattern as an address.
    if ((m_slotDestroyInfo & 1) == 0)
        gc->markExact(reinterpret_cast<const void*>(m_slotDestroyInfo));
    gc->markExact(m_tbref);
    gc->markExact(m_tmref);
    gc->markExact(m_declaringScope);
    gc->markExact(m_className);
    return false;
}

// The primary row holds plain pointers, not GCMember fields, so each store needs the barrier
// spelled out.
void Traits::storeTraits(Traits** slot, Traits* value) { GC::writeBarrierSlot(slot, value); }

// Interfaces named by this type and by the interfaces it names, that the
// base does not already have; then the array this type tests against.
void Traits::buildSecondarySupertypes() {
    Traits* const* baseList = base ? base->m_secondary_supertypes : kEmptySupertypes;
    uint32_t baseCount = 0;
    while (baseList[baseCount])
        baseCount++;

    // The interface names of an instance record follow name, base, flags and
    // the protected namespace.
    uint32_t added = 0;
    Traits** newOnes = nullptr;
    GC* gc = core->gc;
    if ((posType == TRAITSTYPE_INSTANCE || posType == TRAITSTYPE_INTERFACE) && m_traitsPos) {
        const uint8_t* p = m_traitsPos;
        PoolObject::skipU30(p, 2);
        uint8_t flags = *p++;
        if (flags & 0x08)
            PoolObject::skipU30(p);
        uint32_t n = PoolObject::readU30(p);
        // Work list: each named interface, then the interfaces it extends
        // (already closed in its own list).
        uint32_t capacity = 0;
        for (uint32_t i = 0; i < n; i++) {
            const uint8_t* q = p;
            uint32_t index = PoolObject::readU30(q);
            p = q;
            // A name that does not resolve is left out of the list and construction goes on.
            Traits* itf = pool->resolveTypeName(index, nullptr);
            if (!itf)
                continue;
            // Upper bound on what this interface can add: itself plus everything in its list.
            // Duplicates are counted too, which only makes the block roomier.
            uint32_t extra = 1;
            for (Traits* const* s = itf->m_secondary_supertypes; *s; s++)
                extra++;
            auto addOne = [&](Traits* t) {
                // A record may name a class where an interface belongs; only interfaces enter the
                // list.
                if (!t->isInterface())
                    return;
                for (uint32_t k = 0; k < baseCount; k++)
                    if (baseList[k] == t)
                        return;
                for (uint32_t k = 0; k < added; k++)
                    if (newOnes[k] == t)
                        return;
                if (added == capacity) {
                    uint32_t newCapacity = capacity ? capacity * 2 : 8;
                    // One growth step makes room for the whole interface. With nothing added yet
                    // and extra at 12, the first size of 8 doubles to 16.
                    while (newCapacity < added + extra)
                        newCapacity *= 2;
                    auto* grown = static_cast<Traits**>(gc->alloc(newCapacity * sizeof(Traits*), GC::kContainsPointers));
                    if (added)
                        std::memcpy(grown, newOnes, added * sizeof(Traits*));
                    if (newOnes)
                        gc->free(newOnes);
                    newOnes = grown;
                    capacity = newCapacity;
                }
                newOnes[added++] = t;
            };
            addOne(itf);
            for (Traits* const* s = itf->m_secondary_supertypes; *s; s++)
                addOne(*s);
        }
    }

    // Subclasses of a secondary base can find it only through their list, as it has no place in
    // the primary row. The head is checked because an earlier subclass may already have put the
    // base there.
    bool baseSecondaryNotAtHead = base && !base->isPrimary() && baseList[0] != base;
    if (added) {
        m_flags |= kHasInterfaces;
        // The base's entries come first, then the new interfaces, then perhaps the base itself.
        // The allocation below adds one more place for the null that ends every walk over the
        // list.
        uint32_t total = baseCount + added + (baseSecondaryNotAtHead ? 1 : 0);
        auto* list = static_cast<Traits**>(gc->alloc((total + 1) * sizeof(Traits*), GC::kContainsPointers));
        uint32_t k = 0;
        for (uint32_t i = 0; i < baseCount; i++)
            list[k++] = baseList[i];
        for (uint32_t i = 0; i < added; i++)
            list[k++] = newOnes[i];
        if (baseSecondaryNotAtHead)
            list[k++] = base;
        list[k] = nullptr;
        gc->free(newOnes);
        GC::writeBarrierSlot(&m_secondary_supertypes, list);
        return;
    }
    if (!base) {
        m_secondary_supertypes = kEmptySupertypes;
        return;
    }
    // The list is shared in this branch, so the flag is inherited along with it.
    if (base->hasInterfaces())
        m_flags |= kHasInterfaces;
    if (baseSecondaryNotAtHead) {
        // The base goes to the head of a copy that the base then uses too.
        auto* list = static_cast<Traits**>(gc->alloc((baseCount + 2) * sizeof(Traits*), GC::kContainsPointers));
        list[0] = base;
        for (uint32_t i = 0; i < baseCount; i++)
            list[i + 1] = baseList[i];
        list[baseCount + 1] = nullptr;
        // The old list is not freed, since the base's own base may still use it. The base's cached
        // refutation stays true: the only entry gained is the base itself, and
        // secondarySubtypeof() accepts that by identity.
        GC::writeBarrierSlot(&base->m_secondary_supertypes, list);
        baseList = list;
    }
    GC::writeBarrierSlot(&m_secondary_supertypes, const_cast<Traits**>(baseList));
}

// ---- Subtypes -----------------------------------------------------------------------------

// `t` is secondary: this type's last answers, then its secondary list.
bool Traits::secondarySubtypeof(Traits* t) {
    // The positive cache needs no test here, because subtypeof() has already compared it. Both
    // caches hold one type, so alternating questions about two types walk the list each time.
    if (m_negative_cache == uintptr_t(t) - kNegativeCacheClear)
        return false;
    bool found = t == this;
    for (Traits* const* s = m_secondary_supertypes; !found && *s; s++)
        found = *s == t;
    if (found)
        GC::writeBarrierSlot(&m_secondary_cache, t);
    else
        m_negative_cache = uintptr_t(t) - kNegativeCacheClear;
    return found;
}

bool Traits::isMachineCompatible(const Traits* a, const Traits* b) {
    if (a == b)
        return true;
    uint8_t ta = a ? a->builtinType : uint8_t(BUILTIN_any);
    uint8_t tb = b ? b->builtinType : uint8_t(BUILTIN_any);
    // Void is in both groups: it matches any and object as an atom, but fails against other types
    // in the value test below.
    auto isAtomLike = [](uint8_t t) { return t == BUILTIN_any || t == BUILTIN_object || t == BUILTIN_void; };
    if (isAtomLike(ta) && isAtomLike(tb))
        return true;
    auto isValue = [](uint8_t t) {
        return t == BUILTIN_boolean || t == BUILTIN_int || t == BUILTIN_number || t == BUILTIN_uint || t == BUILTIN_void;
    };
    return !isValue(ta) && !isValue(tb);
}

bool Traits::isSubclassOf(Traits* other) {
    // Refuses pairs with different representations before the chain is walked. An int is therefore
    // not a subclass of Object here even when Object is its base, whereas subtypeof() goes by the
    // chain alone.
    if (!isMachineCompatible(this, other))
        return false;
    for (Traits* t = this; t; t = t->base)
        if (t == other)
            return true;
    return false;
}

bool Traits::notDerivedObjectOrXML() const {
    switch (builtinType) {
    case BUILTIN_boolean:
    case BUILTIN_int:
    case BUILTIN_number:
    case BUILTIN_uint:
    case BUILTIN_void:
        return true;
    default:
        return false;
    }
}

// ---- Positions, bindings and metadata ----------------------------------------------------------

const uint8_t* Traits::traitsPos() const {
    const uint8_t* p = m_traitsPos;
    if (!p)
        return nullptr;
    // Each case steps over the record's fixed part, so that the result points at the trait list
    // whatever kind of record it began in.
    switch (posType) {
    case TRAITSTYPE_INSTANCE:
    case TRAITSTYPE_INTERFACE: {
        PoolObject::skipU30(p, 2);
        uint8_t flags = *p++;
        if (flags & 0x08)
            PoolObject::skipU30(p);
        uint32_t n = PoolObject::readU30(p);
        PoolObject::skipU30(p, int(n));
        PoolObject::skipU30(p); // iinit
        return p;
    }
    case TRAITSTYPE_CLASS:
    case TRAITSTYPE_SCRIPT:
        PoolObject::skipU30(p);
        return p;
    case TRAITSTYPE_ACTIVATION:
        return p;
    // For a catch scope m_traitsPos is set, but it points at a type index and not at a list, so it
    // must not be handed to a trait iterator.
    default:
        return nullptr;
    }
}

TraitsBindings* Traits::peekTraitsBindings() const { return static_cast<TraitsBindings*>(m_tbref->get()); }

TraitsBindings* Traits::getTraitsBindingsSlow() {
    if (auto* tb = static_cast<TraitsBindings*>(m_tbref->get()))
        return tb;
    // Passes the flag that fits the type's state: true once resolved, as resolve() does, and false
    // before, as newCatchTraits() does. There is no toplevel to pass from a plain lookup.
    return TraitsBindings::build(this, nullptr, isResolved());
}

TraitsMetadata* Traits::getTraitsMetadata() {
    if (auto* tm = static_cast<TraitsMetadata*>(m_tmref->get()))
        return tm;
    return TraitsMetadata::build(this);
}

void Traits::setTraitsBindingsRef(TraitsBindings* tb) {
    // The weak reference is itself a collected object held by a raw pointer, hence the barrier.
    GC::writeBarrierSlot(&m_tbref, core->gc->getWeakRef(tb));
}

void Traits::setTraitsMetadataRef(TraitsMetadata* tm) {
    GC::writeBarrierSlot(&m_tmref, core->gc->getWeakRef(tm));
}

Traits* Traits::bindingType(Binding b) {
    switch (bindingKind(b)) {
    case BKIND_VAR:
    case BKIND_CONST:
        return getTraitsBindings()->getSlotTraits(bindingToSlotId(b));
    case BKIND_GET:
    // A get/set pair is read through its getter, so both kinds share this path. A binding with
    // only a setter has no read type and falls to the default.
    case BKIND_GETSET: {
        MethodInfo* getter = getTraitsBindings()->getMethod(bindingToGetterId(b));
        return getter ? getter->getMethodSignature()->returnTraits() : nullptr;
    }
    default:
        return nullptr;
    }
}

// ---- Resolution -------------------------------------------------------------------------------

void Traits::resolveWithSupertypes(Toplevel* toplevel) {
    if (isResolved())
        return;
    // The deepest first: bases, then the interfaces of this type.
    if (base && !base->isResolved())
        base->resolveWithSupertypes(toplevel);
    // A secondary class heads the array it shares with its subclasses, so
    // the array may name this type itself.
    for (Traits* const* s = m_secondary_supertypes; *s; s++)
        if (*s != this && !(*s)->isResolved())
            (*s)->resolveWithSupertypes(toplevel);
    // resolve() takes care of the base but not of the interfaces, which is why the loop above
    // comes first.
    resolve(toplevel);
}

bool Traits::hasNonZeroSlotDefault(Toplevel* toplevel, TraitsBindings*) {
    TraitsIterator it(traitsPos());
    TraitRecord t;
    while (it.next(t)) {
        if (t.kind != TRAIT_Slot && t.kind != TRAIT_Const)
            continue;
        Traits* type = pool->resolveTypeName(t.typeIndex, toplevel);
        Atom value = pool->getLegalDefaultValue(toplevel, t.valueIndex, t.valueKind, type);
        // One such slot is enough to need an initializer, so the scan stops and later slots' types
        // are not looked up here.
        if (isNonZeroDefault(type, value))
            return true;
    }
    return false;
}

// The base must be resolved already, because its property table offset is read below. Singleton
// and run-time types add no slot area to their instance size.
void Traits::computeTotalSize(TraitsBindings* tb) {
    uint32_t total = m_sizeofInstance;
    if (posType != TRAITSTYPE_NVA && posType != TRAITSTYPE_RT) {
        // Walk down while the bases keep this instance size; the bindings
        // chain runs beside the traits chain.
        Traits* b = this;
        TraitsBindings* btb = tb;
        while (b->base && b->base->m_sizeofInstance == m_sizeofInstance) {
            b = b->base;
            btb = btb->base();
        }
        if (!b->base)
            total += tb->slotAreaSize();
        else if (b != this && btb)
            total += tb->slotAreaSize() - btb->slotAreaSize();
        // Never less than the end of the last laid-out slot.
        for (uint32_t i = 0; i < tb->slotCount(); i++) {
            // For example, with the total at 40, a 4-byte slot at offset 44 raises it to 48.
            const TraitsBindings::SlotInfo& s = tb->getSlot(i);
            if (s.isDefined() && s.offset() + slotSize(s.sst()) > total)
                total = s.offset() + slotSize(s.sst());
        }
    }
    // Keeps the property table on an 8-byte boundary: 44 becomes 48, and 48 stays.
    total = roundUp8(total);
    // A type that is not dynamic still keeps the table of a dynamic base. The base->base test
    // leaves out a root base, since a dynamic root would otherwise give a table to every type
    // below it.
    bool keepsBaseTable = base && base->base && base->m_hashTableOffset && !isXMLType();
    if (isDynamic() || keepsBaseTable) {
        m_hashTableOffset = total;
        m_totalSize = total + uint32_t(sizeof(InlineHashtable));
    } else {
        m_hashTableOffset = 0;
        m_totalSize = total;
    }
}

// One bit per 8-byte word of the slot area. The area starts at the instance
// size, or at the first reference slot when a native class declares slots
// inside its C++ object (Error's message and name): those must be traced too.
void Traits::buildSlotDestroyInfo(TraitsBindings* tb) {
    uint32_t start = m_sizeofInstance;
    for (uint32_t i = 0; i < tb->slotCount(); i++) {
        const TraitsBindings::SlotInfo& s = tb->getSlot(i);
        // Offsets inside the first two words are never taken as the start. The result is rounded
        // down to a word so that slot offsets map to whole bits.
        if (s.isDefined() && isReferenceStorage(s.sst()) && s.offset() < start && s.offset() >= 2 * sizeof(void*))
            start = s.offset() & ~7u;
    }
    m_slotAreaStart = uint16_t(start);
    // Slots end where the property table begins; counting up to m_totalSize would take the table's
    // words for slots.
    uint32_t areaEnd = m_hashTableOffset ? m_hashTableOffset : m_totalSize;
    uint32_t words = areaEnd > start ? (areaEnd - start + 7) / 8 : 0;
    // Two flag bits come before the words, so the in-place form holds up to 62 slot words. A type
    // with 63 needs 65 bits and gets an array of two 64-bit units.
    uint32_t bits = words + 2;
    uint64_t inPlace = 1;
    uint64_t* array = nullptr;
    if (bits > 64) {
        array = static_cast<uint64_t*>(core->gc->alloc(((bits + 63) / 64) * sizeof(uint64_t), GC::kZero));
    }
    bool any = false;
    for (uint32_t i = 0; i < tb->slotCount(); i++) {
        const TraitsBindings::SlotInfo& s = tb->getSlot(i);
        if (!s.isDefined() || !isReferenceStorage(s.sst()) || s.offset() < start)
            continue;
        // With the area starting at 32, a reference at offset 48 is word 2 and bit 4. If it is the
        // only one, the in-place map is 1 + 2 + 16 = 19.
        uint32_t word = (s.offset() - start) / 8;
        if (word >= words)
            continue;
        uint32_t bit = word + 2;
        any = true;
        if (array)
            array[bit / 64] |= uint64_t(1) << (bit % 64);
        else
            inPlace |= uint64_t(1) << bit;
    }
    if (!any) {
        if (array)
            core->gc->free(array);
        // Without references the map goes back to the empty form, so destroyInstance() skips its
        // slot scan and traceSlots() returns at once.
        m_slotDestroyInfo = 1;
        return;
    }
    if (array) {
        // Bit 1 means "references present" in both forms, which lets testSlotBitAny() answer from
        // the first unit.
        array[0] |= 2;
        GC::writeBarrierSlot(&m_slotDestroyInfo, array);
    } else {
        m_slotDestroyInfo = uintptr_t(inPlace | 2);
    }
}

bool Traits::testSlotBit(uint32_t word) const {
    uint32_t bit = word + 2;
    // Past the in-place range the answer is false. The array form has no such bound, so callers
    // must keep `word` below the word count of the slot area.
    if (m_slotDestroyInfo & 1)
        return bit < 64 && ((uint64_t(m_slotDestroyInfo) >> bit) & 1) != 0;
    const auto* array = reinterpret_cast<const uint64_t*>(m_slotDestroyInfo);
    return ((array[bit / 64] >> (bit % 64)) & 1) != 0;
}

bool Traits::checkOverridesAndInterfaces(Toplevel*, TraitsBindings* tb) {
    if (TraitsBindings* btb = tb->base()) {
        // Index i is the same method in both tables, so overrides pair up by position. Methods
        // beyond the base's count are new and have nothing to match.
        uint32_t n = btb->methodCount() < tb->methodCount() ? btb->methodCount() : tb->methodCount();
        for (uint32_t i = 0; i < n; i++) {
            MethodInfo* virt = btb->getMethod(i);
            MethodInfo* over = tb->getMethod(i);
            // An equal pointer means the method was inherited unchanged and needs no check.
            if (virt && over && virt != over && !TraitsBindings::checkOverride(core, this, virt, over))
                return false;
        }
    }
    if (!isInterface() && !TraitsBindings::checkLegalInterfaces(core, this, tb))
        return false;
    return true;
}

const uint8_t* methodBodyEnd(const uint8_t* body, const uint8_t* poolEnd) {
    // The generated body is recognised by its address, so this works only while initializers point
    // at this one array and not at a copy.
    if (body == kGeneratedInitBody)
        return kGeneratedInitBody + sizeof(kGeneratedInitBody);
    return poolEnd;
}

void Traits::resolve(Toplevel* toplevel) {
    if (isResolved())
        return;
    // The layout builds on the base's; resolving it here keeps a direct call
    // from laying out over an unresolved base.
    if (base && !base->isResolved())
        base->resolveWithSupertypes(toplevel);

    TraitsBindings* tb = TraitsBindings::build(this, toplevel, true);

    // getInit() also makes a deferred initializer, so a type that has one waiting does not receive
    // a generated one in its place.
    if (!getInit() && hasNonZeroSlotDefault(toplevel, tb)) {
        MethodInfo* m = MethodInfo::createSynthetic(core->gc, this);
        m->setAbcBodyPos(kGeneratedInitBody);
        setInit(m);
    }

    computeTotalSize(tb);

    // A built-in method's signature is resolved at its first call or
    // verification (and built when asked for before): a run uses few of
    // them. Content's are resolved here, so that the types it names are
    // looked up, and refused, when its class is made.
    if (!pool->isBuiltin || isInterface()) {
        for (uint32_t i = 0; i < tb->methodCount(); i++)
            if (MethodInfo* m = tb->getMethod(i))
                m->resolveSignature(toplevel);
    }
    if (MethodInfo* m = getInit())
        m->resolveSignature(toplevel);

    // Runs after the signatures are resolved, since an override is judged by them. With no
    // toplevel there is nothing to throw through, so a failed check does not stop the steps below.
    if (!checkOverridesAndInterfaces(toplevel, tb)) {
        if (toplevel) {
            StringOutputStream text(core->gc);
            PrintWriter w(&text);
            format(w);
            toplevel->throwVerifyError(kIllegalOverrideError, core->newStringUTF8(text.c_str(), int32_t(text.length())),
                                       core->formatTypeName(this));
        }
        if (core->verifyOnly)
            core->console().write("ILLEGAL OVERRIDE\n");
    }

    // Needs the sizes from computeTotalSize(): the map's extent comes from the table offset or the
    // total.
    buildSlotDestroyInfo(tb);

    // Set last, so a type whose resolution was cut short by an error is still unresolved and a
    // later call starts over.
    m_flags |= kResolved;
    if (verboseTraits()) {
        PrintWriter& c = core->console();
        c.write("Resolved ");
        print(c);
        c.write("\n");
    }
}

bool Traits::verboseTraits() const { return core->isVerbose(AvmCore::VB_traits); }

// ---- Instances ---------------------------------------------------------------------------------

[[gnu::hot]] void Traits::destroyInstance(ScriptObject* obj) const {
    char* p = reinterpret_cast<char*>(obj);
    if (testSlotBitAny()) {
        uint32_t areaEnd = m_hashTableOffset ? m_hashTableOffset : m_totalSize;
        uint32_t words = (areaEnd - m_slotAreaStart) / 8;
        // Slots inside a native C++ object are stored without counts by
        // their constructors: only the words above the instance are released.
        uint32_t first = (m_sizeofInstance - m_slotAreaStart) / 8;
        for (uint32_t i = first; i < words; i++) {
            if (!testSlotBit(i))
                continue;
            uintptr_t v = *reinterpret_cast<uintptr_t*>(p + m_slotAreaStart + 8 * i);
            // Raw string, namespace and object pointers, and their atoms.
            if ((v & 7) <= kNamespaceType)
                QzGC::decrementRefOf(reinterpret_cast<void*>(v & ~uintptr_t(7)));
        }
    }
    // The memory itself is zeroed once, by the collector when it takes the
    // item back (every path that frees an object clears it there): only the
    // dynamic property table is released here.
    uint32_t tableStart = m_hashTableOffset;
    if (!tableStart)
        return;
    // Here the word holds a pointer to a table kept elsewhere, so it is only cleared. Calling
    // destroy() would read the pointer as if it were the table.
    if (hasHashtablePointer())
        *reinterpret_cast<void**>(p + tableStart) = nullptr;
    else
        reinterpret_cast<InlineHashtable*>(p + tableStart)->destroy();
}

bool Traits::testSlotBitAny() const {
    if (m_slotDestroyInfo & 1)
        return (m_slotDestroyInfo & 2) != 0;
    return (reinterpret_cast<const uint64_t*>(m_slotDestroyInfo)[0] & 2) != 0;
}

// Starts at word 0, unlike destroyInstance(): references inside a native C++ object are not
// counted there, but they still have to be marked to stay alive.
void Traits::traceSlots(GC* gc, ScriptObject* obj) const {
    if (!testSlotBitAny())
        return;
    const char* p = reinterpret_cast<const char*>(obj);
    uint32_t areaEnd = m_hashTableOffset ? m_hashTableOffset : m_totalSize;
    uint32_t words = (areaEnd - m_slotAreaStart) / 8;
    for (uint32_t i = 0; i < words; i++) {
        if (!testSlotBit(i))
            continue;
        uintptr_t v = *reinterpret_cast<const uintptr_t*>(p + m_slotAreaStart + 8 * i);
        // Low bits of zero mean a raw pointer; anything else is a tagged atom, and undefined
        // refers to no object.
        if ((v & 7) == 0)
            gc->markExact(reinterpret_cast<const void*>(v));
        else if (v != undefinedAtom)
            gc->markAtom(v);
    }
}

// ---- Text ---------------------------------------------------------------------------------------

const char* Traits::kindName(uint32_t kind) {
    // Indexed by TraitsPosType, so the order must follow that enum; "singleton" at 5 is
    // TRAITSTYPE_NVA.
    static const char* const kNames[] = {"instance", "class",     "script", "catch",
                                         "activation", "singleton", "rt",     "interface"};
    return kind < 8 ? kNames[kind] : "";
}

void Traits::print(PrintWriter& out) const {
    if (m_ns)
        m_ns->print(out);
    out.write("::");
    if (String* n = name())
        out.writeString(n);
    out.write(", type:").write(kindName(posType)).write(",domain:");
    Domain* d = pool ? pool->domain() : nullptr;
    const char* desc = d ? core->domainName(d) : nullptr;
    if (desc)
        out.write(desc);
    else
        out.write("@").writeHex(reinterpret_cast<uintptr_t>(d));
}

void Traits::format(PrintWriter& out) const {
    if (String* n = name())
        Multiname::formatQName(out, m_ns, n, false, false);
    else
        out.write("Traits@").writeHex(reinterpret_cast<uintptr_t>(this));
}

String* Traits::getClassName() {
    // A name given earlier through setClassName() is returned here and is never recomputed.
    if (m_className)
        return m_className;
    StringOutputStream text(core->gc);
    PrintWriter w(&text);
    format(w);
    size_t len = text.length();
    // One "$" at most is cut, so a class traits named "Foo$" shows the same name as its instance
    // type "Foo".
    if (len > 0 && text.c_str()[len - 1] == '$')
        len--;
    setClassName(core->newStringUTF8(text.c_str(), int32_t(len)));
    return m_className;
}

// ---- Fields -----------------------------------------------------------------------------------

void Traits::setItraits(Traits* t) { itraits = t; }

String* Traits::classObjectName(AvmCore* core, String* instanceName) {
    if (instanceName && instanceName->is8Bit()) {
        // Units below 256 are the same in UTF-16: no round trip through
        // UTF-8 text (the player block has hundreds of classes).
        int32_t n = instanceName->length();
        // The buffer has one unit more than the name, for the "$" and not for a terminator: "Foo"
        // gives four units, and the length is passed along.
        std::vector<uint16_t> units(size_t(n) + 1);
        const uint8_t* chars = instanceName->chars8();
        for (int32_t k = 0; k < n; k++)
            units[size_t(k)] = chars[k];
        units[size_t(n)] = '$';
        return core->internStringUTF16(units.data(), n + 1);
    }
    StringOutputStream text(core->gc);
    PrintWriter out(&text);
    out.writeString(instanceName);
    out.write("$");
    return core->internStringUTF8(text.c_str(), int32_t(text.length()));
}

String* Traits::makeClassObjectName() {
    String* instanceName = itraits->name();
    // With no instance name yet, nothing is stored, so a later name() call tries again.
    if (!instanceName)
        return nullptr;
    m_name = classObjectName(core, instanceName);
    return m_name;
}

void Traits::setNames(Namespace* ns, String* name) {
    m_ns = ns;
    m_name = name;
}

void Traits::setProtectedNamespace(Namespace* ns) { protectedNamespace = ns; }

void Traits::setInit(MethodInfo* m) {
    init = m;
    // Cancels a deferred initializer, so one set directly is not replaced later.
    lazyInit_ = 0;
}

MethodInfo* Traits::makeLazyInit() const {
    Traits* self = const_cast<Traits*>(this);
    // lazyInit_ holds the id plus one, so that 0 can mean none: method 5 is kept as 6. Callers
    // must have checked that it is not 0. setInit() then clears it, so the method is fetched once.
    MethodInfo* m = pool->getMethodInfo(lazyInit_ - 1);
    self->setInit(m);
    return m;
}

void Traits::setDeclaringScope(const ScopeTypeChain* stc) { GC::writeBarrierSlot(&m_declaringScope, stc); }

void Traits::setClassName(String* name) { m_className = name; }

} // namespace skarvel
