// The name operand of bytecode and of native lookups: a name, a namespace or
// a namespace set, and flags saying which parts come at run time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QzGC {
class GC;
}

namespace skarvel {

class Namespace;
class NamespaceSet;
class PrintWriter;
class String;

class Multiname {
public:
    enum Flags : uint32_t {
        kAttribute = 0x01,
        kQualified = 0x02,
        kRuntimeNamespace = 0x04,
        kRuntimeName = 0x08,
        kNamespaceSet = 0x10,
        kParameterized = 0x20,
    };

    Multiname() = default;
    // A qualified name; a null name means any name, a null namespace any namespace.
    Multiname(Namespace* ns, String* name, bool attribute = false)
        : name_(name), ns_(ns), flags_(kQualified | (attribute ? uint32_t(kAttribute) : 0u)) {}
    Multiname(const NamespaceSet* set, String* name, bool attribute = false)
        : name_(name), ns_(set), flags_(kNamespaceSet | (attribute ? uint32_t(kAttribute) : 0u)) {}

    String* getName() const { return name_; }
    uint32_t getFlags() const { return flags_; }
    uint32_t getNext() const { return next_; }

    bool isAttr() const { return (flags_ & kAttribute) != 0; }
    bool isQName() const { return (flags_ & kQualified) != 0; }
    bool isRtns() const { return (flags_ & kRuntimeNamespace) != 0; }
    bool isRtname() const { return (flags_ & kRuntimeName) != 0; }
    bool isNsset() const { return (flags_ & kNamespaceSet) != 0; }
    bool isParameterized() const { return (flags_ & kParameterized) != 0; }
    bool isAnyName() const { return !isRtname() && name_ == nullptr; }
    bool isAnyNamespace() const { return !isRtns() && !isNsset() && ns_ == nullptr; }

    // The namespace of a single-namespace name, or the i-th of a set.
    Namespace* getNamespace(uint32_t i = 0) const;
    const NamespaceSet* getNsset() const { return isNsset() ? static_cast<const NamespaceSet*>(ns_) : nullptr; }
    uint32_t namespaceCount() const;

    void setName(String* name) { name_ = name; }
    void setNamespace(Namespace* ns) {
        ns_ = ns;
        flags_ &= ~uint32_t(kNamespaceSet);
    }
    void setNsset(const NamespaceSet* set) {
        ns_ = set;
        flags_ |= kNamespaceSet;
    }
    void setFlags(uint32_t flags) { flags_ = flags; }
    void setAttr(bool on) { flags_ = on ? (flags_ | kAttribute) : (flags_ & ~uint32_t(kAttribute)); }
    void setRtns() { flags_ |= kRuntimeNamespace; }
    void setRtname() { flags_ |= kRuntimeName; }
    void setNext(uint32_t next) { next_ = next; }

    // The name test of this multiname (the pattern) against a qualified
    // name (may be null). Namespaces compare by URI and kind only: API
    // versions are not considered.
    bool matches(const Multiname* qname) const;

    // The display form of messages and dumps. For a namespace set, mode 0
    // writes "{list}::name", mode 1 the name alone and mode 2 the list alone.
    enum FormatMode { kFormatFull = 0, kFormatNameOnly = 1, kFormatNamespacesOnly = 2 };
    void format(PrintWriter& out, int mode = kFormatFull) const;
    void formatNameOnly(PrintWriter& out) const { format(out, kFormatNameOnly); }
    // The name alone for a public namespace (or any non-public-kind one when
    // hiding), else "@" for attributes, the URI, "::" and the name.
    static void formatQName(PrintWriter& out, const Namespace* ns, const String* name, bool attr, bool hideNonPublic);
    // "uri::name" for a public-kind namespace with a URI, else the bare name.
    static void formatName(PrintWriter& out, const Namespace* ns, const String* name);

private:
    friend class TracedMultiname;
    void formatNamePart(PrintWriter& out) const;

    String* name_ = nullptr;
    const void* ns_ = nullptr;
    uint32_t flags_ = 0;
    uint32_t next_ = 0;
};

// A multiname held inside a collected object: its stores go through the
// barriers (counted for the name and a single namespace, plain for a set),
// and the owner's tracer calls gcTrace.
class TracedMultiname {
public:
    TracedMultiname() = default;
    ~TracedMultiname();
    TracedMultiname(const TracedMultiname&) = delete;
    TracedMultiname& operator=(const TracedMultiname&) = delete;

    const Multiname& get() const { return mn_; }
    operator const Multiname&() const { return mn_; }
    void setMultiname(const Multiname& other);
    void gcTrace(QzGC::GC* gc) const;

private:
    Multiname mn_;
};

} // namespace skarvel
