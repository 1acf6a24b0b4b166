// The player's VM core: the VM's built-in block and the player's block in a
// child domain of it, the movie's code in a child of that; the console
// stream as the trace sink; the player's error texts and compatibility
// switches; the stack limit and the script time-out watchdog; and the script
// side of movies (DoABC, SymbolClass, the document class, the frame phases,
// uncaught errors).
#pragma once

#include "player/ScriptTimerList.h"
#include "player/SecuritySandbox.h"
#include "player/movie/MovieHost.h"

#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/PrintWriter.h"
#include "vm/StackOverflowRules.h"

#include "gc/GCRoot.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace skarvel {
struct NativeClassInfo;
struct NativeMethodInfo;
} // namespace skarvel

namespace coreplayer {

class PlayerToplevel;
class SObject;
class CorePlayer;
class RPaintSampler;

// An exact collector root whose references a callback marks (native
// containers of collected pointers that live across allocations).
class TracedRoot : public QzGC::GCRoot {
public:
    TracedRoot(QzGC::GC* gc, const void* owner, std::function<void(QzGC::GC*)> trace)
        : GCRoot(gc, owner, sizeof(void*), kExactRoot), trace_(std::move(trace)) {}
    bool traceRefs(QzGC::GC* gc, size_t) override {
        trace_(gc);
        return false;
    }

private:
    std::function<void(QzGC::GC*)> trace_;
};

// The display side of script, supplied by the library above: the script
// objects of display-list nodes. The core owns it and drops it first when
// it goes, while the collector still runs.
class DisplayScriptSide {
public:
    virtual ~DisplayScriptSide() = default;
    // The timeline placed a node of script content; its script object is
    // made in the frame's construction phase.
    virtual void timelineObjectPlaced(SObject* /*node*/) {}
    // The construction phase: script objects of the nodes placed so far.
    virtual void constructPlaced() {}
    // The timeline removes a node that has a script object.
    virtual void removing(SObject* /*node*/) {}
    // A backward seek took these nodes away (MovieScriptHost's
    // timelineObjectsLeaving).
    virtual void leaving(const std::vector<SObject*>& nodes, const std::function<void(SObject*)>& unlink) {
        for (SObject* n : nodes)
            unlink(n);
    }
    // The next display object of exactly the class of these instance traits
    // (any class when null) binds to this node: the document object to the
    // root movie's root. Display objects its field initializers make first
    // get nodes of their own.
    virtual void prepareBinding(SObject* /*node*/, skarvel::Traits* /*traits*/) {}
    // A sprite timeline reached a frame (one-based): the frame script of its
    // clip is due with the queued actions.
    virtual void timelineFrame(ScriptThread* /*timeline*/, int /*frame*/) {}
    // The document is on a frame (zero-based) whose script is due with the
    // clips' (its node has no timeline of its own).
    virtual void documentFrame(skarvel::ScriptObject* /*document*/, int /*frame*/) {}
    // A clip made by script (no timeline) has a script for its one frame due.
    virtual void scriptClipFrame(skarvel::ScriptObject* /*clip*/) {}
    // The queued frame scripts of sprite timelines.
    virtual void runTimelineFrameScripts() {}
    // A loaded movie goes (its characters still exist): what waits for its
    // construction off the list is not built.
    virtual void movieGone(const ScriptPlayer* /*movie*/) {}
    // A display list goes: the nodes script holds off it let go of it.
    virtual void displayListGone(DisplayList* /*list*/) {}
};

// The generated tables of the player's block; the library that compiles
// them (qel_api_display) hands them over, the player never names it.
struct PlayerBlockTables {
    const char* const* uriList = nullptr;
    const uint8_t* abcData = nullptr;
    uint32_t abcLength = 0;
    uint32_t methodCount = 0;
    uint32_t classCount = 0;
    const skarvel::NativeClassInfo* classTable = nullptr;
    const skarvel::NativeMethodInfo* methodTable = nullptr;
    const uint32_t* bodyIndex = nullptr;
    uint32_t bodyCount = 0;
    const uint32_t* methodIndex = nullptr;
    uint32_t methodIndexCount = 0;
    const uint32_t* stringIndex = nullptr;
    uint32_t stringIndexCount = 0;
    const uint32_t* multinameIndex = nullptr;
    uint32_t multinameIndexCount = 0;
    const uint32_t* traitsIndex = nullptr;
};

// The device content sees through Capabilities; the host may choose another.
struct DeviceProfile {
    int screenWidth = 2048; // pixels
    int screenHeight = 1536;
    double screenDPI = 264;
    std::string languages = "en"; // preferred languages, ";"-separated
    std::string systemName = "iPhone OS";
    std::string systemVersion = "5.1";
    std::string model = "iPad1,1";
    // The most touch points the screen tells apart: 11 on a tablet, 5 on a
    // phone.
    int maxTouchPoints = 11;
    // The StageVideo planes the display offers.
    int stageVideoPlanes = 1;
};

struct PlayerAvmSettings {
    // Null: the VM's block alone (no player classes, no trace).
    const PlayerBlockTables* block = nullptr;
    // The player's clock and content state; null: time stands at 0.
    MovieHost* host = nullptr;
    // Each console line (trace output and error reports); null: stdout.
    std::function<void(const std::string&)> consoleLine;
    // Each line of an uncaught error's or unheard event's report; null:
    // the console line's sink.
    std::function<void(const std::string&)> errorLine;
    // A script running this long raises ScriptTimeoutError; as long again
    // ends it. 0: no watchdog.
    double scriptTimeoutSeconds = 15;
    // Multiplies whichever limit applies (the movie's or the one above).
    double scriptTimeScale = 1;
    // Error messages with their texts and details (a debugging player).
    bool debugger = false;
    // The script sampler of a debugging player: whether it may sample at
    // all ("AS3Sampling") and whether it starts at once
    // ("AS3AutoStartSampling").
    bool sampling = true;
    bool autoStartSampling = false;
    // The content's SWF version: this until the root movie's first script
    // block arrives, that movie's from then on (its compatibility switches
    // follow it).
    int swfVersion = 10;
    DeviceProfile device;
    // The configuration's VM settings: the method and line trace of a
    // debugging player ("AS3Trace": above 0 methods, above 2 lines too, 2
    // and 4 with the arguments), the verbose categories ("AS3Verbose") and
    // the lookup caches' capacities ("CacheSizeBindings", "...Metadata",
    // "...Methods"), and the execution mode ("AS3JIT"), which the core
    // keeps as its on-stack-replacement mode.
    int32_t traceLevel = 0;
    uint32_t verboseFlags = 0;
    skarvel::CacheSizes cacheSizes;
    int32_t executionMode = 2;
};

// The VM's switches (word and byte of the VM) plus the player's own, both
// cumulative by content group.
class PlayerCompatibilityFlags : public skarvel::CompatibilityFlags {
public:
    explicit PlayerCompatibilityFlags(int32_t group);
    // 0 below SWF 10, 1 for 10, 2 for 11 ... 7 for 16, 8 from 17 on.
    static int32_t groupForSwfVersion(int swfVersion);
    // Both switch sets of another group (the root movie's, once its
    // version is known).
    void setGroup(int32_t group);
    // Registering allComplete listeners without a debugger (from group 4).
    static constexpr uint32_t kAllCompleteWithoutDebugger = 0x00004000;
    // Matrix3D rotations normalise their axis (from group 2).
    static constexpr uint32_t kNormalisedRotationAxes = 0x00000020;
    // The host's frame clock slows while the application is inactive (from group 5).
    static constexpr uint32_t kSlowClockWhileInactive = 0x00400000;

