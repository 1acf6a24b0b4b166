/*
 * Stores itself as the toplevel's classClass before creating its default prototype, and answers
 * each construct call with a TypeError.
 */
#include "vm/ClassClass.h"

#include "vm/AvmCore.h"
#include "vm/Toplevel.h"

namespace skarvel {

ClassClass::ClassClass(VTable* cvtable) : ClassClosure(cvtable) {
    toplevel()->classClass = this;
    createDefaultPrototype();
}

ClassClass::~ClassClass() = default;

Atom ClassClass::construct(int32_t, Atom*) { toplevel()->throwTypeError(1115, core()->kClassS); }

} // namespace skarvel
