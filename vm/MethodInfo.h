// One method of a pool (or a synthetic initializer): where its ABC record and
// body are, its flags, its current entries, and the weakly held resolved
// signature. Calls never go through a MethodInfo directly but through a
// MethodEnv, which copies the entries from here.
#pragma once

#include "gc/GCObject.h"
#include "gc/GCWeakRef.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class PropertyCache;
class FusedCode;
class TypedCode;
class BoundSites;
class SlotDefaults;

// The entry that takes an atom array: (env, argc, argv) with argv[0] the
// receiver. Same shape as GprMethodProc, which takes the unboxed buffer.
using AtomMethodProc = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);

class MethodInfo : public QzGC::GCFinalizedObject {
public:
    // The low byte is the ABC flags byte.
    enum Flags : uint32_t {
        NEED_ARGUMENTS = 0x01,
        NEED_ACTIVATION = 0x02,
        NEED_REST = 0x04,
        HAS_OPTIONAL = 0x08,
        IGNORE_REST = 0x10,
        NATIVE = 0x20,
        SETS_DXNS = 0x40,
        HAS_PARAM_NAMES = 0x80,
        IS_GETTER = 0x100,
        IS_SETTER = 0x200,
        OVERRIDE = 0x400,
        BUILTIN = 0x800,
        // An override whose base receiver is Object while its own type is
        // not a value type: the receiver is converted on entry.
        UNBOX_THIS = 0x1000,
        NATIVE_MARK_1 = 0x2000,
        NATIVE_MARK_2 = 0x4000,
        HAS_EXCEPTIONS = 0x8000,
        VERIFIED = 0x10000,
        VERIFY_PENDING = 0x20000,
        FINAL = 0x40000,
        IS_METHOD_OF = 0x80000,
        HAS_METHOD_BODY = 0x100000,
        RESOLVED = 0x200000,
        INTERP_IMPL = 0x2000000,
        ALL_UNTYPED_PARAMS = 0x20000000,
        PROTOFUNC = 0x40000000,
        LENIENT_PROTOFUNC = 0x80000000u,
    };
    enum Flags2 : uint8_t {
        BOUND = 0x01,         // bound to a type or function: no second binding
        HAS_NATIVE_IMPL = 0x02,
        OSR_ENABLED = 0x04,
    };
    // Native storage kinds of typed locals (boxLocal / unboxLocal).
    enum LocalKind : int32_t {
        kLocalAtom = 0,
        kLocalString = 1,
        kLocalNamespace = 2,
        kLocalObject = 3,
        kLocalInt = 4,
        kLocalUint = 5,
        kLocalBoolean = 6,
        kLocalDouble = 7,
    };

    // A method of a pool. `nativeEntry` (handler and companion word) is set
    // for methods bound through a native table; the execution manager then
    // installs the entries.
    MethodInfo(int32_t methodId, PoolObject* pool, const uint8_t* abcInfoPos, uint8_t abcFlags,
               const NativeMethodInfo* nativeEntry);
    // A synthetic initializer of `declaringTraits` (no ABC record).
    explicit MethodInfo(Traits* declaringTraits);
    ~MethodInfo() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    static MethodInfo* create(QzGC::GC* gc, int32_t methodId, PoolObject* pool, const uint8_t* abcInfoPos,
                              uint8_t abcFlags, const NativeMethodInfo* nativeEntry);
    static MethodInfo* createSynthetic(QzGC::GC* gc, Traits* declaringTraits);

    // ---- Entries (the call path) --------------------------------------------------
    GprMethodProc impl() const { return impl_; }
    AtomMethodProc invoker() const { return invoker_; }
    void setImpl(GprMethodProc p) { impl_ = p; }
    void setInvoker(AtomMethodProc p) { invoker_ = p; }
    // The generated entries of a native method: the plain thunk and its
    // frame-pushing twin.
    GprMethodProc nativeHandler() const { return GprMethodProc(abcBodyPos_.nativeHandler); }
    GprMethodProc nativeTwin() const { return GprMethodProc(exceptions_.nativeTwin); }
    void setNativeImpl(GprMethodProc handler, GprMethodProc twin);

