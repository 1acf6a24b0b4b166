/*
 * Keeps the members of a script object: an ordered vector of records, a hash index once there are
 * more than eight, and a separate list of hooks for accessors and watchpoints. Deleting leaves a
 * nameless hole, so positions stay valid until addRecord squeezes or grows the vector and redoes
 * the index. A write goes through setMember, which adjusts array length, looks for an inherited
 * accessor, runs watch and setter, stores, and lets afterStore update the cached prototype and the
 * event mask. Script callbacks can change the tables at any time, so records and hooks are looked
 * up again after each call.
 */
#include "avm1/ScriptObject.h"

#include <algorithm>
#include <cstdint>

#include "avm1/PlayerHost.h"
#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace {

// Without case the two folded pointers are compared, never the text.
bool sameName(const ScriptString* a, const ScriptString* b, bool caseSensitive) {
    if (a == b) return true;
    return !caseSensitive && a && b && a->folded == b->folded;
}

const ScriptString* foldedKey(const ScriptString* name) { return name->folded ? name->folded : name; }

// Leading blanks, a sign and at least one digit; trailing text is ignored
// (older content takes "7a" as element 7).
bool parseLeadingInt(const std::u16string& t, int64_t& out) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    size_t start = i;
    // The bound stops the digits before the 64-bit value can overflow. A longer number ends early
    // but is still far above the 32-bit range, where the caller turns it away.
    int64_t v = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && v < (int64_t(1) << 40)) v = v * 10 + (t[i++] - '0');
    // Without a digit, as in "-" or "abc", the output is left untouched.
    if (i == start) return false;
    out = neg ? -v : v;
    return true;
}

} // namespace

// A record without version bits is visible everywhere. With at least one such bit it is hidden
// below version 6, whichever bit it is, and from version 10 on the bits no longer count.
bool visibleInVersion(uint16_t flags, int version) {
    if (!(flags & VarFlags::Version) || version >= 10) return true;
    switch (version) {
    case 9: return !(flags & VarFlags::HideSwf9);
    case 8: return !(flags & VarFlags::HideSwf8);
    case 7: return !(flags & VarFlags::HideSwf7);
    case 6: return !(flags & VarFlags::HideSwf6);
    default: return false;
    }
}

// ---- the index ----

namespace {

// The folded name is hashed even when case matters, so "Foo" and "foo" start at the same slot and
// one table serves both kinds of lookup. The shift drops the three low bits, which are zero in an
// 8-byte aligned pointer.
uint32_t hashOf(const ScriptString* name, uint32_t mask) {
    const ScriptString* f = foldedKey(name);
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(f) >> 3) & mask;
}

} // namespace

VariableIndex::VariableIndex(uint32_t capacity) {
    // The capacity is rounded up to a power of two, since probing masks with capacity - 1: a
    // request for 9 gives 16.
    uint32_t c = 2;
    while (c < capacity) c <<= 1;
    slots_.assign(c, kEmpty);
}

// Gives the slot that holds the name, else an empty slot where it could go, else UINT32_MAX. Names
// are read through the records, so a record must keep its name as long as a slot points to it.
uint32_t VariableIndex::probe(const std::vector<ScriptVariable>& vars, const ScriptString* name,
                              bool caseSensitive) const {
    const uint32_t mask = capacity() - 1;
    uint32_t pos = hashOf(name, mask);
    // The step grows by one each time (7, 8, 9, ...). That sequence need not
    // visit every slot of the table, so after two rounds the probe falls
    // back to a plain walk; insert and find share this path and agree.
    const uint32_t bound = 2 * capacity();
    for (uint32_t k = 0; k < bound; ++k) {
        int32_t s = slots_[pos];
        if (s == kEmpty) return pos;
        if (s >= 0) {
            const ScriptString* n = vars[static_cast<size_t>(s)].name;
            if (n == name || (!caseSensitive && n && n->folded == name->folded)) return pos;
        }
        // With 16 slots and a start at 3 the walk goes on to 10, 2 and 11. Deleted slots are
        // stepped over and not handed out, as the name may lie further along the path.
        pos = (pos + 7 + k) & mask;
    }
    // A match must win over an empty slot here, so the empty one is just remembered until the
    // whole table has been seen.
    uint32_t firstEmpty = UINT32_MAX;
    for (uint32_t i = 0; i < capacity(); ++i) {
        int32_t s = slots_[i];
        if (s >= 0) {
            const ScriptString* n = vars[static_cast<size_t>(s)].name;
            if (n == name || (!caseSensitive && n && n->folded == name->folded)) return i;
        } else if (s == kEmpty && firstEmpty == UINT32_MAX) {
            firstEmpty = i;
        }
    }
    return firstEmpty; // the load bound keeps at least one slot empty
}

void VariableIndex::resize(uint32_t capacity, const std::vector<ScriptVariable>& vars) {
    std::vector<int32_t> old;
    old.swap(slots_);
    slots_.assign(capacity, kEmpty);
    // Only live slots are put back, so the deleted marks vanish and both counts start afresh.
    used_ = deleted_ = 0;
    for (int32_t s : old)
        if (s >= 0) {
            uint32_t p = probe(vars, vars[static_cast<size_t>(s)].name, true);
            slots_[p] = s;
            ++used_;
        }
}

