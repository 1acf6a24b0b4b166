// The class object of `Class`: it records itself in the toplevel and cannot
// be constructed.
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class ClassClass : public ClassClosure {
public:
    explicit ClassClass(VTable* cvtable);
    ~ClassClass() override;
    // TypeError 1115 naming "Class$".
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace skarvel
