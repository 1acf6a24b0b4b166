// The class object of RegExp: construction from a pattern and flags (or a
// copy of another RegExp), and calls that return a RegExp argument itself.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class RegExpObject;

class RegExpClass : public ClassClosure {
public:
    explicit RegExpClass(VTable* cvtable);
    ~RegExpClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    RegExpObject* newRegExp(String* source, String* flags);
    // The RegExpObject `a` is, or null.
    static RegExpObject* asRegExp(AvmCore* core, Atom a);

    RegExpClassSlots m_slots_RegExpClass;
};

} // namespace skarvel
