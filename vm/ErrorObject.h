// Error objects and the class objects of Error and its native subclasses.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

// Shared by every error class: message and name start as null, and a
// debugger gets the stack trace of the construction point.
class ErrorObject : public ScriptObject {
public:
    ErrorObject(VTable* vtable, ScriptObject* delegate);
    ~ErrorObject() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // Null without a debugger; else the error's string form, "\n" and the
    // trace text when there is a trace.
    String* getStackTrace();
    StackTrace* stackTrace() const { return trace.value(); }

protected:
    QzGC::GCMember<StackTrace> trace;

public:
    // The declared slots of Error (_errorID, message, name).
    ErrorObjectSlots m_slots_ErrorObject;
};

// The class object of Error.
class ErrorClass : public ClassClosure {
public:
    explicit ErrorClass(VTable* cvtable);
    ~ErrorClass() override;

    // The core's message for an id (the native of Error.getErrorMessage).
    String* getErrorMessage(int32_t errorID);
    // Throws a new instance of this class with the formatted message and the id.
    [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);

    // Calling the class constructs.
    Atom call(int32_t argc, Atom* argv) override;
};

// The class objects of the native Error subclasses share this behaviour: a
// plain default prototype, and calling constructs.
class NativeErrorClass : public ClassClosure {
public:
    explicit NativeErrorClass(VTable* cvtable);
    ~NativeErrorClass() override;
    [[noreturn]] void throwError(int32_t id, String* a1 = nullptr, String* a2 = nullptr, String* a3 = nullptr);
    Atom call(int32_t argc, Atom* argv) override;
};

#define QEL_NATIVE_ERROR_SUBCLASS(Name)                                                                      \
    class Name##Object : public ErrorObject {                                                                \
    public:                                                                                                  \
        Name##Object(VTable* vtable, ScriptObject* delegate) : ErrorObject(vtable, delegate) {}              \
        ~Name##Object() override;                                                                            \
    };                                                                                                       \
    class Name##Class : public NativeErrorClass {                                                            \
    public:                                                                                                  \
        explicit Name##Class(VTable* cvtable) : NativeErrorClass(cvtable) {                                  \
            createInstanceProc = createInstanceOf<Name##Object>;                                             \
        }                                                                                                    \
        ~Name##Class() override;                                                                             \
    };

QEL_NATIVE_ERROR_SUBCLASS(DefinitionError)
QEL_NATIVE_ERROR_SUBCLASS(EvalError)
QEL_NATIVE_ERROR_SUBCLASS(RangeError)
QEL_NATIVE_ERROR_SUBCLASS(ReferenceError)
QEL_NATIVE_ERROR_SUBCLASS(SecurityError)
QEL_NATIVE_ERROR_SUBCLASS(SyntaxError)
QEL_NATIVE_ERROR_SUBCLASS(TypeError)
QEL_NATIVE_ERROR_SUBCLASS(URIError)
QEL_NATIVE_ERROR_SUBCLASS(VerifyError)
QEL_NATIVE_ERROR_SUBCLASS(UninitializedError)
QEL_NATIVE_ERROR_SUBCLASS(ArgumentError)

#undef QEL_NATIVE_ERROR_SUBCLASS

} // namespace skarvel