    // Switches of the player byte. Stage3D back buffers follow the
    // application descriptor's depth and stencil (from group 6); compressed
    // textures check their formats and sizes, and mip levels stop below
    // the level count (both from group 8).
    static constexpr uint8_t kDescriptorDepthAndStencil = 0x01;
    static constexpr uint8_t kStage3DTextureFormatChecks = 0x20;
    static constexpr uint8_t kStage3DMipLevelChecks = 0x80;

    uint32_t playerWord = 0;
    uint8_t playerByte = 0;

private:
    void setPlayerSwitches(int32_t group);
};

class PlayerAvmCore : public skarvel::AvmCore, public MovieScriptHost {
public:
    PlayerAvmCore(QzGC::GC* gc, const PlayerAvmSettings& settings);
    ~PlayerAvmCore() override;

    // Loads both blocks; false (with a line on the console) when that fails.
    bool start();
    bool started() const { return playerToplevel_ != nullptr; }

    // ---- The VM's host operations ------------------------------------------------
    skarvel::Toplevel* createToplevel(skarvel::AbcEnv* abcEnv) override;
    int32_t defaultApiVersion() override;
    void handleInterrupt(skarvel::Toplevel* toplevel, int32_t reason) override;
    [[noreturn]] void handleStackOverflow(skarvel::Toplevel* toplevel) override;
    void setStackBase() override;
    void stackRecoveryOnCatch(int32_t catchAction) override;
    skarvel::String* errorMessage(int32_t id) override;
    skarvel::CompatibilityFlags* newCompatibilityFlags(int32_t level) override;
    skarvel::Debugger* createDebugger(int32_t option) override;
    skarvel::Sampler* createSampler() override;

