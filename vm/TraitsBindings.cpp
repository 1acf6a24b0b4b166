/*
 * Turns a type's trait list into a name-to-binding table with slot and method arrays, then answers
 * lookups and checks overrides against it. TraitsBindings::build hands the work to a builder that
 * runs in two passes: scan gives out slot and method ids, which fixes the size of the allocation,
 * and layout fills in offsets and methods. Ids continue the base type's numbering, so the base's
 * bindings are fetched first. Lookups start at the most derived table and follow the base links. A
 * null toplevel makes bad traits get skipped where a toplevel would raise a verify error.
 */
#include "vm/TraitsBindings.h"

#include "vm/AvmCore.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/NamespaceSet.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/QualifiedNameTable.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsIterator.h"

#include <new>

namespace skarvel {

using QzGC::GC;

namespace {

constexpr int32_t kCorruptABCError = 1107;
constexpr int32_t kIllegalOverrideError = 1053;
constexpr int32_t kIllegalSlotError = 1057;

// Rounds up to a multiple of 8: 20 becomes 24, while 24 stays 24.
constexpr uint32_t roundUp8(uint32_t n) { return (n + 7) & ~uint32_t(7); }

String* traitsText(AvmCore* core, const Traits* t) { return core->formatTypeName(const_cast<Traits*>(t)); }

void writeTraits(PrintWriter& out, const Traits* t) {
    if (t)
        t->format(out);
    else
        out.write("*");
}

// Which binding kinds may stand where `found` is, for a trait expecting
// `expected`; and whether `found` already holds a member of that kind.
bool overrideAllowed(BindingKind found, BindingKind expected) {
    switch (found) {
    case BKIND_NONE:
        return true;
    case BKIND_METHOD:
        return expected == BKIND_METHOD;
    case BKIND_GET:
    case BKIND_SET:
    case BKIND_GETSET:
        return expected == BKIND_GET || expected == BKIND_SET;
    default:
        return false;
    }
}

// Stricter than overrideAllowed: a base that has just a getter allows a setter beside it but does
// not hold one. overrideLookup compares this result with the override attribute, and layout uses
// it to tell a real override from a newly added accessor half.
bool overrideHolds(BindingKind found, BindingKind expected) {
    switch (found) {
    case BKIND_METHOD:
        return expected == BKIND_METHOD;
    case BKIND_GET:
        return expected == BKIND_GET;
    case BKIND_SET:
        return expected == BKIND_SET;
    case BKIND_GETSET:
        return expected == BKIND_GET || expected == BKIND_SET;
    default:
        return false;
    }
}

// What an implementation of an interface binding may be.
bool implementsKind(Binding interfaceBinding, Binding classBinding) {
    BindingKind ik = bindingKind(interfaceBinding);
    BindingKind ck = bindingKind(classBinding);
    // An ambiguous binding is refused before its kind counts for anything, since it does not
    // identify one member.
    if (classBinding == BIND_AMBIGUOUS)
        return false;
    if (ik == BKIND_METHOD)
        return ck == BKIND_METHOD;
    // Any accessor passes for any other here, so a setter alone is accepted for an interface
    // getter. checkLegalInterfaces later tests the getter and setter halves separately.
    return ck == BKIND_GET || ck == BKIND_SET || ck == BKIND_GETSET;
}

// The list ends with a null entry, and a null list counts as empty, which is what callers pass for
// a type without a base.
bool interfaceIn(Traits* const* list, const Traits* t) {
    for (; list && *list; list++)
        if (*list == t)
            return true;
    return false;
}

} // namespace

// ---- The builder ----------------------------------------------------------------------------

// The state of one build: the scan of the trait list, the slot layout and
// the interface bindings.
class TraitsBindingsBuilder {
public:
    // With full false, scan still assigns ids and counts, but slot types are not resolved and
    // layout does not run.
    TraitsBindingsBuilder(Traits* traits, Toplevel* toplevel, bool full)
        : traits_(traits), toplevel_(toplevel), full_(full), core_(traits->core), pool_(traits->getPool()) {}

    TraitsBindings* build();

private:
    TraitsBindings* buildCatch(QualifiedNameTable* table);
    void scan(QualifiedNameTable* table);
    Binding overrideLookup(String* name, Namespace* ns, const TraitRecord& t, BindingKind expected);
    void layout(TraitsBindings* tb);
    void addInterfaceBindings(TraitsBindings* tb);
    Traits* slotType(const TraitRecord& t);
    // Dereferences toplevel_ and does not return, so callers test toplevel_ first and otherwise
    // skip the trait or carry on.
    [[noreturn]] void fail(int32_t id, String* a1 = nullptr, String* a2 = nullptr) {
        toplevel_->throwVerifyError(id, a1, a2);
    }
    bool verbose() const { return core_->isVerbose(AvmCore::VB_traits); }
    // Declared slot ids are honoured only when the slots below come from this
    // pool, so another block's layout cannot be reached into.
    bool allowsEarlySlotBinding() const {
        for (TraitsBindings* b = base_; b && b->slotCount() > 0; b = b->base())
            if (b->owner()->getPool() != pool_)
                return false;
        return true;
    }

