#include "vm/builtins/IntClass.h"

#include "vm/AvmCore.h"
#include "vm/Toplevel.h"

namespace skarvel {

IntClass::IntClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->intClass = this;
    createDefaultPrototype();
}

IntClass::~IntClass() = default;

Atom IntClass::construct(int32_t argc, Atom* argv) {
    if (argc == 0)
        return zeroIntAtom;
    AvmCore* c = core();
    return c->intToAtom(c->atomToInt32(argv[1]));
}

Atom IntClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

UIntClass::UIntClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->uintClass = this;
    createDefaultPrototype();
}

UIntClass::~UIntClass() = default;

Atom UIntClass::construct(int32_t argc, Atom* argv) {
    if (argc == 0)
        return zeroIntAtom;
    AvmCore* c = core();
    return c->uintToAtom(c->atomToUint32(argv[1]));
}

Atom UIntClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

} // namespace skarvel