    // ---- What the natives of the player block use ---------------------------------
    // One of the 504 constant strings, interned at start.
    skarvel::String* constant(int32_t index) const;
    void writeConsoleLine(const std::string& line);
    void writeErrorLine(const std::string& line);
    double nowMs() const;
    // The clock's reading when the player started: the base of getTimer.
    double startMs() const { return startMs_; }
    // Milliseconds since the core started, on the player's clock.
    int32_t timerMs() const;
    const PlayerAvmSettings& settings() const { return settings_; }
    // A definition of the running code's domain by qualified name ("a.b.C"
    // or "a.b::C"); undefined when missing and !mustExist, else
    // ReferenceError 1065.
    skarvel::Atom lookupDefinition(skarvel::String* name, bool mustExist);
    // Code contexts of loaded movies: each in a new child domain of the
    // movie's domain (parent -1), of the system domain alone (parent
    // kSystemDomain) or of another loaded movie's context. The
    // index, or -1 when the table is full or the core has not started. The
    // table holds its contexts weakly: a context lives while its code does
    // or while something holds it (contextAt), and then its slot is taken
    // again, under an index of a new generation, so a stale index finds
    // nothing rather than another movie's domain.
    int32_t newChildContext(int32_t parent, int swfVersion);
    static constexpr int32_t kSystemDomain = -3;
    // How many contexts of loaded movies may live at once.
    static constexpr int32_t kMaxCodeContexts = 4096;
    // The live context under an index; null when it is gone or never was.
    skarvel::CodeContext* contextAt(int32_t index);
    // The index of the live context whose domain is this one; -1 when none.
    int32_t contextIndexOf(const skarvel::Domain* domain);
    // The index under which the running movie's own context is used by a
    // movie loaded into it; -1 when the table is full or before start.
    int32_t movieContextIndex();
    // A code context of its own for a loaded movie whose code shares the
    // domain of context `domainOf` (-1: the root movie's); -1 when full.
    int32_t newMovieContext(int32_t domainOf, int swfVersion);

    // ---- Security contexts -------------------------------------------------------
    // The context of the code running now (the innermost frame of movie
    // code, the player's own script above it passed over): a loaded movie's
    // index, or -1 for the root movie (also when no movie code runs).
    int32_t runningContext();
    // The context of a function's code (-1: the root movie's, also for
    // anything not a function of movie code).
    int32_t contextOfFunction(skarvel::ScriptObject* function);
    // The security context of a code context index; the root movie's for
    // -1 (its identity taken from the player at each ask) or an unknown one.
    SecurityContext& securityAt(int32_t index);
    // The context the running code acts under.
    SecurityContext& runningSecurity() { return securityAt(runningContext()); }
    void setSecurityAt(int32_t index, const SecurityContext& security);
    // Whether code of context `accessor` may script objects of `target`;
    // a refusal is reported to a connected debugger (its kind with the two
    // URLs) unless reports are held off.
    bool canAccessContexts(int32_t accessor, int32_t target);
    // Holds violation reports off while it lives (probes whose refusal is
    // an answer, not a fault).
    class ViolationReportsOff {
    public:
        explicit ViolationReportsOff(PlayerAvmCore& core) : core_(core), was_(core.violationReports_) { core.violationReports_ = false; }
        ~ViolationReportsOff() { core_.violationReports_ = was_; }
        ViolationReportsOff(const ViolationReportsOff&) = delete;
        ViolationReportsOff& operator=(const ViolationReportsOff&) = delete;

