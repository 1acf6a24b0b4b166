#pragma once
// The debugger agent of a player: shared with the debugger connection's
// thread, so its count changes atomically. The player holds it through a
// counted reference (the new agent is counted before the old one goes, so
// setting the agent it already holds keeps it alive).
#include "vm/builtins/SharedRCObject.h"

namespace coreplayer {

class PlayerDebuggerAgent : public skarvel::SharedRCObject {
public:
    void destroy() override { delete this; }
    // Whether a stop was asked for and not yet taken.
    virtual bool hasPendingStop() const { return false; }
    virtual void clearStopRequest() {}
    // Lets the debugger handle its messages while actions run on the worker.
    virtual void processMessages() {}

protected:
    ~PlayerDebuggerAgent() override = default;
};

using DebuggerAgentRef = skarvel::SharedRCPtr<PlayerDebuggerAgent>;

} // namespace coreplayer
