// A method bound to the scope chain it runs in. Every call enters through
// one; the interpreter calls its operations for name resolution, super
// access, enumeration and the creation of functions, classes, activation
// and catch objects.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/MethodInfo.h"
#include "vm/ScopeChain.h"
#include "vm/VTable.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class MethodEnv : public QzGC::GCTraceableObject {
public:
    // Raises VerifyError 1107 (after an "ERROR " console line) when the
    // method's declaring type is not the type of the scope's vtable.
    MethodEnv(MethodInfo* method, ScopeChain* scope);
    static MethodEnv* create(QzGC::GC* gc, MethodInfo* method, ScopeChain* scope);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Calls (the interpreter's hot path) ---------------------------------------
    // Through the method's atom entry: argv[0] is the receiver, argc counts
    // the arguments after it.
    Atom coerceEnter(int32_t argc, Atom* argv) {
        if (GprMethodProc invoker = method_->invoker()) [[likely]]
            return invoker(this, argc, argv);
        return enterUnresolved(argc, argv);
    }
    Atom coerceEnter(Atom receiver) {
        Atom argv[1] = {receiver};
        return coerceEnter(0, argv);
    }
    // Through the unboxed entry (argv is the native argument buffer).
    Atom invokeImpl(int32_t argc, Atom* argv) { return impl_(this, argc, argv); }
    GprMethodProc implGPR() const { return impl_; }
    void setImpl(GprMethodProc p) { impl_ = p; }

    // The first call of a method whose signature is not resolved yet (a
    // built-in method resolves it then): it resolves, verifies and calls.
    Atom enterUnresolved(int32_t argc, Atom* argv);

    MethodInfo* method() const { return method_; }
    ScopeChain* scope() const { return scope_; }
    VTable* vtable() const { return scope_->vtable(); }
    Toplevel* toplevel() const { return scope_->vtable()->toplevel(); }
    AbcEnv* abcEnv() const { return scope_->abcEnv(); }
    AvmCore* core() const { return method_->core(); }
    DomainEnv* domainEnv() const;
    // The FunctionObject of a closure's environment, else null.
    virtual FunctionObject* getFunctionObject() const { return nullptr; }

    // ---- Per-call helpers ----------------------------------------------------------
    void nullcheck(Atom value) {
        if (isNullOrUndefined(value))
            nullCheckFailed(value);
    }
    // TypeError 1009 for null, 1010 for undefined.
    [[noreturn]] void nullCheckFailed(Atom value);
    // ArgumentError 1063 with the name, required count and argc.
    [[noreturn]] void argcError(int32_t argc);
    ArrayObject* createRest(Atom* argv, int32_t argc);
    ArrayObject* createArguments(Atom* argv, int32_t argc);

    // ---- Names ---------------------------------------------------------------------
    // `scopeBase` holds the method's local scopes (scopeDepth of them);
    // `withBase` is the lowest `with` slot among them, or null.
    Atom findProperty(const ScopeChain* outer, const Atom* scopeBase, int32_t scopeDepth, const Multiname* multiname,
                      bool strict, const Atom* withBase);
    Atom findWithProperty(Atom object, const Multiname* multiname);
    Atom findGlobalProperty(Atom global, const Multiname* multiname);
    // The global object of the script defining the name (initialised on demand).
    ScriptObject* finddef(const Multiname* multiname);

    // ---- Super, initialisation, deletion ------------------------------------------
    Atom getSuper(Atom object, const Multiname* multiname);
    void setSuper(Atom object, const Multiname* multiname, Atom value);
    Atom callSuper(const Multiname* multiname, int32_t argc, Atom* argv);
    void initProperty(Atom object, const Multiname* multiname, Atom value, VTable* vtable);
    // A boolean atom.
    Atom deleteProperty(Atom object, const Multiname* multiname);

    // ---- Enumeration -----------------------------------------------------------------
    Atom nextName(Atom object, int32_t index);
    Atom nextValue(Atom object, int32_t index);
    int32_t hasNext(Atom object, int32_t index);
    bool hasNext2(Atom& objectRegister, int32_t& indexRegister);

    // ---- Creation --------------------------------------------------------------------
    // `sp` points at the top pair's value; pairs run downward.
    ScriptObject* newObject(Atom* sp, int32_t count);
    FunctionObject* newFunction(MethodInfo* method, const Atom* scopeBase);
    ClassClosure* newClass(Traits* classTraits, ClassClosure* base, const ScopeChain* outer, const Atom* scopeBase);
    // Null when the method does not need an activation.
    ScriptObject* newActivation();
    ScriptObject* newCatch(Traits* traits);
    // The scope entries innermost first, or null for an empty chain.
    ArrayObject* lexicalScopes();

    // ---- E4X and namespaces ------------------------------------------------------------
    Atom getDescendants(Atom object, const Multiname* multiname);
    void checkFilter(Atom value);
    // A run-time namespace operand, interned (TypeError 1080 for another
    // value); never one the built-in blocks keep to themselves.
    Namespace* internRtns(Atom value);

    // ---- Debugger hooks ------------------------------------------------------------------
    void debugEnter(CallStackEntry* entry);
    void debugExit(CallStackEntry* entry);
    uint64_t invocationCount() const;

    // ---- The two lazily made members of the tagged word --------------------------------
    VTable* getActivationVTable();
    WeakKeyAtomTable* getMethodClosureTable();

protected:
    // The members gcTrace marks, the scope chain only when `withScope`.
    void traceMembers(QzGC::GC* gc, bool withScope);
    // Box of a non-object value for lookups (its class's prototype), or null.
    ScriptObject* boxingPrototype(Atom value) const;
    // The scope chain, no longer held (for an environment about to be freed).
    ScopeChain* takeScope() {
        ScopeChain* s = scope_;
        scope_ = nullptr;
        return s;
    }

private:
    class ActivationAndTable;
    VTable* activationVTable() const;
    WeakKeyAtomTable* methodClosureTable() const;
    void setActivationVTable(VTable* vt);
    void setMethodClosureTable(WeakKeyAtomTable* table);
    void storeTaggedWord(VTable* vt, WeakKeyAtomTable* table);

    GprMethodProc impl_ = nullptr;
    MethodInfo* method_;
    ScopeChain* scope_;
    // 0, a VTable (activation only), a table tagged 1, or a record tagged 2.
    uintptr_t activationOrMCTable_ = 0;
};

