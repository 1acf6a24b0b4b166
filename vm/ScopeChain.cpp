/*
 * Builds two kinds of scope chain: immutable type chains, whose entries are traits words, and
 * value chains, which hold one atom per counted type entry. Both store their entries inline after
 * the object header, so a value chain takes its length from a finished type chain. During
 * verification the void ScopeChain::create derives type chains from the frame state and attaches
 * them to class traits or to a method. The other create fills a value chain from an outer one.
 * Value chains hold reference counts that release gives back; type chains hold plain traced
 * pointers.
 */
#include "vm/ScopeChain.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/FrameState.h"
#include "vm/MethodInfo.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <new>

namespace skarvel {

// ---- ScopeTypeChain ------------------------------------------------------------

ScopeTypeChain* ScopeTypeChain::allocate(QzGC::GC* gc, int32_t size, int32_t fullsize, Traits* traits) {
    // Sized by the full size, because the reserved entries are stored too: size 3 with full size 4
    // needs four words after the header.
    size_t bytes = sizeof(ScopeTypeChain) + sizeof(uintptr_t) * size_t(fullsize);
    void* mem = gc->alloc(bytes, QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    // Entries are written before the chain is reachable: no barrier needed.
    return ::new (mem) ScopeTypeChain(size, fullsize, traits);
}

ScopeTypeChain* ScopeTypeChain::create(QzGC::GC* gc, Traits* owner, Traits* const* traitsList) {
    int32_t n = 0;
    // A null list gives an empty chain, the same as a list that starts with null.
    while (traitsList && traitsList[n])
        n++;
    ScopeTypeChain* c = allocate(gc, n, n, owner);
    for (int32_t i = 0; i < n; i++)
        c->entries()[i] = reinterpret_cast<uintptr_t>(traitsList[i]);
    return c;
}

ScopeTypeChain* ScopeTypeChain::create(QzGC::GC* gc, Traits* owner, const ScopeTypeChain* outer,
                                       const uintptr_t* scopeEntries, int32_t count, Traits* append,
                                       Traits* extra) {
    // With an outer size of 2, one scope entry and both `append` and `extra` given, size is 4 and
    // full size 5. Slots 0 and 1 come from the outer chain, 2 is the scope entry, 3 `append` and 4
    // `extra`.
    int32_t outerSize = outer ? outer->size() : 0;
    int32_t size = outerSize + count + (append ? 1 : 0);
    int32_t fullsize = size + (extra ? 1 : 0);
    ScopeTypeChain* c = allocate(gc, size, fullsize, owner);
    int32_t j = 0;
    // Stops at the outer chain's size, not its full size, so an entry reserved there is not
    // inherited.
    for (int32_t i = 0; i < outerSize; i++)
        c->entries()[j++] = outer->entryAt(i);
    for (int32_t i = 0; i < count; i++)
        c->entries()[j++] = scopeEntries[i];
    if (append)
        c->entries()[j++] = reinterpret_cast<uintptr_t>(append);
    if (extra)
        c->entries()[j++] = reinterpret_cast<uintptr_t>(extra);
    return c;
}

ScopeTypeChain* ScopeTypeChain::createEmpty(QzGC::GC* gc, Traits* owner) { return allocate(gc, 0, 0, owner); }

ScopeTypeChain* ScopeTypeChain::cloneWithNewTraits(QzGC::GC* gc, Traits* owner) const {
    // Sharing is possible because chains never change once built; the cast only drops const for
    // the return type.
    if (owner == traits_)
        return const_cast<ScopeTypeChain*>(this);
    ScopeTypeChain* c = allocate(gc, size_, fullsize_, owner);
    // Copies raw words up to the full size, so `with` bits and reserved entries carry over.
    for (int32_t i = 0; i < fullsize_; i++)
        c->entries()[i] = entries()[i];
    return c;
}

bool ScopeTypeChain::equals(const ScopeTypeChain* other) const {
    if (this == other)
        return true;
    // Owners are not compared: chains with the same entries but different owners count as equal.
    if (!other || size_ != other->size_ || fullsize_ != other->fullsize_)
        return false;
    for (int32_t i = 0; i < fullsize_; i++)
        if (entries()[i] != other->entries()[i])
            return false;
    return true;
}

bool ScopeTypeChain::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(traits_);
    // The `with` bit must be cleared first, since the tagged word is not the address of the
    // object. Reserved entries are traced as well.
    for (int32_t i = 0; i < fullsize_; i++)
        gc->markExact(reinterpret_cast<const void*>(entries()[i] & ~kWithBit));
    return false;
}

void ScopeTypeChain::print(PrintWriter& out, const char* label) const {
    if (label)
        out.write(label).write(" ");
    out.write("[");
    for (int32_t i = 0; i < fullsize_; i++) {
        if (i)
            out.write(", ");
        if (getScopeIsWithAt(i))
            out.write("w:");
        if (Traits* t = getScopeTraitsAt(i))
            t->format(out);
        else
            out.write("*");
    }
    out.write("]\n");
}

// ---- ScopeChain ----------------------------------------------------------------

ScopeChain* ScopeChain::create(QzGC::GC* gc, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                               const ScopeChain* outer, Namespace* dxns, const Atom* inner) {
    void* mem = gc->alloc(bytesFor(scopeTraits), QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    return createIn(mem, vtable, abcEnv, scopeTraits, outer, dxns, inner);
}

ScopeChain* ScopeChain::createIn(void* mem, VTable* vtable, AbcEnv* abcEnv, const ScopeTypeChain* scopeTraits,
                                 const ScopeChain* outer, Namespace* dxns, const Atom* inner) {
    // Uses the counted size only, so reserved type entries get no atom.
    int32_t size = scopeTraits->size();
    ScopeChain* sc = ::new (mem) ScopeChain(vtable, abcEnv, scopeTraits);
    Atom* scopes = sc->scopes();
    int32_t outerSize = outer ? outer->getSize() : 0;
    // Keeps the copy inside the new chain: an outer chain of 5 atoms under a type chain of size 3
    // gives its first 3.
    if (outerSize > size)
        outerSize = size;
    // The chain is fresh memory and nothing is allocated before these
    // stores: it cannot have been marked yet, so they need no barrier (the
    // new values are still counted). The same holds for the namespace.
    auto init = [scopes](int32_t i, Atom value) {
        if (QzGC::RCObject* n = countedObjectOf(value))
            n->incrementRef();
        scopes[i] = value;
    };
    for (int32_t i = 0; i < outerSize; i++)
        init(i, outer->getScope(i));
    // `inner` is indexed from zero: with 2 outer atoms and size 4, slots 2 and 3 take inner[0] and
    // inner[1]. It must therefore hold at least size minus outerSize atoms.
    for (int32_t i = outerSize; i < size; i++)
        init(i, inner ? inner[i - outerSize] : undefinedAtom);
    if (dxns) {
        QzGC::incrementRefOf(dxns);
        sc->defaultXmlNamespace_ = dxns;
    }
    return sc;
}

ScopeChain* ScopeChain::cloneWithNewVTable(QzGC::GC* gc, VTable* vtable, AbcEnv* abcEnv,
                                           const ScopeTypeChain* scopeTraits) {
    // In this case a `scopeTraits` argument is ignored.
    if (vtable == vtable_ && abcEnv == abcEnv_)
        return this;
    if (!scopeTraits)
        scopeTraits = scopeTraits_->cloneWithNewTraits(gc, vtable->traits());
    // Passing this chain as the outer one copies its atoms and takes a fresh count on each counted
    // one, so both chains can be released independently.
    return create(gc, vtable, abcEnv, scopeTraits, this, defaultXmlNamespace_);
}

bool ScopeChain::gcTrace(QzGC::GC* gc, size_t) {
    gc->markExact(vtable_);
    gc->markExact(abcEnv_);
    gc->markExact(scopeTraits_);
    gc->markExact(defaultXmlNamespace_);
    // The atom count is not stored in the chain; it comes from the type chain.
    int32_t n = scopeTraits_ ? scopeTraits_->size() : 0;
    for (int32_t i = 0; i < n; i++)
        gc->markAtom(scopes()[i]);
    return false;
}

void ScopeChain::release() {
    int32_t n = scopeTraits_ ? scopeTraits_->size() : 0;
    releaseAtoms(scopes(), size_t(n));
    if (Namespace* ns = defaultXmlNamespace_) {
        // Cleared before the count is dropped, so the chain never points to a namespace that this
        // drop may free, and a second call cannot drop it twice.
        defaultXmlNamespace_ = nullptr;
        QzGC::decrementRefOf(ns);
    }
}

// The barrier's container is the item holding the chain, which is the
// chain itself unless it was built inside another item.
void ScopeChain::setDefaultNamespace(Namespace* ns) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    gc->writeBarrierRC(gc->findObjectStart(this), &defaultXmlNamespace_, ns);
}

void ScopeChain::setScope(QzGC::GC* gc, int32_t i, Atom value) {
    // The index is not checked here; it must be below getSize().
    atomWriteBarrier(gc, gc->findObjectStart(this), &scopes()[i], value);
}

// ---- The verifier's scope step ----------------------------------------------------

namespace {

constexpr int32_t kOpNewFunction = 0x40;
constexpr int32_t kOpNewClass = 0x58;

// The method's scope type chain extended by the frame's scope entries, with
// `extra` reserved after them (it does not count in the size).
ScopeTypeChain* extendCurrent(QzGC::GC* gc, const FrameState* state, Traits* owner, Traits* extra) {
    const ScopeTypeChain* outer = state->info ? state->info->declaringScope() : nullptr;
    int32_t count = state->scopeDepth;
    uintptr_t small[16];
    // Up to 16 entries fit in the stack array. Larger counts use a temporary heap array, which can
    // be deleted right after the chain is created because the words are copied.
    uintptr_t* entries = count <= 16 ? small : static_cast<uintptr_t*>(::operator new(sizeof(uintptr_t) * size_t(count)));
    for (int32_t i = 0; i < count; i++) {
        const FrameValue& v = state->scopeValue(i);
        // An untyped `with` scope becomes the word 1, which reads back as null traits with the
        // `with` bit set.
        entries[i] = reinterpret_cast<uintptr_t>(v.traits) | (v.isWith ? ScopeTypeChain::kWithBit : 0);
    }
    ScopeTypeChain* c = ScopeTypeChain::create(gc, owner, outer, entries, count, nullptr, extra);
    if (entries != small)
        ::operator delete(entries);
    return c;
}

} // namespace

void ScopeChain::create(Toplevel* toplevel, const FrameState* state, int32_t opcode, uint32_t index,
                        Traits* classTraits) {
    AvmCore* core = toplevel->core();
    QzGC::GC* gc = core->gc;
    MethodInfo* verifying = state->info;
    bool verbose = core->isVerbose(AvmCore::VB_verify, verifying);

    if (opcode == kOpNewClass) {
        Traits* ctraits = classTraits;
        Traits* itraits = ctraits->getItraits();
        // The class traits are only reserved here: two frame scopes and no outer chain give size 2
        // and full size 3.
        ScopeTypeChain* cscope = extendCurrent(gc, state, ctraits, ctraits);
        if (state->stackDepth > 0) {
            // The base class value; an untyped value cannot be checked here.
            Traits* baseCTraits = state->peek(0).traits;
            Traits* declaredBase = itraits ? itraits->getBase() : nullptr;
            // The class on the stack must produce exactly the declared base's instance traits.
            if (baseCTraits && baseCTraits->getItraits() != declaredBase)
                toplevel->throwVerifyError(1107);
        }
        // The class scope's reserved entry is not inherited, so the class traits are appended as a
        // counted one. Continuing from size 2, the instance chain has size 3 and full size 4, with
        // the instance traits last.
        ScopeTypeChain* iscope = ScopeTypeChain::create(gc, itraits, cscope, nullptr, 0, ctraits, itraits);
        ctraits->resolveWithSupertypes(toplevel);
        if (itraits)
            itraits->resolveWithSupertypes(toplevel);
        // When the class already has a scope, the new chains serve only for comparison and the
        // existing ones stay in place.
        if (const ScopeTypeChain* existing = ctraits->getDeclaringScope()) {
            if (!existing->equals(cscope) || !itraits || !itraits->getDeclaringScope() ||
                !itraits->getDeclaringScope()->equals(iscope))
                toplevel->throwVerifyError(1107);
        } else {
            ctraits->setDeclaringScope(cscope);
            if (itraits)
                itraits->setDeclaringScope(iscope);
        }
        if (verbose)
            cscope->print(core->console(), "class-scope");
        return;
    }

    if (opcode == kOpNewFunction) {
        PoolObject* pool = verifying->pool();
        MethodInfo* f = pool->getMethodInfo(index);
        if (!f)
            toplevel->throwVerifyError(1107);
        Traits* fnTraits = core->traits ? core->traits->function_itraits : nullptr;
        // Function is the chain's owner only: a closure's body may push any scope.
        ScopeTypeChain* fscope = extendCurrent(gc, state, fnTraits, nullptr);
        // The first newfunction to reach an undeclared function fixes its scope; later ones must
        // agree with it.
        if (!f->hasDeclarer()) {
            f->makeIntoPrototypeFunction(toplevel, fscope);
        } else {
            const ScopeTypeChain* existing = f->declaringScope();
            if (!existing || !existing->equals(fscope)) {
                if (existing && existing->traits() != fscope->traits()) {
                    PrintWriter& out = core->console();
                    out.write("ERROR in ScopeChain::create, mismatched traits ");
                    if (existing->traits())
                        existing->traits()->format(out);
                    out.write(" ");
                    if (fscope->traits())
                        fscope->traits()->format(out);
                    out.write("\n");
                    toplevel->throwVerifyError(1107);
                }
                // A function that creates itself is exempt: its own pushed scopes lengthen the new
                // chain, so size 1 plus one pushed scope gives 2. The existing chain is kept.
                if (f != verifying)
                    toplevel->throwVerifyError(1107);
            }
        }
        if (verbose)
            fscope->print(core->console(), "function-scope");
    }
}

} // namespace skarvel
