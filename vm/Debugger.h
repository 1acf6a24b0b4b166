// The VM side of a script debugger: the registry of ABC blocks and source
// files built from the debug instructions, the interpreter's line, file and
// method hooks, stepping, line breakpoints, frames and tracing. The pause
// loop, exception reporting and the remote protocol belong to a subclass.
#pragma once

#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/BitSet.h"
#include "vm/List.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace skarvel {

class CallStackEntry;
class DebugAbcFile;
class DebugSourceFile;
class DebugFrame;
class DebuggerMethodInfo;
class HeapAtomTable;

// Collected; the core holds it. Allocate with kExact | kContainsPointers.
class Debugger : public QzGC::GCFinalizedObject {
public:
    explicit Debugger(AvmCore* core);
    ~Debugger() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // ---- What the subclass implements -----------------------------------------
    // The pause loop: runs when execution stops.
    virtual void enterDebugger() = 0;
    // A thrown exception; 1 when the report was handled.
    virtual int32_t exceptionThrown(Exception* exception, bool willBeCaught) = 0;
    // Entry of every bytecode method.
    virtual void debugMethod(MethodEnv* /*env*/) {}
    // Builds the registry for a parsed block.
    virtual void processAbc(PoolObject* pool, const uint8_t* abc, size_t size);
    // True when the debugger wants to stop at the next line.
    virtual bool stopRequested() = 0;
    // True when a watched value changed since the last stop; asked at every
    // new line.
    virtual bool watchHit() { return false; }
    // True when frames must run hooked although nothing steps or traces:
    // by default always (every frame keeps its call-stack entry and lines).
    // A debugger that answers false at times must call refreshHooks when
    // what it answers changes.
    virtual bool wantsHooks() { return true; }

    // Sets the core's hook flag from the stepping and tracing state and
    // wantsHooks. Frames entered after it follow it.
    void refreshHooks();

    // The core's ABC-loaded operation.
    void abcLoaded(PoolObject* pool, const uint8_t* abc, size_t size) { processAbc(pool, abc, size); }

    // ---- Interpreter hooks --------------------------------------------------------
    void debugLine(int32_t line);
    void debugFile(String* name);
    void debugEnter(MethodEnv* env);

    // ---- Stepping (used while stopped inside enterDebugger) ----------------------
    void stepInto();
    void stepOver();
    void stepOut();
    void stepContinue();

    // ---- Frames and the registry ------------------------------------------------------
    static constexpr int32_t kMaxFrames = 500;
    int32_t frameCount() const;
    // Null when n is negative or beyond the stack.
    DebugFrame* frameAt(int32_t n);
    int32_t abcCount() const { return int32_t(abcFiles_.length()); }
    // True when a line of any block's file has a breakpoint.
    bool anyBreakpoint() const;
    DebugAbcFile* abcAt(int32_t index) const;
    DebugAbcFile* abcFileOf(PoolObject* pool) const;
    // The line record of a bytecode method; null without one.
    static DebuggerMethodInfo* methodDebugInfo(MethodInfo* method);

    // ---- Tracing ------------------------------------------------------------------------
    // Above 0 methods, above 2 also lines; 2 and 4 add the arguments.
    void setTraceLevel(int32_t level) {
        traceLevel_ = level;
        refreshHooks();
    }
    int32_t traceLevel() const { return traceLevel_; }
    void setTraceCallback(ScriptObject* callback, int32_t level);
    ScriptObject* traceCallback() const { return traceCallback_; }
    int32_t callbackTraceLevel() const { return callbackTraceLevel_; }
    void traceLine(int32_t line);
    void traceMethod(MethodInfo* method, bool withArgs);

    AvmCore* core() const { return core_; }
    bool stepping() const { return stepping_; }
    int32_t stopDepth() const { return stopDepth_; }
    int32_t returnDepth() const { return returnDepth_; }

private:
    struct SteppingState {
        bool stepping = false;
        int32_t stopDepth = -1;
        int32_t returnDepth = -1;
    };
    int32_t currentDepth() const;
    bool breakpointAt(CallStackEntry* entry, int32_t line);
    void stop();
    void callTraceCallback(String* file, int32_t line, String* method, String* args);
    String* argumentsText(CallStackEntry* entry);

    int32_t traceLevel_ = 0;
    int32_t callbackTraceLevel_ = 0;
    ScriptObject* traceCallback_ = nullptr;
    bool tracing_ = false;
    int64_t startTime_;
    AvmCore* core_;
    bool stepping_ = false;
    int32_t stopDepth_ = -1;
    int32_t returnDepth_ = -1;
    SteppingState stash_;
    GCList<DebugAbcFile> abcFiles_;
    std::map<const PoolObject*, uint32_t> poolIndex_;
};

