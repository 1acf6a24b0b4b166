/*
 * Binds a method's code to the scope chain it runs in, and supplies the operations that running
 * code needs from that pair: name lookup, super access, enumeration, and creation of objects,
 * functions, classes and activations. The scope chain leads to the vtable, the toplevel and the
 * domain, so nearly every helper here starts from it. Names are looked up in local scopes first,
 * then in captured ones, then in the domain's scripts, whose global objects are made and
 * initialized on first use. Activation vtables and method closure tables are also made on demand,
 * and share one tagged word in the environment. Failures are raised as script errors through the
 * toplevel rather than returned, except where a lookup reports null.
 */
#include "vm/MethodEnv.h"

#include "vm/Debugger.h"

#include "gc/GCAlloc.h"

#include "vm/AbcEnv.h"
#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClosure.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/ExecutionManager.h"
#include "vm/FunctionObject.h"
#include "vm/InlineHashtable.h"
#include "vm/MethodClosure.h"
#include "vm/MethodSignature.h"
#include "vm/Multiname.h"
#include "vm/Namespace.h"
#include "vm/NamespaceSet.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/ScriptObject.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

#include <algorithm>
#include <new>

namespace skarvel {

namespace {

constexpr int kEnvFlags = QzGC::GC::kZero;

// A plain instance of `vtable` with `delegate` as prototype.
ScriptObject* newPlainObject(VTable* vtable, ScriptObject* delegate) {
    void* mem = ClassClosure::allocScriptObject(vtable, sizeof(ScriptObject));
    return ::new (mem) ScriptObject(vtable, delegate);
}

// Entries for an object literal of `count` pairs: the least that holds
// `count + 1` keys below the table's growth point (size * 5 + 5 < 4 * entries).
int32_t literalCapacity(int32_t count) {
    // Computed in 64 bits, since five times a large count would overflow 32. For 3 pairs there are
    // 4 keys: 25 / 4 + 1 = 7 entries, and 25 < 28 holds while 6 entries would give 25 < 24. For 1
    // pair, 2 keys need 15 / 4 + 1 = 4 entries.
    int64_t keys = int64_t(count) + 1;
    return int32_t((keys * 5 + 5) / 4 + 1);
}

// The public namespace test of delete on XML: a single public namespace or
// a set that contains one.
bool inPublicNamespace(const Multiname* mn) {
    // A name with no set or no namespace counts as not public.
    if (mn->isNsset())
        return mn->getNsset() && mn->getNsset()->containsAnyPublicNamespace();
    Namespace* ns = mn->getNamespace();
    return ns && ns->isPublic();
}

// Runs the script's initializer on first use of its global object.
ScriptObject* scriptGlobal(ScriptEnv* se) {
    if (ScriptObject* g = se->global())
        return g;
    // initGlobal stores the object in the environment before the initializer is entered. Code run
    // by the initializer that looks up a name of the same script therefore finds the global set
    // above and does not start the initializer again.
    ScriptObject* g = se->initGlobal();
    se->coerceEnter(g->toAtom());
    return g;
}

// Stores a new class in the slot of its name in the script's global object
// while that slot is still empty.
void publishClassSlot(ScriptObject* global, Traits* itraits, ClassClosure* cc) {
    // The binding is looked up under the instance traits' name, which is the name scripts use for
    // the class. A global without such a slot is left alone.
    Binding b = global->traits()->getTraitsBindings()->findBinding(itraits->name(), itraits->ns());
    if (!isSlotBinding(b))
        return;
    uint32_t slot = bindingToSlotId(b);
    // A slot that already holds a value is kept, so running the class definition again does not
    // replace it here.
    if (isNullOrUndefined(global->getSlotAtom(slot)))
        global->coerceAndSetSlotAtom(slot, cc->toAtom());
}

} // namespace

// The two lazily made members when both exist.
class MethodEnv::ActivationAndTable : public QzGC::GCTraceableObject {
public:
    bool gcTrace(QzGC::GC* gc, size_t) override {
        gc->markExact(activation);
        gc->markExact(table);
        return false;
    }
    VTable* activation = nullptr;
    WeakKeyAtomTable* table = nullptr;
};

// ---- Construction ------------------------------------------------------------

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope) : method_(method), scope_(scope) {
    Traits* declarer = method->declaringTraits();
    VTable* vt = scope->vtable();
    // The scope's vtable must belong to the type that declares the method, because super access
    // and slot lookup go through that vtable. On a mismatch both types are written to the console
    // before the verify error is thrown. The test is skipped if either side has no type.
    if (declarer && vt && declarer != vt->traits()) {
        AvmCore* c = method->core();
        PrintWriter& out = c->console();
        out.write("ERROR ");
        if (String* n = method->getMethodName())
            out.writeString(n);
        out.write(" ");
        declarer->format(out);
        out.write(" ");
        vt->traits()->format(out);
        out.write("\n");
        vt->toplevel()->throwVerifyError(1107);
    }
    AvmCore* c = method->core();
    // With an execution manager the entry point is its decision; without one the environment takes
    // over the method's own.
    if (c && c->execMgr)
        c->execMgr->initMethodEnv(this);
    else
        impl_ = method->impl();
}

MethodEnv* MethodEnv::create(QzGC::GC* gc, MethodInfo* method, ScopeChain* scope) {
    return new (gc, kEnvFlags) MethodEnv(method, scope);
}

