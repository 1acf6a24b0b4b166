#include "player/PlayerAvmCore.h"
#include "player/VideoDisplay.h"

#include "gc/GCHeap.h"
#include "gc/GCRoot.h"

#include "player/PlayerConstants.h"
#include "player/PlayerErrors.h"
#include "player/CorePlayer.h"
#include "player/PlayerMovie.h"
#include "player/PlayerToplevel.h"
#include "player/movie/SObject.h"
#include "render/raster/RRasterizer.h"
#include "player/movie/ScriptPlayer.h"

#include "gc/GCWeakRef.h"
#include "gc/VMPI.h"
#include "vm/AbcEnv.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/CodeContext.h"
#include "vm/Debugger.h"
#include "vm/Domain.h"
#include "vm/DomainMgr.h"
#include "vm/ErrorObject.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/MethodFrame.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/NativeTableLoader.h"
#include "vm/ScriptBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/PoolObject.h"
#include "vm/CallStackEntry.h"
#include "vm/Sampler.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace coreplayer {

using namespace skarvel;

namespace {

// The URI of the namespace the player block keeps its glue in.
constexpr const char* kInternalUri = "http://www.vexli.com/vumbre/player";

std::string utf8(String* s) {
    if (!s)
        return "null";
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

// The VM's console output: characters are gathered and each finished line
// goes to the core's console line sink.
class PlayerConsoleStream : public OutputStream {
public:
    explicit PlayerConsoleStream(PlayerAvmCore* core) : core_(core) {}
    void write(const char* text) override {
        if (text)
            write(text, std::strlen(text));
    }
    void write(const void* bytes, size_t count) override {
        const char* p = static_cast<const char*>(bytes);
        for (size_t i = 0; i < count; i++) {
            if (p[i] == '\n') {
                core_->writeConsoleLine(line_);
                line_.clear();
            } else {
                line_ += p[i];
            }
        }
    }

private:
    PlayerAvmCore* core_;
    std::string line_;
};

// The code context of one movie's code: its index in the core's table
// (-1 for the root movie) and the security context its code acts under
// (none for the root movie, whose identity follows the player's).
class MovieCodeContext : public CodeContext {
public:
    MovieCodeContext(DomainEnv* env, const CompatibilityFlags* flags, int32_t index)
        : CodeContext(env, flags), index(index) {}
    int32_t index;
    std::unique_ptr<SecurityContext> security;
};

class PlayerCodeContextCreator : public CodeContextCreator {
public:
    CodeContext* create(DomainEnv* domainEnv, const CompatibilityFlags* flags) override {
        return new (QzGC::GC::GetGC(domainEnv)) CodeContext(domainEnv, flags);
    }
};

// A debugging player without a debugger client: errors carry their texts
// and stack traces; nothing ever stops.
class PlayerDebugger : public Debugger {
public:
    explicit PlayerDebugger(AvmCore* core) : Debugger(core) {}
    void enterDebugger() override {}
    int32_t exceptionThrown(Exception*, bool) override { return 0; }
    bool stopRequested() override { return false; }
};

} // namespace

// ---- Compatibility switches ---------------------------------------------------------

int32_t PlayerCompatibilityFlags::groupForSwfVersion(int v) {
    if (v < 10)
        return 0;
    if (v >= 17)
        return 8;
    return v - 9;
}

PlayerCompatibilityFlags::PlayerCompatibilityFlags(int32_t group) : CompatibilityFlags(group) { setPlayerSwitches(group); }

void PlayerCompatibilityFlags::setGroup(int32_t group) {
    const CompatibilityFlags vm(group);
    word = vm.word;
    byte = vm.byte;
    playerWord = 0;
    playerByte = 0;
    setPlayerSwitches(group);
}

void PlayerCompatibilityFlags::setPlayerSwitches(int32_t group) {
    if (group >= 2)
        playerWord |= 0x0000003F;
    if (group >= 3)
        playerWord |= 0x0000007F;
    if (group >= 4)
        playerWord |= 0x0007FF80;
    if (group >= 5)
        playerWord |= 0x07FFFF80;
    if (group >= 6) {
        playerWord |= 0xF8000000u;
        playerByte |= 0x01;
    }
    if (group >= 7)
        playerByte |= 0x1F;
    if (group >= 8)
        playerByte |= 0xE0;
}

// ---- Construction ------------------------------------------------------------------------

PlayerAvmCore::PlayerAvmCore(QzGC::GC* gc, const PlayerAvmSettings& settings)
    : AvmCore(gc, 0), settings_(settings) {
    verboseFlags = settings_.verboseFlags;
    osrMode = settings_.executionMode;
    consoleStream_ = std::make_unique<PlayerConsoleStream>(this);
    setConsoleStream(consoleStream_.get());
    startMs_ = settings_.host ? settings_.host->currentTimeMs() : 0;
    timersRoot_ = std::make_unique<TracedRoot>(gc, this, [this](QzGC::GC* g) { timers_.trace(g); });
    if (settings_.scriptTimeoutSeconds > 0) {
        // Looks eight times per period, so a time-out is seen within an
        // eighth of it (at most every 250 ms).
        auto poll = std::chrono::duration<double>(std::min(settings_.scriptTimeoutSeconds / 8, 0.25));
        std::thread([this, watchdog = watchdog_, poll] { watchdogLoop(this, watchdog, poll); }).detach();
    }
}

PlayerAvmCore::~PlayerAvmCore() {
    if (renderSamplingPlayer_ && renderSamplingPlayer_->paintSampler() == renderSampling_.get())
        renderSamplingPlayer_->setPaintSampler(nullptr);
    // The display side unbinds its nodes while the collector still runs.
    displaySide_.reset();
    {
        std::lock_guard<std::mutex> lock(watchdog_->lock);
        watchdog_->stop = true;
    }
    watchdog_->wake.notify_all();
}

Toplevel* PlayerAvmCore::createToplevel(AbcEnv* abcEnv) { return new (gc) PlayerToplevel(abcEnv); }

int32_t PlayerAvmCore::defaultApiVersion() { return apiValue(kApiCount - 1, apiSeries); }

CompatibilityFlags* PlayerAvmCore::newCompatibilityFlags(int32_t level) {
    return new (gc) PlayerCompatibilityFlags(level);
}

Debugger* PlayerAvmCore::createDebugger(int32_t option) {
    if (!option)
        return nullptr;
    if (auto* player = dynamic_cast<CorePlayer*>(settings_.host))
        if (PlayerDebuggerAgent* agent = player->debuggerAgent())
            if (Debugger* d = agent->createScriptDebugger(this))
                return d;
    return new (gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers) PlayerDebugger(this);
}

namespace {

// The activities of the player as the sampler names them.
constexpr const char* kPlayerActivityNames[] = {
    "[swf]", "[update-screen]", "[render]", "[pre-render]", "[avm1]", "[abc-decode]", "[parse-query-string]",
    "[mouseEvent]", "[enter-frame]", "[pewtra]", "[io]", "[focusEvent]", "[keyboardEvent]", "[textEvent]",
    "[openEvent]", "[progressEvent]", "[stageEvent]", "[fullScreenEvent]", "[fullScreenInteractiveAcceptedEvent]",
    "[enterFrameEvent]", "[activateEvent]", "[all-complete]", "[builtins]", "[playerglobal.abc]",
    "[execute-queued]", "[connectEvent]"};

// The rows of a stage paint as the activity "[render]" on the core's call
// stack, taking the samples that fall due once a pixel row.
class RenderSampling final : public RPaintSampler {
public:
    explicit RenderSampling(AvmCore* core) : core_(core) {}
    void enter() override {
        // A paint inside another (a surface made while the outer one's rows
        // are painted) stays under the outer one's entry.
        if (depth_++ > 0)
            return;
        Sampler* s = core_->sampler;
        linked_ = false;
        if (!s)
            return;
        String* name = s->fakeFunctionName("[render]");
        if (!name)
            return;
        entry_.initFake(core_, name);
        linked_ = true;
    }
    void row() override {
        if (linked_ && core_->samplePending.load(std::memory_order_relaxed))
            core_->sampler->sample();
    }
    void leave() override {
        if (depth_ == 0 || --depth_ > 0)
            return;
        if (linked_)
            entry_.exit();
        linked_ = false;
    }

private:
    AvmCore* core_;
    CallStackEntry entry_;
    bool linked_ = false;
    int depth_ = 0;
};

} // namespace

Sampler* PlayerAvmCore::createSampler() {
    Sampler* s = AvmCore::createSampler();
    if (!s)
        return s;
    for (const char* name : kPlayerActivityNames)
        s->addFakeName(name);
    s->setOptions(settings_.sampling, settings_.autoStartSampling);
    if (auto* player = dynamic_cast<CorePlayer*>(settings_.host)) {
        renderSampling_ = std::make_unique<RenderSampling>(this);
        renderSamplingPlayer_ = player;
        player->setPaintSampler(renderSampling_.get());
    }
    return s;
}

namespace {

// What the built-in blocks allocate lives as long as the core: a collection
// begun while they load can free nothing and only marks what it will mark
// again. Their allocations are not charged to the collector's budget, so the
// first cycle begins after start-up, counted from where it stood before.
class StartUpAllowance {
public:
    explicit StartUpAllowance(QzGC::GC* gc) : policy_(gc->policy()), saved_(policy_.minorRemaining) {
        // A greedy collector (a negative budget) and a cycle already under
        // way keep their pace.
        on_ = saved_ > 0 && !gc->marking();
        if (on_)
            policy_.minorRemaining = int64_t(1) << 60;
    }
    ~StartUpAllowance() {
        if (on_)
            policy_.minorRemaining = saved_;
    }
    StartUpAllowance(const StartUpAllowance&) = delete;
    StartUpAllowance& operator=(const StartUpAllowance&) = delete;

private:
    QzGC::GCPolicyManager& policy_;
    int64_t saved_;
    bool on_ = false;
};

} // namespace

namespace {
constexpr int32_t kStartStrings = 4096;
} // namespace

bool PlayerAvmCore::start() {
    StartUpAllowance allowance(gc);
    bool ok = guarded([&] {
        // The two built-in blocks and the first frame intern between 3,300
        // and 6,500 strings: the table takes its final size at once rather
        // than rehashing three times on the way.
        internTables().reserveStrings(kStartStrings);
        initBuiltinPool(settings_.debugger ? 1 : 0);
        if (debugger && settings_.traceLevel) debugger->setTraceLevel(settings_.traceLevel);
        setCacheSize(settings_.cacheSizes);
        // The player's block keeps its state in members of its internal
        // namespace: other code that names it reaches a namespace of its own.
        static const char* const kClosedUris[] = {kInternalUri, nullptr};
        closeNamespaceURIs(kClosedUris);
        PlayerCodeContextCreator creator;
        Toplevel* toplevel = initToplevel(creator);
        builtinContext_ = new (gc) CodeContext(toplevel->domainEnv(), defaultCompatibility);
        // The player's block in a child domain of the built-in one, the
        // movie's code in a child of that.
        Domain* playerDomain = Domain::newDomain(this, builtinDomain);
        DomainEnv* playerEnv = DomainEnv::newDomainEnv(this, playerDomain, toplevel->domainEnv());
        playerContext_ = new (gc) CodeContext(playerEnv, defaultCompatibility);
        if (const PlayerBlockTables* b = settings_.block) {
            NativeTableLoader loader(this, b->uriList, b->abcData, b->abcLength, b->methodCount, b->classCount);
            loader.indexClasses(b->classTable);
            loader.indexMethods(b->methodTable);
            loader.indexBodies(b->bodyIndex, b->bodyCount);
            loader.indexMethodInfos(b->methodIndex, b->methodIndexCount);
            loader.indexConstants(b->stringIndex, b->stringIndexCount, b->multinameIndex, b->multinameIndexCount);
            loader.indexTraits(b->traitsIndex);
            ScriptBuffer* code = ScriptBuffer::createReadOnly(gc, b->abcData, b->abcLength);
            ScriptEnv* env = handleActionBlock(code, toplevel, &loader, playerContext_, defaultApiVersion());
            Atom argv[1] = {env->initGlobal()->toAtom()};
            env->coerceEnter(0, argv);
        }
        Domain* movieDomain = Domain::newDomain(this, playerDomain);
        DomainEnv* movieEnv = DomainEnv::newDomainEnv(this, movieDomain, playerEnv);
        // The root movie's level follows its SWF version; until its first
        // script block names it, the content's version from the settings.
        rootFlags_ = new (gc) PlayerCompatibilityFlags(PlayerCompatibilityFlags::groupForSwfVersion(settings_.swfVersion));
        movieContext_ = new (gc) MovieCodeContext(movieEnv, rootFlags_, -1);
        playerToplevel_ = static_cast<PlayerToplevel*>(toplevel);
        for (int32_t i = 0; i < kPlayerConstantCount; i++)
            internConstantStringLatin1(kPlayerConstantTexts[i]);
        internalNs_ = internNamespace(newNamespaceForURI(internConstantStringLatin1(kInternalUri), Namespace::kPublic));
        if (settings_.block)
            glueClass_ = findClass("tevix.events.PlayerGlue");
    }, false);
    if (!ok) {
        playerToplevel_ = nullptr;
        writeConsoleLine("The player's built-in library did not start.");
    }
    return ok;
}

// ---- Console, clock, constants -------------------------------------------------------------

void PlayerAvmCore::writeConsoleLine(const std::string& line) {
    if (settings_.consoleLine) {
        settings_.consoleLine(line);
    } else {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
}

void PlayerAvmCore::writeErrorLine(const std::string& line) {
    if (settings_.errorLine)
        settings_.errorLine(line);
    else
        writeConsoleLine(line);
}

double PlayerAvmCore::nowMs() const { return settings_.host ? settings_.host->currentTimeMs() : 0; }

int32_t PlayerAvmCore::timerMs() const {
    double t = nowMs() - startMs_;
    if (!(t >= 0))
        return 0;
    return t >= 2147483647.0 ? 2147483647 : int32_t(t);
}

String* PlayerAvmCore::constant(int32_t index) const {
    if (index < 0 || index >= kPlayerConstantCount)
        index = 0;
    return const_cast<PlayerAvmCore*>(this)->internConstantStringLatin1(kPlayerConstantTexts[index]);
}

// ---- Errors ---------------------------------------------------------------------------------------

String* PlayerAvmCore::errorMessage(int32_t id) {
    if (debugger) {
        if (const char* text = PlayerErrors::text(id)) {
            std::string m = "Error #" + std::to_string(id) + ": " + text;
            return internStringUTF8(m.c_str());
        }
    }
    return AvmCore::errorMessage(id);
}

ClassClosure* PlayerAvmCore::findClass(const char* qualifiedName) { return findClassOf(nullptr, qualifiedName); }

void PlayerAvmCore::throwPlayerError(const char* errorClass, int32_t id, bool uncatchable) {
    ClassClosure* cls = findClass(errorClass);
    if (!cls)
        cls = playerToplevel_->getBuiltinClass(kErrorClassId);
    Atom argv[3] = {cls->toAtom(), formatErrorMessageV(id)->toAtom(), intToAtom(id)};
    Atom error = cls->construct(2, argv);
    auto* e = new (gc) Exception(this, error);
    if (uncatchable)
        e->setUncatchable();
    throwException(e);
}

namespace {

int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void PlayerAvmCore::handleInterrupt(Toplevel*, int32_t reason) {
    if (reason != kScriptTimeout)
        return;
    bool second = timeoutReported_.exchange(true);
    if (!second) {
        // The script gets as long again before it is ended.
        deadlineNs_.store(steadyNs() + int64_t(scriptTimeoutSeconds() * 1e9));
        armed_.store(true);
        throwPlayerError("tevix.errors.ScriptTimeoutError", 1502, false);
    }
    armed_.store(false);
    scriptTerminated_ = true;
    throwPlayerError("tevix.errors.ScriptTimeoutError", 1503, true);
}

// The player's StackOverflowError class once its block is there. The
// error is built under a limit lowered by the reserve; the limit then stays
// lower until a catch high enough on the stack restores it, and the fourth
// overflow before that is uncatchable.
void PlayerAvmCore::handleStackOverflow(Toplevel* toplevel) {
    if (!toplevel || !overflow_.beginOverflow())
        abortForStack();
    stackLimit = overflow_.buildLimit();
    Atom error;
    try {
        ClassClosure* cls = glueClass_ ? findClass("tevix.errors.StackOverflowError") : nullptr;
        if (!cls)
            cls = toplevel->getBuiltinClass(kErrorClassId);
        Atom argv[3] = {cls->toAtom(), formatErrorMessageV(1023)->toAtom(), intToAtom(1023)};
        error = cls->construct(2, argv);
    } catch (const ScriptUnwind&) {
        overflow_.endOverflow();
        stackLimit = overflow_.loweredLimit();
        throw;
    }
    const bool uncatchable = overflow_.endOverflow();
    stackLimit = overflow_.loweredLimit();
    auto* e = new (gc) Exception(this, error);
    if (uncatchable)
        e->setUncatchable();
    throwException(e);
}

void PlayerAvmCore::stackRecoveryOnCatch(int32_t catchAction) {
    switch (overflow_.onCatch(stackPointer(), catchAction)) {
    case StackOverflowRules::Catch::kRestore:
        stackLimit = overflow_.normalLimit();
        break;
    case StackOverflowRules::Catch::kAbort:
        abortForStack();
    case StackOverflowRules::Catch::kNothing:
        break;
    }
}

void PlayerAvmCore::abortForStack() {
    // The heap's abort unwinds to the player's guarded entry, which then
    // drops the player; outside one there is nothing to unwind to.
    QzGC::GCHeap* heap = QzGC::GCHeap::getHeap();
    QzGC::GCEnterFrame* entry = QzGC::GCHeap::currentEnterFrame();
    if (heap && entry && entry->isActive())
        heap->abortStackExhausted();
    writeConsoleLine("Stack overflow while reporting a stack overflow.");
    std::fflush(stdout);
    std::_Exit(1);
}

void PlayerAvmCore::setStackBase() {
    // Asked at every outermost entry; reading the bounds costs a walk of the
    // process's mappings, so each thread reads them once.
    thread_local void* stackLow = QzGC::currentThreadStackLow();
    if (void* low = stackLow) {
        uintptr_t limit = reinterpret_cast<uintptr_t>(low) + 2 * kOverflowReserve;
        minStack = limit;
        overflow_.enter(limit);
        setStackLimit(limit);
    }
}

// ---- Guarded entries and the watchdog --------------------------------------------------------

bool PlayerAvmCore::guarded(const std::function<void()>& work, bool timed) {
    bool outer = guardDepth_++ == 0;
    bool timing = outer && timed;
    if (timing)
        armTimeout();
    bool ok;
    {
        ExceptionFrame ef;
        ef.beginTry(this);
        ef.catchAction = ExceptionFrame::kCatchActionReport;
        try {
            work();
            ef.endTry();
            ok = true;
        } catch (const ScriptUnwind&) {
            ef.beginCatch();
            Exception* e = exceptionAddr();
            if (!outer && endsContentScript(e)) {
                // Work that content script started (an event a native
                // dispatches from a loop, say) does not keep the time-out,
                // or an uncatchable error, from the script that runs on.
                guardDepth_--;
                throwException(e);
            }
            reportException(e);
            ok = false;
        }
    }
    if (timing)
        disarmTimeout();
    guardDepth_--;
    return ok;
}

bool PlayerAvmCore::endsContentScript(Exception* e) {
    if (!e || !contentScriptBelow())
        return false;
    return e->isUncatchable() || isScriptTimeout(e->atom);
}

bool PlayerAvmCore::contentScriptBelow() {
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        if (f->isEmpty() || f->cc())
            continue;
        MethodInfo* m = f->env() ? f->env()->method() : nullptr;
        if (m && !m->isBuiltin() && m->pool() && !m->pool()->isBuiltin)
            return true;
    }
    return false;
}

bool PlayerAvmCore::isScriptTimeout(Atom error) {
    ClassClosure* timeout = glueClass_ ? findClass("tevix.errors.ScriptTimeoutError") : nullptr;
    return timeout && isType(error, timeout->ivtable()->traits());
}

void PlayerAvmCore::armTimeout() {
    // A script that once ran out of time has had its second chance: the
    // report and the termination are never taken back, so every later
    // time-out ends its script at once (1503).
    if (settings_.scriptTimeoutSeconds <= 0)
        return;
    deadlineNs_.store(steadyNs() + int64_t(scriptTimeoutSeconds() * 1e9));
    armed_.store(true);
}

void PlayerAvmCore::holdScriptTimeout(bool held) {
    if (held) {
        if (heldTimeoutNs_ >= 0 || !armed_.load())
            return;
        heldTimeoutNs_ = std::max<int64_t>(deadlineNs_.load() - steadyNs(), 0);
        armed_.store(false);
    } else if (heldTimeoutNs_ >= 0) {
        deadlineNs_.store(steadyNs() + heldTimeoutNs_);
        heldTimeoutNs_ = -1;
        armed_.store(true);
    }
}

PlayerAvmCore::DebugEvalLimit::DebugEvalLimit(PlayerAvmCore* core, int ms)
    : core_(core), armed_(core->armed_.load()), deadlineNs_(core->deadlineNs_.load()),
      reported_(core->timeoutReported_.load()), terminated_(core->scriptTerminated_) {
    if (core->settings_.scriptTimeoutSeconds <= 0)
        return;
    int64_t limitNs = ms >= 1 ? int64_t(std::min(ms, 60000)) * 1000000 : int64_t(core->scriptTimeoutSeconds() * 1e9);
    std::lock_guard<std::mutex> lock(core->watchdog_->lock);
    core->timeoutReported_.store(false);
    core->deadlineNs_.store(steadyNs() + limitNs);
    core->armed_.store(true);
}

PlayerAvmCore::DebugEvalLimit::~DebugEvalLimit() {
    if (core_->settings_.scriptTimeoutSeconds <= 0)
        return;
    std::lock_guard<std::mutex> lock(core_->watchdog_->lock);
    core_->armed_.store(armed_);
    core_->deadlineNs_.store(deadlineNs_);
    core_->timeoutReported_.store(reported_);
    core_->scriptTerminated_ = terminated_;
    // A time-out the evaluated script no longer saw is not the program's.
    int32_t expected = kScriptTimeout;
    core_->interruptRequest.compare_exchange_strong(expected, 0);
}

double PlayerAvmCore::scriptTimeoutSeconds() const {
    // A movie's ScriptLimits tag sets its own, within the player's cap.
    if (settings_.host)
        if (int ms = settings_.host->movieScriptTimeoutMs(); ms > 0)
            return ms / 1000.0 * settings_.scriptTimeScale;
    return settings_.scriptTimeoutSeconds * settings_.scriptTimeScale;
}

void PlayerAvmCore::disarmTimeout() {
    if (settings_.scriptTimeoutSeconds <= 0)
        return;
    armed_.store(false);
    // A request the script no longer saw is dropped.
    int32_t expected = kScriptTimeout;
    interruptRequest.compare_exchange_strong(expected, 0);
}

void PlayerAvmCore::watchdogLoop(PlayerAvmCore* core, const std::shared_ptr<Watchdog>& watchdog,
                                 std::chrono::duration<double> poll) {
    // The core is looked at only under the lock and while it has not ended.
    std::unique_lock<std::mutex> lock(watchdog->lock);
    while (!watchdog->stop) {
        watchdog->wake.wait_for(lock, poll);
        if (watchdog->stop)
            break;
        if (core->armed_.load() && steadyNs() >= core->deadlineNs_.load()) {
            core->armed_.store(false);
            core->requestInterrupt(kScriptTimeout);
        }
    }
}

// ---- Uncaught errors ----------------------------------------------------------------------------------

void PlayerAvmCore::reportException(Exception* e) {
    if (!e)
        return;
    if (e->isUncatchable()) {
        // An uncatchable error ends its script unreported: neither the
        // console nor content's uncaughtError listeners see it, or a listener
        // could catch what no handler may. The time-out's termination says
        // nothing; an overflow that kept recurring in its own handlers is
        // told on standard error, so the end of the script is not silent.
        ClassClosure* overflow = glueClass_ ? findClass("tevix.errors.StackOverflowError") : nullptr;
        if (overflow && isType(e->atom, overflow->ivtable()->traits()))
            std::fprintf(stderr, "error: script ended by an uncatchable StackOverflowError (Error #1023): the stack "
                                 "overflowed %d times in a row in the handlers of its overflows\n",
                         StackOverflowRules::kUncatchableFrom);
        return;
    }
    offerUncaughtError(e->atom, faultContext_);
}

bool PlayerAvmCore::guardedIn(int32_t context, const std::function<void()>& work) {
    int32_t saved = faultContext_;
    faultContext_ = context;
    bool ok = guarded(work);
    faultContext_ = saved;
    return ok;
}

void PlayerAvmCore::reportUncaughtError(Atom error, int32_t context) {
    // The block's dispatch catches what its listeners throw, so that the
    // next listener runs; a time-out that lands in a listener while content
    // script waits below (a loop whose native work dispatches events, a
    // dispatchEvent of its own) ends the dispatch and reaches that script's
    // catch, wherever in the loop it landed.
    if (isScriptTimeout(error) && contentScriptBelow())
        throwAtom(error);
    offerUncaughtError(error, context);
}

void PlayerAvmCore::offerUncaughtError(Atom error, int32_t context) {
    uncaughtReports_++;
    if (reportDepth_ > 0)
        return;
    reportDepth_++;
    bool terminated = scriptTerminated_ && isScriptTimeout(error);
    if (!terminated) {
        if (auto* player = dynamic_cast<CorePlayer*>(settings_.host); player && player->debuggerAgent())
            player->debuggerAgent()->uncaughtScriptError(error);
        bool write = true;
        if (glueClass_) {
            runDroppingScriptErrors(this, [&] {
                Atom argv[2] = {error, intToAtom(context)};
                write = callGlue("dispatchUncaught", 2, argv) == trueAtom;
            });
        }
        ClassClosure* verifyError = playerToplevel_ ? playerToplevel_->getBuiltinClass(kVerifyErrorClassId) : nullptr;
        if (verifyError && isType(error, verifyError->ivtable()->traits())) {
            verifyErrorSeen_ = true;
            if (settings_.host)
                settings_.host->setContentInvalid();
        }
        if (write) {
            String* text = nullptr;
            runDroppingScriptErrors(this, [&] {
                if (debugger && traits && traits->error_itraits && isType(error, traits->error_itraits))
                    text = static_cast<ErrorObject*>(atomToScriptObject(error))->getStackTrace();
                if (!text)
                    text = atomToString(error);
            });
            std::string out = text ? utf8(text) : std::string("Error");
            while (!out.empty() && out.back() == '\n')
                out.pop_back();
            size_t from = 0;
            while (true) {
                size_t nl = out.find('\n', from);
                writeErrorLine(out.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
                if (nl == std::string::npos)
                    break;
                from = nl + 1;
            }
        }
    }
    reportDepth_--;
}

// The text after "Error #2044" comes with the event: " text=<text>" for an
// error event, " level=error, code=<code>" for a status or net status event.
void PlayerAvmCore::reportUnheardEvent(Atom event, String* type, String* detail) {
    if (reportDepth_ > 0)
        return;
    reportDepth_++;
    std::string line = utf8(formatErrorMessageV(2044, type)) + utf8(detail);
    bool write = true;
    if (glueClass_) {
        runDroppingScriptErrors(this, [&] {
            Atom argv[2] = {event, intToAtom(runningContext())};
            write = callGlue("dispatchUncaught", 2, argv) == trueAtom;
        });
    }
    if (write)
        writeErrorLine(line);
    reportDepth_--;
}

// ---- Definitions -----------------------------------------------------------------------------------------

Atom PlayerAvmCore::lookupDefinition(String* name, bool mustExist) {
    return lookupDefinitionIn(movieContext_ ? movieContext_->domainEnv() : playerContext_->domainEnv(), name,
                              mustExist);
}

CodeContext* PlayerAvmCore::contextAt(int32_t index) {
    if (index < 0)
        return nullptr;
    int32_t slot = index & (kMaxChildContexts - 1);
    if (slot >= childContextCount_ || childGenerations_[slot] != (index >> kSlotBits) || !childContexts_[slot])
        return nullptr;
    return static_cast<CodeContext*>(childContexts_[slot]->get());
}

int32_t PlayerAvmCore::contextIndexOf(const Domain* domain) {
    for (int32_t i = 0; i < childContextCount_; i++) {
        auto* c = childContexts_[i] ? static_cast<CodeContext*>(childContexts_[i]->get()) : nullptr;
        if (c && domain && c->domainEnv()->domain() == domain)
            return (childGenerations_[i] << kSlotBits) | i;
    }
    return -1;
}

namespace {

// A free slot of a weak table: never used, or its context collected. The
// search starts after the last one taken, so slots are reused in turn.
int32_t takeSlot(QzGC::GCWeakRef* const* table, int32_t& count, int32_t& cursor, int32_t capacity) {
    if (count < capacity)
        return count++;
    for (int32_t k = 0; k < capacity; k++) {
        int32_t i = (cursor + k) % capacity;
        if (!table[i] || !table[i]->get()) {
            cursor = (i + 1) % capacity;
            return i;
        }
    }
    return -1;
}

} // namespace

int32_t PlayerAvmCore::storeContext(CodeContext* context) {
    int32_t slot = takeSlot(childContexts_, childContextCount_, nextFreeSlot_, kMaxChildContexts);
    if (slot < 0)
        return -1;
    if (childContexts_[slot])
        childGenerations_[slot] = (childGenerations_[slot] + 1) & 0x7FFFF;
    childContexts_[slot] = gc->getWeakRef(context);
    return (childGenerations_[slot] << kSlotBits) | slot;
}

int32_t PlayerAvmCore::newChildContext(int32_t parent, int swfVersion) {
    if (!started())
        return -1;
    CodeContext* base = contextAt(parent);
    if (!base)
        base = parent == kSystemDomain ? playerContext_ : movieContext_;
    DomainEnv* baseEnv = base->domainEnv();
    Domain* domain = Domain::newDomain(this, baseEnv->domain());
    DomainEnv* env = DomainEnv::newDomainEnv(this, domain, baseEnv);
    auto* flags = new (gc) PlayerCompatibilityFlags(PlayerCompatibilityFlags::groupForSwfVersion(swfVersion));
    auto* context = new (gc) MovieCodeContext(env, flags, -1);
    return context->index = storeContext(context);
}

int32_t PlayerAvmCore::newMovieContext(int32_t domainOf, int swfVersion) {
    if (!started())
        return -1;
    CodeContext* base = contextAt(domainOf);
    if (!base)
        base = movieContext_;
    auto* flags = new (gc) PlayerCompatibilityFlags(PlayerCompatibilityFlags::groupForSwfVersion(swfVersion));
    auto* context = new (gc) MovieCodeContext(base->domainEnv(), flags, -1);
    return context->index = storeContext(context);
}

int32_t PlayerAvmCore::runningContext() {
    // The player's own script (the glue of its classes) acts for the movie
    // code that called it: its frames are passed over.
    for (MethodFrame* f = currentMethodFrame; f; f = f->next) {
        if (f->isEmpty())
            continue;
        CodeContext* cc = f->cc();
        if (!cc) {
            MethodEnv* env = f->env();
            MethodInfo* m = env ? env->method() : nullptr;
            PoolObject* pool = m && !m->isBuiltin() ? m->pool() : nullptr;
            if (!pool || pool->isBuiltin || !env->abcEnv())
                continue;
            cc = env->abcEnv()->codeContext();
            if (cc == playerContext_)
                continue;
        }
        auto* movie = dynamic_cast<MovieCodeContext*>(cc);
        return movie ? movie->index : -1;
    }
    return -1;
}

int32_t PlayerAvmCore::contextOfFunction(ScriptObject* function) {
    MethodEnv* env = function ? function->callMethodEnv() : nullptr;
    AbcEnv* abc = env ? env->abcEnv() : nullptr;
    auto* cc = abc ? dynamic_cast<MovieCodeContext*>(abc->codeContext()) : nullptr;
    return cc ? cc->index : -1;
}

SecurityContext& PlayerAvmCore::securityAt(int32_t index) {
    auto* movie = index != movieContextIndex_ ? dynamic_cast<MovieCodeContext*>(contextAt(index)) : nullptr;
    if (movie && movie->security) {
        movie->security->identity.player = dynamic_cast<CorePlayer*>(settings_.host);
        return *movie->security;
    }
    // The root movie's URL may come after the core started.
    if (auto* player = dynamic_cast<CorePlayer*>(settings_.host))
        rootSecurity_.identity = rootContentSecurity(*player);
    else
        rootSecurity_.identity = ContentSecurity();
    return rootSecurity_;
}

bool PlayerAvmCore::canAccessContexts(int32_t accessor, int32_t target) {
    if (accessor == target)
        return true;
    const SecurityContext& a = securityAt(accessor);
    // The root's context is refreshed at each ask: read one side at a time.
    const ContentSecurity from = a.identity;
    AccessRefusal why;
    if (canAccess(a, securityAt(target), &why))
        return true;
    auto* player = dynamic_cast<CorePlayer*>(settings_.host);
    if (violationReports_ && why.violation != AccessRefusal::kNone && player && player->debuggerAgent()) {
        const std::string& to = securityAt(target).identity.url;
        // The URLs in the order the report names them: the code that asked
        // first, unless the refusal is the target's side's.
        if (why.targetFirst)
            player->reportDebuggerWarning(to, from.url, why.violation);
        else
            player->reportDebuggerWarning(from.url, to, why.violation);
    }
    return false;
}

void PlayerAvmCore::setSecurityAt(int32_t index, const SecurityContext& security) {
    auto* movie = index != movieContextIndex_ ? dynamic_cast<MovieCodeContext*>(contextAt(index)) : nullptr;
    if (movie)
        movie->security = std::make_unique<SecurityContext>(security);
}

int32_t PlayerAvmCore::contextOfNode(const SObject* node) const {
    // The nearest movie root at or above the node names the movie.
    for (const SObject* n = node ? node->movieRoot() : nullptr; n; n = n->parent ? n->parent->movieRoot() : nullptr) {
        if (ScriptPlayer* movie = n->thread->movie())
            return movie->scriptContext();
    }
    return -1;
}

int32_t PlayerAvmCore::movieContextIndex() {
    if (!contextAt(movieContextIndex_) && started())
        movieContextIndex_ = storeContext(movieContext_);
    return movieContextIndex_;
}

Atom PlayerAvmCore::lookupDefinitionIn(int32_t index, String* name, bool mustExist) {
    if (index < 0)
        return lookupDefinition(name, mustExist);
    // A context that is gone holds no definitions.
    CodeContext* context = contextAt(index);
    if (!context) {
        if (mustExist)
            playerToplevel_->throwReferenceError(1065, name);
        return undefinedAtom;
    }
    return lookupDefinitionIn(context->domainEnv(), name, mustExist);
}

DomainEnv* PlayerAvmCore::contextDomainEnv(int32_t index) {
    if (CodeContext* context = contextAt(index))
        return context->domainEnv();
    return movieContext_ ? movieContext_->domainEnv() : playerContext_->domainEnv();
}

Atom PlayerAvmCore::lookupDefinitionIn(DomainEnv* where, String* name, bool mustExist) {
    std::string full = utf8(name);
    // "pkg::Vector.<T>": the vector class before the bracket applied to the
    // element type, both looked up the same way; a bare "Vector.<T>" is the
    // VM's own Vector. The element "*" is any type, so "Vector.<*>" (as
    // getQualifiedClassName names it) reads back.
    size_t vector = full.size() >= 10 && full.back() == '>' ? full.find("Vector.<") : std::string::npos;
    if (vector != std::string::npos) {
        Atom vectorClass =
            vector == 0 ? playerToplevel_->getBuiltinClass(kVectorClassId)->toAtom()
                        : lookupDefinitionIn(where, internStringUTF8((full.substr(0, vector) + "Vector").c_str()),
                                             mustExist);
        size_t from = vector + 8;
        const std::string elementName = full.substr(from, full.size() - 1 - from);
        Atom element = elementName == "*" ? nullObjectAtom
                                          : lookupDefinitionIn(where, internStringUTF8(elementName.c_str()), mustExist);
        ScriptObject* applied = atomToScriptObject(vectorClass);
        if (!applied || element == undefinedAtom)
            return undefinedAtom;
        return applied->applyTypeArgs(1, &element);
    }
    std::string pkg, local;
    size_t colons = full.rfind("::");
    if (colons != std::string::npos) {
        pkg = full.substr(0, colons);
        local = full.substr(colons + 2);
    } else {
        size_t dot = full.rfind('.');
        if (dot != std::string::npos) {
            pkg = full.substr(0, dot);
            local = full.substr(dot + 1);
        } else {
            local = full;
        }
    }
    // A name content gives: never one the built-in blocks keep to themselves.
    Namespace* ns =
        contentNamespace(internNamespace(newNamespaceForURI(internStringUTF8(pkg.c_str()), Namespace::kPublic)));
    Multiname mn(ns, internStringUTF8(local.c_str()));
    ScriptEnv* se = local.empty() ? nullptr : DomainMgr(this).findScriptEnvByMultiname(where, mn);
    if (!se || se == ambiguousValue<ScriptEnv>()) {
        if (!mustExist)
            return undefinedAtom;
        playerToplevel_->throwReferenceError(se ? 1008 : 1065, name);
    }
    ScriptObject* global = se->global();
    if (!global) {
        global = se->initGlobal();
        se->coerceEnter(global->toAtom());
    }
    return playerToplevel_->getProperty(global->toAtom(), &mn, global->vtable.value());
}

Atom PlayerAvmCore::callGlue(const char* method, int32_t argc, Atom* args) {
    Multiname mn(internalNs_, internStringUTF8(method));
    Atom cls = glueClass_->toAtom();
    Atom fn = playerToplevel_->getProperty(cls, &mn, playerToplevel_->toVTable(cls));
    ScriptObject* f = atomToScriptObject(fn);
    if (!f)
        playerToplevel_->throwTypeError(1006, internStringUTF8(method));
    std::vector<Atom> argv(size_t(argc) + 1);
    // The collector sees the arguments here while the callee takes them in
    // (a rest parameter's array is made from them).
    QzGC::GCRoot held(gc, argv.data(), argv.size() * sizeof(Atom), 0, true);
    argv[0] = cls;
    for (int32_t i = 0; i < argc; i++)
        argv[size_t(i) + 1] = args[i];
    return f->call(argc, argv.data());
}

void PlayerAvmCore::runFrameScriptOf(Atom clip, int frame) {
    if (!glueClass_)
        return;
    Atom argv[2] = {clip, intToAtom(frame)};
    callGlue("runFrameScript", 2, argv);
}

Atom PlayerAvmCore::callPublicMethod(ScriptObject* receiver, const char* name, int32_t argc, Atom* args) {
    Atom self = receiver->toAtom();
    Atom fn = playerToplevel_->getPublicProperty(self, internStringUTF8(name));
    ScriptObject* f = atomToScriptObject(fn);
    if (!f)
        playerToplevel_->throwTypeError(1006, internStringUTF8(name));
    std::vector<Atom> argv(size_t(argc) + 1);
    QzGC::GCRoot held(gc, argv.data(), argv.size() * sizeof(Atom), 0, true);
    argv[0] = self;
    for (int32_t i = 0; i < argc; i++)
        argv[size_t(i) + 1] = args[i];
    return f->call(argc, argv.data());
}

// ---- Script of movies ----------------------------------------------------------------------------------------

void PlayerAvmCore::loadAbcBlock(ScriptPlayer* movie, const uint8_t* data, size_t length, uint32_t flags,
                                 const char* name) {
    QueuedBlock b;
    b.bytes.assign(data, data + length);
    b.lazy = (flags & 1) != 0;
    b.name = name ? name : "";
    // A loaded movie's blocks run in its own context as its frame ends.
    b.movie = movie && movie->scriptContext() >= 0 ? movie : nullptr;
    // The root movie's version is the content's: what differs by version
    // (capabilities, multi-byte escapes, bitmap limits) follows it from its
    // first script on.
    if (movie && !b.movie && movie->version() > 0) {
        settings_.swfVersion = movie->version();
        // No code of the root has run yet: its level follows its version.
        if (rootFlags_)
            rootFlags_->setGroup(PlayerCompatibilityFlags::groupForSwfVersion(movie->version()));
    }
    queuedBlocks_.push_back(std::move(b));
}

void PlayerAvmCore::bindSymbolClass(ScriptPlayer* movie, uint16_t id, const char* className) {
    // The document class keeps its first binding; a loaded movie keeps its own.
    bool loaded = movie && movie->scriptContext() >= 0;
    if (!className)
        return;
    // Looked up once the frame's blocks are parsed.
    pendingBindings_.push_back({loaded ? movie : nullptr, className});
    if (id == 0) {
        if (loaded && movie->documentClass().empty())
            movie->setDocumentClass(className);
        else if (!loaded && documentClass_.empty())
            documentClass_ = className;
        return;
    }
    // A character keeps its first class too.
    for (const SymbolEntry& e : symbols_)
        if (e.movie == movie && e.id == id)
            return;
    symbols_.push_back({movie, id, className});
    codeGeneration_++;
}

const char* PlayerAvmCore::symbolClassName(const ScriptPlayer* movie, uint16_t id) const {
    for (const SymbolEntry& e : symbols_)
        if (e.movie == movie && e.id == id)
            return e.className.c_str();
    return nullptr;
}

CharacterDef* PlayerAvmCore::characterOfClass(const Traits* instanceTraits) {
    if (!instanceTraits)
        return nullptr;
    if (resolvedGeneration_ != codeGeneration_) {
        // Set first: a lookup may start a lazy block whose script makes
        // objects, which then ask the map as it stands.
        resolvedGeneration_ = codeGeneration_;
        for (size_t i = 0; i < symbols_.size(); i++) {
            if (symbols_[i].resolved || !symbols_[i].movie)
                continue;
            ClassClosure* cls = findClassOf(symbols_[i].movie, symbols_[i].className.c_str());
            if (!cls || i >= symbols_.size())
                continue;
            SymbolEntry& e = symbols_[i];
            e.resolved = true;
            // A class keeps its first character.
            classCharacters_.emplace(cls->traits()->getItraits(), ClassCharacter{e.movie, e.id});
        }
    }
    auto it = classCharacters_.find(instanceTraits);
    if (it == classCharacters_.end())
        return nullptr;
    return const_cast<ScriptPlayer*>(it->second.movie)->findCharacter(it->second.id);
}

CharacterDef* PlayerAvmCore::characterForClass(ScriptPlayer* movie, const char* className) {
    if (!started() || !className)
        return nullptr;
    // The lookup runs in the engine: only from inside a player entry (the
    // stream feed may run on the host's audio thread).
    QzGC::GCEnterFrame* entry = QzGC::GCHeap::currentEnterFrame();
    if (!entry || !entry->isActive())
        return nullptr;
    CharacterDef* def = nullptr;
    // A lookup that starts a block's script may throw: reported, nothing placed.
    guarded([&] {
        if (ClassClosure* cls = findClassOf(movie, className))
            def = characterOfClass(cls->traits()->getItraits());
    });
    return def;
}

void PlayerAvmCore::constructTimelineObject(SObject* object) {
    if (displaySide_)
        displaySide_->timelineObjectPlaced(object);
}

void PlayerAvmCore::timelineObjectRemoving(SObject* object) {
    if (displaySide_)
        guarded([&] { displaySide_->removing(object); });
}

void PlayerAvmCore::timelineObjectsLeaving(const std::vector<SObject*>& objects,
                                           const std::function<void(SObject*)>& unlink) {
    if (displaySide_)
        displaySide_->leaving(objects, unlink);
    else
        MovieScriptHost::timelineObjectsLeaving(objects, unlink);
}

void PlayerAvmCore::timelineFrameReady(ScriptThread* timeline, int frame) {
    if (displaySide_)
        displaySide_->timelineFrame(timeline, frame);
}

namespace {

// The entries of one movie, taken out in order; the others stay.
template <class Entry>
std::vector<Entry> takeEntriesOf(std::vector<Entry>& from, const ScriptPlayer* movie) {
    std::vector<Entry> taken, kept;
    for (Entry& e : from)
        (e.movie == movie ? taken : kept).push_back(std::move(e));
    from = std::move(kept);
    return taken;
}

} // namespace

void PlayerAvmCore::displayListGone(DisplayList* list) {
    if (displaySide_)
        displaySide_->displayListGone(list);
}

void PlayerAvmCore::movieGone(const ScriptPlayer* movie) {
    symbols_.erase(std::remove_if(symbols_.begin(), symbols_.end(), [&](const SymbolEntry& e) { return e.movie == movie; }),
                   symbols_.end());
    for (auto it = classCharacters_.begin(); it != classCharacters_.end();)
        it = it->second.movie == movie ? classCharacters_.erase(it) : std::next(it);
    codeGeneration_++;
    // Its code that has not run yet never will.
    takeEntriesOf(queuedBlocks_, movie);
    takeEntriesOf(pendingBindings_, movie);
    takeEntriesOf(preparedScripts_, movie);
    if (displaySide_)
        displaySide_->movieGone(movie);
}

bool PlayerAvmCore::textImagesAllowed(const ScriptPlayer* movie) {
    const int sandbox = securityAt(movie ? movie->scriptContext() : -1).identity.sandbox;
    return sandbox != kSandboxApplication && sandbox != kSandboxRuntime;
}

bool PlayerAvmCore::textImageObjects(const ScriptPlayer* movie) {
    return movie && movie->isAS3();
}

bool PlayerAvmCore::objectOfMovie(const void* object, const ScriptPlayer* movie) {
    if (!object || !movie || movie->scriptContext() < 0)
        return false;
    auto* o = static_cast<ScriptObject*>(const_cast<void*>(object));
    PoolObject* pool = o->traits() ? o->traits()->getPool() : nullptr;
    return pool && contextIndexOf(pool->domain()) == movie->scriptContext();
}

bool PlayerAvmCore::runningCodeChecksDepthAndStencil() {
    auto* flags = dynamic_cast<const PlayerCompatibilityFlags*>(currentCompatibilityFlags());
    return flags && (flags->playerByte & PlayerCompatibilityFlags::kDescriptorDepthAndStencil);
}

ClassClosure* PlayerAvmCore::findClassOf(const ScriptPlayer* movie, const char* qualifiedName) {
    // Index -1 looks in the running movie's domain.
    Atom v = lookupDefinitionIn(movie ? movie->scriptContext() : -1, internStringUTF8(qualifiedName), false);
    ScriptObject* obj = atomToScriptObject(v);
    if (!obj || !obj->traits() || !obj->traits()->getItraits())
        return nullptr;
    return static_cast<ClassClosure*>(obj);
}

void PlayerAvmCore::movieFrameReady(ScriptPlayer* movie, int frame) {
    // A loaded movie's timeline runs its frame scripts as a clip's do; its
    // document is built by its loader.
    if (movie && movie->scriptContext() >= 0) {
        runQueuedScripts(movie);
        if (displaySide_)
            displaySide_->timelineFrame(movie, frame);
        return;
    }
    runQueuedScripts();
    rootFrameReady_ = true;
    // One attempt: a constructor that threw is not run again next frame.
    if (!documentClass_.empty() && !documentTried_) {
        documentTried_ = true;
        documentPending_ = true;
    }
}

bool PlayerAvmCore::isDocument(const ScriptObject* object) const {
    if (!object)
        return false;
    if (documentObject_)
        return object == documentObject_;
    return constructingTraits_ && object->traits() == constructingTraits_;
}

bool PlayerAvmCore::awaitsDocument(const SObject* node) {
    if (!node || !settings_.host || documentObject_)
        return false;
    ScriptPlayer* root = settings_.host->findLevel(0);
    if (!root || root->rootObject() != node)
        return false;
    return !rootFrameReady_ || documentPending_ || constructingTraits_;
}

ScriptThread* PlayerAvmCore::timelineOf(Atom clip) {
    ScriptObject* obj = atomToScriptObject(clip);
    if (!obj || !settings_.host)
        return nullptr;
    bool isDocument = documentObject_ ? obj == documentObject_ : constructingTraits_ && obj->traits() == constructingTraits_;
    if (!isDocument)
        return nullptr;
    return settings_.host->findLevel(0);
}


// The root's movie, level 0 once it plays, the movie in load before.
const ScriptPlayer* PlayerAvmCore::rootScriptPlayer() const {
    if (!settings_.host)
        return nullptr;
    if (const ScriptPlayer* level = settings_.host->findLevel(0))
        return level;
    auto* player = dynamic_cast<CorePlayer*>(settings_.host);
    PlayerMovie* root = player ? player->rootMovieOrLoading() : nullptr;
    return root ? root->scriptPlayer() : nullptr;
}

void PlayerAvmCore::runQueuedScripts(const ScriptPlayer* movie) {
    if (!started())
        return;
    if (!preparedRoot_) {
        preparedRoot_ = std::make_unique<TracedRoot>(gc, this, [this](QzGC::GC* g) {
            for (const PreparedScript& p : preparedScripts_)
                g->markExact(p.env);
            for (const std::vector<PreparedScript>* list : runningScripts_)
                for (const PreparedScript& p : *list)
                    g->markExact(p.env);
        });
    }
    const int32_t context = movie ? movie->scriptContext() : -1;
    CodeContext* code = movie ? contextAt(context) : movieContext_;
    // The movie's blocks, parsed in tag order; blocks a script loads while
    // the pass runs wait for the next pass.
    for (QueuedBlock& b : takeEntriesOf(queuedBlocks_, movie)) {
        if (!code)
            break;
        guardedIn(context, [&] {
            ScriptBuffer* buffer = ScriptBuffer::createCopy(gc, b.bytes.data(), uint32_t(b.bytes.size()));
            struct Parsing {
                const ScriptPlayer*& at;
                const ScriptPlayer* was;
                ~Parsing() { at = was; }
            } parsing{parsedBlockMovie_, parsedBlockMovie_};
            parsedBlockMovie_ = movie ? movie : rootScriptPlayer();
            ScriptEnv* env = handleActionBlock(buffer, playerToplevel_, nullptr, code, defaultApiVersion());
            codeGeneration_++; // its classes may be bound ones
            if (!b.lazy)
                preparedScripts_.push_back({env, movie});
        });
    }
    // The classes of the frame's SymbolClass entries, looked up (a class
    // defined by a block of the frame starts its script to be found). The
    // document class of the root must be a Sprite; one that is missing or
    // is none leaves the root unbound (a later entry may name another).
    bool failed = false;
    for (const PendingBinding& b : takeEntriesOf(pendingBindings_, movie)) {
        if (!code)
            break;
        const bool document = !movie && b.className == documentClass_;
        guardedIn(context, [&] {
            ClassClosure* cls = findClassOf(movie, b.className.c_str());
            if (cls && document) {
                ClassClosure* sprite = findClass("tevix.display.Sprite");
                if (sprite && !cls->ivtable()->traits()->subtypeof(sprite->ivtable()->traits())) {
                    failed = true;
                    documentClass_.clear();
                    if (settings_.host)
                        settings_.host->setContentInvalid();
                    playerToplevel_->throwTypeError(2023, internStringUTF8(b.className.c_str()));
                }
            }
            if (cls)
                return;
            failed = true;
            if (document)
                documentClass_.clear();
            playerToplevel_->throwReferenceError(1014, internStringUTF8(b.className.c_str()));
        });
    }
    if (failed)
        return;
    // The entry scripts not yet started on demand, in order, traced while
    // they run. A nested pass (a script that seeks the root) runs only what
    // is left for it.
    const std::vector<PreparedScript> due = takeEntriesOf(preparedScripts_, movie);
    runningScripts_.push_back(&due);
    struct Pop {
        std::vector<const std::vector<PreparedScript>*>& list;
        ~Pop() { list.pop_back(); }
    } pop{runningScripts_};
    for (const PreparedScript& p : due) {
        ScriptEnv* env = p.env;
        if (env->global())
            continue;
        guardedIn(context, [&] {
            Atom argv[1] = {env->initGlobal()->toAtom()};
            env->coerceEnter(0, argv);
        });
    }
}

void PlayerAvmCore::constructDocument() {
    guarded([&] {
        ClassClosure* sprite = findClass("tevix.display.Sprite");
        Atom cls = lookupDefinition(internStringUTF8(documentClass_.c_str()), false);
        ScriptObject* obj = atomToScriptObject(cls);
        if (!obj || !obj->traits() || !obj->traits()->getItraits()) {
            // Not defined: the VM's error for a missing class.
            playerToplevel_->throwReferenceError(1014, internStringUTF8(documentClass_.c_str()));
        }
        auto* closure = static_cast<ClassClosure*>(obj);
        if (sprite && !closure->ivtable()->traits()->subtypeof(sprite->ivtable()->traits())) {
            if (settings_.host)
                settings_.host->setContentInvalid();
            playerToplevel_->throwTypeError(2023, internStringUTF8(documentClass_.c_str()));
        }
        Atom argv[1] = {cls};
        // The document binds to the root movie's root node.
        if (displaySide_ && settings_.host) {
            if (ScriptPlayer* root = settings_.host->findLevel(0))
                displaySide_->prepareBinding(root->rootObject(), closure->ivtable()->traits());
        }
        constructingTraits_ = closure->ivtable()->traits();
        struct Clear {
            Traits*& t;
            DisplayScriptSide* side;
            ~Clear() {
                t = nullptr;
                if (side)
                    side->prepareBinding(nullptr, nullptr);
            }
        } clear{constructingTraits_, displaySide_.get()};
        documentObject_ = atomToScriptObject(obj->construct(0, argv));
        // Under the stage once built: "added" and "addedToStage" reach it
        // then, so content that waits for the stage starts either way.
        if (documentObject_ && glueClass_) {
            Atom root[1] = {documentObject_->toAtom()};
            callGlue("attachRoot", 1, root);
        }
    });
}

// ---- Frame phases ----------------------------------------------------------------------------------------------

void PlayerAvmCore::broadcast(int32_t constantIndex) {
    if (!glueClass_)
        return;
    guarded([&] {
        Atom argv[1] = {constant(constantIndex)->toAtom()};
        callGlue("broadcast", 1, argv);
    });
}

namespace {
// Passes of queued actions that gotos start inside others: how deep, and how
// many in one frame.
constexpr int32_t kMaxNestedPasses = 32;
constexpr int32_t kNestedPassesPerFrame = 256;
} // namespace

void PlayerAvmCore::frame(int rootFrame) {
    nestedPassBudget_ = kNestedPassesPerFrame;
    inFramePass_ = true;
    struct Leave {
        bool& in;
        ~Leave() { in = false; }
    } leave{inFramePass_};
    // enterFrame on every frame after the first, also where the timeline
    // stays on one frame (a one-frame movie, a stopped clip).
    if (framesRun_++ > 0)
        broadcastEnterFrame();
    // Script timers fire after enterFrame, before the frame's construction.
    runTimers();
    executeQueuedActions(rootFrame);
}

void PlayerAvmCore::broadcastEnterFrame() { broadcast(kConstEnterFrame); }
void PlayerAvmCore::broadcastRender() { broadcast(kConstRender); }

void PlayerAvmCore::renderDue() {
    // Video objects tell a new picture size before it is drawn.
    if (videoRenderStatesDue && glueClass_)
        videoRenderStatesDue(*this);
    if (!renderRequested_ || !glueClass_)
        return;
    // Cleared first: an invalidate from a render handler asks for the
    // render after this one.
    renderRequested_ = false;
    guarded([&] { callGlue("broadcastRender", 0, nullptr); });
}
void PlayerAvmCore::stageResized() {
    if (!glueClass_)
        return;
    guarded([&] { callGlue("stageResize", 0, nullptr); });
    // From SWF 12 on a resize also runs the render broadcast (which reaches
    // listeners only when content asked for a render).
    ScriptPlayer* root = settings_.host ? settings_.host->findLevel(0) : nullptr;
    if (root && root->getSWFVersion() >= 12)
        renderDue();
}
void PlayerAvmCore::broadcastActivate(bool active) { broadcast(active ? kConstActivate : kConstDeactivate); }

void PlayerAvmCore::broadcastThrottle(const char* state, double targetFrameRate) {
    if (!glueClass_)
        return;
    guarded([&] {
        Atom argv[2] = {internStringUTF8(state)->toAtom(), doubleToAtom(targetFrameRate)};
        callGlue("broadcastThrottle", 2, argv);
    });
}

void PlayerAvmCore::executeQueuedActions(int rootFrame) {
    if (!started() || verifyErrorSeen_)
        return;
    // The pass that builds the document ends with "init" on the root's
    // loader info.
    bool rootBuilt = false;
    if (documentPending_) {
        documentPending_ = false;
        constructDocument();
        rootBuilt = documentObject_ != nullptr;
    }
    if (displaySide_)
        guarded([&] { displaySide_->constructPlaced(); });
    broadcast(kConstFrameConstructed);
    if (glueClass_)
        guarded([&] { callGlue("broadcastFrameLabel", 0, nullptr); });
    if (displaySide_) {
        // The document's frame is due with the clips', in tree order: the
        // root's script runs before those of its children (once a frame:
        // the glue runs a frame's script once for each arrival, unless a
        // script was added for it since). It runs for the frame the root
        // is on when its turn comes: a goto from a handler took it
        // elsewhere, and the frame it left has no script to run.
        ScriptPlayer* root = settings_.host ? settings_.host->findLevel(0) : nullptr;
        int now = root ? root->currentFrame() : rootFrame - 1;
        if (documentObject_ && rootFrame > 0 && now >= 0)
            displaySide_->documentFrame(documentObject_, now);
        guarded([&] { displaySide_->runTimelineFrameScripts(); });
    } else if (documentObject_ && rootFrame > 0 && glueClass_) {
        guarded([&] {
            Atom argv[2] = {documentObject_->toAtom(), intToAtom(rootFrame)};
            callGlue("runFrameScript", 2, argv);
        });
    }
    broadcast(kConstExitFrame);
    if (rootBuilt && glueClass_)
        guarded([&] { callGlue("rootInit", 0, nullptr); });
}

bool PlayerAvmCore::importAcrossScriptWorlds(ScriptPlayer* importer, ScriptPlayer* exporter) {
    SObject* root = importer ? importer->rootObject() : nullptr;
    auto* object = root ? static_cast<ScriptObject*>(root->scriptObject) : nullptr;
    if (!object || !exporter || !glueClass_)
        return false;
    // The importer as its loader information names it (a script load may
    // know it by a relative URL).
    std::string url = importer->url();
    if (auto* player = dynamic_cast<CorePlayer*>(settings_.host)) {
        const UrlResolution own = player->resolveUrl(url, nullptr);
        if (own.valid())
            url = own.url();
    }
    // An event's text is the whole message, in every player.
    std::string message = "Error #2125: ";
    for (const char* t = PlayerErrors::text(2125); t && *t; ++t) {
        if (t[0] == '%' && (t[1] == '1' || t[1] == '2')) {
            message += *++t == '1' ? url : exporter->url();
            continue;
        }
        message += *t;
    }
    guarded([&] {
        String* text = internStringUTF8(message.c_str());
        Atom argv[2] = {object->toAtom(), text->toAtom()};
        callGlue("importAcrossScriptWorlds", 2, argv);
    });
    return true;
}

void PlayerAvmCore::runQueuedActionsNow() {
    // A listener of the frame's own broadcasts that goes to another frame
    // every time would nest without end: past this depth a goto's frame
    // waits for the pass it was made in.
    // Each pass may start two such passes (frameConstructed and exitFrame
    // each reach the listener), so the passes a frame may start in all are
    // bounded too; a goto outside the frame's work starts afresh.
    if (queuedActionsDepth_ == 0 && !inFramePass_)
        nestedPassBudget_ = kNestedPassesPerFrame;
    if (queuedActionsDepth_ >= kMaxNestedPasses || nestedPassBudget_ <= 0) {
        // Said once a run: the goto has moved its timeline, and its frame's
        // constructions and scripts wait for a later pass.
        const bool deep = queuedActionsDepth_ >= kMaxNestedPasses;
        bool& told = deep ? toldPassDepth_ : toldPassBudget_;
        if (!told) {
            told = true;
            std::fprintf(stderr, deep ? "warning: gotos nest past %d passes of queued actions; deeper gotos leave "
                                        "their frames to a later pass\n"
                                      : "warning: gotos started %d passes of queued actions in one frame; later gotos "
                                        "leave their frames to a later pass\n",
                         deep ? kMaxNestedPasses : kNestedPassesPerFrame);
        }
        return;
    }
    nestedPassBudget_--;
    ScriptPlayer* root = settings_.host ? settings_.host->findLevel(0) : nullptr;
    queuedActionsDepth_++;
    struct Depth {
        int32_t& depth;
        ~Depth() { depth--; }
    } depth{queuedActionsDepth_};
    executeQueuedActions(root ? root->currentFrame() + 1 : 0);
}

void PlayerAvmCore::frameScriptsDue(ScriptThread* timeline) {
    if (!timeline)
        return;
    // The document's scripts are offered in every pass.
    if (displaySide_ && !(settings_.host && timeline == settings_.host->findLevel(0)))
        displaySide_->timelineFrame(timeline, timeline->currentFrame());
}

void PlayerAvmCore::frameScriptsDue(skarvel::ScriptObject* clip) {
    if (clip && displaySide_)
        displaySide_->scriptClipFrame(clip);
}

void PlayerAvmCore::syncTimerFrameTiming() {
    if (auto* player = dynamic_cast<CorePlayer*>(settings_.host)) {
        const double interval = player->frameInterval();
        if (interval > 0)
            timers_.frameIntervalMs = interval;
        timers_.nextFrameTimeMs = player->nextFrameTime();
    }
}

void PlayerAvmCore::runTimerPass(bool fast) {
    const double now = nowMs();
    if (!glueClass_ || !(timers_.nextDue() <= now))
        return;
    syncTimerFrameTiming();
    guarded([&] {
        Atom argv[2] = {doubleToAtom(now), fast ? trueAtom : falseAtom};
        callGlue("runTimers", 2, argv);
    });
}

void PlayerAvmCore::runTimers() { runTimerPass(false); }

void PlayerAvmCore::runFastTimers() { runTimerPass(true); }

double PlayerAvmCore::nextTimerDue() { return timers_.nextDue(); }

double PlayerAvmCore::nextFastTimerWake() { return timers_.nextFastWake(nowMs()); }

} // namespace coreplayer
