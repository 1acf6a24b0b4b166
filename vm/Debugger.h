// The core's hooks into a script debugger, as far as the core calls them.
#pragma once

#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>

namespace skarvel {

class Debugger {
public:
    virtual ~Debugger() = default;
    // A thrown exception; 1 keeps it marked as reported (a rethrow of it is
    // not reported again).
    virtual int32_t exceptionThrown(Exception* exception, bool willBeCaught) = 0;
    virtual void abcLoaded(PoolObject* /*pool*/, const uint8_t* /*bytes*/, size_t /*length*/) {}
    // Method entry and the line instruction.
    virtual void debugMethod(MethodEnv* /*env*/) {}
    virtual void debugLine(int32_t /*line*/) {}
};

} // namespace skarvel