// Builds the environment and its scope chain in memory the caller has already allocated. The block
// must have room for both, as newFunction ensures with bytesFor.
FunctionEnv* FunctionEnv::createIn(void* mem, MethodInfo* method, VTable* vtable, AbcEnv* abcEnv,
                                   const ScopeTypeChain* scopeTraits, const ScopeChain* outer, Namespace* dxns,
                                   const Atom* inner) {
    // The chain starts right after the environment, so this keeps it aligned for the atoms it
    // holds.
    static_assert(sizeof(FunctionEnv) % sizeof(Atom) == 0);
    // The chain first: the environment's constructor reads it.
    ScopeChain* scope = ScopeChain::createIn(static_cast<char*>(mem) + sizeof(FunctionEnv), vtable, abcEnv,
                                             scopeTraits, outer, dxns, inner);
    return ::new (mem) FunctionEnv(method, scope);
}

ScriptEnv* ScriptEnv::create(QzGC::GC* gc, MethodInfo* method, ScopeChain* scope) {
    return new (gc, kEnvFlags) ScriptEnv(method, scope);
}

// withScope is false when the chain lies inside the same item and the caller traces it directly.
void MethodEnv::traceMembers(QzGC::GC* gc, bool withScope) {
    gc->markExact(method_);
    if (withScope)
        gc->markExact(scope_);
    // The low two bits are a tag. Clearing them gives the start of the vtable, the table or the
    // pair record, whichever the word holds, so one mark covers all three.
    gc->markExact(reinterpret_cast<const void*>(activationOrMCTable_ & ~uintptr_t(3)));
}

bool MethodEnv::gcTrace(QzGC::GC* gc, size_t) {
    traceMembers(gc, true);
    return false;
}

bool FunctionEnv::gcTrace(QzGC::GC* gc, size_t) {
    // The chain inside this item is traced as part of it (marking its
    // address would name the middle of an item).
    ScopeChain* s = scope();
    bool own = s == ownScope();
    traceMembers(gc, !own);
    if (own)
        s->gcTrace(gc, 0);
    gc->markExact(closure_);
    return false;
}

void FunctionEnv::setFunctionObject(FunctionObject* fn) {
    // The function holds its environment and is held by script values; the
    // back pointer is not counted, so the pair can die together. The store
    // is into the function's item.
    QzGC::GC::GetGC(this)->writeBarrier(fn, &closure_, fn);
}

void FunctionEnv::reclaimWithFunction(bool inside) {
    // Cleared before the early return below, so that the environment does not keep the address of
    // a dead function even when the sweep is left to free it.
    closure_ = nullptr;
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    // Only a reap frees here: each live core has pinned the function object
    // of every frame running on an environment, so a reaped function's
    // environment is not in use; in any other case the sweep reclaims the
    // pair. The core itself is not read: the last reaps run after it is gone.
    if (!gc->zct().reaping())
        return;
    if (ScopeChain* s = takeScope()) {
        // Name caches compare scope chains by address: a chain freed here
        // can come back as another one, so the cores retire their results
        // after the reap (AvmCore::postreap).
        gc->zct().noteFreedWithReaped();
        s->release();
        // A chain stored inside the environment's item has no item of its own: it is released
        // above, but its memory goes with the item around it.
        if (s != ownScope())
            QzGC::freeItemStart(s);
    }
    // When inside is true the environment is part of the function's item, and freeing it
    // separately would name the middle of an item.
    if (!inside)
        QzGC::freeItemStart(this);
}

bool ScriptEnv::gcTrace(QzGC::GC* gc, size_t cursor) {
    MethodEnv::gcTrace(gc, cursor);
    gc->markExact(global_);
    return false;
}

void ScriptEnv::setGlobal(ScriptObject* global) { QzGC::GC::GetGC(this)->writeBarrierRC(this, &global_, global); }

// Makes the global object and records it, but does not run the script's initializer; scriptGlobal
// does that as a second step. The vtable is resolved against the script's scope before the first
// instance exists.
ScriptObject* ScriptEnv::initGlobal() {
    Toplevel* tl = toplevel();
    VTable* vt = vtable();
    vt->resolveSignatures(scope());
    // While the toplevel has no Object class yet, the global is made without a prototype.
    ScriptObject* objectProto = tl->objectClass ? tl->objectClass->prototypePtr() : nullptr;
    ScriptObject* g = newPlainObject(vt, objectProto);
    setGlobal(g);
    return g;
}

DomainEnv* MethodEnv::domainEnv() const { return abcEnv()->domainEnv(); }

ScriptObject* MethodEnv::boxingPrototype(Atom value) const { return toplevel()->toPrototype(value); }

// ---- Per-call helpers ----------------------------------------------------------

void MethodEnv::nullCheckFailed(Atom value) { toplevel()->throwTypeError(isUndefined(value) ? 1010 : 1009); }

void MethodEnv::argcError(int32_t argc) {
    Toplevel* tl = toplevel();
    // The parameter count in the message comes from the signature, which has to be resolved before
    // it can be read.
    method_->resolveSignature(tl);
    MethodSignature* ms = method_->getMethodSignature();
    AvmCore* c = core();
    tl->throwErrorOfClass(kArgumentErrorClassId, 1063, method_->getMethodName(),
                          c->intToString(ms->requiredParamCount()), c->intToString(argc));
}

