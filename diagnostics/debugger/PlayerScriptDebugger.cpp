/*
 * Connects the script VM's debug hooks to the debugger front: it decides when running script
 * halts, reports stacks, errors and scripts, and answers the front's requests about variables,
 * breakpoints, watches and calls. Hooks such as debugMethod and exceptionThrown push reports out
 * through front_, while requests come in with names, ids and typed texts and mostly answer by
 * writing into a DataRecorder. Values go to the client as ids into objects_, a table that lasts
 * until the current halt ends, and source files as one-based indices into modules_. Code that may
 * throw a script error runs inside guarded. A change to halts, breakpoints or watches has to be
 * followed by refreshHooks, since wantsHooks depends on them.
 */
#include "diagnostics/debugger/PlayerScriptDebugger.h"
#include "gc/GCRoot.h"

#include "diagnostics/debugger/DebuggerWire.h"
#include "diagnostics/debugger/PlayerDebugger.h"
#include "player/CorePlayer.h"
#include "player/PlayerAvmCore.h"
#include "vm/AvmCore.h"
#include "vm/CallStackEntry.h"
#include "vm/ClassClosure.h"
#include "vm/InterpreterSupport.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/Multiname.h"
#include "vm/Toplevel.h"
#include "vm/VTable.h"
#include "vm/Namespace.h"
#include "vm/PoolObject.h"
#include "vm/QualifiedNameTable.h"
#include "vm/ScopeChain.h"
#include "vm/ScriptObject.h"
#include "vm/builtins/XMLObject.h"
#include "vm/String.h"
#include "vm/Traits.h"
#include "vm/TraitsBindings.h"
#include "vm/Utf8String.h"

#include <algorithm>
#include <optional>
#include <cstdio>

