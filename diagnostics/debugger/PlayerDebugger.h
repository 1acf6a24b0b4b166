// The debugger front of a player: the connection to the remote debugger,
// the session start, flow control between frames, the dispatch of inbound
// records, options, breakpoints and steps, and the notifications the player
// sends unasked (trace, halts, exceptions, scripts).
#pragma once

#include "diagnostics/debugger/DataRecorder.h"
#include "diagnostics/debugger/RemoteDebugger.h"
#include "player/PlayerDebuggerAgent.h"

#include <array>
#include <map>
#include <optional>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {
class ApplicationHost;
class SObject;
class ScriptPlayer;
}
namespace avm1 {
class PlayerScriptSide;
class ScriptAtom;
class ScriptObject;
class ScriptRuntime;
}

namespace qeldiag {

class PlayerScriptDebugger;

// What the launch decides about connecting, written to the player's
// settings store when the agent joins its player.
struct DebuggerLaunch {
    bool debuggerMode = false;
    std::string host;       // the descriptor's debug host; empty: the local host
    int listenPort = -1;    // an incoming debug port (-1: none)
};

class PlayerDebugger : public coreplayer::PlayerDebuggerAgent {
public:
    static constexpr int kDebuggerPort = 7935;
    static constexpr int kListenPort = 7936;

    explicit PlayerDebugger(const DebuggerLaunch& launch);

    // ---- The player's side ------------------------------------------------------------
    void attach(coreplayer::CorePlayer* player) override;
    skarvel::Debugger* createScriptDebugger(skarvel::AvmCore* core) override;
    void debugTagRead(const std::string& password, const std::string& movieUrl) override;
    bool poll() override;
    void frameDone() override;
    void serviceWhileHalted() override;
    void haltEnded() override;
    void trace(const std::string& text) override;
    void traceLocalized(int id, const std::vector<std::string>& arguments) override;
    void playerExit(bool closeConnection) override;
    void sendNotification(int kind, const std::string& text) override;
    void uncaughtScriptError(uintptr_t error) override;
    bool hasPendingStop() const override { return stopPending_; }
    void clearStopRequest() override { stopPending_ = false; }
    void processMessages() override { drainEvents(); }
    void movieLoaded(coreplayer::ScriptPlayer* movie) override;
    void movieUnloaded(coreplayer::ScriptPlayer* movie) override;
    void movieDestroyed(coreplayer::ScriptPlayer* movie) override;

    // ---- Connection ---------------------------------------------------------------------
    void setPassword(const std::string& text);
    bool tryConnect(bool force);
    void connectTo(const std::string& host, int port);
    // Listen mode: the host's dialog accepts one connection on the address
    // and port (0: its default), or none before its wait runs out.
    void listenOn(const std::string& address, int port);
    // Handles queued events until the connect result arrives.
    void awaitConnectResult();
    bool drainEvents();
    void disconnect(bool terminate);
    bool isConnected() const { return remote_.connectionState() == RemoteDebugger::kConnected; }
    bool isActive() const { return connected_; }
    bool connectAttempted() const { return connectAttempted_; }
    void flushOutput();
    // Carries out one inbound record (the fuzz target calls it directly).
    void dispatch(uint32_t id, const uint8_t* payload, size_t size);

    // ---- What the script side consults ----------------------------------------------------
    bool stopPending() const { return stopPending_; }
    void setStopPending(bool on) { stopPending_ = on; }
    int32_t breakReason() const { return breakReason_; }
    void setBreakReason(int32_t r) { breakReason_ = r; }
    bool inDebuggerCall() const { return inDebuggerCall_; }
    bool hasPassword() const { return hasPassword_; }
    int32_t newModuleId() { return nextModuleId_++; }
    coreplayer::CorePlayer* player() const { return player_; }
    PlayerScriptDebugger* scriptDebugger() const { return script_; }
    // Tells the script debugger that what its hooks depend on changed.
    void refreshScriptHooks();
    void scriptDebuggerGone(PlayerScriptDebugger* d) {
        if (script_ == d) script_ = nullptr;
    }

    // One frame of a halt's call stack.
    struct Frame {
        uint32_t location = 0; // line << 16 | module (narrow)
        int32_t module = 0, line = 0;
        uint32_t frameObjectId = 1;
        std::string name;
    };
    void sendBreak(const std::vector<Frame>& frames);
    void sendResumed();
    // A thrown script exception (value bytes: may be empty).
    void sendException(const std::string& text, const DataRecorder* valueBytes);
    // The scripts of a movie's code: count and the movie's index, then one
    // record each. The movie gets its index on first sight.
    struct ScriptInfo {
        int32_t moduleId;
        std::string name;
    };
    void sendScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts);
    // A movie's script debug information registered (VM content: its first
    // block with source files); may ask for a halt.
    void registerScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts);
    // The wire index of a movie (-1 when it has none); the movie goes into
    // the list when it has none yet and `add` is set.
    int32_t movieIndex(const coreplayer::ScriptPlayer* movie, bool add);
    void sendScriptsDone();
    // A variable's new value (the acknowledgement of an assignment): the
    // typed record, or the text record for strings; nothing while squelched.
    enum class ValueKind { kNumber, kBoolean, kString, kObject, kNull, kUndefined };
    void variableChanged(uint32_t parentId, const std::string& name, ValueKind kind, double number,
                         const std::string& text, uint32_t objectId);

protected:
    ~PlayerDebugger() override;