ArrayObject* MethodEnv::createRest(Atom* argv, int32_t argc) {
    // argv[0] is the receiver, so declared parameters sit at 1 to paramCount and the rest begins
    // at paramCount + 1. With 2 parameters and argc 5 the array gets the 3 values argv[3] to
    // argv[5]. If optional parameters were omitted, argc can be below paramCount and the array is
    // empty.
    int32_t paramCount = method_->getMethodSignature()->param_count();
    int32_t n = argc - paramCount;
    ScriptObject* a = toplevel()->newArray(n > 0 ? n : 0, argv + paramCount + 1);
    return a->asArray();
}

ArrayObject* MethodEnv::createArguments(Atom* argv, int32_t argc) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    // argc does not count the receiver in argv[0], so the copied values start at argv[1].
    ScriptObject* a = tl->newArray(argc, argv + 1);
    Atom callee;
    // For a method of a type, callee is a closure bound to the current receiver. For a function it
    // is the function object that owns this environment, or null if there is none.
    if (method_->isMethodOf()) {
        auto* mcc = static_cast<MethodClosureClass*>(tl->getBuiltinClass(kMethodClosureClassId));
        callee = mcc->create(this, argv[0])->toAtom();
    } else {
        FunctionObject* fn = getFunctionObject();
        callee = fn ? fn->toAtom() : nullObjectAtom;
    }
    Atom name = c->kcallee->toAtom();
    a->setAtomProperty(name, callee);
    // Hidden from enumeration, so that looping over the arguments yields just the arguments.
    a->setAtomPropertyIsEnumerable(name, false);
    return a->asArray();
}

// ---- Names ---------------------------------------------------------------------

Atom MethodEnv::findWithProperty(Atom object, const Multiname* multiname) {
    // Tests whether a scope entered by `with` has the name, and answers with the scope value
    // itself or null for no match. Besides declared members it accepts dynamic properties and
    // those inherited through the delegates.
    if (isNullOrUndefined(object))
        return nullObjectAtom;
    Toplevel* tl = toplevel();
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (o) {
        if (tl->getBinding(o->traits(), multiname) != BIND_NONE)
            return object;
    } else {
        // A primitive has no properties of its own here, so the search begins at its boxing
        // prototype; a match still returns the primitive, not the prototype.
        o = boxingPrototype(object);
    }
    for (; o; o = o->getDelegate())
        if (o->hasMultinameProperty(multiname))
            return object;
    return nullObjectAtom;
}

Atom MethodEnv::findGlobalProperty(Atom global, const Multiname* multiname) {
    // A wildcard does not single out a definition, so it is reported as not found.
    if (multiname->isAnyName() || multiname->isAnyNamespace())
        return nullObjectAtom;
    Toplevel* tl = toplevel();
    DomainMgr mgr(core());
    ScriptEnv* se = mgr.findScriptEnvByMultiname(method_->pool(), domainEnv(), *multiname);
    // The lookup returns a special marker, not a usable environment, when more than one definition
    // matches. It must be tested before the pointer is used.
    if (se == ambiguousValue<ScriptEnv>())
        tl->throwReferenceError(1008, multiname);
    // A definition exported by a script wins over properties of the passed global object. This
    // step can run script code, since the script's initializer may still be due.
    if (se)
        return scriptGlobal(se)->toAtom();
    ScriptObject* g = AvmCore::atomToScriptObject(global);
    if (!g)
        return nullObjectAtom;
    if (tl->getBinding(g->traits(), multiname) != BIND_NONE)
        return global;
    // Dynamic properties come last, on the global object and then its delegates. The global is
    // returned even when a delegate holds the property.
    for (ScriptObject* o = g; o; o = o->getDelegate())
        if (o->hasMultinameProperty(multiname))
            return global;
    return nullObjectAtom;
}

// The strict counterpart of findGlobalProperty: it accepts just definitions exported by scripts,
// ignores properties of the global object, and throws 1065 instead of returning null.
ScriptObject* MethodEnv::finddef(const Multiname* multiname) {
    Toplevel* tl = toplevel();
    DomainMgr mgr(core());
    ScriptEnv* se = mgr.findScriptEnvByMultiname(method_->pool(), domainEnv(), *multiname);
    if (se == ambiguousValue<ScriptEnv>())
        tl->throwReferenceError(1008, multiname);
    if (!se)
        tl->throwReferenceError(1065, multiname);
    return scriptGlobal(se);
}