// One source file of a block: the methods with lines in it, the lines that
// carry code and the lines that carry breakpoints.
class DebugSourceFile : public QzGC::GCFinalizedObject {
public:
    static DebugSourceFile* create(AvmCore* core, String* name);
    ~DebugSourceFile() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    virtual String* name() const { return name_; }
    virtual int32_t functionCount() const { return int32_t(functions_.length()); }
    virtual MethodInfo* functionAt(int32_t index) const;
    // Only a line with code takes a breakpoint.
    virtual bool setBreakpoint(int32_t line);
    virtual bool clearBreakpoint(int32_t line);
    virtual bool hasBreakpoint(int32_t line) const;
    int32_t breakpointCount() const { return breakpointCount_; }

    bool hasCode(int32_t line) const { return line >= 0 && codeLines_.get(uint32_t(line)); }
    void addLine(int32_t line, MethodInfo* method);

private:
    DebugSourceFile(QzGC::GC* gc, String* name);
    String* name_ = nullptr; // counted
    GCList<MethodInfo> functions_;
    BitSet codeLines_;
    BitSet breakpoints_;
    int32_t breakpointCount_ = 0;
};

// The registry of one parsed block.
class DebugAbcFile : public QzGC::GCFinalizedObject {
public:
    static DebugAbcFile* create(AvmCore* core, size_t size);
    ~DebugAbcFile() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    virtual int32_t sourceCount() const { return int32_t(sources_.length()); }
    virtual DebugSourceFile* sourceAt(int32_t index) const;
    virtual size_t size() const { return size_; }
    DebugSourceFile* findSource(String* name) const;
    // Looks the file up, creating it when new.
    DebugSourceFile* sourceNamed(String* name);

private:
    DebugAbcFile(AvmCore* core, size_t size);
    AvmCore* core_;
    HeapAtomTable* names_ = nullptr; // interned name -> index
    GCList<DebugSourceFile> sources_;
    size_t size_;
};

// Per method body, made while a debugger is attached: the lines and register
// names the debug instructions give.
class DebuggerMethodInfo : public QzGC::GCFinalizedObject {
public:
    static DebuggerMethodInfo* create(AvmCore* core, int32_t localCount, uint32_t codeLength, uint32_t bodyOffset);
    ~DebuggerMethodInfo() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    void updateSourceLines(int32_t line, int32_t offset);
    // Kept only while the register still has no name.
    void setRegisterName(int32_t index, String* name);
    String* registerName(int32_t index) const;
    // Register names count from the first parameter (frame register 1);
    // local i is name param_count + i.
    String* localName(int32_t i, int32_t paramCount) const { return registerName(paramCount + i); }

    DebugAbcFile* file = nullptr;
    int32_t firstSourceLine = 0;
    int32_t lastSourceLine = 0;
    int32_t lowestOffset = -1;
    uint32_t codeLength = 0;
    int32_t localCount = 0;
    uint32_t bodyOffset = 0;

private:
    DebuggerMethodInfo() = default;
    AvmCore* core_ = nullptr;
    String** names() const { return reinterpret_cast<String**>(const_cast<DebuggerMethodInfo*>(this) + 1); }
};

// One live call-stack entry as the debugger presents it; valid only while the
// entry is on the stack (inside the pause loop).
class DebugFrame : public QzGC::GCTraceableObject {
public:
    DebugFrame(CallStackEntry* entry, Debugger* debugger, int32_t frameNumber)
        : entry_(entry), debugger_(debugger), frameNumber_(frameNumber) {}
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    // True when the file and a line above 0 are known.
    bool sourceLocation(DebugSourceFile*& file, int32_t& line) const;
    Atom thisValue() const;
    // Fresh arrays of boxed values; the count is returned.
    ScriptObject* arguments(int32_t& count) const;
    ScriptObject* locals(int32_t& count) const;
    bool setArgument(int32_t index, Atom value);
    bool setLocal(int32_t index, Atom value);
    String* methodName() const;
    String* registerName(int32_t index) const;
    int32_t frameNumber() const { return frameNumber_; }
    CallStackEntry* entry() const { return entry_; }
    // Of the running method; 0 without a register array.
    int32_t paramCount() const;
    int32_t localCount() const;
    // The frame's own scope-stack registers (null words where nothing is
    // pushed); 0 without a register array.
    int32_t scopeRegisterCount() const;
    Atom scopeRegister(int32_t i) const { return reg(localCount() + i); }

private:
    Atom reg(int32_t i) const;
    ScriptObject* registers(int32_t from, int32_t to, bool tagFirst) const;
    CallStackEntry* entry_;
    Debugger* debugger_;
    int32_t frameNumber_;
};

} // namespace skarvel
