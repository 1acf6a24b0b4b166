// The player's script debugger: the script core's debugger interface. It
// stops the program in the player's debugger halt while the remote client
// inspects it, reports exceptions and the call stack, announces the source
// files of loaded blocks, keeps the line breakpoints the client sets and
// writes the variable views the client asks for.
#pragma once

#include "diagnostics/debugger/DataRecorder.h"
#include "vm/Debugger.h"

#include <string>
#include <vector>

namespace coreplayer {
class ScriptPlayer;
}

namespace qeldiag {

class PlayerDebugger;

class PlayerScriptDebugger : public skarvel::Debugger {
public:
    PlayerScriptDebugger(skarvel::AvmCore* core, PlayerDebugger* front);
    ~PlayerScriptDebugger() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- The core's hooks -----------------------------------------------------------------
    void enterDebugger() override;
    int32_t exceptionThrown(skarvel::Exception* exception, bool willBeCaught) override;
    void debugMethod(skarvel::MethodEnv* env) override;
    void processAbc(skarvel::PoolObject* pool, const uint8_t* abc, size_t size) override;
    bool stopRequested() override;
    // With a client connected, frames run hooked only for a breakpoint or
    // a stop on its way; without one, always (the full frames of a
    // debugging player).
    bool wantsHooks() override;
    // True once a watched slot holds another value than at the last stop.
    bool watchHit() override;

    // Reports an error to the client once: thrown where no handler catches
    // it, or caught by the player's own report of uncaught errors.
    bool reportError(skarvel::Atom value, bool willBeCaught, skarvel::StackTrace* trace = nullptr);

    bool setEnabled(bool on) {
        bool was = enabled_;
        enabled_ = on;
        refreshHooks();
        return was;
    }
    bool enabled() const { return enabled_; }
    int32_t moduleCount() const { return int32_t(modules_.size()); }
    bool inDebugger() const { return inDebugger_; }
    void frontGone() { front_ = nullptr; }
    // The movie object goes: nothing of it is matched again.
    void movieGone(const coreplayer::ScriptPlayer* movie);

    // ---- Breakpoints (module ids are the player's) ------------------------------------------
    bool setBreakpoint(int32_t module, int32_t line) { return changeBreakpoint(module, line, true); }
    bool clearBreakpoint(int32_t module, int32_t line) { return changeBreakpoint(module, line, false); }
    void clearAllBreakpoints();
    // The lines of a module that carry a breakpoint, in order.
    std::vector<int32_t> breakpointLines(int32_t module) const;

    // ---- Watches on object slots ---------------------------------------------------------------
    // What a watch request answers: whether it took effect, the kind it
    // reports and the watch id it replaced.
    struct WatchAnswer {
        bool success = false;
        uint32_t kind = 0;
        uint32_t previousId = 0;
    };
    // Kind 0 removes the watch on (object, name); a read watch (bit 0) is
    // refused; any other kind watches a slot or constant of a live object.
    WatchAnswer setWatch(uint32_t objectId, const std::string& name, uint32_t kind, uint32_t watchId);
    size_t watchCount() const { return watches_.size(); }

