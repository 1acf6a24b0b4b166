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

bool QualifiedNameTable::entryMatches(const Entry& e, const String* name, const Namespace* ns) {
    if (e.name != name)
        return false;
    if (e.ns == ns)
        return true;
    // A public name entered for an older API is seen by any newer one; one
    // the built-in blocks keep to themselves only through a namespace of
    // theirs.
    return ns && e.ns && e.ns->getUriAndKind() == ns->getUriAndKind() && e.ns->getKind() == Namespace::kPublic &&
           ns->getApi() >= smallestApi(e) && e.ns->isBuiltinOnly() == ns->isBuiltinOnly();
}

uintptr_t QualifiedNameTable::get(const String* name, const Namespace* ns) const {
    if (!storage_ || !name)
        return 0;
    const Entry* e = entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    for (uint32_t step = 7; e[i].name; step++) {
        if (entryMatches(e[i], name, ns))
            return e[i].value;
        i = (i + step) & mask;
    }
    return 0;
}

bool QualifiedNameTable::containsName(const String* name) const {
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
        if (e[i].name != name)
            continue;
        bool hit = false;
        for (uint32_t k = 0; k < n && !hit; k++)
            hit = entryMatches(e[i], name, set->nsAt(k));
        if (!hit)
            continue;
        if (!found) {
            found = &e[i];
            if (!(e[i].apiAndMulti & kMultiBit))
                return found;
        } else if (e[i].value != found->value) {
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
    // The first entry of the chain that matches a namespace is get's answer
    // for it, so each namespace is answered once.
    for (uint32_t step = 7; e[i].name && open; i = (i + step) & mask, step++) {
        if (e[i].name != name)
            continue;
        for (uint64_t rest = open; rest; rest &= rest - 1) {
            uint32_t k = uint32_t(__builtin_ctzll(rest));
            if (k < n && entryMatches(e[i], name, nss[k])) {
                values[k] = e[i].value;
                open &= ~(uint64_t(1) << k);
            }
        }
    }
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

void QualifiedNameTable::put(String* name, Namespace* ns, uintptr_t value) {
    GC* gc = GC::GetGC(this);
    Storage* s = storage_;
    Entry* e = s->entries();
    uint32_t mask = capacity_ - 1;
    uint32_t i = startIndex(name, mask);
    uintptr_t uriWord = ns ? ns->getUriAndKind() : 0;
    bool multi = false;
    for (uint32_t step = 7;; i = (i + step) & mask, step++) {
        Entry& x = e[i];
        if (!x.name) {
            gc->writeBarrierRC(s, &x.name, name);
            gc->writeBarrierRC(s, &x.ns, ns);
            size_++;
            x.apiAndMulti = kInitialApiWord | (multi ? kMultiBit : 0);
            break;
        }
        if (x.name != name)
            continue;
        if (entryMatches(x, name, ns))
            break;
        uintptr_t theirs = x.ns ? x.ns->getUriAndKind() : 0;
        if (theirs != uriWord) {
            x.apiAndMulti |= kMultiBit;
            multi = true;
        }
    }
    Entry& x = e[i];
    if (kind_ == kObjects)
        gc->writeBarrier(s, &x.value, reinterpret_cast<const void*>(value));
    else
        x.value = value;
    uint32_t api2 = uint32_t(ns ? ns->getApi() : 0) << 1;
    uint32_t recorded = uint32_t(x.apiAndMulti) & ~1u;
    if (api2 < recorded)
        x.apiAndMulti = api2 | (x.apiAndMulti & kMultiBit);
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