namespace qeldiag {

using namespace skarvel;

namespace {

// Bits of the flags word in a variable record. They are or-ed with the visibility bits from
// namespaceBits, so a new flag must stay clear of 0x800000, 0x1000000 and 0x2000000.
constexpr uint32_t kFlagReadOnly = 4;
constexpr uint32_t kFlagDynamic = 0x20000;
constexpr uint32_t kFlagException = 0x40000;
constexpr uint32_t kFlagGetter = 0x80000;
constexpr uint32_t kFlagSetter = 0x100000;
constexpr uint32_t kFlagStatic = 0x200000;
constexpr uint32_t kFlagConstant = 0x400000;
constexpr uint32_t kFlagScopeClass = 0x4000000;

// A null string gives an empty text. The length is passed along with the pointer, so a zero
// character inside the string does not cut it short.
std::string utf8(String* s) {
    if (!s)
        return std::string();
    Utf8String u(s);
    return std::string(u.c_str(), size_t(u.length()));
}

// Runs work in a try frame; an exception's value text goes to `thrown`.
template <class F>
bool guarded(AvmCore* core, std::string* thrown, F&& work) {
    if (runDroppingScriptErrors(core, work))
        return true;
    // With a null `thrown` the error is dropped in silence. Whatever `work` had assigned before
    // the throw stays assigned, which is why callers preset their results to undefined or an empty
    // text.
    if (thrown) {
        Exception* e = core->exceptionAddr();
        *thrown = e ? utf8(core->string(e->atom)) : std::string();
    }
    return false;
}

// The visibility part of a record's flags. Package-internal, 0x1800000, is the protected bit
// 0x1000000 and the private bit 0x800000 together, so a reader has to compare the whole field
// rather than test one bit.
uint32_t namespaceBits(Namespace* ns) {
    if (!ns)
        return 0;
    switch (ns->getKind()) {
    case Namespace::kPublic: {
        // A public namespace without a URI is ordinary public and sets no bit; just a named one is
        // marked.
        String* uri = ns->getURI();
        return uri && uri->length() > 0 ? 0x2000000 : 0;
    }
    case Namespace::kProtected: case Namespace::kStaticProtected: return 0x1000000;
    case Namespace::kPackageInternal: return 0x1800000;
    case Namespace::kPrivate: return 0x800000;
    default: return 0;
    }
}

// Every declared member of `o`, most derived traits first, until `visit`
// answers false; `level` hears each traits level before its members.
template <class F, class L>
void forEachDeclared(ScriptObject* o, F&& visit, L&& level) {
    for (Traits* t = o ? o->traits() : nullptr; t; t = t->getBase()) {
        level(t);
        TraitsBindings* tb = t->getTraitsBindings();
        QualifiedNameTable* table = tb ? tb->table() : nullptr;
        if (!table)
            continue;
        // The table's iteration works with one-based positions, 0 being both the start value and
        // the end mark. The entry at index 0 therefore comes back as 1, hence the `i - 1`.
        for (uint32_t i = table->next(0); i != 0; i = table->next(i))
            if (!visit(table->entryAt(i - 1)))
                return;
    }
}

// A missing URI counts the same as an empty one. A null namespace is not plain public.
bool isPlainPublic(Namespace* ns) {
    return ns && ns->getKind() == Namespace::kPublic && (!ns->getURI() || ns->getURI()->length() == 0);
}

template <class F>
void forEachDeclared(ScriptObject* o, F&& visit) {
    forEachDeclared(o, visit, [](Traits*) {});
}

// The class name a listing announces for a traits level.
std::string traitsName(Traits* t) {
    if (!t)
        return "*";
    if (!t->name()) {
        // Traits without a name are told apart by their address. The buffer just fits: 7
        // characters of prefix, up to 16 hexadecimal digits and the closing zero make 24.
        char hex[24];
        std::snprintf(hex, sizeof hex, "Traits@%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(t)));
        return hex;
    }
    Namespace* ns = t->ns();
    // The package goes in front for public names alone: class C in package "a.b" gives "a.b::C",
    // while a class in a private namespace gives just "C".
    if (ns && ns->getKind() == Namespace::kPublic && ns->getURI() && ns->getURI()->length() > 0)
        return utf8(ns->getURI()) + "::" + utf8(t->name());
    return utf8(t->name());
}

// Script run for the debugger while the program is held is bounded by the
// getter or setter limit (a player's core: its time-out watchdog).
class EvalLimit {
public:
    // The limit holds for the lifetime of this object, so it has to be declared before the guarded
    // call it bounds and in the same scope. On a core that is not a player's, nothing is limited.
    EvalLimit(AvmCore* core, int32_t ms) {
        if (auto* player = dynamic_cast<coreplayer::PlayerAvmCore*>(core))
            limit_.emplace(player, ms);
    }

private:
    std::optional<coreplayer::PlayerAvmCore::DebugEvalLimit> limit_;
};

} // namespace

PlayerScriptDebugger::PlayerScriptDebugger(AvmCore* core, PlayerDebugger* front) : Debugger(core), front_(front) {}

// The front keeps a plain pointer to this object, so it is told to forget it before the tables go.
PlayerScriptDebugger::~PlayerScriptDebugger() {
    if (front_)
        front_->scriptDebuggerGone(this);
    objects_.clear();
    modules_.clear();
    moduleMovies_.clear();
    blockMovies_.clear();
    watches_.clear();
}

// The vectors keep their elements outside what the base class traces, so their collected values
// are marked here by hand; a new container of atoms or collected objects needs its own loop. The
// movie pointers are compared by address and not marked. This part marks everything in one pass,
// whatever the cursor.
bool PlayerScriptDebugger::gcTrace(QzGC::GC* gc, size_t cursor) {
    Debugger::gcTrace(gc, cursor);
    for (Atom a : objects_)
        gc->markAtom(a);
    for (DebugSourceFile* f : modules_)
        gc->markExact(f);
    for (const WatchRecord& w : watches_) {
        gc->markAtom(w.holder);
        gc->markAtom(w.value);
    }
    return false;
}

// ---- Stops ----------------------------------------------------------------------------------

bool PlayerScriptDebugger::stopRequested() {
    if (!enabled_ || !front_)
        return false;
    // A halt the player asks for counts whatever its reason, but a stop pending at the front
    // counts just with break reason 4. debugMethod makes the same distinction.
    coreplayer::CorePlayer* player = front_->player();
    return (player && player->debuggerHaltRequested()) || (front_->stopPending() && front_->breakReason() == 4);
}

// The answer is false just in a connected, running session with no halt request, pending stop,
// breakpoint or watch. When disabled, unconnected or already halted it is true without a further
// look. Here any pending stop counts, not only one with reason 4.
bool PlayerScriptDebugger::wantsHooks() {
    if (!enabled_ || !front_ || !front_->isConnected() || inDebugger_)
        return true;
    coreplayer::CorePlayer* player = front_->player();
    return (player && player->debuggerHaltRequested()) || front_->stopPending() || anyBreakpoint() ||
           !watches_.empty();
}

// Holds the script at the current point until the player's halt returns. The state is prepared
// before the stack goes out and put back after it, and the order of the steps matters at both
// ends.
void PlayerScriptDebugger::enterDebugger() {
    coreplayer::CorePlayer* player = front_ ? front_->player() : nullptr;
    if (!player)
        return;
    // The client has gone since debugging was enabled: the halt request is dropped with it, or the
    // player would go on asking for a halt that nobody can end.
    if (enabled_ && !front_->isConnected()) {
        enabled_ = false;
        player->clearDebuggerHaltRequest();
    }
    if (!enabled_)
        return;
    // Getters, setters and functions run for the client during a halt can reach a hook again. A
    // halt inside the halt is refused.
    if (inDebugger_)
        return;
    inDebugger_ = true;
    // The stop is being served from here on, so both forms of the request are taken back before
    // the client hears of the halt.
    front_->setStopPending(false);
    player->clearDebuggerHaltRequest();
    sendStack();
    // A halt lasts as long as the client likes, so the script time-out is held meanwhile;
    // otherwise the script could be timed out for time it spent standing still.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (playerCore)
        playerCore->holdScriptTimeout(true);
    player->enterDebuggerHalt();
    if (playerCore)
        playerCore->holdScriptTimeout(false);
    // A halt request that came up during the halt is dropped, so that the script does not stop
    // again at once. The front's pending stop is not touched here, so one set during the halt, as
    // for a step, survives.
    player->clearDebuggerHaltRequest();
    inDebugger_ = false;
    // Ids are good for one halt. The next one numbers its objects from the start again, so an id
    // the client kept may then name another value or none.
    objects_.clear();
    // The watches take the present values as their new baseline. Without this the watch that
    // caused the halt, or one whose member the client assigned during it, would hit again straight
    // after resuming.
    refreshWatches();
    // The connection may have ended during the halt; then debugging is switched off before the
    // hooks are worked out anew.
    if (front_ && !front_->isConnected())
        enabled_ = false;
    refreshHooks();
}

void PlayerScriptDebugger::sendStack() {
    // A halt that nobody gave a reason for goes out with reason 1. Code that wants another reason
    // has to set it before the halt begins, as watchHit and announceSourceFiles do.
    if (front_->breakReason() == 0)
        front_->setBreakReason(1);
    std::vector<PlayerDebugger::Frame> frames;
    int32_t n = frameCount();
    for (int32_t i = 0; i < n; i++) {
        DebugFrame* f = frameAt(i);
        // The walk ends at the first frame without a method environment, so frames further out
        // than that one are not sent either.
        if (!f || !f->entry()->env)
            break;
        DebugSourceFile* file = nullptr;
        int32_t line = 0;
        f->sourceLocation(file, line);
        PlayerDebugger::Frame entry;
        if (file) {
            entry.module = moduleOf(file);
            entry.line = line;
            entry.location = uint32_t(line) << 16 | (uint32_t(entry.module) & 0xFFFF);
        } else {
            // A frame without a source file has module -1, which is 0xFFFF in the narrow form.
            entry.module = -1;
            entry.line = line;
            entry.location = uint32_t(line) << 16 | 0xFFFF;
        }
        entry.frameObjectId = 1;
        entry.name = utf8(f->methodName());
        frames.push_back(std::move(entry));
    }
    front_->sendBreak(frames);
}

// Answers 1 when the error was reported, or had been already, and 0 when it was not. An exception
// thrown with no script on the call stack is left out.
int32_t PlayerScriptDebugger::exceptionThrown(Exception* exception, bool willBeCaught) {
    if (!exception || !core()->callStack)
        return 0;
    return reportError(exception->atom, willBeCaught, exception->stackTrace) ? 1 : 0;
}

bool PlayerScriptDebugger::reportError(Atom value, bool willBeCaught, StackTrace* trace) {
    if (!enabled_ || !front_ || !front_->isConnected())
        return false;
    // The player's report of an error the core reported already.
    if (!willBeCaught && value == lastReported_)
        return true;
    // The value is remembered by its atom word, for caught and uncaught errors alike. The
    // comparison above skips a repeat just for uncaught ones.
    lastReported_ = value;
    std::string message;
    // A stack overflow is told by its message alone: its value is not
    // attached (reading it could overflow again).
    ScriptObject* o = AvmCore::atomToScriptObject(value);
    Traits* t = o ? o->traits() : nullptr;
    Namespace* ns = t ? t->ns() : nullptr;
    const bool overflow = t && t->name() && utf8(t->name()) == "StackOverflowError" && ns && ns->getURI() &&
                          utf8(ns->getURI()) == "tevix.errors";
    if (overflow) {
        guarded(core(), nullptr, [&] {
            Multiname mn(core()->publicNamespaces, core()->internStringUTF8("message"));
            message = utf8(core()->string(o->toplevel()->getProperty(o->toAtom(), &mn, o->vtable)));
        });
    } else {
        // If the conversion to text throws in turn, the message stays empty and the exception is
        // still sent.
        guarded(core(), nullptr, [&] { message = utf8(core()->string(value)); });
    }
    if (trace)
        guarded(core(), nullptr, [&] {
            // The stack trace is formatted under a guard of its own, so a failure here keeps the
            // message already built.
            if (String* text = trace->format(core()); text && text->length() > 0)
                message += "\n" + utf8(text);
        });
    if (overflow) {
        front_->sendException(message, nullptr);
        return true;
    }
    // The attached bytes are the caught mark followed by an ordinary variable record with parent 0
    // and no name. An object value gets its id through idOf, so the client can ask for its
    // members.
    DataRecorder bytes;
    bytes.writeU8(willBeCaught ? 1 : 0);
    writeVariable(bytes, 0, std::string(), 0, value);
    front_->sendException(message, &bytes);
    return true;
}

// The method hook is where a running script notices a stop. A halt request of the player goes
// straight to enterDebugger, which deals with a lost connection itself; otherwise the inbound
// queue is handled first.
void PlayerScriptDebugger::debugMethod(MethodEnv*) {
    if (!enabled_ || inDebugger_ || !front_)
        return;
    coreplayer::CorePlayer* player = front_->player();
    if (!player)
        return;
    if (!player->debuggerHaltRequested()) {
        if (!front_->isConnected())
            return;
        // Reads what the client sent while script was running. Without this, a stop sent during a
        // long script would wait until the player next handles its messages.
        front_->drainEvents();
        if (!(front_->stopPending() && front_->breakReason() == 4))
            return;
    }
    enterDebugger();
}

// ---- Blocks and source files ------------------------------------------------------------------

int32_t PlayerScriptDebugger::moduleOf(DebugSourceFile* file, const void* movie) {
    // Finds a file's module in three steps: the same file object, then a file of the same name,
    // then a new id. The result is one-based, so module 1 is modules_[0].
    for (size_t i = 0; i < modules_.size(); i++)
        if (modules_[i] == file)
            return int32_t(i + 1);
    // Same name in another block of the same movie: the same module.
    String* name = file->name();
    // Names are compared as pointers, which works as long as equal names are the same String.
    // Without a movie the name alone decides. A file matched this way is not added to modules_, so
    // breakpoints have to look files up by name in the blocks.
    for (size_t i = 0; i < modules_.size(); i++)
        if (modules_[i]->name() == name && (!movie || moduleMovies_[i] == movie))
            return int32_t(i + 1);
    int32_t id = front_ ? front_->newModuleId() : int32_t(modules_.size() + 1);
    // Module ids are the player's; the table is indexed by them.
    while (int32_t(modules_.size()) < id - 1) {
        modules_.push_back(file);
        moduleMovies_.push_back(movie);
    }
    modules_.push_back(file);
    moduleMovies_.push_back(movie);
    added(file);
    return id;
}

// Null stands both for a block that was never recorded and for one recorded without a movie.
const void* PlayerScriptDebugger::movieOfBlock(const DebugAbcFile* block) const {
    for (const auto& b : blockMovies_)
        if (b.first == block)
            return b.second;
    return nullptr;
}

void PlayerScriptDebugger::movieGone(const coreplayer::ScriptPlayer* movie) {
    // A later movie may be made at the same address: the entries of this
    // one keep a mark of their own that matches no movie.
    static const char kGone = 0;
    // Entries are marked rather than erased: a module id is an index into modules_ and
    // moduleMovies_, and removing one would shift the ids the client already holds.
    for (const void*& m : moduleMovies_)
        if (m == movie)
            m = &kGone;
    for (auto& b : blockMovies_)
        if (b.second == movie)
            b.second = &kGone;
    // Nothing indexes this list, so the movie can simply leave it. A new movie at the same address
    // is then registered like any other.
    announcedMovies_.erase(std::remove(announcedMovies_.begin(), announcedMovies_.end(), movie),
                           announcedMovies_.end());
}

// The base class processes the block first, and after that abcFileOf is asked for its record. The
// block is tied to its movie before its files are announced, because announcing may lead to
// breakpoints, and changeBreakpoint finds blocks by their movie.
void PlayerScriptDebugger::processAbc(PoolObject* pool, const uint8_t* abc, size_t size) {
    Debugger::processAbc(pool, abc, size);
    // The movie whose block this is, as the player tells.
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    const coreplayer::ScriptPlayer* movie = playerCore ? playerCore->movieOfParsedBlock() : nullptr;
    if (DebugAbcFile* block = abcFileOf(pool))
        blockMovies_.emplace_back(block, movie);
    announceSourceFiles(pool, movie);
}

void PlayerScriptDebugger::announceSourceFiles(PoolObject* pool, const coreplayer::ScriptPlayer* movie) {
    DebugAbcFile* block = abcFileOf(pool);
    if (!block || block->sourceCount() == 0 || !front_)
        return;
    std::vector<PlayerDebugger::ScriptInfo> fresh;
    // Ids above the old table size are new. With 4 modules known, a file that answers 2 was
    // announced before, while one that answers 5 or more goes into `fresh`.
    const size_t before = modules_.size();
    for (int32_t i = 0; i < block->sourceCount(); i++) {
        DebugSourceFile* file = block->sourceAt(i);
        int32_t id = moduleOf(file, movie);
        if (size_t(id) > before)
            fresh.push_back({id, utf8(file->name())});
    }
    // A movie's first scripts register it; later blocks with new files of
    // a movie the client follows halt there too.
    if (std::find(announcedMovies_.begin(), announcedMovies_.end(), movie) == announcedMovies_.end()) {
        // The first block with source files registers its movie, even if no file in it is new.
        announcedMovies_.push_back(movie);
        front_->registerScripts(movie, fresh);
    } else if (front_->isConnected() && !fresh.empty()) {
        // The reason comes before the request, since the halt reports whatever reason stands when
        // it begins. The hooks are refreshed after the request because wantsHooks looks at it.
        front_->setBreakReason(7);
        if (front_->player())
            front_->player()->requestDebuggerHalt();
        refreshHooks();
        front_->sendScripts(movie, fresh);
    }
}

// ---- Watches -------------------------------------------------------------------------------------

Atom PlayerScriptDebugger::slotValue(const WatchRecord& w) {
    // The slot is read directly, so no getter runs and a watch can be checked while script is
    // running. A holder that is no object gives undefined.
    ScriptObject* o = AvmCore::atomToScriptObject(w.holder);
    Atom v = undefinedAtom;
    if (o)
        guarded(core(), nullptr, [&] { v = o->getSlotAtom(w.slot); });
    return v;
}

namespace {
// The same value: numbers by value (a typed slot reads as a fresh number),
// everything else by its word.
bool sameValue(Atom a, Atom b) {
    // Equal words settle most cases. A slot typed as a number and holding 1.5 may be boxed anew at
    // each read, so the words differ though the value does not.
    if (a == b)
        return true;
    if (!isNumber(a) || !isNumber(b))
        return false;
    double x = isInteger(a) ? double(atomInt(a)) : atomDouble(a);
    double y = isInteger(b) ? double(atomInt(b)) : atomDouble(b);
    // The second half makes NaN equal to itself; otherwise a watched slot holding NaN would hit at
    // every check. Strings do not get this far: equal text in another String object counts as a
    // change.
    return x == y || (x != x && y != y);
}
} // namespace

PlayerScriptDebugger::WatchAnswer PlayerScriptDebugger::setWatch(uint32_t objectId, const std::string& name,
                                                                 uint32_t kind, uint32_t watchId) {
    // Kind 0 removes a watch, a kind with the low bit set is refused, and other kinds set or
    // replace one. The answer keeps its default when nothing was done.
    WatchAnswer answer;
    Atom object = valueOfId(objectId);
    // A watch is the same when it names the same object (while its id is
    // good) or was set with the same id, and the same member name.
    auto same = [&](const WatchRecord& w) {
        // Ids change from halt to halt, so with a live object the holder itself is compared as
        // well: the same object under a new id still finds its old watch.
        return w.name == name && (isObject(object) ? w.objectId == objectId || w.holder == object : w.objectId == objectId);
    };
    auto found = std::find_if(watches_.begin(), watches_.end(), same);
    // Removal comes before the object is looked at, so a watch can still be taken away by the id
    // it was set with after that id has gone stale.
    if (kind == 0) {
        if (found != watches_.end()) {
            answer = {true, 2, found->id};
            watches_.erase(found);
            refreshHooks();
        }
        return answer;
    }
    if (kind & 1)
        return answer;
    ScriptObject* o = AvmCore::atomToScriptObject(object);
    if (!o)
        return answer;
    Namespace* ns = nullptr;
    String* local = nullptr;
    if (!resolveMember(o, name, ns, local))
        return answer;
    Binding b = BIND_NONE;
    guarded(core(), nullptr, [&] {
        Multiname mn = ns ? Multiname(ns, local) : Multiname(core()->publicNamespaces, local);
        b = Binding(o->toplevel()->getBinding(o->traits(), &mn));
    });
    // Just slots can be watched. Methods and accessors have no stored value to compare, and
    // reading a getter would run script at each check.
    if (!isSlotBinding(b))
        return answer;
    // The watch id is kept in 16 bits, so 0x10005 is stored as 5. The value is filled in on the
    // next line, through the finished record, and becomes the first baseline.
    WatchRecord record{watchId & 0xFFFF, objectId, name, object, bindingToSlotId(b), undefinedAtom};
    record.value = slotValue(record);
    if (found != watches_.end()) {
        // The answer names the watch being replaced, so its id has to be read before the record is
        // overwritten.
        answer = {true, kind, found->id};
        *found = record;
    } else {
        answer = {true, 0, 0};
        watches_.push_back(record);
    }
    added(atomPtr(object));
    keepValue(record.value);
    refreshHooks();
    return answer;
}

// Compares each watched slot with its baseline and stops at the first difference. The baseline is
// left as it is; enterDebugger renews it once the halt is over.
bool PlayerScriptDebugger::watchHit() {
    if (!enabled_ || inDebugger_ || !front_ || !front_->isConnected())
        return false;
    for (const WatchRecord& w : watches_)
        if (!sameValue(slotValue(w), w.value)) {
            front_->setBreakReason(2);
            return true;
        }
    return false;
}

void PlayerScriptDebugger::refreshWatches() {
    for (WatchRecord& w : watches_) {
        w.value = slotValue(w);
        keepValue(w.value);
    }
}

// ---- Breakpoints -------------------------------------------------------------------------------

bool PlayerScriptDebugger::changeBreakpoint(int32_t module, int32_t line, bool set) {
    if (module < 1 || size_t(module) > modules_.size())
        return false;
    // Every file of that name in the module's movie's blocks takes it.
    String* name = modules_[size_t(module - 1)]->name();
    const void* movie = moduleMovies_[size_t(module - 1)];
    // Records whether some file accepted the line. The call stands to the left of `|| any` in the
    // loop: the other way round, the first success would skip the remaining files.
    bool any = false;
    for (int32_t b = 0; b < abcCount(); b++)
        if (movieOfBlock(abcAt(b)) == movie)
            if (DebugSourceFile* f = abcAt(b)->findSource(name))
                any = (set ? f->setBreakpoint(line) : f->clearBreakpoint(line)) || any;
    refreshHooks();
    return any;
}

std::vector<int32_t> PlayerScriptDebugger::breakpointLines(int32_t module) const {
    std::vector<int32_t> lines;
    if (module < 1 || size_t(module) > modules_.size())
        return lines;
    const DebugSourceFile* f = modules_[size_t(module - 1)];
    // A file offers a count and a test per line, so the lines are found by trying them in
    // ascending order. The loop ends as soon as the count is reached, or at 65535.
    for (int32_t l = 0; l <= 65535 && int32_t(lines.size()) < f->breakpointCount(); l++)
        if (f->hasBreakpoint(l))
            lines.push_back(l);
    return lines;
}

void PlayerScriptDebugger::clearAllBreakpoints() {
    // Goes through the blocks rather than modules_, because a file that shares its module with an
    // earlier one of the same name is found just in its block.
    for (int32_t b = 0; b < abcCount(); b++) {
        DebugAbcFile* block = abcAt(b);
        for (int32_t i = 0; i < block->sourceCount(); i++) {
            DebugSourceFile* f = block->sourceAt(i);
            for (int32_t l = 0; l <= 65535; l++)
                if (f->hasBreakpoint(l))
                    f->clearBreakpoint(l);
        }
    }
    refreshHooks();
}

// Tells the collector of a pointer that has gone into one of the vectors, whose storage has no
// write barrier. If this object was already traced in a running collection, the new entry could
// otherwise be missed and freed. Call it after adding collected pointers to a table.
void PlayerScriptDebugger::added(const void* p) { core()->gc->writeBarrier(this, &lastAdded_, p); }

void PlayerScriptDebugger::keepValue(Atom value) {
    // Values that live in the collector's heap, numbers boxed as doubles too.
    if (isObject(value) || isString(value) || isNamespace(value) || isDouble(value))
        if (void* p = atomPtr(value))
            added(p);
}

// ---- Ids ----------------------------------------------------------------------------------------

uint32_t PlayerScriptDebugger::idOf(Atom value) {
    // An id is the one-based table position shifted left by three, with the atom's kind in the low
    // bits: the third value entered gets 24 plus its kind. A value already in the table gets the
    // same id again. Null and values that are neither object nor namespace get 0, which is no
    // valid id.
    uint32_t kind = atomKind(value);
    if ((kind != kObjectType && kind != kNamespaceType) || isNull(value))
        return 0;
    for (size_t i = 0; i < objects_.size(); i++)
        if (objects_[i] == value)
            return uint32_t(i + 1) << 3 | kind;
    // With this bound the largest id stays below 2^31, so it is also positive as a signed number,
    // the form in which writeVariable prints a namespace's id. A full table answers 0.
    if (objects_.size() >= (1u << 28) - 1)
        return 0;
    objects_.push_back(value);
    added(atomPtr(value));
    return uint32_t(objects_.size()) << 3 | kind;
}

// An id as a client writes it: at most 32 characters; "0x" or "0X" in front
// switches to hexadecimal; every other character must be a digit or a
// letter a-f (letters count as hexadecimal digits in either radix); the
// value wraps at 32 bits. False for any other text and for a value without
// kind bits.
static bool parseAtomText(const std::string& text, uint32_t radix, uint32_t& out) {
    if (text.size() > 32)
        return false;
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        i = 2;
        radix = 16;
    }
    uint32_t value = 0;
    for (; i < text.size(); i++) {
        const char c = text[i];
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        // In radix 16 the text "1f" gives 31; in radix 10 the letter still counts as 15, so the
        // same text gives 1 * 10 + 15 = 25.
        value = value * radix + digit;
    }
    // This turns away an empty text and a bare "0x" as well, since both leave the value at 0.
    if ((value & 7) == 0)
        return false;
    out = value;
    return true;
}

Atom PlayerScriptDebugger::valueOfId(uint32_t id) const {
    // Undoes idOf: an id of 24 plus a kind names entry 3, which is objects_[2]. Ids below 8 have
    // position 0 and name nothing.
    uint32_t index = id >> 3;
    if (index == 0 || index > objects_.size())
        return undefinedAtom;
    Atom a = objects_[index - 1];
    // The kind in the id has to match the stored value, which catches many made-up ids and the
    // frame ids of getFrameVariables.
    if (atomKind(a) != (id & 7))
        return undefinedAtom;
    // The collector's own test as well: the block must still be in use.
    void* p = atomPtr(a);
    QzGC::GC* gc = core()->gc;
    if (!gc->isPointerToGCPage(p) || gc->findObjectStart(p) != p || QzGC::GC::IsFree(p))
        return undefinedAtom;
    return a;
}

// ---- Variable records ----------------------------------------------------------------------------

std::string PlayerScriptDebugger::text(Atom value) {
    // The conversion can run a script's own toString. If it throws, the result is empty.
    std::string out;
    guarded(core(), nullptr, [&] { out = utf8(core()->string(value)); });
    return out;
}

std::string PlayerScriptDebugger::describe(Atom value) {
    // Builds "package::Class@id", the id in hexadecimal: class C of "a.b" with id 25 gives
    // "a.b::C@19". A function gives just its class name. Asking for the id also enters the value
    // in objects_, so describing an object makes it addressable for the client.
    ScriptObject* o = AvmCore::atomToScriptObject(value);
    if (!o)
        return std::string();
    Traits* t = o->traits();
    std::string name = t && t->name() ? utf8(t->name()) : std::string("{}");
    if (core()->isFunction(value))
        return name;
    Namespace* ns = t ? t->ns() : nullptr;
    if (ns && ns->getKind() == Namespace::kPublic && ns->getURI() && ns->getURI()->length() > 0)
        name = utf8(ns->getURI()) + "::" + name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", idOf(value));
    name += "@";
    name += hex;
    // An XML value adds its node kind and its text.
    if (core()->isXML(value)) {
        XMLObject* xml = static_cast<XMLObject*>(o);
        // The whole addition is built before it is appended, so if either call throws, the name
        // stays as it was.
        guarded(core(), nullptr, [&] { name += " " + utf8(xml->nodeKind()) + " " + utf8(xml->toXMLString()); });
    }
    return name;
}

void PlayerScriptDebugger::writeVariable(DataRecorder& out, uint32_t parentId, const std::string& name,
                                         uint32_t flags, Atom value) {
    // Every record starts with parent id, name, a 16-bit type and the flags; what follows depends
    // on the type, so a reader can step over it only if each branch writes exactly its own fields.
    // Numbers travel as text, and null and undefined have nothing after the flags.
    out.writePtr(parentId);
    out.writeString(name);
    if (isNumber(value)) {
        out.writeU16(0);
        out.writeU32(flags);
        out.writeString(text(value));
    } else if (isBoolean(value)) {
        out.writeU16(1);
        out.writeU32(flags);
        out.writeU8(atomBoolean(value) ? 1 : 0);
    } else if (isString(value)) {
        out.writeU16(2);
        out.writeU32(flags);
        out.writeString(utf8(reinterpret_cast<String*>(atomPtr(value))));
    } else if (isObject(value)) {
        out.writeU16(3);
        out.writeU32(flags);
        out.writePtr(idOf(value));
        out.writeU32(0);
        // The function mark lets the client tell callable values from other objects without
        // parsing the description.
        out.writeU16(core()->isFunction(value) ? 1 : 0);
        out.writeU16(0);
        out.writeString(describe(value));
    } else if (isNamespace(value)) {
        out.writeU16(18);
        out.writeU32(flags);
        uint32_t id = idOf(value);
        out.writePtr(id);
        out.writeU32(0);
        out.writeU16(0);
        out.writeU16(0);
        // The id in this text is decimal, while describe writes its ids in hexadecimal.
        out.writeString("Namespace@" + std::to_string(int32_t(id)));
    } else if (isNull(value)) {
        out.writeU16(5);
        out.writeU32(flags);
    } else {
        out.writeU16(6);
        out.writeU32(flags);
    }
}

void PlayerScriptDebugger::getFrameVariables(DataRecorder& out, uint32_t depth) {
    DebugFrame* frame = depth < uint32_t(frameCount()) ? frameAt(int32_t(depth)) : nullptr;
    if (!frame) {
        // A depth outside the stack is answered by this one word, with no records after it.
        out.writeU32(0xFFFFFFFFu);
        return;
    }
    out.writeU32(depth);
    out.writeU32(0);
    // Frame ids: the depth, tagged as a string word.
    const uint32_t frameId = (depth + 1) << 3 | kStringType;
    // The frame's own record below has the layout of a string record, written without making a
    // script string. Its id, 8 plus the string kind for depth 0, cannot be confused with an
    // object's, because idOf gives out just object and namespace kinds.
    std::string depthText = std::to_string(depth);
    out.writePtr(frameId);
    out.writeString("frame");
    out.writeU16(2);
    out.writeU32(0);
    out.writeString(depthText);
    Atom self = frame->thisValue();
    if (!isUndefined(self))
        writeVariable(out, frameId, "this", 0, self);
    int32_t params = frame->paramCount();
    int32_t localCount = 0;
    ScriptObject* locals = frame->locals(localCount);
    for (int32_t i = 0; locals && i < localCount; i++) {
        // Register names start with the parameters: with 2 parameters, local 0 has name 2. Locals
        // without a usable name are left out here, while arguments without one are listed below
        // under their index.
        String* name = frame->registerName(params + i);
        std::string n = utf8(name);
        if (!name || n == "undefined")
            continue;
        writeVariable(out, frameId, n, 0, locals->getUintProperty(uint32_t(i)));
    }
    int32_t argCount = 0;
    ScriptObject* args = frame->arguments(argCount);
    writeVariable(out, frameId, "$arguments", 0, core()->intToAtom(argCount));
    for (int32_t i = 0; args && i < argCount; i++) {
        std::string n = utf8(frame->registerName(i));
        if (n.empty() || n == "undefined")
            n = std::to_string(i);
        writeVariable(out, frameId, n, 0, args->getUintProperty(uint32_t(i)));
    }
    // The value 0 is only a marker. The records after it, named "0", "1" and so on, are the scope
    // objects.
    writeVariable(out, frameId, "$scopechain", 0, core()->intToAtom(0));
    // The scope objects, numbered from the innermost; class objects flagged.
    int32_t counter = 0;
    for (ScriptObject* scope : frameScopes(frame))
        writeVariable(out, frameId, std::to_string(counter++), scope->asClassClosure() ? kFlagScopeClass : 0,
                      scope->toAtom());
}

std::vector<ScriptObject*> PlayerScriptDebugger::frameScopes(DebugFrame* frame) {
    // The order is innermost first: the frame's live scope registers from the top down, then the
    // chain its method captured, from its last entry back to the global end. findFrameVariable
    // relies on this for shadowing.
    std::vector<ScriptObject*> scopes;
    auto visit = [&](Atom a) {
        // Null and undefined words, and values that are no object, are passed over.
        if (a > 4 && isObject(a))
            if (ScriptObject* o = AvmCore::atomToScriptObject(a))
                scopes.push_back(o);
    };
    for (int32_t i = frame->scopeRegisterCount() - 1; i >= 0; i--)
        visit(frame->scopeRegister(i));
    MethodEnv* env = frame->entry()->env;
    const ScopeChain* captured = env ? env->scope() : nullptr;
    for (int32_t i = captured ? captured->getSize() - 1 : -1; i >= 0; i--)
        visit(captured->getScope(i));
    return scopes;
}

bool PlayerScriptDebugger::findFrameVariable(int32_t depth, const std::string& name, ScriptObject*& holder,
                                             Namespace*& ns, String*& local) {
    // Tries three lookups in turn: the captured chain, a definition in the frame's domain, then a
    // search through the scope objects. `holder` stays null when all three fail.
    holder = nullptr;
    DebugFrame* frame = frameAt(depth);
    MethodEnv* env = frame ? frame->entry()->env : nullptr;
    // Without an object this call just splits the name, so a name with no namespace written comes
    // back as plain public. The search through the scopes resolves it anew for each object.
    if (!env || name.empty() || !resolveMember(nullptr, name, ns, local))
        return false;
    Multiname mn = ns ? Multiname(ns, local) : Multiname(core()->publicNamespaces, local);
    // The captured chain's own lookup (a name it does not hold throws).
    const ScopeChain* captured = env->scope();
    if (captured && captured->getSize() > 0)
        guarded(core(), nullptr, [&] {
            Atom a = env->findProperty(captured, nullptr, 0, &mn, true, nullptr);
            if (a > 4 && isObject(a))
                holder = AvmCore::atomToScriptObject(a);
        });
    // The global object of a script of the frame's domain that defines it.
    if (!holder)
        guarded(core(), nullptr, [&] { holder = env->finddef(&mn); });
    if (holder)
        return true;
    // The first scope object, innermost first, with a member of that name
    // (exactly, or by its local name in another namespace).
    for (ScriptObject* scope : frameScopes(frame)) {
        Namespace* memberNs = nullptr;
        String* memberLocal = nullptr;
        bool has = false;
        // Each scope has its own guard, so an object whose lookup throws counts as not having the
        // member and the search goes on outwards.
        guarded(core(), nullptr, [&] {
            if (!resolveMember(scope, name, memberNs, memberLocal))
                return;
            Multiname m = memberNs ? Multiname(memberNs, memberLocal) : Multiname(core()->publicNamespaces, memberLocal);
            has = scope->toplevel()->getBinding(scope->traits(), &m) != BIND_NONE || scope->hasMultinameProperty(&m);
        });
        if (has) {
            // `ns` and `local` are replaced along with the holder, because the member may have
            // been found in another namespace than the one the name was first split into.
            holder = scope;
            ns = memberNs;
            local = memberLocal;
            return true;
        }
    }
    return false;
}

void PlayerScriptDebugger::listMembers(DataRecorder& out, uint32_t parentId, Atom value, bool includeFunctions,
                                       bool announceClasses) {
    ScriptObject* o = AvmCore::atomToScriptObject(value);
    if (!o)
        return;
    // A name is listed once, in its most derived form.
    std::vector<String*> seen;
    // Names are compared as pointers, so a name has to be interned before it gets here. The
    // namespace plays no part: a private x in a base class is hidden by an x of a derived one.
    auto fresh = [&](String* name) {
        for (String* s : seen)
            if (s == name)
                return false;
        seen.push_back(name);
        return true;
    };
    auto variable = [&](const std::string& name, uint32_t flags, Atom v) {
        // Functions are turned away before the name is marked as seen, so one that is left out
        // does not hide a variable of the same name further along. The slot branch below keeps the
        // same order.
        if (!includeFunctions && core()->isFunction(v))
            return;
        String* interned = core()->internStringUTF8(name.c_str());
        if (fresh(interned))
            writeVariable(out, parentId, name, flags, v);
    };
    // A record of type 19 with the class name opens a level, and the members that follow it belong
    // to that level. It therefore has to be written before the level's bindings.
    auto announce = [&](Traits* t) {
        if (!announceClasses)
            return;
        out.writePtr(parentId);
        out.writeString(traitsName(t));
        out.writeU16(19);
        out.writeU32(0);
    };
    // One traits level's bindings, read on `holder` (the object, or the
    // class object on a static level).
    auto bindings = [&](ScriptObject* holder, Traits* t, bool isStatic) {
        TraitsBindings* tb = t->getTraitsBindings();
        QualifiedNameTable* table = tb ? tb->table() : nullptr;
        for (uint32_t i = table ? table->next(0) : 0; i != 0; i = table->next(i)) {
            const QualifiedNameTable::Entry& e = table->entryAt(i - 1);
            Binding b = Binding(e.value);
            if (!e.name)
                continue;
            std::string local = utf8(e.name);
            Namespace* ns = e.ns;
            uint32_t flags = namespaceBits(ns) | (isStatic ? kFlagStatic : 0);
            std::string name = local;
            // A member outside plain public is named by URI, namespace id in hexadecimal and local
            // name, so `count` in namespace "app" starts with "app@" and ends with "::count".
            // resolveMember takes this form back, and idOf has entered the namespace so that its
            // id can be found.
            if (ns && !isPlainPublic(ns)) {
                char hex[24];
                std::snprintf(hex, sizeof hex, "%x", idOf(Atom(ns->toAtom())));
                std::string uri = ns->getURI() ? utf8(ns->getURI()) : std::string("null");
                name = uri + "@" + hex + "::" + local;
            }
            if (isSlotBinding(b)) {
                if (isConstBinding(b))
                    flags |= kFlagReadOnly | kFlagConstant;
                Atom v = holder->getSlotAtom(bindingToSlotId(b));
                if (isStatic) {
                    ScriptObject* vo = AvmCore::atomToScriptObject(v);
                    // On a class object, slots that hold other classes are passed over, and so is
                    // a constant `length` where the traits have an initializer.
                    if ((vo && vo->asClassClosure()) || (isConstBinding(b) && local == "length" && t->getInit()))
                        continue;
                }
                if (!includeFunctions && core()->isFunction(v))
                    continue;
                if (!fresh(e.name))
                    continue;
                writeVariable(out, parentId, name, flags, v);
            } else if (isMethodBinding(b)) {
                if (!includeFunctions || !fresh(e.name))
                    continue;
                // The record has the fields of an object record but no object behind it: the
                // descriptor's address stands where the id would be, with the low three bits
                // cleared, so it carries no kind and is not an id from idOf.
                MethodInfo* m = tb->getMethod(bindingToMethodId(b));
                out.writePtr(parentId);
                out.writeString(name);
                out.writeU16(3);
                out.writeU32(flags);
                // The method descriptor's identity (its low word).
                out.writePtr(uint32_t(reinterpret_cast<uintptr_t>(m)) & ~7u);
                out.writeU32(0);
                out.writeU16(1);
                out.writeU16(0);
                out.writeString(m ? utf8(m->getMethodName(true)) : local);
            } else if (isAccessorBinding(b)) {
                if ((isStatic && local == "prototype") || !fresh(e.name))
                    continue;
                // A getter is not run for a listing, as it could have effects or throw. The record
                // tells which accessors exist and carries the binding word; the client gets the
                // value by asking for the member through getMember.
                if (hasGetterBinding(b))
                    flags |= kFlagGetter;
                if (hasSetterBinding(b))
                    flags |= kFlagSetter;
                else
                    flags |= kFlagReadOnly;
                out.writePtr(parentId);
                out.writeString(name);
                out.writeU16(3);
                out.writeU32(flags);
                out.writePtr(uint32_t(b));
                out.writeU32(0);
                out.writeU16(1);
                out.writeU16(0);
                out.writeString(local);
            }
        }
    };
    XMLObject* xml = core()->isXML(value) ? static_cast<XMLObject*>(o) : nullptr;
    // An XML value's child nodes, by index, read-only.
    if (xml)
        guarded(core(), nullptr, [&] {
            // Iteration starts at 0 and ends when 0 comes back. If something throws midway, the
            // records already written stay in the listing; the same holds for the two guarded
            // loops further down.
            ScriptObject* list = AvmCore::atomToScriptObject(xml->children());
            for (int32_t i = list ? list->nextNameIndex(0) : 0; i > 0; i = list->nextNameIndex(i))
                variable(text(list->nextName(i)), kFlagReadOnly, list->nextValue(i));
        });
    // Declared members, most derived level first.
    for (Traits* t = o->traits(); t; t = t->getBase()) {
        announce(t);
        bindings(o, t, false);
    }
    // The object's own dynamic properties (not of XML values).
    if (!xml)
        guarded(core(), nullptr, [&] {
            for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i)) {
                Atom key = o->nextName(i);
                // A key that is itself an object is described with its class and id, since its
                // plain text would often be the same for different keys.
                variable(isObject(key) ? describe(key) : text(key), kFlagDynamic, o->nextValue(i));
            }
        });
    // The prototypes' properties, nearest first, read-only.
    guarded(core(), nullptr, [&] {
        // The nearest prototype wins because `variable` drops a name already seen, which also
        // keeps declared and dynamic members ahead of inherited ones.
        for (ScriptObject* p = o->getDelegate(); p; p = p->getDelegate())
            for (int32_t i = p->nextNameIndex(0); i > 0; i = p->nextNameIndex(i)) {
                std::string key = text(p->nextName(i));
                if (key != "constructor")
                    variable(key, kFlagReadOnly, p->nextValue(i));
            }
    });
    // Static members: each class object on the class's scope chain (not
    // the global object at its start), innermost first, its own level only.
    MethodEnv* init = xml || !o->vtable ? nullptr : o->vtable->init();
    ScopeChain* scope = init ? init->scope() : nullptr;
    for (int32_t i = scope ? scope->getSize() - 1 : 0; scope && i >= 1; i--) {
        ScriptObject* entry = AvmCore::atomToScriptObject(scope->getScope(i));
        ClassClosure* cc = entry ? entry->asClassClosure() : nullptr;
        // Scope entries that are no class, or that came from a `with`, have no static members to
        // offer.
        if (!cc || scope->scopeTraits()->getScopeIsWithAt(i))
            continue;
        announce(cc->traits());
        bindings(cc, cc->traits(), true);
    }
}

