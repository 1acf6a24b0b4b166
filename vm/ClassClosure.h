// A class object: a script object whose vtable is the class table. It holds
// the class's prototype and the procedure that creates its instances.
#pragma once

#include "vm/ScriptObject.h"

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
    // For a table without any procedure: TypeError 1107.
    static ScriptObject* impossibleCreateInstance(ClassClosure* cls);
    // For a class outside the block extending a restricted-inheritance base:
    // ArgumentError 2012 with the class name.
    static ScriptObject* cantInstantiateCreateInstance(ClassClosure* cls);

    void createDefaultPrototype();
    ScriptObject* prototypePtr() const { return prototype.value(); }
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
};

} // namespace skarvel