    // ---- Signature ------------------------------------------------------------------
    // Once: builds the signature against `toplevel` and tells the execution
    // manager (which installs the verify-on-first-call stubs).
    void resolveSignature(Toplevel* toplevel);
    // The signature, rebuilt when the collector took the weakly held one.
    // Inline: every call reads it. While the collector runs its pre-sweep
    // hooks the out-of-line read applies the weak reference's marking rule.
    MethodSignature* getMethodSignature() {
        if (MethodSignature* ms = getMethodSignatureIfCheap()) [[likely]]
            return ms;
        return getMethodSignatureSlow();
    }
    // The held signature when reading it needs no more than a load, else null.
    MethodSignature* getMethodSignatureIfCheap() const {
        void* ms = msref_ ? msref_->peek() : nullptr;
        return ms && !QzGC::GC::GetGC(msref_)->presweeping() ? static_cast<MethodSignature*>(ms) : nullptr;
    }
    MethodSignature* buildMethodSignature(Toplevel* toplevel);
    // The signature if it is still held (no rebuilding), or null.
    MethodSignature* peekMethodSignature() const;

    // ---- Binding ----------------------------------------------------------------------
    // Binds the method to a type; false (with a verbose warning) when it was
    // already bound.
    bool makeMethodOf(Traits* traits);
    void makeIntoPrototypeFunction(Toplevel* toplevel, const ScopeTypeChain* scopeTypeChain);
    bool isInitializer() const;

    // The declaring type: the type itself, or null when the method was bound
    // to a function scope.
    Traits* declaringTraits() const;
    // The declaring scope of a function, or the declaring type's scope chain.
    const ScopeTypeChain* declaringScope() const;
    void setDeclaringScope(const ScopeTypeChain* scope);
    bool hasDeclaringScope() const { return (declarer_ & 1) != 0; }
    bool hasDeclarer() const { return declarer_ != 0; }

    // The activation scope: a type chain, or the traits whose scope supplies it.
    Traits* activationTraits() const;
    const ScopeTypeChain* activationScope() const;
    void setActivationScope(const ScopeTypeChain* scope);
    void setActivationTraits(Traits* traits);

    // ---- Plain fields ------------------------------------------------------------------
    PoolObject* pool() const { return pool_; }
    int32_t methodId() const { return methodId_; }
    const uint8_t* abcInfoPos() const { return abcInfoPos_; }
    // The body record (bytecode methods only).
    const uint8_t* abcBodyPos() const { return isNative() ? nullptr : abcBodyPos_.bodyPos; }
    void setAbcBodyPos(const uint8_t* pos) { abcBodyPos_.bodyPos = pos; }
    ExceptionHandlerTable* abcExceptions() const { return isNative() ? nullptr : exceptions_.table; }
    void setAbcExceptions(QzGC::GC* gc, ExceptionHandlerTable* table);
    int32_t osrThreshold() const { return osrThreshold_; }
    void setOsrThreshold(int32_t t) { osrThreshold_ = t; }

    uint32_t flags() const { return flags_; }
    void setFlags(uint32_t bits) { flags_ |= bits; }
    void clearFlags(uint32_t bits) { flags_ &= ~bits; }
    uint8_t flags2() const { return flags2_; }
    void setFlags2(uint8_t bits) { flags2_ |= bits; }
    void clearFlags2(uint8_t bits) { flags2_ &= uint8_t(~bits); }