private:
    void handleEvent(DebuggerEvent& e);
    // A loaded movie as the debugger knows it. Its index in movieList_ is
    // its wire index for life; the movie pointer goes null when the movie
    // object is destroyed. `held`: in the table of movies whose code runs
    // (from registration to unload).
    struct MovieRecord {
        const coreplayer::ScriptPlayer* movie = nullptr;
        uint32_t id = 0; // the movie id of the descriptions, never 0
        std::vector<ScriptInfo> scripts;
        bool held = false;
        bool described = false;
    };
    MovieRecord* movieRecord(const coreplayer::ScriptPlayer* movie);
    // SwfInfo for one index (0xFFFF: every movie, in index order).
    void sendSwfInfo(uint32_t index);
    void sendScriptList(uint32_t index, const std::vector<ScriptInfo>& scripts);
    // The scripts join their movie's record (the movie indexed on first
    // sight) and go to a connected client.
    void addScripts(const coreplayer::ScriptPlayer* movie, const std::vector<ScriptInfo>& scripts, bool registering);
    void writeMovieDescription(DataRecorder& out, uint32_t index);
    std::vector<MovieRecord> movieList_;
    uint32_t nextMovieId_ = 1;
    void sessionStart();
    void writeLocation(DataRecorder& out, uint32_t location, int32_t module, int32_t line) const;
    void send(uint32_t id, const DataRecorder& payload);
    void send(uint32_t id);
    std::string optionValue(const std::string& name);
    void setOption(const std::string& name, const std::string& value);
    void setBreakpoint(RecordReader& in, bool clear);
    // The view and root-timeline commands (zoom, quality, play, loop, frame moves).
    void viewCommand(uint32_t id, RecordReader& in);
    // Views of movies of the older script engine (its side, when the root
    // movie is one): display objects by id, announced at session start;
    // variable dumps; the focused object's properties.
    avm1::PlayerScriptSide* legacySide() const;
    uint32_t legacyIdFor(coreplayer::SObject* node);
    // The id of an object that stands for no display object, registered
    // (and told of) on first sight; the object of an id while the runtime
    // still holds it, else null.
    uint32_t legacyObjectIdFor(const avm1::ScriptObject* object);
    avm1::ScriptObject* legacyObject(uint32_t id) const;
    coreplayer::SObject* legacyNode(uint32_t id) const;
    void announceLegacyTree();
    void refreshLegacyObjects();
    std::string legacyValueText(avm1::ScriptAtom v);
    void writeLegacyMembers(DataRecorder& out, uint32_t parent, avm1::ScriptObject* o, bool runGetters);
    void writeLegacyVariable(DataRecorder& out, uint32_t parent, const std::string& name, avm1::ScriptAtom v,
                             uint32_t attributes);
    void legacyVariableDump(DataRecorder& out, uint32_t id, const std::string& name, uint32_t flags);
    void setFocus(uint32_t id);
    void updateFocusedProperties();
    void legacySetProperty(uint32_t index, const std::string& type, const std::string& text);
    // False when the root movie is not one of the older engine's.
    bool legacySetVariable(uint32_t id, const std::string& name, const std::string& type, const std::string& text);
    // The notification of a member's new value (nothing while squelched).
    void legacyVariableChanged(uint32_t parent, const std::string& name, avm1::ScriptAtom v);
    static avm1::ScriptAtom legacyValue(avm1::ScriptRuntime& rt, const std::string& type, const std::string& text);
    // An option's text as a boolean of the older script engine (by the content's version).
    bool legacyBoolean(const std::string& text) const;
    // MenuState when the menu's items or state changed since the last one.
    void updateMenuState();
    void step(uint32_t id);
    void leaveHalt();

    DebuggerLaunch launch_;
    coreplayer::CorePlayer* player_ = nullptr;
    // The application object of the script core's host, or none.
    coreplayer::ApplicationHost* applicationHost() const;
    PlayerScriptDebugger* script_ = nullptr; // collected; the core holds it
    RemoteDebugger remote_;
    DebuggerSocketEventQueue queue_;
    DataRecorder output_;
    std::string password_;
    std::string movieUrl_;
    bool hasPassword_ = false;
    bool debugTagSeen_ = false;
    bool connected_ = false;
    bool connectAttempted_ = false;
    bool awaitingAck_ = false;
    bool sentSinceAck_ = false;
    bool squelch_ = true;
    bool stopPending_ = false;
    bool breakOnFault_ = false, notifyOnFailure_ = false, enumerateOverride_ = false, swfLoadMessages_ = false;
    bool invokeSetters_ = false, consoleErrors_ = false, wideLines_ = false, concurrentDebugger_ = false;
    bool stuckDialogOff_ = false;
    bool hostPromptPending_ = false;
    bool inDebuggerCall_ = false;
    bool scriptsAnnounced_ = false;
    int32_t breakReason_ = 0;
    uint32_t focusObjectId_ = 0;
    uint32_t lastMenuBits_ = 0, lastMenuFlags_ = 0;
    std::array<std::optional<std::string>, 22> lastPropertyTexts_;
    std::unordered_map<const coreplayer::SObject*, uint32_t> legacyIds_;
    std::unordered_map<uint32_t, coreplayer::SObject*> legacyNodes_;
    std::unordered_map<const avm1::ScriptObject*, uint32_t> legacyObjectIds_;
    std::unordered_map<uint32_t, const avm1::ScriptObject*> legacyObjects_;
    uint32_t nextLegacyId_ = 1;
    bool legacyGlobalAnnounced_ = false;
    int32_t nextModuleId_ = 1;
    uint32_t playerId_ = 1;
    std::map<std::string, std::string> options_; // the texts the debugger set, by lower-case name
};

} // namespace qeldiag
