/*
 * Creates error instances, which take a stack trace at construction when a debugger is attached,
 * and defines the class objects that construct and throw them. A class object's throwError hands
 * itself, the id and the arguments to the core, which does the throwing. Calling a class as a
 * function goes to construct. getStackTrace later joins the error's string form with the stored
 * trace.
 */
#include "vm/ErrorObject.h"

#include "vm/AvmCore.h"
#include "vm/CallStackEntry.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

namespace skarvel {


ErrorObject::ErrorObject(VTable* vt, ScriptObject* d) : ScriptObject(vt, d) {
    AvmCore* c = core();
    m_slots_ErrorObject.m_message = nullObjectAtom;
    m_slots_ErrorObject.m_name = nullObjectAtom;
    if (c->debugger)
        trace = c->newStackTrace();
}

ErrorObject::~ErrorObject() { trace = nullptr; }

bool ErrorObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    if (StackTrace* t = trace.value())
        gc->markExact(t);
    return false;
}

String* ErrorObject::getStackTrace() {
    AvmCore* c = core();
    if (!c->debugger)
        return nullptr;
    String* s = c->atomToString(toAtom());
    // An error constructed while no debugger was set has no trace; the string form alone is then
    // returned.
    if (StackTrace* t = trace.value())
        s = c->concatStrings(c->concatStrings(s, c->cachedChars['\n']), t->format(c));
    return s;
}

// ---- Error -------------------------------------------------------------------------

ErrorClass::ErrorClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<ErrorObject>;
    // Error's prototype is itself an error object, delegating to Object's
    // prototype, on which no initializer has run.
    if (ClassClosure* oc = toplevel()->objectClass.value())
        setPrototypePtr(oc->prototypePtr());
    // The order matters: the prototype pointer holds Object's prototype while this instance is
    // created, and is then replaced by the instance.
    setPrototypePtr(ivtable()->createInstanceProc()(this));
}

ErrorClass::~ErrorClass() = default;

String* ErrorClass::getErrorMessage(int32_t errorID) { return core()->errorMessage(errorID); }

void ErrorClass::throwError(int32_t id, String* a1, String* a2, String* a3) {
    core()->throwErrorV(this, id, a1, a2, a3);
}

Atom ErrorClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

NativeErrorClass::NativeErrorClass(VTable* cvtable) : ClassClosure(cvtable) {
    // A subclass made by the header's macro sets its own creator in its constructor body, which
    // runs after this one.
    createInstanceProc = createInstanceOf<ErrorObject>;
    createDefaultPrototype();
}

NativeErrorClass::~NativeErrorClass() = default;

void NativeErrorClass::throwError(int32_t id, String* a1, String* a2, String* a3) {
    core()->throwErrorV(this, id, a1, a2, a3);
}

Atom NativeErrorClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

// A subclass declared in the header needs its line below too, or its destructors stay undefined at
// link time.
#define QEL_NATIVE_ERROR_SUBCLASS_DTORS(Name)                                                                \
    Name##Class::~Name##Class() = default;                                                                   \
    Name##Object::~Name##Object() = default;

QEL_NATIVE_ERROR_SUBCLASS_DTORS(DefinitionError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(EvalError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(RangeError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(ReferenceError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(SecurityError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(SyntaxError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(TypeError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(URIError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(VerifyError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(UninitializedError)
QEL_NATIVE_ERROR_SUBCLASS_DTORS(ArgumentError)

} // namespace skarvel
