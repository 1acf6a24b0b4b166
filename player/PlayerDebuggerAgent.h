#pragma once
// The debugger agent of a player: shared with the debugger connection's
// thread, so its count changes atomically. The player holds it through a
// counted reference (the new agent is counted before the old one goes, so
// setting the agent it already holds keeps it alive).
#include "vm/builtins/SharedRCObject.h"

#include <string>

namespace coreplayer {

class PlayerDebuggerAgent : public skarvel::SharedRCObject {
public:
    void destroy() override { delete this; }
    // Whether a stop was asked for and not yet taken.
    virtual bool hasPendingStop() const { return false; }
    virtual void clearStopRequest() {}
    // Lets the debugger handle its messages while actions run on the worker.
    virtual void processMessages() {}
    // A notice for the debugger's user (kind 4: a load that could not start,
    // with its URL).
    enum : int { kLoadNotStarted = 4 };
    virtual void sendNotification(int /*kind*/, const std::string& /*text*/) {}

protected:
    ~PlayerDebuggerAgent() override = default;
};

using DebuggerAgentRef = skarvel::SharedRCPtr<PlayerDebuggerAgent>;

} // namespace coreplayer