// Takes three spellings: "uri@id::name" with the id in hexadecimal, "uri::name", and a bare name.
// A null `ns` afterwards means plain public. False is answered just when the written id names no
// live namespace; true does not mean that the member exists.
bool PlayerScriptDebugger::resolveMember(ScriptObject* o, const std::string& name, Namespace*& ns, String*& local) {
    ns = nullptr;
    size_t colons = name.find("::");
    if (colons != std::string::npos) {
        local = core()->internStringUTF8(name.substr(colons + 2).c_str());
        // Searching backwards from the colons finds the last '@' before them, so a URI may contain
        // one itself: in "a@b@1a::x" the id text is "1a".
        size_t at = name.rfind('@', colons);
        if (at != std::string::npos) {
            // The namespace's id, written in hexadecimal.
            uint32_t id = 0;
            Atom a = parseAtomText(name.substr(at + 1, colons - at - 1), 16, id) ? valueOfId(id) : undefinedAtom;
            if (!isNamespace(a))
                return false;
            ns = reinterpret_cast<Namespace*>(atomPtr(a));
        } else {
            ns = core()->newNamespaceForURI(core()->internStringUTF8(name.substr(0, colons).c_str()), Namespace::kPublic);
        }
        return true;
    }
    local = core()->internStringUTF8(name.c_str());
    Namespace* byLocalName = nullptr;
    bool publicName = false;
    // A plain public member ends the search and wins over others of the same name, even when it is
    // declared on a base class. Failing that, the most derived match gives the namespace. With no
    // match the name counts as public, which is how dynamic properties are reached.
    forEachDeclared(o, [&](const QualifiedNameTable::Entry& e) {
        if (e.name != local || !e.ns)
            return true;
        publicName = isPlainPublic(e.ns);
        if (!byLocalName)
            byLocalName = e.ns;
        return !publicName;
    });
    ns = publicName ? nullptr : byLocalName;
    return true;
}

