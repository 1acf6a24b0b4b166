// A method of a class bound to a receiver: reading a method as a property
// (or the callee of `arguments` in a method) gives one. Closures are cached
// per environment and receiver, so reading the same method twice gives the
// same value while the first one is alive.
#pragma once

#include "vm/ClassClosure.h"

#include <cstdint>

namespace QzGC {
class GCWeakRef;
}

namespace skarvel {

class MethodClosure : public ScriptObject {
public:
    using CallInvoker = Atom (*)(MethodClosure* self, int32_t argc, Atom* argv);

    MethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, Atom receiver);
    ~MethodClosure() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Added virtual operations (after the script object's) ------------------
    virtual Atom get_coerced_receiver(Atom receiver);
    virtual MethodEnv* get_callEnv() const;
    virtual bool isValid() const { return true; }
    // A weak form when the receiver is an object, else this closure.
    virtual MethodClosure* weaken();
    virtual Atom get_savedThis() const;
    virtual Atom get_savedThisOrNull() const;

    // ---- Overrides ------------------------------------------------------------------
    Atom call(int32_t argc, Atom* argv) override;
    // TypeError 1064 with the method's name.
    Atom construct(int32_t argc, Atom* argv) override;
    MethodClosure* asMethodClosure() override { return this; }
    MethodEnv* callMethodEnv() override { return get_callEnv(); }
    void describe(PrintWriter& out) override;

    // Same environment and same saved receiver.
    bool equals(const MethodClosure* other) const;
    uintptr_t hashCode() const;

    static Atom defaultCallInvoker(MethodClosure* self, int32_t argc, Atom* argv);

protected:
    // For the weak form, which holds neither strongly.
    MethodClosure(VTable* vtable, ScriptObject* delegate);

    CallInvoker callInvoker_ = &defaultCallInvoker;
    MethodEnv* env_ = nullptr;
    Atom savedThis_ = nullObjectAtom;
};

// Same class, same interface; the environment and the receiver are held
// through weak references. Invalid once the receiver was collected.
class WeakMethodClosure : public MethodClosure {
public:
    WeakMethodClosure(VTable* vtable, ScriptObject* delegate, MethodEnv* env, ScriptObject* receiver);
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    Atom get_coerced_receiver(Atom receiver) override;
    MethodEnv* get_callEnv() const override;
    bool isValid() const override;
    MethodClosure* weaken() override { return this; }
    Atom get_savedThis() const override;
    Atom get_savedThisOrNull() const override;

private:
    QzGC::GCWeakRef* weakEnv_;
    QzGC::GCWeakRef* weakThis_;
};

// The MethodClosure class object: calling or constructing it yields null.
class MethodClosureClass : public ClassClosure {
public:
    explicit MethodClosureClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // The cached closure of `env` for `receiver`, or a new one.
    MethodClosure* create(MethodEnv* env, Atom receiver);
};

} // namespace skarvel