void VariableIndex::insert(const std::vector<ScriptVariable>& vars, int32_t pos) {
    // used_ counts deleted slots as well as live ones. The table is redone before the new entry
    // would bring it to four fifths: with 16 slots that is at 12 used, as 65 >= 64. If five or
    // more are deleted marks, sweeping them out at the same size is taken to be enough; otherwise
    // the size doubles.
    if (used_ * 5 + 5 >= capacity() * 4) resize(deleted_ < 5 ? capacity() * 2 : capacity(), vars);
    uint32_t p = probe(vars, vars[static_cast<size_t>(pos)].name, true);
    // The probe can also land on the slot that already has this very name; it is then pointed at
    // the new position and the count stays.
    if (slots_[p] == kEmpty) ++used_;
    slots_[p] = pos;
}

int32_t VariableIndex::find(const std::vector<ScriptVariable>& vars, const ScriptString* name,
                            bool caseSensitive) const {
    uint32_t p = probe(vars, name, caseSensitive);
    // An empty slot from the probe means a miss, and its negative content turns into -1.
    return p == UINT32_MAX ? -1 : (slots_[p] >= 0 ? slots_[p] : -1);
}

bool VariableIndex::remove(const std::vector<ScriptVariable>& vars, const ScriptString* name) {
    uint32_t p = probe(vars, name, true);
    if (p == UINT32_MAX || slots_[p] < 0) return false;
    // The slot must not become empty, because a probe stops at an empty slot and would miss names
    // placed beyond it.
    slots_[p] = kDeleted;
    ++deleted_;
    return true;
}

// Needed whenever records have moved, since the slots hold positions. The table may grow during
// the loop, which works because it then moves just the slots filled so far.
void VariableIndex::rebuildFrom(const std::vector<ScriptVariable>& vars) {
    std::fill(slots_.begin(), slots_.end(), kEmpty);
    used_ = deleted_ = 0;
    for (size_t i = 0; i < vars.size(); ++i)
        if (vars[i].name) insert(vars, static_cast<int32_t>(i));
}

// ---- objects ----

ScriptObject::ScriptObject(ScriptRuntime& rt, uint8_t kind, size_t capacity) : rt_(rt), kind_(kind) {
    vars_.reserve(capacity);
}

ScriptObject::~ScriptObject() = default;

// The new object is retained before the old one is released, and the release comes last, when the
// slot no longer names the old object. Storing the same word changes no count.
void ScriptObject::assignCounted(ScriptAtom& slot, ScriptAtom value) {
    if (slot.sameWord(value)) return;
    ScriptObject* old = slot.object();
    if (ScriptObject* o = value.object()) o->retain();
    slot = value;
    if (old) old->release();
}

void ScriptObject::setPrimitive(ScriptAtom v) { assignCounted(primitive_, v); }

void ScriptObject::retain() {
    // The low part of the count starts at 1 for an object nobody holds, so 2 means one holder. A
    // whole word of 0 and a permanent object are left alone.
    if (count_ == 0 || (count_ & CountWord::Permanent)) return;
    ++count_;
    // At its highest value the low part stops counting for good; one more step would run into the
    // flag bits.
    if ((count_ & CountWord::Low) == CountWord::Low) {
        count_ |= CountWord::Permanent; // counted no more
    } else if (count_ & CountWord::InZeroCountTable) {
        rt_.leaveZeroCountTable(this);
    }
}

void ScriptObject::release() {
    if (count_ == 0 || (count_ & CountWord::Permanent) || (count_ & CountWord::Low) == 1) return;
    --count_;
    // Back at 1 nobody counted holds the object, and it is only reported to the runtime; nothing
    // is destroyed here. The test above keeps the count from going below 1.
    if ((count_ & CountWord::Low) == 1) rt_.enterZeroCountTable(this);
}

// Must visit each place where a counted value is kept, because dropHeldValues gathers from here
// what it has to release. protoCache_ is missing on purpose of the count: it holds no count of its
// own.
void ScriptObject::forEachHeldValue(const std::function<void(ScriptAtom)>& f) const {
    f(primitive_);
    for (const ScriptVariable& v : vars_)
        if (v.name) f(v.value);
    for (const PropertyHook& h : hooks_) {
        f(h.watchCallback);
        f(h.watchData);
        f(h.getter);
        f(h.setter);
    }
    if (nativeData) nativeData->forEachHeldValue(f);
}

void ScriptObject::dropHeldValues(bool releaseCounts) {
    // The values are gathered only when their counts are released: the
    // runtime's teardown drops every object's values without (a walk and a
    // vector per object for nothing).
    std::vector<ScriptAtom> held;
    if (releaseCounts)
        forEachHeldValue([&](ScriptAtom a) {
            if (a.isObject()) held.push_back(a);
        });
    // Everything is emptied before the first release, so the object holds none of these values
    // when the runtime hears of them.
    vars_.clear();
    nativeData.reset();
    hooks_.clear();
    hookSlots_.clear();
    index_.reset();
    primitive_ = ScriptAtom::undefined();
    protoCache_ = nullptr;
    lastHit_ = -1;
    if (releaseCounts)
        for (ScriptAtom a : held) a.object()->release();
}

void ScriptObject::clearRecord(ScriptVariable& v) {
    ScriptAtom old = v.value;
    // Leaves a hole with a null name. The other records keep their positions, so the index and
    // lastHit_ need no change.
    v = ScriptVariable{};
    if (ScriptObject* o = old.object()) o->release();
}

