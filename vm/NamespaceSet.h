// An immutable list of namespaces, searched in order by unqualified names.
#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace skarvel {

class Namespace;
class PrintWriter;

// One word with the count shifted left by one (bit 0: a public namespace is
// in the set), then the namespace pointers. Filled once when created and
// never changed, so sets can be shared between names.
class NamespaceSet : public QzGC::GCTraceableObject {
public:
    // Largest count a set can hold (the count shares its word with a flag).
    static constexpr uint32_t kMaxCount = 0x7FFFFFFF / sizeof(void*);

    // A set of `count` namespaces copied from `list` (null entries are
    // kept as null). Null when count exceeds kMaxCount.
    static const NamespaceSet* create(QzGC::GC* gc, Namespace* const* list, uint32_t count);
    static const NamespaceSet* createSingle(QzGC::GC* gc, Namespace* ns);

    uint32_t count() const { return countAndPublic_ >> 1; }
    bool containsAnyPublicNamespace() const { return (countAndPublic_ & 1) != 0; }
    Namespace* nsAt(uint32_t i) const { return i < count() ? namespaces()[i] : nullptr; }
    // The count() namespaces in order.
    Namespace* const* list() const { return namespaces(); }

    // "{" then each namespace as "public" or its URI, separated by ",", then "}".
    void print(PrintWriter& out) const;
    // The same list without the braces.
    void printList(PrintWriter& out) const;

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

private:
    explicit NamespaceSet(uint32_t count) : countAndPublic_(count << 1) {}
    Namespace* const* namespaces() const { return reinterpret_cast<Namespace* const*>(this + 1); }
    Namespace** namespaces() { return reinterpret_cast<Namespace**>(this + 1); }

    uint32_t countAndPublic_;
};

} // namespace skarvel