Atom PlayerScriptDebugger::readMember(ScriptObject* o, Namespace* ns, String* local, uint32_t& recordFlags) {
    Atom value = undefinedAtom;
    std::string thrown;
    // Has to outlive the guarded call below, because the property get may run a getter.
    EvalLimit limit(core(), getterLimit_);
    if (!guarded(core(), &thrown, [&] {
            Multiname mn = ns ? Multiname(ns, local) : Multiname(core()->publicNamespaces, local);
            value = o->toplevel()->getProperty(o->toAtom(), &mn, o->vtable);
        })) {
        // A getter that throws still answers: its error text becomes the value, and the flag tells
        // it from an ordinary string. `recordFlags` is not touched on success, so the caller sets
        // it to 0 first.
        value = core()->internStringUTF8(thrown.c_str())->toAtom();
        recordFlags = kFlagException;
    }
    return value;
}

void PlayerScriptDebugger::getMember(DataRecorder& out, uint32_t parentId, const std::string& name, uint32_t flags) {
    // Bits of `flags`: 1 reads the named member of an object, 2 lists the members of the value
    // found, 4 leaves functions out of that list and 8 announces its classes. So 11 reads and
    // lists with functions and classes. Parent 0 means the innermost frame. The value's own record
    // is written first, even when nothing was found and it is undefined.
    Atom value = undefinedAtom;
    uint32_t recordFlags = 0;
    // Through the ordinary property get, so that declared members and
    // getters answer.
    auto read = [&](ScriptObject* holder) {
        Namespace* ns = nullptr;
        String* local = nullptr;
        if (resolveMember(holder, name, ns, local))
            value = readMember(holder, ns, local, recordFlags);
    };
    if (parentId == 0) {
        DebugFrame* frame = frameCount() > 0 ? frameAt(0) : nullptr;
        if (frame && equalsIgnoringCase(name, "this")) {
            value = frame->thisValue();
        } else if (frame) {
            // A local or argument of the innermost frame, by name.
            int32_t params = frame->paramCount(), count = 0;
            ScriptObject* locals = frame->locals(count);
            bool found = false;
            // Locals go before arguments of the same name, and `found` stops both loops, so a
            // variable whose value is undefined still counts as found and the scope chain is not
            // searched.
            for (int32_t i = 0; locals && i < count && !found; i++)
                if (utf8(frame->registerName(params + i)) == name) {
                    value = locals->getUintProperty(uint32_t(i));
                    found = true;
                }
            ScriptObject* args = frame->arguments(count);
            for (int32_t i = 0; args && i < count && !found; i++)
                if (utf8(frame->registerName(i)) == name) {
                    value = args->getUintProperty(uint32_t(i));
                    found = true;
                }
            // Else the name as the frame's scope chain resolves it.
            ScriptObject* holder = nullptr;
            Namespace* ns = nullptr;
            String* local = nullptr;
            if (!found && findFrameVariable(0, name, holder, ns, local))
                value = readMember(holder, ns, local, recordFlags);
        }
    } else {
        Atom parent = valueOfId(parentId);
        if (isNamespace(parent)) {
            Namespace* ns = reinterpret_cast<Namespace*>(atomPtr(parent));
            if (name.empty())
                value = parent;
            else if (equalsIgnoringCase(name, "uri"))
                value = ns->getURI() ? ns->getURI()->toAtom() : nullStringAtom;
            else if (equalsIgnoringCase(name, "prefix"))
                value = Atom(ns->getPrefix());
        } else if (ScriptObject* o = AvmCore::atomToScriptObject(parent)) {
            // An empty name stands for the parent itself, so a client can list an object it knows
            // by id alone. Without bit 1 a named member is not read and the answer is undefined.
            if (name.empty())
                value = parent;
            else if (flags & 1)
                read(o);
        }
    }
    writeVariable(out, parentId, name, recordFlags, value);
    if ((flags & 2) && isObject(value))
        listMembers(out, parentId, value, !(flags & 4), (flags & 8) != 0);
    else if ((flags & 2) && isNamespace(value)) {
        Namespace* ns = reinterpret_cast<Namespace*>(atomPtr(value));
        writeVariable(out, parentId, "uri", 0, ns->getURI() ? ns->getURI()->toAtom() : nullStringAtom);
        writeVariable(out, parentId, "prefix", 0, Atom(ns->getPrefix()));
    }
}

