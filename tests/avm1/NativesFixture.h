#pragma once
// A runtime with the native classes installed, and short forms for calls.

#include <vector>

#include "avm1/ScriptRuntime.h"

namespace avm1test {

struct Natives {
    avm1::ScriptRuntime rt;
    explicit Natives(int version = 7) : rt(version) {
        avm1::installObjectNatives(rt);
        avm1::installWrapperNatives(rt);
        avm1::installMathNatives(rt);
    }
    avm1::ScriptAtom global(const char* n) { return rt.getMember(rt.global, n); }
    avm1::ScriptAtom method(avm1::ScriptAtom target, const char* n, std::vector<avm1::ScriptAtom> args = {}) {
        return rt.callMethod(target, rt.intern(n), args);
    }
};

} // namespace avm1test