// The pointer returned lasts until the next addRecord, which can move all the records.
ScriptVariable* ScriptObject::findVariable(const ScriptString* name, bool caseSensitive) {
    if (!name) return nullptr;
    // The remembered position is trusted only if the record there has this exact name pointer, so
    // a hole left by a deletion fails the test.
    if (lastHit_ >= 0 && static_cast<size_t>(lastHit_) < vars_.size() && vars_[static_cast<size_t>(lastHit_)].name == name)
        return &vars_[static_cast<size_t>(lastHit_)];
    int32_t pos = -1;
    if (index_) {
        // Up to eight records are searched in order instead, and the first match wins.
        pos = index_->find(vars_, name, caseSensitive);
    } else {
        for (size_t i = 0; i < vars_.size(); ++i)
            if (vars_[i].name && sameName(vars_[i].name, name, caseSensitive)) {
                pos = static_cast<int32_t>(i);
                break;
            }
    }
    if (pos < 0) return nullptr;
    if (caseSensitive) lastHit_ = pos;
    return &vars_[static_cast<size_t>(pos)];
}

ScriptVariable* ScriptObject::findVariable(const ScriptString* name) {
    return findVariable(name, rt_.caseSensitive());
}

namespace {

// Up to this many hooks an object finds them by a walk.
constexpr size_t kHooksWalked = 8;

size_t hookHash(const ScriptString* key) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 32);
}

} // namespace

PropertyHook* ScriptObject::findHook(const ScriptString* name) {
    if (!name || hooks_.empty()) return nullptr;
    const bool cs = rt_.caseSensitive();
    // Where two hooks answer to the name (their names differ in case only,
    // and case is ignored), the one made last is found.
    if (hookSlots_.empty()) {
        for (size_t i = hooks_.size(); i-- > 0;)
            if (sameName(hooks_[i].name, name, cs)) return &hooks_[i];
        return nullptr;
    }
    const ScriptString* key = foldedKey(name);
    const size_t mask = hookSlots_.size() - 1;
    PropertyHook* found = nullptr;
    // Slots hold the hook's position plus one, so zero ends the walk. The table is kept at most
    // three quarters full, so there is always such a slot.
    for (size_t i = hookHash(key) & mask; hookSlots_[i]; i = (i + 1) & mask) {
        PropertyHook& h = hooks_[hookSlots_[i] - 1];
        // The hash ignores case, so sameName still has to decide. Both addresses lie in the same
        // vector, and the higher one is the later hook.
        if (foldedKey(h.name) == key && sameName(h.name, name, cs) && (!found || &h > found)) found = &h;
    }
    return found;
}

void ScriptObject::indexHooks() {
    hookSlots_.clear();
    // With eight hooks or fewer the table stays empty, which sends findHook to its plain walk.
    if (hooks_.size() <= kHooksWalked) return;
    size_t size = 32;
    while (size < 2 * hooks_.size()) size *= 2;
    hookSlots_.assign(size, 0);
    for (uint32_t pos = 0; pos < hooks_.size(); ++pos) {
        size_t i = hookHash(foldedKey(hooks_[pos].name)) & (size - 1);
        while (hookSlots_[i]) i = (i + 1) & (size - 1);
        hookSlots_[i] = pos + 1;
    }
}

// Keeps the order of the records but makes earlier record pointers and positions worthless. The
// atoms are copied as plain words, so no count changes.
void ScriptObject::compactRecords(size_t newCapacity) {
    std::vector<ScriptVariable> kept;
    kept.reserve(newCapacity);
    for (ScriptVariable& v : vars_)
        if (v.name) kept.push_back(v);
    vars_.swap(kept);
    lastHit_ = -1;
    if (index_) index_->rebuildFrom(vars_);
}

// Does not look for an existing record of that name; the caller must know there is none.
ScriptVariable* ScriptObject::addRecord(ScriptString* name, uint16_t flags) {
    if (vars_.size() == vars_.capacity()) {
        size_t named = memberCount();
        // Mostly holes: squeeze them out in place; otherwise grow, also
        // dropping the holes, so positions change and the index is redone.
        size_t cap = vars_.capacity();
        // A full vector of 16 with 11 named records is squeezed at its size (44 < 48); with 12
        // named it grows to 32.
        if (4 * named < 3 * cap) {
            if (named != vars_.size()) compactRecords(cap);
        } else {
            compactRecords(cap * 2);
        }
    }
    // Force belongs to the single write that passed it and is not kept in the record.
    vars_.push_back(ScriptVariable{name, ScriptAtom::undefined(), static_cast<uint16_t>(flags & ~VarFlags::Force)});
    const int32_t pos = static_cast<int32_t>(vars_.size() - 1);
    if (index_) {
        index_->insert(vars_, pos);
    } else if (vars_.size() > 8) {
        index_ = std::make_unique<VariableIndex>(16);
        index_->rebuildFrom(vars_);
    }
    // A watchpoint may have been set before the member existed. The mark makes setMember consult
    // the hook from the first store on.
    if (!hooks_.empty() && findHook(name)) vars_.back().flags |= VarFlags::Hooked;
    return &vars_.back();
}

uint32_t ScriptObject::memberCount() const {
    return static_cast<uint32_t>(std::count_if(vars_.begin(), vars_.end(), [](const ScriptVariable& v) { return v.name; }));
}

