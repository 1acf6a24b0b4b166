/*
 * Binds a method environment to a receiver so that the pair can be passed around and called as a
 * function object. create looks for a live closure in the environment's table before it makes one,
 * and call puts the stored receiver into argv[0] and enters the method. weaken derives a form that
 * holds both through weak references. The shared code reads the pair through the virtual getters
 * get_callEnv and get_savedThis, so call, equals and hashCode serve both forms.
 */
#include "vm/MethodClosure.h"

#include "gc/GCWeakRef.h"
#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/MethodEntry.h"
#include "vm/MethodEnv.h"
#include "vm/PrintWriter.h"
#include "vm/StringOutputStream.h"
#include "vm/Toplevel.h"

#include <new>

namespace skarvel {

MethodClosure::MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom receiver)
    : FunctionObject(vtable, env) {
    setDelegate(delegate);
    atomWriteBarrier(gc(), this, &savedThis_, receiver);
}

MethodClosure::MethodClosure(VTable* vtable, ScriptObject* delegate) : FunctionObject(vtable, nullptr) {
    setDelegate(delegate);
}

MethodClosure::~MethodClosure() {
    // The receiver may have been finalized earlier in the same sweep: its
    // count is not touched then.
    if (dyingInSweep())
        savedThis_ = 0;
    else
        releaseAtomSlot(&savedThis_);
}

bool MethodClosure::gcTrace(QzGC::GC* gc, size_t cursor) {
    bool more = FunctionObject::gcTrace(gc, cursor);
    gc->markAtom(savedThis_);
    return more;
}

Atom MethodClosure::get_coerced_receiver(Atom) { return get_savedThis(); }

MethodClosure* MethodClosure::weaken() {
    // A receiver that is not an object leaves the closure strong. For an object, each call
    // allocates a new weak closure, which is not entered in the table that create searches.
    ScriptObject* receiver = AvmCore::atomToScriptObject(savedThis_);
    if (!receiver)
        return this;
    void* mem = ClassClosure::allocScriptObject(vtable, sizeof(WeakMethodClosure));
    return ::new (mem) WeakMethodClosure(vtable, getDelegate(), get_callEnv(), receiver);
}

Atom MethodClosure::call(int32_t argc, Atom* argv) {
    MethodEnv* env = get_callEnv();
    if (!env)
        return undefinedAtom; // a weak closure whose method has gone
    // The caller's array is changed in place, so argv needs this slot even when argc is 0. A weak
    // closure whose receiver was collected puts null here.
    argv[0] = get_coerced_receiver(argv[0]);
    return enterMethod(env, argc, argv);
}

Atom MethodClosure::construct(int32_t, Atom*) {
    MethodEnv* env = get_callEnv();
    toplevel()->throwTypeError(1064, env ? env->method()->getMethodName() : nullptr);
}

CodeContext* MethodClosure::functionCodeContext() const { return FunctionObject::functionCodeContext(); }

String* MethodClosure::objectDescription() { return ScriptObject::objectDescription(); }

void MethodClosure::describe(PrintWriter& out) {
    out.write("MC{");
    Atom receiver = get_savedThis();
    if (ScriptObject* o = AvmCore::atomToScriptObject(receiver))
        o->describe(out);
    else
        out.writeAtom(receiver);
    out.write(" ");
    if (MethodEnv* env = get_callEnv())
        env->method()->print(out);
    out.write("}@").writeHex(toAtom());
}

bool MethodClosure::equals(MethodClosure* other) {
    // A weak and a strong closure over the same pair compare equal while the weak one's targets
    // live, since the getters return the same values.
    return other && get_callEnv() == other->get_callEnv() && get_savedThis() == other->get_savedThis();
}

uintptr_t MethodClosure::hashCode() {
    // Uses the same two values as equals, so equal closures hash alike. The hash of a weak closure
    // changes once a target is collected.
    return (get_savedThis() >> 3) | (reinterpret_cast<uintptr_t>(get_callEnv()) << 8);
}

// ---- WeakMethodClosure ---------------------------------------------------------------

WeakMethodClosure::WeakMethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, ScriptObject* receiver)
    : MethodClosure(vtable, delegate) {
    QzGC::GC* g = gc();
    g->writeBarrier(this, &weakEnv_, g->getWeakRef(env));
    g->writeBarrier(this, &weakThis_, g->getWeakRef(receiver));
}

bool WeakMethodClosure::gcTrace(QzGC::GC* gc, size_t cursor) {
    bool more = MethodClosure::gcTrace(gc, cursor);
    // This marks the reference objects, which the closure needs alive, and not what they point at.
    gc->markExact(weakEnv_);
    gc->markExact(weakThis_);
    return more;
}

MethodEnv* WeakMethodClosure::get_callEnv() const {
    return weakEnv_ ? static_cast<MethodEnv*>(weakEnv_->get()) : nullptr;
}

bool WeakMethodClosure::isValid() const { return weakThis_ && weakThis_->get() != nullptr; }

Atom WeakMethodClosure::get_savedThis() const {
    void* p = weakThis_ ? weakThis_->get() : nullptr;
    return p ? static_cast<ScriptObject*>(p)->toAtom() : nullObjectAtom;
}

// ---- MethodClosureClass --------------------------------------------------------------

MethodClosureClass::MethodClosureClass(VTable* cvtable) : ClassClosure(cvtable) {
    Toplevel* tl = toplevel();
    if (tl->functionClass)
        setPrototypePtr(AvmCore::atomToScriptObject(FunctionClass::createEmptyFunction(tl->functionClass)));
}

Atom MethodClosureClass::construct(int32_t, Atom*) { return nullObjectAtom; }

MethodClosure* MethodClosureClass::create(MethodEnv* env, Atom receiver) {
    QzGC::GC* g = gc();
    WeakKeyAtomTable* cache = env->getMethodClosureTable();
    // Undefined is the table's deleted mark and cannot be a key.
    bool cacheable = !isUndefined(receiver);
    if (cacheable) {
        Atom hit = cache->get(receiver);
        // The entry is a weak reference under the kDoubleType tag, not a number; the size test
        // rejects a tag with no pointer. A reference whose closure was collected falls through,
        // and a new closure is stored under the same key.
        if (atomKind(hit) == kDoubleType && hit > 7) {
            auto* ref = static_cast<QzGC::GCWeakRef*>(atomPtr(hit));
            if (void* live = ref->get())
                return static_cast<MethodClosure*>(live);
        }
    }
    VTable* ivt = ivtable();
    // A closure is a function object: its own instances would be plain objects.
    if (!ivt->ivtable() && toplevel()->objectClass)
        ivt->setIvtable(toplevel()->objectClass->ivtable());
    void* mem = ClassClosure::allocScriptObject(ivt, sizeof(MethodClosure));
    auto* mc = ::new (mem) MethodClosure(ivt, prototypePtr(), env, receiver);
    if (cacheable)
        cache->add(receiver, pointerToAtom(g->getWeakRef(mc), kDoubleType));
    return mc;
}

} // namespace skarvel
