/*
 * Gives the same Boolean atom for construction and for a plain call, and registers the class
 * object with its toplevel.
 */
#include "vm/builtins/BooleanClass.h"

#include "vm/AvmCore.h"
#include "vm/Toplevel.h"

namespace skarvel {

BooleanClass::BooleanClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->booleanClass = this;
    createDefaultPrototype();
}

BooleanClass::~BooleanClass() = default;

Atom BooleanClass::construct(int32_t argc, Atom* argv) {
    // argc leaves out argv[0], so the first argument is argv[1].
    return argc > 0 ? AvmCore::booleanAtom(argv[1]) : falseAtom;
}

Atom BooleanClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

} // namespace skarvel