// Reads the "length" member of whatever kind of object this is, so the result can be negative or
// unrelated to the elements present.
int32_t ScriptObject::arrayLength() {
    ScriptVariable* v = findVariable(rt_.nLength);
    return v ? rt_.toInt32(v->value) : 0;
}

void ScriptObject::setLength(int32_t n) {
    ScriptVariable* rec = findVariable(rt_.nLength);
    int32_t old = rec ? rt_.toInt32(rec->value) : 0;
    // A watchpoint on "length" hears the new length; whatever it answers,
    // the length given is the one stored.
    if (PropertyHook* hook = hasHooks() ? findHook(rt_.nLength) : nullptr; hook && !hook->watchCallback.isUndefined()) {
        ScriptAtom v = rt_.integer(n);
        callWatch(*hook, rt_.nLength, v, rec == nullptr);
        rec = findVariable(rt_.nLength); // the callback may have moved the records
        if (rec) old = rt_.toInt32(rec->value);
    }
    // Only arrays lose their elements past a shorter length; a negative
    // length empties them and is stored as given.
    if (kind_ == ObjectKind::Array && n < old) {
        // Going from length 5 to 2 removes elements 2, 3 and 4, except those marked DontDelete.
        const int32_t from = std::max(n, 0);
        // Walk the records rather than the indices (a huge length costs
        // nothing), then delete lowest first, hooks and all.
        std::vector<ScriptString*> gone;
        for (ScriptVariable& v : vars_)
            if (v.name && v.name->hasIndex && v.name->arrayIndex >= from && v.name->arrayIndex < old &&
                !(v.flags & VarFlags::DontDelete))
                gone.push_back(v.name);
        std::sort(gone.begin(), gone.end(),
                  [](const ScriptString* a, const ScriptString* b) { return a->arrayIndex < b->arrayIndex; });
        for (ScriptString* name : gone) deleteMember(name);
        rec = findVariable(rt_.nLength);
    }
    if (!rec) rec = addRecord(rt_.nLength, VarFlags::DontEnum | VarFlags::DontDelete);
    // Stored directly and not through setMember, which itself calls setLength for arrays and would
    // come back here.
    assignCounted(rec->value, rt_.integer(n));
}

// Looks at the object's own record alone: no getter runs and no prototype is asked. The output
// stays as it was when the result is false.
bool ScriptObject::getElement(int32_t i, ScriptAtom& out) {
    if (i < 0 || i >= arrayLength()) return false;
    ScriptVariable* v = findVariable(rt_.indexName(i));
    if (!v) return false;
    out = v->value;
    return true;
}

void ScriptObject::setElement(int32_t i, ScriptAtom v) {
    ScriptString* n = rt_.indexName(i);
    // Deleting first drops an old getter and setter and moves the element to the end of the
    // walking order. If the element may not be deleted, the store below is an ordinary write to
    // it.
    deleteMember(n);
    setMember(n, v);
}

void ScriptObject::pushElement(ScriptAtom v, uint16_t flags) {
    int32_t len = arrayLength();
    if (len < 0) len = 0;
    if (len == INT32_MAX) return;
    setMember(rt_.indexName(len), v, flags);
    // For an array the store above has already raised the length.
    if (kind_ != ObjectKind::Array) setLength(len + 1);
}

// The output keeps its earlier value when the object is empty or the last element is missing. Only
// arrays get shorter.
void ScriptObject::popElement(ScriptAtom& out) {
    int32_t len = arrayLength();
    if (len <= 0) return;
    ScriptString* n = rt_.indexName(len - 1);
    if (ScriptVariable* v = findVariable(n)) out = v->value;
    deleteMember(n);
    if (kind_ == ObjectKind::Array) setLength(len - 1);
}

void ScriptObject::moveElement(int32_t from, int32_t to) {
    ScriptVariable* src = findVariable(rt_.indexName(from), true);
    // The value is copied at once, as the delete and the store may move or clear records. A
    // missing source is written as undefined, and the source itself stays.
    ScriptAtom value = src ? src->value : ScriptAtom::undefined();
    ScriptString* n = rt_.indexName(to);
    deleteMember(n);
    setMember(n, value);
}

void ScriptObject::shiftElements(int32_t count) {
    const int32_t len = arrayLength();
    if (len <= 0 || count == 0) return;
    if (count < 0) {
        // Widened first, because the lowest 32-bit value has no positive counterpart.
        const int64_t drop = -static_cast<int64_t>(count);
        if (drop < len)
            for (int32_t i = 0; i != len + count; ++i) moveElement(i - count, i);
        if (kind_ == ObjectKind::Array) setLength(static_cast<int32_t>(std::max<int64_t>(len - drop, 0)));
        return;
    }
    if (static_cast<int64_t>(len) + count > INT32_MAX) return;
    // Goes from the top down so that no element is overwritten before it has moved: with length 3
    // and count 2 the order is 2 to 4, 1 to 3, 0 to 2.
    for (int32_t k = len - 1; k >= 0; --k) moveElement(k, k + count);
    for (int32_t k = 0; k < count; ++k) setElement(k, ScriptAtom::undefined());
    if (kind_ == ObjectKind::Array) setLength(len + count);
}

