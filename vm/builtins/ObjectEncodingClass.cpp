/*
 * Manages the collector's view of the registered dynamic property writer: it is marked while the
 * class object lives and dropped when that object dies.
 */
#include "vm/builtins/ObjectEncodingClass.h"

namespace skarvel {

ObjectEncodingClass::ObjectEncodingClass(VTable* cvtable) : ClassClosure(cvtable) { createDefaultPrototype(); }

ObjectEncodingClass::~ObjectEncodingClass() {
    // During a sweep the slot is zeroed through its raw address, bypassing the member's clear().
    if (dyingInSweep())
        *dynamicPropertyWriter_.address() = nullptr;
    else
        dynamicPropertyWriter_.clear();
}

bool ObjectEncodingClass::gcTrace(QzGC::GC* gc, size_t cursor) {
    ClassClosure::gcTrace(gc, cursor);
    if (ScriptObject* w = dynamicPropertyWriter_.value())
        gc->markExact(w);
    return false;
}

} // namespace skarvel
