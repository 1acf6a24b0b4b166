#include "vm/QualifiedNameTable.h"

#include "gc/GCHeap.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"

#include <new>

namespace skarvel {

using QzGC::GC;

// A capacity word, then the entries. The value word may be a binding word or
// a pointer depending on the table's kind, so it is traced conservatively.
class QualifiedNameTable::Storage : public QzGC::GCTraceableObject {
public:
    explicit Storage(uint32_t capacity) : capacity_(capacity) {}
    Entry* entries() { return reinterpret_cast<Entry*>(this + 1); }
    bool gcTrace(GC* gc, size_t) override {
        Entry* e = entries();
        for (uint32_t i = 0; i < capacity_; i++) {
            if (!e[i].name)
                continue;
            gc->markExact(e[i].name);
            gc->markExact(e[i].ns);
            gc->markConservative(e[i].value, false);
        }
        return false;
    }

private:
    uintptr_t capacity_;
};

namespace {

const QualifiedNameTable::Entry kNotFound = {nullptr, nullptr, 0, 0};
const QualifiedNameTable::Entry kAmbiguousEntry = {nullptr, nullptr, QualifiedNameTable::kAmbiguous, 0};
// A fresh entry records API 25, above every real version, until put lowers it.
constexpr uintptr_t kInitialApiWord = 50;

uint32_t capacityFor(uint32_t wanted) {
    uint32_t c = 2;
    while (c < wanted && c < QualifiedNameTable::kMaxCapacity)
        c <<= 1;
    return c;
}

} // namespace

const QualifiedNameTable::Entry& QualifiedNameTable::notFound() { return kNotFound; }
const QualifiedNameTable::Entry& QualifiedNameTable::ambiguous() { return kAmbiguousEntry; }

QualifiedNameTable::QualifiedNameTable(ValueKind kind, uint32_t capacity) : kind_(kind) {
    if (capacity != 0) {
        uint32_t c = capacityFor(capacity);
        GC::writeBarrierSlot(&storage_, newStorage(c));
        capacity_ = c;
    }
}

QualifiedNameTable::Storage* QualifiedNameTable::newStorage(uint32_t capacity) {
    GC* gc = GC::GetGC(this);
    void* mem = gc->allocExtra(sizeof(Storage), size_t(capacity) * sizeof(Entry),
                               GC::kZero | GC::kContainsPointers | GC::kExact);
    return ::new (mem) Storage(capacity);
}

QualifiedNameTable::Entry* QualifiedNameTable::entries() const { return storage_ ? storage_->entries() : nullptr; }

bool QualifiedNameTable::gcTrace(GC* gc, size_t) {
    gc->markExact(storage_);
    return false;
}

// Inlined: it sits in the probe loops of every lookup.
__attribute__((always_inline)) inline bool QualifiedNameTable::versionMatches(const Entry& e, const Namespace* ns) {
    // A public name entered for an older API is seen by any newer one; one
    // the built-in blocks keep to themselves only through a namespace of
    // theirs.
    return ns && e.ns && e.ns->getUriAndKind() == ns->getUriAndKind() && e.ns->getKind() == Namespace::kPublic &&
           ns->getApi() >= smallestApi(e) && e.ns->isBuiltinOnly() == ns->isBuiltinOnly();
}

bool QualifiedNameTable::entryMatches(const Entry& e, const String* name, const Namespace* ns) {
    return e.name == name && (e.ns == ns || versionMatches(e, ns));
}

// When one name is bound in one URI for several API versions, every entry of
// them carries the versions bit, and the answer must not depend on which of
// them the probe chain meets first (that changes when the table grows): the
// entry of the namespace itself wins, else the one entered for the newest
// version the lookup sees. Without the bit the first match is the only one.
const QualifiedNameTable::Entry* QualifiedNameTable::find(const String* name, const Namespace* ns) const {
    return findIn(entries(), capacity_ - 1, name, ns);
}

const QualifiedNameTable::Entry* QualifiedNameTable::findIn(const Entry* e, uint32_t mask, const String* name,
                                                            const Namespace* ns) {
    uint32_t i = startIndex(name, mask);
    const Entry* best = nullptr;
    for (uint32_t step = 7; e[i].name; i = (i + step) & mask, step++) {
        const Entry& x = e[i];
        if (x.name != name)
            continue;
        if (x.ns == ns)
            return &x;
        if (!versionMatches(x, ns))
            continue;
        if (!hasVersions(x))
            return &x;
        if (!best || smallestApi(x) > smallestApi(*best))
            best = &x;
    }
    return best;
}

// Out of line and called last, with what get holds anyway, so that get
// needs no frame of its own.
__attribute__((noinline)) uintptr_t QualifiedNameTable::findValueIn(const Entry* e, uint32_t mask, const String* name,
                                                                  const Namespace* ns) {
    const Entry* x = findIn(e, mask, name, ns);
    return x ? x->value : 0;
}

uintptr_t QualifiedNameTable::get(const String* name, const Namespace* ns) const {
    if (!storage_ || !name)
        return 0;
    const Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    // find's walk, up to the first version match: without the versions bit
    // that is the answer; with it (rare), find walks the chain again.
    for (uint32_t step = 7; e[i].name; step++) {
        const Entry& x = e[i];
        if (x.name == name) {
            if (x.ns == ns)
                return x.value;
            if (versionMatches(x, ns))
                return !hasVersions(x) ? x.value : findValueIn(e, mask, name, ns);
        }
        i = (i + step) & mask;
    }
    return 0;
}

[[gnu::hot]] bool QualifiedNameTable::containsName(const String* name) const {
    if (!storage_ || !name)
        return false;
    const Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    for (uint32_t step = 7; e[i].name; step++) {
        if (e[i].name == name)
            return true;
        i = (i + step) & mask;
    }
    return false;
}

const QualifiedNameTable::Entry* QualifiedNameTable::getMulti(const String* name, const NamespaceSet* set) const {
    if (!storage_ || !name || !set)
        return &kNotFound;
    const Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t n = set->count();
    const Entry* found = nullptr;
    uint32_t i = startIndex(name, mask);
    for (uint32_t step = 7; e[i].name; i = (i + step) & mask, step++) {
        const Entry& x = e[i];
        if (x.name != name)
            continue;
        // An entry counts when it is get's answer for one of the set's
        // namespaces: one of several versions of its URI may be shadowed by
        // a newer one the namespace sees.
        bool hit = false;
        for (uint32_t k = 0; k < n && !hit; k++) {
            Namespace* ns = set->nsAt(k);
            hit = entryMatches(x, name, ns) && (!hasVersions(x) || find(name, ns) == &x);
        }
        if (!hit)
            continue;
        if (!found) {
            found = &x;
            if (!(x.apiAndMulti & (kMultiBit | kVersionsBit)))
                return found;
        } else if (x.value != found->value) {
            return &kAmbiguousEntry;
        }
    }
    return found ? found : &kNotFound;
}

void QualifiedNameTable::getEach(const String* name, Namespace* const* nss, uint32_t n, uint64_t& open,
                                 uintptr_t* values) const {
    if (!storage_ || !name)
        return;
    const Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    // find's rule for every namespace in one walk: an answer that find could
    // still replace (a version match with the versions bit) stays tentative,
    // with its API in bestApi, until the chain ends.
    uint64_t tentative = 0;
    int32_t bestApi[64];
    for (uint32_t step = 7; e[i].name && open; i = (i + step) & mask, step++) {
        const Entry& x = e[i];
        if (x.name != name)
            continue;
        for (uint64_t rest = open; rest; rest &= rest - 1) {
            uint32_t k = uint32_t(__builtin_ctzll(rest));
            if (k >= n)
                continue;
            bool exact = x.ns == nss[k];
            if (!exact && !versionMatches(x, nss[k]))
                continue;
            uint64_t bit = uint64_t(1) << k;
            if (exact || !hasVersions(x)) {
                values[k] = x.value;
                open &= ~bit;
                tentative &= ~bit;
            } else {
                int32_t api = smallestApi(x);
                if (!(tentative & bit) || api > bestApi[k]) {
                    values[k] = x.value;
                    bestApi[k] = api;
                    tentative |= bit;
                }
            }
        }
    }
    open &= ~tentative;
}

uintptr_t QualifiedNameTable::getMultiname(const Multiname& mn, Namespace*& ns) const {
    if (mn.isNsset()) {
        const Entry* e = getMulti(mn.getName(), mn.getNsset());
        ns = e->ns;
        return e->value;
    }
    uintptr_t v = get(mn.getName(), mn.getNamespace());
    ns = v ? mn.getNamespace() : nullptr;
    return v;
}

uintptr_t QualifiedNameTable::getFirstByName(const String* name, Namespace*& ns) const {
    const Entry* e = entries();
    for (uint32_t i = 0; e && i < capacity_; i++) {
        if (e[i].name && e[i].name == name) {
            ns = e[i].ns;
            return e[i].value;
        }
    }
    ns = nullptr;
    return 0;
}

uint32_t QualifiedNameTable::next(uint32_t index) const {
    const Entry* e = entries();
    for (uint32_t i = index; e && i < capacity_; i++) {
        if (e[i].name)
            return i + 1;
    }
    return 0;
}

const QualifiedNameTable::Entry& QualifiedNameTable::entryAt(uint32_t index) const {
    return index < capacity_ ? entries()[index] : kNotFound;
}

void QualifiedNameTable::add(String* name, Namespace* ns, uintptr_t value) {
    if (!name)
        return; // a null name would read as an empty entry
    if (uint64_t(size_ + 1) * 5 >= uint64_t(capacity_) * 4)
        grow();
    put(name, ns, value);
}

bool QualifiedNameTable::addIfUnbound(String* name, Namespace* ns, uintptr_t value) {
    if (!name)
        return false;
    if (storage_ && uint64_t(size_ + 1) * 5 < uint64_t(capacity_) * 4) {
        // add would not grow, and with no entry of this name in the chain
        // get answers 0 and put walks this same chain to this same empty
        // entry, marking nothing on the way.
        Storage* s = storage_;
        Entry* e = s->entries();
        uint32_t mask = capacity_ - 1;
        uint32_t i = startIndex(name, mask);
        bool named = false;
        for (uint32_t step = 7; e[i].name && !named; step++) {
            named = e[i].name == name;
            if (!named)
                i = (i + step) & mask;
        }
        if (!named) {
            claim(s, e[i], name, ns, 0);
            store(s, e[i], ns, value);
            return true;
        }
    }
    if (get(name, ns))
        return false;
    add(name, ns, value);
    return true;
}

void QualifiedNameTable::claim(Storage* s, Entry& x, String* name, Namespace* ns, uintptr_t bits) {
    GC* gc = GC::GetGC(this);
    gc->writeBarrierRC(s, &x.name, name);
    gc->writeBarrierRC(s, &x.ns, ns);
    size_++;
    x.apiAndMulti = kInitialApiWord | bits;
}

void QualifiedNameTable::store(Storage* s, Entry& x, Namespace* ns, uintptr_t value) {
    if (kind_ == kObjects)
        GC::GetGC(this)->writeBarrier(s, &x.value, reinterpret_cast<const void*>(value));
    else
        x.value = value;
    uint32_t api2 = uint32_t(ns ? ns->getApi() : 0) << 1;
    uint32_t recorded = uint32_t(x.apiAndMulti) & ~1u;
    if (api2 < recorded)
        x.apiAndMulti = api2 | (x.apiAndMulti & ~uintptr_t(0xFFFFFFFEu));
}

void QualifiedNameTable::put(String* name, Namespace* ns, uintptr_t value) {
    Storage* s = storage_;
    Entry* e = s->entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    uintptr_t uriWord = ns ? ns->getUriAndKind() : 0;
    uintptr_t bits = 0;
    for (uint32_t step = 7;; i = (i + step) & mask, step++) {
        Entry& x = e[i];
        if (!x.name) {
            claim(s, x, name, ns, bits);
            break;
        }
        if (x.name != name)
            continue;
        if (x.ns == ns)
            break;
        if (versionMatches(x, ns)) {
            // The entry replaced is the one get(name, ns) answers with.
            if (hasVersions(x))
                i = uint32_t(find(name, ns) - e);
            break;
        }
        // Another namespace under this name: another URI or kind sets the
        // multi-namespace bit, another version of this URI the versions bit,
        // on that entry and on the new one.
        uintptr_t theirs = x.ns ? x.ns->getUriAndKind() : 0;
        uintptr_t bit = theirs != uriWord ? kMultiBit : kVersionsBit;
        x.apiAndMulti |= bit;
        bits |= bit;
    }
    store(s, e[i], ns, value);
}

void QualifiedNameTable::reserve(uint32_t count) {
    // The load stays below the four fifths at which add grows.
    uint64_t wanted = (uint64_t(size_) + count) * 5 / 4 + 1;
    if (count == 0 || wanted <= capacity_)
        return;
    if (wanted > kMaxCapacity)
        GC::GetGC(this)->heap()->abortObjectTooLarge();
    growTo(capacityFor(uint32_t(wanted)));
}

void QualifiedNameTable::grow() {
    // Twice the capacity (a table made without storage starts at 2).
    uint32_t newCap = capacity_ ? capacity_ * 2 : 2;
    if (newCap > kMaxCapacity || newCap < capacity_)
        GC::GetGC(this)->heap()->abortObjectTooLarge();
    growTo(newCap);
}

void QualifiedNameTable::growTo(uint32_t newCap) {
    Storage* fresh = newStorage(newCap);
    Entry* to = fresh->entries();
    uint32_t mask = newCap - 1;
    if (Storage* old = storage_) {
        Entry* from = old->entries();
        for (uint32_t k = 0; k < capacity_; k++) {
            const Entry& x = from[k];
            if (!x.name)
                continue;
            // Entries of the old storage are all distinct, so each goes to
            // the first empty slot: merging by the lookup rule could let an
            // entry of a newer API overwrite one of an older API.
            uint32_t i = startIndex(x.name, mask);
            for (uint32_t step = 7; to[i].name; step++)
                i = (i + step) & mask;
            // The new storage is not reachable yet, and the counts move with
            // the words, so no barrier is needed.
            to[i] = x;
        }
        storage_ = nullptr;
        GC::Free(old);
    }
    // The copy bypassed the barrier: a storage allocated during marking is
    // queued again so the copied references are seen.
    GC::GetGC(this)->writeBarrierForAddress(fresh);
    GC::writeBarrierSlot(&storage_, fresh);
    capacity_ = newCap;
}

} // namespace skarvel
