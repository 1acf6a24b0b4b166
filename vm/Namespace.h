// An interned namespace value: URI with kind, optional prefix, API version.
#pragma once

#include "vm/ScriptableBase.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class InternTables;
class PrintWriter;
class String;

class Namespace : public ScriptableBase {
public:
    enum Kind : int32_t {
        kPublic = 0,
        kProtected = 1,
        kPackageInternal = 2,
        kPrivate = 3,
        kExplicit = 4,
        kStaticProtected = 5,
    };
    // Atom words the prefix can hold (kept local until the atom header exists).
    static constexpr uintptr_t kNamespaceTag = 3;
    static constexpr uintptr_t kStringTag = 2;
    static constexpr uintptr_t kNullStringAtom = 2;
    static constexpr uintptr_t kUndefinedAtom = 4;
    static uintptr_t stringAtom(const String* s) { return s ? (reinterpret_cast<uintptr_t>(s) | kStringTag) : kNullStringAtom; }

    // `uri` must be interned; `prefix` is a string atom, undefined, or the
    // null string atom (private names).
    Namespace(uintptr_t prefix, String* uri, Kind kind, int32_t api);
    ~Namespace() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    uintptr_t getPrefix() const { return prefix_; }
    String* getURI() const { return reinterpret_cast<String*>(uriAndKind_ & ~uintptr_t(7)); }
    Kind getKind() const { return Kind(uriAndKind_ & 7); }
    int32_t getApi() const { return api_; }
    // The URI pointer with the kind in its low bits: equal words mean the
    // same URI and kind, compared without looking at text.
    uintptr_t getUriAndKind() const { return uriAndKind_; }
    uintptr_t toAtom() const { return reinterpret_cast<uintptr_t>(this) | kNamespaceTag; }
    // A namespace the built-in blocks keep to themselves (a built-in block's
    // package-internal or private one, or one of a closed URI): other code
    // that names its kind and URI gets a twin of its own instead.
    bool isBuiltinOnly() const { return builtinOnly_; }
    void markBuiltinOnly() { builtinOnly_ = true; }
    // The namespace content gets in place of a built-in-only one; never
    // interned (the intern table keeps the one it stands beside).
    bool isTwin() const { return twin_; }
    void markTwin() { twin_ = true; }

    bool isPublic() const;
    bool hasPrefix() const;
    bool equals(const Namespace* other) const;
    uint64_t bytesUsed() const;
    // for-in over a namespace: index 1 is "uri", index 2 is "prefix".
    static int32_t nextNameIndex(int32_t index) { return index == 0 || index == 1 ? index + 1 : 0; }
    // The name atom of an index (the null string atom past the end).
    static uintptr_t nextName(InternTables& tables, int32_t index);
    // The URI as a string atom, the prefix atom, or undefined.
    uintptr_t nextValue(int32_t index) const;
    // Writes the URI.
    void print(PrintWriter& out) const;

    // Natives of the script class Namespace: the prefix atom and the URI.
    uintptr_t get_prefix() const { return prefix_; }
    String* get_uri() const { return getURI(); }

private:
    uintptr_t prefix_ = kUndefinedAtom;
    uintptr_t uriAndKind_ = 0;
    int32_t api_ = 0;
    bool builtinOnly_ = false;
    bool twin_ = false;
};

} // namespace skarvel
