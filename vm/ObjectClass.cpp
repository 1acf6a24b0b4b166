#include "vm/ObjectClass.h"

#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"

namespace skarvel {

ObjectClass::ObjectClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->objectClass = this;
    // The prototype is an Object itself, with no delegate.
    createInstanceProc = createScriptObjectProc;
    setPrototypePtr(newInstance());
}

ObjectClass::~ObjectClass() = default;

void ObjectClass::initPrototype() {
    Toplevel* tl = toplevel();
    if (ClassClosure* cc = tl->classClass.value())
        setDelegate(cc->prototypePtr());
    if (ScriptObject* g = tl->global())
        g->setDelegate(prototypePtr());
}

Atom ObjectClass::construct(int32_t argc, Atom* argv) {
    if (argc > 0 && !isNullOrUndefined(argv[1]))
        return argv[1];
    return newInstance()->toAtom();
}

Atom ObjectClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

} // namespace skarvel