void PlayerScriptDebugger::setMember(uint32_t parentId, const std::string& name, const std::string& typeName,
                                     const std::string& valueText) {
    Atom value = undefinedAtom;
    // The acknowledgement carries the value given, whatever was assigned.
    struct Acknowledge {
        PlayerScriptDebugger* self;
        uint32_t parentId;
        const std::string& name;
        Atom& value;
        // Runs on each way out of setMember, early returns included, so an unknown name or a
        // failed set is acknowledged too. The value is held by reference because it is worked out
        // after this object is made.
        ~Acknowledge() {
            using Kind = PlayerDebugger::ValueKind;
            if (!self->front_)
                return;
            Kind kind = isNumber(value) ? Kind::kNumber
                        : isBoolean(value) ? Kind::kBoolean
                        : isString(value) ? Kind::kString
                        : isObject(value) ? Kind::kObject
                        : isNull(value) ? Kind::kNull : Kind::kUndefined;
            double number = isInteger(value) ? double(atomInt(value)) : isDouble(value) ? atomDouble(value) : isBoolean(value) ? double(atomBoolean(value)) : 0;
            std::string text = isString(value) ? utf8(reinterpret_cast<String*>(atomPtr(value))) : std::string();
            self->front_->variableChanged(parentId, name, kind, number, text, isObject(value) ? self->idOf(value) : 0);
        }
    } acknowledge{this, parentId, name, value};
    value = valueOfTyped(typeName, valueText);
    if (parentId == 0) {
        DebugFrame* frame = frameCount() > 0 ? frameAt(0) : nullptr;
        if (!frame)
            return;
        int32_t params = frame->paramCount(), count = 0;
        // Called for the count it stores, not for the object.
        frame->locals(count);
        for (int32_t i = 0; i < count; i++)
            if (utf8(frame->registerName(params + i)) == name) {
                frame->setLocal(i, value);
                return;
            }
        for (int32_t i = 0; i < params; i++)
            if (utf8(frame->registerName(i)) == name) {
                frame->setArgument(i, value);
                return;
            }
        // A name that is neither a local nor a parameter of the innermost frame is not assigned.
        // getMember goes on to the scope chain here; this method does not.
        return;
    }
    if (ScriptObject* o = AvmCore::atomToScriptObject(valueOfId(parentId))) {
        // The ordinary property set of the name as resolved: setters run; what
        // they throw is dropped.
        Namespace* ns = nullptr;
        String* local = nullptr;
        if (!resolveMember(o, name, ns, local))
            return;
        // Bounds the setter that the property set may run, and so has to stay alive across the
        // guarded call.
        EvalLimit limit(core(), setterLimit_);
        guarded(core(), nullptr, [&] {
            Multiname mn = ns ? Multiname(ns, local) : Multiname(core()->publicNamespaces, local);
            o->toplevel()->setProperty(o->toAtom(), &mn, value, o->vtable);
        });
    }
}

