/*
 * Runs calls, construction and the native operations of function closures, and sets up the
 * Function class object. A plain call first settles the receiver in argv[0] through
 * get_coerced_receiver, then enters the method environment held in callEnv_; construct puts a new
 * object in that slot instead. The environment may lie inside the closure's own garbage-collected
 * item or be an item of its own, and the destructor and gcTrace treat the two cases differently.
 * FunctionClass gets its prototype, and the result of its construct, from the script method
 * createEmptyFunction.
 */
#include "vm/FunctionObject.h"

#include "vm/AbcEnv.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ExecutionManager.h"
#include "vm/MethodEntry.h"
#include "vm/MethodEnv.h"
#include "vm/MethodSignature.h"
#include "vm/ObjectClass.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"

namespace skarvel {

// The field starts as null and is then set through the write barrier, so that the collector learns
// of the reference; a plain initializer would bypass it.
FunctionObject::FunctionObject(VTable* cvtable, MethodEnv* env) : ClassClosure(cvtable), callEnv_(nullptr) {
    QzGC::GC::GetGC(this)->writeBarrier(this, &callEnv_, env);
}

FunctionObject::~FunctionObject() {
    // Reaped by its count while the environment lives on: the environment's
    // uncounted back pointer must not outlive us. In a sweep the environment
    // is either dying too or marked (and then so are we).
    if (!dyingInSweep()) {
        // An environment whose back pointer names another function object, or none, is left alone.
        if (MethodEnv* env = callEnv_; env && env->getFunctionObject() == this)
            static_cast<FunctionEnv*>(env)->reclaimWithFunction(envInside());
    }
    callEnv_ = nullptr;
}

void FunctionObject::attachEnv(MethodEnv* env) { QzGC::GC::GetGC(this)->writeBarrier(this, &callEnv_, env); }

bool FunctionObject::envInside() const {
    uintptr_t e = reinterpret_cast<uintptr_t>(callEnv_);
    uintptr_t start = reinterpret_cast<uintptr_t>(this);
    // With the object at 1000 and an item of 160 bytes, an environment at 1096 is inside and one
    // at 1160 is not. A null callEnv_ gives false.
    return e > start && e < start + QzGC::GC::Size(this);
}

bool FunctionObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    bool more = ClassClosure::gcTrace(gc, cursor);
    // Marking an address inside this item would name the middle of an item.
    if (envInside())
        callEnv_->gcTrace(gc, 0);
    else
        gc->markExact(callEnv_);
    return more;
}

Atom FunctionObject::get_coerced_receiver(Atom receiver) {
    MethodEnv* env = get_callEnv();
    if (isNullOrUndefined(receiver)) {
        // The global object of the scope the function was made in.
        ScopeChain* scope = env->scope();
        if (scope->getSize() > 0)
            return scope->getScope(0);
        // With an empty scope chain the toplevel's global object stands in; if that is missing
        // too, the null or undefined receiver is passed on unchanged.
        ScriptObject* g = toplevel()->global();
        return g ? g->toAtom() : receiver;
    }
    // A function that is no method of a type takes an Object receiver:
    // every object passes.
    if (isObject(receiver) && !env->method()->isMethodOf())
        return receiver;
    Traits* type = env->method()->getMethodSignature()->paramTraits(0);
    // Reached by primitives, and by objects when the function is a method of a type. A null type
    // accepts any receiver, and coerce runs only when the type does not already fit.
    if (type && !core()->isType(receiver, type))
        return toplevel()->coerce(receiver, type);
    return receiver;
}

Atom FunctionObject::defaultCallInvoker(FunctionObject* self, int32_t argc, Atom* argv) {
    argv[0] = self->get_coerced_receiver(argv[0]);
    MethodEnv* env = self->get_callEnv();
    return env ? enterMethod(env, argc, argv) : undefinedAtom;
}

Atom FunctionObject::callClosure(int32_t argc, Atom* argv) {
    MethodEnv* env = callEnv_;
    Atom receiver = argv[0];
    // An object receiver of a function that is no method passes as it is.
    if (!isObject(receiver) || env->method()->isMethodOf())
        argv[0] = FunctionObject::get_coerced_receiver(receiver);
    return enterMethod(env, argc, argv);
}

Atom FunctionObject::call(int32_t argc, Atom* argv) { return callInvoker_(this, argc, argv); }