    private:
        PlayerAvmCore& core_;
        bool was_;
    };
    // The code context of the movie a display-list node belongs to.
    int32_t contextOfNode(const SObject* node) const;
    // lookupDefinition in a loaded movie's domain; -1 is the movie's own.
    skarvel::Atom lookupDefinitionIn(int32_t index, skarvel::String* name, bool mustExist);
    // The domain environment of a loaded movie's code context (its index),
    // or of the root movie's for any other index.
    skarvel::DomainEnv* contextDomainEnv(int32_t index);
    // A class of the domain a movie's code runs in (a loaded movie's own,
    // else the running movie's); null when there is none of that name.
    skarvel::ClassClosure* findClassOf(const ScriptPlayer* movie, const char* qualifiedName);
    // A public method of an object, called from native code (inside a
    // guarded entry).
    skarvel::Atom callPublicMethod(skarvel::ScriptObject* receiver, const char* name, int32_t argc,
                                   skarvel::Atom* args);
    // The glue's frame-script call for a clip reaching a one-based frame.
    void runFrameScriptOf(skarvel::Atom clip, int frame);
    // A static method of the block's glue (inside a guarded entry).
    skarvel::Atom callGlueMethod(const char* method, int32_t argc, skarvel::Atom* args) {
        return glueClass_ ? callGlue(method, argc, args) : skarvel::undefinedAtom;
    }
    // An error that escaped a listener, timer or frame script of the code
    // of context `context` (-1: the root movie's), caught by the block's
    // dispatch and handed here: offered as an UncaughtErrorEvent along that
    // movie's chain of loaders, then written to the console unless
    // prevented. A time-out with content script below the dispatch is
    // thrown on to that script instead, as a nested guarded entry does.
    void reportUncaughtError(skarvel::Atom error, int32_t context = -1);
    // Errors handed to the uncaught handling so far (a caller tells by it
    // whether script it ran failed, even where a dispatcher caught the error).
    uint64_t uncaughtReports() const { return uncaughtReports_; }
    // guarded, with errors reported as those of context `context`.
    bool guardedIn(int32_t context, const std::function<void()>& work);

    // An error event that found no listener: offered to the movie's
    // uncaught-error listeners, then "Error #2044" (with a debugger
    // "Unhandled <type>:.") and " text=<text>" on the console.
    void reportUnheardEvent(skarvel::Atom event, skarvel::String* type, skarvel::String* text);