void ScriptObject::forEachMember(const std::function<void(ScriptVariable&)>& f, bool enumerableOnly) {
    // The size is read anew each round and the record is not touched after the call, so the
    // callback may add members. It must not use its reference after doing so.
    for (size_t i = 0; i < vars_.size(); ++i) {
        ScriptVariable& v = vars_[i];
        if (v.name && !(enumerableOnly && (v.flags & VarFlags::DontEnum))) f(v);
    }
}

// Puts the callback's answer in place of the value about to be stored. When the hook is already
// running or the callback is not callable, the value stays as it is.
bool ScriptObject::callWatch(PropertyHook& hookRef, ScriptString* name, ScriptAtom& value, bool created) {
    PropertyHook* hook = &hookRef;
    if (hook->busy || hook->depth > kMaxHookDepth) return true;
    ScriptAtom cb = hook->watchCallback;
    if (!rt_.isCallable(cb)) return true;
    ScriptVariable* rec = findVariable(name);
    ScriptAtom old = rec ? rec->value : ScriptAtom::undefined();
    // For a member that is just being made, the old value told to the callback is the nearest one
    // on the prototype chain.
    if (created && old.isUndefined()) {
        ScriptObject* p = getPrototype();
        for (int step = 0; p; ++step, p = p->getPrototype()) {
            if (step >= kMaxPrototypeSteps) {
                rt_.scriptAborted = true;
                break;
            }
            if (ScriptVariable* pv = p->findVariable(name)) {
                old = pv->value;
                break;
            }
        }
    }
    // From version 7 on a hook may re-enter itself up to a depth limit; before that a single busy
    // mark blocks it. The choice is kept in a variable so that the same counter is undone after
    // the call.
    bool nested = rt_.contentVersion() >= 7;
    nested ? ++hook->depth : hook->busy = 1;
    const ScriptAtom args[4] = {ScriptAtom::pointer(name, AtomKind::Name), old, value, hook->watchData};
    value = rt_.call(cb, rt_.objectValue(this), args);
    // The callback may have removed or moved the hook.
    if ((hook = findHook(name))) nested ? --hook->depth : hook->busy = 0;
    return true;
}

// The value passes through the steps in a fixed order: display object, array length, own or
// inherited record, watch, setter, store. A null result means that no record was written here,
// which includes a member the player took over. With an inherited accessor the record returned is
// the prototype's.
ScriptVariable* ScriptObject::setMember(ScriptString* name, ScriptAtom value, uint16_t flags) {
    if (!name || name->text.empty()) return nullptr;
    if (rt_.player && ObjectKind::standsForDisplayObject(kind_) && rt_.player->setDisplayObjectMember(this, name, value))
        return nullptr;
    const bool cs = rt_.caseSensitive();
    const int version = rt_.contentVersion();

    if (kind_ == ObjectKind::Array) {
        int32_t len = arrayLength();
        int64_t lead;
        // Storing element 7 in an array of length 3 sets the length to 8 before the element
        // exists.
        if (name->hasIndex && name->arrayIndex >= len) {
            setLength(name->arrayIndex == INT32_MAX ? INT32_MAX : name->arrayIndex + 1);
        } else if (sameName(name, rt_.nLength, cs)) {
            setLength(rt_.toInt32(value));
        } else if (version <= 6 && parseLeadingInt(name->text, lead) && lead >= len && lead < 0x7fffffff) {
            setLength(static_cast<int32_t>(lead + 1));
        }
    }

    ScriptObject* owner = this;
    // Looked up only now, since setting the length above can add a record and move the others.
    ScriptVariable* rec = findVariable(name, cs);
    bool created = false, inherited = false;
    if (rec) {
        // A read-only member ignores the write unless the call forces it.
        if ((rec->flags & VarFlags::ReadOnly) && !(flags & VarFlags::Force)) return nullptr;
    } else if (!(flags & VarFlags::Placeholder)) {
        ScriptObject* p = getPrototype();
        for (int step = 0; p; ++step, p = p->getPrototype()) {
            if (step >= kMaxPrototypeSteps) {
                rt_.scriptAborted = true;
                break;
            }
            if (!p->hasHooks()) continue;
            ScriptVariable* pv = p->findVariable(name);
            PropertyHook* ph = p->findHook(name);
            // Only an accessor on a prototype catches the write. A plain inherited value does not,
            // and the object gets a record of its own that covers it.
            if (pv && ph && !ph->getter.isUndefined() && (!(pv->flags & VarFlags::HideSwf7) || version > 7)) {
                owner = p;
                rec = pv;
                inherited = true;
                break;
            }
        }
    }
    if (!rec) {
        rec = addRecord(name, flags);
        created = true;
    }

    if (rec->flags & VarFlags::Hooked) {
        PropertyHook* hook = owner->findHook(name);
        if (!hook) return nullptr;
        const uint16_t gates[3] = {VarFlags::HideSwf7, VarFlags::HideSwf8, VarFlags::HideSwf9};
        // Step g goes with version 7 + g: HideSwf8 is g = 1 and applies up to version 8.
        for (int g = 0; g < 3; ++g)
            if ((rec->flags & gates[g]) && version <= 7 + g) {
                assignCounted(hook->getter, ScriptAtom::undefined());
                assignCounted(hook->setter, ScriptAtom::undefined());
                rec->flags &= ~VarFlags::Hooked;
                inherited = false;
                owner = this;
            }
        // With an inherited accessor the watchpoint asked is the one on the object written to, not
        // one on the prototype.
        PropertyHook* watchHook = inherited ? findHook(name) : hook;
        if (watchHook && !watchHook->watchCallback.isUndefined()) callWatch(*watchHook, name, value, created);
        hook = owner->findHook(name);
        // A setter that assigns its own property comes back here with the hook busy, so it is not
        // called again and the value is just stored.
        if (hook && rt_.isCallable(hook->setter) && !hook->busy && hook->depth <= kMaxHookDepth) {
            bool nested = version >= 7;
            nested ? ++hook->depth : hook->busy = 1;
            const ScriptAtom arg[1] = {value};
            // The receiver is the object written to, also when the setter comes from a prototype.
            rt_.call(hook->setter, rt_.objectValue(this), arg);
            if ((hook = owner->findHook(name))) nested ? --hook->depth : hook->busy = 0;
        }
        // Callbacks may have grown, squeezed or emptied the table.
        rec = owner->findVariable(name, cs);
        if (!rec) return nullptr;
    }

    // Writing to a member hidden from the running version makes it visible there, except for the
    // bits this call asks for. Version 7 content clears HideSwf7, HideSwf8 and HideSwf9.
    const uint16_t keep = flags & VarFlags::Version;
    if (version <= 5) rec->flags &= ~((VarFlags::Swf6Only | VarFlags::HideSwf6) & ~keep);
    if (version <= 7) rec->flags &= ~(VarFlags::HideSwf7 & ~keep);
    if (version <= 8) rec->flags &= ~(VarFlags::HideSwf8 & ~keep);
    if (version <= 9) rec->flags &= ~(VarFlags::HideSwf9 & ~keep);

    // An own accessor property stores the value as well as running its setter; for an inherited
    // one the setter is all that happens.
    if (!inherited) {
        assignCounted(rec->value, value);
        rec->flags &= ~VarFlags::Implicit;
        afterStore(name, value);
    }
    return rec;
}

