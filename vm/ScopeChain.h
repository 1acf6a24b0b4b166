// Scope chains: the types of a method's outer scopes (what the verifier and
// the early-bound lookups see) and the scope values a closure or class
// captured when it was created.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// Immutable. Each entry is a Traits pointer with bit 0 set for a `with`
// scope; `fullsize` adds the entries reserved for the scopes a method pushes.
class ScopeTypeChain : public QzGC::GCTraceableObject {
public:
    static constexpr uintptr_t kWithBit = 1;

    // From a null-terminated list of traits (no `with` scopes).
    static ScopeTypeChain* create(QzGC::GC* gc, Traits* owner, Traits* const* traitsList);
    // The outer chain's entries, then `count` scope entries (Traits* with the
    // `with` bit), then `append` (counted in the size) and `extra` (only in
    // the full size); null skips either.
    static ScopeTypeChain* create(QzGC::GC* gc, Traits* owner, const ScopeTypeChain* outer,
                                        const uintptr_t* scopeEntries, int32_t count, Traits* append,
                                        Traits* extra);
    static ScopeTypeChain* createEmpty(QzGC::GC* gc, Traits* owner);

    // Same entries, another owner; itself when the owner is unchanged.
    ScopeTypeChain* cloneWithNewTraits(QzGC::GC* gc, Traits* owner) const;
    bool equals(const ScopeTypeChain* other) const;

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    int32_t size() const { return size_; }
    int32_t fullsize() const { return fullsize_; }
    Traits* traits() const { return traits_; }
    Traits* getScopeTraitsAt(int32_t i) const { return reinterpret_cast<Traits*>(entries()[i] & ~kWithBit); }
    bool getScopeIsWithAt(int32_t i) const { return (entries()[i] & kWithBit) != 0; }
    uintptr_t entryAt(int32_t i) const { return entries()[i]; }

    // "[" entries "]" with "w:" before `with` scopes; `label` first.
    void print(PrintWriter& out, const char* label) const;

private:
    ScopeTypeChain(int32_t size, int32_t fullsize, Traits* traits)
        : size_(size), fullsize_(fullsize), traits_(traits) {}
    static ScopeTypeChain* allocate(QzGC::GC* gc, int32_t size, int32_t fullsize, Traits* traits);
    const uintptr_t* entries() const { return reinterpret_cast<const uintptr_t*>(this + 1); }
    uintptr_t* entries() { return reinterpret_cast<uintptr_t*>(this + 1); }

    int32_t size_;
    int32_t fullsize_;
    Traits* traits_;
};

// One scope atom per entry of its type chain; entry 0 is the global object
// of the defining script. Atoms are stored with the counting barrier.
class ScopeChain : public QzGC::GCTraceableObject {
public:
    // Copies the outer chain's atoms into entries 0..outer.size-1, then the
    // atoms of `inner` (when given) into the rest, which otherwise start as
    // undefined.
    static ScopeChain* create(QzGC::GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                              const ScopeChain* outer, Namespace* dxns, const Atom* inner = nullptr);
    // The same chain built in `mem` (zeroed, bytesFor(scopeTraits) long)
    // inside another collected item, which traces it with its own fields
    // (gcTrace) and frees it with itself: nothing may mark it on its own.
    static ScopeChain* createIn(void* mem, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                                const ScopeChain* outer, Namespace* dxns, const Atom* inner);
    static size_t bytesFor(const ScopeTypeChain* scopeTraits) {
        return sizeof(ScopeChain) + sizeof(Atom) * size_t(scopeTraits->size());
    }
    // Itself when vtable and AbcEnv are unchanged; without a type chain the
    // new vtable's traits give it.
    ScopeChain* cloneWithNewVTable(QzGC::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                   const ScopeTypeChain* scopeTraits = nullptr);

    // The verifier's step for newclass (0x58) and newfunction (0x40), run
    // before the instruction goes on down the writer chain: fixes the static
    // scope of the class (`classTraits`) or of function `index` of the pool
    // from the scope type chain of the method being verified (state->info)
    // and the frame's scope entries. Mismatches raise VerifyError 1107.
    static void create(Toplevel* toplevel, const FrameState* state, int32_t opcode, uint32_t index,
                       Traits* classTraits);

    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    VTable* vtable() const { return vtable_; }
    AbcEnv* abcEnv() const { return abcEnv_; }
    const ScopeTypeChain* scopeTraits() const { return scopeTraits_; }
    Namespace* getDefaultNamespace() const { return defaultXmlNamespace_; }
    void setDefaultNamespace(Namespace* ns);
    int32_t getSize() const { return scopeTraits_->size(); }
    Atom getScope(int32_t i) const { return scopes()[i]; }
    void setScope(QzGC::GC* gc, int32_t i, Atom value);
    // The same store, for chains still private to their creator.
    void setScopeInit(QzGC::GC* gc, int32_t i, Atom value) { setScope(gc, i, value); }
    bool isEmpty() const { return getSize() == 0; }
    // Drops the counts the chain holds (its scope atoms and namespace), for a
    // chain about to be freed explicitly.
    void release();

private:
    ScopeChain(VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits)
        : vtable_(vtable), abcEnv_(abcEnv), scopeTraits_(scopeTraits) {}
    const Atom* scopes() const { return reinterpret_cast<const Atom*>(this + 1); }
    Atom* scopes() { return reinterpret_cast<Atom*>(this + 1); }

    VTable* vtable_;
    AbcEnv* abcEnv_;
    const ScopeTypeChain* scopeTraits_;
    Namespace* defaultXmlNamespace_ = nullptr;
};

} // namespace skarvel