    // ---- Script of movies ----------------------------------------------------------
    void loadAbcBlock(ScriptPlayer* movie, const uint8_t* data, size_t length, uint32_t flags,
                      const char* name) override;
    void bindSymbolClass(ScriptPlayer* movie, uint16_t id, const char* className) override;
    void movieFrameReady(ScriptPlayer* movie, int frame) override;
    void constructTimelineObject(SObject* object) override;
    void timelineObjectRemoving(SObject* object) override;
    void timelineObjectsLeaving(const std::vector<SObject*>& objects,
                                const std::function<void(SObject*)>& unlink) override;
    void timelineFrameReady(ScriptThread* timeline, int frame) override;
    void movieGone(const ScriptPlayer* movie) override;
    bool importAcrossScriptWorlds(ScriptPlayer* importer, ScriptPlayer* exporter) override;
    void displayListGone(DisplayList* list) override;
    // A listener is the movie's when its class comes from the movie's code.
    bool objectOfMovie(const void* object, const ScriptPlayer* movie) override;
    bool textImagesAllowed(const ScriptPlayer* movie) override;
    // Script content's fields: the TextField glue makes the objects.
    bool textImageObjects(const ScriptPlayer* movie) override;
    bool runningCodeChecksDepthAndStencil() override;
    // Whether the root content's switches hold a player switch.
    bool rootContentHas(uint32_t playerSwitch) const { return rootFlags_ && (rootFlags_->playerWord & playerSwitch); }
    // The class a SymbolClass entry of the movie bound to a character id;
    // null when none.
    const char* symbolClassName(const ScriptPlayer* movie, uint16_t id) const;
    // The character a SymbolClass entry bound to the class whose instances
    // have these traits (a library subclass made by script); null when none.
    CharacterDef* characterOfClass(const skarvel::Traits* instanceTraits);
    // The character of the class of this name in the movie's domain (a
    // placement or sound start that names a class); null when the class is
    // unknown or bound to no character.
    CharacterDef* characterForClass(ScriptPlayer* movie, const char* className) override;
    void setDisplaySide(std::unique_ptr<DisplayScriptSide> side) { displaySide_ = std::move(side); }
    DisplayScriptSide* displaySide() const { return displaySide_.get(); }
    // The blocks a movie (null: the root) handed over so far, in tag order,
    // are parsed; then the classes its SymbolClass entries name since are
    // looked up (an undefined one is reported, ReferenceError 1014); then,
    // unless one was undefined, the entry scripts of the blocks parsed so
    // far run (a lazy block's scripts run when first named). After a
    // failed binding they wait for the next pass of the movie.
    void runQueuedScripts(const ScriptPlayer* movie = nullptr);
    // While a movie's script block is parsed: that movie (the root's own
    // for the root's blocks); else null.
    const ScriptPlayer* movieOfParsedBlock() const { return parsedBlockMovie_; }
    const ScriptPlayer* rootScriptPlayer() const;
    // The document object once constructed, else null.
    skarvel::ScriptObject* documentObject() const { return documentObject_; }
    // The document, also while its constructor runs.
    bool isDocument(const skarvel::ScriptObject* object) const;
    // The timeline behind a script clip: the root movie's (level 0, asked of
    // the host at each use so that an unloaded movie is never reached) for
    // the document object (and an instance of the document class while the
    // document is being built); null for any other object for now.
    ScriptThread* timelineOf(skarvel::Atom clip);
    const std::string& documentClassName() const { return documentClass_; }
    // The root movie's root node before its first frame's queued actions
    // have built the document (or while they build it): only that step
    // gives it its script object, so nothing (input before the first frame,
    // a lookup) may make one on demand.
    bool awaitsDocument(const SObject* node);

    // ---- Frame phases --------------------------------------------------------------
    // The script side of one frame once the root timeline has reached
    // `rootFrame` (one-based): enterFrame from the second frame on, then
    // the queued actions.
    void frame(int rootFrame);
    // enterFrame to every display object that listens.
    void broadcastEnterFrame();
    // The queued actions of a frame: constructions, frameConstructed, the
    // frame scripts due (the root's `rootFrame`, one-based), exitFrame.
    void executeQueuedActions(int rootFrame);
    // A goto of a clip of SWF 10 or later: the queued actions run at once,
    // nested in the script that asked, so that the frame reached is built
    // and its scripts have run when the goto returns.
    void runQueuedActionsNow() override;
    // A clip's frame scripts are due in this frame (a script was added for
    // the frame it is on).
    void frameScriptsDue(ScriptThread* timeline);
    // The same for a clip made by script, which has no timeline: its one
    // frame's script runs in this frame's pass.
    void frameScriptsDue(skarvel::ScriptObject* clip);
    void broadcastRender();
    // Stage.invalidate: the next render sends "render" to the listeners
    // that share a security relationship with a requester.
    void requestRender() { renderRequested_ = true; }
    bool renderRequested() const { return renderRequested_; }
    // The player is about to render: the requested "render" goes out now.
    void renderDue() override;
    void stageResized() override;
    void broadcastActivate(bool active);
    // "throttle" with the state ("throttle", "pause" or "resume") and the
    // frame rate the player now runs at.
    void broadcastThrottle(const char* state, double targetFrameRate) override;
    // Timers due on the player's clock: the frame's pass, and the pass
    // between frames, which runs the timers faster than the frame rate.
    void runTimers();
    void runFastTimers();
    // The earliest due time of a running timer (player ms), +inf when none.
    double nextTimerDue();
    // When a timer faster than the frame rate wants a pass between frames
    // (player ms, after now); +inf when none does.
    double nextFastTimerWake();
    // The timers see the root movie's frame interval and next frame time.
    void syncTimerFrameTiming();
    // The running script timers (the glue's Timer natives use them).
    ScriptTimerList& timers() { return timers_; }

    bool verifyErrorSeen() const { return verifyErrorSeen_; }
    bool scriptTerminated() const { return scriptTerminated_; }

