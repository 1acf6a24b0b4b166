// Function closures made by newfunction, and the Function class object.
// A function can be called and, as a class object, construct plain objects.
#pragma once

#include "vm/ClassClosure.h"

#include <cstdint>

namespace skarvel {

class FunctionObject : public ClassClosure {
public:
    // The call entry: coerces the receiver, then calls the environment.
    using CallInvoker = Atom (*)(FunctionObject* self, int32_t argc, Atom* argv);

    FunctionObject(VTable* cvtable, FunctionEnv* env);
    ~FunctionObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- Added virtual operations (after the script object's) ------------------
    // null/undefined become the global object of the function's scope; other
    // receivers are coerced to the method's receiver type.
    virtual Atom get_coerced_receiver(Atom receiver);
    virtual MethodEnv* get_callEnv() const;

    // ---- Overrides ------------------------------------------------------------------
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;
    String* objectDescription() override;
    CodeContext* functionCodeContext() const override;
    MethodEnv* callMethodEnv() override;

    // ---- Natives of Function ----------------------------------------------------------
    // Function.prototype.call: receiver, then the rest arguments.
    Atom AS3_call(Atom thisArg, Atom* argv, int32_t argc);
    // Function.prototype.apply: null/undefined arrays call with no arguments.
    Atom AS3_apply(Atom thisArg, Atom argArray);
    int32_t get_length();

    FunctionEnv* env() const { return env_; }

    static Atom defaultCallInvoker(FunctionObject* self, int32_t argc, Atom* argv);

private:
    CallInvoker callInvoker_;
    FunctionEnv* env_;
};

// The Function class object.
class FunctionClass : public ClassClosure {
public:
    explicit FunctionClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);

    // With any argument: EvalError 1066; otherwise an empty function.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // The script-implemented static createEmptyFunction of the Function class.
    Atom createEmptyFunction();
};

} // namespace skarvel
