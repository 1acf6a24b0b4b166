#include "vm/CallStackEntry.h"

#include "gc/GCEnterFrame.h"
#include "vm/AvmCore.h"
#include "vm/GCStringBuffer.h"
#include "vm/MethodEnv.h"
#include "vm/MethodInfo.h"
#include "vm/MethodSignature.h"
#include "vm/Sampler.h"
#include "vm/ScopeChain.h"
#include "vm/String.h"

#include <exception>

namespace skarvel {

using QzGC::GC;

namespace {
// A pending sample describes the stack as it was before a change. Not while
// an exception unwinds: the try-frame chain is only repaired by the catch.
void takePendingSample(AvmCore* core) {
    if (core->samplePending.load(std::memory_order_relaxed) && std::uncaught_exceptions() == 0)
        core->sampleCheck();
}
} // namespace

void CallStackEntry::link(AvmCore* c) {
    core = c;
    next = c->callStack;
    c->callStack = this;
    depth = next ? next->depth + 1 : 1;
}

void CallStackEntry::init(MethodEnv* e, Atom* registers, const void* registerTraits, intptr_t* position) {
    AvmCore* c = e->core();
    takePendingSample(c);
    identity[0] = identity[1] = 0;
    env = e;
    method = e->method();
    link(c);
    fakeName = nullptr;
    codePosition = position;
    fileName = nullptr;
    frame = registers;
    frameTraits = registerTraits;
    lineNumber = 0;
}

void CallStackEntry::initFake(AvmCore* c, String* name) {
    identity[0] = identity[1] = 0;
    fakeName = name;
    env = nullptr;
    method = nullptr;
    codePosition = nullptr;
    fileName = nullptr;
    frame = nullptr;
    frameTraits = nullptr;
    lineNumber = 0;
    if (name && c) {
        takePendingSample(c);
        link(c);
    } else {
        core = nullptr;
        next = nullptr;
        depth = 0;
    }
}

void CallStackEntry::initNative(MethodInfo* info) {
    method = info;
    core = nullptr;
    env = nullptr;
    next = nullptr;
    fakeName = nullptr;
    codePosition = nullptr;
    fileName = nullptr;
    frame = nullptr;
    frameTraits = nullptr;
    lineNumber = 0;
    depth = 0;
}

bool CallStackEntry::exit() {
    if (!core)
        return false;
    takePendingSample(core);
    // Entries leave innermost first; an entry below the head was already
    // dropped by a catch that restored an older chain.
    if (core->callStack == this)
        core->callStack = next;
    next = nullptr;
    core = nullptr;
    return true;
}

void CallStackEntry::enumerateLiveValues(LiveValueVisitor& visitor) {
    if (!method || !frame || !env)
        return;
    if (MethodSignature* ms = method->peekMethodSignature()) {
        for (int32_t i = ms->local_count(); i-- > 0;)
            visitor.visit(frame[i]);
    }
    if (ScopeChain* scope = env->scope()) {
        for (int32_t i = scope->getSize(); i-- > 0;) {
            Atom a = scope->getScope(i);
            if (isObject(a))
                visitor.visit(a);
        }
    }
}

void CallStackEntry::formatFileName(const String* name, PrintWriter& out) {
    if (!name)
        return;
    uint32_t separator = String::indexOfCharCode(name, '\\') >= 0 ? '\\' : '/';
    bool lastWasSeparator = false;
    for (int32_t i = 0; i < name->length(); i++) {
        uint32_t u = String::codeUnitAt(name, i);
        if (u == ';') {
            if (!lastWasSeparator)
                out.writeChar(char(separator));
            lastWasSeparator = true;
            continue;
        }
        out.writeCodePoint(u);
        lastWasSeparator = u == separator;
    }
}

// ---- Stack traces ---------------------------------------------------------------

StackTrace* StackTrace::captureStackTrace(AvmCore* core) {
    int32_t count = core->callStack ? core->callStack->depth : 0;
    void* mem = core->gc->allocExtra(sizeof(StackTrace), size_t(count) * sizeof(Element), GC::kExact |
                                     GC::kContainsPointers | GC::kFinalize | GC::kZero);
    auto* trace = ::new (mem) StackTrace();
    trace->count = count;
    Element* e = trace->elements();
    int32_t i = 0;
    for (CallStackEntry* cse = core->callStack; cse && i < count; cse = cse->next, i++) {
        if (cse->identity[0] || cse->identity[1]) {
            e[i] = {1, cse->lineNumber, cse->identity[0], cse->identity[1]};
        } else {
            e[i].method = reinterpret_cast<uintptr_t>(cse->method);
            e[i].lineNumber = cse->lineNumber;
            core->gc->writeBarrier(trace, &e[i].name, cse->fakeName);
            core->gc->writeBarrier(trace, &e[i].file, cse->fileName);
            QzGC::incrementRefOf(cse->fakeName);
            QzGC::incrementRefOf(cse->fileName);
        }
    }
    return trace;
}

StackTrace::~StackTrace() {
    QzGC::decrementRefOf(cachedText);
    cachedText = nullptr;
    for (int32_t i = 0; i < count; i++) {
        Element& e = elements()[i];
        if (e.method == 1)
            continue;
        QzGC::decrementRefOf(reinterpret_cast<void*>(e.name));
        QzGC::decrementRefOf(reinterpret_cast<void*>(e.file));
    }
    count = 0;
}

bool StackTrace::gcTrace(GC* gc, size_t) {
    gc->markExact(cachedText);
    for (int32_t i = 0; i < count; i++) {
        const Element& e = elements()[i];
        if (e.method == 1)
            continue;
        gc->markExact(reinterpret_cast<const void*>(e.method));
        gc->markExact(reinterpret_cast<const void*>(e.name));
        gc->markExact(reinterpret_cast<const void*>(e.file));
    }
    return false;
}

String* StackTrace::format(AvmCore* core) {
    if (cachedText)
        return cachedText;
    GCStringBuffer buffer(core);
    PrintWriter& out = buffer.writer();
    int32_t n = count < kMaxFormattedLines ? count : kMaxFormattedLines;
    bool first = true;
    for (int32_t i = 0; i < n; i++) {
        const Element& e = elements()[i];
        MethodInfo* info = e.info();
        if (!info)
            continue;
        if (!first)
            out.write("\n");
        first = false;
        out.write("\tat ");
        info->print(out);
        if (String* file = e.fileName()) {
            out.write("[");
            CallStackEntry::formatFileName(file, out);
            out.write(":").writeInt(int32_t(e.lineNumber)).write("]");
        }
    }
    String* text = buffer.toString();
    QzGC::incrementRefOf(text);
    QzGC::decrementRefOf(cachedText);
    core->gc->writeBarrier(this, &cachedText, text);
    return text;
}

// ---- Unwind guard ---------------------------------------------------------------

CallStackUnwindGuard::CallStackUnwindGuard(AvmCore* c) : core(c), savedCallStack(c ? c->callStack : nullptr) {
    if (QzGC::GCEnterFrame* ef = QzGC::GCEnterFrame::current())
        ef->addUnwindObject(this);
}

CallStackUnwindGuard::~CallStackUnwindGuard() { removeFromFrame(); }

void CallStackUnwindGuard::unwind() {
    if (core)
        core->callStack = savedCallStack;
}

} // namespace skarvel