Atom PlayerScriptDebugger::valueOfTyped(const std::string& typeName, const std::string& valueText) {
    if (equalsIgnoringCase(typeName, "object"))
    {
        uint32_t id = 0;
        // Ids are read as decimal unless they begin with "0x": "17" is 2 << 3 | 1, the second
        // table entry with kind 1. A malformed or stale id gives undefined.
        return parseAtomText(valueText, 10, id) ? valueOfId(id) : undefinedAtom;
    }
    DebuggerValue v = parseTypedValue(typeName, valueText);
    switch (v.kind) {
    case DebuggerValue::kNumber: return core()->doubleToAtom(v.number);
    case DebuggerValue::kBoolean: return booleanToAtom(v.boolean);
    case DebuggerValue::kString: return core()->internStringUTF8(v.text.c_str())->toAtom();
    case DebuggerValue::kNull: return nullObjectAtom;
    default: return undefinedAtom;
    }
}

Toplevel* PlayerScriptDebugger::toplevelOf(Atom value) {
    if (ScriptObject* o = AvmCore::atomToScriptObject(value))
        return o->toplevel();
    // A value that is no object has no toplevel of its own, so the innermost frame whose `this` is
    // an object lends one. With no such frame the answer is null, and callers have to test for it.
    for (int32_t i = 0, n = frameCount(); i < n; i++)
        if (DebugFrame* f = frameAt(i))
            if (ScriptObject* self = AvmCore::atomToScriptObject(f->thisValue()))
                return self->toplevel();
    return nullptr;
}