// Finds the scope object that holds a name, from the innermost scope outwards. The index i is
// carried across the first loops, so no local scope is searched twice. The value returned is the
// object to operate on, not the property's value.
Atom MethodEnv::findProperty(const ScopeChain* outer, const Atom* scopeBase, int32_t scopeDepth,
                             const Multiname* multiname, bool strict, const Atom* withBase) {
    Toplevel* tl = toplevel();
    int32_t i = scopeDepth - 1;
    if (withBase) {
        // withBase points at the lowest local scope entered by `with`. If scopeDepth is 4 and
        // withBase is scopeBase + 2, scopes 3 and 2 get the full property search and scope 1 falls
        // to the loop below. If withBase equals scopeBase, i ends at -1 and both later local steps
        // are skipped.
        int32_t lowest = int32_t(withBase - scopeBase);
        for (; i >= lowest; i--) {
            Atom r = findWithProperty(scopeBase[i], multiname);
            if (!isNull(r))
                return r;
        }
    }
    // Ordinary scopes match on declared members alone; a dynamic property on one of them is not
    // seen. Scope 0 is left out because it may be the global object.
    for (; i > 0; i--) {
        Atom a = scopeBase[i];
        if (tl->getBinding(tl->toTraits(a), multiname) != BIND_NONE)
            return a;
    }

    int32_t outerSize = outer ? outer->getSize() : 0;
    // With outer scopes present, local scope 0 is an ordinary scope and is tested here. Without
    // them it is the global object, which is handled at the end.
    if (outerSize > 0 && scopeDepth > 0 && i == 0) {
        // The type the chain records for local scope 0, else its value's own.
        const ScopeTypeChain* stc = outer->scopeTraits();
        Traits* t = stc->fullsize() > stc->size() ? stc->getScopeTraitsAt(stc->size()) : nullptr;
        if (!t)
            t = tl->toTraits(scopeBase[0]);
        if (tl->getBinding(t, multiname) != BIND_NONE)
            return scopeBase[0];
    }

    const ScopeTypeChain* stc = outer ? outer->scopeTraits() : nullptr;
    // Captured scopes, innermost first. Entry 0 is the global object, so the loop stops before it.
    for (int32_t j = outerSize - 1; j > 0; j--) {
        Atom a = outer->getScope(j);
        // The recorded scope types remember which captured scopes came from `with`; those again
        // get the search that includes dynamic properties.
        if (stc->getScopeIsWithAt(j)) {
            Atom r = findWithProperty(a, multiname);
            if (!isNull(r))
                return r;
        } else if (tl->getBinding(tl->toTraits(a), multiname) != BIND_NONE) {
            return a;
        }
    }

    Atom global = outerSize > 0 ? outer->getScope(0) : (scopeDepth > 0 ? scopeBase[0] : undefinedAtom);
    // Attribute names are not looked up among scripts or on the global object; they can match just
    // in the scopes above.
    if (!multiname->isAttr()) {
        Atom r = findGlobalProperty(global, multiname);
        if (!isNull(r))
            return r;
    }
    if (strict)
        tl->throwReferenceError(1065, multiname);
    // When not strict, an unresolved ordinary name yields the global object, so the operation that
    // follows is applied there.
    return multiname->isAttr() ? undefinedAtom : global;
}

// ---- Super, initialisation, deletion ----------------------------------------------

Atom MethodEnv::getSuper(Atom object, const Multiname* multiname) {
    Toplevel* tl = toplevel();
    VTable* base = vtable()->base();
    Traits* bt = base->traits();
    Binding b = tl->getBinding(bt, multiname);
    switch (b == BIND_AMBIGUOUS ? BKIND_NONE : bindingKind(b)) {
    case BKIND_METHOD: {
        auto* mcc = static_cast<MethodClosureClass*>(tl->getBuiltinClass(kMethodClosureClassId));
        // Reading a method as a value yields a closure that ties the base implementation to this
        // object.
        return mcc->create(base->methodAt(bindingToMethodId(b)), object)->toAtom();
    }
    case BKIND_VAR:
    case BKIND_CONST:
        // Slots have no base version to select: the base's slot id is used directly on the object.
        return AvmCore::atomToScriptObject(object)->getSlotAtom(bindingToSlotId(b));
    case BKIND_GET:
    case BKIND_GETSET:
        return base->methodAt(bindingToGetterId(b))->coerceEnter(object);
    case BKIND_SET:
        tl->throwReferenceError(1077, multiname, bt);
    default:
        tl->throwReferenceError(1069, multiname, bt);
    }
}

void MethodEnv::setSuper(Atom object, const Multiname* multiname, Atom value) {
    Toplevel* tl = toplevel();
    VTable* base = vtable()->base();
    Traits* bt = base->traits();
    Binding b = tl->getBinding(bt, multiname);
    switch (b == BIND_AMBIGUOUS ? BKIND_NONE : bindingKind(b)) {
    case BKIND_VAR:
        AvmCore::atomToScriptObject(object)->coerceAndSetSlotAtom(bindingToSlotId(b), value);
        return;
    case BKIND_SET:
    case BKIND_GETSET: {
        // The receiver occupies argv[0] and is not counted, hence the count of 1 for the single
        // value.
        Atom argv[2] = {object, value};
        base->methodAt(bindingToSetterId(b))->coerceEnter(1, argv);
        return;
    }
    // Constants are refused here without exception; writing them during construction goes through
    // initProperty.
    case BKIND_CONST:
    case BKIND_GET:
        tl->throwReferenceError(1074, multiname, bt);
    case BKIND_METHOD:
        tl->throwReferenceError(1037, multiname, bt);
    default:
        tl->throwReferenceError(1056, multiname, bt);
    }
}

// argv[0] must hold the receiver. A base method is entered directly, without making the closure
// that getSuper would create.
Atom MethodEnv::callSuper(const Multiname* multiname, int32_t argc, Atom* argv) {
    Toplevel* tl = toplevel();
    VTable* base = vtable()->base();
    Traits* bt = base->traits();
    Binding b = tl->getBinding(bt, multiname);
    Atom fn;
    switch (b == BIND_AMBIGUOUS ? BKIND_NONE : bindingKind(b)) {
    case BKIND_METHOD:
        return base->methodAt(bindingToMethodId(b))->coerceEnter(argc, argv);
    case BKIND_VAR:
    case BKIND_CONST:
        fn = AvmCore::atomToScriptObject(argv[0])->getSlotAtom(bindingToSlotId(b));
        break;
    case BKIND_GET:
    case BKIND_GETSET:
        fn = base->methodAt(bindingToGetterId(b))->coerceEnter(argv[0]);
        break;
    case BKIND_SET:
        tl->throwReferenceError(1077, multiname, bt);
    default:
        tl->throwReferenceError(1070, multiname, bt);
    }
    // A slot or getter supplied a value instead of a method. It is called with the same argv, so
    // the receiver stays in place; a value that is not an object cannot be called and throws.
    ScriptObject* f = AvmCore::atomToScriptObject(fn);
    if (!f)
        tl->throwTypeErrorWithName(1006, "value");
    return f->call(argc, argv);
}

