// The open-addressing table from (name, namespace) to a value behind the
// bindings of types and the named classes and scripts of pools and domains.
#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace skarvel {

class Multiname;
class Namespace;
class NamespaceSet;
class String;

// Names and URIs are interned, so every comparison here is of pointers.
class QualifiedNameTable : public QzGC::GCTraceableObject {
public:
    // Bindings tables hold plain binding words; object tables hold collected
    // pointers stored through the write barrier.
    enum ValueKind { kBindings, kObjects };

    struct Entry {
        String* name;          // 0 marks an empty entry
        Namespace* ns;
        uintptr_t value;
        // bit 0: multi-namespace; bits 1-31: smallest API; bit 32: another
        // entry of this name has the same URI and kind (another API version)
        uintptr_t apiAndMulti;
    };
    static constexpr uintptr_t kMultiBit = 1;
    static constexpr uintptr_t kVersionsBit = uintptr_t(1) << 32;
    static_assert(sizeof(uintptr_t) == 8, "the versions bit sits above the API word");
    static constexpr uintptr_t kAmbiguous = ~uintptr_t(0);
    // Largest capacity: keeps the storage size and the index arithmetic in range.
    static constexpr uint32_t kMaxCapacity = 1u << 26;

    // Storage of the next power of two at or above `capacity` (at least 2);
    // none for 0 (the first add allocates it).
    QualifiedNameTable(ValueKind kind, uint32_t capacity);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // The value bound to (name, ns), or 0.
    uintptr_t get(const String* name, const Namespace* ns) const;
    // Whether any entry has this name, in any namespace (one probe chain).
    bool containsName(const String* name) const;
    // The entry binding `name` in one of the set's namespaces, notFound()
    // (all zero) or ambiguous() (value all ones).
    const Entry* getMulti(const String* name, const NamespaceSet* set) const;
    uintptr_t getMultiname(const Multiname& mn, Namespace*& ns) const;
    // What get(name, nss[k]) answers for each k whose bit is set in `open`
    // (n at most 64), in one walk of the name's probe chain: values[k] is set
    // for the bits cleared on return; the bits left set are those get would
    // answer 0 for.
    void getEach(const String* name, Namespace* const* nss, uint32_t n, uint64_t& open, uintptr_t* values) const;
    uintptr_t getFirstByName(const String* name, Namespace*& ns) const;
    // 1 + index of the first used entry at or after `index`, or 0.
    uint32_t next(uint32_t index) const;
    const Entry& entryAt(uint32_t index) const;
    void add(String* name, Namespace* ns, uintptr_t value);
    // add(name, ns, value) unless get(name, ns) answers already (then false,
    // nothing changes). Where the name has no entry yet and the table has
    // room, one walk of its probe chain (a block registering its names);
    // otherwise get then add.
    bool addIfUnbound(String* name, Namespace* ns, uintptr_t value);
    // Room for `count` more entries without a rehash on the way (a block
    // about to register that many names).
    void reserve(uint32_t count);

    uint32_t size() const { return size_; }
    uint32_t capacity() const { return capacity_; }
    static const Entry& notFound();
    static const Entry& ambiguous();
    static int32_t smallestApi(const Entry& e) { return int32_t(uint32_t(e.apiAndMulti)) >> 1; }
    // Read as the low bit of the upper half: a test of memory, not of a
    // 64-bit constant held in a register through the probe loops.
    static bool hasVersions(const Entry& e) {
        static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bit 32 is the low bit of byte 4");
        return reinterpret_cast<const unsigned char*>(&e.apiAndMulti)[4] & 1u;
    }

private:
    class Storage;
    Entry* entries() const;
    static uint32_t startIndex(const String* name, uint32_t mask) {
        return uint32_t((reinterpret_cast<uintptr_t>(name) >> 3) & 0x0FFFFFFF) & mask;
    }
    static bool entryMatches(const Entry& e, const String* name, const Namespace* ns);
    static bool versionMatches(const Entry& e, const Namespace* ns);
    // The entry get answers with for (name, ns), or none.
    const Entry* find(const String* name, const Namespace* ns) const;
    static const Entry* findIn(const Entry* e, uint32_t mask, const String* name, const Namespace* ns);
    static uintptr_t findValueIn(const Entry* e, uint32_t mask, const String* name, const Namespace* ns);
    Storage* newStorage(uint32_t capacity);
    void put(String* name, Namespace* ns, uintptr_t value);
    // put's two halves: an empty entry taken for (name, ns), and the value
    // (with the smallest API) stored into the entry put settled on.
    void claim(Storage* s, Entry& x, String* name, Namespace* ns, uintptr_t bits);
    void store(Storage* s, Entry& x, Namespace* ns, uintptr_t value);
    void grow();
    void growTo(uint32_t newCap);

    Storage* storage_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    ValueKind kind_;
};

} // namespace skarvel
