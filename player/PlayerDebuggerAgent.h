#pragma once
// The debugger agent of a player: what the player asks of its remote script
// debugger. The player holds it through a counted reference (the new agent
// is counted before the old one goes, so setting the agent it already holds
// keeps it alive); without a debugger every operation here does nothing.
#include "vm/builtins/SharedRCObject.h"

#include <string>
#include <vector>

namespace skarvel {
class AvmCore;
class Debugger;
} // namespace skarvel

namespace coreplayer {

class CorePlayer;
class ScriptPlayer;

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

    // The player the agent serves (null when it goes).
    virtual void attach(CorePlayer* /*player*/) {}
    // The script core's debugger, made when the core starts with debugging
    // allowed; null keeps the core's own silent one.
    virtual skarvel::Debugger* createScriptDebugger(skarvel::AvmCore* /*core*/) { return nullptr; }
    // A movie's debug-enabling tag with its password text, and the movie's URL.
    virtual void debugTagRead(const std::string& /*password*/, const std::string& /*movieUrl*/) {}
    // The network pump, every tick: true while the player must not advance
    // (records of the last frame are not acknowledged yet).
    virtual bool poll() { return false; }
    // The end of a frame's work.
    virtual void frameDone() {}
    // The player's halt loop, over and over while it is halted.
    virtual void serviceWhileHalted() {}
    // The halt ended (the player runs on).
    virtual void haltEnded() {}
    // A line of trace output.
    virtual void trace(const std::string& /*text*/) {}
    // A console message of the player by its number: its text (the
    // platform's, with the arguments put in its printf-style fields) as a
    // line of trace output.
    virtual void traceLocalized(int /*id*/, const std::vector<std::string>& /*arguments*/) {}
    // An error no script handler caught, as the player reports it (the
    // error's value word).
    virtual void uncaughtScriptError(uintptr_t /*error*/) {}
    // A movie finished loading; a movie's content was unloaded (its code no
    // longer runs); a movie object goes (the pointer is not to be kept).
    virtual void movieLoaded(ScriptPlayer* /*movie*/) {}
    virtual void movieUnloaded(ScriptPlayer* /*movie*/) {}
    virtual void movieDestroyed(ScriptPlayer* /*movie*/) {}
    // The player shuts down or its root movie goes.
    virtual void playerExit(bool /*closeConnection*/) {}

protected:
    ~PlayerDebuggerAgent() override = default;
};

using DebuggerAgentRef = skarvel::SharedRCPtr<PlayerDebuggerAgent>;

} // namespace coreplayer