void MethodEnv::initProperty(Atom object, const Multiname* multiname, Atom value, VTable* vtable) {
    Toplevel* tl = toplevel();
    Traits* declarer = nullptr;
    Binding b = tl->getBindingAndDeclarer(vtable->traits(), multiname, &declarer);
    // A constant can be set just by the initializer of the type that declares it. Inherited
    // constants are checked against the declaring type, so a derived initializer is refused with
    // 1074.
    if (b != BIND_AMBIGUOUS && isConstBinding(b)) {
        Traits* owner = declarer ? declarer : vtable->traits();
        if (owner->getInit() != method_)
            tl->throwReferenceError(1074, multiname, vtable->traits());
        // The same slot id is presented as a variable, so that the shared property setter performs
        // the write.
        b = makeBinding(bindingId(b), BKIND_VAR);
    }
    tl->setPropertyWithBinding(object, multiname, value, vtable, b);
}

Atom MethodEnv::deleteProperty(Atom object, const Multiname* multiname) {
    Toplevel* tl = toplevel();
    if (isNullOrUndefined(object))
        nullCheckFailed(object);
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        tl->throwReferenceError(1120, multiname, tl->toTraits(object));
    Binding b = tl->getBinding(o->traits(), multiname);
    // Declared members cannot be deleted and give false, without an error. The exception is a
    // public name bound to a method on an XML type: XML content can carry the same name, so the
    // object itself decides.
    if (b != BIND_NONE) {
        bool xmlMethod = isMethodBinding(b) && b != BIND_AMBIGUOUS && o->traits()->isXMLType();
        if (!(xmlMethod && inPublicNamespace(multiname)))
            return falseAtom;
    }
    return booleanToAtom(o->deleteMultinameProperty(multiname));
}

// ---- Enumeration -------------------------------------------------------------------

Atom MethodEnv::nextName(Atom object, int32_t index) {
    // Valid indices start at 1, because 0 is what hasNext returns when there is nothing left.
    if (index < 1)
        return nullStringAtom;
    if (isNullOrUndefined(object))
        nullCheckFailed(object);
    if (isNamespace(object))
        return Namespace::nextName(core()->internTables(), index);
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        o = boxingPrototype(object);
    return o ? o->nextName(index) : undefinedAtom;
}

Atom MethodEnv::nextValue(Atom object, int32_t index) {
    if (index < 1)
        return undefinedAtom;
    if (isNullOrUndefined(object))
        nullCheckFailed(object);
    if (isNamespace(object))
        return static_cast<Namespace*>(atomPtr(object))->nextValue(index);
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        o = boxingPrototype(object);
    return o ? o->nextValue(index) : undefinedAtom;
}

int32_t MethodEnv::hasNext(Atom object, int32_t index) {
    // Null and undefined end the loop at once, where nextName and nextValue would throw for them.
    if (index < 0 || isNullOrUndefined(object))
        return 0;
    if (isNamespace(object))
        return Namespace::nextNameIndex(index);
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        o = boxingPrototype(object);
    return o ? o->nextNameIndex(index) : 0;
}

// Advances an enumeration held in two registers, moving on to the delegate when an object runs out
// of names. objectRegister then names the object that owns the current index, so nextName and
// nextValue must be called with the updated registers. A negative index returns false and leaves
// both untouched.
bool MethodEnv::hasNext2(Atom& objectRegister, int32_t& indexRegister) {
    if (indexRegister < 0)
        return false;
    Atom object = objectRegister;
    if (isNullOrUndefined(object)) {
        indexRegister = 0;
        objectRegister = nullObjectAtom;
        return false;
    }
    int32_t index = indexRegister;
    ScriptObject* o;
    if (isNamespace(object)) {
        // A namespace value lists its own names first. When they run out, the search starts from
        // index 0 on the prototype of the Namespace class.
        index = Namespace::nextNameIndex(index);
        if (index != 0) {
            indexRegister = index;
            return true;
        }
        ClassClosure* nsClass = toplevel()->namespaceClass;
        o = nsClass ? nsClass->prototypePtr() : nullptr;
        index = o ? o->nextNameIndex(0) : 0;
    } else {
        // A primitive enumerates as its boxing prototype.
        o = AvmCore::atomToScriptObject(object);
        if (!o)
            o = boxingPrototype(object);
        index = o ? o->nextNameIndex(index) : 0;
    }
    // An answer of 0 means this object is exhausted. If an object at index 2 answers 0 and its
    // delegate answers 1 when started from 0, the registers become the delegate and 1.
    while (o && index == 0) {
        o = o->getDelegate();
        if (o)
            index = o->nextNameIndex(0);
    }
    if (!o) {
        // Null with index 0 also makes a further call return false.
        objectRegister = nullObjectAtom;
        indexRegister = 0;
        return false;
    }
    objectRegister = o->toAtom();
    indexRegister = index;
    return true;
}

// ---- Creation ------------------------------------------------------------------------