void PlayerScriptDebugger::evaluateTypeOperator(DataRecorder& out, uint32_t op, const std::string& leftType,
                                                const std::string& leftText, const std::string& rightType,
                                                const std::string& rightText) {
    Atom left = valueOfTyped(leftType, leftText);
    Atom right = valueOfTyped(rightType, rightText);
    Atom result = undefinedAtom;
    uint32_t flags = 0;
    // The right operand is asked first, because in a type operator it names the class. If neither
    // side nor a frame yields a toplevel, nothing is evaluated and the record says undefined
    // without the exception flag.
    Toplevel* toplevel = toplevelOf(right);
    if (!toplevel)
        toplevel = toplevelOf(left);
    std::string thrown;
    bool ran = toplevel && guarded(core(), &thrown, [&] {
        // The class a type operator names: the VM's errors for anything else.
        auto classOf = [&]() -> ClassClosure* {
            // throwTypeError leaves through the guard, so the lines after it can count on an
            // object, and then on a class. Undefined gives error 1010; null and other non-objects
            // give 1009.
            if (!isObject(right))
                toplevel->throwTypeError(right == undefinedAtom ? 1010 : 1009);
            ClassClosure* cc = AvmCore::atomToScriptObject(right)->asClassClosure();
            if (!cc)
                toplevel->throwTypeError(1041);
            return cc;
        };
        // Operators 0 and 3 make the same type test: 0 answers whether it held, 3 gives the left
        // value back or null. Another operator number gives undefined with no error.
        switch (op) {
        case 0: result = booleanToAtom(core()->isType(left, classOf()->ivtable()->traits())); break;
        case 1: result = toplevel->instanceOf(left, right); break;
        case 2: result = booleanToAtom(toplevel->in(left, right)); break;
        case 3: result = core()->isType(left, classOf()->ivtable()->traits()) ? left : nullObjectAtom; break;
        default: break;
        }
    });
    if (toplevel && !ran) {
        result = core()->internStringUTF8(thrown.c_str())->toAtom();
        flags = kFlagException;
    }
    writeVariable(out, 0, std::string(), flags, result);
}

