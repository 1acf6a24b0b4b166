/*
 * Links a native call's frame into the core's chain, then runs any pending sample check with that
 * frame in place.
 */
#include "vm/MethodFrame.h"

#include "vm/AvmCore.h"
#include "vm/MethodEnv.h"

namespace skarvel {

NativeMethodFrame::NativeMethodFrame(MethodEnv* env) : core_(env->core()) {
    frame_.enter(core_, env);
    if (core_->samplePending.load(std::memory_order_relaxed))
        core_->sampleCheck();
}

NativeMethodFrame::~NativeMethodFrame() { frame_.exit(core_); }

} // namespace skarvel
