// Script exceptions and try frames.
//
// A throw stores the Exception in the core and unwinds with the C++ exception
// ScriptUnwind to the innermost try frame; destructors on the way run. Every
// user follows the same protocol:
//
//     ExceptionFrame ef;
//     ef.beginTry(core);
//     try {
//         ...protected code...
//         ef.endTry();
//     } catch (const ScriptUnwind&) {
//         ef.beginCatch();
//         Exception* e = core->exceptionAddr();
//         ...handle it, or core->throwException(e)...
//     }
//
// Never catch `...`: the out-of-memory abort must pass through.
#pragma once

#include "gc/GC.h"
#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

// What a throw unwinds with; the exception itself is in the core.
struct ScriptUnwind {};

class Exception : public QzGC::GCFinalizedObject {
public:
    enum Flags : int32_t {
        kUncatchable = 1,       // no script handler may catch it
        kDebuggerNotified = 2,  // the debugger was told about it
    };

    static void* operator new(size_t size, QzGC::GC* gc) {
        return QzGC::GCFinalizedObject::operator new(size, gc, QzGC::GC::kExact | QzGC::GC::kContainsPointers);
    }
    static void operator delete(void* p) { QzGC::GC::Free(p); }
    static void operator delete(void* p, QzGC::GC*) { QzGC::GC::Free(p); }

    // The stack trace is an error object's own trace, else one of the
    // current call stack.
    Exception(AvmCore* core, Atom value);
    ~Exception() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;

    Atom atom = undefinedAtom;
    StackTrace* stackTrace = nullptr;
    int32_t flags = 0;

    bool isUncatchable() const { return (flags & kUncatchable) != 0; }
    void setUncatchable() { flags |= kUncatchable; }
};

// One handler of a method body's exception table.
struct ExceptionHandler {
    Traits* traits = nullptr;      // caught type; null catches everything
    Traits* scopeTraits = nullptr; // the object made by newcatch
    int32_t target = 0;
    int32_t from = 0;
    int32_t to = 0;
};

// A method body's handlers in table order (collected; conservatively scanned
// so the traits stay alive).
class ExceptionHandlerTable : public QzGC::GCObject {
public:
    static ExceptionHandlerTable* create(QzGC::GC* gc, int32_t count);
    int32_t exception_count = 0;
    ExceptionHandler exceptions[1];

private:
    explicit ExceptionHandlerTable(int32_t count) : exception_count(count) {}
};

class ExceptionFrame {
public:
    // What the code behind a frame does with an exception.
    enum CatchAction : int32_t {
        kCatchActionUnknown = 0,
        kCatchActionIgnore = 1,   // native code that handles everything
        kCatchActionReport = 2,   // native code that lets it go to the embedding
        kCatchActionRethrow = 3,  // cleans up and throws on (the verifier driver)
        kCatchActionSearchForScriptExceptionHandler = 4, // the interpreter
    };

    ExceptionFrame() = default;
    // A frame left linked (a return that skipped endTry) is unlinked here.
    ~ExceptionFrame() {
        if (core)
            endTry();
    }
    ExceptionFrame(const ExceptionFrame&) = delete;
    ExceptionFrame& operator=(const ExceptionFrame&) = delete;

    void beginTry(AvmCore* core);
    void endTry();
    void beginCatch();
    // Stores the exception in the core and unwinds to this frame.
    [[noreturn]] void throwException(Exception* exception);

    AvmCore* core = nullptr;
    ExceptionFrame* prevFrame = nullptr;
    MethodFrame* savedMethodFrame = nullptr;
    QzGC::GCStackAllocFrame stackAllocTop{};
    CallStackEntry* callStack = nullptr;
    int32_t catchAction = kCatchActionUnknown;
};

// Runs script work whose error is dropped; false when it threw.
template <class F>
bool runDroppingScriptErrors(AvmCore* core, F&& work) {
    ExceptionFrame ef;
    ef.beginTry(core);
    ef.catchAction = ExceptionFrame::kCatchActionIgnore;
    try {
        work();
        ef.endTry();
        return true;
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
        return false;
    }
}

} // namespace skarvel