void ScriptObject::afterStore(ScriptString* name, ScriptAtom value) {
    const bool cs = rt_.caseSensitive();
    if (sameName(name, rt_.nProto, cs)) {
        // A plain copy of the pointer without a count. It has to follow each store and delete of
        // the prototype member.
        protoCache_ = value.object();
        // Handlers that clips inherit make the runtime look for them.
        if (!rt_.inheritedHandlers) {
            int steps = 0;
            // Follows the cached pointers, so no lookup is made for any step. The step limit ends
            // the walk on a circular chain.
            for (ScriptObject* p = protoCache_; p && steps < kMaxPrototypeSteps; p = p->protoCache_, ++steps)
                if (p->eventMask_) {
                    rt_.inheritedHandlers = true;
                    break;
                }
        }
    } else if (sameName(name, rt_.nResolve, cs) && value.isObject()) {
        objFlags_ |= 4;
    } else if (int bit = eventHandlerIndex(name); bit >= 0) {
        // The bit is set for any value stored under a handler name, callable or not.
        eventMask_ |= 1u << bit;
        rt_.inheritedHandlers = true;
    }
}

// Gives the bit number of a handler name, or -1. Case is ignored whatever the content version.
int eventHandlerIndex(const ScriptString* name) {
    // The order is fixed: the position is the bit in the event masks, and computeEventMask uses
    // the numbers directly. The null entry holds place 17 so that "onconstruct" stays at 18.
    static const char* const kHandlers[] = {
        "onload", "onenterframe", "onunload", "onmousemove", "onmousedown", "onmouseup", "onkeydown", "onkeyup",
        "ondata", "oninitialize", "onpress", "onrelease", "onreleaseoutside", "onrollover", "onrollout",
        "ondragover", "ondragout", nullptr, "onconstruct"};
    if (!name || name->text.size() < 3 || (name->text[0] | 0x20) != 'o' || (name->text[1] | 0x20) != 'n')
        return -1;
    const std::u16string& t = name->text;
    for (int i = 0; i < int(std::size(kHandlers)); ++i) {
        const char* h = kHandlers[i];
        if (!h || std::char_traits<char>::length(h) != t.size())
            continue;
        size_t k = 0;
        // The test against 128 comes first because a wider unit would lose its high byte in the
        // cast: U+016C would pass for "l".
        while (k < t.size() && t[k] < 128 && char(t[k] >= 'A' && t[k] <= 'Z' ? t[k] + 32 : t[k]) == h[k])
            ++k;
        if (k == t.size())
            return i;
    }
    return -1;
}

uint32_t ScriptObject::computeEventMask(int characterKind, int swfVersion) {
    if (swfVersion < 6)
        return 0;
    uint32_t mask = eventMask_;
    int steps = 0;
    // Each step reads the prototype member, so a prototype hidden from the running version ends
    // the chain.
    for (ScriptObject* p = getPrototype(); p; p = p->getPrototype()) {
        if (++steps > kMaxPrototypeSteps) {
            rt_.scriptAborted = true;
            break;
        }
        mask |= p->eventMask_;
    }
    // Sprites and movies answer to every handler; buttons not to the frame,
    // mouse and key ones (nor data and initialisation); others to none of
    // those, nor to the press and release ones.
    constexpr uint32_t kConstruct = 1u << 18;
    if (characterKind == 6 || characterKind == 97 || characterKind == 98)
        return mask;
    // 0x3f covers bits 0 to 5, "onload" to "onmouseup", and 0x300 bits 8 and 9, "ondata" and
    // "oninitialize". Bits 6 and 7 pass through.
    if (characterKind == 2)
        return mask & ~(0x3fu | 0x300u | kConstruct);
    // 0x3ff clears bits 0 to 9; bits 10 to 16, "onpress" to "ondragout", pass through.
    return mask & ~(0x3ffu | kConstruct);
}

