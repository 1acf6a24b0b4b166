#include "vm/Exception.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/CallStackEntry.h"
#include "vm/ErrorObject.h"

namespace skarvel {

using QzGC::GC;

Exception::Exception(AvmCore* core, Atom value) {
    atomWriteBarrierInit(core->gc, this, &atom, value);
    StackTrace* trace = nullptr;
    // An error object keeps the trace of its construction point.
    if (core->traits && core->traits->error_itraits && isObject(value) && core->isType(value, core->traits->error_itraits))
        trace = static_cast<ErrorObject*>(atomPtr(value))->stackTrace();
    else
        trace = core->newStackTrace();
    core->gc->writeBarrier(this, &stackTrace, trace);
}

Exception::~Exception() {
    // In a sweep (the final one too) the thrown value may already be
    // finalized and its memory gone: its count is no longer ours to touch.
    GC* gc = GC::GetGC(this);
    if (gc->sweeping() || gc->destroying())
        atom = 0;
    else
        releaseAtomSlot(&atom);
    stackTrace = nullptr;
}

bool Exception::gcTrace(GC* gc, size_t) {
    gc->markAtom(atom);
    gc->markExact(stackTrace);
    return false;
}

ExceptionHandlerTable* ExceptionHandlerTable::create(GC* gc, int32_t count) {
    size_t extra = count > 1 ? size_t(count - 1) * sizeof(ExceptionHandler) : 0;
    void* mem = gc->allocExtra(sizeof(ExceptionHandlerTable), extra, GC::kContainsPointers | GC::kZero);
    return ::new (mem) ExceptionHandlerTable(count);
}

void ExceptionFrame::beginTry(AvmCore* c) {
    core = c;
    prevFrame = c->exceptionFrame;
    if (!prevFrame)
        c->setStackBase();
    c->exceptionFrame = this;
    callStack = c->callStack;
    catchAction = kCatchActionSearchForScriptExceptionHandler;
    // A zero-size push only records the scratch stack's current top.
    c->gc->stackAllocPush(0, stackAllocTop);
    savedMethodFrame = c->currentMethodFrame;
}

void ExceptionFrame::endTry() {
    if (!core)
        return;
    // Frames end innermost first; a frame that is no longer the innermost
    // was already left by a catch.
    if (core->exceptionFrame == this)
        core->exceptionFrame = prevFrame;
    core->gc->stackAllocPop(stackAllocTop);
    core->currentMethodFrame = savedMethodFrame;
    core = nullptr;
}

void ExceptionFrame::beginCatch() {
    core->exceptionFrame = prevFrame;
    core->callStack = callStack;
    core->currentMethodFrame = savedMethodFrame;
    core->gc->stackAllocPop(stackAllocTop);
    AvmCore* c = core;
    // The frame is done: its destructor must not unlink anything again.
    core = nullptr;
    c->stackRecoveryOnCatch(catchAction);
}

void ExceptionFrame::throwException(Exception* exception) {
    core->setCurrentException(exception);
    throw ScriptUnwind{};
}

} // namespace skarvel
