#pragma once
// Raising StackOverflowError (1023) at the stack limit: the error is built
// with the limit lowered into the reserve below it, so that constructing it
// cannot overflow again; the limit is back in place before the error unwinds.
// errorClass() gives the class to build, looked up with the lowered limit.
#include <cstdint>

#include "vm/AvmCore.h"
#include "vm/ClassClosure.h"
#include "vm/String.h"

namespace skarvel {

template <class ErrorClass>
[[noreturn]] void throwStackOverflowError(AvmCore* core, uintptr_t reserve, ErrorClass errorClass) {
    uintptr_t limit = core->minStack;
    core->stackLimit = limit - reserve;
    Atom error;
    try {
        ClassClosure* cls = errorClass();
        Atom argv[3] = {cls->toAtom(), core->formatErrorMessageV(1023)->toAtom(), core->intToAtom(1023)};
        error = cls->construct(2, argv);
    } catch (...) {
        core->stackLimit = limit;
        throw;
    }
    core->stackLimit = limit;
    core->throwAtom(error);
}

} // namespace skarvel