uint32_t ScriptObject::updateEventMask(int characterKind, int swfVersion) {
    return eventMask_ = computeEventMask(characterKind, swfVersion);
}

namespace {

// The kind is the position in the table, so the order must match the kind numbers. Entry 0 is null
// and has no text to copy; className takes plain and clip objects aside before asking.
const char16_t* kindClassName(uint8_t kind) {
    static const char16_t* const kNames[] = {
        nullptr, u"XMLSocket", u"TextField", u"Button", u"Number", u"Boolean", u"String", u"Array", u"Date",
        u"Sound", u"XML", u"XMLNode", u"Camera", u"Microphone", u"Communication", u"Connection", u"Stream",
        u"Video", u"TextFormat", u"SharedObject", u"SharedObjectData", u"Object", u"MovieClipLoader",
        u"StyleSheet", u"TapPacket", u"LoadVars", u"TextSnapshot", u"BitmapData", u"DropShadowFilter",
        u"BlurFilter", u"GlowFilter", u"BevelFilter", u"GradientGlowFilter", u"GradientBevelFilter",
        u"ConvolutionFilter", u"ColorMatrixFilter", u"DisplacementMapFilter", u"ColorTransform", u"Transform",
        u"Object", u"XMLSocket", u"NetGroup", u"Object", u"Object", u"Object", u"FileReference",
        u"LocalConnection"};
    return kind < std::size(kNames) ? kNames[kind] : u"Object";
}

// The dotted path under which `target` is reachable from `from` through
// object members (breadth first, each object visited once).
std::u16string pathTo(ScriptObject* from, ScriptObject* target) {
    struct Step {
        ScriptObject* object;
        std::u16string path;
    };
    std::vector<Step> queue{{from, u""}};
    std::unordered_map<ScriptObject*, bool> seen{{from, true}};
    constexpr size_t kMostVisited = 4096;
    // The limit on queued objects bounds the search in a large object graph; reaching it counts as
    // not found.
    for (size_t at = 0; at < queue.size() && queue.size() < kMostVisited; ++at) {
        // A copy, because the callback below adds to the queue and may move its elements.
        Step step = queue[at];
        std::u16string found;
        step.object->forEachMember([&](ScriptVariable& v) {
            ScriptObject* o = v.value.object();
            // The walk over the members cannot be stopped early, so once a path is found the rest
            // are ignored.
            if (!o || !found.empty())
                return;
            std::u16string path = step.path.empty() ? v.name->text : step.path + u"." + v.name->text;
            if (o == target) {
                found = path;
                return;
            }
            // Functions can be the target but are not entered. If global holds a, and a holds the
            // function b, the path of b is "a.b".
            if (!o->hasNativeFunction() && seen.emplace(o, true).second)
                queue.push_back({o, path});
        });
        if (!found.empty())
            return found;
    }
    return u"";
}

} // namespace

const std::u16string& ScriptObject::className() {
    // Worked out once and then kept, so a later change of prototype or constructor does not alter
    // the name.
    if (classNameKnown_)
        return *className_;
    classNameKnown_ = true;
    className_ = std::make_unique<std::u16string>();
    std::u16string& name = *className_;
    // The script object of a clip is a plain object of the model here.
    if (kind_ != ObjectKind::Plain && kind_ != ObjectKind::Clip) {
        name = kindClassName(kind_);
        return name;
    }
    if (hasNativeFunction()) {
        name = u"Function";
        return name;
    }
    ScriptObject* ctor = nullptr;
    int steps = 0;
    // The nearest object value on the chain wins; a constructor member that holds something else
    // is passed over.
    for (ScriptObject* o = this; o && !ctor && steps < kMaxPrototypeSteps; o = o->getPrototype(), ++steps)
        if (ScriptVariable* rec = o->findVariable(rt_.intern("__constructor__")))
            ctor = rec->value.object();
    std::u16string path = ctor && rt_.global ? pathTo(rt_.global, ctor) : std::u16string();
    name = path.empty() ? u"Object" : path;
    return name;
}

// The flags are reported only when DontDelete refuses the request; a missing member gives false
// and leaves them alone.
bool ScriptObject::deleteMember(ScriptString* name, uint16_t* flagsOut) {
    ScriptVariable* rec = findVariable(name);
    if (!rec) return false;
    if (rec->flags & VarFlags::DontDelete) {
        if (flagsOut) *flagsOut = rec->flags;
        return false;
    }
    bool wasObject = rec->value.isObject();
    // Has to come before the record is cleared, as the index finds the slot by the name in the
    // record.
    if (index_) index_->remove(vars_, rec->name);
    clearRecord(*rec);
    const bool cs = rt_.caseSensitive();
    if (sameName(name, rt_.nResolve, cs) && wasObject) objFlags_ &= ~4;
    if (sameName(name, rt_.nProto, cs)) protoCache_ = nullptr;
    if (int bit = eventHandlerIndex(name); bit >= 0) eventMask_ &= ~(1u << bit);
    // Accessors go with the member, but a watchpoint stays and will hear a later store under the
    // same name.
    removeAccessors(name);
    return true;
}