    // ---- Variable views ------------------------------------------------------------------------
    static constexpr int32_t kGetterLimitMs = 1500;
    static constexpr int32_t kSetterLimitMs = 5000;
    void getFrameVariables(DataRecorder& out, uint32_t depth);
    void getMember(DataRecorder& out, uint32_t parentId, const std::string& name, uint32_t flags);
    void setMember(uint32_t parentId, const std::string& name, const std::string& typeName, const std::string& text);
    // The value a typed text from the client names: an object id of this
    // stop for the type "object", else the parsed value.
    skarvel::Atom valueOfTyped(const std::string& typeName, const std::string& text);
    // The FunctionNames body: the module id, the count and per function its
    // body offset, first line, last line and name; with a line of 1 or
    // more only the first function whose first line it is.
    void functionNames(DataRecorder& out, int32_t module, int32_t line);
    // One record (parent: the receiver's id): the named function called on
    // the receiver, or on the frame's this or global object at that depth
    // when the receiver is none, or constructed; or the text of what it threw.
    void callFunction(DataRecorder& out, uint32_t depth, const std::string& receiverType,
                      const std::string& receiverText, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& args, bool construct);
    // One record: the type operator (0 is, 1 instanceof, 2 in, 3 as) on the
    // two values, or the text of what it threw with the exception flag.
    void evaluateTypeOperator(DataRecorder& out, uint32_t op, const std::string& leftType,
                              const std::string& leftText, const std::string& rightType,
                              const std::string& rightText);
    // The id the client knows a value by (0 for values without one).
    uint32_t idOf(skarvel::Atom value);
    // The value of an id from the client: undefined unless it names a value
    // written to the client during this stop.
    skarvel::Atom valueOfId(uint32_t id) const;
    void writeVariable(DataRecorder& out, uint32_t parentId, const std::string& name, uint32_t flags,
                       skarvel::Atom value);
    int32_t getterLimit() const { return getterLimit_; }
    void setGetterLimit(int32_t ms) { getterLimit_ = ms; }
    int32_t setterLimit() const { return setterLimit_; }
    void setSetterLimit(int32_t ms) { setterLimit_ = ms; }

private:
    bool changeBreakpoint(int32_t module, int32_t line, bool set);
    void sendStack();
    void announceSourceFiles(skarvel::PoolObject* pool, const coreplayer::ScriptPlayer* movie);
    // The player module id of a source file: its own, else that of the
    // file of the same name in the same movie's blocks, else a new one
    // (movie null: a file of that name in any movie).
    int32_t moduleOf(skarvel::DebugSourceFile* file, const void* movie = nullptr);
    const void* movieOfBlock(const skarvel::DebugAbcFile* block) const;
    // The members of `value`; with `announceClasses`, each traits level's
    // class name (a type-19 record) before that level's members.
    void listMembers(DataRecorder& out, uint32_t parentId, skarvel::Atom value, bool includeFunctions,
                     bool announceClasses);
    // The name a requested member name means on `o`: a qualified name
    // ("uri::name", or "uri@id::name" with a namespace id of this stop) as
    // written; a bare name in the public namespace when `o` declares it so,
    // else as the first declared member of that local name (most derived
    // first), else public. False when the name's namespace id is not live.
    bool resolveMember(skarvel::ScriptObject* o, const std::string& name, skarvel::Namespace*& ns,
                       skarvel::String*& local);
    // The scope objects of a frame, innermost first: its own scope stack,
    // then the scopes its method captured (the global object last).
    std::vector<skarvel::ScriptObject*> frameScopes(skarvel::DebugFrame* frame);
    // The object a frame's name resolves on: the captured scope chain's
    // lookup, a script of the frame's domain that defines it, else the
    // first scope object with a member of that name. False when none.
    bool findFrameVariable(int32_t depth, const std::string& name, skarvel::ScriptObject*& holder,
                           skarvel::Namespace*& ns, skarvel::String*& local);
    // The member `name` of `o` read through the ordinary property get (getters run).
    skarvel::Atom readMember(skarvel::ScriptObject* o, skarvel::Namespace* ns, skarvel::String* local,
                             uint32_t& recordFlags);
    std::string text(skarvel::Atom value);
    std::string describe(skarvel::Atom value);
    // The value's own toplevel, else that of the innermost frame whose this
    // is an object.
    skarvel::Toplevel* toplevelOf(skarvel::Atom value);

    PlayerDebugger* front_;
    bool enabled_ = false;
    bool inDebugger_ = false;
    int32_t getterLimit_ = kGetterLimitMs;
    int32_t setterLimit_ = kSetterLimitMs;
    // Values written to the client during the current stop; an id is its
    // index here (plus one) with the value's kind in the low three bits.
    std::vector<skarvel::Atom> objects_;
    skarvel::Atom lastReported_ = 0; // compared only, never followed
    // The last value added to the tables above, stored through the write
    // barrier so that an object already traced in a collection under way is
    // traced again with the new entry.
    const void* lastAdded_ = nullptr;
    void added(const void* p);
    void keepValue(skarvel::Atom value);
    // A watched slot: the client's watch id and object id, the member name,
    // the object that owns the slot and the value it held at the last stop.
    struct WatchRecord {
        uint32_t id;
        uint32_t objectId;
        std::string name;
        skarvel::Atom holder;
        uint32_t slot;
        skarvel::Atom value;
    };
    std::vector<WatchRecord> watches_;
    void refreshWatches();
    skarvel::Atom slotValue(const WatchRecord& w);
    // Source files by player module id (index + 1), and the movie each
    // belongs to (compared only, never followed).
    std::vector<skarvel::DebugSourceFile*> modules_;
    std::vector<const void*> moduleMovies_;
    // The movie of each parsed block, and the movies whose scripts were
    // announced.
    std::vector<std::pair<const skarvel::DebugAbcFile*, const void*>> blockMovies_;
    std::vector<const void*> announcedMovies_;
};

} // namespace qeldiag