    // Runs `work` inside an exception frame with the time-out watchdog armed;
    // an escaping script error is reported. False when one escaped.
    // timed: the script time-out runs (content's code); the block's own start
    // is not timed, since the player's errors cannot be built before it ends.
    // While the debugger holds the script, its time does not run out: the
    // time left is kept and given back when the hold ends.
    void holdScriptTimeout(bool held);
    // Script the debugger runs while it holds the program (a getter it reads
    // through, a setter it assigns through) has a time limit of its own, `ms`
    // (below 1: the player's), and gets the first, catchable time-out as
    // content does. The program's time-out state (the time it has left,
    // whether it had its warning or was ended) is given back afterwards.
    class DebugEvalLimit {
    public:
        DebugEvalLimit(PlayerAvmCore* core, int ms);
        ~DebugEvalLimit();
        DebugEvalLimit(const DebugEvalLimit&) = delete;
        DebugEvalLimit& operator=(const DebugEvalLimit&) = delete;

    private:
        PlayerAvmCore* core_;
        bool armed_;
        int64_t deadlineNs_;
        bool reported_;
        bool terminated_;
    };
    bool guarded(const std::function<void()>& work, bool timed = true);

private:
    struct QueuedBlock {
        std::vector<uint8_t> bytes;
        bool lazy = false;
        std::string name;
        const ScriptPlayer* movie = nullptr; // null: the root movie
    };
    // A SymbolClass entry whose class is looked up at its frame's end.
    struct PendingBinding {
        const ScriptPlayer* movie;
        std::string className;
    };
    // The entry scripts of parsed blocks that wait for their movie's next
    // pass without a failed binding, and those a pass is running; the
    // core's root traces them.
    struct PreparedScript {
        skarvel::ScriptEnv* env;
        const ScriptPlayer* movie;
    };

    void broadcast(int32_t constantIndex);
    skarvel::ClassClosure* findClass(const char* qualifiedName);
    // A static method of PlayerGlue in the block's private namespace.
    skarvel::Atom callGlue(const char* method, int32_t argc, skarvel::Atom* args);
    void runTimerPass(bool fast);
    void constructDocument();
    // A context put in the weak table; its index, or -1 when it is full.
    int32_t storeContext(skarvel::CodeContext* context);
    skarvel::Atom lookupDefinitionIn(skarvel::DomainEnv* where, skarvel::String* name, bool mustExist);
    void reportException(skarvel::Exception* e);
    [[noreturn]] void throwPlayerError(const char* errorClass, int32_t id, bool uncatchable);
    // The heap's abort for a stack that ran out where no error can go.
    [[noreturn]] void abortForStack();
    void armTimeout();
    int64_t heldTimeoutNs_ = -1;
    // Whether an error caught by a nested guarded entry must go on to the
    // content script below it: a time-out, or an uncatchable error.
    bool endsContentScript(skarvel::Exception* e);
    // Whether content script (not the built-in blocks') is on the call stack.
    bool contentScriptBelow();
    bool isScriptTimeout(skarvel::Atom error);
    // The uncaught-error report itself (listeners, then the console).
    void offerUncaughtError(skarvel::Atom error, int32_t context);
    // The time a script may run before its first time-out.
    double scriptTimeoutSeconds() const;
    void disarmTimeout();
    struct Watchdog;
    static void watchdogLoop(PlayerAvmCore* core, const std::shared_ptr<Watchdog>& watchdog,
                             std::chrono::duration<double> poll);

    PlayerAvmSettings settings_;
    std::unique_ptr<skarvel::OutputStream> consoleStream_;
    // The stage paints as the sampler's activity "[render]", and the player
    // it is lent to.
    std::unique_ptr<RPaintSampler> renderSampling_;
    CorePlayer* renderSamplingPlayer_ = nullptr;
    double startMs_ = 0;

    // Collected objects held by the core itself (a conservatively scanned root).
    PlayerToplevel* playerToplevel_ = nullptr;
    skarvel::CodeContext* builtinContext_ = nullptr;
    skarvel::CodeContext* playerContext_ = nullptr;
    skarvel::CodeContext* movieContext_ = nullptr;
    // The root movie's switches (movieContext_'s).
    PlayerCompatibilityFlags* rootFlags_ = nullptr;

