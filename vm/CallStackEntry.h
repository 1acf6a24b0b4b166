// The debugger's and sampler's view of the running script: one entry per
// running method or measured activity, on the native stack, linked from the
// core's callStack. Stack traces are copies of that chain.
#pragma once

#include "gc/AbortUnwindObject.h"
#include "gc/GCObject.h"
#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class CallStackEntry {
public:
    // Receives what an entry keeps alive.
    class LiveValueVisitor {
    public:
        virtual ~LiveValueVisitor() = default;
        virtual void visit(Atom value) = 0;
    };

    CallStackEntry() = default;
    ~CallStackEntry() { exit(); }
    CallStackEntry(const CallStackEntry&) = delete;
    CallStackEntry& operator=(const CallStackEntry&) = delete;

    // A running script method; pushes the entry.
    void init(MethodEnv* env, Atom* frame, const void* frameTraits, intptr_t* codePosition);
    // A named activity; with a null name the entry is not linked.
    void initFake(AvmCore* core, String* name);
    // Native code: not linked; the identity pair stays as it is.
    void initNative(MethodInfo* info);
    // Unlinks the entry; false when it was not linked.
    bool exit();
    void enumerateLiveValues(LiveValueVisitor& visitor);

    // The display form of a source file name: ";" becomes the path separator.
    static void formatFileName(const String* name, PrintWriter& out);

    // The current code offset, or -1 when the frame keeps none.
    intptr_t pc() const { return codePosition ? *codePosition : -1; }
    void setLine(int32_t line) { lineNumber = line; }
    void setFile(String* file) { fileName = file; }

    uintptr_t identity[2] = {0, 0};
    AvmCore* core = nullptr;
    MethodEnv* env = nullptr;
    MethodInfo* method = nullptr;
    CallStackEntry* next = nullptr;
    String* fakeName = nullptr;
    intptr_t* codePosition = nullptr;
    String* fileName = nullptr;
    Atom* frame = nullptr;
    const void* frameTraits = nullptr;
    int32_t lineNumber = 0;
    int32_t depth = 0;

private:
    void link(AvmCore* c);
};

// A copy of the call stack, innermost entry first.
// Finalized: it holds counted references to its strings.
class StackTrace : public QzGC::GCFinalizedObject {
public:
    struct Element {
        uintptr_t method;  // MethodInfo*, or 1 for an entry with an identity pair
        intptr_t lineNumber;
        uintptr_t name;    // String* fakeName, or the first identity word
        uintptr_t file;    // String* fileName, or the second identity word
        MethodInfo* info() const { return method == 1 ? nullptr : reinterpret_cast<MethodInfo*>(method); }
        String* fakeName() const { return method == 1 ? nullptr : reinterpret_cast<String*>(name); }
        String* fileName() const { return method == 1 ? nullptr : reinterpret_cast<String*>(file); }
    };

    static StackTrace* captureStackTrace(AvmCore* core);
    ~StackTrace() override;
    bool gcTrace(QzGC::GC* gc, size_t cursor) override;
    // The text of the trace (cached): one line per element with a method,
    // at most 64, "\tat " and the method, then "[" file ":" line "]" when a
    // file is known.
    String* format(AvmCore* core);
    static constexpr int32_t kMaxFormattedLines = 64;

    int32_t count = 0;
    String* cachedText = nullptr;
    Element* elements() { return reinterpret_cast<Element*>(this + 1); }
    const Element* elements() const { return reinterpret_cast<const Element*>(this + 1); }

private:
    StackTrace() = default;
};

// Restores the core's call stack when an out-of-memory abort unwinds past
// script frames.
class CallStackUnwindGuard : public QzGC::AbortUnwindObject {
public:
    explicit CallStackUnwindGuard(AvmCore* core);
    ~CallStackUnwindGuard() override;
    void unwind() override;

    AvmCore* core;
    CallStackEntry* savedCallStack;
};

} // namespace skarvel