Atom FunctionObject::construct(int32_t argc, Atom* argv) {
    ScriptObject* obj = newInstance();
    // The new object's prototype is the function's `prototype`, or Object's
    // prototype when that is not an object.
    ScriptObject* proto = prototypePtr();
    if (!proto && toplevel()->objectClass)
        proto = toplevel()->objectClass->prototypePtr();
    obj->setDelegate(proto);
    Atom instance = obj->toAtom();
    // The receiver slot is overwritten, so whatever the caller had in argv[0] is ignored.
    argv[0] = instance;
    Atom result = enterMethod(get_callEnv(), argc, argv);
    // A function that returns a primitive such as 5 yields the new object; one that returns an
    // object replaces it.
    return atomKind(result) == kObjectType ? result : instance;
}

String* FunctionObject::objectDescription() {
    StringOutputStream sos(gc());
    PrintWriter out(&sos);
    out.write("[object Function-").writeInt(get_callEnv()->method()->methodId()).write("]");
    return core()->newStringLatin1(sos.c_str(), int32_t(sos.length()));
}

CodeContext* FunctionObject::functionCodeContext() const {
    MethodEnv* env = get_callEnv();
    return env && env->abcEnv() ? env->abcEnv()->codeContext() : nullptr;
}

Atom FunctionObject::call(Atom thisArg, Atom* rest, int32_t restCount) {
    thisArg = get_coerced_receiver(thisArg);
    return core()->execMgr->call(get_callEnv(), thisArg, restCount, rest);
}

Atom FunctionObject::apply(Atom thisArg, Atom argArray) {
    thisArg = get_coerced_receiver(thisArg);
    ExecutionManager* em = core()->execMgr;
    if (isNullOrUndefined(argArray))
        return em->call(get_callEnv(), thisArg, 0, nullptr);
    ScriptObject* o = AvmCore::atomToScriptObject(argArray);
    if (!o || !o->asArray())
        toplevel()->throwTypeError(1116);
    return em->apply(get_callEnv(), thisArg, o);
}

int32_t FunctionObject::get_length() { return get_callEnv()->method()->getMethodSignature()->param_count(); }

// Clearing the prototype makes construct fall back to Object's prototype for later instances. A
// primitive value raises TypeError 1049.
void FunctionObject::set_prototype(Atom p) {
    if (isNullOrUndefined(p))
        setPrototypePtr(nullptr);
    else if (ScriptObject* o = AvmCore::atomToScriptObject(p))
        setPrototypePtr(o);
    else
        toplevel()->throwTypeError(1049);
}

// ---- FunctionClass -------------------------------------------------------------------

FunctionClass::FunctionClass(VTable* cvtable) : ClassClosure(cvtable) {
    Toplevel* tl = toplevel();
    // Registered before createEmptyFunction runs, so script entered from there already finds the
    // Function class on the toplevel.
    tl->functionClass = this;
    ScriptObject* proto = AvmCore::atomToScriptObject(createEmptyFunction(this));
    setPrototypePtr(proto);
    if (proto && tl->objectClass)
        proto->setDelegate(tl->objectClass->prototypePtr());
    if (tl->objectClass)
        static_cast<ObjectClass*>(tl->objectClass.value())->initPrototype();
}

Atom FunctionClass::construct(int32_t argc, Atom*) {
    if (argc > 0)
        toplevel()->throwErrorOfClass(kEvalErrorClassId, 1066);
    return createEmptyFunction(this);
}

Atom FunctionClass::createEmptyFunction(ClassClosure* cls) {
    AvmCore* c = cls->core();
    String* name = c->internConstantStringLatin1("createEmptyFunction");
    TraitsBindings* tb = cls->traits()->getTraitsBindings();
    Binding b = tb ? tb->findBindingByName(name) : BIND_NONE;
    // Only a single method binding is accepted: a missing name, an ambiguous one or a binding of
    // another kind raises ReferenceError 1069, as does an empty method slot below.
    if (b == BIND_NONE || b == BIND_AMBIGUOUS || !isMethodBinding(b))
        cls->toplevel()->throwReferenceError(1069, name, cls->traits());
    MethodEnv* env = cls->vtable->methodAt(bindingToMethodId(b));
    if (!env)
        cls->toplevel()->throwReferenceError(1069, name, cls->traits());
    return env->coerceEnter(cls->toAtom());
}

} // namespace skarvel