    Traits* const traits_;
    Toplevel* const toplevel_;
    const bool full_;
    AvmCore* const core_;
    PoolObject* const pool_;
    // These three stay null and zero for a type without a base. The counts mark where inherited
    // ids end: a slot below baseSlots_ or a method below baseMethods_ belongs to the base's
    // numbering.
    TraitsBindings* base_ = nullptr;
    uint32_t baseSlots_ = 0;
    uint32_t baseMethods_ = 0;
    uint32_t slotCount_ = 0;
    uint32_t methodCount_ = 0;
    // Slot traits of this list by run: 32-bit values, references, Numbers.
    uint32_t slotTraits_ = 0;
    // Counted by scan in full builds and used by layout to place the three runs before any slot is
    // given an offset. Both passes must sort a trait into the same run.
    uint32_t run32_ = 0;
    uint32_t runRef_ = 0;
    uint32_t runNum_ = 0;
    uint32_t ownBytes_ = 0;
};

TraitsBindings* TraitsBindingsBuilder::build() {
    GC* gc = core_->gc;
    if (verbose()) {
        PrintWriter& c = core_->console();
        c.write("Generate TraitsBindings for ");
        traits_->format(c);
        c.write("\n");
    }
    // Zero means no capacity has been recorded yet, so the table starts at 2. Otherwise the
    // exponent saved by an earlier build gives the size directly: 4 means 16.
    uint32_t capacity = traits_->bindingCapLog2() ? (1u << traits_->bindingCapLog2()) : 2;
    auto* table = new (gc) QualifiedNameTable(QualifiedNameTable::kBindings, capacity);

    TraitsBindings* tb;
    if (traits_->isCatchTraits()) {
        tb = buildCatch(table);
    } else {
        Traits* base = traits_->getBase();
        if (base) {
            base_ = base->getTraitsBindings();
            baseSlots_ = base_->slotCount();
            baseMethods_ = base_->methodCount();
            Namespace* bpns = base->getProtectedNamespace();
            Namespace* pns = traits_->getProtectedNamespace();
            // Each class has its own protected namespace, so the base's protected names are
            // entered again under this class's one with unchanged values. Looking at the direct
            // base is enough, because its table received its own base's protected names in the
            // same way.
            if (bpns && pns) {
                const QualifiedNameTable* bt = base_->table();
                // next() deals in positions one above the entry index so that 0 can mean the end,
                // hence entryAt(i - 1).
                for (uint32_t i = bt->next(0); i; i = bt->next(i)) {
                    const QualifiedNameTable::Entry& e = bt->entryAt(i - 1);
                    if (e.ns == bpns)
                        table->add(e.name, pns, e.value);
                }
            }
        }
        // New ids start after the inherited ones, so an inherited slot or method keeps the same
        // index in the derived arrays.
        slotCount_ = baseSlots_;
        methodCount_ = baseMethods_;
        scan(table);

        // Both arrays live in the same allocation as the object, so the counts must be final here.
        // That is why scan runs to the end before the object exists.
        size_t extra = slotCount_ * sizeof(TraitsBindings::SlotInfo) + methodCount_ * sizeof(TraitsBindings::MethodEntry);
        tb = new (gc, extra) TraitsBindings(traits_, base_, table, slotCount_, methodCount_, full_);
        // Inherited entries are copied before layout, which then replaces the methods this type
        // overrides and leaves the other inherited ones in place.
        if (full_ && base_ && base_->isFull()) {
            for (uint32_t i = 0; i < baseSlots_; i++) {
                const TraitsBindings::SlotInfo& s = base_->getSlot(i);
                tb->setSlot(i, s.type, s.offset(), s.sst());
                tb->slots()[i].offsetAndSST = s.offsetAndSST;
            }
            for (uint32_t i = 0; i < baseMethods_; i++)
                tb->setMethod(i, base_->getMethod(i));
        }
        if (full_) {
            layout(tb);
            tb->slotAreaSize_ = ownBytes_ + (base_ ? base_->slotAreaSize() : 0);
        } else {
            tb->slotAreaSize_ = base_ ? base_->slotAreaSize() : 0;
        }
        // Has to follow the scan, since it looks for this type's finished public bindings. It adds
        // names to the table but no slots or methods, so the arrays keep their size.
        if (!traits_->isInterface() && traits_->hasInterfaces())
            addInterfaceBindings(tb);
    }
    tb->slotAreaSize_ = roundUp8(tb->slotAreaSize_);
    // Saves the exponent of the final capacity for the next build, so 16 is stored as 4. Counting
    // from 1 keeps the saved value from being 0, which would read as not recorded.
    if (!traits_->bindingCapLog2()) {
        uint8_t k = 1;
        while ((1u << k) < table->capacity())
            k++;
        traits_->setBindingCapLog2(k);
    }
    if (verbose()) {
        PrintWriter& c = core_->console();
        traits_->format(c);
        c.write(" bindings\n");
        for (uint32_t i = table->next(0); i; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            c.writeString(e.name).write(":").writeUInt(uint32_t(e.value)).write("\n");
        }
        traits_->format(c);
        c.write(" end bindings \n");
    }
    // Published last: an error thrown during scan or layout leaves the traits without a reference
    // to a half-filled object.
    traits_->setTraitsBindingsRef(tb);
    if (core_->bindingCache)
        core_->bindingCache->add(tb);
    return tb;
}

// A catch scope has a single variable, named by the traits themselves, with its type read from the
// traits position. It has no base and no methods, and it is marked full whatever the builder was
// asked for, because its one slot is set here.
TraitsBindings* TraitsBindingsBuilder::buildCatch(QualifiedNameTable* table) {
    GC* gc = core_->gc;
    Traits* type = nullptr;
    if (const uint8_t* p = traits_->getTraitsPos())
        type = pool_->resolveTypeName(p, toplevel_);
    table->add(traits_->name(), traits_->ns(), makeBinding(0, BKIND_VAR));
    auto* tb = new (gc, sizeof(TraitsBindings::SlotInfo)) TraitsBindings(traits_, nullptr, table, 1, 0, true);
    SlotStorageType sst = TraitsBindings::slotStorageType(type);
    tb->setSlot(0, type, traits_->getSizeOfInstance(), sst);
    // Relies on SST_int32 through SST_bool32 being adjacent in the enum. build() rounds the 4 up
    // to 8 afterwards.
    tb->slotAreaSize_ = (sst >= SST_int32 && sst <= SST_bool32) ? 4 : 8;
    return tb;
}

// A class slot stores an index to a class rather than a type name, so its type comes from the
// pool's class traits.
Traits* TraitsBindingsBuilder::slotType(const TraitRecord& t) {
    if (t.kind == TRAIT_Class)
        return pool_->getClassTraits(t.index);
    return pool_->resolveTypeName(t.typeIndex, toplevel_);
}

// First pass: assigns ids and fills the table without touching slot or method arrays, which do not
// exist yet. Slot types are resolved here in full builds just to count how many slots fall in each
// run.
void TraitsBindingsBuilder::scan(QualifiedNameTable* table) {
    const bool earlySlotBinding = allowsEarlySlotBinding();

    TraitsIterator it(traits_->traitsPos());
    const uint32_t traitCount = it.count();
    TraitRecord t;
    while (it.next(t)) {
        String* name;
        Namespace* ns;
        if (!readTraitName(pool_, t.nameIndex, toplevel_, name, ns))
            continue;
        switch (t.kind) {
        case TRAIT_Slot:
        case TRAIT_Const:
        case TRAIT_Class: {
            if (toplevel_ && traits_->isInterface())
                fail(kIllegalSlotError, traitsText(core_, traits_));
            uint32_t slot;
            // Declared ids are one-based with 0 meaning none, so id 3 names slot 2.
            if (t.id && earlySlotBinding) {
                // A bound on the slot count: the ids continue the base's numbering.
                if (t.id > baseSlots_ + traitCount) {
                    if (toplevel_)
                        fail(kCorruptABCError);
                    continue;
                }
                slot = t.id - 1;
            } else {
                slot = slotCount_;
            }
            // A declared id may not land on an inherited slot: with 2 base slots, ids 1 and 2 are
            // rejected and 3 is the first usable one.
            if (slot < baseSlots_) {
                if (toplevel_)
                    fail(kIllegalOverrideError, name, traitsText(core_, traits_->getBase()));
                continue;
            }
            // The table already holds protected names copied from the base, so a slot that repeats
            // one of those is rejected like a duplicate in the list itself.
            if (table->get(name, ns) != BIND_NONE) {
                if (toplevel_)
                    fail(kCorruptABCError);
                continue;
            }
            table->add(name, ns, makeBinding(slot, t.kind == TRAIT_Slot ? BKIND_VAR : BKIND_CONST));
            // Ids may arrive out of order or leave gaps, so the count follows the highest slot
            // seen rather than the number of slots.
            if (slot + 1 > slotCount_)
                slotCount_ = slot + 1;
            slotTraits_++;
            if (full_) {
                SlotStorageType sst = TraitsBindings::slotStorageType(slotType(t));
                // The order of tests matters: SST_double is taken out first, after which
                // everything from SST_int32 up is 32 bits wide and everything below it is a
                // reference. layout must make the same split.
                if (sst == SST_double)
                    runNum_++;
                else if (sst >= SST_int32)
                    run32_++;
                else
                    runRef_++;
            }
            break;
        }
        case TRAIT_Getter:
        case TRAIT_Setter: {
            BindingKind expected = t.kind == TRAIT_Getter ? BKIND_GET : BKIND_SET;
            Binding b = table->get(name, ns);
            // The table is asked before the base so that the second half of a pair finds the
            // binding its first half just made, and the two share one id.
            if (b == BIND_NONE)
                b = overrideLookup(name, ns, t, expected);
            if (b == BIND_NONE) {
                b = makeBinding(methodCount_, expected);
                // Reserves two method entries even if one accessor is declared: the getter uses
                // the id and the setter the id plus one. From a count of 5, the pair takes 5 and 6
                // and the next method gets 7. A subclass can thus add the other half without
                // moving any ids.
                methodCount_ += 2;
            } else if (isAccessorBinding(b)) {
                // The missing half joins an existing pair under the same id, so a getter with id 5
                // followed by its setter becomes a GETSET binding, still with id 5.
                if (bindingKind(b) != expected && bindingKind(b) != BKIND_GETSET)
                    b = makeBinding(bindingId(b), BKIND_GETSET);
            } else {
                if (toplevel_)
                    fail(kCorruptABCError);
                continue;
            }
            table->add(name, ns, b);
            break;
        }
        case TRAIT_Method: {
            Binding b = overrideLookup(name, ns, t, BKIND_METHOD);
            if (b == BIND_NONE) {
                // A method that overrides nothing takes one new entry. An override keeps the
                // binding found in the base, so calls through that index reach the replacement.
                b = makeBinding(methodCount_++, BKIND_METHOD);
            } else if (!isMethodBinding(b)) {
                if (toplevel_)
                    fail(kCorruptABCError);
                continue;
            }
            table->add(name, ns, b);
            break;
        }
        default:
            break;
        }
    }
}

// Returns the base's binding to reuse, or BIND_NONE when the member is new. Without a toplevel an
// illegal override also yields BIND_NONE, and the caller then treats the member as new.
Binding TraitsBindingsBuilder::overrideLookup(String* name, Namespace* ns, const TraitRecord& t, BindingKind expected) {
    Binding found = BIND_NONE;
    if (base_) {
        Namespace* lookupNs = ns;
        Traits* base = traits_->getBase();
        // The base filed its protected members under its own protected namespace, so the name has
        // to be looked up there and not under this type's.
        if (ns == traits_->getProtectedNamespace() && base->getProtectedNamespace())
            lookupNs = base->getProtectedNamespace();
        found = base_->findBinding(name, lookupNs);
    }
    BindingKind fk = bindingKind(found);
    bool hasOverride = (t.attrs & ATTR_override) != 0;
    // The override attribute must match exactly whether the base holds this kind of member. With
    // just a getter in the base, a setter must lack the attribute and a getter must carry it. The
    // attribute on a name the base does not have fails too.
    if (found != BIND_AMBIGUOUS && overrideAllowed(fk, expected) && hasOverride == overrideHolds(fk, expected))
        return found;
    if (verbose() || core_->verifyOnly) {
        PrintWriter& c = core_->console();
        c.write("illegal override in ");
        traits_->format(c);
        c.write(": ").writeString(name).write("\n");
    }
    if (toplevel_)
        fail(kIllegalOverrideError, name, traitsText(core_, traits_));
    return BIND_NONE;
}

// Second pass: places the slots in three runs, 32-bit values, then references, then doubles, and
// stores the methods under the ids scan chose. For start 20 with two ints, one reference, one hole
// and one double, the ints end at 28, references start at 32, the double sits at 48 and the end is
// 56.
void TraitsBindingsBuilder::layout(TraitsBindings* tb) {
    Traits* base = traits_->getBase();
    uint32_t start = traits_->getOffsetOfSlots();
    if (!start) {
        // Own slots start where the base's fields stop. If the base has a hashtable, they start at
        // the hashtable's offset instead of after the base's total size.
        if (base)
            start = base->getHashtableOffset() ? base->getHashtableOffset() : base->getTotalSize();
        else
            start = traits_->getSizeOfInstance();
    }
    // Slots the trait list numbers but never defines become references too.
    uint32_t holes = slotCount_ - baseSlots_ > slotTraits_ ? slotCount_ - baseSlots_ - slotTraits_ : 0;
    const uint32_t end32 = start + 4 * run32_;
    const uint32_t refStart = roundUp8(end32);
    const uint32_t numStart = refStart + 8 * (runRef_ + holes);
    const uint32_t endNum = numStart + 8 * runNum_;
    uint32_t next32 = start;
    uint32_t nextRef = refStart;
    uint32_t nextNum = numStart;

    uint32_t nextSlot = baseSlots_;
    const bool earlySlotBinding = allowsEarlySlotBinding();

    TraitsIterator it(traits_->traitsPos());
    TraitRecord t;
    while (it.next(t)) {
        String* name;
        Namespace* ns;
        if (!readTraitName(pool_, t.nameIndex, toplevel_, name, ns))
            continue;
        if (t.isSlotKind()) {
            // For a list without honoured ids, nextSlot counts up in list order just as scan did,
            // so a trait reaches the slot its binding names.
            uint32_t slot = (t.id && earlySlotBinding) ? t.id - 1 : nextSlot++;
            // Guards the array write: the slot must lie in this type's own range and must not have
            // been filled by an earlier trait.
            if (slot >= slotCount_ || slot < baseSlots_ || tb->slots()[slot].isDefined()) {
                if (toplevel_)
                    fail(kCorruptABCError);
                continue;
            }
            Traits* type = slotType(t);
            SlotStorageType sst = TraitsBindings::slotStorageType(type);
            uint32_t offset;
            if (sst == SST_double) {
                offset = nextNum;
                nextNum += 8;
            } else if (sst >= SST_int32) {
                offset = next32;
                next32 += 4;
            } else {
                offset = nextRef;
                nextRef += 8;
            }
            tb->setSlot(slot, type, offset, sst);
            continue;
        }
        if (!t.isMethodKind())
            continue;
        Binding b = tb->table()->get(name, ns);
        if (!isMethodBinding(b) && !isAccessorBinding(b))
            continue;
        BindingKind expected = t.kind == TRAIT_Method ? BKIND_METHOD : t.kind == TRAIT_Getter ? BKIND_GET : BKIND_SET;
        // The setter's entry follows the getter's, so an accessor binding with id 5 puts its
        // setter at 6.
        uint32_t index = bindingId(b) + (t.kind == TRAIT_Setter ? 1 : 0);
        if (base_ && index < baseMethods_) {
            Namespace* lookupNs = ns;
            if (ns == traits_->getProtectedNamespace() && base->getProtectedNamespace())
                lookupNs = base->getProtectedNamespace();
            Binding bb = base_->findBinding(name, lookupNs);
            // An index below baseMethods_ does not prove an override, since a base pair reserves
            // an entry for a half it may lack. The base must hold this kind before its method's
            // final flag matters.
            if (overrideHolds(bindingKind(bb), expected)) {
                MethodInfo* virt = base_->getMethod(index);
                if (virt && virt->isFinal()) {
                    MethodInfo* over = pool_->getMethodInfo(t.index);
                    if (verbose()) {
                        PrintWriter& c = core_->console();
                        c.write("illegal override of final ");
                        if (over)
                            over->print(c);
                        c.write(" in ");
                        traits_->format(c);
                        c.write("\n");
                    }
                    if (toplevel_)
                        fail(kIllegalOverrideError, core_->methodToString(over), traitsText(core_, traits_));
                }
            }
        }
        if (index < tb->methodCount())
            tb->setMethod(index, pool_->getMethodInfo(t.index));
    }

    // Slots skipped by the declared ids still need an offset and a type. They become untyped atoms
    // at the end of the reference run, in the room that holes reserved.
    for (uint32_t i = baseSlots_; i < slotCount_; i++) {
        if (tb->slots()[i].isDefined())
            continue;
        if (verbose()) {
            PrintWriter& c = core_->console();
            c.write("WARNING: slot ").writeUInt(i).write(" on ");
            traits_->format(c);
            c.write(" not defined by compiler.  Using *\n");
        }
        tb->setSlot(i, nullptr, nextRef, SST_atom);
        nextRef += 8;
    }

    // Each run must end exactly where the counts from scan placed its end. A difference means the
    // two passes disagreed about a slot, which could make runs overlap or leave gaps.
    if ((next32 != end32 || nextRef != numStart || nextNum != endNum) && toplevel_)
        fail(kCorruptABCError);
    // Measures to the end of the last run in use, so alignment padding is not counted for a type
    // with ints alone: start 16 with three ints ends at 28, giving 12 bytes, rounded to 16.
    uint32_t last = runNum_ ? nextNum : (runRef_ + holes ? nextRef : next32);
    ownBytes_ = last > start ? roundUp8(last - start) : 0;
}

// Makes interface names resolve on the class. If an interface declares a method in its own
// namespace and the class has a matching public one, the public binding is entered again under the
// interface's namespace. Members without a match are passed over here, and checkLegalInterfaces
// rejects them.
void TraitsBindingsBuilder::addInterfaceBindings(TraitsBindings* tb) {
    Traits* base = traits_->getBase();
    Traits* const* baseList = base ? base->secondarySupertypes() : nullptr;
    Namespace* publicNs = core_->getPublicNamespace(pool_->getAPI());
    for (Traits* const* s = traits_->secondarySupertypes(); *s; s++) {
        Traits* itf = *s;
        // Interfaces the base already lists are skipped, because findBinding reaches the names
        // entered in the base's table.
        if (!itf->isInterface() || interfaceIn(baseList, itf))
            continue;
        TraitsBindings* itb = itf->getTraitsBindings();
        const QualifiedNameTable* it = itb->table();
        for (uint32_t i = it->next(0); i; i = it->next(i)) {
            const QualifiedNameTable::Entry& e = it->entryAt(i - 1);
            Binding ib = Binding(e.value);
            if (implementsKind(ib, tb->findBinding(e.name, e.ns)))
                continue;
            Binding pb = tb->findBinding(e.name, publicNs);
            if (implementsKind(ib, pb))
                tb->table()->add(e.name, e.ns, pb);
        }
    }
}

// ---- TraitsBindings ------------------------------------------------------------------------

TraitsBindings::TraitsBindings(Traits* owner, TraitsBindings* base, QualifiedNameTable* table, uint32_t slotCount,
                               uint32_t methodCount, bool full)
    : owner_(owner), base_(base), bindings_(table), slotCount_(slotCount), methodCount_(methodCount),
      fullyBound_(full ? 1 : 0) {}

// The extra bytes hold the slot array and the method array. The constructor does not write them,
// so kZero is what gives untouched entries a defined state, on which the isDefined() tests in
// layout rely.
void* TraitsBindings::operator new(size_t size, GC* gc, size_t extra) {
    return gc->alloc(size + extra, GC::kZero | GC::kContainsPointers | GC::kFinalize | GC::kExact);
}

TraitsBindings::~TraitsBindings() = default;

// Reports the pointers in the trailing arrays along with the members. The loops trust slotCount_
// and methodCount_, so those must agree with the extra size passed to operator new.
bool TraitsBindings::gcTrace(GC* gc, size_t cursor) {
    QCachedItem::gcTrace(gc, cursor);
    gc->markExact(owner_);
    gc->markExact(base_);
    gc->markExact(bindings_);
    const SlotInfo* s = slots();
    for (uint32_t i = 0; i < slotCount_; i++)
        gc->markExact(s[i].type);
    const MethodEntry* m = methods();
    for (uint32_t i = 0; i < methodCount_; i++)
        gc->markExact(m[i].method);
    return false;
}

TraitsBindings* TraitsBindings::build(Traits* traits, Toplevel* toplevel, bool full) {
    TraitsBindingsBuilder builder(traits, toplevel, full);
    return builder.build();
}

void TraitsBindings::setSlot(uint32_t i, Traits* type, uint32_t offset, SlotStorageType sst) {
    SlotInfo& s = slots()[i];
    // The type pointer is stored through the write barrier so that the collector learns of the new
    // reference. A plain assignment would bypass that.
    GC::writeBarrierSlot(&s.type, type);
    // Offset and storage type share one word. Slot offsets are multiples of 4, so the shift leaves
    // the low four bits clear for the type: offset 20 is stored as 80 combined with the type.
    s.offsetAndSST = (offset << 2) | sst;
}

void TraitsBindings::setMethod(uint32_t i, MethodInfo* m) { GC::writeBarrierSlot(&methods()[i].method, m); }

SlotStorageType TraitsBindings::slotStorageType(const Traits* t) {
    // A missing type means untyped and is stored as an atom, like any, Object and void.
    switch (t ? t->getBuiltinType() : uint8_t(BUILTIN_any)) {
    case BUILTIN_any:
    case BUILTIN_object:
    case BUILTIN_void:
        return SST_atom;
    case BUILTIN_string:
        return SST_string;
    case BUILTIN_namespace:
        return SST_namespace;
    case BUILTIN_int:
        return SST_int32;
    case BUILTIN_uint:
        return SST_uint32;
    case BUILTIN_boolean:
        return SST_bool32;
    case BUILTIN_number:
        return SST_double;
    default:
        return SST_scriptobject;
    }
}

// A derived entry hides a base entry with the same name and namespace. BIND_NONE is zero, so a
// table without an answer lets the search move on to the base.
Binding TraitsBindings::findBinding(String* name, Namespace* ns) const {
    for (const TraitsBindings* b = this; b; b = b->base_)
        if (Binding v = Binding(b->bindings_->get(name, ns)))
            return v;
    return BIND_NONE;
}

// Looks up one name in n namespaces with a single walk up the base chain; out[k] matches what
// findBinding gives for nss[k]. The values buffer limits n to kMaxEachCount.
void TraitsBindings::findBindings(String* name, Namespace* const* nss, uint32_t n, Binding* out) const {
    // One bit per namespace still unresolved, so n = 3 gives binary 111. The case of 64 is
    // separate because shifting a 64-bit value by 64 is undefined.
    uint64_t pending = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    for (uint32_t k = 0; k < n; k++)
        out[k] = BIND_NONE;
    uintptr_t values[kMaxEachCount];
    for (const TraitsBindings* b = this; b && pending; b = b->base_) {
        uint64_t open = pending;
        b->bindings_->getEach(name, nss, n, open, values);
        // A namespace this level answers with a binding is settled; one it
        // answers 0 for (or not at all) goes on to the base, as findBinding.
        for (uint64_t answered = pending & ~open; answered; answered &= answered - 1) {
            uint32_t k = uint32_t(__builtin_ctzll(answered));
            if (Binding v = Binding(values[k])) {
                out[k] = v;
                pending &= ~(uint64_t(1) << k);
            }
        }
    }
}

[[gnu::hot]] bool TraitsBindings::hasName(const String* name) const {
    for (const TraitsBindings* b = this; b; b = b->base_)
        if (b->bindings_->containsName(name))
            return true;
    return false;
}

// Ignores namespaces: the nearest level that knows the name decides. If that level has it in
// several namespaces, the result is the one getFirstByName picks.
Binding TraitsBindings::findBindingByName(String* name) const {
    for (const TraitsBindings* b = this; b; b = b->base_) {
        Namespace* ns;
        if (Binding v = Binding(b->bindings_->getFirstByName(name, ns)))
            return v;
    }
    return BIND_NONE;
}

Binding TraitsBindings::findBindingAndDeclarer(const Multiname& mn, Traits*& declarer) const {
    declarer = nullptr;
    // Works for a fully known name alone. Attributes, runtime names or namespaces, and names with
    // a missing part give BIND_NONE and a null declarer.
    if (!mn.isQName() || mn.isAttr() || mn.isRtns() || mn.isRtname() || !mn.getName() || !mn.getNamespace())
        return BIND_NONE;
    String* name = mn.getName();
    Namespace* ns = mn.getNamespace();
    for (const TraitsBindings* b = this; b; b = b->base_) {
        Binding v = Binding(b->bindings_->get(name, ns));
        if (!v)
            continue;
        const TraitsBindings* d = b;
        if (ns == d->owner_->getProtectedNamespace()) {
            // Protected members are copied into each subclass's protected
            // namespace; the declarer is the class that introduced it.
            while (d->base_) {
                Namespace* bpns = d->base_->owner_->getProtectedNamespace();
                // An equal value means the base has the same member. If A introduces it and B and
                // C inherit it, a lookup on C steps down to A. A getter that became a GETSET pair
                // in B has a different value, so the walk stops at B.
                if (!bpns || Binding(d->base_->bindings_->get(name, bpns)) != v)
                    break;
                d = d->base_;
            }
        }
        declarer = d->owner_;
        return v;
    }
    return BIND_NONE;
}

// ---- Checks -----------------------------------------------------------------------------------

namespace {

void writeMethodLines(PrintWriter& c, Traits* vt, MethodInfo* virt, Traits* ot, MethodInfo* over) {
    c.write("   virt ");
    writeTraits(c, vt);
    c.write(" ");
    virt->print(c);
    c.write("\n   over ");
    writeTraits(c, ot);
    c.write(" ");
    over->print(c);
    c.write("\n");
}

} // namespace

// Return and parameter types must be the identical Traits, not merely compatible ones; just the
// receiver may differ. Mismatches are printed to the console and returned as false, not thrown.
bool TraitsBindings::checkOverride(AvmCore* core, Traits* newTraits, MethodInfo* virt, MethodInfo* over) {
    if (virt == over)
        return true;
    // With one method absent there is no signature to compare, so the pair passes.
    if (!virt || !over)
        return true;
    MethodSignature* vms = virt->getMethodSignature();
    MethodSignature* oms = over->getMethodSignature();
    PrintWriter& c = core->console();
    if (vms->returnTraits() != oms->returnTraits()) {
        c.write("\nreturn types dont match\n");
        writeMethodLines(c, vms->returnTraits(), virt, oms->returnTraits(), over);
        return false;
    }
    if (vms->param_count() != oms->param_count() || vms->optional_count() != oms->optional_count()) {
        c.write("\nparam count mismatch\n");
        c.write("   virt params=").writeInt(vms->param_count()).write(" optional=").writeInt(vms->optional_count());
        c.write(" ");
        virt->print(c);
        c.write("\n   over params=").writeInt(oms->param_count()).write(" optional=").writeInt(oms->optional_count());
        c.write(" ");
        over->print(c);
        c.write("\n");
        return false;
    }
    Traits* receiver = vms->paramTraits(0);
    if (receiver && (!newTraits->subtypeof(receiver) || !Traits::isMachineCompatible(newTraits, receiver))) {
        // A receiver typed Object may be represented differently from the new type. For types that
        // notDerivedObjectOrXML() does not exclude, the override is marked to unbox its receiver
        // instead of being refused.
        if (!newTraits->notDerivedObjectOrXML() && receiver->getBuiltinType() == BUILTIN_object) {
            over->setUnboxThis();
        } else {
            c.write("\nparam 0 incompatible\n");
            writeMethodLines(c, receiver, virt, oms->paramTraits(0), over);
            return false;
        }
    }
    // Parameter 0 is the receiver, handled above, so declared parameters run from 1 up to and
    // including param_count().
    for (int32_t i = 1; i <= vms->param_count(); i++) {
        if (vms->paramTraits(i) != oms->paramTraits(i)) {
            c.write("\nparam ").writeInt(i).write(" incompatible\n");
            writeMethodLines(c, vms->paramTraits(i), virt, oms->paramTraits(i), over);
            return false;
        }
    }
    // The flag passes from a method to its override, so it carries on down a chain of overrides
    // checked one after another.
    if (virt->unboxThis())
        over->setUnboxThis();
    return true;
}

// Checks that the class supplies each member of the interfaces it adds to those of its base, with
// matching signatures. Stops with false at the first failure.
bool TraitsBindings::checkLegalInterfaces(AvmCore* core, Traits* traits, TraitsBindings* tb) {
    Traits* base = traits->getBase();
    Traits* const* baseList = base ? base->secondarySupertypes() : nullptr;
    Namespace* publicNs = core->getPublicNamespace(traits->getPool()->getAPI());
    for (Traits* const* s = traits->secondarySupertypes(); *s; s++) {
        Traits* itf = *s;
        if (!itf->isInterface() || interfaceIn(baseList, itf))
            continue;
        TraitsBindings* itb = itf->getTraitsBindings();
        const QualifiedNameTable* it = itb->table();
        for (uint32_t i = it->next(0); i; i = it->next(i)) {
            const QualifiedNameTable::Entry& e = it->entryAt(i - 1);
            Binding ib = Binding(e.value);
            Binding cb = tb->findBinding(e.name, e.ns);
            // The interface's own namespace is preferred and the public one is the fallback, the
            // same order addInterfaceBindings uses.
            if (!implementsKind(ib, cb))
                cb = tb->findBinding(e.name, publicNs);
            if (!implementsKind(ib, cb))
                return false;
            switch (bindingKind(ib)) {
            case BKIND_METHOD:
                if (!checkOverride(core, traits, itb->getMethod(bindingToMethodId(ib)), tb->getMethod(bindingToMethodId(cb))))
                    return false;
                break;
            case BKIND_GET:
            case BKIND_SET:
            case BKIND_GETSET:
                // Each half the interface declares must exist in the class. A class with just a
                // getter passes implementsKind against a GETSET member but fails here on the
                // missing setter. An extra setter in the class does no harm.
                if (hasGetterBinding(ib) &&
                    (!hasGetterBinding(cb) ||
                     !checkOverride(core, traits, itb->getMethod(bindingToGetterId(ib)), tb->getMethod(bindingToGetterId(cb)))))
                    return false;
                if (hasSetterBinding(ib) &&
                    (!hasSetterBinding(cb) ||
                     !checkOverride(core, traits, itb->getMethod(bindingToSetterId(ib)), tb->getMethod(bindingToSetterId(cb)))))
                    return false;
                break;
            // Interface members are methods or accessors, so a slot binding makes the check fail.
            default:
                return false;
            }
        }
    }
    return true;
}

} // namespace skarvel
