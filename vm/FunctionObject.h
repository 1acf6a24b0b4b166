// Function closures made by newfunction, and the Function class object.
// A function can be called and, as a class object, construct plain objects.
// Method closures derive from it: the natives of Function (call, apply,
// length) serve both through the two added virtual operations.
#pragma once

#include "vm/ClassClosure.h"

#include <cstdint>

namespace skarvel {

class FunctionObject : public ClassClosure {
public:
    // The call entry: replaces the receiver, then calls the environment.
    using CallInvoker = Atom (*)(FunctionObject* self, int32_t argc, Atom* argv);

    // `env` is the FunctionEnv of a function, or the bound environment of a
    // method closure.
    FunctionObject(VTable* cvtable, MethodEnv* env);
    ~FunctionObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Added virtual operations (after the script object's) ------------------
    // null/undefined become the global object of the function's scope; other
    // receivers are coerced to the method's receiver type.
    virtual Atom get_coerced_receiver(Atom receiver);
    virtual MethodEnv* get_callEnv() const { return callEnv_; }

    // ---- Overrides ------------------------------------------------------------------
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* objectDescription() override;
    CodeContext* functionCodeContext() const override;
    MethodEnv* callMethodEnv() override { return get_callEnv(); }

    // ---- Natives of Function ----------------------------------------------------------
    // Function.prototype.call: the receiver, then the rest arguments.
    Atom call(Atom thisArg, Atom* rest, int32_t restCount);
    // Function.prototype.apply: null/undefined arrays call with no arguments;
    // anything but an Array raises TypeError 1116.
    Atom apply(Atom thisArg, Atom argArray);
    int32_t get_length();
    void set_prototype(Atom p);
    using ClassClosure::get_prototype;

    static Atom defaultCallInvoker(FunctionObject* self, int32_t argc, Atom* argv);
    bool hasDefaultCallInvoker() const { return callInvoker_ == &defaultCallInvoker; }
    MethodEnv* closureEnv() const { return callEnv_; }
    // Sets the environment of a function made without one.
    void attachEnv(MethodEnv* env);
    // Whether the environment lies inside this object's item (a function
    // made by newfunction): it is then traced and freed as part of it.
    bool envInside() const;
    // defaultCallInvoker without the virtual steps, for a caller that knows
    // the object is a function closure of exactly this class with an
    // environment and the default entry.
    Atom callClosure(int32_t argc, Atom* argv);

protected:
    CallInvoker callInvoker_ = &defaultCallInvoker;
    MethodEnv* callEnv_;
};

// The Function class object.
class FunctionClass : public ClassClosure {
public:
    // Registers itself as the toplevel's Function class; its prototype is
    // the result of createEmptyFunction.
    explicit FunctionClass(VTable* cvtable);

    // With any argument: EvalError 1066; otherwise an empty function.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // The script-implemented static createEmptyFunction of a Function class
    // object `cls`, called with `cls` as receiver.
    static Atom createEmptyFunction(ClassClosure* cls);
};

} // namespace skarvel
