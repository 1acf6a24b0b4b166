// The class object of Boolean: construction and calls give ToBoolean of the
// first argument (false without one).
#pragma once

#include "vm/ClassClosure.h"

namespace skarvel {

class BooleanClass : public ClassClosure {
public:
    explicit BooleanClass(VTable* cvtable);
    ~BooleanClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;
};

} // namespace skarvel