[[gnu::hot]] ScriptObject* MethodEnv::newObject(Atom* sp, int32_t count) {
    // sp points at the last value pushed, with each name just below its value: for two pairs,
    // sp[0] and sp[-1] are the second pair, and sp[-2] and sp[-3] the first.
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    ClassClosure* oc = tl->objectClass;
    // A literal's table has room for one name more than it lists, so that
    // the usual `o.extra = ...` after it does not rehash it at once.
    ScriptObject* o = count > 0 ? ScriptObject::createWithTable(oc->ivtable(), oc->prototypePtr(), literalCapacity(count))
                                : newPlainObject(oc->ivtable(), oc->prototypePtr());
    if (count <= 0)
        return o;
    // A plain Object is dynamic and its table is made for the pairs: they go
    // straight into it.
    InlineHashtable* table = o->getTable(uint32_t(count));
    // Top pair first: a repeated name ends with its first value in source order.
    for (int32_t k = 0; k < count; k++) {
        Atom name = sp[-2 * k - 1];
        Atom value = sp[-2 * k];
        if (!isString(name))
            tl->throwTypeError(1009);
        // The name is interned before it becomes a key, so equal names share one entry and a
        // repeated name replaces the value stored before it.
        table->add(ScriptObject::tableKey(c->internStringAtom(name)->toAtom()), value, tl);
    }
    return o;
}

// Makes a closure over the current scopes: the new chain combines this environment's captured
// scopes with the local ones at scopeBase.
FunctionObject* MethodEnv::newFunction(MethodInfo* method, const Atom* scopeBase) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    QzGC::GC* gc = c->gc;
    ClassClosure* fc = tl->functionClass;
    // The Function class object is made when its script first runs.
    if (!fc)
        fc = tl->getBuiltinClass(kFunctionClassId);
    VTable* fvtable = fc->ivtable();
    // Function prototypes are plain objects.
    VTable* objectIvtable = tl->objectClass->ivtable();
    if (fvtable->ivtable() != objectIvtable)
        fvtable->setIvtable(objectIvtable);

    // Without recorded scope types the size of the chain is unknown, so this is checked before the
    // allocation that needs it.
    const ScopeTypeChain* fstc = method->declaringScope();
    if (!fstc)
        tl->throwVerifyError(1107);
    ScopeChain* outer = scope_;
    // One item: the function object, then its environment and scope chain.
    size_t base = (std::max(sizeof(FunctionObject), size_t(fvtable->traits()->getTotalSize())) + 7) & ~size_t(7);
    char* mem = static_cast<char*>(ClassClosure::allocScriptObject(fvtable, base + FunctionEnv::bytesFor(fstc)));
    // The environment is attached once it is made: should its constructor
    // throw, the function has none.
    FunctionObject* fn = ::new (mem) FunctionObject(fvtable, nullptr);
    FunctionEnv* fenv = FunctionEnv::createIn(mem + base, method, fvtable, outer->abcEnv(), fstc, outer, c->dxns(),
                                              scopeBase);
    fn->attachEnv(fenv);
    fn->setDelegate(fc->prototypePtr());
    fn->deferPrototype();
    // The back link lets createArguments find the function to report as callee.
    fenv->setFunctionObject(fn);
    return fn;
}

// Builds a class from its traits: vtables, scope chains, class object, prototype links, and last
// the static initializer. The order matters, since each step uses the results of those before it
// and the initializer may already create instances.
ClassClosure* MethodEnv::newClass(Traits* classTraits, ClassClosure* base, const ScopeChain* outer,
                                  const Atom* scopeBase) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    QzGC::GC* gc = c->gc;
    CallStackEntry fake;
    // While sampling, this entry attributes the allocations made below to class creation.
    if (c->sampler)
        fake.initFake(c, c->internConstantStringLatin1("[newclass]"));

    // Object and Class already exist in the toplevel, so their definitions return those objects
    // instead of making second ones.
    Traits* itraits = classTraits->getItraits();
    if (c->traits && itraits == c->traits->class_itraits)
        return tl->classClass;
    if (c->traits && itraits == c->traits->object_itraits)
        return tl->objectClass;

    // The base passed at run time must be exactly the declared one. A missing base is accepted
    // just for a type that declares none; otherwise it is reported as a null value.
    Traits* declaredBase = itraits->getBase();
    if (!base) {
        if (declaredBase)
            tl->throwTypeError(1009);
    } else if (base->ivtable()->traits() != declaredBase) {
        tl->throwVerifyError(1108);
    }

    // Instances inherit methods from the base class's instances, whereas the class object itself
    // inherits from Class, whatever its base is.
    VTable* ivt = c->newVTable(itraits, base ? base->ivtable() : nullptr, tl);
    VTable* cvt = c->newVTable(classTraits, tl->classClass->ivtable(), tl);

    const ScopeTypeChain* cstc = classTraits->getDeclaringScope();
    const ScopeTypeChain* istc = itraits->getDeclaringScope();
    if (!cstc || !istc)
        tl->throwVerifyError(1107);
    Namespace* dxns = c->dxns();
    ScopeChain* cscope = ScopeChain::create(gc, cvt, abcEnv(), cstc, outer, dxns);
    int32_t outerSize = outer ? outer->getSize() : 0;
    // Entries past the outer scopes come from the local scope stack. With 1 outer scope and a
    // chain of 3, entries 1 and 2 take scopeBase[0] and scopeBase[1].
    for (int32_t i = outerSize; i < cstc->size(); i++)
        cscope->setScope(gc, i, scopeBase[i - outerSize]);
    // The instance chain extends the class chain. Its last entry is meant for the class object,
    // which does not exist yet and is filled in further down.
    ScopeChain* iscope = ScopeChain::create(gc, ivt, abcEnv(), istc, cscope, dxns);

    ivt->resolveSignatures(iscope);
    cvt->setIvtable(ivt);
    cvt->resolveSignatures(cscope);

    // Types with a creation function of their own use it to make the class object; the rest get
    // the general one.
    CreateClassClosureProc make = classTraits->createClassClosure;
    ClassClosure* cc = make ? make(cvt) : ClassClosure::createClassClosure(cvt);
    if (!cc->prototypePtr())
        cc->createDefaultPrototype();
    if (ScriptObject* proto = cc->prototypePtr()) {
        // Linking the prototypes is what lets instances find properties placed on the base class's
        // prototype.
        if (base)
            proto->setDelegate(base->prototypePtr());
        cc->initPrototypeConstructor();
    }
    // From here on instance methods can reach static members through their innermost captured
    // scope.
    if (iscope->getSize() > 0)
        iscope->setScope(gc, iscope->getSize() - 1, cc->toAtom());
    cc->setDelegate(tl->classClass->prototypePtr());

    if (MethodEnv* cinit = cvt->init()) {
        // Static members that are instances of their own class (enums,
        // singletons) name the class while its initializer runs: the
        // script's slot holds it from now, before newclass returns.
        if (cscope->getSize() > 0 && isObject(cscope->getScope(0)))
            publishClassSlot(static_cast<ScriptObject*>(atomPtr(cscope->getScope(0))), itraits, cc);
        cinit->coerceEnter(cc->toAtom());
    }
    return cc;
}