void PlayerScriptDebugger::callFunction(DataRecorder& out, uint32_t depth, const std::string& receiverType,
                                        const std::string& receiverText, const std::string& name,
                                        const std::vector<std::pair<std::string, std::string>>& args,
                                        bool construct) {
    Atom receiver = valueOfTyped(receiverType, receiverText);
    // Without a receiver: the object the frame's scope chain resolves the
    // name on, else the frame's global object.
    Atom holder = undefinedAtom;
    // A receiver that is no object counts as none, and the frame is searched instead.
    if (AvmCore::atomToScriptObject(receiver)) {
        holder = receiver;
    } else if (DebugFrame* frame = frameAt(int32_t(depth))) {
        ScriptObject* found = nullptr;
        Namespace* ns = nullptr;
        String* local = nullptr;
        if (findFrameVariable(int32_t(depth), name, found, ns, local))
            holder = found->toAtom();
        else if (frame->entry()->env)
            holder = frame->entry()->env->toplevel()->global()->toAtom();
    }
    // With no frame to search either, the target falls back to the receiver. As that is no object,
    // nothing is called and the result stays undefined.
    Atom target = holder != undefinedAtom ? holder : receiver;
    Toplevel* toplevel = toplevelOf(target);
    Atom result = undefinedAtom;
    uint32_t flags = 0;
    std::string thrown;
    ScriptObject* o = AvmCore::atomToScriptObject(target);
    Namespace* ns = nullptr;
    String* local = nullptr;
    if (toplevel && o && resolveMember(o, name, ns, local)) {
        // Slot 0 holds the receiver and the arguments follow, so 2 arguments make 3 slots while
        // argc is 2. The vector has its full size from the start and must not grow, because the
        // root below keeps the address of its storage.
        std::vector<Atom> argv(args.size() + 1, undefinedAtom);
        // Arguments made here (strings among them) stay where the collector
        // sees them until the call is over.
        QzGC::GCRoot held(core()->GetGC(), argv.data(), argv.size() * sizeof(Atom), 0, true);
        argv[0] = target;
        for (size_t i = 0; i < args.size(); i++)
            argv[i + 1] = valueOfTyped(args[i].first, args[i].second);
        EvalLimit limit(core(), 0);
        if (!guarded(core(), &thrown, [&] {
                Multiname mn = ns ? Multiname(ns, local) : Multiname(core()->publicNamespaces, local);
                int32_t argc = int32_t(args.size());
                if (construct)
                    result = constructProperty(toplevel, &mn, argc, argv.data(), o->vtable);
                else
                    result = toplevel->callPropertyWithBinding(target, &mn, argc, argv.data(), o->vtable,
                                                               toplevel->getBinding(o->traits(), &mn));
            })) {
            // As in readMember, the error's text takes the place of the result and is marked by
            // the flag.
            result = core()->internStringUTF8(thrown.c_str())->toAtom();
            flags = kFlagException;
        }
    }
    // The parent id is that of the receiver as given, so it is 0 when the function was found
    // through the frame.
    writeVariable(out, idOf(receiver), name, flags, result);
}

void PlayerScriptDebugger::functionNames(DataRecorder& out, int32_t module, int32_t line) {
    out.writeU32(uint32_t(module));
    DebugSourceFile* file = module >= 1 && size_t(module) <= modules_.size() ? modules_[size_t(module - 1)] : nullptr;
    // Per function: its body's offset in the block, its first line (the one
    // a line asks for) and its last line.
    struct Entry {
        uint32_t offset, first, last;
        std::string name;
    };
    // The count goes out ahead of the entries, and functions without debug information are
    // skipped, so the entries are gathered first. An unknown module gives a count of 0.
    std::vector<Entry> entries;
    for (int32_t i = 0; file && i < file->functionCount(); i++) {
        MethodInfo* m = file->functionAt(i);
        DebuggerMethodInfo* dmi = methodDebugInfo(m);
        if (!dmi)
            continue;
        // A line of 1 or more asks for the function that begins on that line, and at most one is
        // returned. A smaller number lists every function that has debug information.
        if (line >= 1 && dmi->firstSourceLine != line)
            continue;
        entries.push_back({dmi->bodyOffset, uint32_t(dmi->firstSourceLine), uint32_t(dmi->lastSourceLine),
                           utf8(m->getMethodName(true))});
        if (line >= 1)
            break;
    }
    out.writeU32(uint32_t(entries.size()));
    for (const Entry& e : entries) {
        out.writeU32(e.offset);
        out.writeU32(e.first);
        out.writeU32(e.last);
        out.writeString(e.name);
    }
}

} // namespace qeldiag
