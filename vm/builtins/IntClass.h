// The class objects of int and uint: construction and calls convert their
// argument (ToInt32 / ToUint32) and box it.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class IntClass : public ClassClosure {
public:
    explicit IntClass(VTable* cvtable);
    ~IntClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    IntClassSlots m_slots_IntClass;
};

class UIntClass : public ClassClosure {
public:
    explicit UIntClass(VTable* cvtable);
    ~UIntClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    UIntClassSlots m_slots_UIntClass;
};

} // namespace skarvel
