/*
 * Implements the namespace value, which packs its URI pointer and kind into one word so that both
 * compare in a single step. The prefix is a tagged atom word. Because neither word is a plain
 * pointer, the constructor and destructor count the strings by hand, and the tracer strips the
 * kind before marking the URI.
 */
#include "vm/Namespace.h"

#include "vm/InternTables.h"
#include "vm/SampleNewObject.h"
#include "vm/PrintWriter.h"
#include "vm/String.h"

namespace skarvel {

using QzGC::GC;

namespace {

// Undefined has another tag, and the null string atom strips to a null pointer, so both give null.
String* prefixString(uintptr_t atom) {
    return (atom & 7) == Namespace::kStringTag ? reinterpret_cast<String*>(atom & ~uintptr_t(7)) : nullptr;
}

} // namespace

Namespace::Namespace(uintptr_t prefix, String* uri, Kind kind, int32_t api) : api_(api) {
    // The words hold tags, so they are counted by hand around the slot barrier.
    if (String* p = prefixString(prefix))
        p->incrementRef();
    GC::writeBarrierSlot(&prefix_, reinterpret_cast<const void*>(prefix));
    if (uri)
        uri->incrementRef();
    // The kind sits in the three low bits, which an 8-byte aligned String leaves free: a URI at
    // 0x1000 with kind 3 is stored as 0x1003.
    GC::writeBarrierSlot(&uriAndKind_, reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(uri) | (uintptr_t(kind) & 7)));
#if !defined(QEL_VM_DIAGNOSTICS) || QEL_VM_DIAGNOSTICS
    sampleNewObject(this, kSampledNamespace); // a single flag test without a sampler or trace
#endif
}

// Each pointer is read out and its slot cleared before the count drops, so the slot never refers
// to a string that may just have been freed.
Namespace::~Namespace() {
    String* p = prefixString(prefix_);
    prefix_ = kUndefinedAtom;
    if (p)
        RCObject::decrementRefAt(p);
    String* u = getURI();
    uriAndKind_ = 0;
    if (u)
        RCObject::decrementRefAt(u);
    api_ = 0;
}

bool Namespace::gcTrace(GC* gc, size_t) {
    gc->markAtom(prefix_);
    gc->markExact(getURI());
    return false;
}

bool Namespace::isPublic() const {
    const String* u = getURI();
    return getKind() == kPublic && (u == nullptr || u->length() == 0);
}

bool Namespace::hasPrefix() const {
    const String* p = prefixString(prefix_);
    return p && p->isInterned() && p->length() != 0;
}

// Stricter than Multiname::matches(), as the API version must agree too. An undefined prefix is 4
// and passes the test below; the null string atom is 2 and does not.
bool Namespace::equals(const Namespace* other) const {
    if (this == other)
        return true;
    if (!other)
        return false;
    // A prefix word below 4 is a null atom: such namespaces (private ones)
    // are equal only to themselves.
    if (prefix_ >= 4 && other->prefix_ >= 4)
        return uriAndKind_ == other->uriAndKind_ && api_ == other->api_;
    return false;
}

uint64_t Namespace::bytesUsed() const {
    uint64_t n = sizeof(Namespace);
    if (const String* p = prefixString(prefix_))
        n += p->bytesUsed();
    if (const String* u = getURI())
        n += u->bytesUsed();
    return n;
}

uintptr_t Namespace::nextName(InternTables& tables, int32_t index) {
    if (index == 1)
        return stringAtom(tables.internConstantStringLatin1("uri"));
    if (index == 2)
        return stringAtom(tables.internConstantStringLatin1("prefix"));
    return kNullStringAtom;
}

// Pairs with nextName() while nextNameIndex() steps 0, 1, 2 and back to 0. A null URI comes out as
// the null string atom.
uintptr_t Namespace::nextValue(int32_t index) const {
    if (index == 1)
        return stringAtom(getURI());
    if (index == 2)
        return prefix_;
    return kUndefinedAtom;
}

// Kind and prefix are left out, so namespaces differing only in those print alike.
void Namespace::print(PrintWriter& out) const { out.writeString(getURI()); }

} // namespace skarvel