    skarvel::ScriptObject* documentObject_ = nullptr;
    // The document class's instance traits while its constructor runs, so
    // that the constructor already reaches the root timeline.
    skarvel::Traits* constructingTraits_ = nullptr;
    skarvel::ClassClosure* glueClass_ = nullptr;
    // Weak references, held inline so that the scan of the core keeps the
    // references (not their contexts) alive; one per movie a Loader loads
    // into a domain of its own and still alive. An index is the slot in its
    // low 12 bits and the slot's generation above them.
    static constexpr int32_t kMaxChildContexts = kMaxCodeContexts;
    static constexpr int32_t kSlotBits = 12;
    QzGC::GCWeakRef* childContexts_[kMaxChildContexts] = {};
    int32_t childGenerations_[kMaxChildContexts] = {};
    int32_t childContextCount_ = 0;
    int32_t nextFreeSlot_ = 0;
    int32_t movieContextIndex_ = -1;
    SecurityContext rootSecurity_;
    bool violationReports_ = true;
    uint64_t uncaughtReports_ = 0;
    // The context whose errors the innermost guardedIn reports.
    int32_t faultContext_ = -1;
    skarvel::Namespace* internalNs_ = nullptr;

    std::vector<QueuedBlock> queuedBlocks_;
    std::vector<PendingBinding> pendingBindings_;
    const ScriptPlayer* parsedBlockMovie_ = nullptr;
    std::vector<PreparedScript> preparedScripts_;
    std::vector<const std::vector<PreparedScript>*> runningScripts_;
    std::unique_ptr<TracedRoot> preparedRoot_;
    ScriptTimerList timers_;
    std::unique_ptr<TracedRoot> timersRoot_;
    struct SymbolEntry {
        const ScriptPlayer* movie;
        uint16_t id;
        std::string className;
        bool resolved = false; // its class is in classCharacters_
    };
    std::vector<SymbolEntry> symbols_;
    // The character of each bound class, by its instance traits: filled as
    // the classes come to exist, so that `new` asks one map.
    struct ClassCharacter {
        const ScriptPlayer* movie;
        uint16_t id;
    };
    std::unordered_map<const skarvel::Traits*, ClassCharacter> classCharacters_;
    // Bumped whenever code or bindings arrive or go; the unresolved entries
    // are looked up again once per change.
    uint64_t codeGeneration_ = 0;
    uint64_t resolvedGeneration_ = ~uint64_t(0);
    std::unique_ptr<DisplayScriptSide> displaySide_;
    std::string documentClass_;
    bool documentPending_ = false;
    int64_t framesRun_ = 0; // frame() calls so far
    bool documentTried_ = false;
    bool rootFrameReady_ = false; // the root movie's first frame has arrived
    int32_t queuedActionsDepth_ = 0; // passes of queued actions run by gotos, nested
    int32_t nestedPassBudget_ = 0;   // such passes the frame (or the entry) may still start
    bool toldPassDepth_ = false, toldPassBudget_ = false; // a limit of those passes was reported
    bool inFramePass_ = false;       // frame() runs
    bool verifyErrorSeen_ = false;
    bool renderRequested_ = false;
    bool scriptTerminated_ = false;
    skarvel::StackOverflowRules overflow_{kOverflowReserve};
    int32_t reportDepth_ = 0;
    int32_t guardDepth_ = 0;

    // The watchdog: armed by the outermost guarded entry with two atomic
    // stores, so that an entry costs no wake-up of the thread; the thread
    // looks at the deadline a few times per time-out period. The thread
    // shares this record with the core and is not waited for: the core's
    // end marks it stopped under its lock, and after that the thread never
    // touches the core (waiting for it to be scheduled, wake and end cost
    // the end of a short run a good part of a millisecond on a busy machine).
    struct Watchdog {
        std::mutex lock;
        std::condition_variable wake;
        bool stop = false;
    };
    std::shared_ptr<Watchdog> watchdog_ = std::make_shared<Watchdog>();
    std::atomic<bool> armed_{false};
    std::atomic<bool> timeoutReported_{false};
    std::atomic<int64_t> deadlineNs_{0}; // steady clock

    static constexpr uintptr_t kOverflowReserve = 128 * 1024;
};

} // namespace coreplayer
