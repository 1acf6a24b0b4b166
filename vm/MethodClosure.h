// A method of a class bound to a receiver: reading a method as a property
// (or the callee of `arguments` in a method) gives one. Closures are cached
// per environment and receiver, so reading the same method twice gives the
// same value while the first one is alive.
#pragma once

#include "vm/FunctionObject.h"

#include <cstdint>

namespace QzGC {
class GCWeakRef;
}

namespace skarvel {

class MethodClosure : public FunctionObject {
public:
    // `vtable` is the MethodClosure class's instance table.
    MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom receiver);
    ~MethodClosure() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Virtual operations ---------------------------------------------------------
    // The saved receiver, whatever is passed.
    Atom get_coerced_receiver(Atom receiver) override;
    virtual bool isValid() const { return true; }
    // A weak form when the receiver is an object, else this closure.
    virtual MethodClosure* weaken();
    virtual Atom get_savedThis() const { return savedThis_; }
    virtual Atom get_savedThisOrNull() const { return savedThis_; }

    // ---- Overrides ------------------------------------------------------------------
    Atom call(int32_t argc, Atom* argv) override;
    using FunctionObject::call;
    // TypeError 1064 with the method's name.
    Atom construct(int32_t argc, Atom* argv) override;
    MethodClosure* asMethodClosure() override { return this; }
    CodeContext* functionCodeContext() const override;
    String* objectDescription() override;
    // "MC{" receiver " " method "}@" atom.
    void describe(PrintWriter& out) override;

    // Same environment and same saved receiver.
    bool equals(MethodClosure* other);
    uintptr_t hashCode();

protected:
    // For the weak form, which holds neither strongly.
    MethodClosure(VTable* vtable, ScriptObject* delegate);

    Atom savedThis_ = nullObjectAtom;
    // The weak form's references to its environment and receiver. They sit
    // here, null in a strong closure, because both forms share the class's
    // instance layout: the dynamic property table starts right after
    // sizeof(MethodClosure), so a field added by the subclass would lie
    // where that table is read and destroyed.
    QzGC::GCWeakRef* weakEnv_ = nullptr;
    QzGC::GCWeakRef* weakThis_ = nullptr;
};

// Same class, same interface; the environment and the receiver are held
// through weak references. Invalid once the receiver was collected.
class WeakMethodClosure : public MethodClosure {
public:
    WeakMethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, ScriptObject* receiver);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    Atom get_coerced_receiver(Atom) override { return get_savedThis(); }
    MethodEnv* get_callEnv() const override;
    bool isValid() const override;
    MethodClosure* weaken() override { return this; }
    Atom get_savedThis() const override;
    Atom get_savedThisOrNull() const override { return get_savedThis(); }
};

// Allocated with the class's instance size, which is sizeof(MethodClosure).
static_assert(sizeof(WeakMethodClosure) == sizeof(MethodClosure), "the weak form has no fields of its own");

// The MethodClosure class object: calling or constructing it yields null.
class MethodClosureClass : public ClassClosure {
public:
    explicit MethodClosureClass(VTable* cvtable);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // The cached closure of `env` for `receiver`, or a new one.
    MethodClosure* create(MethodEnv* env, Atom receiver);
};

} // namespace skarvel