// Decodes the shared word by its two low bits: 0 is a vtable, or null for an empty word, 1 is a
// closure table alone, and 2 is a record holding both. The scheme relies on these pointers being
// at least 4-byte aligned.
VTable* MethodEnv::activationVTable() const {
    uintptr_t w = activationOrMCTable_;
    switch (w & 3) {
    case 0:
        return reinterpret_cast<VTable*>(w);
    case 2:
        return reinterpret_cast<ActivationAndTable*>(w & ~uintptr_t(3))->activation;
    default:
        return nullptr;
    }
}

WeakKeyAtomTable* MethodEnv::methodClosureTable() const {
    uintptr_t w = activationOrMCTable_;
    switch (w & 3) {
    case 1:
        return reinterpret_cast<WeakKeyAtomTable*>(w & ~uintptr_t(3));
    case 2:
        return reinterpret_cast<ActivationAndTable*>(w & ~uintptr_t(3))->table;
    default:
        return nullptr;
    }
}

// Each setter reads the other member and writes both back, because storing one alone would drop
// the other.
void MethodEnv::setActivationVTable(VTable* vt) { storeTaggedWord(vt, methodClosureTable()); }

void MethodEnv::setMethodClosureTable(WeakKeyAtomTable* table) { storeTaggedWord(activationVTable(), table); }

void MethodEnv::storeTaggedWord(VTable* vt, WeakKeyAtomTable* table) {
    QzGC::GC* gc = QzGC::GC::GetGC(this);
    const void* target = vt;
    uintptr_t tag = 0;
    // If a vtable is stored and a table is then added, the word changes from tag 0 to tag 2 with a
    // new record pointing at both.
    if (vt && table) {
        auto* rec = new (gc) ActivationAndTable();
        rec->activation = vt;
        rec->table = table;
        target = rec;
        tag = 2;
    } else if (table) {
        target = table;
        tag = 1;
    }
    // The untagged pointer goes through the barrier; the tag is set after.
    // A function's environment lies inside the function's item.
    gc->writeBarrier(gc->findObjectStart(this), &activationOrMCTable_, target);
    activationOrMCTable_ |= tag;
}

// Makes the vtable for activation objects on first use and keeps it, so later calls of the same
// environment share it.
VTable* MethodEnv::getActivationVTable() {
    if (VTable* vt = activationVTable())
        return vt;
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    QzGC::GC* gc = c->gc;
    Traits* at = method_->activationTraits();
    if (!at)
        tl->throwVerifyError(1107);
    if (!at->isResolved())
        at->resolveWithSupertypes(tl);
    TraitsBindings* tb = at->getTraitsBindings();
    TraitsBindings* btb = at->getBase() ? at->getBase()->getTraitsBindings() : nullptr;
    // Activation objects may hold slots but no methods of their own. The count is the difference
    // from the base's, so inherited methods do not trigger the error.
    uint32_t own = (tb ? tb->methodCount() : 0) - (btb ? btb->methodCount() : 0);
    if (own > 0)
        tl->throwVerifyError(1107);

    VTable* objectIvtable = tl->objectClass->ivtable();
    uint32_t count = objectIvtable->methodCount();
    // The method pointers follow the VTable in the same item, hence one pointer of extra space per
    // method.
    void* mem = gc->alloc(sizeof(VTable) + sizeof(MethodEnv*) * count,
                          QzGC::GC::kContainsPointers | QzGC::GC::kExact | QzGC::GC::kZero);
    VTable* vt = ::new (mem) VTable(at, nullptr, tl, count);
    // Activation objects share Object's method environments; nothing is made anew for them.
    for (uint32_t i = 0; i < count; i++)
        vt->setMethod(i, objectIvtable->methodAt(i));
    ScopeChain* s = scope_->cloneWithNewVTable(gc, vt, abcEnv(), method_->activationScope());
    vt->resolveSignatures(s);
    // Stored last, so an error thrown while resolving leaves nothing half-built to be returned by
    // the next call.
    setActivationVTable(vt);
    return vt;
}