    bool needArguments() const { return (flags_ & NEED_ARGUMENTS) != 0; }
    bool needActivation() const { return (flags_ & NEED_ACTIVATION) != 0; }
    bool needRest() const { return (flags_ & NEED_REST) != 0; }
    bool hasOptional() const { return (flags_ & HAS_OPTIONAL) != 0; }
    bool ignoreRest() const { return (flags_ & IGNORE_REST) != 0; }
    bool isNative() const { return (flags_ & NATIVE) != 0; }
    bool setsDxns() const { return (flags_ & SETS_DXNS) != 0; }
    bool isGetter() const { return (flags_ & IS_GETTER) != 0; }
    bool isSetter() const { return (flags_ & IS_SETTER) != 0; }
    bool isBuiltin() const { return (flags_ & BUILTIN) != 0; }
    bool hasExceptions() const { return (flags_ & HAS_EXCEPTIONS) != 0; }
    bool isVerified() const { return (flags_ & VERIFIED) != 0; }
    bool isFinal() const { return (flags_ & FINAL) != 0; }
    bool isMethodOf() const { return (flags_ & IS_METHOD_OF) != 0; }
    bool hasMethodBody() const { return (flags_ & HAS_METHOD_BODY) != 0; }
    bool isResolved() const { return (flags_ & RESOLVED) != 0; }
    bool isInterpreted() const { return (flags_ & INTERP_IMPL) != 0; }
    bool allParamsUntyped() const { return (flags_ & ALL_UNTYPED_PARAMS) != 0; }
    bool isProtoFunc() const { return (flags_ & PROTOFUNC) != 0; }
    bool isLenientProtoFunc() const { return (flags_ & LENIENT_PROTOFUNC) != 0; }
    bool unboxThis() const { return (flags_ & UNBOX_THIS) != 0; }
    void setUnboxThis() { flags_ |= UNBOX_THIS; }
    bool hasNativeImpl() const { return (flags2_ & HAS_NATIVE_IMPL) != 0; }
    bool isOsrEnabled() const { return (flags2_ & OSR_ENABLED) != 0; }

    // ---- Naming --------------------------------------------------------------------------
    // The cached name, else built from the pool's name and the declaring
    // type; "MethodInfo-" and the id when the core keeps no names.
    String* getMethodName(bool includeNamespace = true);
    // The printed form: the name and "()", or "?()".
    void print(PrintWriter& out);
    // The figure the memory profiler reports.
    uint64_t bytesUsed();

    // ---- Typed locals of native frames (debugger) ---------------------------------------
    // `src` points at a local stored in native form of `kind`.
    Atom boxLocal(const void* src, int32_t kind) const;
    // Converts `atom` into the native form of `kind` at `dst`; double takes
    // two 4-byte words (8 bytes), the others one word.
    void unboxLocal(Atom atom, int32_t kind, void* dst) const;

    // The core of the pool, kept here for the call path.
    AvmCore* core() const { return core_; }

    // The interpreter's binding memory for this body, once made.
    PropertyCache* propertyCache() const { return propertyCache_; }
    PropertyCache* makePropertyCache(const uint8_t* code, uint32_t codeLength);
    // The interpreter's working copy of the body, once made.
    const FusedCode* fusedCode() const { return fusedCode_; }
    void setFusedCode(const FusedCode* code);
    // The typed form of the body, when it has one.
    const TypedCode* typedCode() const { return typedCode_; }
    void setTypedCode(const TypedCode* code);
    // The property sites the verifier bound statically, if any.
    BoundSites* boundSites() const { return boundSites_; }
    void setBoundSites(BoundSites* sites);
    // An initializer's slot defaults, once read from its type.
    const SlotDefaults* slotDefaults() const { return slotDefaults_; }
    void setSlotDefaults(const SlotDefaults* defaults);

private:
    MethodSignature* getMethodSignatureSlow();
    Toplevel* toplevelForRebuild() const;
    void initEntries(const NativeMethodInfo* nativeEntry);

    GprMethodProc impl_ = nullptr;
    AtomMethodProc invoker_ = nullptr;
    QzGC::GCWeakRef* msref_ = nullptr;
    uintptr_t declarer_ = 0;   // Traits*, or ScopeTypeChain* | 1
    uintptr_t activation_ = 0; // Traits*, or ScopeTypeChain* | 1
    PoolObject* pool_ = nullptr;
    AvmCore* core_ = nullptr;
    const uint8_t* abcInfoPos_ = nullptr;
    int32_t methodId_ = -1;
    union {
        const uint8_t* bodyPos;
        void* nativeHandler;
    } abcBodyPos_ = {nullptr};
    union {
        ExceptionHandlerTable* table;
        void* nativeTwin;
    } exceptions_ = {nullptr};
    int32_t osrThreshold_ = 0;
    String* name_ = nullptr;
    PropertyCache* propertyCache_ = nullptr;
    const FusedCode* fusedCode_ = nullptr;
    const TypedCode* typedCode_ = nullptr;
    BoundSites* boundSites_ = nullptr;
    const SlotDefaults* slotDefaults_ = nullptr;
    uint32_t flags_ = 0;
    uint8_t flags2_ = 0;
};

} // namespace skarvel
