#include "vm/MethodFrame.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"

namespace skarvel {

void MethodFrame::enter(AvmCore* core, MethodEnv* env) {
    envOrCodeContext = reinterpret_cast<uintptr_t>(env);
    dxns = nullptr;
    next = core->currentMethodFrame;
    core->currentMethodFrame = this;
}

void MethodFrame::enter(AvmCore* core, CodeContext* cc) {
    envOrCodeContext = reinterpret_cast<uintptr_t>(cc) | kIsCodeContext;
    dxns = nullptr;
    next = core->currentMethodFrame;
    core->currentMethodFrame = this;
}

void MethodFrame::exit(AvmCore* core) { core->currentMethodFrame = next; }

NativeMethodFrame::NativeMethodFrame(MethodEnv* env) : core_(env->core()) {
    frame_.enter(core_, env);
    if (core_->samplePending.load(std::memory_order_relaxed))
        core_->sampleCheck();
}

NativeMethodFrame::~NativeMethodFrame() { frame_.exit(core_); }

} // namespace skarvel