WeakKeyAtomTable* MethodEnv::getMethodClosureTable() {
    if (WeakKeyAtomTable* t = methodClosureTable())
        return t;
    WeakKeyAtomTable* t = WeakKeyAtomTable::create(QzGC::GC::GetGC(this));
    setMethodClosureTable(t);
    return t;
}

// Returns null for a method that needs no activation. The object is made without a delegate, so
// lookups on it do not continue into Object's prototype.
ScriptObject* MethodEnv::newActivation() {
    if (!method_->needActivation())
        return nullptr;
    VTable* vt = getActivationVTable();
    AvmCore* c = core();
    ScriptObject* o;
    // The sampler names the allocation; without it no entry is made.
    if (c->sampler) [[unlikely]] {
        CallStackEntry fake;
        fake.initFake(c, c->internConstantStringLatin1("[activation-object]"));
        o = newPlainObject(vt, nullptr);
    } else {
        o = newPlainObject(vt, nullptr);
    }
    // Runs after the fake entry has gone out of scope, so the initializer is not attributed to the
    // allocation.
    if (MethodEnv* init = vt->init())
        init->coerceEnter(o->toAtom());
    return o;
}

ScriptObject* MethodEnv::newCatch(Traits* traits) {
    Toplevel* tl = toplevel();
    AvmCore* c = core();
    // Scopes typed as Object reuse the existing vtable. Other catch types get a new vtable on each
    // call, with a copy of this method's scope chain bound to it.
    if (c->traits && traits == c->traits->object_itraits)
        return newPlainObject(tl->objectClass->ivtable(), tl->objectClass->prototypePtr());
    VTable* vt = c->newVTable(traits, nullptr, tl);
    ScopeChain* s = scope_->cloneWithNewVTable(c->gc, vt, abcEnv());
    vt->resolveSignatures(s);
    return newPlainObject(vt, nullptr);
}

ArrayObject* MethodEnv::lexicalScopes() {
    int32_t n = scope_->getSize();
    if (n == 0)
        return nullptr;
    ScriptObject* a = toplevel()->newArray();
    // Innermost scope first: with 3 scopes, element 0 is scope 2 and element 2 is the global
    // scope.
    for (int32_t i = 0; i < n; i++)
        a->setUintProperty(uint32_t(i), scope_->getScope(n - 1 - i));
    return a->asArray();
}

// ---- E4X and namespaces ------------------------------------------------------------------

Atom MethodEnv::getDescendants(Atom object, const Multiname* multiname) {
    // The object's own type decides what descendants mean; a value that is no script object throws
    // 1016 with its type name.
    if (ScriptObject* o = AvmCore::atomToScriptObject(object))
        return o->getDescendants(multiname);
    Toplevel* tl = toplevel();
    tl->throwTypeError(1016, core()->formatTypeName(tl->toTraits(object)));
}

void MethodEnv::checkFilter(Atom value) {
    AvmCore* c = core();
    if (c->isXML(value) || c->isXMLList(value))
        return;
    Toplevel* tl = toplevel();
    tl->throwTypeError(1123, c->formatTypeName(tl->toTraits(value)));
}

Namespace* MethodEnv::internRtns(Atom value) {
    // A qualifier supplied at run time must already be a namespace; strings and other values are
    // not converted.
    if (!isNamespace(value))
        toplevel()->throwTypeError(1080);
    return core()->contentNamespace(core()->internNamespace(static_cast<Namespace*>(atomPtr(value))));
}

// ---- Debugger hooks ------------------------------------------------------------------------

void MethodEnv::debugEnter(CallStackEntry*) {
    AvmCore* c = core();
    if (Debugger* d = c->debugger)
        d->debugEnter(this);
    // A relaxed load keeps the cost per call low. A request not seen yet is picked up at a later
    // check, such as the one in debugExit.
    if (c->samplePending.load(std::memory_order_relaxed))
        c->sampleCheck();
    int32_t id = method_->methodId();
    if (id < 0)
        return;
    // Counters exist just when counting is on, and the id is checked against the table's size
    // before it is used as an index.
    if (uint64_t* counts = abcEnv()->invocationCounts())
        if (uint32_t(id) < abcEnv()->methodCount())
            counts[id]++;
}

void MethodEnv::debugExit(CallStackEntry* entry) {
    AvmCore* c = core();
    if (c->samplePending.load(std::memory_order_relaxed))
        c->sampleCheck();
    // The entry must be popped before the call stack is read below, so that its top is then the
    // caller.
    if (entry)
        entry->exit();
    // The caller's line is reported again with the first-line marker so that
    // stepping out stops there.
    Debugger* d = c->debugger;
    CallStackEntry* caller = c->callStack;
    // A caller without a known line has nothing to report.
    if (d && caller && caller->lineNumber > 0) {
        int32_t line = caller->lineNumber;
        caller->lineNumber = -1;
        d->debugLine(line);
    }
}

// Gives 0 for a method without an id, when no counters are kept, or when the id lies outside the
// table, so 0 does not prove that the method has not run.
uint64_t MethodEnv::invocationCount() const {
    int32_t id = method_->methodId();
    if (id < 0)
        return 0;
    uint64_t* counts = abcEnv()->invocationCounts();
    return counts && uint32_t(id) < abcEnv()->methodCount() ? counts[id] : 0;
}

} // namespace skarvel