ScriptObject* ScriptObject::getPrototype() {
    // Uses the record and not protoCache_, because visibility depends on the version of the
    // content now running.
    ScriptVariable* rec = findVariable(rt_.nProto);
    if (!rec || !rec->value.isObject()) return nullptr;
    return visibleInVersion(rec->flags, rt_.contentVersion()) ? rec->value.object() : nullptr;
}

bool ScriptObject::setPrototype(ScriptAtom proto, uint16_t flags) {
    // The two extra flags take effect when the record is first made; an existing one keeps its
    // own. A read-only prototype member makes the result false.
    return setMember(rt_.nProto, proto, flags | VarFlags::DontEnum | VarFlags::DontDelete) != nullptr;
}

// For an object that has no prototype member yet: the record is added without a search, and no
// watch or setter runs.
void ScriptObject::initPrototype(ScriptObject* proto) {
    ScriptVariable* rec = addRecord(rt_.nProto, VarFlags::DontEnum | VarFlags::DontDelete);
    const ScriptAtom value = rt_.objectValue(proto);
    assignCounted(rec->value, value);
    afterStore(rt_.nProto, value);
}

// The reference is good until the next hook is added or erased, since the hooks share one vector.
PropertyHook& ScriptObject::ensureHook(ScriptString* name) {
    objFlags_ |= 1;
    if (PropertyHook* h = findHook(name)) return *h;
    hooks_.push_back(PropertyHook{});
    hooks_.back().name = name;
    const size_t count = hooks_.size();
    if (count > kHooksWalked) {
        // The ninth hook builds a table of 32 slots. It takes up to 24 hooks; the 25th (100 > 96)
        // has it rebuilt with 64.
        if (4 * count > 3 * hookSlots_.size()) {
            indexHooks();
        } else {
            const size_t mask = hookSlots_.size() - 1;
            size_t i = hookHash(foldedKey(name)) & mask;
            while (hookSlots_[i]) i = (i + 1) & mask;
            hookSlots_[i] = static_cast<uint32_t>(count);
        }
    }
    return hooks_.back();
}

bool ScriptObject::addProperty(ScriptString* name, ScriptAtom getter, ScriptAtom setter, uint16_t flags) {
    if (!name || name->text.empty() || !rt_.isCallable(getter)) return false;
    // A null setter is accepted. A write then calls nothing and simply stores the value in the
    // record.
    if (!setter.isNull() && !rt_.isCallable(setter)) return false;
    ScriptVariable* rec = findVariable(name);
    // Placeholder keeps setMember from stopping at an accessor on a prototype, so the object gets
    // its own record to hang the hook on.
    if (!rec) rec = setMember(name, ScriptAtom::undefined(), VarFlags::Placeholder);
    if (!rec) return false;
    rec->flags |= flags | VarFlags::Hooked;
    PropertyHook* h = &ensureHook(name);
    assignCounted(h->getter, getter);
    assignCounted(h->setter, setter);
    return true;
}

// The member need not exist yet; addRecord marks it when it is made. A second watch on the name
// replaces the callback and its data, and any accessors stay.
bool ScriptObject::watch(ScriptString* name, ScriptAtom callback, ScriptAtom data) {
    if (!name || name->text.empty() || !rt_.isCallable(callback)) return false;
    PropertyHook* h = &ensureHook(name);
    assignCounted(h->watchCallback, callback);
    assignCounted(h->watchData, data);
    if (ScriptVariable* rec = findVariable(name)) rec->flags |= VarFlags::Hooked;
    return true;
}

void ScriptObject::eraseHook(PropertyHook* h) {
    // The copy keeps the four values reachable after the erase, which invalidates the pointer
    // given.
    PropertyHook gone = *h;
    hooks_.erase(hooks_.begin() + (h - hooks_.data()));
    // Later hooks have moved down by one, so the positions in the table are stale and it is built
    // anew.
    indexHooks();
    for (ScriptAtom a : {gone.watchCallback, gone.watchData, gone.getter, gone.setter})
        if (ScriptObject* o = a.object()) o->release();
}

bool ScriptObject::unwatch(ScriptString* name) {
    if (!name || name->text.empty()) return false;
    PropertyHook* h = findHook(name);
    // A hook that also carries a getter is left as it is, with its watchpoint, and the answer is
    // false.
    if (!h || !h->getter.isUndefined()) return false;
    if (ScriptVariable* rec = findVariable(name)) rec->flags &= ~VarFlags::Hooked;
    eraseHook(h);
    return true;
}

void ScriptObject::removeAccessors(ScriptString* name) {
    PropertyHook* h = findHook(name);
    if (!h) return;
    assignCounted(h->getter, ScriptAtom::undefined());
    assignCounted(h->setter, ScriptAtom::undefined());
    // The hook survives while a watchpoint still needs it. Otherwise the record's mark is cleared
    // first, because setMember gives up on a marked record whose hook is gone.
    if (h->watchCallback.isUndefined()) {
        if (ScriptVariable* rec = findVariable(name)) rec->flags &= ~VarFlags::Hooked;
        eraseHook(h);
    }
}

} // namespace avm1