// The environment of a function closure: points back to its function.
class FunctionEnv : public MethodEnv {
public:
    FunctionEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}
    // The environment built in `mem` (zeroed, bytesFor(scopeTraits) long)
    // inside its function's item, with its scope chain (made as
    // ScopeChain::create makes one) right after it: function, environment
    // and chain live and die together, so one allocation serves all three.
    // The function traces the environment as its own part.
    static FunctionEnv* createIn(void* mem, MethodInfo* method, VTable* vtable, AbcEnv* abcEnv,
                                 const ScopeTypeChain* scopeTraits, const ScopeChain* outer, Namespace* dxns,
                                 const Atom* inner);
    static size_t bytesFor(const ScopeTypeChain* scopeTraits) {
        return sizeof(FunctionEnv) + ScopeChain::bytesFor(scopeTraits);
    }
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    FunctionObject* getFunctionObject() const override { return closure_; }
    // `fn` is the function whose item holds this environment.
    void setFunctionObject(FunctionObject* fn);
    // Called by the function object's reap: when nothing runs on this
    // environment, releases what its scope chain holds at once instead of
    // leaving it (and the activations the chain holds) to the next sweep,
    // and frees the environment unless it lies `inside` the function.
    void reclaimWithFunction(bool inside);

private:
    const ScopeChain* ownScope() const {
        return reinterpret_cast<const ScopeChain*>(reinterpret_cast<const char*>(this) + sizeof(FunctionEnv));
    }

    FunctionObject* closure_ = nullptr;
};

// The environment of a script initializer: holds the script's global object.
class ScriptEnv : public MethodEnv {
public:
    ScriptEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}
    static ScriptEnv* create(QzGC::GC* gc, MethodInfo* method, ScopeChain* scope);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Resolves the script type against the script's scope and creates the
    // global object (prototype: Object's prototype).
    ScriptObject* initGlobal();
    ScriptObject* global() const { return global_; }
    void setGlobal(ScriptObject* global);

private:
    ScriptObject* global_ = nullptr;
};

} // namespace skarvel
