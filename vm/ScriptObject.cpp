/*
 * Implements the default behaviour of script objects: construction and tracing, declared slots,
 * dynamic properties, conversion to primitives, and enumeration. Names are first turned into table
 * keys, then looked up in the object's own table and, for reads, along the delegate chain; writes
 * and deletes touch only the object itself. Reads use findTable, which creates nothing, while
 * stores use getTable, which makes the table on demand and so must follow a check that the type is
 * dynamic. Multiname operations test for a public name and then hand the bare name to the virtual
 * atom operations, so a subclass that overrides those is honoured. The traits, reached through the
 * vtable, decide where slots and table lie, so nothing here works before the vtable is set.
 */
#include "vm/ScriptObject.h"

#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/Binding.h"
#include "vm/ClassClosure.h"
#include "vm/InlineHashtable.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PrintWriter.h"
#include "vm/Sampler.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/VTable.h"

#include <algorithm>

namespace skarvel {

namespace {
// Index texts above this go through their interned string, not an int key.

// A table of two entries grows on its first key (1 x 5 + 5 >= 2 x 4 atoms),
// and one key rehashed lands where it would be put: a table made for an
// insertion starts at the four entries that key would give it.
constexpr uint32_t kFirstKeyCapacity = 4;
// The largest table built inside its object (an object literal of up to
// eight names): its block would be one more item otherwise.
constexpr uint32_t kMaxEmbeddedEntries = 16;

String* atomString(Atom a) { return static_cast<String*>(atomPtr(a)); }
} // namespace

[[gnu::hot]] ScriptObject::ScriptObject(VTable* vt, ScriptObject* d) {
    // Fresh memory is never marked while marking runs (only the sweep hands
    // out kept items, and then the barrier does nothing), so these first
    // stores need no write barrier; the delegate is still counted.
    *vtable.address() = vt;
    if (d)
        QzGC::RCObject::incrementRefAt(d);
    *delegate.address() = d;
#if !defined(QEL_VM_DIAGNOSTICS) || QEL_VM_DIAGNOSTICS
    // A sampling core records each new object with its type, and an
    // allocation trace hears of it.
    AvmCore* core = vt->traits()->core;
    if (Sampler* s = core->sampler; s && s->sampling())
        s->recordNewObjectSample(this, reinterpret_cast<uintptr_t>(vt));
    if (AllocationTraceHook* h = core->allocationTraceHook) [[unlikely]]
        h->newObject(this, reinterpret_cast<uintptr_t>(vt));
#endif
}

[[gnu::hot]] ScriptObject* ScriptObject::createWithTable(VTable* vt, ScriptObject* d, int32_t capacity) {
    Traits* t = vt->traits();
    // The size is rounded up to a multiple of 8 so that a table placed right behind the object
    // starts aligned: 52 bytes become 56, while 56 stays 56.
    size_t base = (std::max<size_t>(sizeof(ScriptObject), t->getTotalSize()) + 7) & ~size_t(7);
    // With a capacity of 0 or less, or a type that keeps its table behind a pointer, no table is
    // made here; getTable makes it at the first store.
    bool table = capacity > 0 && t->isDynamic() && !t->hasHashtablePointer();
    // Below four entries the first key would grow it to four.
    uint32_t entries = capacity < int32_t(kFirstKeyCapacity) ? kFirstKeyCapacity : uint32_t(capacity);
    // A capacity of 3 is raised to 4 entries and embedded; a capacity of 40 exceeds the limit of
    // 16, so the object is allocated alone and its table gets storage of its own.
    bool embed = table && entries <= kMaxEmbeddedEntries;
    void* mem = ClassClosure::allocScriptObject(vt, base + (embed ? InlineHashtable::embeddedBytes(entries) : 0));
    ScriptObject* o = ::new (mem) ScriptObject(vt, d);
    // This must come after the constructor, because tableAddress finds the offset through the
    // vtable that the constructor stores. The embedded storage begins at `base`, the same offset
    // that the allocation size was computed from.
    if (embed)
        static_cast<InlineHashtable*>(o->tableAddress())->initializeIn(static_cast<char*>(mem) + base, entries, o, true);
    else if (table)
        static_cast<InlineHashtable*>(o->tableAddress())->initialize(o->gc(), entries, o, true);
    return o;
}

[[gnu::hot]] ScriptObject::~ScriptObject() {
    if (dyingInSweep()) {
        // What this object points to may have been finalized earlier in the
        // same sweep (the table storage, even the traits): forget it all.
        *delegate.address() = nullptr;
        *vtable.address() = nullptr;
        return;
    }
    // Outside a sweep the referents still exist, so the delegate can be released normally. The
    // vtable stays in place until destroyInstance has run, since the traits are reached through
    // it.
    delegate.clear();
    if (VTable* vt = vtable.value())
        vt->traits()->destroyInstance(this);
}

// Tearing down the whole heap counts as well as an ordinary sweep, because in both cases objects
// die in no useful order.
bool ScriptObject::dyingInSweep() const {
    QzGC::GC* g = gc();
    return g->sweeping() || g->destroying();
}

bool ScriptObject::gcTrace(QzGC::GC* gc, size_t) {
    VTable* vt = vtable.value();
    // The destructor nulls the vtable during a sweep. Without it there are no traits to tell where
    // slots or table lie, so there is nothing to trace.
    if (!vt)
        return false;
    gc->markExact(vt);
    if (ScriptObject* d = delegate.value())
        gc->markExact(d);
    Traits* t = vt->traits();
    t->traceSlots(gc, this);
    // An offset of 0 means that the type has no dynamic table. Without this test the object's own
    // first bytes would be read as one.
    if (t->getHashtableOffset() != 0) {
        if (t->hasHashtablePointer()) {
            // The pointer stays null until getTable first creates the table object.
            if (void* p = *static_cast<void**>(tableAddress()))
                gc->markExact(p);
        } else {
            static_cast<InlineHashtable*>(tableAddress())->traceStorage(gc);
        }
    }
    return false;
}

// ---- Accessors ----------------------------------------------------------------

[[gnu::hot]] AvmCore* ScriptObject::core() const { return AvmCore::getCore(this); }
bool ScriptObject::isDynamic() const { return traits()->isDynamic(); }

// Valid only for a type whose table offset is not 0; otherwise the result is the start of the
// object itself. Callers check the offset or that the type is dynamic.
void* ScriptObject::tableAddress() const {
    return const_cast<char*>(reinterpret_cast<const char*>(this)) + traits()->getHashtableOffset();
}

void* ScriptObject::slotAddress(uint32_t slot) const {
    return const_cast<char*>(reinterpret_cast<const char*>(this)) +
           traits()->getTraitsBindings()->getSlotOffset(slot);
}

// Null covers three cases: a type with no table, a table object not created yet, and an inline
// table not initialized yet. Callers treat them alike, as an empty table.
InlineHashtable* ScriptObject::findTable() const {
    Traits* t = traits();
    if (t->getHashtableOffset() == 0)
        return nullptr;
    if (t->hasHashtablePointer()) {
        HeapAtomTable* h = *static_cast<HeapAtomTable**>(tableAddress());
        return h ? &h->table() : nullptr;
    }
    InlineHashtable* ht = static_cast<InlineHashtable*>(tableAddress());
    return ht->isInitialized() ? ht : nullptr;
}

// The capacity counts only when the table is created; an existing table is returned unchanged. The
// offset is not checked here, so the caller must already know that the type has a table.
[[gnu::hot]] InlineHashtable* ScriptObject::getTable(uint32_t capacity) {
    Traits* t = traits();
    if (t->hasHashtablePointer()) {
        HeapAtomTable** slot = static_cast<HeapAtomTable**>(tableAddress());
        // The pointer goes in through the write barrier because this object may already have been
        // marked, in which case a plain store could leave the new table unseen by the collector.
        if (!*slot)
            gc()->writeBarrier(this, slot, HeapAtomTable::create(gc(), capacity));
        return &(*slot)->table();
    }
    InlineHashtable* ht = static_cast<InlineHashtable*>(tableAddress());
    if (!ht->isInitialized())
        ht->initialize(gc(), capacity, this, true);
    return ht;
}

// The string "42" and the index 42 both end up as the integer atom 42, so o["42"] and o[42] share
// one entry. Converting a key a second time changes nothing, which lets chainLookup pass finished
// keys to getOwnAtomProperty, where they are converted again.
Atom ScriptObject::tableKey(Atom name) {
    if (isString(name)) {
        if (Atom i = String::getIntAtom(atomString(name)))
            return i;
    }
    return name;
}

// The dynamic table is keyed by the name alone, without its namespace. This test is therefore what
// keeps a name from some other namespace from matching a dynamic property that is spelled the
// same.
bool ScriptObject::isPublicName(const Multiname* mn) {
    if (mn->isAttr() || mn->isRtns() || mn->isRtname() || !mn->getName())
        return false;
    if (mn->isNsset())
        return mn->getNsset() && mn->getNsset()->containsAnyPublicNamespace();
    Namespace* ns = mn->getNamespace();
    return ns && ns->isPublic();
}

// ---- Slots -----------------------------------------------------------------------

Atom ScriptObject::getSlotAtom(uint32_t slot) {
    TraitsBindings* tb = traits()->getTraitsBindings();
    char* p = reinterpret_cast<char*>(this) + tb->getSlotOffset(slot);
    // The storage type decides both how many bytes are read and how they are boxed: pointer slots
    // hold bare pointers that need a type tag, and numeric slots hold raw numbers.
    switch (tb->getSlotSST(slot)) {
    case SST_atom:
        return *reinterpret_cast<Atom*>(p);
    case SST_string:
        return pointerToAtom(*reinterpret_cast<void**>(p), kStringType);
    case SST_namespace:
        return pointerToAtom(*reinterpret_cast<void**>(p), kNamespaceType);
    case SST_scriptobject:
        return pointerToAtom(*reinterpret_cast<void**>(p), kObjectType);
    case SST_int32:
        return core()->intToAtom(*reinterpret_cast<int32_t*>(p));
    case SST_uint32:
        return core()->uintToAtom(*reinterpret_cast<uint32_t*>(p));
    case SST_bool32:
        return booleanToAtom(*reinterpret_cast<int32_t*>(p) != 0);
    case SST_double:
        return core()->doubleToAtom(*reinterpret_cast<double*>(p));
    }
    return undefinedAtom;
}

// Reads an object without boxing it first. Slots stored as numbers, booleans, strings or
// namespaces give null, so null does not prove that the slot is empty.
ScriptObject* ScriptObject::getSlotObject(uint32_t slot) {
    TraitsBindings* tb = traits()->getTraitsBindings();
    char* p = reinterpret_cast<char*>(this) + tb->getSlotOffset(slot);
    switch (tb->getSlotSST(slot)) {
    case SST_scriptobject:
        return *reinterpret_cast<ScriptObject**>(p);
    case SST_atom:
        return AvmCore::atomToScriptObject(*reinterpret_cast<Atom*>(p));
    default:
        return nullptr;
    }
}

// Each conversion finishes before its store, so a conversion that throws leaves the old slot value
// in place. Numeric and boolean slots hold no pointers and need no barrier.
void ScriptObject::coerceAndSetSlotAtom(uint32_t slot, Atom value) {
    TraitsBindings* tb = traits()->getTraitsBindings();
    char* p = reinterpret_cast<char*>(this) + tb->getSlotOffset(slot);
    Traits* type = tb->getSlotTraits(slot);
    AvmCore* c = core();
    SlotStorageType sst = tb->getSlotSST(slot);
    switch (sst) {
    case SST_atom:
        // Only an untyped slot, one with null traits, can hold undefined; a typed slot that is
        // stored as an atom gets null instead.
        if (value == undefinedAtom && type)
            value = nullObjectAtom;
        atomWriteBarrier(gc(), this, reinterpret_cast<Atom*>(p), value);
        return;
    case SST_int32:
        *reinterpret_cast<int32_t*>(p) = c->atomToInt32(value);
        return;
    case SST_uint32:
        *reinterpret_cast<uint32_t*>(p) = c->atomToUint32(value);
        return;
    case SST_bool32:
        *reinterpret_cast<int32_t*>(p) = AvmCore::atomToBoolean(value) ? 1 : 0;
        return;
    case SST_double:
        *reinterpret_cast<double*>(p) = c->atomToNumber(value);
        return;
    default:
        break;
    }
    void* ptr = nullptr;
    // Null and undefined skip the conversions and are stored as a null pointer, so a String slot
    // given undefined holds null and not the text "undefined".
    if (!isNullOrUndefined(value)) {
        if (sst == SST_string) {
            ptr = c->atomToString(value);
        } else if (sst == SST_namespace && isNamespace(value)) {
            ptr = atomPtr(value);
        } else if (sst == SST_scriptobject && isObject(value) &&
                   (!type || AvmCore::atomToScriptObject(value)->traits()->subtypeof(type))) {
            ptr = atomPtr(value);
        } else {
            // Reached when the value does not fit the slot, such as an integer for an object slot
            // or an object whose traits are not a subtype of the declared type. An object slot
            // without declared traits takes any object.
            toplevel()->throwTypeError(1034, c->atomToErrorString(value), c->formatTypeName(type));
        }
    }
    // Pointer slots are reference counted, so the store goes through the counting barrier; a plain
    // write would leave the counts of the old and new values wrong.
    gc()->writeBarrierRC(this, p, ptr);
}

// ---- Dynamic properties ----------------------------------------------------------

bool ScriptObject::getOwnAtomProperty(Atom name, Atom* out) {
    InlineHashtable* t = findTable();
    if (!t)
        return false;
    Atom key = tableKey(name);
    Atom v;
    if (!t->getIfPresent(key, &v) || v == 0)
        return false;
    *out = v;
    return true;
}

// Types without a table are stepped over, not treated as the end, so a sealed object still finds
// properties on a dynamic prototype. Each step calls the virtual getOwnAtomProperty, so a subclass
// can supply its own entries.
bool ScriptObject::chainLookup(ScriptObject* o, Atom key, Atom* out) {
    for (; o; o = o->delegate.value()) {
        if (o->traits()->getHashtableOffset() != 0 && o->getOwnAtomProperty(key, out))
            return true;
    }
    return false;
}

void ScriptObject::throwPropertyNotFound(Atom name) {
    AvmCore* c = core();
    // The name may be an integer key, for example 7, which has to become text before it can stand
    // in the error's multiname.
    String* text = isString(name) ? atomString(name) : c->atomToString(name);
    Multiname mn(c->getPublicNamespace(AvmCore::kApiCount - 1), text);
    toplevel()->throwReferenceError(1069, &mn, traits());
}

// A miss gives undefined and never throws. The key is computed once and serves both the object's
// own table and its delegates.
Atom ScriptObject::getPlainProperty(Atom name) {
    Atom key = tableKey(name);
    Atom v;
    if (InlineHashtable* t = findTable(); t && t->getIfPresent(key, &v) && v != 0)
        return v;
    ScriptObject* d = delegate.value();
    return d && chainLookup(d, key, &v) ? v : undefinedAtom;
}

Atom ScriptObject::getAtomProperty(Atom name) {
    Atom v;
    if (chainLookup(this, tableKey(name), &v))
        return v;
    // The chain is searched before this test, so being sealed matters only after a miss: a dynamic
    // object answers undefined, a sealed one throws.
    if (isDynamic())
        return undefinedAtom;
    throwPropertyNotFound(name);
}

[[gnu::hot]] void ScriptObject::setAtomProperty(Atom name, Atom value) {
    if (!isDynamic())
        toplevel()->throwReferenceError(1056, core()->atomToString(name), traits());
    // The value always goes into this object's own table, where it hides a delegate's property of
    // the same name without changing it.
    getTable(kFirstKeyCapacity)->add(tableKey(name), value, toplevel());
}

// For a dynamic object the result is true even when the name was absent. A delegate's property is
// not removed, so the name may still be readable afterwards.
bool ScriptObject::deleteAtomProperty(Atom name) {
    if (!isDynamic())
        return false;
    if (InlineHashtable* t = findTable())
        t->remove(tableKey(name));
    return true;
}

// Looks only at the object's own table, so a name that getAtomProperty finds on a delegate gives
// false here.
bool ScriptObject::hasAtomProperty(Atom name) {
    if (!isDynamic())
        return false;
    InlineHashtable* t = findTable();
    return t && t->contains(tableKey(name));
}

bool ScriptObject::getAtomPropertyIsEnumerable(Atom name) {
    if (!isDynamic())
        return false;
    InlineHashtable* t = findTable();
    return t && t->propertyIsEnumerable(tableKey(name));
}

void ScriptObject::setAtomPropertyIsEnumerable(Atom name, bool enumerable) {
    if (!isDynamic())
        toplevel()->throwReferenceError(1056, core()->atomToString(name), traits());
    getTable()->setPropertyIsEnumerable(tableKey(name), enumerable);
}

Atom ScriptObject::getMultinameProperty(const Multiname* name) {
    if (isPublicName(name))
        return getAtomProperty(name->getName()->toAtom());
    // A multiname with a namespace set reports 1081, one with a single namespace 1069.
    toplevel()->throwReferenceError(name->isNsset() ? 1081 : 1069, name, traits());
}

void ScriptObject::setMultinameProperty(const Multiname* name, Atom value) {
    if (!isDynamic() || !isPublicName(name))
        toplevel()->throwReferenceError(1056, name, traits());
    setAtomProperty(name->getName()->toAtom(), value);
}

bool ScriptObject::deleteMultinameProperty(const Multiname* name) {
    return isDynamic() && isPublicName(name) && deleteAtomProperty(name->getName()->toAtom());
}

bool ScriptObject::hasMultinameProperty(const Multiname* name) {
    return isDynamic() && isPublicName(name) && hasAtomProperty(name->getName()->toAtom());
}

// ---- Indexed properties ----------------------------------------------------------

Atom ScriptObject::getUintProperty(uint32_t index) {
    AvmCore* c = core();
    String* text = nullptr;
    if (index <= kMaxIntKey) {
        Atom v;
        // A dynamic object needs no text for the index: the integer atom is the key, and a miss is
        // simply undefined.
        if (isDynamic())
            return chainLookup(this, makeIntAtom(int32_t(index)), &v) ? v : undefinedAtom;
        // On a sealed object the outcome of a miss depends on the intern table: if the index's
        // text was never interned the result is undefined, and otherwise a failed chain lookup
        // throws 1069.
        if (!c->findInternedIndexString(index, text))
            return undefinedAtom;
        if (chainLookup(this, makeIntAtom(int32_t(index)), &v))
            return v;
        throwPropertyNotFound(text->toAtom());
    }
    // Indexes above kMaxIntKey are keyed by interned text. Index 300000000 is past the limit of
    // 268435455, so setUintProperty stores it under "300000000"; when no such string is interned,
    // the result is undefined without a search.
    if (!c->findInternedIndexString(index, text))
        return undefinedAtom;
    return getAtomProperty(text->toAtom());
}

// Large indexes go through the virtual setAtomProperty, which makes its own check for a sealed
// type. Small ones are checked below and added directly, with no string created unless the error
// needs one.
void ScriptObject::setUintProperty(uint32_t index, Atom value) {
    if (index > kMaxIntKey) {
        setAtomProperty(core()->internUint32(index)->toAtom(), value);
        return;
    }
    if (!isDynamic())
        toplevel()->throwReferenceError(1056, core()->internUint32(index), traits());
    getTable(kFirstKeyCapacity)->add(makeIntAtom(int32_t(index)), value, toplevel());
}

bool ScriptObject::delUintProperty(uint32_t index) {
    if (index > kMaxIntKey)
        return deleteAtomProperty(core()->internUint32(index)->toAtom());
    if (!isDynamic())
        return false;
    if (InlineHashtable* t = findTable())
        t->remove(makeIntAtom(int32_t(index)));
    return true;
}

bool ScriptObject::hasUintProperty(uint32_t index) {
    if (index > kMaxIntKey)
        return hasAtomProperty(core()->internUint32(index)->toAtom());
    if (!isDynamic())
        return false;
    InlineHashtable* t = findTable();
    return t && t->contains(makeIntAtom(int32_t(index)));
}

// ---- Conversions and calls --------------------------------------------------------

bool ScriptObject::callPublicNoArgs(String* name, Atom* result) {
    AvmCore* c = core();
    Toplevel* tl = toplevel();
    Multiname mn(c->getPublicNamespace(AvmCore::kApiCount - 1), name);
    Binding b = tl->getBinding(traits(), &mn);
    // The receiver occupies argv[0] but is not counted, so a call without arguments passes a count
    // of 0 and an array of one.
    Atom argv[1] = {toAtom()};
    Atom r;
    if (b == BIND_NONE) {
        // A dynamic method (normally on a prototype); none means move on.
        Atom f;
        // Without a declared binding the method is sought as a dynamic property, on the object
        // first and then on its delegates. A value that is not an object cannot be called and
        // counts as not found.
        if (!chainLookup(this, name->toAtom(), &f) || !isObject(f))
            return false;
        r = AvmCore::atomToScriptObject(f)->call(0, argv);
    } else {
        r = tl->callPropertyWithBinding(toAtom(), &mn, 0, argv, vtable.value(), b);
    }
    // An object is no primitive, so the caller moves on to its next method. A valueOf that returns
    // the object itself, for example, makes defaultValue try toString.
    if (isObject(r))
        return false;
    *result = r;
    return true;
}

Atom ScriptObject::defaultValue() {
    AvmCore* c = core();
    Atom r;
    // The order is what separates this from toString: valueOf comes first here, and second there.
    // Error 1050 follows only when neither yields a primitive; an exception thrown by a method
    // passes straight through.
    if (callPublicNoArgs(c->kvalueOf, &r) || callPublicNoArgs(c->ktoString, &r))
        return r;
    toplevel()->throwTypeError(1050, c->formatTypeName(traits()));
}

String* ScriptObject::toString() {
    AvmCore* c = core();
    Atom r;
    if (callPublicNoArgs(c->ktoString, &r) || callPublicNoArgs(c->kvalueOf, &r))
        return c->atomToString(r);
    toplevel()->throwTypeError(1050, c->formatTypeName(traits()));
}

Atom ScriptObject::getDescendants(const Multiname*) {
    toplevel()->throwTypeError(1016, core()->formatTypeName(traits()));
}

Atom ScriptObject::callProperty(const Multiname* name, int32_t argc, Atom* argv) {
    Atom f = getMultinameProperty(name);
    if (!isObject(f))
        toplevel()->throwTypeError(1006, core()->multinameToString(name));
    // Overwrites the first word with this object as receiver, so argv needs room for one word more
    // than argc, even when argc is 0.
    argv[0] = toAtom();
    return AvmCore::atomToScriptObject(f)->call(argc, argv);
}

Atom ScriptObject::call(int32_t, Atom*) { toplevel()->throwTypeError(1006, core()->kvalue); }

Atom ScriptObject::construct(int32_t, Atom*) { toplevel()->throwTypeError(1007); }

Atom ScriptObject::invokeCall0() {
    Atom argv[1] = {nullObjectAtom};
    return call(0, argv);
}

Atom ScriptObject::applyTypeArgs(int32_t, Atom*) { toplevel()->throwTypeError(1127); }

// ---- Enumeration -----------------------------------------------------------------

Atom ScriptObject::nextName(int32_t index) {
    InlineHashtable* t = isDynamic() ? findTable() : nullptr;
    if (!t)
        return nullStringAtom;
    Atom k = t->keyAt(index);
    // Keys below 5 are taken as no name. Other keys come back as the table holds them, so a
    // property set as "42" is enumerated as the integer 42.
    return k < 5 ? nullStringAtom : k;
}

Atom ScriptObject::nextValue(int32_t index) {
    if (!isDynamic())
        return undefinedAtom;
    InlineHashtable* t = findTable();
    // Uses the same key test as nextName, so both agree on which positions hold a property.
    if (!t || t->keyAt(index) < 5)
        return nullStringAtom;
    return t->valueAt(index);
}

int32_t ScriptObject::nextNameIndex(int32_t index) {
    InlineHashtable* t = isDynamic() ? findTable() : nullptr;
    // Returning 0 ends an enumeration, so a sealed object or one without a table has nothing to
    // visit.
    return t ? t->nextIndex(index) : 0;
}

// ---- Descriptions and sizes ------------------------------------------------------

uint64_t ScriptObject::bytesUsed() const {
    Traits* t = traits();
    uint64_t n = t->getTotalSize();
    if (t->getHashtableOffset() != 0) {
        if (t->hasHashtablePointer()) {
            // Reads the pointer directly rather than through getTable, so that measuring an object
            // does not create its table.
            if (HeapAtomTable* h = *static_cast<HeapAtomTable**>(tableAddress()))
                n += h->bytesUsed();
        } else {
            n += static_cast<InlineHashtable*>(tableAddress())->storageBytes();
        }
    }
    return n;
}

String* ScriptObject::objectDescription() {
    AvmCore* c = core();
    String* s = c->concatStrings(c->newConstantStringLatin1("[object "), traits()->name());
    return c->concatStrings(s, c->cachedChars[']']);
}

void ScriptObject::describe(PrintWriter& out) {
    if (String* n = traits()->name())
        out.writeString(n);
    else
        out.write("{}");
    // Writes the tagged atom in hex, not the bare address, so the low bits include the type tag.
    out.writeChar('@').writeHex(toAtom());
}

uint32_t ScriptObject::getLengthProperty() {
    AvmCore* c = core();
    Multiname mn(c->findPublicNamespace(), c->klength);
    // The signed conversion followed by the cast wraps modulo 2^32: a length of -1 reads as
    // 4294967295, and 4294967295 itself passes through -1 and comes back unchanged.
    return uint32_t(c->atomToInt32(toplevel()->getProperty(toAtom(), &mn, vtable.value())));
}

void ScriptObject::setLengthProperty(uint32_t length) {
    AvmCore* c = core();
    Multiname mn(c->findPublicNamespace(), c->klength);
    toplevel()->setProperty(toAtom(), &mn, c->uintToAtom(length), vtable.value());
}

void ScriptObject::throwCantInstantiateError() {
    toplevel()->throwArgumentError(2012, core()->formatTypeName(traits()));
}

} // namespace skarvel
