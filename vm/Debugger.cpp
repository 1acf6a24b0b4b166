/*
 * Turns debug instructions into line tracking, stepping, breakpoints and trace output. processAbc
 * scans the code of a pool and records its source files, the lines that have code and the register
 * names. At run time debugFile and debugLine store the position in the top call stack entry, and
 * debugLine decides whether to call stop(), which hands control to enterDebugger. A running line
 * meets the scanned data through the file name: findSource maps the name in the entry to the
 * source that holds the breakpoints. DebugFrame reads and changes the registers of a call through
 * its live entry.
 */
#include "vm/Debugger.h"

#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/CallStackEntry.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/OpcodePrinter.h"
#include "vm/PoolObject.h"
#include "vm/PrintWriter.h"
#include "vm/GCStringBuffer.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/VMPlatformShims.h"

namespace skarvel {

using QzGC::GC;

namespace {

constexpr int kTracedFlags = GC::kExact | GC::kContainsPointers;

// The table is indexed by method id. Null comes back for a null method, one without a pool or with
// a negative id, and an id beyond the table's present length.
DebuggerMethodInfo* debugInfoOf(MethodInfo* m) {
    PoolObject* pool = m ? m->pool() : nullptr;
    int32_t id = m ? m->methodId() : -1;
    if (!pool || id < 0 || uint32_t(id) >= pool->_method_dmi.length())
        return nullptr;
    return static_cast<DebuggerMethodInfo*>(pool->_method_dmi.get(uint32_t(id)));
}

// Reads seven bits per byte, low bits first, for at most five bytes, and keeps the low 30 bits.
// Bytes 0xAC 0x02 give 0x2C + (2 << 7) = 300. If the data ends too early the result is false and
// `value` is untouched, though `p` has moved.
bool readU30Bounded(const uint8_t*& p, const uint8_t* end, uint32_t& value) {
    uint32_t result = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    value = result & 0x3FFFFFFF;
    return true;
}

// Runs `work` in a try frame that drops whatever it throws.
template <class F>
void swallowing(AvmCore* core, F&& work) {
    ExceptionFrame ef;
    ef.beginTry(core);
    ef.catchAction = ExceptionFrame::kCatchActionReport;
    try {
        work();
        // Reached only when `work` returns normally; a ScriptUnwind goes to the handler below and
        // ends there, so the caller carries on in both cases.
        ef.endTry();
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
    }
}

} // namespace

// ---- Debugger -----------------------------------------------------------------------

Debugger::Debugger(AvmCore* core)
    : startTime_(currentTimeMillis()), core_(core), abcFiles_(core->gc, 128) {}

Debugger::~Debugger() {
    traceCallback_ = nullptr;
    poolIndex_.clear();
}

bool Debugger::gcTrace(GC* gc, size_t) {
    gc->markExact(traceCallback_);
    abcFiles_.gcTraceStorage(gc);
    return false;
}

int32_t Debugger::currentDepth() const { return core_->callStack ? core_->callStack->depth : 0; }

// A line counts as new when it differs from the one stored in the entry, so repeated reports of
// one line neither trace nor stop. A stored -1 means that the frame has reported no line yet; its
// first line is recorded and can only stop through the returned-from-call test.
void Debugger::debugLine(int32_t line) {
    CallStackEntry* entry = core_->callStack;
    if (!entry)
        return;
    int32_t previous = entry->lineNumber;
    entry->lineNumber = line;
    if (line == previous && previous != -1)
        return;
    const bool firstLine = previous == -1;
    if (!firstLine)
        traceLine(line);

    bool stopHere = false;
    // The frame in which the step began has returned. After a step over at depth 3, a new line at
    // depth 2 stops here, even if it is that frame's first.
    if (stepping_ && returnDepth_ >= 0 && entry->depth < returnDepth_)
        stopHere = true;
    else if (stepping_ && !firstLine)
        stopHere = stopDepth_ == -1 || entry->depth <= stopDepth_;
    else if (!firstLine)
        stopHere = breakpointAt(entry, line) || stopRequested() || watchHit();
    if (stopHere)
        stop();
}

// The entry supplies the file name and the method supplies the scanned data; if either is absent
// there is nothing to match and the answer is false.
bool Debugger::breakpointAt(CallStackEntry* entry, int32_t line) {
    MethodInfo* m = entry->method;
    if (!m || m->isNative() || !entry->fileName)
        return false;
    DebuggerMethodInfo* dmi = debugInfoOf(m);
    DebugAbcFile* abc = dmi ? dmi->file : nullptr;
    DebugSourceFile* file = abc ? abc->findSource(entry->fileName) : nullptr;
    return file && file->hasBreakpoint(line);
}

// The step settings move to stash_ and are switched off, so code run from enterDebugger does not
// stop on the old step. The step methods called meanwhile write new settings. `before` keeps the
// stash of an outer stop, so a stop nested in enterDebugger leaves the outer one's stash intact.
void Debugger::stop() {
    SteppingState before = stash_;
    stash_ = {stepping_, stopDepth_, returnDepth_};
    stepping_ = false;
    stopDepth_ = returnDepth_ = -1;
    enterDebugger();
    stash_ = before;
    refreshHooks();
}

// debuggerHooks is derived from these fields, so each change to one of them has to be followed by
// a call here, as the step methods and setTraceCallback do.
void Debugger::refreshHooks() {
    core_->debuggerHooks = stepping_ || traceLevel_ > 0 || (traceCallback_ && callbackTraceLevel_ > 0) || wantsHooks();
}

void Debugger::debugFile(String* name) {
    if (CallStackEntry* entry = core_->callStack)
        entry->setFile(name);
}

void Debugger::debugEnter(MethodEnv* env) {
    MethodInfo* m = env->method();
    traceMethod(m, true);
    if (!m->isNative())
        debugMethod(env);
}

// From depth 3 this stops at the next new line at depth 3 or deeper, except a frame's first line,
// or at a new line at depth 2 after a return.
void Debugger::stepInto() {
    stepping_ = true;
    stopDepth_ = -1;
    returnDepth_ = currentDepth();
    refreshHooks();
}

void Debugger::stepOver() {
    stepping_ = true;
    stopDepth_ = returnDepth_ = currentDepth();
    refreshHooks();
}

// From depth 3 the limits are stop 2 and return 3: further lines at depth 3 pass both tests
// without stopping, and a new line at depth 2 stops.
void Debugger::stepOut() {
    stepping_ = true;
    stopDepth_ = currentDepth() - 1;
    returnDepth_ = currentDepth();
    refreshHooks();
}

// Puts back the settings that stop() set aside, so a step interrupted by a nested stop goes on
// afterwards.
void Debugger::stepContinue() {
    stepping_ = stash_.stepping;
    stopDepth_ = stash_.stopDepth;
    returnDepth_ = stash_.returnDepth;
    refreshHooks();
}

int32_t Debugger::frameCount() const {
    int32_t n = 0;
    for (CallStackEntry* e = core_->callStack; e && n < kMaxFrames; e = e->next)
        n++;
    return n;
}

DebugFrame* Debugger::frameAt(int32_t n) {
    // frameCount() bounds the index, so the walk below cannot run off the end of the chain.
    if (n < 0 || n >= frameCount())
        return nullptr;
    CallStackEntry* e = core_->callStack;
    for (int32_t i = 0; i < n; i++)
        e = e->next;
    // The frame keeps the entry itself and not a copy of its values, so it must not be used after
    // that call has returned.
    return new (core_->gc) DebugFrame(e, this, n);
}

// Relies on the count kept by each source and not on a scan of its line bits, so setBreakpoint and
// clearBreakpoint must keep that count exact.
bool Debugger::anyBreakpoint() const {
    for (uint32_t b = 0; b < abcFiles_.length(); b++) {
        DebugAbcFile* block = abcFiles_.get(b);
        for (int32_t i = 0; i < block->sourceCount(); i++)
            if (block->sourceAt(i)->breakpointCount() > 0)
                return true;
    }
    return false;
}

DebugAbcFile* Debugger::abcAt(int32_t index) const {
    return index >= 0 && uint32_t(index) < abcFiles_.length() ? abcFiles_.get(uint32_t(index)) : nullptr;
}

DebuggerMethodInfo* Debugger::methodDebugInfo(MethodInfo* method) { return debugInfoOf(method); }

DebugAbcFile* Debugger::abcFileOf(PoolObject* pool) const {
    auto it = poolIndex_.find(pool);
    return it == poolIndex_.end() ? nullptr : abcAt(int32_t(it->second));
}

// Walks each method body once, instruction by instruction. Malformed code ends the scan of that
// method only; what was recorded up to there stays, and the next method is still read.
void Debugger::processAbc(PoolObject* pool, const uint8_t* /*abc*/, size_t size) {
    AvmCore* core = core_;
    DebugAbcFile* abcFile = DebugAbcFile::create(core, size);
    if (pool->_method_dmi.length() < pool->methodCount())
        pool->_method_dmi.setLength(pool->methodCount());
    const uint8_t* abcEnd = pool->abcEnd();
    for (uint32_t id = 0; id < pool->methodCount(); id++) {
        MethodInfo* m = pool->getMethodInfo(id);
        const uint8_t* body = m ? m->abcBodyPos() : nullptr;
        if (!body)
            continue;
        const uint8_t* p = body;
        uint32_t maxStack, localCount, initScope, maxScope, codeLength;
        // The five header numbers must lie inside the block and the code must fit in what remains,
        // since the loop below trusts `end`.
        if (!readU30Bounded(p, abcEnd, maxStack) || !readU30Bounded(p, abcEnd, localCount) ||
            !readU30Bounded(p, abcEnd, initScope) || !readU30Bounded(p, abcEnd, maxScope) ||
            !readU30Bounded(p, abcEnd, codeLength) || codeLength > size_t(abcEnd - p))
            continue;
        // Present already when the pool is processed a second time. Its register names are kept,
        // and only the link to the file is renewed.
        DebuggerMethodInfo* dmi = debugInfoOf(m);
        if (!dmi) {
            dmi = DebuggerMethodInfo::create(core, int32_t(localCount), codeLength,
                                             uint32_t(body - pool->abcStart()));
            pool->_method_dmi.set(id, dmi);
        }
        GC::writeBarrierSlot(&dmi->file, abcFile);

        const uint8_t* const code = p;
        const uint8_t* const end = p + codeLength;
        DebugSourceFile* current = nullptr;
        while (p < end) {
            const uint8_t* instr = p;
            uint32_t op = *p;
            // Handled apart because its length varies: a three-byte offset, the case count, then
            // count + 1 three-byte offsets. A count of 2 skips 9 bytes after the count.
            if (op == OP_lookupswitch) {
                p++;
                uint32_t caseCount;
                if (end - p < 3)
                    break;
                p += 3;
                if (!readU30Bounded(p, end, caseCount) || (uint64_t(caseCount) + 1) * 3 > uint64_t(end - p))
                    break;
                p += (size_t(caseCount) + 1) * 3;
                continue;
            }
            // The length of an unknown opcode cannot be known, so the position of whatever follows
            // it is lost and the scan has to end.
            if (!isValidOpcode(op))
                break;
            if (op == OP_debug) {
                p++;
                uint32_t index, extra;
                if (p >= end)
                    break;
                uint8_t type = *p++;
                if (!readU30Bounded(p, end, index) || p >= end)
                    break;
                uint8_t reg = *p++;
                if (!readU30Bounded(p, end, extra))
                    break;
                // Just type 1 names a register. The index is checked against the pool's string
                // count first, and the name is interned before it is stored.
                if (type == 1 && index < pool->constantStringCount)
                    if (String* name = pool->getString(index))
                        dmi->setRegisterName(reg, core->internString(name));
                continue;
            }
            uint32_t imm30, imm30b;
            int32_t imm24, imm8;
            if (!readInstruction(p, end, imm30, imm24, imm30b, imm8))
                break;
            if (op == OP_debugfile) {
                // If the string lookup yields null, the previous file stays current. Lines seen
                // before the first debugfile belong to no source and are skipped.
                if (String* name = pool->getString(imm30))
                    current = abcFile->sourceNamed(core->internString(name));
            } else if (op == OP_debugline && current) {
                current->addLine(int32_t(imm30), m);
                // The offset is taken from `instr`, the start of this instruction, because `p`
                // already stands behind it.
                dmi->updateSourceLines(int32_t(imm30), int32_t(instr - code));
            }
        }
    }
    // Stored before the add, so the length is the index the file is about to get. A pool processed
    // again then maps to its newest file.
    poolIndex_[pool] = abcFiles_.length();
    abcFiles_.add(abcFile);
}

// ---- Tracing ----------------------------------------------------------------------------

void Debugger::setTraceCallback(ScriptObject* callback, int32_t level) {
    GC::writeBarrierSlot(&traceCallback_, callback);
    callbackTraceLevel_ = level;
    refreshHooks();
}

void Debugger::traceLine(int32_t line) {
    // The callback may be script code that reports lines and calls of its own. While tracing_ is
    // set those are not traced, which prevents endless recursion.
    if (tracing_)
        return;
    tracing_ = true;
    CallStackEntry* entry = core_->callStack;
    String* file = entry ? entry->fileName : nullptr;
    if (traceCallback_ && callbackTraceLevel_ > 2)
        callTraceCallback(file, line, entry && entry->method ? entry->method->getMethodName(true) : nullptr, nullptr);
    if (traceLevel_ > 2) {
        PrintWriter& out = core_->console();
        out.writeInt64(currentTimeMillis() - startTime_).write(" AVMINF: LINE ").write("   ").writeInt(line);
        if (file)
            out.write("\t\t ").writeString(file).write("\n");
        else
            out.write("\t\t ??? \n");
    }
    tracing_ = false;
}

// Register 0 holds the receiver, so arguments start at 1 and a method with two parameters writes
// registers 1 and 2 with a comma between. Without a register frame the text is empty.
String* Debugger::argumentsText(CallStackEntry* entry) {
    DebugFrame frame(entry, this, 0);
    GCStringBuffer buffer(core_);
    int32_t n = frame.paramCount();
    for (int32_t i = 1; i <= n && entry->frame; i++) {
        if (i > 1)
            buffer.writer().write(",");
        buffer.writer().writeAtom(entry->frame[i]);
    }
    return buffer.toString();
}

void Debugger::traceMethod(MethodInfo* method, bool withArgs) {
    if (tracing_)
        return;
    tracing_ = true;
    CallStackEntry* entry = core_->callStack;
    if (traceCallback_ && callbackTraceLevel_ > 0) {
        String* args = nullptr;
        // Levels 2 and 4 add the arguments to the method name, 1 and 3 do not; the line trace
        // starts above 2. So 3 means names and lines, and 4 adds the arguments to both.
        if (withArgs && entry && (callbackTraceLevel_ == 2 || callbackTraceLevel_ == 4))
            args = argumentsText(entry);
        callTraceCallback(entry ? entry->fileName : nullptr, 0, method ? method->getMethodName(true) : nullptr, args);
    }
    if (traceLevel_ > 0) {
        PrintWriter& out = core_->console();
        String* name = method ? method->getMethodName(true) : nullptr;
        out.writeInt64(currentTimeMillis() - startTime_).write(" AVMINF: MTHD ");
        if (name && name->length() > 0)
            out.writeString(name);
        else
            out.write("<unknown>");
        out.write(" (");
        if (withArgs && entry && (traceLevel_ == 2 || traceLevel_ == 4))
            out.writeString(argumentsText(entry));
        out.write(")\n");
    }
    tracing_ = false;
}

void Debugger::callTraceCallback(String* file, int32_t line, String* method, String* args) {
    AvmCore* core = core_;
    ScriptObject* callback = traceCallback_;
    String* empty = core->kEmptyString;
    // argv[0] is the receiver, here the callback itself, and is not part of the count of 4. Absent
    // strings are passed as empty ones, so the callback gets a string in each of those places.
    Atom argv[5] = {callback->toAtom(), (file ? file : empty)->toAtom(), core->intToAtom(line),
                    (method ? method : empty)->toAtom(), (args ? args : empty)->toAtom()};
    // An error thrown by the callback is dropped here. It must not reach the traced code, and the
    // caller still has to reset tracing_.
    swallowing(core, [&] { callback->call(4, argv); });
}

// ---- DebugSourceFile ------------------------------------------------------------------------

DebugSourceFile::DebugSourceFile(GC* gc, String* name) : functions_(gc, 4) {
    // The slot is raw, so the reference is counted by hand; the destructor gives it back.
    QzGC::incrementRefOf(name);
    GC::writeBarrierSlot(&name_, name);
}

DebugSourceFile* DebugSourceFile::create(AvmCore* core, String* name) {
    return new (core->gc, kTracedFlags) DebugSourceFile(core->gc, name);
}

DebugSourceFile::~DebugSourceFile() {
    QzGC::decrementRefOf(name_);
    name_ = nullptr;
}

bool DebugSourceFile::gcTrace(GC* gc, size_t) {
    gc->markExact(name_);
    functions_.gcTraceStorage(gc);
    return false;
}

MethodInfo* DebugSourceFile::functionAt(int32_t index) const {
    return index >= 0 && uint32_t(index) < functions_.length() ? functions_.get(uint32_t(index)) : nullptr;
}

void DebugSourceFile::addLine(int32_t line, MethodInfo* method) {
    uint32_t n = functions_.length();
    // Lines arrive method by method, so the last entry usually matches and the search through the
    // list is skipped. The search keeps a method from being listed twice.
    if (n == 0 || functions_.get(n - 1) != method) {
        bool found = false;
        for (uint32_t i = 0; i < n && !found; i++)
            found = functions_.get(i) == method;
        if (!found)
            functions_.add(method);
    }
    if (line >= 0)
        codeLines_.set(uint32_t(line));
}

bool DebugSourceFile::setBreakpoint(int32_t line) {
    if (!hasCode(line))
        return false;
    if (!breakpoints_.get(uint32_t(line)))
        breakpointCount_++;
    breakpoints_.set(uint32_t(line));
    return true;
}

bool DebugSourceFile::clearBreakpoint(int32_t line) {
    if (!hasBreakpoint(line))
        return false;
    breakpoints_.clear(uint32_t(line));
    breakpointCount_--;
    return true;
}

bool DebugSourceFile::hasBreakpoint(int32_t line) const { return line >= 0 && breakpoints_.get(uint32_t(line)); }

// ---- DebugAbcFile ---------------------------------------------------------------------------

DebugAbcFile::DebugAbcFile(AvmCore* core, size_t size) : core_(core), sources_(core->gc, 128), size_(size) {
    GC::writeBarrierSlot(&names_, HeapAtomTable::create(core->gc, 2));
}

DebugAbcFile* DebugAbcFile::create(AvmCore* core, size_t size) {
    return new (core->gc, kTracedFlags) DebugAbcFile(core, size);
}

DebugAbcFile::~DebugAbcFile() { names_ = nullptr; }

bool DebugAbcFile::gcTrace(GC* gc, size_t) {
    gc->markExact(names_);
    sources_.gcTraceStorage(gc);
    return false;
}

DebugSourceFile* DebugAbcFile::sourceAt(int32_t index) const {
    return index >= 0 && uint32_t(index) < sources_.length() ? sources_.get(uint32_t(index)) : nullptr;
}

DebugSourceFile* DebugAbcFile::findSource(String* name) const {
    if (!name)
        return nullptr;
    // names_ maps the interned name to an index in sources_. Interning makes equal texts one key,
    // and an unknown name gives an atom that is not an integer.
    Atom index = names_->get(core_->internString(name)->toAtom());
    return isInteger(index) ? sourceAt(int32_t(atomInt(index))) : nullptr;
}

DebugSourceFile* DebugAbcFile::sourceNamed(String* name) {
    if (DebugSourceFile* f = findSource(name))
        return f;
    DebugSourceFile* f = DebugSourceFile::create(core_, name);
    // The index is the length before the add below; swapping the two steps would make it point one
    // past the new source.
    names_->add(core_->internString(name)->toAtom(), makeIntAtom(int32_t(sources_.length())));
    sources_.add(f);
    return f;
}

// ---- DebuggerMethodInfo -----------------------------------------------------------------------

DebuggerMethodInfo* DebuggerMethodInfo::create(AvmCore* core, int32_t localCount, uint32_t codeLength,
                                               uint32_t bodyOffset) {
    if (localCount < 0)
        localCount = 0;
    // The register names lie in the same block, right behind the object: 3 locals with 8-byte
    // pointers add 24 bytes. Zeroing gives the slots a defined value before the loop fills them.
    void* mem = core->gc->allocExtra(sizeof(DebuggerMethodInfo), size_t(localCount) * sizeof(String*),
                                     kTracedFlags | GC::kFinalize | GC::kZero);
    auto* dmi = ::new (mem) DebuggerMethodInfo();
    dmi->core_ = core;
    dmi->localCount = localCount;
    dmi->codeLength = codeLength;
    dmi->bodyOffset = bodyOffset;
    // kundefined marks a register without a name. setRegisterName tests for this very string, so a
    // slot must hold it until it is named.
    for (int32_t i = 0; i < localCount; i++) {
        QzGC::incrementRefOf(core->kundefined);
        GC::writeBarrierSlot(&dmi->names()[i], core->kundefined);
    }
    return dmi;
}

DebuggerMethodInfo::~DebuggerMethodInfo() {
    for (int32_t i = 0; i < localCount; i++) {
        QzGC::decrementRefOf(names()[i]);
        names()[i] = nullptr;
    }
    // With a count of 0, later lookups find no slot to read.
    localCount = 0;
    file = nullptr;
}

bool DebuggerMethodInfo::gcTrace(GC* gc, size_t) {
    gc->markExact(file);
    for (int32_t i = 0; i < localCount; i++)
        gc->markExact(names()[i]);
    return false;
}

void DebuggerMethodInfo::updateSourceLines(int32_t line, int32_t offset) {
    if (firstSourceLine == 0 || line < firstSourceLine)
        firstSourceLine = line;
    if (line > lastSourceLine)
        lastSourceLine = line;
    if (lowestOffset < 0 || offset < lowestOffset)
        lowestOffset = offset;
}

void DebuggerMethodInfo::setRegisterName(int32_t index, String* name) {
    // The first name given to a register wins: once the slot differs from kundefined, later names
    // for a reused register are ignored.
    if (index < 0 || index >= localCount || names()[index] != core_->kundefined || !name)
        return;
    // The new reference is counted before the old one is dropped, so the count cannot touch zero
    // in between if both are the same string.
    QzGC::incrementRefOf(name);
    String* old = names()[index];
    GC::writeBarrierSlot(&names()[index], name);
    QzGC::decrementRefOf(old);
}

String* DebuggerMethodInfo::registerName(int32_t index) const {
    return index >= 0 && index < localCount ? names()[index] : core_->kundefined;
}

// ---- DebugFrame -----------------------------------------------------------------------------------

bool DebugFrame::gcTrace(GC* gc, size_t) {
    // Marks the debugger alone; the frame does not keep its call stack entry alive.
    gc->markExact(debugger_);
    return false;
}

int32_t DebugFrame::paramCount() const {
    MethodInfo* m = entry_->method;
    MethodSignature* ms = m ? m->peekMethodSignature() : nullptr;
    return ms ? ms->param_count() : 0;
}

// Zero without a register frame, so loops bounded by this count read no registers.
int32_t DebugFrame::localCount() const {
    MethodInfo* m = entry_->method;
    MethodSignature* ms = m ? m->peekMethodSignature() : nullptr;
    return ms && entry_->frame ? ms->local_count() : 0;
}

int32_t DebugFrame::scopeRegisterCount() const {
    MethodInfo* m = entry_->method;
    MethodSignature* ms = m ? m->peekMethodSignature() : nullptr;
    return ms && entry_->frame ? ms->max_scope() : 0;
}

// Checks nothing: the caller must know that the register frame exists and that `i` lies within it.
Atom DebugFrame::reg(int32_t i) const { return entry_->frame[i]; }

// `line` is set even when the result is false; true needs both a known source and a line above 0.
bool DebugFrame::sourceLocation(DebugSourceFile*& file, int32_t& line) const {
    file = nullptr;
    line = entry_->lineNumber;
    DebuggerMethodInfo* dmi = debugInfoOf(entry_->method);
    if (dmi && dmi->file && entry_->fileName)
        file = dmi->file->findSource(entry_->fileName);
    return file && line > 0;
}

Atom DebugFrame::thisValue() const {
    if (!entry_->frame || !entry_->method)
        return undefinedAtom;
    return reg(0);
}

ScriptObject* DebugFrame::registers(int32_t from, int32_t to, bool tagFirst) const {
    Toplevel* toplevel = entry_->env ? entry_->env->toplevel() : nullptr;
    if (!toplevel)
        return nullptr;
    ScriptObject* array = toplevel->newArray();
    for (int32_t i = from; i < to; i++) {
        Atom a = reg(i);
        // The register may hold a bare object pointer, whose low three bits are 0. It gets the
        // object tag before script code sees it; null stays as it is.
        if (tagFirst && i == from && (a & 7) == 0 && a)
            a |= kObjectType;
        array->setUintProperty(uint32_t(i - from), a);
    }
    return array;
}

ScriptObject* DebugFrame::arguments(int32_t& count) const {
    count = entry_->frame ? paramCount() : 0;
    return registers(1, 1 + count, false);
}

// Registers hold the receiver, then the parameters, then the locals. With 2 parameters and 6
// registers the locals are 3, 4 and 5, so the count is 3.
ScriptObject* DebugFrame::locals(int32_t& count) const {
    int32_t first = paramCount() + 1;
    int32_t n = localCount();
    count = n > first ? n - first : 0;
    MethodInfo* m = entry_->method;
    // A method that needs `arguments` or a rest array has it in the first register after the
    // parameters, so that one may need tagging.
    bool holdsArray = m && (m->needArguments() || m->needRest());
    return registers(first, first + count, holdsArray);
}

bool DebugFrame::setArgument(int32_t index, Atom value) {
    if (!entry_->frame || index < 0 || index >= paramCount())
        return false;
    entry_->frame[index + 1] = value;
    return true;
}

bool DebugFrame::setLocal(int32_t index, Atom value) {
    // With 2 parameters, local 1 is register 4.
    int32_t r = paramCount() + 1 + index;
    MethodInfo* m = entry_->method;
    if (!entry_->frame || index < 0 || r >= localCount())
        return false;
    // This register holds the arguments or rest array, possibly as an untagged pointer, so it is
    // not overwritten with an atom.
    if (index == 0 && m && (m->needArguments() || m->needRest()))
        return false;
    entry_->frame[r] = value;
    return true;
}

String* DebugFrame::methodName() const {
    return entry_->method ? entry_->method->getMethodName(true) : nullptr;
}

String* DebugFrame::registerName(int32_t index) const {
    DebuggerMethodInfo* dmi = debugInfoOf(entry_->method);
    // A method without scanned data answers with the same kundefined string as a register without
    // a name.
    return dmi ? dmi->registerName(index) : debugger_->core()->kundefined;
}

} // namespace skarvel
