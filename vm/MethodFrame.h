// The chain of running methods and code contexts on the native stack, linked
// from the core's currentMethodFrame. A frame names either a method
// environment or a code context, and may carry its own default XML namespace.
#pragma once

#include "vm/AvmCore.h"
#include "vm/VmForward.h"

#include <cstdint>

namespace skarvel {

class MethodFrame {
public:
    enum : uintptr_t { kIsCodeContext = 1, kDxnsSet = 2, kFlagMask = 3 };

    MethodFrame() = default;
    MethodFrame(const MethodFrame&) = delete;
    MethodFrame& operator=(const MethodFrame&) = delete;

    // Push onto the core's chain; exit pops this frame (it must be the head).
    // Inline: every interpreted call does both.
    void enter(AvmCore* core, MethodEnv* env) { link(core, reinterpret_cast<uintptr_t>(env)); }
    void enter(AvmCore* core, CodeContext* cc) { link(core, reinterpret_cast<uintptr_t>(cc) | kIsCodeContext); }
    void exit(AvmCore* core) { core->currentMethodFrame = next; }

    // A word below 4 marks an empty frame.
    bool isEmpty() const { return envOrCodeContext < 4; }
    MethodEnv* env() const {
        return (envOrCodeContext & kIsCodeContext) ? nullptr : reinterpret_cast<MethodEnv*>(envOrCodeContext & ~kFlagMask);
    }
    CodeContext* cc() const {
        return (envOrCodeContext & kIsCodeContext) ? reinterpret_cast<CodeContext*>(envOrCodeContext & ~kFlagMask)
                                                   : nullptr;
    }
    bool hasDxns() const { return (envOrCodeContext & kDxnsSet) != 0; }
    Namespace* getDxns() const { return dxns; }
    void setDxns(Namespace* ns) {
        envOrCodeContext |= kDxnsSet;
        dxns = ns;
    }

    MethodFrame* next = nullptr;
    uintptr_t envOrCodeContext = 0;
    Namespace* dxns = nullptr;

private:
    void link(AvmCore* core, uintptr_t word) {
        envOrCodeContext = word;
        dxns = nullptr;
        next = core->currentMethodFrame;
        core->currentMethodFrame = this;
    }
};

// The frame a native method's twin pushes for the duration of the call.
class NativeMethodFrame {
public:
    explicit NativeMethodFrame(MethodEnv* env);
    ~NativeMethodFrame();
    NativeMethodFrame(const NativeMethodFrame&) = delete;
    NativeMethodFrame& operator=(const NativeMethodFrame&) = delete;

private:
    AvmCore* core_;
    MethodFrame frame_;
};

} // namespace skarvel
