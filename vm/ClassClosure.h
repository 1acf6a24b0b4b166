// A class object: a script object whose vtable is the class table. It holds
// the class's prototype and the procedure that creates its instances.
#pragma once

#include "vm/ScriptObject.h"

#include <new>

namespace skarvel {

// Creates a new, uninitialised instance of the class's instance traits.
using CreateInstanceProc = ScriptObject* (*)(ClassClosure* cls);

class ClassClosure : public ScriptObject {
public:
    explicit ClassClosure(VTable* cvtable);
    ~ClassClosure() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // The generic class-creation function of classes without a native entry.
    static ClassClosure* createClassClosure(VTable* cvtable);

    // ---- Instance-creation procedures ----------------------------------------
    // A plain ScriptObject of the instance traits' total size, with the class
    // prototype as delegate.
    static ScriptObject* createScriptObjectProc(ClassClosure* cls);
    // The first call of a class's instances: gives the class the Object
    // prototype when it has none, reinstalls the real procedure and calls it.
    static ScriptObject* createInstanceLazy(ClassClosure* cls);
    // For a class outside the block extending a restricted-inheritance base:
    // ArgumentError 2012 with the class name.
    static ScriptObject* cantInstantiateCreateInstance(ClassClosure* cls);

    // Zeroed collected memory for a script object of the table's type: the
    // larger of the C++ size and the traits' total size (declared slots and
    // the dynamic table follow the C++ fields).
    static void* allocScriptObject(VTable* vtable, size_t cppSize);
    // The creation procedure of a native instance type T (constructible from
    // its vtable and delegate).
    template <class T>
    static ScriptObject* createInstanceOf(ClassClosure* cls) {
        VTable* ivt = cls->ivtable();
        return ::new (allocScriptObject(ivt, sizeof(T))) T(ivt, cls->prototypePtr());
    }

    void createDefaultPrototype();
    ScriptObject* prototypePtr() const {
        ScriptObject* p = prototype.value();
        if (!p && prototypeDeferred_) [[unlikely]]
            p = const_cast<ClassClosure*>(this)->makeDeferredPrototype();
        return p;
    }
    // The own prototype (a plain object whose non-enumerable "constructor"
    // is this object) is made on first use. Most functions made by
    // newfunction are never constructed with, and the object and its table
    // are the larger part of making one.
    void deferPrototype() { prototypeDeferred_ = true; }
    Atom get_prototype() const;
    // None reinstalls the lazy procedure in the instance table.
    void setPrototypePtr(ScriptObject* p);
    void initPrototypeConstructor();

    Atom constructWithCreator(CreateInstanceProc creator, int32_t argc, Atom* argv);
    // Constructs with no arguments; ArgumentError 2012 when the result is not an object.
    ScriptObject* newObject();
    // An uninitialised instance from the creation procedure.
    ScriptObject* newInstance();

    Atom coerce(Atom value);
    bool isType(Atom value);
    Atom asType(Atom value);

    VTable* ivtable() const;

    // ---- Overrides --------------------------------------------------------------
    uint64_t bytesUsed() const override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;
    String* objectDescription() override;
    ClassClosure* asClassClosure() override { return this; }
    void describe(PrintWriter& out) override;

    CreateInstanceProc createInstanceProc = nullptr;

protected:
    QzGC::GCMember<ScriptObject> prototype;

private:
    ScriptObject* makeDeferredPrototype();
    bool prototypeDeferred_ = false;
};

} // namespace skarvel
